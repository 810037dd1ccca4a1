// TDM: the session tables the bill calculation and its printouts read (the
// bill's items, its items per space, the charges to other contractors), the
// amount still open to price-index escalation, and two small bill rules.
#include "DM.h"

#include "ContractsUi.h"
#include "ItemAmountSql.h"
#include "PlanSettings.h"
#include "ReportInForce.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// A blank resource code reads as none. The items are only read: the stamps
// of the items and a read-only user stay untouched.
const QString kMash = QStringLiteral("NULLIF(btrim(a.Mash),'')");

QString withMash(QString text)
{
    return text.replace(QStringLiteral("a.Mash"), kMash);
}

const QString kBillColumns = QStringLiteral(
    "LookSug varchar(50),Sa varchar(15),Teur varchar(3500),Ym varchar(3),LookYm varchar(10),Prc float,Sug int,"
    "Mash varchar(6),LookMash varchar(50),Rem varchar(250),DoSikum smallint,DoHit smallint,DoHan smallint,"
    "DoEikavon smallint,DoHaf smallint,DoMik smallint,Kam float,KamM float,Shk float,AhuzHan float,Miztaber float,"
    "Alut float,BtzHelki float,ThisMon float,Ahuz float,Prk varchar(10),TatPrk varchar(10),Mivne varchar(10),"
    "AlutThisMon float,MiztaberKodem float,BtzHelkiKodem float,TprLeHiyuv varchar(10),TeurTprLeHiyuv varchar(50)");

const QString kBillInsertColumns = QStringLiteral(
    "LookSug,Sa,Teur,Ym,LookYm,Prc,Sug,Mash,LookMash,Rem,DoSikum,DoHit,DoHan,DoEikavon,DoHaf,DoMik,Kam,KamM,Shk,AhuzHan,"
    "Miztaber,Alut,BtzHelki,ThisMon,Ahuz,Prk,TatPrk,Mivne,AlutThisMon,MiztaberKodem,BtzHelkiKodem,TprLeHiyuv,"
    "TeurTprLeHiyuv)");

QString w(const QString &alias, bool nullsAsZero = false)
{
    if (nullsAsZero)
        return QStringLiteral("COALESCE(") + alias + QStringLiteral(".Kam,0)*COALESCE(") + alias
               + QStringLiteral(".BtzHelki,100)/100");
    return alias + QStringLiteral(".Kam*COALESCE(") + alias + QStringLiteral(".BtzHelki,100)/100");
}

// The report in force of the item (or of each of its spaces) at a bill.
TReportInForce billItemReport(const QString &alias, const QString &bound)
{
    return {QStringLiteral("ctDiv"), alias, QStringLiteral("a.Pr"), QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"),
            QString(), bound};
}

TReportInForce billSpaceReport(const QString &alias, const QString &bound)
{
    return {QStringLiteral("ctDivSp"), alias, QStringLiteral("a.Pr"), QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"),
            QString(), bound};
}

// The item's row in the contract's version before, found by its key for
// each item. A version written a moment ago (the bill just produced, a
// contract just copied) is not yet in the table's statistics: the planner
// then takes it for a row or two and, left to choose, pairs every item with
// every row of the contract's other versions (half a minute for a printout
// of 5,000 items).
const QStringList kPreviousVersionJoin{
    QStringLiteral("LEFT OUTER JOIN LATERAL"),
    QStringLiteral("   (SELECT * FROM ctKK v WHERE v.Pr=a.Pr AND v.Tpr=a.Tpr AND v.Num=a.Num-1 AND v.Sa=a.Sa OFFSET 0) ap"),
    QStringLiteral("ON (TRUE)")};

