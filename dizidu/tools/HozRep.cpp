/*
 * Prints a contract's heading, commercial terms and user names as one band of stacked text blocks.
 * The constructor creates the labels and hooks the print events, but most of the text is filled in
 * only when printing starts. The report's BeforePrint settles language and logo margin, and the
 * band's BeforePrint then calls compose, which sets the captions and sizes the band to fit them.
 * The contract is whatever row the data module's contract table stands on at that time, so it must
 * not move during printing.
 */
#include "HozRep.h"

#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"
#include "ui/login/SecurityForm.h"

#include <QDate>

namespace {

const QString CR = QStringLiteral("\n");

// Numbers as the default conversion writes them, whatever the locale.
QString num(double v) { return QString::number(v, 'g', 15); }

// Gives null for a missing, closed or empty dataset as well as for a field that is not found.
// Callers test the result, so such a value is left blank or its line is dropped.
const TField *field(const TDataSet *ds, const char *name)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

// A null or unavailable value counts as 0, which the payment terms read as "no such share".
double floatOf(const TDataSet *ds, const char *name)
{
    const TField *f = field(ds, name);
    return f && !f->IsNull() ? f->AsFloat() : 0;
}

QString dateText(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Falls back to the user code itself when there is no security form or it has no name for the
// user.
QString userFullName(TDatabase *db, const QString &user)
{
    if (SecurityForm) {
        const QString name = SecurityForm->GetUserFullName(db, user);
        if (!name.isEmpty())
            return name;
    }
    return user;
}

} // namespace

THozRep::THozRep(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("HozRep"));
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Portrait;
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    RightToLeft = true;
    Font = QFont(QStringLiteral("Tahoma"), 10);
    build();
}

void THozRep::build()
{
    // The labels take this width once, so the constructor sets paper, orientation and margins
    // before it calls build.
    const double w = BandWidth();
    // The one band prints once as the report's body (a title band would
    // leave the sheet counted as fresh, and the report after it in a
    // printout would print on it).
    TitleBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("TitleBand1"));
    // Makes a wrapping label of full band width. Top and Height are left to compose, because they
    // depend on the text.
    auto label = [&](const char *name, int points, Qt::Alignment alignment) {
        auto &l = TitleBand1->Add<TQRLabel>(QLatin1String(name));
        l.Width = w;
        l.RightToLeft = true;
        l.Alignment = alignment;
        l.WordWrap = true;
        l.SetFont(QFont(QStringLiteral("Tahoma"), points));
        return &l;
    };
    aKoteret1 = label("aKoteret1", 36, Qt::AlignHCenter);
    aTarHadpasa = label("aTarHadpasa", 12, Qt::AlignHCenter);
    aKoteret2 = label("aKoteret2", 14, Qt::AlignHCenter);
    QRLabel2 = label("QRLabel2", 18, Qt::AlignHCenter);
    QRLabel2->Caption = QStringLiteral("תנאים מסחריים:");
    aKoteret3 = label("aKoteret3", 14, Qt::AlignHCenter);
    QRLabel1 = label("QRLabel1", 10, Qt::AlignRight);
    QRLabel1->KeepAlignmentWhenMirrored = false;

    // The project is read inside the handler, so the logo follows the contract current at
    // printing, not the one current when the report was built.
    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB); };
    BeforePrint = [this](TQuickRep &, bool &) {
        ApplyLanguage();
        SetLogoTopMargin(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB);
        aKoteret1->Caption = LangText("Contract", "חוזה");
    };
    // The captions are composed just before the band prints, which is the last point where its
    // height can still follow the text.
    TitleBand1->BeforePrint = [this](TQRBand &, bool &) { compose(); };
}

void THozRep::ApplyLanguage()
{
    // BeforePrint runs for every printing of the same object, and the flag keeps the switch to
    // left-to-right from being applied a second time.
    if (m_languageApplied)
        return;
    m_languageApplied = true;
    Font.setFamily(QStringLiteral("Tahoma"));
    if (!HebrewInterface) {
        ApplyReportLeftToRight(this);
        // The user names are the one block that is not centred, so their side has to be changed
        // along with the direction.
        QRLabel1->Alignment = Qt::AlignLeft;
        QRLabel2->Caption = QStringLiteral("Commercial Terms:");
    }
}

