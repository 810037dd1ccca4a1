// The cost analysis of a contract: analysed prices of the items, resources
// summed over the shown items with their waste, the quantity bases, the
// display filters, the waste rules of a resource row and the analysis month.
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Stands in for the contracts window. A test sets the choices before it calls OpenBpraz, and the
// analysis reads them through the overrides while it opens. In the other direction shownMonth
// keeps the last month the analysis asked to display.
class AnalysisUi : public QuietContractsUi
{
public:
    bool readOnly = false;
    // Choice 5 shows all items and basis 0 takes the contract quantity. These are the values a
    // test goes back to after trying others.
    int itemsChoice = 5;
    int basis = 0;
    QDateTime shownMonth;
    bool ReadOnlySystem() override { return readOnly; }
    int CostAnalysisItemsChoice() override { return itemsChoice; }
    int CostAnalysisQuantityBasis() override { return basis; }
    void ShowCostAnalysisMonth(const QDateTime &month) override { shownMonth = month; }
};

} // namespace

// The slots run in the order they are declared and share one database, one data module and one
// AnalysisUi. A changed choice therefore reaches the next test unless it is set back. m_dm is
// declared after m_ui because the module goes on asking that object for its choices, so it must be
// destroyed first.
class tst_DMCostAnalysis : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    AnalysisUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Makes the contract current and forgets what was built before, so that the next OpenBpraz
    // builds the analysis from the database. A failed QVERIFY leaves only this helper; the calling
    // test runs on.
    void useContract(const QString &tpr)
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->BprazStale = true;
        m_dm->Analyses->LastBprazFilter.clear();
    }
    // Moves the cursor of the table to the row it finds. The tests count on this: the lines after
    // a call read further fields of the same row, and the tables that follow the cursor change
    // with it. A missing row gives -999, which no expected value equals.
    double value(TDataSet *ds, const char *key, const QString &code, const char *field)
    {
        if (!ds->Locate(QLatin1String(key), code))
            return -999;
        return ds->FieldByName(QLatin1String(field)).AsFloat();
    }

private Q_SLOTS:
    // T1: items 0001001 (quantity 2, two resources, the second with 10 %
    // waste), 0001002 (quantity 5, waste -100 = none, a remark), 0002001
    // (no analysis, a forced price); a report of bill 1 executes 0001001 by
    // 1 at 50 %. T2: items without any analysis.
    void initTestCase()
    {
        // The database has to exist before the data module is created and set up, since the module
        // works on it from then on.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','T1',0,2,0,2,2,2,3,0,1,0,1),('P1','T2',0,2,0,2,2,2,3,0,1,0,1),"
            "('P1','T5',0,2,1,2,2,2,3,0,1,0,1)"));
        // The unit prices here are those of the bill and differ from the analysed ones, so a
        // mix-up of the two would show. T5 has a NULL quantity because its quantity comes from its
        // spaces, inserted next.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur,BprazForcedPrc) VALUES "
            "('P1','T1',0,'0001001',1,2,100,0,1,'a',NULL),('P1','T1',0,'0001002',1,5,10,0,1,'b',NULL),"
            "('P1','T1',0,'0002001',1,1,10,0,1,'c',7),"
            "('P1','T2',0,'0001001',1,3,100,0,1,'d',NULL),('P1','T2',0,'0001002',1,4,100,0,1,'e',NULL),"
            "('P1','T5',0,'0001001',1,NULL,100,0,1,'f',NULL)"));
        // Spaces A and B give the T5 item 1 + 2 = 3 units.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T5',0,'0001001','A',1),('P1','T5',0,'0001001','B',2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete'),('M2','Steel')"));
        // The stored quantity of a line includes its waste: 1.1 with 10 % means 1.1 / 1.1 = 1
        // before waste. With -100 the divisor would be 1 - 1 = 0, so that value must be handled as
        // a case of its own.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Phat,Rem) VALUES "
            "('P1','T1','0001001','M1',2,10,NULL,NULL),('P1','T1','0001001','M2',1.1,5,10,NULL),"
            "('P1','T1','0001002','M1',1,10,-100,'check'),('P1','T5','0001001','M1',2,10,NULL,NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                  "('P1','T1',1,'0001001',1,50)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
    }
    void cleanupTestCase()
    {
        // The module goes first, while the database its tables were opened on still exists.
        m_dm.reset();
        m_db.reset();
    }
    void withoutAnalysis();
    void analysedPricesAndResources();
    void quantityBasis_data();
    void quantityBasis();
    void itemsChoice_data();
    void itemsChoice();
    void wasteRules_data();
    void wasteRules();
    void analysisMonth();
    void bySpace();
};

