// The projects of the data module on a real database: the filter every
// project list applies (the user bound, never written into the text), the
// code guard of a stored project, the delete question, the "all" lists and
// the project lookups.
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Unlike a fixture made once, init and cleanup run around each test and each data row. The tests
// may therefore delete and add projects without disturbing one another.
class tst_DMProjects : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Walks Tb_Pr in its own order, so a comparison checks the order as well as the visible rows.
    // The table must be open, and it is left at its end.
    QStringList projects()
    {
        QStringList seen;
        for (m_dm->Tb_Pr->First(); !m_dm->Tb_Pr->Eof(); m_dm->Tb_Pr->Next())
            seen << m_dm->Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString();
        return seen;
    }

private Q_SLOTS:
    void init()
    {
        // A global of the process. It is set before the data module exists, and the delete test
        // relies on it for the Hebrew question.
        HebrewInterface = true;
        // Drops the answers and questions of the previous test. No data module refers to the
        // window at this point, because cleanup has released it.
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // Each project differs in one respect: P2 is finished, P3 is a tender, and P4 is open but
        // linked to another user.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,UniformItems,City) VALUES "
                                  "('P1','open',1,0,1,NULL),('P2','finished',0,0,0,'Haifa'),('P3','tender',1,1,0,NULL),"
                                  "('P4','other',1,0,0,NULL)"));
        // The doubled apostrophe is SQL's way to write one, so the stored name is o'hara.
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('o''hara','P1'),('o''hara','P2'),"
                                  "('dana','P4')"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        // The English row of the "all" lists leaves the global switched off.
        HebrewInterface = true;
    }

    // P3 is missing from each expected list, since IsMihraz=0 heads every filter. P4 appears only
    // when all projects are shown, as it is linked to dana.
    void filterBindsTheUser_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("all projects, finished shown") << true << true << "o'hara" << "IsMihraz=0"
                                                      << QStringList{"P1", "P2", "P4"};
        QTest::newRow("all open projects") << true << false << "o'hara" << "IsMihraz=0 AND Active=1"
                                           << QStringList{"P1", "P4"};
        // The expected text holds the parameter's name and not the user, so it is the same for any
        // user.
        const QString own = QStringLiteral(" AND Pr IN (SELECT b.Pr FROM Pr b INNER JOIN dbkbl.UsersPr a ON "
                                           "(a.Pr=b.Pr) WHERE a.UserName=:PrFilterUser)");
        QTest::newRow("own projects of a name with an apostrophe")
            << false << true << "o'hara" << QString(QStringLiteral("IsMihraz=0") + own) << QStringList{"P1", "P2"};
        QTest::newRow("own open projects") << false << false << "o'hara"
                                           << QString(QStringLiteral("IsMihraz=0 AND Active=1") + own) << QStringList{"P1"};
        // Written into the text, this name would turn the condition into one that is true for
        // every row. As a bound value it is only a user name without projects.
        QTest::newRow("a name that is SQL sees nothing")
            << false << true << "x' OR '1'='1" << QString(QStringLiteral("IsMihraz=0") + own) << QStringList{};
    }
    void filterBindsTheUser()
    {
        QFETCH(bool, all);
        QFETCH(bool, finished);
        QFETCH(QString, user);
        QFETCH(QString, filter);
        QFETCH(QStringList, seen);
        // The window's answers must be in place first, because the filter is composed from them at
        // the call.
        m_ui.allProjects = all;
        m_ui.finished = finished;
        m_ui.user = user;
        QCOMPARE(m_dm->Projects->ProjectFilter(), filter);
        m_dm->Projects->OpenProjects();
        QCOMPARE(projects(), seen);
    }

    void storedProjectKeepsItsCode()
    {
        m_dm->Projects->OpenProjects();
        // The same field object is kept through the whole test; its ReadOnly flag follows the
        // state of the table.
        TField &pr = m_dm->Tb_Pr->FieldByName(QStringLiteral("Pr"));
        m_dm->Tb_Pr->Edit();
        QVERIFY(pr.ReadOnly);
        m_dm->Tb_Pr->Cancel();
        m_dm->Tb_Pr->Insert();
        QVERIFY(!pr.ReadOnly);
        pr.SetAsString(QStringLiteral("P9"));
        m_dm->Tb_Pr->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("new"));
        // Nothing has set Active in this test, so the value is the default given to a new project.
        QVERIFY(m_dm->Tb_Pr->FieldByName(QStringLiteral("Active")).AsBoolean());
        m_dm->Tb_Pr->Post();
        // After the post P9 is a stored project like the others, and its code is locked again.
        m_dm->Tb_Pr->Edit();
        QVERIFY(pr.ReadOnly);
        m_dm->Tb_Pr->Cancel();
    }

    void deleteAsksFirst()
    {
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P4")));
        // Scripts a single "no". The second delete below has no answer of its own and relies on
        // the window agreeing once the list is used up.
        m_ui.answers = {false};
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Pr->Delete());
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם ברצונך למחוק את הפרויקט?")});
        // Counted in the database itself, so a row that only vanished from the data set would not
        // pass for a deletion.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Pr WHERE Pr='P4'")).toInt(), 1);
        m_dm->Tb_Pr->Delete();
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Pr WHERE Pr='P4'")).toInt(), 0);
    }

    void allRowHeadsTheLists_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("all");
        QTest::newRow("Hebrew") << true << QStringLiteral("<כולם>");
        QTest::newRow("English") << false << QStringLiteral("<All>");
    }
    void allRowHeadsTheLists()
    {
        QFETCH(bool, hebrew);
        QFETCH(QString, all);
        // Init has already created the data module in Hebrew, so the English row passes only if
        // the text is chosen after that.
        HebrewInterface = hebrew;
        m_db->exec(QStringLiteral("INSERT INTO nuk.Havarot (Hevra,Name) VALUES (2,'b'),(1,'a')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mehozot (Mahoz,Teur) VALUES (5,'north')"));
        // No project group is inserted in this test; the "all" row must head that list as well.
        for (auto [list, code, text] : {std::tuple{m_dm->Tb_HavarotAll, "Hevra", "Name"},
                                        std::tuple{m_dm->Tb_MehozotAll, "Mahoz", "Teur"},
                                        std::tuple{m_dm->Tb_PrGrpsAll, "Grp", "Teur"}}) {
            list->Open();
            list->First();
            // A Null code is what distinguishes the "all" row from a real entry.
            QVERIFY(list->FieldByName(QLatin1String(code)).IsNull());
            QCOMPARE(list->FieldByName(QLatin1String(text)).AsString(), all);
            list->Close();
        }
        m_dm->Tb_HavarotAll->Open();
        // Open leaves the list on the "all" row, so one step leads to the first company, which is
        // 1 although 2 was inserted before it.
        m_dm->Tb_HavarotAll->Next();
        QCOMPARE(m_dm->Tb_HavarotAll->FieldByName(QStringLiteral("Hevra")).AsInteger(), 1);
    }

    void lookups()
    {
        QCOMPARE(m_dm->GetPrTeur(QStringLiteral("P2")), QStringLiteral("finished"));
        QCOMPARE(m_dm->GetPrTeur(QStringLiteral("none")), QString());
        // The column is found whatever the case of its name: city reads City.
        QCOMPARE(m_dm->GetPrColumn(QStringLiteral("P2"), QStringLiteral("city")), QStringLiteral("Haifa"));
        // A Null column and an unknown project both give an empty text, so a caller cannot tell
        // them apart by the result.
        QCOMPARE(m_dm->GetPrColumn(QStringLiteral("P1"), QStringLiteral("City")), QString());
        QCOMPARE(m_dm->GetPrColumn(QStringLiteral("none"), QStringLiteral("Teur")), QString());
        QVERIFY(m_dm->Projects->ProjectHasUniformItems(QStringLiteral("P1")));
        QVERIFY(!m_dm->Projects->ProjectHasUniformItems(QStringLiteral("P2")));
        QVERIFY(!m_dm->Projects->ProjectHasUniformItems(QStringLiteral("none")));
    }

    // The column name comes from callers: anything but a column of Pr is
    // refused before it reaches a statement.
    void columnNameIsNotSql_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("statement") << QStringLiteral("Teur FROM Pr; DELETE FROM Pr; --");
        QTest::newRow("expression") << QStringLiteral("(SELECT Pass FROM dbkbl.Users LIMIT 1)");
        // A well-formed name is refused too, so the check is against the columns that exist and
        // not just against unusual characters.
        QTest::newRow("unknown") << QStringLiteral("NoSuchColumn");
    }
    void columnNameIsNotSql()
    {
        QFETCH(QString, column);
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->GetPrColumn(QStringLiteral("P1"), column));
        // All four projects from init are still there, so no part of the column text was run as a
        // statement.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Pr")).toInt(), 4);
    }
};

QTEST_MAIN(tst_DMProjects)
#include "tst_DMProjects.moc"
