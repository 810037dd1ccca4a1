/*
 * Checks lookups of users, project companies, active projects and expense invoices, together with
 * a path prefix test. initTestCase() fills one database that the tests share until
 * cleanupTestCase() releases it, so rows added by one test stay visible to those after it. Most
 * data cases come in pairs of a found row and its fallback, and names with an apostrophe run
 * through them to check that values are quoted.
 */
#include "business/ProjectLookups.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

class tst_ProjectLookups : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void users();
    void companies();
    void activeProject_data();
    void activeProject();
    void expenseInvoice();
    void pathWithin_data();
    void pathWithin();

private:
    // Valid between initTestCase() and cleanupTestCase(), as m_db is empty outside that span.
    TNukDatabase *d() { return m_db->descriptor(); }
    std::unique_ptr<TestDatabase> m_db;
};

void tst_ProjectLookups::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    // Setup, Pr and Havarot are emptied first so that the fallback to the Setup row has a single
    // answer. P1 belongs to company 7 and P2 to none. In SQL the doubled apostrophe stores the
    // name o'neil.
    ExecSql(d(), QStringLiteral(
        "DELETE FROM Setup; DELETE FROM Pr; DELETE FROM Havarot;"
        "INSERT INTO DbKbl.Users (UserName, FullName, Email) VALUES ('dana', 'Dana Levi', 'dana@x'), ('o''neil', '', NULL);"
        "INSERT INTO Setup (Num, Name, PageLogo) VALUES (1, 'Customer', 'customer.png');"
        "INSERT INTO Havarot (Hevra, Name, PageLogo) VALUES (7, 'Seven', 'seven.png');"
        "INSERT INTO Pr (Pr, Hevra, Active) VALUES ('P1', 7, 1), ('P2', NULL, 0), ('P3', NULL, 1);"));
}

void tst_ProjectLookups::users()
{
    QCOMPARE(UserFullNameOrName(d(), QStringLiteral("dana")), QStringLiteral("Dana Levi"));
    // This user exists but has an empty full name, so the user name is returned, just as for a
    // user who is not found. GetUserFullName has no such fallback and gives an empty text.
    QCOMPARE(UserFullNameOrName(d(), QStringLiteral("o'neil")), QStringLiteral("o'neil"));
    QCOMPARE(UserFullNameOrName(d(), QStringLiteral("nobody")), QStringLiteral("nobody"));
    QCOMPARE(GetUserFullName(d(), QStringLiteral("nobody")), QString());
    QCOMPARE(GetUserEmail(d(), QStringLiteral("dana")), QStringLiteral("dana@x"));
    QCOMPARE(GetUserEmail(d(), QStringLiteral("o'neil")), QString());
}

void tst_ProjectLookups::companies()
{
    QCOMPARE(GetProjectCompanyName(d(), QStringLiteral("P1")), QStringLiteral("Seven"));
    QCOMPARE(GetProjectPageLogo(d(), QStringLiteral("P1")), QStringLiteral("seven.png"));
    // A project without a company and a project that does not exist both take the values of the
    // Setup row.
    QCOMPARE(GetProjectCompanyName(d(), QStringLiteral("P2")), QStringLiteral("Customer"));
    QCOMPARE(GetProjectPageLogo(d(), QStringLiteral("missing")), QStringLiteral("customer.png"));
}

void tst_ProjectLookups::activeProject_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("refused");
    QTest::newRow("active") << "P1" << false;
    QTest::newRow("inactive") << "P2" << true;
    // A project that cannot be found is refused just like an inactive one.
    QTest::newRow("missing") << "P9" << true;
}

void tst_ProjectLookups::activeProject()
{
    QFETCH(QString, project);
    QFETCH(bool, refused);
    MessageCatcher catcher;
    bool aborted = false;
    try {
        CheckProjectActive(d(), project);
    } catch (const NukAbort &) {
        aborted = true;
    }
    // A refusal needs both signs, the NukAbort and exactly one message; an active project must
    // give neither.
    QCOMPARE(aborted, refused);
    QCOMPARE(catcher.texts.size(), refused ? 1 : 0);
    // The text may come in Hebrew or in English, so either one is accepted.
    if (refused)
        QVERIFY(catcher.texts.first() == QStringLiteral("פרויקט לא פעיל")
                || catcher.texts.first() == QStringLiteral("inactive project"));
}

void tst_ProjectLookups::expenseInvoice()
{
    ExecSql(d(), QStringLiteral("INSERT INTO Hm (Pr, Spk, Hm, ExpensePr, ExpenseGrp, ExpenseSaif, ExpenseOrderNum) "
                                "VALUES ('P1', 5, 'H''1', 12, 'G', 'S', 'O1')"));
    const TExpenseInvoiceRef found =
        FindExpenseInvoice(d(), 12, QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("O1"), QStringLiteral("H'1"));
    QVERIFY(found.Found);
    QCOMPARE(found.Pr, QStringLiteral("P1"));
    QCOMPARE(found.Spk, 5);
    QCOMPARE(found.Hm, QStringLiteral("H'1"));
    // Changing just the first key value, 12 to 13, must lose the match; Found then tells the
    // caller that there is no invoice.
    QVERIFY(!FindExpenseInvoice(d(), 13, QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("O1"),
                                QStringLiteral("H'1"))
                 .Found);
}

void tst_ProjectLookups::pathWithin_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("within");
    QTest::newRow("empty folder") << "" << "/any/where.pdf" << true;
    QTest::newRow("inside") << "/docs" << "/docs/a.pdf" << true;
    QTest::newRow("case ignored") << "/Docs" << "/docs/a.pdf" << true;
    // The comparison is by leading characters, not by whole folder names: /docs2/a.pdf counts as
    // within /docs. A caller that needs a true folder boundary has to pass the folder with its
    // closing slash.
    QTest::newRow("plain prefix") << "/docs" << "/docs2/a.pdf" << true;
    QTest::newRow("outside") << "/docs" << "/other/a.pdf" << false;
}

void tst_ProjectLookups::pathWithin()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(bool, within);
    QCOMPARE(IsPathWithin(folder, path), within);
}

QTEST_MAIN(tst_ProjectLookups)
#include "tst_ProjectLookups.moc"