// The space rows of the bill's items (k: Sa, Sp, Kam, KamM of the version)
// with their reports in force at the bill (b3) and at the bill before (b2),
// for the whole contract at once: the bill's own report of the cell, else
// the one in force before it. With few bills before this one, or few
// reports per cell, the earlier reports are read in one pass, sorted by
// cell (a tenth of the time of a look-up per cell on a contract of 10,000
// items in 20 spaces). After many bills a contract reported every month
// has a report per cell per bill, and that pass would sort all of them
// (4.4 million rows after 23 bills): each cell then takes its reports from
// the newest ones the database keeps of it (ctDivSpLast), which hold the
// bill's own report and the one before it unless the cell has a third
// report at the bill or after it; only such a cell looks its reports up
// through the report key's index. Read from the kept rows, the cells are
// sorted by cell, as the one pass gives them on such a contract, so the sums
// over them add as before.
// The cells come first (WITH), summed per item in nuk_sums, which the items
// join by code. The one pass's cells are a table of their own. The kept
// rows' cells are not: read in place, their order by cell is known to the
// sums, which group them by item as they come, where a table of their own
// was sorted by item again (a second sort of 200,000 rows on a contract of
// 10,000 items in 20 spaces); within an item they come in the same order.
QString billSpaceCells(bool onePass)
{
    const QString head = onePass ? QStringLiteral("WITH nuk_cells AS MATERIALIZED (") : QStringLiteral("WITH nuk_cells AS (");
    const QString cells = QStringLiteral("SELECT k.Sa,k.Sp,k.Kam,k.KamM,"
                                         "CASE WHEN %1 THEN %2 ELSE %3 END AS b3Kam,"
                                         "CASE WHEN %1 THEN %4 ELSE %5 END AS b3BtzHelki,"
                                         "%3 AS b2Kam,%5 AS b2BtzHelki FROM ctKam k ");
    const QString version = QStringLiteral("WHERE k.Pr=:Pr AND k.Tpr=:Tpr AND k.Num=CAST(:Num AS integer)");
    if (onePass)
        return head
               + cells.arg(QStringLiteral("d.Sa IS NOT NULL"), QStringLiteral("d.Kam"), QStringLiteral("p.Kam"),
                         QStringLiteral("d.BtzHelki"), QStringLiteral("p.BtzHelki"))
               + QStringLiteral("LEFT OUTER JOIN ctDivSp d ON (d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Num=k.Num AND d.Sa=k.Sa AND "
                                "d.Sp=k.Sp) "
                                "LEFT OUTER JOIN (SELECT DISTINCT ON (r.Sa,r.Sp) r.Sa,r.Sp,r.Kam,r.BtzHelki FROM ctDivSp r "
                                "WHERE r.Pr=:Pr AND r.Tpr=:Tpr AND r.Num<CAST(:Num AS integer) ORDER BY r.Sa,r.Sp,r.Num DESC) p "
                                "ON (p.Sa=k.Sa AND p.Sp=k.Sp) ")
               + version + QLatin1Char(')');
    // Where c.Num3>=k.Num the kept three do not reach the reports before
    // the bill: the cell's own look-ups answer, each a subquery of the
    // CASE's branch, run only for the cells that reach it. The kept rows
    // are joined to the cells as a set, in the cells' order: the version's
    // cells and the kept rows both read by their keys, which give them by
    // cell, and merged (KeptCellsPlan). The kept rows are read as those of
    // the contract in cell order, apart: on the join's nullable side the
    // contract stays a column of their key's order, which then no longer
    // gives the cells' order, and they were sorted instead. Hashing the
    // kept rows and sorting the joined cells by cell, through the
    // collation, took 0.6 s of the statement's 1.6 s on a contract of
    // 10,000 items in 20 spaces; looked up per cell, the server kept a
    // cache of its answers for every cell, none of them asked again. The
    // join is fenced off from what reads the cells.
    const QString cell = QStringLiteral("FROM ctDivSp r WHERE r.Pr=k.Pr AND r.Tpr=k.Tpr AND r.Sa=k.Sa AND r.Sp=k.Sp AND ");
    const auto own = [&](const QString &column) -> QString {
        return QStringLiteral("(SELECT r.") + column + QLatin1Char(' ') + cell + QStringLiteral("r.Num=k.Num)");
    };
    const auto earlier = [&](const QString &column) -> QString {
        return QStringLiteral("(SELECT r.") + column + QLatin1Char(' ') + cell
               + QStringLiteral("r.Num<k.Num ORDER BY r.Num DESC LIMIT 1)");
    };
    const auto atBill = [&](const QString &column) -> QString {
        return QStringLiteral("CASE WHEN c.Num3>=k.Num THEN ") + own(column)
               + QStringLiteral(" ELSE CASE k.Num WHEN c.Num1 THEN c.") + column + QStringLiteral("1 WHEN c.Num2 THEN c.")
               + column + QStringLiteral("2 WHEN c.Num3 THEN c.") + column + QStringLiteral("3 END END");
    };
    const auto before = [&](const QString &column) -> QString {
        return QStringLiteral("CASE WHEN c.Num3>=k.Num THEN ") + earlier(column)
               + QStringLiteral(" WHEN c.Num1<k.Num THEN c.") + column + QStringLiteral("1 WHEN c.Num2<k.Num THEN c.")
               + column + QStringLiteral("2 WHEN c.Num3<k.Num THEN c.") + column + QStringLiteral("3 END");
    };
    return head + QStringLiteral("SELECT * FROM (")
           + cells.arg(QStringLiteral("CASE WHEN c.Num3>=k.Num THEN EXISTS (SELECT 1 ") + cell
                         + QStringLiteral("r.Num=k.Num) ELSE k.Num IN (c.Num1,c.Num2,c.Num3) END"),
                     atBill(QStringLiteral("Kam")), before(QStringLiteral("Kam")), atBill(QStringLiteral("BtzHelki")),
                     before(QStringLiteral("BtzHelki")))
           + QStringLiteral("LEFT OUTER JOIN (SELECT * FROM ctDivSpLast WHERE Pr=:Pr AND Tpr=:Tpr ORDER BY Sa,Sp OFFSET 0) c "
                            "ON (c.Sa=k.Sa AND c.Sp=k.Sp) ")
           + version + QStringLiteral(" ORDER BY k.Sa,k.Sp OFFSET 0) k ORDER BY k.Sa,k.Sp)");
}

// An amount of one of the item's space rows from the item's price after
// discount and amount rounding, computed once per item in nuk_items (i):
// the very double the amount computed on the row itself gives.
QString cellAmount(const QString &quantity, const QString &price = QStringLiteral("i.nuk_pa"),
                   const QString &rounding = QStringLiteral("i.nuk_ea"))
{
    return ItemAmountOfPriceSql(quantity, QStringLiteral("COALESCE(%1,0)").arg(price), rounding);
}

