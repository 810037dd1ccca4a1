/*
 * Prints the bill's routing sheet: contract and payment data beside a block of signature lines,
 * then remarks and a list of attachments. The constructor draws the fixed parts and sets handlers
 * that size the two lower bands at print time. PreparePage supplies the texts, partly from Bills
 * and partly from the cover columns of ctHH, and sets the title band's height. It must run before
 * printing, since the handlers depend on its captions and on m_pr.
 */
#include "HHRep_DafMovil2.h"

#include "Bills.h"
#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

TQRLabel &label(TQRBand &band, const QString &name, double top, double left, double width, bool bold,
                const QString &caption = {})
{
    auto &l = band.Add<TQRLabel>(name);
    l.Top = top;
    l.Left = left;
    l.Width = width;
    l.Height = 18;
    l.AutoStretch = true;
    l.WordWrap = true;
    l.RightToLeft = true;
    l.Caption = caption;
    l.SetFont(QFont(QStringLiteral("Tahoma"), 11, bold ? QFont::Bold : QFont::Normal));
    return l;
}

// The floor is a fixed 18, not the label's current height, so the result depends only on the
// caption, font and width. An empty caption still counts as one line.
double textHeight(TQRLabel &l)
{
    return qMax(18.0, TQuickRep::MeasureTextHeight(l.EffectiveFont(), l.Caption, l.Width, true));
}

// PreparePage puts a break before every item it adds, so the finished list starts with one:
// "\nA\nB" becomes "A\nB". An empty list stays empty, which the attachments band relies on.
QString trimLeadingBreaks(QString s)
{
    while (s.startsWith(QLatin1Char('\n')))
        s.remove(0, 1);
    return s;
}

} // namespace

THHRep_DafMovil2::THHRep_DafMovil2(TDM &dm, QObject *owner) : TBillReportPage(dm, QStringLiteral("HHRep_DafMovil2"), owner)
{
    TitleBreak = TTitleBreak::NewSheet;
    aKoteret2->Enabled = false;
    const double w = BandWidth();
    // The data on the reading side, the signatures beside it: the routing
    // sheet stays on one sheet.
    Koteret = &label(*TitleBand1, QStringLiteral("Koteret"), 10, 0, w / 2, true);

    // Remarks (the first child band).
    auto &remarks = AddBand(TQRBandType::rbSummary, QStringLiteral("ChildBand1"));
    // Only a starting height; the band's BeforePrint replaces it once the remarks are known.
    remarks.Height = 60;
    label(remarks, QStringLiteral("QRLabelRem"), 6, 0, 80, true, QStringLiteral("הערות:"));
    auto &rule = remarks.Add<TQRShape>(QStringLiteral("QRShapeRem"));
    rule.Shape = TQRShapeType::qrsHorLine;
    rule.Top = 26;
    rule.Left = 0;
    rule.Width = 500;
    rule.Height = 2;
    Remarks = &label(remarks, QStringLiteral("Remarks"), 32, 0, 700, false);

    // The attachments (printed only when some are ticked).
    auto &attached = AddBand(TQRBandType::rbSummary, QStringLiteral("ChildBand2"));
    ChildBand2 = &attached;
    attached.Height = 50;
    label(attached, QStringLiteral("QRLabelRazuf"), 6, 0, 200, true, QStringLiteral("מצורף בזאת:"));
    Razuf = &label(attached, QStringLiteral("Razuf"), 28, 0, 700, false);
    // Decided at print time because Razuf has no text yet in the constructor. An empty list drops
    // the whole band, heading included. The height follows the text: one line of 18 gives 28 + 18
    // + 10 = 56.
    attached.BeforePrint = [this](TQRBand &band, bool &print) {
        print = !Razuf->Caption.isEmpty();
        band.Height = Razuf->Top + textHeight(*Razuf) + 10;
    };
    // Leaves the print flag alone, so the heading and its rule appear even without remarks; only
    // the height adapts.
    remarks.BeforePrint = [this](TQRBand &band, bool &) { band.Height = Remarks->Top + textHeight(*Remarks) + 10; };

    // The signatures.
    TQRBand &signatures = *TitleBand1;
    // Starts 20 past the half width given to Koteret, so the wrapped data text and the signatures
    // do not overlap.
    const double x = w / 2 + 20;
    label(signatures, QStringLiteral("QRLabelSignatures"), 10, x, 300, true, QStringLiteral("אישורים וחתימות:"));
    const char *const roles[] = {"מנהל פרויקט:", "מנהל אזור:", "בקרת ביצוע:", "סמנכ\"ל ביצוע:", "גזברות:", "הנהח\"ש:"};
    // Rows are 34 apart, from 44 for the first role to 214 for the sixth. Only the first two roles
    // also get a date line. The bound must match the length of the roles array.
    for (int i = 0; i < 6; ++i) {
        const double top = 44 + i * 34;
        label(signatures, QStringLiteral("QRLabelRole%1").arg(i), top, x, 110, false, QString::fromUtf8(roles[i]));
        auto &line = signatures.Add<TQRShape>(QStringLiteral("QRShapeRole%1").arg(i));
        line.Shape = TQRShapeType::qrsHorLine;
        line.Top = top + 16;
        line.Left = x + 115;
        line.Width = 170;
        line.Height = 2;
        if (i < 2) {
            label(signatures, QStringLiteral("QRLabelDate%1").arg(i), top, x + 295, 50, false, QStringLiteral("תאריך:"));
            auto &d = signatures.Add<TQRShape>(QStringLiteral("QRShapeDate%1").arg(i));
            d.Shape = TQRShapeType::qrsHorLine;
            d.Top = top + 16;
            d.Left = x + 350;
            d.Width = 110;
            d.Height = 2;
        }
    }
    // Repeats the loop's start, step and count: 44 + 6 * 34 = 248, where a seventh row would
    // begin. PreparePage uses it as the least height of the title band, so it has to change
    // together with the loop.
    m_signaturesBottom = 44 + 6 * 34;
    SetSummaryBand(&attached);
    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, m_pr, QString(), DM().DB); };
}

