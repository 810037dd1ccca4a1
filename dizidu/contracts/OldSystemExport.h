#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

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
// Windows Hebrew (logical) → DOS 862 (visual) → 7-bit Hebrew. A description
// then has every character outside 32..127 and every "_" as a space. Double
// quotes are doubled: the form of a staged row's field.
QString OldSystemText(const QString &text, bool description);
// The same text as an argument written into a call's expression, which
// cannot be bound: control characters and double quotes are removed, so a
// value can neither end its argument nor be rewritten as an empty one.
QString OldSystemCallArgument(const QString &text, bool description);
// A code (contract key, resource) written into a call's expression as it
// is stored, without control characters and double quotes.
QString OldSystemCallCode(const QString &code);
// The shortest general text of the value, up to 15 significant digits.
QString OldSystemNumber(double value);

// --- the connection
// Where and how to log in, read from the setup row and the keyring.
struct TOldSystemLogin
{
    QString driver;       // the data source's ODBC driver (OdbcDriverOfDsn)
    QString databaseName; // NukDataBaseName
    QString prefix;       // table prefix: NukPreTableName, else NukDataBaseName
    QString user;         // NukUserName
    QString dsn;          // NukOdbcDsn
    QString password;     // from the keyring; never shown or logged
    // The lines the failure window shows: driver, database name and the
    // parameters, the password left out.
    QStringList shownLines() const;
};

// A QODBC connection of its own name, used in the thread that made it and
// removed when destroyed.
class TOldSystemConnection
{
public:
    TOldSystemConnection();
    ~TOldSystemConnection();
    TOldSystemConnection(const TOldSystemConnection &) = delete;
    TOldSystemConnection &operator=(const TOldSystemConnection &) = delete;
    // Opens the data source; false with the driver's error (the password
    // removed from it) in error.
    bool open(const TOldSystemLogin &login, QString &error);
    QSqlDatabase database() const;

private:
    QString m_name;
};

// Evaluates one server-function call (the text "$$NAME^ROUTINE(…)") on the
// older system; EvalSqlExpr unless a test installs another.
using TOldSystemEvaluator = std::function<QString(QSqlDatabase &, const QString &call)>;

// A server call failed: the contract's calls so far, the failing one last,
// each preceded by ",".
class TOldSystemCallError : public NukError
{
public:
    TOldSystemCallError(const QString &log, const QString &error) : NukError(error), callLog(log) {}
    QString callLog;
};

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
