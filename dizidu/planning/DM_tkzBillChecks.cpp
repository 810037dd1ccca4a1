// TDM_tkz, the budget checks of bills: items linked, clauses covered within
// their budget, the budget execution per month and space, the expense
// budget limit; and the expense rows of bills.
#include "DM_tkz.h"

#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/BillRowRewritten.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/OverDivError.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/firms/KblMgrForm.h"

#include <cmath>

namespace {

// Binds the two keys most statements here share; any further parameter, such as :Num, has to be
// set by the caller on the same query.
void bind(TSpeedQuery &q, const QString &pr, const QString &tpr)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q.ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
}

// Runs one statement on a query object of its own, so no SQL text or parameter value carries over
// from one step to the next.
void exec(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    bind(*q, pr, tpr);
    q->ExecSQL();
}

// The work of UpdateDiziduExecution all or nothing: its own transaction, or
// a savepoint when the bill production's transaction is open, so that an
// over-budget clause undoes only the execution rows and the bill goes on.
class TBudgetExecutionScope
{
public:
    // Whether a transaction is already open is asked once, here, and kept in m_nested. Commit and
    // rollback must take the same branch as the start: a savepoint is released or rolled back to,
    // while an own transaction is committed or rolled back.
    explicit TBudgetExecutionScope(TDatabase *db) : m_db(db), m_c(RequireConnection(db))
    {
        m_nested = m_c.inTransaction();
        if (m_nested)
            ExecSql(m_db, QStringLiteral("SAVEPOINT tkz_execution"));
        else
            m_c.beginTransaction();
    }
    // Any exit without commit(), an exception included, undoes the work since the constructor. In
    // the nested case only the changes after the savepoint go, and the outer transaction stays
    // open for its owner.
    ~TBudgetExecutionScope()
    {
        if (m_done)
            return;
        // The destructor may run while another exception is on its way, and a second one leaving
        // it would end the program. A failed rollback is therefore swallowed and the first error
        // reaches the caller.
        try {
            if (m_nested)
                ExecSql(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT tkz_execution"));
            else if (m_c.inTransaction())
                m_c.rollback();
        } catch (...) {
        }
    }
    void commit()
    {
        m_done = true;
        if (m_nested)
            ExecSql(m_db, QStringLiteral("RELEASE SAVEPOINT tkz_execution"));
        else
            m_c.commit();
    }

private:
    TDatabase *m_db;
    DbConnection &m_c;
    bool m_nested = false, m_done = false;
};

// Rounds in the same way as the SQL round over numeric in UpdateDiziduExecution, so the message
// shows the figures that were compared: 2.5 becomes 3 before it is formatted.
QString wholeUnits(double value)
{
    return FormatFloatPattern(QStringLiteral("#,###0.00"), std::round(value));
}

} // namespace

// The FROM part only; the caller puts the SELECT list before it and the WHERE after it, using the
// aliases a, t, b, k and tkz. Subquery k sums Prc*Kam over all the items linked to one clause, so
// each item is judged by the whole coverage of its clause. Items of 60 and 50 linked to one clause
// both get k.Alut 110. The left joins keep items without a link, whose k and tkz columns are then
// NULL.
QStringList TDM_tkz::itemsWithLinksSql()
{
    return {QStringLiteral("FROM TmpTkzToAllPr a"),
            QStringLiteral("INNER JOIN Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND t.Num=0)"),
            QStringLiteral("LEFT OUTER JOIN tkzLinkToContracts b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)"),
            QStringLiteral("LEFT OUTER JOIN (SELECT a.Pr,a.Pakal,a.Num,SUM(b.Prc*b.Kam) as Alut FROM tkzLinkToContracts a "
                           "INNER JOIN TmpTkzToAllPr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa) "
                           "GROUP BY a.Pr,a.Pakal,a.Num) k"),
            QStringLiteral("ON (b.Pr=k.Pr AND b.Pakal=k.Pakal AND b.Num=k.Num)"),
            QStringLiteral("LEFT OUTER JOIN TmpTkz tkz ON (b.Pr=tkz.Pr AND b.Pakal=tkz.Pakal AND b.Num=tkz.Num "
                           "AND COALESCE(a.Mash,t.Mash)=tkz.Mash)")};
}

// Gives this object to the bill modules as their budget checker, so it has to stay alive for as
// long as they may call through these members.
void TDM_tkz::hookBudgetChecks()
{
    m_dm.BillBudgetChecks = this;
    m_bills.Budget = this;
}

