/*
 * Runs the options window of a grid: find, filter, sort, print, saved states and record counts,
 * each on its own tab. The grids share one window through g_window, and SetGrid moves it to
 * another grid. Resetstate takes over the dataset and column captions, then ResetCol the selected
 * field, in that order. The filter buttons turn that field into a condition text, which FilterGrid
 * passes to the grid. Saved states lie in a table of the query's own database, so they need a
 * TQuery as dataset, as do the counts made by SQL.
 */
#include "Gridopt.h"

#include "NukGrid.h"
#include "core/data/GetQuery.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/report/QRBand.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportItems.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The window deletes itself on close and the QPointer then turns null by itself, so the tests of
// g_window need no reset elsewhere.
QPointer<Tgridopt> g_window;

// The filter builders quote each value this way whatever its type, so 5 is written as '5'.
QString quoted(const QString &value)
{
    return QLatin1Char('\'') + EscapeSqlQuotes(value) + QLatin1Char('\'');
}

// Gives the value as text for a filter. Booleans become 1 or 0 instead of Qt's "true" and "false".
// Doubles are cut to 15 significant digits, which hides binary rounding: 0.30000000000000004 is
// written as 0.3.
QString fieldText(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// The dataset's SQL lines without those that order the rows.
QStringList linesWithoutOrder(const TQuery &q)
{
    QStringList out;
    // A line with "order by" in any letter case is blanked as a whole, together with whatever else
    // stands on it. Blanking instead of removing keeps the number of lines.
    for (const QString &line : q.SQL.Lines())
        out << (line.toLower().contains(QLatin1String("order by")) ? QString() : line);
    return out;
}

void copyParams(const TQuery &from, TQuery &to)
{
    // The target's own parameters decide what is copied: a parameter gets a value only if the
    // source has one of the same name, and the others stay as they are. The target's SQL must be
    // assigned before this call.
    to.SyncParams(false);
    for (int i = 0; i < to.Params().Count(); ++i) {
        TNukParam &p = to.Params().Items(i);
        if (const TNukParam *src = from.Params().FindParam(p.Name()))
            p.SetValue(src->Value());
    }
}

} // namespace

// Shares 90 percent of the page width among the columns in proportion to their grid widths and
// places them from right to left. Grid widths 100, 50, 50 on a page of 200 give 180 usable units:
// widths 90, 45, 45 at left positions 90, 45, 0. If the widths add up to zero, each column gets
// width 0, which avoids a division by zero.
std::vector<TPrintColumn> GridPrintColumns(const std::vector<int> &gridWidths, double pageWidth)
{
    const double w = pageWidth * 0.9;
    double total = 0;
    for (int g : gridWidths)
        total += g;
    std::vector<TPrintColumn> out;
    double before = 0;
    for (int g : gridWidths) {
        const double width = total > 0 ? g / total * w : 0;
        out.push_back({w - before - width, width});
        before += width;
    }
    return out;
}

