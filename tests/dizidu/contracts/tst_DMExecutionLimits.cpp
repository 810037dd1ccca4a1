// Quantity limits between contract and reported quantities, both ways, and
// the lifting of contract quantities that fell below their reports.
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// Takes the place of the user interface: it records each yes/no question and returns a preset
// answer, so a test can tell whether the module asked, and no dialog waits for a user.
class LimitsUi : public QuietContractsUi
{
public:
    QStringList questions;
    // A test that sets nothing declines the question.
    bool answer = false;
    bool AskYesNo(const QString &text) override
    {
        questions << text;
        return answer;
    }
};

} // namespace

class tst_DMExecutionLimits : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the module, which is given m_ui in its
    // constructor, goes before the interface and the database. Keep m_dm last.
    std::unique_ptr<TestDatabase> m_db;
    LimitsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Writes the limit setting to all versions of the contract, then closes and reopens Tb_Tpr so
    // that the module reads the new value. Locate leaves the contract as the current row, on which
    // the module's later calls work.
    void select(const QString &tpr, int setting)
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DivOver100Int=%1 WHERE Tpr='%2'").arg(setting).arg(tpr));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // Reads the quantity of item 0101001 straight from the table, past the module's datasets. Num
    // 0 is the live contract and Num 2 the version frozen with bill 2. A missing row gives an
    // empty string, which no expected quantity matches.
    QString kam(const QString &table, const QString &tpr, int num, const QString &extra = {})
    {
        return m_db
            ->value(QStringLiteral("SELECT Kam FROM nuk.%1 WHERE Tpr='%2' AND Sa='0101001' AND Num=%3 %4")
                        .arg(table, tpr)
                        .arg(num)
                        .arg(extra))
            .toString();
    }
    // to_regclass gives null, read here as an empty text, when the table does not exist. Temporary
    // tables belong to one session, so the question has to go through the module's own connection.
    bool over100TableExists()
    {
        return !SelectString(m_dm->DB, QStringLiteral("SELECT CAST(to_regclass('pg_temp.tmpover100') AS text) AS Result"))
                    .isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall')"));
        // L: items, a report of 50 with bill 1. O and OS: the contract and
        // its version frozen with bill 2, items (spaces in OS) at 30.
        for (const auto &[tpr, isSp, versions] :
             {std::tuple{"L", 0, QList<int>{0}}, std::tuple{"O", 0, QList<int>{0, 2}}, std::tuple{"OS", 1, QList<int>{0, 2}}}) {
            // L has only the live contract, while O and OS also get version 2, so a lift that
            // reached the frozen version would show.
            for (int v : versions) {
                m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                          "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','%1',%2,'W',1,%3,2,2,2,3,"
                                          "1,1,0,1)")
                               .arg(QLatin1String(tpr))
                               .arg(v)
                               .arg(isSp));
                m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
                                          "('P1','%1',%2,'0101001','Item','M',1,%3,10,1),"
                                          "('P1','%1',%2,'0101002','Other','M',1,%3,10,1)")
                               .arg(QLatin1String(tpr))
                               .arg(v)
                               .arg(QLatin1String(tpr) == QLatin1String("L") ? 100 : 30));
                // A is the only space of the item, so its 30 equals the item's quantity, and
                // lifting the space should bring the item to the same figure.
                if (isSp)
                    m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                              "('P1','%1',%2,'0101001','A',30)")
                                   .arg(QLatin1String(tpr))
                                   .arg(v));
            }
        }
        // O's item 0101001 has two reports above its 30, 40 and then 45, so the lift has to pick
        // the later one. The 20 of 0101002 stays under its 30 and must not be listed.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','L',1,'0101001',50),"
                                  "('P1','O',1,'0101001',40),('P1','O',2,'0101001',45),('P1','O',1,'0101002',20)"));
        // OS is reported by space alone; it has no row in ctDiv.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','OS',2,'0101001','A',45)"));
        m_dm->Tb_Pr->Open();
    }
    void cleanupTestCase()
    {
        // The module is released while its database still exists.
        m_dm.reset();
        m_db.reset();
    }

    void belowReported_data();
    void belowReported();
    void spaceQuantityUnderItsReport();
    void noLimitNoList();
    void liftedInTheLiveContractOnly_data();
    void liftedInTheLiveContractOnly();
};

