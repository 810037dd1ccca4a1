// The project's recalculation: a framework contract rebuilt, the others
// recalculated, each once and in order; Cancel between contracts leaves the
// rest; a second run while one holds the project's run lock is refused; a
// failure names its contract and stops.
#include "dizidu/subproject/ProjectRecalc.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/RunLock.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

class tst_ProjectRecalc : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QStringList m_calls;

    std::unique_ptr<TProjectRecalc> recalc()
    {
        m_calls.clear();
        auto r = std::make_unique<TProjectRecalc>(*m_dm);
        r->RebuildFramework = [this] { m_calls << QStringLiteral("rebuild ") + CurrentText(m_dm->Tb_Tpr, "Tpr"); };
        r->RecalcContract = [this] { m_calls << QStringLiteral("recalc ") + CurrentText(m_dm->Tb_Tpr, "Tpr"); };
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // P1: a framework contract, a contract with two bills, an empty one;
        // P2's contract is never touched.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','a',1,0),('P2','b',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Misgeret,Teur) VALUES ('P1','F',0,2,1,'f'),"
                                  "('P1','T2',0,2,0,'t'),('P1','T2',1,2,0,'t'),('P1','T2',2,2,0,'t'),"
                                  "('P1','Z',0,2,0,'z'),('P2','X',0,2,0,'x')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T2',1),('P1','T2',2)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void everyContractOnce()
    {
        auto r = recalc();
        QStringList progress;
        r->Progress = [&](int position, int count, const QString &tpr) {
            progress << QStringLiteral("%1/%2 %3").arg(position).arg(count).arg(tpr);
        };
        QCOMPARE(r->Run(), 3);
        QCOMPARE(m_calls, (QStringList{"rebuild F", "recalc T2", "recalc Z"}));
        QCOMPARE(progress, (QStringList{"1/3 F", "2/3 T2", "3/3 Z"}));
    }

    void cancelAfterTheFirst()
    {
        auto r = recalc();
        r->Cancelled = [this] { return !m_calls.isEmpty(); };
        QCOMPARE(r->Run(), 1);
        QCOMPARE(m_calls, QStringList{"rebuild F"});
    }

    void secondRunRefused()
    {
        // Another session (the test's own connection) runs the
        // recalculation of P1: it holds the same key.
        m_db->exec(QStringLiteral("SET search_path TO nuk"));
        m_db->exec(QStringLiteral("SELECT pg_advisory_lock(hashtext(current_schema() || '|' || 'FncRunning|P1||ProjectRecalc'))"));
        auto r = recalc();
        QVERIFY_THROWS_EXCEPTION(NukError, r->Run());
        QVERIFY(m_calls.isEmpty());
        m_db->exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext(current_schema() || '|' || 'FncRunning|P1||ProjectRecalc'))"));
    }

    void failureNamesTheContract()
    {
        auto r = recalc();
        r->RecalcContract = [this] {
            const QString tpr = CurrentText(m_dm->Tb_Tpr, "Tpr");
            m_calls << tpr;
            if (tpr == QLatin1String("T2"))
                throw NukError(QStringLiteral("disk full"));
        };
        try {
            r->Run();
            QFAIL("no failure");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("T2")) && e.message().contains(QStringLiteral("disk full")),
                     qPrintable(e.message()));
        }
        QCOMPARE(m_calls, (QStringList{"rebuild F", "T2"}));
        // The lock went with the failure: a new run goes through.
        QCOMPARE(recalc()->Run(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_ProjectRecalc)
#include "tst_ProjectRecalc.moc"