Tgridopt::Tgridopt(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("gridopt"));
    // Closing destroys the window with its typed texts and list choices, so a caller must not keep
    // a pointer to it past a close.
    setAttribute(Qt::WA_DeleteOnClose);
    const bool he = HebrewInterface;
    setLayoutDirection(he ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(LangText("Grid Options", "אפשרויות טבלה"));
    PageControl = new QTabWidget(this);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    main->addWidget(PageControl);

    // find
    auto *find = new QWidget;
    ContainsCheck = new QCheckBox(LangText("Show records containing", "הצג רשומות המכילות "), find);
    ContainsEdit = new QLineEdit(find);
    auto *findLayout = new QHBoxLayout(find);
    findLayout->addWidget(ContainsCheck);
    findLayout->addWidget(ContainsEdit, 1);
    PageControl->addTab(find, LangText("Find", "חיפוש"));

    // filter
    auto *filter = new QWidget;
    BitBtn4 = new QPushButton(LangText("Selected", "עפ\"י בחירה"), filter);
    BitBtn5 = new QPushButton(LangText("UnSelected", "מלבד בחירה"), filter);
    CancelFilterBtn = new QPushButton(LangText("Cancel", "ביטול"), filter);
    AdvancedBtn = new QPushButton(LangText("Advanced", "מתקדם"), filter);
    AdvancedBtn->setCheckable(true);
    // The three radio buttons have the same parent, so Qt lets only one of them be checked. Mode
    // depends on that.
    NewRadio = new QRadioButton(LangText("New", "חדש"), filter);
    AndRadio = new QRadioButton(LangText("And", "וגם"), filter);
    OrRadio = new QRadioButton(LangText("Or", "או"), filter);
    NewRadio->setChecked(true);
    // Several values can be marked at once; BitBtn4Click and BitBtn5Click build one condition from
    // all of them. The list stays hidden until AdvancedBtn is pressed.
    ValuesList = new QListWidget(filter);
    ValuesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ValuesList->hide();
    BiggerCheck = new QCheckBox(LangText("Bigger Then", "גדול מ-"), filter);
    SmallerCheck = new QCheckBox(LangText("Smaller Then", "קטן מ-"), filter);
    EqualCheck = new QCheckBox(LangText("Equal", "שווה ל-"), filter);
    StartCheck = new QCheckBox(LangText("Start With", "מתחיל ב-"), filter);
    BiggerEdit = new QLineEdit(filter);
    SmallerEdit = new QLineEdit(filter);
    EqualEdit = new QLineEdit(filter);
    StartEdit = new QLineEdit(filter);
    FilterBtn = new QPushButton(LangText("Filter", "סנן"), filter);
    auto *fl = new QGridLayout(filter);
    fl->addWidget(BitBtn4, 0, 0);
    fl->addWidget(BitBtn5, 0, 1);
    fl->addWidget(CancelFilterBtn, 0, 2);
    fl->addWidget(AdvancedBtn, 0, 3);
    auto *modes = new QHBoxLayout;
    modes->addWidget(NewRadio);
    modes->addWidget(AndRadio);
    modes->addWidget(OrRadio);
    fl->addLayout(modes, 1, 0, 1, 4);
    fl->addWidget(ValuesList, 2, 0, 1, 4);
    fl->addWidget(BiggerCheck, 3, 0);
    fl->addWidget(BiggerEdit, 3, 1);
    fl->addWidget(SmallerCheck, 3, 2);
    fl->addWidget(SmallerEdit, 3, 3);
    fl->addWidget(EqualCheck, 4, 0);
    fl->addWidget(EqualEdit, 4, 1);
    fl->addWidget(StartCheck, 4, 2);
    fl->addWidget(StartEdit, 4, 3);
    fl->addWidget(FilterBtn, 5, 3);
    PageControl->addTab(filter, LangText("Filter", "סינון"));

    // sort
    auto *sort = new QWidget;
    SortBtn = new QPushButton(LangText("Sort", "מיין עפ\"י בחירה"), sort);
    (new QHBoxLayout(sort))->addWidget(SortBtn);
    PageControl->addTab(sort, LangText("Sort", "מיון"));

    // print
    auto *print = new QWidget;
    // The lists work in pairs: all and selected for the printed columns, all2 and sikum for the
    // summed ones. They hold captions, and the order in selected is the order of printing.
    all = new QListWidget(print);
    selected = new QListWidget(print);
    all2 = new QListWidget(print);
    sikum = new QListWidget(print);
    ToSelectedBtn = new QPushButton(QStringLiteral(" < "), print);
    FromSelectedBtn = new QPushButton(QStringLiteral(" >  "), print);
    ToSikumBtn = new QPushButton(QStringLiteral(" < "), print);
    FromSikumBtn = new QPushButton(QStringLiteral(" >  "), print);
    PrintAdvancedBtn = new QPushButton(LangText("Advanced", "מתקדם"), print);
    PrintAdvancedBtn->setCheckable(true);
    LandscapeCheck = new QCheckBox(LangText("Landscape", "לרוחב"), print);
    TitleEdit = new QLineEdit(print);
    PrintBtn = new QPushButton(LangText("Print Grid", "הדפס טבלה"), print);
    auto *pl = new QGridLayout(print);
    pl->addWidget(new QLabel(LangText("Title", "כותרת"), print), 0, 0);
    pl->addWidget(TitleEdit, 0, 1, 1, 3);
    pl->addWidget(LandscapeCheck, 1, 0);
    pl->addWidget(PrintAdvancedBtn, 1, 2);
    pl->addWidget(PrintBtn, 1, 3);
    // The lists sit in a widget of their own so that one toggle shows or hides them together. They
    // are filled while hidden too, and a print without the advanced part uses them just the same.
    auto *advanced = new QWidget(print);
    auto *al = new QGridLayout(advanced);
    al->setContentsMargins(0, 0, 0, 0);
    al->addWidget(new QLabel(LangText("Printed Fields", "שדות להדפסה"), advanced), 0, 0);
    al->addWidget(new QLabel(LangText("Fields To Sum", "שדות לסיכום"), advanced), 0, 3);
    al->addWidget(selected, 1, 0, 2, 1);
    al->addWidget(ToSelectedBtn, 1, 1);
    al->addWidget(FromSelectedBtn, 2, 1);
    al->addWidget(all, 1, 2, 2, 1);
    al->addWidget(sikum, 1, 3, 2, 1);
    al->addWidget(ToSikumBtn, 1, 4);
    al->addWidget(FromSikumBtn, 2, 4);
    al->addWidget(all2, 1, 5, 2, 1);
    pl->addWidget(advanced, 2, 0, 1, 4);
    advanced->hide();
    PageControl->addTab(print, LangText("Print", "הדפסה"));

    // save
    auto *save = new QWidget;
    NameEdit = new QLineEdit(save);
    SaveBtn = new QPushButton(LangText("Save", "שמור"), save);
    auto *sl = new QHBoxLayout(save);
    sl->addWidget(new QLabel(LangText("Save As", "שמירה בשם"), save));
    sl->addWidget(NameEdit, 1);
    sl->addWidget(SaveBtn);
    PageControl->addTab(save, LangText("Save", "שמירה"));

    // restore
    auto *restore = new QWidget;
    StatesList = new QListWidget(restore);
    RestoreBtn = new QPushButton(LangText("Restore Status", "שחזר מצב"), restore);
    DeleteStateBtn = new QPushButton(LangText("Delete", "מחק"), restore);
    auto *rl = new QGridLayout(restore);
    rl->addWidget(new QLabel(LangText("Status Name", "שם מצב"), restore), 0, 0);
    rl->addWidget(StatesList, 1, 0, 3, 1);
    rl->addWidget(RestoreBtn, 1, 1);
    rl->addWidget(DeleteStateBtn, 2, 1);
    PageControl->addTab(restore, LangText("Restore", "שחזור"));

    // statistics
    auto *stats = new QWidget;
    RecordsEdit = new QLineEdit(stats);
    TotalEdit = new QLineEdit(stats);
    RecordsEdit->setReadOnly(true);
    TotalEdit->setReadOnly(true);
    auto *stl = new QHBoxLayout(stats);
    stl->addWidget(new QLabel(LangText("Records", "רשומות"), stats));
    stl->addWidget(RecordsEdit);
    stl->addWidget(new QLabel(LangText("From", "מתוך"), stats));
    stl->addWidget(new QLabel(LangText("Total", "סה\"כ"), stats));
    stl->addWidget(TotalEdit);
    PageControl->addTab(stats, LangText("Statistics", "סטטיסטיקה"));

    // Connected only after the tabs are added. Adding the first tab already emits currentChanged,
    // and tabChanged uses buttons and lists that don't exist at that moment.
    connect(PageControl, &QTabWidget::currentChanged, this, &Tgridopt::tabChanged);
    // Typing unticks the box, and if it was ticked containsToggled then ends the running text
    // filter. The new text takes effect when the box is ticked again.
    connect(ContainsEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        ContainsCheck->setChecked(false);
        m_containsText = text;
    });
    connect(ContainsCheck, &QCheckBox::toggled, this, &Tgridopt::containsToggled);
    connect(BitBtn4, &QPushButton::clicked, this, &Tgridopt::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tgridopt::BitBtn5Click);
    connect(CancelFilterBtn, &QPushButton::clicked, this, [this] {
        if (m_grid)
            m_grid->RestoreFilterState();
    });
    connect(AdvancedBtn, &QPushButton::toggled, this, &Tgridopt::ShowValues);
    connect(FilterBtn, &QPushButton::clicked, this, &Tgridopt::FilterByComparisons);
    connect(SortBtn, &QPushButton::clicked, this, &Tgridopt::SortBySelection);
    connect(ToSelectedBtn, &QPushButton::clicked, this, [this] { moveItem(all, selected); });
    connect(FromSelectedBtn, &QPushButton::clicked, this, [this] { moveItem(selected, all); });
    connect(ToSikumBtn, &QPushButton::clicked, this, [this] { moveItem(all2, sikum); });
    connect(FromSikumBtn, &QPushButton::clicked, this, [this] { moveItem(sikum, all2); });
    connect(PrintAdvancedBtn, &QPushButton::toggled, this, [this, advanced](bool on) {
        advanced->setVisible(on);
        setHeight(on ? 250 : 115);
    });
    connect(PrintBtn, &QPushButton::clicked, this, &Tgridopt::PrintGrid);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveState(); });
    connect(RestoreBtn, &QPushButton::clicked, this, [this] {
        if (StatesList->currentItem())
            RestoreState(StatesList->currentItem()->text());
    });
    connect(DeleteStateBtn, &QPushButton::clicked, this, [this] {
        if (StatesList->currentItem())
            DeleteState(StatesList->currentItem()->text());
    });
    setFixedWidth(560);
    // Comes last because setHeight asks the layout for its minimum size, which needs all the tabs
    // in place.
    setHeight(115);
}

