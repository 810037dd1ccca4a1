/*
 * Splits the bill's amount with VAT into at most three instalments, prints them as lines of one
 * wrapped label and collects matching values for the export row. PreparePage reads the keys of the
 * current bill row, computes the amounts and fills m_lines and m_export; WriteExportValues later
 * sends the collected values out. The export must follow PreparePage, which sets the keys and
 * values it uses, and Attach is what hands both the page and that export step to the controller.
 */
#include "HHRep_MoedTash.h"

#include "Bills.h"
#include "HHctrl.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/QueryFactory.h"
#include "business/ExpHH.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/report/ReportItems.h"

THHRep_MoedTash::THHRep_MoedTash(TDM &dm, QObject *owner) : TBillReportPage(dm, QStringLiteral("HHRep_MoedTash"), owner)
{
    TitleBreak = TTitleBreak::Continue;
    TitleBand1->Height = 40;
    QRLabel2 = &TitleBand1->Add<TQRLabel>(QStringLiteral("QRLabel2"));
    QRLabel2->Caption = QStringLiteral("מועד תשלום:");
    QRLabel2->Top = 10;
    QRLabel2->Left = 0;
    QRLabel2->Width = 140;
    QRLabel2->Height = 20;
    QRLabel2->RightToLeft = true;
    QRLabel2->SetFont(QFont(QStringLiteral("Tahoma"), 11, QFont::Bold));
    QRLabel1 = &TitleBand1->Add<TQRLabel>(QStringLiteral("QRLabel1"));
    QRLabel1->Top = 10;
    QRLabel1->Left = 150;
    QRLabel1->Width = BandWidth() - 150;
    QRLabel1->Height = 20;
    QRLabel1->AutoStretch = true;
    QRLabel1->WordWrap = true;
    QRLabel1->RightToLeft = true;
    QRLabel1->SetFont(QFont(QStringLiteral("Tahoma"), 11, QFont::Bold));
    OnStartPage = [this](TQuickRep &) {
        if (CurrentText(DM().Tb_Setup, "ctHH_Logo_Sikum").toInt() != 0)
            DrawReportLogo(this, m_pr, QString(), DM().DB);
    };
}

void THHRep_MoedTash::SetEnglishCaptions()
{
    QRLabel2->Caption = QStringLiteral("Payment Date:");
}