void tst_DMExecutionLimits::belowReported_data()
{
    QTest::addColumn<int>("setting");
    // True checks a contract quantity against the stored reports; false checks a typed report
    // against the contract.
    QTest::addColumn<bool>("contractCheck");
    QTest::addColumn<int>("bill");
    // Passed on only when contractCheck is false.
    QTest::addColumn<double>("reported");
    QTest::addColumn<double>("kam");
    QTest::addColumn<QVariant>("kamM"); // invalid: null
    QTest::addColumn<bool>("below");
    // L's item 0101001 was reported 50 with bill 1.
    QTest::newRow("no limit") << 0 << false << 2 << 1000.0 << 100.0 << QVariant() << false;
    // Without a limit even 10 passes under the reported 50.
    QTest::newRow("no limit, contract") << 0 << true << 0 << 0.0 << 10.0 << QVariant() << false;
    QTest::newRow("contract: 101 on 100") << 1 << false << 2 << 101.0 << 100.0 << QVariant() << true;
    // Equality is within the limit, and the first setting ignores the control quantity: 100
    // exceeds the 80 but is accepted.
    QTest::newRow("contract: 100 on 100") << 1 << false << 2 << 100.0 << 100.0 << QVariant(80.0) << false;
    QTest::newRow("control null: the contract's") << 2 << false << 2 << 101.0 << 100.0 << QVariant() << true;
    // 90 would fit the contract's 100, so the refusal can only come from the control quantity.
    QTest::newRow("control 80 refuses 90") << 2 << false << 2 << 90.0 << 100.0 << QVariant(80.0) << true;
    QTest::newRow("control 80 takes 80") << 2 << false << 2 << 80.0 << 100.0 << QVariant(80.0) << false;
    // A report emptied to 0 stands on the last report before the bill.
    QTest::newRow("0 after an earlier 50 over 40") << 1 << false << 2 << 0.0 << 40.0 << QVariant() << true;
    // The bill's own stored 50 is not an earlier report. Nothing precedes bill 1, so the 0 is
    // compared with 40 and passes.
    QTest::newRow("0 with nothing before") << 1 << false << 1 << 0.0 << 40.0 << QVariant() << false;
    // 40 is less than the 50 already reported.
    QTest::newRow("contract lowered under the report") << 1 << true << 0 << 0.0 << 40.0 << QVariant() << true;
    QTest::newRow("contract above the report") << 1 << true << 0 << 0.0 << 60.0 << QVariant() << false;
}

void tst_DMExecutionLimits::belowReported()
{
    QFETCH(int, setting);
    QFETCH(bool, contractCheck);
    QFETCH(int, bill);
    QFETCH(double, reported);
    QFETCH(double, kam);
    QFETCH(QVariant, kamM);
    QFETCH(bool, below);
    select(QStringLiteral("L"), setting);
    // An invalid variant converts to 0, so the separate null flag is what tells a missing control
    // quantity from a real 0. The contract check passes no reported quantity, and the method has
    // to find the stored one itself.
    QCOMPARE(m_dm->IsBelowReportedQuantity(QStringLiteral("0101001"), QString(), bill, contractCheck,
                                           contractCheck ? std::nullopt : std::optional<double>(reported),
                                           !kamM.isValid(), kamM.toDouble(), kam),
             below);
    // An item never reported passes any contract quantity.
    if (contractCheck)
        QVERIFY(!m_dm->IsBelowReportedQuantity(QStringLiteral("0101002"), QString(), 0, true, std::nullopt, true, 0, 1));
}

