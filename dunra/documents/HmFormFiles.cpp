// The invoice window's printout and its files: the invoice file (chosen,
// scanned or dropped), the linked documents and additional files, and the
// invoice's coding for the outside budget system with the contractor charges.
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

#include <QApplication>
#include <QDateTime>
#include <QCheckBox>
#include <QFile>
#include <QUrl>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QDir>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace Dunra {

using namespace RowValues;

// Returns false when no invoice is open, when none is left after saving, or when the totals check
// refuses; otherwise the answer is the print service's own. The emptiness test comes after SaveAll
// because saving can change what the dataset holds.
bool THmForm::PrintInvoice(const QString &pdfFile, bool skipCheck, bool printDirectly)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active())
        return false;
    // The printout reads the stored invoice and marks it printed: what is
    // being typed is saved first.
    SaveAll();
    if (hm.IsEmpty())
        return false;
    // The check is passed over when the caller asks for it or for the customers named here. It
    // comes before the button and cursor are changed, so a refusal has nothing to undo.
    if (!skipCheck && !IsCustomer1000Or1070(m_dm.DB) && !CheckEnteredTotals(true))
        return false;
    // The button is off while the printout is made, so a second click cannot start another. Its
    // earlier state is kept because it may have been disabled already, and Restore puts back both
    // it and the cursor on any way out, exceptions included. Qt stacks override cursors, so each
    // one set needs its own restore.
    const bool wasEnabled = SpeedButton9->isEnabled();
    SpeedButton9->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        QWidget *button;
        bool enabled;
        ~Restore()
        {
            button->setEnabled(enabled);
            QApplication::restoreOverrideCursor();
        }
    } restore{SpeedButton9, wasEnabled};
    TInvoicePrintRequest request;
    request.Pr = S(hm, "Pr");
    request.Spk = I(hm, "Spk");
    request.Hm = S(hm, "Hm");
    // Direct printing wins over a file name. With printDirectly set, "a.pdf" still gives Print;
    // without it, "a.pdf" gives Pdf and an empty name gives Preview.
    request.Mode = printDirectly ? TInvoicePrintMode::Print
                                 : (pdfFile.isEmpty() ? TInvoicePrintMode::Preview : TInvoicePrintMode::Pdf);
    request.PdfFile = pdfFile;
    request.QuantitySums = CheckBox2->isChecked();
    // The form owns the payments report, since the request passes on only a bare pointer to it. It
    // must outlive the lambda that builds it, so the report of the previous run is dropped here
    // and not at the end of that run.
    m_paymentsPage.reset();
    // The page is built when the print service calls the function, not now. The payments are
    // reopened at that point so the grid report shows what is stored, and with the box unchecked
    // the function stays empty.
    if (CheckBox6->isChecked())
        request.PaymentsPage = [this]() -> TQuickRep * {
            TNukTable &receipts = *m_dm.Tb_Hm_Hitkabel;
            receipts.Close();
            receipts.Open();
            m_paymentsPage = GridReport(NukGrid4, LangText("Payments", "פירוט תשלומים"), QString(), QString(),
                                        QString(), false);
            return m_paymentsPage.get();
        };
    return m_services.PrintInvoice(m_dm, request);
}

void THmForm::ShowFileIndicator()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    // The yes/no box and its colour follow FileName2, while the text beside it shows FileName. The
    // two are separate fields, so "yes" can stand next to an empty name.
    const bool has = hm.Active() && !hm.IsEmpty() && !S(hm, "FileName2").isEmpty();
    DBEdit12->setText(hm.Active() && !hm.IsEmpty() ? S(hm, "FileName") : QString());
    DBEdit16->setText(hm.Active() && !hm.IsEmpty() ? S(hm, "FileNameNosaf") : QString());
    Edit7->setText(has ? QStringLiteral("כן") : QStringLiteral("לא"));
    Edit7->setStyleSheet(has ? QStringLiteral("background-color: lime;") : QStringLiteral("background-color: red;"));
}

void THmForm::AttachFileFromDialog()
{
    // The key controls are brought up to date on every way out, also when the user cancels the
    // choice or the attaching throws.
    struct Keys {
        TDM &dm;
        ~Keys() { dm.Invoices->UpdateInvoiceKeyControls(); }
    } keys{m_dm};
    // With no chooser set, the name stays empty and is treated just like a cancelled choice.
    const QString file = ChooseInvoiceFile ? ChooseInvoiceFile() : QString();
    if (!file.isEmpty())
        m_formServices.AttachInvoiceFile(m_dm, file);
    ShowFileIndicator();
}

void THmForm::AttachScannedFile()
{
    if (!ScanToFile)
        return;
    // The time down to the millisecond keeps names of successive scans apart: a scan on 31 January
    // 2024 at 09:30:15.123 goes to sc_20240131093015123.jpg in the temporary folder.
    const QString file = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("sc_%1.jpg")
                                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"))));
    if (!ScanToFile(file))
        return;
    // The scan is deleted when the method ends, whether or not the attaching succeeded. The
    // service must therefore be done with the temporary file by the time it returns.
    struct Gone {
        QString file;
        ~Gone() { QFile::remove(file); }
    } gone{file};
    m_formServices.AttachInvoiceFile(m_dm, file);
    m_dm.Invoices->UpdateInvoiceKeyControls();
    ShowFileIndicator();
}

