#pragma once

#include <QString>
#include <QStringList>

namespace Dunra {

// What the program was started to do, read once after the login from its
// command line: a link of an approval mail ("nuk2:|project|supplier|
// invoice", which the login turned into parameter values 3-6), or the
// customer's expenses application's positional parameters 3-10. The main
// window carries it out on its first activation.
//
// A link counts only when its first token is exactly "nuk2:" or "nuk1:";
// any other spelling ("Nuk2:", "nuk2:x") is ignored and the program starts
// as without parameters. A "nuk1:" link gives value 5 "1" but no raw
// parameter 5, so it opens no document; it still ends on deactivation.
struct TLaunchRequest
{
    enum class TMode {
        None,
        NewDeliveryNote, // raw parameter 5 = "1"
        NewInvoice,      // "2": a new invoice for an expense
        OpenInvoice,     // "3": the invoice of an expense
        Link,            // value 5 = "9": the invoices list filtered on one invoice
    };

    TMode Mode = TMode::None;
    QString Pr, Spk, Hm;
    // Modes NewInvoice and OpenInvoice: raw parameters 6-9 (and 10, the
    // invoice number, for OpenInvoice).
    QString ExpensePr, ExpenseGrp, ExpenseSaif, ExpenseOrderNum, InvoiceNumber;
    // The program ends when the user switches away from it (value 5 given
    // and not "9").
    bool EndsOnDeactivate = false;
    // The parameter values 3-6 as the program reads them (overrides of a
    // link, else the command line).
    QStringList Values;

    // NewInvoice with supplier "0" skips the supplier look-up.
    bool LooksUpSupplier() const;
    // From the program's arguments (index 0 the program) and the overrides
    // the login set from a link.
    static TLaunchRequest FromArguments(const QStringList &arguments);
};

} // namespace Dunra
