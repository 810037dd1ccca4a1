/*
 * Builds the invoice list screen: filter boxes on top, a row of actions, a read-only list and tabs
 * with details of the current invoice. The filter state lives in the radio buttons and check boxes
 * themselves, and Approval, Role and Accounting read it back as item positions. A filter click
 * ends in RefreshList or, through filterChanged, in the main window's RefreshView, while the boxes
 * that show or hide columns go to ApplyColumnChoices. The frame also registers itself with objects
 * held by the TDM, for the steps after approval and for the expense panel. The destructor
 * withdraws both registrations, so the TDM has to outlive the frame.
 */
#include "HmFrame.h"
#include "BillFrame.h"
#include "CopyOrder.h"

#include "DM.h"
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
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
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

namespace {

// Lays the titles out row by row and hands the button group back through the reference parameter.
// With six titles and three columns, item 4 lands in row 4 / 3 = 1, column 4 % 3 = 1. The group is
// a child of the box and dies with it, so the caller must not delete it. Columns must be above
// zero, as it is a divisor.
QGroupBox *choiceGroup(const QString &title, const QStringList &items, int columns, QButtonGroup *&group,
                       QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setVerticalSpacing(0);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items.at(i), box);
        // The id is the title's position in the list, so reordering titles changes what the filter
        // getters return. Constants compared with these ids, such as AllApproval and RoleToHandle,
        // have to follow the same order.
        group->addButton(item, i);
        grid->addWidget(item, i / columns, i % columns);
    }
    // Needs at least one title, because button(0) is null for an empty group. Starting with one
    // item checked means the exclusive group has a choice from then on.
    group->button(0)->setChecked(true);
    return box;
}

