/*
 * Draws cells through the grid, passing on only the option's rectangle.
 */
#include "NukGridDelegate.h"

#include "NukGrid.h"

#include <QPainter>

TNukGridDelegate::TNukGridDelegate(TNukGrid *grid)
    : QStyledItemDelegate(grid), m_grid(grid)
{
}

void TNukGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Keeps painter changes for one cell out of the next.
    painter->save();
    m_grid->DrawColumnCell(*painter, option.rect, index.row(), index.column());
    painter->restore();
}
