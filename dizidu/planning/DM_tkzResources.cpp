// TDM_tkz, the resource budget: the budget of each clause per resource, the
// contract items with their links, the framework shares of a contract and
// the link of items to a clause.
#include "DM_tkz.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/NukUpdateSql.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace {

// The SQL texts below spell this table's name out in full instead of using the constant, so a
// rename has to change both.
const QString kItems = QStringLiteral("TmpTkzToAllPr");

void bindPr(TSpeedQuery &q, const QString &pr)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
}

// Joins the lines into one statement and binds the project once by name, which also covers a text
// that repeats :Pr.
void execFor(TDatabase *db, const QStringList &sql, const QString &pr)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    bindPr(*q, pr);
    q->ExecSQL();
}

// The linked cost of each clause: every item of every contract linked to
// it, priced after discount, whatever the item's resource.
QString linkedCost()
{
    // The text carries its own parentheses and the alias k, so a caller only adds the join on Pr,
    // Pakal and Num. Two linked items of 10 x 5 and 20 x 3 give the clause an Alut of 110. A
    // clause without linked items has no row here, so under a LEFT JOIN its k.Alut is NULL rather
    // than 0.
    return QStringLiteral("(SELECT a.Pr,a.Pakal,a.Num,SUM(b.Prc*b.Kam) as Alut FROM tkzLinkToContracts a "
                          "INNER JOIN TmpTkzToAllPr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa) "
                          "GROUP BY a.Pr,a.Pakal,a.Num) k");
}

// A clause's code shown as chapter.sub-chapter.clause, from whichever list
// holds it (std: the standard list's alias, own: the project's).
QString clauseCode(const QString &std, const QString &own)
{
    // Each part takes the standard list's value first and the project's when that is NULL. With f
    // and g the first part becomes COALESCE(f.Prk,g.Prk). As || with a NULL gives NULL, a clause
    // found in neither list has no code at all.
    const auto part = [&](const char *c) {
        return QStringLiteral("COALESCE(%1.%3,%2.%3)").arg(std, own, QLatin1String(c));
    };
    return part("Prk") + QStringLiteral("||'.'||") + part("TatPrk") + QStringLiteral("||'.'||") + part("Sa");
}

// The parent owns the table and deletes it with itself, so the pointers kept by the module must
// not be deleted separately.
TNukTable *makeTable(TDM &dm, QObject *owner, const QString &name)
{
    auto *t = NewNukTable(dm.DB);
    t->setParent(owner);
    t->setObjectName(name);
    return t;
}

// An empty items table, so that the views over it open before any contract
// was listed.
void ensureItemsTable(TDatabase *db)
{
    // LIKE copies the columns of ctKK but neither its rows nor its indexes, which is why the
    // primary key is stated here. An existing table is left as it is, with its items.
    if (!TableExists(db, kItems))
        ExecSql(db, QStringLiteral("CREATE TEMP TABLE TmpTkzToAllPr (LIKE ctKK, PRIMARY KEY (Pr,Tpr,Num,Sa))"));
}

} // namespace

