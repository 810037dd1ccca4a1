#pragma once

#include <QString>

class TDatabase;

// A contract's per-space quantity table built once in a transaction and
// read again later in the same transaction, instead of being built anew,
// as long as nothing it was built from has changed since: the contract's
// items, space rows, levels and execution reports (a change another user
// committed tells by the contract's count, ContractChanges.h; one of this
// transaction by the server's count of its writes), the project's contract
// rows and the contract's bills. A
// bill production builds the same table before and after its calculation,
// and the calculation's per-space amounts read the same rows once the
// version they are taken from has just been frozen from the live rows.
class TQuantityTableReuse
{
public:
    // table is about to be built for the contract, from the live version
    // (num 0) or from version num: what it is built from as it stands now.
    // Built and BuiltOfVersion keep this rather than what stands after the
    // build, so that a change another user commits while the table is
    // being built tells at the next check (without it, they take what
    // stands when they are called).
    static void Building(TDatabase *database, const QString &table, const QString &pr, const QString &tpr,
                         int num = 0);
    // table (a session table of the live version with every bill's reports)
    // was just built for the contract, and the caller's writes after the
    // build are done.
    static void Built(TDatabase *database, const QString &table, const QString &pr, const QString &tpr);
    // True when table, as Built left it, still holds the rows a build now
    // would give.
    static bool StillCurrent(TDatabase *database, const QString &table, const QString &pr, const QString &tpr);

    // Version num of the contract was just frozen from the live rows.
    static void VersionFrozen(TDatabase *database, const QString &pr, const QString &tpr, int num);
    // The session table that holds the rows of version num limited to the
    // bills up to num (what a build of that version would give, but for
    // LastNum), or empty when there is none: the live table is still
    // current, version num was frozen from it in this transaction and has
    // not changed since, and no later bill has reports.
    static QString TableOfVersion(TDatabase *database, const QString &table, const QString &pr, const QString &tpr,
                                  int num);

    // table was just built from version num of the contract, limited to the
    // bills up to num.
    static void BuiltOfVersion(TDatabase *database, const QString &table, const QString &pr, const QString &tpr,
                               int num);
    // table, when it holds the rows a build of the live version with every
    // bill's reports would give now (but for LastNum): built from a version
    // frozen from the live rows in this transaction, neither changed since,
    // and no later bill has reports. Empty otherwise.
    static QString LiveTableFromVersion(TDatabase *database, const QString &table, const QString &pr,
                                        const QString &tpr);

    // The state of a session table: equal later in the same transaction
    // only when nothing wrote into it (nor made it anew) since. Empty
    // outside a transaction that has written, or for no such table.
    static QString TableState(TDatabase *database, const QString &table);
};