// Called with the controller that will print the page; the callback keeps a reference to it, so it
// must outlive this page's use of the titles.
void THHRep_DafMovil2::Attach(THHctrl &ctrl)
{
    ctrl.RegisterPage(QStringLiteral("HHRep_DafMovil2"), this);
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
}

// Works on the current rows of Tb_HH and Tb_Pr, so both must stand on the bill to be printed. The
// project, contract and bill number read here also form the key for the ctHH queries below.
void THHRep_DafMovil2::PreparePage()
{
    m_pr = CurrentText(DM().Tb_HH, "Pr");
    const QString tpr = CurrentText(DM().Tb_HH, "Tpr");
    const int num = CurrentText(DM().Tb_HH, "Num").toInt();
    SetLogoTopMargin(this, m_pr, QString(), DM().DB);
    aKoteret2->Enabled = false;
    TBills &bills = *DM().Bills;
    const int kbl = bills.BillKblCode(num);
    const QString gap = QStringLiteral("\n\n");
    // One text holds all the data, with a blank line between items, so long names wrap and push
    // the rest down without any positions to recompute. The payment order number is followed by
    // one more break, which sets the payment items apart.
    QString text = LangText("Project Number: ", "פרויקט: ") + m_pr + QStringLiteral(" - ") + CurrentText(DM().Tb_Pr, "Teur")
                   + gap + LangText("Contract Number : ", "תת פרויקט: ") + tpr + QStringLiteral(" - ")
                   + bills.ContractTeur(num) + gap + LangText("Contractor Name: ", "קבלן: ") + QString::number(kbl)
                   + QStringLiteral(" - ") + bills.CurrentBillKblName(num) + gap
                   + LangText("Contractor Code: ", "מספר ספק(הנהח\"ש): ") + QString::number(kbl) + gap
                   + LangText("Payment Order Number: ", "מספר הוראת תשלום(הנהח\"ש): ")
                   + QString::number(DM().BillPaymentOrderNum(num)) + QLatin1Char('\n') + gap
                   + LangText("Payment Terms: ", "תנאי תשלום: שוטף+") + QString::number(bills.BillTTS(num)) + gap
                   + LangText("Total Payment: ", "סה\"כ לתשלום: ")
                   + FormatFloatPattern(DM().AmountFormat(), bills.BillAmountThisMonth(num));
    // A contract total of zero would make the division meaningless, so the completion line is then
    // left out. A basis of 250 on a total of 1000 gives 25.
    const double contract = DM().ContractItemsTotal(num, true, true, true);
    if (contract != 0)
        text += gap + LangText("Completion %: ", "% מצטבר מסך חוזה: ")
                + FormatFloatPattern(DM().AmountFormat(), bills.BillNukBtzBasis(num) / contract * 100);
    Koteret->Caption = text;
    // The band must hold the longer of the two sides. Text 200 high ends at 210, so the signatures
    // decide and the height is 248 + 16 = 264; text 300 high ends at 310 and gives 326.
    TitleBand1->Height = qMax(Koteret->Top + textHeight(*Koteret), m_signaturesBottom) + 16;

    // The ticks of the bill's cover settings, by their captions.
    const TBinds key{{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}};
    // A column name cannot be a bound value, so it is put into the SQL text; it comes only from
    // the constant arrays below, while the key values are bound. A result that does not convert to
    // a number counts as unticked. Each call is a query of its own.
    auto flag = [&](const char *column) {
        return SelectBound(DM().DB, QStringLiteral("SELECT %1 FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")
                                        .arg(QLatin1String(column)),
                           QLatin1String(column), key)
                   .toInt()
               != 0;
    };
    QString remarks;
    // Columns and captions are matched by index, so both arrays and the loop bound have to change
    // together.
    const char *const remColumns[] = {"DafMovil_Rem1", "DafMovil_Rem2", "DafMovil_Rem3"};
    const char *const remCaptions[] = {"לא לשחרר ללא אישור מנהל", "נא להחתים על העדר תביעות",
                                       "נא לשחרר צ'ק ב- 5 לחודש עם מועד פרעון ל- 15 "};
    for (int i = 0; i < 3; ++i)
        if (flag(remColumns[i]))
            remarks += QLatin1Char('\n') + QString::fromUtf8(remCaptions[i]);
    // The free remark is read by the same key and goes after the ticked ones, on its own line.
    const QVariant memo = SelectBound(DM().DB, QStringLiteral("SELECT DafMovil_Rem FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                                      QStringLiteral("DafMovil_Rem"), key);
    if (memo.isValid())
        remarks += QLatin1Char('\n') + memo.toString();
    Remarks->Caption = trimLeadingBreaks(remarks);
    // Stays empty when none of the four columns is ticked, and that is what makes the band's
    // BeforePrint leave the attachments out.
    QString razuf;
    const char *const attColumns[] = {"DafMovil_Mezuraf1", "DafMovil_Mezuraf2", "DafMovil_Mezuraf3", "DafMovil_Mezuraf4"};
    const char *const attCaptions[] = {"חשבון סופי מוגש של קבלן משנה", "חשבון סופי מוגש לפיקוח", "חשבון סופי מאושר",
                                       "חוזה חתום מול קבלן משנה"};
    for (int i = 0; i < 4; ++i)
        if (flag(attColumns[i]))
            razuf += QLatin1Char('\n') + QString::fromUtf8(attCaptions[i]);
    Razuf->Caption = trimLeadingBreaks(razuf);
}
