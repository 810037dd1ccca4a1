#pragma once

#include "NukListBox.h"
#include "NukListBoxNoDb.h"

#include <QPointer>
#include <QPushButton>
#include <functional>

// The "..." button beside a code box: focuses the box, selects its text and
// opens its pick list, then fires its own OnClick.
class TNukListBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit TNukListBtn(QWidget *parent = nullptr);

    TNukListBox *Nukbox() const { return m_box; }
    void SetNukbox(TNukListBox *box) { m_box = box; }
    TNukListBoxNoDb *NukboxNoDb() const { return m_boxNoDb; }
    // The button also takes the box's top and height.
    void SetNukboxNoDb(TNukListBoxNoDb *box);

    std::function<void(TNukListBtn &)> OnClick;
    void Click();

private:
    QPointer<TNukListBox> m_box;
    QPointer<TNukListBoxNoDb> m_boxNoDb;
};
