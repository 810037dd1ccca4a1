// The site-orders window's lower panels: the order's linked files (attached
// from disk, a scanner or a drop, opened, deleted), the project's contacts,
// the requester mail and the grid's pop-up of item summaries.
#include "Main.h"
#include "DM.h"
#include "OrderFiles.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"
#include "business/ProjectLookups.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/Field.h"
#include "platform/office/OfficeFiles.h"
#include "ui/controls/ScanForm.h"
#include "ui/grid/NukGrid.h"
#include "ui/office/OutlookMail.h"
#include "ui/orders/GetParam.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace Zudevu {

// Builds both panels and the grid's pop-up, then fills the members through which the click
// handlers ask for a file, open it and start a mail. NukGrid1 is given its pop-up here, so the
// grid must have been built before.
void TMain::buildLowerPanels(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    auto panel = [this](QWidget *&p, const char *name, const char *title) {
        p = new QGroupBox(QString::fromUtf8(title), this);
        p->setObjectName(QLatin1String(name));
        p->setFixedHeight(140);
        return new QHBoxLayout(p);
    };
    // The button is stored in the member and also returned, so it can be connected in the same
    // statement. Without focus, a click leaves the cursor where the user was working.
    auto smallButton = [](QPushButton *&b, QWidget *parent, const char *name, const char *caption) {
        b = new QPushButton(QString::fromUtf8(caption), parent);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    QHBoxLayout *fl = panel(FilesPanel, "FilesPanel", "קבצים מקושרים להזמנה");
    FilesGrid = new TNukGrid(FilesPanel);
    FilesGrid->setObjectName(QStringLiteral("FilesGrid"));
    FilesGrid->Options = dgTitles | dgRowSelect;
    FilesGrid->ReadOnly = true;
    FilesGrid->SetDataSource(m_dm.Ds_OrderFiles);
    FilesGrid->AddColumn(QStringLiteral("Num"), QStringLiteral("מס'"), 40);
    FilesGrid->AddColumn(QStringLiteral("Teur"), QStringLiteral("תאור"), 112);
    FilesGrid->AddColumn(QStringLiteral("FileName"), QStringLiteral("קובץ"), 70);
    FilesGrid->AddColumn(QStringLiteral("Pnimi"), QStringLiteral("פנימי"), 40);
    FilesGrid->ApplyColumns();
    fl->addWidget(FilesGrid, 1);
    auto *fb = new QVBoxLayout;
    smallButton(AttachBtn, FilesPanel, "AttachBtn", "צרף קובץ חדש");
    auto *attachMenu = new QMenu(AttachBtn);
    AttachLocalAction = attachMenu->addAction(QStringLiteral("קובץ מקומי"));
    AttachScanAction = attachMenu->addAction(QStringLiteral("מצלמה/סורק"));
    // popup returns at once and the choice arrives later through the two actions. The menu is a
    // child of the button, so the captured pointer stays good as long as the button exists.
    connect(AttachBtn, &QPushButton::clicked, this, [attachMenu] { attachMenu->popup(QCursor::pos()); });
    connect(AttachLocalAction, &QAction::triggered, this, [this] { guarded([this] { AttachLocalClick(); }); });
    connect(AttachScanAction, &QAction::triggered, this, [this] { guarded([this] { AttachScanClick(); }); });
    connect(smallButton(OpenFileBtn, FilesPanel, "OpenFileBtn", "פתח קובץ"), &QPushButton::clicked, this,
            [this] { guarded([this] { OpenOrderFileClick(); }); });
    connect(smallButton(DeleteFileBtn, FilesPanel, "DeleteFileBtn", "מחק קובץ"), &QPushButton::clicked, this,
            [this] { guarded([this] { DeleteOrderFileClick(); }); });
    fb->addWidget(AttachBtn);
    fb->addWidget(OpenFileBtn);
    fb->addWidget(DeleteFileBtn);
    fb->addStretch();
    fl->addLayout(fb);

    QHBoxLayout *cl = panel(ContactsPanel, "ContactsPanel", "אנשי קשר בפרויקט");
    ContactsGrid = new TNukGrid(ContactsPanel);
    ContactsGrid->setObjectName(QStringLiteral("ContactsGrid"));
    ContactsGrid->Options = dgTitles | dgRowSelect;
    ContactsGrid->ReadOnly = true;
    ContactsGrid->SetDataSource(m_dm.DS_OrderUsers);
    const std::pair<const char *, const char *> contactColumns[] = {
        {"UserName", "משתמש"}, {"FullName", "שם"}, {"Tafkid", "תפקיד"}, {"Email", "דואר"}, {"Tel", "טלפון"}};
    for (const auto &[field, title] : contactColumns)
        ContactsGrid->AddColumn(QLatin1String(field), QString::fromUtf8(title), 100);
    ContactsGrid->ApplyColumns();
    cl->addWidget(ContactsGrid, 1);
    auto *cb = new QVBoxLayout;
    connect(smallButton(ContactMailBtn, ContactsPanel, "ContactMailBtn", "דואר"), &QPushButton::clicked, this,
            [this] { guarded([this] { ContactMailClick(); }); });
    smallButton(SwapPanelsBtn, ContactsPanel, "SwapPanelsBtn", "<>");
    SwapPanelsBtn->setToolTip(QStringLiteral("החלף רוחב חלונות"));
    cb->addWidget(ContactMailBtn);
    cb->addWidget(SwapPanelsBtn);
    cb->addStretch();
    cl->addLayout(cb);
    row->addWidget(FilesPanel, 1);
    row->addWidget(ContactsPanel, 2);
    // Exchanges the two stretch factors: 1 and 2 become 2 and 1, and a second click restores them.
    // Indexes 0 and 1 are the files and contacts panels, so a widget added before them in the row
    // would break this.
    connect(SwapPanelsBtn, &QPushButton::clicked, this, [row, this] {
        const int files = row->stretch(0);
        row->setStretch(0, row->stretch(1));
        row->setStretch(1, files);
        Q_UNUSED(this);
    });
    layout->addLayout(row);

    // The grid's own pop-up items.
    auto *popup = new QMenu(this);
    RequesterMailAction = popup->addAction(QStringLiteral("דואר לדורש"));
    ItemSummaryPrAction = popup->addAction(QStringLiteral("ריכוז לפריט בפרויקט"));
    ItemSummaryAllAction = popup->addAction(QStringLiteral("ריכוז לפריט"));
    // Both print a report of the line's catalogue item.
    ItemSummaryPrAction->setObjectName(QStringLiteral("PrintItemSummaryPr"));
    ItemSummaryAllAction->setObjectName(QStringLiteral("PrintItemSummaryAll"));
    NukGrid1->FormPopupMenu = popup;
    connect(RequesterMailAction, &QAction::triggered, this, [this] { guarded([this] { RequesterMailClick(); }); });
    // Both summary actions share this helper and differ only in the flag. The table must be open
    // and hold a line before ItemNuk is read, since the pop-up can be used on an empty grid.
    auto summary = [this](bool companyWide) {
        guarded([this, companyWide] {
            if (m_dm.Tb_Zudevu->Active() && !m_dm.Tb_Zudevu->IsEmpty())
                PrintItemSummaryFor(companyWide, lineField("ItemNuk").AsString());
        });
    };
    connect(ItemSummaryPrAction, &QAction::triggered, this, [summary] { summary(false); });
    connect(ItemSummaryAllAction, &QAction::triggered, this, [summary] { summary(true); });

    AskFileTeur = [this] {
        OrdersProgram::TGetParam prompt(this);
        return prompt.AskText(QStringLiteral("תאור הקובץ"), QString(), 250, QStringLiteral("קבצים מקושרים להזמנה"));
    };
    // Cancelling the dialog gives an empty path, which AttachLocalClick takes as nothing to
    // attach.
    ChooseLocalFile = [this] { return QFileDialog::getOpenFileName(this); };
    // A file that no program could be started for is reported with its path in the platform's own
    // separators.
    OpenFile = [this](const QString &path) {
        if (!OpenWithDesktop(path))
            m_dm.Ui().ShowMessage(LangText("No program that opens this file could be started:",
                                           "לא נמצאה תוכנה שפותחת את הקובץ:")
                                  + QLatin1Char('\r') + IsolatePath(QDir::toNativeSeparators(path)));
    };
    ComposeMail = [](const QString &subject, const QString &to) {
        OutlookComposeHtmlMail(subject, QString(), to, QString(), false, true, QString());
    };
}

// The number of the current line, or 0 when the table is closed or empty. Callers test for 0 or
// less before they use it.
int TMain::currentOrd() const
{
    if (!m_dm.Tb_Zudevu->Active() || m_dm.Tb_Zudevu->IsEmpty())
        return 0;
    return int(m_dm.Tb_Zudevu->FieldByName(QStringLiteral("Ord")).AsInteger());
}

// Tells whether a file can be attached now: there must be a current order, and TOrderFiles must
// give a folder for it. A missing order is reported here, while a missing folder only gives false.
bool TMain::orderFilesReady()
{
    // A row still being edited is posted first, because a successful attach closes and reopens
    // this table.
    if (m_dm.Tb_OrderFiles->IsEditing())
        m_dm.Tb_OrderFiles->Post();
    const int ord = currentOrd();
    if (ord <= 0) {
        m_dm.Ui().ShowMessage(QStringLiteral("לא מוגדרת הזמנה"));
        return false;
    }
    return !TOrderFiles(m_dm).Folder(ord).isEmpty();
}

// The common end of attaching from disk, from a scanner and by a drop. It makes its own check of
// the order, since a drop arrives here directly.
void TMain::AttachOrderFile(const QString &source)
{
    // The order and its folder first, before the user describes the file.
    if (!orderFilesReady())
        return;
    const QString teur = AskFileTeur();
    TOrderFiles files(m_dm);
    // Only a result above 0 reloads the list; the new row shows after the table is closed and
    // opened again.
    if (files.Attach(currentOrd(), source, teur) > 0) {
        m_dm.Tb_OrderFiles->Close();
        m_dm.Tb_OrderFiles->Open();
    }
}

// The order is checked before the file dialog, so the user does not choose a file for nothing.
// AttachOrderFile repeats the check.
void TMain::AttachLocalClick()
{
    if (!orderFilesReady())
        return;
    const QString path = ChooseLocalFile();
    if (!path.isEmpty())
        AttachOrderFile(path);
}

void TMain::AttachScanClick()
{
    // Checked before scanning for the same reason as with a local file: no page is scanned when
    // there is no order to hold it.
    if (!orderFilesReady())
        return;
    QString path;
    // A false result means there is no scan to attach, and path is then not used.
    if (ScanToFile(path))
        AttachOrderFile(path);
}

// Opens the file of the list's current row, which is found by the order's number together with the
// row's Num.
void TMain::OpenOrderFileClick()
{
    TQuery &files = *m_dm.Tb_OrderFiles;
    if (!files.Active() || files.IsEmpty()) {
        m_dm.Ui().ShowMessage(LangText(QStringLiteral("There is no connections file"), QStringLiteral("לא קיים קובץ מקושר")));
        return;
    }
    TOrderFiles store(m_dm);
    const QString path = store.OpenPath(currentOrd(), int(files.FieldByName(QStringLiteral("Num")).AsInteger()));
    // An empty path ends the click without opening anything, and no message is shown from here.
    if (!path.isEmpty())
        OpenFile(path);
}

void TMain::DeleteOrderFileClick()
{
    TQuery &files = *m_dm.Tb_OrderFiles;
    if (!files.Active() || files.IsEmpty())
        return;
    TOrderFiles store(m_dm);
    // The line's Status goes to Delete along with the order and file numbers. The list is reloaded
    // only when Delete returns true; otherwise it stays on its current row.
    if (store.Delete(currentOrd(), int(files.FieldByName(QStringLiteral("Num")).AsInteger()),
                     int(lineField("Status").AsInteger()))) {
        files.Close();
        files.Open();
    }
}

// Starts a mail with no subject to the address in the contact list's current row; with no contacts
// it does nothing.
void TMain::ContactMailClick()
{
    TQuery &users = *m_dm.Tb_OrderUsers;
    if (!users.Active() || users.IsEmpty())
        return;
    ComposeMail(QString(), users.FieldByName(QStringLiteral("Email")).AsString());
}

// Starts a mail to the user in OrderedBy, with a subject that describes the current line.
void TMain::RequesterMailClick()
{
    if (currentOrd() <= 0)
        return;
    // DisplayText puts the values in the subject as the window shows them, so numbers keep their
    // display format.
    auto f = [this](const char *name) { return lineField(name).DisplayText(); };
    // With project A, order 120, item B, quantity 5, unit C and remarks D, the subject reads "A,
    // דרישת רכש 120 - B, כמות: 5 C הערות: D".
    const QString subject = f("LookPr") + QStringLiteral(", דרישת רכש ") + f("Ord") + QStringLiteral(" - ") + f("ItemKblTeur")
                            + QStringLiteral(", כמות: ") + f("KamAtar") + QLatin1Char(' ') + f("ItemKblYm")
                            + QStringLiteral(" הערות: ") + f("RemAtar");
    ComposeMail(subject, GetUserEmail(m_dm.DB, lineField("OrderedBy").AsString()));
}

// Qt delivers a drop only after the drag was accepted on entry, so a drag without URLs is refused
// here and does not reach dropEvent.
void TMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Attaches the dropped files one after another through AttachOrderFile, so a description is asked
// for each.
void TMain::dropEvent(QDropEvent *event)
{
    // The list is copied out of the event before the dialogs start, because the mime data belongs
    // to the drag.
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // One guarded call covers the whole drop, so an exception on one file also ends the loop for
    // those after it.
    guarded([this, urls] {
        for (const QUrl &url : urls)
            if (url.isLocalFile() && url.toLocalFile().size() <= 255)
                AttachOrderFile(url.toLocalFile());
    });
}

} // namespace Zudevu
