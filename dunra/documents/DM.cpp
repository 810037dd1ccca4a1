/*
 * Builds the program's database module: the connection, the declared datasets with their data
 * sources, and the handlers that hold the rules for projects and suppliers. The constructor makes
 * the datasets, hooks the handlers and then creates the rule objects; DataModuleCreate later
 * connects, brings the schema up to date and reads the setup. The list methods work by rewriting
 * lines of a dataset's SQL around its opening, so filters held by TDunraUi take effect only when
 * the list is opened again. Opening one dataset can reopen another: Tb_Setup does so with
 * Tb_Setup_Ext1, and Tb_Spk with Tb_Spk2.
 */
#include "DM.h"
#include "BillRules.h"
#include "DocumentClock.h"

#include "DunraDatasets.h"
#include "DunraUi.h"
#include "DunraUpgrade.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "InvoiceRules.h"
#include "InvoiceLineRules.h"
#include "ExpenseLink.h"
#include "InvoiceViews.h"

#include "business/ApprovalEngine.h"
#include "business/DefaultData.h"
#include "business/SearchConditions.h"
#include "business/SupplierRecords.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SessionFolder.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/SchemaStartLock.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/FieldText.h"
#include "ui/controls/MashHelpListView.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScopeGuard>

#include <utility>

