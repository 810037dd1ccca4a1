#pragma once

#include "NewBillDefaults.h"

#include <QWidget>
#include <functional>

class TNukGrid;

namespace Dunra {

class TDM;
class TMain;
class TBillForm;

// The supplier-bills view of the main window: the bills the window's
// project, supplier and month choices select (Tb_Bills, newest first) and
// the invoices of the current one. A bill opens in the bill form, an
// invoice in the invoice form. It gives a new bill the window's project
// and supplier while it exists.
class TBillFrame : public QWidget, public TNewBillDefaults
{
    Q_OBJECT
public:
    TBillFrame(TDM &dm, TMain &main, QWidget *parent = nullptr);
    ~TBillFrame() override;

    QString DefaultProject() const override;
    int DefaultSupplier() const override;

    // Reopens the bills and their invoices with the window's choices.
    void RefreshList();
    // The bill form on the current bill (a new one when insert); true when
    // it closed with "yes".
    bool OpenBill(bool insert);
    // The current invoice of the bill in the invoice form.
    void OpenInvoice();
    // The bill form on one bill (an invoice's), unless the user may not see
    // bills or the form shows already; the bills view then lists its own
    // choices again. False when the bill is not found.
    bool ShowBillOf(const QString &pr, int spk, int num);

    TNukGrid *NukGrid2; // bills
    TNukGrid *NukGrid1; // invoices of the current bill
    TBillForm *BillForm;

    // Runs the bill form modally (tests replace it); the dialog's result.
    std::function<int(TBillForm &)> RunBillForm;

private:
    TDM &m_dm;
    TMain &m_main;
};

} // namespace Dunra
