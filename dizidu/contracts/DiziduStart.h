#pragma once

#include "ui/login/AccessForbidden.h"

class TContractsUi;

// The program block of Dizidu, from the application object to the message
// loop: creates the data module (login, read-only right, schema upgrades
// behind the splash), checks the program right "Dizidu_Enabled", applies the
// user's font and returns the process's exit code:
//   0  the program ran (the working window's exit code, 0 when the ui has
//      no window);
//   1  the start was refused: a failed login (nothing more is shown) or a
//      user without the program right (told so); TAppNuk.StartAborted set;
//   2  a creation step failed: its error was shown.
// The data module is left in the global DM for the rest of the run.
int RunDiziduStart(TContractsUi &ui);
