#pragma once

#include "business/OldSystemConnection.h"

#include <QObject>
#include <QString>
#include <memory>

class TDM;

// The link of the contracts data module to the older cost-control system:
// the export of the listed contracts with everything they hold, and the
// deletes of a bill or a contract there. It works on the module's datasets
// and on connections of its own (DM->OldSystem, a child of the module).
class TOldSystemLink : public QObject
{
public:
    explicit TOldSystemLink(TDM &dm);

    // The connection settings of the setup row (the password from the
    // keyring); sets OldSystemSchema to the table prefix. Throws for a
    // prefix that is not a name.
    TOldSystemLogin OldSystemLogin() const;
    // A new connection to the older system; when it cannot open, the error
    // window lists the login (without its password) and the unopened
    // connection is returned all the same.
    std::unique_ptr<TOldSystemConnection> OpenOldSystemDatabase();
    // Every contract of the open list Tb_Tpr, with its advances, items,
    // reports, bills, resource expenses and (except customer 1000) cost
    // analysis. Runs on connections of its own off the user-interface
    // thread; progress goes to TContractsUi::ShowExportProgress. A refused
    // call shows "Failed Running " with the contract's calls and aborts
    // silently; other errors propagate. The current contract is kept.
    void ExportContractsToOldSystem(const QString &pr);
    // $$DELHH^CACHE15 for bill num of the current contract; errors propagate.
    void DeleteBillInOldSystem(int num);
    // The older system's login password, kept in the keyring only (entered
    // by an administrator); an empty one is removed. False when the keyring
    // refused it.
    static bool SetOldSystemPassword(const QString &password);
    // Evaluates the export's calls; EvalSqlExpr when empty (tests record).
    static TOldSystemEvaluator OldSystemEvaluator;
    // Milliseconds of the last export spent reading the project and
    // talking to the older system.
    qint64 LastExportProjectMs = 0, LastExportPeerMs = 0;

    // $$DELTPR^CACHE18 for the contract on a new old-system connection;
    // errors propagate.
    void DeleteContractInOldSystem(const QString &pr, const QString &tpr);

private:
    TDM &m_dm;
};
