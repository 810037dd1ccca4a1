#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TDatabase;

// The budget-versus-execution builder of Dizidu: per project, contract and
// resource the executed amounts of the last produced bill, the advances, the
// contract with its remaining escalation and the contractor charges; and per
// budget clause its budget, changes, updates, execution and cash-flow
// allocation. Session tables, dropped and re-created on every call.

// Which projects: one project (bound as a value) or a list of codes.
struct TExecutionScope
{
    bool onePr = true;
    QStringList projects;       // the project first when onePr
    QString space;              // a code or a list "('A','B')"
    bool filterBySpace = false;
};

// "#" + table with key Pr,Tpr,Sa where Sa holds a resource code. With
// useWorkMonth the last produced bill is the last one up to workMonth. A
// space filter leaves HiyuvKbl empty (charges carry no space).
void BuildResourceExecutionTable(TDatabase *database, const TExecutionScope &scope, bool useWorkMonth,
                                 const QString &table, const QDateTime &workMonth);
// "#bdgTmpBtzTable" (the resource table up to workMonth), then "#" + table
// with one row per budget clause (key Pr,Sa).
void BuildDiziduExecutionTable(TDatabase *database, const TExecutionScope &scope, const QString &table,
                               const QDateTime &workMonth);
