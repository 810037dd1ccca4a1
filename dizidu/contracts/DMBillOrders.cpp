// TDM: the orders that run the bill calculation (calculate, the
// production's passes, resource recalculation, print) and the contractor
// charges frozen with a bill. Each order that writes is one transaction: a
// failure anywhere leaves the bill, its version rows and its figures as they
// were. Questions to the user (a missing index value) come before the
// transaction opens, never while its locks are held.
#include "DM.h"

#include "BillProgress.h"
#include "BillRowRewritten.h"
#include "CurrentRow.h"
#include "QuantityTableReuse.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

namespace {
namespace billorders {

void runBill(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
}

bool hasActualPayment(TDatabase *db, const QString &pr, const QString &tpr, int num)
{
    return SelectInteger(db, QStringLiteral("SELECT COUNT(*) AS Result FROM ctHH WHERE Pr=") + SqlQuoted(pr)
                                 + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr) + QStringLiteral(" AND Num=")
                                 + QString::number(num) + QStringLiteral(" AND TashBafoal IS NOT NULL"))
           > 0;
}

// The accounting code's not-null key refused a resource row: the contract's
// resource is missing or has no code.
bool isMissingResourceCode(const NukError &e)
{
    return e.sqlState() == QLatin1String("23502") && e.message().contains(QLatin1String("mashhh"), Qt::CaseInsensitive);
}

// The server plans the steps after a freeze from its statistics, and a
// version number they never saw looks like one row there (every space
// quantity of the version would be joined to every item: minutes on a large
// contract). Sampling a table again reads a part of all its contracts'
// rows, a tenth of a second or more whatever the size of this one, so it is
// done only where the statistics see less than a tenth of the rows the
// version has: a version they saw but counted before its latest rows (the
// first bill of a contract doubles its rows) is planned within a few times
// its rows, which the plans bear. Sampling counts the transaction's own
// rows too, and the key columns alone keep it short. (The version column
// alone is not enough: the plans that join the version's space rows by
// item and space then misjudge them, three times slower on 10,000 items.)
// Returns the live rows where it counted them (the version's too, which the
// freeze has just made equal to them), else -1.
qint64 sampleVersionIfUnseen(TDatabase *db, const QString &table, const QString &keyColumns, const QString &pr,
                             const QString &tpr, int num)
{
    const QString contract = QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE Pr=") + SqlQuoted(pr)
                             + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr) + QStringLiteral(" AND Num=");
    const auto planned = [&](int version) {
        return PlannedRows(db, QStringLiteral("SELECT *") + contract + QString::number(version));
    };
    // The freeze has just made the version's rows the live ones. A version
    // planned far below the live rows is unseen without counting; else the
    // live rows are counted (long written, from the key's index alone,
    // where the version's new rows would each be looked up in the table).
    const double version = planned(num);
    qint64 live = -1;
    if (version * 10 >= planned(0)) {
        live = SelectInteger(db, QStringLiteral("SELECT COUNT(*) AS Result") + contract + QLatin1Char('0'));
        if (version * 10 >= double(live))
            return live;
    }
    ExecSql(db, QStringLiteral("ANALYZE ") + table + QStringLiteral(" (") + keyColumns + QLatin1Char(')'));
    return live;
}

} // namespace billorders
} // namespace

void TDM::askMissingIndexValues(int n)
{
    m_askedIndexValues.clear();
    // Version 0 is what the freeze makes version n.
    if (!IsIndexLinked(0))
        return;
    const QString pr = currentPr(), tpr = currentTpr();
    const QDateTime month = SelectDateTime(DB, QStringLiteral("SELECT MonHazmada AS Result FROM ctHH WHERE Pr=")
                                                   + SqlQuoted(pr) + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr)
                                                   + QStringLiteral(" AND Num=") + QString::number(n));
    QList<int> indexes{GetIndexCode(0)};
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT DISTINCT Mdd FROM ctHH_Hit WHERE Pr=:Pr AND Tpr=:Tpr AND Num<:Num ORDER BY Mdd");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(n);
    q->Open();
    for (bool more = !q->Eof(); more; more = q->Next())
        if (!indexes.contains(int(q->FieldByName(QStringLiteral("Mdd")).AsInteger())))
            indexes << int(q->FieldByName(QStringLiteral("Mdd")).AsInteger());
    for (int mdd : indexes) {
        // The base the frozen version will have: the live contract's for its
        // own index, else the latest earlier version's.
        const bool own = mdd == GetIndexCode(0);
        const QDateTime baseDate = own ? GetIndexBaseDate(0) : GetIndexBaseDateFor(mdd, n - 1);
        const double baseValue = own ? GetIndexBaseValue(0) : GetIndexBaseValueFor(mdd, n - 1);
        m_askedIndexValues[mdd] = IndexLinkedAmount(DB, mdd, true, baseDate, baseValue, baseDate, month);
    }
}

