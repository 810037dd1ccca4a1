// TDM: each contract's updated total split by resource and space (Tpr_Mash,
// Tpr_Mash_Sp) with the amounts still to be executed, to be index-linked and
// subject to advance return, written back into the contract row; the
// project-wide rebuild; and the developer-system mode's wording and joins of
// resources as budget clauses.
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "QuantityTableReuse.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/RunLock.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <map>
#include <tuple>

namespace {

const QString kLockName = QStringLiteral("UpdateTotHozMeudkan");

// One statement (or several) with the contract's key bound.
void run(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr,
         const std::function<void(TSpeedQuery &)> &bind = {})
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (!tpr.isNull())
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (bind)
        bind(*q);
    q->ExecSQL();
}

// The resource amounts of each contract's last reported bill up to the work
// month, split over the spaces in proportion to the executed amount per
// space: the rows that the project rebuild writes anew. Columns Pr, Tpr,
// Num, Sp, Mash and the split amounts.
QStringList lastBillSplitSelect()
{
    return {QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,d.Sp,a.Mash,a.Tot*d.Tot/c.Tot AS Tot,"
                           "a.TotTashVal*d.Tot/c.Tot AS TotTashVal,a.Eikavon*d.Tot/c.Tot AS Eikavon,"
                           "a.Mik*d.Tot/c.Tot AS Mik,a.Haf*d.Tot/c.Tot AS Haf,a.Hit*d.Tot/c.Tot AS Hit FROM"),
            QStringLiteral("   ctHH_Mash a"),
            QStringLiteral("INNER JOIN"),
            QStringLiteral("   (SELECT a.Pr,a.Tpr,MAX(a.Num) AS Num FROM ctDiv a INNER JOIN ctHH b ON (a.Pr=b.Pr AND "
                           "a.Tpr=b.Tpr AND a.Num=b.Num) WHERE b.Pr=:Pr AND b.WorkMon<=:WorkMon GROUP BY a.Pr,a.Tpr) b"),
            QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
            QStringLiteral("INNER JOIN"),
            QStringLiteral("   Tmp_ctHH_Mash c"),
            QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Mash=c.Mash)"),
            QStringLiteral("INNER JOIN"),
            QStringLiteral("   Tmp_ctHH_Mash_Sp d"),
            QStringLiteral("ON (a.Pr=d.Pr AND a.Tpr=d.Tpr AND a.Mash=d.Mash)"),
            QStringLiteral("WHERE a.Pr=:Pr AND c.Tot<>0")};
}

// The contract's sums by space and resource as last computed, in the order
// they came (Ord), each with the escalated amount still due taken off as it
// stood then. A bill production computes them before its calculation and
// again after it, from the same per-space quantities: only that amount
// changes in between (the calculation rewrites the bill's own escalation by
// space and resource).
const QString kSpaceSums = QStringLiteral("TmpTprMashSpSums");

// What the kept sums were computed from, per connection and contract, and
// the kept table's own state right after.
std::map<std::tuple<TDatabase *, QString, QString>, std::pair<QString, QString>> &keptSpaceSums()
{
    static std::map<std::tuple<TDatabase *, QString, QString>, std::pair<QString, QString>> kept;
    return kept;
}

// The other rows the sums read besides the quantities: the contract's
// deductions and advances (each row by where it lies and who wrote it: a
// row written since is a new row version) and whether the contract row is
// there. Empty when the quantities table cannot be told.
QString spaceSumsInputs(TDatabase *db, const QString &quantities, const QString &pr, const QString &tpr)
{
    const QString table = TQuantityTableReuse::TableState(db, quantities);
    if (table.isEmpty())
        return QString();
    auto q = NewSpeedQuery(db);
    const QString rows = QStringLiteral("(SELECT count(*)||':'||COALESCE(string_agg(ctid::text||'.'||xmin::text,',' ORDER BY "
                                        "ctid),'') FROM %1 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0)");
    q->SQL << QStringLiteral("SELECT concat_ws('/',") + rows.arg(QStringLiteral("cthafhatot")) + QLatin1Char(',')
                  + rows.arg(QStringLiteral("ctMikdamot"))
                  + QStringLiteral(",(SELECT count(*) FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0)) AS Result");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    return table + QLatin1Char('#') + q->FieldByName(QStringLiteral("Result")).AsString();
}

} // namespace

