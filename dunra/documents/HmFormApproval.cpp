// The invoice window's status boxes (approved, rejected, moved to
// accounting or payment, the approval station) and the invoice's copy and a
// line's resource replaced.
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
#include "MainWindowServices.h"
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

// ---------------------------------------------------------------- status

void THmForm::ShowStatusControls()
{
    // A header row must be open and present before its fields are read. The row flag goes first in
    // each test, so an empty or closed dataset shows unchecked boxes instead of reading a missing
    // record. The enabling of the boxes by user right does not depend on it.
    TDataSet &hm = *m_dm.Tb_Hm2;
    const bool row = hm.Active() && !hm.IsEmpty();
    // setChecked emits signals whenever it changes a box, so without the blockers anything
    // connected to these boxes would run as if the user had clicked. They last until the method
    // returns, so new setChecked calls added here are covered for these five boxes alone.
    const QSignalBlocker b1(CheckBox3), b2(CheckBox5), b3(CheckBox3B), b4(CheckBox4), b5(CheckBox1);
    CheckBox3->setChecked(row && !IsNull(hm, "TarEishur"));
    CheckBox3->setEnabled(right("EishurHm"));
    const bool rejected = row && B(hm, "tk_Nidha");
    CheckBox5->setChecked(rejected);
    // Once the invoice is rejected the box is locked even for a user with the right, so a click on
    // it can set the mark but not take it off.
    CheckBox5->setEnabled(right("DhiyatHM") && !rejected);
    CheckBox3B->setChecked(row && B(hm, "WasMovedToHH"));
    CheckBox3B->setEnabled(right("UpdateFieldMovedToHH"));
    CheckBox4->setChecked(row && B(hm, "WasMovedToHHKizuz"));
    CheckBox4->setEnabled(right("UpdateFieldMovedToHHKizuz"));
    Label19->setVisible(row && m_dm.Invoices->IsMovedToPayment());
    const int stations = m_dm.Invoices->ApprovalStations;
    // Stations and the plain approval box exclude each other: with stations above 0 CheckBox1
    // shows, with 0 CheckBox3 shows if the setup value allows it. The label fills the remaining
    // case, no stations and no plain box. isVisibleTo is used because isVisible would answer false
    // for as long as the window itself is not yet shown.
    CheckBox1->setVisible(stations > 0);
    CheckBox3->setVisible(stations == 0 && GetSetupValue(m_dm.DB, QStringLiteral("UseStatusMeusharForHM")).toBool());
    LabelNoStations->setText(m_dm.Approval->NoStationsText());
    LabelNoStations->setVisible(stations == 0 && !CheckBox3->isVisibleTo(this));
    // While StationBoxClick is running, the box is left as the user clicked it. Refreshing it in
    // the middle of the signing would move its text and check to whatever station is current at
    // that moment.
    if (!m_ownStationAction && stations > 0 && row) {
        const int station = m_dm.Approval->CurrentStation(hm);
        CheckBox1->setText(m_dm.Approval->StationDescription(station));
        CheckBox1->setChecked(m_dm.Approval->StationSigned(hm, station));
    }
    ShowMoveToHHBox();
}

// The box shows for customer 1170 alone, and any one of the four marks hides it: already moved,
// not to be moved, moved to payment, or HeshEiska. It changes visibility but not the check, so it
// can be called on its own after a transfer.
void THmForm::ShowMoveToHHBox()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const bool row = hm.Active() && !hm.IsEmpty();
    DBCheckBox3->setVisible(row && GetCustomerNumber(m_dm.DB) == 1170 && !B(hm, "WasMovedToHH") &&
                            !B(hm, "DontMoveToHH") && !m_dm.Invoices->IsMovedToPayment() && !B(hm, "HeshEiska"));
}

void THmForm::RefreshTransferBoxes()
{
    ShowMoveToHHBox();
}

// ---------------------------------------------------------------- approval and transfer boxes

template <typename F>
void THmForm::editHeader(F &&apply)
{
    // Applies a change to the header in one of two ways. From browse state it opens the edit
    // itself and posts at the end; if the row is already being edited it only sets the fields, and
    // the post is left to whoever began that edit.
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (hm.State() == TDataSetState::dsBrowse) {
        // An invoice that has no number yet stays in edit state after the change, because Hm is
        // part of the key by which the header and its lines are found. The test is made before
        // Edit, on the row as it stood.
        const bool noNumber = IsNull(hm, "Hm");
        {
            // The editable check is called directly here, before Edit, so an exception from it
            // leaves the row in browse state. The TRulesOff object ends with this block, so apply
            // and Post run outside it.
            TInvoiceRules::TRulesOff off(*m_dm.Invoices);
            m_dm.Invoices->CheckInvoiceEditable(false);
            hm.Edit();
        }
        apply();
        if (!noNumber)
            hm.Post();
    } else {
        apply();
    }
}

// There is no result to test: a refusal can reach SetApproved only as an exception, which stops it
// before the header is touched. Other customers pass straight through.
void THmForm::checkExportBlock()
{
    if (IsCustomer1140Or1750(m_dm.DB) || IsCustomer1310(m_dm.DB))
        m_formServices.CheckNotBlocked(m_dm);
}

