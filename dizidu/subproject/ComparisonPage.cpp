/*
 * Builds and drives the four tabs on which bidders' prices are listed, entered and compared for
 * one contract. The constructor creates the controls and their handlers, and switching tabs runs
 * PageControl4Change, which opens the tables the tab needs. The comparison options are exposed
 * through small accessors, and changing one usually leads through rebuild() to DM->Analyses.
 * Column layout and totals come in through SetUpGrid and ShowTotals, while PlaceBoxes keeps the
 * total boxes under their columns. Printing and export work on the same grid and on the same pivot
 * table, DM->Tb_pcHashvaa.
 */
#include "ComparisonPage.h"

#include "dizidu/subproject/tools/CopyPrcHashvaa.h"

#include "Main.h"
#include "PageControl.h"
#include "SelectSaForm.h"
#include "SeleckPrkForHashvaa.h"
#include "SubprojectPage.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukColumn.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/GridToExcel.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukQuickRep.h"
#include "ComparisonReport.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The first two colours mark the extremes both in the grid cells and in the total boxes, so
// drawCell and ShowTotals stay in step by sharing them.
const QColor kLowest(0xD7, 0xFF, 0xEB);
const QColor kHighest(0xFF, 0xDF, 0xDF);
const QColor kComparisonQuantity(0xFF, 0xC4, 0x88);
const QColor kNotSummed(0xC0, 0xC0, 0xC0);

// The pivot has one column per bidder, told from the fixed columns only by this prefix, in any
// letter case: Kbl_12 is a bidder column, a plain Kbl is not.
bool isBidderField(const QString &name)
{
    return name.startsWith(QLatin1String("Kbl_"), Qt::CaseInsensitive);
}

// Returns what follows the first underscore, so Kbl_12 gives 12. Without an underscore indexOf
// returns -1 and the whole name comes back.
QString bidderOf(const QString &name)
{
    return name.mid(name.indexOf(QLatin1Char('_')) + 1);
}

// A radio group: a titled box of buttons numbered from 0, one checked.
QButtonGroup *radioGroup(QWidget *parent, QBoxLayout *row, const char *name, const QString &caption,
                         const QStringList &items, int checked, QGroupBox **boxOut = nullptr)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name) + QStringLiteral("Box"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(4, 2, 4, 2);
    col->setSpacing(0);
    // The group is a child of its box, and withButton in buildComparison relies on that when it
    // reaches the box through group->parent().
    auto *group = new QButtonGroup(box);
    group->setObjectName(QLatin1String(name));
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], box);
        b->setObjectName(QLatin1String(name) + QLatin1Char('_') + QString::number(i));
        // The id is the item's position in the list, so checkedId() later answers with 0 for the
        // first option, 1 for the second and so on. Reordering the captions therefore changes what
        // the accessors mean.
        group->addButton(b, i);
        col->addWidget(b);
        b->setChecked(i == checked);
    }
    col->addStretch(1);
    row->addWidget(box);
    if (boxOut)
        *boxOut = box;
    return group;
}

// Runs a handler through GuardedCall under the owner's object name, which is read at the time of
// the call.
void guarded(QObject *owner, const std::function<void()> &fn)
{
    GuardedCall(fn, owner->objectName());
}

} // namespace

TComparisonPage::TComparisonPage(TMain &main, TSubprojectPage &page)
    : QObject(&page), m_main(main), m_page(page)
{
    setObjectName(QStringLiteral("ComparisonPage"));
    PageControl4 = new TPageControl(page.Content);
    PageControl4->setObjectName(QStringLiteral("PageControl4"));
    PageControl4->setDocumentMode(true);
    // The new tab is handed back through the reference w. Each tab gets a vertical box layout
    // here, and the build methods depend on it: they add their controls through layout() and
    // partly cast it to QBoxLayout.
    const auto addPage = [this](QWidget *&w, const char *name, const char *english, const char *hebrew) {
        w = new QWidget(PageControl4);
        w->setObjectName(QLatin1String(name));
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(2, 2, 2, 2);
        PageControl4->addTab(w, LangText(english, hebrew));
    };
    addPage(TabHashvaaKblList, "TabHashvaaKblList", "Contractors List", "רשימת קבלנים");
    addPage(TabHashvaaPrc, "TabHashvaaPrc", "Prices", "הזנת מחירים");
    addPage(ReshimotSaTab, "ReshimotSaTab", "Items list", "רשימות סעיפים");
    addPage(TabHashvaaComparison, "TabHashvaaComparison", "Comparison", "השוואה");
    page.ContentLayout->addWidget(PageControl4, 1);
    buildContractors();
    buildPrices();
    buildLists();
    buildComparison();
    // The handler is set only after all four pages are built, so adding the tabs above cannot run
    // PageControl4Change while the grids and lists do not exist yet.
    PageControl4->OnChange = [this] { guarded(this, [this] { PageControl4Change(); }); };
}

TComparisonPage::~TComparisonPage() = default;

// ---------------------------------------------------------------- pages

void TComparisonPage::buildContractors()
{
    NukGrid21 = new TNukGrid(TabHashvaaKblList);
    NukGrid21->setObjectName(QStringLiteral("NukGrid21"));
    const struct
    {
        const char *field, *english, *hebrew;
        int width;
    } cols[] = {{"Kbl", "Contractor", "קבלן", 60},       {"Name", "Name", "שם", 220},
                {"Included", "Included", "ניכלל", 60},   {"HanKbl", "Discount", "הנחה", 70},
                {"UpdateMinMax", "Influencing", "עדכן מינימום", 90}, {"Rem", "Remarks", "הערות", 260}};
    for (const auto &c : cols)
        NukGrid21->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    // DM may be null while the pages are built. The controls are then created all the same, just
    // without data and without a toolbar binding, so each use of DM in the build methods is tested
    // first.
    if (DM)
        NukGrid21->SetDataSource(DM->Ds_pcKblList);
    TabHashvaaKblList->layout()->addWidget(NukGrid21);
    if (DM)
        m_main.BindToolbarOnFocus(NukGrid21, DM->Ds_pcKblList, TToolbarBinding::Grid);
}

