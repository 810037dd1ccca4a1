// TDM: the five steps of the bill calculation. They turn the staged items
// of bill n (Contracts_Tmp_HH_SaList) into the bill's money: per resource,
// price index and item kind, the retention, advance recovery, deductions
// and escalation, and the bill's rows in ctHH, ctHH_Hit, ctHH_Mdd_Rikuz,
// ctHH_Mash, ctHH_Mash_Sp and ctHH_MashHH. Everything they read of the
// contract comes from the frozen version n and from the bill's stored rows,
// so that an earlier bill is recomputed exactly as it was.
#include "DM.h"
#include "ContractBillRules.h"

#include "CurrentRow.h"
#include "QuantityTableReuse.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"

#include <QRegularExpression>

namespace {
namespace billcalc {

// The finest summary: one row per resource, index and kind. The next three tables are sums of it,
// taken at the end of BuildMddRikuz, so a correction to these rows has to happen before that
// point. An index of '*' marks money that is not escalated, and a resource of '*' means neither
// the item nor the contract names one.
const QString kRikuz0 = QStringLiteral("Contracts_Tmp_HH_Mdd_Rikuz_0");
const QString kRikuz = QStringLiteral("Contracts_Tmp_HH_Mdd_Rikuz");
// One row per resource. Its Hit column stays empty until SpreadBillEscalation fills it, and the
// resource rows of the bill are then copied from here.
const QString kRikuzMash = QStringLiteral("Contracts_Tmp_HH_Mdd_Rikuz_Mash");
// The same sums taken over the escalated rows only. WriteBillMash needs them to share out the part
// of retention, recovery and deductions that lowers the escalation base.
const QString kRikuzMashHit = QStringLiteral("Contracts_Tmp_HH_Mdd_Rikuz_MashLeSaWithHit");
// One row per index and bill, from the first stored bill up to the calculated one, so that the
// escalation to date can be added up from its parts.
const QString kHishuv = QStringLiteral("Contracts_Tmp_HH_Hit_Hishuv");
// The per-space rows of the bill before they replace the stored ones (a
// session table may not share the stored table's name: it would hide it).
const QString kMashSp = QStringLiteral("Contracts_Tmp_HH_Mash_Sp");
const QString kAllKam = QStringLiteral("ctHH_AllKam_Table");
// The contract totals' per-space quantities of the live rows.
const QString kLiveQuantities = QStringLiteral("TmpUpdateTotHozMeudkan");

// The columns starting with For hold the base an amount is worked out from, and the column without
// the prefix holds the result: Eikavon is a percentage of ForEikavon. ForHit is the part of the
// work that escalation applies to.
const QString kAmounts = QStringLiteral("BtzBasis float,ForEikavon float,ForMik float,ForHaf float,Eikavon float,"
                                        "Mik float,Haf float,ForHit float");

// The type held by the variant decides how the parameter is bound, so a code meant for a text
// column has to be passed as a string and a number as int or double.
struct TBind
{
    const char *name;
    QVariant value;
};

// The word boundary matters because some names begin with others: without it ":PrevHit" would
// count as a use of ":Pr", and ":MddVal" as a use of ":Mdd".
bool names(const QString &text, const char *param)
{
    return text.contains(QRegularExpression(QLatin1Char(':') + QLatin1String(param) + QStringLiteral("\\b")));
}

// Sets the contract key and the bill number only where the text mentions them, so the steps can
// pass the same three values to each statement. Further parameters come from binds, and each name
// listed there must occur in the text.
std::unique_ptr<TSpeedQuery> command(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr,
                                     int num, const std::vector<TBind> &binds)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    const QString all = sql.join(QLatin1Char('\n'));
    if (names(all, "Pr"))
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (names(all, "Tpr"))
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (names(all, "Num"))
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    for (const TBind &b : binds) {
        TNukParam &p = q->ParamByName(QLatin1String(b.name));
        // Double and int keep their type; a value of another type is bound as text.
        if (b.value.typeId() == QMetaType::Double)
            p.SetAsFloat(b.value.toDouble());
        else if (b.value.typeId() == QMetaType::Int)
            p.SetAsInteger(b.value.toInt());
        else
            p.SetAsString(b.value.toString());
    }
    return q;
}

// The list may hold several statements separated by semicolons. They run in the order written and
// share one set of parameters, which the longer steps below depend on.
void run(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr, int num,
         const std::vector<TBind> &binds = {})
{
    command(db, sql, pr, tpr, num, binds)->ExecSQL();
}

// The query has to name its column Result. No row gives 0, so for the first bill a value looked up
// at Num-1 simply counts as nothing.
double value(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr, int num,
             const std::vector<TBind> &binds = {})
{
    auto q = command(db, sql, pr, tpr, num, binds);
    q->Open();
    return q->Eof() ? 0.0 : q->FieldByName(QStringLiteral("Result")).AsFloat();
}

// The sum of a column of a session table (0 when empty or all Null).
double sum(TDatabase *db, const QString &table, const QString &expression, const QString &where = {})
{
    return SelectFloat(db, QStringLiteral("SELECT SUM(") + expression + QStringLiteral(") AS Result FROM ") + table
                               + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
}

// The resource of an item row a, else the contract's (b): a blank code is
// none.
const QString kItemMash = QStringLiteral("COALESCE(COALESCE(a.Mash,NULLIF(btrim(b.Mash),'')),'*')");

// A flag that is Null falls into the ELSE branch, so an item without the flag adds 0 and does not
// turn the sum into Null.
QString sumIf(const QString &flag, const QString &amount)
{
    return QStringLiteral("SUM(CASE WHEN ") + flag + QStringLiteral("=1 THEN ") + amount + QStringLiteral(" ELSE 0 END)");
}

// The same over the rows of a quantity table, added in a fixed order (its
// rows lie in the order its plan wrote them).
QString quantitySumIf(const QString &flag, const QString &amount)
{
    return SqlSumInFixedOrder(QStringLiteral("CASE WHEN ") + flag + QStringLiteral("=1 THEN ") + amount
                              + QStringLiteral(" ELSE 0 END"));
}

// Retention, recovery and deductions of the resource row x spread over
// its rows y in proportion to their own base.
QString share(const QString &part, const QString &xBase, const QString &yBase, const QString &x)
{
    // If a resource has a retention of 500 on a base of 10000, a row with a base of 4000 gets
    // 500*4000/10000 = 200. A base of zero or Null gives 0 instead of a division by zero.
    return QStringLiteral("CASE WHEN COALESCE(") + x + QLatin1Char('.') + xBase + QStringLiteral(",0)=0 THEN 0 ELSE ")
           + x + QLatin1Char('.') + part + QStringLiteral("*y.") + yBase + QLatin1Char('/') + x + QLatin1Char('.') + xBase
           + QStringLiteral(" END");
}

} // namespace billcalc
} // namespace