// The items' prices after discount, here and in the version before
// (nuk_items), and each item's sums over its space rows (nuk_sums, one row
// per item that has space rows): the sums run over the cells and a narrow
// row per item, not over the item's whole row joined to each of its cells
// (0.2 s of the statement's 1.3 s on a contract of 10,000 items in 20
// spaces). Which order the sums add an item's cells in was never fixed: it
// is the order a sort or a hash of the plan leaves them in.
QString billSpaceSums(const QStringList &itemJoins)
{
    QStringList sql{QStringLiteral(",nuk_items AS MATERIALIZED (SELECT a.Sa,")
                        + SqlPriceAfterDiscount(QStringLiteral("a.prc"), QStringLiteral("h"))
                        + QStringLiteral(" AS nuk_pa,h4.Hoz_AlutEigul AS nuk_ea,")
                        + SqlPriceAfterDiscount(QStringLiteral("ap.prc"), QStringLiteral("hp"))
                        + QStringLiteral(" AS nuk_pp,hp4.Hoz_AlutEigul AS nuk_ep,CAST(a.DoSikum as int) AS nuk_ds"),
                    QStringLiteral("FROM ctKK a")};
    sql << kPreviousVersionJoin << itemJoins
        << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num)")
        << QStringLiteral(",nuk_sums AS MATERIALIZED (SELECT k.Sa,SUM(k.Kam) AS Kam,SUM(COALESCE(k.KamM,k.Kam)) AS KamM,SUM(")
               + cellAmount(QStringLiteral("k.Kam")) + QStringLiteral("*i.nuk_ds) AS Shk")
        << QStringLiteral(",SUM(b3.Kam) AS Miztaber,SUM(") + cellAmount(w(QStringLiteral("b3"))) + QStringLiteral(") AS Alut,SUM(")
               + w(QStringLiteral("b3")) + QStringLiteral(") AS Done,SUM(") + w(QStringLiteral("b2"))
               + QStringLiteral(") AS DoneBefore")
        << QStringLiteral(",SUM(") + w(QStringLiteral("b3"), true) + QStringLiteral(") AS DoneOrZero,SUM(")
               + w(QStringLiteral("b2"), true) + QStringLiteral(") AS DoneBeforeOrZero")
        << QStringLiteral(",SUM(") + cellAmount(w(QStringLiteral("b3"), true)) + QStringLiteral(") AS AlutOrZero,SUM(")
               + cellAmount(w(QStringLiteral("b2"), true), QStringLiteral("i.nuk_pp"), QStringLiteral("i.nuk_ep"))
               + QStringLiteral(") AS AlutBeforeOrZero,SUM(b2.Kam) AS MiztaberKodem")
        << QStringLiteral("FROM nuk_cells k INNER JOIN nuk_items i ON (i.Sa=k.Sa)")
        << QStringLiteral("CROSS JOIN LATERAL (SELECT k.b3Kam AS Kam,k.b3BtzHelki AS BtzHelki) b3")
        << QStringLiteral("CROSS JOIN LATERAL (SELECT k.b2Kam AS Kam,k.b2BtzHelki AS BtzHelki) b2")
        << QStringLiteral("GROUP BY k.Sa)");
    return sql.join(QLatin1Char('\n'));
}

// Whether the bill before reported at least half of the version's space
// cells: a contract reported every month, whose cells each have a report
// per bill. A contract reported here and there keeps the one pass, whose
// sort of its few reports per cell costs less than a look-up per cell.
// The reports are counted first and the cells only up to twice as many:
// the answer is the same as with both counted, but a contract reported
// here and there (a twelfth of its 200,000 cells a bill) reads a fraction
// of its cells. cells: the version's space cells where the freeze has just
// written them (-1: not known); the reports are then counted only up to
// half of them, the same answer.
bool reportedEveryMonth(TDatabase *db, const QString &pr, const QString &tpr, int num, qint64 cells)
{
    auto q = NewSpeedQuery(db);
    if (cells >= 0) {
        const qint64 half = (cells + 1) / 2;
        q->SQL << QStringLiteral("SELECT CASE WHEN (SELECT COUNT(*) FROM (SELECT 1 FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr "
                                 "AND Num=:Num-1 LIMIT %1) r)>=%1 THEN 1 ELSE 0 END AS Result")
                      .arg(half);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->Open();
        return q->FieldByName(QStringLiteral("Result")).AsInteger() == 1;
    }
    q->SQL << QStringLiteral("WITH r AS MATERIALIZED (SELECT COUNT(*)*2 AS Twice FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr AND "
                             "Num=:Num-1) SELECT CASE WHEN (SELECT COUNT(*) FROM (SELECT 1 FROM ctKam WHERE Pr=:Pr AND "
                             "Tpr=:Tpr AND Num=:Num LIMIT (SELECT Twice+1 FROM r)) k)<=(SELECT Twice FROM r) THEN 1 "
                             "ELSE 0 END AS Result");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).AsInteger() == 1;
}

void runBound(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    const QString all = sql.join(QLatin1Char('\n'));
    if (all.contains(QLatin1String(":Pr")))
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (all.contains(QLatin1String(":Tpr")))
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (all.contains(QLatin1String(":Num")))
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
}

} // namespace