// Returns the display code of the first over-covered item, or an empty string when there is none.
// Unlinked items come first because they end the check with NukAbort, before any coverage is
// calculated. TmpTkz is built ahead of the search, whose query takes the clause budgets from it.
QString TDM_tkz::BudgetOverItem(const QString &pr, const QString &tpr, int num)
{
    CheckItemsLinkedToDizidu(pr, tpr, num);
    BuildTmpTkz(pr);
    return FindOverDiziduItem(pr, tpr);
}

// Works on the contract that is current in Tb_Tpr. The bill number matters only for the test of
// unlinked items; the coverage test looks at the contract as a whole.
void TDM_tkz::CheckBillWithinBudget(int num)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QString item = BudgetOverItem(pr, tpr, num);
    if (!item.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText(QStringLiteral("*** Some budget items are over covered - Not For Payment ***"),
                                       QStringLiteral("*** חוזה חורג מהתקציב - לא לתשלום *** סעיף - ") + item));
        // The user has already seen the message, so the abort only has to stop the caller from
        // going on with the bill.
        throw NukAbort();
    }
}

// ------------------------------------------------------------ linked items

bool TDM_tkz::IsLinkingRequired(const QString &pr, const QString &tpr)
{
    // Contracts of kind 1 are exempt whatever their own flag says, so the flag is not even read
    // for them.
    if (m_dm.ContractKindOf(0, pr, tpr) == 1)
        return false;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT tkz_LoLekishur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    bind(*q, pr, tpr);
    q->Open();
    // Only an explicit 1 turns linking off. A contract without its Num=0 row counts as one that
    // needs links, so the checks lean to the strict side.
    return q->Eof() || q->FieldByName(QStringLiteral("tkz_LoLekishur")).AsInteger() != 1;
}

// True when at least one item with a price, a contract quantity and a reported quantity has no
// budget link. It fills a temporary table on the way, so it is more than a plain read.
bool TDM_tkz::HasUnlinkedReportedItems(const QString &pr, const QString &tpr, int num)
{
    if (!IsLinkingRequired(pr, tpr))
        return false;
    // The quantities are limited to this one contract and to the given bill, with the work month
    // derived from the bill number. The discounted price is requested because the query below
    // tests PrcAfterHan.
    TSpQuantityOptions o;
    o.pr = pr;
    o.tpr = tpr;
    o.filterTpr = true;
    o.version = num;
    o.workMonth = BillNumberAsWorkMonth(num);
    o.withDiscountedPrice = true;
    BuildSaQuantityTableDefault(m_dm.DB, QStringLiteral("TmpSeifimLoMekushrim"), QStringLiteral("TmpSeifimLoMekushrim_0"), o);
    auto q = NewSpeedQuery(m_dm.DB);
    // The left join with b.Pr IS NULL keeps only the items that have no link row. Items flagged in
    // tkz_LoLekishur are left out, and so are those where a price or quantity is zero; a NULL
    // KamBtz counts as zero. One row is enough for the answer, hence LIMIT 1.
    q->SQL << QStringLiteral("SELECT a.Sa FROM ctKK a")
           << QStringLiteral("INNER JOIN TmpSeifimLoMekushrim x ON (a.Pr=x.Pr AND a.Tpr=x.Tpr AND a.Sa=x.Sa)")
           << QStringLiteral("LEFT OUTER JOIN tkzLinkToContracts b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)")
           << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 AND a.tkz_LoLekishur=0 AND b.Pr IS NULL")
           << QStringLiteral("AND x.PrcAfterHan<>0 AND x.KamHoz<>0 AND COALESCE(x.KamBtz,0)<>0 LIMIT 1");
    bind(*q, pr, tpr);
    q->Open();
    return !q->Eof();
}

void TDM_tkz::CheckItemsLinkedToDizidu(const QString &pr, const QString &tpr, int num)
{
    // The customer test stands first, so for other customers the quantity table is never built and
    // unlinked items pass silently.
    if (!m_dm.IsCustomer1000Or1070() || !HasUnlinkedReportedItems(pr, tpr, num))
        return;
    m_dm.Ui().ShowMessage(
        LangText(QStringLiteral("Some items are not linked to budget"), QStringLiteral("קיימים סעיפים לא מקושרים לתקציב")));
    throw NukAbort();
}

