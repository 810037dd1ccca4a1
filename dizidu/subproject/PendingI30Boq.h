#pragma once
// TEMPORARY (branch i30-boq): stand-ins for services the settings page's
// branch (i30-settings) builds at the same time: the contract structure
// builder, the expense-contract pick list, the project item list and the
// space-display picker. The lead replaces these by the real ones at the
// merge and removes this file and PendingI30Boq.cpp.

#include <QPoint>
#include <QString>

// CreatePakalForContract: the contract's missing buildings, chapters and
// sub-chapters from its item codes.
void CreatePakalForContract();
// THlpTpr.SelectExpenseContract for the project, shown at `at`; true with
// the chosen contract.
bool PendingSelectExpenseContract(const QString &pr, QPoint at, QString &tpr);
// The project item list (Tb_Sa after LoadItems and LocateNearest(near)),
// shown at `at`; true with the chosen code.
bool PendingPickProjectItem(const QString &nearCode, QPoint at, QString &sa);
// TSelectSpToDisp shown modally.
void PendingShowSelectSpToDisp();