void TDM::FillBillItemsTemp(int n, bool allItems)
{
    const QString pr = currentPr(), tpr = currentTpr();
    CreateTempTable(DB, QStringLiteral("Contracts_Tmp_HH_SaList"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,") + kBillColumns, QStringLiteral("Pr,Tpr,Sa"));
    const QString head = QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,:Num as Num,s.Teur as LookSug,a.Sa as Sa,"
                                        "a.Teur as Teur,a.Ym as Ym,d.Teur as LookYm,a.Prc as Prc,a.Sug as Sug,")
                         + kMash + QStringLiteral(" as Mash,") + withMash(SqlLookMash()) + QStringLiteral(",a.Rem as Rem,");
    const QString codeParts = QStringLiteral("      ,") + SqlPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(" as Prk,")
                              + SqlTatPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(" as TatPrk,")
                              + SqlMivnePart(QStringLiteral("a.Sa")) + QStringLiteral(" as Mivne");
    const QString langCode = QString::number(LangCode());
    QStringList sql{QStringLiteral("INSERT INTO Contracts_Tmp_HH_SaList (Pr,Tpr,Num,") + kBillInsertColumns};
    // The item's lookups with its discount levels; the discount levels of
    // its previous version apart (its price there).
    QStringList lookups{QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  YmMasad d"), QStringLiteral("ON (a.Ym=d.Ym)"),
                        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctSugSa s"),
                        QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + langCode + QLatin1Char(')'),
                        QStringLiteral("LEFT OUTER JOIN")};
    {
        QStringList mashJoin;
        AddMashJoin(mashJoin);
        for (const QString &line : mashJoin)
            lookups << withMash(line);
    }
    QStringList levels, previousLevels;
    AddDiscountJoins(levels, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    lookups << levels;
    AddDiscountJoins(previousLevels, QStringLiteral("ap"), QStringLiteral("hp"), TLevelCodes::StoredInItem);
    const bool bySpace = IsSpaceContract(n);
    bool keptCells = false;
    if (bySpace) {
        QString flags;
        for (const char *flag : {"DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik"})
            flags += (flags.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("CAST(CAST(a.")
                     + QLatin1String(flag) + QStringLiteral(" AS integer) AS smallint) as ") + QLatin1String(flag);
        sql << head + flags + QStringLiteral(",x.Kam as Kam,x.KamM as KamM,x.Shk as Shk,")
                   + SqlDiscountPct(QStringLiteral("a")) + QStringLiteral(" as AhuzHan")
            << QStringLiteral("      ,x.Miztaber as Miztaber,x.Alut as Alut")
            << QStringLiteral("      ,CASE WHEN x.Miztaber=0 THEN Null WHEN x.Done/x.Miztaber*100=100 THEN Null "
                              "ELSE x.Done/x.Miztaber*100 END as BtzHelki")
            << QStringLiteral("      ,x.DoneOrZero-x.DoneBeforeOrZero as ThisMon")
            << QStringLiteral("      ,CASE WHEN COALESCE(x.Kam,0)=0 THEN Null ELSE x.Done/x.Kam*100 END as Ahuz")
            << codeParts
            << QStringLiteral("      ,x.AlutOrZero-x.AlutBeforeOrZero as AlutThisMon")
            << QStringLiteral("      ,x.MiztaberKodem as MiztaberKodem,CASE WHEN x.MiztaberKodem=0 THEN Null WHEN "
                              "x.DoneBefore/x.MiztaberKodem*100=100 THEN Null ELSE x.DoneBefore/x.MiztaberKodem*100 END "
                              "as BtzHelkiKodem")
            << QStringLiteral("      ,a.TprLeHiyuv as TprLeHiyuv,") + SqlContractCaption() + QStringLiteral(" as TeurTprLeHiyuv")
            // The previous version's prices are in the sums already.
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << lookups
            << QStringLiteral("INNER JOIN nuk_sums x ON (x.Sa=a.Sa)")
            << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num");
        if (!allItems)
            sql << QStringLiteral("AND x.Miztaber Is Not NULL");
        // Written in the items' order, as the grouping by item wrote them:
        // what sums the table next reads its rows in the order they lie.
        sql << QStringLiteral("ORDER BY a.Sa");
        sql.prepend(billSpaceSums(levels + previousLevels));
        keptCells = !(n - 1 <= kReportBillsReadInOnePass || !reportedEveryMonth(DB, pr, tpr, n, frozenSpaceRows(n)));
        sql.prepend(billSpaceCells(!keptCells));
    } else {
        const QString j = allItems ? QStringLiteral("LEFT OUTER JOIN") : QStringLiteral("INNER JOIN");
        sql << head
                   + QStringLiteral("a.DoSikum as DoSikum,a.DoHit as DoHit,a.DoHan as DoHan,a.DoEikavon as DoEikavon,"
                                    "a.DoHaf as DoHaf,a.DoMik as DoMik,a.Kam as Kam,COALESCE(a.KamM,a.Kam) as KamM,")
                   + SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("a.prc")) + QStringLiteral("*CAST(a.DoSikum as int) as Shk,")
                   + SqlDiscountPct(QStringLiteral("a")) + QStringLiteral(" as AhuzHan")
            << QStringLiteral("      ,b3.Kam as Miztaber,") + SqlAmount(w(QStringLiteral("b3")), QStringLiteral("a.prc"))
                   + QStringLiteral(" as Alut,CASE WHEN b3.BtzHelki=100 THEN Null ELSE b3.BtzHelki END as BtzHelki")
            << QStringLiteral("      ,(") + w(QStringLiteral("b3"), true) + QStringLiteral(")-(") + w(QStringLiteral("b2"), true)
                   + QStringLiteral(") as ThisMon")
            << QStringLiteral("      ,CASE WHEN COALESCE(a.Kam,0)=0 THEN Null ELSE ") + w(QStringLiteral("b3"))
                   + QStringLiteral("/a.Kam*100 END as Ahuz")
            << codeParts
            << QStringLiteral("      ,") + SqlAmount(w(QStringLiteral("b3"), true), QStringLiteral("a.prc")) + QStringLiteral("-")
                   + SqlAmount(w(QStringLiteral("b2"), true), QStringLiteral("ap.prc"), QStringLiteral("hp"))
                   + QStringLiteral(" as AlutThisMon")
            << QStringLiteral("      ,b2.Kam as MiztaberKodem,CASE WHEN b2.BtzHelki=100 THEN Null ELSE b2.BtzHelki END "
                              "as BtzHelkiKodem")
            << QStringLiteral("      ,a.TprLeHiyuv as TprLeHiyuv,") + SqlContractCaption() + QStringLiteral(" as TeurTprLeHiyuv")
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << kPreviousVersionJoin
            << ReportsInForceJoin(j, billItemReport(QStringLiteral("b3"), QStringLiteral("<=:Num")), QStringLiteral("b2"))
            << lookups << previousLevels << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num")
            << QStringLiteral("ORDER BY a.Sa");
    }
    if (keptCells) {
        const KeptCellsPlan plan(RequireConnection(DB));
        runBound(DB, sql, pr, tpr, n);
    } else {
        runBound(DB, sql, pr, tpr, n);
    }
    // Items charged to another contract take that contract's resource.
    SetMashFromChargedContract(DB, QStringLiteral("#Contracts_Tmp_HH_SaList"), pr);
    // The bill engine joins and sums the table next.
    ExecSql(DB, QStringLiteral("ANALYZE Contracts_Tmp_HH_SaList"));
}

void TDM::FillBillSpacesTemp(int n)
{
    const QString pr = currentPr(), tpr = currentTpr();
    CreateTempTable(DB, QStringLiteral("Contracts_Tmp_HH_Sp"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sp varchar(10),") + kBillColumns,
                    QStringLiteral("Pr,Tpr,Sp,Sa"));
    QStringList sql{
        QStringLiteral("INSERT INTO Contracts_Tmp_HH_Sp (Pr,Tpr,Num,Sp,") + kBillInsertColumns,
        QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,:Num as Num,k.Sp,s.Teur as LookSug,a.Sa as Sa,a.Teur as Teur,"
                       "a.Ym as Ym,d.Teur as LookYm,a.Prc as Prc,a.Sug as Sug,")
            + kMash + QStringLiteral(" as Mash,") + withMash(SqlLookMash())
            + QStringLiteral(",a.Rem as Rem,a.DoSikum as DoSikum,a.DoHit as DoHit,a.DoHan as DoHan,"
                             "a.DoEikavon as DoEikavon,a.DoHaf as DoHaf,a.DoMik as DoMik,k.Kam as Kam,"
                             "COALESCE(k.KamM,k.Kam) as KamM,")
            + SqlAmount(QStringLiteral("k.Kam"), QStringLiteral("a.prc")) + QStringLiteral("*CAST(a.DoSikum as int) as Shk,")
            + SqlDiscountPct(QStringLiteral("a")) + QStringLiteral(" as AhuzHan"),
        QStringLiteral("      ,b3.Kam as Miztaber,") + SqlAmount(w(QStringLiteral("b3")), QStringLiteral("a.prc"))
            + QStringLiteral(" as Alut"),
        QStringLiteral("      ,CASE WHEN b3.Kam=0 THEN Null WHEN ") + w(QStringLiteral("b3"))
            + QStringLiteral("/b3.Kam*100=100 THEN Null ELSE ") + w(QStringLiteral("b3"))
            + QStringLiteral("/b3.Kam*100 END as BtzHelki"),
        QStringLiteral("      ,") + w(QStringLiteral("b3"), true) + QStringLiteral("-(") + w(QStringLiteral("b2"), true)
            + QStringLiteral(") as ThisMon"),
        QStringLiteral("      ,CASE WHEN COALESCE(k.Kam,0)=0 THEN Null ELSE ") + w(QStringLiteral("b3"))
            + QStringLiteral("/k.Kam*100 END as Ahuz"),
        QStringLiteral("      ,") + SqlPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(" as Prk,")
            + SqlTatPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(" as TatPrk,") + SqlMivnePart(QStringLiteral("a.Sa"))
            + QStringLiteral(" as Mivne"),
        QStringLiteral("      ,") + SqlAmount(w(QStringLiteral("b3"), true), QStringLiteral("a.prc")) + QStringLiteral("-(")
            + SqlAmount(w(QStringLiteral("b2"), true), QStringLiteral("ap.prc"), QStringLiteral("hp"))
            + QStringLiteral(") as AlutThisMon"),
        QStringLiteral("      ,b2.Kam as MiztaberKodem,CASE WHEN b2.BtzHelki=100 THEN Null ELSE b2.BtzHelki END as "
                       "BtzHelkiKodem"),
        QStringLiteral("      ,a.TprLeHiyuv as TprLeHiyuv,") + SqlContractCaption() + QStringLiteral(" as TeurTprLeHiyuv"),
        QStringLiteral("FROM"), QStringLiteral("   ctKK a")};
    sql << kPreviousVersionJoin;
    sql << SpacesWithReportsJoin(QStringLiteral("k"), QStringLiteral("a.Num"),
                                 billSpaceReport(QStringLiteral("b3"), QStringLiteral("<=:Num")), QStringLiteral("b2"))
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)")
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctSugSa s")
        << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode()) + QLatin1Char(')')
        << QStringLiteral("LEFT OUTER JOIN");
    QStringList mashJoin;
    AddMashJoin(mashJoin);
    for (const QString &line : mashJoin)
        sql << withMash(line);
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    AddDiscountJoins(sql, QStringLiteral("ap"), QStringLiteral("hp"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num");
    runBound(DB, sql, pr, tpr, n);
}

void TDM::FillHiyuvKablanimTemps(const QString &pr, const QString &tpr)
{
    // The description as wide as the items' own (unbounded when they are).
    auto len = NewSpeedQuery(DB);
    len->SQL << QStringLiteral("SELECT character_maximum_length AS Result FROM information_schema.columns "
                               "WHERE table_schema=current_schema() AND lower(table_name)='ctkk' AND "
                               "lower(column_name)='teur'");
    len->Open();
    const qint64 teurLen = len->Eof() ? 0 : len->FieldByName(QStringLiteral("Result")).AsInteger();
    const QString teurType = teurLen > 0 ? QStringLiteral("varchar(") + QString::number(teurLen) + QLatin1Char(')')
                                         : QStringLiteral("text");
    const QString keys = QStringLiteral("Pr,Tpr,Num,Sa");
    CreateTempTable(DB, QStringLiteral("HiyuvKablanim_2"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sa varchar(15),TprLeHiyuv varchar(10),"
                                   "Mash varchar(6)"),
                    keys);
    CreateTempTable(DB, QStringLiteral("HiyuvKablanim_1"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sa varchar(15),Kam float,"
                                   "TprLeHiyuv varchar(10),Mash varchar(6)"),
                    keys);
    CreateTempTable(DB, QStringLiteral("HiyuvKablanim_0"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sa varchar(15),Teur ") + teurType
                        + QStringLiteral(",TeurYm varchar(15),Kam float,Prc float,Tot float,WorkMon timestamp(3),"
                                         "KblName varchar(50),TprLeHiyuv varchar(10),Mash varchar(6)"),
                    keys);
    // The charged items at the version of their contract's last bill.
    runBound(DB,
             {QStringLiteral("INSERT INTO HiyuvKablanim_2 (Pr,Tpr,Num,Sa,TprLeHiyuv,Mash)"),
              QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,a.Sa,a.TprLeHiyuv,") + kMash + QStringLiteral(" FROM"),
              QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN"),
              QStringLiteral("   (SELECT Pr,Tpr,MAX(NUM) as Num FROM ctHH GROUP BY Pr,Tpr) b"),
              QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
              tpr.isEmpty() ? QStringLiteral("WHERE a.TprLeHiyuv IS NOT NULL")
                            : QStringLiteral("WHERE a.Pr=:Pr AND a.TprLeHiyuv=:Tpr")},
             pr, tpr, 0);
    // Their executed weighted quantity to date, from reports of bills that
    // exist; a missing resource falls back to the contract's.
    runBound(DB,
             {QStringLiteral("INSERT INTO HiyuvKablanim_1 (Pr,Tpr,Num,Sa,Kam,TprLeHiyuv,Mash)"),
              QStringLiteral("SELECT k.Pr,k.Tpr,k.Num,k.Sa,SUM(") + w(QStringLiteral("b2"), true) + QLatin1Char('+')
                  + w(QStringLiteral("b2_sp"), true) + QStringLiteral(") as Btz,MAX(k.TprLeHiyuv) as TprLeHiyuv"),
              QStringLiteral("       ,MAX(COALESCE(k.Mash,t.Mash))"), QStringLiteral("FROM"), QStringLiteral("   Tpr t"),
              QStringLiteral("INNER JOIN"), QStringLiteral("   HiyuvKablanim_2 k"),
              QStringLiteral("ON (t.Pr=k.Pr AND t.Tpr=k.Tpr AND t.Num=k.Num)"), QStringLiteral("LEFT OUTER JOIN"),
              QStringLiteral("   (SELECT a.Pr,a.Tpr,a.Sa,MAX(a.Num) as Num FROM HiyuvKablanim_2 h INNER JOIN ctDiv a ON "
                             "(a.Pr=h.Pr AND a.Tpr=h.Tpr AND a.Sa=h.Sa) INNER JOIN ctHH b ON (a.Pr=b.Pr AND "
                             "a.Tpr=b.Tpr AND a.Num=b.Num) GROUP BY a.Pr,a.Tpr,a.Sa) b "),
              QStringLiteral("ON (t.IsSp=0 AND t.Pr=b.Pr AND t.Tpr=b.Tpr AND k.Sa=b.Sa)"), QStringLiteral("LEFT OUTER JOIN"),
              QStringLiteral("   ctDiv b2"),
              QStringLiteral("ON (t.IsSp=0 AND t.Pr=b2.Pr AND t.Tpr=b2.Tpr AND k.Sa=b2.Sa AND b.Num=b2.Num)"),
              QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("   ctKam k_sp"),
              QStringLiteral("ON (t.IsSp=1 AND k_sp.Pr=t.Pr AND k_sp.Tpr=t.Tpr AND k_sp.Num=t.Num AND k_sp.Sa=k.Sa AND "
                             "k_sp.Num=k.Num)"),
              QStringLiteral("LEFT OUTER JOIN"),
              QStringLiteral("   (SELECT a.Pr,a.Tpr,a.Sa,a.Sp,MAX(a.Num) as Num FROM HiyuvKablanim_2 h INNER JOIN "
                             "ctDivSp a ON (a.Pr=h.Pr AND a.Tpr=h.Tpr AND a.Sa=h.Sa) INNER JOIN ctHH b ON "
                             "(a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) GROUP BY a.Pr,a.Tpr,a.Sa,a.Sp) b_sp"),
              QStringLiteral("ON (t.IsSp=1 AND t.Pr=b_sp.Pr AND t.Tpr=b_sp.Tpr AND k.Sa=b_sp.Sa AND k_sp.Sp=b_sp.Sp)"),
              QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("   ctDivSp b2_sp"),
              QStringLiteral("ON (t.IsSp=1 AND t.Pr=b2_sp.Pr AND t.Tpr=b2_sp.Tpr AND k.Sa=b2_sp.Sa AND "
                             "k_sp.Sp=b2_sp.Sp AND b_sp.Num=b2_sp.Num)"),
              QStringLiteral("GROUP BY k.Pr,k.Tpr,k.Num,k.Sa")},
             pr, tpr, 0);
    // Priced with the customer's charge factor (none: 1).
    QStringList priced{
        QStringLiteral("INSERT INTO HiyuvKablanim_0 (Pr,Tpr,Num,Sa,Teur,TeurYm,Kam,Prc,Tot,WorkMon,KblName,TprLeHiyuv,Mash)"),
        QStringLiteral("SELECT  a.Pr,a.Tpr,a.Num,a.Sa,b.Teur,y.Teur,a.Kam, ") + SqlPriceAfterDiscount(QStringLiteral("b.Prc"))
            + QStringLiteral("*COALESCE(s.HiyuvKblFac2,1), ") + SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("b.prc"))
            + QStringLiteral("*COALESCE(s.HiyuvKblFac2,1),c.WorkMon,d.Hoz_KblName,a.TprLeHiyuv"),
        QStringLiteral("        ,a.Mash"), QStringLiteral("FROM"), QStringLiteral("  HiyuvKablanim_1 a"),
        QStringLiteral("INNER JOIN"), QStringLiteral("  ctKK b"),
        QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)"), QStringLiteral("INNER JOIN"),
        QStringLiteral("  ctHH c"), QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=c.Num)"),
        QStringLiteral("INNER JOIN"), QStringLiteral("  Tpr d"), QStringLiteral("ON (a.Pr=d.Pr AND a.Tpr=d.Tpr AND a.Num=d.Num)"),
        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  YmMasad y"), QStringLiteral("ON (b.Ym=y.Ym)"),
        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  (SELECT * FROM Setup ORDER BY Num LIMIT 1) s"),
        QStringLiteral("ON (1=1)")};
    AddLevelJoins(priced, QStringLiteral("b"));
    runBound(DB, priced, pr, tpr, 0);
}

