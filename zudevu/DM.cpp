/*
 * Holds the order program's datasets with the rules hung on their events, and answers the
 * questions asked of the database about the current order line. The constructor creates the named
 * datasets and hooks them up; DataModuleCreate then brings the schema up to date and opens the
 * setup, and the list methods open the pick lists on demand with the project or conditions they
 * are given. Messages, questions and user rights go through the TZudevuUi passed in at
 * construction. A handler refuses an operation by throwing NukAbort before the dataset carries it
 * out.
 */
#include "DM.h"

#include "ZudevuQuery.h"
#include "ZudevuRules.h"
#include "ZudevuUi.h"
#include "ZudevuUpgrade.h"

#include "business/CustomerNumber.h"
#include "business/DefaultData.h"
#include "business/SearchConditions.h"
#include "business/SupplierRecords.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SessionFolder.h"
#include "core/dms/NukHttp.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/SchemaCatalogue.h"
#include "core/schema/SchemaStartLock.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/FieldText.h"
#include "ui/controls/MashHelpListView.h"
#include "ui/reports/OrderRep.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <vector>

namespace Zudevu {

// The constructor does not set this pointer. The destructor clears it only when it points at the
// module being destroyed, so destroying another instance leaves it alone.
TDM *DM = nullptr;

namespace {

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// The "<כולם>" and "<3 חודשים אחרונים>" rows of the month list.
QDateTime allMonths() { return day(9998, 12, 31); }
// Both marker dates travel through the month query as ordinary rows and are recognised again by
// MonthText, so they must differ from each other and from any real order month.
QDateTime lastThreeMonths() { return QDateTime(MaxDate(), QTime(0, 0)); }

} // namespace

// The ui object is kept by reference and used by the handlers, so it must outlive the module. The
// rules are attached last, when the datasets they work on exist.
TDM::TDM(TZudevuUi &ui, QObject *owner)
    : QObject(owner), m_ui(ui)
{
    setObjectName(QStringLiteral("DM"));
    DB = new TNukDatabase(this);
    DB->setObjectName(QStringLiteral("DB"));
    DB->DatabaseName = QStringLiteral("ZudevuDB");
    DB->SessionName = QStringLiteral("ZudevuSes");
    makeDatasets();
    // Each posted line is written at once, inside its rules' transaction.
    Tb_Zudevu->SetManualUpdateObj(false);
    Tb_Zudevu->SaveUpdates = false;
    Rules = std::make_unique<TZudevuRules>(*this);
    Rules->Attach();
}

TDM::~TDM()
{
    // The datasets close as they are destroyed, after this module's own
    // members are gone: none of the module's handlers may run then.
    for (TDataSet *ds : findChildren<TDataSet *>()) {
        for (TDataSet::Event *e : {&ds->BeforeOpen, &ds->AfterOpen, &ds->BeforeInsert, &ds->AfterInsert,
                                   &ds->BeforeEdit, &ds->AfterEdit, &ds->BeforePost, &ds->AfterPost,
                                   &ds->BeforeDelete, &ds->OnNewRecord})
            *e = nullptr;
        ds->OnFilterRecord = nullptr;
    }
    // The expense lists are created without a parent, so findChildren above does not reach them. A
    // filter set by OpenExpenseGroups holds a pointer to this module and has to be dropped here; a
    // list that was never opened is still null.
    for (auto *list : {&m_expProjects, &m_expGroups, &m_expClauses, &m_expOrders})
        if (*list)
            (*list)->OnFilterRecord = nullptr;
    if (DM == this)
        DM = nullptr;
}

// The order of steps matters: the lists come before the lookup fields that refer to them, the
// datasets before their data sources, and Ds_Zudevu before the two detail queries that are linked
// to it.
void TDM::makeDatasets()
{
    // The datasets are tied to the connection by the names the constructor gave DB, so DB must
    // have its names before this runs.
    auto prepare = [this](TQuery *q, const char *name) {
        q->setObjectName(QLatin1String(name));
        q->DatabaseName = DB->DatabaseName;
        q->SessionName = DB->SessionName;
        q->SetCachedUpdates(true);
    };
    auto table = [&](const char *name, const char *tableName) {
        auto *t = new TNukTable(this);
        prepare(t, name);
        t->SetTableName(QLatin1String(tableName));
        // Each list writes what its pick list adds or changes at once.
        t->SetManualUpdateObj(false);
        t->SaveUpdates = false;
        return t;
    };
    auto source = [this](const char *name, TDataSet *ds) {
        auto *s = new TDataSource(this, ds);
        s->setObjectName(QLatin1String(name));
        return s;
    };

    Tb_Zudevu = new TZudevuQuery(this);
    prepare(Tb_Zudevu, "Tb_Zudevu");
    Tb_Pr = table("Tb_Pr", "Pr");
    Tb_Pr->SetIndexFieldNames(QStringLiteral("Pr"));
    Tb_Pr2 = table("Tb_Pr2", "Pr");
    Tb_Pr2->SetReadOnlySet(true);
    Tb_Spk = table("Tb_Spk", "Spk");
    // Hides suppliers marked with Sug_IsSpk=0; a supplier without any row in SpkToSpkHH stays in
    // the list.
    Tb_Spk->SetWhereFilter(QStringLiteral("Spk NOT IN (SELECT Spk FROM SpkToSpkHH WHERE Sug_IsSpk=0)"));
    Tb_Mash = table("Tb_Mash", "MashMasad");
    Tb_Mash->ConstSQL = true;
    Tb_Mash->OrederByLineNum = 5;
    Tb_Mash->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb_Mash->SetSQL({QStringLiteral("SELECT a.Mash as Mash,a.Teur as Teur,b.Teur as TeurYm FROM"),
                     QStringLiteral("\tMashMasad a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("\tYmMasad b"),
                     QStringLiteral("ON (a.Ym=b.Ym)"), QString()});
    // The unit's text is joined from the units table, never written.
    Tb_Mash->UnUpdatebleFields = QStringLiteral("TeurYm");
    Tb_Mash->SetIndexFieldNames(QStringLiteral("Mash"));
    Tb_Ym = table("Tb_Ym", "YmMasad");
    Tb_Ym->SetIndexFieldNames(QStringLiteral("Ym"));
    Tb_Setup = table("Tb_Setup", "Setup");
    Tb_Setup_Ext1 = table("Tb_Setup_Ext1", "Setup_Ext1");
    // The extension table follows the setup table: whoever opens Tb_Setup gets a fresh
    // Tb_Setup_Ext1 with it and need not open it separately.
    Tb_Setup->AfterOpen = [this](TDataSet &) {
        Tb_Setup_Ext1->Close();
        Tb_Setup_Ext1->Open();
    };
    Tb_Mon = table("Tb_Mon", "Zudevu");
    Tb_Mon->ConstSQL = true;
    Tb_Mon->SetReadOnlySet(true);
    Tb_Users = table("Tb_Users", "dbkbl.Users");
    Tb_Users->ConstSQL = true;
    Tb_Users->SetReadOnlySet(true);
    Tb_OrderUsers = table("Tb_OrderUsers", "dbkbl.Users");
    Tb_OrderUsers->ConstSQL = true;
    Tb_OrderUsers->SetReadOnlySet(true);
    Tb_OrderFiles = table("Tb_OrderFiles", "OrderFiles");
    Tb_OrderFiles->ConstSQL = true;
    Tb_OrderFiles->SetSQL({QStringLiteral("SELECT * FROM OrderFiles"), QStringLiteral("WHERE OrderFiles.Ord=:Ord"),
                           QStringLiteral("ORDER BY OrderFiles.Ord,OrderFiles.Num")});
    Tb_Sp = table("Tb_Sp", "tkzSp");
    Tb_Sp->ConstSQL = true;
    Tb_Sp->SetSQL({QStringLiteral("SELECT * FROM tkzSp"), QStringLiteral("WHERE Pr=:Pr"), QString()});

    // These four datasets serve as the sources of the order lines' lookup fields, so they must
    // have been created above.
    Tb_Zudevu->AddLookupFields(Tb_Mash, Tb_Spk, Tb_Pr2, Tb_Users);
    Ds_Zudevu = source("Ds_Zudevu", Tb_Zudevu);
    Ds_Pr = source("Ds_Pr", Tb_Pr);
    Ds_Spk = source("Ds_Spk", Tb_Spk);
    Ds_Setup = source("Ds_Setup", Tb_Setup);
    DS_Setup_Ext1 = source("DS_Setup_Ext1", Tb_Setup_Ext1);
    DS_OrderUsers = source("DS_OrderUsers", Tb_OrderUsers);
    Ds_OrderFiles = source("Ds_OrderFiles", Tb_OrderFiles);
    // The master links supply :Ord and :Pr of these two queries from the current order line, which
    // is why OpenOrderUsers binds no project itself.
    Tb_OrderFiles->SetMasterSource(Ds_Zudevu);
    Tb_OrderUsers->SetMasterSource(Ds_Zudevu);

    hookSuppliers();
    hookExpenseTexts();
    hookPickTitles();
    Tb_Pr->BeforeDelete = [this](TDataSet &ds) { Tb_PrBeforeDelete(ds); };
    Tb_Pr->BeforeEdit = [this](TDataSet &ds) { Tb_PrBeforeEdit(ds); };
    Tb_Pr->BeforeInsert = [this](TDataSet &ds) { Tb_PrBeforeInsert(ds); };
}

void TDM::hookPickTitles()
{
    // The unit, resource, supplier and space pick lists title their columns
    // by these, in the program's language (the database's own names are
    // "ym", "teur", "spk"...).
    struct Title
    {
        const char *field, *english, *hebrew;
    };
    // Takes the list's only AfterOpen slot, so a further handler for one of these lists has to be
    // merged in here. The labels are looked up at each open and so follow the language in force
    // then. The titles are captured by value because the vector is gone once this method returns.
    const auto titled = [](TNukTable *list, std::vector<Title> titles) {
        list->AfterOpen = [titles](TDataSet &ds) {
            for (const Title &t : titles)
                SetColumnLabel(ds, QLatin1String(t.field), LangText(t.english, t.hebrew));
        };
    };
    titled(Tb_Ym, {{"Ym", "Code", "קוד"}, {"Teur", "Description", "תאור"}});
    titled(Tb_Mash, {{"Mash", "Resource", "משאב"}, {"Teur", "Description", "תאור"}, {"TeurYm", "Unit", "יחידה"}});
    titled(Tb_Spk, {{"Spk", "Supplier No.", "מס' ספק"}, {"Name", "Supplier Name", "שם ספק"}});
    titled(Tb_Sp, {{"Sp", "Space", "חלל"}, {"Teur", "Description", "תאור"}});
}

void TDM::hookSuppliers()
{
    // The shared supplier rules of the three programs.
    Tb_Spk->BeforeOpen = [this](TDataSet &ds) { SetSpkDatasetFixedFields(DB, static_cast<TQuery &>(ds)); };
    Tb_Spk->OnNewRecord = [this](TDataSet &ds) { AssignNewLocalSpkCode(DB, ds); };
    Tb_Spk->BeforeInsert = [this](TDataSet &) { AskDefinePurchasingSupplier(DB); };
    Tb_Spk->BeforeEdit = [this](TDataSet &ds) { CheckSpkEditAllowed(DB, ds); };
    Tb_Spk->AfterInsert = [this](TDataSet &ds) { UnlockSpkField(DB, ds); };
    Tb_Spk->AfterEdit = [this](TDataSet &ds) { LockSpkField(DB, ds); };
    Tb_Spk->BeforeDelete = [this](TDataSet &ds) { CheckSpkCanDelete(DB, static_cast<TQuery &>(ds)); };
    // Throwing here stops the post, so the record is not written. A name made of blanks alone
    // counts as missing.
    Tb_Spk->BeforePost = [this](TDataSet &ds) {
        CheckLocalSpkNegative(DB, ds.FieldByName(QStringLiteral("Spk")));
        if (ds.FieldByName(QStringLiteral("Name")).AsString().trimmed().isEmpty()) {
            m_ui.ShowMessage(LangText("Name Is Required", "חובה להזין שם"));
            throw NukAbort();
        }
    };
    Tb_Spk->AfterPost = [this](TDataSet &ds) {
        // A supplier entered here is a purchasing supplier of the company.
        auto q = CreateSpeedQuery(DB);
        // AfterPost follows edits as well as inserts, so the row is added only when the supplier
        // has none yet. An existing row keeps its Sug_IsSpk, whatever its value.
        q->SQL << QStringLiteral("INSERT INTO SpkToSpkHH (Spk,Sug_IsSpk) SELECT :Spk,1 "
                                 "WHERE NOT EXISTS (SELECT 1 FROM SpkToSpkHH WHERE Spk=:Spk)");
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(ds.FieldByName(QStringLiteral("Spk")).AsInteger());
        q->ExecSQL();
    };
}

void TDM::hookExpenseTexts()
{
    // Customers 1000 and 1070 see the expense system's descriptions of a
    // line's expense project, group, clause and order; others the codes.
    struct Text
    {
        const char *field;
        const char *sql;
    };
    // In the last statement the CASE lets the cast run only on text made of digits with optional
    // blanks around them. A stored " 012" becomes 12 and matches order 12, while "12A" becomes
    // NULL and matches nothing; a bare cast would fail the whole query on such a row.
    static const Text texts[] = {
        {"ExpPr", "SELECT Name as Teur FROM zoredavov.Projects WHERE PrId=:ExpensePr"},
        {"ExpGrp", "SELECT Teur FROM zoredavov.ExpenseGrpInPr WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp"},
        {"ExpSaif", "SELECT Teur FROM zoredavov.ExpenseSaifInPr WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp "
                    "AND ExpenseSaif=:ExpenseSaif"},
        // The order number is compared as a number, as the expense system
        // keeps it.
        {"ExpHoz", "SELECT Teur FROM zoredavov.ExpenseZudevu WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp "
                   "AND ExpenseSaif=:ExpenseSaif AND CASE WHEN OrderNum ~ '^ *[0-9]+ *$' THEN CAST(OrderNum AS "
                   "integer) END=:OrderNum"},
    };
    for (const Text &t : texts) {
        const QString sql = QLatin1String(t.sql);
        // Only the displayed text changes; the field keeps its code, so posting and comparing
        // still work with codes. For the two customers each request for the text runs a query,
        // using the other expense fields of the same line, since a group or clause code has
        // meaning only within its project.
        Tb_Zudevu->FieldByName(QLatin1String(t.field)).OnGetText = [this, sql](TField &f, QString &text, bool) {
            text = f.AsString();
            // An empty code has nothing to look up, and for other customers the code already put
            // in text is the answer.
            if (f.IsNull() || text.isEmpty() || !IsCustomer1000Or1070())
                return;
            TDataSet &ds = *f.DataSet();
            auto q = CreateSpeedQuery(DB);
            q->SQL << sql;
            q->ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(ds.FieldByName(QStringLiteral("ExpPr")).AsInteger());
            q->ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(ds.FieldByName(QStringLiteral("ExpGrp")).AsString());
            q->ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(ds.FieldByName(QStringLiteral("ExpSaif")).AsString());
            // Text that is not a number becomes 0 through toInt. Blanks are trimmed off, in
            // keeping with the blanks the statement allows around the stored number.
            q->ParamByName(QStringLiteral("OrderNum")).SetAsInteger(ds.FieldByName(QStringLiteral("ExpHoz")).AsString().trimmed().toInt());
            q->Open();
            text = q->FieldByName(QStringLiteral("Teur")).AsString();
        };
    }
}

// Finds a dataset by its object name, ignoring case, and returns null when there is none. Only
// direct children are searched, so the expense lists, which have no parent, are not found this
// way.
TQuery *TDM::Dataset(const QString &name) const
{
    for (TQuery *q : findChildren<TQuery *>(QString(), Qt::FindDirectChildrenOnly))
        if (q->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return q;
    return nullptr;
}

// ---------------------------------------------------------------- creation

void TDM::DataModuleCreate()
{
    // The connection must be ready before the lock, since the lock and all the schema work after
    // it use DB.
    InitAppDatabase(DB, QStringLiteral("ZudevuSys"));
    {
        // Other programs starting on the same database wait meanwhile.
        TSchemaStartLock lock(DB);
        // A database never started before gets its whole schema first: the
        // login reads the users of its central schema.
        if (!TableExists(DB, QStringLiteral("Pr"))) {
            // The schema must exist before it can be seeded. A new database then goes through the
            // upgrade below like any other.
            CreateDatabaseSchema(DB);
            SeedDefaultData(DB);
        }
        UpgradeZudevuSchema();
        // Seeding after the upgrade works on the tables as the upgrade left them. It runs at every
        // start, and twice for a new database, so SeedDefaultData has to cope with rows that are
        // already there.
        SeedDefaultData(DB);
    }
    // Opened after the block above has released the lock, and only now that the upgrade has
    // settled the table's columns.
    Tb_Setup->Open();
}

// The shared schema upgrade runs first and the program's own steps build on it. The count
// returned, and kept in LastUpgradeChanges, covers only the changes TZudevuUpgrade reports.
int TDM::UpgradeZudevuSchema()
{
    UpgradeDatabaseSchema(DB);
    TZudevuUpgrade upgrade(DB);
    upgrade.Run(upgrade.FullChecks());
    LastUpgradeChanges = upgrade.Changes();
    return LastUpgradeChanges;
}

bool TDM::IsCustomer1000Or1070() const
{
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes no argument, and the call would not compile.
    return ::IsCustomer1000Or1070(DB);
}

// Gives the field of the current order line as text, or an empty string when the dataset is closed
// or has no line. Callers therefore cannot tell an empty field from a missing line and treat both
// as "no value".
QString TDM::currentText(const char *field) const
{
    // A line being inserted into an empty list is a current line too.
    if (!Tb_Zudevu->Active() || (Tb_Zudevu->RecordCount() == 0 && !Tb_Zudevu->IsEditing()))
        return QString();
    return Tb_Zudevu->FieldByName(QLatin1String(field)).AsString();
}

// ---------------------------------------------------------------- lists

QString TDM::ProjectCondition() const
{
    // The result is a bare condition without WHERE, for the caller to place in its own statement.
    // A user limited to certain projects who does not see inactive ones gets three parts:
    // IsMihraz=0, Active=1 and Pr IN the subquery, whose text is inserted as the ui gives it.
    QString condition = QStringLiteral("IsMihraz=0");
    if (!m_ui.ShowInactiveProjects())
        condition += QStringLiteral(" AND Active=1");
    if (!m_ui.SeesAllProjects())
        condition += QStringLiteral(" AND Pr IN ") + m_ui.ProjectListSubquery();
    return condition;
}

void TDM::OpenMonthList()
{
    // The dataset is closed before its SQL is replaced. The two marker rows are added by UNION ALL
    // whatever the orders hold, so the list has both choices even when no order exists, and the
    // Locate at the end always has its row to stand on.
    Tb_Mon->Close();
    // The first of each month that has orders: a time of day on the order
    // date must not make a month appear twice.
    Tb_Mon->SetSQL({QStringLiteral("SELECT DISTINCT CAST(date_trunc('month',TarOrderAtar) AS timestamp(0)) as Mon "
                                   "FROM Zudevu WHERE TarOrderAtar IS NOT NULL"),
                    QStringLiteral("UNION ALL SELECT %1 as Mon").arg(SqlDateTime(allMonths())),
                    QStringLiteral("UNION ALL SELECT %1 as Mon").arg(SqlDateTime(lastThreeMonths())),
                    QStringLiteral("ORDER BY Mon DESC")});
    Tb_Mon->Open();
    Tb_Mon->Locate(QStringLiteral("Mon"), lastThreeMonths());
}

QString TDM::MonthText(const QDateTime &month)
{
    // The markers are compared by date alone, so a time of day on the value does not matter. They
    // have to be tested before the general case, which would print them as ordinary months.
    if (month.date() == allMonths().date())
        return QStringLiteral("<כולם>");
    if (month.date() == lastThreeMonths().date())
        return QStringLiteral("<3 חודשים אחרונים>");
    return MonthYearShortStr(month);
}

void TDM::OpenUsersList()
{
    Tb_Users->Close();
    // WHERE 1=1 lets the optional line below start with AND. The alias "user" is quoted because it
    // is a reserved word in PostgreSQL, and a user without a full name is listed under the login
    // name.
    QStringList lines{QStringLiteral("SELECT UserName as \"user\", COALESCE(FullName,UserName) as Name FROM dbkbl.Users"),
                      QStringLiteral("WHERE 1=1")};
    // For these two customers the list holds only users who are active employees; a super user
    // still sees everybody.
    if (IsCustomer1000Or1070() && !m_ui.IsSuperUser())
        lines << QStringLiteral("AND UserName IN (SELECT UserName FROM companydb.Ovdim WHERE NotActive=0)");
    lines << QStringLiteral("ORDER BY Name");
    Tb_Users->SetSQL(lines);
    Tb_Users->Open();
}

void TDM::OpenOrderUsers()
{
    // Closed and opened again so that the contacts are read for the project of the order line that
    // is current now. The inner join leaves out users who are not assigned to that project.
    Tb_OrderUsers->Close();
    // The contact grid's columns only: the users' password hashes stay on
    // the server.
    Tb_OrderUsers->SetSQL({QStringLiteral("SELECT a.UserName,a.FullName,a.Tafkid,a.Email,a.Tel,b.Pr as Pr FROM "),
                           QStringLiteral("  dbkbl.Users a"), QStringLiteral("INNER JOIN"),
                           QStringLiteral("  dbkbl.UsersPr b"),
                           QStringLiteral("ON (a.UserName=b.UserName AND b.Pr= :Pr)"),
                           QStringLiteral("ORDER BY FullName")});
    Tb_OrderUsers->Open();
}

void TDM::OpenProjectSpaces(const QString &project)
{
    // A new project takes effect only when the query is opened again, hence close, bind, open.
    Tb_Sp->Close();
    Tb_Sp->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    Tb_Sp->Open();
}

// Builds the condition from the state of the search list and hands it to ReopenMashList. Without a
// search list, or when it shows everything, all resources qualify; otherwise only those found in
// the project's ctBpraz or tkzBpraz rows do.
void TDM::RefreshMashList(const QString &project)
{
    const bool all = !MashHelpList || MashHelpList->ShowsAll();
    // The project is a parameter of the list's query, never text in it.
    QString condition = all ? QStringLiteral("1=1")
                            : QStringLiteral("(a.Mash IN (SELECT Mash FROM ctBpraz WHERE Pr=:Pr) OR a.Mash IN "
                                             "(SELECT Mash FROM tkzBpraz WHERE Pr=:Pr))");
    // The search is added to whichever condition was chosen, and its own parentheses keep an OR
    // inside it from widening the project limit. The "1=1" above is there so that this AND always
    // has something to follow.
    if (MashHelpList && MashHelpList->SearchDown())
        condition += QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("a.Teur"), MashHelpList->SearchText())
                     + QLatin1Char(')');
    ReopenMashList(condition);
    // With :Pr in the statement ReopenMashList has left the list closed, because the query cannot
    // run before the project is bound. This branch binds it and opens the list; otherwise the list
    // is already open.
    if (Tb_Mash->SQL.Text().contains(QLatin1String(":Pr"))) {
        const QString mash = Tb_Mash->Active() && Tb_Mash->RecordCount() > 0
                                 ? Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString()
                                 : QString();
        Tb_Mash->Close();
        Tb_Mash->ParamByName(QStringLiteral("Pr")).SetAsString(project);
        Tb_Mash->Open();
        if (!mash.isEmpty())
            Tb_Mash->Locate(QStringLiteral("Mash"), mash);
    }
}

void TDM::ReopenMashList(const QString &condition)
{
    // The current code is read before closing, so that a list opened again below can return to the
    // same resource. If the new condition leaves that resource out, Locate finds nothing.
    const QString mash = Tb_Mash->Active() && Tb_Mash->RecordCount() > 0
                             ? Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString()
                             : QString();
    Tb_Mash->Close();
    // Replaces the ON line as a whole, so an earlier condition never lingers. The condition goes
    // into WHERE rather than the join: in the ON of a left join it would drop no resource, only
    // blank its unit text.
    Tb_Mash->SQL.Put(4, condition.isEmpty() ? QStringLiteral("ON (a.Ym=b.Ym)")
                                            : QStringLiteral("ON (a.Ym=b.Ym) WHERE (") + condition + QLatin1Char(')'));
    if (Tb_Mash->SQL.Text().contains(QLatin1String(":Pr")))
        return; // RefreshMashList binds the project and opens
    Tb_Mash->Open();
    if (!mash.isEmpty())
        Tb_Mash->Locate(QStringLiteral("Mash"), mash);
}

// ---------------------------------------------------------------- expenses pick lists

TQuery *TDM::expenseList(std::unique_ptr<TQuery> &slot, const QStringList &lines, const char *english,
                         const char *hebrew)
{
    // Each list is created at its first use and then kept in its slot. The slot owns the query:
    // callers get a plain pointer they must not delete, and opening the same list again changes
    // the data behind a pointer handed out earlier.
    if (!slot) {
        slot = std::make_unique<TQuery>();
        slot->DatabaseName = DB->DatabaseName;
        slot->SessionName = DB->SessionName;
        slot->ConstSQL = true;
        slot->SetReadOnlySet(true);
    }
    slot->Close();
    QStringList all = lines;
    all << QString();
    slot->SetSQL(all);
    slot->OrederByLineNum = int(all.size()) - 1;
    slot->SetIndexFieldNames(QStringLiteral("Code"));
    // The pick list titles its two columns in the program's language.
    SetColumnLabel(*slot, QStringLiteral("Code"), LangText(english, hebrew));
    SetColumnLabel(*slot, QStringLiteral("Teur"), LangText("Description", "תאור"));
    return slot.get();
}

// The project given is the order program's own code, matched against PrDbKbl; the Code returned is
// the expense system's project number, which the three lists below take as expensePr.
TQuery *TDM::OpenExpenseProjects(const QString &project)
{
    TQuery *q = expenseList(m_expProjects,
                            {QStringLiteral("SELECT PrId as Code, Name as Teur FROM zoredavov.Projects WHERE PrDbKbl=:PrDbKbl")},
                            "Project", "פרויקט");
    q->ParamByName(QStringLiteral("PrDbKbl")).SetAsString(project);
    q->Open();
    return q;
}

TQuery *TDM::OpenExpenseGroups(int expensePr)
{
    TQuery *q = expenseList(m_expGroups,
                            {QStringLiteral("SELECT ExpenseGrp as Code, Teur FROM zoredavov.ExpenseGrpInPr"),
                             QStringLiteral("WHERE Pr=:ExpensePr")},
                            "Group", "קבוצה");
    q->ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(expensePr);
    // The user's group security is asked once for the list, not per row.
    const bool hide = UserSellsRight(QStringLiteral("expHideGrp"));
    // When the right is off, every row passes without a further query; when it is on, each row is
    // put to UserMayUseExpenseGroup, which runs queries of its own. The query is reused between
    // calls, so the filter is set anew each time with the right as it stands now, and before Open
    // so that it applies from the first row.
    q->OnFilterRecord = [this, hide](TDataSet &ds) {
        return !hide || UserMayUseExpenseGroup(ds.FieldByName(QStringLiteral("Code")).AsString());
    };
    q->SetFiltered(true);
    q->Open();
    return q;
}

// A clause code is unique only within its project and group, so both are needed to narrow the
// list.
TQuery *TDM::OpenExpenseClauses(int expensePr, const QString &group)
{
    TQuery *q = expenseList(m_expClauses,
                            {QStringLiteral("SELECT ExpenseSaif as Code, Teur FROM zoredavov.ExpenseSaifInPr"),
                             QStringLiteral("WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp")},
                            "Clause", "סעיף");
    q->ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(expensePr);
    q->ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(group);
    q->Open();
    return q;
}

TQuery *TDM::OpenExpenseZudevu(int expensePr, const QString &group, const QString &clause)
{
    TQuery *q = expenseList(m_expOrders,
                            {QStringLiteral("SELECT OrderNum as Code, Teur FROM zoredavov.ExpenseZudevu"),
                             QStringLiteral("WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif")},
                            "Contract", "חוזה");
    q->ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(expensePr);
    q->ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(group);
    q->ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(clause);
    q->Open();
    return q;
}

// A column name cannot be bound as a parameter and has to be put into the text, hence the check
// against the catalogue. An unknown column, or one that is not a smallint, counts as a right the
// user lacks rather than as an error.
bool TDM::UserSellsRight(const QString &column) const
{
    // Only a flag column of the security table as the catalogue describes it
    // reaches the statement, spelt as the catalogue spells it.
    const TTableSpec *table = FindCatalogueTable(QStringLiteral("SellsSecurity"), QStringLiteral("zoredavov"));
    const TColumnSpec *flag = table ? FindCatalogueColumn(*table, column) : nullptr;
    if (!flag || QLatin1String(flag->type) != QLatin1String("smallint"))
        return false;
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT %1 AS Result FROM zoredavov.SellsSecurity WHERE Oved=:Oved").arg(QLatin1String(flag->name));
    q->ParamByName(QStringLiteral("Oved")).SetAsString(m_ui.EmployeeCode());
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).AsInteger() != 0;
}

bool TDM::UserMayUseExpenseGroup(const QString &group) const
{
    // Without the right the answer is no, although OpenExpenseGroups then hides nothing. Code that
    // wants to know whether a group may be seen should ask ExpenseGroupVisible, which turns this
    // case round.
    if (!UserSellsRight(QStringLiteral("expHideGrp")))
        return false;
    const QString oved = m_ui.EmployeeCode();
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT UpdateGrpLevel,ExpenseGrp FROM zoredavov.SellsSecurity WHERE Oved=:Oved");
    q->ParamByName(QStringLiteral("Oved")).SetAsString(oved);
    q->Open();
    // Level 0 allows every group, level 1 only the one in the user's own row, and level 2 those
    // listed for the user in SecurityGrpsVezazer. With level 1 and group "12", "12" is allowed and
    // "13" refused. An unknown level allows nothing.
    switch (q->FieldByName(QStringLiteral("UpdateGrpLevel")).AsInteger()) {
    case 0:
        return true;
    case 1:
        return q->FieldByName(QStringLiteral("ExpenseGrp")).AsString() == group;
    case 2: {
        auto c = CreateSpeedQuery(DB);
        c->SQL << QStringLiteral("SELECT COUNT(*) as Cnt FROM zoredavov.SecurityGrpsVezazer WHERE Oved=:Oved AND "
                                 "ExpenseGrp=:Grp");
        c->ParamByName(QStringLiteral("Oved")).SetAsString(oved);
        c->ParamByName(QStringLiteral("Grp")).SetAsString(group);
        c->Open();
        return c->FieldByName(QStringLiteral("Cnt")).AsInteger() > 0;
    }
    default:
        return false;
    }
}

bool TDM::ExpenseGroupVisible(const QString &group) const
{
    // Follows the same rule as the filter in OpenExpenseGroups; the two must change together, or a
    // group could be offered in the list and then treated as hidden.
    return !UserSellsRight(QStringLiteral("expHideGrp")) || UserMayUseExpenseGroup(group);
}

// ---------------------------------------------------------------- suppliers and catalogue

void TDM::CheckSpk(int spk)
{
    // Only a number without a row in Spk goes further, so a supplier already known costs one count
    // and sends no mail.
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Count(*) as Cnt FROM Spk WHERE Spk=:Spk");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->Open();
    if (q->FieldByName(QStringLiteral("Cnt")).AsInteger() != 0)
        return;
    m_ui.FetchSupplier(DB, spk);
    // An open supplier list was read before the fetch and would not show the new supplier; a
    // closed one reads it when it is next opened.
    if (Tb_Spk->Active())
        Tb_Spk->ReopenKeepPosition();
    if (IsCustomer1000Or1070()) {
        const QString to = SelectString(DB, QStringLiteral("SELECT Email AS Result FROM Setup"));
        m_ui.SendSilentMail(to, QStringLiteral("ספק חדש במערכת רכש"),
                            QStringLiteral("ספק חדש נוסף לרשימת ספקים במערכת הרכש. מספר הספק - ") + QString::number(spk));
    }
}

TItemNukData TDM::GetItemNukData(TNukHttp &http, int spk, const QString &itemSpk)
{
    // The supplier's item code is outside text: it is encoded here, once,
    // and the address goes out as it stands (encoding the whole address
    // could not tell an "&" of the code from the one between the fields).
    const QString url = http.FWebSorvekUrl + QStringLiteral("/GetItemNuk.html?Spk=") + QString::number(spk)
                        + QStringLiteral("&ItemSpk=") + QString::fromLatin1(QUrl::toPercentEncoding(itemSpk));
    const QString answer = http.GetTextEx(url, false).trimmed();
    if (!answer.startsWith(QLatin1String("OK")))
        throw NukError(QStringLiteral("Nuk Server =") + answer);
    const QStringList tokens = answer.split(QLatin1Char('_'));
    TItemNukData data;
    data.ItemNuk = tokens.value(1);
    const QString fac = tokens.value(2).trimmed();
    data.Fac = fac.isEmpty() ? 0 : fac.toDouble();
    return data;
}

// ---------------------------------------------------------------- supplier orders

void TDM::CancelSpkOrderLines(const QString &pr, int spk, int ord, int num)
{
    // An ord above 0 limits the work to that one line; 0 or less takes every line of the supplier
    // order num. The alias a belongs to the SELECT below.
    const QString line = ord > 0 ? QStringLiteral(" AND a.Ord=:Ord") : QString();
    auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        if (ord > 0)
            q.ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    };
    auto q = CreateSpeedQuery(DB);
    // A line with any receipt blocks the cancelling. The outer join yields NULL for lines without
    // receipts, and COALESCE turns that into 0 so that they do not count.
    q->SQL << QStringLiteral("SELECT Count(*) as Cnt FROM") << QStringLiteral("   Zudevu a")
           << QStringLiteral("LEFT OUTER JOIN") << TZudevuQuery::ReceiptsSql(TZudevuQuery::TReceipts::Full)
           << QStringLiteral("ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Ord=c.Ord)")
           << QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.SpkOrder=:Num")
           << QStringLiteral("AND COALESCE(c.KamIn,0)<>0") + line;
    bind(*q);
    q->Open();
    if (q->FieldByName(QStringLiteral("Cnt")).AsInteger() > 0) {
        m_ui.ShowMessage(QStringLiteral("פרטי הזמנה התקבלו. לא ניתן למחוק את ההזמנה."));
        throw NukAbort();
    }
    auto d = CreateSpeedQuery(DB);
    // This test looks at the supplier order as a whole, even when only one line is to be
    // cancelled: a value in Dira refuses both.
    d->SQL << QStringLiteral("SELECT Dira FROM SpkZudevu a") << QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Num=:Num");
    bind(*d);
    d->Open();
    if (!d->Eof() && !d->FieldByName(QStringLiteral("Dira")).Value().isNull()) {
        m_ui.ShowMessage(QStringLiteral("הזמנה לדירה. ניתן למחוק ממערכת פלנדור בלבד."));
        throw NukAbort();
    }
    // The same limit as above without the alias, since the UPDATE and DELETE below name their
    // tables without one.
    const QString lineOf = ord > 0 ? QStringLiteral(" AND Ord=:Ord") : QString();
    // The unlink and the removal of the saved copies stand or fall together.
    DbTransaction transaction(RequireConnection(DB));
    auto u = CreateSpeedQuery(DB);
    u->SQL << QStringLiteral("UPDATE Zudevu SET SpkOrder=NULL,LeHafaka=0,HufakBy=NULL,TarOrder=NULL "
                             "WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:Num")
                  + lineOf;
    bind(*u);
    u->ExecSQL();
    auto del = CreateSpeedQuery(DB);
    del->SQL << QStringLiteral("DELETE FROM ZudevuDeleted WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:Num") + lineOf;
    bind(*del);
    del->ExecSQL();
    transaction.commit();
}

