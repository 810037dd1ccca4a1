/*
 * Builds and runs the window in which one invoice is entered: header, totals, files, lines and
 * payments, most of them bound directly to the shared datasets of the data module. The constructor
 * creates the controls and wires their actions through guarded; formShow then opens the tables and
 * adapts the window to the customer, the settings and the user's rights. State changes of the two
 * data sources drive the Save and Cancel buttons. While it runs, the window is registered as
 * Invoices->View, so the invoice rules can reach it, and that pointer has to be cleared before the
 * window goes.
 */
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
#include <QFile>
#include <QCursor>
#include <QPointer>
#include <QFileDialog>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QDir>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <tuple>
#include <cmath>

namespace Dunra {

using namespace RowValues;

namespace {

// The caption may change with the interface language, so the fixed object name is what identifies
// the control. The parent owns the button.
TSpeedButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TSpeedButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A box bound to one field of the source, owned by its parent. A read-only box takes the focus by
// a click only, so Tab passes over it while its text can still be reached with the mouse.
TNukListBox *box(QWidget *parent, const char *name, TDataSource *source, const char *field, bool readOnly = false)
{
    auto *b = new TNukListBox(parent);
    b->setObjectName(QLatin1String(name));
    b->SetDataSource(source);
    b->SetDataField(QLatin1String(field));
    b->setReadOnly(readOnly);
    if (readOnly)
        b->setFocusPolicy(Qt::ClickFocus);
    return b;
}

// A total has no data source: its text must be set by code whenever the amounts change. The
// direction is fixed because Qt mirrors AlignLeft in a right-to-left widget, which would move the
// numbers to the right in the Hebrew window.
QLineEdit *totalBox(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    e->setLayoutDirection(Qt::LeftToRight);
    return e;
}

} // namespace

// Qt has already flipped the box when the click arrives, so a refused action would leave a wrong
// tick. The inner catch restores the boxes before guarded opens an error window, so the user does
// not read the error beside a false status, and rethrows so that guarded still tells a silent
// abort from a real error. After a success only the last call refreshes them.
template <typename F>
void THmForm::statusBoxClick(F &&apply)
{
    guarded(m_dm, [&] {
        try {
            apply();
        } catch (...) {
            ShowStatusControls();
            throw;
        }
    });
    // The boxes show what is stored, whatever the click did.
    ShowStatusControls();
}

// Builds the controls once and leaves what depends on the current invoice or the user's rights to
// formShow. Two choices are made here for the life of the window: the payment order button
// (customers 1200 and 2250) and the search button of the Item column
// (DispNukItemsListForHelpInHm). A change of that setting therefore shows only in a newly created
// window.
THmForm::THmForm(TDM &dm, TMainWindowServices &services, TInvoiceFormServices &formServices,
                 OrdersProgram::TSupplierItemSearch &search, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_services(services), m_formServices(formServices), m_search(search)
{
    setObjectName(QStringLiteral("HmForm"));
    setWindowTitle(LangText("Invoice", "חשבונית"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    TDataSource *ds = m_dm.DataSource(QStringLiteral("Ds_Hm2"));
    TDataSource *lines = m_dm.DataSource(QStringLiteral("Ds_HmDet2"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    // --- header: keys and dates | remarks, discount, deal | totals
    auto *top = new QHBoxLayout;
    auto *keys = new QFormLayout;
    keys->setVerticalSpacing(2);
    NukListBox1 = box(this, "NukListBox1", ds, "Pr");
    NukListBox1->LookupDataset = m_dm.Tb_Pr2;
    NukListBox1->KeyFields = QStringLiteral("Pr");
    NukListBox1->LookupKeyFields = QStringLiteral("Pr");
    NukListBox1->LookupResultField = QStringLiteral("Pr");
    NukListBox1->DisplayFields = QStringLiteral("Pr;Teur");
    NukListBox1->ReadOnlyHelpList = true;
    NukListBox2 = box(this, "NukListBox2", ds, "Spk");
    NukListBox2->LookupDataset = m_dm.Tb_Spk2;
    NukListBox2->KeyFields = QStringLiteral("Spk");
    NukListBox2->LookupKeyFields = QStringLiteral("Spk");
    NukListBox2->LookupResultField = QStringLiteral("Spk");
    NukListBox2->DisplayFields = QStringLiteral("Spk;Name;HP;SpkHH");
    // One width for each display field, in the same order: Spk 75, Name 200, HP 100 and SpkHH 100.
    // A field added to one list needs its entry in the other.
    NukListBox2->DisplayFieldsWidth = QStringLiteral("75;200;100;100");
    // The filter is here for the focus leaving the box: eventFilter then checks the supplier.
    NukListBox2->installEventFilter(this);
    PrName = box(this, "LookPr", ds, "LookPr", true);
    SpkName = box(this, "LookSpk", ds, "LookSpk", true);
    // A code box with its name, or a box with its small button.
    auto pair = [](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        // The type of the second widget decides the layout. A TSpeedButton is fixed at 28 pixels
        // and the first box takes the rest; any other widget takes the stretch itself. A null
        // second widget casts to null, so the row then holds the first box alone with stretch 0.
        const bool button = qobject_cast<TSpeedButton *>(b);
        row->addWidget(a, button ? 1 : 0);
        if (b) {
            row->addWidget(b, button ? 0 : 1);
            if (button)
                b->setFixedWidth(28);
        }
        return row;
    };
    NukListBox1->setMaximumWidth(90);
    NukListBox2->setMaximumWidth(90);
    keys->addRow(LangText("Project", "פרויקט"), pair(NukListBox1, PrName));
    keys->addRow(LangText("Supplier", "ספק"), pair(NukListBox2, SpkName));
    DBEdit1 = box(this, "DBEdit1", ds, "Hm");
    keys->addRow(LangText("Number", "מספר"), DBEdit1);
    DBEdit2 = box(this, "DBEdit2", ds, "Tar");
    DBEdit2->installEventFilter(this);
    NukListBtn3 = button(this, "NukListBtn3", QStringLiteral("..."));
    keys->addRow(LangText("Date", "תאריך"), pair(DBEdit2, NukListBtn3));
    DBEdit3 = box(this, "DBEdit3", ds, "WorkMom");
    UpDownUp = button(this, "UpDown1Up", QStringLiteral("▲"));
    UpDownDown = button(this, "UpDown1Down", QStringLiteral("▼"));
    UpDownUp->setToolTip(LangText("Next month", "חודש הבא"));
    UpDownDown->setToolTip(LangText("Previous month", "חודש קודם"));
    auto *month = pair(DBEdit3, nullptr);
    // pair gave the lone box stretch 0; with 1 it takes the free width beside the two narrow
    // arrows.
    month->setStretch(0, 1);
    for (TSpeedButton *b : {UpDownUp, UpDownDown}) {
        b->setFixedWidth(28);
        month->addWidget(b);
    }
    keys->addRow(LangText("Work month", "חודש עבודה"), month);
    DBEdit6 = box(this, "DBEdit6", ds, "TarHazmada");
    DBEdit6->installEventFilter(this);
    NukListBtn5 = button(this, "NukListBtn5", QStringLiteral("..."));
    keys->addRow(LangText("Linkage date", "תאריך הצמדה"), pair(DBEdit6, NukListBtn5));
    top->addLayout(keys, 3);

    auto *more = new QFormLayout;
    more->setVerticalSpacing(2);
    DBMemo1 = new TDBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->SetDataSource(ds);
    DBMemo1->SetDataField(QStringLiteral("Rem"));
    DBMemo1->setMaximumHeight(44);
    more->addRow(LangText("Remarks", "הערות"), DBMemo1);
    DBEdit4 = box(this, "DBEdit4", ds, "Bill", true);
    DBEdit4->setEnabled(false);
    DBEdit5 = box(this, "DBEdit5", ds, "Han");
    more->addRow(LangText("Supplier bill", "חשבון ספק"), pair(DBEdit4, nullptr));
    more->addRow(LangText("Discount", "הנחה"), DBEdit5);
    NukListBox3 = box(this, "NukListBox3", ds, "MisEiska");
    NukListBox3->LookupDataset = m_dm.Tb_Misgeret;
    // Unlike the project and supplier boxes, key and shown value differ here: the invoice's
    // MisEiska is matched to Num of Tb_Misgeret, and Teur of the row found is the result.
    NukListBox3->KeyFields = QStringLiteral("MisEiska");
    NukListBox3->LookupKeyFields = QStringLiteral("Num");
    NukListBox3->LookupResultField = QStringLiteral("Teur");
    NukListBox3->DisplayFields = QStringLiteral("Teur");
    NukListBox3->DisplayFieldsWidth = QStringLiteral("150");
    NukListBox3->BeforeDropDown = [this](TNukListBox &) {
        // The supplier's open framework deals for the project's company or
        // the project itself, and the row for none.
        TNukTable &m = *m_dm.Tb_Misgeret;
        // Queried again at each drop-down, because the project or supplier may have been changed
        // in the header since the last one. The parameters come from the current row, including
        // values not saved yet.
        m.Close();
        m.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(*m_dm.Tb_Hm2, "Spk"));
        m.ParamByName(QStringLiteral("Pr")).SetAsString(S(*m_dm.Tb_Hm2, "Pr"));
        m.Open();
    };
    more->addRow(LangText("Deal number", "מספר עסקה"), NukListBox3);
    NukListBox5 = box(this, "NukListBox5", ds, "LookSevev");
    more->addRow(LangText("Round type", "סוג סבב"), NukListBox5);
    DBEdit17 = box(this, "DBEdit17", ds, "Hakzaa");
    more->addRow(LangText("Allocation number", "מספר הקצאה"), DBEdit17);
    DBEdit9 = box(this, "DBEdit9", ds, "MamMugash");
    DBEdit10 = box(this, "DBEdit10", ds, "TotMugashWithMam");
    LabelMam = new QLabel(LangText("VAT", "מע\"מ"), this);
    LabelTotWithMam = new QLabel(LangText("Total incl. VAT", "סה\"כ כולל מע\"מ"), this);
    more->addRow(LabelTotWithMam, DBEdit10);
    more->addRow(LabelMam, DBEdit9);
    top->addLayout(more, 3);

    // Status boxes: what the approval and transfer actions set.
    auto *status = new QVBoxLayout;
    // These four boxes are bound to no field: ShowStatusControls sets them from the stored
    // invoice, and a click runs an action that may refuse. DBCheckBox3 below is different, as it
    // edits MoveToHH in the invoice row like any other bound box.
    CheckBox3 = new QCheckBox(LangText("Approved", "מאושר"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox5 = new QCheckBox(LangText("Rejected", "נדחה"), this);
    CheckBox5->setObjectName(QStringLiteral("CheckBox5"));
    CheckBox3B = new QCheckBox(LangText("Moved to accounting", "הועבר להנהח\"ש"), this);
    CheckBox3B->setObjectName(QStringLiteral("CheckBox3B"));
    CheckBox4 = new QCheckBox(LangText("Moved to payment", "הועבר לתשלום"), this);
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    DBCheckBox3 = new TDBCheckBox(LangText("Move to accounting", "העבר להנהח\"ש"), this);
    DBCheckBox3->setObjectName(QStringLiteral("DBCheckBox3"));
    DBCheckBox3->SetDataSource(ds);
    DBCheckBox3->SetDataField(QStringLiteral("MoveToHH"));
    for (QCheckBox *c : {CheckBox3, CheckBox5, CheckBox3B, CheckBox4})
        status->addWidget(c);
    // The signal is clicked and not toggled, because clicked is sent for the user's action but not
    // for setChecked. Otherwise refreshing the boxes in ShowStatusControls would start the actions
    // again.
    connect(CheckBox3, &QAbstractButton::clicked, this, [this](bool on) { statusBoxClick([&] { SetApproved(on); }); });
    connect(CheckBox5, &QAbstractButton::clicked, this, [this](bool on) { statusBoxClick([&] { SetRejected(on); }); });
    // The first argument tells the two transfers apart: false for accounting, true for payment.
    connect(CheckBox3B, &QAbstractButton::clicked, this,
            [this](bool on) { statusBoxClick([&] { TransferBoxClick(false, on); }); });
    connect(CheckBox4, &QAbstractButton::clicked, this,
            [this](bool on) { statusBoxClick([&] { TransferBoxClick(true, on); }); });
    status->addWidget(DBCheckBox3);
    status->addStretch(1);
    top->addLayout(status, 1);

    // Totals.
    auto *totals = new QGroupBox(this);
    totals->setObjectName(QStringLiteral("Panel3"));
    auto *tg = new QGridLayout(totals);
    tg->setVerticalSpacing(2);
    Edit1 = totalBox(totals, "Edit1");
    Edit2 = totalBox(totals, "Edit2");
    Edit3 = totalBox(totals, "Edit3");
    Edit4 = totalBox(totals, "Edit4");
    Edit5 = totalBox(totals, "Edit5");
    Edit6 = totalBox(totals, "Edit6");
    DBEdit8 = box(totals, "DBEdit8", ds, "AhuzMam");
    DBEdit7 = box(totals, "DBEdit7", ds, "MoedTash");
    const std::pair<QString, QWidget *> rows[] = {
        {LangText("Submitted", "סה\"כ מוגש"), Edit1},
        {LangText("Submitted VAT", "סה\"כ מע\"מ מוגש"), Edit5},
        {LangText("Submitted incl. VAT", "סה\"כ מוגש כולל מע\"מ"), Edit6},
        {LangText("Approved", "סה\"כ מאושר"), Edit2},
        {LangText("VAT", "מע\"מ"), Edit3},
        {LangText("To pay", "סה\"כ לתשלום"), Edit4},
        {LangText("VAT %", "מע\"מ %"), DBEdit8},
        {LangText("Payment date", "מועד תשלום"), DBEdit7},
    };
    // Two caption and box pairs go in each grid row. For r = 5, the amount to pay, the row is 5 /
    // 2 = 2, the caption column (5 % 2) * 2 = 2 and the box column 3. The eight pairs fill rows 0
    // to 3, and the lines below are placed at the fixed rows 4 and 5, so a ninth pair would need
    // those two moved down.
    int r = 0;
    for (const auto &[caption, w] : rows) {
        tg->addWidget(new QLabel(caption, totals), r / 2, (r % 2) * 2);
        tg->addWidget(w, r / 2, (r % 2) * 2 + 1);
        ++r;
    }
    DBEdit13 = box(totals, "DBEdit13", ds, "UserMazin", true);
    NukListBtn9 = button(totals, "NukListBtn9", QStringLiteral("H"));
    NukListBtn9->setToolTip(LangText("Totals log", "יומן שינויים"));
    auto *entered = new QHBoxLayout;
    entered->addWidget(new QLabel(LangText("Entered by", "הוזן ע\"י"), totals));
    entered->addWidget(DBEdit13, 1);
    entered->addWidget(NukListBtn9);
    tg->addLayout(entered, 4, 0, 1, 4);
    CheckBox1 = new QCheckBox(totals);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    connect(CheckBox1, &QAbstractButton::clicked, this, [this](bool on) { statusBoxClick([&] { StationBoxClick(on); }); });
    SpeedButton13 = button(totals, "SpeedButton13", LangText("Copy\ninvoice", "העתקת\nחשבונית"));
    connect(SpeedButton13, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { CopyInvoice(); }); });
    LabelNoStations = new QLabel(totals);
    LabelNoStations->setObjectName(QStringLiteral("LabelNoStations"));
    LabelNoStations->setWordWrap(true);
    LabelNoStations->setVisible(false);
    auto *totalsFoot = new QHBoxLayout;
    totalsFoot->addWidget(CheckBox1, 1);
    totalsFoot->addWidget(LabelNoStations, 1);
    totalsFoot->addWidget(SpeedButton13);
    tg->addLayout(totalsFoot, 5, 0, 1, 4);
    top->addWidget(totals, 4);
    root->addLayout(top);

    // Header buttons and the files box (the invoice files' window wires it).
    auto *headerButtons = new QHBoxLayout;
    SpeedButton1 = button(this, "SpeedButton1", LangText("New", "חדש"));
    SpeedButton4 = button(this, "SpeedButton4", LangText("Delete", "מחק"));
    SpeedButton6B = button(this, "SpeedButton6B", LangText("Save", "שמור"));
    SpeedButton5B = button(this, "SpeedButton5B", LangText("Cancel", "בטל"));
    SpeedButton11 = button(this, "SpeedButton11", LangText("Base data", "נתוני בסיס"));
    SpeedButton11->setToolTip(LangText("Update the base data of the invoice", "עדכן נתוני בסיס של חשבונית"));
    for (TSpeedButton *b : {SpeedButton1, SpeedButton4, SpeedButton6B, SpeedButton5B, SpeedButton11})
        headerButtons->addWidget(b);
    headerButtons->addStretch(1);
    Panel13 = new QGroupBox(LangText("Files", "קבצים"), this);
    Panel13->setObjectName(QStringLiteral("Panel13"));
    auto *files = new QHBoxLayout(Panel13);
    files->setContentsMargins(4, 0, 4, 0);
    Edit7 = new QLineEdit(Panel13);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    Edit7->setReadOnly(true);
    Edit7->setMaximumWidth(50);
    Edit7->setAlignment(Qt::AlignCenter);
    // The box is read-only, so its keys are free for the filter: a double-click opens the invoice
    // file and Delete unlinks it.
    Edit7->installEventFilter(this);
    NukListBtn10 = button(Panel13, "NukListBtn10", QStringLiteral("..."));
    GetFilePopupMenu = new QMenu(this);
    GetFilePopupMenu->setObjectName(QStringLiteral("GetFilePopupMenu"));
    N188 = GetFilePopupMenu->addAction(LangText("Local file", "קובץ מקומי"));
    N188->setObjectName(QStringLiteral("N188"));
    N189 = GetFilePopupMenu->addAction(LangText("Camera/scanner", "מצלמה/סורק"));
    N189->setObjectName(QStringLiteral("N189"));
    files->addWidget(new QLabel(LangText("Invoice file", "קובץ חשבונית"), Panel13));
    files->addWidget(Edit7);
    files->addWidget(NukListBtn10);
    // The two linked documents, chosen inside the documents folder; a
    // double-click opens one.
    const auto documentBox = [&](const char *name, const char *buttonName, const QString &caption) {
        auto *edit = new QLineEdit(Panel13);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setMinimumWidth(90);
        edit->setToolTip(caption);
        edit->installEventFilter(this);
        auto *pick = button(Panel13, buttonName, QStringLiteral("..."));
        pick->setToolTip(caption);
        files->addWidget(new QLabel(caption, Panel13));
        files->addWidget(edit, 1);
        files->addWidget(pick);
        return std::pair{edit, pick};
    };
    // std::tie puts the box and its button into the members. eventFilter recognises the two boxes
    // by comparing these pointers, so a further document box needs a member and a test there
    // before a double-click opens anything.
    std::tie(DBEdit12, NukListBtn8) = documentBox("DBEdit12", "NukListBtn8", LangText("Linked file", "קובץ מקושר"));
    std::tie(DBEdit16, NukListBtn11) =
        documentBox("DBEdit16", "NukListBtn11", LangText("Additional linked file", "קובץ מקושר נוסף"));
    // The additional files: a description typed in the grid, the file
    // chosen with the file column's button; a double-click opens it.
    NukGrid2 = new TNukGrid(Panel13);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Hm_Files")));
    NukGrid2->AddColumn(QStringLiteral("Teur"), LangText("Additional files", "קבצים נוספים"), 140);
    NukGrid2->AddColumn(QStringLiteral("FileName"), LangText("File", "קובץ"), 90).ButtonStyle =
        TColumnButtonStyle::cbsEllipsis;
    NukGrid2->ApplyColumns();
    NukGrid2->setFixedHeight(64);
    NukGrid2->setMinimumWidth(250);
    files->addWidget(NukGrid2, 2);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem1 = PopupMenu2->addAction(LangText("Local file", "קובץ מקומי"));
    MenuItem2 = PopupMenu2->addAction(LangText("Camera/scanner", "מצלמה/סורק"));
    // The export coding and the contractor charges (customers 1140, 1750
    // and 1310 only).
    Panel2 = new QGroupBox(LangText("Control data", "נתוני בקרה"), this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *coding = new QHBoxLayout(Panel2);
    coding->setContentsMargins(4, 0, 4, 0);
    // In spite of its name this is a plain line edit without a data source, so its text has to be
    // set by code.
    DBEdit11 = new QLineEdit(Panel2);
    DBEdit11->setObjectName(QStringLiteral("DBEdit11"));
    DBEdit11->setReadOnly(true);
    DBEdit11->setFocusPolicy(Qt::ClickFocus);
    DBEdit11->setAlignment(Qt::AlignCenter);
    DBEdit11->setMaximumWidth(70);
    NukListBtn7 = button(Panel2, "NukListBtn7", QStringLiteral("..."));
    NukListBtn7->setFixedWidth(28);
    SpeedButton15 = button(Panel2, "SpeedButton15", LangText("Contractor\ncharges", "חיוב\nקבלנים"));
    coding->addWidget(DBEdit11);
    coding->addWidget(NukListBtn7);
    coding->addWidget(SpeedButton15);
    // Hidden until formShow has asked UsesExportCoding, which decides at each showing.
    Panel2->setVisible(false);
    headerButtons->addWidget(Panel2);
    headerButtons->addWidget(Panel13);
    root->addLayout(headerButtons);

    // --- lines
    Panel4 = new QGroupBox(LangText("Invoice data", "נתוני חשבונית"), this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *linesLayout = new QVBoxLayout(Panel4);
    linesLayout->setContentsMargins(4, 4, 4, 4);
    auto *lineButtons = new QHBoxLayout;
    SpeedButton2 = button(Panel4, "SpeedButton2", LangText("New", "חדש"));
    SpeedButton7 = button(Panel4, "SpeedButton7", LangText("Update", "עדכן"));
    SpeedButton8 = button(Panel4, "SpeedButton8", LangText("Delete", "מחק"));
    SpeedButton10 = button(Panel4, "SpeedButton10", LangText("Pull\nnotes", "משוך\nת. משלוח"));
    SpeedButton6 = button(Panel4, "SpeedButton6", LangText("Save", "שמור"));
    SpeedButton5 = button(Panel4, "SpeedButton5", LangText("Cancel", "בטל"));
    SpeedButton16 = button(Panel4, "SpeedButton16", LangText("Orders", "הזמנות"));
    SpeedButton12 = button(Panel4, "SpeedButton12", LangText("Show note", "הצג ת.מ"));
    SpeedButton14 = button(Panel4, "SpeedButton14", LangText("Replace resource", "החלפת משאב"));
    connect(SpeedButton12, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ShowLineNote(); }); });
    connect(SpeedButton14, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ReplaceLineResource(); }); });
    for (TSpeedButton *b : {SpeedButton2, SpeedButton7, SpeedButton8, SpeedButton10, SpeedButton6, SpeedButton5,
                            SpeedButton16, SpeedButton12, SpeedButton14})
        lineButtons->addWidget(b);
    lineButtons->addStretch(1);
    linesLayout->addLayout(lineButtons);
    NukGrid1 = new TNukGrid(Panel4);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(lines);
    struct Col {
        const char *field, *en, *he;
        int width;
        bool readOnly;
    };
    // The field names are also lookup keys: formShow and ShowPriceBeforeDiscount find
    // PrcMugashBeforeHan through column(), and ShowDealColumn finds MisEiska. They use the index
    // at once, so both columns must stay in this table; their position is free.
    const Col cols[] = {
        {"Ln", "Line", "שורה", 35, true},
        {"TmDisp", "Delivery note", "ת. משלוח", 80, false},
        {"Item", "Item", "פריט", 70, false},
        {"Teur", "Description", "תאור", 180, false},
        {"TeurYm", "Unit", "יח'", 40, false},
        {"KamMugash", "Submitted qty", "כמות מוגשת", 70, false},
        {"PrcMugash", "Submitted price", "מחיר מוגש", 70, false},
        {"PrcMugashBeforeHan", "Price before discount", "מחיר לפני הנחה", 70, true},
        {"ShkMugash", "Submitted amount", "סה\"כ מוגש", 80, true},
        {"Kam", "Note qty", "כמות ת.מ", 60, true},
        {"KamMeushar", "Approved qty", "כמות מאושרת", 70, false},
        {"PrcMeushar", "Approved price", "מחיר מאושר", 70, false},
        {"ShkMeushar", "Approved amount", "סה\"כ מאושר", 80, true},
        {"Kizuz", "Deduction", "קיזוז", 60, true},
        {"Mash", "Resource", "משאב", 55, false},
        {"LookMash", "Resource name", "תאור משאב", 110, true},
        {"Fac", "Factor", "מקדם", 45, false},
        {"MisEiska", "Deal", "עסקה", 60, false},
        {"FailedStatus", "Exceptions", "חריגים", 90, true},
        {"Rem", "Remarks", "הערות", 120, false},
    };
    for (const Col &c : cols) {
        TnukColumn &col = NukGrid1->AddColumn(QLatin1String(c.field), LangText(c.en, c.he), c.width);
        col.ReadOnly = c.readOnly;
        // The item by the supplier-item search (the pick list of the main
        // items takes over under DispNukItemsListForHelpInHm).
        if (QLatin1String(c.field) == QLatin1String("Item")
            && !GetSetupValue(m_dm.DB, QStringLiteral("DispNukItemsListForHelpInHm")).toBool())
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    }
    NukGrid1->ApplyColumns();
    linesLayout->addWidget(NukGrid1, 1);
    root->addWidget(Panel4, 1);
    makeLinesMenu();

    // --- receipts (the payments toggle)
    PaymentsPanel = new QGroupBox(LangText("Payments", "תשלומים"), this);
    PaymentsPanel->setObjectName(QStringLiteral("PaymentsPanel"));
    auto *payments = new QVBoxLayout(PaymentsPanel);
    payments->setContentsMargins(4, 4, 4, 4);
    NukGrid4 = new TNukGrid(PaymentsPanel);
    NukGrid4->setObjectName(QStringLiteral("NukGrid4"));
    NukGrid4->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Hm_Hitkabel")));
    const Col payCols[] = {
        {"TashNum", "Reference", "אסמכתא", 90, false}, {"TarKabala", "Received", "תאריך קבלה", 90, false},
        {"TarPiraon", "Due", "תאריך פרעון", 90, false}, {"Total", "Amount", "סכום", 90, false},
        {"Sug", "Kind", "סוג", 80, false},           {"Rem", "Remarks", "הערות", 200, false},
    };
    // The readOnly flag is not copied to these columns, as it is false in each row of the table.
    // Setting it there alone would have no effect on the payments grid.
    for (const Col &c : payCols)
        NukGrid4->AddColumn(QLatin1String(c.field), LangText(c.en, c.he), c.width);
    NukGrid4->ApplyColumns();
    NukGrid4->setMaximumHeight(140);
    payments->addWidget(NukGrid4);
    PaymentsPanel->setVisible(false);
    root->addWidget(PaymentsPanel);

    // --- bottom
    Label19 = new QLabel(LangText("** The invoice was moved to accounting **", "** החשבונית הועברה להנהח\"ש **"), this);
    Label19->setObjectName(QStringLiteral("Label19"));
    Label19->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Label19->setAlignment(Qt::AlignCenter);
    Label19->setVisible(false);
    root->addWidget(Label19);
    auto *bottom = new QHBoxLayout;
    SpeedButton3 = button(this, "SpeedButton3", LangText("Close", "סגור"));
    SpeedButton9 = button(this, "SpeedButton9", LangText("Print", "הדפס"));
    SpeedButton17 = button(this, "SpeedButton17", LangText("Payment\norder", "הוראת\nתשלום"));
    SpeedButton18 = button(this, "SpeedButton18", LangText("Approve\nexception", "אישור\nחריג"));
    SpeedButton19 = button(this, "SpeedButton19", LangText("Payments", "תשלומים"));
    // A checkable button has its new state by the time clicked arrives, so isChecked tells the
    // panel whether to show. formShow passes the same state again, which keeps the user's choice
    // when the window is shown another time.
    SpeedButton19->setCheckable(true);
    SpeedButton17->setVisible(IsCustomer1200Or2250(m_dm.DB));
    CheckBox2 = new QCheckBox(LangText("Quantity summary in print", "סיכום כמויות בהדפסה"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox6 = new QCheckBox(LangText("Payments in print", "פירוט תשלומים בהדפסה"), this);
    CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
    DBCheckBox1 = new TDBCheckBox(LangText("Deal invoice", "חשבון עסקה"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->SetDataSource(ds);
    DBCheckBox1->SetDataField(QStringLiteral("HeshEiska"));
    DBCheckBox2 = new TDBCheckBox(LangText("Prepayment", "תשלום מראש"), this);
    DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
    DBCheckBox2->SetDataSource(ds);
    DBCheckBox2->SetDataField(QStringLiteral("TashlumMerosh"));
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton9, SpeedButton17, SpeedButton18, SpeedButton19,
                                                      CheckBox2, CheckBox6, DBCheckBox1, DBCheckBox2})
        bottom->addWidget(w);
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton3);
    root->addLayout(bottom);

    // --- actions
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { NewInvoice(); }); });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { DeleteInvoice(); }); });
    // The Save buttons of the header and of the lines run the same SaveAll, and the two Cancel
    // buttons below share CancelAll, so the user need not know which part holds the pending
    // change.
    for (TSpeedButton *b : {SpeedButton6B, SpeedButton6})
        connect(b, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { SaveAll(); }); });
    for (TSpeedButton *b : {SpeedButton5B, SpeedButton5})
        connect(b, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { CancelAll(); }); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, [this] { close(); });
    connect(SpeedButton11, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ChangeBaseData(); }); });
    connect(SpeedButton19, &QAbstractButton::clicked, this,
            [this] { guarded(m_dm, [&] { ShowPaymentsPanel(SpeedButton19->isChecked()); }); });
    connect(NukListBtn3, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { pickDate("Tar", NukListBtn3); }); });
    connect(NukListBtn5, &QAbstractButton::clicked, this,
            [this] { guarded(m_dm, [&] { pickDate("TarHazmada", NukListBtn5); }); });
    connect(UpDownUp, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { StepWorkMonth(true); }); });
    connect(UpDownDown, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { StepWorkMonth(false); }); });
    connect(SpeedButton9, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { PrintInvoice(); }); });
    connect(SpeedButton17, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] { m_services.PrintPaymentOrder(m_dm); });
    });
    connect(NukListBtn10, &QAbstractButton::clicked, this, [this] { GetFilePopupMenu->popup(QCursor::pos()); });
    connect(NukListBtn8, &QAbstractButton::clicked, this,
            [this] { guarded(m_dm, [&] { PickLinkedDocument(QStringLiteral("FileName")); }); });
    connect(NukListBtn11, &QAbstractButton::clicked, this,
            [this] { guarded(m_dm, [&] { PickLinkedDocument(QStringLiteral("FileNameNosaf")); }); });
    NukGrid2->OnEditButtonClick = [this](TNukGrid &) { PopupMenu2->popup(QCursor::pos()); };
    NukGrid2->OnDblClick = [this](TNukGrid &) { guarded(m_dm, [&] { OpenAdditionalFile(); }); };
    connect(MenuItem1, &QAction::triggered, this, [this] {
        guarded(m_dm, [&] {
            // A hook that is not set and a cancelled dialog both give an empty name, and then
            // nothing is attached.
            const QString file = ChooseInvoiceFile ? ChooseInvoiceFile() : QString();
            if (!file.isEmpty())
                AttachAdditionalFile(file);
        });
    });
    connect(MenuItem2, &QAction::triggered, this, [this] {
        guarded(m_dm, [&] {
            // The time down to the millisecond goes into the name, so scans made one after the
            // other do not overwrite each other in the temporary folder.
            const QString file = QDir::temp().filePath(
                QStringLiteral("sc_%1.jpg").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"))));
            if (ScanToFile && ScanToFile(file)) {
                // The scan is removed right after this call, so AttachAdditionalFile must have
                // finished with the temporary file by the time it returns.
                AttachAdditionalFile(file);
                QFile::remove(file);
            }
        });
    });
    // The dialog starts in the folder of the DocDir setting, read at each use, so a changed
    // setting counts at once. Cancelling returns an empty name.
    ChooseDocument = [this] {
        const QString folder = GetSetupValue(m_dm.DB, QStringLiteral("DocDir")).toString().trimmed();
        return QFileDialog::getOpenFileName(this, LangText("Linked file", "קובץ מקושר"), folder);
    };
    connect(N188, &QAction::triggered, this, [this] { guarded(m_dm, [&] { AttachFileFromDialog(); }); });
    connect(N189, &QAction::triggered, this, [this] { guarded(m_dm, [&] { AttachScannedFile(); }); });
    connect(NukListBtn7, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ShowExportCoding(); }); });
    connect(SpeedButton15, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ShowContractorCharges(); }); });
    ChooseInvoiceFile = [this] {
        return QFileDialog::getOpenFileName(this, LangText("Invoice file", "קובץ חשבונית"));
    };
    // True only when the scan window was accepted. The additional files' menu uses the result to
    // decide whether there is a file to attach and remove.
    ScanToFile = [this](const QString &file) {
        TScanForm scan(this);
        return scan.Execute(file) == QDialog::Accepted;
    };
    setAcceptDrops(true);
    {
        // The export row follows every save of the invoice and of its lines
        // while the window shows; the window may go before the datasets.
        QPointer<THmForm> self(this);
        for (TDataSet::Event *e : {&m_dm.Tb_Hm2->AfterPost, &m_dm.Tb_HmDet2->AfterPost, &m_dm.Tb_HmDet2->AfterDelete}) {
            // A copy is needed, because the event itself is replaced in the next statement: a
            // reference would make the new handler call itself without end. The earlier handler
            // runs first, so the work already attached to the save is done before the export
            // follows. Assigning the event without calling it would silently switch that work off.
            TDataSet::Event before = *e;
            *e = [self, before](TDataSet &ds) {
                if (before)
                    before(ds);
                if (self)
                    self->afterSaveForExport();
            };
        }
    }
    connect(NukListBtn9, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ShowChangeLog(); }); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            m_dm.Tb_HmDet2->Insert();
            NukGrid1->setFocus();
        });
    });
    // With no lines, Update only moves the focus to the grid, and Delete below makes the same
    // test. The focus goes back to the grid after each of these buttons so that typing continues
    // there; an action that throws leaves it where it was.
    connect(SpeedButton7, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            if (!m_dm.Tb_HmDet2->IsEmpty())
                m_dm.Tb_HmDet2->Edit();
            NukGrid1->setFocus();
        });
    });
    connect(SpeedButton8, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            if (!m_dm.Tb_HmDet2->IsEmpty())
                m_dm.Tb_HmDet2->Delete();
            NukGrid1->setFocus();
        });
    });
    // An edit can start from a box, the grid or code, so the buttons follow the state of the data
    // sources and not the clicks.
    connect(ds, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    connect(lines, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    // The three hooks hold the default way to run each dialog: modal, with true only when it was
    // accepted. As they are functions, the dialog can be answered without a window by assigning
    // another one.
    ShowUpdateMainInfo = [](TUpdateMainInfo &dialog) { return dialog.exec() == QDialog::Accepted; };
    ShowCopyTm = [](TCopyTm &dialog) { return dialog.Execute() == QDialog::Accepted; };
    ShowCopyOrder = [](TCopyOrder &dialog) { return dialog.Execute() == QDialog::Accepted; };
    connect(SpeedButton16, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            PullOrderLines();
            NukGrid1->setFocus();
        });
    });
    // The grid reports the button of whichever column is selected, and that may be none, so the
    // column is tested first. Only Item opens the supplier-item search; a further column with a
    // button needs its own branch here.
    NukGrid1->OnEditButtonClick = [this](TNukGrid &g) {
        guarded(m_dm, [&] {
            if (TnukColumn *col = g.SelectedColumn();
                col && col->FieldName.compare(QLatin1String("Item"), Qt::CaseInsensitive) == 0)
                PickSupplierItem();
        });
    };
    connect(SpeedButton10, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            PullDeliveryNoteLines();
            NukGrid1->setFocus();
        });
    });

    // Enter moves on in the plain boxes (the pick boxes and grids take it
    // themselves).
    for (QWidget *w : std::initializer_list<QWidget *>{DBEdit1, DBEdit2, DBEdit3, DBEdit5, DBEdit6, DBEdit9, DBEdit10,
                                                      DBEdit17})
        w->installEventFilter(this);
    connect(SpeedButton18, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ApproveExceptionalLine(); }); });
    ApplyGridStyleToForm(this);
    // Sets the first state of Save and Cancel, since the signals connected above report only later
    // changes.
    updateButtons();
}

