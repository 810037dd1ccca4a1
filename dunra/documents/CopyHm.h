#pragma once

#include <QDialog>
#include <QList>

#include "BillRules.h"

class QPushButton;
class TDataSource;
class TNukGrid;
class TNukTable;
class TSpeedButton;

namespace Dunra {

class TDM;

// Picks invoices for a supplier bill ("משיכת חשבוניות"): the invoices of the
// bill's project and supplier that belong to no bill, each marked whether it
// is for payment (an invoice with an exceptional line is not). Several rows
// can be marked; nothing is written here.
class TCopyHm : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyHm(TDM &dm, QWidget *parent = nullptr);

    // The bill's project and supplier (set by the caller).
    QString Pr;
    int Spk = 0;

    // Opens the list.
    void FormShow();
    // "בחר הכל" / Ctrl+A.
    void SelectAll();
    // The marked invoices in marking order; the current one when none is.
    QList<TBillRules::TPick> Picked() const;
    // Shows the dialog modally; true for OK. The list is closed after it in
    // every case.
    bool Execute();

    TNukTable *Hm;
    TNukGrid *NukGrid1;
    TSpeedButton *SpeedButton1; // select all
    QPushButton *BitBtn1, *BitBtn2;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TDM &m_dm;
    TDataSource *m_ds;
};

} // namespace Dunra