// The option between the deductions flag and the control-quantities flag
// comes with the callers' signature; neither figure depends on it (the
// eligible amount always takes the advances' share and the deductions off).
void TDM::GetNotarForHit(const QString &pr, const QString &tpr, double &notar, double &tot, bool netOfDeductions,
                         bool /*withOption*/, bool keepControlQuantities, int n)
{
    TSpQuantityOptions o;
    o.pr = pr;
    o.tpr = tpr;
    o.filterTpr = true;
    o.version = n;
    o.workMonth = BillNumberAsWorkMonth(n);
    o.withDiscountedPrice = true;
    o.withResource = true;
    o.withAdditions = true;
    BuildSaQuantityTableDefault(DB, QStringLiteral("TmpFncGetNotarForHit"), QStringLiteral("TmpFncGetNotarForHit0"), o);
    if (!keepControlQuantities)
        ExecSql(DB, QStringLiteral("UPDATE TmpFncGetNotarForHit SET KamTkz=KamHoz"));

    const QString deductions = QStringLiteral("   (SELECT Pr,Tpr,Num,SUM(Ahuz) as Ahuz FROM cthafhatot GROUP BY Pr,Tpr,Num) b");
    const QString deductionsOn = QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Num=:Num)");
    const auto select = [&](const QStringList &sql, const char *column) {
        auto q = NewSpeedQuery(DB);
        q->SQL = sql;
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(n);
        if (sql.join(QLatin1Char('\n')).contains(QLatin1String(":Pr"))) {
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        }
        q->Open();
        return q->Eof() ? 0.0 : q->FieldByName(QLatin1String(column)).AsFloat();
    };
    tot = select({netOfDeductions ? QStringLiteral("SELECT SUM(a.KamTkz*a.PrcAfterHan*(100-CASE WHEN a.DoHaf=1 THEN "
                                                   "COALESCE(b.Ahuz,0) ELSE 0 END)/100) as Tot FROM")
                                  : QStringLiteral("SELECT SUM(a.KamTkz*a.PrcAfterHan) as Tot FROM"),
                  QStringLiteral("   TmpFncGetNotarForHit a"), QStringLiteral("LEFT OUTER JOIN"), deductions, deductionsOn},
                 "Tot");

    // The eligible amount: the index-linked items, less the advances' share
    // that falls on index-linked items carrying advances, less their
    // deductions; the remainder is that less what the bill escalated already.
    const QString h = QStringLiteral("CASE WHEN a.DoHit=1 THEN a.KamTkz*a.PrcAfterHan ELSE 0 END");
    const QString m = QStringLiteral("SUM(CASE WHEN a.DoMik=1 THEN a.KamTkz*a.PrcAfterHan ELSE 0 END)");
    const QString mh = QStringLiteral("SUM(CASE WHEN a.DoHit=1 AND a.DoMik=1 THEN a.KamTkz*a.PrcAfterHan ELSE 0 END)");
    const QString adv = QStringLiteral("CASE WHEN COALESCE(") + m + QStringLiteral(",0)=0 THEN 0 ELSE MAX(COALESCE(mik.TotMik,0))/")
                        + m + QStringLiteral("*") + mh + QStringLiteral(" END");
    const QString ded = QStringLiteral("SUM(CASE WHEN a.DoHaf=1 THEN ") + h + QStringLiteral("*COALESCE(b.Ahuz,0)/100 ELSE 0 END)");
    const QString f = QStringLiteral("MAX(COALESCE(h.ForHit,0))");
    const QString e = QStringLiteral("SUM(") + h + QStringLiteral(")-(") + adv + QStringLiteral(")-0-(") + ded + QLatin1Char(')');
    notar = select({QStringLiteral("SELECT ((") + e + QStringLiteral(")-(") + f + QStringLiteral(")) as Tot,") + e
                        + QStringLiteral(" as Hit2,") + f + QStringLiteral(" as Hit1,SUM(a.KamTkz*a.PrcAfterHan) as Tkz FROM"),
                    QStringLiteral("   TmpFncGetNotarForHit a"), QStringLiteral("LEFT OUTER JOIN"), deductions,
                    deductionsOn, QStringLiteral("INNER JOIN"), QStringLiteral("   Tpr c"),
                    QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND c.Num=:Num)"), QStringLiteral("LEFT OUTER JOIN"),
                    QStringLiteral("   ctHH h"), QStringLiteral("ON (a.Pr=h.Pr AND a.Tpr=h.Tpr AND h.Num=:Num)"),
                    QStringLiteral("LEFT OUTER JOIN"),
                    QStringLiteral("   (SELECT Pr,Tpr,Num,SUM(TotBasis) as TotMik FROM ctMikdamot GROUP BY Pr,Tpr,Num) mik"),
                    QStringLiteral("ON (mik.Pr=c.Pr AND mik.Tpr=c.Tpr AND mik.Num=:Num)"),
                    QStringLiteral("WHERE a.Pr=:Pr AND c.Tpr=:Tpr")},
                   "Tot");
}

