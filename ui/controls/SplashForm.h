#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The wait window while data is fetched from the network: a picture moves
// between two others, 20 pixels every 100 ms, from left 64 to 304 and round
// again.
class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

    QLabel *Image1;
    QLabel *Image2;
    QLabel *Image3;
    QTimer *Timer1;

    // Shows the window with the text as its caption.
    void ShowText(const QString &text);
    // Shows the window with the text as its caption, moves the picture one
    // step at once and repaints: for callers that report progress between
    // slow steps without returning to the event loop.
    void ShowWithCaption(const QString &text);
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};
