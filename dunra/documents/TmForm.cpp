/*
 * Builds the delivery note window and runs its work on two shared datasets of the data module,
 * Tb_Tm2 for the note and Tb_TmDet2 for its lines. The controls are bound to these datasets, so
 * typing goes straight into the current record, and the buttons only post, cancel, insert or
 * delete. The form registers itself as the View of the note rules while it is open. Each way of
 * closing by the user goes through FinishNote, which saves the note or drops an empty one.
 * m_changed gathers whether anything was written and becomes the result of Execute, and
 * m_closingGone keeps the form from being closed a second time while it is already closing.
 */
#include "TmForm.h"
#include "GuardedAction.h"
#include "HmForTm.h"

#include "AddKamForm.h"
#include "CopyOrder.h"
#include "EquipmentStock.h"
#include "TmBetonim.h"

#include "DM.h"
#include "DunraUi.h"
#include "NoteFiles.h"
#include "UpdateMainInfo.h"

#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "business/ProjectLookups.h"
#include "business/ItemPrices.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "core/lib/ControlHelpers.h"
#include "ui/controls/CalculateForm.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/ScanForm.h"
#include "ui/controls/SpeedButton.h"
#include "ui/orders/SupplierItemSearch.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace Dunra {

// Shared by all the forms and empty until something is assigned to it. While it is empty,
// SetHeaderLocked keeps the print button disabled, and the button's handler tests it once more
// before the call.
std::function<void(TDM &)> TTmForm::PrintNote;

namespace {

// The parent owns the button, so no delete is needed. The object name gives the button a fixed
// handle that does not depend on the caption, which changes with the language.
TSpeedButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TSpeedButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Makes a box bound to one field of the source. The box shows and edits the current record of that
// source, so the form never copies values between controls and fields itself.
TNukListBox *box(QWidget *parent, const char *name, TDataSource *source, const char *field, bool readOnly = false)
{
    auto *b = new TNukListBox(parent);
    b->setObjectName(QLatin1String(name));
    b->SetDataSource(source);
    b->SetDataField(QLatin1String(field));
    b->setReadOnly(readOnly);
    // Read-only boxes are not stops of the typing order.
    if (readOnly)
        b->setFocusPolicy(Qt::ClickFocus);
    return b;
}

} // namespace