Tgridopt::~Tgridopt() = default;

TNukGrid *Tgridopt::Grid() const
{
    return m_grid;
}

TDataSet *Tgridopt::CurrentDataSet() const
{
    return m_dataSet;
}

Tgridopt *GridOptionsWindow()
{
    return g_window;
}

// Prepares the window for a grid without showing it, creating it if needed. Since no showEvent has
// run at this point, the two resets are called here; Resetstate goes first because ResetCol reads
// the dataset it sets.
Tgridopt &GridOptionsFor(TNukGrid &grid)
{
    if (!g_window)
        g_window = new Tgridopt(grid.window());
    g_window->SetGrid(&grid);
    g_window->Resetstate();
    g_window->ResetCol();
    return *g_window;
}

// Works as a toggle: a visible window is closed, even if it was opened for another grid. Otherwise
// it is created or reused, and its showEvent fills it for the grid.
void ShowGridOptions(TNukGrid &grid)
{
    if (g_window && g_window->isVisible()) {
        g_window->close();
        return;
    }
    if (!g_window)
        g_window = new Tgridopt(grid.window());
    g_window->SetGrid(&grid);
    g_window->show();
}

// Puts the window behind the hook that TNukGrid offers, so the grid class needs no knowledge of
// this one. One call serves all grids.
void InstallGridOptions()
{
    TNukGrid::ShowGridOptions = [](TNukGrid &grid) { ShowGridOptions(grid); };
}

void Tgridopt::SetGrid(TNukGrid *grid)
{
    // Stopping here for the same grid also keeps the signal below from being connected twice,
    // which would run ResetCol twice for each change of column.
    if (m_grid == grid)
        return;
    // Without this the former grid's column changes would go on resetting a window that now
    // belongs to another grid.
    if (m_grid && m_grid->selectionModel())
        disconnect(m_grid->selectionModel(), nullptr, this, nullptr);
    // The new grid may work on another database, so openStates has to make sure of its table
    // again.
    m_statesReady = false;
    m_grid = grid;
    // The window follows the grid's current column.
    if (grid && grid->selectionModel())
        connect(
            grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] {
                // A hidden window can skip this, since showEvent calls ResetCol anyway. During
                // printing the selected field and the controls are left alone.
                if (isVisible() && !m_printing)
                    ResetCol();
            },
            Qt::QueuedConnection); // after the grid took its new column
}

void Tgridopt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // PrintGridRows changes window flags and shows the window again, which leads back here. A
    // reset at that moment would throw away the print lists the user has arranged.
    if (m_printing)
        return;
    Resetstate();
    ResetCol();
    ContainsEdit->clear();
    tabChanged();
    place();
}

void Tgridopt::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through close(), which also deletes the window because of WA_DeleteOnClose.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Centres the window on the grid's screen and looks for a height that leaves the grid uncovered:
// above its rows if there is room, else below it, else at the top. With the rows starting at 300
// and a window 150 high, the top is 150. With rows at 100, a grid 400 high and a screen of 1080,
// 100 - 150 is negative, but 100 + 400 + 150 fits, so the top is 500.
void Tgridopt::place()
{
    QScreen *screen = m_grid ? m_grid->screen() : QApplication::primaryScreen();
    const QRect area = screen->geometry();
    const int h = frameGeometry().height();
    const int left = area.left() + (area.width() - frameGeometry().width()) / 2;
    int top = 0;
    if (m_grid) {
        const int y = m_grid->viewport()->mapToGlobal(QPoint(0, 0)).y();
        if (y - h > 0)
            top = y - h;
        else if (y + m_grid->height() + h < area.height())
            top = y + m_grid->height();
    }
    move(left, top);
}

void Tgridopt::setHeight(int h)
{
    // The tab's height, or what its controls need in the user's font.
    layout()->activate();
    h = qMax(h, minimumSizeHint().height());
    const QRect area = (m_grid ? m_grid->screen() : QApplication::primaryScreen())->geometry();
    // A tall tab that would run past the bottom of the screen moves the window up to 10. At y 800
    // with height 250 on a screen of 1000, 1050 is too far, so it moves. The basic height of 115
    // never causes a move.
    if (h > 115 && y() + h > area.height())
        move(x(), 10);
    setFixedHeight(h);
}

