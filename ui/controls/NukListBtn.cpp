/*
 * A click on the button is passed to the box it serves: the box gets the focus, its text is
 * selected and its list opens, with m_box taking precedence over m_boxNoDb.
 */
#include "NukListBtn.h"

#include "NukListBox.h"
#include "NukListBoxNoDb.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

TNukListBtn::TNukListBtn(QWidget *parent)
    : QPushButton(QStringLiteral("..."), parent)
{
    resize(17, 21);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::clicked, this, [this] { GuardedCall([this] { Click(); }, objectName()); });
}

void TNukListBtn::SetNukboxNoDb(TNukListBoxNoDb *box)
{
    m_boxNoDb = box;
    if (box)
        setGeometry(x(), box->y(), width(), box->height());
}

void TNukListBtn::Click()
{
    auto canFocus = [](QWidget *w) { return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus; };
    if (m_box) {
        m_box->setFocus();
        m_box->selectAll();
        TField *field = m_box->Field();
        // A read-only field ends the click here: the box is focused and selected, but no list
        // opens and OnClick does not run.
        if (field && field->ReadOnly)
            return;
        if (canFocus(m_box)) {
            m_box->setFocus();
            m_box->selectAll();
        }
        m_box->DoDropDown();
    } else if (m_boxNoDb && canFocus(m_boxNoDb)) {
        m_boxNoDb->setFocus();
        m_boxNoDb->selectAll();
        m_boxNoDb->DoNeedHelp();
    }
    if (OnClick)
        OnClick(*this);
}
