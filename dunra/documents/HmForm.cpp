#include "HmForm.h"
#include "GuardedAction.h"

#include "CopyOrder.h"
#include "CopyTm.h"
#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceLineRules.h"
#include "InvoiceFormServices.h"
#include "InvoicePrintHook.h"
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
#include <QStandardPaths>
#include <QCursor>
#include <QUrl>
#include <QPointer>
#include <QMimeData>
#include <QFileDialog>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QDir>
#include <QCloseEvent>
#include <QFileInfo>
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

std::function<void(TDM &)> THmForm::PrintPaymentOrder;

namespace {

TSpeedButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TSpeedButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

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

QString waits()
{
    return LangText("Not available in this version", "לא זמין בגרסה זו");
}

void waiting(QWidget *w)
{
    w->setEnabled(false);
    w->setToolTip(waits());
}

QString money(double v)
{
    return FormatNumberRtl(2, v);
}

} // namespace

THmForm::THmForm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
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
    NukListBox2->DisplayFieldsWidth = QStringLiteral("75;200;100;100");
    NukListBox2->installEventFilter(this);
    PrName = box(this, "LookPr", ds, "LookPr", true);
    SpkName = box(this, "LookSpk", ds, "LookSpk", true);
    // A code box with its name, or a box with its small button.
    auto pair = [](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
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
    NukListBox3->KeyFields = QStringLiteral("MisEiska");
    NukListBox3->LookupKeyFields = QStringLiteral("Num");
    NukListBox3->LookupResultField = QStringLiteral("Teur");
    NukListBox3->DisplayFields = QStringLiteral("Teur");
    NukListBox3->DisplayFieldsWidth = QStringLiteral("150");
    NukListBox3->BeforeDropDown = [this](TNukListBox &) {
        // The supplier's open framework deals for the project's company or
        // the project itself, and the row for none.
        TNukTable &m = *m_dm.Tb_Misgeret;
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
    connect(CheckBox3, &QAbstractButton::clicked, this, [this](bool on) { statusBoxClick([&] { SetApproved(on); }); });
    connect(CheckBox5, &QAbstractButton::clicked, this, [this](bool on) { statusBoxClick([&] { SetRejected(on); }); });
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
    Edit7->installEventFilter(this);
    NukListBtn10 = button(Panel13, "NukListBtn10", QStringLiteral("..."));
    GetFilePopupMenu = new QMenu(this);
    GetFilePopupMenu->setObjectName(QStringLiteral("GetFilePopupMenu"));
    N188 = GetFilePopupMenu->addAction(LangText("Local file", "קובץ מקומי"));
    N188->setObjectName(QStringLiteral("N188"));
    N189 = GetFilePopupMenu->addAction(LangText("Camera/scanner", "מצלמה/סורק"));
    N189->setObjectName(QStringLiteral("N189"));
    if (!InvoiceFormServices)
        waiting(NukListBtn10);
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
    if (!InvoiceFormServices)
        for (QWidget *w : {static_cast<QWidget *>(NukListBtn8), static_cast<QWidget *>(NukListBtn11),
                           static_cast<QWidget *>(NukGrid2)})
            w->setEnabled(false);
    // The export coding and the contractor charges (customers 1140, 1750
    // and 1310 only).
    Panel2 = new QGroupBox(LangText("Control data", "נתוני בקרה"), this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *coding = new QHBoxLayout(Panel2);
    coding->setContentsMargins(4, 0, 4, 0);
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
        if (QLatin1String(c.field) == QLatin1String("Item") && OrdersProgram::SupplierItemSearch()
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
    SpeedButton19->setCheckable(true);
    // The printout and the payment order come from the interfaces library.
    if (!PrintPaymentOrder)
        waiting(SpeedButton17);
    if (!InvoicePrintAvailable())
        waiting(SpeedButton9);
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
        guarded(m_dm, [&] {
            if (PrintPaymentOrder)
                PrintPaymentOrder(m_dm);
        });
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
            const QString file = ChooseInvoiceFile ? ChooseInvoiceFile() : QString();
            if (!file.isEmpty())
                AttachAdditionalFile(file);
        });
    });
    connect(MenuItem2, &QAction::triggered, this, [this] {
        guarded(m_dm, [&] {
            const QString file = QDir::temp().filePath(
                QStringLiteral("sc_%1.jpg").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"))));
            if (ScanToFile && ScanToFile(file)) {
                AttachAdditionalFile(file);
                QFile::remove(file);
            }
        });
    });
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
    ScanToFile = [this](const QString &file) {
        TScanForm scan(this);
        return scan.Execute(file) == QDialog::Accepted;
    };
    if (InvoiceFormServices) {
        setAcceptDrops(true);
        ChangeInvoiceKey = [this](const QString &newPr, const QString &oldPr, int newSpk, int oldSpk,
                                  const QString &newHm, const QString &oldHm) {
            KeyChangeFiles = InvoiceFormServices->ChangeInvoiceKey(m_dm, oldPr, oldSpk, oldHm, newPr, newSpk, newHm,
                                                                   S(*m_dm.Tb_Hm2, "FileName2"));
        };
    }
    {
        // The export row follows every save of the invoice and of its lines
        // while the window shows; the window may go before the datasets.
        QPointer<THmForm> self(this);
        for (TDataSet::Event *e : {&m_dm.Tb_Hm2->AfterPost, &m_dm.Tb_HmDet2->AfterPost, &m_dm.Tb_HmDet2->AfterDelete}) {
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
    connect(ds, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    connect(lines, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    ShowUpdateMainInfo = [](TUpdateMainInfo &dialog) { return dialog.exec() == QDialog::Accepted; };
    ShowCopyTm = [](TCopyTm &dialog) { return dialog.Execute() == QDialog::Accepted; };
    ShowCopyOrder = [](TCopyOrder &dialog) { return dialog.Execute() == QDialog::Accepted; };
    connect(SpeedButton16, &QAbstractButton::clicked, this, [this] {
        guarded(m_dm, [&] {
            PullOrderLines();
            NukGrid1->setFocus();
        });
    });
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
    updateButtons();
}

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
    if (m_dm.Invoices->View == this)
        m_dm.Invoices->View = nullptr;
}

int THmForm::column(const QString &field) const
{
    for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
        if (NukGrid1->Columns(i).FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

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

void THmForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded(m_dm, [&] { formShow(); });
}

void THmForm::formShow()
{
    m_dm.Invoices->View = this;
    CheckBox2->setChecked(false);
    // Projects and suppliers added since the program started can be chosen.
    m_dm.ReadNameListsAgain();
    if (!m_dm.Tb_Hm2->Active())
        m_dm.Tb_Hm2->Open();
    // Stations an administrator defined since the program started count.
    m_dm.Invoices->SetupApprovalStations();
    ShowStatusControls();
    for (TNukTable *t : {m_dm.Tb_HmDet2, m_dm.Tb_Hm_Files})
        if (!t->Active())
            t->Open();
    ShowTotals();
    const bool c1000 = IsCustomer1000Or1070(m_dm.DB);
    // The typed totals only where the settings ask for them.
    const bool withMam = GetSetupValue(m_dm.DB, QStringLiteral("EnterTotMugashWithMam")).toBool();
    const bool mam = GetSetupValue(m_dm.DB, QStringLiteral("EnterMamMugash")).toBool();
    DBEdit10->setVisible(withMam);
    LabelTotWithMam->setVisible(withMam);
    DBEdit9->setVisible(mam);
    LabelMam->setVisible(mam);
    SpeedButton18->setEnabled(right("DunraEishurHm"));
    const int before = column(QStringLiteral("PrcMugashBeforeHan"));
    NukGrid1->Columns(before).Visible = D(*m_dm.Tb_Hm2, "Han") != 0;
    NukGrid1->ApplyColumns();
    const bool replace = right("ChangeMashInHmWasMovedToHH");
    SpeedButton14->setVisible(c1000 || replace);
    SpeedButton14->setEnabled(replace && ChangeLineResource);
    m_openedForChange = m_dm.Tb_Hm2->State() != TDataSetState::dsBrowse;
    ShowMoveToHHBox();
    Panel2->setVisible(InvoiceFormServices && InvoiceFormServices->UsesExportCoding(m_dm));
    ShowFileIndicator();
    ShowCodingStatus();
    m_dm.Invoices->UpdateInvoiceKeyControls();
    const QString pr = S(*m_dm.Tb_Hm2, "Pr"), hm = S(*m_dm.Tb_Hm2, "Hm");
    const int spk = I(*m_dm.Tb_Hm2, "Spk");
    if (m_dm.Invoices->IsPortalOnlyInvoice(pr, spk, hm))
        Panel4->setTitle(LangText("Invoice data (Chen route only)", "נתוני חשבונית (מסלול חן בלבד)"));
    else if (m_dm.Invoices->IsPortalInvoice(pr, spk, hm))
        Panel4->setTitle(LangText("Invoice data (portal)", "נתוני חשבונית (פורטל)"));
    else
        Panel4->setTitle(LangText("Invoice data", "נתוני חשבונית"));
    ShowPaymentsPanel(SpeedButton19->isChecked());
    updateButtons();
    if (m_dm.Tb_Hm2->State() == TDataSetState::dsInsert)
        NukListBox1->setFocus();
    else
        NukGrid1->setFocus();
}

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
    if (!skipCheck && !IsCustomer1000Or1070(m_dm.DB) && !CheckEnteredTotals(true))
        return false;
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
    request.Mode = printDirectly ? TInvoicePrintMode::Print
                                 : (pdfFile.isEmpty() ? TInvoicePrintMode::Preview : TInvoicePrintMode::Pdf);
    request.PdfFile = pdfFile;
    request.QuantitySums = CheckBox2->isChecked();
    m_paymentsPage.reset();
    if (CheckBox6->isChecked())
        request.PaymentsPage = [this]() -> TQuickRep * {
            TNukTable &receipts = *m_dm.Tb_Hm_Hitkabel;
            receipts.Close();
            receipts.Open();
            m_paymentsPage = GridReport(NukGrid4, LangText("Payments", "פירוט תשלומים"), QString(), QString(),
                                        QString(), false);
            return m_paymentsPage.get();
        };
    return PrintInvoiceByHook(m_dm, request);
}

void THmForm::ShowFileIndicator()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    const bool has = hm.Active() && !hm.IsEmpty() && !S(hm, "FileName2").isEmpty();
    DBEdit12->setText(hm.Active() && !hm.IsEmpty() ? S(hm, "FileName") : QString());
    DBEdit16->setText(hm.Active() && !hm.IsEmpty() ? S(hm, "FileNameNosaf") : QString());
    Edit7->setText(has ? QStringLiteral("כן") : QStringLiteral("לא"));
    Edit7->setStyleSheet(has ? QStringLiteral("background-color: lime;") : QStringLiteral("background-color: red;"));
}

void THmForm::AttachFileFromDialog()
{
    if (!InvoiceFormServices)
        return;
    struct Keys {
        TDM &dm;
        ~Keys() { dm.Invoices->UpdateInvoiceKeyControls(); }
    } keys{m_dm};
    const QString file = ChooseInvoiceFile ? ChooseInvoiceFile() : QString();
    if (!file.isEmpty())
        InvoiceFormServices->AttachInvoiceFile(m_dm, file);
    ShowFileIndicator();
}

void THmForm::AttachScannedFile()
{
    if (!InvoiceFormServices || !ScanToFile)
        return;
    const QString file = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("sc_%1.jpg")
                                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"))));
    if (!ScanToFile(file))
        return;
    struct Gone {
        QString file;
        ~Gone() { QFile::remove(file); }
    } gone{file};
    InvoiceFormServices->AttachInvoiceFile(m_dm, file);
    m_dm.Invoices->UpdateInvoiceKeyControls();
    ShowFileIndicator();
}

void THmForm::AttachDroppedFiles(const QStringList &files, bool onGrid)
{
    if (!InvoiceFormServices || files.isEmpty())
        return;
    InvoiceFormServices->AttachDroppedFiles(m_dm, files, onGrid);
    m_dm.Invoices->UpdateInvoiceKeyControls();
    ShowFileIndicator();
}

void THmForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Files from the desktop only (a drag of this window's own offers none).
    if (InvoiceFormServices && event->mimeData()->hasUrls() && event->source() == nullptr)
        event->acceptProposedAction();
}

void THmForm::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    const QPoint at = event->position().toPoint();
    const bool onGrid = NukGrid1->isVisible() && NukGrid1->rect().contains(NukGrid1->mapFrom(this, at));
    event->acceptProposedAction();
    guarded(m_dm, [&] { AttachDroppedFiles(files, onGrid); });
}

void THmForm::ShowCodingStatus()
{
    if (!InvoiceFormServices || !Panel2->isVisibleTo(this))
        return;
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || hm.State() == TDataSetState::dsInsert) {
        DBEdit11->clear();
        DBEdit11->setStyleSheet(QString());
        SpeedButton15->setEnabled(false);
        return;
    }
    guarded(m_dm, [&] {
        const TInvoiceCodingStatus status = InvoiceFormServices->CodingStatus(m_dm);
        DBEdit11->setText(status.Text);
        DBEdit11->setStyleSheet(QStringLiteral("background-color: %1;").arg(status.Color.name()));
        SpeedButton15->setEnabled(status.ChargesEnabled);
    });
}