// Builds the whole window in code, from top to bottom: header, portal boxes, header buttons,
// lines, bottom buttons, and then the connections. What depends on the open note (portal titles,
// hidden columns, locked boxes) is left to showEvent, because the note is not looked at here.
TTmForm::TTmForm(TDM &dm, OrdersProgram::TSupplierItemSearch &search, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_search(search)
{
    setObjectName(QStringLiteral("TmForm"));
    setWindowTitle(LangText("Delivery note", "תעודת משלוח"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    // Takes files dropped anywhere on the window. The grid's viewport has its own handling further
    // down, because a drop on the lines is passed on with a different flag.
    setAcceptDrops(true);
    TDataSource *ds = m_dm.DataSource(QStringLiteral("Ds_Tm2"));
    TDataSource *lines = m_dm.DataSource(QStringLiteral("Ds_TmDet2"));
    auto *root = new QVBoxLayout(this);

    // --- header
    auto *header = new QHBoxLayout;
    auto *form = new QFormLayout;
    // The box writes the project code into Pr, while its list shows the code together with Teur,
    // so that a project can be found by its description.
    PrBox = box(this, "DBNukListBox1", ds, "Pr");
    PrBox->LookupDataset = m_dm.Tb_Pr2;
    PrBox->KeyFields = QStringLiteral("Pr");
    PrBox->LookupKeyFields = QStringLiteral("Pr");
    PrBox->LookupResultField = QStringLiteral("Pr");
    PrBox->DisplayFields = QStringLiteral("Pr;Teur");
    PrBox->ReadOnlyHelpList = true;
    SpkBox = box(this, "DBNukListBox2", ds, "Spk");
    SpkBox->LookupDataset = m_dm.Tb_Spk2;
    SpkBox->KeyFields = QStringLiteral("Spk");
    SpkBox->LookupKeyFields = QStringLiteral("Spk");
    SpkBox->LookupResultField = QStringLiteral("Spk");
    SpkBox->DisplayFields = QStringLiteral("Spk;Name;HP");
    // The widths go by position with the display fields: 75 for Spk, 200 for Name, 100 for HP. A
    // field added to one list needs its entry in the other.
    SpkBox->DisplayFieldsWidth = QStringLiteral("75;200;100");
    // LookPr and LookSpk only show the names that belong to the chosen codes. They are read-only,
    // so the typing order goes from the project straight to the supplier.
    auto *prName = box(this, "LookPr", ds, "LookPr", true);
    auto *spkName = box(this, "LookSpk", ds, "LookSpk", true);
    auto *prRow = new QHBoxLayout;
    prRow->addWidget(PrBox);
    prRow->addWidget(prName, 1);
    auto *spkRow = new QHBoxLayout;
    spkRow->addWidget(SpkBox);
    spkRow->addWidget(spkName, 1);
    TmEdit = box(this, "DBEdit1", ds, "Tm");
    TarEdit = box(this, "DBEdit2", ds, "Tar");
    NukListBtn3 = button(this, "NukListBtn3", QStringLiteral("..."));
    NukListBtn3->setToolTip(LangText("Choose the date", "בחירת תאריך"));
    auto *tarRow = new QHBoxLayout;
    tarRow->addWidget(TarEdit, 1);
    tarRow->addWidget(NukListBtn3);
    form->addRow(LangText("Project", "פרויקט"), prRow);
    form->addRow(LangText("Supplier", "ספק"), spkRow);
    form->addRow(LangText("Note number", "מספר תעודה"), TmEdit);
    form->addRow(LangText("Date", "תאריך"), tarRow);
    header->addLayout(form, 2);

    auto *right = new QFormLayout;
    RemMemo = new TDBMemo(this);
    RemMemo->setObjectName(QStringLiteral("DBMemo1"));
    RemMemo->SetDataSource(ds);
    RemMemo->SetDataField(QStringLiteral("Rem"));
    RemMemo->setMaximumHeight(50);
    // The filter lets Enter leave the memo for the next control instead of starting a new line in
    // the text.
    RemMemo->installEventFilter(this);
    right->addRow(LangText("Remarks", "הערות"), RemMemo);
    UserEdit = box(this, "DBEdit3", ds, "Cal_UserMazin", true);
    TarInsertEdit = box(this, "DBEdit4", ds, "TarInsert", true);
    auto *entered = new QHBoxLayout;
    entered->addWidget(UserEdit);
    entered->addWidget(new QLabel(LangText("on", "בתאריך"), this));
    entered->addWidget(TarInsertEdit);
    right->addRow(LangText("Entered by", "הוזן"), entered);
    FileNameEdit = box(this, "DBEdit12", ds, "FileName", true);
    FileNameEdit->installEventFilter(this);
    NukListBtn8 = button(this, "NukListBtn8", QStringLiteral("..."));
    NukListBtn8->setToolTip(LangText("Choose the linked document", "בחירת מסמך מקושר"));
    auto *linked = new QHBoxLayout;
    linked->addWidget(FileNameEdit, 1);
    linked->addWidget(NukListBtn8);
    right->addRow(LangText("Linked file", "קובץ מקושר"), linked);
    header->addLayout(right, 3);

    // The titles given to this panel and to the lines panel are those of an ordinary note.
    // showEvent replaces both for a note that came from the portal.
    FilePanel = new QGroupBox(LangText("Delivery note data", "נתוני תעודות משלוח"), this);
    auto *fileRow = new QHBoxLayout(FilePanel);
    FileLabel = new QLabel(LangText("File", "קובץ"), FilePanel);
    Edit1 = new QLineEdit(FilePanel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setMaximumWidth(50);
    // This small box is more than a Yes/No mark: through the event filter a double click opens the
    // note's file and the Delete key unlinks it.
    Edit1->installEventFilter(this);
    NukListBtn4 = button(FilePanel, "NukListBtn4", QStringLiteral("..."));
    FileMenu = new QMenu(this);
    FileMenu->addAction(LangText("Local file", "קובץ מקומי"), this, [this] { AttachLocalFile(); });
    FileMenu->addAction(LangText("Camera/scanner", "מצלמה/סורק"), this, [this] { AttachScan(); });
    // popup returns at once, so the click handler is over before the user chooses. The chosen
    // action then starts AttachLocalFile or AttachScan on its own.
    connect(NukListBtn4, &QAbstractButton::clicked, this, [this] { FileMenu->popup(QCursor::pos()); });
    fileRow->addWidget(FileLabel);
    fileRow->addWidget(Edit1);
    fileRow->addWidget(NukListBtn4);
    header->addWidget(FilePanel);
    root->addLayout(header);

    // Both boxes sit on one panel so that showEvent can hide them together for a note that is not
    // from the portal. A double click on either opens the document it names.
    PortalPanel = new QWidget(this);
    auto *portal = new QFormLayout(PortalPanel);
    MakorTm = box(PortalPanel, "DBEdit5", ds, "TM_Makor_Portal", true);
    MakorTk = box(PortalPanel, "DBEdit6", ds, "TK_Makor_Portal", true);
    MakorTm->installEventFilter(this);
    MakorTk->installEventFilter(this);
    portal->addRow(LangText("Portal delivery note", "תעודת משלוח מקור מפורטל"), MakorTm);
    portal->addRow(LangText("Portal entry certificate", "תעודת כניסה מקור מפורטל"), MakorTk);
    root->addWidget(PortalPanel);

    auto *headerButtons = new QHBoxLayout;
    SpeedButton1 = button(this, "SpeedButton1", LangText("New", "חדש"));
    SpeedButton4 = button(this, "SpeedButton4", LangText("Delete", "מחק"));
    SpeedButton6 = button(this, "SpeedButton6", LangText("Save", "שמור"));
    SpeedButton5 = button(this, "SpeedButton5", LangText("Cancel", "בטל"));
    SpeedButton9 = button(this, "SpeedButton9", LangText("Show invoices", "הצג חשבוניות"));
    SpeedButton12 = button(this, "SpeedButton12", LangText("Base data", "נתוני בסיס"));
    SpeedButton12->setToolTip(LangText("Update the base data of the delivery note", "עדכן נתוני בסיס של תעודת משלוח"));
    connect(SpeedButton9, &QAbstractButton::clicked, this, [this] {
        // The invoices window is made on the first click and then kept for later ones, with this
        // form as its owner. A click while it is already visible does nothing.
        if (!m_hmForTm)
            m_hmForTm = new THmForTm(m_dm, this);
        if (!m_hmForTm->isVisible())
            m_hmForTm->ShowFor(m_dm.DataSource(QStringLiteral("Ds_Tm2")));
    });
    for (TSpeedButton *b : {SpeedButton1, SpeedButton4, SpeedButton6, SpeedButton5, SpeedButton9, SpeedButton12})
        headerButtons->addWidget(b);
    headerButtons->addStretch(1);
    root->addLayout(headerButtons);

    // --- lines
    LinesPanel = new QGroupBox(LangText("Delivery note items", "פריטי תעודות משלוח"), this);
    auto *linesLayout = new QVBoxLayout(LinesPanel);
    auto *lineButtons = new QHBoxLayout;
    // The line buttons are children of LinesPanel, so disabling the panel in PullOrderLines blocks
    // them together with the grid.
    SpeedButton2 = button(LinesPanel, "SpeedButton2", LangText("New", "חדש"));
    SpeedButton7 = button(LinesPanel, "SpeedButton7", LangText("Update", "עדכן"));
    SpeedButton8 = button(LinesPanel, "SpeedButton8", LangText("Delete", "מחק"));
    LineSave = button(LinesPanel, "SpeedButton6b", LangText("Save", "שמור"));
    LineCancel = button(LinesPanel, "SpeedButton5b", LangText("Cancel", "בטל"));
    SpeedButton10 = button(LinesPanel, "SpeedButton10", LangText("Pull\norders", "משוך\nהזמנות"));
    SpeedButton14 = button(LinesPanel, "SpeedButton14", LangText("Equipment", "ציוד"));
    SpeedButton14->setToolTip(LangText("Update stock in the equipment system", "עדכון מלאי במערכת ציוד"));
    // Only where the equipment system keeps its tables in this database.
    SpeedButton14->setVisible(HasEquipmentSystem(m_dm.DB));
    for (TSpeedButton *b : {SpeedButton2, SpeedButton7, SpeedButton8, LineSave, LineCancel, SpeedButton10, SpeedButton14})
        lineButtons->addWidget(b);
    lineButtons->addStretch(1);
    linesLayout->addLayout(lineButtons);
    NukGrid1 = new TNukGrid(LinesPanel);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(lines);
    // One row of the table below describes one grid column: field, captions in both languages,
    // width, whether the cell has an ellipsis button, and whether it is read-only.
    struct Col {
        const char *field, *en, *he;
        int width;
        bool ellipsis, readOnly;
    };
    // The order here is the order on screen. The field names are also the keys by which column()
    // finds a column again, so a renamed or removed field must be followed in showEvent,
    // SetItemColumnsReadOnly, ShowSpaces and the lookup setup below.
    const Col cols[] = {
        {"Ln", "Line", "שורה", 35, false, true},           {"Ord", "Order", "הזמנה", 60, true, false},
        {"Item", "Item", "פריט", 80, true, false},          {"Teur", "Description", "תאור", 200, false, false},
        {"TeurYm", "Unit", "יח'", 45, false, false},        {"tk_KamPortal", "Submitted", "כמות מוגשת", 70, false, true},
        {"Kam", "Quantity", "כמות", 70, true, false},       {"Prc", "Price", "מחיר", 70, false, true},
        {"Mash", "Resource", "משאב", 60, true, false},      {"LookMash", "Resource name", "תאור משאב", 130, true, false},
        {"LookMashYm", "Res. unit", "יח' משאב", 50, false, true}, {"Fac", "Factor", "מקדם", 50, false, false},
        {"TeurTprLeHiyuv", "Contract", "חוזה לחיוב", 130, false, true},
        {"NirshamBaMelay", "In stock", "נרשם במלאי", 60, false, false},
        {"MisSiduri", "Serial", "מספר סידורי", 80, false, false}, {"TeurSp", "Space", "מרחב", 90, true, false},
        {"TeurHeder", "Room", "חדר", 80, false, true},
    };
    for (const Col &c : cols) {
        TnukColumn &col = NukGrid1->AddColumn(QLatin1String(c.field), LangText(c.en, c.he), c.width);
        col.ReadOnly = c.readOnly;
        // A click on an ellipsis cell reaches editButton, which has its own windows for Item, Ord
        // and Kam. Mash, LookMash and TeurSp get pick lists instead, set up below.
        if (c.ellipsis)
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        if (QLatin1String(c.field) == QLatin1String("NirshamBaMelay"))
            col.BooleanDisp = true;
    }
    // The resource pick list on the code and on the name (typing the name
    // finds it), the project's spaces on the space.
    for (const char *f : {"Mash", "LookMash"}) {
        TnukColumn &col = NukGrid1->Columns(column(QLatin1String(f)));
        col.LookupDataset = m_dm.Tb_Mash;
        col.KeyFields = QStringLiteral("Mash");
        col.LookupKeyFields = QStringLiteral("Mash");
        // Both columns look up by the same Mash key and differ only in what the cell takes from
        // the list, the code in one and the name in the other. Choosing in either one therefore
        // sets the same resource.
        col.LookupResultField = QLatin1String(f) == QLatin1String("Mash") ? QStringLiteral("Mash") : QStringLiteral("Teur");
        col.DisplayFields = QStringLiteral("Mash;Teur;TeurYm");
        col.DisplayFieldsWidth = QStringLiteral("50;200;50");
    }
    {
        // The line stores the space by its Sp key, and the cell shows the Teur of that space. The
        // list itself is opened for the note's project just before it is shown, in
        // BeforeLineHelpList.
        TnukColumn &col = NukGrid1->Columns(column(QStringLiteral("TeurSp")));
        col.LookupDataset = m_dm.Tb_Sp;
        col.KeyFields = QStringLiteral("Sp");
        col.LookupKeyFields = QStringLiteral("Sp");
        col.LookupResultField = QStringLiteral("Teur");
        col.DisplayFields = QStringLiteral("Sp;Teur");
        col.DisplayFieldsWidth = QStringLiteral("50;200");
    }
    NukGrid1->BeforeHelpList = [this](TDataSet *list) { BeforeLineHelpList(list); };
    NukGrid1->ApplyColumns();
    NukGrid1->OnEditButtonClick = [this](TNukGrid &g) { guarded(m_dm, [&] { editButton(g); }); };
    // Qt delivers drag events to the viewport of a scrolling widget and not to the widget around
    // it, so both the acceptance and the filter are set there. The filter on the grid itself, set
    // next, is for the keys.
    NukGrid1->viewport()->setAcceptDrops(true);
    NukGrid1->viewport()->installEventFilter(this);
    NukGrid1->installEventFilter(this);
    linesLayout->addWidget(NukGrid1, 1);
    root->addWidget(LinesPanel, 1);

    auto *bottom = new QHBoxLayout;
    SpeedButton3 = button(this, "SpeedButton3", LangText("Close", "סגור"));
    SpeedButton11 = button(this, "SpeedButton11", LangText("Print", "הדפס"));
    SpeedButton13 = button(this, "SpeedButton13", LangText("Bulk\nentry", "הזנה\nמרוכזת"));
    connect(SpeedButton11, &QAbstractButton::clicked, this, [this] {
        // A header still being edited is posted first, so that the print hook does not run with an
        // open header edit. If Post throws, nothing is printed.
        guarded(m_dm, [this] {
            if (m_dm.Tb_Tm2->IsEditing())
                m_dm.Tb_Tm2->Post();
            if (PrintNote)
                PrintNote(m_dm);
        });
    });
    bottom->addWidget(SpeedButton11);
    bottom->addWidget(SpeedButton13);
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton3);
    root->addLayout(bottom);

    // --- actions
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] {
        // Insert puts the note dataset into insert state. The header buttons for save and cancel
        // then appear through stateChanged, and the typing starts at the project.
        guarded(m_dm, [&] {
            m_dm.Tb_Tm2->Insert();
            PrBox->setFocus();
        });
    });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { DeleteNote(); }); });
    connect(SpeedButton6, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { SaveAll(); }); });
    connect(LineSave, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { SaveAll(); }); });
    connect(SpeedButton5, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { CancelAll(); }); });
    connect(LineCancel, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { CancelAll(); }); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, [this] { close(); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            m_dm.Tb_TmDet2->Insert();
            NukGrid1->setFocus();
        });
    });
    connect(SpeedButton7, &QAbstractButton::clicked, this, [this] {
        // Edit is called only when there is a line to edit. The focus goes to the grid in either
        // case, so the user can go on from the keyboard.
        guarded(m_dm, [&] {
            if (!m_dm.Tb_TmDet2->IsEmpty())
                m_dm.Tb_TmDet2->Edit();
            NukGrid1->setFocus();
        });
    });
    connect(SpeedButton8, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            if (!m_dm.Tb_TmDet2->IsEmpty())
                m_dm.Tb_TmDet2->Delete();
            NukGrid1->setFocus();
        });
    });
    connect(SpeedButton12, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { MoveBaseData(); }); });
    connect(SpeedButton14, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { UpdateEquipmentStock(); }); });
    // The dialog is shown through a replaceable function, so UpdateEquipmentStock can run without
    // a window. A replacement must return true only when the count is to be written.
    ShowAddKam = [](TAddKamForm &form) {
        form.FormShow();
        return form.exec() == QDialog::Accepted;
    };
    connect(NukListBtn8, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { PickLinkedDocument(); }); });
    connect(NukListBtn3, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { PickNoteDate(); }); });
    TarEdit->installEventFilter(this);
    // Returns an empty string when the user cancels, which PickLinkedDocument takes as no choice.
    // The check that the file lies in the folder is made there and not here, so it also covers a
    // replaced function.
    PickDocument = [this](const QString &folder) {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return SelectFileInFolder(folder, &dialog) ? dialog.selectedFiles().constFirst() : QString();
    };
    connect(SpeedButton13, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { OpenBulkEntry(); }); });
    connect(SpeedButton10, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { PullOrderLines(); }); });
    // Like ShowAddKam, this can be replaced. PullOrderLines reads the picked rows from the dialog
    // object afterwards, so a replacement only has to leave its picks there and return true.
    ShowCopyOrder = [](TCopyOrder &dialog) { return dialog.Execute() == QDialog::Accepted; };
    // Both datasets drive the save and cancel buttons through their state, so code that starts or
    // ends an edit does not have to update the buttons itself.
    connect(ds, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    connect(lines, &TDataSource::stateChanged, this, [this] { updateButtons(); });

    Scan = [](QString &path) { return ScanToFile(path); };
    PickFile = [this] { return QFileDialog::getOpenFileName(this); };
    // Called once all the controls exist. updateButtons then sets the first state of the buttons,
    // since no state change may have been signalled yet.
    ApplyGridStyleToForm(this);
    updateButtons();
}