void tst_DMExecutionLimits::spaceQuantityUnderItsReport()
{
    // A space's quantity as the item's spaces grid posts it.
    select(QStringLiteral("OS"), 1);
    // A free-standing row with just these four fields lets the handler be called directly, with no
    // grid or open table behind it. KamM stays null until the second setting is tried.
    TDataSet row;
    row.AddField(QStringLiteral("Sa"), TFieldType::ftString, 15);
    row.AddField(QStringLiteral("Sp"), TFieldType::ftString, 10);
    row.AddField(QStringLiteral("Kam"), TFieldType::ftFloat);
    row.AddField(QStringLiteral("KamM"), TFieldType::ftFloat);
    row.Open();
    row.Append();
    row.FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0101001"));
    row.FieldByName(QStringLiteral("Sp")).SetAsString(QStringLiteral("A"));
    row.FieldByName(QStringLiteral("Kam")).SetAsFloat(40);
    // 40 is under the 45 reported for space A with bill 2, so the post is aborted.
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_SpKKBeforePost(row));
    row.FieldByName(QStringLiteral("Kam")).SetAsFloat(45);
    // 45 equals the report and must go through; an exception here would fail the test.
    m_dm->Tb_SpKKBeforePost(row);
    // The control quantity is the basis under the second setting.
    select(QStringLiteral("OS"), 2);
    // Kam is still the accepted 45, so only the control quantity of 44 can cause this refusal.
    row.FieldByName(QStringLiteral("KamM")).SetAsFloat(44);
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_SpKKBeforePost(row));
    // The row was appended but never posted, so it is dropped here.
    row.Cancel();
}

void tst_DMExecutionLimits::noLimitNoList()
{
    // Test functions run in the order they are declared. This one has to come before
    // liftedInTheLiveContractOnly, which lifts O to 45 and creates the temporary table; both
    // expectations below would then fail.
    select(QStringLiteral("O"), 0);
    m_dm->BuildOver100List();
    QVERIFY(!over100TableExists());
    // The reports of 40 and 45 exceed this 30, yet with setting 0 nothing is lifted.
    QCOMPARE(kam(QStringLiteral("ctKK"), QStringLiteral("O"), 0), QStringLiteral("30"));
    // The interface object is shared by all tests, so questions of an earlier one are dropped
    // first.
    m_ui.questions.clear();
    m_dm->AskShowOver100List();
    QVERIFY(m_ui.questions.isEmpty());
}

void tst_DMExecutionLimits::liftedInTheLiveContractOnly_data()
{
    QTest::addColumn<QString>("tpr");
    QTest::addColumn<QString>("table");
    // The same steps run at both levels: O keeps its quantities by item in ctKK, OS by space in
    // ctKam.
    QTest::newRow("items") << "O" << "ctKK";
    QTest::newRow("spaces") << "OS" << "ctKam";
}

void tst_DMExecutionLimits::liftedInTheLiveContractOnly()
{
    QFETCH(QString, tpr);
    QFETCH(QString, table);
    select(tpr, 1);
    m_dm->BuildOver100List();
    // Raised to the last report (bill 2's 45) in the live contract; the
    // version of bill 2 stays as the bill was produced.
    QCOMPARE(kam(table, tpr, 0), QStringLiteral("45"));
    QCOMPARE(kam(table, tpr, 2), QStringLiteral("30"));
    // For OS this is a separate check: the item in ctKK has to follow its lifted space from 30 to
    // 45. For O it reads the same row as above.
    QCOMPARE(kam(QStringLiteral("ctKK"), tpr, 0), QStringLiteral("45"));
    // 0101002's report of 20 is within its 30.
    QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Sa||'/'||COALESCE(Sp,'-')||'/'||KamKK||'/'||"
                                                   "KamDiv,' ') AS Result FROM TmpOver100")),
             tpr == QLatin1String("O") ? QStringLiteral("0101001/-/30/45") : QStringLiteral("0101001/A/30/45"));
    m_ui.questions.clear();
    // With a no, the test covers the question alone and not what a yes would open.
    m_ui.answer = false;
    m_dm->AskShowOver100List();
    QCOMPARE(m_ui.questions.size(), 1);
    // Nothing left to lift: the list is empty, and nobody is asked.
    m_dm->BuildOver100List();
    // The second build finds 45 against 45, so it lists nothing.
    m_ui.questions.clear();
    m_dm->AskShowOver100List();
    QVERIFY(m_ui.questions.isEmpty());
}

QTEST_GUILESS_MAIN(tst_DMExecutionLimits)
#include "tst_DMExecutionLimits.moc"