// Builds the terms as one multi-line text. Optional lines put their line break in front, not at
// the end, so a line that is left out leaves no gap behind.
QString THozRep::CommercialTerms()
{
    const TDataSet *tpr = m_dm.Tb_Tpr;
    QString text;
    // Index linkage.
    if (m_dm.IsIndexLinked(0)) {
        text += LangText("Index: ", "צמוד למדד: ") + IndexDescription(m_dm.DB, m_dm.GetIndexCode(0));
        const TField *mdd = field(tpr, "Hoz_Mdd");
        const QDateTime base = m_dm.GetIndexBaseDate(0);
        // A monthly index shows its base as month and year, others as a full date. The full date
        // is also used when the contract has no index code in Hoz_Mdd.
        if (mdd && !mdd->IsNull() && IsMonthlyIndex(m_dm.DB, int(mdd->AsInteger())))
            text += LangText(" Base Month- ", " חודש בסיס- ") + MonthYearShortStr(base);
        else
            text += LangText(" Base Date- ", " תאריך בסיס- ") + dateText(base);
        text += LangText(" Base Value- ", " ערך בסיס- ") + num(m_dm.GetIndexBaseValue(0));
        // A percentage of 0 means the condition does not apply, so its line is omitted; the same
        // holds for the other percentages read this way below.
        if (const double p = m_dm.GetIndexLinkagePct(0); p != 0)
            text += CR + LangText("Linkage %: ", "אחוז הצמדה: ") + num(p);
        if (const double p = m_dm.GetIndexAbsorptionPct(0); p != 0)
            text += CR + LangText("Absorption %: ", "אחוז ספיגה: ") + num(p);
        text += CR
                + (m_dm.IsNegativeIndexation(0) ? LangText("Price Reduction: Yes", "התיקרות שלילית: כן")
                                                : LangText("Price Reduction: No", "התיקרות שלילית: לא"));
    } else
        text += LangText("Without Price Increase", "ללא התיקרות");
    // The next line brings its own break, so these two leave two blank lines between the sections.
    text += CR + CR;
    const QString pr = CurrentText(tpr, "Pr"), contract = CurrentText(tpr, "Tpr");
    // Runs a statement for the current contract and passes each row to the callback. Both :Pr and
    // :Tpr are set unconditionally, so every statement given to it must contain both parameters.
    auto rows = [&](const QString &sql, const std::function<void(TQuery &)> &each) {
        auto q = NewDbQuery(m_dm.DB);
        q->SetSQL({sql});
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(contract);
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            each(*q);
    };
    // Advances, only when they are returned.
    if (const double p = m_dm.GetAdvanceReturnPct(0); p != 0) {
        text += CR + LangText("Advanced % Refund: ", " מקדמות   :אחוז החזר: ") + num(p);
        rows(QStringLiteral("SELECT * FROM ctMikdamot WHERE Num=0 AND Pr=:Pr AND Tpr=:Tpr ORDER BY Mik"), [&](TQuery &q) {
            // A null amount is formatted as 0 instead of being read; an amount of 1250000 prints
            // as 1,250,000.
            const TField &tot = q.FieldByName(QStringLiteral("TotBasis"));
            text += CR + LangText("Advanced", "מקדמה") + q.FieldByName(QStringLiteral("Mik")).AsString()
                    + QStringLiteral(": ") + FormatFloatPattern(QStringLiteral("#,###"), tot.IsNull() ? 0 : tot.AsFloat());
        });
    }
    if (const double p = m_dm.GetRetentionPct(0); p != 0)
        text += CR + LangText("Delay %: ", "אחוז עכבון: ") + num(p);
    // Unlike the advances, the reductions are queried without a condition; a contract that has
    // none simply adds no lines.
    rows(QStringLiteral("SELECT * FROM ctHafhatot WHERE Num=0 AND Pr=:Pr AND Tpr=:Tpr ORDER BY Haf"), [&](TQuery &q) {
        const TField &ahuz = q.FieldByName(QStringLiteral("Ahuz"));
        text += CR + LangText("Reduction % For: ", "אחוז הפחתה בגין ") + q.FieldByName(QStringLiteral("Teur")).AsString()
                + QStringLiteral(": ") + num(ahuz.IsNull() ? 0 : ahuz.AsFloat());
    });
    text += CR + CR;
    // Payment terms: up to three shares.
    const auto days = [&](const char *name) {
        // A null number of days leaves the place empty, whereas a stored 0 prints as 0.
        const TField *f = field(tpr, name);
        return f && !f->IsNull() ? num(f->AsFloat()) : QString();
    };
    // Adds one payment line and tells whether the share exists. A share of 60 with 30 days prints
    // the numbered caption followed by 30(60%). A share of 100 is the whole payment, so it gets
    // the general caption and no percentage.
    const auto term = [&](const char *daysField, const char *shareField, const QString &partial) {
        const double share = floatOf(tpr, shareField);
        if (share == 0)
            return false;
        if (share != 100)
            text += CR + partial + days(daysField) + QLatin1Char('(') + num(share) + QStringLiteral("%)");
        else
            text += CR + LangText("Payment Terms: Current+", "תנאי תשלום: שוטף+") + days(daysField);
        return true;
    };
    // The separate terms of the first and the final bill are printed only when the first share
    // exists, and each only when its own field is filled.
    if (term("Hoz_TTS", "Hoz_TTS_Ahuz", LangText("First Payment: Current+", "תנאי תשלום 1: "))) {
        if (const TField *f = field(tpr, "Hoz_TTS_First"); f && !f->IsNull())
            text += CR + LangText("Payment Terms: Current+", "חשבון ראשון: שוטף+") + days("Hoz_TTS_First");
        if (const TField *f = field(tpr, "Hoz_TTS_Last"); f && !f->IsNull())
            text += CR + LangText("Payment Terms: Current+", "חשבון סופי: שוטף+") + days("Hoz_TTS_Last");
    }
    // The second and third shares have no dependent lines, so the result is not used. Each is
    // tested by itself and can appear without the other.
    term("Hoz_TTS2", "Hoz_TTS2_Ahuz", LangText("Second Payment: Current+", "תנאי תשלום 2: "));
    term("Hoz_TTS3", "Hoz_TTS3_Ahuz", LangText("Third Payment: Current+", "תנאי תשלום 3: "));
    return text;
}

