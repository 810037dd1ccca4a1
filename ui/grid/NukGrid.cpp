/*
 * Shows a dataset as a table whose columns carry their own settings, and keeps the view's current
 * cell and the dataset's current record together. Data passes from the data source through a
 * TDataSetModel and a columns proxy to the view; SetDataSource builds that chain, and each reset
 * of the adapter runs LinkActive, which creates, lays out and fits the columns. Layout changes go
 * through ColumnsChanged or ApplyColumns, which wait while a ColumnBatch is open. m_syncing marks
 * the grid's own moves, so that the header and selection handlers do not take them for the user's.
 */
#include "NukGrid.h"

#include "CanvasPanel.h"
#include "GridHelpers.h"
#include "InplaceMemo.h"
#include "NukGridDelegate.h"
#include "NukGridHeader.h"
#include "NukGridColumnsProxy.h"
#include "NukInplaceEdit.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/DataSource.h"
#include "platform/forms/DataSetModel.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

TNukGrid::HelpListFn TNukGrid::ShowHelpList;
std::function<void(TNukGrid &)> TNukGrid::ShowGridOptions;

TNukGrid::TNukGrid(QWidget *parent)
    : QTableView(parent), m_model(new TNukGridColumnsProxy(this))
{
    // The header is put in place before the connections below, which bind to whatever
    // horizontalHeader() returns at that time.
    setHorizontalHeader(new TNukGridHeader(this));
    setModel(m_model);
    setItemDelegate(new TNukGridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    // Without this the style's minimum would widen columns that are designed narrower.
    horizontalHeader()->setMinimumSectionSize(0);
    // The view's own selection is unused: selected rows are kept in m_selectedRows and
    // m_selectedModelRows and painted by DrawColumnCell.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setMouseTracking(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    Options &= ~dgCancelOnExit;

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // ApplyColumns resizes sections with m_syncing set, so its changes are not copied back
        // here. Widths are saved only while the mouse is pressed, that is, when the user drags a
        // border.
        if (m_syncing || section < 0 || section >= ColumnCount())
            return;
        Columns(section).Width = size;
        if (m_mousePressed && m_layoutSaving)
            SaveColumnWidths();
        CellRectsChanged();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        if (m_syncing)
            return;
        // The grid's columns keep the order; the header goes back to it.
        m_syncing = true;
        // Moving the section back raises sectionMoved again; m_syncing makes that second call
        // return at once.
        horizontalHeader()->moveSection(newVisual, oldVisual);
        m_syncing = false;
        m_columnMoved = true;
        // With the header put back, visual and logical positions are equal, so both numbers index
        // m_columns directly. Dragging the second column to the fourth place gives MoveColumn(1,
        // 3).
        MoveColumn(oldVisual, newVisual);
        if (m_mousePressed && m_layoutSaving)
            SaveColumnPositions();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { CellRectsChanged(); });
    connect(qApp, &QApplication::focusChanged, this, &TNukGrid::FocusChanged);
}

TNukGrid::~TNukGrid()
{
    // Taking down the grid's widgets can move the focus, and FocusChanged must not run on a grid
    // that is partly gone.
    disconnect(qApp, nullptr, this, nullptr);
    // A data source among the grid's children goes after this body has run;
    // its last notices must not reach the half-destroyed view.
    if (m_adapter)
        disconnect(m_adapter, nullptr, this, nullptr);
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    if (m_signalledDataSet)
        disconnect(m_signalledDataSet, nullptr, this, nullptr);
    setModel(nullptr);
    // The memo is a child of the grid's parent, not of the grid, so Qt would not delete it here,
    // and it would keep a pointer to a dead grid.
    if (m_memo)
        delete m_memo.data();
}

// ------------------------------------------------------------------ data link

void TNukGrid::SetDataSource(TDataSource *source)
{
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    LinkDataSetSignals();
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, &TNukGrid::LinkDataSetSignals);
    // The adapter follows the source's dataset; the grid relinks after each
    // of its resets, once the proxy (connected first) has remapped.
    TDataSetModel *old = m_adapter;
    m_adapter = new TDataSetModel(source, this);
    m_adapter->SetFields(TDataSetModel::FieldSet::AllFields);
    m_model->setSourceModel(m_adapter);
    // The old adapter goes only after the proxy has its new source, so the proxy does not have to
    // live through the loss of its model.
    delete old;
    connect(m_adapter, &QAbstractItemModel::modelReset, this, &TNukGrid::LinkActive);
    connect(m_adapter, &QAbstractItemModel::rowsInserted, this, &TNukGrid::QueueFit);
    // The dataset may be open already, in which case no further reset would come to link the
    // columns.
    LinkActive();
}

void TNukGrid::QueueFit()
{
    // Many inserted rows lead to one measuring: the first call starts a zero timer, and later
    // calls return until control is back in the event loop and the timer has run.
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, so that a request made during it queues a new one.
        m_fitQueued = false;
        FitWholeValueColumns();
    });
}

void TNukGrid::LinkDataSetSignals()
{
    TDataSet *ds = DataSet();
    // This runs on each dataSetChanged of the source; without the test the same dataset would be
    // connected again and each of its signals handled twice.
    if (ds == m_signalledDataSet)
        return;
    if (m_signalledDataSet)
        disconnect(m_signalledDataSet, nullptr, this, nullptr);
    m_signalledDataSet = ds;
    if (ds) {
        connect(ds, &TDataSet::scrolled, this, &TNukGrid::SyncCurrentFromDataSet);
        connect(ds, &TDataSet::stateChanged, this, &TNukGrid::DataSetStateChanged);
        connect(ds, &TDataSet::updateRecordRequested, this, &TNukGrid::UpdateEditorData);
    }
}

TDataSet *TNukGrid::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TNukGrid::DataActive() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active();
}

