// TCompanyDiziduView: the company budget grid and its totals row.
#include "CompanyDiziduView.h"

#include "DiziduMain.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Shows the company budget as a main grid with a totals row, both built from one column table so
// that an index means the same column in each. PairCompanyGrids then makes the totals follow the
// main grid's widths, sideways scroll and selected column, never the other way round. Rebuild
// makes the budget table for the window's work month and ends in Reopen, which opens rows and
// totals under one filter. A month change in the window calls Rebuild, a filter change only
// Reopen. Nothing is loaded until one of them runs, and both need DM_tkz to exist.
struct TColumn
{
    const char *name, *en, *he;
    int width;
};
// The order matters: the group starts 0;2;5;7;8;9;14 given in the constructor are indexes into
// this table, so adding or moving a column means adjusting them. Some captions repeat, such as
// Base at 2 and at 9, and only the group caption above tells them apart.
const TColumn kColumns[] = {
    {"Pr", "Code", "קוד", 60},           {"Teur", "Description", "תאור", 180},
    {"Basis", "Base", "בסיס", 85},       {"Shinuyim", "Changes", "שינויים", 85},
    {"Meudkan", "Updated", "מעודכן", 85}, {"HozMekori", "Original", "מקורי", 85},
    {"Hoz", "Updated", "מעודכן", 85},     {"LeloKisuy", "Signed", "נחתם", 75},
    {"Allocation", "So Far", "עד כה", 85}, {"BtzBasis", "Base", "בסיס", 85},
    {"AhuzBtz", "% Completion", "% ביצוע", 65}, {"BtzHit", "Increase", "התיקרות", 75},
    {"BtzTash", "Payment", "ערך תשלום", 85}, {"HozNotar", "Left", "יתרת חוזה", 85},
    {"StiatHoz", "All", "לפרויקט", 85},  {"StiatBtz", "So far", "עד כה", 85}};

// The group captions over the columns from 0, 2, 5, 7, 8, 9 and 14.
QString groupCaptions()
{
    // One caption for each group start, in the same order: Contract is third, starts at column 5
    // and covers 5 and 6, since the next group starts at 7.
    return QStringList{LangText("Project", "פרויקט"),      LangText("Dizidu", "תקציב"),
                       LangText("Contract", "חוזה"),      LangText("Not", "טרם"),
                       LangText("Allocation", "הקצבה"),   LangText("Completion", "ניצול"),
                       LangText("Deviation", "סטיה")}
        .join(QLatin1Char(';'));
}

TNukGrid *newGrid(QWidget *parent, const char *name, TDataSource *source)
{
    auto *grid = new TNukGrid(parent);
    grid->setObjectName(QLatin1String(name));
    grid->SetDataSource(source);
    grid->RedForNegative = false;
    grid->ShowTitleFilter = false;
    grid->SaveUserLayout = false;
    grid->ReadOnly = true;
    // The batch lives until the function returns, so it spans all the AddColumn calls.
    TNukGrid::ColumnBatch batch(*grid);
    for (const TColumn &c : kColumns)
        grid->AddColumn(QLatin1String(c.name), LangText(c.en, c.he), c.width);
    return grid;
}

} // namespace

TDM_tkz::TCompanyFilter CompanyFilterOf(const TDiziduMain &main)
{
    // An empty code becomes an invalid QVariant, not an empty string; a code such as 12 stays text
    // and is not turned into a number.
    auto code = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    // Filled by position, so the order here must match the order of TCompanyFilter's members.
    return {code(main.CompanyCode()), code(main.DistrictCode()), code(main.TopProjectCode())};
}

// Call this once both grids have their columns. The signal connections end with totals, but
// OnColEnter is a plain callback that keeps the pointer, so totals must live as long as main can
// call it. Setting it also replaces a handler main already had.
void PairCompanyGrids(TNukGrid *main, TNukGrid *totals)
{
    totals->setFixedHeight(26);
    totals->horizontalHeader()->hide();
    totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    totals->BuildPopupMenu = false;
    totals->setFocusPolicy(Qt::NoFocus);
    // The totals row in its own colour; its selected cell navy with white
    // text only while the main grid has the focus.
    const QColor rowColour(0xE4, 0xE4, 0xE4);
    // The active record gets the same grey as the row, so being current does not make it stand
    // out.
    totals->ColorActiveRec = rowColour;
    totals->ColorFont = Qt::black;
    // Captured by value, because the lambda outlives this function inside the connection.
    auto paintFocus = [main, totals, rowColour] {
        // Compared, never called: the main grid may be going away.
        const bool focused = QApplication::focusWidget() == static_cast<QWidget *>(main);
        totals->ColorFocus = focused ? QColor(0, 0, 0x80) : rowColour;
        totals->ColorFocusFont = focused ? QColor(Qt::white) : QColor(Qt::black);
        totals->viewport()->update();
    };
    // Sets the colours once now; otherwise they would wait for the first focus change.
    paintFocus();
    QObject::connect(qApp, &QApplication::focusChanged, totals, [paintFocus](QWidget *, QWidget *) { paintFocus(); });
    QObject::connect(main->horizontalHeader(), &QHeaderView::sectionResized, totals,
                     [totals](int index, int, int size) { totals->horizontalHeader()->resizeSection(index, size); });
    // The range has to be copied as well as the value, because a scroll bar clamps its value to
    // its own range: with the totals still at 0 to 0, a main value of 250 would end as 0.
    QObject::connect(main->horizontalScrollBar(), &QScrollBar::rangeChanged, totals,
                     [totals](int min, int max) { totals->horizontalScrollBar()->setRange(min, max); });
    QObject::connect(main->horizontalScrollBar(), &QScrollBar::valueChanged, totals,
                     [totals](int value) { totals->horizontalScrollBar()->setValue(value); });
    main->OnColEnter = [totals](TNukGrid &g) {
        // A column index the totals do not have is ignored: with 16 columns, 15 is passed on and
        // 16 would not be.
        if (g.SelectedIndex() < totals->ColumnCount())
            totals->SetSelectedIndex(g.SelectedIndex());
        totals->viewport()->update();
    };
}

