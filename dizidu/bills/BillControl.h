#pragma once

#include <QString>

class QWidget;
class TBakaraForTpr;
class TDM;

// The resource control grid of a contract's bill on a control tab (the
// bills tab's control sub-tab, the bill-approval window's control tab): made
// on the tab's first showing, filling it, then loaded for the bill with the
// contract's contractor at that version and the bill's work month. Number 0
// (a contract without bills, the approval window's contracts mode) loads
// the contract with no month.
TBakaraForTpr *ShowBillControl(TDM &dm, QWidget *tab, const QString &pr, const QString &tpr, int num);

// The user sees the control tabs: the right Control_Enabled, for customers
// 100, 200, 1310 and 2130.
bool BillControlTabShown(TDM &dm);