void TNukGrid::LinkActive()
{
    TDataSet *ds = DataSet();
    // The memo holds a plain pointer to its field, which must not be used across a relink.
    if (m_memo)
        m_memo->Unbind();
    // The two lists describe the same selection, one by bookmark and one by row number, and must
    // be cleared and filled together.
    m_selectedRows.clear();
    m_selectedModelRows.clear();
    if (ds && ds->Active()) {
        if (m_columns.empty() || m_autoColumns) {
            // Without columns of its own the grid shows the visible fields.
            const bool first = m_columns.empty();
            if (!first && m_autoColumns) {
                // Automatic columns survive a reset while each of them still finds its field,
                // which keeps their widths and order. A single missing field drops them all, and
                // they are built anew below.
                bool same = int(m_columns.size()) <= ds->FieldCount();
                for (size_t i = 0; same && i < m_columns.size(); ++i)
                    same = ds->FindField(m_columns[i]->FieldName) != nullptr;
                if (!same)
                    m_columns.clear();
            }
            if (m_columns.empty()) {
                for (int i = 0; i < ds->FieldCount(); ++i) {
                    TField &f = ds->Fields(i);
                    if (!f.Visible)
                        continue;
                    auto c = std::make_unique<TnukColumn>(this);
                    c->FieldName = f.FieldName();
                    // A display width of 12 gives 12 characters. Without one, a field size of 50
                    // is cut to 20, and a field with neither gets 10. The count is multiplied by
                    // the width of a zero, with 6 pixels added as in WholeValueWidth.
                    const int chars = f.DisplayWidth > 0 ? f.DisplayWidth : (f.Size() > 0 ? qMin(f.Size(), 20) : 10);
                    c->Width = fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 6;
                    m_columns.push_back(std::move(c));
                }
                // The flag lets AddColumn throw these columns away as soon as the form defines its
                // own.
                m_autoColumns = true;
                m_model->ColumnsReset();
            }
        }
        ApplyColumns();
        // The design layout is recorded before the user's layout is loaded; in the other order the
        // user's widths and places would be taken for the design.
        if (!m_designTaken) {
            SaveOrgState();
            if (SaveUserLayout)
                LoadUserLayout();
        }
        FitWholeValueColumns();
        // The dataset tells of its rows before its own after-open steps,
        // which may still give its amounts their display format (a price
        // shown as 1,250,000.00 instead of 1250000): measured again then.
        QueueFit();
    }
    // A shorter column list pulls the index back to the last column. With no columns it becomes 0,
    // and SelectedColumn then returns nullptr.
    if (m_selectedIndex >= ColumnCount())
        m_selectedIndex = qMax(0, ColumnCount() - 1);
    SyncCurrentFromDataSet();
    // DataSetStateChanged compares against this value to tell the start of an edit from a change
    // within one.
    m_lastState = ds ? ds->State() : TDataSetState::dsInactive;
    viewport()->update();
}

int TNukGrid::CurrentModelRow() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() ? ds->CurrentRow() : -1;
}

// Carries the position from the dataset to the view; currentChanged carries it the other way.
void TNukGrid::SyncCurrentFromDataSet()
{
    const int row = CurrentModelRow();
    if (row < 0 || row >= m_model->rowCount() || ColumnCount() == 0) {
        viewport()->update();
        return;
    }
    const QModelIndex want = m_model->index(row, qBound(0, m_selectedIndex, ColumnCount() - 1));
    if (currentIndex() != want) {
        // The earlier value is put back instead of false, because this call may run inside another
        // step that has set m_syncing.
        const bool was = m_syncing;
        m_syncing = true;
        selectionModel()->setCurrentIndex(want, QItemSelectionModel::NoUpdate);
        m_syncing = was;
    }
    // The row is brought into view even when the current cell did not change. ColumnsChanged turns
    // automatic scrolling off to avoid exactly this.
    if (m_drawing && hasAutoScroll())
        scrollTo(want);
    PlaceEditor();
    viewport()->update();
}

void TNukGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // While rows come or go the selection model shifts the current cell by
    // itself; moving the dataset then would re-enter its insert, cancel or
    // delete. The dataset places its own cursor and the grid follows it.
    if (m_syncing || m_model->RowsChanging() || !current.isValid())
        return;
    TDataSet *ds = DataSet();
    if (ds && ds->Active() && current.row() != ds->CurrentRow()) {
        try {
            // Record numbers start at 1 and model rows at 0, so row 4 is record 5.
            ds->SetRecNo(current.row() + 1);
        } catch (...) {
            // If the dataset refuses to leave its record, the view goes back to that record before
            // the exception travels on; otherwise the two would show different rows.
            SyncCurrentFromDataSet();
            throw;
        }
    }
    // The column is compared apart from the row, so moving up or down within a column does not
    // call ColEnter.
    if (current.column() != m_selectedIndex) {
        m_selectedIndex = current.column();
        ColEnter();
    }
    viewport()->update();
}

void TNukGrid::DataSetStateChanged()
{
    TDataSet *ds = DataSet();
    const TDataSetState state = ds ? ds->State() : TDataSetState::dsInactive;
    const bool editingNow = ds && ds->IsEditing();
    const bool wasEditing = m_lastState == TDataSetState::dsEdit || m_lastState == TDataSetState::dsInsert;
    m_lastState = state;
    // A refused post matters only as long as the record is still being edited.
    if (!editingNow)
        m_postRefused = false;
    // True only on entering an edit. A step from dsEdit to dsInsert counts as already editing and
    // does not open the editor again.
    if (editingNow && !wasEditing) {
        m_searchText.clear();
        // Whoever started the edit (a key, a button, the form's code), the
        // editor opens over the focused cell.
        if (ShowEditorOnEdit && m_drawing && !ds->ControlsDisabled())
            ShowEditor();
    }
    // Leaving the edit state by a post, a cancel or a close takes both editors off the cell.
    if (!editingNow) {
        if (m_editor && m_editor->isVisible())
            HideEditor();
        if (m_memo && m_memo->isVisible())
            m_memo->hide();
    }
    UpdateModeText();
    viewport()->update();
}

// -------------------------------------------------------------------- columns

TnukColumn &TNukGrid::AddColumn(const QString &fieldName, const QString &title, int width)
{
    // The first column defined by the caller replaces the automatic ones, so the two kinds are not
    // mixed.
    if (m_autoColumns) {
        m_columns.clear();
        m_autoColumns = false;
    }
    auto c = std::make_unique<TnukColumn>(this);
    c->FieldName = fieldName;
    c->TitleCaption = title;
    c->Width = width;
    m_columns.push_back(std::move(c));
    ColumnsChanged();
    // The list holds pointers to the columns, so this reference stays valid while more columns are
    // added or moved; clearing the columns ends it.
    return *m_columns.back();
}

void TNukGrid::ClearColumns()
{
    m_columns.clear();
    m_autoColumns = false;
    // The next LinkActive then records the design layout again, for the new columns.
    m_designTaken = false;
    ColumnsChanged();
}

