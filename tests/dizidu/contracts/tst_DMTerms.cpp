// The terms of a contract at a version on a real database: the getters read
// the stored rows (a frozen version its own, a missing version the live
// contract's index), VAT by contractor and kind, the items total, the bill
// counters; the rows kept within one operation; the invoice number taken
// atomically.
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <functional>
#include <memory>

using TGetter = std::function<QString(TDM &)>;
// Test data columns travel as QVariant, so the getter type must be known to the meta-type system
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(TGetter)

class tst_DMTerms : public QObject
{
    Q_OBJECT
private:
    // The members are destroyed in reverse order: the module first, then the answers it refers to,
    // then the database.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Makes P1 the current project before the contracts are read again, then stands on the wanted
    // one. The getters that take only a version number work on that contract.
    void open(const QString &tpr)
    {
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }

private Q_SLOTS:
    // Runs before every test and every data row, so each starts from the same rows and may change
    // or delete them freely.
    void init()
    {
        // A global, set here so that no test depends on the value left by another.
        HebrewInterface = true;
        // Replaced before the module is created, so that no scripted answer carries over from the
        // previous test.
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
        // Contract A: live (index 11) and frozen at bills 1 to 4 (index 21 to
        // 24); B: index-linked, its contractor has no VAT of his own; C: its
        // contractor's VAT is 0; D: no contractor.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_Mdd,Hoz_MddValBasis,Hoz_Hit,Hoz_KblCode,Hoz_MamSug,"
            "Hoz_MamFac,Hoz_Eikavon,Hoz_TarHatima,Mash,IsSp) VALUES "
            "('P1','A',0,'a',2,3,11,100.5,0,NULL,1,NULL,5,'2025-03-01','M1',0),"
            "('P1','A',1,'a',2,1,21,101,0,NULL,1,NULL,4,NULL,'M0',0),"
            "('P1','A',2,'a',2,1,22,102,0,NULL,1,NULL,4,NULL,'M0',0),"
            "('P1','A',3,'a',2,2,23,103,0,NULL,1,NULL,4,NULL,'M0',0),"
            "('P1','A',4,'a',2,2,21,104,0,NULL,1,NULL,4,NULL,'M0',0),"
            "('P1','B',0,'b',1,1,11,1,1,-1001,2,1.5,0,NULL,NULL,0),"
            "('P1','C',0,'c',1,1,11,1,0,-1002,1,1,0,NULL,NULL,0),"
            "('P1','D',0,'d',3,1,NULL,NULL,0,NULL,1,NULL,0,NULL,NULL,0)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1001,'x'),(-1002,'y')"));
        // Null and 0 mean different things here: null falls back to the rate of the VAT kind,
        // while 0 is a percent of its own.
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,AhuzMam) VALUES (-1001,NULL),(-1002,0)"));
        // Kind 2 changes from 17 to 18 in January 2025, so the date passed to the getter decides
        // between them.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (2,'2020-01-15',17),(2,'2025-01-15',18),"
                                  "(1,'2020-01-15',17)"));
        // Contract A has 2 × 100 = 200 and 3 × 10 = 30 in its sum, and 1000 kept out of it by
        // DoSikum. Contract B has 2 × 50 = 100 linked to the index and 7 not linked.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Kam,Prc,DoSikum,Sug,DoHit,DoHaf) VALUES "
                                  "('P1','A',0,'1',2,100,1,1,1,1),('P1','A',0,'2',3,10,1,2,0,0),"
                                  "('P1','A',0,'3',1,1000,0,1,0,0),('P1','B',0,'1',2,50,1,1,1,0),"
                                  "('P1','B',0,'2',1,7,1,1,0,0)"));
        // Bills 2 and 3 are both marked final, which makes the search for the first one
        // meaningful.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi,MisHoratTash) VALUES ('P1','A',1,0,71),"
                                  "('P1','A',2,1,72),('P1','A',3,1,73)"));
        // The live rows add up to 2 + 1.5 + 0.25 = 3.75. The 9 belongs to version 1 and must stay
        // out.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Ahuz) VALUES ('P1','A',0,1,2),"
                                  "('P1','A',0,-100,1.5),('P1','A',0,-50,0.25),('P1','A',1,1,9)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Each row pairs a contract with a call and the text it must give. The lambdas run later, in
    // getters, once init has built a module for that row.
    void getters_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<TGetter>("getter");
        using G = TGetter;
        // Six significant digits without trailing zeros, so whole amounts compare as "230" and not
        // "230.0".
        const auto n = [](double v) { return QString::number(v); };
        QTest::newRow("index of a frozen version") << "A" << "23" << G([](TDM &d) { return QString::number(d.GetIndexCode(3)); });
        // Nothing is frozen at 5, so the live contract's index answers.
        QTest::newRow("index after the last frozen version") << "A" << "11"
                                                              << G([](TDM &d) { return QString::number(d.GetIndexCode(5)); });
        // Index 21 is used by versions 1 and 4. Up to version 3 only version 1 counts, with 101;
        // the next row reaches version 4 and gets 104.
        QTest::newRow("base value of an index up to a version")
            << "A" << "101" << G([n](TDM &d) { return n(d.GetIndexBaseValueFor(21, 3)); });
        QTest::newRow("base value of an index, latest version")
            << "A" << "104" << G([n](TDM &d) { return n(d.GetIndexBaseValueFor(21, 9)); });
        QTest::newRow("kind, status, resource of the live contract")
            << "A" << "2 3 M1" << G([](TDM &d) {
                   return QStringLiteral("%1 %2 %3").arg(d.ContractKind(0)).arg(d.GetContractStatus(0)).arg(d.GetContractMash(0));
               });
        // The live contract would give 3, M1 and 5 instead.
        QTest::newRow("a frozen version's own terms")
            << "A" << "1 M0 4" << G([n](TDM &d) {
                   return QStringLiteral("%1 %2 %3").arg(d.GetContractStatus(2)).arg(d.GetContractMash(2), n(d.GetRetentionPct(2)));
               });
        // Numbers come back as 0, the resource as an empty text, which leaves the two blanks in a
        // row, and the contract counts as having no contractor.
        QTest::newRow("missing version") << "A" << "0  0 1"
                                         << G([n](TDM &d) {
                                                return QStringLiteral("%1 %2 %3 %4")
                                                    .arg(d.ContractKind(-1))
                                                    .arg(d.GetContractMash(-1), n(d.GetRetentionPct(-1)))
                                                    .arg(int(d.ContractHasNoContractor(-1)));
                                            });
        QTest::newRow("signing date") << "A" << "2025-03-01"
                                      << G([](TDM &d) { return d.GetSigningDate(0).date().toString(Qt::ISODate); });
        // The rate of the kind would be 17, so a 0 treated as not filled in would show here.
        QTest::newRow("VAT: the contractor's 0 is 0")
            << "C" << "0" << G([n](TDM &d) { return n(d.GetContractVatPct("P1", "C", 0, QDateTime(QDate(2026, 1, 15), QTime(0, 0)))); });
        // 17 × 1.5 = 25.5. The date lies before the change to 18, which would give 27.
        QTest::newRow("VAT: no own percent, kind's rate x factor")
            << "B" << "25.5" << G([n](TDM &d) { return n(d.GetContractVatPct("P1", "B", 0, QDateTime(QDate(2024, 6, 15), QTime(0, 0)))); });
        // A null factor counts as 1.
        QTest::newRow("VAT: no contractor, factor null")
            << "D" << "17" << G([n](TDM &d) { return n(d.GetContractVatPct("P1", "D", 0, QDateTime(QDate(2024, 6, 15), QTime(0, 0)))); });
        QTest::newRow("VAT: before any rate") << "D" << "0"
                                              << G([n](TDM &d) { return n(d.GetContractVatPct("P1", "D", 0, QDateTime(QDate(1900, 6, 15), QTime(0, 0)))); });
        // 200 + 30; the item worth 1000 is not part of the sum.
        QTest::newRow("items total, every summed item") << "A" << "230"
                                                        << G([n](TDM &d) { return n(d.ContractItemsTotal(0, true, true, true)); });
        QTest::newRow("items total of a kind") << "A" << "200"
                                               << G([n](TDM &d) { return n(d.ContractItemsTotal(0, false, true, true, 1)); });
        // Item 1 is marked as linked, but the contract itself is not, so nothing counts as linked.
        // The next row shows the whole 230 on the unlinked side.
        QTest::newRow("linked items of an unlinked contract")
            << "A" << "0" << G([n](TDM &d) { return n(d.ContractItemsTotal(0, true, false, true, 0, true)); });
        QTest::newRow("unlinked items of an unlinked contract")
            << "A" << "230" << G([n](TDM &d) { return n(d.ContractItemsTotal(0, true, false, true, 0, false)); });
        // Only the item with DoHit set counts; the 7 is left out.
        QTest::newRow("linked items of a linked contract")
            << "B" << "100" << G([n](TDM &d) { return n(d.ContractItemsTotal(0, true, false, true, 0, true)); });
        // DoHaf is set on the first item alone.
        QTest::newRow("deducted items") << "A" << "200"
                                        << G([n](TDM &d) { return n(d.ContractItemsTotal(0, true, true, false, 0, false, true)); });
        QTest::newRow("deductions percent, insurance and site included")
            << "A" << "3.75" << G([n](TDM &d) { return n(d.GetDeductionsPct(0)); });
        QTest::newRow("first final bill, payment order") << "A" << "2 73"
                                                          << G([](TDM &d) {
                                                                 return QStringLiteral("%1 %2").arg(d.FirstFinalBillNum()).arg(d.BillPaymentOrderNum(3));
                                                             });
        // Contract B has no bills, and 0 stands for none.
        QTest::newRow("no final bill") << "B" << "0" << G([](TDM &d) { return QString::number(d.FirstFinalBillNum()); });
    }
    void getters()
    {
        QFETCH(QString, contract);
        QFETCH(QString, expected);
        QFETCH(TGetter, getter);
        open(contract);
        // Outside a scope first, so that this answer comes from the database and the two below can
        // be held against it.
        QCOMPARE(getter(*m_dm), expected);
        // Within one operation the same answer comes from the kept rows.
        TDM::TTermsScope scope(*m_dm);
        // The first call within the scope may read the rows; the second has them already.
        QCOMPARE(getter(*m_dm), expected);
        QCOMPARE(getter(*m_dm), expected);
    }

    void indexOfAContractWithoutRows()
    {
        open(QStringLiteral("A"));
        // Removes the live row and the frozen ones after the contract was opened. Neither the
        // version nor the fallback to the live index finds a row then, and the answer is 0.
        m_db->exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Tpr='A'"));
        QCOMPARE(m_dm->GetIndexCode(5), 0);
        QCOMPARE(m_dm->GetIndexCode(0), 0);
    }

    // The rows read within an operation are kept until it ends; the next
    // operation reads them again.
    void rowsKeptForOneOperation()
    {
        open(QStringLiteral("A"));
        {
            TDM::TTermsScope scope(*m_dm);
            QCOMPARE(m_dm->GetRetentionPct(0), 5.0);
            // Changed underneath the open scope: the next reading must still be 5, the value kept
            // from the first one.
            m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Eikavon=6 WHERE Tpr='A' AND Num=0"));
            QCOMPARE(m_dm->GetRetentionPct(0), 5.0);
            // Rows are kept by version, so version 1 answers with its own 4 and not with the live
            // row's 5.
            QCOMPARE(m_dm->GetRetentionPct(1), 4.0);
        }
        // The scope has ended with its block, so the new value is read.
        QCOMPARE(m_dm->GetRetentionPct(0), 6.0);
    }

    void productionDeadlineDay_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("day");
        // The second day, 20, holds while the days are fewer than the limit; from the limit on it
        // is the first day, 10.
        QTest::newRow("below the limit") << "45" << 30 << 20;
        QTest::newRow("at the limit") << "45" << 45 << 10;
        // Without a limit the first day applies, whatever the number of days.
        QTest::newRow("no limit") << "NULL" << 30 << 10;
        // 0 days is below 45, so it gets the second day like a short term.
        QTest::newRow("framework bill") << "45" << 0 << 20;
    }
    void productionDeadlineDay()
    {
        QFETCH(QString, limit);
        QFETCH(int, days);
        QFETCH(int, day);
        // The limit is pasted in as SQL text without quotes, so that "NULL" becomes a real null.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET HagblatHafaka=10, HagblatHafaka2=20, HagblatHafakaFor=%1").arg(limit));
        QCOMPARE(m_dm->ProductionDeadlineDay(days), day);
    }

    // A second session takes numbers between the data module's: every number
    // is handed out once, and the counter keeps the last.
    void invoiceNumbersOverTwoConnections()
    {
        // A counter that was never set hands out 1 first.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET InvoiveNum=NULL"));
        QCOMPARE(m_dm->NextInvoiceNumber(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT InvoiveNum FROM nuk.Setup")).toInt(), 1);
        ScriptedContractsUi otherUi;
        // This module skips DataModuleCreate, so its connection settings are filled in by hand
        // below.
        TDM other(otherUi);
        other.DB->Params << QStringLiteral("DATABASE NAME=nuk");
        InitDatabaseParams(other.DB);
        // With one shared connection the two modules would not compete for the counter, and the
        // test would prove nothing.
        QVERIFY(DatabaseConnection(other.DB) != DatabaseConnection(m_dm->DB));
        // Starts with the 1 already taken above.
        QList<int> numbers{1};
        // The sessions take turns: 2 goes to the other one, 3 to the data module, and so on up to
        // 7. A number remembered by either session would show as a duplicate.
        for (int i = 0; i < 3; ++i) {
            numbers << other.NextInvoiceNumber();
            numbers << m_dm->NextInvoiceNumber();
        }
        QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        // The stored counter is the last number handed out, not the next one to give.
        QCOMPARE(m_db->value(QStringLiteral("SELECT InvoiveNum FROM nuk.Setup")).toInt(), 7);
    }
};

QTEST_MAIN(tst_DMTerms)
#include "tst_DMTerms.moc"
