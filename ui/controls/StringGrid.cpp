/*
 * Presents a QTableWidget as a grid of texts addressed by column and row, where row 0 holds the
 * titles and data starts at row 1. A plain click on a title runs HeaderClicked, which sets the
 * sort state the custom header paints and calls SortGrid; that orders row numbers with compareRows
 * and then moves the cell items. Borders dragged with the mouse are noticed in the event filter,
 * and the widths are stored under a key built from application, form and grid names.
 */
#include "StringGrid.h"

#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <numeric>

namespace {

const QColor kHeaderColor(0x00, 0x80, 0xC0);

// The header row: white text on blue, the sort triangle in the sort column.
class TStringGridHeader : public QHeaderView
{
public:
    explicit TStringGridHeader(TStringGrid *grid)
        : QHeaderView(Qt::Horizontal, grid)
        , m_grid(grid)
    {
        // A header made by hand is not clickable by default, and without this sectionClicked would
        // not be emitted.
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        painter->fillRect(rect, kHeaderColor);
        painter->setPen(QColor(0x40, 0x40, 0x40));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::white);
        painter->drawText(rect.adjusted(3, 0, -3, 0), Qt::AlignCenter, m_grid->Cells(logicalIndex, 0));
        if (m_grid->Sortable && logicalIndex == m_grid->SortColumn) {
            // The triangle keeps to the right edge: in a header 24 high, h is 16 and left is right
            // - 20, so it spans right - 20 to right - 4.
            const int h = rect.height() - 8;
            const int left = rect.right() - h - 8 + 4;
            QPainterPath tri;
            if (!m_grid->SortDescending) {
                tri.moveTo(left + h / 2.0, rect.top() + 4);
                tri.lineTo(left + h, rect.top() + h);
                tri.lineTo(left, rect.top() + h);
            } else {
                tri.moveTo(left, rect.top() + 4);
                tri.lineTo(left + h, rect.top() + 4);
                tri.lineTo(left + h / 2.0, rect.top() + h);
            }
            tri.closeSubpath();
            painter->setPen(Qt::black);
            painter->setBrush(Qt::red);
            painter->drawPath(tri);
        }
        painter->restore();
    }

private:
    TStringGrid *m_grid;
};

// Reads a whole number with thousands commas: "1,200" gives 1200, while "12.5" and an empty text
// return false, and the caller then compares as text.
bool numberText(const QString &text, qint64 &value)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    bool ok = false;
    value = t.toLongLong(&ok);
    return ok;
}

} // namespace

TStringGrid::TStringGrid(QWidget *parent)
    : QTableWidget(parent)
{
    setFrameShape(QFrame::Box);
    auto *header = new TStringGridHeader(this);
    setHorizontalHeader(header);
    verticalHeader()->hide();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (QApplication::keyboardModifiers() == Qt::NoModifier)
            HeaderClicked(column);
    });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint &pos) { headerMenu(pos); });
    // Only a border the user dragged saves the widths, once the mouse is
    // released.
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (m_pressed)
            m_resized = true;
    });
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, QColor(0, 0, 0x80));
    setPalette(pal);
    header->setCursor(Qt::PointingHandCursor);
}

// Row n reads the table's row n - 1. A cell that was never filled reads as an empty text.
QString TStringGrid::Cells(int column, int row) const
{
    if (row == 0) {
        const QTableWidgetItem *item = horizontalHeaderItem(column);
        return item ? item->text() : QString();
    }
    const QTableWidgetItem *cell = item(row - 1, column);
    return cell ? cell->text() : QString();
}

// Grows the grid to fit: writing to column 4, row 3 of an empty grid gives five columns and three
// data rows.
void TStringGrid::SetCells(int column, int row, const QString &text)
{
    if (column >= columnCount())
        SetColCount(column + 1);
    if (row == 0) {
        setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    if (row > rowCount())
        setRowCount(row);
    if (QTableWidgetItem *cell = item(row - 1, column))
        cell->setText(text);
    else
        setItem(row - 1, column, new QTableWidgetItem(text));
}

// The count includes the title row: 5 leaves four data rows, and 0 or 1 leaves none.
void TStringGrid::SetRowCount(int rows) { setRowCount(qMax(0, rows - 1)); }

void TStringGrid::SetColCount(int columns)
{
    setColumnCount(columns);
    // The list of kinds grows here but does not shrink, so a kind set before its column exists is
    // kept.
    while (m_kinds.size() < columns)
        m_kinds << ckText;
}

int TStringGrid::ColumnKindOf(int column) const { return column >= 0 && column < m_kinds.size() ? m_kinds.at(column) : ckText; }

void TStringGrid::SetColumnKind(int column, int kind)
{
    while (m_kinds.size() <= column)
        m_kinds << ckText;
    m_kinds[column] = kind;
}

// Later columns only break ties. Descending order swaps the two texts, so equal rows still give 0
// and the stable sort keeps their order in both directions.
int TStringGrid::compareRows(int a, int b, const QList<int> &columns, bool descending) const
{
    for (int column : columns) {
        QString x = Cells(column, a);
        QString y = Cells(column, b);
        if (descending)
            std::swap(x, y);
        int result = 0;
        const int kind = ColumnKindOf(column);
        bool done = false;
        if (kind == ckDate) {
            // An empty date counts as 30 December 1899, so it comes before later dates in
            // ascending order. If either text is no valid date, the pair is compared as text.
            const QDate dx = x.isEmpty() ? QDate(1899, 12, 30) : ShortTextToDate(x);
            const QDate dy = y.isEmpty() ? QDate(1899, 12, 30) : ShortTextToDate(y);
            if (dx.isValid() && dy.isValid()) {
                result = dx < dy ? -1 : (dy < dx ? 1 : 0);
                done = true;
            }
        } else if (kind == ckNumber) {
            qint64 nx = 0, ny = 0;
            // As numbers "950" comes before "1,200"; as text it would come after.
            if (numberText(x, nx) && numberText(y, ny)) {
                result = nx < ny ? -1 : (ny < nx ? 1 : 0);
                done = true;
            }
        }
        if (!done)
            result = QString::localeAwareCompare(x, y);
        if (result != 0)
            return result;
    }
    return 0;
}

void TStringGrid::SortGrid(const QList<int> &columns, bool descending)
{
    // The handler runs first so that it can set SkipSort. When it does, or when a column is out of
    // range, nothing moves and OnAfterSort is not called.
    if (OnBeforeSort)
        OnBeforeSort(*this);
    if (SkipSort)
        return;
    for (int column : columns) {
        if (column < 0 || column >= columnCount())
            return;
    }
    setUpdatesEnabled(false);
    // Rows 1.. are the data; the whole sort is stable, however long.
    std::vector<int> order(static_cast<size_t>(rowCount()));
    // These are grid row numbers, as compareRows passes them to Cells; the move below subtracts 1
    // to reach the table's rows.
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compareRows(a, b, columns, descending) < 0; });
    std::vector<std::vector<QTableWidgetItem *>> rows;
    // All items are taken out before any is put back, because setItem deletes the item it
    // replaces. takeItem hands over ownership, so the function must not be left between the two
    // loops. Whole items move, with their fonts, colours and data, and an empty cell travels as a
    // null pointer.
    for (int r : order) {
        std::vector<QTableWidgetItem *> cells;
        for (int c = 0; c < columnCount(); ++c)
            cells.push_back(takeItem(r - 1, c));
        rows.push_back(std::move(cells));
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columnCount(); ++c)
            setItem(int(r), c, rows[r][size_t(c)]);
    }
    setUpdatesEnabled(true);
    viewport()->update();
    horizontalHeader()->viewport()->update();
    if (OnAfterSort)
        OnAfterSort(*this);
}