void TNukGrid::ColumnsChanged()
{
    if (m_columnBatch > 0) {
        m_columnsChangedInBatch = true;
        return;
    }
    // A rebuild of the columns is not a move of the user's: the view stays
    // where it was. Placing the current cell would otherwise scroll to it
    // while the columns are still laid out as added, before the caller
    // hides and fits them, and leave the grid scrolled away from the
    // columns the user was reading.
    const int x = horizontalScrollBar()->value();
    const bool autoScrolls = hasAutoScroll();
    setAutoScroll(false);
    // The proxy is reset first, so that the header has the new number of sections before
    // ApplyColumns hides and sizes them.
    m_model->ColumnsReset();
    ApplyColumns();
    FitWholeValueColumns();
    SyncCurrentFromDataSet();
    setAutoScroll(autoScrolls);
    // Brings the scroll bar's range up to date. Against an old, shorter range the position set
    // next would be cut off.
    updateGeometries();
    horizontalScrollBar()->setValue(x);
}

TNukGrid::ColumnBatch::ColumnBatch(TNukGrid &grid)
    : m_grid(grid)
{
    // A counter, not a flag, so that batches can be nested.
    ++m_grid.m_columnBatch;
}

TNukGrid::ColumnBatch::~ColumnBatch()
{
    // Only the end of the outermost batch rebuilds, and only if something asked for it: adding 30
    // columns in a batch costs one rebuild instead of 30. The request is cleared before the
    // rebuild starts.
    if (--m_grid.m_columnBatch == 0 && m_grid.m_columnsChangedInBatch) {
        m_grid.m_columnsChangedInBatch = false;
        m_grid.ColumnsChanged();
    }
}

void TNukGrid::MoveColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= ColumnCount() || to >= ColumnCount())
        return;
    // The column is remembered by address, so that the selection follows it to its new position.
    TnukColumn *selected = SelectedColumn();
    auto moved = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    // The target is the final position in both directions. With A B C D, moving 1 to 3 leaves A C
    // D and then gives A C D B; moving 3 to 1 gives A D B C.
    m_columns.insert(m_columns.begin() + to, std::move(moved));
    for (int i = 0; i < ColumnCount(); ++i) {
        if (&Columns(i) == selected)
            m_selectedIndex = i;
    }
    ColumnsChanged();
}

void TNukGrid::ApplyColumns()
{
    if (m_columnBatch > 0) {
        m_columnsChangedInBatch = true;
        return;
    }
    const bool was = m_syncing;
    m_syncing = true;
    for (int i = 0; i < ColumnCount(); ++i) {
        // Visibility is set before the size is compared, because a hidden section reports a size
        // of 0. A hidden column keeps its Width for when it is shown again.
        setColumnHidden(i, !Columns(i).Visible);
        if (Columns(i).Visible && horizontalHeader()->sectionSize(i) != Columns(i).Width)
            horizontalHeader()->resizeSection(i, Columns(i).Width);
    }
    m_syncing = was;
    CellRectsChanged();
}

static bool isFloatField(const TField &f)
{
    return f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftCurrency;
}

static bool isIntegerField(const TField &f)
{
    return f.DataType() == TFieldType::ftSmallint || f.DataType() == TFieldType::ftInteger
           || f.DataType() == TFieldType::ftAutoInc;
}

// Finds the width at which numbers, dates, codes and the title are shown uncut. A result of 0
// means that the column makes no demand and keeps its width.
int TNukGrid::WholeValueWidth(int dataCol) const
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || dataCol < 0 || dataCol >= ColumnCount())
        return 0;
    const TnukColumn &column = Columns(dataCol);
    TField *field = column.Field();
    if (!field || IsMemoColumn(column))
        return 0;
    // A check box column (a mark such as "approved for payment") is as
    // narrow as its title lets it: the title alone is measured.
    const bool mark = IsBooleanColumn(column);
    const TFieldType type = field->DataType();
    const bool numberOrDate = mark || isFloatField(*field) || isIntegerField(*field) || type == TFieldType::ftDate
                              || type == TFieldType::ftDateTime;
    if (!numberOrDate && type != TFieldType::ftString)
        return 0;
    // A form's own drawing may set rows in bold (totals): measured so.
    QFont cellFont = font();
    if (OnDrawColumnCell)
        cellFont.setBold(true);
    const QFontMetrics metrics(cellFont);
    // The rows a user scrolls through in a working window; a list longer
    // than this keeps codes and amounts of the same form.
    constexpr int kRowsMeasured = 2000;
    // With no rows to measure, a check box column falls through to the title.
    const int rows = mark ? 0 : qMin(ds->RecordCount(), kRowsMeasured);
    int widest = 0;
    // A text column starts as not being a code. Each value that is not empty must pass the test in
    // the loop, and the first that fails ends the measuring with 0.
    bool code = numberOrDate;
    bool anyValue = false;
    for (int row = 0; row < rows; ++row) {
        // The text comes from the same CellText that paints the cell, so what is measured is what
        // will be drawn.
        const QString text = PaintedText(row, dataCol);
        if (text.isEmpty())
            continue;
        if (!numberOrDate) {
            // A code is one word with a digit in it (01.01.01.0010, 1200-0001);
            // a column with any value of several words is a description.
            if (text.contains(QLatin1Char(' ')) || !std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
                return 0;
            code = true;
        }
        anyValue = true;
        // The cell writes its text 2 pixels from one edge and 3 from the
        // other, inside the grid line.
        widest = qMax(widest, metrics.horizontalAdvance(text) + 6);
    }
    // A number or date column shows its title whole also while it has no
    // value yet; a text column with none is not known to hold codes.
    if (!code || (!anyValue && !numberOrDate))
        return 0;
    const auto *header = qobject_cast<const TNukGridHeader *>(horizontalHeader());
    const QString title = m_model->headerData(dataCol, Qt::Horizontal, Qt::DisplayRole).toString();
    // The title counts only when the header can show it. It needs the style's margin on both sides
    // and the header's mark zone beside the text.
    if (header && !header->isHidden() && !title.isEmpty()) {
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        widest = qMax(widest, QFontMetrics(header->font()).horizontalAdvance(title) + margin
                                  + header->MarkZone(dataCol) + 2);
    }
    return widest;
}