// Gives the first over-covered item in Sa order, formatted for display. Empty means either that
// nothing is over or that the contract needs no links.
QString TDM_tkz::FindOverDiziduItem(const QString &pr, const QString &tpr)
{
    if (!IsLinkingRequired(pr, tpr))
        return {};
    // Both tables must be there before the query runs: itemsWithLinksSql takes the items from
    // TmpTkzToAllPr and the clause budgets from TmpTkz.
    BuildTmpTkzToAllPr(pr);
    ensureTmpTkz(pr);
    auto q = NewSpeedQuery(m_dm.DB);
    // With the tolerance below, coverage of 1002 against a budget of 1000 passes and 1002.01 is
    // over. A clause without a matching budget row counts as zero, so any coverage above 2 is
    // reported.
    q->SQL << QStringLiteral("SELECT a.Sa");
    for (const QString &line : itemsWithLinksSql())
        q->SQL << line;
    // Two currency units of rounding are not an over-coverage.
    q->SQL << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr")
           << QStringLiteral("AND COALESCE(k.Alut,0)>COALESCE(tkz.Alut,0)+2") << QStringLiteral("ORDER BY a.Sa LIMIT 1");
    bind(*q, pr, tpr);
    q->Open();
    if (q->Eof())
        return {};
    return m_dm.FormatItemCodeOf(pr, tpr, q->FieldByName(QStringLiteral("Sa")).AsString());
}

// ------------------------------------------------------------ execution

