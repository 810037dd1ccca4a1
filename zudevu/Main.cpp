#include "Main.h"
#include "SpkZudevu.h"
#include "ZudevuPreRep.h"
#include "ZudevuRep.h"
#include "OrderFiles.h"
#include "SyncForm.h"
#include "ui/controls/HlpTpr.h"
#include "ui/orders/AboutForm.h"
#include "ui/orders/SpkForm.h"
#include "ui/orders/TmForOrderForm.h"
#include "core/lib/MultiLanguage.h"
#include "business/ProjectLookups.h"
#include "ui/controls/ScanForm.h"
#include "ui/office/OutlookMail.h"
#include "ui/orders/GetParam.h"
#include <QCursor>
#include <QDir>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "DM.h"
#include "HafakaForm.h"
#include "LineEntry.h"
#include "ZudevuQuery.h"
#include "ZudevuRules.h"
#include "ZudevuUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "business/OrderLines.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/office/OfficeFiles.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/CalculateForm.h"
#include "ui/controls/FieldDataLink.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/FindItemNuk.h"
#include "ui/reports/OrderRep.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace Zudevu {

namespace {

// The grid's columns in order: field, title ('' the field's), width,
// read-only, ellipsis button, hidden.
struct TMainColumn
{
    const char *field, *title;
    int width;
    bool readOnly, ellipsis, hidden;
};
const TMainColumn kMainColumns[] = {
    {"Status", "", 55, true, false, false},
    {"Meushar", "", 54, false, false, false},
    {"MeusharZiud", "", 73, false, false, false},
    {"LeHafaka", "", 55, false, false, false},
    {"Ord", "מס'", 47, true, false, false},
    {"LookPr", "", 134, false, true, false},
    {"ItemKbl", "", 86, false, true, false},
    {"ItemKblTeur", "", 267, false, true, false},
    {"ItemKblYm", "", 48, false, true, false},
    {"KamAtar", "כמות", 54, false, true, false},
    {"RemAtar", "הערות", 120, false, false, false},
    {"TarNidrash", "", 66, false, false, false},
    {"Dahuf", "", 43, false, false, false},
    {"ExpPr", "", 64, false, true, true},
    {"ExpGrp", "", 64, false, true, true},
    {"ExpSaif", "", 64, false, true, true},
    {"ExpHoz", "", 64, false, true, true},
    {"ExpUpdatedBy", "", 64, true, false, true},
    {"ExpUpdatedTar", "", 64, true, false, true},
    {"LastTarOrderAtar", "", 83, true, false, false},
    {"MiztaberHuzman", "", 92, true, false, false},
    {"LookMash", "משאב", 142, false, true, false},
    {"LookNidrashBy", "", 86, false, true, false},
    {"TarOrderAtar", "", 87, true, false, false},
    {"TarEishur", "", 87, false, false, false},
    {"TarKishur", "", 83, false, false, false},
    {"TarOrder", "תאריך הזמנת ספק", 126, false, false, false},
    {"OrderedBy", "", 116, false, false, false},
    {"MeusharBy", "", 106, false, false, false},
    {"HufakBy", "", 106, false, false, false},
    {"ItemSpkBy", "", 112, false, false, false},
    {"TeurTprLeHiyuv", "", 161, false, true, false},
    {"Cal_alut", "עלות", 88, false, false, false},
    {"SpkOrder", "", 80, false, false, false},
    {"LookSpk", "", 150, true, false, false},
    {"TeurSp", "", 64, false, true, false},
    {"KamIn", "", 108, true, false, false},
    {"ItemSpk", "קוד פריט ספק", 64, true, false, false},
};

} // namespace

TMain::TMain(TDM &dm, QTimer *refreshTimer, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_entry(std::make_unique<TLineEntry>(dm))
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("הזמנות אתר"));
    setLayoutDirection(Qt::RightToLeft);
    IsActive = [this] { return isActiveWindow(); };
    ExecPreRep = [](TZudevuPreRep &dialog) { return dialog.exec() == QDialog::Accepted; };
    PreviewZudevuRep = [](TZudevuRep &rep) { rep.PreviewModal(); };
    buildMenus();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    buildFilterBar(layout);
    buildButtons(layout);
    buildGrid(layout);
    buildDetails(layout);
    buildLowerPanels(layout);
    setCentralWidget(central);
    setAcceptDrops(true);

    RefreshTimer = refreshTimer ? refreshTimer : new QTimer(this);
    if (!refreshTimer)
        RefreshTimer->setInterval(30000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { guarded([this] { RefreshTick(); }); });
    connect(m_dm.Ds_Zudevu, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    connect(m_dm.Ds_Zudevu, &TDataSource::dataChanged, this, [this] { updateButtons(); });
    connect(m_dm.Ds_Zudevu, &TDataSource::dataSetChanged, this, [this] { updateButtons(); });
    updateButtons();
}

TMain::~TMain() = default;

TField &TMain::lineField(const char *name) const
{
    return m_dm.Tb_Zudevu->FieldByName(QLatin1String(name));
}

bool TMain::lineEditing() const
{
    const TDataSetState s = m_dm.Tb_Zudevu->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

void TMain::guarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
    applyFocus();
    updateButtons();
}

// ---------------------------------------------------------------- building

void TMain::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("קובץ"));
    OfflineAction = file->addAction(QStringLiteral("עבודה לא מקוונת"));
    OfflineAction->setCheckable(true);
    connect(OfflineAction, &QAction::triggered, this, [this](bool on) { SetOffline(on); });
    file->addSeparator();
    ExitAction = file->addAction(QStringLiteral("יציאה"));
    connect(ExitAction, &QAction::triggered, this, &QWidget::close);
    QMenu *tools = menuBar()->addMenu(QStringLiteral("כלים"));
    SyncAction = tools->addAction(QStringLiteral("סינכרון נתונים"));
    connect(SyncAction, &QAction::triggered, this, [this] {
        guarded([this] {
            TSyncForm form(m_dm, this);
            form.exec();
        });
    });
    tools->setToolTipsVisible(true);
    QMenu *view = menuBar()->addMenu(QStringLiteral("תצוגה"));
    QMenu *projects = view->addMenu(QStringLiteral("רשימת פרויקטים"));
    ShowInactiveAction = projects->addAction(QStringLiteral("הצג לא פעילים"));
    ShowInactiveAction->setCheckable(true);
    connect(ShowInactiveAction, &QAction::triggered, this, [this] { guarded([this] { ShowWindow(); }); });
    QMenu *help = menuBar()->addMenu(QStringLiteral("עזרה"));
    help->addSeparator();
    AboutAction = help->addAction(QStringLiteral("אודות"));
    connect(AboutAction, &QAction::triggered, this, [this] {
        OrdersProgram::TAboutForm about(this);
        about.exec();
    });
}

