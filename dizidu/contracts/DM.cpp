/*
 * Builds the contracts program's data module and brings its database into a usable state at
 * start-up. The constructor makes the database object, the declared datasets with their data
 * sources, and the facets that hook into them; DataModuleCreate then runs an ordered list of steps
 * that prepare the schema, log in, upgrade, and set captions and totals state. Datasets come from
 * declarations, and the name tables tie a declared name to the member that holds the object, so
 * declaration, table entry and member have to agree. Code-table filters are worked out at open
 * time from the language and the customer number. Parts of the program that may be absent are
 * reached through service getters, which throw a readable refusal instead of handing out a null
 * pointer.
 */
#include "DM.h"

#include "Analyses.h"
#include "Projects.h"
#include "Spaces.h"
#include "Contracts.h"
#include "Resources.h"
#include "Contractors.h"
#include "OldSystemLink.h"
#include "ContractTerms.h"
#include "BillPrints.h"
#include "BillTabActions.h"
#include "ContractsUi.h"
#include "ContractsUpgrade.h"
#include "DatasetDecl.h"
#include "FrameworkBillServices.h"
#include "RecordToolbarBinding.h"
#include "ReportQuantityUpdates.h"
#include "StandardChapters.h"

#include "business/CustomerNumber.h"
#include "business/DefaultData.h"
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SessionFolder.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/SchemaStartLock.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/FieldText.h"

#include <QCoreApplication>
#include <QHash>
#include <string>
#include <utility>

// Stays false until the creation step of the same name reads IsYazamSys from Setup, so code that
// runs earlier in the start-up sees false whatever the database says.
bool YazamSysMode = false;
// The constructor does not set this pointer; the destructor clears it, but only when it points to
// the module being destroyed.
TDM *DM = nullptr;

namespace {

// The list is a local static, so it is constructed on first use. A maker can therefore be
// registered while the globals of another source file are being initialised, whatever the order in
// which those files come.
std::vector<std::pair<std::string, TDM::Step>> &facetMakers()
{
    static std::vector<std::pair<std::string, TDM::Step>> makers;
    return makers;
}

// Gives the name used for the database start and the splash screen, falling back to a fixed one so
// that neither receives an empty title.
QString programTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Dizidu") : name;
}

} // namespace

// The order of creation matters: DB needs its names before makeDatasets, which copies them into
// each dataset, and the hooks and facets after it find the dataset members filled. Everything made
// with this as parent is owned by the module through Qt.
TDM::TDM(TContractsUi &ui, QObject *owner)
    : QObject(owner), m_ui(ui)
{
    setObjectName(QStringLiteral("DM"));
    DB = new TNukDatabase(this);
    DB->setObjectName(QStringLiteral("DB"));
    DB->DatabaseName = QStringLiteral("ContractsDB");
    DB->SessionName = QStringLiteral("ContractsSes");
    Toolbar = new TRecordToolbarBinding(*this);
    makeDatasets();
    hookItemsFacet();
    Terms = new TContractTerms(*this);
    Analyses = new TAnalyses(*this);
    Resources = new TResources(*this);
    OldSystem = new TOldSystemLink(*this);
    Spaces = new TSpaces(*this);
    hookReports();
    hookBillOfQuantities();
    // Registered makers run last and in the order of registration, so a maker may use the datasets
    // and the facets created above as well as the work of makers registered before it.
    for (const auto &[name, maker] : facetMakers())
        maker(*this);
}

// Registers a maker that the constructor calls. Registering a name again replaces the maker but
// keeps its place in the order, so one name never runs twice. A module that is already constructed
// is not touched; only those constructed later see the change.
void TDM::AddFacetMaker(const char *name, Step maker)
{
    for (auto &entry : facetMakers())
        if (entry.first == name) {
            entry.second = maker;
            return;
        }
    facetMakers().emplace_back(name, maker);
}

TDM::~TDM()
{
    // The datasets close (and cancel their edits) as they are destroyed,
    // after this module's own members are gone: none of the module's
    // handlers may run then.
    for (TDataSet *ds : findChildren<TDataSet *>()) {
        // The search through the children is recursive, so datasets owned by a facet inside the
        // module lose their handlers too. An event added to TDataSet that the module hooks has to
        // be added to this list as well.
        for (TDataSet::Event *e : {&ds->BeforeOpen, &ds->AfterOpen, &ds->BeforeClose, &ds->AfterClose,
                                   &ds->BeforeInsert, &ds->AfterInsert, &ds->BeforeEdit, &ds->AfterEdit,
                                   &ds->BeforePost, &ds->AfterPost, &ds->BeforeCancel, &ds->AfterCancel,
                                   &ds->BeforeDelete, &ds->AfterDelete, &ds->BeforeScroll, &ds->AfterScroll,
                                   &ds->OnNewRecord, &ds->OnCalcFields})
            *e = nullptr;
    }
    // No state change of a source reaches the window's toolbar while the
    // module is taken apart.
    QObject::disconnect(nullptr, nullptr, Toolbar, nullptr);
    // The test leaves the pointer alone when it already refers to a different module.
    if (DM == this)
        DM = nullptr;
}

