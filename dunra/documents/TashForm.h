#pragma once

#include <QDialog>

class QPushButton;
class TDataSource;
class TNukListBox;

namespace Dunra {

// The payment data of the current invoice ("נתוני תשלום"): the cheque
// number and total, the payment kind and the payment status, edited in the
// invoice's record; "אישור" returns OK (1), "ביטול" Cancel (2), and the
// invoices list posts or cancels the record accordingly.
class TTashForm : public QDialog
{
    Q_OBJECT
public:
    // invoice: the module's Ds_Hm2 (not owned).
    explicit TTashForm(TDataSource *invoice, QWidget *parent = nullptr);

    TNukListBox *CheckBox = nullptr;  // Tash_Check, "מספר צ'ק"
    TNukListBox *TotalBox = nullptr;  // Tash_Tot, the cheque total
    TNukListBox *KindBox = nullptr;   // LookTashSug, "סוג תשלום"
    TNukListBox *StatusBox = nullptr; // LookTashStatus, "סטטוס תשלום"
    QPushButton *BitBtn1 = nullptr;   // "אישור"
    QPushButton *BitBtn2 = nullptr;   // "ביטול"

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace Dunra
