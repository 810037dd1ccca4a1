// The resources dataset as the project's budget clauses (developer-system
// mode): a new clause takes the next number, and when another user took it
// meanwhile the next free one; an edit rewrites the clause; a delete asks.
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Drives a real TDM against a TestDatabase and checks the outcome both through the module's tables
// and by direct SQL. Each test starts from a fresh database and module built in init(), with
// YazamSysMode on; resourceTexts() then rebuilds the module with the mode off. The helpers take
// the module as a parameter so that a second TDM can play another user on the same data.
// YazamSysMode is a global that outlives the module, so cleanup() must put it back.
class tst_DMResourceEvents : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    static void openClauses(TDM &dm)
    {
        dm.Tb_Pr->SetWhereFilter(QString());
        dm.Tb_Pr->Open();
        QVERIFY(dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        dm.Resources->OpenMashTable();
    }
    // Leaves the new row unposted, so the caller decides which of several pending rows is stored
    // first. The value put in LookYm ends up in the SaDisp column, which clauses() reads back.
    static void newClause(TDM &dm, const QString &teur, const QString &disp)
    {
        dm.Tb_Mash->Append();
        dm.Tb_Mash->FieldByName(QStringLiteral("Teur")).SetAsString(teur);
        dm.Tb_Mash->FieldByName(QStringLiteral("LookYm")).SetAsString(disp);
    }
    // Renders P1's clauses in number order, such as "17=Walls/0517". Without COALESCE a null text
    // would make the whole entry null, and string_agg would silently skip that clause. With no
    // rows the aggregate is null, which toString() turns into an empty string.
    QString clauses()
    {
        return m_db->value(QStringLiteral("SELECT string_agg(Sa||'='||COALESCE(Teur,'')||'/'||COALESCE(SaDisp,''),',' "
                                          "ORDER BY Sa) FROM nuk.bdgSa WHERE Pr='P1'"))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        // The test object is shared by all slots, so answers and recorded questions from an
        // earlier test must be dropped here.
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        // Must be stored before the module starts up, because the mode checked below follows this
        // setting.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET IsYazamSys=1"));
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        QVERIFY(YazamSysMode);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower'),('P2','Other')"));
        // P2's higher number shows that numbering is per project: P1's next clause must be 18, not
        // 41.
        m_db->exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,Teur,SaDisp) VALUES ('P1',17,'Walls','0517'),"
                                  "('P2',40,'Roofs','0540')"));
    }
    void cleanup()
    {
        YazamSysMode = false;
        // The module goes before the database it works on.
        m_dm.reset();
        m_db.reset();
    }
    void newClauseTakesNextFreeNumber()
    {
        ScriptedContractsUi otherUi;
        TDM other(otherUi);
        other.DataModuleCreate();
        openClauses(*m_dm);
        openClauses(other);
        // Both users start a clause: both are offered 18.
        newClause(*m_dm, QStringLiteral("Cranes"), QStringLiteral("0518"));
        newClause(other, QStringLiteral("Fences"), QStringLiteral("0519"));
        QCOMPARE(m_dm->Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("18"));
        QCOMPARE(other.Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("18"));
        // Posting order decides who keeps 18: this row stores it, so the second Post finds it
        // taken and moves on to 19.
        m_dm->Tb_Mash->Post();
        other.Tb_Mash->Post();
        QCOMPARE(other.Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("19"));
        QCOMPARE(clauses(), QStringLiteral("17=Walls/0517,18=Cranes/0518,19=Fences/0519"));
    }
    void editAndDelete()
    {
        openClauses(*m_dm);
        TNukTable &t = *m_dm->Tb_Mash;
        QVERIFY(t.Locate(QStringLiteral("Mash"), QStringLiteral("17")));
        t.Edit();
        t.FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Outer walls"));
        t.Post();
        QCOMPARE(clauses(), QStringLiteral("17=Outer walls/0517"));
        // No keeps the clause; yes deletes it (and only it).
        m_ui.answers = {false};
        // A refused delete surfaces as NukAbort, with the row left in place.
        QVERIFY_THROWS_EXCEPTION(NukAbort, t.Delete());
        QCOMPARE(clauses(), QStringLiteral("17=Outer walls/0517"));
        m_ui.answers = {true};
        t.Delete();
        QCOMPARE(clauses(), QString());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.bdgSa WHERE Pr='P2'")).toInt(), 1);
        // One question per delete; the edit asked nothing.
        QCOMPARE(m_ui.questions.size(), 2);
    }

    // Outside developer-system mode: the items' resource column shows the
    // resource's description for customers 1000 and 1070 (the contract's
    // resource when the item has none), the code for others; the accounting
    // resources read "description (unit)".
    void resourceTexts_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("itemMash");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1070, own resource") << 1070 << QStringLiteral("M2") << QStringLiteral("Steel");
        QTest::newRow("1000, the contract's") << 1000 << QString() << QStringLiteral("Concrete");
        QTest::newRow("other customer") << 1240 << QStringLiteral("M2") << QStringLiteral("M2");
    }
    void resourceTexts()
    {
        QFETCH(int, customer);
        QFETCH(QString, itemMash);
        QFETCH(QString, shown);
        // Drop the module init() built in the other mode before changing the setup it started
        // from.
        m_dm.reset();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET IsYazamSys=0,Kbl=%1").arg(customer));
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        QVERIFY(!YazamSysMode);
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete'),('M2','Steel');"
                                  "INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('77','hour');"
                                  "INSERT INTO nuk.MashHH (Cod,Teur,Ym) VALUES ('H1','Labour','77');"
                                  "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Mash,SaLen,WithSa) VALUES "
                                  "('P1','T1',0,'Works',2,'M1',3,1)"));
        // An empty itemMash is written as a real NULL, so the item falls back to the contract's
        // M1, "Concrete".
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,Mash) VALUES "
                                  "('P1','T1',0,'001','Item','m',1,1,1,%1)")
                       .arg(itemMash.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + itemMash + QLatin1Char('\'')));
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->OpenKK(false);
        // DisplayText is compared because the description is what the column shows, while the row
        // holds the code.
        QCOMPARE(m_dm->Tb_KK->FieldByName(QStringLiteral("Mash")).DisplayText(), shown);
        // The units are opened first, as the text below combines H1's "Labour" with unit 77's
        // "hour".
        m_dm->Tb_Ym->Open();
        m_dm->Tb_MashHH->Open();
        QCOMPARE(m_dm->Tb_MashHH->FieldByName(QStringLiteral("TeurAndYm")).AsString(), QStringLiteral("Labour (hour)"));
    }
};

QTEST_GUILESS_MAIN(tst_DMResourceEvents)
#include "tst_DMResourceEvents.moc"