void Tgridopt::tabChanged()
{
    // Leaving the filter tab releases the button, whose toggled signal calls ShowValues(false) and
    // so empties the value list. That call leaves the height alone because the filter tab is no
    // longer current.
    if (AdvancedBtn->isChecked() && PageControl->currentIndex() != 1)
        AdvancedBtn->setChecked(false);
    // The numbers are positions in the constructor's addTab order: 0 find, 1 filter, 2 sort, 3
    // print, 4 save, 5 restore, 6 statistics. Inserting a tab shifts them here and in ResetCol,
    // FilterGrid and ShowValues.
    switch (PageControl->currentIndex()) {
    case 1:
        setHeight(AdvancedBtn->isChecked() ? 257 : 115);
        break;
    case 3:
        setHeight(PrintAdvancedBtn->isChecked() ? 250 : 115);
        break;
    case 5:
        setHeight(207);
        // Read again on each visit, so a state saved on the tab before this one is already in the
        // list.
        StatesList->clear();
        StatesList->addItems(SavedStateNames());
        break;
    case 6:
        setHeight(115);
        RefreshStatistics();
        break;
    default:
        setHeight(115);
    }
}

// Takes the dataset from the grid and puts the lists back to their start: each visible column is
// printed and none is summed. Arrangements made by the user or by RestoreState are lost, so this
// must not run in the middle of a print.
void Tgridopt::Resetstate()
{
    m_dataSet = m_grid ? m_grid->DataSet() : nullptr;
    for (QListWidget *l : {all, selected, all2, sikum})
        l->clear();
    if (!m_grid)
        return;
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        if (!m_grid->Columns(i).Visible)
            continue;
        selected->addItem(m_grid->Columns(i).Caption());
        all2->addItem(m_grid->Columns(i).Caption());
    }
}

// Takes over the grid's selected field. For a lookup field the conditions can't use the field
// itself, so m_keyField becomes the first of its key fields: KeyFields "custid;branch" gives
// custid. It stays null if the dataset has no such field, and the filter methods then do nothing.
void Tgridopt::ResetCol()
{
    m_field = m_grid ? m_grid->SelectedField() : nullptr;
    m_keyField = m_field;
    if (m_field && m_field->FieldKind() == TFieldKind::fkLookup && m_dataSet)
        m_keyField = m_dataSet->FindField(m_field->KeyFields.section(QLatin1Char(';'), 0, 0).trimmed());
    const bool usable = m_field && (m_field->IsDataField() || m_field->FieldKind() == TFieldKind::fkLookup);
    ContainsEdit->setEnabled(usable);
    ContainsCheck->setEnabled(usable);
    // The comparison boxes start with the current row's value, or empty when the dataset is closed
    // or has no rows.
    const QString text = m_field && m_dataSet && m_dataSet->Active() && !m_dataSet->IsEmpty() ? m_field->AsString() : QString();
    for (QLineEdit *e : {BiggerEdit, SmallerEdit, EqualEdit, StartEdit})
        e->setText(text);
    // An open value list still shows the former column, so it is read again for the new one.
    if (isVisible() && PageControl->currentIndex() == 1 && AdvancedBtn->isChecked())
        ShowValues(true);
}

void Tgridopt::containsToggled(bool on)
{
    TDataSet *ds = m_dataSet;
    if (!ds || !m_grid)
        return;
    if (on) {
        // Field and text are captured by value, so a later change of column or text leaves the
        // running filter as it is. The comparison uses the displayed text and ignores case: "haif"
        // finds "Haifa". An empty text keeps all rows.
        TField *field = m_field;
        const QString text = m_containsText.toLower();
        ds->OnFilterRecord = [field, text](TDataSet &) {
            try {
                return !field || field->DisplayText().toLower().contains(text);
            } catch (...) {
                // A row whose text can't be read stays visible, and the error doesn't break off
                // the filtering.
                return true;
            }
        };
        ds->SetFiltered(true);
        ds->Refilter();
    } else {
        // Puts back the row handler the grid had at the start, if its state was saved, instead of
        // just clearing it.
        ds->OnFilterRecord = m_grid->OrgState().Saved ? m_grid->OrgState().OnFilterRecord : nullptr;
        ds->Refilter();
    }
}

// The number AddGridFilter receives: 0 starts a new filter, 1 joins with and, 2 joins with or.
int Tgridopt::Mode() const
{
    return AndRadio->isChecked() ? 1 : OrRadio->isChecked() ? 2 : 0;
}

// Counterpart of Mode. A number other than 1 or 2 selects New.
void Tgridopt::SetMode(int mode)
{
    (mode == 1 ? AndRadio : mode == 2 ? OrRadio : NewRadio)->setChecked(true);
}

// The filter buttons all end here. An empty condition changes nothing, so callers may pass on what
// they built without checking it.
void Tgridopt::FilterGrid(const QString &condition, int mode)
{
    if (!m_grid || condition.isEmpty())
        return;
    QString text = condition;
    const TOrgState &org = m_grid->OrgState();
    TDataSet *ds = m_grid->DataSet();
    // A new filter never drops the filter the grid started with.
    const bool startFiltered = org.Saved ? org.Filtered : (ds && ds->Filtered());
    const QString startFilter = org.Saved ? org.Filter : (ds ? ds->Filter() : QString());
    // Only a new filter needs this. With start filter active=1 and condition qty>'9' or qty<'2'
    // the result is (active=1) and (qty>'9' or qty<'2'). Without the brackets, rows with a small
    // qty would get past active=1, because and binds tighter than or.
    if (mode == 0 && startFiltered && !startFilter.isEmpty())
        text = QStringLiteral("(") + startFilter + QStringLiteral(") and (") + condition + QStringLiteral(")");
    m_grid->AddGridFilter(text, mode);
    if (PageControl->currentIndex() == 6)
        RefreshStatistics();
}

