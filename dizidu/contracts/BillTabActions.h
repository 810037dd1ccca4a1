#pragma once

#include <QString>

class QWidget;
class TDataSet;

// What the bills tab of the sub-project window orders on the current bill of
// Tb_HH (and the bills of the current contract). The window is built beside
// the bills facet, not above it, so it reaches the facet only through this
// service; the bills facet answers it (TDM::BillTabActions).
class TBillTabActions
{
public:
    virtual ~TBillTabActions() = default;
    // The bills of the current contract opened (Tb_HH on Tpr).
    virtual void OpenContractBills() = 0;
    // Open a new bill, produce the current one again, delete it.
    virtual void OpenNewBill() = 0;
    virtual void ReproduceCurrentBill() = 0;
    virtual void DeleteCurrentBill() = 0;
    // Approve (or hold) it, cancel its approval, release its hold.
    virtual void ApproveBill(bool hold) = 0;
    virtual void CancelBillApproval() = 0;
    virtual void ReleaseCurrentBillHold() = 0;
    // Move it to accounting and back; export it to the accounting interface;
    // save its PDF.
    virtual void ToggleCurrentBillTransfer() = 0;
    virtual void ExportCurrentBill() = 0;
    virtual void SaveCurrentBillPdf() = 0;
    // Edit its details; read and set its file link.
    virtual void EditBillDetails() = 0;
    virtual QString CurrentBillFileLink() const = 0;
    virtual void LinkCurrentBillFile(const QString &path) = 0;
    // The full path of a bill-file row.
    virtual QString BillFileFullPath(TDataSet &row) const = 0;
    // The bill files opened on the current bill, or on the current framework
    // bill (Tb_Files follows Ds_HHFW instead of Ds_HH while that tab shows).
    virtual void ShowBillFiles(bool framework) = 0;
    // The control sub-tab: the resource control grid placed on the tab and
    // loaded for the current bill.
    virtual void ShowBillControlTab(QWidget *tab) = 0;
};
