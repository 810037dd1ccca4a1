// Switching a contract to and from spaces (its quantities and the next
// bill's opening reports), and widening the codes of its items.
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QSqlRecord>
#include <QTest>
#include <memory>

namespace {

class ConversionUi : public QuietContractsUi
{
public:
    QStringList questions;
    QList<bool> answers; // one per question; OK when none is left
    QString space = QStringLiteral("S1");
    bool AskOkCancel(const QString &text) override
    {
        questions << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    QString SelectSpace(const QString &) override { return space; }
};

} // namespace

class tst_DMSpaceConversion : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ConversionUi m_ui;
    std::unique_ptr<TDM> m_dm;

    QString rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = m_db->exec(sql);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << cols.join(QLatin1Char(':'));
        }
        return out.join(QLatin1Char(','));
    }
    // Saves IsSp of T1 as given, the data module remembering the other value.
    void switchTo(bool isSp)
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=%1 WHERE Tpr='T1' AND Num=0").arg(isSp ? 1 : 0));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Contracts->IsSpBeforeEdit = !isSp;
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_ui = ConversionUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,2,0,2,2,1,2,1,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','Flat 1'),('P1','S2','Flat 2')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam) VALUES "
                                  "('P1','T1',0,'A',2,3),('P1','T1',0,'B',2,NULL),('P1','T1',0,'C',2,9)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Open();
    }
    void cleanup()
    {
        QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    // Copied to a space: every live space quantity is replaced by one row
    // per live item in that space, a null quantity included.
    void copyToOneSpace()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'A','S2',50)"));
        switchTo(true);
        m_dm->ConvertSpaceQuantities();
        QCOMPARE(m_ui.questions.value(1), QStringLiteral("להעתיק את הכמויות בכתב הכמויות לחלל S1?"));
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Sp,Kam FROM nuk.ctKam ORDER BY Sa,Sp")),
                 QStringLiteral("A:S1:3,B:S1:-,C:S1:9"));
    }

    // Ticked "by spaces" in the contract card and saved: the save itself
    // offers the copy and writes the chosen space's rows; saving again with
    // the same flag converts nothing more.
    void savingTheSwitchConverts()
    {
        // A contract the card saves as it stands.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Teur='c',Status=1,Sivug=1,Hoz_TTS_Ahuz=100,Hoz_KblName='k',"
                                  "Hithashbenot=1 WHERE Tpr='T1'"));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Tb_Tpr->Edit();
        m_dm->Tb_Tpr->FieldByName(QStringLiteral("IsSp")).SetAsBoolean(true);
        m_dm->Tb_Tpr->Post();
        QCOMPARE(m_ui.questions.size(), 2);
        QCOMPARE(m_ui.questions.value(1), QStringLiteral("להעתיק את הכמויות בכתב הכמויות לחלל S1?"));
        QCOMPARE(rows(QStringLiteral("SELECT IsSp FROM nuk.Tpr WHERE Tpr='T1' AND Num=0")), QStringLiteral("1"));
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Sp,Kam FROM nuk.ctKam ORDER BY Sa,Sp")),
                 QStringLiteral("A:S1:3,B:S1:-,C:S1:9"));
        m_dm->Tb_Tpr->Edit();
        m_dm->Tb_Tpr->Post();
        QCOMPARE(m_ui.questions.size(), 2);
    }

    void cancelOnTheNamedSpaceCopiesNothing()
    {
        m_ui.answers = {true, false};
        switchTo(true);
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->ConvertSpaceQuantities());
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam")), QStringLiteral("0"));
    }

    // Without spaces in the project, or without items, the copy to a space
    // is not offered; the copy of space totals only when there are some.
    void whatIsOffered_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("questions");
        QTest::newRow("no spaces, no space rows") << QStringLiteral("DELETE FROM nuk.tkzSp") << 0;
        QTest::newRow("no items") << QStringLiteral("DELETE FROM nuk.ctKK") << 0;
        QTest::newRow("no spaces, space rows")
            << QStringLiteral("DELETE FROM nuk.tkzSp; INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                              "('P1','T1',0,'A','S9',1)")
            << 1;
    }
    void whatIsOffered()
    {
        QFETCH(QString, setup);
        QFETCH(int, questions);
        m_db->exec(setup);
        m_ui.answers = {false};
        switchTo(true);
        m_dm->ConvertSpaceQuantities();
        QCOMPARE(m_ui.questions.size(), questions);
        if (questions)
            QCOMPARE(m_ui.questions.value(0), QStringLiteral("להעתיק את סה\"כ הכמויות בחללים לכתב הכמויות?"));
    }

    // Switched off: the item quantities become the sums of their spaces;
    // items without space rows keep theirs, and the space rows stay.
    void spaceTotalsToTheItems()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T1',0,'A','S1',1),('P1','T1',0,'A','S2',2.5),('P1','T1',0,'B','S1',4)"));
        switchTo(false);
        m_dm->ConvertSpaceQuantities();
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Kam FROM nuk.ctKK ORDER BY Sa")), QStringLiteral("A:3.5,B:4,C:9"));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam")), QStringLiteral("3"));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv")), QStringLiteral("0"));
    }

    // With bills, bill N+1 gets in the new form the weighted executed
    // quantity of version N; its reports in the old form stay. A contract
    // marked as an addition loses its new-form reports and gets none.
    void openingReportsOfTheNextBill_data()
    {
        QTest::addColumn<bool>("toSpaces");
        QTest::addColumn<int>("adish");
        QTest::addColumn<QString>("newForm");
        QTest::addColumn<QString>("oldForm");
        QTest::newRow("to spaces") << true << 0 << QStringLiteral("A:S1:2,C:S1:-") << QStringLiteral("A:8");
        QTest::newRow("to items") << false << 0 << QStringLiteral("A:-:2,C:-:-") << QStringLiteral("A:S2:8");
        QTest::newRow("addition, to spaces") << true << 1 << QString() << QStringLiteral("A:8");
    }
    void openingReportsOfTheNextBill()
    {
        QFETCH(bool, toSpaces);
        QFETCH(int, adish);
        QFETCH(QString, newForm);
        QFETCH(QString, oldForm);
        // Version 1 in the old form: item A reported 4 at 50 %; C without reports.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Adish=%1").arg(adish));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Adish) VALUES ('P1','T1',1,2,%1,%2)")
                       .arg(toSpaces ? 0 : 1)
                       .arg(adish));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam) VALUES ('P1','T1',1,'A',2,3),"
                                  "('P1','T1',1,'C',2,9)"));
        if (toSpaces) {
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                      "('P1','T1',1,'A',4,50),('P1','T1',2,'A',8,NULL)"));
            // B, not in version 1, loses its report of the next bill too.
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'C','S2',5),"
                                      "('P1','T1',2,'B','S1',5)"));
        } else {
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'A','S1',1),"
                                      "('P1','T1',1,'A','S2',2),('P1','T1',0,'A','S1',1)"));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                                      "('P1','T1',1,'A','S1',1,NULL),('P1','T1',1,'A','S2',2,50),"
                                      "('P1','T1',2,'A','S2',8,NULL)"));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T1',2,'C',5)"));
        }
        // Priced, so that a report left in the kept totals shows.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=10"));
        switchTo(toSpaces);
        m_dm->ConvertSpaceQuantities();
        if (toSpaces) {
            QCOMPARE(rows(QStringLiteral("SELECT Sa,Sp,Kam FROM nuk.ctDivSp WHERE Num=2 ORDER BY Sa")), newForm);
            QCOMPARE(rows(QStringLiteral("SELECT Sa,Kam FROM nuk.ctDiv WHERE Num=2 ORDER BY Sa")), oldForm);
        } else {
            QCOMPARE(rows(QStringLiteral("SELECT Sa,BtzHelki,Kam FROM nuk.ctDiv WHERE Num=2 ORDER BY Sa")), newForm);
            QCOMPARE(rows(QStringLiteral("SELECT Sa,Sp,Kam FROM nuk.ctDivSp WHERE Num=2 ORDER BY Sa")), oldForm);
        }
    }

    // Each grown level gains leading zeros, in every table holding the
    // contract's item codes; a level that did not grow keeps its characters.
    void widerCodes_data()
    {
        QTest::addColumn<int>("tatPrkLen");
        QTest::addColumn<int>("saLen");
        QTest::addColumn<QString>("code");
        QTest::newRow("sub-chapter and item grew") << 2 << 3 << QStringLiteral("010205007");
        QTest::newRow("only the item grew") << 1 << 3 << QStringLiteral("01025007");
    }
    void widerCodes()
    {
        QFETCH(int, tatPrkLen);
        QFETCH(int, saLen);
        QFETCH(QString, code);
        const QString old = QStringLiteral("0102507");
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug) VALUES ('P1','T2',0,2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug) VALUES ('P1','T1',0,'%1',2),"
                                  "('P1','T2',0,'%1',2)")
                       .arg(old));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'%1','S1',1);"
                                  "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T1',1,'%1',1);"
                                  "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'%1','S1',1);"
                                  "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash) VALUES ('P1','T1','%1','M');"
                                  "INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa) VALUES ('P1','T1',1,'%1');"
                                  "INSERT INTO nuk.ctHashvaaSaListDet (Pr,Tpr,List,Sa) VALUES ('P1','T1',1,'%1');"
                                  "INSERT INTO nuk.ctTprToTpr (Pr,Tpr,Sa,Sp,TprTkz,SaTkz,SpTkz) VALUES "
                                  "('P1','T1','%1','S1','T2','%1','S1'),('P1','T2','%1','S1','T1','%1','S1')")
                       .arg(old));
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Tb_Tpr->Edit();
        m_dm->Tb_Tpr->FieldByName(QStringLiteral("TatPrkLen")).SetAsInteger(tatPrkLen);
        m_dm->Tb_Tpr->FieldByName(QStringLiteral("SaLen")).SetAsInteger(saLen);
        m_dm->RepadItemCodes();
        m_dm->Tb_Tpr->Cancel();
        for (const char *table : {"ctKK", "ctKam", "ctDiv", "ctDivSp", "ctBpraz", "ctHashvaaPrc", "ctHashvaaSaListDet"})
            QCOMPARE(rows(QStringLiteral("SELECT DISTINCT Sa FROM nuk.%1 WHERE Tpr='T1'").arg(QLatin1String(table))), code);
        QCOMPARE(rows(QStringLiteral("SELECT Sa FROM nuk.ctKK WHERE Tpr='T2'")), old);
        QCOMPARE(rows(QStringLiteral("SELECT Tpr,Sa,SaTkz FROM nuk.ctTprToTpr ORDER BY Tpr")),
                 QStringLiteral("T1:%1:%2,T2:%2:%1").arg(code, old));
    }
};

QTEST_GUILESS_MAIN(tst_DMSpaceConversion)
#include "tst_DMSpaceConversion.moc"