void TNukGrid::FitWholeValueColumns()
{
    // Inside a batch nothing is measured; the rebuild at its end does the fit.
    if (m_columnBatch > 0 || !DataActive())
        return;
    bool widened = false;
    for (int i = 0; i < ColumnCount(); ++i) {
        TnukColumn &column = Columns(i);
        // A zero width hides a column by design (a list showing its code
        // or its description only).
        if (!column.Visible || column.Width <= 0)
            continue;
        const int need = WholeValueWidth(i);
        // Columns are widened here but not narrowed: a width of 64 with a need of 80 becomes 80,
        // while a need of 50 leaves it at 64. The new widths are applied together after the loop.
        if (need > column.Width) {
            column.Width = need;
            widened = true;
        }
    }
    if (widened)
        ApplyColumns();
}

void TNukGrid::SetColumnVisible(int index, bool visible)
{
    Columns(index).Visible = visible;
    ApplyColumns();
}

void TNukGrid::SetColumnWidth(int index, int width)
{
    Columns(index).Width = width;
    ApplyColumns();
}

void TNukGrid::SetSelectedIndex(int index)
{
    if (index < 0 || index >= ColumnCount())
        return;
    const bool changed = index != m_selectedIndex;
    m_selectedIndex = index;
    SyncCurrentFromDataSet();
    // The sync above moves the cell with m_syncing set, which makes currentChanged return before
    // its own ColEnter, so the call has to be made here.
    if (changed)
        ColEnter();
    viewport()->update();
}

TnukColumn *TNukGrid::SelectedColumn() const
{
    return m_selectedIndex >= 0 && m_selectedIndex < ColumnCount() ? &Columns(m_selectedIndex) : nullptr;
}

TField *TNukGrid::SelectedField() const
{
    TnukColumn *c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

TnukColumn *TNukGrid::ColumnByField(const QString &fieldName) const
{
    TnukColumn *found = nullptr;
    for (int i = 0; i < ColumnCount(); ++i) {
        // Several columns may show one field. The last visible one is returned, or the last hidden
        // one when none is visible.
        if (Columns(i).FieldName.compare(fieldName, Qt::CaseInsensitive) == 0
            && (!found || Columns(i).Visible || !found->Visible))
            found = &Columns(i);
    }
    return found;
}

TnukColumn *TNukGrid::ColumnByOrgIndex(int index) const
{
    TnukColumn *found = nullptr;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (Columns(i).OrgIndex == index)
            found = &Columns(i);
    }
    // While no column carries this design index, as before the design layout is taken, the number
    // is read as the present position.
    if (!found && index >= 0 && index < ColumnCount())
        found = &Columns(index);
    return found;
}

QString TNukGrid::GetGridColumnFieldName(int index) const
{
    return index >= 0 && index < ColumnCount() ? Columns(index).FieldName : QString();
}

int TNukGrid::GetColumnsTotalWidth() const
{
    int total = 0;
    // Widths of 100 and 50 give 154 before the scroll bar and the last 16 pixels are added.
    // Visible is not looked at, so hidden columns count too.
    for (int i = 0; i < ColumnCount(); ++i)
        total += Columns(i).Width + 2;
    return total + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
}

// At the right end of the list stay returns start, while without it the search wraps round. With
// four columns, the last of them hidden, a start of 2 gives 2 with stay and 0 without. A start of
// -1 finds the first visible column.
int TNukGrid::NextVisibleColumn(int start, bool stay) const
{
    const int n = ColumnCount();
    if (n == 0)
        return start;
    int i = start + 1;
    for (int steps = 0; steps < n; ++steps, ++i) {
        if (i >= n) {
            if (stay)
                return start;
            i = 0;
        }
        if (i == start)
            return start;
        if (Columns(i).Visible)
            return i;
    }
    return start;
}

// The mirror of NextVisibleColumn; a start equal to ColumnCount() finds the last visible column.
int TNukGrid::PriorVisibleColumn(int start, bool stay) const
{
    const int n = ColumnCount();
    if (n == 0)
        return start;
    int i = start - 1;
    for (int steps = 0; steps < n; ++steps, --i) {
        if (i < 0) {
            if (stay)
                return start;
            i = n - 1;
        }
        if (i == start)
            return start;
        if (Columns(i).Visible)
            return i;
    }
    return start;
}

bool TNukGrid::IsBooleanColumn(const TnukColumn &column) const
{
    if (column.BooleanDisp)
        return true;
    TField *f = column.Field();
    return f && f->DataType() == TFieldType::ftBoolean;
}

bool TNukGrid::IsMemoColumn(const TnukColumn &column) const
{
    if (column.MemoDisp)
        return true;
    TField *f = column.Field();
    return f && f->DataType() == TFieldType::ftMemo;
}

// -------------------------------------------------------------------- drawing

void TNukGrid::BeginUpdate()
{
    // Besides painting, the flag holds back scrolling to the current row and opening the editor.
    // It is not a counter: one EndUpdate ends the pause however many BeginUpdate calls came
    // before.
    m_drawing = false;
    setUpdatesEnabled(false);
}

void TNukGrid::EndUpdate()
{
    m_drawing = true;
    setUpdatesEnabled(true);
    // Scrolling was skipped during the pause, so the dataset's row is brought into view now.
    SyncCurrentFromDataSet();
    viewport()->update();
}

void TNukGrid::paintEvent(QPaintEvent *event)
{
    if (!m_drawing)
        return;
    QTableView::paintEvent(event);
}

void TNukGrid::ClearSearchText()
{
    m_searchText.clear();
    viewport()->update();
}

void TNukGrid::SelectCurrentRow()
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const TBookmark b = ds->GetBookmark();
    // The bookmark test keeps a row from being added twice, and the row number is appended in the
    // same step to keep both lists alike.
    if (!m_selectedRows.contains(b)) {
        m_selectedRows.append(b);
        m_selectedModelRows.append(ds->CurrentRow());
    }
    viewport()->update();
}