// Keeps the rows that have the chosen value: those marked in the open value list, or else the
// value of the current row. With the list open and nothing marked, nothing happens.
void Tgridopt::BitBtn4Click()
{
    if (!m_keyField || !m_dataSet || !m_dataSet->Active())
        return;
    const QString f = m_keyField->FieldName();
    if (AdvancedBtn->isChecked() && ValuesList->isVisible()) {
        QStringList parts;
        bool anyNull = false;
        for (QListWidgetItem *item : ValuesList->selectedItems()) {
            // m_values runs parallel to the list, row for row, as ShowValues filled both. Sorting
            // or editing the list alone would make a caption filter by another row's value.
            const QVariant v = m_values[size_t(ValuesList->row(item))];
            if (!v.isValid() || v.isNull()) {
                parts << f + QStringLiteral("=NULL");
                anyNull = true;
            } else {
                parts << f + QStringLiteral("=") + quoted(fieldText(v));
            }
        }
        if (parts.isEmpty())
            return;
        QString c = parts.join(QStringLiteral(" or "));
        // If null isn't among the marked values, rows without a value are shut out explicitly. The
        // brackets extend this to the whole chain: (city='A' or city='B') AND city<>null.
        if (!anyNull)
            c = QStringLiteral("(") + c + QStringLiteral(") AND ") + f + QStringLiteral("<>null");
        FilterGrid(c, Mode());
        return;
    }
    if (m_keyField->IsNull())
        FilterGrid(f + QStringLiteral("=NULL"), Mode());
    else
        FilterGrid(f + QStringLiteral("=") + quoted(fieldText(m_keyField->Value())) + QStringLiteral(" AND ") + f
                       + QStringLiteral("<>null"),
                   Mode());
}

// The reverse of BitBtn4Click, with the same choice between the marked values and the current row.
void Tgridopt::BitBtn5Click()
{
    if (!m_keyField || !m_dataSet || !m_dataSet->Active())
        return;
    const QString f = m_keyField->FieldName();
    if (AdvancedBtn->isChecked() && ValuesList->isVisible()) {
        QStringList parts;
        for (QListWidgetItem *item : ValuesList->selectedItems()) {
            const QVariant v = m_values[size_t(ValuesList->row(item))];
            if (!v.isValid() || v.isNull())
                parts << f + QStringLiteral("<>NULL");
            else
                parts << f + QStringLiteral("<>") + quoted(fieldText(v));
        }
        // The parts are joined with and, since a row must differ from each marked value: city<>'A'
        // and city<>'B'. Joined with or, every row that has a city would pass.
        if (!parts.isEmpty())
            FilterGrid(parts.join(QStringLiteral(" and ")), Mode());
        return;
    }
    if (m_keyField->IsNull())
        FilterGrid(f + QStringLiteral("<>NULL"), Mode());
    else
        FilterGrid(f + QStringLiteral("<>") + quoted(fieldText(m_keyField->Value())), Mode());
}

// Each ticked comparison is an alternative, so above 100 and below 10 gives qty>'100' or qty<'10'.
// With nothing ticked the text is empty and FilterGrid ignores it.
void Tgridopt::FilterByComparisons()
{
    if (!m_keyField)
        return;
    const QString f = m_keyField->FieldName();
    QStringList parts;
    if (BiggerCheck->isChecked())
        parts << f + QStringLiteral(">") + quoted(BiggerEdit->text());
    if (SmallerCheck->isChecked())
        parts << f + QStringLiteral("<") + quoted(SmallerEdit->text());
    if (EqualCheck->isChecked())
        parts << f + QStringLiteral("=") + quoted(EqualEdit->text());
    // The start is expressed by a trailing asterisk in an ordinary equals condition: Ha becomes
    // name='Ha*'.
    if (StartCheck->isChecked())
        parts << f + QStringLiteral("=") + quoted(StartEdit->text() + QLatin1Char('*'));
    FilterGrid(parts.join(QStringLiteral(" or ")), Mode());
}

// Wraps the dataset's own SQL as a subquery and takes the distinct values of the key field from
// it. The dataset's filter isn't part of that SQL, so values hidden by the current filter are
// offered too. Empty if the dataset isn't a TQuery or there is no key field.
QString Tgridopt::distinctValuesSql() const
{
    auto *q = qobject_cast<TQuery *>(m_dataSet.data());
    if (!q || !m_keyField)
        return {};
    const QString f = m_keyField->FieldName();
    return QStringLiteral("SELECT DISTINCT tb.") + f + QStringLiteral(" AS VAL, tb.") + f + QStringLiteral(" AS SHOW FROM (")
           + linesWithoutOrder(*q).join(QLatin1Char('\n')) + QStringLiteral(") tb");
}

// Fills the value list and m_values together, or empties and hides the list when switched off.
// Both are cleared first, so they also agree after an early return.
void Tgridopt::ShowValues(bool on)
{
    ValuesList->clear();
    m_values.clear();
    ValuesList->setVisible(on);
    if (PageControl->currentIndex() == 1)
        setHeight(on ? 257 : 115);
    if (!on || !m_field)
        return;
    // A lookup field shows the readable result field but stores the first key field beside it,
    // which matches the m_keyField the conditions are built on. A closed lookup dataset leaves the
    // list empty.
    if (m_field->FieldKind() == TFieldKind::fkLookup && m_field->LookupDataSet) {
        TDataSet &lookup = *m_field->LookupDataSet;
        if (!lookup.Active())
            return;
        // The loop moves the lookup dataset's own current row, which others may be using, so the
        // position is kept and put back. For an empty dataset -1 stands in for the bookmark.
        const TBookmark keep = lookup.IsEmpty() ? -1 : lookup.GetBookmark();
        for (lookup.First(); !lookup.Eof(); lookup.Next()) {
            ValuesList->addItem(lookup.FieldByName(m_field->LookupResultField).AsString());
            m_values.push_back(lookup.FieldByName(m_field->LookupKeyFields.section(QLatin1Char(';'), 0, 0)).Value());
        }
        if (lookup.BookmarkValid(keep))
            lookup.GotoBookmark(keep);
        return;
    }
    auto *q = qobject_cast<TQuery *>(m_dataSet.data());
    if (!q || !m_field->IsDataField())
        return;
    auto values = NewGetQuery(q->SessionName, q->DatabaseName);
    values->SQL.Assign({distinctValuesSql()});
    // The wrapped SQL still holds the dataset's parameters, so they need the same values before
    // the query is opened.
    copyParams(*q, *values);
    values->Open();
    for (values->First(); !values->Eof(); values->Next()) {
        ValuesList->addItem(values->FieldByName(QStringLiteral("show")).AsString());
        m_values.push_back(values->FieldByName(QStringLiteral("val")).Value());
    }
}

