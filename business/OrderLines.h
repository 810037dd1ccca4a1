#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class TDatabase;

// Operations of the orders program: the status text and grid colours of an
// order line, a main item's expense item, the code of a supplier's next
// local item, and the company logo as a local file.

// Status 0 counts as 1. 1: "מאושר" when approved and equipment approved,
// else "חדש"; 2 "הוזמן"; 3 "התקבל"; 4 "שולם"; other statuses ''.
QString ZudevUtatusText(int status, bool approved, bool equipmentApproved);
// 1: orange with a price, else red when approved and equipment approved,
// else maroon; 2 yellow; 3 lime; 4 green; other statuses white.
QColor ZudevUtatusColor(int status, bool approved, bool equipmentApproved, bool hasPrice);
// White on statuses 1 and 4, black otherwise.
QColor ZudevUtatusFontColor(int status, bool approved);

QString GetItemNukMash(TDatabase *database, const QString &itemNuk);
// 0 when the item has none.
double GetItemNukMashFac(TDatabase *database, const QString &itemNuk);
// Records the main item's expense item and factor, only when both codes are
// given and the item has no expense item yet (an existing one is kept).
void SaveItemNukToMash(TDatabase *database, const QString &itemNuk, const QString &mash, double fac);
// One above the supplier's largest item code (its digits, sign dropped), as
// '-' and at least eight digits ("-00000042"); when that code exists its
// first digit becomes 9. '' when the largest code is not a number.
QString NextSupplierItemCode(TDatabase *database, int spk);
// The code the supplier's price list keeps for any of codes, letter case
// aside (a code kept exactly as given first); '' when none.
QString SupplierItemKept(TDatabase *database, int spk, const QStringList &codes);
// Held by whoever adds a code to the supplier's price list, until the end of
// the transaction: one lock for every spelling of the code.
QString SupplierItemLockSql(int spk, const QString &code);

namespace OrdersProgram {
// The project's page logo (as the shared look-up finds it) as a local file:
// fetched from the web file store when the customer keeps files there,
// reusing a copy already fetched. '' when there is no logo.
QString GetProjectPageLogo(TDatabase *database, const QString &project);
} // namespace OrdersProgram
