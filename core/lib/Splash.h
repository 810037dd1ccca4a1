#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;

// The progress splash of start-up and long steps: a borderless stay-on-top
// window with a text and a progress bar (0..100) that a timer advances by 10
// every second while it is shown. One instance per process, made by the
// splash functions below on first use and kept until the program ends.
class Tsplash : public QWidget
{
    Q_OBJECT
public:
    explicit Tsplash(QWidget *parent = nullptr);

    // Hides the edit, shows text + "...", progress 10, starts the timer.
    void Start(const QString &text);
    void StepProgress(int amount);
    // Sets the progress of the process's splash, when there is one.
    static void SetProgress(int value);

    QLabel *Label1() const { return m_label; }
    QProgressBar *Gauge1() const { return m_gauge; }
    QTimer *Timer1() const { return m_timer; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *m_label;
    QProgressBar *m_gauge;
    QLineEdit *m_edit;
    QTimer *m_timer;
};

// The process's splash; nullptr until a splash function made it.
Tsplash *SplashWindow();
// Makes the splash once, sets its caption, shows and repaints it.
void ShowSplash(const QString &text);
// Makes the splash once, puts the text in its label (centred), progress 0,
// starts its timer, shows and repaints it.
void ShowSplashMessage(const QString &text);
// Makes the splash once, puts the text of a step in its label (centred)
// and the gauge at percent, the timer stopped (the steps move it), shows and
// repaints it.
void ShowSplashStep(const QString &text, int percent);
// Hides the splash (it stays for the next use).
void CloseSplash();
// Advances the splash (when there is one) by step, then makes the form.
template <class Form>
Form *CreateFormWithSplash(int step, Form *&form)
{
    if (Tsplash *s = SplashWindow())
        s->StepProgress(step);
    form = new Form();
    return form;
}