void TDM::CalculateBill(int n, bool withActualPayment)
{
    using namespace billorders;
    if (n == 0)
        throw NukError(QStringLiteral("חשבון מספר אפס"));
    if (TotalsStale) {
        TBillProgress::Step(10, QStringLiteral("Updating the contract's totals"), QStringLiteral("מעדכן את סכומי החוזה"));
        UpdateTotHozMeudkan();
    }
    // Values the production asked for before its own transaction opened
    // stand; otherwise ask now, before this order's transaction.
    const bool asked = m_indexValuesKeptFor == n;
    if (!asked)
        askMissingIndexValues(n);
    // The count of the version's space rows the freeze may leave is read
    // by this calculation alone.
    struct Calculating
    {
        FrozenSpaceRows &rows;
        explicit Calculating(FrozenSpaceRows &r) : rows(r) { rows = FrozenSpaceRows{.calculating = true}; }
        ~Calculating() { rows = FrozenSpaceRows{}; }
    } calculating(m_frozenSpaceRows);
    try {
        DbTransaction t(RequireConnection(DB));
        TBillProgress::Step(25, QStringLiteral("Freezing the contract's version"), QStringLiteral("מקפיא את גרסת החוזה"));
        FreezeContractVersion(n);
        TQuantityTableReuse::VersionFrozen(DB, currentPr(), currentTpr(), n);
        // The steps below read the version just frozen, in this
        // transaction.
        sampleVersionIfUnseen(DB, QStringLiteral("ctKK"), QStringLiteral("Pr,Tpr,Num,Sa"), currentPr(), currentTpr(), n);
        const qint64 spaceRows = sampleVersionIfUnseen(DB, QStringLiteral("ctKam"), QStringLiteral("Pr,Tpr,Num,Sa,Sp"),
                                                       currentPr(), currentTpr(), n);
        // A version written over in place has its space rows counted here
        // already: the staged items' choice of reading takes that count
        // rather than counting them again.
        if (spaceRows >= 0 && frozenSpaceRows(n) < 0)
            m_frozenSpaceRows = {currentPr(), currentTpr(), n, spaceRows, true};
        const TTermsScope terms(*this);
        TBillProgress::Step(40, QStringLiteral("Collecting the bill's items"), QStringLiteral("אוסף את סעיפי החשבון"));
        FillBillItemsTemp(n, false);
        m_frozenSpaceRows = FrozenSpaceRows{.calculating = true};
        TBillProgress::Step(50, QStringLiteral("Calculating the bill's amounts"), QStringLiteral("מחשב את סכומי החשבון"));
        BuildMddRikuz(n, withActualPayment);
        WriteBillHit(n, withActualPayment);
        CalcHitHishuv(n);
        WriteBillTotals(n, withActualPayment);
        TBillProgress::Step(60, QStringLiteral("Amounts by space and resource"), QStringLiteral("סכומים לפי חלל ומשאב"));
        WriteBillMash(n, true);
        t.commit();
    } catch (const NukError &e) {
        if (!asked)
            m_askedIndexValues.clear();
        if (isMissingResourceCode(e))
            throw NukError(QStringLiteral("Nuk_")
                           + ResourceWord(QStringLiteral("Please Update The Resorce For This Contract And Recalculate "
                                                         "This Bill."))
                           + QLatin1Char('_')
                           + ResourceWord(QStringLiteral("לא שויך משאב לתת הפרויקט. שייך משאב והפק שנית.")));
        throw;
    }
    if (!asked)
        m_askedIndexValues.clear();
    BillRowRewritten(*this, currentPr(), currentTpr(), n);
}

