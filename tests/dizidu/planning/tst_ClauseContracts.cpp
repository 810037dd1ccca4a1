// Contracts of a budget clause: attaching an existing contract (its main
// clause set, asked when it has another), creating one from a new code,
// detaching in every version, and the contract-code checks.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Drives the contract datasets the way a user would: append, type a code, post, delete. It then
// compares the rows left in the database with expected text. Qt Test runs init and cleanup around
// every test row, so each case starts from a new database, a new data module and a reset scripted
// UI. init seeds project P1 with clauses 1 and 7 and contracts T1 to T3, then makes clause 1 the
// current row, which the attach and detach cases work on. The scripted UI supplies rights and
// answers and records questions and messages.
class tst_ClauseContracts : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the module goes before the UI object it was built
    // with and before the database.
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TDM_tkz &tkz() { return *DM_tkz; }
    TField &field(TDataSet *ds, const char *name) { return ds->FieldByName(QLatin1String(name)); }
    // Gives one contract's rows as text, versions in Num order joined by '|'. concat_ws skips NULL
    // columns, so a missing value leaves no empty place: a contract without a round type yields
    // "Other main:Dan:7", three parts instead of four.
    QString contract(const QString &tpr, const char *columns)
    {
        return m_db
            ->value(QStringLiteral("SELECT string_agg(concat_ws(':',%2),'|' ORDER BY Num) FROM Tpr WHERE Pr='P1' AND "
                                   "Tpr='%1'")
                        .arg(tpr, QLatin1String(columns)))
            .toString();
    }