void TMain::buildFilterBar(QVBoxLayout *layout)
{
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("פרויקט"), this));
    PrBox = new QComboBox(this);
    PrBox->setObjectName(QStringLiteral("PrBox"));
    PrBox->setMinimumWidth(180);
    bar->addWidget(PrBox);

    auto *statusBox = new QGroupBox(QStringLiteral("סטטוס"), this);
    auto *sl = new QHBoxLayout(statusBox);
    sl->setContentsMargins(4, 0, 4, 0);
    StatusGroup = new QButtonGroup(this);
    const char *statuses[] = {"כולם", "חדש", "מאושר", "הוזמן", "התקבל"};
    for (int i = 0; i < 5; ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(statuses[i]), statusBox);
        StatusGroup->addButton(r, i);
        StatusButtons << r;
        sl->addWidget(r);
    }
    // The status and its two groups on a second row: one row would not fit
    // a 1366-pixel screen.
    auto *bar2 = new QHBoxLayout;
    bar2->addWidget(statusBox);

    auto group = [this](QGroupBox *&box, QButtonGroup *&g, const char *title, std::initializer_list<const char *> items) {
        box = new QGroupBox(QString::fromUtf8(title), this);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(4, 0, 4, 0);
        g = new QButtonGroup(this);
        int i = 0;
        for (const char *t : items) {
            auto *r = new QRadioButton(QString::fromUtf8(t), box);
            g->addButton(r, i++);
            l->addWidget(r);
        }
        g->button(0)->setChecked(true);
        connect(g, &QButtonGroup::idClicked, this, [this](int) { guarded([this] { filterChanged(); }); });
        return box;
    };
    bar2->addWidget(group(LinkedBox, LinkedGroup, "מקושר לספק", {"הכל", "כן", "לא"}));
    bar2->addWidget(group(ReceivedBox, ReceivedGroup, "כמות שהתקבלה", {"הכל", "מלאה", "חלקית"}));
    bar2->addStretch();

    bar->addWidget(new QLabel(QStringLiteral("חודש"), this));
    MonthBox = new QComboBox(this);
    MonthBox->setObjectName(QStringLiteral("MonthBox"));
    MonthBox->setMinimumWidth(150);
    bar->addWidget(MonthBox);
    MineBox = new QCheckBox(QStringLiteral("שלי"), this);
    bar->addWidget(MineBox);

    auto *orderBox = new QGroupBox(QStringLiteral("הזמנות ספק"), this);
    auto *ol = new QHBoxLayout(orderBox);
    ol->setContentsMargins(4, 0, 4, 0);
    OrderChoiceGroup = new QButtonGroup(this);
    OrderAll = new QRadioButton(QStringLiteral("כולם"), orderBox);
    OrderChosen = new QRadioButton(QStringLiteral("בחירה"), orderBox);
    OrderFromDate = new QRadioButton(QStringLiteral("מתאריך"), orderBox);
    OrderDateEdit = new QLineEdit(orderBox);
    OrderDateEdit->setObjectName(QStringLiteral("OrderDateEdit"));
    OrderDateEdit->setFixedWidth(80);
    OrderDateEdit->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    OrderChoiceGroup->addButton(OrderAll, 0);
    OrderChoiceGroup->addButton(OrderChosen, 1);
    OrderChoiceGroup->addButton(OrderFromDate, 2);
    OrderAll->setChecked(true);
    ol->addWidget(OrderAll);
    ol->addWidget(OrderChosen);
    ChooseOrderBtn = new QToolButton(orderBox);
    ChooseOrderBtn->setObjectName(QStringLiteral("ChooseOrderBtn"));
    ChooseOrderBtn->setText(QStringLiteral("..."));
    ol->addWidget(ChooseOrderBtn);
    connect(ChooseOrderBtn, &QToolButton::clicked, this, [this] { guarded([this] { ChooseSpkOrderClick(); }); });
    ol->addWidget(OrderFromDate);
    ol->addWidget(OrderDateEdit);
    bar->addWidget(orderBox);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addLayout(bar2);

    connect(PrBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!Busy)
            guarded([this] { filterChanged(); });
    });
    connect(MonthBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!Busy)
            guarded([this] { filterChanged(); });
    });
    connect(MineBox, &QCheckBox::clicked, this, [this] { guarded([this] { filterChanged(); }); });
    connect(StatusGroup, &QButtonGroup::idClicked, this, [this](int id) { guarded([this, id] { statusClicked(id); }); });
    connect(OrderChoiceGroup, &QButtonGroup::idClicked, this, [this](int id) {
        guarded([this, id] {
            if (id == 1) {
                ChooseSpkOrderClick();
                return;
            }
            if (id == 2 && !QDate::fromString(OrderDateEdit->text(), QStringLiteral("dd/MM/yyyy")).isValid()) {
                OrderAll->setChecked(true);
                return;
            }
            RefreshZudevu();
        });
    });
    OrderDateEdit->installEventFilter(this);
    PrBox->installEventFilter(this);
    connect(OrderDateEdit, &QLineEdit::editingFinished, this, [this] {
        guarded([this] {
            if (!QDate::fromString(OrderDateEdit->text(), QStringLiteral("dd/MM/yyyy")).isValid()) {
                m_dm.Ui().ShowMessage(QStringLiteral("תאריך לא חוקי"));
                OrderDateEdit->setFocus();
                return;
            }
            if (OrderFromDate->isChecked())
                RefreshZudevu();
        });
    });
}