// Sorts by the grid's selected column; without a selected column nothing happens.
void Tgridopt::SortBySelection()
{
    if (m_grid && m_grid->SelectedColumn())
        m_grid->SortByColumn(*m_grid->SelectedColumn(), false);
}

// Fills two counts: RecordsEdit with the rows under the current filter, TotalEdit with those under
// the grid's starting filter. If the SQL gives 500 rows, the starting filter keeps 200 and the
// user's filter 30, they show 30 and 200. The "contains" search is a row handler, not filter text,
// so it doesn't affect the SQL counts.
void Tgridopt::RefreshStatistics()
{
    TDataSet *ds = m_dataSet;
    if (!ds || !m_grid)
        return;
    auto *q = qobject_cast<TQuery *>(ds);
    // Without a TQuery there is no SQL to wrap, so both boxes show the dataset's own record count.
    if (!q) {
        TotalEdit->setText(QString::number(ds->RecordCount()));
        RecordsEdit->setText(QString::number(ds->RecordCount()));
        return;
    }
    // Lets the database count by wrapping the SQL as a subquery, with the filter translated into a
    // WHERE outside it. The filter can therefore only use columns of the result. A failure gives
    // *** for this count alone, and the other one is still tried.
    const auto count = [q](const QString &filter) -> QString {
        try {
            auto c = NewGetQuery(q->SessionName, q->DatabaseName);
            QStringList lines{QStringLiteral("select count(*) as c from (")};
            lines << linesWithoutOrder(*q) << QStringLiteral(") a");
            lines << (filter.isEmpty() ? QString() : QStringLiteral("WHERE ") + FilterToSql(filter));
            c->SQL.Assign(lines);
            copyParams(*q, *c);
            c->Open();
            return FormatNumberRtl(0, c->FieldByName(QStringLiteral("c")).AsFloat());
        } catch (...) {
            return QStringLiteral("***");
        }
    };
    const TOrgState &org = m_grid->OrgState();
    // Without a saved starting state this is the current filter, so both boxes show the same
    // count.
    const QString start = org.Saved ? (org.Filtered ? org.Filter : QString()) : (ds->Filtered() ? ds->Filter() : QString());
    TotalEdit->setText(count(start));
    RecordsEdit->setText(count(ds->Filtered() ? ds->Filter() : QString()));
}

// takeItem releases the item and addItem takes it over, so nothing is copied or deleted. The item
// lands at the end of the target list. The same row stays current for repeated clicks; after
// taking row 3 of 0 to 3, it becomes row 2.
void Tgridopt::moveItem(QListWidget *from, QListWidget *to)
{
    const int row = from->currentRow();
    if (row < 0)
        return;
    to->addItem(from->takeItem(row));
    if (from->count() > 0)
        from->setCurrentRow(qMin(row, from->count() - 1));
}

// PrintGridRows uses grid and dataset without testing them, so both are checked before it is
// started.
void Tgridopt::PrintGrid()
{
    if (!m_grid || !m_dataSet)
        return;
    m_grid->RunOverAllRows([this] { PrintGridRows(); });
}