void TDM_tkz::hookResources()
{
    // The four joined views are read-only and get their SQL when they are opened. Tb_Misgeret, the
    // one table here that users edit, is set up without these two settings.
    Tb_tkzSa = makeTable(m_dm, this, QStringLiteral("Tb_tkzSa"));
    Tb_tkzSa->ConstSQL = true;
    Tb_tkzSa->SetReadOnlySet(true);
    Tb_Linked = makeTable(m_dm, this, QStringLiteral("Tb_Linked"));
    Tb_Linked->ConstSQL = true;
    Tb_Linked->SetReadOnlySet(true);
    Tb_TkzToKK = makeTable(m_dm, this, QStringLiteral("Tb_TkzToKK"));
    Tb_TkzToKK->ConstSQL = true;
    Tb_TkzToKK->SetReadOnlySet(true);
    Tb_MashMisgeret = makeTable(m_dm, this, QStringLiteral("Tb_MashMisgeret"));
    Tb_MashMisgeret->ConstSQL = true;
    Tb_MashMisgeret->SetReadOnlySet(true);
    Tb_Misgeret = makeTable(m_dm, this, QStringLiteral("Tb_Misgeret"));
    Ds_tkzSa = new TDataSource(this, Tb_tkzSa);
    Ds_Linked = new TDataSource(this, Tb_Linked);
    Ds_TkzToKK = new TDataSource(this, Tb_TkzToKK);
    Ds_MashMisgeret = new TDataSource(this, Tb_MashMisgeret);
    Ds_Misgeret = new TDataSource(this, Tb_Misgeret);

    // The formatter is attached at each opening, once the fields of the current SQL can be looked
    // up. It changes only the displayed text: the stored Sa stays raw, as the link queries compare
    // it with the tables. An empty code is shown empty and is not passed to the formatter.
    Tb_TkzToKK->AfterOpen = [this](TDataSet &ds) {
        if (TField *sa = ds.FindField(QStringLiteral("Sa")))
            sa->OnGetText = [this](TField &f, QString &text, bool) {
                text = f.AsString().isEmpty() ? f.AsString() : m_dm.FormatItemCode(f.AsString());
            };
    };
    // This copies the handler, so it must follow the assignment above. The copy works for either
    // table because it looks for Sa in the data set it is handed.
    Tb_Linked->AfterOpen = Tb_TkzToKK->AfterOpen;
    // The row is written by the check itself, under its lock.
    Tb_Misgeret->SetManualUpdateObj(true);
    Tb_Misgeret->BeforePost = [this](TDataSet &ds) { Tb_MisgeretBeforePost(ds); };
    // Shk is computed by the SELECT, so a changed share shows its new amount only after the rows
    // are read again. The totals are summed from the stored rows and therefore have to wait until
    // the post is done.
    Tb_Misgeret->AfterPost = [this](TDataSet &) {
        Tb_Misgeret->NeedsReopen = true;
        ShowFrameworkTotals();
    };
    // The module calls these for customers 1000 and 1070 only.
    m_dm.ProjectResourceBudget = this;
    hookBudgetChecks();
}

// ------------------------------------------------------------ budget tables

void TDM_tkz::tkz_CreateNotAdishSpPrkTable_0(const QString &pr)
{
    // The table has no project column, so it describes just the project it was last built for.
    CreateTempTable(m_dm.DB, QStringLiteral("TmpNotAdishSpPrk"), QStringLiteral("Sp varchar(10), Prk varchar(10)"),
                    QStringLiteral("Sp,Prk"));
    // Pairs every Sp of the project with every Prk and keeps those that no filter with Adish=1
    // covers; x.Pr IS NULL picks the pairs without a match. With Sp A and B, Prk 1 and 2, and such
    // a filter on A with 1, the rows left are A-2, B-1 and B-2.
    execFor(m_dm.DB,
            {QStringLiteral("INSERT INTO TmpNotAdishSpPrk (Sp,Prk)"), QStringLiteral("SELECT DISTINCT a.Sp,f.Prk FROM"),
             QStringLiteral("  tkzSp a"), QStringLiteral("INNER JOIN"), QStringLiteral("  tkzPrk f"),
             QStringLiteral("ON (a.Pr=f.Pr)"), QStringLiteral("LEFT OUTER JOIN"),
             QStringLiteral("  (SELECT DISTINCT a.Pr,b.Sp,c.Prk FROM tkzFilters a"),
             QStringLiteral("   INNER JOIN tkzFiltersSp b ON (a.Pr=b.Pr AND a.Filter=b.Filter)"),
             QStringLiteral("   INNER JOIN tkzFiltersPrk c ON (a.Pr=c.Pr AND a.Filter=c.Filter)"),
             QStringLiteral("   WHERE a.Pr=:Pr AND a.Adish=1 AND b.Filter=c.Filter) x"),
             QStringLiteral("ON (a.Pr=x.Pr AND a.Sp=x.Sp AND f.Prk=x.Prk)"),
             QStringLiteral("WHERE a.Pr=:Pr AND x.Pr IS NULL AND a.Sp IS NOT NULL AND f.Prk IS NOT NULL")},
            pr);
    // PostgreSQL's autovacuum does not analyse temporary tables, so without this the planner would
    // guess the row counts in the joins that follow.
    AnalyzeTempTable(m_dm.DB, QStringLiteral("TmpNotAdishSpPrk"));
}

void TDM_tkz::tkz_CreateNotAdishSpPrkTable()
{
    tkz_CreateNotAdishSpPrkTable_0(CurrentText(m_dm.Tb_Pr, "Pr"));
}

