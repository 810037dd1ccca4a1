#pragma once

#include <QSet>
#include <QString>

class DbConnection;

// The codes of a contract's live items (version 0), read as one copy: the
// workbook imports keep only rows of these items, and a contract of 100,000
// items comes as one copy's text, not row by row through a dataset.
QSet<QString> LiveItemCodes(DbConnection &connection, const QString &pr, const QString &tpr);
