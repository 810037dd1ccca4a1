#pragma once

#include <QStyledItemDelegate>

class TNukGrid;

// Hands the painting of every data cell to its grid.
class TNukGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TNukGridDelegate(TNukGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TNukGrid *m_grid;
};