// A filled TarEishur is what counts as approved, both for the box in ShowStatusControls and for
// the test in TransferBoxClick. Date and user are therefore set together and cleared together.
void THmForm::SetApproved(bool on)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || !right("EishurHm"))
        return;
    checkExportBlock();
    editHeader([&] {
        if (on) {
            // The day is stored with a zero time: an approval given on 14 May at 10:30 is kept as
            // 14 May 00:00.
            F(hm, "TarEishur").SetAsDateTime(QDateTime(Today(), QTime(0, 0)));
            F(hm, "UserMeasher").SetAsString(m_dm.Ui().UserName());
        } else {
            F(hm, "TarEishur").Clear();
            F(hm, "UserMeasher").Clear();
        }
    });
}

void THmForm::SetRejected(bool on)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || !right("DhiyatHM"))
        return;
    // Taking the rejection off clears the mark and the reason. The rejection's date and user keep
    // their values, and the lines' links to delivery notes are not put back, since the rejection
    // erased them.
    if (!on) {
        editHeader([&] {
            F(hm, "tk_Nidha").SetAsBoolean(false);
            F(hm, "b2b_rem").Clear();
        });
        return;
    }
    // The reason is asked for before the transaction opens, so no transaction waits while the user
    // types. Cancelling, or a reason of blanks only, leaves the invoice as it was.
    QString reason;
    if (!m_dm.Ui().AskRemark(QStringLiteral("דחיית חשבונית"), QStringLiteral("נא להזין את הסיבה לדחייה:"), 250, true,
                             reason) ||
        reason.trimmed().isEmpty())
        return;
    // The rejection and the lines' release from their notes are one change.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    // The time comes from the database and not from this computer's clock, cut to the minute:
    // 10:42:37 becomes 10:42:00.
    const QVariant now = RowValues::Scalar(m_dm.DB, QStringLiteral("SELECT date_trunc('minute',LOCALTIMESTAMP) AS v"));
    editHeader([&] {
        F(hm, "tk_Nidha").SetAsBoolean(true);
        F(hm, "b2b_rem").SetAsString(reason.trimmed().left(250));
        F(hm, "tk_NidhaTar").SetAsDateTime(now.toDateTime());
        F(hm, "tk_NidhaBy").SetAsString(m_dm.Ui().UserName());
    });
    // Goes straight to the database and clears the note link and the quantities on all lines of
    // this invoice, so Tb_HmDet2 knows nothing of it. That is why the lines are closed and opened
    // again after the commit.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE HmDet SET Tm=Null,TmLn=Null,Kam=Null,ForcedKam=Null")
           << QStringLiteral("WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
    transaction.commit();
    m_dm.Tb_HmDet2->Close();
    m_dm.Tb_HmDet2->Open();
}

// Any edit in progress is posted first, so the approval is tested on the stored row. Only setting
// a mark needs an approved invoice; removing one goes through for an unapproved invoice too.
void THmForm::TransferBoxClick(bool payment, bool on)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || !Frame)
        return;
    if (hm.IsEditing())
        hm.Post();
    if (on && IsNull(hm, "TarEishur")) {
        m_dm.Ui().ShowMessage(QStringLiteral("החשבונית לא מאושרת"));
        return;
    }
    Frame->SetTransferMark(payment, on);
    ShowTotals();
}

void THmForm::StationBoxClick(bool on)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || !Frame)
        return;
    // The station is noted before the action because signing can move the invoice on to another
    // one. Comparing the two afterwards tells whether the box still speaks of the same station.
    const int station = m_dm.Approval->CurrentStation(hm);
    m_ownStationAction = true;
    // Clears the flag even if the signing throws. Left set, it would keep ShowStatusControls from
    // updating the station box for the rest of the window's life.
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{m_ownStationAction};
    Frame->SignatureButtonClick(on ? THmFrame::SignButton : THmFrame::RefuseButton, true);
    m_ownStationAction = false;
    // If the station did not change, the action may have been refused or cancelled, so the box is
    // set back to what is really signed. If it went from station 2 to 3, say, the box is not
    // touched here.
    if (m_dm.Approval->CurrentStation(hm) == station) {
        const QSignalBlocker block(CheckBox1);
        CheckBox1->setChecked(m_dm.Approval->StationSigned(hm, station));
    }
    // The lines and totals as the action left them.
    m_dm.Tb_HmDet2->Close();
    m_dm.Tb_HmDet2->Open();
    ShowTotals();
}

void THmForm::CopyInvoice()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    if (hm.IsEditing())
        hm.Post();
    TPizulHm dialog(m_dm, this);
    // ShowPizulHm, when set, runs in place of the dialog's own Execute. A false answer from either
    // one leaves the window as it is.
    if (!(ShowPizulHm ? ShowPizulHm(dialog) : dialog.Execute()))
        return;
    // Showing the copy (or the source again) from the start.
    formShow();
}

void THmForm::ReplaceLineResource()
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty() || !right("ChangeMashInHmWasMovedToHH"))
        return;
    if (det.IsEditing())
        det.Post();
    // The lines are read again and the totals recomputed only when the service reports a change;
    // otherwise the cursor stays where it was.
    if (m_services.ChangeLineResource(m_dm, this)) {
        det.Close();
        det.Open();
        ShowTotals();
    }
}

} // namespace Dunra