void TMain::buildButtons(QVBoxLayout *layout)
{
    auto *bar = new QHBoxLayout;
    auto button = [this, bar](QPushButton *&b, const char *name, const char *caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    connect(button(NewBtn, "NewBtn", "חדש"), &QPushButton::clicked, this, [this] { guarded([this] { NewLine(); }); });
    connect(button(EditBtn, "EditBtn", "עדכן"), &QPushButton::clicked, this, [this] { guarded([this] { EditLine(); }); });
    connect(button(DeleteBtn, "DeleteBtn", "מחק"), &QPushButton::clicked, this, [this] { guarded([this] { DeleteLine(); }); });
    connect(button(SaveBtn, "SaveBtn", "שמור"), &QPushButton::clicked, this, [this] { guarded([this] { PostLine(); }); });
    connect(button(CancelBtn, "CancelBtn", "בטל"), &QPushButton::clicked, this, [this] { guarded([this] { CancelLine(); }); });
    button(DetailsBtn, "DetailsBtn", "פרטים>>")->setCheckable(true);
    connect(DetailsBtn, &QPushButton::toggled, this, [this](bool on) { DetailsPanel->setVisible(on); });
    connect(button(SpkOrdersBtn, "SpkOrdersBtn", "הזמנות ספק"), &QPushButton::clicked, this,
            [this] { guarded([this] { SpkOrdersClick(); }); });
    connect(button(SearchSpkItemBtn, "SearchSpkItemBtn", "חיפוש פריט ספק"), &QPushButton::clicked, this,
            [this] { guarded([this] { SupplierItemSearchClick(); }); });
    connect(button(ProduceBtn, "ProduceBtn", "הפקת הזמנות"), &QPushButton::clicked, this,
            [this] { guarded([this] { ProduceOrdersClick(); }); });
    connect(button(CopyBtn, "CopyBtn", "העתק"), &QPushButton::clicked, this, [this] { guarded([this] { CopyLineClick(); }); });
    connect(button(PrintBtn, "PrintBtn", "הדפס"), &QPushButton::clicked, this,
            [this] { guarded([this] { PrintReportClick(); }); });
    connect(button(MailBtn, "MailBtn", "דואר"), &QPushButton::clicked, this,
            [this] { guarded([this] { RequesterMailClick(); }); });
    MailBtn->setToolTip(QStringLiteral("דואר לדורש"));
    bar->addStretch();
    connect(button(ExitBtn, "ExitBtn", "יציאה"), &QPushButton::clicked, this, &QWidget::close);
    layout->addLayout(bar);
}

void TMain::buildGrid(QVBoxLayout *layout)
{
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->Options = dgEditing | dgTitles | dgTabs;
    NukGrid1->ShowColHint = true;
    NukGrid1->CustomDrawing = true;
    NukGrid1->SetDataSource(m_dm.Ds_Zudevu);
    for (const TMainColumn &c : kMainColumns) {
        TnukColumn &col = NukGrid1->AddColumn(QLatin1String(c.field), QString::fromUtf8(c.title), c.width);
        col.ReadOnly = c.readOnly;
        col.Visible = !c.hidden;
        if (c.ellipsis)
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    }
    if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("MiztaberHuzman")))
        c->Hint = QStringLiteral("כמות מצטברת ללא דרישה נוכחית");
    NukGrid1->ApplyColumns();
    NukGrid1->OnEditButtonClick = [this](TNukGrid &) { guarded([this] { GridEllipsis(); }); };
    NukGrid1->OnDblClick = [this](TNukGrid &) {
        if (SearchSpkItemBtn->isVisible() && SearchSpkItemBtn->isEnabled())
            guarded([this] { SupplierItemSearchClick(); });
    };
    // A click on a saved line's approved box changes it as on a line being
    // edited: the line goes into edit first, then the grid flips the box.
    NukGrid1->OnCellClick = [this](TnukColumn &column) {
        if (column.FieldName == QLatin1String("Meushar") && !column.ReadOnly
            && m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse && !m_dm.Tb_Zudevu->IsEmpty())
            guarded([this] { EditLine(); });
    };
    NukGrid1->OnKeyPress = [this](TNukGrid &grid, QChar &key) {
        // The unit is typed only for a free-text item.
        TnukColumn *col = grid.SelectedColumn();
        if (col && col->FieldName == QLatin1String("ItemKblYm") && key != QChar(27)
            && lineField("ItemKblSug").AsInteger() != 5)
            key = QChar();
    };
    NukGrid1->OnDrawColumnCell = [this](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        if (column.FieldName == QLatin1String("Status") && !(state & gdFocused) && !lineField("Ord").IsNull()) {
            const int status = int(lineField("Status").AsInteger());
            const bool approved = lineField("Meushar").AsBoolean() && lineField("MeusharZiud").AsBoolean();
            grid.Canvas().Brush = ZudevUtatusColor(status, lineField("Meushar").AsBoolean(),
                                                   lineField("MeusharZiud").AsBoolean(),
                                                   !lineField("Prc").IsNull());
            grid.Canvas().FontColor = ZudevUtatusFontColor(status, approved);
            grid.Canvas().Painter->fillRect(rect, grid.Canvas().Brush);
        }
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    layout->addWidget(NukGrid1, 1);
}

void TMain::bindEdit(QLineEdit *edit, const char *field)
{
    edit->setObjectName(QLatin1String(field) + QStringLiteral("Edit"));
    // The link shows the line's value again whenever it may have changed.
    auto cell = std::make_shared<TFieldDataLink *>(nullptr);
    auto *link = new TFieldDataLink(
        edit,
        [edit, cell] {
            TField *f = *cell ? (*cell)->Field() : nullptr;
            edit->setText(f ? f->DisplayText() : QString());
        },
        true);
    *cell = link;
    link->SetDataSource(m_dm.Ds_Zudevu);
    link->SetDataField(QLatin1String(field));
    connect(edit, &QObject::destroyed, edit, [link] { delete link; });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, link] {
        TField *f = link->Field();
        if (!f || edit->isReadOnly() || edit->text() == f->DisplayText())
            return;
        // Taken before the edit starts: starting it shows the stored value
        // in the box again.
        const QString typed = edit->text();
        guarded([this, edit, f, typed] {
            if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
                m_dm.Tb_Zudevu->Edit();
            if (f->FieldName().compare(QLatin1String("ItemSpkTeur"), Qt::CaseInsensitive) == 0)
                m_dm.Rules->SetTypedSupplierItem(true);
            TFieldDataLink::WriteTypedText(*f, typed, edit);
        });
    });
    edit->installEventFilter(this);
}