// The note rules hold a plain pointer to the form, which must not outlive it. It is cleared only
// when it still points here, so a View set by another form stays.
TTmForm::~TTmForm()
{
    if (m_dm.Notes->View == this)
        m_dm.Notes->View = nullptr;
}

// Compares without regard to case and gives -1 when there is no such column. Several callers use
// the result directly as an index, so the fields they name must stay in the column table of the
// constructor.
int TTmForm::column(const QString &field) const
{
    for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
        if (NukGrid1->Columns(i).FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Runs the window modally and tells whether anything was written while it was open. The answer
// comes from m_changed and not from the dialog's result, and it is cleared at the start so that a
// second run does not report the changes of the first.
bool TTmForm::Execute()
{
    m_changed = false;
    m_dm.Notes->View = this;
    // The note form covers its main window.
    if (QWidget *owner = parentWidget())
        setGeometry(owner->geometry());
    exec();
    m_dm.Notes->View = nullptr;
    return m_changed;
}

// Fits the window to the note that is now open. The base class goes first, then the tables are
// opened, because the choice of columns and the header lock below read the lines.
void TTmForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set here as well as in Execute, so that the rules also reach a form that was shown in some
    // other way.
    m_dm.Notes->View = this;
    const bool portal = m_dm.Notes->TmFromPortal();
    NukListBtn4->setVisible(!portal);
    const int kam = column(QStringLiteral("Kam")), submitted = column(QStringLiteral("tk_KamPortal"));
    if (portal) {
        NukGrid1->Columns(kam).TitleCaption = LangText("Approved quantity", "כמות מאושרת");
        FilePanel->setTitle(LangText("Entry certificate data", "נתוני תעודת כניסה"));
        LinesPanel->setTitle(LangText("Entry certificate items", "פרטי תעודת כניסה"));
    }
    NukGrid1->Columns(submitted).Visible = portal;
    // The lookup lists are opened before the note, and the note before its lines. A table that is
    // already open is left alone, which keeps its current record.
    for (TNukTable *t : {m_dm.Tb_Pr2, m_dm.Tb_Spk2, m_dm.Tb_Tm2, m_dm.Tb_TmDet2})
        if (!t->Active())
            t->Open();
    // The room column only when a line has one.
    bool rooms = false;
    TNukTable &det = *m_dm.Tb_TmDet2;
    if (TField *room = det.FindField(QStringLiteral("TeurHeder"))) {
        // Walks through all the lines to look for a room and then returns to the first one, so the
        // form opens with the first line current. With no lines the loop does not run and the
        // column stays hidden.
        for (det.First(); !det.Eof(); det.Next())
            rooms = rooms || !room->AsString().isEmpty();
        det.First();
    }
    NukGrid1->Columns(column(QStringLiteral("TeurHeder"))).Visible = rooms;
    // A local system has no site orders to link a line to.
    const bool local = m_dm.LocalSys;
    SpeedButton10->setVisible(!local);
    NukGrid1->Columns(column(QStringLiteral("Ord"))).Visible = !local;
    NukGrid1->Columns(column(QStringLiteral("TeurSp"))).Visible = m_dm.Notes->ShowSpaces;
    PortalPanel->setVisible(portal);
    // The captions and the visible flags set above reach the grid only with this call. The widths
    // are fitted after it, when the final titles are in place.
    NukGrid1->ApplyColumns();
    // Every title of the lines reads whole beside its filter mark.
    WidenGridColumnsToFit(*NukGrid1);
    // A note that already has lines opens with its project, supplier and number locked, while one
    // without lines leaves them open for typing.
    SetHeaderLocked(!det.IsEmpty());
    ShowFileIndicator();
    updateButtons();
    // A new note starts at its project; an open one at its lines.
    if (m_dm.Tb_Tm2->State() == TDataSetState::dsInsert)
        PrBox->setFocus();
    else
        NukGrid1->setFocus();
}

// The two pairs follow their own dataset: the header's save and cancel show while the note is
// being edited, the others while a line is. Both pairs can be visible at once, and either save
// button saves both records.
void TTmForm::updateButtons()
{
    const bool noteEditing = m_dm.Tb_Tm2->IsEditing();
    const bool lineEditing = m_dm.Tb_TmDet2->IsEditing();
    SpeedButton6->setVisible(noteEditing);
    SpeedButton5->setVisible(noteEditing);
    LineSave->setVisible(lineEditing);
    LineCancel->setVisible(lineEditing);
}

// The note is posted before the line, so the line is not saved under a header that was refused. If
// the first Post throws, the line stays in edit. m_changed is set only after a Post has gone
// through.
void TTmForm::SaveAll()
{
    if (m_dm.Tb_Tm2->IsEditing()) {
        m_dm.Tb_Tm2->Post();
        m_changed = true;
    }
    if (m_dm.Tb_TmDet2->IsEditing()) {
        m_dm.Tb_TmDet2->Post();
        m_changed = true;
    }
}

// Fills note lines from order rows picked in a dialog. The note must be saved first, since its
// project and supplier choose what the dialog offers. With several picks each line is posted at
// once; a single pick is left in edit, so the user can still correct it before saving.
void TTmForm::PullOrderLines()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    TNukTable &lines = *m_dm.Tb_TmDet2;
    if (note.IsEditing())
        note.Post();
    if (note.IsEmpty())
        return;
    TCopyOrder dialog(m_dm, this);
    dialog.setWindowTitle(QStringLiteral("משיכת הזמנות לתעודת משלוח"));
    dialog.Pr = note.FieldByName(QStringLiteral("Pr")).AsString();
    dialog.Spk = note.FieldByName(QStringLiteral("Spk")).AsInteger();
    if (!ShowCopyOrder(dialog))
        return;
    // The picks are bookmarks into the dialog's own table and not copies of its rows. The dialog
    // must therefore stay alive until the loop below has visited them.
    const QList<TBookmark> picked = dialog.Picked();
    if (picked.isEmpty())
        return;
    // The lines cannot be touched while they are being filled. The destructor of the small struct
    // enables the panel again on every way out, also when a Post in the loop throws.
    LinesPanel->setEnabled(false);
    struct Back {
        QWidget *w;
        ~Back() { w->setEnabled(true); }
    } back{LinesPanel};
    TNukTable &order = *dialog.Zudevu;
    const auto text = [&](const char *name) { return order.FieldByName(QLatin1String(name)).AsString(); };
    const auto set = [&](const char *name, const QVariant &v) { lines.FieldByName(QLatin1String(name)).SetValue(v); };
    // For three picked rows that all have an order number, the loop inserts and posts three lines.
    // If a line was already in edit when the pull began, the first pick goes into that line
    // instead of a new one.
    for (const TBookmark &at : picked) {
        order.GotoBookmark(at);
        // A row without an order number cannot be linked to an order and is passed over, without
        // starting a line for it.
        if (order.FieldByName(QStringLiteral("Ord")).IsNull())
            continue;
        if (!lines.IsEditing())
            lines.Insert();
        set("Ord", order.FieldByName(QStringLiteral("Ord")).Value());
        {
            // The order's own data, not the item rule's.
            TChangeHandlersOff off({&lines.FieldByName(QStringLiteral("Item"))});
            set("Item", text("ItemSpk"));
        }
        set("Teur", text("ItemSpkTeur"));
        set("TeurYm", text("ItemSpkYm"));
        // The order's price is the starting value. When the item is in the supplier's contract,
        // the contract price for the note's date replaces it. The contract check reads the line,
        // so Ord and Item must already be set there; the remaining quantity further down is worked
        // out from the same line.
        double price = order.FieldByName(QStringLiteral("Prc")).AsFloat();
        if (!text("ItemSpk").isEmpty() && m_dm.Notes->IsItemInSupplierContract(lines))
            price = GetContractItemPrice(m_dm.DB, dialog.Spk, text("ItemSpk"), dialog.Pr, QDateTime::currentDateTime(),
                                         note.FieldByName(QStringLiteral("Tar")).AsDateTime());
        set("Prc", price);
        set("ItemNuk", order.FieldByName(QStringLiteral("ItemNuk")).Value());
        set("ItemNukFac", order.FieldByName(QStringLiteral("FacSpkToNuk")).Value());
        set("Mash", order.FieldByName(QStringLiteral("Mash")).Value());
        // An empty space, contract or room in the order is not copied, so it does not overwrite
        // what the line already holds.
        if (!text("Sp").isEmpty())
            set("Sp", text("Sp"));
        set("Fac", order.FieldByName(QStringLiteral("Fac")).Value());
        set("Kam", m_dm.Notes->OrderRemainingQuantity(lines));
        if (!order.FieldByName(QStringLiteral("TprLeHiyuv")).IsNull())
            set("TprLeHiyuv", text("TprLeHiyuv"));
        if (!text("TeurHeder").isEmpty()) {
            set("TeurHeder", text("TeurHeder"));
            // showEvent hid the room column if no line had a room at that time. The first pulled
            // line with a room brings it back, so the value can be seen.
            if (const int c = column(QStringLiteral("TeurHeder")); c >= 0)
                NukGrid1->SetColumnVisible(c, true);
        }
        // Posting ends the edit, which makes the next round insert a new line. Without it, the
        // second pick would overwrite the first in the same line.
        if (picked.size() > 1) {
            lines.Post();
            m_changed = true;
        }
    }
}