QString TDM::SqlFinalBillSuffix(const QString &firstFinalBill, const QString &bill)
{
    return QStringLiteral("CAST(CASE WHEN (") + firstFinalBill + QStringLiteral(") IS NULL THEN NULL WHEN (") + bill
           + QStringLiteral(")<=(") + firstFinalBill + QStringLiteral(") THEN '+' ELSE '+'||CAST((") + bill
           + QStringLiteral(")-(") + firstFinalBill + QStringLiteral(") AS varchar(9)) END AS varchar(10))");
}

void TDM::FinalBillSuffix(const QString &pr, const QString &tpr, int num, QString &text) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT ")
                  + SqlFinalBillSuffix(QStringLiteral("SELECT Num FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Sofi=1 "
                                                      "ORDER BY Num LIMIT 1"),
                                       QStringLiteral(":Num"))
                  + QStringLiteral(" AS Result");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    text = q->Eof() ? QString() : q->FieldByName(QStringLiteral("Result")).AsString();
}

void TDM::Tb_HHFWBeforeInsert(TDataSet &)
{
    if (UserCannotCreateBills()) {
        m_ui.ShowMessage(QStringLiteral("אין לך הרשאה להפיק חשבון חדש"));
        throw NukAbort();
    }
    const TField *pr = Tb_Pr->Active() && !Tb_Pr->IsEmpty() ? Tb_Pr->FindField(QStringLiteral("Pr")) : nullptr;
    const QVariant locked = GetPrValue(DB, QStringLiteral("NaulLeHithashbenut"), pr ? pr->AsString() : currentPr());
    if (!locked.isNull() && locked.toBool()) {
        m_ui.ShowMessage(QStringLiteral("הפרויקט נעול להתחשבנות."));
        throw NukAbort();
    }
}