void TMain::buildDetails(QVBoxLayout *layout)
{
    DetailsPanel = new QWidget(this);
    DetailsPanel->setObjectName(QStringLiteral("DetailsPanel"));
    auto *g = new QGridLayout(DetailsPanel);
    g->setContentsMargins(0, 0, 0, 0);
    auto edit = [this](QLineEdit *&e, const char *field, bool readOnly) {
        e = new QLineEdit(DetailsPanel);
        bindEdit(e, field);
        e->setReadOnly(readOnly);
        return e;
    };
    auto tool = [this](QToolButton *&b, const char *name, const char *text, const char *hint) {
        b = new QToolButton(DetailsPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    int col = 0;
    auto put = [&](const char *caption, QWidget *w, QWidget *extra = nullptr) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), DetailsPanel), col / 8, col % 8);
        ++col;
        auto *box = new QHBoxLayout;
        box->setSpacing(1);
        box->addWidget(w, 1);
        if (extra)
            box->addWidget(extra);
        g->addLayout(box, col / 8, col % 8);
        ++col;
        return w;
    };
    auto *spkTools = new QWidget(DetailsPanel);
    auto *spkToolsLayout = new QHBoxLayout(spkTools);
    spkToolsLayout->setContentsMargins(0, 0, 0, 0);
    spkToolsLayout->setSpacing(1);
    spkToolsLayout->addWidget(tool(SpkPickBtn, "SpkPickBtn", "...", "בחירת ספק"));
    spkToolsLayout->addWidget(tool(SpkInfoBtn, "SpkInfoBtn", "i", "כרטיס ספק"));
    put("ספק", edit(SpkNameEdit, "LookSpk", true), spkTools);
    put("קוד פריט ספק", edit(ItemSpkEdit, "ItemSpk", true), tool(DelSpkItemBtn, "DelSpkItemBtn", "X", "מחק פריט ספק"));
    put("פריט ספק", edit(ItemSpkTeurEdit, "ItemSpkTeur", true));
    put("יחידה", edit(ItemSpkYmEdit, "ItemSpkYm", true));
    put("כמות להזמנה", edit(KamEdit, "Kam", true), tool(CalcBtn, "CalcBtn", "...", "מחשבון"));
    put("מחיר", edit(PrcEdit, "Prc", true));
    put("מחיר אחרון", edit(LastPrcEdit, "LastPrc", true));
    put("תאריך אספקה", edit(TarHaspakaEdit, "TarHaspaka", true),
        tool(CopyDateBtn, "CopyDateBtn", "<<", "העתק תאריך אספקה והערות אתר"));
    put("הערות", edit(RemEdit, "Rem", true));
    put("הזמנת ספק", edit(SpkOrderEdit, "SpkOrder", true), tool(PrintOrderBtn, "PrintOrderBtn", "i", "הדפסת הזמנת ספק"));
    put("תאריך הזמנה", edit(TarOrderEdit, "TarOrder", true));
    put("כמות שהתקבלה", edit(KamInEdit, "KamIn", true), tool(KamInInfoBtn, "KamInInfoBtn", "i", "כמויות שהתקבלו"));
    put("משאב", edit(MashEdit, "Mash", true), tool(MashBtn, "MashBtn", "...", "בחירת משאב"));
    // The price box's pop-up.
    PrcEdit->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *addToContract = new QAction(QStringLiteral("הוסף לחוזה"), PrcEdit);
    PrcEdit->addAction(addToContract);
    connect(addToContract, &QAction::triggered, this, [this] { guarded([this] { AddToContractClick(); }); });
    connect(SpkPickBtn, &QToolButton::clicked, this, [this] { guarded([this] { SupplierPickClick(); }); });
    connect(SpkInfoBtn, &QToolButton::clicked, this, [this] { guarded([this] { SupplierCardClick(); }); });
    connect(KamInInfoBtn, &QToolButton::clicked, this, [this] { guarded([this] { ReceivedQuantitiesClick(); }); });
    connect(CalcBtn, &QToolButton::clicked, this, [this] { guarded([this] { CalculatorClick(); }); });
    connect(PrintOrderBtn, &QToolButton::clicked, this, [this] { guarded([this] { PrintSpkOrderClick(); }); });
    connect(DelSpkItemBtn, &QToolButton::clicked, this, [this] { guarded([this] { DeleteSupplierItemClick(); }); });
    connect(CopyDateBtn, &QToolButton::clicked, this, [this] { guarded([this] { CopyDateAndRemarksClick(); }); });
    connect(MashBtn, &QToolButton::clicked, this, [this] {
        guarded([this] {
            NukGrid1->SetSelectedIndex(NukGrid1->ColumnByField(QStringLiteral("LookMash"))->Index());
            GridEllipsis();
        });
    });
    DetailsPanel->setVisible(false);
    layout->addWidget(DetailsPanel);
}

// ---------------------------------------------------------------- role and show