// Builds the report from the captions in the print lists and shows it in a preview that blocks
// until it is closed.
void Tgridopt::PrintGridRows()
{
    // Turns captions back into column numbers, in the order of the list. The first column with a
    // matching caption is taken, so columns can only be told apart by different captions. A
    // caption from a saved state that no longer matches a column is passed over.
    std::vector<int> columns;
    for (int k = 0; k < selected->count(); ++k)
        for (int i = 0; i < m_grid->ColumnCount(); ++i)
            if (m_grid->Columns(i).Caption() == selected->item(k)->text()) {
                columns.push_back(i);
                break;
            }
    if (columns.empty())
        return;
    QStringList sums;
    for (int k = 0; k < sikum->count(); ++k)
        sums << sikum->item(k)->text();
    TDataSet *ds = m_dataSet;
    const TBookmark keep = ds->IsEmpty() ? -1 : ds->GetBookmark();
    // Has to be matched by EnableControls after the preview, both when it succeeds and when it
    // throws.
    ds->DisableControls();
    TQuickRep rep;
    rep.Orientation = LandscapeCheck->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    rep.RightToLeft = false;
    rep.SetDataSet(ds);
    TQRBand &header = rep.AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    header.Height = ReportUnitsFromMm(25.7);
    TQRBand &detail = rep.AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    detail.Height = ReportUnitsFromMm(7.4);
    auto &title = header.Add<TQRLabel>(QStringLiteral("QRLabel1"));
    title.Caption = TitleEdit->text();
    title.Width = rep.BandWidth();
    title.Alignment = Qt::AlignHCenter;
    title.Font.setBold(true);
    title.Font.setPointSize(14);
    TQRBand *summary = nullptr;
    std::vector<int> widths;
    for (int i : columns)
        widths.push_back(m_grid->Columns(i).Width);
    const auto geometry = GridPrintColumns(widths, rep.PageWidth());
    for (size_t k = 0; k < columns.size(); ++k) {
        TnukColumn &column = m_grid->Columns(columns[k]);
        TField *field = column.Field();
        auto &label = header.Add<TQRLabel>(QStringLiteral("Title_%1").arg(k));
        label.Caption = column.Caption();
        label.Left = geometry[k].Left;
        label.Width = geometry[k].Width;
        label.Alignment = Qt::AlignRight;
        label.Font.setBold(true);
        // Leaves half a label height free below the headings: the top lies 1.5 heights above the
        // band's lower edge, the bottom 0.5 heights.
        label.Top = header.Height - 1.5 * label.Height;
        label.Frame.DrawBottom = true;
        // A column without a field still gets its heading and its share of the width, but no
        // values and no sum.
        if (!field)
            continue;
        auto &text = detail.Add<TQRDBText>(field->FieldName());
        text.DataField = field->FieldName();
        text.Left = geometry[k].Left;
        text.Width = geometry[k].Width;
        text.Top = ReportUnitsFromMm(3.7);
        text.Height = ReportUnitsFromMm(3.7);
        text.AutoStretch = true;
        text.WordWrap = true;
        text.RightToLeft = true;
        text.Alignment = Qt::AlignRight;
        // Booleans print as + for true and a blank for anything else. Both "true" and "1" count as
        // true.
        if (field->DataType() == TFieldType::ftBoolean)
            text.OnPrint = [](TQRCustomLabel &, QString &value) {
                value = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1")
                            ? QStringLiteral("+")
                            : QStringLiteral(" ");
            };
        // Sums are added only for numeric fields that are also printed, since the loop runs over
        // the printed columns. The summary band is created with the first sum, so a report without
        // sums has none.
        if (sums.contains(column.Caption()) && field->IsNumeric()) {
            if (!summary) {
                summary = &rep.AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
                summary->Height = ReportUnitsFromMm(7.4);
            }
            auto &sum = summary->Add<TQRExpr>(QStringLiteral("Sum_") + field->FieldName());
            // The total is an expression text for the report, such as
            // formatnumeric('#,##0.00',sum(Orders.amount)). It refers to the dataset by its Name.
            sum.SetExpression(QStringLiteral("formatnumeric('") + field->DisplayFormat + QStringLiteral("',sum(") + ds->Name()
                              + QLatin1Char('.') + field->FieldName() + QStringLiteral("))"));
            sum.Left = geometry[k].Left;
            sum.Width = geometry[k].Width;
            sum.Top = ReportUnitsFromMm(3.7);
            sum.Height = ReportUnitsFromMm(3.7);
            sum.Alignment = Qt::AlignRight;
            sum.Frame.DrawTop = true;
        }
    }
    // Set before the window is touched, because changing a flag hides the window and showing it
    // again triggers showEvent.
    m_printing = true;
    // The options window normally stays on top and would cover the preview, so it gives that up
    // and is minimized in the meantime.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    showMinimized();
    try {
        // If the preview fails, the window and the dataset's controls are brought back before the
        // error is passed on.
        rep.PreviewModal();
    } catch (...) {
        m_printing = false;
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        showNormal();
        ds->EnableControls();
        throw;
    }
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    showNormal();
    // Cleared only after showNormal, so that the showEvent it causes still leaves the print lists
    // alone.
    m_printing = false;
    ds->EnableControls();
    // Returns to the row that was current before printing. The check covers the -1 of an empty
    // dataset and a bookmark that is no longer valid.
    if (ds->BookmarkValid(keep))
        ds->GotoBookmark(keep);
}

// First half of the key for saved states: the name of the dataset's parent, or of the grid's
// window if the parent is missing or unnamed. Changing these object names in code makes states
// stored earlier impossible to find.
QString Tgridopt::ownerName() const
{
    if (m_dataSet && m_dataSet->parent() && !m_dataSet->parent()->objectName().isEmpty())
        return m_dataSet->parent()->objectName();
    return m_grid ? m_grid->window()->objectName() : QString();
}

// Makes sure the table for saved states exists, once for each grid set. It returns false for a
// dataset that isn't a TQuery and for any database error, without a message, and callers then act
// as if there were no states.
bool Tgridopt::openStates()
{
    auto *q = qobject_cast<TQuery *>(m_dataSet.data());
    if (!q)
        return false;
    if (m_statesReady)
        return true;
    try {
        auto c = NewGetQuery(q->SessionName, q->DatabaseName);
        // IF NOT EXISTS leaves an existing table and its rows alone. The primary key lets a name
        // occur once per owner and dataset, which SaveState uses to detect duplicates. Filter,
        // title and the joined captions have 200 characters each.
        c->SQL.Assign({QStringLiteral("CREATE TABLE IF NOT EXISTS customrep (owner varchar(50) NOT NULL, "
                                      "nukgrid varchar(50) NOT NULL, name varchar(200) NOT NULL, "
                                      "indexfieldnames varchar(50), filter varchar(200), koteret varchar(200), "
                                      "fields varchar(200), sikumfields varchar(200), landscape smallint, "
                                      "filtered smallint, indexname text, "
                                      "CONSTRAINT customrep_first PRIMARY KEY (owner, nukgrid, name))")});
        ExecQuery(*c);
        m_statesReady = true;
    } catch (...) {
        return false;
    }
    return true;
}

// Gives the names in alphabetical order, or an empty list if openStates fails. Its success also
// proves that the dataset is a TQuery, so q needs no test here.
QStringList Tgridopt::SavedStateNames()
{
    QStringList out;
    if (!openStates())
        return out;
    auto *q = qobject_cast<TQuery *>(m_dataSet.data());
    auto s = NewGetQuery(q->SessionName, q->DatabaseName);
    s->SQL.Assign({QStringLiteral("SELECT name FROM customrep WHERE owner=:Owner AND nukgrid=:Grid ORDER BY name")});
    s->Params().ParamByName(QStringLiteral("Owner")).SetAsString(ownerName());
    // The nukgrid column holds the name of the query, not of the grid. The four methods that use
    // the table must agree on this.
    s->Params().ParamByName(QStringLiteral("Grid")).SetAsString(q->Name());
    s->Open();
    for (s->First(); !s->Eof(); s->Next())
        out << s->FieldByName(QStringLiteral("name")).AsString();
    return out;
}