void TStringGrid::HeaderClicked(int column)
{
    if (!Sortable || column < 0 || column >= columnCount())
        return;
    if (column == SortColumn) {
        SortDescending = !SortDescending;
    } else {
        SortColumn = column;
        SortDescending = false;
    }
    // Makes room for the triangle beside the title: a text 50 wide with a default section size of
    // 30 asks for 50 + 60 - 8 = 102. The mouse button is already up by then, so this widening is
    // not saved as a dragged width.
    const int wanted = fontMetrics().horizontalAdvance(Cells(column, 0)) + 2 * verticalHeader()->defaultSectionSize() - 8;
    if (columnWidth(column) < wanted)
        setColumnWidth(column, wanted);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Cleared at each click so that a skip from an earlier sort does not last; OnBeforeSort
    // decides afresh.
    SkipSort = false;
    SortGrid({column}, SortDescending);
    QApplication::restoreOverrideCursor();
}

// Both the grid and its window need an object name. Without them, or when the grid is itself the
// window, the key is empty and widths are neither saved nor loaded.
QString TStringGrid::WidthsKey() const
{
    const QString form = window() != this ? window()->objectName() : QString();
    if (objectName().isEmpty() || form.isEmpty())
        return {};
    return QStringLiteral("StringGrids/ColumnsWith/") + QCoreApplication::applicationName() + QLatin1Char('/') + form
           + QLatin1Char('/') + objectName();
}

void TStringGrid::SaveWidths() const
{
    const QString key = WidthsKey();
    if (key.isEmpty())
        return;
    for (int c = 0; c < columnCount(); ++c)
        NukSettings::setValue(QStringLiteral("DMS"), key + QLatin1Char('/') + QString::number(c), columnWidth(c));
}

void TStringGrid::LoadWidths()
{
    const QString key = WidthsKey();
    if (key.isEmpty())
        return;
    for (int c = 0; c < columnCount(); ++c) {
        bool ok = false;
        const int w = NukSettings::value(QStringLiteral("DMS"), key + QLatin1Char('/') + QString::number(c)).toInt(&ok);
        // Missing, unreadable or non-positive entries leave the column as it is. Only existing
        // columns are read, so they must be set up before the call.
        if (ok && w > 0)
            setColumnWidth(c, w);
    }
}

// Watches for the press and release around a drag. sectionResized sets m_resized only between the
// two, so widths set from code with no button held are not saved. The event still goes on to the
// base class.
bool TStringGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = true;
            m_resized = false;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressed = false;
            if (m_resized && window()->isActiveWindow())
                SaveWidths();
            m_resized = false;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void TStringGrid::ResetWidths()
{
    const QString key = WidthsKey();
    if (!key.isEmpty())
        NukSettings::remove(QStringLiteral("DMS"), key);
    // The columns on screen are not resized here; giving them new widths is left to this handler.
    if (OnResetWidths)
        OnResetWidths(*this);
}

void TStringGrid::ClearGrid()
{
    clear();
    setRowCount(0);
    setColumnCount(0);
    // New columns start as text again, and with -1 the next click on a title sorts ascending.
    m_kinds.clear();
    SortColumn = -1;
}

void TStringGrid::headerMenu(const QPoint &pos)
{
    // Built on the first request and then reused; the grid owns it.
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->addAction(LangText("Reset column width", "איפוס רוחב עמודות"), this, [this] { ResetWidths(); });
    }
    m_menu->popup(horizontalHeader()->mapToGlobal(pos));
}

void TStringGrid::leaveEvent(QEvent *event)
{
    QTableWidget::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(*this);
    viewport()->update();
}
