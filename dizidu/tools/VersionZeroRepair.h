#pragma once

#include <QString>
#include <QStringList>

class TDatabase;

// "תיקון חשבון 0": gives every contract of the database the version-0 rows
// it lacks in the contract, advances, items, buildings, chapters and
// sub-chapters tables, copied from the contract's highest version in that
// table. A contract whose rows are complete, or that has version 0 only, is
// left alone. Each table is one statement, run in the order above without
// question or message; the first failing table stops the repair and earlier
// tables keep their rows.
class TVersionZeroRepair
{
public:
    // The tables, in the order they are repaired.
    static QStringList Tables();
    // The statement for one of Tables(): every column of the table from the
    // highest version, the column Num (wherever it stands) as 0; columns the
    // server fills itself (identity, generated) are left to it.
    static QString Statement(TDatabase *database, const QString &table);
    static void Run(TDatabase *database);
};
