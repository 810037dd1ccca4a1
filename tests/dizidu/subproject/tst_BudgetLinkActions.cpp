// The actions of the budget-link page over the real schemas: "לא לקישור" on
// several items in one transaction with the item triggers' stamping off (a
// failing third row changes none), the contract's mark taking the box's
// value, the links of the selected items removed, and items of different
// resources refused for one link.
#include "dizidu/subproject/BudgetLinkActions.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Calls the BudgetLinkActions functions directly with rows built by hand, then reads the result
// back with SQL or from the return value and the messages recorded in m_ui. init() gives every
// test its own database with one project, one contract and its items, and a TDM created after it;
// cleanup() takes both down. The item table carries a watching trigger, so a test can see the
// session setting in force at each update and can make one row fail.
class tst_BudgetLinkActions : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    // Declared last so that it is destroyed first, ahead of the m_ui it was constructed with;
    // cleanup() likewise drops it before the database.
    std::unique_ptr<TDM> m_dm;

    // Every row gets resource M1. The codes are not looked up in the database, so a caller sets
    // the mark to agree with the stored one where that matters.
    QList<TBudgetLinkRow> rows(const QStringList &codes, bool marked = false)
    {
        QList<TBudgetLinkRow> list;
        for (const QString &sa : codes)
            list << TBudgetLinkRow{QStringLiteral("12"), QStringLiteral("0003"), sa, QStringLiteral("M1"), marked};
        return list;
    }
    // Folds the marks into one string in Sa order, so a single comparison covers all items; right
    // after init() it is 0001=0 0002=1 0003=0.
    QString marks()
    {
        return m_db
            ->value(QStringLiteral("SELECT string_agg(Sa || '=' || tkz_LoLekishur, ' ' ORDER BY Sa) FROM nuk.ctKK "
                                   "WHERE Pr='12' AND Tpr='0003' AND Num=0"))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        // sameResource() compares the whole message list, so messages of an earlier test must not
        // remain.
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status) VALUES ('12','0003',0,'אינסטלציה',2,1)"));
        // Item 0002 starts marked and the others do not, so negating differs from setting one
        // value on all. The Num=1 row repeats code 0001 to catch an update that does not filter on
        // Num.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,tkz_LoLekishur) VALUES "
                                  "('12','0003',0,'0001','a',0),('12','0003',0,'0002','b',1),('12','0003',0,'0003','c',0),"
                                  "('12','0003',1,'0001','frozen',0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzLinkToContracts (Pr,Tpr,Sa,Pakal) VALUES "
                                  "('12','0003','0001',1),('12','0003','0002',1),('12','0003','0003',1)"));
        // What the item triggers see while the marks are written; item 0003
        // refuses any change when asked to.
        m_db->exec(QStringLiteral(
            "CREATE TABLE nuk.seen (Sa varchar(15), DoTrigger text);"
            "CREATE TABLE nuk.refuse (Sa varchar(15));"
            "CREATE FUNCTION nuk.watch_kk() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "  INSERT INTO nuk.seen VALUES (NEW.Sa, current_setting('nuk.do_trigger', true));"
            "  IF EXISTS (SELECT 1 FROM nuk.refuse r WHERE r.Sa=NEW.Sa) THEN RAISE EXCEPTION 'refused %', NEW.Sa; END IF;"
            "  RETURN NEW; END $$;"
            "CREATE TRIGGER watch_kk BEFORE UPDATE ON nuk.ctKK FOR EACH ROW EXECUTE FUNCTION nuk.watch_kk();"));
        ResetCustomerNumberCache();
        m_dm = std::make_unique<TDM>(m_ui);
        m_dm->DataModuleCreate();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void notForLinking_data()
    {
        QTest::addColumn<bool>("thirdFails");
        QTest::addColumn<QString>("after");
        QTest::newRow("every row is negated") << false << "0001=1 0002=0 0003=1";
        QTest::newRow("a failure on the third row changes none") << true << "0001=0 0002=1 0003=0";
    }
    void notForLinking()
    {
        QFETCH(bool, thirdFails);
        QFETCH(QString, after);
        // The trigger raises on 0003, the last row of the selection; had 0001 been committed on
        // its own before it, marks() would begin with 0001=1.
        if (thirdFails)
            m_db->exec(QStringLiteral("INSERT INTO nuk.refuse VALUES ('0003')"));
        QList<TBudgetLinkRow> selected = rows({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
        selected[1].notForLinking = true;
        bool raised = false;
        try {
            BudgetLinkActions::ToggleItemsNotForLinking(*m_dm, selected);
        } catch (const std::exception &) {
            raised = true;
        }
        QCOMPARE(raised, thirdFails);
        QCOMPARE(marks(), after);
        // The frozen version is not touched.
        QCOMPARE(m_db->value(QStringLiteral("SELECT tkz_LoLekishur FROM nuk.ctKK WHERE Num=1")).toInt(), 0);
        // Rows the trigger adds to nuk.seen are undone with a failed transaction, so there is
        // something to count only on success.
        if (!thirdFails) {
            // The stamping was off for every row written.
            QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.seen WHERE DoTrigger='0'")).toInt(), 3);
            // With both counts at 3, no update ran under another setting: an unset one reads as
            // NULL and would be missing from the first count alone.
            QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.seen")).toInt(), 3);
        }
    }

    void contractMarkTakesTheBoxValue()
    {
        // The repeated true tells setting from toggling: a toggle would return the mark to 0 on
        // the second pass.
        for (bool value : {true, true, false}) {
            BudgetLinkActions::SetContractNotForLinking(*m_dm, QStringLiteral("12"), QStringLiteral("0003"), value);
            QCOMPARE(m_db->value(QStringLiteral("SELECT tkz_LoLekishur FROM nuk.Tpr WHERE Pr='12' AND Tpr='0003'")).toInt(),
                     value ? 1 : 0);
        }
    }

    void unlinks()
    {
        BudgetLinkActions::UnlinkItems(*m_dm, rows({QStringLiteral("0001"), QStringLiteral("0003")}));
        // One code is expected to remain, so string_agg needs no ORDER BY.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa, ' ') FROM nuk.tkzLinkToContracts")).toString(),
                 QStringLiteral("0002"));
    }

    void sameResource_data()
    {
        QTest::addColumn<QStringList>("resources");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("one item") << QStringList{"M1"} << true;
        QTest::newRow("same resource") << QStringList{"M1", "M1"} << true;
        QTest::newRow("different resources") << QStringList{"M1", "M2"} << false;
    }
    void sameResource()
    {
        QFETCH(QStringList, resources);
        QFETCH(bool, allowed);
        QList<TBudgetLinkRow> selected;
        // All rows share one item code, so the resource alone decides the answer.
        for (const QString &mash : resources)
            selected << TBudgetLinkRow{QStringLiteral("12"), QStringLiteral("0003"), QStringLiteral("0001"), mash, false};
        QCOMPARE(BudgetLinkActions::CheckSameResource(*m_dm, selected), allowed);
        QCOMPARE(m_ui.messages, allowed ? QStringList() : QStringList{QStringLiteral("חובה לבחור סעיפים עם אותו המשאב")});
    }
};

QTEST_MAIN(tst_BudgetLinkActions)
#include "tst_BudgetLinkActions.moc"