QString THozRep::UsersText()
{
    // Starts as a single space, so the caption is not empty when neither user is known. A creator
    // replaces the space, while an approver is appended on a new line; with an approver alone the
    // first line stays blank.
    QString text = QStringLiteral(" ");
    const QString created = CurrentText(m_dm.Tb_Tpr, "Hoz_UserCreated").trimmed();
    const QString approved = CurrentText(m_dm.Tb_Tpr, "Hoz_UserChangedStatus").trimmed();
    if (!created.isEmpty())
        text = LangText("Created By: ", "הוגדר ע\"י: ") + userFullName(m_dm.DB, created);
    if (!approved.isEmpty())
        text += CR + LangText("Approved By: ", "אושר ע\"י: ") + userFullName(m_dm.DB, approved);
    return text;
}

void THozRep::compose()
{
    const TDataSet *tpr = m_dm.Tb_Tpr;
    // Taken at each printing, so a report object that is kept and printed again shows the new day.
    aTarHadpasa->Caption =
        LangText("Print Date: ", "תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // An unsigned contract keeps the caption with nothing after it, since a null date is never
    // formatted.
    const TField *signing = field(tpr, "Hoz_TarHatima");
    aKoteret2->Caption = LangText("Project: ", "פרויקט: ") + CurrentText(m_dm.Tb_Pr, "Pr") + QLatin1Char('-')
                         + CurrentText(m_dm.Tb_Pr, "Teur") + CR + CR + LangText("Contract: ", "תת פרויקט: ")
                         + CurrentText(tpr, "Tpr") + QLatin1Char('-') + CurrentText(tpr, "Teur") + CR + CR
                         + LangText("Contractor: ", "שם קבלן: ") + CurrentText(tpr, "Hoz_KblName") + CR + CR
                         + LangText("Signing Date: ", "תאריך חתימה: ")
                         + (signing && !signing->IsNull() ? dateText(signing->AsDateTime()) : QString()) + CR + CR;
    aKoteret3->Caption = CommercialTerms();
    QRLabel1->Caption = UsersText();
    // The blocks one under the other, each as high as its text.
    double top = 0;
    // The order of this list is the order on the page, and the captions must be set before it
    // because each height is measured from its wrapped text. A first block measured at 40 gets a
    // height of 44, and the next one starts at 50.
    for (TQRLabel *l : {aKoteret1, aTarHadpasa, aKoteret2, QRLabel2, aKoteret3, QRLabel1}) {
        l->Top = top;
        l->Height = MeasureTextHeight(l->EffectiveFont(), l->Caption, l->Width, true) + 4;
        top += l->Height + 6;
    }
    // Covers all the blocks plus the gap after the last one, so the band grows and shrinks with
    // the contract's terms.
    TitleBand1->Height = top;
}