// An item without lines must read NULL and not 0, so that "not analysed" can be told from "costs
// nothing". The resource table still has to be open, only empty.
void tst_DMCostAnalysis::withoutAnalysis()
{
    useContract(QStringLiteral("T2"));
    m_dm->Analyses->OpenBpraz(false);
    QCOMPARE(m_dm->Tb_Bpraz->RecordCount(), 2);
    for (m_dm->Tb_Bpraz->First(); !m_dm->Tb_Bpraz->Eof(); m_dm->Tb_Bpraz->Next()) {
        QVERIFY(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("PrcBp")).IsNull());
        QVERIFY(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("AlutBp")).IsNull());
    }
    QVERIFY(m_dm->Tb_Bp->Active());
    QCOMPARE(m_dm->Tb_Bp->RecordCount(), 0);
}

// One open fills the items and the resources. The two detail tables then follow the cursors:
// Tb_BpSa the current resource and Tb_BprazDet the current item.
void tst_DMCostAnalysis::analysedPricesAndResources()
{
    useContract(QStringLiteral("T1"));
    m_ui.basis = 0;
    m_dm->Analyses->OpenBpraz(false);
    TNukTable *items = m_dm->Tb_Bpraz;
    QCOMPARE(items->RecordCount(), 3);
    // 2 × 10 + 1.1 × 5 per unit, over the contract quantity 2.
    QCOMPARE(value(items, "Sa", QStringLiteral("0001001"), "PrcBp"), 25.5);
    QCOMPARE(value(items, "Sa", QStringLiteral("0001001"), "AlutBp"), 51.0);
    // Forced price 7 times quantity 1. The call leaves the cursor on 0002001, so the NULL checked
    // next is the analysed price of this item, which has no lines.
    QCOMPARE(value(items, "Sa", QStringLiteral("0002001"), "ForcedAlut"), 7.0);
    QVERIFY(items->FieldByName(QStringLiteral("PrcBp")).IsNull());
    // Shk is the bill's own amount, quantity times contract price, and may not be typed over in
    // the analysis.
    QVERIFY(items->FieldByName(QStringLiteral("Shk")).ReadOnly);

    TNukTable *resources = m_dm->Tb_Bp;
    // Three lines make two rows, because M1 is used by both analysed items and is summed into one.
    QCOMPARE(resources->RecordCount(), 2);
    // Steel: 1.1 per unit with 10 % waste, 2 units.
    QCOMPARE(value(resources, "Mash", QStringLiteral("M2"), "Kam"), 2.2);
    // Still on the M2 row: 2.2 / 1.1 = 2. The tolerance is needed because 1.1 has no exact binary
    // form.
    QVERIFY(qAbs(resources->FieldByName(QStringLiteral("KamWithoutPhat")).AsFloat() - 2.0) < 1e-9);
    QVERIFY(qAbs(resources->FieldByName(QStringLiteral("AhuzPhat")).AsFloat() - 10.0) < 1e-9);
    // Concrete: 2 × 2 + 1 × 5 at 10, waste -100 counting as none.
    QCOMPARE(value(resources, "Mash", QStringLiteral("M1"), "Kam"), 9.0);
    QCOMPARE(resources->FieldByName(QStringLiteral("KamWithoutPhat")).AsFloat(), 9.0);
    QCOMPARE(resources->FieldByName(QStringLiteral("Prc")).AsFloat(), 10.0);
    QCOMPARE(resources->FieldByName(QStringLiteral("AhuzPhat")).AsFloat(), 0.0);
    // The items of the current resource, and the resources of the current item.
    QCOMPARE(m_dm->Tb_BpSa->RecordCount(), 2);
    // Moving to another item is enough to reload its lines; nothing is opened again.
    QVERIFY(items->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    QCOMPARE(m_dm->Tb_BprazDet->RecordCount(), 2);
    QVERIFY(m_dm->Tb_BprazDet->Locate(QStringLiteral("Mash"), QStringLiteral("M2")));
    // The line stores 1.1 with 10 % waste, so 1 remains before waste.
    QVERIFY(qAbs(m_dm->Tb_BprazDet->FieldByName(QStringLiteral("KamBeforePhat")).AsFloat() - 1.0) < 1e-9);
}

void tst_DMCostAnalysis::quantityBasis_data()
{
    QTest::addColumn<int>("basis");
    QTest::addColumn<double>("kamBp");
    QTest::addColumn<double>("alutBp");
    QTest::newRow("contract") << 0 << 2.0 << 51.0;
    // The executed quantity 1 at the report's 50 %.
    QTest::newRow("executed") << 1 << 0.5 << 12.75;
    // The test data holds no separate budget quantity, so the result is again 2 units at 25.5 =
    // 51.
    QTest::newRow("budget") << 2 << 2.0 << 51.0;
}

void tst_DMCostAnalysis::quantityBasis()
{
    QFETCH(int, basis);
    QFETCH(double, kamBp);
    QFETCH(double, alutBp);
    useContract(QStringLiteral("T1"));
    // Basis 0 is preceded by 1, and bases 1 and 2 by 0. The second open has the same contract and
    // the same filter, so only the changed basis can tell the analysis that its rows are out of
    // date.
    m_ui.basis = 1 - qMin(basis, 1); // another basis first: the switch must rebuild
    m_dm->Analyses->OpenBpraz(false);
    m_ui.basis = basis;
    m_dm->Analyses->OpenBpraz(false);
    QCOMPARE(value(m_dm->Tb_Bpraz, "Sa", QStringLiteral("0001001"), "KamBp"), kamBp);
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("AlutBp")).AsFloat(), alutBp);
    m_ui.basis = 0;
}