// The object name is fixed while the text may vary with the language, so code that looks a box up
// should use the name.
QCheckBox *check(const char *name, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

TSpeedButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new TSpeedButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Builds the widgets from top to bottom and connects most of the filter handlers last, so setting
// defaults does not refresh a half-built screen. The TDM must already have its data sources,
// Tb_HmDet2 and Invoices, since all of them are used here.
THmFrame::THmFrame(TDM &dm, TMain &main, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("HmFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // --- filters
    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    RadioGroup1 = choiceGroup(LangText("Approval", "אישור"),
                              {LangText("With", "עם"), LangText("Without", "ללא"), LangText("All", "הכל")}, 1,
                              m_approval, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // Replaces the first item, which choiceGroup has just checked. It must come after that call,
    // which is what fills m_approval.
    SetApproval(AllApproval);
    RadioGroup2 = choiceGroup(LangText("Signatures", "חתימות"),
                              {LangText("All", "הכל"), LangText("Mine", "באחריותי"), LangText("To handle", "לטיפולי"),
                               LangText("To transfer", "להעברה"), LangText("Subordinates", "כפיפים"),
                               LangText("Rejected", "נדחה")},
                              3, m_role, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    CheckBox9 = check("CheckBox9", QStringLiteral("התעלם מאחראי 4 ו-5 ב\"לטיפולי\""), RadioGroup2);
    CheckBox9->setChecked(true);
    // Six titles in three columns fill rows 0 and 1, so the check box takes the whole of row 2. A
    // seventh title would get index 6 and land in row 2, column 0, on top of it.
    static_cast<QGridLayout *>(RadioGroup2->layout())->addWidget(CheckBox9, 2, 0, 1, 3);
    RadioGroup3 = choiceGroup(LangText("Accounting", "הנהח\"ש"),
                              {LangText("In handling", "בטיפול"), LangText("Registered", "נרשם"),
                               LangText("Paid", "שולם"), LangText("All", "הכל")},
                              2, m_accounting, this);
    RadioGroup3->setObjectName(QStringLiteral("RadioGroup3"));

    GroupBox3 = new QGroupBox(LangText("Exceptions", "חריגים"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    {
        auto *g = new QGridLayout(GroupBox3);
        g->setContentsMargins(4, 0, 4, 0);
        g->setVerticalSpacing(0);
        // The two radio buttons have no button group. They exclude each other because they share
        // GroupBox3 as parent, so they must stay in the same box.
        RadioButton1 = new QRadioButton(LangText("Show all", "הצג הכל"), GroupBox3);
        RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
        RadioButton2 = new QRadioButton(LangText("Only exceptions of kind:", "הצג רק חריגים מסוג:"), GroupBox3);
        RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
        RadioButton1->setChecked(true);
        E1 = check("E1", LangText("No order", "אין הזמנה"), GroupBox3);
        E2 = check("E2", LangText("No note", "אין ת.מ"), GroupBox3);
        E4 = check("E4", LangText("Not from order or contract", "לא מהזמנה או חוזה"), GroupBox3);
        g->addWidget(RadioButton1, 0, 0);
        g->addWidget(RadioButton2, 1, 0);
        g->addWidget(E1, 0, 1);
        g->addWidget(E2, 1, 1);
        g->addWidget(E4, 2, 1);
    }
    // Belongs to no group box: it is created here with the filters but placed later in the actions
    // row, after the search.
    CheckBox11 = check("CheckBox11", LangText("Not linked to a contract", "לא משויכים לחוזה"), this);

    GroupBox1 = new QGroupBox(LangText("Show", "הצג"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    {
        auto *g = new QGridLayout(GroupBox1);
        g->setContentsMargins(4, 0, 4, 0);
        g->setVerticalSpacing(0);
        CheckBox1 = check("CheckBox1", LangText("Total cost", "סה\"כ עלות"), GroupBox1);
        CheckBox2 = check("CheckBox2", LangText("Remarks", "הערות"), GroupBox1);
        CheckBox3 = check("CheckBox3", LangText("Entry date", "תאריך הקלדה"), GroupBox1);
        CheckBox4 = check("CheckBox4", LangText("Deal number", "מספר עסקה"), GroupBox1);
        CheckBox5 = check("CheckBox5", LangText("Supplier bill", "חשבון ספק"), GroupBox1);
        CheckBox6 = check("CheckBox6", LangText("Approval date", "תאריך אישור"), GroupBox1);
        CheckBox8 = check("CheckBox8", LangText("Payment data", "נתוני תשלום"), GroupBox1);
        CheckBox7 = check("CheckBox7", LangText("Entered by", "הוזן ע\"י"), GroupBox1);
        CheckBox10 = check("CheckBox10", LangText("Supplier portal", "פורטל ספקים"), GroupBox1);
        // The order here sets the place on screen, not the numbering of the names: CheckBox8
        // stands before CheckBox7.
        const QList<QCheckBox *> boxes{CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5,
                                       CheckBox6, CheckBox8, CheckBox7, CheckBox10};
        // Fills column by column, three boxes to a column. CheckBox8 has index 6, so it goes to
        // row 6 % 3 = 0, column 6 / 3 = 2.
        for (int i = 0; i < boxes.size(); ++i)
            g->addWidget(boxes[i], i % 3, i / 3);
    }

    // The search sits with the actions, under the filters it overrides.
    auto *search = new QWidget(this);
    search->setObjectName(QStringLiteral("SearchBox"));
    {
        auto *g = new QHBoxLayout(search);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(new QLabel(LangText("Invoice search", "חיפוש חשבונית"), search));
        FilterText = new QLineEdit(search);
        FilterText->setObjectName(QStringLiteral("FilterText"));
        FilterText->setFixedWidth(110);
        // Sends the field's events through eventFilter, where Enter starts the search and Escape
        // ends it.
        FilterText->installEventFilter(this);
        FilterBtn = button("FilterBtn", LangText("Search", "חפש"), search);
        // The checked state is the search switch: down while a search is in force, up when the
        // ordinary filters apply again. The clicked handler near the end of the constructor reads
        // it.
        FilterBtn->setCheckable(true);
        search->setToolTip(QStringLiteral("* בחיפוש חשבונית המערכת מתעלמת מהסינונים המוגדרים מעלה.\n"
                                          "ניתן לבצע חיפוש עפ\"י חלק ממספר החשבונית."));
        g->addWidget(FilterText);
        g->addWidget(FilterBtn);
    }
    for (QWidget *w : {static_cast<QWidget *>(RadioGroup1), static_cast<QWidget *>(RadioGroup2),
                       static_cast<QWidget *>(RadioGroup3), static_cast<QWidget *>(GroupBox3),
                       static_cast<QWidget *>(GroupBox1)})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addLayout(bar);

    // --- actions
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    SpeedButton1 = button("SpeedButton1", LangText("Sign", "חתימה"), this);
    SpeedButton3 = button("SpeedButton3", LangText("Refuse", "סירוב"), this);
    SpeedButton8 = button("SpeedButton8", LangText("Hold", "עיכוב"), this);
    SpeedButton8->setToolTip(QStringLiteral("עיכוב חשבונית - ניתן לעכב חשבונית לתשלום, על מעכב החשבונית להתריע לספק "
                                            "על העיכוב והסיבה"));
    SpeedButton13 = button("SpeedButton13", LangText("Cancel all signatures", "ביטול כל החתימות"), this);
    SpeedButton2 = button("SpeedButton2", QStringLiteral("הועבר להנהח\"ש"), this);
    SpeedButton4 = button("SpeedButton4", QStringLiteral("הועבר לתשלום"), this);
    SpeedButton5 = button("SpeedButton5", QStringLiteral("איפוס חתימות"), this);
    SpeedButton9 = button("SpeedButton9", QStringLiteral("הצג חשבון"), this);
    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    for (TSpeedButton *b : {SpeedButton1, SpeedButton3, SpeedButton8, SpeedButton13, SpeedButton2, SpeedButton4,
                            SpeedButton5, SpeedButton9})
        actions->addWidget(b);
    connect(SpeedButton9, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { SpeedButton9Click(); }); });
    connect(SpeedButton5, &QAbstractButton::clicked, this, [this] { ShowBulkSignatures(); });
    const QList<QPair<TSpeedButton *, int>> signing{
        {SpeedButton1, SignButton}, {SpeedButton3, RefuseButton}, {SpeedButton8, HoldButton},
        {SpeedButton13, CancelRoundButton}};
    for (const auto &[b, kind] : signing)
        connect(b, &QAbstractButton::clicked, this, [this, kind = kind] { SignatureButtonClick(kind); });
    // One method serves both transfer buttons: false is the mark for accounting, true the mark for
    // payment.
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { ToggleTransferMark(false); });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { ToggleTransferMark(true); });
    // Sign, refuse and hold only where invoices have stations.
    for (TSpeedButton *b : {SpeedButton1, SpeedButton3, SpeedButton8})
        b->setVisible(false);
    LabelNoStations = new QLabel(this);
    LabelNoStations->setObjectName(QStringLiteral("LabelNoStations"));
    LabelNoStations->setVisible(false);
    // Position 0 puts the label ahead of the signing buttons although it is created after them, so
    // it stands where they would be while they are hidden.
    actions->insertWidget(0, LabelNoStations);
    // The stretch keeps the action buttons at one end and pushes the search, CheckBox11 and Label7
    // to the other.
    actions->addStretch(1);
    actions->addWidget(search);
    actions->addWidget(CheckBox11);
    actions->addWidget(Label7);
    layout->addLayout(actions);

    // --- the list
    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Hm2")));
    NukGrid2->ReadOnly = true;
    struct TCol
    {
        const char *field;
        QString title;
        int width;
    };
    // All these columns are added whatever the show boxes say; ApplyColumnChoices at the end of
    // the constructor brings the grid in line with them. The order of the rows is the order in
    // which the columns are added.
    const TCol listColumns[] = {
        {"LookPr", LangText("Project", "פרויקט"), 110},
        {"LookSpk", LangText("Supplier", "ספק"), 110},
        {"HP", LangText("Company no.", "ח.פ"), 70},
        {"Hm", LangText("Invoice", "חשבונית"), 80},
        {"HeshEiska", QStringLiteral("ח-ן עסקה"), 45},
        {"TarInsert", LangText("Entered on", "תאריך הקלדה"), 75},
        {"HitkabelDate", LangText("Received on", "תאריך קבלה"), 75},
        {"Tar", LangText("Date", "תאריך"), 75},
        {"WorkMom", LangText("Work month", "חודש עבודה"), 55},
        {"MisEiska", LangText("Deal", "מספר עסקה"), 60},
        {"Rem", LangText("Remarks", "הערות"), 150},
        {"Bill", LangText("Bill", "חשבון"), 50},
        {"TarEishur", LangText("Approved on", "תאריך אישור"), 75},
        {"WasMovedToHH", QStringLiteral("הועבר להנהח\"ש"), 50},
        {"TarRishumHH", LangText("Registered on", "תאריך רישום"), 75},
        {"WasMovedToHHKizuz", QStringLiteral("הועבר לתשלום"), 50},
        {"UserMazin", LangText("Entered by", "הוזן ע\"י"), 80},
        {"TotMugash", LangText("Submitted", "סה\"כ מוגש"), 80},
        {"TotMeushar", LangText("Approved", "סה\"כ מאושר"), 80},
        {"AhuzMam", QStringLiteral("% מע\"מ"), 45},
        {"MeusharWithMam", LangText("Approved with VAT", "מאושר כולל מע\"מ"), 90},
        {"Kishur", LangText("Link", "קישור"), 70},
        {"Tash_Check", LangText("Cheque", "צ'ק"), 60},
        {"Tash_Tot", LangText("Paid", "שולם"), 70},
        {"LookTashSug", LangText("Payment kind", "סוג תשלום"), 70},
        {"LookTashStatus", LangText("Payment status", "סטטוס תשלום"), 70},
        {"MoedTash", LangText("Payment date", "מועד תשלום"), 75},
        {"SpkSugTash", LangText("Supplier pays by", "אופן תשלום"), 60},
        {"Archive", LangText("Archive", "ארכיון"), 70},
        {"tk_NiklatBaPortal", LangText("Received in portal", "נקלטה בפורטל"), 50},
        {"tk_Nidha", LangText("Rejected", "נדחתה"), 45},
        {"b2b_rem", LangText("Portal remark", "הערת פורטל"), 120},
        {"tk_NidhaTar", LangText("Rejected on", "תאריך דחייה"), 75},
        {"tk_NidhaBy", LangText("Rejected by", "נדחתה ע\"י"), 80},
    };
    for (const TCol &c : listColumns) {
        TnukColumn &col = NukGrid2->AddColumn(QLatin1String(c.field), c.title, c.width);
        const QLatin1String f(c.field);
        // The yes/no columns are picked out by field name, because TCol has no member for it. A
        // new flag column needs its name here as well as a row in the table above.
        if (f == QLatin1String("HeshEiska") || f == QLatin1String("WasMovedToHH") ||
            f == QLatin1String("WasMovedToHHKizuz") || f == QLatin1String("tk_NiklatBaPortal") ||
            f == QLatin1String("tk_Nidha"))
            col.BooleanDisp = true;
    }
    NukGrid2->ApplyColumns();
    NukGrid2->OnDblClick = [this](TNukGrid &) { m_main.OpenCurrentDocument(); };
    layout->addWidget(NukGrid2, 1);

    // --- details of the current invoice
    PageControl3 = new QTabWidget(this);
    PageControl3->setObjectName(QStringLiteral("PageControl3"));
    // Shared set-up for the detail grids: read-only, bound to a named data source and parented to
    // the tab widget. PageControl3 must exist before the first call, since it is read each time
    // the lambda runs.
    auto grid = [this](const char *name, const char *source) {
        auto *g = new TNukGrid(PageControl3);
        g->setObjectName(QLatin1String(name));
        g->SetDataSource(m_dm.DataSource(QLatin1String(source)));
        g->ReadOnly = true;
        return g;
    };
    NukGrid1 = grid("NukGrid1", "Ds_HmDet2");
    const TCol lineColumns[] = {
        {"TmDisp", LangText("Note", "ת.מ"), 70},
        {"Item", LangText("Item", "פריט"), 70},
        {"Teur", LangText("Description", "תאור"), 160},
        {"Rem", LangText("Remarks", "הערות"), 100},
        {"TeurYm", LangText("Unit", "יח'"), 40},
        {"KamHuzman", LangText("Ordered", "כמות הוזמנה"), 60},
        {"Kam", LangText("Quantity", "כמות"), 60},
        {"KamMugash", LangText("Submitted qty", "כמות מוגשת"), 60},
        {"KamMeushar", LangText("Approved qty", "כמות מאושרת"), 60},
        {"Prc", LangText("Order price", "מחיר הזמנה"), 60},
        {"PrcMugash", LangText("Submitted price", "מחיר מוגש"), 60},
        {"PrcMeushar", LangText("Approved price", "מחיר מאושר"), 60},
        {"ShkMugash", LangText("Submitted total", "סה\"כ מוגש"), 70},
        {"ShkMeushar", LangText("Approved total", "סה\"כ מאושר"), 70},
        {"Failed_Rem", QStringLiteral("הערות מאשר חשבוניות"), 100},
        {"LookMash", QStringLiteral("משאב"), 80},
        {"FailedStatus", QStringLiteral("סטטוס חריגים"), 70},
        {"FailedAll", QStringLiteral("תאור חריגים"), 120},
        {"FailedUpdatedBy", LangText("Approved by", "אושר ע\"י"), 70},
        {"MisEiska", LangText("Deal", "מספר עסקה"), 50},
    };
    for (const TCol &c : lineColumns)
        if (m_dm.Tb_HmDet2->FindField(QLatin1String(c.field)))
            NukGrid1->AddColumn(QLatin1String(c.field), c.title, c.width);
    NukGrid1->ApplyColumns();
    // Double-click and SpeedButton6 are different actions: this one calls OpenLineNoteFile, the
    // button calls ShowLineNote.
    NukGrid1->OnDblClick = [this](TNukGrid &) { guarded(m_dm, [this] { OpenLineNoteFile(); }); };
    SpeedButton6 = button("SpeedButton6", LangText("Show note", "הצג ת.מ"), PageControl3);
    SpeedButton7 = button("SpeedButton7", LangText("Show order", "הצג הזמנה"), PageControl3);
    connect(SpeedButton6, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { ShowLineNote(); }); });
    connect(SpeedButton7, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { ShowLineOrder(); }); });
    QWidget *linesPage = gridPage(NukGrid1, {SpeedButton6, SpeedButton7});
    PageControl3->addTab(linesPage, LangText("Details", "פירוט"));

    // One page holds two grids side by side: the stations with their signers on one side, the
    // logged refusals, holds and cancelled rounds on the other.
    auto *log = new QWidget(PageControl3);
    {
        auto *row = new QHBoxLayout(log);
        row->setContentsMargins(0, 0, 0, 0);
        NukGrid9 = grid("NukGrid9", "DS_HotmimList");
        NukGrid9->AddColumn(QStringLiteral("Tahana"), LangText("Station", "תחנה"), 40);
        NukGrid9->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 100);
        NukGrid9->AddColumn(QStringLiteral("UserName"), LangText("Signer", "חותם"), 100);
        NukGrid9->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 110);
        NukGrid9->AddColumn(QStringLiteral("Ahrai"), LangText("Responsible", "אחראי"), 120);
        NukGrid9->ApplyColumns();
        NukGrid10 = grid("NukGrid10", "DS_Log");
        NukGrid10->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 110);
        NukGrid10->AddColumn(QStringLiteral("IsReject"), LangText("Refused", "סירוב"), 40).BooleanDisp = true;
        NukGrid10->AddColumn(QStringLiteral("EikuvHatima"), LangText("Hold", "עיכוב"), 40).BooleanDisp = true;
        NukGrid10->AddColumn(QStringLiteral("IsNidha"), LangText("Rejected", "נדחה"), 40).BooleanDisp = true;
        NukGrid10->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 200);
        NukGrid10->AddColumn(QStringLiteral("UserName"), LangText("User", "משתמש"), 100);
        NukGrid10->AddColumn(QStringLiteral("IsBitulSevev"), LangText("Round cancelled", "ביטול סבב"), 50).BooleanDisp =
            true;
        NukGrid10->ApplyColumns();
        row->addWidget(NukGrid9);
        row->addWidget(NukGrid10);
    }
    PageControl3->addTab(log, LangText("Approval log", "לוג אישורים"));
    NukGrid11 = grid("NukGrid11", "Ds_Files");
    NukGrid11->AddColumn(QStringLiteral("Sug"), LangText("Kind", "סוג"), 120);
    NukGrid11->AddColumn(QStringLiteral("FileName2"), LangText("File", "קובץ"), 300);
    NukGrid11->ApplyColumns();
    // Double-click and SpeedButton11 lead to the same method, so a change in OpenListedFile covers
    // both.
    NukGrid11->OnDblClick = [this](TNukGrid &) { guarded(m_dm, [this] { OpenListedFile(); }); };
    SpeedButton11 = button("SpeedButton11", LangText("Open file", "פתח קובץ"), PageControl3);
    connect(SpeedButton11, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { OpenListedFile(); }); });
    QWidget *filesPage = gridPage(NukGrid11, {SpeedButton11});
    PageControl3->addTab(filesPage, LangText("Files", "קבצים"));
    NukGrid3 = grid("NukGrid3", "Ds_HmMash");
    NukGrid3->AddColumn(QStringLiteral("Mash"), LangText("Resource", "משאב"), 60);
    NukGrid3->AddColumn(QStringLiteral("TeurMash"), LangText("Description", "תאור"), 150);
    NukGrid3->AddColumn(QStringLiteral("TeurYm"), LangText("Unit", "יח'"), 40);
    NukGrid3->AddColumn(QStringLiteral("Kam"), LangText("Quantity", "כמות"), 70);
    NukGrid3->AddColumn(QStringLiteral("AlutMugash"), LangText("Submitted", "עלות מוגשת"), 80);
    NukGrid3->AddColumn(QStringLiteral("Kizuz"), LangText("Deduction", "קיזוז"), 70);
    NukGrid3->AddColumn(QStringLiteral("Alut"), LangText("Cost", "עלות"), 80);
    NukGrid3->AddColumn(QStringLiteral("AlutTashlum"), LangText("To pay", "עלות לתשלום"), 80);
    NukGrid3->ApplyColumns();
    PageControl3->addTab(NukGrid3, LangText("Resources", "משאבים"));
    // The expense panel of customers 1000/1070 (EmbedExpensePanel).
    TabSheet5 = new QWidget(PageControl3);
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    PageControl3->addTab(TabSheet5, QString());
    // The position is looked up with indexOf, so pages can be added before this one without
    // touching these lines.
    PageControl3->setTabEnabled(PageControl3->indexOf(TabSheet5), false);
    // A hidden tab still keeps its index. TabSheet5 stays at 4, the payments page is 5 and the
    // control page 6, whether or not the expense tab can be seen.
    PageControl3->setTabVisible(PageControl3->indexOf(TabSheet5), false);
    NukGrid4 = grid("NukGrid4", "Ds_Hm_Hitkabel");
    NukGrid4->AddColumn(QStringLiteral("TashNum"), LangText("Receipt", "מס' תשלום"), 80);
    NukGrid4->AddColumn(QStringLiteral("TarKabala"), LangText("Received", "תאריך קבלה"), 80);
    NukGrid4->AddColumn(QStringLiteral("TarPiraon"), LangText("Due", "תאריך פרעון"), 80);
    NukGrid4->AddColumn(QStringLiteral("LookSug"), LangText("Kind", "סוג"), 80);
    NukGrid4->AddColumn(QStringLiteral("Total"), LangText("Total", "סה\"כ"), 80);
    NukGrid4->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 200);
    NukGrid4->ApplyColumns();
    PageControl3->addTab(NukGrid4, LangText("Payments", "תשלומים"));
    TabSheet7 = new QWidget(PageControl3);
    TabSheet7->setObjectName(QStringLiteral("TabSheet7"));
    // A layout built with a widget as parent installs itself there and is owned by it, which is
    // why layout() on the next line is not null.
    new QVBoxLayout(TabSheet7);
    TabSheet7->layout()->setContentsMargins(0, 0, 0, 0);
    PageControl3->addTab(TabSheet7, LangText("Control", "בקרה"));
    // The details keep a fixed height and the list above has the stretch factor, so extra window
    // height goes to the list.
    PageControl3->setFixedHeight(170);
    layout->addWidget(PageControl3);
    // Connected only after the pages are in, because the first addTab makes its page current and
    // emits currentChanged. Opening on page 0 is therefore not reported to pageChanged from here.
    // The index counts the hidden expense tab too.
    connect(PageControl3, &QTabWidget::currentChanged, this, [this](int i) { pageChanged(i); });

    // --- the list's menu
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Makes a menu entry whose action runs through guarded. The action is captured by value
    // because the parameter refers to a temporary lambda that is gone once the call statement
    // ends. The text is decoded as UTF-8 since the captions are Hebrew; Latin-1 is enough for the
    // object names.
    const auto item = [this](const char *name, const char *text, auto &&action) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, action] { guarded(m_dm, action); });
        return a;
    };
    N1 = item("N1", "פרוט חתימות", [this] { ShowSignatureDetails(); });
    N2 = item("N2", "עדכן נתוני תשלום", [this] { EditPaymentData(); });
    N5 = item("N5", "לוג ביטול העברות להנהח\"ש", [this] { ShowTransferCancelLog(); });
    N7 = item("N7", "לוג מחיקת חשבוניות", [this] { ShowDeletedInvoicesLog(); });
    PopupMenu1->addSeparator();
    N8 = PopupMenu1->addAction(QStringLiteral("בחירה מרובה"));
    N8->setObjectName(QStringLiteral("N8"));
    N8->setCheckable(true);
    // This entry does not go through the item helper because it is a switch: it needs toggled with
    // the new state, not triggered.
    connect(N8, &QAction::toggled, this, [this](bool on) {
        if (on)
            NukGrid2->Options |= dgMultiSelect;
        else {
            NukGrid2->Options &= ~TGridOptions(dgMultiSelect);
            // Drops the rows marked while the mode was on, so no multiple selection is left behind
            // once it ends.
            NukGrid2->ClearSelectedRows();
        }
    });
    PopupMenu1->addSeparator();
    // The superuser's; the main window shows it to him.
    N9 = item("N9", "העברה חשבוניות לקבצים נוספים", [this] { MoveOldInvoiceFiles(); });
    N9->setVisible(false);
    N11 = item("N11", "הדפס את כל החשבוניות", [this] { PrintAll(); });
    N13 = item("N13", "העבר לסט קונטרול", [this] { PostToPlatform(false); });
    // A QMenu does not show the tooltips of its actions unless told to.
    PopupMenu1->setToolTipsVisible(true);
    NukGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point arrives in the grid's own coordinates and popup expects screen coordinates, hence
    // mapToGlobal.
    connect(NukGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(NukGrid2->mapToGlobal(p)); });

    // The steps after an invoice's last signature (unless the program
    // installed its own).
    if (!m_dm.Invoices->ApprovalSteps)
        m_dm.Invoices->ApprovalSteps = this;

    // --- events
    connect(m_approval, &QButtonGroup::idClicked, this, [this](int) { RefreshList(); });
    // idClicked comes from user clicks, not from setChecked, so setting the role in code does not
    // pass through here and leaves the months alone.
    connect(m_role, &QButtonGroup::idClicked, this, [this](int id) {
        // "To handle" lists every month.
        if (id == RoleToHandle) {
            // Both months must be set before SwitchView, which is called with the view already
            // showing in order to load it again. The return then skips filterChanged, so the
            // handler does not ask for RefreshView on top of that.
            m_main.FromMonth = MaxDate();
            m_main.ToMonth = MaxDate();
            m_main.SwitchView(m_main.View());
            return;
        }
        filterChanged();
    });
    connect(m_accounting, &QButtonGroup::idClicked, this, [this](int) { filterChanged(); });
    connect(CheckBox9, &QCheckBox::clicked, this, [this] { filterChanged(); });
    connect(CheckBox11, &QCheckBox::clicked, this, [this] { filterChanged(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RefreshList(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RefreshList(); });
    for (QCheckBox *e : {E1, E2, E4})
        connect(e, &QCheckBox::clicked, this, [this] {
            // Touching an exception kind, even to clear it, selects the "only exceptions" choice.
            // setChecked does not emit clicked, so RadioButton2's own handler stays quiet and the
            // list is refreshed once, by the next line.
            RadioButton2->setChecked(true);
            RefreshList();
        });
    // Unlike the other show boxes, this one also reloads the list, and does so before the columns
    // are adjusted.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] {
        RefreshList();
        ApplyColumnChoices();
        SaveColumnChoices();
    });
    // CheckBox1 is left out because it has its own handler above; listing it here too would apply
    // and save the columns twice for each click.
    for (QCheckBox *b : {CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox10})
        connect(b, &QCheckBox::clicked, this, [this] {
            ApplyColumnChoices();
            SaveColumnChoices();
        });
    connect(FilterBtn, &QAbstractButton::clicked, this, [this] {
        // By the time clicked is emitted the button has already toggled, so isChecked gives the
        // new state. The field stays coloured for as long as the search is in force.
        FilterText->setStyleSheet(FilterBtn->isChecked() ? QStringLiteral("background-color: #FFC5A8")
                                                         : QString());
        RefreshList();
    });
    // Has to wait until the grid columns and all the show boxes exist. Nothing is saved here, as
    // the user has not changed a choice.
    ApplyColumnChoices();
}