void THmForm::afterSaveForExport()
{
    if (!isVisible() || !InvoiceFormServices || !Panel2->isVisibleTo(this))
        return;
    guarded(m_dm, [&] { InvoiceFormServices->SaveExportData(m_dm); });
    ShowCodingStatus();
}

void THmForm::ShowExportCoding()
{
    if (!InvoiceFormServices)
        return;
    if (m_dm.Tb_Hm2->IsEditing())
        m_dm.Tb_Hm2->Post();
    InvoiceFormServices->ShowExportCoding(m_dm, this);
    ShowCodingStatus();
}

void THmForm::ShowContractorCharges()
{
    if (!InvoiceFormServices)
        return;
    InvoiceFormServices->ShowContractorCharges(m_dm, this);
}

void THmForm::updateButtons()
{
    const bool headerEditing = m_dm.Tb_Hm2->IsEditing();
    const bool lineEditing = m_dm.Tb_HmDet2->IsEditing();
    SpeedButton6B->setEnabled(headerEditing);
    SpeedButton5B->setEnabled(headerEditing);
    SpeedButton6->setEnabled(lineEditing);
    SpeedButton5->setEnabled(lineEditing);
}

// ---------------------------------------------------------------- totals

void THmForm::ShowTotals()
{
    Totals = m_dm.InvoiceViews->InvoiceTotals();
    Edit1->setText(money(Totals.Submitted));
    Edit2->setText(money(Totals.Approved));
    Edit3->setText(money(Totals.VatApproved));
    Edit4->setText(money(Totals.ApprovedWithVat));
    Edit5->setText(money(Totals.VatSubmitted));
    Edit6->setText(money(Totals.SubmittedWithVat));
    // Run on every move of the invoice: the file box and the coding follow.
    ShowFileIndicator();
    ShowCodingStatus();
}