TCompanyDiziduView::TCompanyDiziduView(TDiziduMain &main, QWidget *parent) : QWidget(parent), m_main(main)
{
    setObjectName(QStringLiteral("P_Comp_Tkz"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    TDM &dm = main.Data();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PanelBandEirgun = new QFrame(this);
    PanelBandEirgun->setObjectName(QStringLiteral("PanelBandEirgun"));
    PanelBandEirgun->setFixedHeight(22);
    layout->addWidget(PanelBandEirgun);
    NukGrid7 = newGrid(this, "NukGrid7", dm.Ds_bdgEirgun);
    layout->addWidget(NukGrid7, 1);
    NukGrid8 = newGrid(this, "NukGrid8", dm.Ds_bdgEirgunTot);
    layout->addWidget(NukGrid8);
    // The starts refer to columns by index, so this comes after newGrid has added them.
    NukGrid7->BuildSummaryPanels(PanelBandEirgun, groupCaptions(), QStringLiteral("0;2;5;7;8;9;14"));
    PairCompanyGrids(NukGrid7, NukGrid8);
    for (const char *f : {"Shinuyim", "Meudkan"})
        if (TnukColumn *c = NukGrid7->ColumnByField(QLatin1String(f)))
            c->ReadOnly = true;
    // A project whose budget is below its contracts and not-covered amount
    // shows FFD9C6, except the current row.
    NukGrid7->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                    TGridDrawState state) {
        TDataSet *ds = grid.DataSet();
        // The selected cell keeps its normal drawing, and without an open, filled dataset there
        // are no amounts to compare.
        if ((state & gdSelected) || !ds || !ds->Active() || ds->IsEmpty())
            return;
        // Reads the dataset's current record, so it relies on the grid standing on the row it is
        // painting.
        auto v = [ds](const char *n) { return ds->FieldByName(QLatin1String(n)).AsFloat(); };
        // With 80 in contracts and 30 not covered, a budget of 100 is tinted, since 100 < 110; a
        // budget of exactly 110 is not.
        if (v("Meudkan") < v("Hoz") + v("LeloKisuy")) {
            // The brush must be set before the redraw, which paints the cell again with it.
            grid.Canvas().Brush = QColor(0xFF, 0xD9, 0xC6);
            grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
        }
    };
    connect(&main, &TDiziduMain::CompanyMonthChanged, this, [this] { Rebuild(); });
    connect(&main, &TDiziduMain::CompanyFilterChanged, this, [this] { Reopen(); });
}

void TCompanyDiziduView::Rebuild()
{
    GuardedCall([this] { DM_tkz->BuildCompanyDiziduTable(m_main.CompanyWorkMonth()); },
                QStringLiteral("Tb_bdgEirgun"));
    Reopen();
}

void TCompanyDiziduView::Reopen()
{
    GuardedCall(
        [this] {
            // One filter is read once and serves both opens, so the totals cover the same choice
            // as the rows.
            const TDM_tkz::TCompanyFilter filter = CompanyFilterOf(m_main);
            DM_tkz->OpenCompanyDizidu(filter);
            DM_tkz->OpenCompanyDiziduTotals(filter);
            // The formats are set on every Reopen, after both opens, so that the fields exist by
            // then; 1234567 shows as 1,234,567. The casts give the list a single element type.
            for (TDataSet *ds : {static_cast<TDataSet *>(m_main.Data().Tb_bdgEirgun),
                                 static_cast<TDataSet *>(m_main.Data().Tb_bdgEirgunTot)})
                for (int i = 0; i < ds->FieldCount(); ++i)
                    if (ds->Fields(i).IsNumeric())
                        ds->Fields(i).DisplayFormat = QStringLiteral("#,###");
        },
        QStringLiteral("Tb_bdgEirgun"));
}