// Handles only Enter and Escape pressed in FilterText. Returning true swallows the key, so neither
// the field nor a parent widget acts on it; everything else goes on to QWidget.
bool THmFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // The click toggles it into the state the key asks for.
            FilterBtn->setChecked(key == Qt::Key_Escape);
            FilterBtn->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The result is the item's position in the group, from 0: 1 stands for "Without". Qt gives -1 when
// nothing is checked, which choiceGroup rules out by checking the first item.
int THmFrame::Approval() const { return m_approval->checkedId(); }
int THmFrame::Role() const { return m_role->checkedId(); }
int THmFrame::Accounting() const { return m_accounting->checkedId(); }

// Changes the choice without refreshing the list, since setChecked does not emit idClicked; a
// caller that wants new rows must refresh afterwards. An id with no button is ignored and the
// current choice stays.
void THmFrame::SetApproval(int item)
{
    if (auto *b = m_approval->button(item))
        b->setChecked(true);
}

// Ids run from 0 to 5 here. Setting RoleToHandle this way does not move the months to MaxDate,
// which happens only in the click handler.
void THmFrame::SetRole(int item)
{
    if (auto *b = m_role->button(item))
        b->setChecked(true);
}

// With four titles the valid ids are 0 to 3, so SetAccounting(4) finds no button and changes
// nothing.
void THmFrame::SetAccounting(int item)
{
    if (auto *b = m_accounting->button(item))
        b->setChecked(true);
}

