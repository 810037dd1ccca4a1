// TBills: the payment rows of bills and advances (one row per instalment in
// ctHH_Tash, split per accounting code in ctHH_TashDet), the checks the
// production runs around the calculation (advance coverage, income billed
// before expenses), the payment holds copied to a bill and the payment-order
// number. Everything runs in the caller's transaction: the calculation's,
// the advance write's or the production's.
#include "Bills.h"

#include "dizidu/contracts/BillRowRewritten.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

#include <cmath>

namespace {
namespace paymentterms {

// Binds the named values and returns the statement without running it, so it serves both reads and
// writes. An empty value should come as a typed null, as dateParam makes it.
std::unique_ptr<TSpeedQuery> query(TDatabase *db, const QStringList &sql,
                                   std::initializer_list<std::pair<const char *, QVariant>> params)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    for (const auto &[name, value] : params)
        q->ParamByName(QLatin1String(name)).SetValue(value);
    return q;
}

// One column of the first row; an invalid QVariant when there is none.
QVariant first(TDatabase *db, const QStringList &sql, const QString &column,
               std::initializer_list<std::pair<const char *, QVariant>> params)
{
    auto q = query(db, sql, params);
    q->Open();
    return q->Eof() ? QVariant() : q->FieldByName(column).Value();
}

// An invalid date becomes a null that still carries the date type, so the database receives NULL
// in a date parameter.
QVariant dateParam(const QDateTime &d)
{
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDateTime));
}

// The VAT of an instalment is due on the 15th of the month after it.
QDateTime vatDueDate(const QDateTime &due)
{
    if (!due.isValid())
        return {};
    // addMonths cuts a day the next month lacks, and the day is then set to 15 anyway: 31 January
    // gives 15 February, 10 December gives 15 January of the next year.
    const QDate d = due.date().addMonths(1);
    return WallClock(QDate(d.year(), d.month(), 15));
}

// The series is the year of the due date, so it is NULL as long as the instalment has none.
QVariant seriesOf(const QDateTime &due)
{
    return due.isValid() ? QVariant(due.date().year()) : QVariant(QMetaType(QMetaType::Int));
}

} // namespace paymentterms
} // namespace