bool THmForm::CheckEnteredTotals(bool formShowing)
{
    ShowTotals();
    TDataSet &hm = *m_dm.Tb_Hm2;
    const bool refuse = GetSetupValue(m_dm.DB, QStringLiteral("EnterMugashAllowClose")).toBool();
    const QString ending = formShowing ? QStringLiteral(" - האם בכל זאת לסגור את טופס החשבונית?")
                                       : QStringLiteral(" - האם בכל זאת לאשר את החשבונית?");
    struct Check {
        const char *setting, *delta, *field;
        double computed;
        const char *text;
    };
    const Check checks[] = {
        {"EnterTotMugashWithMam", "TotMugashWithMamDelta", "TotMugashWithMam", Totals.SubmittedWithVat,
         "סה\"כ ערך חשבונית כולל מע\"מ שונה מערך מחושב"},
        {"EnterMamMugash", "MamMugashDelta", "MamMugash", Totals.VatSubmitted, "סה\"כ מע\"מ שונה מערך מחושב"},
    };
    for (const Check &c : checks) {
        if (!GetSetupValue(m_dm.DB, QLatin1String(c.setting)).toBool())
            continue;
        const QVariant delta = GetSetupValue(m_dm.DB, QLatin1String(c.delta));
        if (!delta.isValid() || delta.isNull() || delta.toString().isEmpty())
            continue;
        // Compared in agorot: a difference equal to the tolerance passes.
        if (RoundTo(2, std::fabs(D(hm, c.field) - c.computed)) <= RoundTo(2, delta.toDouble()))
            continue;
        const QString text = QString::fromUtf8(c.text);
        if (refuse) {
            m_dm.Ui().ShowMessage(text + QLatin1Char('.'));
            return false;
        }
        if (!m_dm.Ui().AskYesNoDefNo(text + ending))
            return false;
    }
    return true;
}

void THmForm::LogTotalsChange()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || hm.State() == TDataSetState::dsInsert)
        return;
    const QString pr = S(hm, "Pr"), hmNum = S(hm, "Hm");
    const int spk = I(hm, "Spk");
    auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Hm")).SetAsString(hmNum);
    };
    auto last = NewSpeedQuery(m_dm.DB);
    last->SQL << QStringLiteral("SELECT Num,TotMugash,TotMeushar FROM HmLog WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm "
                                "AND Num=(SELECT MAX(Num) FROM HmLog WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm)");
    bind(*last);
    last->Open();
    auto value = [&](const char *name) { return last->FieldByName(QLatin1String(name)).AsFloat(); };
    const int num = last->Eof() ? 0 : int(value("Num"));
    const double lastSubmitted = num > 0 ? value("TotMugash") : 0, lastApproved = num > 0 ? value("TotMeushar") : 0;
    double billed = 0, submitted = 0;
    m_dm.InvoiceLines->GetInvoiceSums(billed, submitted, true);
    // Sums summed again in another order differ in their last bits: the log
    // records a change of money, to the agora.
    if (RoundTo(2, submitted) == RoundTo(2, lastSubmitted) && RoundTo(2, billed) == RoundTo(2, lastApproved))
        return;
    auto ins = NewSpeedQuery(m_dm.DB);
    ins->SQL << QStringLiteral("INSERT INTO HmLog (Pr,Spk,Hm,Num,TotMugash,TotMeushar,UserName,Tar)")
             << QStringLiteral("VALUES (:Pr,:Spk,:Hm,:Num,:TotMugash,:TotMeushar,:UserName,LOCALTIMESTAMP)");
    bind(*ins);
    ins->ParamByName(QStringLiteral("Num")).SetAsInteger(num + 1);
    ins->ParamByName(QStringLiteral("TotMugash")).SetAsFloat(submitted);
    ins->ParamByName(QStringLiteral("TotMeushar")).SetAsFloat(billed);
    ins->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
    ins->ExecSQL();
}

void THmForm::ShowChangeLog()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // The pick list waits for the user's choice: the query outlives it.
    auto q = NewDbQuery(m_dm.DB);
    q->SetSQL({QStringLiteral("SELECT a.*,CAST(COALESCE(b.FullName,a.UserName) AS varchar(50)) AS FullName,"
                              "CAST(COALESCE(c.Teur,a.PrevPr) AS varchar(50)) AS PrevPrTeur,"
                              "CAST(COALESCE(d.Name,CAST(a.PrevSpk AS varchar(50))) AS varchar(50)) AS PrevSpkTeur"),
               QStringLiteral("FROM HmLog a LEFT OUTER JOIN dbkbl.Users b ON (a.UserName=b.UserName) "
                              "LEFT OUTER JOIN Pr c ON (a.PrevPr=c.Pr) LEFT OUTER JOIN Spk d ON (a.PrevSpk=d.Spk)"),
               QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm"), QStringLiteral("ORDER BY a.Tar DESC")});
    q->OrederByLineNum = 3;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->Open();
    const std::pair<const char *, const char *> labels[] = {{"FullName", "שם משתמש"}, {"TotMugash", "סה\"כ מוגש"},
                                                            {"TotMeushar", "סה\"כ מאושר"}, {"PrevSpkTeur", "ספק קודם"},
                                                            {"PrevPrTeur", "פרויקט קודם"}, {"Tar", "תאריך"}};
    for (const auto &[name, label] : labels)
        F(*q, name).DisplayLabel = QString::fromUtf8(label);
    const QPoint at = NukListBtn9->mapToGlobal(QPoint(0, NukListBtn9->height()));
    THlp *hlp = THlp::GetFreeHelpForm();
    hlp->ShowHelpList(nullptr, *q, {}, {}, QStringLiteral("Tar;FullName;TotMugash;TotMeushar;PrevSpkTeur;PrevPrTeur"),
                      QStringLiteral("120;100;80;80;100;100"), at.x(), at.y(), true);
}

// ---------------------------------------------------------------- status

void THmForm::ShowStatusControls()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const bool row = hm.Active() && !hm.IsEmpty();
    const QSignalBlocker b1(CheckBox3), b2(CheckBox5), b3(CheckBox3B), b4(CheckBox4), b5(CheckBox1);
    CheckBox3->setChecked(row && !IsNull(hm, "TarEishur"));
    CheckBox3->setEnabled(right("EishurHm"));
    const bool rejected = row && B(hm, "tk_Nidha");
    CheckBox5->setChecked(rejected);
    CheckBox5->setEnabled(right("DhiyatHM") && !rejected);
    CheckBox3B->setChecked(row && B(hm, "WasMovedToHH"));
    CheckBox3B->setEnabled(right("UpdateFieldMovedToHH"));
    CheckBox4->setChecked(row && B(hm, "WasMovedToHHKizuz"));
    CheckBox4->setEnabled(right("UpdateFieldMovedToHHKizuz"));
    Label19->setVisible(row && m_dm.Invoices->IsMovedToPayment());
    const int stations = m_dm.Invoices->ApprovalStations;
    CheckBox1->setVisible(stations > 0);
    CheckBox3->setVisible(stations == 0 && GetSetupValue(m_dm.DB, QStringLiteral("UseStatusMeusharForHM")).toBool());
    LabelNoStations->setText(m_dm.Approval->NoStationsText());
    LabelNoStations->setVisible(stations == 0 && !CheckBox3->isVisibleTo(this));
    if (!m_ownStationAction && stations > 0 && row) {
        const int station = m_dm.Approval->CurrentStation(hm);
        CheckBox1->setText(m_dm.Approval->StationDescription(station));
        CheckBox1->setChecked(m_dm.Approval->StationSigned(hm, station));
    }
    ShowMoveToHHBox();
}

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

