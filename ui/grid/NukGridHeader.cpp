#include "NukGridHeader.h"

#include "NukGrid.h"
#include "platform/db/DataSet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolTip>

TNukGridHeader::TNukGridHeader(TNukGrid *grid)
    : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setMouseTracking(true);
    connect(this, &QHeaderView::sectionResized, this, [this] { m_dragged = true; });
    connect(this, &QHeaderView::sectionMoved, this, [this] { m_dragged = true; });
}

int TNukGridHeader::MarkZone(int logicalIndex) const
{
    if (!m_grid->ShowTitleFilter || !m_grid->DataSet() || logicalIndex < 0 || logicalIndex >= m_grid->ColumnCount())
        return 0;
    const TnukColumn &column = m_grid->Columns(logicalIndex);
    if (!column.Field())
        return 0;
    // The marker takes 12 pixels from the edge; the arrow beside it reaches
    // 28 (right to left) or 20 (left to right) pixels in.
    if (!m_grid->TitleSortMark(column))
        return 12;
    return m_grid->IsRightToLeft() ? 30 : 22;
}

QString TNukGridHeader::ShownTitle(int logicalIndex) const
{
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    // Only a title the style would clip is cut: the style's margins on
    // both sides, and the marks' room.
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const int room = sectionSize(logicalIndex) - margin - MarkZone(logicalIndex);
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, qMax(room, 0));
}

void TNukGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QString shown = ShownTitle(logicalIndex);
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    const int zone = MarkZone(logicalIndex);
    if ((shown == text && zone == 0) || !rect.isValid()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
    } else {
        // The section's face over the whole cell; the title beside the
        // marks, cut at its end when it is wider than its room (never
        // clipped on both sides around its middle).
        QStyleOptionHeader option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = rect;
        painter->save();
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        QStyleOptionHeader label = option;
        label.rect = m_grid->IsRightToLeft() ? rect.adjusted(zone, 0, 0, 0) : rect.adjusted(0, 0, -zone, 0);
        label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &label, this);
        label.text = shown;
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
        painter->restore();
    }
    if (!m_grid->ShowTitleFilter || !m_grid->DataSet() || logicalIndex < 0 || logicalIndex >= m_grid->ColumnCount())
        return;
    const TnukColumn &column = m_grid->Columns(logicalIndex);
    if (!column.Field())
        return;
    painter->save();
    // The base painting leaves the painter clipped to nothing: the marks
    // are drawn inside the title's own cell.
    painter->setClipRect(rect, Qt::ReplaceClip);
    painter->setPen(Qt::black);
    painter->setBrush(m_grid->TitleMarkerRed(column) ? QColor(0xff, 0, 0) : QColor(Qt::white));
    // The marker stands at the cell's trailing edge: the left one in a
    // right-to-left grid, where its click zone lies.
    const int r = m_grid->IsRightToLeft() ? rect.left() + 12 : rect.right();
    const QPoint pts[3] = {QPoint(r - 10, rect.top() + 4), QPoint(r - 2, rect.top() + 4), QPoint(r - 6, rect.top() + 12)};
    painter->drawPolygon(pts, 3);
    // The sort order beside it: a black arrow up (ascending) or down.
    if (const int mark = m_grid->TitleSortMark(column)) {
        const int x = m_grid->IsRightToLeft() ? r + 8 : r - 20;
        const int top = rect.top() + 4, bottom = rect.top() + 12;
        painter->setBrush(Qt::black);
        const QPoint up[3] = {QPoint(x, bottom), QPoint(x + 8, bottom), QPoint(x + 4, top)};
        const QPoint down[3] = {QPoint(x, top), QPoint(x + 8, top), QPoint(x + 4, bottom)};
        painter->drawPolygon(mark > 0 ? up : down, 3);
    }
    painter->restore();
}

void TNukGridHeader::mousePressEvent(QMouseEvent *event)
{
    m_dragged = false;
    m_pressedSection = logicalIndexAt(event->position().toPoint());
    m_grid->m_mousePressed = true;
    m_grid->MouseDownShift = event->modifiers();
    m_grid->BuildContextMenu();
    TDataSet *ds = m_grid->DataSet();
    if (m_pressedSection >= 0 && ds && ds->State() == TDataSetState::dsBrowse && m_grid->hasFocus()
        && m_pressedSection != m_grid->SelectedIndex())
        m_grid->SetSelectedIndex(m_pressedSection);
    QHeaderView::mousePressEvent(event);
}

void TNukGridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int section = logicalIndexAt(pos);
    const bool dragged = m_dragged || m_grid->m_columnMoved;
    QHeaderView::mouseReleaseEvent(event);
    if (!dragged && section >= 0 && section == m_pressedSection && event->button() == Qt::LeftButton) {
        const int x = sectionViewportPosition(section);
        const int w = sectionSize(section);
        // The filter zone is the 20 pixels at the marker's edge.
        const int inCell = m_grid->IsRightToLeft() ? pos.x() - x : x + w - pos.x();
        m_grid->m_titleFilterClick = inCell > 0 && inCell < 20;
        m_grid->m_lastMouseUpShift = event->modifiers();
        m_grid->TitleClick(section, event->modifiers());
    }
    m_grid->m_columnMoved = false;
    m_grid->m_mousePressed = false;
    m_pressedSection = -1;
}

void TNukGridHeader::mouseMoveEvent(QMouseEvent *event)
{
    QHeaderView::mouseMoveEvent(event);
    if (!m_grid->ShowColHint)
        return;
    const int section = logicalIndexAt(event->position().toPoint());
    if (section != m_grid->m_hintColumn) {
        QToolTip::hideText();
        m_grid->m_hintColumn = section;
    }
    if (section < 0 || section >= m_grid->ColumnCount()) {
        setToolTip(QString());
        return;
    }
    const TnukColumn &c = m_grid->Columns(section);
    setToolTip(c.Hint.isEmpty() ? c.Caption() : c.Hint);
}