void TComparisonPage::buildPrices()
{
    auto *top = new QFrame(TabHashvaaPrc);
    top->setObjectName(QStringLiteral("Panel40"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    auto *contractorLabel = new QLabel(LangText("Contractor", "קבלן"), top);
    contractorLabel->setObjectName(QStringLiteral("Label79"));
    row->addWidget(contractorLabel);
    NukListBoxNoDb8 = new TNukListBoxNoDb(top);
    NukListBoxNoDb8->setObjectName(QStringLiteral("NukListBoxNoDb8"));
    NukListBoxNoDb8->setFixedWidth(220);
    // LookupCod and LookupTeur name the code and text fields of the lookup table. The display
    // fields and their widths are parallel lists separated by semicolons: Kbl gets 50 and Name
    // 200.
    NukListBoxNoDb8->LookupCod = QStringLiteral("Kbl");
    NukListBoxNoDb8->LookupTeur = QStringLiteral("Name");
    NukListBoxNoDb8->DisplayFields = QStringLiteral("Kbl;Name");
    NukListBoxNoDb8->DisplayFieldsWidth = QStringLiteral("50;200");
    NukListBoxNoDb8->SetLookupField(QStringLiteral("Name"));
    if (DM)
        NukListBoxNoDb8->SetLookupDataset(DM->Tb_pcKblList);
    // Choosing another contractor reruns the page-change routine, whose prices branch opens the
    // price entry again.
    NukListBoxNoDb8->OnChange = [this](TNukListBoxNoDb &) { guarded(this, [this] { PageControl4Change(); }); };
    row->addWidget(NukListBoxNoDb8);
    row->addStretch(1);
    static_cast<QBoxLayout *>(TabHashvaaPrc->layout())->addWidget(top);
    NukGrid22 = new TNukGrid(TabHashvaaPrc);
    NukGrid22->setObjectName(QStringLiteral("NukGrid22"));
    const struct
    {
        const char *field, *english, *hebrew;
        int width;
    } cols[] = {{"Sa", "Item", "סעיף", 90},         {"Teur", "Description", "תאור", 300}, {"LookYm", "Unit", "י\"מ", 50},
                {"Kam", "Quantity", "כמות", 80},   {"PrcKbl", "Price", "מחיר", 90},       {"ShkAlutKbl", "Cost", "עלות", 100}};
    for (const auto &c : cols)
        NukGrid22->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    if (DM)
        NukGrid22->SetDataSource(DM->Ds_pcPrc);
    // On entry the selection jumps to the PrcKbl column, found by its field name so that a
    // different column order does not matter. If the column is missing, the selection stays where
    // it was.
    NukGrid22->OnEnter = [this](TNukGrid &g) {
        if (TnukColumn *c = g.ColumnByField(QStringLiteral("PrcKbl")))
            g.SetSelectedIndex(c->Index());
    };
    TabHashvaaPrc->layout()->addWidget(NukGrid22);
    if (DM)
        m_main.BindToolbarOnFocus(NukGrid22, DM->Ds_pcPrc, TToolbarBinding::Grid);
}

void TComparisonPage::buildLists()
{
    auto *row = new QHBoxLayout;
    NukGrid29 = new TNukGrid(ReshimotSaTab);
    NukGrid29->setObjectName(QStringLiteral("NukGrid29"));
    NukGrid29->AddColumn(QStringLiteral("List"), LangText("List", "רשימה"), 60);
    NukGrid29->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 220);
    NukGrid30 = new TNukGrid(ReshimotSaTab);
    NukGrid30->setObjectName(QStringLiteral("NukGrid30"));
    TnukColumn &sa = NukGrid30->AddColumn(QStringLiteral("Sa"), LangText("Item", "סעיף"), 110);
    // The ellipsis button in the Sa cell is what leads to NukGrid30EditButtonClick and its item
    // picker.
    sa.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    NukGrid30->AddColumn(QStringLiteral("TeurSa"), LangText("Description", "תאור"), 360);
    NukGrid30->OnEditButtonClick = [this](TNukGrid &) { guarded(this, [this] { NukGrid30EditButtonClick(); }); };
    if (DM) {
        NukGrid29->SetDataSource(DM->Ds_ctHashvaaSaList);
        NukGrid30->SetDataSource(DM->Ds_ctHashvaaSaListDet);
    }
    row->addWidget(NukGrid29, 1);
    row->addWidget(NukGrid30, 2);
    // QLayout itself has no public addLayout, hence the cast. It holds because the constructor
    // gave this tab a QVBoxLayout.
    static_cast<QBoxLayout *>(ReshimotSaTab->layout())->addLayout(row);
    if (DM) {
        m_main.BindToolbarOnFocus(NukGrid29, DM->Ds_ctHashvaaSaList, TToolbarBinding::Grid);
        m_main.BindToolbarOnFocus(NukGrid30, DM->Ds_ctHashvaaSaListDet, TToolbarBinding::Grid);
    }
}

void TComparisonPage::buildComparison()
{
    auto *layout = static_cast<QBoxLayout *>(TabHashvaaComparison->layout());
    auto *options = new QFrame(TabHashvaaComparison);
    options->setObjectName(QStringLiteral("Panel38"));
    auto *row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    auto *missing = new QGroupBox(LangText("Instead Of Missing Price", "במקום מחיר חסר"), options);
    missing->setObjectName(QStringLiteral("GroupBoxMissing"));
    auto *missingCol = new QVBoxLayout(missing);
    NukListBoxNoDb9 = new TNukListBoxNoDb(missing);
    NukListBoxNoDb9->setObjectName(QStringLiteral("NukListBoxNoDb9"));
    NukListBoxNoDb9->LookupCod = QStringLiteral("Sug");
    NukListBoxNoDb9->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb9->DisplayFields = QStringLiteral("Teur");
    NukListBoxNoDb9->DisplayFieldsWidth = QStringLiteral("200");
    NukListBoxNoDb9->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb9->setFixedWidth(150);
    if (DM)
        NukListBoxNoDb9->SetLookupDataset(DM->Tb_MehirHaser);
    // Another substitute for missing prices changes the computed figures, so the pivot is closed
    // before it is opened again.
    NukListBoxNoDb9->OnChange = [this](TNukListBoxNoDb &) { guarded(this, [this] { rebuild(true); }); };
    missingCol->addWidget(NukListBoxNoDb9);
    // Neither this box nor the list under it gets a handler here: both are read in
    // PrintBidComparison when a printout starts and do not touch the grid.
    CheckBox9 = new QCheckBox(LangText("100% reference", "סימון 100% בהדפסה"), missing);
    CheckBox9->setObjectName(QStringLiteral("CheckBox9"));
    missingCol->addWidget(CheckBox9);
    NukListBoxNoDb11 = new TNukListBoxNoDb(missing);
    NukListBoxNoDb11->setObjectName(QStringLiteral("NukListBoxNoDb11"));
    NukListBoxNoDb11->LookupCod = QStringLiteral("Sug");
    NukListBoxNoDb11->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb11->DisplayFields = QStringLiteral("Teur");
    NukListBoxNoDb11->DisplayFieldsWidth = QStringLiteral("200");
    NukListBoxNoDb11->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb11->setFixedWidth(150);
    if (DM)
        NukListBoxNoDb11->SetLookupDataset(DM->Tb_100Ahuz);
    missingCol->addWidget(NukListBoxNoDb11);
    row->addWidget(missing);

    // Makes a radio group with a "..." button inside the same box. radioGroup ends its column with
    // a stretch, so the button lands at the bottom of the box. Both results go back through the
    // reference parameters.
    const auto withButton = [&](QButtonGroup *&group, const char *name, const QString &caption, const QStringList &items,
                                QPushButton *&button, const char *buttonName) {
        group = radioGroup(options, row, name, caption, items, 0);
        auto *box = static_cast<QGroupBox *>(group->parent());
        button = new QPushButton(QStringLiteral("..."), box);
        button->setObjectName(QLatin1String(buttonName));
        button->setFixedWidth(28);
        box->layout()->addWidget(button);
    };
    withButton(RadioGroup3, "RadioGroup3", LangText("Chapters", "פרקים להשוואה"),
               {LangText("All", "כולם"), LangText("Select", "בחירה")}, BitBtn1, "BitBtn1");
    withButton(RadioGroup10, "RadioGroup10", LangText("Items", "סעיפים להשוואה"),
               {LangText("All", "כולם"), LangText("List", "רשימה"), LangText("Unsummed", "לא לסיכום"),
                LangText("Comparison Quantity", "כמות השוואה")},
               BitBtn2, "BitBtn2");
    RadioGroup6 = radioGroup(options, row, "RadioGroup6", LangText("Display", "תצוגה"),
                             {LangText("Price", "מחיר"), LangText("Cost", "עלות"), LangText("Price && Cost", "מחיר ועלות")},
                             0, &RadioGroup6Box);
    auto *summary = new QGroupBox(options);
    summary->setObjectName(QStringLiteral("GroupBoxSummary"));
    auto *summaryCol = new QVBoxLayout(summary);
    summaryCol->setContentsMargins(4, 2, 4, 2);
    CheckBox2 = new QCheckBox(LangText("Group By Chapters", "ריכוז לפי"), summary);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    summaryCol->addWidget(CheckBox2);
    auto *summaryRow = new QHBoxLayout;
    summaryCol->addLayout(summaryRow);
    RadioGroup7 = radioGroup(summary, summaryRow, "RadioGroup7", QString(),
                             {LangText("Building", "מבנה"), LangText("Chapter", "פרק"), LangText("Sub Chapter", "תת פרק")}, 2,
                             &RadioGroup7Box);
    // The level counts only while CheckBox2 is checked, and that box starts unchecked, so the
    // group starts disabled. The CheckBox2 handler below keeps the two in step.
    RadioGroup7Box->setEnabled(false);
    row->addWidget(summary);
    RadioGroup11 = radioGroup(options, row, "RadioGroup11", LangText("Quantities", "כמויות"),
                              {LangText("Quantities List", "כתב כמויות"), LangText("Comparison", "השוואה")}, 0);
    RadioGroup9 = radioGroup(options, row, "RadioGroup9", LangText("Columns order", "סידור עמודות"),
                             {LangText("Contractor #", "מספר קבלן"), LangText("Total Cost", "סה\"כ עלות")}, 1);
    auto *tools = new QVBoxLayout;
    // Creates one tool button, stores it in the member passed as b and adds it to the tools column
    // in the order of the calls.
    const auto tool = [&](QPushButton *&b, const char *name, const QString &text, const QString &hint) {
        b = new QPushButton(text, options);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        tools->addWidget(b);
    };
    tool(SpeedButton48, "SpeedButton48", QStringLiteral("Excel"), LangText("Export To Excel", "ייצוא לאקסל"));
    tool(SpeedButtonPrint, "SpeedButtonPrint", LangText("Print", "הדפסה"), LangText("Print", "הדפסה"));
    Print_Hashvaa = new QMenu(SpeedButtonPrint);
    Print_Hashvaa->setObjectName(QStringLiteral("Print_Hashvaa"));
    N108 = Print_Hashvaa->addAction(LangText("By Cost", "לפי עלות סעיף"));
    N108->setObjectName(QStringLiteral("N108"));
    N109 = Print_Hashvaa->addAction(LangText("As Displayed", "לפי תצוגה"));
    N109->setObjectName(QStringLiteral("N109"));
    N110 = Print_Hashvaa->addAction(LangText("By Items With Intermediate Summing Up", "לפי סעיף עם סיכומי ביניים"));
    N110->setObjectName(QStringLiteral("N110"));
    QMenu *settings = Print_Hashvaa->addMenu(LangText("Print Settings", "הגדרות הדפסה"));
    N141 = settings->addAction(LangText("Black And White", "שחור לבן"));
    N141->setObjectName(QStringLiteral("N141"));
    N141->setCheckable(true);
    // The stored setting is loaded before the toggled signal is connected further down, so showing
    // it does not write it back.
    N141->setChecked(TMain::ReadHashvaaInBlack());
    SpeedButtonPrint->setMenu(Print_Hashvaa);
    // Descending MinCost puts the most expensive items first, without subtotals.
    connect(N108, &QAction::triggered, this, [this] {
        guarded(this, [this] { PrintInOrder(QStringLiteral("MinCost"), true, false); });
    });
    connect(N109, &QAction::triggered, this, [this] {
        guarded(this, [this] {
            PrintBidComparison(false);
            // No comparison built yet: nothing was printed, nothing to go back to.
            if (DM->Tb_pcHashvaa->Active())
                DM->Tb_pcHashvaa->First();
        });
    });
    // The subtotals go with item order, so that rows belonging together follow one another.
    connect(N110, &QAction::triggered, this, [this] {
        guarded(this, [this] { PrintInOrder(QStringLiteral("Sa"), false, true); });
    });
    connect(N141, &QAction::toggled, this, [](bool on) { TMain::WriteHashvaaInBlack(on); });
    // Their services come with later work: present, disabled, saying so.
    const QString later = LangText("Not available yet", "אינו זמין עדיין");
    tool(SpeedButton26, "SpeedButton26", LangText("Tender File", "קובץ מכרז"),
         LangText("Create File For Tender", "הפקת קובץ למכרז") + QStringLiteral(" - ") + later);
    tool(SpeedButton27, "SpeedButton27", LangText("Import Prices", "קליטת מחירים"),
         LangText("Loading Prices From File", "קליטת מחירי קבלן להשוואה") + QStringLiteral(" - ") + later);
    tool(SpeedButton28, "SpeedButton28", LangText("Copy Prices", "העתקת מחירים"), LangText("Copy Prices", "העתקת מחירים"));
    for (QPushButton *b : {SpeedButton26, SpeedButton27})
        b->setEnabled(false);
    connect(SpeedButton28, &QPushButton::clicked, this, Guarded([this] { SpeedButton28Click(); }));
    row->addLayout(tools);
    row->addStretch(1);
    layout->addWidget(options);

    Panel69 = new QFrame(TabHashvaaComparison);
    Panel69->setObjectName(QStringLiteral("Panel69"));
    Panel69->setFixedHeight(20);
    layout->addWidget(Panel69);
    NukGrid23 = new TNukGrid(TabHashvaaComparison);
    NukGrid23->setObjectName(QStringLiteral("NukGrid23"));
    // Custom drawing goes with the OnDrawColumnCell handler below, which picks the cell colours
    // and then asks the grid to draw.
    NukGrid23->CustomDrawing = true;
    NukGrid23->ShowTitleFilter = false;
    // The page calls the layout functions itself: SetUpGrid loads the user's layout, and the
    // handler for a dragged column saves the positions.
    NukGrid23->SaveUserLayout = false;
    if (DM)
        NukGrid23->SetDataSource(DM->Ds_pcHashvaa);
    layout->addWidget(NukGrid23, 1);
    Panel39 = new QFrame(TabHashvaaComparison);
    Panel39->setObjectName(QStringLiteral("Panel39"));
    // Room for three lines as PlaceBoxes lays them out: two rows of boxes 22 high at y 2 and 26,
    // and Label104 at y 52, which leaves it 20 pixels. A change to the row height there has to be
    // matched here.
    Panel39->setFixedHeight(72);
    layout->addWidget(Panel39);
    Label101 = new QLabel(LangText("Total", "סה\"כ"), Panel39);
    Label101->setObjectName(QStringLiteral("Label101"));
    Label102 = new QLabel(LangText("Missing Prices", "מחירים חסרים"), Panel39);
    Label102->setObjectName(QStringLiteral("Label102"));
    Label104 = new QLabel(Panel39);
    Label104->setObjectName(QStringLiteral("Label104"));
    Label104->hide();
    if (DM)
        m_main.BindToolbarOnFocus(NukGrid23, DM->Ds_pcHashvaa, TToolbarBinding::Grid);

    NukGrid23->OnDrawColumnCell = [this](TNukGrid &g, const QRect &r, int dataCol, TnukColumn &c, TGridDrawState s) {
        drawCell(g, r, dataCol, c, s);
    };
    NukGrid23->OnTitleClick = [this](TnukColumn &c) { NukGrid23TitleClick(c); };
    // The columns stay where the comparison puts them: a column the user
    // dragged goes back once the grid took the move.
    QHeaderView *header = NukGrid23->horizontalHeader();
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        // restoreColumnOrder moves sections itself and so can raise this signal again. The flag
        // makes those nested signals return, and it also folds several moves before the timer
        // fires into one restore.
        if (m_restoringColumns)
            return;
        m_restoringColumns = true;
        // The zero timer puts the work off until the event loop runs again, after the header has
        // finished the move it is reporting. With this as context object, the call is dropped if
        // the page is destroyed first.
        QTimer::singleShot(0, this, [this] {
            restoreColumnOrder();
            // The saved layout keeps the comparison's order too, so the
            // next build does not bring the dragged place back.
            NukGrid23->SaveColumnPositions();
            m_restoringColumns = false;
            PlaceBoxes();
        });
    });
    // The boxes are separate widgets in Panel39 and do not follow the header on their own, so
    // resizing a column and scrolling sideways both place them anew.
    connect(header, &QHeaderView::sectionResized, this, [this] { PlaceBoxes(); });
    connect(NukGrid23->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceBoxes(); });

    // Takes fn by value and moves it into the connection, because the lambda passed in is gone
    // once onClick returns. idClicked answers to clicks, not to setChecked() calls from code.
    const auto onClick = [this](QButtonGroup *g, std::function<void()> fn) {
        connect(g, &QButtonGroup::idClicked, this, [this, fn = std::move(fn)] { guarded(this, fn); });
    };
    // The chapter and item choices leave an open pivot open and let OpenPriceComparison deal with
    // it, while the summary level and the column order below close it first.
    onClick(RadioGroup3, [this] { rebuild(false); });
    onClick(RadioGroup10, [this] { rebuild(false); });
    onClick(RadioGroup7, [this] { rebuild(true); });
    onClick(RadioGroup9, [this] { rebuild(true); });
    onClick(RadioGroup6, [this] {
        // The columns are set again when the pivot opens.
        if (DM->Tb_pcHashvaa->Active()) {
            // Price or cost is a matter of display, so the table is only closed and reopened,
            // without a call to OpenPriceComparison. A closed pivot stays closed.
            DM->Tb_pcHashvaa->Close();
            DM->Tb_pcHashvaa->Open();
        }
        PlaceBoxes();
    });
    onClick(RadioGroup11, [this] {
        // The item has to be read before rebuild(true) closes the pivot, because the current row
        // is lost with it. Afterwards the cursor goes back to the same item; with no current item
        // there is nothing to look for.
        const QString keep = CurrentText(DM->Tb_pcHashvaa, "Sa");
        rebuild(true);
        if (!keep.isEmpty())
            DM->Tb_pcHashvaa->Locate(QStringLiteral("Sa"), keep);
    });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] {
        guarded(this, [this] {
            // Summary level and display choice exclude each other, so exactly one of the two boxes
            // is enabled. Disabling does not clear a choice: View() goes on returning the id
            // checked in RadioGroup6 while its box is greyed out.
            RadioGroup7Box->setEnabled(CheckBox2->isChecked());
            RadioGroup6Box->setEnabled(!CheckBox2->isChecked());
            rebuild(true);
        });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded(this, [this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { guarded(this, [this] { BitBtn2Click(); }); });
    connect(SpeedButton48, &QPushButton::clicked, this, [this] { guarded(this, [this] { SpeedButton48Click(); }); });
}

// ---------------------------------------------------------------- options

int TComparisonPage::ChaptersChoice() const
{
    // 0 is all chapters, 1 the selected ones. radioGroup checks one button when it creates the
    // group, so checkedId() does not answer -1 here or in the accessors below.
    return RadioGroup3->checkedId();
}

// The picker exists only after the first use of BitBtn1. Until then the list is empty, even if the
// user has already clicked Select in RadioGroup3, so callers must cope with choice 1 and no
// chapters.
QStringList TComparisonPage::Chapters() const
{
    return m_chapterPicker ? m_chapterPicker->Result : QStringList();
}

// 0 is all items, 1 the chosen list, 2 the items left out of the sums, 3 those with a comparison
// quantity.
int TComparisonPage::ItemsChoice() const
{
    return RadioGroup10->checkedId();
}

// No value means the comparison is not summarised. Level 0, Building, is a real level, so callers
// must test whether a value is present and not whether it is nonzero.
std::optional<int> TComparisonPage::SummaryLevel() const
{
    if (!CheckBox2->isChecked())
        return std::nullopt;
    return RadioGroup7->checkedId();
}

// 0 shows prices, 1 costs, 2 both. Sorting by a title click depends on the value 1.
int TComparisonPage::View() const
{
    return RadioGroup6->checkedId();
}

// 0 orders the bidder columns by contractor number, 1 by total cost, which is the initial choice.
int TComparisonPage::ColumnOrder() const
{
    return RadioGroup9->checkedId();
}

// 0 takes the quantities list, 1 the comparison quantities. drawCell highlights a differing
// quantity column only for 1.
int TComparisonPage::QuantitiesChoice() const
{
    return RadioGroup11->checkedId();
}

// ---------------------------------------------------------------- activation

void TComparisonPage::openBidders()
{
    TNukTable *list = DM->Tb_pcKblList;
    // The contract is the current row of Tb_Tpr, and both parts of its key are needed.
    const QString pr = CurrentText(DM->Tb_Tpr, "Pr"), tpr = CurrentText(DM->Tb_Tpr, "Tpr");
    // Bidders belong to a contract: with none chosen the list stays closed,
    // so the toolbar offers no New, Update or Delete.
    if (pr.isEmpty() || tpr.isEmpty()) {
        list->Close();
        return;
    }
    // Open already for this contract: the selected bidder stays.
    if (list->Active() && list->ParamByName(QStringLiteral("Pr")).AsString() == pr
        && list->ParamByName(QStringLiteral("Tpr")).AsString() == tpr)
        return;
    // The table is closed first so that the Open below reads the rows for the new parameters.
    list->Close();
    list->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    list->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    list->Open();
}

// Prepares whichever tab is active. It runs on a tab change and also when another contractor is
// chosen in NukListBoxNoDb8, so each branch has to bear being repeated for a tab that is already
// open.
void TComparisonPage::PageControl4Change()
{
    if (!DM)
        return;
    QWidget *page = PageControl4->ActivePage();
    m_main.UpdatePrintButton();
    if (page == TabHashvaaPrc || page == TabHashvaaComparison) {
        // The filter panel's "show in table" belongs to the item pages.
        if (auto *table = m_main.findChild<QWidget *>(QStringLiteral("SpeedButton10")))
            table->hide();
        if (auto *details = m_main.findChild<QWidget *>(QStringLiteral("SpeedButton7")))
            details->show();
    }
    if (page == TabHashvaaPrc) {
        m_main.DockTotalsPanel(TabHashvaaPrc);
        // The casts give the list one common element type. The totals controls are tested for null
        // because the main window may not have them.
        for (QWidget *w : {static_cast<QWidget *>(m_main.Label43B), static_cast<QWidget *>(m_main.Edit2B)})
            if (w)
                w->hide();
        for (QWidget *w : {static_cast<QWidget *>(m_main.Label43), static_cast<QWidget *>(m_main.Edit2)})
            if (w)
                w->show();
        // The contractor box looks up its text in Tb_pcKblList, so the bidders are opened before
        // the text is refreshed and before the price entry opens.
        openBidders();
        {
            // This box's OnChange leads back into this very method, so its signals are blocked
            // while the text is refreshed.
            const QSignalBlocker block(NukListBoxNoDb8);
            NukListBoxNoDb8->RefreshText();
        }
        DM->Analyses->LastComparisonFilter.clear();
        DM->Analyses->ShowComparisonTotal();
        DM->Analyses->OpenPriceEntry(true);
        if (NukGrid22->isVisible())
            NukGrid22->setFocus();
    } else if (page == TabHashvaaKblList) {
        openBidders();
        if (NukGrid21->isVisible())
            NukGrid21->setFocus();
    } else if (page == TabHashvaaComparison) {
        m_main.DockTotalsPanel(TabHashvaaComparison);
        for (QWidget *w : {static_cast<QWidget *>(m_main.Label43), static_cast<QWidget *>(m_main.Edit2),
                           static_cast<QWidget *>(m_main.Label43B), static_cast<QWidget *>(m_main.Edit2B)})
            if (w)
                w->hide();
        openBidders();
        // The choice lists do not depend on the contract, as no key is passed, so they are opened
        // only when needed. Tb_MehirHaser alone decides that; Tb_100Ahuz has no test of its own.
        if (!DM->Tb_MehirHaser->Active())
            DM->Analyses->OpenComparisonChoiceLists();
        for (TNukListBoxNoDb *box : {NukListBoxNoDb9, NukListBoxNoDb11}) {
            // A change in NukListBoxNoDb9 would start a rebuild, and one follows below anyway.
            const QSignalBlocker block(box);
            box->RefreshText();
        }
        rebuild(false);
    } else if (page == ReshimotSaTab) {
        DM->Analyses->OpenComparisonItemLists();
        // Focus already in either grid is left alone, so running this again does not pull the user
        // out of the item grid.
        if (!NukGrid29->hasFocus() && !NukGrid30->hasFocus() && NukGrid29->isVisible())
            NukGrid29->setFocus();
    }
}

// With close set, the pivot is closed before OpenPriceComparison is called; otherwise it is handed
// over as it is. The boxes are placed again at the end because the columns may have changed.
void TComparisonPage::rebuild(bool close)
{
    if (!DM)
        return;
    if (close)
        DM->Tb_pcHashvaa->Close();
    DM->Analyses->OpenPriceComparison(true);
    PlaceBoxes();
}

// ---------------------------------------------------------------- pickers

void TComparisonPage::NukGrid30EditButtonClick()
{
    // Items are added to the current list, so there must be one. NukAbort leaves the handler once
    // the message has been shown.
    if (!DM->Tb_ctHashvaaSaList->Active() || DM->Tb_ctHashvaaSaList->IsEmpty()) {
        DM->Ui().ShowMessage(LangText("Choose A List", "חובה לבחור רשימה"));
        throw NukAbort();
    }
    // The picker is created on first use and kept for later clicks.
    if (!m_itemPicker) {
        m_itemPicker = new TSelectSaForm(*DM, &m_main);
        m_itemPicker->BorrowFilterPanel(&m_main);
    }
    if (!m_itemPicker->Execute(QStringLiteral("Sa"), true))
        return;
    TNukTable *items = DM->Tb_ctHashvaaSaListDet;
    // A row still in edit is dropped before the picked items are added, so a half-typed code is
    // neither kept nor read as the current item below.
    if (items->IsEditing())
        items->Cancel();
    // Closing and reopening shows the added rows but loses the cursor, so the item is noted now
    // and located afterwards. If keep is empty, the cursor stays where Open puts it.
    const QString keep = CurrentText(items, "Sa");
    DM->Analyses->AddComparisonListItems(m_itemPicker->Result);
    items->Close();
    items->Open();
    if (!keep.isEmpty())
        items->Locate(QStringLiteral("Sa"), keep);
}

void TComparisonPage::BitBtn1Click()
{
    // The picker outlives the click because Chapters() reads its Result whenever the comparison
    // asks for the chosen chapters.
    if (!m_chapterPicker)
        m_chapterPicker = new TSeleckPrkForHashvaa(*DM, &m_main);
    // Closed without a choice, the comparison stays as it was.
    if (!m_chapterPicker->Execute(QStringLiteral("Prk"), true))
        return;
    {
        // The group is silent while it is switched to Select, so the rebuild below is the only
        // one.
        const QSignalBlocker block(RadioGroup3);
        RadioGroup3->button(1)->setChecked(true);
    }
    rebuild(false);
}

void TComparisonPage::BitBtn2Click()
{
    // The lists are normally opened by the ReshimotSaTab page, which the user may not have visited
    // yet.
    if (!DM->Tb_ctHashvaaSaList->Active())
        DM->Analyses->OpenComparisonItemLists();
    TNukTable *lists = DM->Tb_ctHashvaaSaList;
    // The lists as a pick list under the button, from its edge on the
    // window's reading side.
    const bool rightToLeft = BitBtn2->layoutDirection() == Qt::RightToLeft;
    // The point is given in the button's own coordinates and then mapped to the screen. In a
    // right-to-left window x is the button's width, its right edge; otherwise it is 0, and y is
    // the lower edge in both cases.
    const QPoint at = BitBtn2->mapToGlobal(QPoint(rightToLeft ? BitBtn2->width() : 0, BitBtn2->height()));
    THlp *list = THlp::GetFreeHelpForm();
    list->ShowHelpList(nullptr, *lists, QString(), QStringLiteral("List"), QStringLiteral("List;Teur"),
                       QStringLiteral("50;200"), at.x(), at.y(), true);
    // Only the result 1 counts as a choice. Anything else, or having no lists at all, leaves both
    // the option and the comparison untouched.
    if (list->LastResult != 1 || lists->IsEmpty())
        return;
    {
        const QSignalBlocker block(RadioGroup10);
        RadioGroup10->button(1)->setChecked(true);
    }
    rebuild(false);
}

// ---------------------------------------------------------------- grid

void TComparisonPage::NukGrid23TitleClick(TnukColumn &column)
{
    // Only a bidder's cost sorts, ascending and then descending in turn.
    if (View() != 1 || !isBidderField(column.FieldName))
        throw NukAbort();
    TNukTable *q = DM->Tb_pcHashvaa;
    // The column shown is Kbl_12, but the sort runs on the cost field of the same bidder, Alut_12.
    const QString order = QStringLiteral("Alut_") + bidderOf(column.FieldName);
    // This must be worked out before the index is replaced below, because it compares with the old
    // one. The first click on Kbl_12 sorts ascending, the second finds Alut_12 in place and turns
    // descending, the third ascending again. A click on another bidder starts ascending.
    q->Descending = q->IndexFieldNames().compare(order, Qt::CaseInsensitive) == 0 && !q->Descending;
    q->SetIndexFieldNames(order);
    if (!q->Active())
        q->Open();
    // The abort is thrown after a successful sort too, so OnTitleClick never returns normally to
    // the grid.
    throw NukAbort();
}

// Only chooses the colours of a cell; DefaultDrawColumnCellEx does the drawing at the end. Without
// data the cell is still drawn, in the colours the canvas already has.
void TComparisonPage::drawCell(TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column, int state)
{
    TDataSet *ds = DM ? DM->Tb_pcHashvaa : nullptr;
    TGridCanvas &canvas = grid.Canvas();
    const QString field = column.FieldName;
    if (ds && ds->Active() && !ds->IsEmpty()) {
        // The quantity column is settled in this branch, so it is never greyed as not summed
        // further down, even when no comparison quantity applies.
        if (field.compare(QLatin1String("Kam"), Qt::CaseInsensitive) == 0) {
            const TField *kamPC = ds->FindField(QStringLiteral("KamPC"));
            if (kamPC && !kamPC->IsNull() && QuantitiesChoice() == 1)
                canvas.Brush = kComparisonQuantity;
        } else if (isBidderField(field)) {
            canvas.FontColor = Qt::black;
            const TField &f = ds->FieldByName(field);
            // An empty bidder cell means that no value is there. It gets the button colour and
            // takes no part in the search for the extremes.
            if (f.IsNull()) {
                canvas.Brush = grid.palette().color(QPalette::Button);
            } else {
                double low = 0, high = 0;
                bool any = false;
                if (SummaryLevel()) {
                    // Summarised: among all the row's bidders.
                    for (int i = 0; i < ds->FieldCount(); ++i) {
                        const TField &b = ds->Fields(i);
                        if (!isBidderField(b.FieldName()) || b.IsNull())
                            continue;
                        const double v = b.AsFloat();
                        // The first value found sets both limits, so no start value can distort
                        // them. For 120, empty, 100 and 150 the result is low 100 and high 150;
                        // the empty field was skipped above.
                        low = any ? std::min(low, v) : v;
                        high = any ? std::max(high, v) : v;
                        any = true;
                    }
                } else {
                    // Unsummarised rows carry their extremes in MinPrc and MaxPrc. If either field
                    // is missing from the pivot, or MinPrc is null, no cell in the row is marked.
                    const TField *mn = ds->FindField(QStringLiteral("MinPrc"));
                    const TField *mx = ds->FindField(QStringLiteral("MaxPrc"));
                    any = mn && mx && !mn->IsNull();
                    if (any) {
                        low = mn->AsFloat();
                        high = mx->AsFloat();
                    }
                }
                // The lowest is tested first, so when low and high are equal, as with a single
                // bidder in a summarised row, the cell gets the lowest colour. The test is exact,
                // which suits the summarised case because low and high are copies of cell values.
                if (any && f.AsFloat() == low)
                    canvas.Brush = kLowest;
                else if (any && f.AsFloat() == high)
                    canvas.Brush = kHighest;
            }
        } else if (field.compare(QLatin1String("Teur"), Qt::CaseInsensitive) != 0) {
            // The remaining columns turn grey on rows whose DoSikum is 0. The description column
            // is excepted, and a missing or null DoSikum leaves the row plain.
            const TField *doSikum = ds->FindField(QStringLiteral("DoSikum"));
            if (doSikum && !doSikum->IsNull() && doSikum->AsInteger() == 0)
                canvas.Brush = kNotSummed;
        }
    }
    // Font and pen go to the painter only now because the branches above may have changed
    // FontColor.
    canvas.Painter->setFont(canvas.Font);
    canvas.Painter->setPen(canvas.FontColor);
    grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
}

// Rebuilds the grid's columns from the given layout. The order of steps matters: the columns are
// applied, their order is remembered, the user's layout is loaded over them, and the order is then
// restored before the captions and boxes are set against it.
void TComparisonPage::SetUpGrid(const TContractsUi::TComparisonGridLayout &layout)
{
    TDataSet *ds = DM->Tb_pcHashvaa;
    NukGrid23->ClearColumns();
    for (int i = 0; i < layout.columns.size(); ++i) {
        const TField *f = ds->FindField(layout.columns[i]);
        // A field that is missing or has no display width counts as 11 characters. At 7 pixels
        // each plus 8 for the margins that makes a column 85 pixels wide.
        const int chars = f && f->DisplayWidth > 0 ? f->DisplayWidth : 11;
        TnukColumn &c = NukGrid23->AddColumn(layout.columns[i], layout.titles.value(i), chars * 7 + 8);
        // Only the quantity column Kam can be edited; the other columns are for reading.
        c.ReadOnly = layout.columns[i].compare(QLatin1String("Kam"), Qt::CaseInsensitive) != 0;
    }
    NukGrid23->ApplyColumns();
    // restoreColumnOrder goes by this copy, also later when the user drags a column.
    m_columnOrder = layout.columns;
    // The user's saved widths and hidden columns; the order stays the
    // comparison's.
    NukGrid23->LoadUserLayout();
    restoreColumnOrder();
    NukGrid23->BuildSummaryPanels(Panel69, layout.captions, layout.boundaries);
    PlaceBoxes();
}

// Replaces the total boxes with new ones for the given totals. The old ones are deleted before DM
// is tested, so without a data module the panel ends up empty rather than stale.
void TComparisonPage::ShowTotals(const TContractsUi::TComparisonTotals &totals)
{
    // The pointers are QPointers, so a box already destroyed with its panel reads as null, and
    // deleting null does nothing.
    for (const QPointer<QLineEdit> &b : std::as_const(m_boxes))
        delete b.data();
    m_boxes.clear();
    const auto box = [this](const QString &name, const QString &text, int row) {
        auto *e = new QLineEdit(text, Panel39);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight);
        // The row number travels with the box as a property, and PlaceBoxes turns it into a
        // height: 0 for the totals line, 1 for the line of missing prices.
        e->setProperty("row", row);
        e->show();
        m_boxes << e;
        return e;
    };
    if (!DM)
        return;
    for (const auto &b : totals.bidders) {
        const QString k = QString::number(b.kbl);
        // The names are the link to the columns: bidder 12 gets TotHashva_12 and CountHaserim_12,
        // which PlaceBoxes derives again from the column Kbl_12.
        QLineEdit *tot = box(QStringLiteral("TotHashva_") + k, FormatFloatPattern(DM->AmountFormat(), b.tot), 0);
        box(QStringLiteral("CountHaserim_") + k, FormatFloatPattern(QStringLiteral("#,###"), b.countHaserim), 1);
        // When one bidder is both cheapest and dearest, the lowest mark wins, as it does in the
        // grid cells.
        if (b.kbl == totals.minKbl || b.kbl == totals.maxKbl) {
            tot->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }")
                                   .arg((b.kbl == totals.minKbl ? kLowest : kHighest).name()));
            tot->setProperty("mark", b.kbl == totals.minKbl ? QStringLiteral("min") : QStringLiteral("max"));
        }
    }
    // With no bidders and both sums zero there is nothing to show, so these two boxes are not
    // created at all.
    if (!totals.bidders.isEmpty() || totals.minCost != 0 || totals.avgCost != 0) {
        box(QStringLiteral("TotHashva_MIN"), FormatFloatPattern(DM->AmountFormat(), totals.minCost), 0);
        box(QStringLiteral("TotHashva_AVG"), FormatFloatPattern(DM->AmountFormat(), totals.avgCost), 0);
    }
    // Amounts under 1 count as none: 0.4 hides the label, 1 shows it.
    if (totals.notSummed < 1) {
        Label104->hide();
    } else {
        Label104->setText(LangText("Total none summation items- ", "סעיפים לא לסיכום- ")
                          + FormatFloatPattern(DM->AmountFormat(), totals.notSummed));
        // The label is placed from the panel's right edge by its width, so it has to fit its new
        // text before PlaceBoxes runs.
        Label104->adjustSize();
        Label104->show();
    }
    PlaceBoxes();
}

