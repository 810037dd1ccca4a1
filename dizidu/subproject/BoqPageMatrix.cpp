// The bill-of-quantities page's matrix view (items × spaces, paged 100
// spaces at a time) and its print menu.
#include "BoqPage.h"
#include "DivPage.h"

#include "Main.h"
#include "dizidu/tools/SelectSpToDisp.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "PageControl.h"
#include "SubprojectPage.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/WholeExecutionMatrix.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/GridToExcel.h"

#include <optional>

#include <QCursor>
#include <algorithm>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

// Shows the items against one page of spaces in a grid over DM->Tb_KamInSp, and runs the print
// menu of the items. Both page sliders, the export and the whole-rows pass of the grid work by
// reopening that dataset through DM->OpenKamInSp and returning to the paged view afterwards.
// BuildMatrixHeader has to store the captions before SetUpMatrixGrid makes the columns, because
// the captions are then placed over columns that exist. Printing may reorder or regroup DM->Tb_KK,
// so print restores its order and contents when the report ends, even by an exception.
std::function<QString(TNukGrid *)> TBoqPage::ExportGrid = [](TNukGrid *grid) { return GridToExcel(grid); };

// Creates the widgets under TabKK_Sp and connects the sliders last, so setting their first ranges
// here runs no page change. Without DM the grid is still built, but has no data source.
void TBoqPage::buildMatrixView()
{
    QWidget *view = m_main.TabKK_Sp;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QFrame(view);
    bar->setObjectName(QStringLiteral("Panel50"));
    // The buttons at the leading edge and the page bar in the middle of the
    // window share one cell, so the buttons do not push the bar aside.
    auto *barGrid = new QGridLayout(bar);
    barGrid->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QWidget(bar);
    auto *barRow = new QHBoxLayout(buttons);
    barRow->setContentsMargins(2, 0, 2, 0);
    SpeedButton33 = new QPushButton(QStringLiteral("..."), buttons);
    SpeedButton33->setObjectName(QStringLiteral("SpeedButton33"));
    SpeedButton33->setToolTip(LangText("Select spaces to display", "בחירת חללים להצגה במבט מטריצה"));
    SpeedButton34 = new QPushButton(QStringLiteral("Excel"), buttons);
    SpeedButton34->setObjectName(QStringLiteral("SpeedButton34"));
    SpeedButton34->setToolTip(LangText("Export to Excel", "כל החללים לאקסל"));
    TrackBar2 = new QSlider(Qt::Horizontal, bar);
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar2->setFixedWidth(160);
    TrackBar2->setPageStep(1);
    TrackBar2->setTickPosition(QSlider::TicksBelow);
    TrackBar2->setRange(0, 0);
    TrackBar2->hide();
    TrackBar4 = new TItemPageBar(buttons);
    TrackBar4->setObjectName(QStringLiteral("TrackBar4"));
    Label121 = new QLabel(buttons);
    Label121->setObjectName(QStringLiteral("Label121"));
    Label121->hide();
    barRow->addWidget(SpeedButton33);
    barRow->addWidget(SpeedButton34);
    barRow->addWidget(TrackBar4);
    barRow->addWidget(Label121);
    barGrid->addWidget(buttons, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    barGrid->addWidget(TrackBar2, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(bar);
    auto *body = new QFrame(view);
    body->setObjectName(QStringLiteral("Panel51"));
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    auto *gridCol = new QVBoxLayout;
    Panel52 = new QFrame(body);
    Panel52->setObjectName(QStringLiteral("Panel52"));
    Panel52->setFixedHeight(18);
    NukGrid4 = new TNukGrid(body);
    NukGrid4->setObjectName(QStringLiteral("NukGrid4"));
    gridCol->addWidget(Panel52);
    gridCol->addWidget(NukGrid4, 1);
    bodyRow->addLayout(gridCol, 1);
    layout->addWidget(body, 1);
    if (DM)
        NukGrid4->SetDataSource(DM->Ds_KamInSp);
    NukGrid4->OnEditButtonClick = [this](TNukGrid &g) { NukGrid1EditButtonClick(g); };
    NukGrid4->OnKeyDown = [this](TNukGrid &, int &key, Qt::KeyboardModifiers m) { NukGrid4KeyDown(key, m); };
    NukGrid4->OnInPlaceMemoKeyDown = [this](TNukGrid &g, int &key, Qt::KeyboardModifiers) {
        NukGrid1InPlaceMemoKeyDown(g, key, QString());
    };
    NukGrid4->BeforeHelpList = [this](TDataSet *) { NukGrid1BeforeHelpList(); };
    // What the grid does to every row (the export, the copy of its data,
    // the printed grid) reaches every item the conditions pass, not the
    // page shown; the spaces stay those of the page.
    NukGrid4->OverAllRows = [this](const std::function<void()> &run) {
        // With no open dataset, or with the item bar hidden, the action runs directly on the rows
        // already loaded. isHidden is true only for a widget hidden itself, so the test gives the
        // same answer while the tab is not on screen.
        TDataSet *rows = DM ? DM->Tb_KamInSp : nullptr;
        if (!rows || !rows->Active() || TrackBar4->isHidden()) {
            run();
            return;
        }
        // A row still being edited is posted first, since the reopening below replaces the loaded
        // rows.
        if (rows->IsEditing())
            rows->Post();
        // Declared before the guard object so that it outlives it: the guard can then empty it
        // explicitly before reopening, and the reopened matrix is the paged one.
        std::optional<TWholeExecutionMatrix> whole;
        // After, the page of the current item is built again.
        struct Back
        {
            std::optional<TWholeExecutionMatrix> &whole;
            QString sa, name;
            // Runs after the action, whether it succeeded or threw. An exception leaving this
            // destructor would end the program, so the reopening goes through GuardedCall. The
            // item code was read before the first reopening, while its row was still current.
            ~Back()
            {
                whole.reset();
                GuardedCall(
                    [this] {
                        DM->OpenKamInSp(true);
                        if (!sa.isEmpty())
                            DM->Tb_KamInSp->Locate(QStringLiteral("Sa"), sa);
                    },
                    name);
            }
        } back{whole, CurrentText(rows, "Sa"), NukGrid4->objectName()};
        // Created only once the guard object exists, so a failure here or in the reopening still
        // brings the page back.
        whole.emplace(*DM, TItemMatrix::Boq);
        DM->OpenKamInSp(true);
        run();
    };
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { GuardedCall([this] { TrackBar2Change(); }, objectName()); });
    connect(TrackBar4, &QSlider::valueChanged, this, [this] { GuardedCall([this] { TrackBar4Change(); }, objectName()); });
    connect(SpeedButton33, &QPushButton::clicked, this, [this] { GuardedCall([this] { SpeedButton33Click(); }, objectName()); });
    connect(SpeedButton34, &QPushButton::clicked, this, [this] { GuardedCall([this] { SpeedButton34Click(); }, objectName()); });
}

// The value of maximum is the highest page number, counted from zero: 2 offers the pages 0, 1 and
// 2. Signals are blocked because a shrinking range moves the slider by itself. Going from page 5
// to a maximum of 2 would otherwise emit valueChanged and reopen the matrix from within
// TrackBar2Change.
void TBoqPage::ShowSpacePages(bool visible, int maximum)
{
    const QSignalBlocker block(TrackBar2);
    if (!visible) {
        TrackBar2->hide();
        TrackBar2->setRange(0, 0);
        return;
    }
    TrackBar2->setRange(0, maximum);
    TrackBar2->setVisible(true);
}

// Turns to another page of spaces while keeping the current item. A slider already standing on
// DM->KamInSpPage means there is nothing to load.
void TBoqPage::TrackBar2Change()
{
    if (!DM || TrackBar2->value() == DM->KamInSpPage)
        return;
    TDataSet *matrix = DM->Tb_KamInSp;
    // Read before the close, when there is still a current row. An empty code means no row to
    // return to, and the search after the reopening is skipped.
    const QString sa = CurrentText(matrix, "Sa");
    {
        // Closed without its close handler, which would take the page back
        // to the first.
        auto beforeClose = std::move(matrix->BeforeClose);
        matrix->BeforeClose = nullptr;
        // Puts the handler back even if Close throws. The enclosing block ends before OpenKamInSp,
        // so the dataset is reopened with its handler in place.
        struct Back
        {
            TDataSet *d;
            TDataSet::Event &e;
            ~Back() { d->BeforeClose = std::move(e); }
        } back{matrix, beforeClose};
        // The selection is moved while the old page is still open, as another page can bring other
        // space columns.
        NukGrid4->SetSelectedIndex(NukGrid4->NextVisibleColumn(0, true));
        matrix->Close();
    }
    DM->OpenKamInSp(true);
    if (!sa.isEmpty())
        matrix->Locate(QStringLiteral("Sa"), sa);
    m_main.FocusIfShown(NukGrid4);
}

void TBoqPage::ShowMatrixItemPages(int itemCount, int position)
{
    TDivPage::ShowItemPages(*TrackBar4, *Label121, itemCount, position);
}

// Turns to another page of items. A closed matrix is left closed. The edited row belongs to the
// page being left, so PostBeforeMove is given the old page number before the reopening. No item is
// searched for afterwards, unlike in TrackBar2Change, because the new page holds other items.
void TBoqPage::TrackBar4Change()
{
    if (!DM || TrackBar4->value() == DM->KamInSpItemPage || !DM->Tb_KamInSp->Active())
        return;
    // Only the new page is built.
    TrackBar4->PostBeforeMove(*DM->Tb_KamInSp, DM->KamInSpItemPage);
    DM->OpenKamInSp(true);
    m_main.FocusIfShown(NukGrid4);
}

// The hook captures this page, so it is set only for the time the dialog is open. The result of
// exec is not examined: NukListBoxNoDb7Change runs however the dialog was closed.
void TBoqPage::SpeedButton33Click()
{
    TSelectSpToDisp *dialog = TSelectSpToDisp::Instance();
    // Its "טבלת חללים בפרויקט" is the project's space table, with this
    // window's space filters lent to it.
    dialog->ShowSpaceTable = [this] { m_main.N14Click(); };
    dialog->exec();
    dialog->ShowSpaceTable = nullptr;
    NukListBoxNoDb7Change();
}

// Loads the matrix unpaged, exports it through the replaceable ExportGrid and returns its text.
// That result is complete before the local guard object reopens the paged view.
QString TBoqPage::SpeedButton34Click()
{
    DM->OpenKamInSp(false);
    // The paged view comes back also when the export fails.
    struct Reopen
    {
        // Declared noexcept(false) so that a failed reopening after a good export reaches the
        // caller. During unwinding a second exception leaving the destructor would end the
        // program, so there it is swallowed.
        ~Reopen() noexcept(false)
        {
            if (std::uncaught_exceptions() == 0) {
                DM->OpenKamInSp(true);
                return;
            }
            try {
                DM->OpenKamInSp(true);
            } catch (...) {
                // The export's own error is the one to report.
            }
        }
    } reopen;
    return ExportGrid(NukGrid4);
}

// Only the LookYm column passes its keys on. The key goes by reference, so the called handler can
// change it for the grid.
void TBoqPage::NukGrid4KeyDown(int &key, Qt::KeyboardModifiers)
{
    if (NukGrid4->GetGridColumnFieldName(NukGrid4->SelectedIndex()) == QStringLiteral("LookYm"))
        NukGrid1InPlaceMemoKeyDown(*NukGrid4, key, QString());
}

void TBoqPage::BuildMatrixHeader(const QStringList &captions, const QString &positions)
{
    // The grid's columns are made after this (SetUpMatrixGrid), which
    // places the captions over them.
    m_matrixCaptions = captions;
    m_matrixPositions = positions;
}

// Translates group starts counted in shown fields into starts counted in grid columns, giving each
// run of detail columns an empty caption. With captions A and B, positions "0;2" and columns
// shown, shown, detail, shown, the result is the captions A, empty, B and the starts "0;2;3". A
// group interrupted by a detail column begins again after it under the same caption.
void TBoqPage::MatrixHeaderGroups(const QStringList &captions, const QString &positions, const QList<bool> &shownField,
                                  QStringList &groupCaptions, QString &groupStarts)
{
    groupCaptions.clear();
    QStringList starts;
    const QStringList bounds = positions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The caption of the n-th shown field: the last group starting at or
    // before it.
    const auto captionOf = [&](int shown) {
        int group = -1;
        // The search stops at the first start beyond the field, so the positions must be
        // ascending. A field before the first start gets -1 and is treated like a detail column.
        for (int g = 0; g < bounds.size() && bounds[g].toInt() <= shown; ++g)
            group = g;
        return group;
    };
    int shown = 0;
    // The value -2 matches no group, so the first column opens a group even when it is a detail
    // column.
    int lastGroup = -2; // -1: a run of detail columns
    for (int c = 0; c < shownField.size(); ++c) {
        // The counter advances only for shown columns, because the other branch does not evaluate
        // it.
        const int group = shownField[c] ? captionOf(shown++) : -1;
        if (group == lastGroup)
            continue;
        lastGroup = group;
        starts << QString::number(c);
        // A start without a matching caption still opens a group, with empty text.
        groupCaptions << (group >= 0 && group < captions.size() ? captions[group] : QString());
    }
    groupStarts = starts.join(QLatin1Char(';'));
}

// Rebuilds the grid's columns from the fields of the opened matrix: first the columns with their
// pick lists and titles, then widths and detail visibility, and last the caption panels, which
// need the final columns.
void TBoqPage::SetUpMatrixGrid(TDataSet &matrix)
{
    // Held in an optional so that the batch can be ended before ApplyColumns, and ends by itself
    // if an exception leaves the function.
    std::optional<TNukGrid::ColumnBatch> batch(std::in_place, *NukGrid4);
    NukGrid4->ClearColumns();
    // The statement's columns come back in lower case: names are compared
    // as the data layer finds fields, without regard to case.
    const auto is = [](const QString &name, const char *wanted) {
        return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
    };
    static const char *const detailFields[] = {"TeurTprLeHiyuv", "Rem",   "LookMash", "MashFac",  "DoSikum",
                                               "DoHit",          "DoHan", "DoEikavon", "DoHaf",   "DoMik",
                                               "Div_First",      "Div_Last", "Div_Other"};
    for (int i = 0; i < matrix.FieldCount(); ++i) {
        TField &f = matrix.Fields(i);
        const QString name = f.FieldName();
        const bool detail = std::any_of(std::begin(detailFields), std::end(detailFields),
                                        [&](const char *d) { return is(name, d); });
        // Detail fields get a column even when invisible, so that ShowDetailColumns has something
        // to work on. Other invisible fields are left out, which makes grid column numbers differ
        // from field numbers.
        if (!f.Visible && !detail)
            continue;
        // Seven pixels for each character, kept within 30 and 260: a width of 3 gives 21 and
        // becomes 30, 20 gives 140, and 50 gives 350 and becomes 260. A field without a width gets
        // 70.
        const int width = f.DisplayWidth > 0 ? qBound(30, f.DisplayWidth * 7, 260) : 70;
        TnukColumn &c = NukGrid4->AddColumn(name, f.DisplayLabel, width);
        if (is(name, "LookSug") || is(name, "Sa") || is(name, "LookYm") || is(name, "LookMash"))
            c.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        // The matrix's descriptions are plain columns of its statement: the
        // pick lists write their codes. The unit shows and takes the unit's
        // name, as the item list's unit does ("m2" typed is the unit named
        // m2); a typed code still finds its unit.
        struct PickList
        {
            const char *column, *key, *result, *display, *widths;
            TDataSet *list;
        };
        const PickList lists[] = {{"LookYm", "Ym", "Teur", "Ym;Teur", "50;200", DM ? DM->Tb_Ym : nullptr},
                                  {"LookSug", "Sug", "Sug", "Sug;Teur", "50;200", DM ? DM->Tb_SelectSugSa : nullptr},
                                  {"LookMash", "Mash", "Mash", "Mash;Teur", "50;250", DM ? DM->Tb_Mash : nullptr}};
        // Without DM the list pointers are null and the column stays without a pick list.
        for (const PickList &p : lists) {
            if (!is(name, p.column) || !p.list)
                continue;
            c.LookupDataset = p.list;
            c.LookupKeyFields = c.KeyFields = QLatin1String(p.key);
            c.LookupResultField = QLatin1String(p.result);
            c.DisplayFields = QLatin1String(p.display);
            c.DisplayFieldsWidth = QLatin1String(p.widths);
        }
        struct Title
        {
            const char *field, *english, *hebrew;
        };
        static const Title titles[] = {{"Sa", "Code", "קוד"}, {"Prc", "Price", "יחידה"},
                                       {"Kam", "Quantity", "כמות"}, {"Shk", "Cost", "עלות"}};
        for (const Title &t : titles)
            if (is(name, t.field))
                c.TitleCaption = LangText(t.english, t.hebrew);
    }
    batch.reset();
    NukGrid4->ApplyColumns();
    ShowDetailColumns();
    FitItemCodeColumn(*NukGrid4);
    // Empty positions leave the caption panels as they are. Otherwise visibility is read column by
    // column from the grid, since skipped fields have no column there.
    if (!m_matrixPositions.isEmpty()) {
        QList<bool> shownField;
        for (int c = 0; c < NukGrid4->ColumnCount(); ++c) {
            const TField *f = matrix.FindField(NukGrid4->GetGridColumnFieldName(c));
            shownField << (f && f->Visible);
        }
        QStringList captions;
        QString starts;
        MatrixHeaderGroups(m_matrixCaptions, m_matrixPositions, shownField, captions, starts);
        const QString joined = captions.join(QLatin1Char(';'));
        // The panels are built again only when captions or starts have changed; otherwise the
        // existing ones are just placed over the new columns.
        if (joined != NukGrid4->ColumnGroupCaptions() || starts != NukGrid4->ColumnGroupStarts())
            NukGrid4->BuildSummaryPanels(Panel52, joined, starts);
        else
            NukGrid4->PlaceSummaryPanels();
    }
}

// ---------------------------------------------------------------- print menu

void TBoqPage::buildPrintMenu()
{
    Print_KK = new QMenu(&m_main);
    Print_KK->setObjectName(QStringLiteral("Print_KK"));
    N102 = Print_KK->addAction(LangText("Print", "הדפסה"));
    N102->setObjectName(QStringLiteral("N102"));
    N103 = Print_KK->addAction(LangText("By Spaces", "הדפסה עפ\"י חללים"));
    N103->setObjectName(QStringLiteral("N103"));
    N104 = Print_KK->addAction(LangText("Items Summary", "מרוכז לסעיפים"));
    N104->setObjectName(QStringLiteral("N104"));
    Print_KK->addSeparator();
    N174 = Print_KK->addAction(LangText("Without Prices", "ללא מחירים"));
    N174->setObjectName(QStringLiteral("N174"));
    N174->setCheckable(true);
    // Texts and enabled entries are set each time the menu opens, so they follow the contract that
    // is current then.
    connect(Print_KK, &QMenu::aboutToShow, this, [this] { GuardedCall([this] { Print_KKPopup(); }, objectName()); });
    connect(N102, &QAction::triggered, this, [this] { GuardedCall([this] { N102Click(); }, objectName()); });
    connect(N103, &QAction::triggered, this, [this] { GuardedCall([this] { N103Click(); }, objectName()); });
    connect(N104, &QAction::triggered, this, [this] { GuardedCall([this] { N104Click(); }, objectName()); });
    connect(N174, &QAction::triggered, this, [this] { GuardedCall([this] { N174Click(); }, objectName()); });
}

// Without DM the contract counts as one without spaces, which disables the two entries that need
// them.
void TBoqPage::Print_KKPopup()
{
    const bool space = DM && DM->IsSpaceContract();
    N102->setText(space ? LangText("By Items", "הדפסה עפ\"י סעיפים") : LangText("Print", "הדפסה"));
    N103->setEnabled(space);
    N104->setEnabled(space);
}

// Prints in one of four modes: 0 for a contract without spaces, 1 by items in a space contract, 2
// by spaces and 3 for the items summary. The state of the "Without Prices" entry is read at this
// moment.
void TBoqPage::print(int mode)
{
    ReportMode = mode;
    // Restores the item list after the report. A failure to reopen is passed on only when the
    // report itself succeeded, since throwing during unwinding would end the program.
    struct Reopen
    {
        TBoqPage *page;
        ~Reopen() noexcept(false)
        {
            // The items come back ordered by code with the current filters.
            TDataSet *items = DM->Tb_KK;
            const bool failing = std::uncaught_exceptions() > 0;
            try {
                DM->Tb_KK->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Sa"));
                DM->LastKKFilter.clear();
                DM->OpenKK(true);
            } catch (...) {
                if (!failing)
                    throw;
            }
            // DisableControls calls are counted, so enabling repeats until none is left. This also
            // undoes the call made in N103Click.
            while (items->ControlsDisabled())
                items->EnableControls();
        }
    } reopen{this};
    m_main.PrintBoqReport(mode, N174->isChecked());
}

void TBoqPage::N102Click()
{
    print(DM->IsSpaceContract() ? 1 : 0);
}

// Groups the items by space before printing. The controls are disabled only after that succeeded,
// and print enables them again, so a failure in OpenKKBySpace leaves nothing disabled here.
void TBoqPage::N103Click()
{
    DM->OpenKKBySpace(m_main.PageControl1->ActivePage() != m_main.TabHoz);
    DM->Tb_KK->DisableControls();
    print(2);
}

void TBoqPage::N104Click()
{
    print(3);
}

void TBoqPage::N174Click()
{
    // The check mark is toggled by the action itself; the menu comes back.
    Print_KK->popup(QCursor::pos());
}