// Asks anew at each call, so formShow works with the rights as they are at that moment. A NukError
// counts as no right, which hides or disables the control concerned; exceptions of other kinds
// pass on to the caller.
bool THmForm::right(const char *name) const
{
    // A right whose column this database lacks is not granted: the window
    // opens all the same.
    try {
        return m_dm.Ui().HasRight(m_dm.DB, QLatin1String(name));
    } catch (const NukError &) {
        return false;
    }
}

THmForm::~THmForm()
{
    // Cleared only when it still points here: another invoice window may have registered itself
    // since, and its pointer must stay. Without this the invoice rules would be left with a
    // pointer to a destroyed window.
    if (m_dm.Invoices->View == this)
        m_dm.Invoices->View = nullptr;
}

// The index of the lines grid's column showing the field, compared without regard to case, or -1
// when there is none.
int THmForm::column(const QString &field) const
{
    for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
        if (NukGrid1->Columns(i).FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Runs the window modally and returns whether something was changed, not the dialog's own result
// code. The flag is cleared first, so an earlier run of the same window does not count. The view
// is registered before exec, since the rules may need the window as soon as it shows, and is
// withdrawn once it has closed.
bool THmForm::Execute()
{
    m_changed = false;
    m_dm.Invoices->View = this;
    if (QWidget *owner = parentWidget())
        setGeometry(owner->geometry());
    exec();
    m_dm.Invoices->View = nullptr;
    return m_changed;
}

// Qt also sends this event when a minimised window is restored, so formShow can run more than once
// in one Execute and must stay repeatable. It is guarded because an exception must not leave an
// event handler.
void THmForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded(m_dm, [&] { formShow(); });
}

// Brings the window in line with the current invoice, and the order matters: the invoice table is
// opened first, then the status, the lines and the totals are shown. Everything that may differ
// from the last showing is set both ways, on and off, because the same window can be shown again
// for another invoice.
void THmForm::formShow()
{
    // Execute has set this already; it is repeated for a window that is shown by other means.
    m_dm.Invoices->View = this;
    CheckBox2->setChecked(false);
    // Projects and suppliers added since the program started can be chosen.
    m_dm.ReadNameListsAgain();
    if (!m_dm.Tb_Hm2->Active())
        m_dm.Tb_Hm2->Open();
    // Stations an administrator defined since the program started count.
    m_dm.Invoices->SetupApprovalStations();
    // Follows the opening of Tb_Hm2 and the setup of the stations, so the boxes are set from the
    // current invoice and the current stations.
    ShowStatusControls();
    // A table that is already open is left alone, so it keeps its current row and any edit in
    // progress. Both are open before the totals and the file indicator are shown.
    for (TNukTable *t : {m_dm.Tb_HmDet2, m_dm.Tb_Hm_Files})
        if (!t->Active())
            t->Open();
    ShowTotals();
    const bool c1000 = IsCustomer1000Or1070(m_dm.DB);
    // The typed totals only where the settings ask for them.
    const bool withMam = GetSetupValue(m_dm.DB, QStringLiteral("EnterTotMugashWithMam")).toBool();
    const bool mam = GetSetupValue(m_dm.DB, QStringLiteral("EnterMamMugash")).toBool();
    // Each box is shown or hidden together with its label, as a form layout row consists of two
    // separate widgets.
    DBEdit10->setVisible(withMam);
    LabelTotWithMam->setVisible(withMam);
    DBEdit9->setVisible(mam);
    LabelMam->setVisible(mam);
    SpeedButton18->setEnabled(right("DunraEishurHm"));
    const int before = column(QStringLiteral("PrcMugashBeforeHan"));
    // The price before discount is shown only when the invoice has a discount: Han 0 hides the
    // column, Han 5 shows it. While the window is open, ShowPriceBeforeDiscount changes it.
    NukGrid1->Columns(before).Visible = D(*m_dm.Tb_Hm2, "Han") != 0;
    NukGrid1->ApplyColumns();
    const bool replace = right("ChangeMashInHmWasMovedToHH");
    // Seeing and using the button are separate. At customers 1000 and 1070 a user without the
    // right sees it disabled; elsewhere such a user does not see it. With the right it is visible
    // and enabled at any customer.
    SpeedButton14->setVisible(c1000 || replace);
    SpeedButton14->setEnabled(replace);
    // Remembers whether the invoice was already being inserted or edited when the window came up.
    // Later in the showing this can no longer be read from the state.
    m_openedForChange = m_dm.Tb_Hm2->State() != TDataSetState::dsBrowse;
    ShowMoveToHHBox();
    Panel2->setVisible(m_formServices.UsesExportCoding(m_dm));
    ShowFileIndicator();
    ShowCodingStatus();
    m_dm.Invoices->UpdateInvoiceKeyControls();
    const QString pr = S(*m_dm.Tb_Hm2, "Pr"), hm = S(*m_dm.Tb_Hm2, "Hm");
    const int spk = I(*m_dm.Tb_Hm2, "Spk");
    // The portal-only test comes first, so its title wins when both tests hold. The last branch
    // sets the plain title again, as the one from an earlier invoice would otherwise stay.
    if (m_dm.Invoices->IsPortalOnlyInvoice(pr, spk, hm))
        Panel4->setTitle(LangText("Invoice data (Chen route only)", "נתוני חשבונית (מסלול חן בלבד)"));
    else if (m_dm.Invoices->IsPortalInvoice(pr, spk, hm))
        Panel4->setTitle(LangText("Invoice data (portal)", "נתוני חשבונית (פורטל)"));
    else
        Panel4->setTitle(LangText("Invoice data", "נתוני חשבונית"));
    ShowPaymentsPanel(SpeedButton19->isChecked());
    updateButtons();
    // A new invoice starts at the project, the first of its keys; for an existing one the work is
    // usually in the lines.
    if (m_dm.Tb_Hm2->State() == TDataSetState::dsInsert)
        NukListBox1->setFocus();
    else
        NukGrid1->setFocus();
}

// Each pair of buttons follows its own dataset, so the pair of the lines can be enabled while the
// header's is not. Both datasets are read at each call, whichever of them changed.
void THmForm::updateButtons()
{
    const bool headerEditing = m_dm.Tb_Hm2->IsEditing();
    const bool lineEditing = m_dm.Tb_HmDet2->IsEditing();
    SpeedButton6B->setEnabled(headerEditing);
    SpeedButton5B->setEnabled(headerEditing);
    SpeedButton6->setEnabled(lineEditing);
    SpeedButton5->setEnabled(lineEditing);
}

// ---------------------------------------------------------------- view

void THmForm::CloseForInvoiceGone()
{
    // Leaves at once when the window is hidden or this closing is already under way: hiding the
    // window can run code that comes back here.
    if (m_closingGone || !isVisible())
        return;
    m_closingGone = true;
    // Naming the base class skips any done of this class, so the window closes without further
    // questions about an invoice that no longer exists. The result still tells whether something
    // was changed before.
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    m_closingGone = false;
}

void THmForm::FocusNumber()
{
    DBEdit1->setFocus();
}

// Opens or locks the fields that identify the invoice: project, supplier, number and linkage date.
// The button of the linkage date is switched too, since its date picker would otherwise still
// change the locked field. The invoice date is not among them. The base data button has its own
// flag and need not be the opposite of the first.
void THmForm::SetKeyControls(bool keysOpen, bool baseDataButton)
{
    for (TNukListBox *b : {NukListBox1, NukListBox2, DBEdit1, DBEdit6})
        b->setEnabled(keysOpen);
    NukListBtn5->setEnabled(keysOpen);
    SpeedButton11->setEnabled(baseDataButton);
}

void THmForm::ShowPriceBeforeDiscount(bool show)
{
    NukGrid1->Columns(column(QStringLiteral("PrcMugashBeforeHan"))).Visible = show;
    NukGrid1->ApplyColumns();
}

// formShow does not set this column itself, so what was chosen here holds until the next call;
// until the first one the column stays as the constructor made it.
void THmForm::ShowDealColumn(bool show)
{
    NukGrid1->Columns(column(QStringLiteral("MisEiska"))).Visible = show;
    NukGrid1->ApplyColumns();
}

// Handles the mouse and keys of the boxes that asked for it in the constructor. True means the
// event is used up and the box never sees it; everything else ends in the base class. The actions
// are guarded one by one, and the event counts as used even when the action was refused.
bool THmForm::eventFilter(QObject *watched, QEvent *event)
{
    // The shown text is itself the path to open. The cast holds because both boxes are created as
    // line edits.
    if ((watched == DBEdit12 || watched == DBEdit16) && event->type() == QEvent::MouseButtonDblClick) {
        guarded(m_dm, [&] {
            const QString path = static_cast<QLineEdit *>(watched)->text();
            if (path.isEmpty())
                m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
            else
                m_formServices.OpenFile(m_dm, path);
        });
        return true;
    }
    if (watched == Edit7) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            guarded(m_dm, [&] {
                // The box does not show the file's name, so the test reads FileName2 of the
                // invoice; null and empty both mean that no file is linked.
                if (IsNull(*m_dm.Tb_Hm2, "FileName2") || S(*m_dm.Tb_Hm2, "FileName2").isEmpty())
                    m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
                else
                    m_formServices.OpenInvoiceFile(m_dm);
            });
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            guarded(m_dm, [&] {
                if (!S(*m_dm.Tb_Hm2, "FileName2").isEmpty())
                    m_formServices.UnlinkInvoiceFile(m_dm);
                // Refreshed even when there was nothing to unlink, so the box agrees with the row.
                // If the unlinking throws, this step is skipped and the box stays as it was.
                ShowFileIndicator();
            });
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Alt+Down opens the same date picker as the button beside the box. A locked linkage date
        // cannot be changed this way, because a disabled box gets no key events.
        if ((watched == DBEdit2 || watched == DBEdit6) && key->key() == Qt::Key_Down &&
            (key->modifiers() & Qt::AltModifier)) {
            guarded(m_dm, [&] {
                if (watched == DBEdit2)
                    pickDate("Tar", NukListBtn3);
                else
                    pickDate("TarHazmada", NukListBtn5);
            });
            return true;
        }
        // Enter without modifiers goes on to the next control. The supplier box is left out
        // because its filter serves only the check below, and a box in lookup mode needs Enter to
        // choose. Using the key up also keeps it from QDialog, which would press the default
        // button.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
            watched != NukListBox2 && qobject_cast<TNukListBox *>(watched) &&
            !qobject_cast<TNukListBox *>(watched)->LookupMode()) {
            focusNextChild();
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && watched == NukListBox2) {
        // The supplier is checked when the box is left; a refusal brings the
        // focus back.
        TDataSet &hm = *m_dm.Tb_Hm2;
        // Checked only while the invoice is being edited and a supplier is filled in, so leaving
        // the box while browsing, or leaving it empty, causes no message.
        if (hm.Active() && hm.IsEditing() && !IsNull(hm, "Spk")) {
            bool ok = true;
            try {
                m_dm.Invoices->Tb_Hm2SpkValidate(F(hm, "Spk"));
            } catch (const NukAbort &) {
                // A NukAbort has shown its message already; other errors are shown here. Either
                // way the supplier counts as refused.
                ok = false;
            } catch (const std::exception &e) {
                ok = false;
                m_dm.Ui().ShowError(e);
            }
            // The focus is still on its way to another control during this event, so setting it
            // here would be undone. The queued call runs after the move is complete, and Qt drops
            // it if the box is destroyed first. The event itself still goes to the base class
            // below.
            if (!ok)
                QMetaObject::invokeMethod(NukListBox2, [this] { NukListBox2->setFocus(); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Dunra
