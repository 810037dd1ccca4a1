#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the imports from the older cost-control database read: its server
// functions, evaluated for a contract key, and the row tables they fill.
// The ODBC source speaks to the old database; the memory source holds the
// rows a test or a benchmark gives it.
class TOldNukSource
{
public:
    virtual ~TOldNukSource() = default;
    // The text a server function returns ("$$NAME^ROUTINE(…)", built with
    // the call helpers below).
    virtual QString Evaluate(const QString &call) = 0;
    // The Str of the rows filed under number j, in Num order when asked.
    virtual QStringList Rows(const QString &j, bool byNum) = 0;
    // The old contracts (key, description) of project pr, by key.
    virtual QList<QPair<QString, QString>> Contracts(const QString &pr) = 0;
};

// The old database through an open QODBC connection; OldSystemSchema names
// the schema of Dumy and of the row table.
class TOdbcOldNukSource : public TOldNukSource
{
public:
    explicit TOdbcOldNukSource(QSqlDatabase database) : m_db(std::move(database)) {}
    QString Evaluate(const QString &call) override;
    QStringList Rows(const QString &j, bool byNum) override;
    QList<QPair<QString, QString>> Contracts(const QString &pr) override;

private:
    QSqlDatabase m_db;
};

// Rows held in memory: per function name ("GETSP"), the rows its call
// files; GETHOZ returns its row itself. Every call is recorded.
class TMemoryOldNukSource : public TOldNukSource
{
public:
    QString Evaluate(const QString &call) override;
    QStringList Rows(const QString &j, bool byNum) override;
    QList<QPair<QString, QString>> Contracts(const QString &pr) override;

    void SetRows(const QString &function, const QStringList &rows) { m_rows[function] = rows; }
    QHash<QString, QList<QPair<QString, QString>>> ContractsOfProject;
    QStringList Calls;
    // The function whose call fails ('' none).
    QString FailingFunction;

private:
    QHash<QString, QStringList> m_rows;
    QHash<QString, QString> m_filed; // j → function
};

// --- calls and rows
// A contract key is digits and '/' only: anything else is refused (naming
// it) before any call is made.
void CheckOldNukKey(const QString &key);
// "$$NAME^ROUTINE(\"%key\")" for a checked key.
QString OldNukContractCall(const QString &function, const QString &routine, const QString &key);
// The function's name inside a call ("$$GETSP^CACHE25(…)" → "GETSP").
QString OldNukFunctionName(const QString &call);
// A row split on '_'; a row of any other field count is refused, naming
// the function and the row (a description holding '_' lands here).
QStringList SplitOldNukRow(const QString &function, const QString &row, int fields);
// Field i (1-based) as a number; empty is 0 when allowed, else, like a
// field that is no number, refused naming the function, field and row.
double OldNukNumber(const QString &function, const QString &row, const QStringList &fields, int i,
                    bool emptyAllowed = false);
// A Hebrew text field of the old system (7-bit or DOS visual) as logical text.
QString OldNukText(const QString &field);
// The item code of an imported contract: a building part "00" in front.
QString OldNukItemCode(const QString &code);