qint64 TDM::frozenSpaceRows(int num) const
{
    const FrozenSpaceRows &f = m_frozenSpaceRows;
    return f.calculating && f.num == num && f.pr == currentPr() && f.tpr == currentTpr() ? f.rows : -1;
}

void TDM::AskBillIndexValues(int n)
{
    askMissingIndexValues(n);
    m_indexValuesKeptFor = n;
}

void TDM::ReleaseBillIndexValues()
{
    m_indexValuesKeptFor = 0;
    m_askedIndexValues.clear();
}

void TDM::CalculateBillPasses(int n)
{
    CalculateBill(n, false);
    if (billorders::hasActualPayment(DB, currentPr(), currentTpr(), n))
        CalculateBill(n, true);
}

namespace {

// The resource step of one bill, inside the caller's transaction.
void recalcBillResources(TDM &dm, TDatabase *db, const QString &pr, const QString &tpr, int n)
{
    const QString doTrigger = RequireConnection(db).sessionValue(QStringLiteral("nuk.do_trigger"));
    ExecSql(db, QStringLiteral("SELECT set_config('nuk.do_trigger', '0', true)"));
    billorders::runBill(db,
                        {QStringLiteral("UPDATE ctKK b SET Mash=a.Mash,MashFac=a.MashFac FROM ctKK a WHERE a.Pr=b.Pr AND "
                                        "a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=0 AND b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=:Num;"),
                         QStringLiteral("UPDATE Tpr b SET Mash=a.Mash FROM Tpr a WHERE a.Pr=b.Pr AND a.Tpr=b.Tpr AND "
                                        "a.Num=0 AND b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=:Num")},
                        pr, tpr, n);
    ExecSql(db, QStringLiteral("SELECT set_config('nuk.do_trigger', ") + SqlQuoted(doTrigger.isEmpty() ? QStringLiteral("1") : doTrigger)
                    + QStringLiteral(", true)"));
    dm.FillBillItemsTemp(n, true);
    dm.BuildMddRikuz(n, billorders::hasActualPayment(db, pr, tpr, n));
    // The bill's own escalation, as it was calculated, spread again.
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT Nuk_Hit FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(n);
    q->Open();
    dm.SpreadBillEscalation(n, q->Eof() ? 0.0 : q->FieldByName(QStringLiteral("Nuk_Hit")).AsFloat());
    dm.WriteBillMash(n, false);
}

} // namespace

void TDM::RecalcExpensesByResources(int n)
{
    const QString pr = currentPr(), tpr = currentTpr();
    try {
        DbTransaction t(RequireConnection(DB));
        const TTermsScope terms(*this);
        recalcBillResources(*this, DB, pr, tpr, n);
        t.commit();
    } catch (const NukError &e) {
        if (billorders::isMissingResourceCode(e))
            throw NukError(QStringLiteral("Nuk_")
                           + ResourceWord(QStringLiteral("Please Update The Resorce For This Contract And Recalculate "
                                                         "This Bill."))
                           + QLatin1Char('_')
                           + ResourceWord(QStringLiteral("לא שויך משאב לתת הפרויקט. שייך משאב והפק שנית.")));
        throw;
    }
}

void TDM::RecalcAllExpensesByResources()
{
    const QString pr = currentPr(), tpr = currentTpr();
    const int last = LastBillNum();
    {
        DbTransaction t(RequireConnection(DB));
        const TTermsScope terms(*this);
        for (int n = 1; n <= last; ++n)
            recalcBillResources(*this, DB, pr, tpr, n);
        t.commit();
    }
    UpdateTotHozMeudkan();
}

void TDM::CalculateBillForPrint(int n, bool withUnreportedItems)
{
    const TTermsScope terms(*this);
    FillBillItemsTemp(n, withUnreportedItems);
    BuildMddRikuz(n, billorders::hasActualPayment(DB, currentPr(), currentTpr(), n));
    CalcHitHishuv(n);
}

