/*
 * Moves the wait window's picture by calling its steps directly and checks where it stands, so the
 * tests need not wait for the 100 ms timer.
 */
#include "ui/controls/SplashForm.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

// The network wait window's moving picture.
class tst_SplashForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pictureRunsRound()
    {
        TSplashForm form;
        form.ShowText(QStringLiteral("מוריד קבצים..."));
        QCOMPARE(form.windowTitle(), QStringLiteral("מוריד קבצים..."));
        QCOMPARE(form.Image3->x(), 64);
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 100);
        QList<int> steps;
        for (int i = 0; i < 13; ++i) {
            form.Timer1Timer();
            steps << form.Image3->x();
        }
        // Each step adds 20 to the starting 64: twelve steps reach 304, and the thirteenth goes
        // back to 64.
        QCOMPARE(steps, QList<int>({84, 104, 124, 144, 164, 184, 204, 224, 244, 264, 284, 304, 64}));
        form.hide();
        // Hiding the window stops the timer, so it does not go on firing for a picture nobody
        // sees.
        QVERIFY(!form.Timer1->isActive());
    }
    // A caller between two slow steps: the picture moves at once, without
    // the event loop.
    void showWithCaptionSteps()
    {
        TSplashForm form;
        form.ShowWithCaption(QStringLiteral("שורה 1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("שורה 1"));
        // The call itself takes one step, 64 to 84, and the next one goes on to 104 without
        // starting over.
        QCOMPARE(form.Image3->x(), 84);
        form.ShowWithCaption(QStringLiteral("שורה 2"));
        QCOMPARE(form.windowTitle(), QStringLiteral("שורה 2"));
        QCOMPARE(form.Image3->x(), 104);
    }
};

QTEST_MAIN(tst_SplashForm)
#include "tst_SplashForm.moc"