// ---------------------------------------------------------------- header

void THmForm::StepWorkMonth(bool up)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (hm.State() == TDataSetState::dsBrowse)
        hm.Edit();
    TField &month = F(hm, "WorkMom");
    if (month.ReadOnly)
        return;
    QDate next;
    if (month.IsNull()) {
        const QDate base = IsNull(hm, "Tar") ? Today() : F(hm, "Tar").AsDateTime().date().addMonths(-1);
        next = QDate(base.year(), base.month(), 15);
    } else {
        const QDate d = month.AsDateTime().date().addMonths(up ? 1 : -1);
        next = QDate(d.year(), d.month(), 15);
    }
    month.SetAsDateTime(QDateTime(next, QTime(0, 0)));
}

void THmForm::PickLinkedDocument(const QString &field)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!InvoiceFormServices || !hm.Active() || (hm.IsEmpty() && hm.State() != TDataSetState::dsInsert))
        return;
    const QString path = ChooseDocument ? ChooseDocument() : QString();
    if (path.isEmpty())
        return;
    InvoiceFormServices->LinkDocument(m_dm, field, path);
    ShowFileIndicator();
}

void THmForm::AttachAdditionalFile(const QString &file)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!InvoiceFormServices || !hm.Active() || hm.IsEmpty())
        return;
    if (hm.IsEditing())
        hm.Post();
    TNukTable &files = *m_dm.Tb_Hm_Files;
    if (!files.Active())
        files.Open();
    // The description typed in the row being entered goes with the file.
    NukGrid2->HideEditor();
    if (!files.IsEditing())
        files.Insert();
    const QString teur = files.FieldByName(QStringLiteral("Teur")).AsString();
    try {
        InvoiceFormServices->AttachAdditionalFile(m_dm, file, teur);
        files.Post();
    } catch (...) {
        if (files.IsEditing())
            files.Cancel();
        throw;
    }
}

void THmForm::OpenAdditionalFile()
{
    if (!InvoiceFormServices)
        return;
    const QString path = InvoiceFormServices->AdditionalFilePath(m_dm);
    if (path.isEmpty())
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
    else
        InvoiceFormServices->OpenFile(m_dm, path);
}

void THmForm::ShowLineNote()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    m_dm.Notes->ShowInvoiceLineNote(S(hm, "Pr"), I(hm, "Spk"), *m_dm.Tb_HmDet2, ShowNoteForm);
}

void THmForm::pickDate(const char *field, QWidget *button)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active())
        return;
    GetDateForm()->PickDate(F(hm, field), button);
}

bool THmForm::HasExceptionalLines() const
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE Failed IS NOT NULL AND Failed<>0 AND Pr=:Pr "
                                 "AND Spk=:Spk AND Hm=:Hm"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
                      q.ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
                  })
               .toInt() > 0;
}

void THmForm::UpdateInvoiceDate(const QDateTime &date)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE Hm SET Tar=:Tar WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
}

void THmForm::ChangeBaseData()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    m_dm.Invoices->CheckInvoiceEditable(true);
    if (hm.IsEditing())
        hm.Post();
    TUpdateMainInfo dialog(m_dm.Tb_Pr2, m_dm.Tb_Spk2, this);
    const QString oldPr = S(hm, "Pr"), oldHm = S(hm, "Hm");
    const int oldSpk = I(hm, "Spk");
    dialog.Pr = oldPr;
    dialog.Spk = oldSpk;
    dialog.Num = oldHm;
    dialog.ShowDate = true;
    dialog.Date = F(hm, "Tar").AsDateTime();
    const QDateTime oldTar = dialog.Date;
    if (!ShowUpdateMainInfo(dialog))
        return;
    // A date alone is not applied: the date box goes with a key change.
    if (dialog.Pr == oldPr && dialog.Spk == oldSpk && dialog.Num == oldHm)
        return;
    if (!ChangeInvoiceKey) {
        m_dm.Ui().ShowMessage(waits());
        return;
    }
    const int oldSevev = I(hm, "SugSevev");
    KeyChangeFiles = nullptr;
    {
        // The date and the key change together or not at all.
        DbTransaction tx(RequireConnection(m_dm.DB));
        if (dialog.Date.isValid() && dialog.Date.date() != oldTar.date())
            UpdateInvoiceDate(dialog.Date);
        ChangeInvoiceKey(dialog.Pr, oldPr, dialog.Spk, oldSpk, dialog.Num, oldHm);
        tx.commit();
    }
    m_changed = true;
    // The files follow only the committed change; what did not move is
    // told, never skipped silently.
    if (const auto moveFiles = std::exchange(KeyChangeFiles, nullptr)) {
        const QStringList problems = moveFiles();
        if (!problems.isEmpty())
            m_dm.Ui().ShowMessage(LangText("These files were not moved:\n", "הקבצים הבאים לא הועברו:\n")
                                  + problems.join(QLatin1Char('\n')));
    }
    hm.Close();
    hm.Open();
    const QVariantList key{dialog.Pr, dialog.Spk, dialog.Num};
    if (!hm.Locate(QStringLiteral("Pr;Spk;Hm"), key)) {
        m_dm.Invoices->OpenSingleInvoice(dialog.Pr, dialog.Spk, dialog.Num);
        if (!hm.Locate(QStringLiteral("Pr;Spk;Hm"), key)) {
            CloseForInvoiceGone();
            return;
        }
    }
    if (dialog.Spk != oldSpk && m_dm.Approval->IsSugSevevBySupplier()) {
        const int supplierSevev = m_dm.Approval->DefaultSugSevev(QString(), dialog.Spk);
        if (supplierSevev != oldSevev &&
            m_dm.Ui().AskOkCancel(QStringLiteral("סוג הסבב המוגדר כעת אינו תואם לסוג הסבב שנקבע לספק/קבלן. האם להחליף "
                                                 "לסוג הסבב שנקבע לספק/קבלן?"),
                                  false)) {
            TInvoiceRules::TRulesOff off(*m_dm.Invoices);
            hm.Edit();
            F(hm, "SugSevev").SetAsInteger(supplierSevev);
            hm.Post();
        }
    }
}

