/*
 * Computes the amount lines of a bill's summary page in one pass of Compute. The cur helper sums
 * the session table, prev sums the stored rows of the bill before, and their difference is the
 * amount of this bill. The sections depend on their order: the kind lines come first, then the
 * running totals, the deductions and the price increase, and the last section turns these into the
 * payment. Amounts keep their own sign, since AddSign is text for printing and the formulas do the
 * subtracting. The export columns are filled on the way, also for lines that are left out.
 */
#include "SummaryLines.h"

#include "Bills.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include <cmath>

namespace {

const QString kRikuz = QStringLiteral("Contracts_Tmp_HH_Mdd_Rikuz");
const QString kHishuv = QStringLiteral("Contracts_Tmp_HH_Hit_Hishuv");

// An Mdd of '*' marks a row without index linkage. This condition and the one in unlinked exclude
// each other, so a row of a kind is never summed under both.
QString linked(int k)
{
    return QStringLiteral("Mdd<>'*' AND Sug=") + QString::number(k);
}

QString unlinked(int k)
{
    return QStringLiteral("Mdd='*' AND Sug=") + QString::number(k);
}

// Decides whether an optional line is worth adding; callers that have no contract amount leave c
// at 0.
bool anyNonZero(double a, double b, double c = 0)
{
    return a != 0 || b != 0 || c != 0;
}

// A number in the shortest form that reads back exactly.
QString floatText(double v)
{
    return QString::number(v, 'g', 17);
}

// Fifteen digits hide binary noise and the 'g' format drops trailing zeros, so a percent prints as
// "5" or "2.5" inside a description.
QString plainNumber(double v)
{
    return QString::number(v, 'g', 15);
}

// With the tolerance of 2, a difference of exactly 2 passes and one of 2.01 is reported.
bool beyond(double a, double b)
{
    // A hair above the tolerance for the float sums' own noise.
    return std::fabs(a - b) > TSummaryLines::kTolerance + 1e-7;
}

} // namespace

// The column and the condition go into the SQL as plain text, so callers must pass fixed names and
// numbers, never user input. There is no bill filter, because the session table holds the rows of
// the one bill being computed.
double TSummaryLines::cur(const QString &column, const QString &condition) const
{
    return SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM(") + column + QStringLiteral(") AS Result FROM ") + kRikuz
                                    + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
}

