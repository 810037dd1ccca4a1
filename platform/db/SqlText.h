#pragma once

#include <QByteArray>
#include <QStringList>

class QVariant;

// The statements of an SQL text, split at the semicolons that end them:
// semicolons inside quoted texts and identifiers, E'' texts with backslash
// escapes, dollar-quoted bodies and comments do not split. Each statement is
// returned trimmed and without its semicolon; pieces holding only blanks and
// comments are left out.
QStringList SplitSqlStatements(const QString &text);

// Whether a statement begins, ends or marks a transaction (BEGIN, START,
// COMMIT, END, ROLLBACK, ABORT, SAVEPOINT, RELEASE, PREPARE TRANSACTION).
bool IsTransactionControl(const QString &statement);

// The text for libpq of a statement with '?' placeholders: those outside
// quoted texts and identifiers become $1, $2, ...
QByteArray NumberedPlaceholders(const QString &sql);

// A value as the text libpq sends for it: floats to their full precision,
// booleans as 1 or 0, date-times as the wall-clock reading to the
// millisecond, dates in ISO form, anything else as its text.
QByteArray ParameterText(const QVariant &value);