void TMain::setupForRole()
{
    TZudevuUi &ui = m_dm.Ui();
    TDatabase *db = m_dm.DB;
    m_role = TRoleSetup::For(
        ui.ZudevuSug(), [&ui](const QString &f) { return ui.UserFlag(f); },
        [&ui, db](const QString &r) { return ui.HasRight(db, r); });
    // The synchronisation is the buyer's.
    SyncAction->setEnabled(ui.ZudevuSug() == 3);
    DetailsBtn->setChecked(m_role.DetailsShown);
    DetailsPanel->setVisible(m_role.DetailsShown);
    LastStatusIndex = m_role.StatusIndex;
    StatusButtons[m_role.StatusIndex]->setChecked(true);
    const bool buyer = m_role.SupplierItemEditable;
    ItemSpkEdit->setReadOnly(!buyer);
    ItemSpkTeurEdit->setReadOnly(!buyer);
    ItemSpkYmEdit->setReadOnly(!buyer);
    SpkPickBtn->setEnabled(buyer);
    KamEdit->setReadOnly(!m_role.OrderQuantityEditable);
    CalcBtn->setEnabled(m_role.CalculatorEnabled);
    PrcEdit->setReadOnly(!m_role.PriceEditable);
    RemEdit->setReadOnly(!m_role.RemarksEditable);
    TarHaspakaEdit->setReadOnly(!m_role.RemarksEditable);
    SearchSpkItemBtn->setVisible(m_role.SupplierItemSearchVisible);
    ProduceBtn->setVisible(m_role.ProduceVisible);
    PrcEdit->setVisible(m_role.PricesShown);
    LastPrcEdit->setVisible(m_role.PricesShown);
    for (QLabel *l : DetailsPanel->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("מחיר") || l->text() == QStringLiteral("מחיר אחרון"))
            l->setVisible(m_role.PricesShown);
    MashEdit->setReadOnly(!m_role.ResourceEditable);
    MashBtn->setEnabled(m_role.ResourceEditable);
    if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("LookMash")))
        c->ReadOnly = !m_role.ResourceEditable;
    NukGrid1->ApplyColumns();
}

void TMain::fillProjects()
{
    TNukTable &pr = *m_dm.Tb_Pr;
    pr.Close();
    pr.ConstSQL = true;
    QStringList lines{QStringLiteral("SELECT Pr,Teur FROM Pr"), QStringLiteral("WHERE ") + m_dm.ProjectCondition()};
    if (m_dm.Ui().UserFlag(QStringLiteral("AllPr")) || m_dm.Ui().ManyActiveProjects())
        lines << QStringLiteral("UNION ALL") << QStringLiteral("SELECT '' as Pr, '<כולם>' as Teur");
    lines << QStringLiteral("ORDER BY Pr");
    pr.SetSQL(lines);
    pr.SetReadOnlySet(!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateTablePr")) || m_dm.IsCustomer1000Or1070());
    pr.Open();
    const QString kept = PrBox->currentData().toString();
    PrBox->clear();
    for (pr.First(); !pr.Eof(); pr.Next()) {
        const QString code = pr.FieldByName(QStringLiteral("Pr")).AsString();
        const QString teur = pr.FieldByName(QStringLiteral("Teur")).AsString();
        PrBox->addItem(code.isEmpty() ? teur : code + QStringLiteral(" - ") + teur, code);
    }
    const int at = PrBox->findData(kept);
    PrBox->setCurrentIndex(at >= 0 ? at : 0);
}

void TMain::fillMonths()
{
    m_dm.OpenMonthList();
    TNukTable &mon = *m_dm.Tb_Mon;
    MonthBox->clear();
    int current = 0;
    for (mon.First(); !mon.Eof(); mon.Next()) {
        const QDateTime m = mon.FieldByName(QStringLiteral("Mon")).AsDateTime();
        if (m.date() == TSiteOrderFilter::LastThreeMonths().date())
            current = MonthBox->count();
        MonthBox->addItem(TDM::MonthText(m), m);
    }
    MonthBox->setCurrentIndex(current);
}

bool TMain::ShowWindow()
{
    TZudevuUi &ui = m_dm.Ui();
    Busy = true;
    struct NotBusy
    {
        bool &b;
        ~NotBusy() { b = false; }
    } notBusy{Busy};
    setupForRole();
    if (!ui.HasRight(m_dm.DB, QStringLiteral("UpdateTableMash")))
        m_dm.Tb_Mash->SetReadOnlySet(true);
    m_dm.Tb_Setup->Close();
    m_dm.Tb_Setup->Open();
    fillProjects();
    if (PrBox->count() == 0 && !ui.UserFlag(QStringLiteral("AllPr"))) {
        ui.ShowMessage(QStringLiteral("פנה למנהל המערכת לקבלת הרשאה לפרויקט."));
        return false;
    }
    m_dm.Tb_Pr2->Close();
    m_dm.Tb_Pr2->SetWhereFilter(m_dm.ProjectCondition());
    m_dm.Tb_Pr2->Open();
    m_dm.OpenUsersList();
    if (!m_dm.Tb_Spk->Active())
        m_dm.Tb_Spk->Open();
    if (!m_dm.Tb_Mash->Active())
        m_dm.Tb_Mash->Open();
    fillMonths();
    notBusy.b = false;
    Busy = false;
    RefreshZudevu();
    if (!m_dm.Tb_OrderFiles->Active())
        m_dm.Tb_OrderFiles->Open();
    m_dm.OpenOrderUsers();
    if (GetSetupValue(m_dm.DB, QStringLiteral("ForceDrishaWithItemNuk")).toInt() != 0)
        if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("ItemKblTeur")))
            c->ReadOnly = true;
    if (m_dm.IsCustomer1000Or1070()) {
        auto moveAfter = [this](const char *field, const char *after) {
            TnukColumn *c = NukGrid1->ColumnByField(QLatin1String(field));
            TnukColumn *a = NukGrid1->ColumnByField(QLatin1String(after));
            if (c && a)
                NukGrid1->MoveColumn(c->Index(), a->Index() + (c->Index() > a->Index() ? 1 : 0));
        };
        moveAfter("RemAtar", "ItemKblTeur");
        moveAfter("LookNidrashBy", "KamAtar");
        for (const char *f : {"ExpPr", "ExpGrp", "ExpSaif", "ExpHoz", "ExpUpdatedBy", "ExpUpdatedTar"})
            if (TnukColumn *c = NukGrid1->ColumnByField(QLatin1String(f)))
                c->Visible = true;
    }
    NukGrid1->ApplyColumns();
    // Whole titles and dates in the program's font.
    for (TNukGrid *grid : {NukGrid1, FilesGrid, ContactsGrid})
        WidenGridColumnsToFit(*grid);
    auto users = CreateSpeedQuery(m_dm.DB);
    users->SQL << QStringLiteral("SELECT COUNT(*) as Result FROM dbkbl.Users");
    users->Open();
    lineField("NidrashBy").Required = users->FieldByName(QStringLiteral("Result")).AsInteger() > 0;
    m_offline = LoadOfflineFlag();
    OfflineAction->setChecked(m_offline);
    showOfflineState();
    if (!ui.HasRight(m_dm.DB, QStringLiteral("UpdateSp")))
        m_dm.Tb_Sp->SetReadOnlySet(true);
    const bool projectShown = NukGrid1->ColumnByField(QStringLiteral("LookPr"))->Visible;
    FocusField(projectShown ? QStringLiteral("LookPr") : QStringLiteral("ItemKbl"));
    return true;
}

