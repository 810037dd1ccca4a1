#pragma once

#include <QString>
#include <functional>

class TDM;
class TOldNukSource;

// The imports from the older cost-control database: one old contract with
// its structure, items, quantities, advances, deductions, executed
// quantities, cost analysis and bills, and the old system's price indices
// that restored contracts are calculated with.

// Imports the old contract key (digits and '/') into project pr under the
// code after '/', replacing the contract of that code. Everything (the
// delete, the rows, the bills' calculation and production) is one
// transaction: a refused row or a failed calculation leaves the project as
// it was. A second import into the project meanwhile is refused. The
// contract becomes the data module's current one; reload (may be empty)
// then lets the window follow.
void ImportContractFromOldNuk(TDM &dm, TOldNukSource &source, const QString &key, const QString &pr,
                              const std::function<void()> &reload = {});
// Replaces the rows of Old_Nuk_Mdd and Old_Nuk_MddVal with the old
// system's, in one transaction. An index whose old number is no plain
// integer ("007") gets a number from 100001 on, PrevNum keeping the old one.
void ImportIndicesFromOldNuk(TDM &dm, TOldNukSource &source);
// True for the built-in superuser, the only one who may import.
bool MayImportFromOldNuk(TDM &dm);