// ---------------------------------------------------------------- item tests

namespace {

// True when the statement gives at least one row. Callers pass each value as a named parameter, so
// item codes and project codes never become part of the SQL text.
bool anyRow(TDatabase *db, const QString &sql, const QList<QPair<QString, QVariant>> &params)
{
    auto q = CreateSpeedQuery(db);
    q->SQL << sql;
    for (const auto &[name, value] : params)
        q->ParamByName(name).SetValue(value);
    q->Open();
    return !q->Eof();
}

} // namespace

bool TDM::ItemInContract() const
{
    const QString pr = currentText("Pr"), item = currentText("ItemSpk");
    // A line without a supplier passes an empty variant instead of 0, which the query would
    // compare as a real supplier number.
    const QVariant spk = !currentText("Spk").isEmpty() ? Tb_Zudevu->FieldByName(QStringLiteral("Spk")).Value() : QVariant();
    // The project's own contracts are asked first; HozComp, which is searched without a project,
    // is queried only when they do not hold the item.
    return anyRow(DB, QStringLiteral("SELECT Item FROM HozPr WHERE Pr=:Pr AND Spk=:Spk AND Item=:Item LIMIT 1"),
                  {{QStringLiteral("Pr"), pr}, {QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), item}})
           || anyRow(DB, QStringLiteral("SELECT Item FROM HozComp WHERE Spk=:Spk AND Item=:Item LIMIT 1"),
                     {{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), item}});
}