// TmpNotAdishSpPrk must already be built for the same project. Since that table does not name its
// project, a leftover from another one would filter the quantities wrongly without any error.
void TDM_tkz::tkz_CreateTmpTotKamForSa_0(const QString &pr)
{
    CreateTempTable(m_dm.DB, QStringLiteral("TmpTotKamForSa"),
                    QStringLiteral("Pr varchar(10), Pakal integer, Num integer, Kam double precision"),
                    QStringLiteral("Pr,Pakal,Num"));
    // Adds up a clause's quantities over its Sp values. The chapter comes from the standard list
    // or else from the project's own clause, and the inner join to d drops each quantity whose Sp
    // and chapter pair is not listed. Quantities of 4 for an excluded Sp and 6 for a listed one
    // give 6.
    execFor(m_dm.DB,
            {QStringLiteral("INSERT INTO TmpTotKamForSa (Pr,Pakal,Num,Kam)"),
             QStringLiteral("SELECT a.Pr,a.Pakal,a.Num,SUM(a.Kam) as Kam FROM"), QStringLiteral("  tkzKK a"),
             QStringLiteral("LEFT OUTER JOIN tkzPakalSa b ON (a.Pakal=b.Pakal)"),
             QStringLiteral("LEFT OUTER JOIN tkzSa c ON (a.Pr=c.Pr AND a.Num=c.Num)"),
             QStringLiteral("INNER JOIN TmpNotAdishSpPrk d ON (a.Sp=d.Sp AND COALESCE(b.Prk,c.Prk)=d.Prk)"),
             QStringLiteral("WHERE a.Pr=:Pr GROUP BY a.Pr,a.Pakal,a.Num")},
            pr);
    AnalyzeTempTable(m_dm.DB, QStringLiteral("TmpTotKamForSa"));
}

void TDM_tkz::tkz_CreateTmpTotKamForSa()
{
    tkz_CreateTmpTotKamForSa_0(CurrentText(m_dm.Tb_Pr, "Pr"));
}

// The three tables are built in order of dependence: the allowed pairs filter the quantities, and
// the quantities multiply the unit costs. Calling this always rebuilds all three.
void TDM_tkz::BuildTmpTkz(const QString &pr)
{
    tkz_CreateNotAdishSpPrkTable_0(pr);
    tkz_CreateTmpTotKamForSa_0(pr);
    CreateTempTable(m_dm.DB, QStringLiteral("TmpTkz"),
                    QStringLiteral("Pr varchar(10), Pakal integer, Num integer, Mash varchar(6), Alut double precision"),
                    QStringLiteral("Pr,Pakal,Num,Mash"));
    // The budget per resource is the cost in one unit of the clause times the clause's quantity.
    // Kam 2 at Prc 50 in a clause of 10 units gives 1000, and further rows of the same Mash are
    // added to it. TmpTotKamForSa holds this project alone, so no project condition is needed.
    execFor(m_dm.DB,
            {QStringLiteral("INSERT INTO TmpTkz (Pr,Pakal,Num,Mash,Alut)"),
             QStringLiteral("SELECT a.Pr,a.Pakal,a.Num,e.Mash,SUM(e.Kam*e.Prc*a.Kam) as Alut FROM"),
             QStringLiteral("  TmpTotKamForSa a"), QStringLiteral("INNER JOIN"), QStringLiteral("  tkzBpraz e"),
             QStringLiteral("ON (a.Pr=e.Pr AND a.Pakal=e.Pakal AND a.Num=e.Num)"),
             QStringLiteral("GROUP BY a.Pr,a.Pakal,a.Num,e.Mash")},
            pr);
    AnalyzeTempTable(m_dm.DB, QStringLiteral("TmpTkz"));
    // ensureTmpTkz compares this with the project asked for, so any other code that refills TmpTkz
    // must keep it in step.
    m_tmpTkzPr = pr;
}

// Reuses the table when it exists and was built for this project. Later changes to quantities or
// prices are not noticed here; to show them, call BuildTmpTkz directly.
void TDM_tkz::ensureTmpTkz(const QString &pr)
{
    if (m_tmpTkzPr != pr || !TableExists(m_dm.DB, QStringLiteral("TmpTkz")))
        BuildTmpTkz(pr);
}

void TDM_tkz::BuildTmpTkzForCurrentProject()
{
    BuildTmpTkz(CurrentText(m_dm.Tb_Pr, "Pr"));
}

