// The budget main window's project views: the clause and group grids with
// their totals grids, the contracts, details and project-list views.
#include "DiziduMain.h"

#include "DM_tkz.h"
#include "core/data/NukTable.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Builds the project views and handles what the user does in their grids. The clause and group
// views each set a main grid above a one-row totals grid; both take their columns from one shared
// table, since the pairing matches them by index. The main grid then leads: its header, scroll bar
// and selected column drive the totals grid, and syncPairs copies sizes and scroll position again
// on demand. Clause rows take one colour rule for both screen and export. The details form and the
// project list share a source, so the row chosen in the list is the one the form shows.
struct TColumnDef
{
    const char *field;
    const char *english;
    const char *hebrew;
    int width;
};

// The amount columns of the clause and group grids, after the code and the
// description.
const QList<TColumnDef> &amountColumns()
{
    // The order here fixes the column numbers: after the code (0) and the description (1), Basis
    // is 2 and StiatBtz is 18. Adding, removing or moving an entry shifts the numbers in
    // kGroupStarts. The captions stay in both languages because the list is built once and
    // LangText chooses later.
    static const QList<TColumnDef> columns = {
        {"Basis", "Base", "בסיס", 80},
        {"Shinuyim", "Changes", "שינויים", 80},
        {"Meudkan", "Updated", "מעודכן", 80},
        {"HozMekori", "Original", "מקורי", 80},
        {"Hoz", "Current", "נוכחי", 80},
        {"HozWithHityakruyot", "Updated", "מעודכן", 80},
        {"LeloKisuy", "Signed", "נחתם", 70},
        {"Allocation", "So Far", "עד כה", 80},
        {"BtzBasis", "Base", "בסיס", 80},
        {"AhuzBtz", "% Completion", "% ביצוע", 60},
        {"BtzHit", "Increase", "התיקרות", 70},
        {"EikavonAdko", "Delay", "עכבון", 70},
        {"HafhatotAdko", "Reduce", "הפחתות", 70},
        {"BtzTash", "Payment", "ע. תשלום", 80},
        {"HozNotar", "Left", "יתרת חוזה", 80},
        {"StiatHoz", "All", "לפרויקט", 80},
        {"StiatBtz", "So far", "עד כה", 80},
    };
    return columns;
}

// Gives seven captions, one for each number in kGroupStarts and in the same order. The flag
// changes only the Hebrew text of the first. The semicolon separates captions, so none may contain
// one.
QString groupCaptions(bool groups)
{
    QStringList captions{groups ? LangText("Dizidu Item", "קבוצת תקציב") : LangText("Dizidu Item", "סעיף תקציב"),
                         LangText("Dizidu", "תקציב"),
                         LangText("Contracts", "חוזים"),
                         LangText("Not", "טרם"),
                         LangText("Allocation", "הקצבה"),
                         LangText("Payments", "ניצול"),
                         LangText("Deviation", "סטיה")};
    return captions.join(QLatin1Char(';'));
}

// First column of each band: 0 code and description, 2 Basis to Meudkan, 5 HozMekori to
// HozWithHityakruyot, 8 LeloKisuy, 9 Allocation, 10 BtzBasis to HozNotar, 17 the two deviation
// columns.
const QString kGroupStarts = QStringLiteral("0;2;5;8;9;10;17");

// Both grids of a pair must be filled here so that equal indexes mean equal columns. Clearing
// first makes the result 19 columns, 0 to 18, whatever the grid held before.
void addColumns(TNukGrid *grid, const QString &codeField)
{
    TNukGrid::ColumnBatch batch(*grid);
    grid->ClearColumns();
    grid->AddColumn(codeField, LangText("Code", "קוד"), 60);
    grid->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 200);
    for (const TColumnDef &c : amountColumns())
        grid->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
}

// A null source gives an unbound grid, so the views can be built with DM null.
TNukGrid *newGrid(QWidget *parent, const QString &name, TDataSource *source)
{
    auto *grid = new TNukGrid(parent);
    grid->setObjectName(name);
    if (source)
        grid->SetDataSource(source);
    return grid;
}

// Makes an empty strip of fixed height; BuildSummaryPanels later gets it as the place for the band
// captions.
QWidget *newBand(QWidget *parent, const QString &name)
{
    auto *band = new QFrame(parent);
    band->setObjectName(name);
    band->setFixedHeight(22);
    return band;
}