bool TDM::ItemInOpenFrameworkContract() const
{
    const QVariant spk = !currentText("Spk").isEmpty() ? Tb_Zudevu->FieldByName(QStringLiteral("Spk")).Value() : QVariant();
    // A framework contract is identified by supplier and number together, so both are in the join;
    // closed contracts do not count.
    return anyRow(DB,
                  QStringLiteral("SELECT a.Item FROM HozMisgeretDet a INNER JOIN HozMisgeret b ON (a.Spk=b.Spk AND "
                                 "a.Num=b.Num) WHERE a.Spk=:Spk AND a.Item=:Item AND b.Closed=0 LIMIT 1"),
                  {{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), currentText("ItemSpk")}});
}

bool TDM::ItemInSpkPriceList() const
{
    const QVariant spk = !currentText("Spk").isEmpty() ? Tb_Zudevu->FieldByName(QStringLiteral("Spk")).Value() : QVariant();
    return anyRow(DB, QStringLiteral("SELECT Item FROM ItemsSpk WHERE Spk=:Spk AND Item=:Item"),
                  {{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), currentText("ItemSpk")}});
}

bool TDM::IsLocalSpkItem() const
{
    // Local items are told by a leading minus in the code: "-15" is local, "15" is not, and
    // neither is an empty code.
    return currentText("ItemSpk").startsWith(QLatin1Char('-'));
}