namespace {

// Pairs a declared name with a pointer to the TDM member, which lets makeDatasets store a new
// object in the right field knowing only the name from the declaration.
struct TableMember { const char *name; TNukTable *TDM::*member; };
struct QueryMember { const char *name; TQuery *TDM::*member; };
struct SourceMember { const char *name; TDataSource *TDM::*member; };

// Each declaration whose kind is not Plain needs an entry here. The lookup in makeDatasets gives a
// null member pointer for an unknown name and writes through it without a test, so a new dataset
// takes a declaration, a member and a row in this table together.
const TableMember kTables[] = {
        {"Tb_Pr", &TDM::Tb_Pr},
        {"Tb_Tpr", &TDM::Tb_Tpr},
        {"Tb_Mivnim", &TDM::Tb_Mivnim},
        {"Tb_Prk", &TDM::Tb_Prk},
        {"Tb_TatPrk", &TDM::Tb_TatPrk},
        {"Tb_KK", &TDM::Tb_KK},
        {"Tb_Ym", &TDM::Tb_Ym},
        {"Tb_SpKK", &TDM::Tb_SpKK},
        {"Tb_Sp", &TDM::Tb_Sp},
        {"Tb_KamInSp", &TDM::Tb_KamInSp},
        {"Tb_SugSa", &TDM::Tb_SugSa},
        {"Tb_SknYm", &TDM::Tb_SknYm},
        {"Tb_Mikdamot", &TDM::Tb_Mikdamot},
        {"Tb_Hafhatot", &TDM::Tb_Hafhatot},
        {"Tb_Div", &TDM::Tb_Div},
        {"Tb_DivDet", &TDM::Tb_DivDet},
        {"Tb_Mdd", &TDM::Tb_Mdd},
        {"Tb_MddVal", &TDM::Tb_MddVal},
        {"Tb_StatusHoz", &TDM::Tb_StatusHoz},
        {"Tb_Mash", &TDM::Tb_Mash},
        {"Tb_SugSaWA", &TDM::Tb_SugSaWA},
        {"Tb_MddSalDet", &TDM::Tb_MddSalDet},
        {"Tb_MddNotSal", &TDM::Tb_MddNotSal},
        {"Tb_MddAverage", &TDM::Tb_MddAverage},
        {"Tb_SugMam", &TDM::Tb_SugMam},
        {"Tb_Mam", &TDM::Tb_Mam},
        {"Tb_Kablanim", &TDM::Tb_Kablanim},
        {"Tb_SugSp", &TDM::Tb_SugSp},
        {"Tb_SugSpWA", &TDM::Tb_SugSpWA},
        {"Tb_DegemSp", &TDM::Tb_DegemSp},
        {"Tb_DivSp", &TDM::Tb_DivSp},
        {"Tb_SelectSugSa", &TDM::Tb_SelectSugSa},
        {"Tb_Kbl", &TDM::Tb_Kbl},
        {"Tb_PakalPrk", &TDM::Tb_PakalPrk},
        {"Tb_PakalTatPrk", &TDM::Tb_PakalTatPrk},
        {"Tb_BprazDet", &TDM::Tb_BprazDet},
        {"Tb_Bpraz", &TDM::Tb_Bpraz},
        {"Tb_Prk2", &TDM::Tb_Prk2},
        {"Tb_Mivnim2", &TDM::Tb_Mivnim2},
        {"Tb_TatPrk2", &TDM::Tb_TatPrk2},
        {"Tb_HozFiles", &TDM::Tb_HozFiles},
        {"Tb_Setup", &TDM::Tb_Setup},
        {"Tb_pcKblList", &TDM::Tb_pcKblList},
        {"Tb_pcPrc", &TDM::Tb_pcPrc},
        {"Tb_pcHashvaa", &TDM::Tb_pcHashvaa},
        {"Tb_pcTotHashvaa", &TDM::Tb_pcTotHashvaa},
        {"Tb_Users", &TDM::Tb_Users},
        {"Tb_PrUsers", &TDM::Tb_PrUsers},
        {"Tb_Bp", &TDM::Tb_Bp},
        {"Tb_BpSa", &TDM::Tb_BpSa},
        {"Tb_MashSugim", &TDM::Tb_MashSugim},
        {"Tb_MehirHaser", &TDM::Tb_MehirHaser},
        {"Tb_Param", &TDM::Tb_Param},
        {"Tb_Pr2", &TDM::Tb_Pr2},
        {"Tb_Spk", &TDM::Tb_Spk},
        {"Tb_Sugim", &TDM::Tb_Sugim},
        {"Tb_SpWA", &TDM::Tb_SpWA},
        {"Tb_Havarot", &TDM::Tb_Havarot},
        {"Tb_Mehozot", &TDM::Tb_Mehozot},
        {"Tb_PrGrps", &TDM::Tb_PrGrps},
        {"Tb_HavarotAll", &TDM::Tb_HavarotAll},
        {"Tb_MehozotAll", &TDM::Tb_MehozotAll},
        {"Tb_PrGrpsAll", &TDM::Tb_PrGrpsAll},
        {"Tb_SpWA2", &TDM::Tb_SpWA2},
        {"Tb_TprFW_Sp", &TDM::Tb_TprFW_Sp},
        {"Tb_100Ahuz", &TDM::Tb_100Ahuz},
        {"Tb_DegemSpWA", &TDM::Tb_DegemSpWA},
        {"Tb_ctHashvaaSaList", &TDM::Tb_ctHashvaaSaList},
        {"Tb_ctHashvaaSaListDet", &TDM::Tb_ctHashvaaSaListDet},
        {"Tb_B2B", &TDM::Tb_B2B},
        {"Tb_Setup_Ext1", &TDM::Tb_Setup_Ext1},
        {"Tb_SikumKK", &TDM::Tb_SikumKK},
        {"Tb_Arvut", &TDM::Tb_Arvut},
        {"Tb_FileSugim", &TDM::Tb_FileSugim},
        {"Tb_HH", &TDM::Tb_HH},
        {"Tb_bdgSa", &TDM::Tb_bdgSa},
        {"Tb_bdgGrp", &TDM::Tb_bdgGrp},
        {"Tb_bdgShinuyim", &TDM::Tb_bdgShinuyim},
        {"Tb_bdgTahshiv", &TDM::Tb_bdgTahshiv},
        {"Tb_bdgHozim", &TDM::Tb_bdgHozim},
        {"Tb_SaTkzForPr", &TDM::Tb_SaTkzForPr},
        {"Tb_bdgShk", &TDM::Tb_bdgShk},
        {"Tb_bdgTaz", &TDM::Tb_bdgTaz},
        {"Tb_bdgGrpWA", &TDM::Tb_bdgGrpWA},
        {"Tb_bdgTkzGrp", &TDM::Tb_bdgTkzGrp},
        {"Tb_Matbeot", &TDM::Tb_Matbeot},
        {"Tb_bdgSikumTaz", &TDM::Tb_bdgSikumTaz},
        {"Tb_HHFW", &TDM::Tb_HHFW},
        {"Tb_HHFWDet", &TDM::Tb_HHFWDet},
        {"Tb_HHFWHelp", &TDM::Tb_HHFWHelp},
        {"Tb_TkzMash", &TDM::Tb_TkzMash},
        {"Tb_bdgSaList", &TDM::Tb_bdgSaList},
        {"Tb_Haavara", &TDM::Tb_Haavara},
        {"Tb_Mabatim", &TDM::Tb_Mabatim},
        {"Tb_Hitkabel", &TDM::Tb_Hitkabel},
        {"Tb_bdgEirgun", &TDM::Tb_bdgEirgun},
        {"Tb_bdgEirgunTot", &TDM::Tb_bdgEirgunTot},
        {"Tb_TazEirgun", &TDM::Tb_TazEirgun},
        {"Tb_TazTotEirgun", &TDM::Tb_TazTotEirgun},
        {"Tb_ShiyuhHelki", &TDM::Tb_ShiyuhHelki},
        {"Tb_MashHH", &TDM::Tb_MashHH},
        {"Tb_Files", &TDM::Tb_Files},
        {"Tb_SugSevev", &TDM::Tb_SugSevev},
        {"Tb_bdgUpdatedTahshiv", &TDM::Tb_bdgUpdatedTahshiv},
        {"Tb_bdgSaFiles", &TDM::Tb_bdgSaFiles},
        {"Tb_HHFiles", &TDM::Tb_HHFiles},
        {"Tb_Log", &TDM::Tb_Log},
};
// These are the declarations of kind Plain, created as TQuery instead of TNukTable. The kind
// decides, not the prefix: two of the names start with Tb_ and still belong here.
const QueryMember kQueries[] = {
        {"Tb_SpList", &TDM::Tb_SpList},
        {"Tb_SpDivList", &TDM::Tb_SpDivList},
        {"GeneralQuery", &TDM::GeneralQuery},
};
// Names are matched with their case when makeDatasets looks them up, so the few spelled DS_ must
// be written the same way in their declarations. The later search through DataSource() ignores
// case.
const SourceMember kSources[] = {
        {"Ds_Pr", &TDM::Ds_Pr},
        {"Ds_Tpr", &TDM::Ds_Tpr},
        {"Ds_Mivnim", &TDM::Ds_Mivnim},
        {"Ds_Prk", &TDM::Ds_Prk},
        {"Ds_KK", &TDM::Ds_KK},
        {"Ds_SpKK", &TDM::Ds_SpKK},
        {"Ds_KamInSp", &TDM::Ds_KamInSp},
        {"Ds_Mikdamot", &TDM::Ds_Mikdamot},
        {"Ds_Hafhatot", &TDM::Ds_Hafhatot},
        {"Ds_Div", &TDM::Ds_Div},
        {"Ds_DivDet", &TDM::Ds_DivDet},
        {"Ds_Mdd", &TDM::Ds_Mdd},
        {"Ds_DivSp", &TDM::Ds_DivSp},
        {"Ds_PakalPrk", &TDM::Ds_PakalPrk},
        {"Ds_BprazDet", &TDM::Ds_BprazDet},
        {"Ds_Bpraz", &TDM::Ds_Bpraz},
        {"Ds_Prk2", &TDM::Ds_Prk2},
        {"Ds_Mivnim2", &TDM::Ds_Mivnim2},
        {"Ds_TatPrk2", &TDM::Ds_TatPrk2},
        {"Ds_HozFiles", &TDM::Ds_HozFiles},
        {"Ds_Setup", &TDM::Ds_Setup},
        {"Ds_pcKblList", &TDM::Ds_pcKblList},
        {"Ds_pcPrc", &TDM::Ds_pcPrc},
        {"Ds_pcHashvaa", &TDM::Ds_pcHashvaa},
        {"Ds_Users", &TDM::Ds_Users},
        {"Ds_PrUsers", &TDM::Ds_PrUsers},
        {"Ds_Bp", &TDM::Ds_Bp},
        {"Ds_BpSa", &TDM::Ds_BpSa},
        {"Ds_ctHashvaaSaList", &TDM::Ds_ctHashvaaSaList},
        {"Ds_ctHashvaaSaListDet", &TDM::Ds_ctHashvaaSaListDet},
        {"DS_B2B", &TDM::DS_B2B},
        {"DS_SikumKK", &TDM::DS_SikumKK},
        {"Ds_Arvut", &TDM::Ds_Arvut},
        {"Ds_HH", &TDM::Ds_HH},
        {"Ds_bdgSa", &TDM::Ds_bdgSa},
        {"Ds_bdgShinuyim", &TDM::Ds_bdgShinuyim},
        {"Ds_bdgTahshiv", &TDM::Ds_bdgTahshiv},
        {"Ds_bdgHozim", &TDM::Ds_bdgHozim},
        {"Ds_bdgShk", &TDM::Ds_bdgShk},
        {"Ds_bdgTaz", &TDM::Ds_bdgTaz},
        {"Ds_bdgTkzGrp", &TDM::Ds_bdgTkzGrp},
        {"Ds_bdgSikumTaz", &TDM::Ds_bdgSikumTaz},
        {"Ds_HHFW", &TDM::Ds_HHFW},
        {"Ds_HHFWDet", &TDM::Ds_HHFWDet},
        {"Ds_Haavara", &TDM::Ds_Haavara},
        {"Ds_Hitkabel", &TDM::Ds_Hitkabel},
        {"Ds_bdgEirgun", &TDM::Ds_bdgEirgun},
        {"Ds_bdgEirgunTot", &TDM::Ds_bdgEirgunTot},
        {"Ds_TazEirgun", &TDM::Ds_TazEirgun},
        {"Ds_TazTotEirgun", &TDM::Ds_TazTotEirgun},
        {"Ds_ShiyuhHelki", &TDM::Ds_ShiyuhHelki},
        {"Ds_Files", &TDM::Ds_Files},
        {"Ds_bdgUpdatedTahshiv", &TDM::Ds_bdgUpdatedTahshiv},
        {"Ds_bdgSaFiles", &TDM::Ds_bdgSaFiles},
        {"Ds_HHFiles", &TDM::Ds_HHFiles},
        {"DS_Log", &TDM::DS_Log},
};

} // namespace

