#pragma once

#include <QString>

class TDM;

// This program's own statement rewrote bill num of the contract: when the
// bills list stands on it, the row shows what is stored (while it is being
// edited, in the columns the user has not changed), so its next save does
// not take the program's own write for another user's.
void BillRowRewritten(TDM &dm, const QString &pr, const QString &tpr, int num);