bool TDM::IsCatalogueItem(const QString &item) const
{
    return anyRow(DB, QStringLiteral("SELECT Item FROM ItemsNuk WHERE Item=:Item"), {{QStringLiteral("Item"), item}});
}

bool TDM::ItemIsNotEquipment(const QString &item) const
{
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT IsZiud FROM ItemsNukFile WHERE Item=:Item");
    q->ParamByName(QStringLiteral("Item")).SetAsString(item);
    q->Open();
    return q->FieldByName(QStringLiteral("IsZiud")).AsInteger() == 0;
}

bool TDM::DefaultMeusharZiud() const
{
    // A user with the right gets true without the item being looked up; for others the answer
    // depends on the item of the current line.
    return m_ui.HasRight(DB, QStringLiteral("Zudevu_IsMeasherZiud")) || ItemIsNotEquipment(currentText("ItemNuk"));
}

bool TDM::IsDeveloperProject(const QString &project) const
{
    auto q = CreateSpeedQuery(DB);
    // The flag is read from companydb.Pr, not from the program's own Pr table; 0 means a developer
    // project.
    q->SQL << QStringLiteral("SELECT Kablani FROM companydb.Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    q->Open();
    return q->FieldByName(QStringLiteral("Kablani")).AsInteger() == 0;
}

bool TDM::ApprovalAfterSupplierSet() const
{
    const QString pr = currentText("Pr");
    if (pr.isEmpty())
        return false;
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT EishurOrderAfterShiyuh as Ans FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->Open();
    return q->FieldByName(QStringLiteral("Ans")).AsInteger() != 0;
}

// ---------------------------------------------------------------- projects

void TDM::Tb_PrBeforeDelete(TDataSet &dataSet)
{
    auto &q = static_cast<TQuery &>(dataSet);
    // A read-only list skips both the checks and the question.
    if (q.ReadOnlySet())
        return;
    const QString pr = SqlQuoted(dataSet.FieldByName(QStringLiteral("Pr")).AsString());
    struct Refusal
    {
        const char *table, *english, *hebrew;
    };
    static const Refusal refusals[] = {
        {"Tpr", "Project Contains Contracts. Can Not Delete.", "מוגדרים תתי פרויקט לא ניתן למחוק."},
        {"Zudevu", "Project Contains Zudevu. Can Not Delete.", "קימות הזמנות לא ניתן למחוק."},
        {"Hm", "Project Contains Invoices. Can Not Delete.", "קימות חשבוניות לא ניתן למחוק."},
        {"Tm", "Project Contains Delivery Note . Can Not Delete.", "קימות תעודות משלוח לא ניתן למחוק."},
        {"tkzKK", "Project Contains Dizidu. Can Not Delete.", "מוגדר תקציב לא ניתן למחוק."},
    };
    // The tables are tried in the order listed and the first with rows for the project ends the
    // delete, so the user sees one reason at a time. A new table that refers to projects needs its
    // own entry here.
    for (const Refusal &r : refusals) {
        const qint64 n = SelectInteger(DB, QStringLiteral("SELECT COUNT(*) as Result FROM %1 WHERE Pr=%2")
                                               .arg(QLatin1String(r.table), pr));
        if (n > 0) {
            m_ui.ShowMessage(LangText(r.english, r.hebrew));
            throw NukAbort();
        }
    }
    // Asked last, so the user is never asked to confirm a delete that would then be refused.
    if (!m_ui.AskYesNoDefNo(LangText("Delete project?", "האם ברצונך למחוק את הפרויקט?")))
        throw NukAbort();
}

void TDM::Tb_PrBeforeEdit(TDataSet &dataSet)
{
    TField &pr = dataSet.FieldByName(QStringLiteral("Pr"));
    // The code of a project already stored is locked, since orders, invoices and other rows refer
    // to it by that code. A code not yet in the table stays open to change.
    pr.ReadOnly = SelectInteger(DB, QStringLiteral("SELECT COUNT(*) as Result FROM Pr WHERE Pr=%1").arg(SqlQuoted(pr.AsString()))) > 0;
}

void TDM::Tb_PrBeforeInsert(TDataSet &dataSet)
{
    // Undoes the lock that an earlier edit may have left on the field, which is shared by all
    // rows; without this a new project's code could not be typed in.
    if (TField *pr = dataSet.FindField(QStringLiteral("Pr")))
        pr->ReadOnly = false;
}

} // namespace Zudevu