// The totals grid of a pair: one row, white text on the tip colour, no
// title row of its own, no scroll bars (it follows the main grid).
void styleTotalsGrid(TNukGrid *grid)
{
    grid->setFixedHeight(26);
    grid->ReadOnly = true;
    // The hidden header still holds the section sizes, which pairGrids and syncPairs set to line
    // the columns up.
    grid->horizontalHeader()->hide();
    // Switching the bar off only hides it. Its range and value still work, and the pairing scrolls
    // the grid through them.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->BuildPopupMenu = false;
    // A saved layout of its own would compete with the widths taken from the main grid.
    grid->SaveUserLayout = false;
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, Qt::white);
    grid->setPalette(palette);
    // Keeps the keyboard in the main grid; the selected column here is set from there by
    // OnColEnter.
    grid->setFocusPolicy(Qt::NoFocus);
    // Its selected cell is navy with white text, as the row.
    grid->ColorFocus = grid->ColorActiveRec;
    grid->ColorFocusFont = Qt::white;
    grid->ColorFocusEdit = grid->ColorActiveRec;
}

} // namespace

// ------------------------------------------------------------------ pairs

void TDiziduMain::pairGrids(TNukGrid *main, TNukGrid *totals)
{
    // The totals grid takes each column's width from the main grid, follows
    // its selected column and shows the same first column.
    auto widths = [main, totals] {
        // The smaller count keeps both loops within range when one grid has more columns than the
        // other.
        const int n = std::min(main->ColumnCount(), totals->ColumnCount());
        for (int i = 0; i < n; ++i) {
            // Two sizes are copied: the width stored in the column, and below it the size the
            // header shows at the moment.
            if (totals->Columns(i).Width != main->Columns(i).Width)
                totals->SetColumnWidth(i, main->Columns(i).Width);
            totals->horizontalHeader()->resizeSection(i, main->horizontalHeader()->sectionSize(i));
        }
    };
    // Qt reports hiding a section as a resize to 0 and showing it as a resize back, so this one
    // signal carries both changes. With totals as the receiver, the connection ends when either
    // grid is destroyed.
    connect(main->horizontalHeader(), &QHeaderView::sectionResized, totals, [main, totals](int index, int, int size) {
        // A column the user shows or hides is shown or hidden below too.
        if (index < main->ColumnCount() && index < totals->ColumnCount()
            && totals->Columns(index).Visible != main->Columns(index).Visible)
            totals->SetColumnVisible(index, main->Columns(index).Visible);
        totals->horizontalHeader()->resizeSection(index, size);
    });
    // Widths are copied before the position, because the same scroll value shows the same columns
    // only when the sections are equally wide.
    connect(main->horizontalScrollBar(), &QScrollBar::valueChanged, totals, [totals, widths](int value) {
        widths();
        totals->horizontalScrollBar()->setValue(value);
    });
    // The totals grid has no vertical scroll bar, so its own range can be shorter than the main
    // grid's. A scroll bar clamps its value: with ranges 0 to 400 above and 0 to 300 below, a
    // value of 350 would stop at 300 and the columns would part.
    connect(main->horizontalScrollBar(), &QScrollBar::rangeChanged, totals,
            [totals](int min, int max) { totals->horizontalScrollBar()->setRange(min, max); });
    // This takes the main grid's single OnColEnter handler, so assigning another one later would
    // stop the selection from following.
    main->OnColEnter = [totals](TNukGrid &g) {
        if (g.SelectedIndex() < totals->ColumnCount())
            totals->SetSelectedIndex(g.SelectedIndex());
    };
    m_pairs.append(qMakePair(main, totals));
}

// Pulls sizes and scroll position for each registered pair at once, without waiting for a signal.
// Stored widths, column visibility and the selected column are not touched here; the handlers of
// pairGrids carry those.
void TDiziduMain::syncPairs()
{
    for (const auto &pair : std::as_const(m_pairs)) {
        TNukGrid *main = pair.first;
        TNukGrid *totals = pair.second;
        if (!main || !totals)
            continue;
        const int n = std::min(main->ColumnCount(), totals->ColumnCount());
        for (int i = 0; i < n; ++i)
            totals->horizontalHeader()->resizeSection(i, main->horizontalHeader()->sectionSize(i));
        // The range has to be set before the value, which would otherwise be clamped to the old
        // range.
        totals->horizontalScrollBar()->setRange(main->horizontalScrollBar()->minimum(),
                                                main->horizontalScrollBar()->maximum());
        totals->horizontalScrollBar()->setValue(main->horizontalScrollBar()->value());
    }
}

