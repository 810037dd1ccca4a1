#include "DM.h"

#include "ContractsUi.h"
#include "ContractsUpgrade.h"

#include "business/CustomerNumber.h"
#include "business/DefaultData.h"
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SessionFolder.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <map>

bool YazamSysMode = false;
TDM *DM = nullptr;

namespace {

std::map<TDM::Slot, std::function<void(TDM &)>> &slots()
{
    static std::map<TDM::Slot, std::function<void(TDM &)>> s;
    return s;
}

std::function<void(TDM &)> slotStep(TDM::Slot slot)
{
    return [slot](TDM &dm) {
        const auto it = slots().find(slot);
        if (it != slots().end() && it->second)
            it->second(dm);
    };
}

QString programTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Dizidu") : name;
}

} // namespace

TDM::TDM(TContractsUi &ui, QObject *owner)
    : QObject(owner), m_ui(ui)
{
    setObjectName(QStringLiteral("DM"));
    DB = new TNukDatabase(this);
    DB->setObjectName(QStringLiteral("DB"));
    DB->DatabaseName = QStringLiteral("ContractsDB");
    DB->SessionName = QStringLiteral("ContractsSes");
    Tb_Pr = newTable("Tb_Pr", "Pr");
    Tb_Pr->SetIndexFieldNames(QStringLiteral("Pr"));
    Tb_Setup = newTable("Tb_Setup", "Setup");
    Tb_Setup_Ext1 = newTable("Tb_Setup_Ext1", "Setup_Ext1");
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
}

TNukTable *TDM::newTable(const char *name, const char *table)
{
    auto *t = new TNukTable(this);
    t->setObjectName(QLatin1String(name));
    t->DatabaseName = DB->DatabaseName;
    t->SessionName = DB->SessionName;
    t->SetTableName(QLatin1String(table));
    return t;
}

void TDM::SetCreationSlot(Slot slot, std::function<void(TDM &)> fn)
{
    slots()[slot] = std::move(fn);
}

const std::vector<TDM::CreationStep> &TDM::CreationSteps()
{
    static const std::vector<CreationStep> steps{
        {"ResetExecutionTotals", [](TDM &dm) {
             dm.ExecutionTotalsKey.clear();
             dm.SpaceColumns.clear();
         }},
        {"InitAppDatabase", [](TDM &dm) {
             InitAppDatabase(dm.DB, programTitle());
             // A database never started before gets its whole schema first:
             // the login reads the users of its central schema.
             if (!TableExists(dm.DB, QStringLiteral("Pr"))) {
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
             dm.DB->ReadOnly = dm.LoginOK && dm.m_ui.ReadOnlySystem();
             if (dm.LoginOK)
                 dm.m_ui.WriteConnectionInfo(dm.DB);
         }},
        {"ReadOnlyDatasets", [](TDM &dm) {
             if (!dm.DB->ReadOnly)
                 return;
             for (TQuery *q : dm.findChildren<TQuery *>())
                 q->OnUpdateRecord = nullptr;
         }},
        {"SeedPakalTables", slotStep(Slot::SeedPakalTables)},
        {"UpgradeSchema", [](TDM &dm) {
             dm.UpgradeSchema();
             dm.UpgradeDiziduSchema();
         }},
        {"YazamSysMode", [](TDM &dm) {
             YazamSysMode = SelectBoolean(dm.DB, QStringLiteral("SELECT IsYazamSys AS Result FROM Setup"));
         }},
        {"Captions", [](TDM &dm) {
             if (!HebrewInterface)
                 dm.m_ui.ApplyEnglishCaptions();
         }},
        {"TotalsState", [](TDM &dm) {
             dm.TotalsStale = false;
             dm.BprazStale = true;
             dm.KKTotalsKey.clear();
             dm.ComparisonTotalsKey.clear();
             dm.BprazTotalsKey.clear();
         }},
        {"WriteHooks", slotStep(Slot::WriteHooks)},
        {"CustomerRequirements", slotStep(Slot::CustomerRequirements)},
        {"PrintController", slotStep(Slot::PrintController)},
    };
    return steps;
}

void TDM::DataModuleCreate()
{
    for (const CreationStep &s : CreationSteps())
        s.run(*this);
}

void TDM::UpgradeSchema()
{
    UpgradeDatabaseSchema(DB);
    // The gate of the original only spares the one unconditional update:
    // every missing object is still added.
    const bool bootstrap = AppObjectExists() && AppObject()->ConnectionStringReady;
    const bool fullChecks = !bootstrap && GetAlwaysCheckNewFields(DB) && !IsCustomer1000Or1070();
    TContractsUpgrade(DB).Run(fullChecks);
}

void TDM::UpgradeDiziduSchema()
{
    TContractsUpgrade(DB).AddBudgetColumns();
}

void TDM::SeedSknUnit(const QString &sknYm, const QString &teur, const QString &nukYm)
{
    RequireConnection(DB).execPrepared(QStringLiteral("INSERT INTO SknYmToNukYm (SknYm,Teur,NukYm) VALUES (?,?,?)"),
                                       {sknYm, teur, nukYm});
}

int TDM::customer() const
{
    return GetCustomerNumber(DB);
}

bool TDM::IsCustomer2780() const { return customer() == 2780; }
bool TDM::IsCustomer1240() const { return customer() == 1240; }
bool TDM::IsCustomer1270() const { return customer() == 1270; }
bool TDM::IsCustomer1000Or1070() const { return ::IsCustomer1000Or1070(DB); }
bool TDM::IsKblMgrCustomer() const { return IsCode1000Or1070(customer()); }
bool TDM::IsIndexUpdateLocked() const { return IsCode1000Or1070(customer()); }
bool TDM::IsProjectAndResourceLocked() const { return IsCode1000Or1070(customer()); }