namespace Dunra {

// Neither constructor sets this pointer. The destructor clears it only when it points to the
// module being destroyed.
TDM *DM = nullptr;

namespace {

// Gives a day as a date-time at 00:00, the form in which the month and payment date lists pass
// their days to SQL.
QDateTime atMidnight(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

// The approval engine's questions go to the program's own messages; the
// invoice rules use only its round types, which ask nothing.
class TDunraApprovalUi : public TApprovalUi
{
public:
    explicit TDunraApprovalUi(TDunraUi &ui) : m_ui(ui) {}
    void ShowMessage(const QString &text) override { m_ui.ShowMessage(text); }
    bool AskOkCancel(const QString &text) override { return m_ui.AskOkCancel(text, false); }
    bool AskRemark(const TRemarkRequest &request, TRemarkAnswer &answer) override
    {
        return m_ui.AskRemark(request.caption, request.prompt, 0, request.reasonRequired, answer.remark);
    }

private:
    // Held by reference, so the TDunraUi must outlive this object and the module that owns it.
    TDunraUi &m_ui;
};

} // namespace

TDM::TDM(TDunraUi &ui, QObject *owner)
    : TDM(ui, TDocumentClock::System(), owner)
{
}

// The order of the steps is binding. The handlers and labels use the dataset pointers that
// makeDatasets fills, the rule objects attach to datasets that must already exist, and the
// approval engine takes m_approvalUi by reference, so that is created before it.
TDM::TDM(TDunraUi &ui, const TDocumentClock &clock, QObject *owner)
    : QObject(owner), m_ui(ui), m_clock(clock)
{
    setObjectName(QStringLiteral("DM"));
    DB = new TNukDatabase(this);
    DB->setObjectName(QStringLiteral("DB"));
    DB->DatabaseName = QStringLiteral("DunraDB");
    DB->SessionName = QStringLiteral("DunraSes");
    makeDatasets();
    hookRules();
    labelPickLists();
    Notes = std::make_unique<TNoteRules>(*this);
    Notes->Attach();
    NoteFiles = std::make_unique<TNoteFiles>(*this);
    m_approvalUi = std::make_unique<TDunraApprovalUi>(m_ui);
    Approval = std::make_unique<TApprovalEngine>(DB, *m_approvalUi);
    Approval->SetCurrentObjectKind(TApprovalEngine::kInvoice);
    Invoices = std::make_unique<TInvoiceRules>(*this);
    Invoices->Attach();
    InvoiceLines = std::make_unique<TInvoiceLineRules>(*this);
    InvoiceLines->Attach();
    Expenses = std::make_unique<TExpenseLink>(*this);
    InvoiceViews = std::make_unique<TInvoiceViews>(*this);
    InvoiceViews->Attach();
    Bills = std::make_unique<TBillRules>(*this);
    Bills->Attach();
    // A field the dataset refuses empty is told through the program's own
    // messages, not only the log.
    SetQueryMessageShower([this](const QString &text) { m_ui.ShowMessage(text); });
}

// Both searches for datasets go to any depth, so datasets parented below the module's direct
// children lose their handlers too.
TDM::~TDM()
{
    // The datasets close as they are destroyed, after this module's own
    // members are gone: none of the module's handlers may run then.
    for (TDataSet *ds : findChildren<TDataSet *>()) {
        for (TDataSet::Event *e : {&ds->BeforeOpen, &ds->AfterOpen, &ds->BeforeInsert, &ds->AfterInsert,
                                   &ds->BeforeEdit, &ds->AfterEdit, &ds->BeforePost, &ds->AfterPost,
                                   &ds->BeforeDelete, &ds->OnNewRecord, &ds->AfterDelete, &ds->BeforeCancel,
                                   &ds->AfterCancel, &ds->AfterScroll})
            *e = nullptr;
    }
    for (TDataSet *ds : findChildren<TDataSet *>())
        ds->OnCalcFields = nullptr;
    // The installed function captures this module, so it must not stay registered after the module
    // is gone.
    SetQueryMessageShower({});
    if (DM == this)
        DM = nullptr;
}

// Works in two passes. The first creates every dataset and its data source; the second binds
// lookups and masters, which refer to other datasets by name and may name one that stands later in
// the declarations.
void TDM::makeDatasets()
{
    // The position in this array ties a member to its declaration: slot i receives the dataset
    // built from declaration i. A dataset added or moved in DunraDatasetDecls must be added or
    // moved here at the same place.
    TNukTable **slots[] = {&Tb_Tm, &Tb_Pr, &Tb_Spk, &Tb_Mon, &Tb_TmDet, &Tb_Pr2, &Tb_Spk2, &Tb_Tm2, &Tb_TmDet2,
                           &Tb_Mash, &Tb_Setup, &Tb_Hm2, &Tb_Bills, &Tb_BillsDet, &Tb_HmDet2, &Tb_Ym, &Tb_SugPr,
                           &Tb_Misgeret, &Tb_ItemsNuk, &Tb_YmNuk, &Tb_Havarot, &Tb_Tash_Statusim, &Tb_Tash_Sugim,
                           &Tb_Files, &Tb_Log, &Tb_HotmimList, &Tb_MoedTash, &Tb_MoedTash2, &Tb_HmMash,
                           &Tb_SugSevev, &Tb_Sp, &Tb_Setup_Ext1, &Tb_Hm_Files, &Tb_Hm_Hitkabel, &Tb_Sugim,
                           &Tb_tk_StatusPortal, &Tb_Tm_LogEishur};
    const auto &decls = DunraDatasetDecls();
    // Compares only the number of entries, and only in builds with assertions on. Two entries
    // swapped in one list pass unnoticed here and leave members pointing to each other's datasets.
    Q_ASSERT(decls.size() == std::size(slots));
    for (std::size_t i = 0; i < decls.size(); ++i) {
        auto *t = new TNukTable(this);
        t->DatabaseName = DB->DatabaseName;
        t->SessionName = DB->SessionName;
        // With cached updates a posted row can exist in the dataset before it exists in the
        // database. Rules that need to know what is stored must ask the database, as
        // Tb_PrBeforeEdit does.
        t->SetCachedUpdates(true);
        ApplyDatasetDecl(*t, decls[i], decls[i].fields);
        *slots[i] = t;
        // An empty name in the declaration means that the dataset gets no data source. The name
        // given here is the one DataSource() searches for when a master is bound below.
        if (*decls[i].dataSource) {
            auto *s = new TDataSource(this, t);
            s->setObjectName(QString::fromLatin1(decls[i].dataSource));
        }
    }
    // Dataset() finds objects by their object name, so this pass relies on the first one having
    // named each dataset as its declaration does.
    for (const TDatasetDecl &d : decls) {
        TNukTable *t = Dataset(QString::fromLatin1(d.name));
        BindLookupFields(*t, d.fields, [this](const QString &name) -> TDataSet * { return Dataset(name); });
        if (*d.master)
            t->SetMasterSource(DataSource(QString::fromLatin1(d.master)));
    }
}

// The texts are chosen when this runs, once from the constructor, so the interface language has to
// be settled before the module is created.
void TDM::labelPickLists()
{
    // The pick lists title their columns by these, in the program's
    // language (the declared titles are Hebrew; lists read from a statement
    // declare none and would show the database's own names).
    const auto label = [](TDataSet *ds, const char *field, const char *english, const char *hebrew) {
        SetColumnLabel(*ds, QLatin1String(field), LangText(english, hebrew));
    };
    for (TDataSet *ds : {static_cast<TDataSet *>(Tb_Pr), static_cast<TDataSet *>(Tb_Pr2)}) {
        label(ds, "Pr", "Project", "פרויקט");
        label(ds, "Teur", "Description", "תאור");
        label(ds, "TprNuk", "Nuk Sub Project", "תת פרויקט בנוק");
    }
    for (TDataSet *ds : {static_cast<TDataSet *>(Tb_Spk), static_cast<TDataSet *>(Tb_Spk2)}) {
        label(ds, "Spk", "Supplier", "ספק");
        label(ds, "Name", "Supplier Name", "שם");
        label(ds, "HP", "Tax No.", "ע.מ.");
        label(ds, "SpkHH", "Accounting Code", "קוד בהנהח\"ש");
    }
    label(Tb_Mash, "Mash", "Resource", "משאב");
    label(Tb_Mash, "Teur", "Description", "תאור");
    label(Tb_Mash, "TeurYm", "Unit", "יח' מידה");
    label(Tb_Mash, "Ym", "Unit Code", "קוד יחידה");
    label(Tb_Mash, "MashHH", "Accounting Code", "קוד בהנהח\"ש");
    label(Tb_Mash, "Fac", "Factor", "מקדם");
    label(Tb_Ym, "Ym", "Code", "קוד");
    label(Tb_Ym, "Teur", "Description", "תאור");
    label(Tb_SugPr, "Sug", "Code", "קוד");
    label(Tb_SugPr, "Teur", "Description", "תאור");
    label(Tb_Sp, "Sp", "Space", "חלל");
    label(Tb_Sp, "Teur", "Description", "תאור");
    label(Tb_Sp, "Degem", "Model", "דגם");
    label(Tb_Sp, "Sug", "Type", "סוג");
    label(Tb_Sp, "Area", "Space Area", "שטח");
    label(Tb_Sp, "LookSug", "Type", "סוג");
    label(Tb_Sp, "LookDegem", "Model", "דגם");
    label(Tb_Misgeret, "Num", "Framework", "מסגרת");
    label(Tb_Misgeret, "Teur", "Description", "תאור");
    label(Tb_Havarot, "Hevra", "Code", "קוד");
    label(Tb_Havarot, "Name", "Company", "חברה");
    label(Tb_Tash_Sugim, "Sug", "Code", "קוד");
    label(Tb_Tash_Sugim, "Teur", "Type", "סוג");
}

// Runs before the rule objects attach. The two project lists share their delete, edit and insert
// rules, and the two supplier lists share all but the check before posting.
void TDM::hookRules()
{
    Tb_Setup->BeforeOpen = [](TDataSet &ds) { SelectDefinedFieldsOnly(static_cast<TQuery &>(ds)); };
    Tb_Setup_Ext1->BeforeOpen = [](TDataSet &ds) { SelectDefinedFieldsOnly(static_cast<TQuery &>(ds)); };
    // The extension dataset is closed and read again on every opening of Tb_Setup, so it cannot
    // keep rows from an earlier opening.
    Tb_Setup->AfterOpen = [this](TDataSet &) {
        Tb_Setup_Ext1->Close();
        Tb_Setup_Ext1->Open();
    };

    Tb_Pr->BeforeOpen = [this](TDataSet &ds) { Tb_PrBeforeOpen(ds); };
    Tb_Pr2->BeforeOpen = [this](TDataSet &ds) { Tb_Pr2BeforeOpen(ds); };
    for (TNukTable *pr : {Tb_Pr, Tb_Pr2}) {
        pr->BeforeDelete = [this](TDataSet &ds) { Tb_PrBeforeDelete(ds); };
        pr->BeforeEdit = [this](TDataSet &ds) { Tb_PrBeforeEdit(ds); };
        pr->BeforeInsert = [this](TDataSet &ds) { Tb_PrBeforeInsert(ds); };
    }

    // The shared supplier rules of the three programs.
    Tb_Spk->BeforeOpen = [this](TDataSet &ds) { Tb_SpkBeforeOpen(ds); };
    // The second supplier list follows each opening of the first. SpkAfterPost has to switch this
    // handler off for a moment when it is the second list that is being posted.
    Tb_Spk->AfterOpen = [this](TDataSet &) {
        Tb_Spk2->Close();
        Tb_Spk2->Open();
    };
    for (TNukTable *spk : {Tb_Spk, Tb_Spk2}) {
        spk->BeforeInsert = [this](TDataSet &) { AskDefinePurchasingSupplier(DB); };
        spk->OnNewRecord = [this](TDataSet &ds) { AssignNewLocalSpkCode(DB, ds); };
        spk->AfterInsert = [this](TDataSet &ds) { UnlockSpkField(DB, ds); };
        spk->BeforeEdit = [this](TDataSet &ds) { CheckSpkEditAllowed(DB, ds); };
        spk->AfterEdit = [this](TDataSet &ds) { LockSpkField(DB, ds); };
        spk->BeforeDelete = [this](TDataSet &ds) { CheckSpkCanDelete(DB, static_cast<TQuery &>(ds)); };
        spk->AfterPost = [this](TDataSet &ds) { SpkAfterPost(ds); };
    }
    // The first list gets the full check before posting, while the second gets only the check on
    // its Spk code.
    Tb_Spk->BeforePost = [this](TDataSet &ds) { CheckSpkBeforePost(DB, static_cast<TQuery &>(ds)); };
    Tb_Spk2->BeforePost = [this](TDataSet &ds) { CheckLocalSpkNegative(DB, ds.FieldByName(QStringLiteral("Spk"))); };

    // The "all" texts of the companies and the payment kinds follow the
    // interface language.
    Tb_Havarot->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    for (TNukTable *kinds : {Tb_Tash_Sugim, Tb_Sugim}) {
        kinds->ParamByName(QStringLiteral("Keren")).SetAsString(LangText("Principal", "קרן"));
        kinds->ParamByName(QStringLiteral("Mam")).SetAsString(LangText("VAT", "מע\"מ"));
        kinds->ParamByName(QStringLiteral("Keren2")).SetAsString(LangText("Principal+VAT", "קרן+מע\"מ"));
    }
    // MaxDate stands for the entry that means all dates; PaymentDateText turns it into the text
    // the user sees.
    for (TNukTable *dates : {Tb_MoedTash, Tb_MoedTash2})
        dates->ParamByName(QStringLiteral("LastDay")).SetAsDateTime(atMidnight(MaxDate()));
}

// Compares names without regard to case and looks only at the module's direct children. An unknown
// name gives nullptr, which callers must expect.
TNukTable *TDM::Dataset(const QString &name) const
{
    for (TNukTable *q : findChildren<TNukTable *>(QString(), Qt::FindDirectChildrenOnly))
        if (q->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return q;
    return nullptr;
}

TDataSource *TDM::DataSource(const QString &name) const
{
    for (TDataSource *s : findChildren<TDataSource *>(QString(), Qt::FindDirectChildrenOnly))
        if (s->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

int TDM::DatasetCount() const
{
    return int(findChildren<TNukTable *>(QString(), Qt::FindDirectChildrenOnly).size());
}

// ---------------------------------------------------------------- creation

void TDM::DataModuleCreate()
{
    m_ui.ShowSplash(QGuiApplication::applicationDisplayName());
    InitAppDatabase(DB, QStringLiteral("Dunra"));
    {
        // Other programs starting on the same database wait meanwhile.
        TSchemaStartLock lock(DB);
        // A database never started before gets its whole schema first: the
        // login reads the users of its central schema.
        if (!TableExists(DB, QStringLiteral("Pr"))) {
            // The absence of the table Pr is taken as the sign of a database never started before.
            // The tables must be there before the default data can be put into them.
            CreateDatabaseSchema(DB);
            SeedDefaultData(DB);
        }
        // Runs on a schema created just above as well as on an existing one, still under the start
        // lock, which is released at the end of this block.
        UpgradeDunraSchema();
    }
    ClearInvoiceGridWidths();
    // Opened only after the schema steps, because on a new database the table does not exist
    // before them. The hook on this dataset opens Tb_Setup_Ext1 as well.
    Tb_Setup->Open();
    // This setting and the two after it are copies taken at start. Editing the Setup row later
    // does not change them by itself.
    LocalSys = Tb_Setup->FieldByName(QStringLiteral("LocalSys")).AsBoolean();
    DispNukItemsListForHelpInHm = Tb_Setup->FieldByName(QStringLiteral("DispNukItemsListForHelpInHm")).AsBoolean();
    SetMugashValAsDflt = Tb_Setup->FieldByName(QStringLiteral("SetMugashValAsDflt")).AsBoolean();
    FillProjectTypes();
    // The invoices' approval rounds: the number of stations.
    Invoices->SetupApprovalStations();
}

int TDM::UpgradeDunraSchema()
{
    ++UpgradeRuns;
    // The gate is asked once and its answer serves both upgrades. The shared upgrade goes first
    // and only when the gate is open; the program's own Run is called in either case and is told
    // the answer.
    TDunraUpgrade upgrade(DB);
    // The gate holds for the shared upgrade too: nothing at all runs on a
    // composed connection, with the checks off, or at customers 1000/1070.
    const bool full = upgrade.FullChecks();
    if (full)
        UpgradeDatabaseSchema(DB);
    upgrade.Run(full);
    LastUpgradeChanges = upgrade.Changes();
    return LastUpgradeChanges;
}

void TDM::ClearInvoiceGridWidths()
{
    // The invoice form's line grid starts with its designed widths on every
    // start.
    NukSettings::remove(QStringLiteral("GridsColumnsWidth"),
                        QGuiApplication::applicationDisplayName() + QStringLiteral("/HmForm/NukGrid1"));
}

// Sets the statement and its parameter but leaves the list closed. The added row has a null Sug,
// and NULLS FIRST keeps it at the top, above the types from the table.
void TDM::FillProjectTypes()
{
    Tb_SugPr->Close();
    Tb_SugPr->ConstSQL = true;
    Tb_SugPr->SetSQL({QStringLiteral("SELECT CAST(NULL AS integer) AS Sug, CAST(:All AS varchar(50)) AS Teur"),
                      QStringLiteral("UNION ALL"), QStringLiteral("SELECT Sug,Teur FROM SugPr"),
                      QStringLiteral("ORDER BY Sug NULLS FIRST")});
    // Index of the ORDER BY line, counted from zero. It must be changed together with the lines
    // above whenever one is added or removed.
    Tb_SugPr->OrederByLineNum = 3;
    Tb_SugPr->ParamByName(QStringLiteral("All")).SetAsString(QStringLiteral("<כולם>"));
}

// ---------------------------------------------------------------- lists

QString TDM::ActiveProjectsWhere() const
{
    return m_ui.ActiveProjectsOnly() ? QStringLiteral("Active=1") : QStringLiteral("1=1");
}

// Builds the condition shared by both project lists. For a user limited to active and assigned
// projects it gives Active=1 AND IsMihraz=0 AND Pr IN (...), with :UserName inside. That parameter
// exists only when SeesAllProjects() is false, so a caller must set it under the same test.
QString TDM::projectCondition(bool withSearch) const
{
    QString condition = ActiveProjectsWhere() + QStringLiteral(" AND IsMihraz=0");
    // The user's name is a parameter of the list, never text in it.
    if (!m_ui.SeesAllProjects())
        condition += QStringLiteral(" AND Pr IN (SELECT Pr FROM dbkbl.UsersPr WHERE UserName=:UserName)");
    if (withSearch) {
        const QString search = m_ui.ProjectSearchText();
        if (!search.isEmpty())
            condition += QStringLiteral(" AND ") + BuildSearchCondition(QStringLiteral("Teur"), search);
    }
    return condition;
}

void TDM::Tb_PrBeforeOpen(TDataSet &dataSet)
{
    auto &q = static_cast<TQuery &>(dataSet);
    q.SQL.BeginUpdate();
    q.SQL.Put(0, QStringLiteral("SELECT Pr,Teur,TprNuk FROM Pr WHERE ") + projectCondition(true));
    q.SQL.Put(2, QStringLiteral("UNION ALL"));
    q.SQL.Put(3, QStringLiteral("SELECT '' AS Pr, '<כולם>' AS Teur,'' AS TprNuk"));
    q.SQL.EndUpdate();
    if (!m_ui.SeesAllProjects())
        q.ParamByName(QStringLiteral("UserName")).SetAsString(m_ui.UserName().remove(QLatin1Char('\t')));
}

// Unlike Tb_Pr, this list ignores the search text and has no entry for all projects, so a name
// lookup still finds projects that the user's search hides.
void TDM::Tb_Pr2BeforeOpen(TDataSet &dataSet)
{
    auto &t = static_cast<TNukTable &>(dataSet);
    t.SetWhereFilter(projectCondition(false));
    if (!m_ui.SeesAllProjects())
        t.ParamByName(QStringLiteral("UserName")).SetAsString(m_ui.UserName().remove(QLatin1Char('\t')));
}

// Each table that can hold documents of the project is counted in turn, and the first with rows
// stops the deletion with its own message. A project with both contracts and invoices therefore
// reports the contracts. The question to the user comes only when all the counts are zero.
void TDM::Tb_PrBeforeDelete(TDataSet &dataSet)
{
    auto &q = static_cast<TQuery &>(dataSet);
    if (q.ReadOnlySet())
        return;
    const QString pr = dataSet.FieldByName(QStringLiteral("Pr")).AsString();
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
    for (const Refusal &r : refusals) {
        auto count = CreateSpeedQuery(DB);
        // The table name cannot be a parameter, so it is put into the text; it comes from the
        // fixed list above. The project code is bound as a parameter.
        count->SQL << QStringLiteral("SELECT COUNT(*) AS Result FROM %1 WHERE Pr=:Pr").arg(QLatin1String(r.table));
        count->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        count->Open();
        if (count->FieldByName(QStringLiteral("Result")).AsInteger() > 0) {
            m_ui.ShowMessage(LangText(r.english, r.hebrew));
            // The exception is what cancels the deletion. Returning after the message would let it
            // go on.
            throw NukAbort();
        }
    }
    if (!m_ui.AskYesNoDefNo(LangText("Delete project?", "האם ברצונך למחוק את הפרויקט?")))
        throw NukAbort();
}

// The project code may be changed only while no such project is stored in the database. A row that
// was posted but not yet written counts zero there, so its code can still be corrected.
void TDM::Tb_PrBeforeEdit(TDataSet &dataSet)
{
    TField &pr = dataSet.FieldByName(QStringLiteral("Pr"));
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT COUNT(*) AS Result FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr.AsString());
    q->Open();
    pr.ReadOnly = q->FieldByName(QStringLiteral("Result")).AsInteger() > 0;
}

// ReadOnly belongs to the field and not to the row, so a lock set by an earlier edit would
// otherwise keep the user from typing the code of a new project.
void TDM::Tb_PrBeforeInsert(TDataSet &dataSet)
{
    if (TField *pr = dataSet.FindField(QStringLiteral("Pr")))
        pr->ReadOnly = false;
}

void TDM::Tb_SpkBeforeOpen(TDataSet &dataSet)
{
    auto &q = static_cast<TQuery &>(dataSet);
    SetSpkDatasetFixedFields(DB, q);
    const QString search = m_ui.SupplierSearchText();
    QString line;
    // The brackets hold the four alternatives together, since AND binds tighter than OR and a
    // match on one of them would otherwise bypass the other conditions. The supplier code is cast
    // to text so that part of a number can be searched for.
    if (!search.isEmpty())
        line = QStringLiteral("AND (") + BuildSearchCondition(QStringLiteral("spk.Name"), search) + QStringLiteral(" OR ")
               + BuildSearchCondition(QStringLiteral("CAST(spk.Spk AS varchar(20))"), search) + QStringLiteral(" OR ")
               + BuildSearchCondition(QStringLiteral("SpkToSpkHH.SpkHH"), search) + QStringLiteral(" OR ")
               + BuildSearchCondition(QStringLiteral("SpkToSpkHH.Hp"), search) + QLatin1Char(')');
    // Written even when there is no search, so that the condition of an earlier one is removed.
    q.SQL.Put(1, line);
}

void TDM::SpkAfterPost(TDataSet &dataSet)
{
    // A supplier entered or changed here is a purchasing supplier of the
    // company: its link row is made, or marked again.
    const int spk = dataSet.FieldByName(QStringLiteral("Spk")).AsInteger();
    auto q = CreateSpeedQuery(DB);
    // The two statements cover both cases. For a supplier without a link row the update finds
    // nothing and the insert adds the row; for one that has it, the update marks it and the insert
    // adds nothing.
    q->SQL << QStringLiteral("UPDATE SpkToSpkHH SET Sug_IsSpk=1 WHERE Spk=:Spk;")
           << QStringLiteral("INSERT INTO SpkToSpkHH (Spk,Sug_IsSpk) SELECT :Spk,1 "
                             "WHERE NOT EXISTS (SELECT 1 FROM SpkToSpkHH WHERE Spk=:Spk)");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ExecSQL();
    // The other supplier list names the documents' suppliers (lookups,
    // boxes, printouts): it reads the new or renamed supplier now, not at
    // the next start. Opening the main list reopens the second itself,
    // which is the one being posted here when the second is.
    if (&dataSet == Tb_Spk && Tb_Spk2->Active()) {
        Tb_Spk2->ReopenKeepPosition();
    } else if (&dataSet == Tb_Spk2 && Tb_Spk->Active()) {
        // The handler is taken off because it would close Tb_Spk2 in the middle of its own post.
        // The guard puts it back on every way out, also when the reopening throws.
        const TDataSet::Event afterOpen = std::exchange(Tb_Spk->AfterOpen, nullptr);
        const auto restore = qScopeGuard([this, afterOpen] { Tb_Spk->AfterOpen = afterOpen; });
        Tb_Spk->ReopenKeepPosition();
    }
}

// Opens a list that is closed and rereads one that is only being browsed. A list in the middle of
// an edit or insert is left alone, so the user's unposted row is not lost.
void TDM::ReadNameListsAgain()
{
    for (TNukTable *list : {Tb_Pr2, Tb_Spk2}) {
        if (!list->Active())
            list->Open();
        else if (list->State() == TDataSetState::dsBrowse)
            list->ReopenKeepPosition();
    }
}

// Usable before Tb_Setup is open: the value is then read straight from the table, with null
// counted as 0. FillWorkMonths takes 0 as no default period.
int TDM::DefaultPeriodMonths() const
{
    if (Tb_Setup->Active())
        return Tb_Setup->FieldByName(QStringLiteral("DunraDfltTkufa")).AsInteger();
    return int(SelectInteger(DB, QStringLiteral("SELECT COALESCE(DunraDfltTkufa,0) AS Result FROM Setup")));
}

// The source of the months is chosen in order: invoices win when both flags are set, and with
// neither set the months come from Bills. The month that was current is found again after the
// reopening if it is still in the list.
void TDM::FillWorkMonths(bool invoices, bool deliveryNotes, const QDate &today)
{
    const int period = DefaultPeriodMonths();
    const QDate mid = MidMonth(today);
    // The period includes the current month. With a period of 3 and a day in May, mid is 15 May
    // and start is 15 March; going back 14 days from each gives 1 March and 1 May.
    const QDate start = mid.addMonths(1 - period);
    // Read before the dataset is closed, because the value is gone afterwards.
    const QVariant current = Tb_Mon->Active() && Tb_Mon->RecordCount() > 0
                                 ? Tb_Mon->FieldByName(QStringLiteral("Mon")).Value()
                                 : QVariant();
    Tb_Mon->Close();
    // The first of each month that has documents: a time of day on a date
    // must not make a month appear twice.
    QString months;
    if (invoices)
        months = QStringLiteral("SELECT DISTINCT CAST(date_trunc('month',WorkMom) AS timestamp(0)) AS Mon FROM Hm WHERE WorkMom IS NOT NULL");
    else if (deliveryNotes)
        months = QStringLiteral("SELECT DISTINCT CAST(date_trunc('month',Tar) AS timestamp(0)) AS Mon FROM Tm WHERE Tar IS NOT NULL");
    else
        months = QStringLiteral("SELECT DISTINCT CAST(date_trunc('month',Mon) AS timestamp(0)) AS Mon FROM Bills WHERE Mon IS NOT NULL");
    // UNION drops duplicates, so a month that has documents and is also an end of the default
    // period appears once. The MaxDate row comes first in the descending order, and MonthText
    // shows it as the entry for all months.
    QStringList lines{months, QString(), QStringLiteral("UNION"),
                      QStringLiteral("SELECT %1 AS Mon").arg(SqlDateTime(atMidnight(MaxDate())))};
    if (period > 0)
        lines << QStringLiteral("UNION SELECT %1 AS Mon").arg(SqlDateTime(atMidnight(start.addDays(-14))))
              << QStringLiteral("UNION SELECT %1 AS Mon").arg(SqlDateTime(atMidnight(mid.addDays(-14))));
    lines << QStringLiteral("ORDER BY Mon DESC");
    Tb_Mon->SetSQL(lines);
    // ORDER BY is the last line, and its index depends on the optional lines: 6 with a default
    // period, 4 without one.
    Tb_Mon->OrederByLineNum = int(lines.size()) - 1;
    Tb_Mon->Open();
    if (current.isValid() && !current.isNull())
        Tb_Mon->Locate(QStringLiteral("Mon"), current);
}

QString TDM::MonthText(const QDate &month)
{
    if (month == MaxDate())
        return QStringLiteral("<כולם>");
    return month.toString(QStringLiteral("MM/yy"));
}

// Does nothing while Tb_MoedTash is open, so payment dates entered meanwhile show up only after
// that dataset has been closed and this is called again. Tb_MoedTash2 is not tested separately.
void TDM::FillPaymentDates()
{
    if (Tb_MoedTash->Active())
        return;
    for (TNukTable *dates : {Tb_MoedTash, Tb_MoedTash2}) {
        dates->SetSQL({QStringLiteral("SELECT CAST(:LastDay AS timestamp(0)) AS Tar"), QStringLiteral("UNION"),
                       QStringLiteral("SELECT DISTINCT MoedTash AS Tar FROM Hm WHERE MoedTash IS NOT NULL"),
                       QStringLiteral("ORDER BY Tar DESC")});
        dates->OrederByLineNum = 3;
        dates->ParamByName(QStringLiteral("LastDay")).SetAsDateTime(atMidnight(MaxDate()));
        dates->Open();
    }
}

QString TDM::PaymentDateText(const QDate &date)
{
    if (date == MaxDate())
        return LangText("<All>", "<כולם>");
    // The C locale keeps the digits the same whatever the user's regional settings are.
    return QLocale::c().toString(date, QStringLiteral("dd/MM/yyyy"));
}

// Takes a bare condition, without the word WHERE, and puts it into the statement as raw text.
// Values inside it must already be quoted by the caller. An empty condition lists all resources.
void TDM::FilterMash(const QString &where)
{
    Tb_Mash->Close();
    Tb_Mash->SQL.Put(1, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where);
    Tb_Mash->Open();
}

// Limits the resources to those in the ctBpraz or tkzBpraz rows of one project, unless the help
// list is set to show all. The project is the one passed in or, when that is empty, the current
// one of Tb_Pr2. Without a help list the condition stays 1=1.
void TDM::ApplyMashHelpFilter(const QString &boundProject)
{
    // Filtering reopens the dataset and loses its position, so the current resource is remembered
    // and looked up again at the end. If the filter excludes it, the search finds nothing.
    const QString mash = Tb_Mash->Active() && !Tb_Mash->IsEmpty() ? Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString()
                                                                  : QString();
    QString where = QStringLiteral("1=1");
    if (MashHelpList && !MashHelpList->ShowsAll()) {
        QString project = boundProject;
        if (project.isEmpty() && Tb_Pr2->Active() && !Tb_Pr2->IsEmpty())
            project = Tb_Pr2->FieldByName(QStringLiteral("Pr")).AsString();
        where = QStringLiteral("(Mash IN (SELECT Mash FROM ctBpraz WHERE Pr=%1) OR Mash IN (SELECT Mash FROM tkzBpraz WHERE Pr=%1))")
                    .arg(SqlQuoted(project));
    }
    // The search text narrows the project filter and does not replace it: both conditions must
    // hold.
    if (MashHelpList && MashHelpList->SearchDown() && !MashHelpList->SearchText().isEmpty())
        where += QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("Teur"), MashHelpList->SearchText())
                 + QLatin1Char(')');
    FilterMash(where);
    if (!mash.isEmpty())
        Tb_Mash->Locate(QStringLiteral("Mash"), mash);
}

void TDM::MashHelpFilterAndFocus(const QString &boundProject)
{
    ApplyMashHelpFilter(boundProject);
    if (MashHelpList)
        MashHelpList->FocusGrid();
}

// ---------------------------------------------------------------- reports

QString TDM::InvoiceLinkText(const QString &pr, int spk, const QString &hm) const
{
    // Compares three counts over the invoice's lines: all lines, lines whose note line was found,
    // and those whose note line also has an Ord. With 3 lines, 3 found and 3 with Ord give the
    // full link; 3 found and 2 with Ord give the delivery note text; 1 found gives partial; none
    // found gives the text for no link. The outer joins keep unlinked lines in the count.
    auto q = CreateSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT CAST(CASE WHEN COUNT(y.Ord)=COUNT(b.Pr) AND COUNT(y.Tm)=COUNT(b.Pr) THEN :Male "
                             "WHEN COUNT(y.Ord)=0 AND COUNT(y.Tm)=0 THEN :Lelo WHEN COUNT(y.Tm)=COUNT(b.Pr) THEN :Teuda "
                             "ELSE :Helki END AS varchar(20)) AS Kishur FROM Hm a")
           << QStringLiteral("LEFT OUTER JOIN HmDet b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)")
           << QStringLiteral("LEFT OUTER JOIN Tm x ON (x.Pr=b.Pr AND x.Spk=b.Spk AND x.Tm=b.Tm)")
           << QStringLiteral("LEFT OUTER JOIN TmDet y ON (x.Pr=y.Pr AND x.Spk=y.Spk AND x.Tm=y.Tm AND y.Ln=b.TmLn)")
           << QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm");
    q->ParamByName(QStringLiteral("Male")).SetAsString(QStringLiteral("מלא"));
    q->ParamByName(QStringLiteral("Lelo")).SetAsString(QStringLiteral("ללא"));
    q->ParamByName(QStringLiteral("Teuda")).SetAsString(QStringLiteral("תעודת משלוח"));
    q->ParamByName(QStringLiteral("Helki")).SetAsString(QStringLiteral("חלקי"));
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm);
    q->Open();
    return q->FieldByName(QStringLiteral("Kishur")).AsString();
}

QDate TDM::GetFrameworkDate(int spk, const QString &num) const
{
    auto q = CreateSpeedQuery(DB);
    // A deal's number comes as the lines keep it, as text.
    q->SQL << QStringLiteral("SELECT Tar FROM HozMisgeret") << QStringLiteral("WHERE Spk=:Spk AND CAST(Num AS varchar(20))=:Num");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Num")).SetAsString(num);
    q->Open();
    // A null date comes back as an invalid QDate, which callers must test before using it.
    if (q->FieldByName(QStringLiteral("Tar")).IsNull())
        return {};
    return q->FieldByName(QStringLiteral("Tar")).AsDateTime().date();
}

// Larger quantities get fewer decimals, which keeps the text short. 1234.5 becomes 1,234.500,
// 12345.678 becomes 12,345.68, and 1234567 has no decimals. The largest limit is tested first,
// because a value above it passes the smaller tests as well. Negative values pass none of them and
// keep three decimals.
QString TDM::FormatQuantity(double value)
{
    const char *pattern = "#,##0.000";
    if (value > 999999)
        pattern = "#,##0";
    else if (value > 99999)
        pattern = "#,##0.0";
    else if (value > 9999)
        pattern = "#,##0.00";
    return FormatFloatPattern(QLatin1String(pattern), value);
}

} // namespace Dunra