void TDM_tkz::BuildTmpTkzToAllPr(const QString &pr)
{
    // The order matters: the items are listed first and their prices are then adjusted in place.
    // The views and linkedCost simply multiply Prc by Kam, so every price change has to be in the
    // table before they read it.
    m_dm.FillContractItemsTempOf(kItems, true, QString(), pr);
    m_dm.UpdatePrcAfterDiscount(kItems);
    m_dm.ZeroPrcNotSummed(kItems);
    AnalyzeTempTable(m_dm.DB, kItems);
}

// ------------------------------------------------------------ views

void TDM_tkz::SetMashDiziduSql(TQuery &dataSet)
{
    // The SQL below names both temporary tables, so they must exist before it is opened. TmpTkz is
    // only checked for existence, not for its project; a caller that needs a given project calls
    // ensureTmpTkz first, as ConnectItemToTkz does.
    ensureItemsTable(m_dm.DB);
    if (!TableExists(m_dm.DB, QStringLiteral("TmpTkz")))
        BuildTmpTkz(CurrentText(m_dm.Tb_Pr, "Pr"));
    dataSet.Close();
    dataSet.SQL.Clear();
    // A clause is identified by Pakal with Num=0 for the standard list, or by Num with Pakal=0 for
    // the project's own, so at most one of f and g matches. Ahuz is the linked cost as a
    // percentage of the budget: 500 linked against 2000 gives 25, and a zero or missing budget
    // gives NULL instead of a division by zero. The query is left closed; the caller binds Pr and
    // Mash and opens it.
    dataSet.SQL.Assign(
        {QStringLiteral("SELECT a.Pr,a.Mash,a.Pakal,a.Num,") + clauseCode(QStringLiteral("f"), QStringLiteral("g"))
             + QStringLiteral(" as SaDisp,"),
         QStringLiteral("COALESCE(f.Teur,g.Teur) as TeurSa,h.Teur as TeurYm,a.Alut as Tkz,k.Alut as Bafoal,"),
         QStringLiteral("CASE WHEN COALESCE(a.Alut,0)<>0 THEN k.Alut/a.Alut*100 ELSE NULL END as Ahuz FROM"),
         QStringLiteral("  TmpTkz a"), QStringLiteral("LEFT OUTER JOIN tkzPakalSa f ON (a.Pakal=f.Pakal AND a.Num=0)"),
         QStringLiteral("LEFT OUTER JOIN tkzSa g ON (a.Pr=g.Pr AND a.Pakal=0 AND a.Num=g.Num)"),
         QStringLiteral("LEFT OUTER JOIN YmMasad h ON (COALESCE(f.Ym,g.Ym)=h.Ym)"),
         QStringLiteral("LEFT OUTER JOIN ") + linkedCost(),
         QStringLiteral("ON (a.Pr=k.Pr AND a.Pakal=k.Pakal AND a.Num=k.Num)"),
         QStringLiteral("WHERE a.Pr=:Pr AND a.Mash=:Mash"), QStringLiteral("ORDER BY a.Mash,SaDisp")});
}