// The project's name cut to 20 characters, used to open the remark texts of the payment rows.
QString TBills::projectText20() const
{
    return paymentterms::first(m_dm.DB, {QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr")}, QStringLiteral("Teur"), {{"Pr", pr()}})
        .toString()
        .left(20);
}

// Rebuilds all the payment rows of a bill from the shares and due dates stored on it. What was
// recorded on the old rows, such as paid marks and invoice numbers, goes with them. The bill's
// total and its split in ctHH_MashHH have to be written beforehand.
void TBills::WriteBillPaymentTerms(int num)
{
    using namespace paymentterms;
    // The contractor is read before the bill's rows (which may name a
    // framework bill's contractor) go.
    const int kbl = BillKblCode(num);
    // The split rows go together with their instalments, because the writer below inserts without
    // looking for existing ones.
    query(m_dm.DB,
          {QStringLiteral("DELETE FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"),
           QStringLiteral("DELETE FROM ctHH_TashDet WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")},
          {{"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}})
        ->ExecSQL();
    const double shares[] = {BillTTSAhuz(num), BillTTS2Ahuz(num), BillTTS3Ahuz(num)};
    const QDateTime dues[] = {BillMoedTash(num), BillMoedTash2(num), BillMoedTash3(num)};
    // A share of 0 writes no row, but the others keep their place: shares of 60, 0 and 40 give
    // instalments 1 and 3, not 1 and 2.
    for (int k = 0; k < 3; ++k)
        if (shares[k] != 0)
            writeBillPaymentTerm(num, k + 1, dues[k], shares[k] / 100, kbl);
}

// Adds one instalment and deletes nothing, so the caller must have made room for it. The share is
// a fraction, 0.5 for a half. The contractor is looked up now, so a framework contractor is found
// just while some payment row of the bill still names him.
void TBills::WriteBillPaymentTerm(int num, int tash, const QDateTime &due, double share)
{
    writeBillPaymentTerm(num, tash, due, share, BillKblCode(num));
}

// Takes the contractor from the caller because WriteBillPaymentTerms has already deleted the rows
// he might be read from. It writes the instalment and its split per accounting code in one batch.
void TBills::writeBillPaymentTerm(int num, int tash, const QDateTime &due, double share, int kbl)
{
    using namespace paymentterms;
    // The amount is the bill's own, not the running total. For 10,000 with a share of 0.5 and VAT
    // of 20 percent, tot is 5,000, mam 1,000 and the total with VAT 6,000. The products are not
    // rounded here.
    const double vat = BillMam(num);
    const double amount = BillAmountThisMonth(num);
    const double tot = amount * share;
    const double mam = amount * share * vat / 100;
    const QString format = m_dm.AmountFormat();
    // Common opening of the three remarks; the first two add the amount before VAT and the VAT,
    // the third uses it as it is.
    const QString head = projectText20() + QLatin1Char(' ') + MonthYearShortStr(BillWorkMon(num)) + QStringLiteral(" ח\"ח ")
                         + QString::number(num);
    // The split multiplies each ctHH_MashHH row of the bill by the same share, so a bill without
    // such rows gets an instalment without details. The payment marks start at 0 and the invoice
    // columns empty.
    auto q = query(m_dm.DB,
                   {QStringLiteral("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash,WorkMon,AhuzMam,Tot,Mam,TotWithMam,Heshbonit,"
                                   "HeshbonitTar,KerenPayed,MamPayed,Nirsham,MoveToHH,Hasava,SugHaavara,RemKeren,RemMam,"
                                   "RemYoman,MoedTash,MoedTashMam,Series,HeshNum)"),
                    QStringLiteral("VALUES (:Pr,:Tpr,:Num,:Tash,:WorkMon,:AhuzMam,:Tot,:Mam,:TotWithMam,NULL,NULL,0,0,0,0,0,"
                                   ":SugHaavara,:RemKeren,:RemMam,:RemYoman,:MoedTash,:MoedTashMam,:Series,:HeshNum);"),
                    QStringLiteral("INSERT INTO ctHH_TashDet (Pr,Tpr,Num,Tash,MashHH,Teur,Tot,Mam,TotWithMam)"),
                    QStringLiteral("SELECT Pr,Tpr,Num,:Tash,MashHH,Teur,(Tot* :Fac),(Tot* :Fac)* :AhuzMam /100,"
                                   "(Tot* :Fac)*(100+ :AhuzMam )/100 FROM ctHH_MashHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                   "Num=:Num")},
                   {{"Pr", pr()},
                    {"Tpr", tpr()},
                    {"Num", num},
                    {"Tash", tash},
                    {"WorkMon", dateParam(BillWorkMon(num))},
                    {"AhuzMam", vat},
                    {"Tot", tot},
                    {"Mam", mam},
                    {"TotWithMam", amount * share * (vat + 100) / 100},
                    {"SugHaavara", GetSpkSugTash(m_dm.DB, kbl)},
                    {"RemKeren", QString(head + QLatin1Char(' ') + FormatFloatPattern(format, tot))},
                    {"RemMam", QString(head + QLatin1Char(' ') + FormatFloatPattern(format, mam))},
                    {"RemYoman", head},
                    {"MoedTash", dateParam(due)},
                    {"MoedTashMam", dateParam(vatDueDate(due))},
                    {"Series", seriesOf(due)},
                    {"HeshNum", QString::number(num)},
                    {"Fac", share}});
    q->ExecSQL();
}

// The invoice goes to instalment 1 and to no other; a bill whose first share is 0 has no such row,
// and nothing is changed.
void TBills::CopyInvoiceToFirstPaymentTerm(const QString &pr, const QString &tpr, int num)
{
    paymentterms::query(m_dm.DB,
                        {QStringLiteral("UPDATE ctHH_Tash SET Heshbonit=ctHH.Heshbonit FROM ctHH WHERE ctHH_Tash.Tash=1 AND "
                                        "ctHH_Tash.Pr=ctHH.Pr AND ctHH_Tash.Tpr=ctHH.Tpr AND ctHH_Tash.Num=ctHH.Num AND "
                                        "ctHH.Pr=:Pr AND ctHH.Tpr=:Tpr AND ctHH.Num=:Num")},
                        {{"Pr", pr}, {"Tpr", tpr}, {"Num", num}})
        ->ExecSQL();
}

// Writes the single payment row of the advance on which Tb_Mikdamot stands. It is kept in
// ctHH_Tash beside the bills under a negative number, so advance 3 is stored as -3 and cannot meet
// bill 3.
void TBills::WriteAdvancePaymentTerm()
{
    using namespace paymentterms;
    TDataSet &adv = *m_dm.Tb_Mikdamot;
    const int mik = int(adv.FieldByName(QStringLiteral("Mik")).AsInteger());
    // Without the setting, the open advances may reach 100 percent of the cover.
    const QVariant allowed = GetSetupValue(m_dm.DB, QStringLiteral("AllowedAhuzMik"));
    CheckAdvanceCoverage(allowed.isNull() ? 100.0 : allowed.toDouble());
    // Deleting comes after the check, which throws when the advance is too large, so a refused
    // advance keeps its earlier rows.
    m_dm.Terms->DeleteAdvancePaymentTerms();

    const QDateTime due = adv.FieldByName(QStringLiteral("MoedTash")).IsNull()
                              ? QDateTime()
                              : ToWallClock(adv.FieldByName(QStringLiteral("MoedTash")).AsDateTime());
    // The work month is the 15th of the month in which the advance is due, while its VAT falls a
    // month later: due on 20 May, it is booked for 15 May with the VAT on 15 June.
    const QDateTime month = due.isValid() ? WallClock(QDate(due.date().year(), due.date().month(), 15)) : QDateTime();
    // The contract's VAT percent of today (its CalAhuzMam).
    const double vat = m_dm.GetContractVatPct(pr(), tpr(), 0, WallClock(QDate::currentDate()));
    const double tot = adv.FieldByName(QStringLiteral("Tot")).AsFloat();
    const QString invoice = adv.FieldByName(QStringLiteral("Heshbonit")).AsString();
    const QString p = projectText20();
    // The advance belongs to the live contract: its contractor is version
    // 0's (a bill version numbered like the advance is another contract
    // state, or none).
    const int kbl = ContractKblCode(pr(), tpr(), 0);
    // The second statement reads back the row the first has just inserted, so their order is
    // fixed. The whole advance goes to one accounting code: the one mapped through MashMasad, else
    // the contract's own Mash, else '*'.
    auto q = query(
        m_dm.DB,
        {QStringLiteral("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash,WorkMon,AhuzMam,Tot,Mam,TotWithMam,Heshbonit,HeshbonitTar,"
                        "KerenPayed,MamPayed,Nirsham,MoveToHH,Hasava,SugHaavara,RemKeren,RemMam,RemYoman,MoedTash,"
                        "MoedTashMam,Series,HeshNum)"),
         QStringLiteral("VALUES (:Pr,:Tpr,:Num,1,:WorkMon,:AhuzMam,:Tot,:Mam,:TotWithMam,:Heshbonit,NULL,0,0,0,0,0,"
                        ":SugHaavara,:RemKeren,:RemMam,:RemYoman,:MoedTash,:MoedTashMam,:Series,:HeshNum);"),
         QStringLiteral("INSERT INTO ctHH_TashDet (Pr,Tpr,Num,Tash,MashHH,Teur,Tot,Mam,TotWithMam)"),
         QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,1,COALESCE(COALESCE(c.MashHH,b.Mash),'*'),COALESCE(d.Teur,c.Teur),a.Tot,"
                        "a.Mam,a.TotWithMam FROM ctHH_Tash a"),
         QStringLiteral("INNER JOIN Tpr b ON (b.Pr=a.Pr AND b.Tpr=a.Tpr AND b.Num=0)"),
         QStringLiteral("LEFT OUTER JOIN MashMasad c ON (c.Mash=b.Mash)"),
         QStringLiteral("LEFT OUTER JOIN MashHH d ON (c.MashHH=d.Cod)"),
         QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num AND a.Tash=1")},
        {{"Pr", pr()},
         {"Tpr", tpr()},
         {"Num", -mik},
         {"WorkMon", dateParam(month)},
         {"AhuzMam", vat},
         {"Tot", tot},
         {"Mam", tot * vat / 100},
         {"TotWithMam", tot * (vat + 100) / 100},
         {"Heshbonit", invoice.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(invoice)},
         {"SugHaavara", GetSpkSugTash(m_dm.DB, kbl)},
         {"RemKeren", QString(p + QStringLiteral(" תשלום קרן מקדמה ") + QString::number(mik) + QLatin1Char(' ')
                                  + adv.FieldByName(QStringLiteral("Rem")).AsString())},
         {"RemMam", QString(p + QStringLiteral(" תשלום מע\"מ מקדמה ") + QString::number(mik) + QStringLiteral(" חשבונית ") + invoice)},
         {"RemYoman", QString(p + QStringLiteral(" תשלום מקדמה ") + QString::number(mik))},
         {"MoedTash", dateParam(due)},
         {"MoedTashMam", dateParam(vatDueDate(due))},
         {"Series", seriesOf(due)},
         {"HeshNum", QString::number(mik)}});
    q->ExecSQL();
}

// Values what is left to execute: with 100 expected, 40 executed and a price of 25 after discount,
// an item adds 1,500. An item executed beyond its expected quantity lowers the sum. TmpYitratHoz
// is filled anew first, so the result does not rest on the stored totals.
double TBills::ContractBalanceByQuantities()
{
    m_dm.FillItemQuantitiesTemp(QStringLiteral("TmpYitratHoz"), true, QString(), false, false, false, true, true,
                                QDateTime(), false);
    return SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM((KamTkz-COALESCE(KamBtz,0))*PrcAfterHan) AS Result FROM "
                                               "TmpYitratHoz"));
}

// Reads a stored total of the live contract, refreshing it beforehand for a framework contract in
// every case, and for others when the totals are stale and the caller asked for it. A missing
// value gives 0. The column name goes into the statement as text.
double TBills::contractTotalColumn(const QString &column, bool refreshWhenStale)
{
    if ((refreshWhenStale && m_dm.TotalsStale) || m_dm.IsFrameworkContract(pr(), tpr()))
        m_dm.UpdateTotHozMeudkan();
    return paymentterms::first(m_dm.DB,
                               {QStringLiteral("SELECT %1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0").arg(column)}, column,
                               {{"Pr", pr()}, {"Tpr", tpr()}})
        .toDouble();
}

// Stale totals are not refreshed here, except for a framework contract; CheckAdvanceCoverage tests
// TotalsStale before it relies on this value.
double TBills::ContractTkzNotar()
{
    return contractTotalColumn(QStringLiteral("TkzNotar"), false);
}

// Refreshes stale totals first, unlike ContractTkzNotar.
double TBills::ContractTkz()
{
    return contractTotalColumn(QStringLiteral("Tkz"), true);
}

// Throws when the advances not yet recovered exceed pct percent of what the contract can still
// cover. Advances of 50,000 less 20,000 recovered leave 30,000; a balance of 30,000 plus 2,000
// retained, at 10 percent deductions, covers 28,800. At pct 100 that is refused, at 110 the limit
// is 31,680 and it passes.
void TBills::CheckAdvanceCoverage(double pct)
{
    using namespace paymentterms;
    const QVariant adv = first(m_dm.DB,
                               {QStringLiteral("SELECT SUM(TotBasis) AS Tot FROM ctMikdamot WHERE Num=0 AND Pr=:Pr AND "
                                               "Tpr=:Tpr")},
                               QStringLiteral("Tot"), {{"Pr", pr()}, {"Tpr", tpr()}});
    // The sum is NULL when the contract has no advances, and then there is nothing to cover.
    if (adv.isNull())
        return;
    // Read from the contract's last bill alone, whose figures are taken as the state to date. Sums
    // without GROUP BY return one row even before the first bill, so no end test is needed.
    auto last = query(m_dm.DB,
                      {QStringLiteral("SELECT SUM(Mik) AS Tot,SUM(Eikavon) AS Eikavon FROM ctHH_Mdd_Rikuz WHERE "
                                      "Num=(SELECT MAX(Num) FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr) AND Pr=:Pr AND Tpr=:Tpr")},
                      {{"Pr", pr()}, {"Tpr", tpr()}});
    last->Open();
    const double rec = last->FieldByName(QStringLiteral("Tot")).AsFloat();
    const double ret = last->FieldByName(QStringLiteral("Eikavon")).AsFloat();
    const double remaining = adv.toDouble() - rec;
    // With stale totals the balance is worked out from the quantities instead of being read from
    // the stored column.
    const double balance = m_dm.TotalsStale ? ContractBalanceByQuantities() : ContractTkzNotar();
    const double cover = (100 - m_dm.GetDeductionsPct(0)) * (balance + ret) / 100;
    // The comparison is strict, so advances exactly at the limit are accepted.
    if (pct * cover / 100 < remaining)
        throw NukError(QStringLiteral("NukExc_סה\"כ יתרת מקדמה גדול מ- ") + FormatFloatPattern(QStringLiteral("#,###"), pct)
                       + QStringLiteral("% יתרת חוזה ") + FormatFloatPattern(QStringLiteral("#,##0"), cover));
}

// Refuses an expense report that runs ahead of the project's income. First every income contract
// in question must have its bill of the month, then no item may have more quantity in expense than
// in income contracts. An empty sa checks all items, otherwise just the one.
void TBills::CheckIncomeBilledFirst(const QString &pr, const QString &sa, const QDateTime &month)
{
    using namespace paymentterms;
    // Cleared before anything can throw, so lines of an earlier check are not shown with a new
    // error.
    m_errorLines.clear();
    const QString m = MonthYearShortStr(month);
    // Income contracts of the project without a bill of the month; with the
    // contract's approved quantities, without an approved one.
    const auto missingIncomeBill = [&](bool approved) {
        // The first contract in code order that lacks the bill is enough, since the message names
        // one.
        auto q = query(m_dm.DB,
                       {QStringLiteral("SELECT a.Tpr,a.Teur FROM Tpr a WHERE a.Pr=:Pr AND a.Num=0 AND a.Sug=1 AND a.Adish=0"),
                        QStringLiteral("AND NOT EXISTS (SELECT 1 FROM ctHH h WHERE h.Pr=a.Pr AND h.Tpr=a.Tpr AND "
                                       "h.WorkMon=:WorkMon")
                            + (approved ? QStringLiteral(" AND h.KamMeusharot=1)") : QStringLiteral(")")),
                        QStringLiteral("ORDER BY a.Tpr LIMIT 1")},
                       {{"Pr", pr}, {"WorkMon", dateParam(month)}});
        q->Open();
        if (q->Eof())
            return;
        const QString which = q->FieldByName(QStringLiteral("Tpr")).AsString() + QStringLiteral("- ")
                              + q->FieldByName(QStringLiteral("Teur")).AsString();
        throw NukError(QStringLiteral("Nuk_") + (approved ? QStringLiteral("Approved bill for ") : QStringLiteral("Bill for "))
                       + m + QStringLiteral(" was not issued in contract ") + which + QLatin1Char('_')
                       + (approved ? QStringLiteral("לא הופק חשבון מאושר לחודש ") : QStringLiteral("לא הופק חשבון לחודש "))
                       + m + QStringLiteral(" בתת פרויקט ") + which);
    };
    // The plain check goes first, so a contract without any bill of the month is reported as such
    // and not as lacking an approved one.
    missingIncomeBill(false);
    if (contractFlag(QStringLiteral("KamMeusharot")))
        missingIncomeBill(true);

    // Per item code, the quantity in force (quantity x partial percent of
    // the latest report up to the month) over income and expense contracts.
    const bool byMonth = month.isValid();
    // Both conditions enter the text just when there is a value for them, and the binding further
    // down follows the same tests.
    const QString upTo = byMonth ? QStringLiteral(" AND h.WorkMon<=:WorkMon") : QString();
    const QString oneItem = sa.isEmpty() ? QString() : QStringLiteral(" AND c.Sa=:Sa");
    // DISTINCT ON with the number descending keeps the newest report per contract and item, or per
    // space before the spaces are summed. IsSp decides which of the two counts. A quantity of 80
    // at 50 percent counts as 40, a missing percent as 100 and a missing report as 0. Against
    // income of 40, an expense of 45 is returned and one of 40 is not.
    auto q = query(
        m_dm.DB,
        {QStringLiteral("WITH k AS (SELECT t.Pr,t.Tpr,t.Sug,t.IsSp,c.Sa,c.Teur FROM Tpr t INNER JOIN ctKK c ON (c.Pr=t.Pr AND "
                        "c.Tpr=t.Tpr AND c.Num=0) WHERE t.Pr=:Pr AND t.Num=0 AND t.Adish=0 AND t.Sug IN (1,2) AND "
                        "COALESCE(c.Prc,0)*COALESCE(c.Kam,0)>0")
             + oneItem + QStringLiteral("),"),
         QStringLiteral("d AS (SELECT DISTINCT ON (d.Tpr,d.Sa) d.Tpr,d.Sa,d.Kam*COALESCE(d.BtzHelki,100)/100 AS Kam FROM ctDiv d "
                        "INNER JOIN ctHH h ON (h.Pr=d.Pr AND h.Tpr=d.Tpr AND h.Num=d.Num) WHERE d.Pr=:Pr")
             + upTo + QStringLiteral(" ORDER BY d.Tpr,d.Sa,d.Num DESC),"),
         QStringLiteral("s0 AS (SELECT DISTINCT ON (d.Tpr,d.Sa,d.Sp) d.Tpr,d.Sa,d.Kam*COALESCE(d.BtzHelki,100)/100 AS Kam "
                        "FROM ctDivSp d INNER JOIN ctHH h ON (h.Pr=d.Pr AND h.Tpr=d.Tpr AND h.Num=d.Num) WHERE d.Pr=:Pr")
             + upTo + QStringLiteral(" ORDER BY d.Tpr,d.Sa,d.Sp,d.Num DESC),"),
         QStringLiteral("s AS (SELECT Tpr,Sa,SUM(Kam) AS Kam FROM s0 GROUP BY Tpr,Sa)"),
         QStringLiteral("SELECT k.Sa,MAX(k.Teur) AS Teur,"
                        "SUM(CASE WHEN k.Sug=1 THEN COALESCE(CASE WHEN k.IsSp=0 THEN d.Kam ELSE s.Kam END,0) ELSE 0 END) "
                        "AS Kam1,"
                        "SUM(CASE WHEN k.Sug=2 THEN COALESCE(CASE WHEN k.IsSp=0 THEN d.Kam ELSE s.Kam END,0) ELSE 0 END) "
                        "AS Kam2"),
         QStringLiteral("FROM k LEFT OUTER JOIN d ON (d.Tpr=k.Tpr AND d.Sa=k.Sa) LEFT OUTER JOIN s ON (s.Tpr=k.Tpr AND "
                        "s.Sa=k.Sa)"),
         QStringLiteral("GROUP BY k.Sa"),
         QStringLiteral("HAVING SUM(CASE WHEN k.Sug=1 THEN COALESCE(CASE WHEN k.IsSp=0 THEN d.Kam ELSE s.Kam END,0) ELSE 0 "
                        "END)<SUM(CASE WHEN k.Sug=2 THEN COALESCE(CASE WHEN k.IsSp=0 THEN d.Kam ELSE s.Kam END,0) ELSE 0 "
                        "END)"),
         QStringLiteral("ORDER BY k.Sa COLLATE \"C\"")},
        {{"Pr", pr}});
    if (byMonth)
        q->ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(month);
    if (!sa.isEmpty())
        q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
    q->Open();
    if (q->Eof())
        return;
    // Quantities are shown with the current contract's rounding digits, although the sums run over
    // several contracts.
    const QString format = m_dm.DigitsFormat(CurrentText(m_dm.Tb_Tpr, "Rnd_Kam").toInt());
    QStringList lines{QStringLiteral("סעיף\tתאור\tכמות בהכנסות\tכמות בהוצאות")};
    // The end was tested above, so the loop can take the first row at once.
    for (bool more = true; more; more = q->Next())
        lines << m_dm.FormatItemCode(q->FieldByName(QStringLiteral("Sa")).AsString()) + QLatin1Char('\t')
                     + q->FieldByName(QStringLiteral("Teur")).AsString().left(30) + QLatin1Char('\t')
                     + FormatFloatPattern(format, q->FieldByName(QStringLiteral("Kam1")).AsFloat()) + QLatin1Char('\t')
                     + FormatFloatPattern(format, q->FieldByName(QStringLiteral("Kam2")).AsFloat());
    // Stored before the throw, because the exception carries just the headline; whoever catches it
    // finds the tab-separated table here, headings first.
    m_errorLines = lines;
    throw NukError(QStringLiteral("NukExc_דיווח הוצאות גדול מדיווח הכנסות"));
}

// Carries the contractor's payment holds to the bill. The source is the contract's engagement for
// customers 1000 and 1070, and the contractor's own record for the others.
void TBills::CopyPaymentHolds(int num)
{
    using namespace paymentterms;
    const bool engagement = m_dm.IsCustomer1000Or1070();
    const QString hitkashrut = CurrentText(m_dm.Tb_Tpr, "Pelgar_Hitkashrut");
    // Without an engagement the parameter is a typed NULL, which equals no row, so no hold is
    // found and the bill stays as it is.
    const QVariant hitParam = hitkashrut.isEmpty() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(hitkashrut.toInt());
    auto source = engagement ? query(m_dm.DB,
                                     {QStringLiteral("SELECT EikuvFinal,Eikuv,EikuvFromHH FROM companydb.KblHitkashrut "
                                                     "WHERE Hitkashrut=:Hitkashrut")},
                                     {{"Hitkashrut", hitParam}})
                             : query(m_dm.DB,
                                     {QStringLiteral("SELECT EikuvFinal,Eikuv,EikuvFromHH FROM SpkToSpkHH WHERE Spk=:Spk")},
                                     {{"Spk", ContractKblCode(pr(), tpr(), 0)}});
    source->Open();
    if (!source->Eof()) {
        const bool final = source->FieldByName(QStringLiteral("EikuvFinal")).AsInteger() != 0;
        const bool eikuv = source->FieldByName(QStringLiteral("Eikuv")).AsInteger() != 0;
        const qint64 from = source->FieldByName(QStringLiteral("EikuvFromHH")).AsInteger();
        // A final hold applies to any bill, the ordinary one from a given number on: with
        // EikuvFromHH 5, bill 4 is left alone and bill 5 is held. When neither applies, the bill
        // keeps the flags it has.
        if (final || (eikuv && num >= from))
            query(m_dm.DB,
                  {QStringLiteral("UPDATE ctHH SET EikuvFinal=:EikuvFinal,Eikuv=:Eikuv WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                  "Num=:Num")},
                  {{"EikuvFinal", final ? 1 : 0}, {"Eikuv", eikuv ? 1 : 0}, {"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}})
                ->ExecSQL();
        BillRowRewritten(m_dm, pr(), tpr(), num);
    }
    // Runs after the copy, so this bill has taken the flags as they stood and the recomputed ones
    // serve the next read. A row of type 20 without a number sets the final hold, one of type 10
    // or 30 the ordinary hold; with none, the flag returns to 0.
    if (engagement && !hitkashrut.isEmpty())
        query(m_dm.DB,
              {QStringLiteral("UPDATE companydb.KblHitkashrut SET"),
               QStringLiteral(" EikuvFinal=CASE WHEN EXISTS (SELECT 1 FROM companydb.Arvuyot a WHERE "
                              "a.Hitkashrut=:Hitkashrut AND a.Type=20 AND COALESCE(a.Number,'')='') THEN 1 ELSE 0 END,"),
               QStringLiteral(" Eikuv=CASE WHEN EXISTS (SELECT 1 FROM companydb.Arvuyot a WHERE a.Hitkashrut=:Hitkashrut "
                              "AND a.Type IN (10,30) AND COALESCE(a.Number,'')='') THEN 1 ELSE 0 END"),
               QStringLiteral("WHERE Hitkashrut=:Hitkashrut")},
              {{"Hitkashrut", hitParam}})
            ->ExecSQL();
}

void TBills::AssignPaymentOrderNumber(int num, bool /*cancel*/)
{
    // A cancellation takes a new number too: the old order stays void.
    const int mis = m_dm.NextInvoiceNumber();
    // Overwrites the number on the bill, so ctHH keeps the latest order's number and not the one
    // before it.
    paymentterms::query(m_dm.DB, {QStringLiteral("UPDATE ctHH SET MisHoratTash=:Mis WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")},
                        {{"Mis", mis}, {"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}})
        ->ExecSQL();
    BillRowRewritten(m_dm, pr(), tpr(), num);
}