// A null grid, closed data or a column out of range leaves the grid where it is.
void TDiziduMain::ScrollGridToColumn(TNukGrid *grid, int column)
{
    if (!grid || column < 0)
        return;
    try {
        if (!grid->DataActive() || column >= grid->ColumnCount())
            return;
        QHeaderView *header = grid->horizontalHeader();
        // The scroll bar counts columns in one mode and pixels in the other. With the first two
        // columns 60 and 200 wide, column 2 is at value 2 per item and at 260 per pixel. The
        // visual index also allows for moved columns.
        if (grid->horizontalScrollMode() == QAbstractItemView::ScrollPerItem)
            grid->horizontalScrollBar()->setValue(header->visualIndex(column));
        else
            grid->horizontalScrollBar()->setValue(header->sectionPosition(column));
    } catch (...) {
        // A grid that cannot scroll there stays where it is.
    }
}

// ------------------------------------------------------------------ building

void TDiziduMain::buildProjectViews()
{
    // The page widgets must already exist in WorkArea under the names searched below, as the
    // layouts are installed on them.
    TDM *dm = DM;
    // clauses
    QWidget *clauses = WorkArea->findChild<QWidget *>(QStringLiteral("P_Proj_Tkz"));
    auto *clauseLayout = new QVBoxLayout(clauses);
    clauseLayout->setContentsMargins(0, 0, 0, 0);
    clauseLayout->setSpacing(0);
    PanelBandTkz = newBand(clauses, QStringLiteral("PanelBandTkz"));
    clauseLayout->addWidget(PanelBandTkz);
    NukGrid2 = newGrid(clauses, QStringLiteral("NukGrid2"), dm ? dm->Ds_bdgSa : nullptr);
    // The stretch gives spare height to the main grid; the band and the totals row keep their
    // fixed heights.
    clauseLayout->addWidget(NukGrid2, 1);
    GridShk = newGrid(clauses, QStringLiteral("GridShk"), dm ? dm->Ds_bdgShk : nullptr);
    clauseLayout->addWidget(GridShk);
    addColumns(NukGrid2, QStringLiteral("SaDisp"));
    addColumns(GridShk, QStringLiteral("SaDisp"));
    // The escalation of the clause's contracts, last, under a band of its
    // own: hidden until the user shows it from the displayed-columns menu.
    // The totals row keeps a column in its place, shown with it.
    {
        const QString escalation = LangText("Total Increases", "סה\"כ התייקרויות");
        // Lands at index 19, after the 19 columns of addColumns, and the totals grid gets the same
        // index below.
        TnukColumn &c = NukGrid2->AddColumn(QStringLiteral("TotHit"), escalation, 100);
        c.Choosable = true;
        NukGrid2->SetColumnVisible(c.Index(), false);
        GridShk->AddColumn(QStringLiteral("TotHit"), escalation, 100);
        // Hidden by hand, because the grids are not paired yet and the hiding above has not
        // reached this one.
        GridShk->SetColumnVisible(GridShk->ColumnCount() - 1, false);
    }
    styleTotalsGrid(GridShk);
    NukGrid2->RedForNegative = false;
    GridShk->RedForNegative = false;
    NukGrid2->ShowTitleFilter = false;
    // The eighth caption and the start at 19 belong together: they put the TotHit column under its
    // own band. The group grid has no such column and uses the seven alone.
    NukGrid2->BuildSummaryPanels(PanelBandTkz, groupCaptions(false) + QLatin1Char(';') + LangText("Increases", "התייקרויות"),
                                 kGroupStarts + QStringLiteral(";19"));
    // Only these two amounts are locked here, while the group grid below locks all of
    // amountColumns.
    for (const char *f : {"Shinuyim", "Meudkan"})
        if (TnukColumn *c = NukGrid2->ColumnByField(QLatin1String(f)))
            c->ReadOnly = true;
    pairGrids(NukGrid2, GridShk);
    NukGrid2->OnDrawColumnCell = [this](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        // The current row keeps the grid's own colours: its white text is
        // unreadable on the light warning and detail colours.
        if (!(state & (gdSelected | gdFocused)) && !grid.CurrentRec) {
            // The colour is 0xRRGGBB, or -1 for none. QColor::fromRgb ignores the missing alpha
            // byte, so the brush is opaque.
            const int rgb = ClauseRowColour(grid.DataSet());
            if (rgb >= 0)
                grid.Canvas().Brush = QColor::fromRgb(QRgb(rgb));
        }
        // Runs for each cell, coloured or not; the code above only changes the brush it draws
        // with.
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    NukGrid2->OnGridToExcelDrawCell = [this](TNukGrid &grid, int &color, TnukColumn &) {
        const int rgb = ClauseRowColour(grid.DataSet());
        // The export takes the colour with red and blue swapped: 0xFFD9C6 becomes 0xC6D9FF. With
        // -1 the colour passed in stays as it was. The current row is coloured too, unlike on
        // screen.
        if (rgb >= 0)
            color = int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    };
    NukGrid2->OnGridToExcelLastRow = [](TNukGrid &, int &color, bool &draw, QString &text, TnukColumn &column) {
        // The export ends with the totals row, in green.
        color = 0x00FF00;
        draw = true;
        // Cleared first, so a column with no field in the totals table, or a closed table, exports
        // an empty cell.
        text.clear();
        if (DM && DM->Tb_bdgShk->Active())
            if (TField *f = DM->Tb_bdgShk->FindField(column.FieldName))
                text = f->DisplayText();
    };
    NukGrid2->OnDblClick = [this](TNukGrid &) { clauseGridDblClick(); };

    // groups
    QWidget *groups = WorkArea->findChild<QWidget *>(QStringLiteral("P_Proj_Tkz_Grps"));
    auto *groupLayout = new QVBoxLayout(groups);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    PanelBandGrps = newBand(groups, QStringLiteral("PanelBandGrps"));
    groupLayout->addWidget(PanelBandGrps);
    NukGrid5 = newGrid(groups, QStringLiteral("NukGrid5"), dm ? dm->Ds_bdgTkzGrp : nullptr);
    groupLayout->addWidget(NukGrid5, 1);
    // Uses the same source as GridShk, so both views show the same totals record; only the code
    // column is read from another field, Grp.
    NukGridShk_Grps = newGrid(groups, QStringLiteral("NukGridShk_Grps"), dm ? dm->Ds_bdgShk : nullptr);
    groupLayout->addWidget(NukGridShk_Grps);
    addColumns(NukGrid5, QStringLiteral("Grp"));
    addColumns(NukGridShk_Grps, QStringLiteral("Grp"));
    styleTotalsGrid(NukGridShk_Grps);
    NukGrid5->RedForNegative = false;
    NukGridShk_Grps->RedForNegative = false;
    NukGrid5->ShowTitleFilter = false;
    for (const TColumnDef &c : amountColumns())
        if (TnukColumn *col = NukGrid5->ColumnByField(QLatin1String(c.field)))
            col->ReadOnly = true;
    NukGrid5->BuildSummaryPanels(PanelBandGrps, groupCaptions(true), kGroupStarts);
    pairGrids(NukGrid5, NukGridShk_Grps);

    // contracts
    QWidget *contracts = WorkArea->findChild<QWidget *>(QStringLiteral("P_Proj_Hozim"));
    auto *contractLayout = new QVBoxLayout(contracts);
    contractLayout->setContentsMargins(0, 0, 0, 0);
    NukGridHozim = newGrid(contracts, QStringLiteral("NukGridHozim"), dm ? dm->Ds_Tpr : nullptr);
    contractLayout->addWidget(NukGridHozim);
    {
        TNukGrid::ColumnBatch batch(*NukGridHozim);
        // The order of the names is the order of the columns. Each starts with an empty caption
        // and width 80, and the tests below change the few exceptions.
        for (const char *f : {"Tpr", "Teur", "TkzRegilimOnly", "Tkz", "Misgeret", "LookMash", "Adish", "LookStatus",
                              "LastHH", "LastHHMon", "SofiStr", "Hoz_TarHatima", "TarHakama", "IsSp"}) {
            TnukColumn &c = NukGridHozim->AddColumn(QLatin1String(f), {}, 80);
            if (c.FieldName == QLatin1String("LookMash"))
                c.TitleCaption = LangText("Main budget item", "סעיף תקציב ראשי");
            if (c.FieldName == QLatin1String("TkzRegilimOnly") || c.FieldName == QLatin1String("Tkz"))
                c.ReadOnly = true;
            if (c.FieldName == QLatin1String("Teur"))
                c.Width = 200;
        }
    }
    NukGridHozim->OnDblClick = [this](TNukGrid &) { OpenContractInSubproject(); };
    NukGridHozim->OnEditButtonClick = [this](TNukGrid &g) { contractsGridEditButton(g); };

    // details
    QWidget *details = WorkArea->findChild<QWidget *>(QStringLiteral("P_Proj_Pratim"));
    auto *detailsLayout = new QGridLayout(details);
    struct TDetail
    {
        const char *field, *english, *hebrew;
    };
    static const TDetail detailFields[] = {
        {"Pr", "Project", "פרויקט"},         {"Teur", "Description", "תאור"},
        {"LookHevra", "Company", "חברה"},    {"LookMahoz", "District", "מחוז"},
        {"LookGrp", "Top Project", "פרויקט על"}, {"Addr", "Address", "כתובת"},
        {"City", "City", "עיר"},             {"Tel1", "Phone #", "טלפון"},
        {"Tel2", "Phone #(2)", "טלפון 2"},   {"Tel3", "Phone #(3)", "טלפון 3"},
        {"Fax1", "Fax #", "פקס"},            {"Fax2", "Fax #(2)", "פקס 2"},
        {"Contact", "Name", "איש קשר"},      {"ContactTel", "Phone #", "טלפון איש קשר"},
        {"ContactFax", "Fax #", "פקס איש קשר"}, {"ContactPele", "Mobile", "נייד איש קשר"},
        {"StartMon", "Start Month", "חודש התחלה"}, {"EndMon", "Finish Month", "חודש סיום"},
    };
    // Row 0 takes the navigator and the 18 fields take rows 1 to 18, so after the loop the counter
    // is 19, an empty row.
    int row = 0;
    NavigatorPratim = new TNukNavigator(details);
    NavigatorPratim->setObjectName(QStringLiteral("NavigatorPratim"));
    if (dm)
        NavigatorPratim->SetDataSource(dm->Ds_Pr);
    detailsLayout->addWidget(NavigatorPratim, row++, 0, 1, 2, Qt::AlignLeading);
    for (const TDetail &d : detailFields) {
        auto *label = new QLabel(LangText(d.english, d.hebrew), details);
        label->setObjectName(QStringLiteral("LabelPr_") + QLatin1String(d.field));
        auto *edit = new TNukListBox(details);
        edit->setObjectName(QStringLiteral("DBEditPr_") + QLatin1String(d.field));
        // The description gets a wider limit than the other fields.
        edit->setMaximumWidth(QLatin1String(d.field) == QLatin1String("Teur") ? 320 : 220);
        if (dm) {
            edit->SetDataSource(dm->Ds_Pr);
            edit->SetDataField(QLatin1String(d.field));
        }
        detailsLayout->addWidget(label, row, 0);
        detailsLayout->addWidget(edit, row, 1);
        ++row;
    }
    // The empty row 19 and the unused column 2 take the spare space, keeping labels and fields
    // together in the starting corner.
    detailsLayout->setRowStretch(row, 1);
    detailsLayout->setColumnStretch(2, 1);

    // project list
    QWidget *projects = WorkArea->findChild<QWidget *>(QStringLiteral("P_Comp_PrList"));
    auto *projectsLayout = new QVBoxLayout(projects);
    projectsLayout->setContentsMargins(0, 0, 0, 0);
    NukGridPrList = newGrid(projects, QStringLiteral("NukGridPrList"), dm ? dm->Ds_Pr : nullptr);
    projectsLayout->addWidget(NukGridPrList);
    {
        TNukGrid::ColumnBatch batch(*NukGridPrList);
        for (const char *f : {"Pr", "Teur", "LookHevra", "LookMahoz", "LookGrp", "Addr", "City", "Tel1", "Tel2",
                              "Tel3", "Fax1", "Fax2", "Pele", "Contact", "ContactTel", "ContactFax", "ContactPele",
                              "CodHH", "PrGrpHH", "Active", "StartMon", "EndMon"})
            NukGridPrList->AddColumn(QLatin1String(f), {}, QLatin1String(f) == QLatin1String("Teur") ? 200 : 80);
    }
    // NavigatorComp is not created here, so it must exist before this method runs with DM set.
    if (dm)
        NavigatorComp->SetDataSource(dm->Ds_Pr);
}

// ------------------------------------------------------------------ clause rows

int TDiziduMain::ClauseRowColour(TDataSet *ds)
{
    // A result of -1 means no colour of its own, and both callers then leave the grid's colour
    // alone.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return -1;
    // With contract detail on, rows with Sug 1 are marked and the budget comparison below is not
    // made at all.
    if (BudgetContractDetail()) {
        const TField *sug = ds->FindField(QStringLiteral("Sug"));
        return sug && sug->AsInteger() == 1 ? 0xD9FFFF : -1;
    }
    const TField *meudkan = ds->FindField(QStringLiteral("Meudkan"));
    const TField *hoz = ds->FindField(QStringLiteral("Hoz"));
    const TField *lelo = ds->FindField(QStringLiteral("LeloKisuy"));
    if (!meudkan || !hoz || !lelo)
        return -1;
    // Warns when the updated budget is less than Hoz and LeloKisuy together. With Meudkan 1000,
    // Hoz 900 and LeloKisuy 150, 1000 < 1050 gives the colour; a Meudkan of exactly 1050 does not.
    return meudkan->AsFloat() < hoz->AsFloat() + lelo->AsFloat() ? 0xFFD9C6 : -1;
}

void TDiziduMain::clauseGridDblClick()
{
    GuardedCall(
        [this] {
            TDataSet *ds = DM ? DM->Tb_bdgSa : nullptr;
            if (!ds || !ds->Active() || ds->IsEmpty())
                return;
            // Taken before Locate can move the row, so the user can be brought back to the row
            // that was clicked.
            const TBookmark back = ds->GetBookmark();
            if (ds->FieldByName(QStringLiteral("Sug")).AsInteger() != 1) {
                // A contract row: the card opens on its clause.
                const QVariant sa = ds->FieldByName(QStringLiteral("Sa")).Value();
                // Finds the row with Sug 1 and the same Sa: from Sug 2, Sa 15 it goes to Sug 1, Sa
                // 15. If there is none, no card opens.
                if (!ds->Locate(QStringLiteral("Sug;Sa"), QVariantList{1, sa}))
                    return;
            }
            ShowBudgetClauseCard();
            // If the project name in the list box no longer matches after the card, the text is
            // refreshed and the old row is given up. Otherwise the grid returns to the clicked
            // row, provided the table is still open, has rows and still accepts the bookmark.
            if (NukListBoxNoDb1->text() != CurrentProjectName())
                NukListBoxNoDb1->RefreshText();
            else if (ds->Active() && !ds->IsEmpty() && ds->BookmarkValid(back))
                ds->GotoBookmark(back);
        },
        QStringLiteral("NukGrid2"));
}

void TDiziduMain::contractsGridEditButton(TNukGrid &grid)
{
    // The contractor pick list writes the chosen contractor into the
    // contract; the button's own action is then abandoned.
    if (!DM || !DM->Tb_Kablanim)
        return;
    // Opened at the first use and left open for later ones.
    if (!DM->Tb_Kablanim->Active())
        DM->Tb_Kablanim->Open();
    const QPoint at = grid.mapToGlobal(grid.rect().center());
    // Fields and widths are matched by position: Spk 100, Name 200. With no ShowHelpList set, or
    // nothing chosen, the contract is not changed.
    if (TNukGrid::ShowHelpList && TNukGrid::ShowHelpList(grid, *DM->Tb_Kablanim, QStringLiteral("Spk;Name"),
                                                         QStringLiteral("100;200"), at, true)) {
        TDataSet &tpr = *DM->Tb_Tpr;
        // A row already being edited or inserted keeps its state and its other pending changes;
        // Edit is called only from browse.
        if (tpr.State() == TDataSetState::dsBrowse)
            tpr.Edit();
        // Copies Spk from the current row of Tb_Kablanim, so the pick list has to leave that table
        // on the chosen contractor. The change is not posted here and stays part of the open edit.
        tpr.FieldByName(QStringLiteral("Hoz_KblCode")).SetValue(DM->Tb_Kablanim->FieldByName(QStringLiteral("Spk")).Value());
    }
    // Reached after a choice and after a cancel alike, so callers must expect the throw. Only the
    // first test, with no contractor table, returns normally.
    throw NukAbort();
}