// k must be 1, 2 or 3, since it indexes the three tables as k - 1. The keys in m_pr, m_tpr and
// m_num must already be those of the bill.
QString THHRep_MoedTash::InstalmentTitle(int k)
{
    static const char *const columns[] = {"Hoz_TTS_Teur", "Hoz_TTS2_Teur", "Hoz_TTS3_Teur"};
    static const char *const hebrew[] = {"תשלום 1", "תשלום 2", "תשלום 3"};
    static const char *const english[] = {"First Payment", "Second Payment", "Third Payment"};
    const QString column = QLatin1String(columns[k - 1]);
    const QVariant name = SelectBound(DM().DB,
                                      QStringLiteral("SELECT %1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num").arg(column),
                                      column,
                                      {{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Tpr"), m_tpr}, {QStringLiteral("Num"), m_num}});
    TBills &bills = *DM().Bills;
    const double share = k == 1 ? bills.BillTTSAhuz(m_num) : k == 2 ? bills.BillTTS2Ahuz(m_num) : bills.BillTTS3Ahuz(m_num);
    // An invalid variant brings in the fixed name; a valid but empty text is kept, and the title
    // then begins with the dash.
    const QString title = name.isValid() ? name.toString() : LangText(english[k - 1], hebrew[k - 1]);
    // Up to 15 significant digits and no trailing zeros: a share of 33.5 gives "33.5%", a share of
    // 40 gives "40%".
    return title + QStringLiteral(" - ") + QString::number(share, 'g', 15) + QLatin1Char('%');
}

QString THHRep_MoedTash::AmountText(double amount)
{
    const int currency = CurrentText(DM().Tb_Tpr, "Hoz_Matbea_Tashlum").toInt();
    return DM().Bills->PaymentAmountText(m_num, amount) + QLatin1Char(' ') + DM().Bills->CurrencyName(currency)
           + QLatin1Char(' ') + LangText("includes VAT", "כולל מע\"מ");
}

void THHRep_MoedTash::PreparePage()
{
    m_pr = CurrentText(DM().Tb_HH, "Pr");
    m_tpr = CurrentText(DM().Tb_HH, "Tpr");
    m_num = CurrentText(DM().Tb_HH, "Num").toInt();
    // The same flag decides the drawing in OnStartPage: margin and logo have to be switched
    // together, or the logo would be drawn without the margin set for it.
    if (CurrentText(DM().Tb_Setup, "ctHH_Logo_Sikum").toInt() != 0)
        SetLogoTopMargin(this, m_pr, QString(), DM().DB);
    TBills &bills = *DM().Bills;
    // BillMam is used as a percentage: with 17 and an amount of 1000 the total is 117 * 1000 / 100
    // = 1170, of which a share of 40 takes 468.
    const double total = (100 + bills.BillMam(m_num)) * bills.BillAmountThisMonth(m_num) / 100;
    const double shares[3] = {bills.BillTTSAhuz(m_num), bills.BillTTS2Ahuz(m_num), bills.BillTTS3Ahuz(m_num)};
    const int days[3] = {bills.BillTTS(m_num), bills.BillTTS2(m_num), bills.BillTTS3(m_num)};
    const QDateTime dates[3] = {bills.BillMoedTash(m_num), bills.BillMoedTash2(m_num), bills.BillMoedTash3(m_num)};
    m_lines.clear();
    m_export.clear();
    for (int k = 1; k <= 3; ++k) {
        const double amount = shares[k - 1] * total / 100;
        const QString n = QString::number(k);
        // The first instalment is listed even at zero. A later one without an amount gets no line,
        // yet its three columns, such as Tash2Ahuz, Tash2Tar and Tash2TaSh, are still queued with
        // empty values.
        if (k > 1 && amount == 0) {
            for (const char *suffix : {"Ahuz", "Tar", "TaSh"})
                m_export.emplace_back(QStringLiteral("Tash") + n + QLatin1String(suffix), QVariant());
            continue;
        }
        m_lines << InstalmentTitle(k) + LangText(" (Current+", " (שוטף+") + QString::number(days[k - 1])
                       + LangText(")- ", ") בתאריך ") + dates[k - 1].toString(QStringLiteral("dd/MM/yyyy"))
                       + QStringLiteral("- ") + AmountText(amount);
        m_export.emplace_back(QStringLiteral("Tash") + n + QStringLiteral("Ahuz"), shares[k - 1]);
        m_export.emplace_back(QStringLiteral("Tash") + n + QStringLiteral("Tar"),
                              dates[k - 1].isValid() ? QVariant(dates[k - 1]) : QVariant());
        m_export.emplace_back(QStringLiteral("Tash") + n + QStringLiteral("TaSh"), amount);
    }
    QRLabel1->Caption = m_lines.join(QLatin1Char('\n'));
}

void THHRep_MoedTash::WriteExportValues()
{
    for (const auto &[column, value] : m_export)
        ExportHHSetValue(DM().DB, m_pr, m_tpr, m_num, column, value);
    // With the list emptied, a second call writes nothing until PreparePage has filled it again.
    m_export.clear();
}

void THHRep_MoedTash::Attach(THHctrl &ctrl)
{
    ctrl.RegisterPage(QStringLiteral("HHRep_MoedTash"), this);
    // The writer holds a plain pointer to this page, so the page must outlive the last run of the
    // controller's writers.
    ctrl.ExportWriters.push_back([this] { WriteExportValues(); });
}