// Only 0001001 and 0001002 have lines, only a line of 0001002 has a remark, and only 0002001 has a
// forced price. The expected text lists the codes in the order the table shows them.
void tst_DMCostAnalysis::itemsChoice_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("items");
    QTest::newRow("with analysis") << 0 << "0001001,0001002";
    QTest::newRow("without analysis") << 1 << "0002001";
    QTest::newRow("with remarks") << 3 << "0001002";
    QTest::newRow("with forced price") << 4 << "0002001";
    QTest::newRow("all") << 5 << "0001001,0001002,0002001";
}

void tst_DMCostAnalysis::itemsChoice()
{
    QFETCH(int, choice);
    QFETCH(QString, items);
    useContract(QStringLiteral("T1"));
    m_ui.itemsChoice = choice;
    m_dm->Analyses->OpenBpraz(true);
    QStringList shown;
    for (m_dm->Tb_Bpraz->First(); !m_dm->Tb_Bpraz->Eof(); m_dm->Tb_Bpraz->Next())
        shown << m_dm->Tb_Bpraz->FieldByName(QStringLiteral("Sa")).AsString();
    QCOMPARE(shown.join(QLatin1Char(',')), items);
    // Back to all items, since the later tests look for rows that a narrower choice would hide.
    m_ui.itemsChoice = 5;
}

void tst_DMCostAnalysis::wasteRules_data()
{
    QTest::addColumn<QVariant>("phat");
    QTest::addColumn<QString>("typed"); // the field the user types into
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("withWaste");
    QTest::addColumn<double>("withoutWaste");
    // The waste is added on the quantity before it: 2 × 1.1 = 2.2. The next row goes the other
    // way, 2.2 / 1.1 = 2. With -100 or no waste at all both quantities are equal.
    QTest::newRow("10 % on 2") << QVariant(10.0) << "KamBeforePhat" << 2.0 << 2.2 << 2.0;
    QTest::newRow("2.2 back") << QVariant(10.0) << "Kam" << 2.2 << 2.2 << 2.0;
    QTest::newRow("-100 is none") << QVariant(-100.0) << "KamBeforePhat" << 2.0 << 2.0 << 2.0;
    QTest::newRow("no waste") << QVariant() << "Kam" << 3.0 << 3.0 << 3.0;
}

