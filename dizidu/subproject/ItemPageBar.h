#pragma once

#include <QSlider>

class TDataSet;

// The bar that moves an item matrix between its pages of items. A move
// posts the row being typed first, and that post can be refused: its
// message then takes the mouse button's release, and a press beside the
// handle would go on stepping the bar and refusing again after the
// message, for as long as the user answers it. A refused step ends the
// press. A click does not take the focus from the matrix either, so that
// leaving its cell editor is not refused a second time by the same click;
// the keyboard still reaches the bar with Tab.
class TItemPageBar : public QSlider
{
    Q_OBJECT
public:
    explicit TItemPageBar(QWidget *parent = nullptr);

    // Before the bar's new page of items is built: the matrix's row in edit
    // is posted, as a move to another row would; when it cannot be, the bar
    // goes back to the page shown and the refusal goes on.
    void PostBeforeMove(TDataSet &matrix, int shownPage);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