void TMain::RunCommandLine(const QStringList &values)
{
    if (values.isEmpty())
        return;
    if (m_dm.IsCustomer1000Or1070()) {
        if (m_entry->NewLineFromCommandLine(values))
            FocusField(QStringLiteral("ItemKbl"));
    } else if (values[0] == QLatin1String("1") && values.size() > 1) {
        PrintItemSummaryFor(true, values[1]);
    }
}

// ---------------------------------------------------------------- the list

TSiteOrderFilter TMain::Filter() const
{
    TSiteOrderFilter f;
    f.Project = PrBox->currentData().toString();
    f.Status = StatusGroup->checkedId() < 0 ? LastStatusIndex : StatusGroup->checkedId();
    f.Linked = LinkedGroup->checkedId() < 0 ? 0 : LinkedGroup->checkedId();
    f.ReceivedKam = ReceivedGroup->checkedId() < 0 ? 0 : ReceivedGroup->checkedId();
    f.Month = MonthBox->currentData().toDateTime();
    f.Mine = MineBox->isChecked();
    f.UserName = m_dm.Ui().UserName();
    TSpkOrderKey order;
    if (OrderChosen->isChecked() && m_spkBrowser && m_spkBrowser->CurrentOrder(order)) {
        f.OrderChoice = TSiteOrderFilter::ChosenOrder;
        f.OrderPr = order.Pr;
        f.OrderSpk = order.Spk;
        f.OrderNum = order.Num;
    }
    if (OrderFromDate->isChecked()) {
        f.OrderChoice = TSiteOrderFilter::FromDate;
        f.OrderDate = QDate::fromString(OrderDateEdit->text(), QStringLiteral("dd/MM/yyyy"));
    }
    return f;
}

void TMain::RefreshZudevu()
{
    if (Busy)
        return;
    const TSiteOrderFilter f = Filter();
    LinkedBox->setVisible(f.Status == TSiteOrderFilter::Approved);
    ReceivedBox->setVisible(f.Status == TSiteOrderFilter::Received);
    TZudevuQuery &list = *m_dm.Tb_Zudevu;
    f.Apply(m_dm, list);
    if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("LookPr"))) {
        c->Visible = f.Project.isEmpty();
        NukGrid1->ApplyColumns();
    }
    LastStatusIndex = f.Status;
    list.DisableControls();
    struct Enable
    {
        TZudevuQuery &q;
        ~Enable() { q.EnableControls(); }
    } enable{list};
    list.Open();
    // The interval counts from the last opening.
    RefreshTimer->start();
}

void TMain::RefreshTick()
{
    TZudevuQuery &list = *m_dm.Tb_Zudevu;
    if (m_role.Role == 1 || !list.Active() || list.State() != TDataSetState::dsBrowse || !IsActive())
        return;
    const int ord = list.IsEmpty() ? 0 : int(list.FieldByName(QStringLiteral("Ord")).AsInteger());
    list.DisableControls();
    struct Enable
    {
        TZudevuQuery &q;
        ~Enable() { q.EnableControls(); }
    } enable{list};
    list.Close();
    list.Open();
    ++RefreshCount;
    RefreshTimer->start();
    if (ord != 0)
        list.Locate(QStringLiteral("Ord"), ord);
}

void TMain::statusClicked(int index)
{
    if (m_dm.Ui().UserFlag(QStringLiteral("SlowNet")) && (index == 0 || index == 4)
        && PrBox->currentData().toString().isEmpty()) {
        // The previous choice again, without running the filter.
        StatusGroup->blockSignals(true);
        StatusButtons[LastStatusIndex]->setChecked(true);
        StatusGroup->blockSignals(false);
        m_dm.Ui().ShowMessage(QStringLiteral("ניתן לבחור בסטטוס זה רק בבחירת פרויקט מסוים."));
        throw NukAbort();
    }
    filterChanged();
}

void TMain::filterChanged()
{
    OrderAll->setChecked(true);
    RefreshZudevu();
}

// ---------------------------------------------------------------- offline

bool TMain::LoadOfflineFlag()
{
    return NukSettings::value(QStringLiteral("Sorvek"), QStringLiteral("OffLine"), false).toBool();
}

void TMain::SaveOfflineFlag(bool on)
{
    NukSettings::setValue(QStringLiteral("Sorvek"), QStringLiteral("OffLine"), on);
}

void TMain::SetOffline(bool on)
{
    m_offline = on;
    OfflineAction->setChecked(on);
    showOfflineState();
    SaveOfflineFlag(on);
}

void TMain::showOfflineState()
{
    if (m_offline) {
        SearchSpkItemBtn->setText(QStringLiteral("Off\nLine"));
        SearchSpkItemBtn->setStyleSheet(QStringLiteral("color: #800000;"));
        SearchSpkItemBtn->setMinimumWidth(70);
    } else {
        SearchSpkItemBtn->setText(QStringLiteral("חיפוש פריט ספק"));
        SearchSpkItemBtn->setStyleSheet(QString());
    }
}

// ---------------------------------------------------------------- buttons

void TMain::updateButtons()
{
    if (!SaveBtn)
        return;
    const bool edit = lineEditing();
    SaveBtn->setVisible(edit);
    CancelBtn->setVisible(edit);
    const bool any = m_dm.Tb_Zudevu->Active() && !m_dm.Tb_Zudevu->IsEmpty();
    EditBtn->setEnabled(any && !edit);
    DeleteBtn->setEnabled(any && !edit);
    CopyBtn->setEnabled(any && !edit);
    // A price above the last one paid shows on the last-price box in red.
    if (LastPrcEdit) {
        const double last = any ? lineField("LastPrc").AsFloat() : 0;
        const bool above = last != 0 && lineField("Prc").AsFloat() > last;
        QPalette p = LastPrcEdit->palette();
        p.setColor(QPalette::Base, above ? QColor(Qt::red) : QColor(192, 192, 192));
        LastPrcEdit->setPalette(p);
    }
}