// ---------------------------------------------------------------- payments

void THmForm::ShowPaymentsPanel(bool show)
{
    if (show) {
        m_dm.Tb_Sugim->Close();
        m_dm.Tb_Sugim->Open();
        m_dm.Tb_Hm_Hitkabel->Close();
        m_dm.Tb_Hm_Hitkabel->Open();
    }
    PaymentsPanel->setVisible(show);
}

// ---------------------------------------------------------------- saving

void THmForm::SaveAll()
{
    for (TNukTable *t : {m_dm.Tb_Hm2, m_dm.Tb_HmDet2})
        if (t->Active() && t->IsEditing())
            t->Post();
}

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
    m_closingGone = true;
    struct Back {
        bool &flag;
        ~Back() { flag = false; }
    } back{m_closingGone};
    hm.Delete();
    m_changed = true;
    QDialog::done(QDialog::Accepted);
}

void THmForm::NewInvoice()
{
    if (!SaveOnClose())
        return;
    m_dm.Tb_Hm2->Insert();
    formShow();
    NukListBox1->setFocus();
}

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
        const bool inserted = hm.State() == TDataSetState::dsInsert;
        CancelAll();
        // A new invoice that was never saved leaves nothing to check.
        if (inserted)
            return true;
    }
    if (!hm.Active() || hm.IsEmpty())
        return true;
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
        try {
            m_dm.Approval->CheckRoundSigners(S(hm, "Pr"), I(hm, "SugSevev"));
        } catch (const NukAbort &) {
            return false;
        }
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
    bool ok = false;
    guarded(m_dm, [&] { ok = SaveOnClose(); });
    if (!ok) {
        event->ignore();
        return;
    }
    event->accept();
    m_closingGone = true;
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    m_closingGone = false;
}

void THmForm::reject()
{
    close();
}

// ---------------------------------------------------------------- view

void THmForm::CloseForInvoiceGone()
{
    if (m_closingGone || !isVisible())
        return;
    m_closingGone = true;
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
    m_closingGone = false;
}

void THmForm::FocusNumber()
{
    DBEdit1->setFocus();
}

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

void THmForm::ShowDealColumn(bool show)
{
    NukGrid1->Columns(column(QStringLiteral("MisEiska"))).Visible = show;
    NukGrid1->ApplyColumns();
}

bool THmForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == DBEdit12 || watched == DBEdit16) && event->type() == QEvent::MouseButtonDblClick) {
        guarded(m_dm, [&] {
            const QString path = static_cast<QLineEdit *>(watched)->text();
            if (path.isEmpty())
                m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
            else if (InvoiceFormServices)
                InvoiceFormServices->OpenFile(m_dm, path);
        });
        return true;
    }
    if (watched == Edit7 && InvoiceFormServices) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            guarded(m_dm, [&] {
                if (IsNull(*m_dm.Tb_Hm2, "FileName2") || S(*m_dm.Tb_Hm2, "FileName2").isEmpty())
                    m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
                else
                    InvoiceFormServices->OpenInvoiceFile(m_dm);
            });
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            guarded(m_dm, [&] {
                if (!S(*m_dm.Tb_Hm2, "FileName2").isEmpty())
                    InvoiceFormServices->UnlinkInvoiceFile(m_dm);
                ShowFileIndicator();
            });
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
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
        if (hm.Active() && hm.IsEditing() && !IsNull(hm, "Spk")) {
            bool ok = true;
            try {
                m_dm.Invoices->Tb_Hm2SpkValidate(F(hm, "Spk"));
            } catch (const NukAbort &) {
                ok = false;
            } catch (const std::exception &e) {
                ok = false;
                m_dm.Ui().ShowError(e);
            }
            if (!ok)
                QMetaObject::invokeMethod(NukListBox2, [this] { NukListBox2->setFocus(); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- lines

template <typename F>
void THmForm::forEachLine(F &&f)
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    const int ln = det.IsEmpty() ? 0 : I(det, "Ln");
    struct Back {
        TNukTable &det;
        int ln;
        ~Back()
        {
            det.EnableControls();
            if (ln && det.Active())
                det.Locate(QStringLiteral("Ln"), ln);
        }
    } back{det, ln};
    det.DisableControls();
    for (det.First(); !det.Eof(); det.Next())
        if (!f(det))
            return;
}

void THmForm::makeLinesMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(LangText("Pull open orders", "משוך הזמנות פתוחות"));
    N2 = PopupMenu1->addAction(LangText("Copy the charged sub-project to all items", "העתק תת פרויקט לחיוב לכל הפריטים"));
    N3 = PopupMenu1->addAction(LangText("Copy the space to all items", "העתק חלל לכל הפריטים"));
    PopupMenu1->addSeparator();
    N5 = PopupMenu1->addAction(LangText("Update the submitted price of all items", "עדכן מחיר מוגש לכל הפריטים"));
    N6 = PopupMenu1->addAction(LangText("Update the approved price of all items", "עדכן מחיר מאושר לכל הפריטים"));
    // The order road comes with the lines' pull tools.
    connect(N1, &QAction::triggered, this, [this] { guarded(m_dm, [&] { PullOrderLines(); }); });
    connect(N2, &QAction::triggered, this, [this] { guarded(m_dm, [&] { CopyToAllLines(QStringLiteral("TprLeHiyuv")); }); });
    connect(N3, &QAction::triggered, this, [this] { guarded(m_dm, [&] { CopyToAllLines(QStringLiteral("Sp")); }); });
    connect(N5, &QAction::triggered, this, [this] { guarded(m_dm, [&] { SetValueForSameItem(QStringLiteral("PrcMugash")); }); });
    connect(N6, &QAction::triggered, this, [this] { guarded(m_dm, [&] { SetValueForSameItem(QStringLiteral("ForcedPrc")); }); });
    NukGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NukGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(NukGrid1->viewport()->mapToGlobal(at)); });
}

bool THmForm::CheckLineMandatoryFields()
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty())
        return true;
    const bool forceMash = GetSetupValue(m_dm.DB, QStringLiteral("ForceMash")).toBool() &&
                           GetSetupValue(m_dm.DB, QStringLiteral("ForceMashStopInsert")).toBool();
    const bool forceSp =
        Scalar(m_dm.DB, QStringLiteral("SELECT ForceSpInHm AS v FROM Pr WHERE Pr=:Pr"), [&](TSpeedQuery &q) {
            q.ParamByName(QStringLiteral("Pr")).SetAsString(S(*m_dm.Tb_Hm2, "Pr"));
        }).toInt() != 0;
    if (!forceMash && !forceSp)
        return true;
    QString refusal;
    int at = 0;
    forEachLine([&](TNukTable &line) {
        if (forceMash && IsNull(line, "Mash"))
            refusal = QStringLiteral("חובה להזין משאב!");
        else if (forceSp && IsNull(line, "Sp"))
            refusal = QStringLiteral("חובה להזין חלל!");
        if (!refusal.isEmpty())
            at = I(line, "Ln");
        return refusal.isEmpty();
    });
    if (refusal.isEmpty())
        return true;
    // The user is shown the line that lacks it.
    det.Locate(QStringLiteral("Ln"), at);
    m_dm.Ui().ShowMessage(refusal);
    return false;
}