void TComparisonPage::restoreColumnOrder()
{
    // Settles the places from left to right: the name wanted at i is looked for to its right and
    // moved in. For the order A, B, C and a grid showing C, A, B, A moves to 0, giving A, C, B,
    // and then B moves to 1. A name already in place, or not in the grid, causes no move.
    for (int i = 0; i < m_columnOrder.size(); ++i)
        for (int j = i + 1; j < NukGrid23->ColumnCount(); ++j)
            if (NukGrid23->Columns(j).FieldName == m_columnOrder[i]) {
                NukGrid23->MoveColumn(j, i);
                break;
            }
}

// Returns null when no box has this name, which PlaceBoxes meets for bidder columns before the
// totals have arrived.
QLineEdit *TComparisonPage::Box(const QString &name) const
{
    for (const QPointer<QLineEdit> &b : m_boxes)
        if (b && b->objectName() == name)
            return b;
    return nullptr;
}

void TComparisonPage::PlaceBoxes()
{
    QHeaderView *header = NukGrid23->horizontalHeader();
    const int rowHeight = 22;
    // Every box sits under its column, as far as the column shows.
    for (const QPointer<QLineEdit> &b : std::as_const(m_boxes))
        if (b)
            b->hide();
    Label101->hide();
    Label102->hide();
    // Header positions count from the grid's viewport, but the boxes live in Panel39. Both origins
    // are mapped to the tab they share, and the difference converts one to the other: a viewport
    // at 30 and a panel at 2 shift each column by 28.
    const int viewportX = NukGrid23->viewport()->mapTo(TabHashvaaComparison, QPoint(0, 0)).x()
                          - Panel39->mapTo(TabHashvaaComparison, QPoint(0, 0)).x();
    for (int i = 0; i < NukGrid23->ColumnCount(); ++i) {
        const QString field = NukGrid23->Columns(i).FieldName;
        const int logical = i;
        // The boxes were all hidden above, so those of a hidden column simply stay hidden.
        if (header->isSectionHidden(logical))
            continue;
        // sectionViewportPosition already takes the horizontal scroll into account, so x can be
        // negative for a column scrolled out on the left.
        const int x = viewportX + header->sectionViewportPosition(logical);
        const int w = header->sectionSize(logical);
        QStringList names;
        if (isBidderField(field))
            names << QStringLiteral("TotHashva_") + bidderOf(field) << QStringLiteral("CountHaserim_") + bidderOf(field);
        else if (field.compare(QLatin1String("MinCost"), Qt::CaseInsensitive) == 0)
            names << QStringLiteral("TotHashva_MIN");
        else if (field.compare(QLatin1String("AvgCost"), Qt::CaseInsensitive) == 0)
            names << QStringLiteral("TotHashva_AVG");
        else if (field.compare(QLatin1String("Teur"), Qt::CaseInsensitive) == 0) {
            // The two captions at the text's start of the description column.
            for (QLabel *l : {Label101, Label102}) {
                l->adjustSize();
                const int top = l == Label101 ? 2 : 2 + rowHeight + 2;
                // With x 100, a width of 300 and a label 60 wide, the label starts at 336 in a
                // right-to-left grid and at 104 otherwise, 4 pixels from the edge where the text
                // begins.
                const int lx = NukGrid23->IsRightToLeft() ? x + w - l->width() - 4 : x + 4;
                l->move(lx, top + 3);
                l->setVisible(DM && DM->Tb_pcHashvaa->Active());
            }
        }
        for (const QString &n : names)
            if (QLineEdit *b = Box(n)) {
                // Row 0 lies at y 2 and row 1 at 2 + 24 = 26, the same lines the two captions use.
                b->setGeometry(x, 2 + b->property("row").toInt() * (rowHeight + 2), w, rowHeight);
                b->show();
            }
    }
    // The count of items not summed, 5 pixels from the panel's right edge,
    // on a line of its own under the boxes.
    if (!Label104->isHidden())
        Label104->move(Panel39->width() - Label104->width() - 5, 2 + 2 * (rowHeight + 2) + 2);
}