void TDM::UpdateTotHozMeudkan()
{
    const QString pr = CurrentText(Tb_Tpr, "Pr");
    const QString tpr = CurrentText(Tb_Tpr, "Tpr");
    if (m_ui.ReadOnlySystem() || DB->ReadOnly || tpr.isEmpty())
        return;
    ContractsChanged = true;
    if (IsFrameworkContract(pr, tpr)) {
        RebuildFrameworkBills();
        TotalsStale = false;
        return;
    }

    DbTransaction transaction(RequireConnection(DB));
    SuspendIfRunning(DB, pr, tpr, kLockName);
    const int lastBill = LastBillNum();
    // A bill production asks for these totals before and after its
    // calculation, which writes none of the quantities: the table of the
    // first run serves the second.
    // A calculation that ran without them has the same rows in its table
    // by space when it froze the live rows as its version.
    const QString built = QStringLiteral("TmpUpdateTotHozMeudkan");
    QString quantities = built;
    const bool reused = TQuantityTableReuse::StillCurrent(DB, built, pr, tpr);
    if (!reused) {
        quantities = TQuantityTableReuse::LiveTableFromVersion(DB, QStringLiteral("ctHH_AllKam_Table"), pr, tpr);
        if (quantities.isEmpty()) {
            quantities = built;
            TQuantityTableReuse::Building(DB, built, pr, tpr);
            FillItemQuantitiesTemp(built, true, QString(), false, false, true, true, true, QDateTime(), false);
        }
    }

    run(DB, {QStringLiteral("DELETE FROM Tpr_Mash_Sp"), QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr")}, pr, tpr);

    // B: the linked amount of an item; C: the advances' share of the linked
    // advance-return items; E: the deductions on linked items; F: what is
    // subject to indexation, net of advances and deductions.
    const QString forMikTot = QStringLiteral("MAX(ForMik.Tot)");
    const QString b = QStringLiteral("CASE WHEN a.DoHit=1 THEN a.KamTkz*a.PrcAfterHan ELSE 0 END");
    // Every sum over the quantities adds its terms in a fixed order: the
    // table's rows lie in the order its plan wrote them.
    const auto sum = [](const QString &expression) { return SqlSumInFixedOrder(expression); };
    const QString c = QStringLiteral("CASE WHEN COALESCE(") + forMikTot
                      + QStringLiteral(",0)=0 THEN 0 ELSE MAX(COALESCE(mik.TotMik,0))/") + forMikTot + QLatin1Char('*')
                      + sum(QStringLiteral("CASE WHEN a.DoHit=1 AND a.DoMik=1 THEN a.KamTkz*a.PrcAfterHan ELSE 0 END"))
                      + QStringLiteral(" END");
    const QString e = sum(QStringLiteral("CASE WHEN a.DoHaf=1 THEN ") + b
                          + QStringLiteral("*COALESCE(b.Ahuz,0)/100 ELSE 0 END"));
    const QString f = sum(b) + QLatin1Char('-') + c + QStringLiteral("-0-") + e;
    // The sums are computed again only when what they read has changed
    // since they were kept; else the amount still due is taken off anew.
    const QString columns = QStringLiteral("Pr,Tpr,Sp,Mash,Tkz,Notar,RegilimOnly,TotHaf,TotLeHitNoteret,ForMik,ForHit2");
    const QString inputs = spaceSumsInputs(DB, quantities, pr, tpr);
    auto &kept = keptSpaceSums()[{DB, pr, tpr}];
    const bool sameSums = !inputs.isEmpty() && kept.first == inputs && !kept.second.isEmpty()
                          && kept.second == TQuantityTableReuse::TableState(DB, kSpaceSums);
    if (!sameSums) {
        kept = {};
        CreateTempTable(DB, kSpaceSums,
                        QStringLiteral("Pr text,Tpr text,Sp text,Mash text,Tkz float,Notar float,RegilimOnly float,"
                                       "TotHaf float,TotLeHitNoteret float,ForMik float,ForHit2 float,"
                                       "Ord integer GENERATED ALWAYS AS IDENTITY NOT NULL"),
                        QString());
        run(DB,
            {QStringLiteral("INSERT INTO ") + kSpaceSums + QStringLiteral(" (") + columns + QLatin1Char(')'),
             QStringLiteral("SELECT a.Pr,a.Tpr,a.Sp,COALESCE(a.Mash,'*')"),
             QStringLiteral("      ,") + sum(QStringLiteral("KamTkz*PrcAfterHan")) + QStringLiteral(" AS Tkz"),
             QStringLiteral("      ,") + sum(QStringLiteral("(COALESCE(KamTkz,0)-COALESCE(a.KamBtz*BtzHelki/100,0))*PrcAfterHan"))
                 + QStringLiteral(" AS Notar"),
             QStringLiteral("      ,") + sum(QStringLiteral("CASE WHEN a.Sug=1 THEN a.KamHoz ELSE NULL END*a.PrcAfterHan"))
                 + QStringLiteral(" AS RegilimOnly"),
             QStringLiteral("      ,") + sum(QStringLiteral("CASE WHEN a.DoHaf=1 THEN a.KamTkz ELSE NULL END*a.PrcAfterHan* b.Ahuz /100"))
                 + QStringLiteral(" AS TotHaf"),
             QStringLiteral("      ,((") + f + QStringLiteral(")-(MAX(COALESCE(h.ForHit,0))))  AS TotLeHitNoteret"),
             QStringLiteral("      ,") + sum(QStringLiteral("CASE WHEN a.DoMik=1 THEN a.KamTkz*a.PrcAfterHan ELSE NULL END"))
                 + QStringLiteral(" AS ForMik"),
             QStringLiteral("      ,") + f + QStringLiteral(" AS ForHit2"),
             QStringLiteral("FROM"),
             QStringLiteral("   ") + quantities + QStringLiteral(" a"),
             QStringLiteral("LEFT OUTER JOIN"),
             QStringLiteral("   (SELECT Pr,Tpr,Num,SUM(Ahuz) AS Ahuz FROM cthafhatot GROUP BY Pr,Tpr,Num) b"),
             QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Num=0)"),
             QStringLiteral("INNER JOIN"),
             QStringLiteral("   Tpr c"),
             QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND c.Num=0)"),
             QStringLiteral("LEFT OUTER JOIN"),
             QStringLiteral("   (SELECT Pr,Tpr,") + sum(QStringLiteral("KamTkz*PrcAfterHan")) + QStringLiteral(" AS Tot FROM ")
                 + quantities
                 + QStringLiteral(" WHERE DoMik=1 GROUP BY Pr,Tpr) ForMik"),
             QStringLiteral("ON (c.Pr=ForMik.Pr AND c.Tpr=ForMik.Tpr)"),
             QStringLiteral("LEFT OUTER JOIN"),
             QStringLiteral("   ctHH_Mash_Sp h"),
             QStringLiteral("ON (a.Pr=h.Pr AND a.Tpr=h.Tpr AND a.Sp=h.Sp AND COALESCE(a.Mash,'*')=h.Mash AND h.Num=")
                 + QString::number(lastBill) + QStringLiteral(")"),
             QStringLiteral("LEFT OUTER JOIN"),
             QStringLiteral("   (SELECT Pr,Tpr,Num,SUM(TotBasis) AS TotMik FROM ctMikdamot GROUP BY Pr,Tpr,Num) mik"),
             QStringLiteral("ON (mik.Pr=c.Pr AND mik.Tpr=c.Tpr AND mik.Num=0)"),
             QStringLiteral("WHERE a.Pr=:Pr AND c.Tpr=:Tpr"),
             QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sp,COALESCE(a.Mash,'*')")},
            pr, tpr);
        if (!inputs.isEmpty())
            kept = {inputs, TQuantityTableReuse::TableState(DB, kSpaceSums)};
    }
    // The rows go in as they were computed, in that order. Kept sums take
    // the amount still due off the subject amount as the sums above do:
    // the bill's row of the same space and resource, or nothing.
    const QString stillDue =
        sameSums ? QStringLiteral("(s.ForHit2)-(COALESCE(h.ForHit,0))") : QStringLiteral("s.TotLeHitNoteret");
    QStringList copy{QStringLiteral("INSERT INTO Tpr_Mash_Sp (") + columns + QLatin1Char(')'),
                     QStringLiteral("SELECT s.Pr,s.Tpr,s.Sp,s.Mash,s.Tkz,s.Notar,s.RegilimOnly,s.TotHaf,") + stillDue
                         + QStringLiteral(",s.ForMik,s.ForHit2"),
                     QStringLiteral("FROM ") + kSpaceSums + QStringLiteral(" s")};
    if (sameSums)
        copy << QStringLiteral("LEFT OUTER JOIN ctHH_Mash_Sp h ON (s.Pr=h.Pr AND s.Tpr=h.Tpr AND s.Sp=h.Sp AND "
                               "s.Mash=h.Mash AND h.Num=")
                    + QString::number(lastBill) + QLatin1Char(')');
    copy << QStringLiteral("ORDER BY s.Ord");
    run(DB, copy, pr, tpr);

    run(DB,
        {QStringLiteral("UPDATE Tpr_Mash_Sp SET HitAdKo=x.Hit"), QStringLiteral("FROM ctHH_Mash_Sp x"),
         QStringLiteral("WHERE Tpr_Mash_Sp.Pr=x.Pr AND Tpr_Mash_Sp.Tpr=x.Tpr AND Tpr_Mash_Sp.Mash=x.Mash AND "
                        "Tpr_Mash_Sp.Sp=x.Sp"),
         QStringLiteral("  AND x.Pr=:Pr AND x.Tpr=:Tpr AND x.Num=:Num")},
        pr, tpr, [lastBill](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Num")).SetAsInteger(lastBill); });

    // The resources' and the contract's totals add the space rows in a
    // fixed order too.
    QStringList spaceRowSumList;
    for (const char *column : {"Tkz", "Notar", "RegilimOnly", "TotHaf", "TotLeHitNoteret", "HitAdKo", "ForMik", "ForHit2"})
        spaceRowSumList << sum(QLatin1String(column)) + QStringLiteral(" AS ") + QLatin1String(column);
    const QString spaceRowSums = spaceRowSumList.join(QLatin1Char(','));
    run(DB,
        {QStringLiteral("DELETE FROM Tpr_Mash"), QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr;"),
         QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar,RegilimOnly,TotHaf,TotLeHitNoteret,HitAdKo,ForMik,"
                        "ForHit2)"),
         QStringLiteral("SELECT Pr,Tpr,Mash,") + spaceRowSums + QStringLiteral(" FROM Tpr_Mash_Sp"),
         QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr"), QStringLiteral("GROUP BY Pr,Tpr,Mash")},
        pr, tpr);

    {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT * FROM Tpr_Mash") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->Open();
        // A contract without items still has its one resource row.
        if (q->Eof()) {
            QString mash = CurrentText(Tb_Tpr, "Mash");
            if (mash.isEmpty())
                mash = QStringLiteral("*");
            run(DB, {QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash)"), QStringLiteral("VALUES (:Pr,:Tpr,:Mash)")},
                pr, tpr, [&mash](TSpeedQuery &c) { c.ParamByName(QStringLiteral("Mash")).SetAsString(mash); });
        }
    }

    {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT Pr,Tpr,") + spaceRowSums + QStringLiteral(" FROM Tpr_Mash_Sp")
               << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr") << QStringLiteral("GROUP BY Pr,Tpr");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->Open();
        // The five totals alone are written, by key: posting the whole cached
        // row would put back its other columns as they were read, over what
        // other users (or this session's own statements) wrote since.
        if (!Tb_Tpr->ReadOnlySet()) {
            const std::pair<const char *, const char *> columns[] = {{"Tkz", "Tkz"},
                                                                     {"TkzNotar", "Notar"},
                                                                     {"TkzRegilimOnly", "RegilimOnly"},
                                                                     {"ForMik", "ForMik"},
                                                                     {"ForHit2", "ForHit2"}};
            // Null sums (no item rows) are written as 0.
            run(DB,
                {QStringLiteral("UPDATE Tpr SET Tkz=:Tkz,TkzNotar=:Notar,TkzRegilimOnly=:RegilimOnly,ForMik=:ForMik,"
                                "ForHit2=:ForHit2"),
                 QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")},
                pr, tpr, [&](TSpeedQuery &c) {
                    for (const auto &[target, source] : columns)
                        c.ParamByName(QLatin1String(source)).SetAsFloat(q->FieldByName(QLatin1String(source)).AsFloat());
                });
            // The contract's row shows the new totals, as stored: the header's
            // next save matches them (in its edit buffer too while it is being
            // edited).
            const bool sameRow = Tb_Tpr->Active() && !Tb_Tpr->IsEmpty()
                                 && CurrentText(Tb_Tpr, "Pr") == pr && CurrentText(Tb_Tpr, "Tpr") == tpr;
            if (sameRow) {
                std::vector<std::pair<int, QVariant>> stored;
                for (const auto &[target, source] : columns) {
                    const TField &f = Tb_Tpr->FieldByName(QLatin1String(target));
                    stored.emplace_back(f.Index(), f.Convert(q->FieldByName(QLatin1String(source)).AsFloat()));
                }
                Tb_Tpr->StoreReadValues(stored);
            }
        }
    }

    // A table read again keeps the mark of its build: a change since then
    // still tells.
    if (quantities == built && !reused)
        TQuantityTableReuse::Built(DB, built, pr, tpr);
    EndFncRunning(DB, pr, tpr, kLockName);
    transaction.commit();
    TotalsStale = false;
}

void TDM::UpdateProjectTotalsByResource(const QString &pr, const QDateTime &workMonth)
{
    // One transaction: a failure half way would leave resource totals and
    // bill splits that no longer match.
    DbTransaction transaction(RequireConnection(DB));
    TSpQuantityOptions options;
    options.pr = pr;
    options.onePr = true;
    options.withResource = true;
    options.withDiscountedPrice = true;
    options.withAdditions = true;
    options.workMonth = workMonth;
    BuildSpQuantityTableDefault(DB, QStringLiteral("TmpUpdateTotHozMeudkan_All"), options);
    // Each sum over the quantities adds its terms in a fixed order, as the
    // contract's own totals do.
    const QString sums = QStringLiteral("       ,") + SqlSumInFixedOrder(QStringLiteral("KamTkz*PrcAfterHan"))
                         + QStringLiteral(" AS Tkz\n      ,")
                         + SqlSumInFixedOrder(QStringLiteral("(COALESCE(KamTkz,0)-COALESCE(KamBtz*BtzHelki/100,0))*PrcAfterHan"))
                         + QStringLiteral(" AS Notar\n      ,")
                         + SqlSumInFixedOrder(QStringLiteral("CASE WHEN Sug=1 THEN KamHoz ELSE NULL END*PrcAfterHan"))
                         + QStringLiteral(" AS RegilimOnly");
    const QString executed = SqlSumInFixedOrder(QStringLiteral("KamBtz*PrcAfterHan"));
    run(DB,
        {QStringLiteral("DELETE FROM Tpr_Mash"), QStringLiteral("WHERE Pr=:Pr;"),
         QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar,RegilimOnly)"),
         QStringLiteral("SELECT Pr,Tpr,COALESCE(Mash,'*')"), sums,
         QStringLiteral("FROM TmpUpdateTotHozMeudkan_All GROUP BY Pr,Tpr,COALESCE(Mash,'*')")},
        pr, QString());
    run(DB,
        {QStringLiteral("DELETE FROM Tpr_Mash_Sp"), QStringLiteral("WHERE Pr=:Pr;"),
         QStringLiteral("INSERT INTO Tpr_Mash_Sp (Pr,Tpr,Sp,Mash,Tkz,Notar,RegilimOnly)"),
         QStringLiteral("SELECT Pr,Tpr,Sp,COALESCE(Mash,'*')"), sums,
         QStringLiteral("FROM TmpUpdateTotHozMeudkan_All GROUP BY Pr,Tpr,Sp,COALESCE(Mash,'*')")},
        pr, QString());

    CreateTempTable(DB, QStringLiteral("#Tmp_ctHH_Mash"),
                    QStringLiteral("Pr varchar(10) not null,Tpr varchar(10) not null,Mash varchar(10) not null,"
                                   "Tot float"),
                    QStringLiteral("Pr,Tpr,Mash"));
    CreateTempTable(DB, QStringLiteral("#Tmp_ctHH_Mash_Sp"),
                    QStringLiteral("Pr varchar(10) not null,Tpr varchar(10) not null,Sp varchar(10) not null,"
                                   "Mash varchar(10) not null,Tot float"),
                    QStringLiteral("Pr,Tpr,Sp,Mash"));
    // Items without a resource count as the resource "*" in both tables.
    ExecSql(DB, QStringLiteral("INSERT INTO Tmp_ctHH_Mash (Pr,Tpr,Mash,Tot)\nSELECT Pr,Tpr,COALESCE(Mash,'*'),") + executed
                    + QStringLiteral(" FROM TmpUpdateTotHozMeudkan_All GROUP BY Pr,Tpr,COALESCE(Mash,'*');\n"
                                     "INSERT INTO Tmp_ctHH_Mash_Sp (Pr,Tpr,Sp,Mash,Tot)\nSELECT Pr,Tpr,Sp,COALESCE(Mash,'*'),")
                    + executed
                    + QStringLiteral(" FROM TmpUpdateTotHozMeudkan_All GROUP BY Pr,Tpr,Sp,COALESCE(Mash,'*')"));

    // Every bill's rows are cumulative amounts that the month-by-month
    // readers compare bill with bill: only the rows re-split here (the last
    // bill's resources that have an executed amount) are replaced; the
    // other bills keep theirs.
    const QStringList split = lastBillSplitSelect();
    QStringList remove{QStringLiteral("DELETE FROM ctHH_Mash_Sp USING"),
                       QStringLiteral("  (SELECT DISTINCT s.Pr,s.Tpr,s.Num,s.Mash FROM (")};
    remove << split;
    remove << QStringLiteral("  ) s) k")
           << QStringLiteral("WHERE ctHH_Mash_Sp.Pr=k.Pr AND ctHH_Mash_Sp.Tpr=k.Tpr AND ctHH_Mash_Sp.Num=k.Num "
                             "AND ctHH_Mash_Sp.Mash=k.Mash");
    const auto bindMonth = [&workMonth](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(workMonth);
    };
    run(DB, remove, pr, QString(), bindMonth);
    QStringList insert{QStringLiteral("INSERT INTO ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot,TotTashVal,Eikavon,Mik,Haf,Hit)")};
    insert << split;
    run(DB, insert, pr, QString(), bindMonth);
    transaction.commit();
}

void TDM::OpenDiziduClauseContracts()
{
    Tb_bdgHozim->Close();
    Tb_bdgHozim->SetIndexFieldNames(QString());
    Tb_bdgHozim->OrederByLineNum = 12;
    Tb_bdgHozim->SetSQL(
        {QStringLiteral("SELECT a.Pr AS Pr,a.Tpr AS Tpr,c.Teur AS Teur,c.Hoz_KblName AS Hoz_KblName,c.Adish AS Adish"),
         QStringLiteral("      ,CAST(CASE WHEN a.Cnt=b.Cnt THEN 0 ELSE 1 END AS smallint) AS TkzSa_ShiyuhHelki"),
         QStringLiteral("      ,a.Tkz AS Tkz,a.Notar AS Notar,a.RegilimOnly AS RegilimOnly,c.SugSevev AS SugSevev"),
         QStringLiteral("FROM"),
         QStringLiteral(" (SELECT Pr,Tpr,COUNT(*) AS Cnt,SUM(Tkz) AS Tkz,SUM(Notar) AS Notar,SUM(RegilimOnly) AS "
                        "RegilimOnly FROM Tpr_Mash WHERE Mash=CAST( :Sa AS varchar(10)) GROUP BY Pr,Tpr) a"),
         QStringLiteral("INNER JOIN"),
         QStringLiteral(" (SELECT Pr,Tpr,COUNT(*) AS Cnt FROM Tpr_Mash GROUP BY Pr,Tpr) b"),
         QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr)"),
         QStringLiteral("INNER JOIN"),
         QStringLiteral("  Tpr c"),
         QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr)"),
         QStringLiteral("WHERE a.Pr=:Pr AND c.Num=0"),
         QString()});
    Tb_bdgHozim->Open();
}

// ---------------------------------------------------------------- developer-system mode

QString TDM::ResourceWord(const QString &text) const
{
    if (!YazamSysMode)
        return text;
    QString result = text;
    // The plural first: the singular is a part of it.
    result.replace(QStringLiteral("משאבים"), QStringLiteral("סעיפי תקציב"), Qt::CaseInsensitive);
    result.replace(QStringLiteral("משאב"), QStringLiteral("סעיף תקציבי"), Qt::CaseInsensitive);
    result.replace(QStringLiteral("Resorce"), QStringLiteral("dizidu item"), Qt::CaseInsensitive);
    return result;
}

void TDM::ApplyDiziduItemCaptions()
{
    if (!YazamSysMode)
        return;
    m_ui.ApplyDiziduItemCaptions();
    // A budget clause's code is shown as it is stored.
    for (TNukTable *t : {Tb_KK, Tb_Tpr}) {
        if (TField *mash = t->FindField(QStringLiteral("Mash"))) {
            mash->OnGetText = nullptr;
            mash->OnSetText = nullptr;
        }
    }
}

void TDM::AddMashJoin(QStringList &sql) const
{
    if (YazamSysMode) {
        sql << QStringLiteral("  bdgSa m") << QStringLiteral("ON (a.Mash=CAST(m.Sa AS varchar(6)) AND a.Pr=m.Pr)");
    } else {
        sql << QStringLiteral("  MashMasad m") << QStringLiteral("ON (a.Mash=m.Mash)") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("  YmMasad d2") << QStringLiteral("ON (m.Ym=d2.Ym)");
    }
}

QString TDM::SqlLookMash() const
{
    return YazamSysMode ? QStringLiteral("COALESCE(LEFT(m.Teur,50),a.Mash)  AS LookMash")
                        : QStringLiteral("COALESCE(m.Teur,a.Mash)||' ('||d2.Teur||')' AS LookMash");
}

QString TDM::SqlMashExtra() const
{
    return YazamSysMode ? QStringLiteral(",m.SaDisp") : QStringLiteral(",d2.Teur");
}
