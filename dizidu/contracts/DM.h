#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TContractsUi;
class TNukDatabase;
class TNukTable;

// Developer-system mode (Setup.IsYazamSys), read once at the module's creation.
extern bool YazamSysMode;

// The data module of Dizidu: one database descriptor "ContractsDB" whose one
// connection serves every facet of the program (contracts, items, spaces,
// reports, analyses, exports and the later subsystems), because the session
// tables of those facets must meet on it; its datasets; and the module's
// rules. Windows are reached only through the TContractsUi given at
// construction, which must outlive the module.
//
// Creation (DataModuleCreate) runs its steps in one fixed order; a step that
// throws stops the creation and the error goes to the caller (the start-up
// then ends the program). Later subsystems fill the named slots.
class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(TContractsUi &ui, QObject *owner = nullptr);
    ~TDM() override;

    TNukDatabase *DB; // owned (child)
    TContractsUi &Ui() const { return m_ui; }

    // --- state set up by the creation
    bool LoginOK = false;
    bool TotalsStale = false;
    bool BprazStale = true;
    QString ExecutionTotalsKey;
    QString KKTotalsKey;
    QString ComparisonTotalsKey;
    QString BprazTotalsKey;
    QStringList SpaceColumns;

    // --- datasets
    TNukTable *Tb_Pr;
    TNukTable *Tb_Setup;
    TNukTable *Tb_Setup_Ext1;

    // --- creation
    struct CreationStep
    {
        const char *name;
        std::function<void(TDM &)> run;
    };
    // The steps in their running order (the slots among them are empty until
    // filled).
    static const std::vector<CreationStep> &CreationSteps();
    enum class Slot { SeedPakalTables, WriteHooks, CustomerRequirements, PrintController };
    static void SetCreationSlot(Slot slot, std::function<void(TDM &)> fn);
    void DataModuleCreate();

    // --- upgrades
    // The shared upgrade, then the contracts upgrade's 55 steps.
    void UpgradeSchema();
    // The budget columns, when the database has the budget tables.
    void UpgradeDiziduSchema();
    void SeedSknUnit(const QString &sknYm, const QString &teur, const QString &nukYm);

    // --- customer switches
    bool IsCustomer2780() const;
    bool IsCustomer1240() const;
    bool IsCustomer1270() const;
    bool IsCustomer1000Or1070() const;
    bool IsKblMgrCustomer() const;
    bool IsIndexUpdateLocked() const;
    bool IsProjectAndResourceLocked() const;

private:
    TNukTable *newTable(const char *name, const char *table);
    int customer() const;

    TContractsUi &m_ui;
};

// The program's one data module (nullptr before the start-up made it).
extern TDM *DM;