// An empty list ends here without touching the controls. That happens when what was dropped were
// web links, since dropEvent keeps local files alone.
void THmForm::AttachDroppedFiles(const QStringList &files, bool onGrid)
{
    if (files.isEmpty())
        return;
    m_formServices.AttachDroppedFiles(m_dm, files, onGrid);
    m_dm.Invoices->UpdateInvoiceKeyControls();
    ShowFileIndicator();
}

void THmForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Files from the desktop only (a drag of this window's own offers none).
    if (event->mimeData()->hasUrls() && event->source() == nullptr)
        event->acceptProposedAction();
}

void THmForm::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    // The drop point is in the window's coordinates and has to be translated into the grid's. With
    // the grid's corner at (10, 200), a drop at (50, 260) becomes (40, 60), which is then tested
    // against the grid's own rectangle.
    const QPoint at = event->position().toPoint();
    const bool onGrid = NukGrid1->isVisible() && NukGrid1->rect().contains(NukGrid1->mapFrom(this, at));
    event->acceptProposedAction();
    // Qt does not support exceptions leaving an event handler, so the attaching runs through
    // guarded.
    guarded(m_dm, [&] { AttachDroppedFiles(files, onGrid); });
}

void THmForm::ShowCodingStatus()
{
    // isVisibleTo asks whether the panel is hidden within the window, so the status can be filled
    // before the window itself is on screen.
    if (!Panel2->isVisibleTo(this))
        return;
    TNukTable &hm = *m_dm.Tb_Hm2;
    // An invoice still being inserted has no stored row to ask about, so it gets the same blank,
    // uncoloured box as no invoice at all, with the charges button off.
    if (!hm.Active() || hm.IsEmpty() || hm.State() == TDataSetState::dsInsert) {
        DBEdit11->clear();
        DBEdit11->setStyleSheet(QString());
        SpeedButton15->setEnabled(false);
        return;
    }
    guarded(m_dm, [&] {
        // The status is fetched whole before any control is touched. If the fetch throws, text,
        // colour and button keep their former values together.
        const TInvoiceCodingStatus status = m_formServices.CodingStatus(m_dm);
        DBEdit11->setText(status.Text);
        DBEdit11->setStyleSheet(QStringLiteral("background-color: %1;").arg(status.Color.name()));
        SpeedButton15->setEnabled(status.ChargesEnabled);
    });
}

// Stricter than ShowCodingStatus: the window itself must be on screen as well, so a save made
// while it is hidden stores no export data. The status is read after the data are saved, so it
// reflects them.
void THmForm::afterSaveForExport()
{
    if (!isVisible() || !Panel2->isVisibleTo(this))
        return;
    guarded(m_dm, [&] { m_formServices.SaveExportData(m_dm); });
    ShowCodingStatus();
}

void THmForm::ShowExportCoding()
{
    // The header is posted first so the coding works on the stored invoice, and the status is read
    // again afterwards because the coding may have changed it.
    if (m_dm.Tb_Hm2->IsEditing())
        m_dm.Tb_Hm2->Post();
    m_formServices.ShowExportCoding(m_dm, this);
    ShowCodingStatus();
}

void THmForm::ShowContractorCharges()
{
    m_formServices.ShowContractorCharges(m_dm, this);
}

void THmForm::PickLinkedDocument(const QString &field)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    // An empty dataset is let through while a new invoice is being entered, so a document can be
    // linked before the first save. AttachAdditionalFile is stricter and wants an existing row.
    if (!hm.Active() || (hm.IsEmpty() && hm.State() != TDataSetState::dsInsert))
        return;
    const QString path = ChooseDocument ? ChooseDocument() : QString();
    if (path.isEmpty())
        return;
    m_formServices.LinkDocument(m_dm, field, path);
    ShowFileIndicator();
}

void THmForm::AttachAdditionalFile(const QString &file)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // The header is posted before the files table is touched, so the new file row belongs to a
    // stored invoice.
    if (hm.IsEditing())
        hm.Post();
    TNukTable &files = *m_dm.Tb_Hm_Files;
    if (!files.Active())
        files.Open();
    // The description typed in the row being entered goes with the file.
    NukGrid2->HideEditor();
    // A row the user has begun is used as it is. From browse state a new row is inserted, so the
    // file row the cursor stands on is not overwritten.
    if (!files.IsEditing())
        files.Insert();
    const QString teur = files.FieldByName(QStringLiteral("Teur")).AsString();
    // The row is posted only after the service has taken the file. A failure in either step
    // cancels the row, so no entry is left for a file that was not attached, and the exception
    // goes on to the caller.
    try {
        m_formServices.AttachAdditionalFile(m_dm, file, teur);
        files.Post();
    } catch (...) {
        if (files.IsEditing())
            files.Cancel();
        throw;
    }
}

void THmForm::OpenAdditionalFile()
{
    // An empty path is the service's way of saying that the current row has no file.
    const QString path = m_formServices.AdditionalFilePath(m_dm);
    if (path.isEmpty())
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
    else
        m_formServices.OpenFile(m_dm, path);
}

} // namespace Dunra
