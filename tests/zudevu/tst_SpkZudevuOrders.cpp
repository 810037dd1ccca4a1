// The supplier-orders browser's operations on a real database: cancel,
// restore and copy with their numbering, refusals and roll-back; who may
// manage an order; the orders list's filter.
#include "zudevu/DM.h"
#include "zudevu/SpkZudevuOrders.h"

#include "business/CustomerNumber.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QSqlRecord>
#include <QTest>
#include <memory>

using Zudevu::TSpkOrderKey;
using Zudevu::TSpkZudevuOrders;

// Every test starts from a fresh database holding project P1 and its supplier order 5. A test adds
// lines with line(), runs one operation of TSpkZudevuOrders, and compares the tables as text
// through rows() or state().
class tst_SpkZudevuOrders : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Answers the questions the operations ask and collects their messages. It is declared before
    // m_dm, which is constructed with it, and so outlives it.
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;
    // Project, supplier and order number of the row that init() inserts; the two must stay in
    // step.
    const TSpkOrderKey m_key{QStringLiteral("P1"), 10, 5};

    // Adds an approved line with a price, of project P1 and supplier 10. spkOrder enters the SQL
    // unquoted, so "5" links the line to order 5 and "NULL" leaves it unlinked; item is placed
    // between quotes and must not contain one.
    void line(int ord, const QString &spkOrder, const QString &item = QStringLiteral("I"))
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,Kam,Prc,Meushar,MeusharZiud,"
                                  "HufakBy,TarOrder) VALUES (%1,'P1',10,%2,'%3',2,3,1,1,'dana',TIMESTAMP "
                                  "'2026-03-01 10:00')")
                       .arg(ord)
                       .arg(spkOrder, item));
    }
    QStringList rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = m_db->exec(sql);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << cells.join(QLatin1Char(':'));
        }
        return out;
    }
    // A snapshot of live lines, saved lines and order flags in one string. Taken before and after
    // an operation, equal strings mean that none of these columns changed.
    QString state()
    {
        return (rows(QStringLiteral("SELECT Ord,SpkOrder,HufakBy FROM nuk.Zudevu ORDER BY Ord"))
                + rows(QStringLiteral("SELECT Ord,SpkOrder,ItemSpk FROM nuk.ZudevuDeleted ORDER BY Ord"))
                + rows(QStringLiteral("SELECT Num,Mevutal FROM nuk.SpkZudevu ORDER BY Num")))
            .join(QLatin1Char('|'));
    }

