/*
 * Throws from slots, plain and wrapped, and compares what the exception hook was told. The reports
 * gather in m_reported, which init empties before each test while installing the hook. main builds
 * a TNukApplication because an exception leaving a plain slot is caught in that application's
 * notify.
 */
#include "platform/base/NukError.h"
#include "platform/forms/ExceptionGuard.h"
#include "platform/forms/NukApplication.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

// Exceptions of event handlers and slots stop at the guard: a silent abort
// vanishes, every other error reaches the hook once.
class tst_ExceptionGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_reported.clear(); SetExceptionHook([this](const QString &sender, const std::exception &e) {
        m_reported << sender + QLatin1Char('|') + QString::fromUtf8(e.what());
    }); }
    // The hook captures this object, so it must not stay installed after the tests.
    void cleanup() { SetExceptionHook({}); }

    void eventHandlerErrorReachesTheHook()
    {
        QPushButton button;
        button.setObjectName("Btn");
        // A plain lambda slot: the exception travels to notify's guard.
        connect(&button, &QPushButton::clicked, [] { throw NukError("nuk_Broken_שבור"); });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(m_reported, QStringList{"Btn|nuk_Broken_שבור"});
    }

    void silentAbortIsSwallowed()
    {
        QPushButton button;
        connect(&button, &QPushButton::clicked, [] { throw NukAbort(); });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(m_reported.isEmpty());
    }

    void slotWrapperCatchesAtTheSlot()
    {
        QTimer timer;
        timer.setSingleShot(true);
        bool after = false;
        // Qt calls slots in the order they were connected. The wrapper ends the exception inside
        // the first slot, so the second still runs and sets the flag.
        connect(&timer, &QTimer::timeout, Guarded([] { throw std::runtime_error("disk full"); }, "Saver"));
        connect(&timer, &QTimer::timeout, [&] { after = true; });
        timer.start(0);
        QTRY_VERIFY(after);
        QCOMPARE(m_reported, QStringList{"Saver|disk full"});
        // The result tells whether the call ran to its end: false after an abort, true otherwise.
        // Neither call adds a report.
        QVERIFY(!GuardedCall([] { throw NukAbort(); }));
        QVERIFY(GuardedCall([] {}));
        QCOMPARE(m_reported.size(), 1);
    }

private:
    QStringList m_reported;
};

int main(int argc, char **argv)
{
    TNukApplication app(argc, argv);
    tst_ExceptionGuard test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ExceptionGuard.moc"