void TMain::FocusField(const QString &field)
{
    if (field.isEmpty())
        return;
    if (field == QLatin1String("details")) {
        if (!DetailsBtn->isChecked())
            DetailsBtn->setChecked(true);
        KamEdit->setFocus();
        return;
    }
    QString name = field;
    if (name == QLatin1String("Pr"))
        name = QStringLiteral("LookPr");
    if (TnukColumn *c = NukGrid1->ColumnByField(name); c && c->Visible) {
        NukGrid1->setFocus();
        NukGrid1->SetSelectedIndex(c->Index());
    }
}

void TMain::applyFocus()
{
    if (!m_entry->FocusTarget.isEmpty()) {
        const QString target = m_entry->FocusTarget;
        m_entry->FocusTarget.clear();
        FocusField(target);
    }
}

void TMain::NewLine()
{
    // The new line's project list holds projects opened since the start.
    m_dm.Tb_Pr2->Close();
    m_dm.Tb_Pr2->Open();
    m_dm.Tb_Zudevu->Insert();
    const bool projectShown = NukGrid1->ColumnByField(QStringLiteral("LookPr"))->Visible;
    FocusField(projectShown ? QStringLiteral("LookPr") : QStringLiteral("ItemKbl"));
}

void TMain::EditLine()
{
    m_dm.Tb_Zudevu->Edit();
    NukGrid1->setFocus();
}

void TMain::DeleteLine()
{
    m_dm.Tb_Zudevu->Delete();
}

void TMain::PostLine()
{
    m_dm.Tb_Zudevu->Post();
}

void TMain::CancelLine()
{
    m_dm.Tb_Zudevu->Cancel();
}

void TMain::ApplyCatalogueItem(const TItemKbl &item)
{
    m_entry->ApplyCatalogueItem(item, LastSearchText);
    applyFocus();
}

