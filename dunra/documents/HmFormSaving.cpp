// The invoice window's save, cancel, delete and new invoice, and what
// closing the window saves or asks.
#include "HmForm.h"
#include "GuardedAction.h"

#include "CopyOrder.h"
#include "CopyTm.h"
#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceLineRules.h"
#include "InvoiceFormServices.h"
#include "InvoicePrintRequest.h"
#include "NoteRules.h"
#include "RowValues.h"
#include "UpdateMainInfo.h"
#include "HmFrame.h"
#include "PizulHm.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/ScanForm.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/SupplierItemSearch.h"
#include "ui/reports/NukQuickRep.h"

#include <QDateTime>
#include <QCheckBox>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace Dunra {

using namespace RowValues;

// ---------------------------------------------------------------- saving

void THmForm::SaveAll()
{
    // The header is posted before the lines. Tables that are not being edited are skipped, so this
    // may be called at any time. A Post that throws stops the loop and reaches the caller, leaving
    // the lines unposted if it was the header that failed.
    for (TNukTable *t : {m_dm.Tb_Hm2, m_dm.Tb_HmDet2})
        if (t->Active() && t->IsEditing())
            t->Post();
}

// Drops only what has not been posted. If SaveAll stored the header and then failed on a line,
// cancelling discards the line's edits and the header stays saved.
void THmForm::CancelAll()
{
    for (TNukTable *t : {m_dm.Tb_Hm2, m_dm.Tb_HmDet2})
        if (t->Active() && t->IsEditing())
            t->Cancel();
}

void THmForm::DeleteInvoice()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // Raised while the row disappears, because this method ends the dialog itself. Back lowers it
    // again even if Delete throws; in that case the form stays open and m_changed is not set.
    m_closingGone = true;
    struct Back {
        bool &flag;
        ~Back() { flag = false; }
    } back{m_closingGone};
    hm.Delete();
    m_changed = true;
    QDialog::done(QDialog::Accepted);
}

// The current invoice has to pass the same saving and checks as on closing; if it is refused, it
// stays in the window and no new row is started.
void THmForm::NewInvoice()
{
    if (!SaveOnClose())
        return;
    m_dm.Tb_Hm2->Insert();
    formShow();
    NukListBox1->setFocus();
}

// Returns true when the window may let go of the invoice, false when it must stay. The order
// matters: save or cancel, then the checks, then the expense posting and the log, so a refused
// close writes no log row.
bool THmForm::SaveOnClose()
{
    TNukTable &hm = *m_dm.Tb_Hm2, &det = *m_dm.Tb_HmDet2;
    // Cancelling an insert closes the form through the rules' view; here
    // the form closes by itself.
    m_closingGone = true;
    struct Back {
        bool &flag;
        ~Back() { flag = false; }
    } back{m_closingGone};
    // Only a new row with all five of these fields empty counts as untouched. One filled field is
    // enough to send it through the normal save.
    if (hm.Active() && hm.State() == TDataSetState::dsInsert && IsNull(hm, "Pr") && IsNull(hm, "Spk") &&
        IsNull(hm, "Hm") && IsNull(hm, "Tar") && IsNull(hm, "WorkMom")) {
        // Nothing typed: dropped without a word. There is no invoice left
        // to check or log.
        if (det.Active() && det.IsEditing())
            det.Cancel();
        hm.Cancel();
        return true;
    }
    try {
        SaveAll();
    } catch (const std::exception &e) {
        if (!m_dm.Ui().AskOkCancel(QStringLiteral("לא ניתן לשמור את השינויים בחשבונית. האם לבטל את השינויים ולסגור את "
                                                  "החשבונית ?"),
                                   false))
            return false;
        // Read before CancelAll, since cancelling takes the header out of the insert state and the
        // answer would be lost.
        const bool inserted = hm.State() == TDataSetState::dsInsert;
        CancelAll();
        // A new invoice that was never saved leaves nothing to check.
        if (inserted)
            return true;
    }
    if (!hm.Active() || hm.IsEmpty())
        return true;
    // The checks apply only when the window was opened for change and the invoice is still open,
    // so an invoice that is just being viewed can be closed whatever its contents.
    if (m_openedForChange && m_dm.Invoices->IsInvoiceOpen()) {
        if (!CheckLineMandatoryFields())
            return false;
        if (!IsCustomer1000Or1070(m_dm.DB) && !CheckEnteredTotals(true))
            return false;
    }
    if (IsCustomer1000Or1070(m_dm.DB) && !IsNull(hm, "Pr")) {
        if (IsNull(hm, "SugSevev")) {
            m_dm.Ui().ShowMessage(QStringLiteral("לא מוגדר סוג סבב"));
            return false;
        }
        // An abort here means the round's signers were not accepted, and it keeps the window open.
        // Other exceptions go on to the caller.
        try {
            m_dm.Approval->CheckRoundSigners(S(hm, "Pr"), I(hm, "SugSevev"));
        } catch (const NukAbort &) {
            return false;
        }
        // An abort is passed over without a message, and the close continues.
        try {
            m_dm.Expenses->PostExpenseActual(true, true, false);
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            // Told, but the invoice is saved: the close goes on.
            m_dm.Ui().ShowError(e);
        }
    }
    LogTotalsChange();
    m_dm.Tb_Hm_Files->Close();
    ShowPaymentsPanel(false);
    return true;
}

void THmForm::closeEvent(QCloseEvent *event)
{
    // Starts as false, so if SaveOnClose throws instead of returning, the event is ignored and the
    // window stays open.
    bool ok = false;
    guarded(m_dm, [&] { ok = SaveOnClose(); });
    if (!ok) {
        event->ignore();
        return;
    }
    event->accept();
    m_closingGone = true;
    // The result tells the caller whether anything was changed while the window was open.
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    m_closingGone = false;
}

void THmForm::reject()
{
    // Sends Escape, which Qt turns into reject, through closeEvent, so that it cannot skip the
    // saving and the checks.
    close();
}

} // namespace Dunra