void THmForm::SetValueForSameItem(const QString &field)
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty())
        return;
    if (det.IsEditing())
        det.Post();
    const QString item = S(det, "Item");
    const QVariant value = det.FieldByName(field).Value();
    forEachLine([&](TNukTable &line) {
        if (S(line, "Item") == item) {
            line.Edit();
            try {
                line.FieldByName(field).SetValue(value);
                line.Post();
            } catch (...) {
                if (line.IsEditing())
                    line.Cancel();
                throw;
            }
        }
        return true;
    });
    ShowTotals();
}

void THmForm::CopyToAllLines(const QString &field)
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty())
        return;
    if (IsNull(det, field.toLatin1().constData())) {
        m_dm.Ui().ShowMessage(field == QLatin1String("Sp") ? QStringLiteral("לא מוגדר חלל בפריט זה.")
                                                           : QStringLiteral("לא מוגדר תת פרויקט לחיוב בפריט זה."));
        throw NukAbort();
    }
    if (det.IsEditing())
        det.Post();
    const int ln = I(det, "Ln");
    const QVariant value = det.FieldByName(field).Value();
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE HmDet SET %1=:Value WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm")
                  .arg(field == QLatin1String("Sp") ? QStringLiteral("Sp") : QStringLiteral("TprLeHiyuv"));
    q->ParamByName(QStringLiteral("Value")).SetValue(value);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
    det.Close();
    det.Open();
    det.Locate(QStringLiteral("Ln"), ln);
}

void THmForm::ApproveExceptionalLine()
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty() || !right("DunraEishurHm"))
        return;
    if (det.IsEditing())
        det.Post();
    // The line's own edit and post rules would compute the bits again.
    struct Off {
        TNukTable &det;
        TDataSet::Event be, ae, bp, ap;
        explicit Off(TNukTable &d) : det(d), be(d.BeforeEdit), ae(d.AfterEdit), bp(d.BeforePost), ap(d.AfterPost)
        {
            d.BeforeEdit = d.AfterEdit = d.BeforePost = d.AfterPost = nullptr;
        }
        ~Off()
        {
            det.BeforeEdit = be;
            det.AfterEdit = ae;
            det.BeforePost = bp;
            det.AfterPost = ap;
        }
    } off(det);
    det.Edit();
    try {
        m_dm.InvoiceLines->ApproveExceptions(det);
        det.Post();
    } catch (...) {
        if (det.IsEditing())
            det.Cancel();
        throw;
    }
}

void THmForm::PullDeliveryNoteLines()
{
    TNukTable &hm = *m_dm.Tb_Hm2, &det = *m_dm.Tb_HmDet2;
    if (!hm.Active() || hm.IsEmpty() || IsNull(hm, "Pr") || IsNull(hm, "Spk") || IsNull(hm, "Hm"))
        return;
    if (det.IsEditing())
        det.Post();
    TCopyTm dialog(m_dm, this);
    dialog.Pr = S(hm, "Pr");
    dialog.Spk = I(hm, "Spk");
    dialog.ShowNoteForm = ShowNoteForm;
    if (!ShowCopyTm(dialog))
        return;
    TDataSet &lines = *dialog.TmDet;
    const QList<TBookmark> notes = dialog.PickedNotes();
    if (notes.size() < 2) {
        const QList<TBookmark> picked = dialog.PickedLines();
        for (const TBookmark &b : picked) {
            lines.GotoBookmark(b);
            AddLineFromDeliveryNote(dialog, picked.size() > 1);
        }
    } else {
        for (const TBookmark &b : notes) {
            dialog.Tm->GotoBookmark(b);
            // The note's own lines, whichever way the dialog lists them.
            const QString tm = dialog.Tm->FieldByName(QStringLiteral("Tm")).AsString();
            QList<TBookmark> ofNote;
            for (lines.First(); !lines.Eof(); lines.Next())
                if (S(lines, "Tm") == tm)
                    ofNote << lines.GetBookmark();
            for (const TBookmark &line : ofNote) {
                lines.GotoBookmark(line);
                AddLineFromDeliveryNote(dialog, true);
            }
        }
    }
    ShowTotals();
}

void THmForm::AddLineFromDeliveryNote(TCopyTm &dialog, bool postAtOnce)
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    TDataSet &src = *dialog.TmDet;
    if (det.State() == TDataSetState::dsBrowse)
        det.Append();
    try {
        if (!IsNull(src, "Tm")) {
            {
                TChangeHandlersOff off({&F(det, "Tm")});
                F(det, "Tm").SetAsString(S(src, "Tm"));
                F(det, "TmLn").SetAsInteger(I(src, "Ln"));
            }
            {
                TChangeHandlersOff off({&F(det, "Item")});
                F(det, "Item").SetValue(F(src, "Item").Value());
                m_dm.InvoiceLines->CopyHeaderDealToLine();
            }
            for (const char *field : {"Teur", "TeurYm"})
                F(det, field).SetValue(F(src, field).Value());
            F(det, "Prc").SetValue(F(src, "Prc").Value());
            m_dm.InvoiceLines->SetLineListPrice();
            F(det, "Mash").SetValue(F(src, "Mash").Value());
            if (!IsNull(src, "Sp"))
                F(det, "Sp").SetValue(F(src, "Sp").Value());
            for (const char *field : {"ItemNuk", "Fac"})
                F(det, field).SetValue(F(src, field).Value());
            F(det, "Kam").SetAsFloat(m_dm.InvoiceLines->OpenDeliveryQuantity(det));
            F(det, "KamHuzman").SetAsFloat(m_dm.InvoiceLines->OpenOrderQuantity(det));
            if (!IsNull(src, "TprLeHiyuv"))
                F(det, "TprLeHiyuv").SetValue(F(src, "TprLeHiyuv").Value());
        }
        if (!postAtOnce)
            return;
        // Saved at once without the submitted values, but through the whole
        // line rules: no pulled line reaches approval without its bits.
        TField &kamMugash = F(det, "KamMugash"), &prcMugash = F(det, "PrcMugash");
        const bool kamRequired = kamMugash.Required, prcRequired = prcMugash.Required;
        struct Back {
            TField &k, &p;
            bool kr, pr;
            ~Back()
            {
                k.Required = kr;
                p.Required = pr;
            }
        } back{kamMugash, prcMugash, kamRequired, prcRequired};
        kamMugash.Required = prcMugash.Required = false;
        // Lines saved in a row keep their bits without a notice each.
        m_dm.InvoiceLines->QuietNotices = true;
        struct Quiet {
            TInvoiceLineRules &rules;
            ~Quiet() { rules.QuietNotices = false; }
        } quiet{*m_dm.InvoiceLines};
        det.Post();
    } catch (...) {
        if (det.IsEditing())
            det.Cancel();
        throw;
    }
}

// ---------------------------------------------------------------- orders