void TDM_tkz::OpenTkzToKK(int shown)
{
    m_tkzToKKShown = shown;
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    // The items are listed again at every opening, so their prices are current, while the budget
    // may be reused from an earlier build.
    BuildTmpTkzToAllPr(pr);
    ensureTmpTkz(pr);
    // An item without its own Mash takes that of its contract, and this same value selects the
    // budget row. Num=0 picks the contract's main row in Tpr, so the inner join does not repeat
    // items. Unlinked items stay in the list with empty clause and budget columns.
    QStringList sql{
        QStringLiteral("SELECT a.Pr,a.Tpr,s.Teur as LookSug,a.Sa,a.Teur,y.Teur as LookYm,a.Kam,a.Prc,"
                       "(a.Prc*a.Kam) as Shk,"),
        QStringLiteral("COALESCE(c1.Teur,c2.Teur) as TeurSaTkz,COALESCE(a.Mash,t.Mash) as Mash,m.Teur as TeurMash,"),
        QStringLiteral("a.tkz_LoLekishur as LoLekishur,tkz.Alut as Tkz,"),
        QStringLiteral("CASE WHEN COALESCE(tkz.Alut,0)<>0 THEN k.Alut/tkz.Alut*100 ELSE NULL END as Ahuz,"),
        QStringLiteral("CASE WHEN b.Pr IS NULL THEN NULL ELSE ") + clauseCode(QStringLiteral("c2"), QStringLiteral("c1"))
            + QStringLiteral(" END as SaDisp FROM"),
        QStringLiteral("  TmpTkzToAllPr a"),
        QStringLiteral("INNER JOIN Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND t.Num=0)"),
        QStringLiteral("LEFT OUTER JOIN tkzLinkToContracts b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)"),
        QStringLiteral("LEFT OUTER JOIN tkzSa c1 ON (b.Pr=c1.Pr AND b.Pakal=0 AND b.Num=c1.Num)"),
        QStringLiteral("LEFT OUTER JOIN tkzPakalSa c2 ON (b.Pakal=c2.Pakal AND b.Num=0)"),
        QStringLiteral("LEFT OUTER JOIN YmMasad y ON (a.Ym=y.Ym)"),
        QStringLiteral("LEFT OUTER JOIN ctSugSa s ON (a.Sug=s.Sug AND s.LengCode=%1)").arg(LangCode()),
        QStringLiteral("LEFT OUTER JOIN MashMasad m ON (COALESCE(a.Mash,t.Mash)=m.Mash)"),
        QStringLiteral("LEFT OUTER JOIN ") + linkedCost(),
        QStringLiteral("ON (b.Pr=k.Pr AND b.Pakal=k.Pakal AND b.Num=k.Num)"),
        QStringLiteral("LEFT OUTER JOIN TmpTkz tkz ON (b.Pr=tkz.Pr AND b.Pakal=tkz.Pakal AND b.Num=tkz.Num "
                       "AND COALESCE(a.Mash,t.Mash)=tkz.Mash)"),
        QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr")};
    // Selects which items are listed: 1 those still to be linked, 2 the linked ones, 3 those
    // marked as not for linking, 4 those whose clause is over budget. Any other value lists them
    // all.
    switch (shown) {
    case 1: sql << QStringLiteral("AND b.Pr IS NULL AND a.tkz_LoLekishur=0"); break;
    case 2: sql << QStringLiteral("AND b.Pr IS NOT NULL AND a.tkz_LoLekishur=0"); break;
    case 3: sql << QStringLiteral("AND a.tkz_LoLekishur=1"); break;
    case 4:
        // The expression is repeated because WHERE cannot use the alias Ahuz. A linked cost of
        // 1200 against 1000 gives 120 and is listed; exactly 100 is not, nor is a NULL from a
        // missing budget.
        sql << QStringLiteral("AND CASE WHEN COALESCE(tkz.Alut,0)<>0 THEN k.Alut/tkz.Alut*100 ELSE NULL END>100");
        break;
    default: break;
    }
    sql << QStringLiteral("ORDER BY a.Sa");
    Tb_TkzToKK->Close();
    Tb_TkzToKK->SQL.Assign(sql);
    Tb_TkzToKK->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    Tb_TkzToKK->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    Tb_TkzToKK->Open();
}

void TDM_tkz::OpenLinkedItems()
{
    // The items are not listed anew here. The view shows what BuildTmpTkzToAllPr last stored, or
    // nothing if it has not run yet.
    ensureItemsTable(m_dm.DB);
    Tb_Linked->Close();
    Tb_Linked->SQL.Assign(
        {QStringLiteral("SELECT a.Pr,a.Tpr,s.Teur as LookSug,a.Sa,a.Teur,y.Teur as LookYm,a.Kam,a.Prc,"
                        "(a.Prc*a.Kam) as Shk,t.Teur as TeurTpr FROM"),
         QStringLiteral("  TmpTkzToAllPr a"),
         QStringLiteral("INNER JOIN tkzLinkToContracts b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)"),
         QStringLiteral("LEFT OUTER JOIN Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND t.Num=0)"),
         QStringLiteral("LEFT OUTER JOIN YmMasad y ON (a.Ym=y.Ym)"),
         QStringLiteral("LEFT OUTER JOIN ctSugSa s ON (a.Sug=s.Sug AND s.LengCode=%1)").arg(LangCode()),
         QStringLiteral("WHERE a.Pr=:Pr AND b.Pakal=:Pakal AND b.Num=:Num"), QStringLiteral("ORDER BY a.Tpr,a.Sa")});
    // Pr, Pakal and Num are not bound by hand: they come from the current row of Tb_tkzSa, so the
    // linked items follow the clause the user stands on. That table must therefore be open with
    // its SQL set before this is called.
    Tb_Linked->SetMasterSource(Ds_tkzSa);
    Tb_Linked->Open();
}

// Looks up the item's link first and then the clause's text in the list that the link points to.
// The row must have the fields Pr, Tpr and Sa. An unlinked item, or a link whose clause no longer
// exists, gives an empty string.
QString TDM_tkz::LinkedDiziduClauseTeur(const TDataSet &row) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Pr,Num,Pakal FROM tkzLinkToContracts WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa");
    for (const char *name : {"Pr", "Tpr", "Sa"})
        q->ParamByName(QLatin1String(name)).SetAsString(row.FieldByName(QLatin1String(name)).AsString());
    q->Open();
    if (q->Eof())
        return {};
    const qint64 num = q->FieldByName(QStringLiteral("Num")).AsInteger();
    const qint64 pakal = q->FieldByName(QStringLiteral("Pakal")).AsInteger();
    auto t = NewSpeedQuery(m_dm.DB);
    // A Num other than zero means the project's own clause, which needs the project as well;
    // otherwise Pakal alone finds the clause in the standard list.
    if (num != 0) {
        t->SQL << QStringLiteral("SELECT Teur FROM tkzSa WHERE Pr=:Pr AND Num=:Num");
        t->ParamByName(QStringLiteral("Pr")).SetAsString(row.FieldByName(QStringLiteral("Pr")).AsString());
        t->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    } else {
        t->SQL << QStringLiteral("SELECT Teur FROM tkzPakalSa WHERE Pakal=:Pakal");
        t->ParamByName(QStringLiteral("Pakal")).SetAsInteger(pakal);
    }
    t->Open();
    return t->Eof() ? QString() : t->FieldByName(QStringLiteral("Teur")).AsString();
}