// Links a document from the setup's documents folder to the note. The path is checked for its
// place and its length before the field is touched, so a refused file leaves the note as it was.
void TTmForm::PickLinkedDocument()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    // A new note still in insert state may take a link, even if the table has no saved record to
    // show yet.
    if (note.IsEmpty() && note.State() != TDataSetState::dsInsert)
        return;
    const QString folder = GetSetupValue(m_dm.DB, QStringLiteral("DocDir")).toString().trimmed();
    const QString file = PickDocument(folder);
    if (file.isEmpty())
        return;
    // The document must lie in the documents folder.
    if (!IsPathWithin(folder, QFileInfo(file).absolutePath())) {
        m_dm.Ui().ShowMessage(QStringLiteral("חובה לבחור קובץ בתיקיה: ") + folder);
        return;
    }
    // The path must fit the field whole. With a field of 100 characters, a path of 100 is taken
    // and one of 101 is refused; a size of 0 means that no length is checked.
    if (const int size = note.FieldByName(QStringLiteral("FileName")).Size(); size > 0 && file.size() > size) {
        m_dm.Ui().ShowMessage(QStringLiteral("שם הקובץ ארוך מדי: ") + file);
        return;
    }
    // While the note is being edited, the link is only placed in the field. It is saved or given
    // up together with the user's other changes.
    if (note.IsEditing()) {
        note.FieldByName(QStringLiteral("FileName")).SetAsString(file);
        return;
    }
    // The link alone changes: the note's edit and save rules stay out.
    TNoteRules::TRulesOff off(*m_dm.Notes, true, true, false);
    // The note was not in edit, so the change is posted at once and no open edit is left behind.
    // The rules come back when the function returns, or when Post throws.
    note.Edit();
    note.FieldByName(QStringLiteral("FileName")).SetAsString(file);
    note.Post();
    m_changed = true;
}