private Q_SLOTS:
    // Runs before every test and every data row. The scripted user interface is replaced too, so
    // messages and a "no" answer from one row don't reach the next.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,HufakBy,Tar) VALUES "
                                  "('P1',10,5,'dana',TIMESTAMP '2026-03-01 10:00')"));
    }
    // The module is released before the database it works on.
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Cancel saves the lines above the highest saved number and releases
    // them for production; restore brings them back above the highest live
    // number and empties the saved lines; the released rows stay as they are.
    void cancelThenRestore()
    {
        TSpkZudevuOrders ops(*m_dm);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ZudevuDeleted (Ord,Pr,Spk,SpkOrder) VALUES (40,'P1',10,99)"));
        line(7, QStringLiteral("5"), QStringLiteral("A"));
        line(8, QStringLiteral("5"), QStringLiteral("B"));
        line(9, QStringLiteral("5"), QStringLiteral("C"));
        QVERIFY(ops.CancelOrder(m_key));
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder,ItemSpk,HufakBy FROM nuk.ZudevuDeleted WHERE Ord>40 ORDER BY Ord")),
                 (QStringList{"41:5:A:dana", "42:5:B:dana", "43:5:C:dana"}));
        // Releasing clears the producer and the order date along with the supplier order. The
        // saved rows checked above keep the producer, which is how restore can bring it back.
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder,HufakBy,TarOrder FROM nuk.Zudevu ORDER BY Ord")),
                 (QStringList{"7:-:-:-", "8:-:-:-", "9:-:-:-"}));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mevutal FROM nuk.SpkZudevu WHERE Num=5")).toInt(), 1);
        // Producible again: new, approved, priced.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Zudevu WHERE SpkOrder IS NULL AND Meushar=1 "
                                            "AND MeusharZiud=1 AND Prc IS NOT NULL"))
                     .toInt(),
                 3);

        // A line of another project raises the highest live number to 900. The restored lines
        // start at 901 and not at 10, so numbering runs over the whole table and not per project.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr) VALUES (900,'P2')"));
        QVERIFY(ops.RestoreOrder(m_key));
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder,ItemSpk,HufakBy FROM nuk.Zudevu WHERE Ord>900 ORDER BY Ord")),
                 (QStringList{"901:5:A:dana", "902:5:B:dana", "903:5:C:dana"}));
        // After a restore each item therefore stands twice among the live lines: the released
        // original, unlinked, and the restored one, linked to order 5.
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder FROM nuk.Zudevu WHERE Ord<10 ORDER BY Ord")),
                 (QStringList{"7:-", "8:-", "9:-"}));
        QCOMPARE(rows(QStringLiteral("SELECT Ord FROM nuk.ZudevuDeleted")), QStringList{"40"});
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mevutal FROM nuk.SpkZudevu WHERE Num=5")).toInt(), 0);
        QVERIFY(m_ui.messages.isEmpty());
    }

    // A refusal or a failure inside the transaction leaves the order as it
    // was: its lines linked, nothing saved, its flag unchanged.
    void refusedOrFailed_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("apartment") << "UPDATE nuk.SpkZudevu SET Dira='D1'"
                                   << "הזמנה לדירה. ניתן לבטל ממערכת פלנדור בלבד.";
        QTest::newRow("received") << "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',10,'T1',1,8,1)"
                                  << "פרטי הזמנה התקבלו. לא ניתן לבטל את ההזמנה.";
        // The trigger makes any update of the order's row raise an error, so the cancel fails when
        // it sets the flag. Whatever it did to the lines by then has to be rolled back.
        QTest::newRow("failure") << "CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$BEGIN RAISE EXCEPTION 'disk full'; END$$; "
                                    "CREATE TRIGGER refuse BEFORE UPDATE ON nuk.SpkZudevu "
                                    "FOR EACH ROW EXECUTE FUNCTION nuk.refuse()"
                                 << "<error>";
        // An empty setup tells the test to answer the confirmation with "no"; the cancel then ends
        // without a message.
        QTest::newRow("answered cancel") << "" << "";
    }
    void refusedOrFailed()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        line(7, QStringLiteral("5"));
        line(8, QStringLiteral("5"));
        if (!setup.isEmpty())
            m_db->exec(setup);
        else
            m_ui.yes = false;
        // Taken after the setup, so that only changes made by the cancel itself can show up in the
        // comparison.
        const QString before = state();
        TSpkZudevuOrders ops(*m_dm);
        QString outcome;
        // Three endings become one comparable string: the first message of a refusal, an empty
        // string when there was none, and "<error>" when the operation threw.
        try {
            QVERIFY(!ops.CancelOrder(m_key));
            outcome = m_ui.messages.value(0);
        } catch (const std::exception &) {
            outcome = QStringLiteral("<error>");
        }
        QCOMPARE(outcome, message);
        QCOMPARE(state(), before);
    }

    // The copied lines are numbered from the next free number + 5, their
    // spacing kept, in a new order of the next number; a cancelled order's
    // copy takes its saved lines, never live rows that carry the same
    // numbers.
    void copy_data()
    {
        QTest::addColumn<QList<int>>("ords");
        QTest::addColumn<QStringList>("copied");
        // The highest live number is 500, so the next free one is 501 and the copy starts at 501 +
        // 5 = 506.
        QTest::newRow("one line") << QList<int>{17} << QStringList{"506:6:L17"};
        // Given out of order on purpose: the lowest number, 17, takes 506, not the first in the
        // list. All lines move by the same 489, so 19 becomes 508 and 23 becomes 512.
        QTest::newRow("three lines") << QList<int>{23, 17, 19}
                                     << QStringList{"506:6:L17", "508:6:L19", "512:6:L23"};
        QTest::newRow("a line of another order") << QList<int>{17, 499} << QStringList{"506:6:L17"};
    }
    void copy()
    {
        QFETCH(QList<int>, ords);
        QFETCH(QStringList, copied);
        for (int ord : {17, 19, 23})
            line(ord, QStringLiteral("5"), QStringLiteral("L%1").arg(ord));
        line(499, QStringLiteral("4"), QStringLiteral("L499"));
        // An unlinked line that only serves to set the highest number to 500.
        line(500, QStringLiteral("NULL"), QStringLiteral("L500"));
        TSpkZudevuOrders ops(*m_dm);
        // The result is the number of the new supplier order, one above order 5.
        QCOMPARE(ops.CopyLines(m_key, ords), 6);
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder,ItemSpk FROM nuk.Zudevu WHERE Ord>500 ORDER BY Ord")), copied);
        // The date is compared with a moment just after the source order's 1 March, so true for
        // order 6 means the copy got a date of its own, without tying the test to the clock.
        QCOMPARE(rows(QStringLiteral("SELECT Num,Mevutal,HufakBy,Tar>TIMESTAMP '2026-03-02' FROM nuk.SpkZudevu "
                                     "ORDER BY Num")),
                 (QStringList{"5:0:dana:false", "6:0:dana:true"}));
    }

    void copyCancelled()
    {
        TSpkZudevuOrders ops(*m_dm);
        // Live, unlinked rows under the same numbers as the saved lines below. Reading the wrong
        // table would show up as "live41" in place of "saved41".
        for (int ord : {41, 42, 43})
            line(ord, QStringLiteral("NULL"), QStringLiteral("live%1").arg(ord));
        // Number 43 is saved for order 7, so asking for it together with order 5 must not copy it.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ZudevuDeleted (Ord,Pr,Spk,SpkOrder,ItemSpk,Kam) VALUES "
                                  "(41,'P1',10,5,'saved41',2),(42,'P1',10,5,'saved42',2),(43,'P1',10,7,'other',2)"));
        m_db->exec(QStringLiteral("UPDATE nuk.SpkZudevu SET Mevutal=1"));
        const QStringList live = rows(QStringLiteral("SELECT Ord,SpkOrder,ItemSpk FROM nuk.Zudevu ORDER BY Ord"));
        // The highest live number is 43, so the copy starts at 44 + 5 = 49: 41 becomes 49 and 42
        // becomes 50.
        QCOMPARE(ops.CopyLines(m_key, {41, 42, 43}), 6);
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder,ItemSpk FROM nuk.Zudevu WHERE Ord>43 ORDER BY Ord")),
                 (QStringList{"49:6:saved41", "50:6:saved42"}));
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder,ItemSpk FROM nuk.Zudevu WHERE Ord<=43 ORDER BY Ord")), live);
        // The copy is a live order that shows its lines.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mevutal FROM nuk.SpkZudevu WHERE Num=6")).toInt(), 0);
    }

    // A number another session holds for a new line is not taken by a
    // cancel, and a range held by a cancel is skipped by a new line.
    void reservedNumbers()
    {
        line(7, QStringLiteral("5"));
        // A separate query on the test database's own connection plays the other session, while
        // the operations run through the data module's.
        auto other = NewDbQuery(m_db->descriptor());
        other->SetSQL({QStringLiteral("SELECT 1 AS x")});
        other->Open();
        // This session holds 8 for a line it has not written yet.
        QCOMPARE(NextFieldNumberFor(QStringLiteral("Zudevu"), QStringLiteral("Ord"), QString(), *other), 8);
        TSpkZudevuOrders ops(*m_dm);
        QVERIFY(ops.CancelOrder(m_key));
        QVERIFY(ops.RestoreOrder(m_key));
        // The highest written number is still 7, so without the hold the restored line would have
        // taken 8; it moves on to 9.
        QCOMPARE(rows(QStringLiteral("SELECT Ord FROM nuk.Zudevu WHERE SpkOrder=5")), QStringList{"9"});
    }

    // Removing lines releases only them; deleting the order releases the
    // rest, drops its saved lines and its row; a received line refuses.
    void removeAndDelete()
    {
        TSpkZudevuOrders ops(*m_dm);
        line(7, QStringLiteral("5"));
        line(8, QStringLiteral("5"));
        line(9, QStringLiteral("5"));
        QVERIFY(ops.RemoveLines(m_key, {8}));
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder FROM nuk.Zudevu ORDER BY Ord")),
                 (QStringList{"7:5", "8:-", "9:5"}));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',10,'T1',1,9,1)"));
        QVERIFY(!ops.DeleteOrder(m_key));
        QCOMPARE(m_ui.messages.size(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevu")).toInt(), 1);
        m_db->exec(QStringLiteral("DELETE FROM nuk.TmDet"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ZudevuDeleted (Ord,Pr,Spk,SpkOrder) VALUES (3,'P1',10,5),(4,'P1',10,6)"));
        QVERIFY(ops.DeleteOrder(m_key));
        // Deleting the order never deletes live lines: all three remain, unlinked.
        QCOMPARE(rows(QStringLiteral("SELECT Ord,SpkOrder FROM nuk.Zudevu ORDER BY Ord")),
                 (QStringList{"7:-", "8:-", "9:-"}));
        QCOMPARE(rows(QStringLiteral("SELECT Ord FROM nuk.ZudevuDeleted")), QStringList{"4"});
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevu")).toInt(), 0);
    }

    // The current user is "user1" in every row. Role 3 may manage another user's order, roles 1
    // and 2 may not, and names are matched without regard to capitals.
    void mayManage_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("producer");
        QTest::addColumn<bool>("may");
        QTest::newRow("role 2, another user") << 2 << "dana" << false;
        QTest::newRow("role 2, own") << 2 << "user1" << true;
        QTest::newRow("role 2, own in capitals") << 2 << "USER1" << true;
        QTest::newRow("role 1, another user") << 1 << "dana" << false;
        QTest::newRow("role 3, another user") << 3 << "dana" << true;
    }
    void mayManage()
    {
        QFETCH(int, role);
        QFETCH(QString, producer);
        QFETCH(bool, may);
        QCOMPARE(TSpkZudevuOrders::MayManage(role, producer, QStringLiteral("user1")), may);
    }

    // The list's dates: a whole day (any hour), the day before, three
    // calendar years only when nothing else bounds the list.
    void filter_data()
    {
        // The number is cast to TDateChoice in filter(): 0 is today, 1 yesterday, 2 all dates and
        // 3 the chosen day. The rows depend on the order of that enumeration.
        QTest::addColumn<int>("date");
        QTest::addColumn<QString>("pr");
        QTest::addColumn<bool>("slowNet");
        QTest::addColumn<QStringList>("nums");
        QTest::addColumn<bool>("unbounded");
        // Orders 1 and 2 lie at 00:00 and 23:59:59 of the same day, so both ends of the day must
        // be included.
        QTest::newRow("today") << 0 << "" << false << QStringList{"1", "2"} << false;
        QTest::newRow("yesterday") << 1 << "" << false << QStringList{"3"} << false;
        QTest::newRow("chosen") << 3 << "" << false << QStringList{"4"} << false;
        // With today in 2026 the list reaches back to 1 January 2024. Order 5 lies exactly on that
        // moment and is shown; order 6, one hour earlier, is not.
        QTest::newRow("all, unbounded") << 2 << "" << false << QStringList{"1", "2", "3", "4", "5"} << false;
        // A project bounds the list by itself, so the three-year limit falls away and order 6
        // appears.
        QTest::newRow("all, one project") << 2 << "P1" << false << QStringList{"1", "2", "3", "4", "5", "6"} << false;
        // The same rows as on a fast network; what differs is that the choice is reported as
        // unbounded.
        QTest::newRow("all, slow network") << 2 << "" << true << QStringList{"1", "2", "3", "4", "5"} << true;
        // Pasted into the statement, this text would match every order. As a bound value it is
        // merely the name of a project that doesn't exist.
        QTest::newRow("quoted project") << 2 << "P1' OR '1'='1" << false << QStringList{} << false;
    }
    void filter()
    {
        QFETCH(int, date);
        QFETCH(QString, pr);
        QFETCH(bool, slowNet);
        QFETCH(QStringList, nums);
        QFETCH(bool, unbounded);
        // The order from init() has the same project, supplier and number as the fifth one
        // inserted below.
        m_db->exec(QStringLiteral("DELETE FROM nuk.SpkZudevu"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar) VALUES "
                                  "('P1',10,1,TIMESTAMP '2026-06-10 00:00'),('P1',10,2,TIMESTAMP '2026-06-10 23:59:59'),"
                                  "('P1',10,3,TIMESTAMP '2026-06-09 14:00'),('P1',10,4,TIMESTAMP '2026-05-01 14:00'),"
                                  "('P1',10,5,TIMESTAMP '2024-01-01 00:00'),('P1',10,6,TIMESTAMP '2023-12-31 23:00')"));
        TSpkZudevuOrders ops(*m_dm);
        TSpkZudevuOrders::TFilter f;
        f.Date = TSpkZudevuOrders::TDateChoice(date);
        f.Chosen = QDate(2026, 5, 1);
        f.Pr = pr;
        f.SlowNet = slowNet;
        // Today is fixed so that the dates above give the same result on whatever day the test
        // runs.
        f.TodayDate = QDate(2026, 6, 10);
        QCOMPARE(TSpkZudevuOrders::IsUnboundedChoice(f), unbounded);
        auto q = NewDbQuery(m_dm->DB);
        q->SetSQL({QStringLiteral("SELECT a.Num FROM SpkZudevu a WHERE ") + ops.Condition(f),
                   QStringLiteral("ORDER BY a.Num")});
        // The condition carries no values, even for the rows that set a project; they arrive
        // through Bind. Both calls must get the same filter, and Bind comes after the text is set
        // and before the query opens.
        QVERIFY(!ops.Condition(f).contains(QLatin1String("P1")));
        TSpkZudevuOrders::Bind(*q, f);
        q->Open();
        QStringList got;
        for (q->First(); !q->Eof(); q->Next())
            got << q->FieldByName(QStringLiteral("Num")).AsString();
        QCOMPARE(got, nums);
    }
};

// Starts only a core application, so this test runs without a display; code that creates a widget
// can't be tested here.
QTEST_GUILESS_MAIN(tst_SpkZudevuOrders)
#include "tst_SpkZudevuOrders.moc"
