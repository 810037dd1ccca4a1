// The hand-over with the expenses application through a settings value:
// the program takes the screen, ends when the other one writes "expense" or
// when the user switches away, and never before the open document's closing
// has run.
#include "dunra/documents/ExpenseAppLink.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using Dunra::TExpenseAppLink;

class tst_ExpenseAppLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handOver_data()
    {
        QTest::addColumn<bool>("byOtherProgram"); // else: the user switched away
        QTest::addColumn<bool>("documentClosed");
        QTest::addColumn<int>("ended");
        QTest::addColumn<QString>("finalValue");
        QTest::newRow("expense written, document closed: ends") << true << true << 1 << "expense";
        QTest::newRow("expense written, user keeps the document") << true << false << 0 << "dunra";
        QTest::newRow("switched away, document closed: ends") << false << true << 1 << "dunra";
        QTest::newRow("switched away, user keeps the document") << false << false << 0 << "dunra";
    }
    void handOver()
    {
        QFETCH(bool, byOtherProgram);
        QFETCH(bool, documentClosed);
        QFETCH(int, ended);
        QFETCH(QString, finalValue);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ActiveNukApp.ini"));
        TExpenseAppLink link(file);
        int closings = 0, ends = 0;
        link.CloseDocument = [&] {
            ++closings;
            return documentClosed;
        };
        link.EndProgram = [&] { ++ends; };
        link.TakeOver(20);
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("AppName")).toString(), QStringLiteral("dunra"));
        QTest::qWait(80);
        QCOMPARE(closings, 0); // its own value ends nothing

        if (byOtherProgram) {
            QSettings other(file, QSettings::IniFormat);
            other.setValue(QStringLiteral("AppName"), QStringLiteral("expense"));
            other.sync();
            QTRY_COMPARE(closings, 1);
        } else {
            link.Deactivated();
            QCOMPARE(closings, 1);
        }
        QTest::qWait(80);
        QCOMPARE(closings, 1);
        QCOMPARE(ends, ended);
        QCOMPARE(link.Polling(), !ended);
        QCOMPARE(link.ActiveAppName(), finalValue);
    }
};

QTEST_GUILESS_MAIN(tst_ExpenseAppLink)
#include "tst_ExpenseAppLink.moc"
