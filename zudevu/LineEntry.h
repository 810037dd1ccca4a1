#pragma once

#include "business/ItemKbl.h"
#include "business/ItemPrices.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace OrdersProgram {
struct TSupplierItemRow;
}

namespace Zudevu {

class TDM;

// The steps of the site-orders window that fill the current line of
// Tb_Zudevu: a catalogue item or free text, a supplier item chosen in the
// supplier-item search, a supplier chosen by hand, a copy of the line, and
// the line's supplier item added to a project contract. They write through
// the line's fields, so the line's rules run as when the user types;
// refusals show their message and abort silently with nothing written.
// Questions and dialogs go through the module's TZudevuUi.
class TLineEntry
{
public:
    explicit TLineEntry(TDM &dm);

    // The maker's server for the supplier item's data of today (none: the
    // price list and contracts alone answer).
    TRemoteSqlQuery RemoteQuery;

    // Where the window puts the cursor after a step ('' leaves it): a field
    // name, or "details" for the order-quantity box of the details panel.
    QString FocusTarget;

    // A catalogue item applied to the line, or free text (item.IsEmpty)
    // with the catalogue search's text offered as the description.
    void ApplyCatalogueItem(const TItemKbl &item, const QString &searchText = {});
    // ItemKblSug 5, no item code.
    void MarkFreeTextItem();

    // Steps after the supplier-item search returned a row with an item and
    // a supplier: false when the user only looks (an approver with the
    // price list) and nothing was changed.
    bool ApplySupplierItem(const OrdersProgram::TSupplierItemRow &row);
    // The program's search run for the line (false when it was cancelled or
    // its row lacks an item or a supplier).
    bool RunSupplierItemSearch();

    // Refused when the line has a supplier item already.
    void CheckSupplierPick() const;
    // The pick list's supplier filter: favourites only for SpkListKind 2.
    QString SupplierPickFilter(bool duringPick) const;
    // After a supplier was picked: a line without a supplier item orders
    // its site item from that supplier.
    void AfterSupplierPicked();

    // A new line like the current one (which needs an item code), the
    // supplier item's price of today; refused for an item the supplier no
    // longer has or a frozen supplier.
    void CopyLine();

    // The line's supplier item becomes a project contract item with the
    // line's price from the chosen date. One transaction: a failure leaves
    // no contract row and is raised again.
    void AddToContract();

    // Customers 1000 and 1070 start the program with a new line's values
    // (parameters 3 to 8: project, ExpHoz, ExpSaif, ExpPr, ExpGrp, Mash;
    // from 4 on each optional). The project must be one of the user's and
    // every value must fit its column; otherwise a message and no line.
    // True when a line was inserted (left for the user to complete).
    bool NewLineFromCommandLine(const QStringList &values);

private:
    TDM &m_dm;
};

} // namespace Zudevu
