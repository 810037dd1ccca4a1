/*
 * Keeps a single splash window and shows progress in it while long steps run. The ShowSplash
 * functions create it on first use through splash(), while SplashWindow only looks it up, so
 * CloseSplash and SetProgress do nothing before then. Closing just hides the window for later use.
 */
#include "Splash.h"

#include "MultiLanguage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QPointer>

namespace {

// The QPointer turns null when the window is deleted by any route, so a stale pointer is not
// handed out and deleteSplash may then run harmlessly on null.
QPointer<Tsplash> &splashSlot()
{
    static QPointer<Tsplash> splash;
    return splash;
}

// The splash lives until the program ends: it goes with the application
// object, before the window system does.
void deleteSplash()
{
    delete splashSlot().data();
}

Tsplash *splash()
{
    if (!splashSlot()) {
        splashSlot() = new Tsplash();
        qAddPostRoutine(deleteSplash);
    }
    return splashSlot().data();
}

void centreOnScreen(QWidget *w)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        w->move(screen->geometry().center() - w->rect().center());
}

// The splash is shown while a long step holds the event loop: the window
// system maps and exposes it only when its events are handled, and a
// repaint before that draws nothing (an empty grey rectangle on an X
// screen). Its own events are let through, never the user's.
void showAndPaint(QWidget *w)
{
    w->show();
    w->raise();
    const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    QElapsedTimer waited;
    waited.start();
    // The wait is limited to about half a second, so a window that is never exposed cannot hold up
    // the step.
    while (w->windowHandle() && !w->windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(flags, 20);
    w->repaint();
    // Timers are not excluded by these flags, so timeouts, the splash's own included, can run
    // inside this call.
    QCoreApplication::processEvents(flags);
}

} // namespace

Tsplash::Tsplash(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_label(new QLabel(QStringLiteral("המתן, מאתחל מערכת..."), this))
    , m_gauge(new QProgressBar(this))
    , m_edit(new QLineEdit(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("splash"));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(395, 139);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setGeometry(20, 24, 355, 24);
    m_label->setAlignment(Qt::AlignCenter);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setGeometry(20, 72, 355, 24);
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setTextVisible(false);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setGeometry(20, 104, 355, 22);
    m_edit->hide();
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    // The timer only shows that work goes on: from 0 the bar is full after ten ticks and stays
    // there. It needs events to be processed, so it stands still while a step blocks them.
    connect(m_timer, &QTimer::timeout, this, [this] {
        StepProgress(10);
        repaint();
    });
    if (!HebrewInterface) {
        setWindowTitle(QStringLiteral("Nuk Systems"));
        m_label->setText(LangText("Loading System...", "המתן, מאתחל מערכת..."));
        ApplyLeftToRightLayout(this);
    }
    centreOnScreen(this);
}

void Tsplash::Start(const QString &text)
{
    m_edit->hide();
    m_label->setText(text + QStringLiteral("..."));
    m_gauge->setValue(10);
    repaint();
    m_timer->start();
}

void Tsplash::StepProgress(int amount)
{
    // QProgressBar ignores values beyond its range, so without the limit a step of 10 from 95
    // would leave the bar at 95 instead of 100.
    m_gauge->setValue(std::min(m_gauge->maximum(), m_gauge->value() + amount));
}

void Tsplash::SetProgress(int value)
{
    if (Tsplash *s = SplashWindow())
        s->m_gauge->setValue(std::clamp(value, 0, 100));
}

void Tsplash::hideEvent(QHideEvent *event)
{
    // However the window gets hidden, the ticking ends with it, and showing it again does not
    // restart it by itself.
    m_timer->stop();
    QWidget::hideEvent(event);
}

Tsplash *SplashWindow()
{
    return splashSlot().data();
}

void ShowSplash(const QString &text)
{
    Tsplash *s = splash();
    s->setWindowTitle(text);
    showAndPaint(s);
}

void ShowSplashMessage(const QString &text)
{
    Tsplash *s = splash();
    s->Label1()->setText(text);
    s->Label1()->adjustSize();
    // Fitting the label to its text keeps its left edge, so it is centred again: a label 195 wide
    // in the 395 wide window goes to x 100.
    s->Label1()->move((s->width() - s->Label1()->width()) / 2, s->Label1()->y());
    s->Gauge1()->setValue(0);
    s->Timer1()->start();
    showAndPaint(s);
}

void ShowSplashStep(const QString &text, int percent)
{
    Tsplash *s = splash();
    s->Label1()->setText(text);
    s->Label1()->adjustSize();
    s->Label1()->move((s->width() - s->Label1()->width()) / 2, s->Label1()->y());
    // The caller sets the percentage here, so a timer left running by ShowSplashMessage must not
    // add its own tens to it.
    s->Timer1()->stop();
    Tsplash::SetProgress(percent);
    showAndPaint(s);
}

void CloseSplash()
{
    if (Tsplash *s = SplashWindow())
        s->hide();
}
