#pragma once

#include "ui/login/AccessForbidden.h"

namespace Dunra {

class TDunraUi;

// The program block of Dunra, after the application object: creates the
// data module (its first schema upgrade included), runs the upgrade a
// second time before the login, logs the user in, checks the program right
// "Dunra", runs the upgrade a third time, applies the user's font and opens
// the main window. Returns the process's exit code:
//   0  the program ran (the window's exit code; 0 while there is none);
//   1  the start was refused: a failed or cancelled login (nothing more is
//      shown) or a user without the right (told so once, after two upgrade
//      runs); TAppNuk.StartAborted set;
//   2  the creation or an upgrade failed: its error was shown.
// The data module is left in Dunra::DM for the rest of the run.
int RunDunraStart(TDunraUi &ui);

} // namespace Dunra