// Reads the flag from the main row of the current contract in the database, not from the open data
// set. A contract without such a row counts as open for linking.
bool TDM_tkz::IsContractNotForLinking() const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT tkz_LoLekishur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->Open();
    return !q->Eof() && q->FieldByName(QStringLiteral("tkz_LoLekishur")).AsInteger() == 1;
}

// ------------------------------------------------------------ framework shares

void TDM_tkz::OpenFrameworkTables()
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    // The resource and clause the user stands on are noted before the tables close, so both
    // positions can be restored after reopening.
    const QString mash = CurrentText(Tb_MashMisgeret, "Mash");
    const QString sa = CurrentText(Tb_Misgeret, "Sa");
    Tb_Misgeret->Close();
    // The detail is detached first so that it does not follow the master while that one is closed,
    // given new SQL and reopened.
    Tb_Misgeret->SetMasterSource(nullptr);
    Tb_MashMisgeret->Close();
    // Pr and Tpr are returned as columns because the detail is joined on Pr, Tpr and Mash; the
    // casts give the bare parameters a definite type. Alut adds up the contract's shares: KamSa
    // 10, Kam 2, Prc 50 and Ahuz 30 give 300.
    Tb_MashMisgeret->SQL.Assign(
        {QStringLiteral("SELECT CAST(:Pr AS varchar(10)) as Pr,CAST(:Tpr AS varchar(10)) as Tpr,a.Mash as Mash,"
                        "b.Teur as Teur,c.Teur as TeurYm,SUM(a.KamSa*a.Kam*a.Prc*a.Ahuz/100) as Alut FROM"),
         QStringLiteral("  tkzMisgeret a"), QStringLiteral("LEFT OUTER JOIN MashMasad b ON (a.Mash=b.Mash)"),
         QStringLiteral("LEFT OUTER JOIN YmMasad c ON (b.Ym=c.Ym)"), QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr"),
         QStringLiteral("GROUP BY a.Mash,b.Teur,c.Teur"), QStringLiteral("ORDER BY a.Mash")});
    Tb_MashMisgeret->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    Tb_MashMisgeret->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    Tb_MashMisgeret->Open();
    if (!mash.isEmpty())
        Tb_MashMisgeret->Locate(QStringLiteral("Mash"), mash);

    Tb_Misgeret->SetTableName(QStringLiteral("tkzMisgeret"));
    // Shk exists only in this SELECT and not in the table, so it is kept out of updates and made
    // read-only after opening.
    Tb_Misgeret->SetSelectFieldsLine(QStringLiteral("tkzMisgeret.*, KamSa*Kam*Prc*Ahuz/100 as Shk"));
    Tb_Misgeret->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num;Pakal;Mash");
    Tb_Misgeret->UnUpdatebleFields = QStringLiteral("Shk");
    Tb_Misgeret->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Mash;Sa"));
    Tb_Misgeret->SetMasterSource(Ds_MashMisgeret);
    Tb_Misgeret->SetMasterFields(QStringLiteral("Pr;Tpr;Mash"));
    Tb_Misgeret->Open();
    if (TField *shk = Tb_Misgeret->FindField(QStringLiteral("Shk")))
        shk->ReadOnly = true;
    // This can only work after the master is back on its resource, since the detail holds the rows
    // of that one Mash.
    if (!sa.isEmpty())
        Tb_Misgeret->Locate(QStringLiteral("Sa"), sa);
    ShowFrameworkTotals();
}