// Role, accounting and the two loose check boxes go through the main window's RefreshView, while
// the approval and exception filters call the frame's own RefreshList.
void THmFrame::filterChanged() { m_main.RefreshView(); }

THmFrame::~THmFrame()
{
    // Withdraws only its own registration. The constructor leaves steps installed earlier in
    // place, so the pointer may belong to another object and must then survive this frame.
    if (m_dm.Invoices->ApprovalSteps == this)
        m_dm.Invoices->ApprovalSteps = nullptr;
    // The same test for the expense panel, so that InvoiceViews is not left pointing at a
    // destroyed frame.
    if (m_dm.InvoiceViews->ExpensePanel == this)
        m_dm.InvoiceViews->ExpensePanel = nullptr;
}

// The entry point called through ApprovalSteps. The query is not passed on, so
// OnInvoiceFullyApproved has to work without it.
void THmFrame::InvoiceFullyApproved(TQuery &) { OnInvoiceFullyApproved(); }

// ---------------------------------------------------------------- expenses

void THmFrame::EmbedExpensePanel()
{
    // Embed may return null, in which case there is no panel to show and the method ends after
    // withdrawing this frame's registration.
    TExpenseInfoForm *panel = TExpenseInfoForm::Embed(m_dm.DB, TabSheet5);
    if (!panel) {
        if (m_dm.InvoiceViews->ExpensePanel == this)
            m_dm.InvoiceViews->ExpensePanel = nullptr;
        return;
    }
    // The callbacks below capture the TDM object rather than this, so they do not depend on the
    // frame. The TDM must live as long as the panel can call them.
    TDM &dm = m_dm;
    panel->SaveLink = [&dm](int pr, const QString &grp, const QString &saif, const QString &orderNum) {
        dm.Expenses->SavePanelLink(pr, grp, saif, orderNum);
    };
    panel->RemoveLink = [&dm] { dm.Expenses->ClearExpenseLink(); };
    m_expensePanel = panel;
    // Registered only after the callbacks and m_expensePanel are set, so a call to
    // ShowExpensePanel finds a panel ready for use. Unlike ApprovalSteps, this replaces whatever
    // was registered before.
    m_dm.InvoiceViews->ExpensePanel = this;
    // Fills the panel at once from Tb_Hm2 instead of leaving it empty until the next
    // ShowExpensePanel call.
    panel->ShowForInvoice(*m_dm.Tb_Hm2);
}

// Brings the embedded panel up to date with Tb_Hm2. Without a panel it does nothing, so it may be
// called before EmbedExpensePanel or after an embed that gave none.
void THmFrame::ShowExpensePanel()
{
    if (m_expensePanel)
        m_expensePanel->ShowForInvoice(*m_dm.Tb_Hm2);
}

} // namespace Dunra
