#include "ItemPageBar.h"

#include "platform/db/DataSet.h"

#include <QMouseEvent>
#include <QSignalBlocker>

TItemPageBar::TItemPageBar(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFixedWidth(140);
    setPageStep(1);
    setTracking(false); // a drag builds the page it ends on
    setRange(0, 0);
    setFocusPolicy(Qt::TabFocus);
    hide();
}

void TItemPageBar::PostBeforeMove(TDataSet &matrix, int shownPage)
{
    try {
        if (matrix.IsEditing())
            matrix.Post();
    } catch (...) {
        const QSignalBlocker block(this);
        setValue(shownPage);
        throw;
    }
}

void TItemPageBar::mousePressEvent(QMouseEvent *event)
{
    const int before = value();
    QSlider::mousePressEvent(event);
    // A step the page refused puts the bar back where it was; nothing is
    // left to repeat then (nor at either end of the bar).
    if (!isSliderDown() && value() == before)
        setRepeatAction(SliderNoAction);
}