// Needs m_pr, m_tpr and m_num, so Compute must set them before its first call. The stored table
// holds many bills, hence the three bound keys. A null sum reads as 0, and then the whole
// cumulative amount counts as this bill's.
double TSummaryLines::prev(const QString &column, const QString &condition) const
{
    return SelectBound(m_dm.DB,
                       QStringLiteral("SELECT SUM(") + column
                           + QStringLiteral(") AS Result FROM ctHH_Mdd_Rikuz WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")
                           + (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition),
                       QStringLiteral("Result"),
                       {{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Tpr"), m_tpr}, {QStringLiteral("Num"), m_num - 1}})
        .toDouble();
}

// Ignores the case of the name and returns the first match in writing order.
QVariant TSummaryLines::ExportValue(const QString &column) const
{
    for (const auto &[c, v] : Export)
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// The text must equal the description after Compute has cut it to 50 characters. The pointer leads
// into the Lines vector and is invalid once Lines changes, for example on the next Compute.
const TSummaryLine *TSummaryLines::Line(const QString &teur) const
{
    for (const TSummaryLine &l : Lines)
        if (l.Teur == teur)
            return &l;
    return nullptr;
}

// With the sign "-", the text "-5.00" becomes "+ 5.00" and "5.00" becomes "- 5.00". With the sign
// "+", a minus in the text stays, giving "+ -5.00".
QString TSummaryLines::SignedText(const QString &addSign, const QString &text)
{
    if (addSign.isEmpty())
        return text;
    if (addSign == QLatin1String("-") && text.startsWith(QLatin1Char('-')))
        return QStringLiteral("+ ") + text.mid(1);
    return addSign + QLatin1Char(' ') + text;
}

// Compute builds its line with this same function, so a caller can pass the result to Line instead
// of repeating the wording.
QString TSummaryLines::PreviousBillTeur()
{
    return LangText("Aggregate Value In Previous Bill", "מצטבר בחשבון קודם");
}

QString TSummaryLines::ToPayTeur()
{
    return LangText("Total For Pay", "סה\"כ לתשלום");
}

// Can be called again for another bill: the three result containers are emptied here, and
// ThisBill, Vat and ToPay are overwritten at the end.
void TSummaryLines::Compute(int num)
{
    Lines.clear();
    Export.clear();
    CheckMessage.clear();
    m_pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    m_tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    m_num = num;
    const bool indexLinked = m_dm.IsIndexLinked(num);
    // Both name arrays are indexed by k - 1, so their order has to follow the item kinds 1 to 6.
    static const char *const kLinkedExport[] = {"SaRagilMdd", "SaHarigMdd", "SaTosefetMdd",
                                                "SaDayarMdd", "SaKizuzMdd", "SaB2bMdd"};
    static const char *const kUnlinkedExport[] = {"SaRagilWoMdd", "SaHarigWoMdd", "SaTosefetWoMdd",
                                                  "SaDayarWoMdd", "SaKizuzWoMdd", "SaB2bWoMdd"};

    // A. index-linked items, per kind, and the linked actual payment
    if (indexLinked) {
        // Kinds 1 and 2 get a line even when all amounts are zero, the others only when one is
        // not. Only kind 1 sets a description here; the rest are told apart by Sug.
        for (int k = 1; k <= 6; ++k) {
            TSummaryLine l;
            l.Sug = k;
            if (k == 1)
                l.Teur = LangText("Paragraph Value With Increase In Base Price", "ערך סעיפים נושאי התייקרות במחירי בסיס");
            l.Val = cur(QStringLiteral("BtzBasis"), linked(k));
            // With 1000 cumulative and 700 up to the previous bill, this bill gets 300. With a
            // contract amount of 1500 the balance below is 500.
            l.Val2 = l.Val - prev(QStringLiteral("BtzBasis"), linked(k));
            l.Val3 = m_dm.ContractItemsTotal(num, false, false, true, k, true);
            l.Val4 = l.Val3 - l.Val;
            if (k <= 2 || anyNonZero(l.Val, l.Val2, l.Val3))
                add(l);
            // Written outside the condition on the line, so a kind whose line is skipped still
            // exports its zero. For a bill without index linkage this whole section is skipped,
            // and ExportValue returns an invalid value for these columns.
            exportValue(QLatin1String(kLinkedExport[k - 1]), l.Val2);
        }
        TSummaryLine l;
        l.Sug = 100;
        l.Val = cur(QStringLiteral("BtzBasis"), linked(100));
        l.Val2 = l.Val - prev(QStringLiteral("BtzBasis"), linked(100));
        // This line has no contract amount, so its balance is zero less what was paid.
        l.Val4 = -l.Val;
        if (anyNonZero(l.Val, l.Val2))
            add(l);
        exportValue(QStringLiteral("TashBafoal"), l.Val2);
    }

    // B. items without index linkage, the execution total, the charges
    for (int k = 1; k <= 6; ++k) {
        TSummaryLine l;
        l.Sug = k;
        if (k == 1)
            l.Teur = LangText("Paragraph Value No Increase In Base Price",
                              indexLinked ? "ערך סעיפים ללא התייקרות במחירי בסיס" : "ערך סעיפים במחירי בסיס");
        l.Val = cur(QStringLiteral("BtzBasis"), unlinked(k));
        l.Val2 = l.Val - prev(QStringLiteral("BtzBasis"), unlinked(k));
        l.Val3 = m_dm.ContractItemsTotal(num, false, false, true, k, false);
        l.Val4 = l.Val3 - l.Val;
        if (k <= 2 || anyNonZero(l.Val, l.Val2, l.Val3))
            add(l);
        exportValue(QLatin1String(kUnlinkedExport[k - 1]), l.Val2);
    }
    {
        // The three charge kinds have lines of their own and stay out of the execution total.
        // Linked and unlinked rows are both in it.
        const QString work = QStringLiteral("Sug NOT IN (100,200,300)");
        TSummaryLine l;
        l.DoColor = true;
        l.Teur = LangText("Total Complition Value In Base Prices", "סה\"כ ערך ביצוע במחירי בסיס");
        l.Val = cur(QStringLiteral("BtzBasis"), work);
        l.Val2 = l.Val - prev(QStringLiteral("BtzBasis"), work);
        l.Val3 = m_dm.ContractItemsTotal(num, true, true, true);
        l.Val4 = l.Val3 - l.Val;
        add(l);
        exportValue(QStringLiteral("TotalBitzua"), l.Val2);
    }
    for (int k : {100, 200, 300}) {
        TSummaryLine l;
        l.Sug = k;
        // The linked part of kind 100 belongs to section A, so only its unlinked part is taken
        // here. Kinds 200 and 300 are not split, and their balance stays 0.
        const QString c = k == 100 ? unlinked(100) : QStringLiteral("Sug=") + QString::number(k);
        l.Val = cur(QStringLiteral("BtzBasis"), c);
        l.Val2 = l.Val - prev(QStringLiteral("BtzBasis"), c);
        if (k == 100)
            l.Val4 = -l.Val;
        if (anyNonZero(l.Val, l.Val2))
            add(l);
        if (k == 200)
            exportValue(QStringLiteral("HiuvSpk"), l.Val2);
        else if (k == 300)
            exportValue(QStringLiteral("HiuvKbl"), l.Val2);
    }

    // C. running totals
    const double totCum = cur(QStringLiteral("BtzBasis"), {});
    // Without a condition the sums also take in kinds 100, 200 and 300, so these totals can differ
    // from the execution line above.
    const double totThis = totCum - prev(QStringLiteral("BtzBasis"), {});
    const double ctrTotal = m_dm.ContractItemsTotal(num, true, true, true);
    const double advBasis = m_dm.GetAdvancesBasisTotal(num);

    // D. deductions and totals
    {
        TSummaryLine l;
        l.AddSign = QStringLiteral("+");
        l.Teur = LangText("Total Advanced Payments ", "תשלום מקדמות ")
                 + FormatFloatPattern(m_dm.AmountFormat(), m_dm.GetAdvancesTotal(num))
                 + LangText(" In Base Price ", " בערכי בסיס ");
        // The advance is shown as a cumulative amount only; Val2 stays 0, and aggThis below leaves
        // it out in the same way.
        l.Val = advBasis;
        if (l.Val != 0)
            add(l);
    }
    const double mikCum = cur(QStringLiteral("Mik"), {});
    const double mikThis = mikCum - prev(QStringLiteral("Mik"), {});
    {
        TSummaryLine l;
        l.AddSign = QStringLiteral("-");
        l.Teur = LangText("Advanced Payments Refund", "החזר מקדמה");
        // Kept as a positive amount with a "-" sign beside it. The subtraction itself happens in
        // aggCum and aggThis, so negating it here would add the refund back.
        l.Val = mikCum;
        l.Val2 = mikThis;
        if (anyNonZero(l.Val, l.Val2))
            add(l);
    }
    const double eikCum = cur(QStringLiteral("Eikavon"), {});
    const double eikThis = eikCum - prev(QStringLiteral("Eikavon"), {});
    {
        TSummaryLine l;
        l.AddSign = QStringLiteral("-");
        l.Teur = LangText("Delay ", "עכבון ") + plainNumber(m_dm.GetRetentionPct(num)) + QLatin1Char('%');
        l.Val = eikCum;
        l.Val2 = eikThis;
        if (anyNonZero(l.Val, l.Val2))
            add(l);
        exportValue(QStringLiteral("Eikavon"), eikThis);
    }
    // Declared outside the block because the aggregates below subtract these sums after the loop
    // has finished.
    double hafCum = 0, hafThis = 0, hafCtr = 0, hafBal = 0;
    {
        // The deductions are a percent of the ForHaf sums, not of the full execution value.
        const double forHafCum = cur(QStringLiteral("ForHaf"), {});
        const double forHafPrev = prev(QStringLiteral("ForHaf"), {});
        const double ctrHaf = m_dm.ContractItemsTotal(num, true, true, false, 0, false, true);
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Teur,Ahuz FROM ctHafhatot WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num ORDER BY Haf");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(m_pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(m_tpr);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            const double ahuz = q->FieldByName(QStringLiteral("Ahuz")).AsFloat();
            TSummaryLine l;
            l.AddSign = QStringLiteral("-");
            l.Teur = (q->FieldByName(QStringLiteral("Teur")).AsString() + QStringLiteral(" - ") + plainNumber(ahuz)
                      + QLatin1Char('%'));
            // At 2 percent, a base of 10000 now and 7000 before gives 200 cumulative and 60 for
            // this bill. The percent of bill N is applied to the whole growth of the base.
            l.Val = ahuz * forHafCum / 100;
            l.Val2 = ahuz * (forHafCum - forHafPrev) / 100;
            l.Val3 = ahuz * ctrHaf / 100;
            l.Val4 = l.Val3 - l.Val;
            add(l);
            hafCum += l.Val;
            hafThis += l.Val2;
            hafCtr += l.Val3;
            hafBal += l.Val4;
        }
        exportValue(QStringLiteral("Hafhatot"), hafThis);
    }
    // With 1000 executed, 100 refunded, 50 retained, 20 deducted and an advance basis of 200, the
    // aggregate is 1030. A contract total of 1500 less 30 of deductions gives 1470, which leaves a
    // balance of 440.
    const double aggCum = totCum - mikCum - eikCum - hafCum + advBasis;
    const double aggThis = totThis - mikThis - eikThis - hafThis;
    const double aggCtr = ctrTotal - hafCtr;
    const double aggBal = aggCtr - aggCum;
    {
        TSummaryLine l;
        l.DoColor = true;
        l.Teur = LangText("Aggregate In Base Price", "מצטבר מחושב במחירי בסיס");
        l.Val = aggCum;
        l.Val2 = aggThis;
        l.Val3 = aggCtr;
        l.Val4 = aggBal;
        add(l);
        exportValue(QStringLiteral("MiztaberBasis"), aggThis);
    }
    // The increase accumulates over all rows of the session table, while the next query narrows it
    // to the rows of bill N.
    const double hitCum = SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM(ThisMonHit) AS Result FROM ") + kHishuv);
    const double hitThis = SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM(ThisMonHit) AS Result FROM ") + kHishuv
                                                    + QStringLiteral(" WHERE Num=") + QString::number(num));
    const double ahuzHit = SelectFloat(m_dm.DB, QStringLiteral("SELECT AhuzHit AS Result FROM ") + kHishuv
                                                    + QStringLiteral(" WHERE Num=") + QString::number(num)
                                                    + QStringLiteral(" AND Mdd=")
                                                    + QString::number(m_dm.GetIndexCode(num)));
    double notarForHit = 0, tot = 0;
    // At a zero percent the balance of the increase is 0 whatever remains, so the call is skipped
    // and notarForHit keeps its 0.
    if (ahuzHit != 0)
        m_dm.GetNotarForHit(m_pr, m_tpr, notarForHit, tot, true, true, false, num);
    const double hitBal = notarForHit * ahuzHit / 100;
    // A bill without index linkage still shows both lines when an increase has accumulated.
    // Otherwise the aggregate line above already is the total.
    if (indexLinked || hitCum != 0) {
        TSummaryLine l;
        l.AddSign = QStringLiteral("+");
        l.Teur = LangText("Increase", "התיקרות");
        l.Val = hitCum;
        l.Val2 = hitThis;
        l.Val4 = hitBal;
        add(l);
        TSummaryLine t;
        t.DoColor = true;
        t.Teur = LangText("Total With Increase", "סה\"כ כולל התיקרות");
        t.Val = hitCum + aggCum;
        t.Val4 = hitBal + aggBal;
        add(t);
    }
    exportValue(QStringLiteral("Hit"), hitThis);

    // E. the stored totals against the calculation
    {
        const TBinds key{{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Tpr"), m_tpr}, {QStringLiteral("Num"), num}};
        const QVariant stored = SelectBound(m_dm.DB,
                                            QStringLiteral("SELECT Nuk_BtzBasis FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                                           "Num=:Num"),
                                            QStringLiteral("Nuk_BtzBasis"), key);
        const QVariant storedAgg = SelectBound(m_dm.DB,
                                               QStringLiteral("SELECT TotMiztaber FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                                              "Num=:Num"),
                                               QStringLiteral("TotMiztaber"), key);
        // Unlike aggCum this leaves the advance basis out, since the stored TotMiztaber is
        // compared without it. Section F adds the advance to the stored amount for the same
        // reason.
        const double computedAgg = totCum - mikCum - eikCum - hafCum + hitCum;
        // Bill N is checked first, with both of its totals. Only when it agrees does the other
        // branch look through all bills of the contract, and there just the basis total is
        // compared.
        if (beyond(stored.toDouble(), totCum) || beyond(storedAgg.toDouble(), computedAgg)) {
            CheckMessage = LangText("There is a discrepancy in the bill data. Re-calculate is required for this bill.",
                                    "קיימת אי התאמה בנתוני החשבון. נדרש לבצע הפקה חוזרת לחשבון זה.")
                           + QStringLiteral("\r\r\r") + stored.toString() + QLatin1Char('=') + floatText(totCum)
                           + QLatin1Char('\r') + storedAgg.toString() + QLatin1Char('=') + floatText(computedAgg);
        } else {
            auto q = NewSpeedQuery(m_dm.DB);
            // The join repeats the bill's stored total on each detail row, so MAX takes it once
            // while SUM adds the details up.
            q->SQL << QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,MAX(Nuk_BtzBasis) AS t1,SUM(BtzBasis) AS t2 FROM")
                   << QStringLiteral("\tctHH a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("\tctHH_Mdd_Rikuz b")
                   << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)")
                   << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr") << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num")
                   << QStringLiteral("HAVING ABS(MAX(Nuk_BtzBasis)-SUM(BtzBasis))>:Tolerance")
                   << QStringLiteral("ORDER BY a.Pr,a.Tpr,a.Num");
            q->ParamByName(QStringLiteral("Pr")).SetAsString(m_pr);
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(m_tpr);
            // The same limit as in beyond; change both together, or the two checks will disagree.
            q->ParamByName(QStringLiteral("Tolerance")).SetAsFloat(kTolerance + 1e-7);
            q->Open();
            // Rows come in bill order, so the message names the lowest bill number that differs.
            if (!q->Eof())
                CheckMessage = LangText("There is a discrepancy in bill ", "קיימת אי התאמה בנתוני חשבון ")
                               + q->FieldByName(QStringLiteral("Num")).AsString()
                               + LangText(" data. Re-calculate is required for this bill.",
                                          " נדרש לבצע הפקה חוזרת לחשבון זה.")
                               + QStringLiteral("\r\r\r") + q->FieldByName(QStringLiteral("t1")).AsString()
                               + QStringLiteral("<>") + q->FieldByName(QStringLiteral("t2")).AsString();
        }
    }

    // F. payment
    const double prevAgg = m_dm.Bills->BillTotMiztaber(num - 1) + advBasis;
    {
        TSummaryLine l;
        l.AddSign = QStringLiteral("-");
        l.Teur = PreviousBillTeur();
        l.Val = prevAgg;
        add(l);
    }
    // The advance basis is inside both aggCum and prevAgg and cancels out, so the amount due does
    // not depend on it.
    ThisBill = hitCum + aggCum - prevAgg;
    {
        TSummaryLine l;
        l.DoColor = true;
        l.Teur = LangText("Total For This Bill", "סה\"כ לחשבון זה");
        l.Val2 = ThisBill;
        add(l);
        exportValue(QStringLiteral("TotalForHH"), ThisBill);
    }
    const double mam = m_dm.Bills->BillMam(num);
    // VAT is taken on this bill's amount alone: 1000 at 10 percent gives 100, and 1100 to pay.
    Vat = ThisBill * mam / 100;
    {
        TSummaryLine l;
        l.AddSign = QStringLiteral("+");
        l.Teur = LangText("VAT ", "מע\"מ ") + plainNumber(mam) + QLatin1Char('%');
        l.Val2 = Vat;
        add(l);
        exportValue(QStringLiteral("AhuzMam"), mam);
        exportValue(QStringLiteral("MamValue"), Vat);
    }
    ToPay = ThisBill + Vat;
    {
        TSummaryLine l;
        l.DoColor = true;
        l.Teur = ToPayTeur();
        l.Val2 = ToPay;
        l.Val3 = -1;
        // The cumulative aggregate cancels against the one inside aggBal: 1030 + 440 gives the
        // 1470 of the contract after deductions. The increase so far and its balance come on top,
        // without VAT.
        l.Val4 = hitCum + aggCum + hitBal + aggBal;
        add(l);
        exportValue(QStringLiteral("TotalTash"), ToPay);
    }
    // Cut last, so that it covers every line, including the deduction texts that come from the
    // database.
    for (TSummaryLine &l : Lines)
        l.Teur = l.Teur.left(50);
}