// Colours are chosen in layers, each overriding the one before: plain cell, selected row, current
// row, and then either the focused cell or red for a negative amount. The default drawing, the
// form's handler and the search highlight follow in that order.
void TNukGrid::DrawColumnCell(QPainter &painter, const QRect &rect, int row, int dataCol)
{
    if (!m_drawing || dataCol < 0 || dataCol >= ColumnCount())
        return;
    TnukColumn &column = Columns(dataCol);
    const QColor gridColor = palette().color(QPalette::Base);
    // The canvas starts afresh for each cell, so a colour or font that a handler sets for one cell
    // does not run on into the next.
    m_canvas = TGridCanvas{&painter, gridColor, QColor(Qt::black), font()};
    ColorFocusFontEdit = QColor(0xff, 0xff, 0xff);
    ColorFocusEdit = QColor(0, 0, 0x80);
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active()) {
        painter.fillRect(rect, gridColor);
        return;
    }
    if (!isEnabled()) {
        painter.fillRect(rect, palette().color(QPalette::Button));
        return;
    }
    // The fields are read within WithRow, so that they give the values of the painted row and not
    // those of the current record.
    ds->WithRow(row, [&] {
        const bool editing = ds->IsEditing();
        CurrentRec = false;
        TGridDrawState state = 0;
        const bool isCurrent = row == ds->CurrentRow();
        bool plainMulti = false;
        if (!isCurrent && m_selectedModelRows.contains(row)) {
            state |= gdSelected;
            m_canvas.Brush = palette().color(QPalette::Highlight);
            m_canvas.FontColor = palette().color(QPalette::HighlightedText);
        }
        if (isCurrent) {
            CurrentRec = true;
            // With several rows selected in browse state, the current row gives up its active
            // colours: it is highlighted if it belongs to the selection and white if not, so the
            // user sees exactly which rows are chosen.
            if (m_selectedRows.size() > 1 && ds->State() == TDataSetState::dsBrowse) {
                plainMulti = true;
                if (m_selectedRows.contains(ds->GetBookmark())) {
                    state |= gdSelected;
                    m_canvas.Brush = palette().color(QPalette::Highlight);
                    m_canvas.FontColor = palette().color(QPalette::HighlightedText);
                } else {
                    m_canvas.Brush = Qt::white;
                    m_canvas.FontColor = Qt::black;
                }
            } else {
                HelpListTop = viewport()->mapToGlobal(QPoint(0, 0)).y() + rect.bottom();
                m_canvas.Brush = editing ? ColorActiveRecEdit : ColorActiveRec;
                m_canvas.FontColor = editing ? ColorFontEdit : ColorFont;
            }
        }
        TField *field = column.Field();
        const bool focusedCell = isCurrent && dataCol == m_selectedIndex && !(Options & dgRowSelect);
        if (focusedCell && !plainMulti) {
            state |= gdFocused;
            const QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
            HelpListLeft = IsRightToLeft() ? origin.x() + viewport()->width() - rect.left() - 17 : origin.x() + rect.left();
            if (IsRightToLeft())
                HelpListLeft = origin.x() + rect.right() - 17;
            m_canvas.Brush = editing ? ColorFocusEdit : ColorFocus;
            m_canvas.FontColor = editing ? ColorFocusFontEdit : ColorFocusFont;
        } else if (RedForNegative && field && isFloatField(*field) && !field->IsNull() && field->AsFloat() < 0) {
            m_canvas.FontColor = QColor(0xff, 0, 0);
        }
        // With CustomDrawing only the background is filled, and the content is left to
        // OnDrawColumnCell.
        if (!CustomDrawing)
            DefaultDrawColumnCellEx(rect, dataCol, column, state);
        else
            painter.fillRect(rect, m_canvas.Brush);
        if (OnDrawColumnCell) {
            try {
                OnDrawColumnCell(*this, rect, dataCol, column, state);
            } catch (const std::exception &e) {
                // A form's drawing fault must not stop the grid painting.
                qWarning("Grid %s cell drawing: %s", qPrintable(objectName()), e.what());
            } catch (...) {
                qWarning("Grid %s cell drawing failed", qPrintable(objectName()));
            }
        }
        // Drawn last, because it fills the cell again and must cover both the default text and the
        // handler's drawing.
        if (focusedCell && field && ds->State() == TDataSetState::dsBrowse && !m_searchText.isEmpty())
            DrawSearchHighlight(rect, column, *field);
    });
}

void TNukGrid::DefaultDrawColumnCellEx(const QRect &rect, int /*dataCol*/, TnukColumn &column, TGridDrawState)
{
    QPainter &p = *m_canvas.Painter;
    const QPen keep = p.pen();
    p.fillRect(rect, m_canvas.Brush);
    TField *field = column.Field();
    if (!field) {
        p.setPen(keep);
        return;
    }
    const TFieldType type = field->DataType();
    if (type == TFieldType::ftBoolean || column.BooleanDisp) {
        QFont bold = m_canvas.Font;
        bold.setBold(true);
        p.setFont(bold);
        // An integer shown as a check box is ticked only for the value 1; 0, 2 and -1 all leave it
        // empty.
        const bool checked = type == TFieldType::ftBoolean ? field->AsBoolean() : field->AsInteger() == 1;
        DrawCheckBox(rect, checked);
    } else {
        WriteCellText(rect, column, field, CellText(column, *field));
    }
    p.setPen(keep);
}

QString TNukGrid::CellText(const TnukColumn &column, TField &field) const
{
    const bool rtl = IsRightToLeft();
    const TFieldType type = field.DataType();
    // These cells show a drawn box, so they have no text to paint or to measure.
    if (type == TFieldType::ftBoolean || column.BooleanDisp)
        return QString();
    if (type == TFieldType::ftMemo || type == TFieldType::ftBlob) {
        QString text = field.AsString();
        // The pair is replaced before the single characters, so a Windows line break becomes one
        // space and not two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    const QString text = field.DisplayText();
    if (type == TFieldType::ftString) {
        // A number kept as text reads as a number does; a code ("-AB1",
        // painted left to right) as it was typed.
        if (rtl && text.startsWith(QLatin1Char('-')) && HasNoHebrew(text) && !HasLatinLetter(text))
            return MoveMinusToEnd(text);
        return VarToOneLineStr(text);
    }
    if (isFloatField(field) || isIntegerField(field)) {
        // Right to left, the minus of a negative number goes after its digits.
        if (rtl && !field.IsNull() && field.AsFloat() < 0 && text.startsWith(QLatin1Char('-')))
            return MoveMinusToEnd(text);
    }
    return text;
}

QString TNukGrid::PaintedText(int row, int dataCol) const
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || dataCol < 0 || dataCol >= ColumnCount())
        return {};
    TField *field = Columns(dataCol).Field();
    if (!field)
        return {};
    QString text;
    // WithRow makes the field give that row's value, so a row can be measured without moving the
    // current record.
    ds->WithRow(row, [&] { text = CellText(Columns(dataCol), *field); });
    return text;
}

