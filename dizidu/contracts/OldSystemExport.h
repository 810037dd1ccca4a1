#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "business/OldSystemConnection.h"
#include "platform/base/NukError.h"

class DbConnection;

// The export of a project's contracts to the older cost-control system: its
// texts and codes, its ODBC connection and the run itself. The run works on
// connections of its own (the project side only reads), so it may run off
// the user-interface thread; what it needs of the data module's getters is
// read beforehand into TOldSystemContract.

// --- texts and codes in the older system's forms
// The contract's key without its "%": TprNuk when set, else "pr/tpr".
QString OldSystemKey(const QString &pr, const QString &tpr, const QString &tprNuk);
// The item code with its first two characters moved to the end ("1203" →
// "0312"); a code shorter than three characters is kept.
QString OldSystemItemCode(const QString &sa);
// --- one contract, as the data module's getters give it
struct TOldSystemContract
{
    QString tpr;
    QString key;              // "%" + the contract's key
    QStringList initArgs;     // the 17 arguments of $$INITHOZ2^CACHE15, as call arguments
    bool spaces = false;      // handled by spaces
    bool moveTeur = false;    // MoveTeurSaToNuk
    double factor = 1;        // ExportToNukAlutFac (null: 1)
    struct TAdvance
    {
        int mik = 0;
        double tot = 0;
        QString month; // "mm.yy"
    };
    std::vector<TAdvance> advances;
};

// The run over its connections. Each phase's rows are staged in
// TMPROWSxxJxNUM under the run's job number, written in batches (one
// transaction each, values bound) and consumed by the phase's call; the
// staging rows of the job are removed after the last call, also when the
// run fails.
class TOldSystemExport
{
public:
    TOldSystemExport(DbConnection &project, QSqlDatabase peer, TOldSystemEvaluator evaluator,
                     std::function<void(const QString &)> progress);
    // itemPrice: the price after discount of "a.Prc"; levelJoins: the item
    // query's level joins of alias "a".
    void setItemSql(const QString &itemPrice, const QStringList &levelJoins);
    // Runs $$DOLLARJ^CACHE1() and every contract in turn. A failed call
    // throws TOldSystemCallError; a failed write of staged rows or a failed
    // read of the project throws its own error.
    void run(const QString &pr, const std::vector<TOldSystemContract> &contracts, bool costAnalysis);

    // Milliseconds spent reading the project and talking to the older system.
    qint64 projectMs() const { return m_projectNs / 1000000; }
    qint64 peerMs() const { return m_peerNs / 1000000; }

private:
    void exportContract(const QString &pr, const TOldSystemContract &c, bool costAnalysis);
    QString call(const QString &text);
    void clearStagingRows();
    void stage(const QString &row, const QString &progressText);
    void applyStagingRows();
    // Stages every row of a phase; after every batchSize rows and after the
    // last: apply, the phase's call (and clear between batches).
    // next gives the phase's rows one by one (false after the last).
    void runPhase(const std::function<bool(QString &row)> &next, int batchSize, const QString &phaseCall,
                  const QString &progressText);
    QSqlQuery read(const QString &sql, const QVariantList &values);

    DbConnection &m_project;
    QSqlDatabase m_peer;
    TOldSystemEvaluator m_evaluator;
    std::function<void(const QString &)> m_progress;
    QString m_itemPrice;
    QStringList m_levelJoins;
    qint64 m_job = 0;
    bool m_haveJob = false;
    QString m_log;
    std::vector<std::pair<int, QString>> m_pending;
    int m_counter = 0;
    qint64 m_projectNs = 0, m_peerNs = 0;
};