void TDM_tkz::UpdateDiziduExecution(const QString &pr, const QString &tpr)
{
    TDatabase *db = m_dm.DB;
    // Declared before the first table is created, so that every throw further down, the zero-cost
    // error as well as the over-budget one, passes through its rollback.
    TBudgetExecutionScope scope(db);
    // Alut holds the cumulative execution up to each work month, in units of the clause. The later
    // insert into tkzBtz turns it into monthly differences: 10, 15 and 15 over three months become
    // 10, 5 and 0. A later month with a lower total gives a negative row, and the sum over the
    // months still equals the last total.
    CreateTempTable(db, QStringLiteral("Tmp_tkzBtz"),
                    QStringLiteral("Pr varchar(10), Tpr varchar(10), WorkMon timestamp(0), Sa varchar(15), Sp varchar(10), "
                                   "Alut double precision"),
                    QString());
    // Brings both kinds of contracts into one shape, a row per bill, item and space, so that
    // everything after it needs a single query. The rows cover all contracts of the project,
    // because a clause can be linked to several of them.
    CreateTempTable(db, QStringLiteral("TMP_ctDivSp"),
                    QStringLiteral("Pr varchar(10), Tpr varchar(10), Num integer, Sa varchar(15), Sp varchar(10), "
                                   "Kam double precision, BtzHelki double precision"),
                    QStringLiteral("Pr,Tpr,Num,Sa,Sp"));
    // Contracts not kept by space report in the clause's last space.
    exec(db,
         {QStringLiteral("INSERT INTO TMP_ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,a.Sa,s.Sp,a.Kam,a.BtzHelki FROM ctDiv a"),
          QStringLiteral("INNER JOIN Tpr x ON (a.Pr=x.Pr AND a.Tpr=x.Tpr)"),
          QStringLiteral("INNER JOIN tkzLinkToContracts l ON (a.Pr=l.Pr AND a.Tpr=l.Tpr AND a.Sa=l.Sa)"),
          QStringLiteral("INNER JOIN (SELECT Pr,Pakal,Num,MAX(Sp) as Sp FROM tkzKK WHERE Pr=:Pr GROUP BY Pr,Pakal,Num) s"),
          QStringLiteral("ON (l.Pr=s.Pr AND l.Pakal=s.Pakal AND l.Num=s.Num)"),
          QStringLiteral("WHERE x.Pr=:Pr AND x.Num=0 AND x.IsSp=0")},
         pr, tpr);
    // Contracts kept by space already have their Sp. The tests IsSp=0 above and IsSp=1 here
    // exclude each other, so no contract is loaded twice.
    exec(db,
         {QStringLiteral("INSERT INTO TMP_ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,a.Sa,a.Sp,a.Kam,a.BtzHelki FROM ctDivSp a"),
          QStringLiteral("INNER JOIN Tpr x ON (a.Pr=x.Pr AND a.Tpr=x.Tpr)"),
          QStringLiteral("WHERE x.Pr=:Pr AND x.Num=0 AND x.IsSp=1")},
         pr, tpr);
    // The table was filled just now; the statistics help the database plan the heavy joins that
    // follow.
    AnalyzeTempTable(db, QStringLiteral("TMP_ctDivSp"));

    // Per contract, work month, item and space: the month's last bill.
    QStringList join{
        QStringLiteral("  (SELECT b.Pr,b.Tpr,b.WorkMon,a.Sa,a.Sp,MAX(a.Num) as LastNum FROM TMP_ctDivSp a"),
        QStringLiteral("   INNER JOIN ctHH b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
        QStringLiteral("   WHERE b.Pr=:Pr GROUP BY b.Pr,b.Tpr,b.WorkMon,a.Sa,a.Sp) x"),
        QStringLiteral("INNER JOIN TMP_ctDivSp y ON (x.Pr=y.Pr AND x.Tpr=y.Tpr AND x.LastNum=y.Num AND x.Sa=y.Sa "
                       "AND x.Sp=y.Sp)"),
        QStringLiteral("INNER JOIN tkzLinkToContracts z ON (x.Pr=z.Pr AND x.Tpr=z.Tpr AND x.Sa=z.Sa)"),
        QStringLiteral("INNER JOIN ctKK k ON (x.Pr=k.Pr AND x.Tpr=k.Tpr AND k.Num=0 AND x.Sa=k.Sa)"),
        QStringLiteral("INNER JOIN Tpr t ON (k.Pr=t.Pr AND k.Tpr=t.Tpr AND t.Num=0)"),
        QStringLiteral("INNER JOIN tkzBpraz bp ON (z.Pr=bp.Pr AND z.Pakal=bp.Pakal AND z.Num=bp.Num "
                       "AND COALESCE(k.Mash,t.Mash)=bp.Mash)")};
    // The added joins go into the shared list, so the zero-cost test and the insert below read
    // exactly the same set of rows.
    m_dm.AddLevelJoins(join, QStringLiteral("k"));

    {
        // Must run before the insert, which divides by bp.Prc*bp.Kam and would otherwise fail with
        // a bare division error. It covers the whole project, so the item it names can belong to a
        // contract other than tpr.
        auto q = NewSpeedQuery(db);
        q->SQL << QStringLiteral("SELECT x.Tpr,x.Sa FROM");
        for (const QString &line : join)
            q->SQL << line;
        q->SQL << QStringLiteral("WHERE x.Pr=:Pr AND (bp.Prc*bp.Kam)=0 ORDER BY x.Tpr,x.Sa LIMIT 1");
        bind(*q, pr, tpr);
        q->Open();
        if (!q->Eof()) {
            // One value at a time: the query hands every column in one holder.
            const QString itemTpr = q->FieldByName(QStringLiteral("Tpr")).AsString();
            const QString itemSa = q->FieldByName(QStringLiteral("Sa")).AsString();
            throw NukError(QStringLiteral("NUK_תת פרויקט ") + itemTpr + QStringLiteral(" סעיף- ") + itemSa
                           + QStringLiteral(" מקושר לסעיף תקציבי עם עלות משאב אפס."));
        }
    }
    {
        // Turns the reported amount of an item into units of its clause by dividing it by the unit
        // cost. As a plain product, Kam 10, BtzHelki 50 and Prc 200 make 1000; over a
        // bp.Prc*bp.Kam of 500 that is 2 units. A NULL BtzHelki counts as 100 percent.
        QStringList sql{QStringLiteral("INSERT INTO Tmp_tkzBtz (Pr,Tpr,WorkMon,Sa,Sp,Alut)"),
                        QStringLiteral("SELECT x.Pr,x.Tpr,x.WorkMon,x.Sa,x.Sp,")
                            + m_dm.SqlAmount(QStringLiteral("y.Kam*COALESCE(y.BtzHelki,100)/100"), QStringLiteral("k.Prc"))
                            + QStringLiteral("/(bp.Prc*bp.Kam) as Alut FROM")};
        sql << join << QStringLiteral("WHERE x.Pr=:Pr");
        exec(db, sql, pr, tpr);
        AnalyzeTempTable(db, QStringLiteral("Tmp_tkzBtz"));
    }
    // The clauses this contract is linked to, which are the only ones rewritten and checked below.
    // DISTINCT is essential: several items may link to one clause, and repeated rows here would
    // multiply the sums in the insert.
    const QString linked =
        QStringLiteral("(SELECT DISTINCT Pr,Num,Pakal FROM tkzLinkToContracts WHERE Pr=:Pr AND Tpr=:Tpr) lm");
    // Clears the clauses of this contract for all months, including what other contracts reported
    // in them, since the rows carry no contract. The insert that follows brings those shares back
    // because Tmp_tkzBtz was filled for the whole project.
    exec(db,
         {QStringLiteral("DELETE FROM tkzBtz USING tkzLinkToContracts"),
          QStringLiteral("WHERE tkzBtz.Pr=:Pr AND tkzLinkToContracts.Pr=tkzBtz.Pr AND tkzLinkToContracts.Pakal=tkzBtz.Pakal "
                         "AND tkzLinkToContracts.Num=tkzBtz.Num"),
          QStringLiteral("AND tkzLinkToContracts.Tpr=:Tpr")},
         pr, tpr);
    // Every month adds its increase over the latest earlier month that has
    // an execution row of the item and space.
    exec(db,
         {QStringLiteral("INSERT INTO tkzBtz (Pr,Mon,Num,Pakal,Sp,Kam)"),
          QStringLiteral("SELECT x.Pr,x.WorkMon,c.Num,c.Pakal,x.Sp,SUM(x.Alut-COALESCE(b.Alut,0)) as Kam FROM"),
          QStringLiteral("  Tmp_tkzBtz x"),
          QStringLiteral("LEFT OUTER JOIN (SELECT a.Pr,a.Tpr,a.WorkMon,a.Sa,a.Sp,MAX(b.WorkMon) as PrevWorkMon FROM "
                         "Tmp_tkzBtz a INNER JOIN Tmp_tkzBtz b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Sp=b.Sp "
                         "AND a.WorkMon>b.WorkMon) GROUP BY a.Pr,a.Tpr,a.WorkMon,a.Sa,a.Sp) p"),
          QStringLiteral("ON (x.Pr=p.Pr AND x.Tpr=p.Tpr AND x.WorkMon=p.WorkMon AND x.Sa=p.Sa AND x.Sp=p.Sp)"),
          QStringLiteral("LEFT OUTER JOIN Tmp_tkzBtz b ON (p.Pr=b.Pr AND p.Tpr=b.Tpr AND p.PrevWorkMon=b.WorkMon "
                         "AND p.Sa=b.Sa AND p.Sp=b.Sp)"),
          QStringLiteral("INNER JOIN tkzLinkToContracts c ON (x.Pr=c.Pr AND x.Tpr=c.Tpr AND x.Sa=c.Sa)"),
          QStringLiteral("INNER JOIN ") + linked,
          QStringLiteral("ON (c.Pr=lm.Pr AND c.Num=lm.Num AND c.Pakal=lm.Pakal)"),
          QStringLiteral("GROUP BY x.Pr,x.WorkMon,c.Num,c.Pakal,x.Sp")},
         pr, tpr);

    // Whole units, halves away from zero.
    auto over = NewSpeedQuery(db);
    // The full join also keeps execution in a space for which the clause has no budget row, and
    // compares it with zero. Execution is summed over all months and contracts. Against a budget
    // of 100, 100.4 passes, while 100.5 rounds to 101 and is over.
    over->SQL << QStringLiteral("SELECT lm.Pakal,lm.Num,COALESCE(a.Sp,b.Sp) as Sp,b.Kam as Btz,a.Kam as Tkz FROM")
              << QStringLiteral("  tkzKK a")
              << QStringLiteral("FULL JOIN (SELECT Pr,Pakal,Num,Sp,SUM(Kam) as Kam FROM tkzBtz WHERE Pr=:Pr "
                                "GROUP BY Pr,Pakal,Num,Sp) b")
              << QStringLiteral("ON (a.Pr=b.Pr AND a.Pakal=b.Pakal AND a.Num=b.Num AND a.Sp=b.Sp)")
              << QStringLiteral("INNER JOIN ") + linked
              << QStringLiteral("ON (COALESCE(a.Pr,b.Pr)=lm.Pr AND COALESCE(a.Pakal,b.Pakal)=lm.Pakal "
                                "AND COALESCE(a.Num,b.Num)=lm.Num)")
              << QStringLiteral("WHERE lm.Pr=:Pr AND COALESCE(round(CAST(b.Kam AS numeric),0),0)"
                                ">COALESCE(round(CAST(a.Kam AS numeric),0),0)")
              << QStringLiteral("ORDER BY lm.Pakal,lm.Num,COALESCE(a.Sp,b.Sp)");
    // The text of linked contains both :Pr and :Tpr, so this query needs the contract too,
    // although its own conditions name only the project.
    bind(*over, pr, tpr);
    over->Open();
    if (!over->Eof()) {
        // The first row decides which clause is reported. Other over-budget clauses are left out
        // of this message and come up on a later run.
        const qint64 pakal = over->FieldByName(QStringLiteral("Pakal")).AsInteger();
        const qint64 num = over->FieldByName(QStringLiteral("Num")).AsInteger();
        // A clause is identified in one of two ways: Pakal 7 with Num 0 finds its text in
        // tkzPakalSa, Pakal 0 with Num 12 finds it in tkzSa. The one-row subquery guarantees a
        // result row even when neither matches, so the fields are read without an Eof test. The
        // casts give the bare parameters a type.
        auto clause = NewSpeedQuery(db);
        clause->SQL << QStringLiteral("SELECT COALESCE(f.Prk,g.Prk)||'.'||COALESCE(f.TatPrk,g.TatPrk)||'.'||"
                                      "COALESCE(f.Sa,g.Sa) as SaDisp,COALESCE(f.Teur,g.Teur) as Teur FROM")
                    << QStringLiteral("  (SELECT CAST(:Pr AS varchar(10)) as Pr,CAST(:Pakal AS integer) as Pakal,"
                                      "CAST(:Num AS integer) as Num) a")
                    << QStringLiteral("LEFT OUTER JOIN tkzPakalSa f ON (a.Pakal=f.Pakal AND a.Num=0)")
                    << QStringLiteral("LEFT OUTER JOIN tkzSa g ON (a.Pr=g.Pr AND a.Pakal=0 AND a.Num=g.Num)");
        clause->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        clause->ParamByName(QStringLiteral("Pakal")).SetAsInteger(pakal);
        clause->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        clause->Open();
        const QString saDisp = clause->FieldByName(QStringLiteral("SaDisp")).AsString();
        const QString teur = clause->FieldByName(QStringLiteral("Teur")).AsString();
        QString text = QStringLiteral("סעיף תקציבי- ") + saDisp + QLatin1Char(' ') + teur;
        // Starts at the row already open and adds one line for each over-budget space of the
        // chosen clause, skipping the rows of other clauses.
        for (; !over->Eof(); over->Next()) {
            if (over->FieldByName(QStringLiteral("Pakal")).AsInteger() != pakal
                || over->FieldByName(QStringLiteral("Num")).AsInteger() != num)
                continue;
            const QString sp = over->FieldByName(QStringLiteral("Sp")).AsString();
            const double executed = over->FieldByName(QStringLiteral("Btz")).AsFloat();
            const double budgeted = over->FieldByName(QStringLiteral("Tkz")).AsFloat();
            // The name is only decoration: a space missing from tkzSp is still listed, with its
            // code and an empty name.
            auto space = NewSpeedQuery(db);
            space->SQL << QStringLiteral("SELECT Teur FROM tkzSp WHERE Pr=:Pr AND Sp=:Sp");
            space->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
            space->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
            space->Open();
            text += QLatin1Char('\r') + QStringLiteral("חלל- ") + sp + QLatin1Char(' ')
                    + (space->Eof() ? QString() : space->FieldByName(QStringLiteral("Teur")).AsString())
                    + QStringLiteral(" (ביצוע:") + wholeUnits(executed) + QStringLiteral(" תקציב:") + wholeUnits(budgeted)
                    + QLatin1Char(')');
        }
        // The scope rolls the execution rows back: the clause keeps its
        // former ones.
        throw TOverDivError(text);
    }
    // Reached only when no clause of the contract is over, so the execution rows are kept as a
    // whole or not at all.
    scope.commit();
}

// Sets or clears the flag on a bill of the contract that is current in Tb_Tpr. IsBillOverKisui
// reads it back for the same contract.
void TDM_tkz::SetBillOverKisui(int num, bool value)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET OverKisui=:Val") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    bind(*q, CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ParamByName(QStringLiteral("Val")).SetAsInteger(value ? 1 : 0);
    q->ExecSQL();
    // The update went straight to the table by SQL, so the contract module is told about the
    // changed row, and only after the statement has succeeded.
    BillRowRewritten(m_dm, CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"), num);
}

bool TDM_tkz::IsBillOverKisui(int num) const
{
    return IsBillOverKisuiOf(CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"), num);
}

// For contracts other than the current one. A bill that does not exist is reported as not over.
bool TDM_tkz::IsBillOverKisuiOf(const QString &pr, const QString &tpr, int num) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT OverKisui FROM ctHH") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    bind(*q, pr, tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return !q->Eof() && q->FieldByName(QStringLiteral("OverKisui")).AsInteger() == 1;
}

// ------------------------------------------------------------ expense budget

double TDM_tkz::UpdatedContractValue(const QString &pr, const QString &tpr)
{
    // MAX without grouping returns one row even for a contract with no bills, so the result is
    // read without an Eof test.
    auto last = NewSpeedQuery(m_dm.DB);
    last->SQL << QStringLiteral("SELECT MAX(Num) as Result FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr");
    bind(*last, pr, tpr);
    last->Open();
    const int n = int(last->FieldByName(QStringLiteral("Result")).AsInteger());
    double notar = 0, tot = 0;
    // Fills notar and tot as of the last bill; both are needed in the sum below.
    m_dm.GetNotarForHit(pr, tpr, notar, tot, true, false, false, n);
    const double hit = m_bills.LastBillNukHit(pr, tpr);
    const double pct = m_bills.BillNukAhuzHit(n);
    // pct is a percentage and applies to notar only. With hit 50, tot 1000, pct 5 and notar 400
    // the value is 50 + 1000 + 20 = 1070.
    return hit + tot + pct * notar / 100;
}

// Applies only to contracts tied to an expense budget; with a NULL ExpensePr there is no limit to
// hold, and the method returns before the costlier value is calculated.
void TDM_tkz::CheckContractWithinExpenseDizidu()
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT ExpensePr FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    bind(*q, pr, tpr);
    q->Open();
    if (q->Eof() || q->FieldByName(QStringLiteral("ExpensePr")).IsNull())
        return;
    const double value = UpdatedContractValue(pr, tpr);
    // A balance exactly equal to the contract value still passes.
    if (m_dm.ExpenseDiziduBalance() >= value)
        return;
    const QString v = FormatFloatPattern(QStringLiteral("#,###"), value);
    m_dm.Ui().ShowMessage(LangText(QStringLiteral("Updated Contract value incl. linkage is: ") + v
                                       + QStringLiteral(" and exceeds the budget limit. Please update the budget  in order "
                                                        "to  approve the bill"),
                                   QStringLiteral("סכום החוזה המעודכן (כולל התיקרויות): ") + v
                                       + QStringLiteral(" חורג מהתקציב.נא עדכן את גובה התקציב כדי לאשר את החשבון.")));
    throw NukAbort();
}

