// The export of a project's contracts to the older cost-control system,
// against a stand-in data source: psqlODBC under unixODBC over a database of
// the test server that holds the staging table, with an evaluator that
// records each call and the staged rows it would consume. Also the texts
// and codes in the older system's forms.
#include "dizidu/contracts/OldSystemLink.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/NukLib.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/db/LocalServer.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

struct TCall
{
    QString text;
    QStringList rows; // "Num|Str" of the job's staged rows at the call
};

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

class tst_DMExport : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_odbc;
    std::unique_ptr<TestDatabase> m_db, m_peer;
    struct TExportUi : ScriptedContractsUi
    {
        QStringList progress;
        void ShowExportProgress(const QString &text) override { progress << text; }
    } m_ui;
    std::unique_ptr<TDM> m_dm;
    std::vector<TCall> m_calls;
    QString m_failOn;

    // The calls of a contract: from its $$INITHOZ2 up to the next one.
    std::vector<TCall> contractCalls(const QString &key) const
    {
        std::vector<TCall> out;
        bool in = false;
        for (const TCall &c : m_calls) {
            if (c.text.startsWith(QLatin1String("$$INITHOZ2^CACHE15(")))
                in = c.text.startsWith(QStringLiteral("$$INITHOZ2^CACHE15(\"") + key + QLatin1Char('"'));
            if (in)
                out.push_back(c);
        }
        return out;
    }
    static QStringList names(const std::vector<TCall> &calls)
    {
        QStringList out;
        for (const TCall &c : calls)
            out << c.text.section(QLatin1Char('('), 0, 0);
        return out;
    }
    static const TCall *find(const std::vector<TCall> &calls, const QString &prefix, int nth = 0)
    {
        for (const TCall &c : calls)
            if (c.text.startsWith(prefix) && nth-- == 0)
                return &c;
        return nullptr;
    }
    int stagedLeft()
    {
        return m_peer->value(QStringLiteral("SELECT COUNT(*) FROM public.TMPROWSxxJxNUM WHERE J=77")).toInt();
    }
    void exportProject()
    {
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        // The window shows the second contract (where there is one).
        m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0306"));
        m_dm->OldSystem->ExportContractsToOldSystem(QStringLiteral("12"));
    }
    // An export that must succeed: a refusal fails the test with its text.
    void exportProjectOk()
    {
        try {
            exportProject();
        } catch (const NukAbort &) {
            QFAIL(qPrintable(m_ui.messages.join(QLatin1Char('\n')) + m_ui.errors.join(QLatin1Char('\n'))));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/etc/odbcinst.ini")))
            QSKIP("unixODBC's driver list is missing");
        QVERIFY(QFile::copy(QStringLiteral("/etc/odbcinst.ini"), m_odbc.filePath(QStringLiteral("odbcinst.ini"))));
        QVERIFY(writeFile(m_odbc.filePath(QStringLiteral("odbc.ini")), QByteArray()));
        qputenv("ODBCSYSINI", QFile::encodeName(m_odbc.path()));
        qputenv("ODBCINI", QFile::encodeName(m_odbc.filePath(QStringLiteral("user-odbc.ini"))));
        // One stand-in for the whole run: the driver manager reads its files
        // once.
        m_peer = std::make_unique<TestDatabase>();
        m_peer->exec(QStringLiteral("CREATE TABLE public.TMPROWSxxJxNUM (Num integer, J bigint, Str text)"));
        QVERIFY(writeFile(m_odbc.filePath(QStringLiteral("user-odbc.ini")),
                          QStringLiteral("[OldNuk]\nDriver = PostgreSQL Unicode\nServername = %1\nPort = %2\n"
                                         "Database = %3\nUsername = %4\n")
                              .arg(m_peer->server().socketDir)
                              .arg(m_peer->server().port)
                              .arg(m_peer->name(), LocalServer::superUser())
                              .toUtf8()));
    }
    void cleanupTestCase() { m_peer.reset(); }

    void init()
    {
        HebrewInterface = true;
        m_ui = TExportUi();
        m_calls.clear();
        m_failOn.clear();
        m_peer->exec(QStringLiteral("DELETE FROM public.TMPROWSxxJxNUM;"
                                    // Another job's row, which no step of a run may touch.
                                    "INSERT INTO public.TMPROWSxxJxNUM VALUES (0, 5, 'other job')"));
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        TOldSystemLink::SetOldSystemPassword(QStringLiteral("s3cret!"));
        TOldSystemLink::OldSystemEvaluator = [this](QSqlDatabase &db, const QString &call) {
            if (!db.isOpen())
                throw NukError(QStringLiteral("not connected"));
            TCall c{call, {}};
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT Num, Str FROM TMPROWSxxJxNUM WHERE J=77 ORDER BY Num")))
                throw NukError(q.lastError().text());
            while (q.next())
                c.rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
            m_calls.push_back(c);
            if (!m_failOn.isEmpty() && call.startsWith(m_failOn))
                throw NukError(QStringLiteral("<ERROR> refused"));
            return call.startsWith(QLatin1String("$$DOLLARJ")) ? QStringLiteral("77") : QStringLiteral("1");
        };
        m_db->exec(QStringLiteral("UPDATE dbkbl.Setup SET NukDataBaseName='NUK', NukPreTableName=NULL, "
                                  "NukOdbcDsn='OldNuk', NukUserName='%1'")
                       .arg(LocalServer::superUser()));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','p',1,0)"));
        // 0305: no key of its own, not linked, no signing date, descriptions
        // sent; 0306: key A17, linked (index 5 is 7 over there), factor 2.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_KblName,Mash,IsSp,Hoz_Hit,Hoz_Mdd,Hoz_MddValBasis,"
            "Hoz_MddTarBasis,Hoz_TarHatima,Hoz_Eikavon,Hoz_Mik,Hoz_HitShlilit,Adish,TprNuk,MoveTeurSaToNuk,"
            "ExportToNukAlutFac) VALUES "
            "('12','0305',0,'בניין_א \"גדול\"',2,1,'קבלן_1 \"טוב\"','M1',0,0,NULL,NULL,NULL,NULL,5,10,1,1,NULL,1,NULL),"
            "('12','0306',0,'b',1,1,'k','M2',0,1,5,104.5,'2025-01-15',NULL,0,0,1,0,'A17',0,2)"));
        m_db->exec(QStringLiteral("INSERT INTO companydb.Mdd (DbKblMdd,DbNukMdd) VALUES (5,7)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,KamM,KamM_IsSofi,Prc,Mash,MashFac,Sug,DoHit,DoHaf) VALUES "
            "('12','0305',0,'1203','קיר_בטון \"30\": שלב 2','מ\"ר',10,12,1,100,'R1',0.5,1,0,1),"
            "('12','0305',0,'1204',E'a\\tb',NULL,2,NULL,0,7.5,'R2',1,2,1,0),"
            "('12','0306',0,'1203','x',NULL,3,NULL,0,10,'R3',1,3,0,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash,TarBasis) VALUES "
                                  "('12','0306',0,1,1000,'2025-02-15',NULL),('12','0306',0,2,250,NULL,'2025-03-15'),"
                                  "('12','0306',0,3,40,NULL,NULL)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,WorkMon,TotMiztaber,Nuk_BtzBasis,Nuk_Hit) VALUES "
            "('12','0306',1,1,'2025-04-15',100,90,5),('12','0306',2,1,'2025-05-15',300,250,7),"
            "('12','0306',3,0,'2025-06-15',999,999,999)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,Mik,Eikavon) VALUES "
                                  "('12','0306',1,5,1,3,4),('12','0306',1,5,2,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,TotTashVal,Tot,Hit,KamBtz) VALUES "
                                  "('12','0306',1,'R3',10,20,1,2),('12','0306',2,'R3',15,50,3,5),"
                                  "('12','0306',2,'R4',1,2,0,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                  "('12','0306',1,'1203',1.5,0.25)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Kam,Prc,Sug) VALUES ('12','0306',1,'1203',3,10,3)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES "
                                  "('12','0306','1203','R3',2,12.5)"));
    }
    void cleanup()
    {
        TOldSystemLink::OldSystemEvaluator = nullptr;
        m_dm.reset();
        m_db.reset();
    }

    // The calls and rows of a whole run: keys, the 17 arguments, every
    // phase's rows, the currency factor where it belongs, the job's rows gone
    // at the end and other jobs' rows untouched.
    void exportsProject()
    {
        exportProjectOk();
        QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join(QLatin1Char('\n'))));
        QVERIFY2(m_ui.errors.isEmpty(), qPrintable(m_ui.errors.join(QLatin1Char('\n'))));
        QCOMPARE(m_calls.front().text, QStringLiteral("$$DOLLARJ^CACHE1()"));
        const QStringList order{QStringLiteral("$$INITHOZ2^CACHE15"), QStringLiteral("$$INITBHH^CACHE15"),
                                QStringLiteral("$$SETMIK^CACHE15"),   QStringLiteral("$$SETHOZ2^CACHE15"),
                                QStringLiteral("$$SETHOZ3^CACHE15"),  QStringLiteral("$$SETBHH3^CACHE15"),
                                QStringLiteral("$$SETHH^CACHE15"),    QStringLiteral("$$SETMASH^CACHE16"),
                                QStringLiteral("$$INITBP^CACHE15"),   QStringLiteral("$$SETBP2^CACHE15")};

        // 0305: key from project and code; unlinked: NULL index and base
        // value, this month as base, "0" negative indexation; own advance 0.
        const auto a = contractCalls(QStringLiteral("%12/0305"));
        QCOMPARE(names(a), order);
        const QString month = DateToMonthText(QDate::currentDate());
        QCOMPARE(a[0].text, QStringLiteral("$$INITHOZ2^CACHE15(\"%12/0305\",\"lecb ` oiipa\",\"M1\",\"0\",\"0\","
                                           "\"aeh 1_olaw\",\"0\",\"\",\"") + month
                                + QStringLiteral("\",\"\",\"5\",\"10\",\"0\",\"2\",\"k\",\"0\",\"1000\")"));
        QCOMPARE(a[1].text, QStringLiteral("$$INITBHH^CACHE15(\"%12/0305\")"));
        QCOMPARE(a[2].rows, QStringList());
        // Item rows: description only here, as 7-bit text with underscores
        // and control characters as spaces and quotes doubled; factor null.
        QCOMPARE(a[3].rows, (QStringList{
                                QStringLiteral("0|%12/0305\t%0\t%0312\t10\t12\t100\tR1\t0.5\t0\t2 aly :\"\"30\"\" oeha xiw\t"
                                               "מ\"ר\t0"),
                                QStringLiteral("1|%12/0305\t%0\t%0412\t2\t0\t7.5\tR2\t1\t1\tB A\t\t1")}));
        QCOMPARE(a[4].text, QStringLiteral("$$SETHOZ3^CACHE15(\"%12/0305\")"));
        QCOMPARE(a[8].text, QStringLiteral("$$INITBP^CACHE15(\"%0305\")"));

        // 0306: its own key everywhere but the cost analysis.
        const auto b = contractCalls(QStringLiteral("%A17"));
        QCOMPARE(names(b), order);
        QCOMPARE(b[0].text, QStringLiteral("$$INITHOZ2^CACHE15(\"%A17\",\"B\",\"M2\",\"0\",\"1\",\"K\",\"0\",\"7\","
                                           "\"01.25\",\"104.5\",\"0\",\"0\",\"40\",\"1\",\"l\",\"1\",\"30\")"));
        // Advances: payment month, else base month, else the contract's.
        QCOMPARE(b[2].rows, (QStringList{QStringLiteral("0|%A17\t1\t1000\t02.25"), QStringLiteral("1|%A17\t2\t250\t03.25"),
                                         QStringLiteral("2|%A17\t3\t40\t01.25")}));
        // The factor doubles prices and bill amounts, nothing else.
        QCOMPARE(b[3].rows, QStringList{QStringLiteral("0|%A17\t%0\t%0312\t3\t0\t20\tR3\t1\t2\t\t\t1")});
        QCOMPARE(b[5].rows, QStringList{QStringLiteral("0|%A17\t%-999\t%0312\t1.5\t1\t0.25")});
        QCOMPARE(b[6].rows, (QStringList{QStringLiteral("0|%A17\t1\t200\t180\t10\t04.25\t4\t5"),
                                         QStringLiteral("1|%A17\t2\t600\t500\t14\t05.25\t0\t0")}));
        // Each bill's change from the bill before, by resource and month.
        QCOMPARE(b[7].rows, (QStringList{QStringLiteral("0|%A17\t%R3\t2504\t10\t21\t2"),
                                         QStringLiteral("1|%A17\t%R3\t2505\t5\t32\t3"),
                                         QStringLiteral("2|%A17\t%R4\t2505\t1\t2\t1")}));
        QCOMPARE(b[8].text, QStringLiteral("$$INITBP^CACHE15(\"%0306\")"));
        QCOMPARE(b[9].rows, QStringList{QStringLiteral("0|%A17\t%0312\tR3\t2\t12.5")});

        QCOMPARE(stagedLeft(), 0);
        QCOMPARE(m_peer->value(QStringLiteral("SELECT COUNT(*) FROM public.TMPROWSxxJxNUM WHERE J=5")).toInt(), 1);
        // The window's contract is where it was.
        QCOMPARE(m_dm->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0306"));
    }

    // Batches: the phase's call after every 500 rows (50 for the cost
    // analysis) and once after the last, also when that batch is empty.
    void batches_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<int>>("itemBatches");
        QTest::addColumn<QList<int>>("costBatches");
        QTest::newRow("none") << 0 << QList<int>{0} << QList<int>{0};
        QTest::newRow("one") << 1 << QList<int>{1} << QList<int>{1};
        QTest::newRow("50") << 50 << QList<int>{50} << QList<int>{50, 0};
        QTest::newRow("500") << 500 << QList<int>{500, 0} << QList<int>{50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 0};
        QTest::newRow("501") << 501 << QList<int>{500, 1}
                             << QList<int>{50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 1};
    }
    void batches()
    {
        QFETCH(int, items);
        QFETCH(QList<int>, itemBatches);
        QFETCH(QList<int>, costBatches);
        m_db->exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Tpr='0306'; DELETE FROM nuk.ctKK"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Kam,Prc,Sug) SELECT '12','0305',0,"
                                  "CAST(1000+g AS varchar),1,1,1 FROM generate_series(1,%1) g")
                       .arg(items));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) SELECT '12','0305',"
                                  "CAST(1000+g AS varchar),'R',1,1 FROM generate_series(1,%1) g")
                       .arg(items));
        exportProjectOk();
        const auto sizes = [this](const QString &name) {
            QList<int> out;
            for (const TCall &c : m_calls)
                if (c.text == name)
                    out << int(c.rows.size());
            return out;
        };
        QCOMPARE(sizes(QStringLiteral("$$SETHOZ2^CACHE15()")), itemBatches);
        QCOMPARE(sizes(QStringLiteral("$$SETBP2^CACHE15()")), costBatches);
        // Phases without rows still call once.
        QCOMPARE(sizes(QStringLiteral("$$SETMIK^CACHE15()")), QList<int>{0});
        QCOMPARE(sizes(QStringLiteral("$$SETHH^CACHE15()")), QList<int>{0});
        // Row numbers go on across batches.
        if (items == 501)
            QVERIFY(find(m_calls, QStringLiteral("$$SETHOZ2"), 1)->rows.first().startsWith(QLatin1String("500|")));
        // Progress every 20 rows of a phase.
        QCOMPARE(m_ui.progress.count(QStringLiteral("סעיף חוזה ") + QString::number(items / 20 * 20)), items >= 20 ? 2 : 0);
        QCOMPARE(m_ui.messages, QStringList());
        QCOMPARE(stagedLeft(), 0);
    }

    void customer1000HasNoCostAnalysis()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        ResetCustomerNumberCache();
        exportProjectOk();
        QVERIFY(!find(m_calls, QStringLiteral("$$INITBP")));
        QVERIFY(!find(m_calls, QStringLiteral("$$SETBP2")));
        QVERIFY(find(m_calls, QStringLiteral("$$SETMASH")));
    }

    // A refused call stops the run with the contract's calls; the rows of
    // its job are removed all the same.
    void refusedCall()
    {
        m_failOn = QStringLiteral("$$SETHH");
        QVERIFY_THROWS_EXCEPTION(NukAbort, exportProject());
        QCOMPARE(m_ui.messages.size(), 1);
        const QString &m = m_ui.messages.first();
        QVERIFY2(m.startsWith(QLatin1String("Failed Running ,$$INITHOZ2^CACHE15(\"%12/0305\"")), qPrintable(m));
        QVERIFY2(m.endsWith(QLatin1String(",$$SETBHH3^CACHE15(),$$SETHH^CACHE15()")), qPrintable(m));
        // The bills' rows were staged when the call failed.
        QVERIFY(!find(m_calls, QStringLiteral("$$SETMASH")));
        QCOMPARE(stagedLeft(), 0);
        QCOMPARE(m_dm->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0306"));
    }

    // A login the data source refuses: the window lists the login without
    // its password, and the first call fails.
    void refusedLogin()
    {
        m_db->exec(QStringLiteral("UPDATE dbkbl.Setup SET NukOdbcDsn='Nowhere'"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, exportProject());
        QCOMPARE(m_ui.errors.size(), 1);
        const QString &e = m_ui.errors.first();
        QVERIFY2(e.contains(QLatin1String("ODBC DSN=Nowhere")) && e.contains(QStringLiteral("USER NAME=") + LocalServer::superUser())
                     && e.contains(QLatin1String("DATABASE NAME=NUK")),
                 qPrintable(e));
        QVERIFY2(!e.contains(QLatin1String("s3cret")) && !e.contains(QLatin1String("PASSWORD")), qPrintable(e));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("Failed Running ,$$DOLLARJ^CACHE1()")});
    }

    // An unlinked contract with a signing date: that month is the base, also
    // of an advance without dates; index and base value stay empty (NULL
    // over there), negative indexation "0".
    void unlinkedBaseIsSigningMonth()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_TarHatima='2024-07-10' WHERE Tpr='0305'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash,TarBasis) VALUES "
                                  "('12','0305',0,1,70,NULL,NULL)"));
        exportProjectOk();
        const auto a = contractCalls(QStringLiteral("%12/0305"));
        QVERIFY(a.size() > 2);
        QVERIFY2(a[0].text.contains(QLatin1String(",\"0\",\"\",\"07.24\",\"\",\"5\",\"10\",\"70\",\"2\",\"k\",\"0\",")),
                 qPrintable(a[0].text));
        QCOMPARE(a[2].rows, QStringList{QStringLiteral("0|%12/0305\t1\t70\t07.24")});
    }

    // A batch of rows of unequal lengths, a long description and Hebrew
    // text among them, arrives row for row as staged.
    void longRows()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Teur=repeat('א',200) WHERE Tpr='0305' AND Sa='1203'"));
        exportProjectOk();
        const auto a = contractCalls(QStringLiteral("%12/0305"));
        QVERIFY(a.size() > 3);
        QCOMPARE(a[3].rows, (QStringList{
                                QStringLiteral("0|%12/0305\t%0\t%0312\t10\t12\t100\tR1\t0.5\t0\t") + QString(150, QLatin1Char('`'))
                                    + QStringLiteral("\tמ\"ר\t0"),
                                QStringLiteral("1|%12/0305\t%0\t%0412\t2\t0\t7.5\tR2\t1\t1\tB A\t\t1")}));
    }

    // Staged rows the older system refuses stop the run as an error, not
    // as a success, and leave no row of the job behind.
    void refusedRows()
    {
        m_peer->exec(QStringLiteral("ALTER TABLE public.TMPROWSxxJxNUM ADD CONSTRAINT short_rows CHECK (length(Str) < 40)"));
        const auto restore = qScopeGuard(
            [this] { m_peer->exec(QStringLiteral("ALTER TABLE public.TMPROWSxxJxNUM DROP CONSTRAINT short_rows")); });
        QVERIFY_THROWS_EXCEPTION(NukError, exportProject());
        QVERIFY(!find(m_calls, QStringLiteral("$$SETHOZ2")));
        QCOMPARE(stagedLeft(), 0);
    }

    // The deletions told to the older system.
    void deletions()
    {
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0306")));
        m_dm->OldSystem->DeleteBillInOldSystem(4);
        m_dm->OldSystem->DeleteContractInOldSystem(QStringLiteral("12"), QStringLiteral("0306"));
        QCOMPARE(m_calls.size(), size_t(2));
        QCOMPARE(m_calls[0].text, QStringLiteral("$$DELHH^CACHE15(\"%A17\",4)"));
        QCOMPARE(m_calls[1].text, QStringLiteral("$$DELTPR^CACHE18(\"%12/0306\")"));
        m_failOn = QStringLiteral("$$DELHH");
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->OldSystem->DeleteBillInOldSystem(4));
    }

    // Texts and codes in the older system's forms: Windows Hebrew to DOS
    // visual to 7-bit, descriptions and names, staged rows and call
    // arguments.
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("description");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("argument");
        // alef..tav, the final letters among them, are 0x60..0x7A.
        QTest::newRow("alphabet") << QStringLiteral("אבגדהוזחטיךכלםמןנסעףפץצקרשת") << false
                                  << QStringLiteral("zyxwvutsrqponmlkjihgfedcba`")
                                  << QStringLiteral("zyxwvutsrqponmlkjihgfedcba`");
        QTest::newRow("final letters") << QStringLiteral("ךםןףץ") << false << QStringLiteral("usomj")
                                       << QStringLiteral("usomj");
        QTest::newRow("word") << QStringLiteral("שלום") << false << QStringLiteral("mely") << QStringLiteral("mely");
        QTest::newRow("latin upper-cased") << QStringLiteral("abc Z") << false << QStringLiteral("ABC Z")
                                           << QStringLiteral("ABC Z");
        QTest::newRow("digits after hebrew") << QStringLiteral("חוזה 12") << false << QStringLiteral("12 dfeg")
                                             << QStringLiteral("12 dfeg");
        QTest::newRow("number amid hebrew") << QStringLiteral("קומה 3 דירה 12") << false
                                            << QStringLiteral("12 dxic 3 dnew") << QStringLiteral("12 dxic 3 dnew");
        // Runs of a right-to-left line: the last first.
        QTest::newRow("punctuation") << QStringLiteral("1+2=3, 50%") << false << QStringLiteral("50% ,3=1+2")
                                     << QStringLiteral("50% ,3=1+2");
        QTest::newRow("name keeps underscores") << QStringLiteral("a_b") << false << QStringLiteral("A_B")
                                                << QStringLiteral("A_B");
        QTest::newRow("description underscores") << QStringLiteral("a_b") << true << QStringLiteral("A B")
                                                  << QStringLiteral("A B");
        QTest::newRow("quotes: doubled in rows, gone from calls")
            << QStringLiteral("x\"y") << false << QStringLiteral("X\"\"Y") << QStringLiteral("XY");
        QTest::newRow("colon kept") << QStringLiteral("a:b") << true << QStringLiteral("A:B") << QStringLiteral("A:B");
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc") << true << QStringLiteral("C B A")
                                            << QStringLiteral("C B A");
        QTest::newRow("control characters in a name") << QStringLiteral("a\tb") << false << QStringLiteral("B\tA")
                                                      << QStringLiteral("BA");
        QTest::newRow("outside 862 in a description") << QStringLiteral("a€b") << true << QStringLiteral("A?B")
                                                      << QStringLiteral("A?B");
        QTest::newRow("empty") << QString() << true << QString() << QString();
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, description);
        QFETCH(QString, row);
        QFETCH(QString, argument);
        QCOMPARE(OldSystemText(text, description), row);
        QCOMPARE(OldSystemCallArgument(text, description), argument);
    }

    void codes()
    {
        QCOMPARE(OldSystemItemCode(QStringLiteral("1203")), QStringLiteral("0312"));
        QCOMPARE(OldSystemItemCode(QStringLiteral("010203")), QStringLiteral("020301"));
        QCOMPARE(OldSystemItemCode(QStringLiteral("12")), QStringLiteral("12"));
        QCOMPARE(OldSystemKey(QStringLiteral("12"), QStringLiteral("0305"), QString()), QStringLiteral("12/0305"));
        QCOMPARE(OldSystemKey(QStringLiteral("12"), QStringLiteral("0305"), QStringLiteral("A17")), QStringLiteral("A17"));
        // Codes go as stored (no code page, no upper case), only what would
        // end their argument taken out.
        QCOMPARE(OldSystemCallCode(QStringLiteral("a17\"),\"x")), QStringLiteral("a17),x"));
        QCOMPARE(OldSystemNumber(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(OldSystemNumber(1234567.5), QStringLiteral("1234567.5"));
    }
};

QTEST_GUILESS_MAIN(tst_DMExport)
#include "tst_DMExport.moc"