void TNukGrid::WriteCellText(const QRect &rect, TnukColumn &column, TField *field, const QString &text)
{
    QPainter &p = *m_canvas.Painter;
    p.setPen(m_canvas.FontColor);
    if (p.font() != m_canvas.Font && !(field && (field->DataType() == TFieldType::ftBoolean || column.BooleanDisp)))
        p.setFont(m_canvas.Font);
    const bool rtl = IsRightToLeft();
    Qt::Alignment align = column.EffectiveAlignment();
    // A right-to-left grid mirrors the column's alignment unless the column
    // keeps it.
    if (rtl && !column.KeepFieldAlignment) {
        // Left and right change places, and centred text stays centred.
        if (align & Qt::AlignLeft)
            align = Qt::AlignRight;
        else if (align & Qt::AlignRight)
            align = Qt::AlignLeft;
    }
    const int w = p.fontMetrics().horizontalAdvance(text);
    int x;
    // The position is worked out by hand. In a cell from 0 to 99 a text 40 pixels wide starts at
    // 56 when aligned right, at 30 when centred and at 2 when aligned left.
    if (align & Qt::AlignRight)
        x = rect.right() - w - 3;
    else if (align & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - w) / 2;
    else
        x = rect.left() + 2;
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    // The direction follows the text and not the grid. Laid out right to left, a code such as -AB1
    // would show its dash at the other end.
    const bool ltrText = column.IsL2R || HasNoHebrew(text);
    opt.setTextDirection(ltrText ? Qt::LeftToRight : Qt::RightToLeft);
    opt.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    p.save();
    p.setClipRect(rect);
    // The box is one pixel wider than the text, so x alone places it, and the text direction
    // affects only the order within it.
    p.drawText(QRectF(x, rect.top(), qMax(w + 1, 1), rect.height()), text, opt);
    p.restore();
}

void TNukGrid::DrawCheckBox(const QRect &rect, bool checked)
{
    QPainter &p = *m_canvas.Painter;
    const bool rtl = IsRightToLeft();
    // Centres the 11-pixel box. In a cell from 0 to 63 half the width is 31.5, rounded to 32, so
    // the box runs from 27 to 37. It stays at least 2 pixels below the cell's top.
    const int x = rect.left() + int(std::lround((rect.right() - rect.left()) / 2.0)) - 5;
    const int y = rect.top() + qMax(2, (rect.height() - 11) / 2);
    // mx mirrors an offset inside the 11-pixel box in a right-to-left grid.
    auto mx = [&](int dx) { return rtl ? x + 10 - dx : x + dx; };
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(mx(0), y, mx(10), y);
    p.drawLine(mx(0), y, mx(0), y + 10);
    p.setPen(QColor(0xc0, 0xc0, 0xc0));
    p.drawLine(mx(10), y, mx(10), y + 10);
    p.drawLine(mx(0), y + 10, mx(10), y + 10);
    p.setPen(Qt::black);
    p.drawLine(mx(1), y + 9, mx(1), y + 1);
    p.drawLine(mx(1), y + 1, mx(9), y + 1);
    if (checked) {
        p.setPen(m_canvas.FontColor);
        static const int tops[] = {5, 6, 7, 6, 5, 4, 3};
        // The tick is seven upright strokes, each 3 pixels tall. The one at i = 2 covers y + 7 to
        // y + 9 and is the lowest point.
        for (int i = 0; i < 7; ++i)
            p.drawLine(mx(3 + i), y + tops[i], mx(3 + i), y + tops[i] + 2);
    }
}

void TNukGrid::DrawSearchHighlight(const QRect &rect, TnukColumn &, TField &field)
{
    QString text = field.IsBlob() ? field.AsString() : field.DisplayText();
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The handler works on a copy, so a change it makes serves this comparison only and the typed
    // text stays as it was.
    QString compare = m_searchText;
    if (BeforeCompSrch)
        BeforeCompSrch(field.FieldName(), compare);
    // A cell that does not begin with the search text gets no highlight, and the search is dropped
    // during the painting itself. Only a field that is not text keeps it, and only while
    // m_keyTyped is set.
    if (!StartsTextHeb(text, compare)) {
        if (field.DataType() == TFieldType::ftString || !m_keyTyped)
            m_searchText.clear();
        return;
    }
    QPainter &p = *m_canvas.Painter;
    p.fillRect(rect, ColorFocus);
    // The head is cut from the cell's own text by length, so it shows the letters as stored and
    // not as typed.
    const QString head = text.left(compare.length());
    const QString tail = text.mid(compare.length());
    const QFontMetrics fm(m_canvas.Font);
    p.setFont(m_canvas.Font);
    const int hw = fm.horizontalAdvance(head);
    const int tw = fm.horizontalAdvance(tail);
    int headX;
    int tailX;
    const bool hebrew = field.DataType() == TFieldType::ftString && !HasNoHebrew(text);
    if (IsRightToLeft() && hebrew) {
        // Hebrew reads from the right: the typed part stands at the right end.
        headX = rect.right() - 2 - hw;
        tailX = headX - tw;
    } else if (IsRightToLeft()) {
        // Text without Hebrew still stands at the right edge but reads left to right, so the head
        // is left of the tail. With the right edge at 99, a head of 20 and a tail of 30, the head
        // starts at 47 and the tail at 67; for Hebrew they start at 77 and 47.
        headX = rect.right() - (hw + tw) - 2;
        tailX = headX + hw;
    } else {
        headX = rect.left() + 2;
        tailX = headX + hw;
    }
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(hebrew ? Qt::RightToLeft : Qt::LeftToRight);
    p.save();
    p.setClipRect(rect);
    const QRect headRect(headX, rect.top() + 1, hw, rect.height() - 2);
    p.fillRect(headRect, ColorIncSrch);
    p.setPen(Qt::white);
    p.drawText(QRectF(headRect), head, opt);
    p.setPen(ColorFocusFont);
    p.drawText(QRectF(tailX, rect.top() + 1, tw + 1, rect.height() - 2), tail, opt);
    p.restore();
}

