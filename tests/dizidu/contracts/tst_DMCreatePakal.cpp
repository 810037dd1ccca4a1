// A contract's structure built from its item codes: buildings named by
// their code, standard chapters and sub-chapters only, nothing twice, no
// chapter level no chapters, and all three levels or none.
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <memory>

// Runs the creation of a contract's buildings, chapters and sub-chapters, and the start-up seeding
// of the standard lists, against a PostgreSQL test database. Qt Test calls init() before and
// cleanup() after each data row, so every row starts with a new database object and data module
// and a small known standard list. A test inserts a contract and its item codes, opens the project
// and contract tables, calls CreatePakalForContract(), and compares what the tables then hold,
// flattened to text by rows(). The call takes no arguments, so the contract it works on comes from
// the state of the data module, which is why the tables are opened first.
class tst_DMCreatePakal : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    // Built with m_ui, so it is declared after it: members are destroyed in reverse order and the
    // data module goes first.
    std::unique_ptr<TDM> m_dm;

    // P1/T1: codes of building 2, chapter 2, sub-chapter 2, item 3.
    void open(bool withPrk, const QStringList &codes)
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // The lengths 2, 2, 2 and 3 cut a nine-character code into its levels: 010201001 is
        // building 01, chapter 02, sub-chapter 01, item 001. WithPrk is the one level flag a test
        // varies.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                  "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,'Frame',2,1,2,2,2,3,1,%1,1,1)")
                       .arg(withPrk ? 1 : 0));
        for (const QString &sa : codes)
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym) VALUES ('P1','T1',0,'%1','x','M')")
                           .arg(sa));
        // Opened after the inserts, so that the tables read the rows just written.
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
    }
    // Flattens a result to one string, cells joined by | and rows by a comma, for example
    // "01|02|01|name". No rows gives an empty string, which is how the tests expect "nothing was
    // created". The order is that of the query, so a query that can return several rows needs an
    // ORDER BY.
    QString rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = m_db->exec(sql);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(','));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The global must point to the new module before DataModuleCreate() runs, since code
        // reached from there may use DM.
        DM = m_dm.get();
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // Replaces whatever the standard lists hold by now with two chapters and one sub-chapter,
        // so the expected names depend on these rows alone. Chapter 04 is used by no item code and
        // must therefore not turn up in a contract.
        m_db->exec(QStringLiteral("DELETE FROM nuk.tkzPakalTatPrk; DELETE FROM nuk.tkzPakalPrk"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzPakalPrk (Prk,Teur) VALUES ('02','עבודות בטון יצוק'),('04','בניה')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzPakalTatPrk (Prk,TatPrk,Teur) VALUES ('02','01','כללי')"));
    }
    void cleanup()
    {
        // The data module goes before the database it works on.
        m_dm.reset();
        m_db.reset();
        // A test may have switched to English and left early on a failed comparison; cleanup()
        // still runs, so the next test starts in Hebrew.
        HebrewInterface = true;
    }

    void buildsMissingLevels_data()
    {
        QTest::addColumn<bool>("withPrk");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("buildings");
        QTest::addColumn<QString>("chapters");
        QTest::addColumn<QString>("subChapters");
        // Building 02 gets chapter 02 but no sub-chapter, and code 027701001 adds nothing beyond
        // the building itself.
        QTest::newRow("levels") << true << false << QStringLiteral("01|מבנה 01,02|מבנה 02")
                                << QStringLiteral("01|02|עבודות בטון יצוק,02|02|עבודות בטון יצוק")
                                << QStringLiteral("01|02|01|כללי");
        QTest::newRow("English building names") << true << true << QStringLiteral("01|Building 01,02|Building 02")
                                                << QStringLiteral("01|02|עבודות בטון יצוק,02|02|עבודות בטון יצוק")
                                                << QStringLiteral("01|02|01|כללי");
        // Without chapters the sub-chapters stay empty too, although the contract has WithTatPrk
        // set; the buildings are still created.
        QTest::newRow("no chapter level") << false << false << QStringLiteral("01|מבנה 01,02|מבנה 02") << QString()
                                          << QString();
    }
    void buildsMissingLevels()
    {
        QFETCH(bool, withPrk);
        QFETCH(bool, english);
        QFETCH(QString, buildings);
        QFETCH(QString, chapters);
        QFETCH(QString, subChapters);
        // Set before the structure is built, because the building names follow the interface
        // language. Chapter names come from the standard table and stay the same in both.
        HebrewInterface = !english;
        // 01/02/01: standard chapter and sub-chapter; 02/02/05: sub-chapter
        // 05 is not standard; 02/77: chapter 77 is not standard.
        open(withPrk, {QStringLiteral("010201001"), QStringLiteral("020205001"), QStringLiteral("027701001")});
        const QString where = QStringLiteral(" WHERE Pr='P1' AND Tpr='T1' AND Num=0");
        const QString b = QStringLiteral("SELECT Mivne,Teur FROM nuk.ctMivnim") + where + QStringLiteral(" ORDER BY Mivne");
        const QString c = QStringLiteral("SELECT Mivne,Prk,Teur FROM nuk.ctPrk") + where + QStringLiteral(" ORDER BY Mivne,Prk");
        const QString t = QStringLiteral("SELECT Mivne,Prk,TatPrk,Teur FROM nuk.ctTatPrk") + where
                          + QStringLiteral(" ORDER BY Mivne,Prk,TatPrk");
        m_dm->Resources->CreatePakalForContract();
        QCOMPARE(rows(b), buildings);
        QCOMPARE(rows(c), chapters);
        QCOMPARE(rows(t), subChapters);
        // A second run finds nothing missing.
        m_dm->Resources->CreatePakalForContract();
        QCOMPARE(rows(b), buildings);
        QCOMPARE(rows(c), chapters);
        QCOMPARE(rows(t), subChapters);
    }

    // The start-up adds the built-in standard rows that are missing when the
    // chapter table is short of them, so a new contract's item codes find
    // their chapters and sub-chapters by name; the customer's own rows and
    // names are never lost.
    void standardListsAtStartUp_data()
    {
        QTest::addColumn<bool>("seededFirst");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("chapters");
        QTest::addColumn<int>("subChapters");
        QTest::addColumn<QString>("names"); // Prk|Teur of chapters 02 and 99
        const QString standard = QStringLiteral("02|עבודות בטון יצוק,99|חריגים");
        // The 275 sub-chapters are 274 built-in ones plus the 'own' row the test inserts itself.
        QTest::newRow("empty") << false << QString() << 31 << 275 << standard;
        // 30 to 39 and 50 to 69 make 30 chapters, one short of the built-in 31, so seeding still
        // runs. No number clashes with a built-in one, hence 30 + 31 = 61.
        QTest::newRow("30 own chapters: built-in added, own kept")
            << false
            << QStringLiteral("INSERT INTO nuk.tkzPakalPrk (Prk,Teur) SELECT CAST(i AS text),'x' FROM "
                              "generate_series(30,39) i UNION ALL SELECT CAST(i AS text),'x' FROM generate_series(50,69) i")
            << 61 << 275 << standard;
        // Seeding first gives 31 chapters and deleting 02 leaves 30, which is again short. Only
        // the deleted rows may return; the names changed to 'mine' must survive.
        QTest::newRow("30 renamed built-in chapters: the missing one added")
            << true
            << QStringLiteral("UPDATE nuk.tkzPakalPrk SET Teur='mine'; DELETE FROM nuk.tkzPakalPrk WHERE Prk='02';"
                              "UPDATE nuk.tkzPakalTatPrk SET Teur='mine' WHERE Prk='01' AND TatPrk='01';"
                              "DELETE FROM nuk.tkzPakalTatPrk WHERE Prk='02'")
            << 31 << 275 << QStringLiteral("02|עבודות בטון יצוק,99|mine");
        // 50 to 80 is exactly 31 chapters, so nothing is added even though the numbers are not the
        // built-in ones. The one sub-chapter is the 'own' row, and chapters 02 and 99 do not
        // exist, so the expected names are empty.
        QTest::newRow("31 chapters: untouched")
            << false
            << QStringLiteral("INSERT INTO nuk.tkzPakalPrk (Prk,Teur) SELECT lpad(CAST(i AS text),2,'0'),'x' FROM "
                              "generate_series(50,80) i")
            << 31 << 1 << QString();
    }
    void standardListsAtStartUp()
    {
        QFETCH(bool, seededFirst);
        QFETCH(QString, before);
        QFETCH(int, chapters);
        QFETCH(int, subChapters);
        QFETCH(QString, names);
        // Runs the one start-up step by its name. If no step had that name this would do nothing,
        // and the counts expected for an empty table would fail.
        const auto seed = [this] {
            for (const TDM::CreationStep &step : TDM::CreationSteps())
                if (QLatin1String(step.name) == QLatin1String("SeedPakalTables"))
                    step.run(*m_dm);
        };
        // Clears the rows from init() as well, as they would shift the chapter counts.
        m_db->exec(QStringLiteral("DELETE FROM nuk.tkzPakalTatPrk; DELETE FROM nuk.tkzPakalPrk"));
        if (seededFirst)
            seed();
        // Goes in after the optional first seeding and before the one under test, so it stands for
        // a customer's row that seeding must neither drop nor double.
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzPakalTatPrk (Prk,TatPrk,Teur) VALUES ('77','01','own')"));
        if (!before.isEmpty())
            m_db->exec(before);
        seed();
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.tkzPakalPrk")).toInt(), chapters);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.tkzPakalTatPrk")).toInt(), subChapters);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.tkzPakalTatPrk WHERE Teur='own'")).toInt(), 1);
        // Names as listed, a trailing blank included; a customer's names stay.
        QCOMPARE(rows(QStringLiteral("SELECT Prk,Teur FROM nuk.tkzPakalPrk WHERE Prk IN ('02','99') ORDER BY Prk")), names);
        if (seededFirst) {
            // 01/01 was renamed and keeps its name, while 02/02 was deleted and comes back with
            // the built-in text. The checks further down expect standard names for 01/01, so this
            // case ends here.
            QCOMPARE(rows(QStringLiteral("SELECT Prk,TatPrk,Teur FROM nuk.tkzPakalTatPrk WHERE (Prk='01' AND TatPrk='01') "
                                         "OR (Prk='02' AND TatPrk='02') ORDER BY Prk")),
                     QStringLiteral("01|01|mine,02|02|יסודות "));
            return;
        }
        // The untouched case has no built-in rows to look up.
        if (names.isEmpty())
            return;
        QCOMPARE(rows(QStringLiteral("SELECT Prk,TatPrk,Teur FROM nuk.tkzPakalTatPrk WHERE (Prk='99' AND TatPrk='99') "
                                     "OR (Prk='15' AND TatPrk='02') ORDER BY Prk")),
                 QStringLiteral("15|02|מיזוג אויר,99|99|חריגים "));
        // Items coded 1.01.01… and 2.02.01… get their chapters and
        // sub-chapters by the standard names.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // Written out instead of using open(), because here the building code is one character
        // long: 10101001 is building 1, chapter 01, sub-chapter 01, item 001.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                  "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,'Frame',2,1,1,2,2,3,1,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym) VALUES ('P1','T1',0,'10101001','x','M'),"
                                  "('P1','T1',0,'20201001','x','M')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        m_dm->Resources->CreatePakalForContract();
        QCOMPARE(rows(QStringLiteral("SELECT Mivne,Prk,Teur FROM nuk.ctPrk WHERE Tpr='T1' ORDER BY Mivne")),
                 QStringLiteral("1|01|עבודות עפר,2|02|עבודות בטון יצוק"));
        QCOMPARE(rows(QStringLiteral("SELECT Mivne,Prk,TatPrk,Teur FROM nuk.ctTatPrk WHERE Tpr='T1' ORDER BY Mivne")),
                 QStringLiteral("1|01|01|חפירה,2|02|01|כללי"));
    }

    // A failure at the sub-chapters leaves no building and no chapter
    // behind: the three levels are one write.
    void failureWritesNothing()
    {
        // This code is standard at every level, so a sub-chapter row is really inserted and the
        // trigger fires. With a code such as 020205001 nothing would be refused.
        open(true, {QStringLiteral("010201001")});
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse_tatprk() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
        m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON nuk.ctTatPrk FOR EACH ROW "
                                  "EXECUTE FUNCTION nuk.refuse_tatprk()"));
        QVERIFY_THROWS_EXCEPTION(std::exception, m_dm->Resources->CreatePakalForContract());
        // Buildings and chapters must be gone although the refusal concerns the sub-chapter table
        // alone.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctMivnim WHERE Pr='P1'")).toInt(), 0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctPrk WHERE Pr='P1'")).toInt(), 0);
        // The session is usable afterwards.
        m_db->exec(QStringLiteral("DROP TRIGGER refuse ON nuk.ctTatPrk"));
        // With the trigger dropped the same call must succeed, which it could not do if the failed
        // transaction were still open.
        m_dm->Resources->CreatePakalForContract();
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctTatPrk WHERE Pr='P1'")).toInt(), 1);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here for Q_OBJECT to
// link.
QTEST_MAIN(tst_DMCreatePakal)
#include "tst_DMCreatePakal.moc"