void TMain::GridEllipsis()
{
    TnukColumn *col = NukGrid1->SelectedColumn();
    if (!col)
        return;
    const QString name = col->FieldName;
    TDataSet &line = *m_dm.Tb_Zudevu;
    const QPoint at = NukGrid1->mapToGlobal(NukGrid1->visualRect(NukGrid1->currentIndex()).bottomLeft());
    auto pick = [&](TDataSet &list, const QString &fields, const QString &widths, bool readOnly) {
        return TNukGrid::ShowHelpList && TNukGrid::ShowHelpList(*NukGrid1, list, fields, widths, at, readOnly);
    };
    const bool freeText = lineField("ItemKblSug").AsInteger() == 5;
    if (name == QLatin1String("ItemKbl") || name == QLatin1String("ItemKblTeur")
        || (name == QLatin1String("ItemKblYm") && !freeText)) {
        OrdersProgram::TFindItemNuk find(m_dm.DB->DatabaseName, this);
        // A slow-line user's list waits for a text search.
        find.SlowNet = m_dm.Ui().UserFlag(QStringLiteral("SlowNet"));
        // The months of recent contract prices are the user's own setting.
        find.UserName = m_dm.Ui().UserName();
        if (find.Execute(lineField("Pr").AsString(), lineField("ItemKbl").AsString(), false,
                         lineField("ItemKblTeur").AsString())
            == QDialog::Accepted) {
            LastSearchText = find.SearchText;
            m_entry->ApplyCatalogueItem(find.GetResult(), LastSearchText);
        }
    } else if (name == QLatin1String("ItemKblYm")) {
        m_dm.Tb_Ym->Open();
        if (pick(*m_dm.Tb_Ym, QStringLiteral("Ym;Teur"), QStringLiteral("50;100"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            lineField("ItemKblYm").SetAsString(m_dm.Tb_Ym->FieldByName(QStringLiteral("Teur")).AsString());
        }
        m_dm.Tb_Ym->Close();
    } else if (name == QLatin1String("KamAtar")) {
        TCalculateForm calc(this);
        if (calc.exec() == QDialog::Accepted) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            lineField("KamAtar").SetAsFloat(calc.Result);
        }
    } else if (name == QLatin1String("LookMash")) {
        m_dm.RefreshMashList(lineField("Pr").AsString());
        if (pick(*m_dm.Tb_Mash, QStringLiteral("Mash;Teur;TeurYm"), QStringLiteral("50;200;50"), false)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            lineField("Mash").SetAsString(m_dm.Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString());
        }
        m_dm.ReopenMashList(QString());
    } else if (name == QLatin1String("TeurSp")) {
        m_dm.OpenProjectSpaces(lineField("Pr").AsString());
        if (pick(*m_dm.Tb_Sp, QStringLiteral("Sp;Teur"), QStringLiteral("50;200"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            lineField("Sp").SetAsString(m_dm.Tb_Sp->FieldByName(QStringLiteral("Sp")).AsString());
            lineField("TeurSp").SetAsString(m_dm.Tb_Sp->FieldByName(QStringLiteral("Teur")).AsString());
        }
    } else if (name == QLatin1String("TeurTprLeHiyuv")) {
        // The line's project's expense contracts only.
        THlpTpr *contracts = THlpTpr::Instance();
        contracts->UseDatabase(m_dm.DB);
        contracts->SelectExpenseContract(lineField("Pr").AsString());
        if (pick(*contracts->Tb_Tpr, QStringLiteral("Tpr;Teur;Hoz_KblName"), QStringLiteral("75;200;150"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            TDataSet &c = *contracts->Tb_Tpr;
            lineField("TprLeHiyuv").SetAsString(c.FieldByName(QStringLiteral("Tpr")).AsString());
            lineField("TeurTprLeHiyuv").SetAsString(c.FieldByName(QStringLiteral("Teur")).AsString());
            lineField("KblNameTprLeHiyuv").SetAsString(c.FieldByName(QStringLiteral("Hoz_KblName")).AsString());
        }
    } else if (name.startsWith(QLatin1String("Exp"))) {
        const int expPr = int(lineField("ExpPr").AsInteger());
        const QString grp = lineField("ExpGrp").AsString(), saif = lineField("ExpSaif").AsString();
        TQuery *list = name == QLatin1String("ExpPr")    ? m_dm.OpenExpenseProjects(lineField("Pr").AsString())
                       : name == QLatin1String("ExpGrp") ? m_dm.OpenExpenseGroups(expPr)
                       : name == QLatin1String("ExpSaif") ? m_dm.OpenExpenseClauses(expPr, grp)
                                                          : m_dm.OpenExpenseZudevu(expPr, grp, saif);
        if (list && pick(*list, QStringLiteral("Code;Teur"), QStringLiteral("50;180"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            line.FieldByName(name).SetValue(list->FieldByName(QStringLiteral("Code")).Value());
        }
        if (list)
            list->Close();
    }
}

void TMain::SupplierItemSearchClick()
{
    TnukColumn *col = NukGrid1->SelectedColumn();
    if (col && col->FieldName == QLatin1String("KamAtar"))
        NukGrid1->SetSelectedIndex(NukGrid1->NextVisibleColumn(col->Index() + 1, true));
    SearchSpkItemBtn->setEnabled(false);
    struct Enable
    {
        QPushButton *b;
        ~Enable() { b->setEnabled(true); }
    } enable{SearchSpkItemBtn};
    m_entry->RunSupplierItemSearch();
}

void TMain::SupplierPickClick()
{
    m_entry->CheckSupplierPick();
    SpkNameEdit->setFocus();
    TDataSet &line = *m_dm.Tb_Zudevu;
    if (line.State() == TDataSetState::dsBrowse)
        line.Edit();
    TNukTable &spk = *m_dm.Tb_Spk;
    const bool favourites = m_dm.Ui().SpkListKind() == 2;
    struct Back
    {
        TNukTable &t;
        QString filter;
        bool reopen;
        ~Back()
        {
            if (!reopen)
                return;
            try {
                t.Close();
                t.SetWhereFilter(filter);
                t.Open();
            } catch (...) {
            }
        }
    } back{spk, m_entry->SupplierPickFilter(false), favourites};
    if (favourites) {
        spk.Close();
        spk.SetWhereFilter(m_entry->SupplierPickFilter(true));
        spk.Open();
    }
    const bool readOnly = !m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateSpk")) || m_dm.IsCustomer1000Or1070();
    const QPoint at = SpkPickBtn->mapToGlobal(SpkPickBtn->rect().bottomLeft());
    if (TNukGrid::ShowHelpList && TNukGrid::ShowHelpList(*NukGrid1, spk, QStringLiteral("Spk;Name"),
                                                         QStringLiteral("50;200"), at, readOnly)) {
        lineField("Spk").SetValue(spk.FieldByName(QStringLiteral("Spk")).Value());
        m_entry->AfterSupplierPicked();
    }
}

void TMain::CopyLineClick()
{
    m_entry->CopyLine();
}

void TMain::AddToContractClick()
{
    m_entry->AddToContract();
}

void TMain::CalculatorClick()
{
    TCalculateForm calc(this);
    if (calc.exec() != QDialog::Accepted)
        return;
    if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
        m_dm.Tb_Zudevu->Edit();
    lineField("Kam").SetAsFloat(calc.Result);
}

void TMain::SupplierCardClick()
{
    if (currentOrd() <= 0 || lineField("Spk").IsNull())
        return;
    OrdersProgram::TSpkForm card(m_dm.DB->DatabaseName, this);
    card.OpenSupplier(int(lineField("Spk").AsInteger()));
    card.exec();
}

void TMain::ReceivedQuantitiesClick()
{
    if (currentOrd() <= 0)
        return;
    OrdersProgram::TTmForOrderForm form(m_dm.DB->DatabaseName, this);
    form.LineOrd = currentOrd();
    form.LinePr = lineField("Pr").AsString();
    form.exec();
}

void TMain::DeleteSupplierItemClick()
{
    if (lineField("Status").AsInteger() != 1)
        return;
    if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
        m_dm.Tb_Zudevu->Edit();
    for (const char *f : {"ItemSpk", "ItemSpkTeur", "ItemSpkYm", "Spk", "Prc", "LastPrc"}) {
        TField &field = lineField(f);
        auto validate = std::move(field.OnValidate);
        field.Clear();
        field.OnValidate = std::move(validate);
    }
}

void TMain::CopyDateAndRemarksClick()
{
    if (lineField("Ord").IsNull())
        return;
    if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
        m_dm.Tb_Zudevu->Edit();
    lineField("Rem").SetValue(lineField("RemAtar").Value());
    lineField("TarHaspaka").SetValue(lineField("TarNidrash").Value());
}

// ---------------------------------------------------------------- events

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched == OrderDateEdit) {
        OrderFromDate->setChecked(true);
    } else if (watched == PrBox && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        // Projects opened in the main program since this one started are
        // listed when the list opens; the chosen one stays chosen.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress || key->key() == Qt::Key_F4
            || ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && (key->modifiers() & Qt::AltModifier))) {
            const QSignalBlocker block(PrBox);
            guarded([this] { fillProjects(); });
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (edit && edit->parentWidget() == DetailsPanel) {
            const bool supplierBox = edit == SpkNameEdit || edit == ItemSpkEdit || edit == ItemSpkTeurEdit
                                     || edit == ItemSpkYmEdit;
            TDataSet &line = *m_dm.Tb_Zudevu;
            if (key->key() == Qt::Key_Insert) {
                edit->editingFinished();
                guarded([&line] {
                    if (line.State() == TDataSetState::dsEdit || line.State() == TDataSetState::dsInsert)
                        line.Post();
                });
                return true;
            }
            if (supplierBox && key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
                guarded([this] { SupplierPickClick(); });
                return true;
            }
            if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && !(key->modifiers() & Qt::AltModifier)) {
                edit->editingFinished();
                guarded([&line, key] { key->key() == Qt::Key_Down ? line.Next() : line.Prior(); });
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain::closeEvent(QCloseEvent *event)
{
    RefreshTimer->stop();
    QMainWindow::closeEvent(event);
}

} // namespace Zudevu