bool TNukGrid::TitleMarkerRed(const TnukColumn &column) const
{
    TDataSet *ds = DataSet();
    TField *field = column.Field();
    if (!ds || !field || !ds->Filtered() || !m_gridFilter)
        return false;
    // The grid's starting filter is skipped by its length, so only conditions added after it can
    // mark a title. At most 999 characters are searched.
    const QString part = ds->Filter().mid(m_orgState.Filter.length(), 999).toUpper();
    // A lookup field is filtered through its key fields, so it is their names that are looked for.
    const QString names = field->FieldKind() == TFieldKind::fkLookup ? field->KeyFields : column.FieldName;
    for (const QString &token : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString f = token.trimmed().toUpper();
        qsizetype at = part.indexOf(f);
        while (at >= 0) {
            // Only a whole name counts. For the field NAME, the text (NAME=5) matches, while
            // LASTNAME=5 does not, because the character before the match is a letter; the search
            // then goes on from the next position.
            const bool before = at == 0 || part[at - 1] == QLatin1Char(' ') || part[at - 1] == QLatin1Char('(');
            const qsizetype end = at + f.length();
            const bool after = end < part.length()
                               && QStringLiteral("=<> ").contains(part[end]);
            if (before && after)
                return true;
            at = part.indexOf(f, at + 1);
        }
    }
    return false;
}

// ------------------------------------------------------------ status and hints

void TNukGrid::SetPanelText(int panel, const QString &text)
{
    if (!StatusBar)
        return;
    // The panels are the labels directly inside the status bar, numbered in the order found. A bar
    // without labels shows the text of panel 0 as its message, and texts for other panels are
    // dropped.
    const auto labels = StatusBar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    if (panel >= 0 && panel < labels.size())
        labels[panel]->setText(text);
    else if (panel == 0 && labels.isEmpty())
        StatusBar->showMessage(text);
}

void TNukGrid::UpdateModeText()
{
    if (!StatusBar)
        return;
    QWidget *active = window()->focusWidget();
    // The texts are written only when the window's focus is in this grid or in a widget it owns,
    // so that grids sharing a status bar do not overwrite each other.
    if (active != this && !OwnsWidget(active))
        return;
    TDataSet *ds = DataSet();
    if (ds && ds->State() == TDataSetState::dsBrowse)
        SetPanelText(StatusBarPanel1, QStringLiteral("חיפוש"));
    else if (ds && ds->IsEditing())
        SetPanelText(StatusBarPanel1, QStringLiteral("עריכה"));
    if (!m_searchText.isEmpty())
        SetPanelText(StatusBarPanel2, m_searchText);
}

void TNukGrid::wheelEvent(QWheelEvent *event)
{
    // A wheel notch is 120 units. A smaller turn, such as 40 from a touchpad, gives 0 steps and is
    // accepted without effect.
    const int steps = event->angleDelta().y() / 120;
    if (event->modifiers() == Qt::ControlModifier) {
        if (steps != 0)
            ZoomFont(steps > 0 ? 2 : -2);
        event->accept();
        return;
    }
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || steps == 0) {
        event->accept();
        return;
    }
    // A notch pages by the visible rows (the title row counted).
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    const int rows = viewport()->height() / rowHeight + 1;
    // The wheel moves the current record and not the scroll bar; the view follows through the
    // dataset's scrolled signal. With a viewport of 220 pixels and rows of 22, rows is 11 and the
    // step is 10 records.
    ds->MoveBy(steps < 0 ? rows - 1 : -(rows - 1));
    event->accept();
}

void TNukGrid::ZoomFont(int delta)
{
    const bool keep = m_layoutSaving;
    // Saving is off during the change, so that column sizes altered by the new font are not stored
    // as the user's layout.
    m_layoutSaving = false;
    QFont f = font();
    // The new size must be above 1 point: 3 points less 2 is refused. A font sized in pixels
    // reports -1 and is not enlarged by a step of 2 either.
    if (f.pointSizeF() + delta > 1) {
        f.setPointSizeF(f.pointSizeF() + delta);
        setFont(f);
        QFont t = horizontalHeader()->font();
        t.setPointSizeF(t.pointSizeF() + delta);
        horizontalHeader()->setFont(t);
        // The row height follows the same rule as in the constructor, text height plus 6.
        verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    }
    m_layoutSaving = keep;
    viewport()->update();
}

// ------------------------------------------------------------------ totals row

void TNukGrid::StartSummaryFields(const QString &firstCaption)
{
    // The bands are described by calls in column order: this one, then SetSummaryColumnTitle for
    // each column, with AddSummaryField before the first column of each further band, and
    // ShowSummaryPanels at the end. Two titles under A followed by a band B give the captions A;B
    // and the boundaries 0;2.
    m_summaryCaptions = firstCaption;
    m_summaryBoundaries = QStringLiteral("0");
    m_summaryCount = 0;
}

