#pragma once

class TDatabase;

// The rules that the supplier datasets of the three programs share. Local
// suppliers have negative codes from -1000 downward; a changed code of an
// existing supplier moves all its documents and price data to the new code.

// The code for a new local supplier: one below the lowest code when that is
// below -999, else -1000.
int NextLocalSpkCode(TDatabase *database);
// Moves the supplier's orders, delivery notes, invoices, bills and price
// data, and every further row that holds its code, from the old code to the
// new one in one transaction; order numbers of the old code follow the last
// order number of the new one. A delivery note, invoice or supplier bill
// number that both codes have in one project is shown and the move is
// abandoned (NukAbort) before anything is written. A database error rolls
// the whole move back and raises. The supplier's own row is left to the
// caller's post.
void MoveSpkDocuments(TDatabase *database, int oldCode, int newCode);