void TComparisonPage::SpeedButton48Click()
{
    TDataSet *ds = DM->Tb_pcHashvaa;
    // Cursor and grid come back whatever happens.
    struct Restore
    {
        TDataSet *ds;
        ~Restore()
        {
            ds->EnableControls();
            QApplication::restoreOverrideCursor();
        }
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ds->DisableControls();
    // Created after both changes, so its destructor undoes exactly what has been done, including
    // when GridToExcel throws. The override cursor is a stack in Qt, and each set needs its
    // restore.
    Restore restore{ds};
    GridToExcel(NukGrid23);
}

// ---------------------------------------------------------------- printout

std::function<void(TNukQuickRep &)> TComparisonPage::ShowReport;

// Prints the pivot as it stands, in its current row order. With the pivot closed it returns
// without a message.
void TComparisonPage::PrintBidComparison(bool subtotals)
{
    if (!DM->Tb_pcHashvaa->Active())
        return;
    TComparisonPrintOptions o;
    o.subtotals = subtotals;
    o.black = TMain::ReadHashvaaInBlack();
    // The reference is set only if the box is checked and the 100% list is open with a current
    // row; otherwise the option keeps its default. Sug 0 gives reference 0, any other kind gives
    // the contractor number in Kbl.
    if (CheckBox9->isChecked() && DM->Tb_100Ahuz->Active() && !DM->Tb_100Ahuz->IsEmpty()) {
        const int sug = int(DM->Tb_100Ahuz->FieldByName(QStringLiteral("Sug")).AsInteger());
        o.reference = sug == 0 ? 0 : int(DM->Tb_100Ahuz->FieldByName(QStringLiteral("Kbl")).AsInteger());
    }
    o.missingText = CurrentText(DM->Tb_MehirHaser, "Teur");
    // The caption of the chosen level is handed to the report, so renaming a radio button also
    // changes what is passed on.
    if (const std::optional<int> level = SummaryLevel())
        o.summaryText = RadioGroup7->button(*level)->text();
    std::unique_ptr<TNukQuickRep> report = BuildComparisonReport(*DM, *NukGrid23, o);
    // When this static hook is set, it receives the finished report in place of the preview, and
    // it does so for every page object. The report is destroyed when this method returns, so the
    // hook must not keep the reference.
    if (ShowReport) {
        ShowReport(*report);
        return;
    }
    // The grid's own cursor is copied first and put back by the guard's destructor, even if the
    // preview throws.
    const QCursor old = NukGrid23->cursor();
    NukGrid23->setCursor(Qt::WaitCursor);
    struct Restore
    {
        TNukGrid *grid;
        QCursor cursor;
        ~Restore() { grid->setCursor(cursor); }
    } restore{NukGrid23, old};
    InstallNukPreview();
    report->PreviewModal();
}

void TComparisonPage::PrintInOrder(const QString &order, bool descending, bool subtotals)
{
    TNukTable *q = DM->Tb_pcHashvaa;
    // Both settings are copied before they are changed below, as the guard restores from these
    // copies.
    const QString keepOrder = q->IndexFieldNames();
    const bool keepDescending = q->Descending;
    // The grid's order comes back whatever the printout does.
    struct Restore
    {
        TNukTable *q;
        QString order;
        bool descending;
        ~Restore()
        {
            // A destructor that lets an exception out ends the program, so failures while
            // restoring are swallowed here. The order may then stay as the printout left it.
            try {
                q->Descending = descending;
                q->SetIndexFieldNames(order);
                if (q->Active())
                    q->First();
            } catch (...) {
            }
        }
    } restore{q, keepOrder, keepDescending};
    // The sort is set on the shared pivot itself, so the grid follows it too until the guard puts
    // the old order back.
    q->Descending = descending;
    q->SetIndexFieldNames(order);
    PrintBidComparison(subtotals);
}

void TComparisonPage::SpeedButton28Click()
{
    // Copying needs a contract, so without an open, nonempty Tb_Tpr the click does nothing.
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The dialog is looked up among the main window's children, so a second click reuses the first
    // dialog, and AfterRun is set only once, on creation.
    auto *dialog = m_main.findChild<TCopyPrcHashvaa *>();
    if (!dialog) {
        dialog = new TCopyPrcHashvaa(*DM, &m_main);
        dialog->AfterRun = [this] {
            // Copied prices make the pivot out of date, so it is closed before the main window's
            // page change runs.
            DM->Tb_pcHashvaa->Close();
            m_main.PageControl1Change(nullptr);
        };
    }
    dialog->exec();
}
