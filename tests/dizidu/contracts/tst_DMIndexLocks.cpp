// The kind and frequency of a price index lock once the index is in use.
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

class tst_DMIndexLocks : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

private Q_SLOTS:
    // 1 has a value, 2 is a basket with member 3, 4 is unused, 5 an empty
    // basket.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'valued',1,0),(2,'basket',1,1),"
                                  "(3,'member',1,0),(4,'unused',0,0),(5,'empty basket',1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MddSalDet (Sal,Mdd,Ahuz) VALUES (2,3,100)"));
        m_dm->Tb_Mdd->Open();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }
    void lockedWhenInUse_data()
    {
        QTest::addColumn<int>("mdd");
        QTest::addColumn<bool>("locked");
        QTest::newRow("an index with a stored value") << 1 << true;
        QTest::newRow("a basket with a member") << 2 << true;
        QTest::newRow("a member of a basket") << 3 << true;
        QTest::newRow("an unused index") << 4 << false;
        QTest::newRow("a basket without members") << 5 << false;
    }
    void lockedWhenInUse()
    {
        QFETCH(int, mdd);
        QFETCH(bool, locked);
        TNukTable &t = *m_dm->Tb_Mdd;
        QVERIFY(t.Locate(QStringLiteral("Mdd"), mdd));
        t.Edit();
        QCOMPARE(t.FieldByName(QStringLiteral("IsHodshi")).ReadOnly, locked);
        QCOMPARE(t.FieldByName(QStringLiteral("IsSal")).ReadOnly, locked);
        t.Cancel();
        // A new index is free again, whatever row was current.
        t.Append();
        QVERIFY(!t.FieldByName(QStringLiteral("IsHodshi")).ReadOnly);
        QVERIFY(!t.FieldByName(QStringLiteral("IsSal")).ReadOnly);
        t.Cancel();
    }
};

QTEST_GUILESS_MAIN(tst_DMIndexLocks)
#include "tst_DMIndexLocks.moc"
