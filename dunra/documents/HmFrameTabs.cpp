// The tabs under the invoices list: the current invoice's lines, files and
// control data.
#include "HmFrame.h"
#include "BillFrame.h"
#include "CopyOrder.h"

#include "DM.h"
#include "DocumentOpener.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceRules.h"
#include "InvoiceLineRules.h"
#include "InvoiceViews.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "Main.h"
#include "MainWindowServices.h"
#include "RowValues.h"
#include "UpdateHatimotForm.h"
#include "GuardedAction.h"
#include "InvoicePrintRequest.h"
#include "InvoiceFormServices.h"
#include "TashForm.h"

#include "business/ApprovalEngine.h"
#include "business/InvoiceJson.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/Settings.h"
#include "ui/controls/Hlp.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/BakaraForTpr.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Dunra {

using RowValues::I;
using RowValues::IsNull;
using RowValues::S;
using RowValues::Scalar;

// ---------------------------------------------------------------- the lines' and files' tabs

void THmFrame::ShowLineNote()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    m_dm.Notes->ShowInvoiceLineNote(S(hm, "Pr"), I(hm, "Spk"), *m_dm.Tb_HmDet2,
                                    [this] { return m_main.ShowNoteForm && m_main.ShowNoteForm(false); });
}

// The order is found through the line's delivery-note line. LineSupplierOrderNumber gives 0 both
// for a line without a note and for a note whose order carries no supplier order number, so one
// message answers both cases.
void THmFrame::ShowLineOrder()
{
    TNukTable &line = *m_dm.Tb_HmDet2;
    if (!line.Active() || line.IsEmpty())
        return;
    const int order = m_dm.InvoiceLines->LineSupplierOrderNumber();
    if (order == 0) {
        m_dm.Ui().ShowMessage(LangText("The line's delivery note comes from no supplier order.",
                                       "שורה זו אינה משויכת להזמנת ספק."));
        return;
    }
    TCopyOrder::PreviewSupplierOrder(m_dm, S(line, "Pr"), I(line, "Spk"), order, SpeedButton7);
}

// The file belongs to the delivery note, not to the invoice line, so a line without a note skips
// the look-up and ends in the same message as a note that has no file.
void THmFrame::OpenLineNoteFile()
{
    TNukTable &line = *m_dm.Tb_HmDet2;
    if (!line.Active() || line.IsEmpty())
        return;
    const QString name = IsNull(line, "Tm") ? QString()
                                            : m_dm.InvoiceViews->DeliveryNoteFileName(S(line, "Pr"), I(line, "Spk"),
                                                                                    S(line, "Tm"));
    if (name.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
        return;
    }
    // The folder is joined without a separator, so NoteFilesFolder must end with one. A bare
    // "scan.pdf" gets the folder, while "notes/scan.pdf" already has a slash and is opened as
    // stored.
    openFile(hasFolder(name) ? name : m_dm.NoteFiles->NoteFilesFolder(line) + name);
}

// Moves an existing grid and its buttons onto a new page. The page becomes a child of PageControl3
// but is not added as a tab here; the caller does that with the returned widget. The grid takes
// all spare height and the closing stretch keeps the buttons together at the start of their row.
QWidget *THmFrame::gridPage(TNukGrid *grid, std::initializer_list<TSpeedButton *> buttons)
{
    auto *page = new QWidget(PageControl3);
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    grid->setParent(page);
    box->addWidget(grid, 1);
    auto *row = new QHBoxLayout;
    for (TSpeedButton *b : buttons) {
        b->setParent(page);
        row->addWidget(b);
    }
    row->addStretch(1);
    box->addLayout(row);
    return page;
}

bool THmFrame::hasFolder(const QString &name)
{
    // A backslash counts as well as a slash, so a stored Windows path is recognised on any
    // platform.
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

void THmFrame::openFile(const QString &path)
{
    m_dm.NoteFiles->Opener->OpenDocument(path);
}

// Decides the full path in three steps: a whole path is opened as it is, kind 2 takes the delivery
// notes' folder, and other kinds ask the form services for theirs.
void THmFrame::OpenListedFile()
{
    TNukTable &files = *m_dm.Tb_Files;
    if (!files.Active() || files.IsEmpty())
        return;
    const QString name = S(files, "FileName2").trimmed();
    if (name.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
        return;
    }
    const int kind = I(files, "Sug");
    // Linked documents and the suppliers' contract files hold whole paths.
    if (kind == 3 || kind == 12 || kind == 13 || hasFolder(name)) {
        openFile(name);
        return;
    }
    QString folder;
    if (kind == 2)
        folder = m_dm.NoteFiles->NoteFilesFolder(files);
    else
        folder = m_main.FormServices().ListedFileFolder(m_dm, files);
    // ListedFileFolder gives an empty folder for kinds it does not know. A bare name of kind 7,
    // for example, stops here instead of being opened relative to the working folder.
    if (folder.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("No folder is set for files of this kind.", "לא מוגדרת תיקיה לקבצים מסוג זה."));
        return;
    }
    openFile(folder + name);
}

// ---------------------------------------------------------------- tabs

void THmFrame::pageChanged(int)
{
    // The page is read from the control and the index is ignored, so the tabs can be reordered
    // without touching this method.
    QWidget *page = PageControl3->currentWidget();
    if (page == NukGrid4) {
        // This look-up table is opened at the first visit and stays open afterwards.
        if (m_dm.Tb_Sugim && !m_dm.Tb_Sugim->Active())
            m_dm.Tb_Sugim->Open();
        // Tb_Hm_Hitkabel is open only while its tab is in front: it is opened here when there is
        // an invoices list, and closed on the change to another tab, so moving between invoices
        // elsewhere does not read it.
        if (m_dm.Tb_Hm2->Active())
            m_dm.Tb_Hm_Hitkabel->Open();
    } else if (m_dm.Tb_Hm_Hitkabel->Active()) {
        m_dm.Tb_Hm_Hitkabel->Close();
    }
    if (page == TabSheet7)
        loadControlTab();
}

void THmFrame::loadControlTab()
{
    // The panel is built at the first visit, owned by TabSheet7 and reused later. This comes
    // before the check for an empty list, so the tab has its panel even when there is no invoice
    // to load.
    if (!Bakara) {
        Bakara = new TBakaraForTpr(m_dm.DB, TabSheet7);
        TabSheet7->layout()->addWidget(Bakara);
    }
    Bakara->setVisible(true);
    TNukTable &list = *m_dm.Tb_Hm2;
    if (!list.Active() || list.IsEmpty())
        return;
    Bakara->LoadControlData(list.FieldByName(QStringLiteral("Pr")).AsString(), QString(),
                            list.FieldByName(QStringLiteral("Hm")).AsString(),
                            int(list.FieldByName(QStringLiteral("Spk")).AsInteger()),
                            list.FieldByName(QStringLiteral("WorkMom")).AsDateTime(), 0);
}

} // namespace Dunra
