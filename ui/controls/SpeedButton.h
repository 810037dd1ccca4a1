#pragma once

#include <QPushButton>

// A tool-bar button (the windows' speed buttons): as wide as its caption
// needs, not as wide as the style makes a dialog's push button, so that a
// bar of them fits a small screen.
class TSpeedButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