void tst_DMCostAnalysis::wasteRules()
{
    QFETCH(QVariant, phat);
    QFETCH(QString, typed);
    QFETCH(double, value);
    QFETCH(double, withWaste);
    QFETCH(double, withoutWaste);
    useContract(QStringLiteral("T1"));
    m_dm->Analyses->OpenBpraz(false);
    // M2 is used by 0001001 alone, so the item table below it holds exactly one row to edit.
    QVERIFY(m_dm->Tb_Bp->Locate(QStringLiteral("Mash"), QStringLiteral("M2")));
    TNukTable *row = m_dm->Tb_BpSa;
    QCOMPARE(row->RecordCount(), 1);
    row->Edit();
    // The waste is set before the quantity, so that the quantity typed last decides and the other
    // one is worked out from it with this waste.
    row->FieldByName(QStringLiteral("Phat")).SetValue(phat);
    row->FieldByName(typed).SetAsFloat(value);
    QVERIFY(qAbs(row->FieldByName(QStringLiteral("Kam")).AsFloat() - withWaste) < 1e-9);
    QVERIFY(qAbs(row->FieldByName(QStringLiteral("KamBeforePhat")).AsFloat() - withoutWaste) < 1e-9);
    // Nothing is posted; the stored line keeps its 1.1 for the other tests.
    row->Cancel();
}

// The month is checked in three places: the column in the database, what the window was shown, and
// what Analyses answers. Earlier tests have already stored a month by opening T1, so the column is
// emptied first for all contracts.
void tst_DMCostAnalysis::analysisMonth()
{
    const QDate today = QDate::currentDate();
    // Reads the column straight from the database, so a month that is only kept in memory is not
    // mistaken for a stored one.
    const auto stored = [this](const QString &tpr) {
        return m_db->value(QStringLiteral("SELECT TahshivMon FROM nuk.Tpr WHERE Pr='P1' AND Tpr='%1' AND Num=0").arg(tpr));
    };
    // A read-only user: shown and kept in the session, nothing written.
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET TahshivMon=NULL"));
    m_ui.readOnly = true;
    useContract(QStringLiteral("T2"));
    m_dm->Analyses->OpenBpraz(false);
    QVERIFY(stored(QStringLiteral("T2")).isNull());
    QCOMPARE(m_ui.shownMonth.date(), today);
    // The column is still NULL here, so this answer can only come from what the session keeps.
    QCOMPARE(m_dm->Analyses->GetContractTahshivMon().date(), today);
    QVERIFY(!m_dm->Analyses->IsContractTahshivMonNull());

    // The first open stores the month; a stored month is shown as it is.
    m_ui.readOnly = false;
    useContract(QStringLiteral("T1"));
    m_dm->Analyses->OpenBpraz(false);
    QCOMPARE(stored(QStringLiteral("T1")).toDateTime().date(), today);
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET TahshivMon=TIMESTAMP '2024-03-01 00:00:00' WHERE Tpr='T1'"));
    // Opened again without useContract: the month changed behind the open contract table must be
    // picked up all the same.
    m_dm->Analyses->OpenBpraz(false);
    QCOMPARE(m_ui.shownMonth.date(), QDate(2024, 3, 1));
    QCOMPARE(stored(QStringLiteral("T1")).toDateTime().date(), QDate(2024, 3, 1));
}

void tst_DMCostAnalysis::bySpace()
{
    // A contract by spaces: the item's spaces summed into one row.
    useContract(QStringLiteral("T5"));
    m_dm->Analyses->OpenBpraz(true);
    QCOMPARE(m_dm->Tb_Bpraz->RecordCount(), 1);
    // The quantity is 1 + 2 = 3. At 2 × 10 = 20 per unit this costs 60, the bill amount is 3 × 100
    // = 300, and the resource needs 3 × 2 = 6.
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("Kam")).AsFloat(), 3.0);
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("PrcBp")).AsFloat(), 20.0);
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("AlutBp")).AsFloat(), 60.0);
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("Shk")).AsFloat(), 300.0);
    QCOMPARE(m_dm->Tb_Bp->FieldByName(QStringLiteral("Kam")).AsFloat(), 6.0);
    // The resource lists the item once with all 3 units, not once for each space.
    QCOMPARE(m_dm->Tb_BpSa->RecordCount(), 1);
    QCOMPARE(m_dm->Tb_BpSa->FieldByName(QStringLiteral("KamSa")).AsFloat(), 3.0);
}

// Runs with a core application only; no window system is needed because AnalysisUi answers for the
// window.
QTEST_GUILESS_MAIN(tst_DMCostAnalysis)
#include "tst_DMCostAnalysis.moc"
