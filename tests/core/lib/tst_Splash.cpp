/*
 * Drives the one splash window through its free functions: showing a message, setting a step,
 * starting the timer, creating a form and stepping aside for a message box. The window is created
 * on first use and kept after CloseSplash, which only hides it and stops its timer. The tests
 * therefore share it, and each sets the text, gauge or timer state it relies on and closes the
 * splash at its end.
 */
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/Splash.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

class tst_Splash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Must stay the first slot: it expects that no splash window exists yet, and Qt Test runs the
    // slots in the order of declaration.
    void messageReusesTheWindow();
    void startAndTimer();
    void createFormWithSplash();
    void messageIsNotHiddenUnderIt();
    void stepsOfALongRun();
};

void tst_Splash::messageReusesTheWindow()
{
    QCOMPARE(SplashWindow(), nullptr);
    ShowSplashMessage(QStringLiteral("מעדכן נתונים"));
    Tsplash *first = SplashWindow();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->Label1()->text(), QStringLiteral("מעדכן נתונים"));
    QCOMPARE(first->Gauge1()->value(), 0);
    QVERIFY(first->Timer1()->isActive());
    const QLabel *label = first->Label1();
    // The label must be centred again for each text. One pixel of slack allows for the halves lost
    // in the integer divisions.
    QVERIFY(qAbs(label->x() + label->width() / 2 - first->width() / 2) <= 1);

    ShowSplashMessage(QStringLiteral("שלב שני"));
    QCOMPARE(SplashWindow(), first);
    QCOMPARE(first->Label1()->text(), QStringLiteral("שלב שני"));
    ShowSplash(QStringLiteral("כותרת"));
    QCOMPARE(first->windowTitle(), QStringLiteral("כותרת"));
    CloseSplash();
    QVERIFY(!first->isVisible());
    QVERIFY(!first->Timer1()->isActive());
    QCOMPARE(SplashWindow(), first);
}

// A long run's steps: each its text and the gauge where the run has come,
// not moved by the timer between steps.
void tst_Splash::stepsOfALongRun()
{
    ShowSplashMessage(QStringLiteral("מעדכן נתונים"));
    ShowSplashStep(QStringLiteral("מקפיא את גרסת החוזה"), 25);
    Tsplash *s = SplashWindow();
    QVERIFY(s->isVisible());
    QCOMPARE(s->Label1()->text(), QStringLiteral("מקפיא את גרסת החוזה"));
    QCOMPARE(s->Gauge1()->value(), 25);
    // A step stops the timer that ShowSplashMessage started; otherwise a tick could move the gauge
    // on from 25.
    QVERIFY(!s->Timer1()->isActive());
    QVERIFY(qAbs(s->Label1()->x() + s->Label1()->width() / 2 - s->width() / 2) <= 1);
    ShowSplashStep(QStringLiteral("מחשב את סכומי החשבון"), 50);
    QCOMPARE(s->Gauge1()->value(), 50);
    QCOMPARE(s->Label1()->text(), QStringLiteral("מחשב את סכומי החשבון"));
    CloseSplash();
    QVERIFY(!s->isVisible());
}

void tst_Splash::startAndTimer()
{
    ShowSplash(QString());
    Tsplash *s = SplashWindow();
    // Shortened before Start so that the ticks come quickly enough for the wait below.
    s->Timer1()->setInterval(20);
    s->Start(QStringLiteral("טוען"));
    QCOMPARE(s->Label1()->text(), QStringLiteral("טוען..."));
    QCOMPARE(s->Gauge1()->value(), 10);
    // Start leaves the gauge at 10, so only timer ticks can bring it to 30. QTRY_VERIFY keeps the
    // event loop running meanwhile.
    QTRY_VERIFY(s->Gauge1()->value() >= 30);
    Tsplash::SetProgress(55);
    QCOMPARE(s->Gauge1()->value(), 55);
    CloseSplash();
}

void tst_Splash::createFormWithSplash()
{
    ShowSplashMessage(QString());
    // With the timer stopped, the 7 read below can only come from CreateFormWithSplash.
    SplashWindow()->Timer1()->stop();
    QLabel *form = nullptr;
    CreateFormWithSplash(7, form);
    // The created form belongs to the caller. It is taken over before QVERIFY, which returns early
    // on failure.
    std::unique_ptr<QLabel> owned(form);
    QVERIFY(form);
    QCOMPARE(SplashWindow()->Gauge1()->value(), 7);
    CloseSplash();
}

// A message during start-up (a second start's "already open") opens while
// the stay-on-top splash shows: the splash steps aside until it is answered.
void tst_Splash::messageIsNotHiddenUnderIt()
{
    ShowSplashMessage(QStringLiteral("טוען"));
    Tsplash *s = SplashWindow();
    bool splashShown = true;
    QString shown;
    // Runs once ShowMsg has entered its modal loop. The splash state is recorded here, because by
    // the time ShowMsg returns the splash is visible again.
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        splashShown = s->isVisible();
        shown = box->isVisible() ? QStringLiteral("box") : QString();
        box->close();
    });
    ShowMsg(QStringLiteral("היישום פתוח"));
    QCOMPARE(shown, QStringLiteral("box"));
    QVERIFY(!splashShown);
    QVERIFY(s->isVisible());
    CloseSplash();
}

QTEST_MAIN(tst_Splash)
#include "tst_Splash.moc"