// The result points into the two declaration lists and copies nothing, so it is valid only as long
// as those lists live. Contract declarations come before those of the bills, and the datasets are
// created in that order.
std::vector<const TDatasetDecl *> TDM::Declarations()
{
    std::vector<const TDatasetDecl *> all;
    for (const TDatasetDecl &d : ContractsDatasetDecls())
        all.push_back(&d);
    for (const TDatasetDecl &d : BillsDatasetDecls())
        all.push_back(&d);
    return all;
}

// Works in three passes over the same declarations: create the objects, link masters, bind
// lookups. A declaration may name a master or lookup dataset that stands later in the list, so
// linking during the first pass would miss objects not yet made.
void TDM::makeDatasets()
{
    QHash<QString, TNukTable *TDM::*> tables;
    for (const TableMember &m : kTables)
        tables.insert(QLatin1String(m.name), m.member);
    QHash<QString, TQuery *TDM::*> queries;
    for (const QueryMember &m : kQueries)
        queries.insert(QLatin1String(m.name), m.member);
    QHash<QString, TDataSource *TDM::*> sources;
    for (const SourceMember &m : kSources)
        sources.insert(QLatin1String(m.name), m.member);

    const std::vector<const TDatasetDecl *> decls = Declarations();
    for (const TDatasetDecl *d : decls) {
        const QString name = QLatin1String(d->name);
        TQuery *q = nullptr;
        // Plain is the one kind that gives a bare query; every other kind gives a TNukTable, which
        // is handled as a TQuery from here on.
        if (d->sql == TSqlKind::Plain) {
            q = new TQuery(this);
            this->*queries.value(name) = q;
        } else {
            auto *t = new TNukTable(this);
            this->*tables.value(name) = t;
            q = t;
        }
        q->DatabaseName = DB->DatabaseName;
        q->SessionName = DB->SessionName;
        ApplyDatasetDecl(*q, *d);
        // An empty string means the dataset has no data source. The test reads the first
        // character, so a declaration must give an empty string and not a null pointer; the same
        // holds for the master below.
        if (*d->dataSource) {
            auto *ds = new TDataSource(this, q);
            ds->setObjectName(QLatin1String(d->dataSource));
            this->*sources.value(QLatin1String(d->dataSource)) = ds;
        }
    }
    // Master links once every data source exists.
    for (const TDatasetDecl *d : decls) {
        // Both objects are found again by object name. The dataset's name is not set in this
        // method, so ApplyDatasetDecl has to give it; the result is used without a null test.
        if (*d->master)
            Dataset(QLatin1String(d->name))->SetMasterSource(DataSource(QLatin1String(d->master)));
    }
    // Lookup fields once every dataset exists.
    for (const TDatasetDecl *d : decls)
        BindLookupFields(*Dataset(QLatin1String(d->name)), *d, [this](const QString &n) { return Dataset(n); });

    // These handlers are only attached here and run when a dataset opens. The language and
    // customer number are thus asked for at that moment, not during construction, when the
    // creation steps have not yet prepared the database.
    Tb_Setup->BeforeOpen = [this](TDataSet &ds) { Tb_SetupBeforeOpen(ds); };
    Tb_Setup->AfterOpen = [this](TDataSet &ds) { Tb_SetupAfterOpen(ds); };
    Tb_Setup_Ext1->BeforeOpen = [this](TDataSet &ds) { Tb_SetupBeforeOpen(ds); };
    Tb_StatusHoz->BeforeOpen = [this](TDataSet &ds) { Tb_StatusHozBeforeOpen(ds); };
    Tb_SugSa->BeforeOpen = [this](TDataSet &ds) { Tb_SugSaBeforeOpen(ds); };
    Tb_SugSaWA->BeforeOpen = [this](TDataSet &ds) { Tb_SugSaWABeforeOpen(ds); };
    Tb_SelectSugSa->BeforeOpen = [this](TDataSet &ds) { Tb_SelectSugSaBeforeOpen(ds); };
    // The facets made from here on follow the three passes because they work on finished datasets.
    // Contracts must be set by the time its contract list is hooked.
    Projects = new TProjects(*this);
    hookProjectServices();
    Contractors = new TContractors(*this);
    Contracts->hookContractList();
}