void THmForm::PullOrderLines()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    SaveAll();
    // Lines are refused on a closed invoice as a new line would be.
    m_dm.InvoiceLines->Tb_HmDet2BeforeInsert(det);
    const QString pr = S(hm, "Pr"), number = S(hm, "Hm");
    const int spk = I(hm, "Spk");
    TCopyOrder dialog(m_dm, this);
    dialog.setWindowTitle(QStringLiteral("משיכת הזמנות לחשבונית"));
    dialog.Pr = pr;
    dialog.Spk = spk;
    if (!ShowCopyOrder(dialog))
        return;
    const QList<TBookmark> picked = dialog.Picked();
    if (picked.isEmpty())
        return;
    const auto bindNote = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Tm")).SetAsString(number);
    };
    // The note the system makes carries the invoice's number: a note of that
    // number a user entered is not the system's to add lines to.
    auto existing = NewSpeedQuery(m_dm.DB);
    existing->SQL << QStringLiteral("SELECT UserMazin FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
    bindNote(*existing);
    existing->Open();
    const bool noteExists = !existing->Eof();
    if (noteExists && existing->FieldByName(QStringLiteral("UserMazin")).AsString() != QLatin1String("System")) {
        m_dm.Ui().ShowMessage(QStringLiteral("קיימת תעודת משלוח מספר %1 של הספק שהוזנה ע\"י משתמש. לא ניתן למשוך "
                                             "הזמנות לחשבונית זו.")
                                  .arg(number));
        throw NukAbort();
    }
    const bool c1000 = IsCustomer1000Or1070(m_dm.DB);
    const bool fromNote = GetSetupValue(m_dm.DB, QStringLiteral("HmHagashaFromTm")).toBool();
    const QString deal = S(hm, "MisEiska");
    const QDateTime priceDate = IsNull(hm, "TarHazmada") ? F(hm, "Tar").AsDateTime() : F(hm, "TarHazmada").AsDateTime();
    TNukTable &order = *dialog.Zudevu;
    const auto text = [&](const char *name) { return order.FieldByName(QLatin1String(name)).AsString(); };
    const auto orNull = [&](const char *name) {
        const QString v = text(name);
        return v.trimmed().isEmpty() ? QVariant() : QVariant(v);
    };
    det.DisableControls();
    m_dm.InvoiceLines->QuietNotices = true;
    m_dm.InvoiceLines->WritingSystemNote = true;
    struct Follow {
        TNukTable &det;
        TInvoiceLineRules &rules;
        ~Follow()
        {
            rules.QuietNotices = false;
            rules.WritingSystemNote = false;
            det.EnableControls();
        }
    } follow{det, *m_dm.InvoiceLines};
    try {
        DbTransaction tx(RequireConnection(m_dm.DB));
        if (!noteExists) {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar,Rem,TarInsert,UserMazin) "
                                     "VALUES (:Pr,:Spk,:Tm,:Tar,:Rem,:TarInsert,:UserMazin)");
            bindNote(*q);
            q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(F(hm, "Tar").AsDateTime());
            q->ParamByName(QStringLiteral("TarInsert")).SetAsDateTime(F(hm, "Tar").AsDateTime());
            q->ParamByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("הזנה אוטומטית ע\"י המערכת"));
            q->ParamByName(QStringLiteral("UserMazin")).SetAsString(QStringLiteral("System"));
            q->ExecSQL();
        }
        auto last = NewSpeedQuery(m_dm.DB);
        last->SQL << QStringLiteral("SELECT MAX(Ln) AS Ln FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
        bindNote(*last);
        last->Open();
        int noteLn = last->FieldByName(QStringLiteral("Ln")).AsInteger();
        // The picked lines, numbered after the note's lines.
        struct TPicked
        {
            TInvoiceLineRules::TOrderLine line;
            QVariant ord, prc, itemNukFac;
        };
        QList<TPicked> lines;
        for (const TBookmark &at : picked) {
            order.GotoBookmark(at);
            if (order.FieldByName(QStringLiteral("Ord")).IsNull())
                continue;
            TPicked p;
            p.line.noteLn = ++noteLn;
            p.ord = order.FieldByName(QStringLiteral("Ord")).Value();
            p.prc = order.FieldByName(QStringLiteral("Prc")).Value();
            p.itemNukFac = order.FieldByName(QStringLiteral("FacSpkToNuk")).Value();
            p.line.item = text("ItemSpk");
            p.line.teur = text("ItemSpkTeur");
            p.line.teurYm = text("ItemSpkYm");
            p.line.kam = order.FieldByName(QStringLiteral("KamNotar")).Value();
            p.line.mash = orNull("Mash");
            p.line.sp = orNull("Sp");
            p.line.fac = order.FieldByName(QStringLiteral("Fac")).Value();
            p.line.itemNuk = orNull("ItemNuk");
            p.line.tprLeHiyuv = orNull("TprLeHiyuv");
            p.line.orderPrc = order.FieldByName(QStringLiteral("Prc")).AsFloat();
            p.line.ignoreContract = order.FindField(QStringLiteral("IgnoreHoz"))
                                    && order.FieldByName(QStringLiteral("IgnoreHoz")).AsInteger() != 0;
            lines.append(p);
        }
        // The system's note lines, written by one statement.
        const auto writeNoteLines = [&](const QList<TPicked> &rows) {
            QStringList tuples;
            for (const TPicked &p : rows) {
                const auto literal = [](const auto &set) {
                    TNukParam param(QStringLiteral("v"));
                    set(param);
                    return ParamLiteral(param);
                };
                const auto v = [&](const QVariant &value) { return literal([&](TNukParam &q) { q.SetValue(value); }); };
                const auto t = [&](const QString &value) { return literal([&](TNukParam &q) { q.SetAsString(value); }); };
                tuples << QLatin1Char('(') +
                              QStringList{t(pr), literal([&](TNukParam &q) { q.SetAsInteger(spk); }), t(number),
                                          literal([&](TNukParam &q) { q.SetAsInteger(p.line.noteLn); }), v(p.ord),
                                          t(p.line.item), t(p.line.teur), t(p.line.teurYm), v(p.line.kam),
                                          v(p.line.mash), v(p.line.fac), v(p.prc), v(p.line.itemNuk), v(p.itemNukFac),
                                          QStringLiteral("1"), v(p.line.tprLeHiyuv)}
                                  .join(QLatin1Char(',')) +
                              QLatin1Char(')');
            }
            if (tuples.isEmpty())
                return;
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Ord,Item,Teur,TeurYm,Kam,Mash,Fac,Prc,ItemNuk,"
                                     "ItemNukFac,BySys,TprLeHiyuv) VALUES ")
                   << tuples.join(QLatin1Char(','));
            q->ExecSQL();
        };
        if (m_dm.InvoiceLines->CanWriteOrderLinesAtOnce()) {
            writeNoteLines(lines);
            QList<TInvoiceLineRules::TOrderLine> rows;
            for (const TPicked &p : std::as_const(lines))
                rows.append(p.line);
            m_dm.InvoiceLines->WriteOrderLines(rows);
            lines.clear();
        }
        // Otherwise each line is saved through the dataset and its rules.
        for (const TPicked &p : std::as_const(lines)) {
            noteLn = p.line.noteLn;
            writeNoteLines({p});
            // The invoice line through the line rules (its bits computed as
            // for a line typed in the window).
            det.Append();
            {
                TChangeHandlersOff off({&F(det, "Tm"), &F(det, "Item")});
                F(det, "Tm").SetAsString(number);
                F(det, "TmLn").SetAsInteger(noteLn);
                F(det, "Item").SetAsString(p.line.item);
            }
            F(det, "Teur").SetAsString(p.line.teur);
            F(det, "TeurYm").SetAsString(p.line.teurYm);
            F(det, "Kam").SetValue(p.line.kam);
            F(det, "Mash").SetValue(p.line.mash);
            F(det, "Sp").SetValue(p.line.sp);
            F(det, "Fac").SetValue(p.line.fac);
            F(det, "ItemNuk").SetValue(p.line.itemNuk);
            F(det, "TprLeHiyuv").SetValue(p.line.tprLeHiyuv);
            double price = p.line.orderPrc;
            if (!p.line.ignoreContract && !c1000 && !p.line.item.isEmpty()) {
                if (m_dm.InvoiceLines->IsFrameDealItem(det, false, deal)) {
                    F(det, "MisEiska").SetAsString(deal);
                    price = GetFrameContractItemPrice(m_dm.DB, spk, p.line.item, deal);
                } else if (m_dm.Notes->IsItemInSupplierContract(det)) {
                    price = GetContractItemPrice(m_dm.DB, spk, p.line.item, pr, F(hm, "Tar").AsDateTime(), priceDate);
                }
            }
            F(det, "Prc").SetAsFloat(price);
            if (fromNote) {
                F(det, "PrcMugash").SetAsFloat(price);
                F(det, "KamMugash").SetValue(F(det, "Kam").Value());
            }
            TField &kamMugash = F(det, "KamMugash"), &prcMugash = F(det, "PrcMugash");
            const bool kamRequired = kamMugash.Required, prcRequired = prcMugash.Required;
            struct Back {
                TField &k, &p;
                bool kr, pr;
                ~Back()
                {
                    k.Required = kr;
                    p.Required = pr;
                }
            } back{kamMugash, prcMugash, kamRequired, prcRequired};
            kamMugash.Required = prcMugash.Required = false;
            det.Post();
        }
        tx.commit();
    } catch (...) {
        // Nothing of the run stays: the lines shown are the stored ones.
        if (det.IsEditing())
            det.Cancel();
        det.Close();
        det.Open();
        throw;
    }
    det.Close();
    det.Open();
    if (!det.IsEmpty())
        m_dm.InvoiceLines->CompleteInvoiceHeader();
    ShowTotals();
}

