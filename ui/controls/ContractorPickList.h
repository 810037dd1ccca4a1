#pragma once

#include <QString>
#include <optional>

class TDatabase;

// The contractor pick list (Kbl, Name, Hp of the customer's contractors)
// centred on the screen; the chosen contractor's name, or nothing when the
// list was cancelled. The programs install it as the rules' contractor
// chooser (InstallContractorChooser).
std::optional<QString> ChooseContractorFromList(TDatabase *database);