// ------------------------------------------------------------ expense rows

namespace {

// Guards the expense methods: a missing, closed or empty Tb_Tpr, or a NULL ExpensePr, all mean
// that there is nothing to export or delete.
bool expenseLinked(TDM &dm)
{
    const TField *f = dm.Tb_Tpr && dm.Tb_Tpr->Active() && !dm.Tb_Tpr->IsEmpty()
                          ? dm.Tb_Tpr->FindField(QStringLiteral("ExpensePr"))
                          : nullptr;
    return f && !f->IsNull();
}

// Call it only after expenseLinked has returned true, since it uses Tb_Tpr without testing it. The
// same five parameters serve the deletes and the insert, so all of them address the same expense
// row.
void bindOrder(TDM &dm, TSpeedQuery &q, int num)
{
    q.ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(dm.Tb_Tpr->FieldByName(QStringLiteral("ExpensePr")).AsInteger());
    for (const char *name : {"ExpenseGrp", "ExpenseSaif", "ExpenseOrderNum"})
        q.ParamByName(QLatin1String(name)).SetAsString(CurrentText(dm.Tb_Tpr, name));
    q.ParamByName(QStringLiteral("Num")).SetAsInteger(num);
}

// Here the Pr column is matched with the contract's ExpensePr, not with its own Pr. Together with
// BillNum the condition picks the row of one bill in one order.
const QString kOrderWhere = QStringLiteral("WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif "
                                           "AND OrderNum=:ExpenseOrderNum AND BillNum=:Num");

} // namespace