// Stores sort order, filter, title, print lists and orientation under the typed name. It only
// inserts: an existing name is refused, so changing a state means deleting it first. False also
// comes back for an empty name or when there is no table to write to.
bool Tgridopt::SaveState()
{
    auto *q = qobject_cast<TQuery *>(m_dataSet.data());
    const QString name = NameEdit->text();
    if (!q || name.isEmpty() || !openStates())
        return false;
    QStringList printed;
    for (int k = 0; k < selected->count(); ++k)
        printed << selected->item(k)->text();
    QStringList summed;
    for (int k = 0; k < sikum->count(); ++k)
        summed << sikum->item(k)->text();
    auto s = NewGetQuery(q->SessionName, q->DatabaseName);
    s->SQL.Assign({QStringLiteral("INSERT INTO customrep (owner, nukgrid, name, indexfieldnames, filter, koteret, fields, "
                                  "sikumfields, landscape, filtered, indexname) VALUES (:Owner, :Grid, :Name, :IndexFieldNames, "
                                  ":Filter, :Koteret, :Fields, :SikumFields, :Landscape, :Filtered, '')")});
    s->Params().ParamByName(QStringLiteral("Owner")).SetAsString(ownerName());
    s->Params().ParamByName(QStringLiteral("Grid")).SetAsString(q->Name());
    s->Params().ParamByName(QStringLiteral("Name")).SetAsString(name);
    s->Params().ParamByName(QStringLiteral("IndexFieldNames")).SetAsString(q->IndexFieldNames());
    s->Params().ParamByName(QStringLiteral("Filter")).SetAsString(q->Filter());
    s->Params().ParamByName(QStringLiteral("Koteret")).SetAsString(TitleEdit->text());
    // The separator must be the one at which RestoreState splits the captions.
    s->Params().ParamByName(QStringLiteral("Fields")).SetAsString(printed.join(QLatin1Char(';')));
    s->Params().ParamByName(QStringLiteral("SikumFields")).SetAsString(summed.join(QLatin1Char(';')));
    s->Params().ParamByName(QStringLiteral("Landscape")).SetValue(LandscapeCheck->isChecked() ? 1 : 0);
    s->Params().ParamByName(QStringLiteral("Filtered")).SetValue(q->Filtered() ? 1 : 0);
    try {
        ExecQuery(*s);
    } catch (const NukError &e) {
        // SQLSTATE 23505 is a unique key violation, here a name already taken. The code is looked
        // for in the message as well, in case the state field doesn't carry it. Other errors go on
        // to the caller.
        if (e.sqlState() == QLatin1String("23505") || e.message().contains(QLatin1String("23505"))) {
            ShowMsg(QStringLiteral("קיים כבר"));
            return false;
        }
        throw;
    }
    return true;
}

void Tgridopt::DeleteState(const QString &name)
{
    auto *q = qobject_cast<TQuery *>(m_dataSet.data());
    if (!q || !openStates())
        return;
    auto s = NewGetQuery(q->SessionName, q->DatabaseName);
    s->SQL.Assign({QStringLiteral("DELETE FROM customrep WHERE owner=:Owner AND nukgrid=:Grid AND name=:Name")});
    s->Params().ParamByName(QStringLiteral("Owner")).SetAsString(ownerName());
    s->Params().ParamByName(QStringLiteral("Grid")).SetAsString(q->Name());
    s->Params().ParamByName(QStringLiteral("Name")).SetAsString(name);
    ExecQuery(*s);
    // The entry is removed after the database has deleted the row, so a failed delete leaves it in
    // the list. Deleting a list item also takes it out of its widget, and if none matches,
    // value(0) is null and delete does nothing.
    delete StatesList->findItems(name, Qt::MatchExactly).value(0);
}

// Applies a saved state to the query, the grid and the print lists. False means that nothing was
// changed: no TQuery or grid, an empty name, no table, or no state of that name.
bool Tgridopt::RestoreState(const QString &name)
{
    auto *q = qobject_cast<TQuery *>(m_dataSet.data());
    if (!q || name.isEmpty() || !openStates() || !m_grid)
        return false;
    auto s = NewGetQuery(q->SessionName, q->DatabaseName);
    s->SQL.Assign({QStringLiteral("SELECT * FROM customrep WHERE owner=:Owner AND nukgrid=:Grid AND name=:Name")});
    s->Params().ParamByName(QStringLiteral("Owner")).SetAsString(ownerName());
    s->Params().ParamByName(QStringLiteral("Grid")).SetAsString(q->Name());
    s->Params().ParamByName(QStringLiteral("Name")).SetAsString(name);
    s->Open();
    if (s->IsEmpty())
        return false;
    q->SetIndexFieldNames(s->FieldByName(QStringLiteral("indexfieldnames")).AsString());
    // Replaces the whole filter text and doesn't join it to the starting filter as FilterGrid
    // does, because SaveState stored the complete text.
    q->SetFilter(s->FieldByName(QStringLiteral("filter")).AsString());
    q->SetFiltered(s->FieldByName(QStringLiteral("filtered")).AsInteger() != 0);
    QPalette p = m_grid->palette();
    // Gives the grid's background the palette's tooltip colour, so a restored state is visible in
    // the grid.
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    m_grid->setPalette(p);
    TitleEdit->setText(s->FieldByName(QStringLiteral("koteret")).AsString());
    const QStringList printed = s->FieldByName(QStringLiteral("fields")).AsString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList summed = s->FieldByName(QStringLiteral("sikumfields")).AsString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QListWidget *l : {all, selected, all2, sikum})
        l->clear();
    // The saved order is kept, since it decides the order of printing.
    selected->addItems(printed);
    sikum->addItems(summed);
    // The columns not named in the state go to the opposite list of each pair, so they can still
    // be added by hand.
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        const QString t = m_grid->Columns(i).Caption();
        if (!printed.contains(t))
            all->addItem(t);
        if (!summed.contains(t))
            all2->addItem(t);
    }
    LandscapeCheck->setChecked(s->FieldByName(QStringLiteral("landscape")).AsInteger() != 0);
    return true;
}
