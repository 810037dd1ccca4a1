/*
 * Runs the project picker and the two abort helpers against a nuk.pr table of three rows.
 * initTestCase builds one database that both tests share and only read, so their order does not
 * matter. The picker blocks in a modal loop, so its test plants a timer first and acts on the form
 * from there. The abort test reads each outcome from whether NukAbort came through, and the
 * message from a MessageCatcher.
 */
#include "MessageCatcher.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/SelectProject.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QTest>

// The project picker and the abort helpers that count rows, on a real
// database.
class tst_SelectProject : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void pickOrCancel_data();
    void pickOrCancel();
    void abortIfAnyCount_data();
    void abortIfAnyCount();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void tst_SelectProject::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    m_db->exec(QStringLiteral("DROP TABLE IF EXISTS nuk.pr CASCADE"));
    m_db->exec(QStringLiteral("CREATE TABLE nuk.pr (pr varchar(10) primary key, teur varchar(50))"));
    // Inserted as 200, 100, 300, so the ascending list pickOrCancel expects cannot come from the
    // order of insertion.
    m_db->exec(QStringLiteral("INSERT INTO nuk.pr VALUES ('200', 'מגדלי הים'), ('100', 'בית ספר'), ('300', 'גשר')"));
}

void tst_SelectProject::pickOrCancel_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("project");
    // Row 1 of the sorted list 100, 200, 300 is project 200.
    QTest::newRow("second row") << 1 << true << "200";
    // The same row is chosen before cancelling, so the empty result shows that the choice is
    // dropped.
    QTest::newRow("cancel") << 1 << false << "";
}

void tst_SelectProject::pickOrCancel()
{
    QFETCH(int, row);
    QFETCH(bool, ok);
    QStringList items;
    QString caption;
    // Has to be queued before SelectProject, which does not return until the form closes. The
    // references stay valid because the lambda runs inside that call.
    QTimer::singleShot(50, [&] {
        auto *form = qobject_cast<TSelectProjectForm *>(QApplication::activeModalWidget());
        QVERIFY(form);
        caption = form->windowTitle();
        for (int i = 0; i < form->ProjectBox()->count(); ++i)
            items << form->ProjectBox()->itemText(i);
        form->ProjectBox()->setCurrentIndex(row);
        // The click ends the modal loop, so everything read from the form must be read above it.
        form->findChild<QPushButton *>(ok ? QStringLiteral("BitBtn1") : QStringLiteral("BitBtn2"))->click();
    });
    QTEST(SelectProject(m_db->descriptor()), "project");
    QCOMPARE(caption, QStringLiteral("בחר פרויקט"));
    QCOMPARE(items, (QStringList{QStringLiteral("100  בית ספר"), QStringLiteral("200  מגדלי הים"),
                                 QStringLiteral("300  גשר")}));
}

void tst_SelectProject::abortIfAnyCount_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("shown"); // '' when nothing is shown
    QTest::newRow("three") << "true" << "נמצאו פרויקטים: 3";
    QTest::newRow("none") << "false" << "";
}

void tst_SelectProject::abortIfAnyCount()
{
    QFETCH(QString, condition);
    QFETCH(QString, shown);
    // count(*) gives one row even when nothing matches, so "none" tests a Result of 0; the last
    // call of this test covers a query without rows.
    const QString sql = QStringLiteral("SELECT count(*) AS Result FROM Pr WHERE ") + condition;
    MessageCatcher catcher;
    bool aborted = false;
    try {
        AbortIfAnyCount(m_db->descriptor(), sql, QStringLiteral("נמצאו פרויקטים: "));
    } catch (const NukAbort &) {
        aborted = true;
    }
    QCOMPARE(aborted, !shown.isEmpty());
    // Compared before AbortIfAny runs below, so only the text with the count appended is in the
    // list.
    if (!shown.isEmpty())
        QCOMPARE(catcher.texts, QStringList{shown});
    aborted = false;
    try {
        AbortIfAny(m_db->descriptor(), sql, QStringLiteral("יש פרויקטים"));
    } catch (const NukAbort &) {
        aborted = true;
    }
    QCOMPARE(aborted, !shown.isEmpty());
    // No row counts as nothing found.
    AbortIfAny(m_db->descriptor(), QStringLiteral("SELECT 1 AS Result WHERE false"), QStringLiteral("x"));
}

QTEST_MAIN(tst_SelectProject)
#include "tst_SelectProject.moc"