void TDM_tkz::Tb_MisgeretBeforePost(TDataSet &dataSet)
{
    const auto value = [&](const char *name) { return dataSet.FieldByName(QLatin1String(name)).AsString(); };
    // A new row takes its contract and resource from the master row before
    // it is checked and written here.
    for (const char *name : {"Pr", "Tpr", "Mash"}) {
        TField &f = dataSet.FieldByName(QLatin1String(name));
        if (f.IsNull() && Tb_MashMisgeret->Active() && !Tb_MashMisgeret->IsEmpty())
            f.SetAsString(CurrentText(Tb_MashMisgeret, name));
    }
    // An open, non-empty master decides which project and resource are checked; the row's own
    // values are used only when there is no master row.
    const QString pr = Tb_MashMisgeret->Active() && !Tb_MashMisgeret->IsEmpty() ? CurrentText(Tb_MashMisgeret, "Pr")
                                                                                : value("Pr");
    const QString mash = Tb_MashMisgeret->Active() && !Tb_MashMisgeret->IsEmpty()
                             ? CurrentText(Tb_MashMisgeret, "Mash")
                             : value("Mash");
    // Both locks below last until the transaction ends, so the check and the write have to stay
    // inside this one transaction.
    DbTransaction t(RequireConnection(m_dm.DB));
    const auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Mash")).SetAsString(mash);
        q.ParamByName(QStringLiteral("Pakal")).SetAsInteger(dataSet.FieldByName(QStringLiteral("Pakal")).AsInteger());
        q.ParamByName(QStringLiteral("Num")).SetAsInteger(dataSet.FieldByName(QStringLiteral("Num")).AsInteger());
    };
    {
        // The clause-and-resource first: a second user's share of the same
        // clause waits here until the first one's is written, and then
        // counts it.
        auto lock = NewSpeedQuery(m_dm.DB);
        // Holds the budget row if there is one. When the clause has no row for this resource, FOR
        // UPDATE locks nothing, and the advisory lock that follows does the work.
        lock->SQL << QStringLiteral("SELECT Pr FROM tkzBpraz WHERE Pr=:Pr AND Pakal=:Pakal AND Num=:Num AND Mash=:Mash "
                                    "FOR UPDATE");
        bind(*lock);
        lock->Open();
        auto key = NewSpeedQuery(m_dm.DB);
        // The key is built from the four values, for example P1|0|12|M3, so it works even before
        // any share is stored. Two different keys with the same hash merely wait for each other.
        // The lock is released at commit or rollback.
        key->SQL << QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tkzMisgeret'),"
                                   "hashtext(CAST(:Pr AS text)||'|'||CAST(:Pakal AS text)||'|'||CAST(:Num AS text)"
                                   "||'|'||CAST(:Mash AS text))) as Result");
        bind(*key);
        key->Open();
    }
    auto q = NewSpeedQuery(m_dm.DB);
    // Adds up the shares of the other contracts in this clause and resource. This contract is left
    // out so that editing its share does not count the old value together with the new one. The
    // sum must be read after the locks, or a share just written by another user could be missed.
    q->SQL << QStringLiteral("SELECT SUM(Ahuz) as Ahuz FROM  tkzMisgeret WHERE Mash=:Mash AND Pr=:Pr AND Pakal=:Pakal "
                             "AND Num=:Num")
           << QStringLiteral("AND Tpr<> :Tpr");
    bind(*q);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(value("Tpr"));
    q->Open();
    const double others = q->FieldByName(QStringLiteral("Ahuz")).AsFloat();
    // Exactly 100 is accepted. With 70 taken by others, a share of 30 passes, while 40 is refused
    // with a message that 30.0 is left. The abort leaves before the write and the commit.
    if (dataSet.FieldByName(QStringLiteral("Ahuz")).AsFloat() + others > 100) {
        m_dm.Ui().ShowMessage(QStringLiteral("סה\"כ נותר לכיסוי מסעיף זה - ")
                              + QString::number(100 - others, 'f', 1));
        throw NukAbort();
    }
    // The table does not write the row itself, as it was set to manual updating, so this call is
    // what stores it. It has to come before the commit, which lets the next waiting user read the
    // new sum.
    ApplyCurrentRecord(*Tb_Misgeret);
    t.commit();
}