// Opens the supplier item search and copies the chosen row into the current line. Returns true
// when a row was taken. The line is left in edit, so nothing is written until the user saves it.
bool TTmForm::PickSupplierItem()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    TNukTable &line = *m_dm.Tb_TmDet2;
    OrdersProgram::TSupplierItemQuery query;
    query.Spk = note.FieldByName(QStringLiteral("Spk")).AsInteger();
    query.Pr = note.FieldByName(QStringLiteral("Pr")).AsString();
    // The search starts from the item of the current line. Without an open line table or without
    // lines it starts with no item.
    query.ItemSpk = line.Active() && !line.IsEmpty() ? line.FieldByName(QStringLiteral("Item")).AsString() : QString();
    // A local system orders nothing: the items of past site orders.
    query.Offline = m_dm.LocalSys;
    m_search.BindDatabase(m_dm.DB);
    OrdersProgram::TSupplierItemRow row;
    // A cancelled search and a row that lacks its item or supplier are treated alike: the line is
    // not touched and no edit is started.
    if (!m_search.Execute(query, row) || row.Item.isEmpty() || row.Spk == 0)
        return false;
    // An edit that is already open is used as it is. Otherwise a note without lines gets a new
    // line, and a note with lines has its current one changed.
    if (!line.IsEditing()) {
        if (line.IsEmpty())
            line.Insert();
        else
            line.Edit();
    }
    {
        // The search's data, not the item rule's.
        TChangeHandlersOff off({&line.FieldByName(QStringLiteral("Item"))});
        line.FieldByName(QStringLiteral("Item")).SetAsString(row.Item);
    }
    // The item rule is active again from here on, but the item is already set, so these values
    // from the search are not replaced by it.
    line.FieldByName(QStringLiteral("Teur")).SetAsString(row.Teur);
    line.FieldByName(QStringLiteral("TeurYm")).SetAsString(row.TeurYm);
    line.FieldByName(QStringLiteral("Spk")).SetAsInteger(row.Spk);
    line.FieldByName(QStringLiteral("Prc")).SetAsFloat(row.PrcAfterHan);
    line.FieldByName(QStringLiteral("ItemNuk")).SetAsString(row.ItemNuk);
    line.FieldByName(QStringLiteral("ItemNukFac")).SetAsFloat(row.Fac);
    TMashData mash;
    // The resource and its factor are written only when one is found for the item. Otherwise the
    // line keeps the resource it had.
    GetItemMashData(m_dm.DB, row.ItemNuk, row.Item, row.Fac, row.Spk, mash);
    if (!mash.Mash.isEmpty()) {
        line.FieldByName(QStringLiteral("Mash")).SetAsString(mash.Mash);
        line.FieldByName(QStringLiteral("Fac")).SetAsFloat(mash.Fac);
    }
    return true;
}