// Fills the summaries in a fixed order: the item rows, the payment and charge rows, the
// percentages, the limit on recovery, the escalation base and finally the sums. With
// withActualPayment set, it reads TashBafoal_CAL, which WriteBillTotals computes when run without
// the payment, so that run has to come first.
void TDM::BuildMddRikuz(int n, bool withActualPayment)
{
    using namespace billcalc;
    const QString pr = currentPr(), tpr = currentTpr();
    const TTermsScope terms(*this);
    CreateTempTable(DB, kRikuz0, QStringLiteral("Mash varchar(10),Mdd varchar(10),Sug int,") + kAmounts,
                    QStringLiteral("Mash,Mdd,Sug"));
    CreateTempTable(DB, kRikuz, QStringLiteral("Mdd varchar(10),Sug int,") + kAmounts, QStringLiteral("Mdd,Sug"));
    CreateTempTable(DB, kRikuzMash, QStringLiteral("Mash varchar(10),") + kAmounts + QStringLiteral(",Hit float"),
                    QStringLiteral("Mash"));
    CreateTempTable(DB, kRikuzMashHit, QStringLiteral("Mash varchar(10),") + kAmounts + QStringLiteral(",Hit float"),
                    QStringLiteral("Mash"));

    // Kept as text because the Mdd column is a varchar that also holds '*'.
    const QString mdd = QString::number(GetIndexCode(n));
    // Builds one SELECT over the staged items, joined to the contract version of the same number.
    // The index expression is a constant or a parameter for the whole SELECT, which is why it need
    // not appear in GROUP BY.
    const auto items = [&](const QString &mddExpr, const QString &where) {
        return QStringList{
            QStringLiteral("SELECT ") + kItemMash + QStringLiteral(",") + mddExpr + QStringLiteral(",a.Sug,SUM(a.Alut),")
                + sumIf(QStringLiteral("a.DoEikavon"), QStringLiteral("a.Alut")) + QLatin1Char(',')
                + sumIf(QStringLiteral("a.DoMik"), QStringLiteral("a.Alut")) + QLatin1Char(',')
                + sumIf(QStringLiteral("a.DoHaf"), QStringLiteral("a.Alut")),
            QStringLiteral("FROM Contracts_Tmp_HH_SaList a INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
            where, QStringLiteral("GROUP BY ") + kItemMash + QStringLiteral(",a.Sug")};
    };
    QStringList sql{QStringLiteral("INSERT INTO ") + kRikuz0 + QStringLiteral(" (Mash,Mdd,Sug,BtzBasis,ForEikavon,ForMik,ForHaf)")};
    // The staged items are split in two. An item goes under the bill's index when both the
    // contract (Hoz_Hit) and the item (DoHit) have the flag at 1. If either flag is 0 or Null it
    // goes under '*' and gets no escalation. The same resource and kind can thus have a row in
    // each half.
    sql << items(QStringLiteral("'*'"),
                 QStringLiteral("WHERE COALESCE(b.Hoz_Hit,0)=0 OR (b.Hoz_Hit=1 AND COALESCE(a.DoHit,0)=0)"))
        << QStringLiteral("UNION ALL")
        << items(QStringLiteral(":Mdd"), QStringLiteral("WHERE b.Hoz_Hit=1 AND a.DoHit=1"));
    // The payment enters as kind 100 with zero bases, so no retention, recovery or deduction is
    // taken from it. On a linked contract it stands under the bill's index and is escalated;
    // TashBafoal_CAL was computed with that escalation in mind.
    if (withActualPayment)
        sql << QStringLiteral("UNION ALL")
            << QStringLiteral("SELECT COALESCE(NULLIF(btrim(t.Mash),''),'*'),CASE WHEN COALESCE(t.Hoz_Hit,0)=0 THEN '*' "
                              "ELSE :Mdd END,100,COALESCE(h.TashBafoal_CAL,0),0,0,0")
            << QStringLiteral("FROM Tpr t LEFT OUTER JOIN ctHH h ON (h.Pr=t.Pr AND h.Tpr=t.Tpr AND h.Num=t.Num)")
            << QStringLiteral("WHERE t.Pr=:Pr AND t.Tpr=:Tpr AND t.Num=:Num");
    // Charges enter with a minus sign, under '*' and with zero bases. A charge of 1000 therefore
    // lowers the bill by exactly 1000 and changes neither the percentages' bases nor the
    // escalation.
    for (const auto &[table, kind] : {std::pair{"ctHH_HiyuvKbl", "200"}, {"ctHH_HiyuvKbl_2", "300"}})
        sql << QStringLiteral("UNION ALL")
            << QStringLiteral("SELECT COALESCE(NULLIF(btrim(b.Mash),''),'*'),'*',") + QLatin1String(kind)
                   + QStringLiteral(",-SUM(a.Tot),0,0,0")
            << QStringLiteral("FROM ") + QLatin1String(table)
                   + QStringLiteral(" a INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)")
            << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num")
            << QStringLiteral("GROUP BY COALESCE(NULLIF(btrim(b.Mash),''),'*')");
    sql << QStringLiteral("ORDER BY 1");
    run(DB, sql, pr, tpr, n, {{"Mdd", mdd}});
    // Every index an earlier bill used keeps a row, so that its escalation
    // stays in the summaries.
    run(DB,
        {QStringLiteral("INSERT INTO ") + kRikuz0 + QStringLiteral(" (Mash,Mdd,Sug,BtzBasis,ForEikavon,ForMik,ForHaf)"),
         QStringLiteral("SELECT DISTINCT '*',CAST(a.Mdd AS varchar(10)),110,0,0,0,0 FROM ctHH_Hit a LEFT OUTER JOIN ") + kRikuz0
             + QStringLiteral(" b ON (CAST(a.Mdd AS varchar(10))=b.Mdd)"),
         QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num<:Num AND b.Mdd IS NULL")},
        pr, tpr, n);
    // Each percentage is applied to its own base: a retention of 5 percent on a ForEikavon of
    // 10000 gives 500. The payment and charge rows have bases of 0 and so stay at 0.
    run(DB,
        {QStringLiteral("UPDATE ") + kRikuz0
         + QStringLiteral(" SET Eikavon=:AhuzEikavon/100*ForEikavon,Mik=:AhuzMik/100*ForMik,Haf=:AhuzTotHaf/100*ForHaf")},
        pr, tpr, n,
        {{"AhuzEikavon", GetRetentionPct(n)}, {"AhuzMik", GetAdvanceReturnPct(n)}, {"AhuzTotHaf", GetDeductionsPct(n)}});

    // Recovery never exceeds the advances given; a final bill (and any bill
    // after the first final one) releases the retention and recovers exactly
    // the advances.
    const double totMik = sum(DB, kRikuz0, QStringLiteral("Mik"));
    // Both figures are cumulative: the recovery worked out from the items to date is set against
    // the advances given.
    const double adv = GetAdvancesBasisTotal(n);
    const int firstFinal = FirstFinalBillNum();
    const bool isFinal = SelectInteger(DB, QStringLiteral("SELECT Sofi AS Result FROM ctHH WHERE Pr=") + SqlQuoted(pr)
                                               + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr)
                                               + QStringLiteral(" AND Num=") + QString::number(n))
                         == 1;
    // The second half of the test covers the bills that follow the first final one, which are
    // settled in the same way even when they are not marked final themselves.
    if (isFinal || (n > 1 && firstFinal > 0 && firstFinal < n)) {
        // Recovery is reached by scaling the rows, and rows that add up to 0 cannot be scaled to a
        // sum. If advances were given, the calculation has to stop here.
        if (adv != 0 && totMik == 0)
            throw NukError(QStringLiteral("Nuk_Items With Advanced Reduction Where Not Reported_לא דווחו סעיפים לחישוב "
                                          "הפחתת מקדמה"));
        // With advances of 20000 and a computed recovery of 16000 the factor is 1.25, so the rows
        // add up to 20000 and keep their proportions. Without advances the factor is 0, which also
        // avoids dividing 0 by 0.
        run(DB, {QStringLiteral("UPDATE ") + kRikuz0 + QStringLiteral(" SET Eikavon=0,Mik=:Fac*Mik")}, pr, tpr, n,
            {{"Fac", adv == 0 ? 0.0 : adv / totMik}});
    } else if (totMik > adv && totMik != 0) {
        // An ordinary bill is only scaled down: a recovery of 30000 against advances of 24000
        // multiplies each row by 0.8. A recovery below the advances stays as the percentage gave
        // it.
        run(DB, {QStringLiteral("UPDATE ") + kRikuz0 + QStringLiteral(" SET Mik=:Fac*Mik")}, pr, tpr, n,
            {{"Fac", adv / totMik}});
    }
    // Has to follow the scaling, since it subtracts the final retention and recovery. A row with
    // 10000 of work, 500 retention, 1000 recovery and 200 deductions leaves 8300 to escalate. Rows
    // under '*' keep ForHit Null, and the zero rows kept for earlier indexes get 0.
    run(DB, {QStringLiteral("UPDATE ") + kRikuz0 + QStringLiteral(" SET ForHit=BtzBasis-Eikavon-Mik-Haf WHERE Mdd<>'*'")},
        pr, tpr, n);

    const QString sums = QStringLiteral("SUM(BtzBasis),SUM(ForEikavon),SUM(ForMik),SUM(ForHaf),SUM(Eikavon),SUM(Mik),"
                                        "SUM(Haf),SUM(ForHit)");
    const QString columns = QStringLiteral("BtzBasis,ForEikavon,ForMik,ForHaf,Eikavon,Mik,Haf,ForHit)");
    // Three sums of the same rows: by index and kind, by resource, and by resource over the
    // escalated rows only. A resource that has nothing under an index gets no row in the third
    // table, and its ForHit in the second is Null because SUM skips Nulls.
    ExecSql(DB, QStringLiteral("INSERT INTO ") + kRikuz + QStringLiteral(" (Mdd,Sug,") + columns
                    + QStringLiteral(" SELECT Mdd,Sug,") + sums + QStringLiteral(" FROM ") + kRikuz0
                    + QStringLiteral(" GROUP BY Mdd,Sug;") + QStringLiteral("INSERT INTO ") + kRikuzMash
                    + QStringLiteral(" (Mash,") + columns + QStringLiteral(" SELECT Mash,") + sums
                    + QStringLiteral(" FROM ") + kRikuz0 + QStringLiteral(" GROUP BY Mash;") + QStringLiteral("INSERT INTO ")
                    + kRikuzMashHit + QStringLiteral(" (Mash,") + columns + QStringLiteral(" SELECT Mash,") + sums
                    + QStringLiteral(" FROM ") + kRikuz0 + QStringLiteral(" WHERE Mdd<>'*' GROUP BY Mash"));
}

// Stores, per index, the cumulative amount subject to escalation and the index value for this
// bill. It reads the summary left by BuildMddRikuz, and CalcHitHishuv later reads these rows
// together with those of the earlier bills.
void TDM::WriteBillHit(int n, bool withActualPayment)
{
    using namespace billcalc;
    const QString pr = currentPr(), tpr = currentTpr();
    const TTermsScope terms(*this);
    // The old rows go first, so a repeated calculation replaces them and an index no longer used
    // leaves nothing behind.
    run(DB, {QStringLiteral("DELETE FROM ctHH_Hit WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")}, pr, tpr, n);
    const bool linked = IsIndexLinked(n);
    const int code = GetIndexCode(n);
    // The actual payment's adjustment needs a row of the bill's index.
    if (!withActualPayment && linked
        && value(DB, {QStringLiteral("SELECT COUNT(*) AS Result FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND "
                                     "TashBafoal IS NOT NULL")},
                 pr, tpr, n)
               > 0
        && SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM ") + kRikuz + QStringLiteral(" WHERE Mdd<>'*'"))
               == 0)
        run(DB, {QStringLiteral("INSERT INTO ") + kRikuz + QStringLiteral(" (Mdd,Sug,ForHit) VALUES (:Mdd,1,0)")}, pr, tpr,
            n, {{"Mdd", QString::number(code)}});

    // The kinds are added together here, because escalation depends only on the index. Rows under
    // '*' are left out: they have no numeric code and no escalation.
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT CAST(Mdd AS integer) AS Mdd,SUM(ForHit) AS ForHit FROM ") + kRikuz
                  + QStringLiteral(" WHERE Mdd<>'*' GROUP BY Mdd ORDER BY 1");
    q->Open();
    // The rows are read out completely before the loop, which runs lookups and inserts of its own.
    std::vector<std::pair<int, QVariant>> rows;
    for (bool more = !q->Eof(); more; more = q->Next())
        rows.emplace_back(int(q->FieldByName(QStringLiteral("Mdd")).AsInteger()), q->FieldByName(QStringLiteral("ForHit")).Value());
    for (const auto &[mdd, forHit] : rows) {
        // A version that is not linked stores 0 without a lookup, so a missing index value cannot
        // stop its calculation. CalcHitHishuv gives such a version 0 percent whatever value is
        // stored.
        const double mddVal = linked ? billIndexValue(n, mdd) : 0.0;
        auto w = command(DB,
                         {QStringLiteral("INSERT INTO ctHH_Hit (Pr,Tpr,Num,Mdd,MddVal,MiztaberForHit) VALUES "
                                         "(:Pr,:Tpr,:Num,:Mdd,:MddVal,:MiztaberForHit)")},
                         pr, tpr, n, {{"Mdd", mdd}, {"MddVal", mddVal}});
        // A Null sum is stored as Null, so "nothing recorded" stays different from an amount of 0.
        if (forHit.isNull())
            w->ParamByName(QStringLiteral("MiztaberForHit")).Clear();
        else
            w->ParamByName(QStringLiteral("MiztaberForHit")).SetAsFloat(forHit.toDouble());
        w->ExecSQL();
    }
}

// Splits the cumulative amounts into what each bill added, escalates each part at that bill's
// percentage and adds the results up. If bill 1 has 1000 at 10 percent and bill 2 reaches 3000 at
// 20 percent, the parts are 1000 and 2000, giving 100 + 400 = 500. Rows of ctHH_Hit must already
// exist for this bill as well as the earlier ones.
void TDM::CalcHitHishuv(int n)
{
    using namespace billcalc;
    const QString pr = currentPr(), tpr = currentTpr();
    CreateTempTable(DB, kHishuv,
                    QStringLiteral("Mdd int,Num int,WorkMon timestamp(3),MiztaberForHit float,ThisMonForHit float,"
                                   "MonHazmada timestamp(3),MddVal float,AhuzHit float,ThisMonHit float,HitMiztaber float"),
                    QStringLiteral("Mdd,Num"));
    // The base of an index at version k: the latest frozen version up to k
    // that uses it (the live contract only when none does).
    const QString base =
        QStringLiteral("(SELECT v.Hoz_MddValBasis FROM Tpr v WHERE v.Pr=:Pr AND v.Tpr=:Tpr AND v.Hoz_Mdd=h.Mdd AND "
                       "v.Num<=h.Num ORDER BY CASE WHEN v.Num>=1 THEN 0 ELSE 1 END,v.Num DESC LIMIT 1)");
    // Each bill's new work is escalated once, at its own bill's index
    // change: the version's share first, then the negative rule, then the
    // absorption. A version not linked escalates nothing, whichever bill is
    // calculated.
    const QString raw = QStringLiteral("CASE WHEN Linked=0 OR COALESCE(Base,0)=0 THEN 0 ELSE (MddVal-Base)/Base*100 END");
    // L is the share of the index change that the contract grants: a change of 10 percent with L
    // at 80 gives 8. A Null share grants nothing, while 100 passes the value on unchanged.
    const QString shared = QStringLiteral("CASE WHEN L IS NULL THEN 0 WHEN L=100 THEN v ELSE v*L/100 END");
    // A fall of the index lowers the bill only when the contract's flag is 1; otherwise the
    // percentage becomes 0.
    const QString negative = QStringLiteral("CASE WHEN v<0 AND Neg<>1 THEN 0 ELSE v END");
    // The absorption S narrows the change towards 0 and never past it. With S at 3, a rise of 8
    // becomes 5 and a rise of 2 becomes 0. A fall of 8 becomes -5, unless IgnS is 1, in which case
    // it stays -8.
    const QString absorbed = QStringLiteral("CASE WHEN S<>0 AND v>0 THEN GREATEST(0,v-S) WHEN S<>0 AND v<0 AND IgnS<>1 "
                                            "THEN LEAST(0,v+S) ELSE v END");
    // The statements depend on their order. ThisMonForHit starts as the whole cumulative amount
    // and is reduced only where the bill just before has a row for the same index, so the first
    // appearance of an index counts in full. The nested selects work from the inside out: an index
    // of 112 on a base of 100 gives 12, a share of 50 makes it 6, and an absorption of 2 leaves 4.
    // The amounts and their running sum come last.
    run(DB,
        {QStringLiteral("INSERT INTO ") + kHishuv + QStringLiteral(" (Mdd,Num,MddVal,MiztaberForHit,ThisMonForHit)"),
         QStringLiteral("SELECT Mdd,Num,MddVal,MiztaberForHit,MiztaberForHit FROM ctHH_Hit WHERE Pr=:Pr AND Tpr=:Tpr AND "
                        "Num<=:Num;"),
         QStringLiteral("UPDATE ") + kHishuv
             + QStringLiteral(" a SET WorkMon=b.WorkMon,MonHazmada=b.MonHazmada FROM ctHH b WHERE b.Pr=:Pr AND "
                              "b.Tpr=:Tpr AND b.Num=a.Num;"),
         QStringLiteral("UPDATE ") + kHishuv + QStringLiteral(" a SET ThisMonForHit=a.MiztaberForHit-p.MiztaberForHit FROM ")
             + kHishuv + QStringLiteral(" p WHERE p.Mdd=a.Mdd AND p.Num=a.Num-1;"),
         QStringLiteral("UPDATE ") + kHishuv + QStringLiteral(" a SET AhuzHit=x.v FROM ("),
         QStringLiteral("SELECT Mdd,Num,") + absorbed + QStringLiteral(" AS v FROM ("),
         QStringLiteral("SELECT Mdd,Num,S,IgnS,") + negative + QStringLiteral(" AS v FROM ("),
         QStringLiteral("SELECT Mdd,Num,S,IgnS,Neg,") + shared + QStringLiteral(" AS v FROM ("),
         QStringLiteral("SELECT Mdd,Num,S,IgnS,Neg,L,") + raw + QStringLiteral(" AS v FROM ("),
         QStringLiteral("SELECT h.Mdd,h.Num,h.MddVal,COALESCE(t.Hoz_Hit,0) AS Linked,") + base
             + QStringLiteral(" AS Base,t.Hoz_AhuzHazmada AS L,COALESCE(t.Hoz_HitShlilit,0) AS Neg,"
                              "COALESCE(t.Hoz_AhuzSfiga,0) AS S,COALESCE(t.Hoz_IgnoreAhuzSfigaInHitShlilit,0) AS IgnS"),
         QStringLiteral("FROM ") + kHishuv
             + QStringLiteral(" h LEFT OUTER JOIN Tpr t ON (t.Pr=:Pr AND t.Tpr=:Tpr AND t.Num=h.Num)"),
         QStringLiteral(") b0) b1) b2) b3) x WHERE x.Mdd=a.Mdd AND x.Num=a.Num;"),
         QStringLiteral("UPDATE ") + kHishuv + QStringLiteral(" SET AhuzHit=COALESCE(AhuzHit,0);"),
         QStringLiteral("UPDATE ") + kHishuv + QStringLiteral(" SET ThisMonHit=ThisMonForHit*AhuzHit/100;"),
         QStringLiteral("UPDATE ") + kHishuv + QStringLiteral(" a SET HitMiztaber=x.s FROM (SELECT Mdd,Num,SUM(ThisMonHit) "
                                                             "OVER (PARTITION BY Mdd ORDER BY Num) AS s FROM ")
             + kHishuv + QStringLiteral(") x WHERE x.Mdd=a.Mdd AND x.Num=a.Num")},
        pr, tpr, n);
}

// Fills the Hit column of the per-resource summary so that it adds up to hit. WriteBillTotals
// calls it before it sums that column into ctHH, and WriteBillMash copies the result.
void TDM::SpreadBillEscalation(int n, double hit)
{
    using namespace billcalc;
    const QString pr = currentPr(), tpr = currentTpr();
    const double totForHit = sum(DB, kRikuzMash, QStringLiteral("ForHit"));
    if (totForHit != 0) {
        // The usual case, in proportion to the escalation base: a hit of 600 over bases of 2000
        // and 4000 gives 200 and 400. A resource whose ForHit is Null keeps a Null Hit.
        run(DB, {QStringLiteral("UPDATE ") + kRikuzMash + QStringLiteral(" SET Hit=:Hit*ForHit/:TotForHit")}, pr, tpr, n,
            {{"Hit", hit}, {"TotForHit", totForHit}});
        return;
    }
    // With neither a base nor an escalation there is nothing to place, and the Hit column stays
    // Null.
    if (hit == 0)
        return;
    // Nothing is subject to escalation any more (the link was removed after
    // earlier bills) while the escalation to date stays: it goes where the
    // previous bill had it, else to the contract's resource, so that the
    // totals and the resource rows keep it.
    const double previous = value(DB,
                                  {QStringLiteral("SELECT SUM(Hit) AS Result FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                                  "Num=:Num-1")},
                                  pr, tpr, n);
    if (previous != 0) {
        // A resource that had escalation in the previous bill but has no row now is first added
        // with empty amounts, otherwise its part would be lost in the update. Then hit is divided
        // as before: if the previous bill had 400 and 200, a hit of 900 becomes 600 and 300. The
        // divisor cannot be 0, as this branch requires.
        run(DB,
            {QStringLiteral("INSERT INTO ") + kRikuzMash
                 + QStringLiteral(" (Mash) SELECT p.Mash FROM ctHH_Mash p WHERE p.Pr=:Pr AND p.Tpr=:Tpr AND p.Num=:Num-1 "
                                  "AND COALESCE(p.Hit,0)<>0 AND NOT EXISTS (SELECT 1 FROM ")
                 + kRikuzMash + QStringLiteral(" m WHERE m.Mash=p.Mash);"),
             QStringLiteral("UPDATE ") + kRikuzMash
                 + QStringLiteral(" m SET Hit=:Hit*p.Hit/:PrevHit FROM ctHH_Mash p WHERE p.Pr=:Pr AND p.Tpr=:Tpr AND "
                                  "p.Num=:Num-1 AND p.Mash=m.Mash")},
            pr, tpr, n, {{"Hit", hit}, {"PrevHit", previous}});
        return;
    }
    // A contract with a blank resource uses '*', the same mark the item rows get in that case.
    const QString mash = GetContractMash(n).trimmed().isEmpty() ? QStringLiteral("*") : GetContractMash(n).trimmed();
    // The row is created only if it is not there yet, so the update that follows finds exactly the
    // resource it needs.
    run(DB,
        {QStringLiteral("INSERT INTO ") + kRikuzMash + QStringLiteral(" (Mash) SELECT :Mash WHERE NOT EXISTS (SELECT 1 FROM ")
             + kRikuzMash + QStringLiteral(" WHERE Mash=:Mash);"),
         QStringLiteral("UPDATE ") + kRikuzMash + QStringLiteral(" SET Hit=:Hit WHERE Mash=:Mash")},
        pr, tpr, n, {{"Mash", mash}, {"Hit", hit}});
}

// Writes the bill's totals into ctHH and replaces its rows in ctHH_Mdd_Rikuz. It needs the
// summaries of BuildMddRikuz and the table of CalcHitHishuv from the same session. Run without the
// payment, it also computes the amount that the run with the payment feeds in.
void TDM::WriteBillTotals(int n, bool withActualPayment)
{
    using namespace billcalc;
    const QString pr = currentPr(), tpr = currentTpr();
    const TTermsScope terms(*this);
    const double b = sum(DB, kRikuz, QStringLiteral("BtzBasis")), m = sum(DB, kRikuz, QStringLiteral("Mik")),
                 e = sum(DB, kRikuz, QStringLiteral("Eikavon")), h = sum(DB, kRikuz, QStringLiteral("Haf"));
    const double net = b - m - e - h;
    // The sum runs over each index and each bill up to this one, so it is the escalation to date
    // and not that of this bill alone.
    const double hit = sum(DB, kHishuv, QStringLiteral("ThisMonHit"));
    const QString code = QString::number(GetIndexCode(n));
    // Selects the row of this bill under its own index. Mdd and Num are the key of that table, so
    // the sums using it see at most one row, and 0 when the contract has no such row.
    const QString own = QStringLiteral("Num=") + QString::number(n) + QStringLiteral(" AND Mdd=") + code;
    const double a = sum(DB, kHishuv, QStringLiteral("AhuzHit"), own);
    // TotMiztaber is the work less recovery, retention and deductions, plus the escalation to
    // date. The following bill reads it back as its previous total.
    run(DB,
        {QStringLiteral("UPDATE ctHH SET TotMiztaber=:TotMiztaber,Nuk_BtzBasis=:BtzBasis,Nuk_HozBasis=:HozBasis,"
                        "Nuk_Hit=:Hit,Nuk_AhuzHit=:AhuzHit WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")},
        pr, tpr, n,
        {{"TotMiztaber", net + hit},
         {"BtzBasis", b},
         {"HozBasis", ContractItemsTotal(n, true, true, true)},
         {"Hit", hit},
         {"AhuzHit", a}});
    // Comes before the update below, which takes Hit and TotTashVal from the column filled here.
    SpreadBillEscalation(n, hit);
    run(DB,
        {QStringLiteral("UPDATE ctHH SET Tot=x.Tot,Eikavon=x.Eikavon,Mik=x.Mik,Haf=x.Haf,Hit=x.Hit,"
                        "TotTashVal=x.TotTashVal,ForHit=x.ForHit FROM (SELECT SUM(BtzBasis) AS Tot,SUM(Eikavon) AS "
                        "Eikavon,SUM(Mik) AS Mik,SUM(Haf) AS Haf,SUM(Hit) AS Hit,SUM(COALESCE(BtzBasis,0)-"
                        "COALESCE(Eikavon,0)-COALESCE(Mik,0)-COALESCE(Haf,0)+COALESCE(Hit,0)) AS TotTashVal,"
                        "SUM(ForHit) AS ForHit FROM ")
             + kRikuzMash + QStringLiteral(") x WHERE ctHH.Pr=:Pr AND ctHH.Tpr=:Tpr AND ctHH.Num=:Num;"),
         QStringLiteral("DELETE FROM ctHH_Mdd_Rikuz WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"),
         QStringLiteral("INSERT INTO ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis,ForEikavon,ForMik,ForHaf,Eikavon,Mik,Haf,"
                        "ForHit) SELECT :Pr,:Tpr,:Num,Mdd,Sug,BtzBasis,ForEikavon,ForMik,ForHaf,Eikavon,"
                        "Mik,Haf,ForHit FROM ")
             + kRikuz},
        pr, tpr, n);
    // In the run with the payment TashBafoal_CAL is already part of the summaries as the kind-100
    // row. Computing it again from them would count the payment twice.
    if (withActualPayment)
        return;
    // The base of the actual payment: added as a kind-100 row linked to the
    // bill's index, it makes the bill's total the previous one plus the
    // payment.
    const double t = sum(DB, kHishuv, QStringLiteral("ThisMonForHit"), own);
    // The escalation of the earlier bills and of other indexes. Adding the payment row to this
    // bill's own index does not change it, so it enters the equation as a constant.
    const double o = sum(DB, kHishuv, QStringLiteral("ThisMonHit"), QStringLiteral("NOT (") + own + QLatin1Char(')'));
    // For the first bill there is no previous row and the previous total is 0.
    const double p = value(DB,
                           {QStringLiteral("SELECT TotMiztaber AS Result FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                           "Num=:Num-1")},
                           pr, tpr, n);
    const double pay = value(DB,
                             {QStringLiteral("SELECT TashBafoal AS Result FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                             "Num=:Num")},
                             pr, tpr, n);
    // The factor 1 + a/100 is the divisor below. At a change of -100 percent it is 0: the
    // escalation would cancel whatever base is added, so no base could reach the payment.
    if (a / 100 + 1 == 0)
        throw NukError(QStringLiteral("Nuk_The bill's index change is -100%, so its actual payment cannot be computed. "
                                      "Check the index value of the bill's month._שינוי המדד בחשבון הוא 100%- ולכן לא ניתן "
                                      "לחשב את התשלום בפועל. בדוק את ערך המדד לחודש החשבון."));
    // Solves net + X + (t + X)*a/100 + o = p + pay for X. With a = 10, t = 1000, net = 5000, o =
    // 200, p = 4000 and pay = 2400, X is (6400 - 5300)/1.1 = 1000. Check: 6000 of work, 200 of
    // escalation on 2000 and the other 200 give 6400, which is the previous 4000 plus the 2400
    // paid.
    run(DB, {QStringLiteral("UPDATE ctHH SET TashBafoal_CAL=:TashBafoal_CAL WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")}, pr,
        tpr, n, {{"TashBafoal_CAL", (pay + p - (t * a / 100 + net + o)) / (a / 100 + 1)}});
}

// Stores the bill by resource, then by space and resource, then as the amount to pay per
// accounting code. Each part reads the rows the part before it wrote, and the first takes its
// escalation from the column that SpreadBillEscalation filled, so WriteBillTotals has to run
// earlier in the same session.
void TDM::WriteBillMash(int n, bool withPaymentTerms)
{
    using namespace billcalc;
    const QString pr = currentPr(), tpr = currentTpr();
    const TTermsScope terms(*this);
    // Empty resource codes become Null in the staged items, and the bill's old resource rows are
    // replaced. The quantity converts units through MashFac and applies the item's executed part:
    // a factor of 2, a quantity of 50 and a BtzHelki of 40 give 40. A missing BtzHelki counts as
    // 100 and a missing factor as 0. Items with no resource of their own count towards the
    // contract's.
    run(DB,
        {QStringLiteral("UPDATE Contracts_Tmp_HH_SaList SET Mash=NULL WHERE Mash='';"),
         QStringLiteral("DELETE FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"),
         QStringLiteral("INSERT INTO ctHH_Mash (Pr,Tpr,Num,Mash,Tot,Eikavon,Mik,Haf,Hit,TotTashVal,ForHit) SELECT :Pr,:Tpr,"
                        ":Num,Mash,BtzBasis,Eikavon,Mik,Haf,Hit,COALESCE(BtzBasis,0)-COALESCE(Eikavon,0)-COALESCE(Mik,0)-"
                        "COALESCE(Haf,0)+COALESCE(Hit,0),ForHit FROM ")
             + kRikuzMash + QLatin1Char(';'),
         // The executed quantity in each resource's unit.
         QStringLiteral("UPDATE ctHH_Mash h SET KamBtz=x.Kam FROM (SELECT COALESCE(NULLIF(btrim(b.Mash),''),"
                        "NULLIF(btrim(c.Mash),'')) AS Mash,SUM(COALESCE(b.MashFac,0)*a.Miztaber*COALESCE(a.BtzHelki,100)/100) "
                        "AS Kam,MAX(a.Num) AS Num FROM Contracts_Tmp_HH_SaList a INNER JOIN ctKK b ON (a.Pr=b.Pr AND "
                        "a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa) INNER JOIN Tpr c ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND "
                        "a.Num=c.Num) GROUP BY COALESCE(NULLIF(btrim(b.Mash),''),NULLIF(btrim(c.Mash),''))) x "
                        "WHERE h.Pr=:Pr AND h.Tpr=:Tpr AND h.Num=x.Num AND h.Mash=x.Mash")},
        pr, tpr, n);

    // A contract divided into spaces gets one row per space and resource, worked out from
    // quantities. The other branch stores a single row per resource under the space '*'.
    if (IsSpaceContract(n)) {
        TSpQuantityOptions o;
        o.pr = pr;
        o.tpr = tpr;
        o.filterTpr = true;
        o.version = n;
        o.workMonth = BillNumberAsWorkMonth(n);
        o.withResource = true;
        o.withDiscountedPrice = true;
        o.withAdditions = true;
        // The contract totals' table of the live rows holds the same rows
        // when this version was just frozen from them and no later bill
        // has reports (its LastNum, not read here, aside).
        QString quantities = TQuantityTableReuse::TableOfVersion(DB, kLiveQuantities, pr, tpr, n);
        // An empty name means that no table from earlier in the session can stand in, so one is
        // built here for version n.
        if (quantities.isEmpty()) {
            // The build is announced before it starts and recorded as built only afterwards. If it
            // throws in between, the half-filled table is never recorded as holding this version.
            TQuantityTableReuse::Building(DB, kAllKam, pr, tpr, n);
            BuildSpQuantityTableDefault(DB, kAllKam, o);
            TQuantityTableReuse::BuiltOfVersion(DB, kAllKam, pr, tpr, n);
            quantities = kAllKam;
        }
        // Price after discount times quantity times the executed part: 100 * 20 * 50/100 = 1000. A
        // missing price or quantity counts as 0.
        const QString amount = QStringLiteral("COALESCE(a.PrcAfterHan,0)*COALESCE(a.KamBtz,0)*a.BtzHelki/100");
        // The same amount, but 0 for items that are not escalated. The columns ending in WithHit
        // are built from it and lead to each space's own escalation base.
        const QString withHit = QStringLiteral("CASE WHEN a.DoHit=1 THEN ") + amount + QStringLiteral(" ELSE 0 END");
        // The table serves twice: first for the rows per space, then, emptied, for the '*' rows
        // that carry charges and leftover escalation. The stored rows are replaced only after the
        // first use is complete.
        CreateTempTable(DB, kMashSp,
                        QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sp varchar(10),Mash varchar(10),Tot float,"
                                       "ForEikavon float,ForMik float,ForHaf float,ForHit float,Eikavon float,Mik float,"
                                       "Haf float,Hit float,TotWithHit float,ForEikavonWithHit float,ForMikWithHit float,"
                                       "ForHafWithHit float,ForHitWithHit float,EikavonWithHit float,MikWithHit float,"
                                       "HafWithHit float,KamBtz float"),
                        QStringLiteral("Pr,Tpr,Num,Sp,Mash"));
        // An item's blank resource is none: the contract's, as in the
        // resource rows the shares come from.
        const QString mash = QStringLiteral("COALESCE(NULLIF(btrim(a.Mash),''),NULLIF(btrim(t.Mash),''),'*')");
        // Retention, recovery and deductions are shared out from the resource's totals, once over
        // the whole work and once over the escalated part. The second set gives ForHit, and ForHit
        // decides the space's part of Hit: a resource Hit of 300 on 6000 gives a space with 2000 a
        // Hit of 100. That reads ctHH_Mash, so the resource rows must be stored already. For the
        // '*' rows the update comes before the insert; the other way round, a freshly inserted row
        // would be updated as well and counted twice.
        run(DB,
            {QStringLiteral("INSERT INTO ") + kMashSp
                 + QStringLiteral(" (Pr,Tpr,Num,Sp,Mash,Tot,ForEikavon,ForMik,ForHaf,TotWithHit,ForEikavonWithHit,"
                                  "ForMikWithHit,ForHafWithHit,KamBtz,Eikavon,Mik,Haf,EikavonWithHit,MikWithHit,HafWithHit,Hit)"),
             QStringLiteral("SELECT :Pr,:Tpr,:Num,a.Sp,") + mash + QLatin1Char(',') + SqlSumInFixedOrder(amount)
                 + QLatin1Char(',') + quantitySumIf(QStringLiteral("a.DoEikavon"), amount) + QLatin1Char(',')
                 + quantitySumIf(QStringLiteral("a.DoMik"), amount) + QLatin1Char(',')
                 + quantitySumIf(QStringLiteral("a.DoHaf"), amount) + QLatin1Char(',') + SqlSumInFixedOrder(withHit)
                 + QLatin1Char(',') + quantitySumIf(QStringLiteral("a.DoEikavon"), withHit) + QLatin1Char(',')
                 + quantitySumIf(QStringLiteral("a.DoMik"), withHit) + QLatin1Char(',')
                 + quantitySumIf(QStringLiteral("a.DoHaf"), withHit) + QLatin1Char(',')
                 + SqlSumInFixedOrder(QStringLiteral("COALESCE(b.MashFac,0)*COALESCE(a.KamBtz,0)*a.BtzHelki/100"))
                 + QStringLiteral(",0,0,0,0,0,0,0"),
             QStringLiteral("FROM ") + quantities
                 + QStringLiteral(" a INNER JOIN Tpr t ON (t.Pr=:Pr AND t.Tpr=:Tpr AND t.Num=:Num) LEFT OUTER JOIN ctKK b "
                                  "ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=:Num AND b.Sa=a.Sa)"),
             QStringLiteral("GROUP BY a.Sp,") + mash + QLatin1Char(';'),
             QStringLiteral("UPDATE ") + kMashSp + QStringLiteral(" y SET Eikavon=")
                 + share(QStringLiteral("Eikavon"), QStringLiteral("ForEikavon"), QStringLiteral("ForEikavon"), QStringLiteral("x"))
                 + QStringLiteral(",Mik=") + share(QStringLiteral("Mik"), QStringLiteral("ForMik"), QStringLiteral("ForMik"), QStringLiteral("x"))
                 + QStringLiteral(",Haf=") + share(QStringLiteral("Haf"), QStringLiteral("ForHaf"), QStringLiteral("ForHaf"), QStringLiteral("x"))
                 + QStringLiteral(" FROM ") + kRikuzMash + QStringLiteral(" x WHERE x.Mash=y.Mash;"),
             QStringLiteral("UPDATE ") + kMashSp + QStringLiteral(" y SET EikavonWithHit=")
                 + share(QStringLiteral("Eikavon"), QStringLiteral("ForEikavon"), QStringLiteral("ForEikavonWithHit"), QStringLiteral("x2"))
                 + QStringLiteral(",MikWithHit=")
                 + share(QStringLiteral("Mik"), QStringLiteral("ForMik"), QStringLiteral("ForMikWithHit"), QStringLiteral("x2"))
                 + QStringLiteral(",HafWithHit=")
                 + share(QStringLiteral("Haf"), QStringLiteral("ForHaf"), QStringLiteral("ForHafWithHit"), QStringLiteral("x2"))
                 + QStringLiteral(" FROM ") + kRikuzMashHit + QStringLiteral(" x2 WHERE x2.Mash=y.Mash;"),
             QStringLiteral("UPDATE ") + kMashSp
                 + QStringLiteral(" SET ForHit=COALESCE(TotWithHit,0)-COALESCE(EikavonWithHit,0)-COALESCE(MikWithHit,0)-"
                                  "COALESCE(HafWithHit,0);"),
             QStringLiteral("UPDATE ") + kMashSp
                 + QStringLiteral(" y SET Hit=CASE WHEN COALESCE(x.ForHit,0)=0 THEN 0 ELSE x.Hit*y.ForHit/x.ForHit END "
                                  "FROM ctHH_Mash x WHERE x.Pr=:Pr AND x.Tpr=:Tpr AND x.Num=:Num AND x.Mash=y.Mash;"),
             QStringLiteral("DELETE FROM ctHH_Mash_Sp WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"),
             QStringLiteral("INSERT INTO ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot,TotTashVal,Eikavon,Mik,Haf,Hit,ForHit,KamBtz) "
                            "SELECT Pr,Tpr,Num,Sp,Mash,Tot,COALESCE(Tot,0)-COALESCE(Eikavon,0)-COALESCE(Mik,0)-"
                            "COALESCE(Haf,0)+COALESCE(Hit,0),Eikavon,Mik,Haf,Hit,ForHit,KamBtz FROM ")
                 + kMashSp + QLatin1Char(';'),
             // The charges, and an escalation with nothing left subject to
             // it, belong to no space: the resource's row of the whole
             // contract ("*") carries them.
             QStringLiteral("DELETE FROM ") + kMashSp + QLatin1Char(';'),
             QStringLiteral("INSERT INTO ") + kMashSp + QStringLiteral(" (Pr,Tpr,Num,Sp,Mash,Tot,Hit)"),
             QStringLiteral("SELECT :Pr,:Tpr,:Num,'*',Mash,SUM(Tot),SUM(Hit) FROM ("),
             QStringLiteral("SELECT COALESCE(NULLIF(btrim(b.Mash),''),'*') AS Mash,-a.Tot AS Tot,0 AS Hit FROM ctHH_HiyuvKbl a "
                            "INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) WHERE a.Pr=:Pr AND a.Tpr=:Tpr "
                            "AND a.Num=:Num"),
             QStringLiteral("UNION ALL SELECT COALESCE(NULLIF(btrim(b.Mash),''),'*'),-a.Tot,0 FROM ctHH_HiyuvKbl_2 a INNER JOIN "
                            "Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND "
                            "a.Num=:Num"),
             QStringLiteral("UNION ALL SELECT Mash,0,Hit FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND "
                            "COALESCE(Hit,0)<>0 AND COALESCE(ForHit,0)=0"),
             QStringLiteral(") c GROUP BY Mash;"),
             QStringLiteral("UPDATE ctHH_Mash_Sp s SET Tot=COALESCE(s.Tot,0)+COALESCE(c.Tot,0),Hit=CASE WHEN c.Hit=0 THEN "
                            "s.Hit ELSE COALESCE(s.Hit,0)+c.Hit END,TotTashVal=COALESCE(s.TotTashVal,0)+COALESCE(c.Tot,0)+"
                            "COALESCE(c.Hit,0) FROM ")
                 + kMashSp + QStringLiteral(" c WHERE s.Pr=:Pr AND s.Tpr=:Tpr AND s.Num=:Num AND s.Sp=c.Sp AND s.Mash=c.Mash;"),
             QStringLiteral("INSERT INTO ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot,TotTashVal,Hit) SELECT :Pr,:Tpr,:Num,c.Sp,c.Mash,"
                            "c.Tot,COALESCE(c.Tot,0)+COALESCE(c.Hit,0),NULLIF(c.Hit,0) FROM ")
                 + kMashSp
                 + QStringLiteral(" c WHERE NOT EXISTS (SELECT 1 FROM ctHH_Mash_Sp s WHERE s.Pr=:Pr AND s.Tpr=:Tpr AND "
                                  "s.Num=:Num AND s.Sp=c.Sp AND s.Mash=c.Mash)")},
            pr, tpr, n);
    } else {
        // Without spaces the resource rows are copied as they stand, so readers of ctHH_Mash_Sp
        // find the full bill for both sorts of contract.
        run(DB,
            {QStringLiteral("DELETE FROM ctHH_Mash_Sp WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"),
             QStringLiteral("INSERT INTO ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot,TotTashVal,Eikavon,Mik,Haf,Hit,ForHit,KamBtz) "
                            "SELECT Pr,Tpr,Num,'*',Mash,Tot,TotTashVal,Eikavon,Mik,Haf,Hit,ForHit,KamBtz FROM ctHH_Mash "
                            "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")},
            pr, tpr, n);
    }

    // This bill's amount to pay per accounting code: the change of each
    // resource's amount from the previous bill. A resource the previous
    // bill had and this one lacks has no code (the contract's resource
    // changed without the earlier bills being recalculated): the not-null
    // key refuses it, and the calculate order says so. A row of the
    // previous bill that had nothing to pay is no such resource.
    const QString code = GetSetupValue(DB, QStringLiteral("SapFormat_M4U")).toBool()
                             ? QStringLiteral("COALESCE(z3.PrCode,COALESCE(p.PrGrpHH,'')||COALESCE(m.MashHH,''))")
                             : QStringLiteral("COALESCE(COALESCE(z3.PrCode,COALESCE(m.MashHH,m.DispCode)),a.Mash)");
    // TotTashVal is cumulative, so the amount to pay is its change: 12000 now and 9000 in the
    // previous bill give 3000. The full join also keeps resources found on one side only, the
    // missing side counting as 0. A code defined for the project comes first; the fallbacks depend
    // on the SapFormat_M4U setting. Grouping by the code merges resources that share one, and
    // their amounts are added.
    run(DB,
        {QStringLiteral("DELETE FROM ctHH_MashHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"),
         QStringLiteral("INSERT INTO ctHH_MashHH (Pr,Tpr,Num,MashHH,Teur,Tot)"),
         QStringLiteral("SELECT :Pr,:Tpr,:Num,") + code
             + QStringLiteral(",MAX(COALESCE(z2.Teur,m.Teur)),SUM(COALESCE(a.TotTashVal,0)-COALESCE(b.TotTashVal,0))"),
         QStringLiteral("FROM (SELECT Mash,TotTashVal FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num) a"),
         QStringLiteral("FULL OUTER JOIN (SELECT Mash,TotTashVal FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num-1) b "
                        "ON (a.Mash=b.Mash)"),
         QStringLiteral("LEFT OUTER JOIN ") + ResourceSourceSql()
             + QStringLiteral(" m ON (CAST(m.Mash AS varchar(10))=a.Mash)"),
         QStringLiteral("LEFT OUTER JOIN MashHH z2 ON (m.MashHH=z2.Cod)"),
         QStringLiteral("LEFT OUTER JOIN MashHH_PrCode z3 ON (z2.Cod=z3.MashHH AND z3.Pr=:Pr)"),
         QStringLiteral("LEFT OUTER JOIN Pr p ON (p.Pr=:Pr)"),
         // A row the previous bill had with nothing to pay (an index's
         // placeholder) changes nothing when it is gone.
         QStringLiteral("WHERE NOT (a.Mash IS NULL AND COALESCE(b.TotTashVal,0)=0)"), QStringLiteral("GROUP BY ") + code},
        pr, tpr, n);
    // Comes last, when the bill's totals, resource rows and accounting rows have been stored.
    if (withPaymentTerms)
        ContractBillRuleService().WriteBillPaymentTerms(n);
}

// Gives the value of index mdd for the month stored in the bill's MonHazmada, carried from the
// index's base date and base value at version n. The index is a parameter because a bill can hold
// rows of earlier indexes besides its own.
double TDM::billIndexValue(int n, int mdd)
{
    const QDateTime month = SelectDateTime(DB, QStringLiteral("SELECT MonHazmada AS Result FROM ctHH WHERE Pr=")
                                                   + SqlQuoted(currentPr()) + QStringLiteral(" AND Tpr=")
                                                   + SqlQuoted(currentTpr()) + QStringLiteral(" AND Num=")
                                                   + QString::number(n));
    const QDateTime baseDate = GetIndexBaseDateFor(mdd, n);
    try {
        return IndexLinkedAmount(DB, mdd, false, baseDate, GetIndexBaseValueFor(mdd, n), baseDate, month);
    } catch (const NukError &) {
        // A value the user typed before the calculation but chose not to
        // keep in the index table.
        const auto it = m_askedIndexValues.find(mdd);
        // The original error goes on unchanged when the user gave no value for this index. Typed
        // values are kept by index code alone, without the bill or the month.
        if (it == m_askedIndexValues.end())
            throw;
        return it->second;
    }
}

// Returns a subquery in parentheses without an alias, so the caller has to add one. Both forms
// offer Mash, Teur, Ym, MashHH and DispCode, which lets the joins above and the lookups below work
// without knowing the mode.
QString TDM::ResourceSourceSql() const
{
    // In this mode the resources are the project's own items in bdgSa. The project is written into
    // the text as a quoted literal, so the subquery adds no parameter that each caller would have
    // to bind. It comes from the current project row, or from the current contract when that is
    // empty.
    if (YazamSysMode)
        return QStringLiteral("(SELECT CAST(Sa as varchar(6)) as Mash,Teur as Teur,Cast(Null as varchar(3)) as Ym, "
                              "Cast(MashHH as varchar(10)) as MashHH,0 as Fac,SaDisp as DispCode FROM bdgSa WHERE Pr=")
               + SqlQuoted(CurrentText(Tb_Pr, "Pr").isEmpty() ? currentPr() : CurrentText(Tb_Pr, "Pr"))
               + QStringLiteral(")  ");
    // Here the resource list is common to the projects, and the code itself, as text, serves as
    // the display code.
    return QStringLiteral("(SELECT *,CAST(Mash as varchar(10)) as DispCode FROM MashMasad) ");
}

// The code is compared as text because the bill tables keep resources as varchar, '*' included. A
// code that is not in the list gives an empty string.
QString TDM::ResourceTeur(const QString &mash) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Teur FROM ") + ResourceSourceSql() + QStringLiteral(" a WHERE CAST(Mash AS varchar(10))=:Mash");
    q->ParamByName(QStringLiteral("Mash")).SetAsString(mash);
    q->Open();
    return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Teur")).AsString();
}

// The inner join needs a unit code. In YazamSysMode the resource source supplies Ym as Null, which
// matches no row, so the result there is an empty string.
QString TDM::ResourceUnitTeur(const QString &mash) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT b.Teur FROM ") + ResourceSourceSql()
                  + QStringLiteral(" a INNER JOIN YmMasad b ON (a.Ym=b.Ym) WHERE CAST(a.Mash AS varchar(10))=:Mash");
    q->ParamByName(QStringLiteral("Mash")).SetAsString(mash);
    q->Open();
    return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Teur")).AsString();
}
