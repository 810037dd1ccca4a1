#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

class TDatabase;

// Parameters by name for the small look-ups of the business library; the
// values reach SQL only as literals written by the command object.
using TBinds = std::vector<std::pair<QString, QVariant>>;

// The column of the first row of a select with bound parameters; an invalid
// QVariant when there is no row or the value is Null.
QVariant SelectBound(TDatabase *database, const QString &sql, const QString &column, const TBinds &binds = {});
// True when the select returns a row.
bool SelectFindsRow(TDatabase *database, const QString &sql, const TBinds &binds = {});
// Runs a text (one or more statements) with bound parameters; returns the
// rows reported affected.
int ExecBound(TDatabase *database, const QString &sql, const TBinds &binds = {});
// Runs the statements one by one, with the same parameters, in one
// transaction (joining the caller's): a failing statement raises and
// leaves none of them done. Returns the rows affected in all.
int ExecBoundEach(TDatabase *database, const QStringList &statements, const TBinds &binds = {});