bool THmForm::PickSupplierItem()
{
    OrdersProgram::TSupplierItemSearch *search = OrdersProgram::SupplierItemSearch();
    if (!search) {
        m_dm.Ui().ShowMessage(waits());
        return false;
    }
    TNukTable &hm = *m_dm.Tb_Hm2;
    TNukTable &line = *m_dm.Tb_HmDet2;
    OrdersProgram::TSupplierItemQuery query;
    query.Spk = I(hm, "Spk");
    query.Pr = S(hm, "Pr");
    query.ItemSpk = line.Active() && !line.IsEmpty() ? S(line, "Item") : QString();
    query.Offline = m_dm.LocalSys;
    search->BindDatabase(m_dm.DB);
    OrdersProgram::TSupplierItemRow row;
    if (!search->Execute(query, row) || row.Item.isEmpty() || row.Spk == 0)
        return false;
    if (!line.IsEditing()) {
        if (line.IsEmpty())
            line.Insert();
        else
            line.Edit();
    }
    {
        // The search's data, not the item rule's; the header's deal follows.
        TChangeHandlersOff off({&F(line, "Item")});
        F(line, "Item").SetAsString(row.Item);
        m_dm.InvoiceLines->CopyHeaderDealToLine();
    }
    F(line, "Teur").SetAsString(row.Teur);
    F(line, "TeurYm").SetAsString(row.TeurYm);
    F(line, "Spk").SetAsInteger(row.Spk);
    F(line, "Prc").SetAsFloat(row.PrcAfterHan);
    F(line, "ItemNuk").SetAsString(row.ItemNuk);
    m_dm.Notes->SetLineItemColumnsReadOnly(true);
    m_dm.InvoiceLines->SetLineListPrice();
    TMashData mash;
    GetItemMashData(m_dm.DB, row.ItemNuk, row.Item, row.Fac, row.Spk, mash);
    if (!mash.Mash.isEmpty()) {
        F(line, "Mash").SetAsString(mash.Mash);
        F(line, "Fac").SetAsFloat(mash.Fac);
    }
    return true;
}

// ---------------------------------------------------------------- approval and transfer boxes

std::function<bool(TDM &, QWidget *)> THmForm::ChangeLineResource;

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

template <typename F>
void THmForm::editHeader(F &&apply)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (hm.State() == TDataSetState::dsBrowse) {
        const bool noNumber = IsNull(hm, "Hm");
        {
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

void THmForm::checkExportBlock()
{
    if ((IsCustomer1140Or1750(m_dm.DB) || IsCustomer1310(m_dm.DB)) && InvoiceFormServices)
        InvoiceFormServices->CheckNotBlocked(m_dm);
}

void THmForm::SetApproved(bool on)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || !right("EishurHm"))
        return;
    checkExportBlock();
    editHeader([&] {
        if (on) {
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
    if (!on) {
        editHeader([&] {
            F(hm, "tk_Nidha").SetAsBoolean(false);
            F(hm, "b2b_rem").Clear();
        });
        return;
    }
    QString reason;
    if (!m_dm.Ui().AskRemark(QStringLiteral("דחיית חשבונית"), QStringLiteral("נא להזין את הסיבה לדחייה:"), 250, true,
                             reason) ||
        reason.trimmed().isEmpty())
        return;
    // The rejection and the lines' release from their notes are one change.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    const QVariant now = RowValues::Scalar(m_dm.DB, QStringLiteral("SELECT date_trunc('minute',LOCALTIMESTAMP) AS v"));
    editHeader([&] {
        F(hm, "tk_Nidha").SetAsBoolean(true);
        F(hm, "b2b_rem").SetAsString(reason.trimmed().left(250));
        F(hm, "tk_NidhaTar").SetAsDateTime(now.toDateTime());
        F(hm, "tk_NidhaBy").SetAsString(m_dm.Ui().UserName());
    });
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
    const int station = m_dm.Approval->CurrentStation(hm);
    m_ownStationAction = true;
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{m_ownStationAction};
    Frame->SignatureButtonClick(on ? THmFrame::SignButton : THmFrame::RefuseButton, true);
    m_ownStationAction = false;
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
    if (!(ShowPizulHm ? ShowPizulHm(dialog) : dialog.Execute()))
        return;
    // Showing the copy (or the source again) from the start.
    formShow();
}

void THmForm::ReplaceLineResource()
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!ChangeLineResource || !det.Active() || det.IsEmpty() || !right("ChangeMashInHmWasMovedToHH"))
        return;
    if (det.IsEditing())
        det.Post();
    if (ChangeLineResource(m_dm, this)) {
        det.Close();
        det.Open();
        ShowTotals();
    }
}

} // namespace Dunra