private Q_SLOTS:
    // Both facets must be installed before init builds a TDM, because the planning facet is
    // created together with the module and tkz() dereferences the global pointer to it.
    void initTestCase()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    void init()
    {
        HebrewInterface = true;
        // Drops the answers, questions and extra rights of the previous row. Without this, the
        // manager right added for one contractCode row would still hold in the "not a manager"
        // row.
        m_ui = BudgetTestUi();
        m_ui.rights << QStringLiteral("Tpr_Hozaot") << QStringLiteral("Tpr_Klali");
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached outside the module, and a contractCode row may have
        // changed it in a database that is now gone.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        // Clause 1 carries round type 3 and clause 7 none; that 3 is the last part of the expected
        // text when attach moves a contract to clause 1.
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur,SugSevev) VALUES ('P1',1,'1050','Frame',3),"
                                  "('P1',7,'1300','Other',NULL)"));
        // T1 has no main clause, T2 belongs to clause 7, and T3 is linked to clause 1 in versions
        // 0 and 1, so detach can show that both versions are cleared.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Sug,Teur,Hoz_KblName,Mash) VALUES "
                                  "('P1','T1',0,2,'Empty main','Cohen',NULL),('P1','T2',0,2,'Other main','Dan','7'),"
                                  "('P1','T3',0,2,'Linked','Ron','1'),('P1','T3',1,2,'Linked','Ron','1')"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar) VALUES ('P1','T3','1',100,40),"
                                  "('P1','T3','9',10,0)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        tkz().OpenDiziduProjectLists();
        tkz().RefreshBdgSa(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        // Clause 1 has to be current for the tests: attach expects Mash 1 afterwards, and detach
        // expects to find T3 among the clause's contracts.
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        m_dm->OpenDiziduClauseContracts();
    }
    void cleanup()
    {
        // The module goes first because its datasets work on this database.
        m_dm.reset();
        m_db.reset();
    }

    // The expected text is Teur:Hoz_KblName:Mash:SugSevev. "Empty main:Cohen:1:3" means clause 1
    // with that clause's type 3. When the user keeps the other clause, Mash stays 7 and the NULL
    // type is skipped.
    void attach_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty main clause") << QStringLiteral("T1") << QList<bool>{} << 0
                                           << QStringLiteral("Empty main:Cohen:1:3");
        QTest::newRow("another main clause, moved") << QStringLiteral("T2") << QList<bool>{true} << 1
                                                    << QStringLiteral("Other main:Dan:1:3");
        QTest::newRow("another main clause, kept") << QStringLiteral("T2") << QList<bool>{false} << 1
                                                   << QStringLiteral("Other main:Dan:7");
        QTest::newRow("new code") << QStringLiteral("T9") << QList<bool>{} << 0 << QStringLiteral("Paving:Levi:1:3");
    }
    void attach()
    {
        QFETCH(QString, tpr);
        QFETCH(QList<bool>, answers);
        QFETCH(int, questions);
        QFETCH(QString, after);
        // Set before the row is touched, while the question count is read after Post, so a
        // question asked at either step is answered and counted.
        m_ui.answers = answers;
        TNukTable &links = *m_dm->Tb_bdgHozim;
        QVERIFY(links.Active());
        links.Append();
        field(&links, "Tpr").SetAsString(tpr);
        // T9 is not in the fixture, so there is nothing to fill the row from; the name and
        // contractor typed here become those of the contract that Post creates.
        if (tpr == QLatin1String("T9")) {
            QVERIFY(field(&links, "Teur").IsNull());
            field(&links, "Teur").SetAsString(QStringLiteral("Paving"));
            field(&links, "Hoz_KblName").SetAsString(QStringLiteral("Levi"));
        } else {
            // The chosen contract's name and contractor fill the row.
            QVERIFY(!field(&links, "Teur").AsString().isEmpty());
        }
        // Cleared after the typing, so the check at the end proves that Post itself raises the
        // flag, also when the user keeps the other main clause.
        tkz().DiziduChanged = false;
        links.Post();
        QCOMPARE(m_ui.questions.size(), questions);
        QCOMPARE(contract(tpr, "Teur,Hoz_KblName,Mash,SugSevev"), after);
        QVERIFY(tkz().DiziduChanged);
    }

    // Detaching clears the main clause in every version; the resources of
    // the items stay.
    void detach()
    {
        TNukTable &links = *m_dm->Tb_bdgHozim;
        QVERIFY(links.Locate(QStringLiteral("Tpr"), QStringLiteral("T3")));
        // The linked contract's resources, this clause marked.
        TNukTable &res = *m_dm->Tb_ShiyuhHelki;
        // Both seeded resources of T3 are listed, clause 1 and clause 9, not just the current
        // clause's.
        QCOMPARE(res.RecordCount(), 2);
        QVERIFY(res.Locate(QStringLiteral("Mash"), QStringLiteral("1")));
        QVERIFY(field(&res, "Nihlal").AsBoolean());
        // Each resource row names its clause.
        QCOMPARE(field(&res, "LookMash").DisplayText(), QStringLiteral("Frame"));
        // Puts the contract header on T3 before the delete, so the NULL check below shows that
        // this already loaded row was updated, not only the database.
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T3")));
        tkz().DiziduChanged = false;
        links.Delete();
        // With Mash NULL in both versions only the numbers remain. Had version 1 kept its clause,
        // the text would read "0|1:1".
        QCOMPARE(contract(QStringLiteral("T3"), "Num,Mash"), QStringLiteral("0|1"));
        // The contract's header shows it.
        QVERIFY(field(m_dm->Tb_Tpr, "Mash").IsNull());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM Tpr_Mash WHERE Tpr='T3' AND Mash='1'")).toInt(), 1);
        QVERIFY(tkz().DiziduChanged);
    }

    // Customer 0 leaves Setup alone, card is the clause code the scripted UI reports, and an empty
    // message means the code is accepted. For customer 1270 a manager must type exactly four
    // digits, so 123 and 12345 fail. With card 1050, 105001 passes and 106001 fails on its prefix.
    void contractCode_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString four = QStringLiteral("חובה להזין 4 ספרות");
        const QString prefix = QStringLiteral("קוד תת הפרויקט חייב להתחיל בקוד סעיף התקציב");
        QTest::newRow("1270 manager, 3") << 1270 << true << QString() << QStringLiteral("123") << four;
        QTest::newRow("1270 manager, 5") << 1270 << true << QString() << QStringLiteral("12345") << four;
        QTest::newRow("1270 manager, 4") << 1270 << true << QString() << QStringLiteral("1234") << QString();
        QTest::newRow("1270 not a manager") << 1270 << false << QString() << QStringLiteral("123") << QString();
        QTest::newRow("card, clause code") << 0 << false << QStringLiteral("1050") << QStringLiteral("105001") << QString();
        QTest::newRow("card, other code") << 0 << false << QStringLiteral("1050") << QStringLiteral("106001") << prefix;
        QTest::newRow("no card") << 0 << false << QString() << QStringLiteral("106001") << QString();
    }
    void contractCode()
    {
        QFETCH(int, customer);
        QFETCH(bool, manager);
        QFETCH(QString, card);
        QFETCH(QString, code);
        QFETCH(QString, message);
        if (customer) {
            m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
            // The number may already be cached from the module's start in init, so the new Setup
            // value needs a reset to be seen.
            ResetCustomerNumberCache();
        }
        if (manager)
            m_ui.rights << QStringLiteral("IsMenahelProj");
        m_ui.clause = card;
        // Typed into a new contract's code.
        TNukTable &contracts = *m_dm->Tb_Tpr;
        // Append can itself abort; the messages gathered so far are then the only explanation, so
        // they become the failure text.
        try {
            contracts.Append();
        } catch (const NukAbort &) {
            QFAIL(qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        }
        // Leaves only what typing the code produces, which is compared as an exact list below.
        m_ui.messages.clear();
        bool refused = false;
        try {
            field(&contracts, "Tpr").SetAsString(code);
        } catch (const NukAbort &) {
            refused = true;
        }
        QCOMPARE(refused, !message.isEmpty());
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // A refused code must not stay in the field, and an accepted one must.
        QCOMPARE(field(&contracts, "Tpr").AsString() == code, message.isEmpty());
        contracts.Cancel();
    }

    // A contract without a round type: its contractor's type only where
    // types follow the contractor, else its resource's; a main clause set
    // on a contract without a type fills it from the resource.
    void contractRoundType_data()
    {
        // bySupplier goes into Setup_Ext1.SugSevevAlpiSpk. Type 2 belongs to resource M1 and type
        // 4 to contractor 55, so the result shows which source was used.
        QTest::addColumn<int>("bySupplier");
        QTest::addColumn<int>("type");
        QTest::newRow("by resource") << 0 << 2;
        QTest::newRow("by contractor") << 1 << 4;
    }
    void contractRoundType()
    {
        QFETCH(int, bySupplier);
        QFETCH(int, type);
        m_db->exec(QStringLiteral("INSERT INTO htmSugSevev (Sug,Teur) VALUES (2,'Resource'),(4,'Contractor'),(9,'Other')"));
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur,SugSevev) VALUES ('M1','Steel',2)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,SugSevev) VALUES (55,4)"));
        // The settings row may be absent, and the UPDATE that follows would then change nothing
        // without an error.
        if (m_db->value(QStringLiteral("SELECT COUNT(*) FROM Setup_Ext1")).toInt() == 0)
            m_db->exec(QStringLiteral("INSERT INTO Setup_Ext1 (SugSevevAlpiSpk) VALUES (0)"));
        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET SugSevevAlpiSpk=%1").arg(bySupplier));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Sug,Teur,Mash,Hoz_KblCode) VALUES ('P1','T5',0,2,'Steel','M1',55)"));
        // Reopened because init loaded the list before T5 was inserted.
        m_dm->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T5")));
        QCOMPARE(m_dm->Bills->ContractSugSevev().toInt(), type);
        // Typing the resource into a contract of no type fills it.
        TNukTable &contracts = *m_dm->Tb_Tpr;
        contracts.Edit();
        // The fill applies to a contract without a type, so the type is emptied before the
        // resource is typed. The expected value is the same as above: 2 by resource, 4 by
        // contractor.
        field(&contracts, "SugSevev").Clear();
        field(&contracts, "Mash").SetAsString(QStringLiteral("M1"));
        QCOMPARE(field(&contracts, "SugSevev").AsInteger(), qint64(type));
        contracts.Cancel();
    }

    // In developer-system mode the resource list lists the project's
    // clauses by number, with their shown codes in the unit column.
    void resourcesAsClauses()
    {
        // A program-wide switch, on just for this opening and reset at once so that the second
        // opening and later tests run in normal mode.
        YazamSysMode = true;
        m_dm->Resources->OpenMashTable();
        YazamSysMode = false;
        TNukTable &mash = *m_dm->Tb_Mash;
        QStringList listed;
        for (mash.First(); !mash.Eof(); mash.Next())
            listed << field(&mash, "Mash").AsString() + QLatin1Char('=') + field(&mash, "LookYm").AsString();
        QCOMPARE(listed.join(QLatin1Char(',')), QStringLiteral("1=1050,7=1300"));
        QCOMPARE(field(&mash, "Mash").DisplayLabel, QStringLiteral("מספר"));
        QCOMPARE(field(&mash, "LookYm").DisplayLabel, QStringLiteral("סעיף"));
        // Opening again in normal mode must bring back the resource caption, so the captions have
        // to be set on every opening.
        m_dm->Resources->OpenMashTable();
        QCOMPARE(field(&mash, "Mash").DisplayLabel, QStringLiteral("משאב"));
    }
};

QTEST_GUILESS_MAIN(tst_ClauseContracts)
#include "tst_ClauseContracts.moc"
