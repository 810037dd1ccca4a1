#include "core/data/BugsLog.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

// The error-tracking window as the user opens it.
class tst_BugsLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsTheRunsLines();
};

void tst_BugsLog::keepsTheRunsLines()
{
    TBugsLog *log = BugsLog();
    QCOMPARE(BugsLog(), log);
    QCOMPARE(log->windowTitle(), QStringLiteral("מעקב שגיאות"));
    QVERIFY(log->Memo1()->toPlainText().isEmpty());
    QVERIFY(log->Memo1()->isReadOnly());

    // Written while the window is closed, shown when it opens.
    log->Memo1()->appendPlainText(QStringLiteral("עדכון מדדים: 3/2024"));
    log->Memo1()->appendPlainText(QStringLiteral("עדכון מדדים: 4/2024"));
    log->Memo2()->setPlainText(QStringLiteral("UPDATE ctKK SET Prc=1 WHERE Pr='P'"));
    log->resize(500, 360);
    log->show();
    QVERIFY(QTest::qWaitForWindowExposed(log));

    // The splitter fills the window; the first box above, taking most room.
    QCOMPARE(log->Splitter1()->geometry(), log->rect());
    const QRect first = log->Memo1()->geometry();
    const QRect second = log->Memo2()->geometry();
    QVERIFY(first.bottom() < second.top());
    QVERIFY(first.height() > second.height());
    QCOMPARE(first.width(), log->width());
    QCOMPARE(log->Memo1()->document()->blockCount(), 2);
    // The lines start at the right edge.
    const QRect line = log->Memo1()->cursorRect(QTextCursor(log->Memo1()->document()->firstBlock()));
    QVERIFY2(line.x() > log->Memo1()->viewport()->width() / 2, qPrintable(QString::number(line.x())));

    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QStringLiteral(".")) + QStringLiteral("/core");
    QDir().mkpath(dir);
    QVERIFY(log->grab().save(dir + QStringLiteral("/BugsLog.png")));

    log->hide();
    QVERIFY(BugsLog()->Memo1()->toPlainText().contains(QStringLiteral("4/2024")));
    QCOMPARE(BugsLog()->Memo2()->toPlainText(), QStringLiteral("UPDATE ctKK SET Prc=1 WHERE Pr='P'"));
}

QTEST_MAIN(tst_BugsLog)
#include "tst_BugsLog.moc"