void TDM_tkz::ShowFrameworkTotals()
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT ExpensePr FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    // A contract with ExpensePr filled in is compared by its expense balance rather than by its
    // framework shares.
    const bool expense = !q->Eof() && !q->FieldByName(QStringLiteral("ExpensePr")).IsNull();
    TContractsUi::TFrameworkTotals totals;
    if (!expense) {
        auto a = NewSpeedQuery(m_dm.DB);
        a->SQL << QStringLiteral("SELECT SUM(KamSa*Kam*Prc*Ahuz/100) as Alut FROM tkzMisgeret WHERE Pr=:Pr AND Tpr=:Tpr");
        a->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        a->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        a->Open();
        const double framework = a->FieldByName(QStringLiteral("Alut")).AsFloat();
        totals.frameworkText = FormatFloatPattern(m_dm.AmountFormat(), framework);
        // Red only for contract kind 2, and only when the framework is strictly smaller: 900
        // against items of 1000 is marked, equal amounts are not.
        totals.kkTotalRed = framework < m_dm.KKTotal && m_dm.ContractKind(0) == 2;
    } else {
        // No framework amount is set in this case; only the colour is decided, by whether the
        // balance is below the contract's items.
        totals.kkTotalRed = m_dm.ExpenseDiziduBalance() < m_dm.ContractItemsTotal();
    }
    m_dm.Ui().ShowFrameworkTotals(totals);
}

// ------------------------------------------------------------ item links

int TDM_tkz::ConnectItemToTkz(TDataSet &row, const QList<QString> &selectedItems)
{
    // An item without a number cannot be linked, since the link is keyed by it. The result 2 is
    // returned without showing the dialog; otherwise the dialog's own result is passed on.
    if (row.FieldByName(QStringLiteral("Sa")).IsNull())
        return 2;
    // The detail closes before its master gets new SQL. The budget is then made to fit the row's
    // project, because SetMashDiziduSql would accept a TmpTkz of any project.
    Tb_Linked->Close();
    ensureTmpTkz(row.FieldByName(QStringLiteral("Pr")).AsString());
    SetMashDiziduSql(*Tb_tkzSa);
    Tb_tkzSa->ParamByName(QStringLiteral("Mash")).SetAsString(row.FieldByName(QStringLiteral("Mash")).AsString());
    Tb_tkzSa->ParamByName(QStringLiteral("Pr")).SetAsString(row.FieldByName(QStringLiteral("Pr")).AsString());
    Tb_tkzSa->Open();
    // Comes after the clause list is open, as its current row supplies the parameters of the
    // linked items.
    OpenLinkedItems();
    return Dialogs->ShowLinkDialog(*this, row, selectedItems);
}

void TDM_tkz::LinkItemsToClause(const QString &pr, const QString &tpr, const QList<QString> &items, int pakal, int num)
{
    // One transaction covers the whole selection, so a failure at any item leaves none of the
    // links changed.
    DbTransaction t(RequireConnection(m_dm.DB));
    for (const QString &sa : items) {
        auto q = NewSpeedQuery(m_dm.DB);
        // Deleting first replaces an earlier link, so an item has one clause at most and one
        // listed twice does no harm. The linked costs are worked out from this table when a view
        // is queried, so views already open show the change only after reopening.
        q->SQL << QStringLiteral("DELETE FROM tkzLinkToContracts WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa;")
               << QStringLiteral("INSERT INTO tkzLinkToContracts (Pr,Tpr,Sa,Pakal,Num) VALUES (:Pr,:Tpr,:Sa,:Pakal,:Num);");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
        q->ParamByName(QStringLiteral("Pakal")).SetAsInteger(pakal);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->ExecSQL();
    }
    t.commit();
}