// Finds a dataset by object name without regard to case, among the module's direct children only;
// one owned by a facet is not found. An unknown name gives null, which callers must test unless
// the name comes from a declaration.
TQuery *TDM::Dataset(const QString &name) const
{
    for (TQuery *q : findChildren<TQuery *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (q->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return q;
    }
    return nullptr;
}

// Follows the same rules as Dataset: direct children, case ignored, null for an unknown name. A
// misspelt master in a declaration therefore reaches SetMasterSource as null.
TDataSource *TDM::DataSource(const QString &name) const
{
    for (TDataSource *s : findChildren<TDataSource *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (s->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return nullptr;
}

// The start-up sequence as data. Order carries meaning: the schema must exist before the login
// reads users, the login result is needed by the ReadOnly step, and that step's answer is needed
// by the two steps after it. Steps pass results on through members of the module, not through
// return values.
const std::vector<TDM::CreationStep> &TDM::CreationSteps()
{
    static const std::vector<CreationStep> steps{
        {"ResetExecutionTotals", [](TDM &dm) {
             dm.ExecutionTotalsKey.clear();
             dm.SpaceColumns.clear();
         }},
        {"InitAppDatabase", [](TDM &dm) {
             // This call stands before the lock and the table test because both of those work on
             // the database it prepares.
             InitAppDatabase(dm.DB, programTitle());
             // Other programs starting on the same database wait meanwhile.
             TSchemaStartLock lock(dm.DB);
             // A database never started before gets its whole schema first:
             // the login reads the users of its central schema.
             if (!TableExists(dm.DB, QStringLiteral("Pr"))) {
                 // The test for the table Pr is made while the lock is held. Of two programs
                 // starting on an empty database, the second waits, then finds the table and skips
                 // both calls. Tables come first, since the default data needs somewhere to go.
                 CreateDatabaseSchema(dm.DB);
                 SeedDefaultData(dm.DB);
             }
         }},
        {"ConnectionInfo", [](TDM &) {
             // The connection sets the acting user again after every
             // reconnect; the login writes it the first time.
         }},
        {"Login", [](TDM &dm) { dm.LoginOK = dm.m_ui.Login(dm.DB); }},
        {"ShowSplash", [](TDM &dm) { dm.m_ui.ShowSplash(programTitle()); }},
        {"ReadOnly", [](TDM &dm) {
             // Without a successful login the flag is false and the user interface is not asked at
             // all, as the condition stops at LoginOK.
             dm.DB->ReadOnly = dm.LoginOK && dm.m_ui.ReadOnlySystem();
             if (dm.LoginOK)
                 dm.m_ui.WriteConnectionInfo(dm.DB);
         }},
        {"ReadOnlyDatasets", [](TDM &dm) {
             if (!dm.DB->ReadOnly)
                 return;
             // Runs after the constructor, so it also removes update handlers that hooks and
             // facets installed there, including those on queries nested below a facet. A handler
             // assigned after this step would stay in place.
             for (TQuery *q : dm.findChildren<TQuery *>())
                 q->OnUpdateRecord = nullptr;
         }},
        // The standard chapters are written at start-up, before anything
        // reads them to name a contract's chapters.
        {"SeedPakalTables", [](TDM &dm) {
             // Leaving before the lock means a read-only system neither writes the chapters nor
             // makes other starting programs wait.
             if (dm.DB->ReadOnly)
                 return;
             TSchemaStartLock lock(dm.DB);
             SeedStandardChapters(dm.DB);
         }},
        {"UpgradeSchema", [](TDM &dm) {
             // The lock lives until the end of the step and so covers both upgrades; another
             // program cannot start its own work between them.
             TSchemaStartLock lock(dm.DB);
             dm.UpgradeSchema();
             dm.UpgradeDiziduSchema();
         }},
        {"YazamSysMode", [](TDM &dm) {
             YazamSysMode = SelectBoolean(dm.DB, QStringLiteral("SELECT IsYazamSys AS Result FROM Setup"));
         }},
        {"Captions", [](TDM &dm) {
             // Hebrew takes its own path and leaves; any other interface language gets the English
             // captions, first in the windows and then on the dataset columns.
             if (HebrewInterface) {
                 dm.ApplyNoCaptions();
                 return;
             }
             dm.m_ui.ApplyEnglishCaptions();
             dm.SetEnglishCaptions();
         }},
        {"TotalsState", [](TDM &dm) {
             // The two flags start opposite on purpose of their first use: BprazStale is true from
             // the start, TotalsStale is not. The keys are emptied so that none from earlier work
             // remains.
             dm.TotalsStale = false;
             dm.BprazStale = true;
             dm.KKTotalsKey.clear();
             dm.ComparisonTotalsKey.clear();
             dm.BprazTotalsKey.clear();
         }},
        {"CustomerRequirements", [](TDM &dm) {
             // The customer is tested once, at start-up. The assignment replaces any AfterOpen
             // handler that Tb_Files had, so a handler added elsewhere for this dataset must take
             // this one into account.
             if (dm.IsCustomer2780()) {
                 // A bill file needs its description and kind there.
                 dm.Tb_Files->AfterOpen = [](TDataSet &ds) {
                     // The fields are marked at each opening, and one that the dataset does not
                     // have is passed over.
                     for (const char *name : {"Teur", "Sug"}) {
                         if (TField *f = ds.FindField(QLatin1String(name)))
                             f->Required = true;
                     }
                 };
             }
         }},
    };
    return steps;
}

// Runs the steps in list order. An exception from one of them leaves this method at once, so the
// later steps do not run and their state is not set.
void TDM::DataModuleCreate()
{
    for (const CreationStep &s : CreationSteps())
        s.run(*this);
}

// The shared upgrade comes first because the contracts steps build on the schema it leaves.
void TDM::UpgradeSchema()
{
    UpgradeDatabaseSchema(DB);
    // The gate of the original only spares the one unconditional update:
    // every missing object is still added.
    const bool bootstrap = AppObjectExists() && AppObject()->ConnectionStringReady;
    // All three conditions must hold. With the setting on and no bootstrap connection, customer
    // 2780 gets true and customer 1070 gets false. A bootstrap connection decides the answer
    // alone, without reading the setting or the customer number.
    const bool fullChecks = !bootstrap && GetAlwaysCheckNewFields(DB) && !IsCustomer1000Or1070();
    TContractsUpgrade(DB).Run(fullChecks);
}

// The creation step calls this right after UpgradeSchema, under the same lock. It can be repeated,
// as a column is added only when it is missing.
void TDM::UpgradeDiziduSchema()
{
    TContractsUpgrade(DB).AddBudgetColumns();
}

// The values are bound as parameters, so quotes in the text need no escaping. The insert has no
// clause for duplicates: a caller that may run twice has to check for the row first.
void TDM::SeedSknUnit(const QString &sknYm, const QString &teur, const QString &nukYm)
{
    RequireConnection(DB).execPrepared(QStringLiteral("INSERT INTO SknYmToNukYm (SknYm,Teur,NukYm) VALUES (?,?,?)"),
                                       {sknYm, teur, nukYm});
}

// Asks for the number anew on each call and keeps no copy here; the customer tests below all
// depend on the database for their answer.
int TDM::customer() const
{
    return GetCustomerNumber(DB);
}

bool TDM::IsCustomer2780() const { return customer() == 2780; }
bool TDM::IsCustomer1240() const { return customer() == 1240; }
bool TDM::IsCustomer1270() const { return customer() == 1270; }
// The leading :: is needed: without it the name would find this member, which takes no argument,
// and the call would not compile.
bool TDM::IsCustomer1000Or1070() const { return ::IsCustomer1000Or1070(DB); }
// This and the next two make the same test but stand for separate rules, so one can change without
// moving the others. Callers should use the one that names their case.
bool TDM::IsKblMgrCustomer() const { return IsCode1000Or1070(customer()); }
bool TDM::IsIndexUpdateLocked() const { return IsCode1000Or1070(customer()); }
bool TDM::IsProjectAndResourceLocked() const { return IsCode1000Or1070(customer()); }

// ---------------------------------------------------------------- settings and code tables

void TDM::Tb_SetupBeforeOpen(TDataSet &dataSet)
{
    // Only the declared columns: the upgrades add settings columns that are
    // read by SQL, and those never reach the field lists.
    SelectDefinedFieldsOnly(static_cast<TQuery &>(dataSet));
}

// Closing first makes the second settings dataset read its row again even if it was already open,
// so it follows each opening of Tb_Setup.
void TDM::Tb_SetupAfterOpen(TDataSet &)
{
    Tb_Setup_Ext1->Close();
    Tb_Setup_Ext1->Open();
}

// Gives a bare condition without the word WHERE; for a language code of 2 the text is LengCode=2.
// Callers append further conditions with AND.
QString TDM::codeTableFilter() const
{
    return QStringLiteral("LengCode=") + QString::number(LangCode());
}

void TDM::Tb_StatusHozBeforeOpen(TDataSet &)
{
    Tb_StatusHoz->SetWhereFilter(codeTableFilter());
}

void TDM::Tb_SugSaBeforeOpen(TDataSet &)
{
    // Customer 1270 does not use item type 4 (tenant).
    Tb_SugSa->SetWhereFilter(codeTableFilter() + (IsCustomer1270() ? QStringLiteral(" AND Sug<>4") : QString()));
}

// Uses the same condition as Tb_SugSa. For customer 1270 and language code 1 it reads LengCode=1
// AND Sug<>4. A change to the excluded types has to be made in all three item-type handlers.
void TDM::Tb_SelectSugSaBeforeOpen(TDataSet &)
{
    Tb_SelectSugSa->SetWhereFilter(codeTableFilter()
                                   + (IsCustomer1270() ? QStringLiteral(" AND Sug<>4") : QString()));
}

// The condition goes into the statement at index 1 instead of through SetWhereFilter, so it
// applies to the table's half of the union and leaves the extra row alone. This relies on the
// declared SQL keeping that position for its WHERE line; a line added above it would be
// overwritten.
void TDM::Tb_SugSaWABeforeOpen(TDataSet &)
{
    // The line between the select of the table and the union of the "all"
    // row.
    Tb_SugSaWA->SQL.Put(1, QStringLiteral("WHERE ") + codeTableFilter()
                               + (IsCustomer1270() ? QStringLiteral(" AND Sug<>4") : QString()));
}

// ---------------------------------------------------------------- captions

void TDM::SetEnglishCaptions()
{
    // A caption for a dataset the module does not have is skipped. Dataset and field names are
    // read as Latin-1, the labels as UTF-8.
    for (const TEnglishCaption &c : EnglishCaptions()) {
        TQuery *q = Dataset(QLatin1String(c.dataset));
        if (!q)
            continue;
        SetColumnLabel(*q, QLatin1String(c.field), QString::fromUtf8(c.label));
    }
}

namespace {

// The refusal of an order whose part of the program is missing.
QString startedWithout(const char *english, const char *hebrew)
{
    // Both texts are built and LangText picks one. The part's name lands in the middle of the
    // sentence, so callers pass it in lower case with its article, and the Hebrew one must be
    // UTF-8.
    return LangText(QStringLiteral("This order cannot run: the program was started without %1.").arg(QLatin1String(english)),
                    QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא %1.").arg(QString::fromUtf8(hebrew)));
}

// The service, or the refusal that names the part of the program that
// should have answered it.
template <class T>
T &answered(T *service, const char *english, const char *hebrew)
{
    // The refusal has to leave by an exception, since the pointer is dereferenced right after it.
    if (!service)
        ThrowShownRefusal(startedWithout(english, hebrew));
    return *service;
}

// English first, Hebrew second. The pairs are shared by a service getter and its refusal text, so
// the thrown message and the one asked for in advance stay the same.
constexpr const char *kBillsPart[] = {"the bills part", "חלק החשבונות"};
constexpr const char *kFrameworkBillsPart[] = {"the framework bills part", "חלק חשבונות המסגרת"};

} // namespace

// Returns a reference that is never null, or throws the refusal; callers need no test of their
// own.
TBillTabActions &TDM::BillTabService() const
{
    return answered(BillTabActions, kBillsPart[0], kBillsPart[1]);
}

// Lets a caller ask in advance, without an exception: an empty text means the service is there,
// any other text is the message BillTabService would throw.
QString TDM::BillTabRefusal() const
{
    return BillTabActions ? QString() : startedWithout(kBillsPart[0], kBillsPart[1]);
}

// The same question for framework bills, matching what FrameworkBillService throws.
QString TDM::FrameworkBillRefusal() const
{
    return FrameworkBillServices ? QString() : startedWithout(kFrameworkBillsPart[0], kFrameworkBillsPart[1]);
}

TBillPrints &TDM::BillPrintService() const
{
    return answered(BillPrints, "the bills part's prints", "ההדפסות של חלק החשבונות");
}

TFrameworkBillServices &TDM::FrameworkBillService() const
{
    return answered(FrameworkBillServices, kFrameworkBillsPart[0], kFrameworkBillsPart[1]);
}

// When the service is absent the English message reads: This order cannot run: the program was
// started without the budget part's payments follow-up.
TPaymentsFollowUp &TDM::PaymentsFollowUpService() const
{
    return answered(PaymentsFollowUp, "the budget part's payments follow-up", "מעקב התשלומים של חלק התקציב");
}

TReportQuantityUpdates &TDM::ReportQuantityService() const
{
    return answered(ReportQuantityUpdates, "the contract tools of the sub-project window",
                    "כלי החוזה של חלון תת-הפרויקט");
}

TContractBillRules &TDM::ContractBillRuleService() const
{
    return answered(ContractBillRules, "the bills part's contract rules", "כללי החוזה של חלק החשבונות");
}

TBillBudgetChecks &TDM::BillBudgetCheckService() const
{
    return answered(BillBudgetChecks, "the budget part's bill checks", "בדיקות החשבון של חלק התקציב");
}

// The member is tested at each call, as in the other getters, so a service set after the module
// was constructed is found from then on.
TProjectResourceBudget &TDM::ProjectResourceBudgetService() const
{
    return answered(ProjectResourceBudget, "the budget part's resource budget", "תקציב המשאבים של חלק התקציב");
}