bool TTmForm::PickNoteDate()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    // There must be a record to hold the date: either a saved note or a new one still being
    // entered. The picker writes into the field itself, and false means that there was no record
    // or no date was chosen.
    if (!note.Active() || (note.IsEmpty() && !note.IsEditing()))
        return false;
    if (!GetDateForm()->PickDate(note.FieldByName(QStringLiteral("Tar")), NukListBtn3))
        return false;
    TarEdit->setFocus();
    return true;
}

// Prepares a pick list just before it opens, so it follows the note's project even if that was
// changed a moment ago. The list is recognised by its dataset, which is why the Mash and LookMash
// columns share one branch. With the note table closed, the project is an empty string.
void TTmForm::BeforeLineHelpList(TDataSet *list)
{
    const QString project = m_dm.Tb_Tm2->Active() ? m_dm.Tb_Tm2->FieldByName(QStringLiteral("Pr")).AsString() : QString();
    if (list == m_dm.Tb_Mash) {
        // The list shows each resource's unit from the units list.
        if (!m_dm.Tb_Ym->Active())
            m_dm.Tb_Ym->Open();
        m_dm.ApplyMashHelpFilter(project);
    }
    else if (list == m_dm.Tb_Sp)
        m_dm.Notes->OpenProjectSpaces(project);
}

// Lets the user enter a stock count for the current line. The right is checked before anything
// else, so a user without it does not cause the open line to be posted.
void TTmForm::UpdateEquipmentStock()
{
    if (!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("Ziud_Enabled"))) {
        m_dm.Ui().ShowMessage(QStringLiteral("פנה למנהל המערכת לקבלת הרשאה למערכת ציוד."));
        return;
    }
    TNukTable &note = *m_dm.Tb_Tm2;
    TNukTable &lines = *m_dm.Tb_TmDet2;
    // The line is saved first (its rules run); its mark is then written
    // with the count.
    if (lines.IsEditing())
        lines.Post();
    if (lines.IsEmpty())
        return;
    TAddKamForm form(m_dm, this);
    // The project, supplier, note number and line number tell the dialog which line it works on.
    // The values are read after the Post above, so they are those of the saved line.
    form.Pr = note.FieldByName(QStringLiteral("Pr")).AsString();
    form.Spk = note.FieldByName(QStringLiteral("Spk")).AsInteger();
    form.Tm = note.FieldByName(QStringLiteral("Tm")).AsString();
    form.NoteTar = note.FieldByName(QStringLiteral("Tar")).AsDateTime().date();
    form.Ln = lines.FieldByName(QStringLiteral("Ln")).AsInteger();
    form.LineItem = lines.FieldByName(QStringLiteral("Item")).AsString();
    form.LineTeur = lines.FieldByName(QStringLiteral("Teur")).AsString();
    form.LineMisSiduri = lines.FieldByName(QStringLiteral("MisSiduri")).AsString();
    form.LineKam = lines.FieldByName(QStringLiteral("Kam")).AsFloat();
    if (!ShowAddKam(form))
        return;
    // The count is written only after the dialog was accepted. It is not written through this line
    // dataset, so the lines are read again, and the user stays on the same line.
    form.WriteCount();
    lines.ReopenKeepPosition();
    m_changed = true;
}

void TTmForm::OpenBulkEntry()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    // The bulk form writes notes and lines by itself, so the header edit is finished before it
    // opens.
    if (note.IsEditing())
        note.Post();
    // The bulk entry starts on the note's project and supplier.
    if (!note.IsEmpty()) {
        // Locate needs an open table. The bulk form takes its first project and supplier from the
        // current records of these two lists, so they are moved to the note's values before
        // FormShow.
        if (!m_dm.Tb_Pr2->Active())
            m_dm.Tb_Pr2->Open();
        if (!m_dm.Tb_Spk2->Active())
            m_dm.Tb_Spk2->Open();
        m_dm.Tb_Pr2->Locate(QStringLiteral("Pr"), note.FieldByName(QStringLiteral("Pr")).AsString());
        m_dm.Tb_Spk2->Locate(QStringLiteral("Spk"), note.FieldByName(QStringLiteral("Spk")).AsInteger());
    }
    TTmBetonim form(m_dm, this);
    form.resize(size());
    form.FormShow();
    form.exec();
    // The bulk form does not report whether it wrote anything, so a change is always assumed. At
    // worst the caller refreshes once without need.
    m_changed = true;
}

