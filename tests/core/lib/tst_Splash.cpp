#include "core/lib/MultiLanguage.h"
#include "core/lib/Splash.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

class tst_Splash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void messageReusesTheWindow();
    void startAndTimer();
    void createFormWithSplash();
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

void tst_Splash::startAndTimer()
{
    ShowSplash(QString());
    Tsplash *s = SplashWindow();
    s->Timer1()->setInterval(20);
    s->Start(QStringLiteral("טוען"));
    QCOMPARE(s->Label1()->text(), QStringLiteral("טוען..."));
    QCOMPARE(s->Gauge1()->value(), 10);
    QTRY_VERIFY(s->Gauge1()->value() >= 30);
    Tsplash::SetProgress(55);
    QCOMPARE(s->Gauge1()->value(), 55);
    CloseSplash();
}

void tst_Splash::createFormWithSplash()
{
    ShowSplashMessage(QString());
    SplashWindow()->Timer1()->stop();
    QLabel *form = nullptr;
    CreateFormWithSplash(7, form);
    std::unique_ptr<QLabel> owned(form);
    QVERIFY(form);
    QCOMPARE(SplashWindow()->Gauge1()->value(), 7);
    CloseSplash();
}

QTEST_MAIN(tst_Splash)
#include "tst_Splash.moc"
