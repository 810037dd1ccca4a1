/*
 * Shows a small tooltip-like window beside an edit box and takes it away once the mouse has left
 * the edit. ShowEditHint measures the text, lets HintRect compute the place and keeps the new
 * window in one shared pointer; a timer in the window then checks the mouse and calls
 * HideFindSyntaxHint. Because that pointer is shared, showing a hint for another edit first
 * removes the current one.
 */
#include "HelpWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// A QPointer turns to null when the window is deleted, so callers do not meet a dangling pointer.
QPointer<THelpWindow> &shown()
{
    static QPointer<THelpWindow> hint;
    return hint;
}

QFont hintFont(bool large)
{
    QFont f(QStringLiteral("Tahoma"));
    if (large)
        f.setPointSize(12);
    return f;
}

} // namespace

QString GetFindSyntaxHint()
{
    return QStringLiteral("הקלד סימן חיבור (+) בין כל המילים הרצויות: \"פטיש+ידית\" למציאת כל הפריטים שיש בהן שתי מילים אלו.")
           + QStringLiteral("\r\n")
           + QStringLiteral("הקלד סימן חיסור (-) מיד לפני המילים הלא רצויות: \"בורג-אלן\" למציאת כל הברגים שאינם מסוג \"אלן\".")
           + QStringLiteral("\r\n") + QStringLiteral("לחץ על ENTER או ESC לביצוע החיפוש או ביטולו.");
}

THelpWindow::THelpWindow(QWidget *edit, const QString &text, bool largeFont)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_text(text)
    , m_edit(edit)
{
    // The hint must not take the activation, or the user's typing would no longer reach the edit.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(hintFont(largeFont));
    setLayoutDirection(edit ? edit->layoutDirection() : Qt::RightToLeft);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer->start();
}

void THelpWindow::tick()
{
    bool over = false;
    try {
        // An edit that was deleted or hidden counts as not under the mouse, so its hint goes at
        // the next tick.
        over = m_edit && m_edit->isVisible() && m_edit->rect().contains(m_edit->mapFromGlobal(QCursor::pos()));
    } catch (...) {
        over = false;
    }
    if (!over)
        HideFindSyntaxHint();
}

void THelpWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::Dark));
    // An outline is drawn one pixel wider and higher than its rectangle; without the -1 the right
    // and bottom lines would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ToolTipText));
    const QRect r = rect().adjusted(2, 2, 0, 0);
    const int align = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextWordWrap;
    p.drawText(r, align, m_text);
}

// Below, the hint ends 8 pixels right of the edit: an edit at (500,100) sized 200x24 with a 150x30
// text gives left 500+200-150-12 = 538, top 124 and width 170, so it ends at 708. Above, it starts
// at the edit's right end, 15 pixels over its top, and higher by the text height with offset.
QRect HintRect(QPoint editTopLeft, QSize editSize, QSize textSize, int desktopWidth, bool offset, bool above)
{
    const int w = textSize.width();
    const int h = textSize.height();
    QPoint corner = above ? QPoint(editSize.width(), -15 - (offset ? h : 0))
                          : QPoint(editSize.width() - w - 12, editSize.height());
    corner += editTopLeft;
    QRect r(corner, QSize(w + 20, h));
    if (r.right() + 1 > desktopWidth) {
        // On a desktop 700 wide the 708 of that example is too far: left becomes 700-150-40 = 510
        // and the last pixel 679, which keeps the width of 170.
        r.setLeft(desktopWidth - w - 40);
        r.setRight(desktopWidth - 20 - 1);
    }
    return r;
}

void ShowEditHint(QWidget *edit, const QString &text, bool largeFont, bool offset, bool above)
{
    // Repeated calls for the same edit keep the window that is up instead of making a new one each
    // time.
    if (shown() && shown()->Edit() == edit && shown()->isVisible())
        return;
    HideFindSyntaxHint();
    if (!edit || !edit->parentWidget())
        return;
    auto *hint = new THelpWindow(edit, text, largeFont);
    const QFontMetrics fm(hint->font());
    int w = 0, h = 0;
    // Lines are split at the carriage return and the line feed is dropped, so a text with bare
    // line feeds is measured as one long line. The longest line gives the width; the height grows
    // by one font line per piece.
    for (const QString &line : text.split(QLatin1Char('\r'))) {
        const QString l = QString(line).remove(QLatin1Char('\n'));
        w = qMax(w, fm.horizontalAdvance(l));
        h += fm.height();
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    const int desktop = screen ? screen->geometry().width() : 1024;
    hint->setGeometry(HintRect(edit->mapToGlobal(QPoint(0, 0)), edit->size(), QSize(w, h + 4), desktop, offset, above));
    shown() = hint;
    hint->show();
}

void ShowFindSyntaxHint(QWidget *edit, const QString &text) { ShowEditHint(edit, text, false, false, false); }

void HideFindSyntaxHint()
{
    if (THelpWindow *h = shown()) {
        shown() = nullptr;
        h->hide();
        // The call may come from the window's own timer, so deletion waits for the event loop. The
        // shared pointer is cleared first, and ShownHint reports none from then on.
        h->deleteLater();
    }
}

THelpWindow *ShownHint() { return shown(); }
