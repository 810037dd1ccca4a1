/*
 * Undoes a refused page switch after the fact, using m_lastIndex, the page last settled on, to
 * know which page was left.
 */
#include "PageControl.h"

#include "platform/base/NukError.h"
#include "platform/forms/ExceptionGuard.h"

#include <QSignalBlocker>

TPageControl::TPageControl(QWidget *parent)
    : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, &TPageControl::pageChanged);
}

void TPageControl::SetActivePageSilently(QWidget *page)
{
    m_silent = true;
    setCurrentWidget(page);
    m_silent = false;
    // pageChanged returned early, so the index is updated here; otherwise the next switch would
    // ask about the wrong page.
    m_lastIndex = currentIndex();
}

void TPageControl::pageChanged(int index)
{
    if (m_silent)
        return;
    QWidget *leaving = m_lastIndex >= 0 && m_lastIndex < count() ? widget(m_lastIndex) : nullptr;
    bool allowed = true;
    // The page being left is known only here: Qt has already switched, so a
    // refusal switches back without telling anyone.
    if (OnChanging && leaving && leaving != currentWidget()) {
        allowed = false;
        GuardedCall([&] { allowed = OnChanging(leaving); }, objectName());
    }
    if (!allowed) {
        // Without the block, switching back would enter pageChanged again.
        const QSignalBlocker block(this);
        setCurrentWidget(leaving);
        return;
    }
    m_lastIndex = index;
    if (OnChange)
        GuardedCall([this] { OnChange(); }, objectName());
}
