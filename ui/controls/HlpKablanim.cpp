/*
 * Specialises the find-box list for contractors: the constructor turns off closing by Escape and
 * watches the find box, and the event filter sends its key presses to FilterTextKeyPress instead
 * of the base class. The search itself is whatever OnFilter holds.
 */
#include "HlpKablanim.h"

#include "platform/forms/ExceptionGuard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace {
// Turns null by itself when the list is destroyed, so Instance() then makes a new one instead of
// returning a dangling pointer.
QPointer<ThlpKablanim> g_instance;
}

ThlpKablanim::ThlpKablanim(QWidget *parent)
    : THlpWithFind(parent)
{
    setObjectName(QStringLiteral("hlpKablanim"));
    EscapeClosesList = false;
    FilterText->installEventFilter(this);
}

ThlpKablanim *ThlpKablanim::Instance()
{
    if (!g_instance)
        g_instance = new ThlpKablanim;
    return g_instance;
}

bool ThlpKablanim::FilterTextKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        FilterBtn->setChecked(true);
        FilterBtnClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        FilterBtn->setChecked(false);
        FilterBtnClick();
        return true;
    }
    return false;
}

bool ThlpKablanim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        bool used = false;
        GuardedCall([&] { used = FilterTextKeyPress(static_cast<QKeyEvent *>(event)->key()); }, objectName());
        return used;
    }
    return THlpWithFind::eventFilter(watched, event);
}
