/*
 * Shows a small stay-on-top window whose middle picture moves while other work goes on. A timer
 * drives the movement only while the window is visible; ShowWithCaption also makes a step itself,
 * for callers that keep the event loop waiting.
 */
#include "SplashForm.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("המתן מושך נתונים מהרשת..."));
    setFixedSize(423, 119);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    auto picture = [this](int left, QStyle::StandardPixmap which) {
        auto *label = new QLabel(this);
        label->setPixmap(style()->standardIcon(which).pixmap(48, 48));
        label->setGeometry(left, 32, 56, 56);
        return label;
    };
    Image1 = picture(32, QStyle::SP_DriveNetIcon);
    Image2 = picture(336, QStyle::SP_ComputerIcon);
    // Created last, so it is drawn above the two fixed pictures where it overlaps them at the ends
    // of its path.
    Image3 = picture(64, QStyle::SP_FileIcon);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplashForm::ShowText(const QString &text)
{
    show();
    setWindowTitle(text);
    // Paints at once, since a busy caller may not return to the event loop for a while.
    repaint();
}

void TSplashForm::ShowWithCaption(const QString &text)
{
    show();
    setWindowTitle(text);
    Timer1Timer();
    repaint();
}

void TSplashForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs only when a hidden window appears, so repeated ShowWithCaption calls on a visible one
    // carry the movement on.
    Image3->move(64, Image3->y());
    Timer1->start();
}

void TSplashForm::hideEvent(QHideEvent *event)
{
    Timer1->stop();
    QWidget::hideEvent(event);
}

void TSplashForm::Timer1Timer()
{
    int left = Image3->x() + 20;
    // From 304 the next step would be 324, so it starts again at 64: 13 positions, about 1.3
    // seconds a round.
    if (left > 304)
        left = 64;
    Image3->move(left, Image3->y());
}