void TDM::BuildContractorCharges(int num)
{
    const QString pr = currentPr(), tpr = currentTpr();
    // Forced values win; else the smaller of invoiced and submitted, the
    // price times the customer's charge factor.
    const QString k = QStringLiteral("COALESCE(a.ForcedKam,CASE WHEN COALESCE(a.Kam,0)<COALESCE(a.KamMugash,0) THEN "
                                     "COALESCE(a.Kam,0) ELSE COALESCE(a.KamMugash,0) END)");
    const QString p = QStringLiteral("COALESCE(a.ForcedPrc,CASE WHEN COALESCE(a.Prc,0)<COALESCE(a.PrcMugash,0) THEN "
                                     "COALESCE(a.Prc,0) ELSE COALESCE(a.PrcMugash,0) END)*COALESCE(s.HiyuvKblFac,1)");
    const QString columns = QStringLiteral("INSERT INTO ctHH_HiyuvKbl (IsTm,Pr,Tpr,Num,Spk,Hm,Ln,Tar,SpkName,Item,Teur,TeurYm,"
                                           "Kam,Prc,Tot,Mash)");
    const QString setup = QStringLiteral("LEFT OUTER JOIN (SELECT * FROM Setup ORDER BY Num LIMIT 1) s ON (1=1)");
    billorders::runBill(
        DB,
        {QStringLiteral("DELETE FROM ctHH_HiyuvKbl WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"), columns,
         QStringLiteral("SELECT 0,a.Pr,:Tpr,:Num,a.Spk,a.Hm,a.Ln,b.Tar,c.Name,a.Item,a.Teur,a.TeurYm,") + k + QLatin1Char(',')
             + p + QLatin1Char(',') + k + QLatin1Char('*') + p + QStringLiteral(",a.Mash"),
         QStringLiteral("FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm) INNER JOIN Spk c ON "
                        "(a.Spk=c.Spk)"),
         setup, QStringLiteral("WHERE a.Pr=:Pr AND a.TprLeHiyuv=:Tpr;"),
         // A delivery note's line that an invoice line bills is charged
         // through that invoice line only.
         columns,
         QStringLiteral("SELECT 1,td.Pr,:Tpr,:Num,td.Spk,td.Tm,td.Ln,t.Tar,c.Name,td.Item,td.Teur,td.TeurYm,"
                        "COALESCE(td.Kam,0),COALESCE(td.Prc,0)*COALESCE(s.HiyuvKblFac,1),"
                        "COALESCE(td.Kam,0)*COALESCE(td.Prc,0)*COALESCE(s.HiyuvKblFac,1),td.Mash"),
         QStringLiteral("FROM TmDet td INNER JOIN Tm t ON (td.Pr=t.Pr AND td.Spk=t.Spk AND td.Tm=t.Tm)"),
         QStringLiteral("LEFT OUTER JOIN HmDet a ON (td.Pr=a.Pr AND td.Spk=a.Spk AND td.Tm=a.Tm AND td.Ln=a.TmLn)"),
         QStringLiteral("LEFT OUTER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
         QStringLiteral("INNER JOIN Spk c ON (td.Spk=c.Spk)"), setup,
         QStringLiteral("WHERE td.Pr=:Pr AND td.TprLeHiyuv=:Tpr AND b.Pr IS NULL")},
        pr, tpr, num);
}

void TDM::BuildChargesFromOtherContracts(int num)
{
    const QString pr = currentPr(), tpr = currentTpr();
    FillHiyuvKablanimTemps(pr, tpr);
    billorders::runBill(DB,
                        {QStringLiteral("DELETE FROM ctHH_HiyuvKbl_2 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;"),
                         QStringLiteral("INSERT INTO ctHH_HiyuvKbl_2 (Pr,Tpr,Num,SourceTpr,SourceNum,Sa,Teur,TeurYm,Kam,Prc,"
                                        "Tot,WorkMon,KblName,Mash) SELECT Pr,:Tpr,:Num,Tpr,Num,Sa,Teur,TeurYm,Kam,Prc,Tot,"
                                        "WorkMon,KblName,Mash FROM HiyuvKablanim_0")},
                        pr, tpr, num);
}