namespace Zudevu {

bool TDM::SpkItemSameAsSiteItem() const
{
    // Code, description and unit must all agree. Two empty values agree as well, so the answer is
    // also true when there is no current line.
    return currentText("ItemSpk") == currentText("ItemKbl") && currentText("ItemSpkTeur") == currentText("ItemKblTeur")
           && currentText("ItemSpkYm") == currentText("ItemKblYm");
}

void TDM::ShowItemSelectRemark(const QString &item)
{
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT RemForSelect FROM ItemsNukFile") << QStringLiteral("WHERE Item=:ItemNuk");
    q->ParamByName(QStringLiteral("ItemNuk")).SetAsString(item);
    q->Open();
    const QString remark = q->Eof() ? QString() : q->FieldByName(QStringLiteral("RemForSelect")).AsString();
    // An item without a row, or with a remark of blanks only, shows nothing.
    if (!remark.trimmed().isEmpty())
        m_ui.ShowMessage(remark);
}

QString TDM::OrderFilesRoot(bool *byDefault) const
{
    // A setting made of blanks counts as not set. The flag tells the caller that the folder is the
    // built-in one under the user's data location; pass null when that does not matter.
    const QString base = GetSetupValue(DB, QStringLiteral("OrderFilesDir")).toString().trimmed();
    if (byDefault)
        *byDefault = base.isEmpty();
    if (!base.isEmpty())
        return base;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/nuk-systems/order-files");
}

QString TDM::OrderFilesFolder(int ord) const
{
    // The closing slash lets callers append a file name directly: order 57 under the root "/data"
    // gives "/data/57/". The folder is only named here, not created.
    return QDir(OrderFilesRoot()).filePath(QString::number(ord)) + QLatin1Char('/');
}

void TDM::SetUpOrderRep(TOrderRep &rep) const
{
    // The callbacks keep references to the ui and to this module, so rep must not use them after
    // either is gone. The order kind and user name are copied now and do not follow later changes.
    TZudevuUi &ui = m_ui;
    TDatabase *db = DB;
    rep.OrdersKind = ui.ZudevuSug();
    rep.UserName = ui.UserName();
    rep.HasRight = [&ui, db](const QString &right) { return ui.HasRight(db, right); };
    rep.OrderFilesFolder = [this](int ord) { return OrderFilesFolder(ord); };
    // The name is taken from the row with Num=0 of the contract; when there is none the report
    // gets an empty text.
    rep.ChargedContractTeur = [db](const QString &pr, const QString &tpr) {
        auto q = CreateSpeedQuery(db);
        q->SQL << QStringLiteral("SELECT Teur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->Open();
        return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Teur")).AsString();
    };
}

} // namespace Zudevu
