// The site-orders report's choices over a real database: the open status,
// the whole to-date, the catalogue item without free-text lines, the
// plus/minus search, and values that stay values.
#include "zudevu/DM.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRepFilter.h"

#include "business/CustomerNumber.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QTest>
#include <memory>

using Zudevu::TZudevuRepFilter;

class tst_ZudevuRepFilter : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // The data module is built on this object, so it is declared before m_dm and replaced in
    // init() only while m_dm is empty.
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Old',0,0);"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) VALUES ('P1',10,5);"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,Kam,Meushar,MeusharZiud,ItemKbl,ItemNuk,ItemSpk,ItemSpkTeur,"
            "TarOrderAtar,SpkPrc,Prc) VALUES "
            "(1,'P1',10,5,4,1,1,'K1','N1','S1','grey cement',TIMESTAMP '2026-05-01 09:00',NULL,3),"
            "(2,'P1',10,5,4,1,1,'K1','N1','S2','white grey cement',TIMESTAMP '2026-05-10 14:00',4,3),"
            "(3,'P1',10,5,4,1,1,'K2','N2','S3','cement',TIMESTAMP '2026-05-02 09:00',NULL,3),"
            "(4,'P1',NULL,NULL,4,0,1,'','',NULL,'free text',TIMESTAMP '2026-05-03 09:00',NULL,NULL),"
            "(5,'P1',10,NULL,4,1,1,'',NULL,'S5','grey cement sand',TIMESTAMP '2026-05-11 00:00',NULL,3),"
            "(6,'P2',10,NULL,4,1,1,'K1','N1','S1','grey cement',TIMESTAMP '2026-05-01 09:00',NULL,3);"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',10,'T1',1,2,2),('P1',10,'T2',1,3,4)"));
    }
    void cleanup()
    {
        // The data module goes before the database it works on.
        m_dm.reset();
        m_db.reset();
    }

    void condition_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("ords");
        QTest::newRow("all, active projects") << "" << "" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("open: ordered or partly received") << "status" << "5" << QList<int>{1, 2};
        QTest::newRow("received") << "status" << "4" << QList<int>{2, 3};
        QTest::newRow("new") << "status" << "1" << QList<int>{4};
        QTest::newRow("approved") << "status" << "2" << QList<int>{5};
        QTest::newRow("to-date whole") << "to" << "2026-05-10" << QList<int>{1, 2, 3, 4};
        QTest::newRow("catalogue item, no free text") << "nuk" << "N1" << QList<int>{1, 2};
        QTest::newRow("plus and minus words") << "spkText" << "+cement+grey-white" << QList<int>{1, 5};
        // The lower-case "k2" finds code K2, so the search covers the code and ignores letter
        // case.
        QTest::newRow("contractor item text") << "kblText" << "k2" << QList<int>{3};
        QTest::newRow("changed price") << "price" << "" << QList<int>{2};
        // Pasted into the SQL text, this value would close the quote and make the condition true
        // for other lines. As a plain value it matches no project.
        QTest::newRow("quoted project") << "project" << "P1' OR '1'='1" << QList<int>{};
        QTest::newRow("quoted item") << "spkItem" << "S1' OR ''='" << QList<int>{};
    }
    void condition()
    {
        QFETCH(QString, choice);
        QFETCH(QString, value);
        QFETCH(QList<int>, ords);
        // An empty choice sets nothing, so the first row tests the filter's defaults.
        TZudevuRepFilter f;
        if (choice == QLatin1String("status"))
            f.Status = value.toInt();
        else if (choice == QLatin1String("to"))
            f.To = QDate::fromString(value, Qt::ISODate);
        else if (choice == QLatin1String("nuk"))
            f.NukItemCode = value;
        else if (choice == QLatin1String("spkText"))
            f.SpkItemText = value;
        else if (choice == QLatin1String("kblText"))
            f.KblItemText = value;
        else if (choice == QLatin1String("price"))
            f.ChangedPrice = true;
        else if (choice == QLatin1String("project"))
            f.Project = value;
        else if (choice == QLatin1String("spkItem"))
            f.SpkItemCode = value;
        Zudevu::TZudevuQuery &list = *m_dm->Tb_Zudevu;
        f.Apply(list);
        // The typed value must not appear in the condition text. Status is left out because a
        // single digit could occur there anyway.
        if (choice != QLatin1String("status") && !value.isEmpty())
            QVERIFY(!list.Condition().contains(value));
        list.Open();
        QList<int> got;
        for (list.First(); !list.Eof(); list.Next())
            got << int(list.FieldByName(QStringLiteral("Ord")).AsInteger());
        // Only which lines are listed is tested, not their order, so the numbers are sorted before
        // comparing.
        std::sort(got.begin(), got.end());
        QCOMPARE(got, ords);
    }
};

QTEST_GUILESS_MAIN(tst_ZudevuRepFilter)
#include "tst_ZudevuRepFilter.moc"
