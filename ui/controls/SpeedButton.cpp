#include "SpeedButton.h"

#include <algorithm>

QSize TSpeedButton::sizeHint() const
{
    const QSize normal = QPushButton::sizeHint();
    // The widest line of the caption, with the frame's padding; never
    // narrower than the button is tall.
    int caption = 0;
    for (const QString &line : text().split(QLatin1Char('\n')))
        caption = std::max(caption, fontMetrics().horizontalAdvance(line));
    if (!icon().isNull())
        caption += iconSize().width() + 4;
    return {std::min(normal.width(), std::max(caption + 16, normal.height())), normal.height()};
}

QSize TSpeedButton::minimumSizeHint() const
{
    return sizeHint();
}
