#pragma once

#include <QHeaderView>

class TNukGrid;

// The title row of a TNukGrid: titles with the filter marker, and the
// mouse handling that tells a sort click from a filter-marker click.
class TNukGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TNukGridHeader(TNukGrid *grid);

    // The title as the section shows it: whole when it fits, else its
    // start with an ellipsis (a Hebrew title keeps its first words, not
    // its middle).
    QString ShownTitle(int logicalIndex) const;
    // The width at the title's marker edge kept for the filter marker and
    // the sort arrow, 0 when the title has no marks: the title stands
    // beside them, never under them.
    int MarkZone(int logicalIndex) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    TNukGrid *m_grid;
    int m_pressedSection = -1;
    bool m_dragged = false;
};