// Gives up both open edits and writes nothing. m_changed is left as it is, because earlier saves
// in this session still count.
void TTmForm::CancelAll()
{
    if (m_dm.Tb_Tm2->IsEditing())
        m_dm.Tb_Tm2->Cancel();
    if (m_dm.Tb_TmDet2->IsEditing())
        m_dm.Tb_TmDet2->Cancel();
}

void TTmForm::DeleteNote()
{
    // Works also for a new note that is still in insert state. Only a table with no record and no
    // open edit has nothing to delete.
    if (m_dm.Tb_Tm2->IsEmpty() && !m_dm.Tb_Tm2->IsEditing())
        return;
    // Set before the delete, because CloseForNoteGone may close the form while Delete is running,
    // and it takes the dialog's result from this flag.
    m_changed = true;
    m_dm.Tb_Tm2->Delete();
}

// Decides whether the form may close. An untouched new note is dropped, any open edits are saved,
// and a saved note left without lines is deleted. False means that a save was aborted and the form
// should stay open.
bool TTmForm::FinishNote()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    if (!note.Active())
        return true;
    auto isNull = [&](const char *f) { return note.FieldByName(QLatin1String(f)).IsNull(); };
    // All four header fields must be empty. If only the date is filled, the note counts as started
    // and goes on to SaveAll, where its save rules decide.
    if (note.State() == TDataSetState::dsInsert && isNull("Pr") && isNull("Spk") && isNull("Tm") && isNull("Tar")) {
        // Nothing typed: the new note is dropped (the form is closing).
        m_closingGone = true;
        // Resets the flag on every way out, so a Cancel that throws does not leave the form deaf
        // to CloseForNoteGone.
        struct Back {
            bool &f;
            ~Back() { f = false; }
        } back{m_closingGone};
        // The line edit is dropped before its note, so no open line is left behind when the new
        // header disappears.
        if (m_dm.Tb_TmDet2->IsEditing())
            m_dm.Tb_TmDet2->Cancel();
        note.Cancel();
        return true;
    }
    // Only an abort is turned into false here. Other errors pass on to the guarded call in
    // closeEvent.
    try {
        SaveAll();
    } catch (const NukAbort &) {
        return false;
    }
    // A note cannot stay without lines.
    if (!note.IsEmpty() && !isNull("Tm") && m_dm.Tb_TmDet2->Active() && m_dm.Tb_TmDet2->IsEmpty()) {
        TNoteRules::TRulesOff off(*m_dm.Notes, false, false, true);
        // The delete below may report back that the note is gone. With the flag set,
        // CloseForNoteGone ignores that, and closeEvent alone finishes the closing.
        m_closingGone = true;
        struct Back {
            bool &f;
            ~Back() { f = false; }
        } back{m_closingGone};
        note.Delete();
        m_changed = true;
    }
    return true;
}

// The close button, the window frame and Esc all end up here. The base class handler is not
// called, since it would call reject, which comes back here through close.
void TTmForm::closeEvent(QCloseEvent *event)
{
    // Starts as false, so the form stays open unless FinishNote ran to its end and agreed.
    bool ok = false;
    guarded(m_dm, [&] { ok = FinishNote(); });
    if (!ok) {
        event->ignore();
        return;
    }
    event->accept();
    m_closingGone = true;
    // Ends the modal loop that Execute waits in. The flag around it keeps a late call of
    // CloseForNoteGone from ending the dialog a second time.
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    m_closingGone = false;
}

void TTmForm::reject()
{
    // Esc closes through the same rules as the close button.
    close();
}

// ---------------------------------------------------------------- view

void TTmForm::CloseForNoteGone()
{
    // Skips a form that is not shown or is already on its way out. Otherwise the form closes
    // without FinishNote, because there is no longer a note to save or to check for lines.
    if (m_closingGone || !isVisible())
        return;
    m_closingGone = true;
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    m_closingGone = false;
}

// Shows whether the note has an attached file, read from FileName2 and not from the linked
// document in FileName. A closed table, a missing field, a null and an empty string all show as
// No.
void TTmForm::ShowFileIndicator()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    TField *f = note.Active() ? note.FindField(QStringLiteral("FileName2")) : nullptr;
    const bool has = f && !f->IsNull() && !f->AsString().isEmpty();
    Edit1->setText(has ? LangText("Yes", "כן") : LangText("No", "לא"));
    Edit1->setStyleSheet(has ? QStringLiteral("background: lime; color: black")
                             : QStringLiteral("background: red; color: white"));
}

// The project, supplier and number can be changed only while the note has no lines; after that
// they are changed through MoveBaseData. The white background marks the boxes that are open for
// typing. Printing needs both lines and an assigned print function.
void TTmForm::SetHeaderLocked(bool hasLines)
{
    for (QWidget *w : {static_cast<QWidget *>(PrBox), static_cast<QWidget *>(SpkBox), static_cast<QWidget *>(TmEdit)}) {
        w->setEnabled(!hasLines);
        w->setStyleSheet(hasLines ? QString() : QStringLiteral("background: white"));
    }
    // Printing needs lines.
    SpeedButton11->setEnabled(hasLines && bool(PrintNote));
}

// The unit follows the description: TeurYm is locked and opened together with Teur, while the item
// code has its own flag.
void TTmForm::SetItemColumnsReadOnly(bool itemReadOnly, bool teurReadOnly)
{
    NukGrid1->Columns(column(QStringLiteral("Item"))).ReadOnly = itemReadOnly;
    NukGrid1->Columns(column(QStringLiteral("Teur"))).ReadOnly = teurReadOnly;
    NukGrid1->Columns(column(QStringLiteral("TeurYm"))).ReadOnly = teurReadOnly;
}

void TTmForm::FocusNumber()
{
    TmEdit->setFocus();
}

// The column is searched for and not fixed, because Ord, the second column, is hidden in a local
// system and cannot take the cursor there.
void TTmForm::LineInserted()
{
    // A new line starts at the second column (the first one that is typed).
    NukGrid1->SetSelectedIndex(NukGrid1->NextVisibleColumn(1, true));
    NukGrid1->setFocus();
}

void TTmForm::ShowSpaces(bool show)
{
    const int c = column(QStringLiteral("TeurSp"));
    // The columns are applied again only when the visibility really changes, so repeated calls
    // with the same value cost nothing.
    if (c >= 0 && NukGrid1->Columns(c).Visible != show) {
        NukGrid1->Columns(c).Visible = show;
        NukGrid1->ApplyColumns();
    }
}

// ---------------------------------------------------------------- lines