void TNukGrid::SetSummaryColumnTitle(const QString &fieldName, const QString &caption)
{
    if (TnukColumn *c = GridColumnByField(*this, fieldName))
        c->TitleCaption = caption;
    // The count goes up even when no such column is found, so the boundaries follow the number of
    // calls.
    ++m_summaryCount;
    if (ColumnCount() > 0)
        Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

void TNukGrid::AddSummaryField(const QString &caption)
{
    m_summaryCaptions += QLatin1Char(';') + caption;
    m_summaryBoundaries += QLatin1Char(';') + QString::number(m_summaryCount);
}

void TNukGrid::ShowSummaryPanels(QWidget *panel)
{
    BuildSummaryPanels(panel, m_summaryCaptions, m_summaryBoundaries);
}

void TNukGrid::BuildSummaryPanels(QWidget *panel, const QString &captions, const QString &boundaries)
{
    const QString g = objectName();
    QWidget *owner = window();
    // The old widgets are looked for by name in the window first, then in the panel. They must be
    // gone before new ones are made, as PlaceSummaryPanels finds its cells by these same names.
    auto dropNamed = [&](const QString &name) {
        QWidget *w = owner->findChild<QWidget *>(name);
        if (!w && panel)
            w = panel->findChild<QWidget *>(name);
        delete w;
    };
    dropNamed(g + QStringLiteral("_Panel_Container"));
    dropNamed(g + QStringLiteral("_Panel_First"));
    dropNamed(g + QStringLiteral("_Panel_Last"));
    // The number of old cells is read from the old boundaries, so this has to happen before
    // m_groupStarts is overwritten.
    const int oldCount = m_groupStarts.isEmpty() ? 0 : int(m_groupStarts.split(QLatin1Char(';')).size());
    for (int n = 1; n <= oldCount; ++n)
        dropNamed(g + QStringLiteral("_Panel_") + QString::number(n));
    if (m_summaryPanel && m_summaryPanel != panel)
        m_summaryPanel->removeEventFilter(this);
    // The band is laid out apart from the grid: when it moves or takes its
    // new width after the grid did (the levels summary opening beside
    // them), its titles are placed again.
    if (panel && panel != m_summaryPanel)
        panel->installEventFilter(this);
    m_summaryPanel = panel;
    m_groupCaptions = captions;
    m_groupStarts = boundaries;
    if (!panel)
        return;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    // The band is 10 pixels taller than a row, and its cells stand at the bottom: with rows of 22
    // the panel is 32 high and the cells start at 11.
    panel->setFixedHeight(rowHeight + 10);
    const int top = panel->height() - rowHeight + 1;
    auto plain = [&](const QString &name) {
        auto *f = new QFrame(panel);
        f->setObjectName(name);
        f->setFrameShape(QFrame::NoFrame);
        f->setGeometry(0, top, 11, rowHeight);
        f->hide();
        return f;
    };
    plain(g + QStringLiteral("_Panel_First"));
    plain(g + QStringLiteral("_Panel_Last"));
    auto *container = new QFrame(panel);
    container->setObjectName(g + QStringLiteral("_Panel_Container"));
    container->setAutoFillBackground(true);
    QPalette cp = container->palette();
    cp.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    container->setPalette(cp);
    container->setGeometry(0, top, panel->width(), rowHeight);
    container->show();
    const QStringList caps = captions.split(QLatin1Char(';'));
    const QStringList starts = boundaries.split(QLatin1Char(';'));
    for (int n = 1; n <= starts.size(); ++n) {
        auto *cell = new TCanvasPanel(panel);
        cell->setObjectName(g + QStringLiteral("_Panel_") + QString::number(n));
        cell->SetCaption(n - 1 < caps.size() ? caps[n - 1] : QString());
        cell->setFont(horizontalHeader()->font());
        cell->setGeometry(0, top, 10, rowHeight);
        // Cells stay hidden until PlaceSummaryPanels finds visible columns beneath them.
        cell->hide();
    }
    PlaceSummaryPanels();
}

void TNukGrid::PlaceSummaryPanels()
{
    QWidget *panel = m_summaryPanel;
    // CellRectsChanged calls this for each grid, including those without a band, which leave here.
    if (!panel || m_groupStarts.isEmpty())
        return;
    const QString g = objectName();
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const int top = panel->height() - rowHeight + 1;
    const bool rtl = IsRightToLeft();
    if (auto *first = panel->findChild<QFrame *>(g + QStringLiteral("_Panel_First"))) {
        first->setGeometry(rtl ? panel->width() - 12 : 2, top, 11, rowHeight);
        first->show();
    }
    if (auto *last = panel->findChild<QFrame *>(g + QStringLiteral("_Panel_Last"))) {
        const int w = qMax(0, panel->width() - 24);
        last->setGeometry(rtl ? 0 : panel->width() - w, top, w, rowHeight);
        last->show();
    }
    if (auto *container = panel->findChild<QFrame *>(g + QStringLiteral("_Panel_Container")))
        container->setGeometry(0, top, panel->width(), rowHeight);
    QStringList starts = m_groupStarts.split(QLatin1Char(';'));
    // The column count closes the last band. Boundaries 0;2 in a grid of five columns give the
    // bands 0 to 1 and 2 to 4.
    starts << QString::number(ColumnCount());
    QHeaderView *h = horizontalHeader();
    for (int n = 1; n < starts.size(); ++n) {
        auto *cell = panel->findChild<TCanvasPanel *>(g + QStringLiteral("_Panel_") + QString::number(n));
        if (!cell)
            continue;
        const int from = starts[n - 1].toInt();
        const int to = qMin(starts[n].toInt(), ColumnCount()) - 1;
        // The band spans the outermost edges of its visible columns, so the result is the same
        // whether the columns run from the left or from the right.
        int left = INT_MAX;
        int right = INT_MIN;
        for (int c = from; c <= to; ++c) {
            if (h->isSectionHidden(c))
                continue;
            const int x = h->sectionViewportPosition(c);
            const int w = h->sectionSize(c);
            // The panel and the header lie in different branches of the window, so the point is
            // mapped up to the window and down again.
            const QPoint a = panel->mapFrom(window(), h->viewport()->mapTo(window(), QPoint(x, 0)));
            left = qMin(left, a.x());
            right = qMax(right, a.x() + w);
        }
        // A band whose columns are all hidden never sets left, and its cell is hidden.
        if (left == INT_MAX || right <= left) {
            cell->hide();
            continue;
        }
        cell->setGeometry(left, top, right - left + 1, rowHeight);
        // Raised above the grey container and the end frames, which cover the same strip.
        cell->raise();
        cell->show();
    }
}

void TNukGrid::CellRectsChanged()
{
    // The first column in reading order stands at the right edge of a right-to-left grid, so that
    // is where it is looked up.
    const int leftCol = columnAt(IsRightToLeft() ? viewport()->width() - 1 : 0);
    if (leftCol != m_lastLeftCol) {
        // Stored before the handler runs, so that a nested call made from it sees no change and
        // does not call it again.
        m_lastLeftCol = leftCol;
        if (OnLeftNukColumnChanged)
            OnLeftNukColumnChanged(*this);
    }
    PlaceSummaryPanels();
    PlaceEditor();
}

void TNukGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0 || dy != 0) {
        // The editor stood over a cell that has just moved away, so it is hidden before the bands
        // are placed anew.
        HideEditor();
        CellRectsChanged();
    }
}

void TNukGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    CellRectsChanged();
}

QString TNukGrid::ColumnTitleForMessages(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return QString();
    const QString title = Columns(column).Caption();
    if (m_groupStarts.isEmpty())
        return title;
    const QStringList starts = m_groupStarts.split(QLatin1Char(';'));
    const QStringList captions = m_groupCaptions.split(QLatin1Char(';'));
    int group = -1;
    // The last band starting at or before the column wins: with starts 0;2, column 3 belongs to
    // the second.
    for (int n = 0; n < starts.size(); ++n)
        if (starts[n].toInt() <= column)
            group = n;
    const QString band = group >= 0 ? captions.value(group).simplified() : QString();
    // A band named like its column is not repeated, while a band Total over a column Debit gives
    // Total Debit.
    if (band.isEmpty() || band == title.simplified())
        return title;
    return band + QLatin1Char(' ') + title;
}
