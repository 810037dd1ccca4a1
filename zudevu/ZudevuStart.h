#pragma once

#include "ui/login/AccessForbidden.h"

namespace Zudevu {

class TZudevuUi;

// The program block of Zudevu, after the application object: creates the
// data module (its first schema upgrade included), logs the user in, runs
// the upgrade again on the logged-in connection, checks the program right
// "Zudevu", applies the user's font and opens the site-orders window.
// Returns the process's exit code:
//   0  the program ran (the window's exit code; 0 while there is none);
//   1  the start was refused: a failed or cancelled login (nothing more is
//      shown) or a user without the right (told so once);
//      TAppNuk.StartAborted set;
//   2  the creation or an upgrade failed: its error was shown.
// The data module is left in Zudevu::DM for the rest of the run.
int RunZudevuStart(TZudevuUi &ui);

} // namespace Zudevu
