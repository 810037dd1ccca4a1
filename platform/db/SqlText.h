#pragma once

#include <QStringList>

// The statements of an SQL text, split at the semicolons that end them:
// semicolons inside quoted texts and identifiers, E'' texts with backslash
// escapes, dollar-quoted bodies and comments do not split. Each statement is
// returned trimmed and without its semicolon; pieces holding only blanks and
// comments are left out.
QStringList SplitSqlStatements(const QString &text);

// Whether a statement begins, ends or marks a transaction (BEGIN, START,
// COMMIT, END, ROLLBACK, ABORT, SAVEPOINT, RELEASE, PREPARE TRANSACTION).
bool IsTransactionControl(const QString &statement);
