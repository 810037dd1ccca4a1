// The kind and frequency of a price index lock once the index is in use;
// its values and averages show and take months or dates as the current,
// posted or re-kinded index is monthly or not.
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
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

    void frequencyDisplay()
    {
        HebrewInterface = true;
        TNukTable &t = *m_dm->Tb_Mdd;
        TQuery &values = *m_dm->Tb_MddVal;
        values.ParamByName(QStringLiteral("Mdd")).SetValue(1);
        values.Open();
        // Looked up at each use: a scroll of the indexes may reopen them.
        const auto tarField = [&]() -> TField & { return values.FieldByName(QStringLiteral("Tar")); };
        const auto shown = [&]() -> QString {
            return tarField().DisplayName() + QLatin1Char('|')
                   + m_dm->Tb_MddAverage->FieldByName(QStringLiteral("FromTar")).DisplayName();
        };

        QVERIFY(t.Locate(QStringLiteral("Mdd"), 1)); // monthly
        QCOMPARE(shown(), QStringLiteral("חודש|מחודש"));
        QCOMPARE(tarField().DisplayText(), QStringLiteral("1/24"));
        values.Edit();
        tarField().SetText(QStringLiteral("3/24"));
        QCOMPARE(tarField().AsDateTime().date(), QDate(2024, 3, 15));
        values.Cancel();
        QVERIFY(t.Locate(QStringLiteral("Mdd"), 4)); // daily
        QCOMPARE(shown(), QStringLiteral("תאריך|מתאריך"));
        QVERIFY(tarField().DisplayText() != QStringLiteral("1/24"));

        // Made monthly and posted: months at once.
        t.Edit();
        t.FieldByName(QStringLiteral("IsHodshi")).SetAsBoolean(true);
        QCOMPARE(shown(), QStringLiteral("תאריך|מתאריך"));
        t.Post();
        QCOMPARE(shown(), QStringLiteral("חודש|מחודש"));
        // Back to daily in the edit, then made a basket: the display follows
        // the row as it is being edited.
        t.Edit();
        t.FieldByName(QStringLiteral("IsHodshi")).SetAsBoolean(false);
        t.FieldByName(QStringLiteral("IsSal")).SetAsBoolean(true);
        QCOMPARE(shown(), QStringLiteral("תאריך|מתאריך"));
        t.Cancel();
        QCOMPARE(shown(), QStringLiteral("חודש|מחודש"));
    }
};

QTEST_GUILESS_MAIN(tst_DMIndexLocks)
#include "tst_DMIndexLocks.moc"