void TTmForm::editButton(TNukGrid &grid)
{
    // Sends a click on a cell button to the window that fits the column. Without a selected
    // column, or for a field not named below, nothing happens.
    TnukColumn *col = grid.SelectedColumn();
    if (!col)
        return;
    TNukTable &det = *m_dm.Tb_TmDet2;
    const QString field = col->FieldName;
    if (field.compare(QLatin1String("Item"), Qt::CaseInsensitive) == 0) {
        PickSupplierItem();
        return;
    }
    if (field.compare(QLatin1String("Ord"), Qt::CaseInsensitive) == 0) {
        PullOrderLines();
        return;
    }
    if (field.compare(QLatin1String("Kam"), Qt::CaseInsensitive) == 0 ||
        field.compare(QLatin1String("Prc"), Qt::CaseInsensitive) == 0) {
        TCalculateForm calc(this);
        // The result goes into the column that was clicked, and only after the calculator was
        // accepted. The line is put into edit first if needed and is left there for the user to
        // save.
        if (calc.exec() == QDialog::Accepted) {
            if (!det.IsEditing())
                det.Edit();
            det.FieldByName(field).SetAsFloat(calc.Result);
        }
    }
}

// ---------------------------------------------------------------- files

void TTmForm::AttachLocalFile()
{
    // An empty name means that the user cancelled. The file is attached to the note and not to the
    // current line, whichever line is selected.
    const QString file = PickFile();
    if (file.isEmpty())
        return;
    guarded(m_dm, [&] { m_dm.NoteFiles->AttachNoteFile(file, *m_dm.Tb_Tm2); });
    // The mark is read again from the note itself, so it shows the true state also when the file
    // was not attached.
    ShowFileIndicator();
}

void TTmForm::AttachScan()
{
    QString path;
    if (!Scan(path))
        return;
    // The scanner has put the image into a file by now, and from here it is handled just like a
    // local file.
    guarded(m_dm, [&] { m_dm.NoteFiles->AttachNoteFile(path, *m_dm.Tb_Tm2); });
    ShowFileIndicator();
}

// Only files on disk are used. If two files and a web link are dropped together, the two paths are
// passed on and the link is left out; a web link alone does nothing. onGrid tells the file code
// whether the drop was on the lines or elsewhere on the form.
void TTmForm::dropFiles(const QList<QUrl> &urls, bool onGrid)
{
    QStringList files;
    for (const QUrl &u : urls)
        if (u.isLocalFile())
            files << u.toLocalFile();
    if (files.isEmpty())
        return;
    guarded(m_dm, [&] { m_dm.NoteFiles->AttachDroppedFiles(files, *m_dm.Tb_Tm2, onGrid); });
    ShowFileIndicator();
}

void TTmForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends the drop only if the drag was accepted on entering. Dragged plain text, for
    // instance, carries no URLs and is not accepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TTmForm::dropEvent(QDropEvent *event)
{
    // Reached for drops outside the grid's viewport, since the event filter takes those on the
    // lines for itself.
    dropFiles(event->mimeData()->urls(), false);
    event->acceptProposedAction();
}

// Catches keys and mouse events before the watched controls see them. Returning true ends the
// event here; each case that is not handled must fall through to the base class at the end, or the
// control would stop reacting.
bool TTmForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NukGrid1->viewport()) {
        // DragMove is accepted as well as DragEnter. Otherwise the grid's own handling of the move
        // could refuse the drop again.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *e = static_cast<QDragMoveEvent *>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            dropFiles(e->mimeData()->urls(), true);
            e->acceptProposedAction();
            return true;
        }
    } else if (watched == NukGrid1 && event->type() == QEvent::KeyPress) {
        // Order lines come only from the pull window: typing in the order
        // column is ignored.
        auto *k = static_cast<QKeyEvent *>(event);
        TnukColumn *col = NukGrid1->SelectedColumn();
        // Only keys that produce a printable character are swallowed. Arrows, Tab and function
        // keys have no such text and still work in this column.
        if (col && col->FieldName.compare(QLatin1String("Ord"), Qt::CaseInsensitive) == 0 && !k->text().isEmpty() &&
            k->text().at(0).isPrint())
            return true;
    } else if (watched == TarEdit && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Alt+Down opens the date picker, the same as the button beside the box. Down without Alt
        // stays with the box.
        if (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier)) {
            guarded(m_dm, [&] { PickNoteDate(); });
            return true;
        }
        // The date is the header's last box: Enter goes on to the lines.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            NukGrid1->setFocus(Qt::TabFocusReason);
            return true;
        }
    } else if ((watched == RemMemo || watched == FileNameEdit) && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Enter with a modifier is let through, so Shift+Enter can still break a line in the
        // remarks.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            FocusNextControl(static_cast<QWidget *>(watched), false);
            return true;
        }
    } else if ((watched == MakorTm || watched == MakorTk) && event->type() == QEvent::MouseButtonDblClick) {
        // The box that was clicked decides which field names the document to open.
        const QString field = watched == MakorTm ? QStringLiteral("TM_Makor_Portal") : QStringLiteral("TK_Makor_Portal");
        guarded(m_dm, [&] { m_dm.NoteFiles->OpenPortalDocument(*m_dm.Tb_Tm2, field); });
        return true;
    } else if (watched == Edit1) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            guarded(m_dm, [&] { m_dm.NoteFiles->OpenNoteFile(*m_dm.Tb_Tm2); });
            return true;
        }
        // Delete on the read-only box removes the file link, so the mark is refreshed straight
        // after.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            guarded(m_dm, [&] { m_dm.NoteFiles->UnlinkNoteFile(*m_dm.Tb_Tm2); });
            ShowFileIndicator();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- base data

void TTmForm::MoveBaseData()
{
    TNukTable &note = *m_dm.Tb_Tm2;
    if (note.IsEmpty())
        return;
    // Checked before the open edit is posted and before the dialog is shown, so a billed note is
    // stopped before the user types anything.
    m_dm.Notes->CheckNoteNotBilled();
    if (note.IsEditing())
        note.Post();
    TUpdateMainInfo dialog(m_dm.Tb_Pr2, m_dm.Tb_Spk2, this);
    // The dialog starts with the note's present project, supplier and number, and gives the new
    // ones back in the same three members. They are read after the Post, so they match the saved
    // note.
    dialog.Pr = note.FieldByName(QStringLiteral("Pr")).AsString();
    dialog.Spk = int(note.FieldByName(QStringLiteral("Spk")).AsInteger());
    dialog.Num = note.FieldByName(QStringLiteral("Tm")).AsString();
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The move itself and its rules are in MoveNote. Only a true result counts as a change.
    if (m_dm.Notes->MoveNote(dialog.Pr, dialog.Spk, dialog.Num))
        m_changed = true;
}

} // namespace Dunra
