// The data module's services on projects and contracts: the project filter
// and its reopening, the coded contract columns as words, the new local
// contractor's code and the contract change.
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Runs the project and contract services of a TDM against a new TestDatabase in each test. init
// creates the database, then the module, and inserts three projects and one contract after
// DataModuleCreate, so a test has to open the datasets it reads. FinishedUi answers for the
// screen: a test sets its finished flag before opening the projects and reads its layouts counter
// afterwards. The interface language and the cached customer number live outside these objects, so
// tests that change them rely on explicit resets.
class FinishedUi : public QuietContractsUi
{
public:
    bool finished = false;
    int layouts = 0;
    bool ShowFinishedProjects() override { return finished; }
    void ApplyContractLayout() override { ++layouts; }
};

} // namespace

class tst_ProjectServices : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the module goes before the interface and the
    // database it was built on; cleanup keeps the same order by hand.
    std::unique_ptr<TestDatabase> m_db;
    FinishedUi m_ui;
    std::unique_ptr<TDM> m_dm;

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The cached number would outlive the database of the previous test, so it is dropped
        // before DataModuleCreate runs.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // P3 is active but has IsMihraz=1, and no row of projectsFollowTheFinishedChoice expects
        // it, even with finished projects shown.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','open',1,0),"
                                  "('P2','finished',0,0),('P3','summary',1,1)"));
        // Sivug starts at 2, so a 1 read back in codedColumnsAsWords can only come from the typed
        // text.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sivug) VALUES ('P1','T1',0,'a',2)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
        m_ui.finished = false;
    }

    void projectsFollowTheFinishedChoice_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("projects");
        QTest::newRow("open only") << false << QString() << QStringList{"P1"};
        QTest::newRow("with finished") << true << QString() << QStringList{"P1", "P2"};
        // The extra condition narrows the choice instead of replacing it: P1 and P2 pass the
        // finished choice and Pr='P2' leaves P2.
        QTest::newRow("extra condition") << true << QStringLiteral("Pr='P2'") << QStringList{"P2"};
    }
    void projectsFollowTheFinishedChoice()
    {
        QFETCH(bool, finished);
        QFETCH(QString, extra);
        QFETCH(QStringList, projects);
        m_ui.finished = finished;
        m_dm->Projects->OpenProjects(extra);
        QStringList seen;
        for (m_dm->Tb_Pr->First(); !m_dm->Tb_Pr->Eof(); m_dm->Tb_Pr->Next())
            seen << m_dm->Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString();
        QCOMPARE(seen, projects);
    }

    void codedColumnsAsWords_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Hebrew word") << true << QStringLiteral("יזם") << 1 << QStringLiteral("יזם");
        // Words are matched in the interface language: under Hebrew the English word is not
        // recognised and the code reads 2, not 1.
        QTest::newRow("English word in Hebrew") << true << QStringLiteral("Initiator") << 2
                                                << QStringLiteral("שינויים");
        QTest::newRow("English word") << false << QStringLiteral("Initiator") << 1 << QStringLiteral("Initiator");
        QTest::newRow("unknown text") << false << QStringLiteral("other") << 2 << QStringLiteral("Modifications");
    }
    void codedColumnsAsWords()
    {
        QFETCH(bool, hebrew);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        HebrewInterface = hebrew;
        m_dm->Projects->OpenProjects();
        m_dm->Tb_Tpr->Open();
        TField &sivug = m_dm->Tb_Tpr->FieldByName(QStringLiteral("Sivug"));
        m_dm->Tb_Tpr->Edit();
        // SetText takes the path of typed text, so the code and the word shown back are both
        // checked on the unsaved edit, which Cancel then drops.
        sivug.SetText(typed);
        QCOMPARE(sivug.AsInteger(), qint64(stored));
        QCOMPARE(sivug.DisplayText(), shown);
        m_dm->Tb_Tpr->Cancel();
    }

    void newLocalContractorCode_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("code");
        QTest::newRow("lowest -1005") << QStringLiteral("-1005,-1001,12") << -1006;
        // The new code is one below the lowest existing code but starts at -1000: -1005 gives
        // -1006, while -5 gives -1000 and not -6.
        QTest::newRow("none below -999") << QStringLiteral("-5,7") << -1000;
    }
    void newLocalContractorCode()
    {
        QFETCH(QString, existing);
        QFETCH(int, code);
        for (const QString &spk : existing.split(QLatin1Char(',')))
            m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (%1,'s')").arg(spk));
        m_dm->Tb_Kablanim->Open();
        // The code has to be there right after Insert, before anything is posted.
        m_dm->Tb_Kablanim->Insert();
        QCOMPARE(m_dm->Tb_Kablanim->FieldByName(QStringLiteral("Spk")).AsInteger(), qint64(code));
        m_dm->Tb_Kablanim->Cancel();
    }

    // Customers 1000 and 1070 rebuild the project's resource budget with its
    // space tables: without the budget part that is refused, naming it;
    // other customers open the tables alone.
    void spaceTablesAndResourceBudget_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("other customer") << 1200 << QString();
        QTest::newRow("customer 1000") << 1000
                                       << QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא תקציב המשאבים של "
                                                         "חלק התקציב.");
    }
    void spaceTablesAndResourceBudget()
    {
        QFETCH(int, customer);
        QFETCH(QString, shown);
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        m_dm->Projects->OpenProjects();
        QString refusal;
        try {
            m_dm->Projects->OpenProjectSpaceTables();
        } catch (const NukError &e) {
            refusal = TranslateErrorText(e.message());
        }
        // Reset before the checks, because a failing QCOMPARE returns at once and would leave this
        // customer's number cached.
        ResetCustomerNumberCache();
        QCOMPARE(refusal, shown);
        // The space tables must be open in both cases, also when the budget part was refused.
        QVERIFY(m_dm->Tb_Sp->Active());
    }

    void contractChangeRunsTheLayout()
    {
        m_dm->Projects->OpenProjects();
        m_dm->Tb_Tpr->Open();
        m_dm->Tb_KK->SQL.Clear();
        m_dm->Projects->AfterContractChange();
        // One m_ui serves all tests and cleanup does not reset layouts, so 1 also means that no
        // earlier test ran the layout.
        QCOMPARE(m_ui.layouts, 1);
        QVERIFY(m_dm->BprazStale);
        QVERIFY(!m_dm->Tb_KK->Active());
    }
};

QTEST_MAIN(tst_ProjectServices)
#include "tst_ProjectServices.moc"