// Replaces the expense row of the bill, so exporting again after a change does not add a second
// one.
void TDM_tkz::ExportBillToExpenses(int num)
{
    if (!expenseLinked(m_dm))
        return;
    TBills &bills = m_bills;
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    // The values first: nothing is deleted before the new row is ready.
    const double amount = bills.BillAmountThisMonth(num);
    const double total = m_dm.ContractItemsTotal(0, true, true, true, 0, true, true);
    auto terms = NewSpeedQuery(m_dm.DB);
    terms->SQL << QStringLiteral("SELECT TTS FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    bind(*terms, pr, tpr);
    terms->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    terms->Open();
    // A bill row that is not found gives terms of 0, and the due date is then calculated from
    // those.
    const int tts = terms->Eof() ? 0 : int(terms->FieldByName(QStringLiteral("TTS")).AsInteger());
    const QDateTime payment = CalcPaymentDueDate(m_dm.DB, tts, bills.BillWorkMon(num));

    // The delete and the insert share one transaction, committed only after both have run, so the
    // expenses are not left without the bill's row.
    DbTransaction t(RequireConnection(m_dm.DB));
    auto del = NewSpeedQuery(m_dm.DB);
    del->SQL << QStringLiteral("DELETE FROM zoredavov.ExpenseActual") << kOrderWhere;
    bindOrder(m_dm, *del, num);
    del->ExecSQL();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO zoredavov.ExpenseActual (Pr,ExpenseGrp,ExpenseSaif,OrderNum,BillNum,Amount,"
                             "ActualPercent,ActualDate,PaymentDate,Remarks,Paid,IsHesh,Kbl,AhuzMam,WithMam)")
           << QStringLiteral("VALUES (:ExpensePr,:ExpenseGrp,:ExpenseSaif,:ExpenseOrderNum,:Num,:Amount,:ActualPercent,"
                             ":ActualDate,:PaymentDate,:Remarks,:Paid,:IsHesh,:Kbl,:AhuzMam,:WithMam)");
    bindOrder(m_dm, *q, num);
    q->ParamByName(QStringLiteral("Amount")).SetAsFloat(amount);
    // A contract total of zero leaves the percentage NULL instead of dividing by it. Otherwise 250
    // out of 1000 is stored as 25.
    if (total == 0)
        q->ParamByName(QStringLiteral("ActualPercent")).Clear();
    else
        q->ParamByName(QStringLiteral("ActualPercent")).SetAsFloat(amount / total * 100);
    // The date here and the remarks below come from the current row of Tb_HH and are not looked up
    // by num, so the caller must have that dataset on the bill being exported.
    const TField *workMon = m_dm.Tb_HH && m_dm.Tb_HH->Active() && !m_dm.Tb_HH->IsEmpty()
                                ? m_dm.Tb_HH->FindField(QStringLiteral("WorkMon"))
                                : nullptr;
    if (workMon && !workMon->IsNull())
        q->ParamByName(QStringLiteral("ActualDate")).SetAsDateTime(workMon->AsDateTime());
    else
        q->ParamByName(QStringLiteral("ActualDate")).Clear();
    if (payment.isValid())
        q->ParamByName(QStringLiteral("PaymentDate")).SetAsDateTime(payment);
    else
        q->ParamByName(QStringLiteral("PaymentDate")).Clear();
    const QString rem = m_dm.Tb_HH && m_dm.Tb_HH->Active() && !m_dm.Tb_HH->IsEmpty() ? CurrentText(m_dm.Tb_HH, "Rem")
                                                                                      : QString();
    if (rem.isEmpty())
        q->ParamByName(QStringLiteral("Remarks")).Clear();
    else
        q->ParamByName(QStringLiteral("Remarks")).SetAsString(rem);
    // The row is written afresh on each export, so it starts as unpaid every time.
    q->ParamByName(QStringLiteral("Paid")).SetAsInteger(0);
    q->ParamByName(QStringLiteral("IsHesh")).SetAsInteger(1);
    // The field may be absent from the dataset as well as NULL; both store NULL and skip the
    // lookup.
    const TField *kbl = m_dm.Tb_Tpr->FindField(QStringLiteral("Hoz_KblCode"));
    if (kbl && !kbl->IsNull())
        q->ParamByName(QStringLiteral("Kbl")).SetAsString(TKblMgrForm::GetKblBySpk(m_dm.DB, int(kbl->AsInteger())));
    else
        q->ParamByName(QStringLiteral("Kbl")).Clear();
    q->ParamByName(QStringLiteral("AhuzMam")).SetAsFloat(bills.BillMam(num));
    const TField *mamSug = m_dm.Tb_Tpr->FindField(QStringLiteral("Hoz_MamSug"));
    // Only a Hoz_MamSug of 3 gives 0; any other value, a NULL or a missing field gives 1.
    q->ParamByName(QStringLiteral("WithMam")).SetAsInteger(mamSug && !mamSug->IsNull() && mamSug->AsInteger() == 3 ? 0 : 1);
    q->ExecSQL();
    t.commit();
}

// Finds the row by the order that the contract holds now, so it has to run before that order is
// changed. If the bill was never exported, the statement simply deletes nothing.
void TDM_tkz::DeleteBillFromExpenses(int num)
{
    if (!expenseLinked(m_dm))
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM zoredavov.ExpenseActual") << kOrderWhere;
    bindOrder(m_dm, *q, num);
    q->ExecSQL();
}

void TDM_tkz::ExpenseOrderChosen(int, const QString &, const QString &, const QString &, const QString &)
{
    // The expense-order dialog shared with the delivery-notes program
    // answers here; the contract keeps its own order.
}
