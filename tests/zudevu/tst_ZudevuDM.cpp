// The orders program's data module on a real database: the status of a
// site order in the list and in its filters, the month list, the expense
// groups a user may pick, the cancelling of supplier-order lines and the
// refusals of a project's deletion.
#include "zudevu/DM.h"
#include "zudevu/ZudevuQuery.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/schema/SchemaStartLock.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QTest>
#include <memory>

using Zudevu::TZudevuQuery;

namespace {

// Reads the whole data set into a map from Ord to Status and, if asked, KamIn by Ord. The map
// sorts by Ord, so the order of the rows is lost, and the cursor is left at the end: a caller that
// needs a row must position it again.
QMap<int, int> statuses(TDataSet &ds, QMap<int, double> *received = nullptr)
{
    QMap<int, int> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int ord = int(ds.FieldByName(QStringLiteral("Ord")).AsInteger());
        out.insert(ord, int(ds.FieldByName(QStringLiteral("Status")).AsInteger()));
        if (received)
            received->insert(ord, ds.FieldByName(QStringLiteral("KamIn")).AsFloat());
    }
    return out;
}

} // namespace

class tst_ZudevuDM : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Handed to the data module, which reports through it. Tests set the employee here beforehand
    // and read messages, mails and fetched suppliers from it afterwards.
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

    // Adds a site order line for project P1. spkOrder and tarOrderAtar are pasted as SQL, so the
    // caller passes NULL as a word and a date with its own quotes, such as "'2026-03-20'".
    // Quantity 4, factor 1 and price 2.5 are fixed, which gives the cost of 10.00 checked in
    // status().
    void line(int ord, int spk, const QString &spkOrder, const QString &tarOrderAtar = QStringLiteral("NULL"))
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,Kam,Fac,Prc,TarOrderAtar,LeHafaka,HufakBy) "
                                  "VALUES (%1,'P1',%2,%3,4,1,2.5,%4,1,'dana')")
                       .arg(ord)
                       .arg(spk)
                       .arg(spkOrder, tarOrderAtar));
    }
    // Adds a receipt of kam units against line ord. The number ln serves both as the line number
    // and in the document's name, so ln 3 gives 'T3'; the tests give each receipt its own.
    void received(int ord, int spk, double kam, int ln)
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',%1,'T%2',%2,%3,%4)")
                       .arg(spk)
                       .arg(ln)
                       .arg(ord)
                       .arg(kam));
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        // The cached customer number outlives the database of the previous test, so it is cleared
        // before the new data module starts.
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // Supplier order 5 of supplier 10 is the one order that exists. Lines with SpkOrder 5
        // therefore point to a real order, and a line with 6 points to none.
        m_db->exec(QStringLiteral("INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) VALUES ('P1',10,5)"));
    }
    void cleanup()
    {
        // Released before the database it works on.
        m_dm.reset();
        m_db.reset();
    }

    // Two programs start together on a database that lacks a column of the
    // site orders: the other one is adding it under the start lock when this
    // one starts. This start waits, then finds the column and starts.
    void startsTogether()
    {
        // The module made by init has already started on a complete database, so it is dropped and
        // a new start is run below.
        m_dm.reset();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET AlwaysCheckNewFields=1;"
                                  "ALTER TABLE nuk.Zudevu DROP COLUMN ExpHoz"));
        // The other transaction takes the start lock under the same key as TSchemaStartLock and
        // then adds the column. An advisory lock of this kind is held until its transaction ends,
        // so the start below can get it only once the column is committed. Adding the column a
        // second time would be an error.
        OtherUserTransaction other(*m_db, {QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(TSchemaStartLock::KeySql()),
                                           QStringLiteral("ALTER TABLE Zudevu ADD COLUMN ExpHoz varchar(10)")});
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        QString error;
        try {
            m_dm->DataModuleCreate();
        } catch (const NukError &e) {
            error = e.message().left(300);
        }
        // The other side is finished first, and its own error is checked before this one's: if its
        // statements failed, the rest of the test would prove nothing.
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        // Shows that the two really met. Without it the test could pass merely because the other
        // transaction had ended before this start reached the lock.
        QVERIFY(other.Waited());
        QCOMPARE(error, QString());
        // PostgreSQL folds unquoted names to lower case, so the catalogue is searched for 'zudevu'
        // and 'exphoz'. A count of 1 means the column is back.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='nuk' "
                                            "AND table_name='zudevu' AND column_name='exphoz'"))
                     .toInt(),
                 1);
    }

    // The column and every filter on the status agree, line by line.
    void status()
    {
        line(1, 10, QStringLiteral("5")); // received 3 + 2
        received(1, 10, 3, 1);
        received(1, 10, 2, 2);
        line(2, 10, QStringLiteral("5")); // ordered
        line(3, 10, QStringLiteral("6")); // its supplier order was deleted
        line(4, 10, QStringLiteral("5")); // delivered by another supplier
        received(4, 20, 7, 3);
        line(5, 10, QStringLiteral("NULL")); // new
        const QMap<int, int> expected{{1, 3}, {2, 2}, {3, 1}, {4, 2}, {5, 1}};

        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton Hadar')"));
        // Opened after the insert, so that the LookSpk column of the lines can find the supplier's
        // name.
        m_dm->Tb_Spk->Open();
        TZudevuQuery &q = *m_dm->Tb_Zudevu;
        q.Open();
        QMap<int, double> kamIn;
        QCOMPARE(statuses(q, &kamIn), expected);
        QCOMPARE(kamIn.value(1), 5.0);
        // As the grid shows a line: its status as text, its cost, its
        // supplier's name.
        const QMap<int, QString> texts{{1, "התקבל"}, {2, "הוזמן"}, {3, "חדש"}};
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            QVERIFY(q.Locate(QStringLiteral("Ord"), it.key()));
            QCOMPARE(q.FieldByName(QStringLiteral("Status")).DisplayText(), it.value());
            // 4 units times factor 1 times price 2.5, shown with two decimals.
            QCOMPARE(q.FieldByName(QStringLiteral("Cal_alut")).DisplayText(), QStringLiteral("10.00"));
            QCOMPARE(q.FieldByName(QStringLiteral("LookSpk")).DisplayText(), QStringLiteral("Beton Hadar"));
        }
        QCOMPARE(q.FieldByName(QStringLiteral("Status")).DisplayLabel, QStringLiteral("סטטוס"));
        for (int s = 1; s <= 3; ++s) {
            q.SetCondition(TZudevuQuery::StatusIs(s));
            q.Open();
            // Both lists come from maps ordered by Ord, so they can be compared without sorting.
            QList<int> got = statuses(q).keys(), want;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                if (it.value() == s)
                    want << it.key();
            QCOMPARE(got, want);
        }
        // Without the receipts nothing reads as received.
        q.SetCondition(QString());
        q.SetReceipts(TZudevuQuery::TReceipts::Empty);
        q.Open();
        QCOMPARE(statuses(q), (QMap<int, int>{{1, 2}, {2, 2}, {3, 1}, {4, 2}, {5, 1}}));
        // Latest order first.
        q.First();
        // statuses() has left the cursor at the end, hence the First() before this.
        QCOMPARE(q.FieldByName(QStringLiteral("Ord")).AsInteger(), 5);
    }

    void months_data()
    {
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QStringList>("texts");
        // The two entries in angle brackets are there even when the project has no orders.
        QTest::newRow("no orders") << QStringList() << QStringList{"<3 חודשים אחרונים>", "<כולם>"};
        // The two dates in March 2026 give one entry, "3/26", and the later month comes before
        // December 2025. The dates carry their SQL quotes because line() pastes them as they are.
        QTest::newRow("two times in one month, and another month")
            << QStringList{"'2026-03-04 10:30'", "'2026-03-20'", "'2025-12-01'"}
            << QStringList{"<3 חודשים אחרונים>", "<כולם>", "3/26", "12/25"};
    }
    void months()
    {
        QFETCH(QStringList, dates);
        QFETCH(QStringList, texts);
        int ord = 0;
        for (const QString &d : dates)
            line(++ord, 10, QStringLiteral("NULL"), d);
        m_dm->OpenMonthList();
        TDataSet &mon = *m_dm->Tb_Mon;
        // The entry for the last three months is a row with the made-up date 1 January 9999, and
        // it is the current row right after opening. MonthText turns it into its text, so code
        // that reads Mon directly must not take it for a real month.
        QCOMPARE(mon.FieldByName(QStringLiteral("Mon")).AsDateTime().date(), QDate(9999, 1, 1));
        QStringList got;
        for (mon.First(); !mon.Eof(); mon.Next())
            got << Zudevu::TDM::MonthText(mon.FieldByName(QStringLiteral("Mon")).AsDateTime());
        QCOMPARE(got, texts);
    }

    void expenseGroups_data()
    {
        // The three values are pasted into the INSERT below as expHideGrp, UpdateGrpLevel and
        // ExpenseGrp, in that order.
        QTest::addColumn<QString>("security"); // hide flag, level, group
        QTest::addColumn<QStringList>("shown");
        // With the hide flag at 0 the level does not matter: level 1 with group G2 would otherwise
        // leave only G2.
        QTest::newRow("no hiding") << "0,1,'G2'" << QStringList{"G1", "G2", "G3"};
        QTest::newRow("level 0") << "1,0,NULL" << QStringList{"G1", "G2", "G3"};
        QTest::newRow("level 1: its group") << "1,1,'G2'" << QStringList{"G2"};
        // Level 2 ignores the group in the user's own row and takes the groups listed for the user
        // in SecurityGrpsVezazer, here G1 and G3.
        QTest::newRow("level 2: its groups") << "1,2,NULL" << QStringList{"G1", "G3"};
        // A level without a rule of its own shows nothing, even though the row names a group.
        QTest::newRow("level 5: none") << "1,5,'G2'" << QStringList();
    }
    void expenseGroups()
    {
        QFETCH(QString, security);
        QFETCH(QStringList, shown);
        // The data module takes the employee from the user interface, so this is set before the
        // groups are opened.
        m_ui.employee = QStringLiteral("E7");
        // G4 belongs to project 2 and must be missing from every result, as the groups are opened
        // for project 1.
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseGrpInPr (Pr,ExpenseGrp,Teur) VALUES "
                                  "(1,'G1','a'),(1,'G2','b'),(1,'G3','c'),(2,'G4','d')"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.SellsSecurity (Oved,expHideGrp,UpdateGrpLevel,ExpenseGrp) "
                                  "VALUES ('E7',%1)")
                       .arg(security));
        // The row of employee E8 is there to show that another user's groups are not mixed in: at
        // level 2, E7 must not see G2.
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.SecurityGrpsVezazer (Oved,ExpenseGrp) VALUES ('E7','G1'),"
                                  "('E7','G3'),('E8','G2')"));
        TQuery *groups = m_dm->OpenExpenseGroups(1);
        QStringList got;
        for (groups->First(); !groups->Eof(); groups->Next())
            got << groups->FieldByName(QStringLiteral("Code")).AsString();
        QCOMPARE(got, shown);
    }

    void cancelLines_data()
    {
        QTest::addColumn<int>("ord");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("linked"); // Ord:SpkOrder:LeHafaka after
        QTest::addColumn<int>("saved");          // ZudevuDeleted rows after
        // Both lines still point to supplier order 5 and have LeHafaka at 1, the state before the
        // call.
        const QStringList untouched{"1:5:1", "2:5:1"};
        QTest::newRow("a line received") << 0 << "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',10,'T1',1,2,1)"
                                         << "פרטי הזמנה התקבלו. לא ניתן למחוק את ההזמנה." << untouched << 2;
        QTest::newRow("an apartment's order") << 0 << "UPDATE nuk.SpkZudevu SET Dira='A1'"
                                              << "הזמנה לדירה. ניתן למחוק ממערכת פלנדור בלבד." << untouched << 2;
        // An unlinked line loses its order number and has LeHafaka set to 0, so "1:5:1" becomes
        // "1::0". The matching rows of ZudevuDeleted go as well.
        QTest::newRow("the whole order") << 0 << "" << "" << QStringList{"1::0", "2::0"} << 0;
        QTest::newRow("one line, the other received") << 1 << "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES "
                                                             "('P1',10,'T1',1,2,1)"
                                                      << "" << QStringList{"1::0", "2:5:1"} << 1;
        // The trigger makes the delete from ZudevuDeleted fail after the lines have been unlinked.
        // That both lines are linked again afterwards shows that the two steps share one
        // transaction.
        QTest::newRow("a failure after the unlink keeps everything")
            << 0
            << "CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'kept'; END $$;"
               "CREATE TRIGGER refuse BEFORE DELETE ON nuk.ZudevuDeleted FOR EACH ROW EXECUTE FUNCTION nuk.refuse()"
            << "<error>" << untouched << 2;
    }
    void cancelLines()
    {
        QFETCH(int, ord);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QStringList, linked);
        QFETCH(int, saved);
        line(1, 10, QStringLiteral("5"));
        line(2, 10, QStringLiteral("5"));
        // Both lines have a saved row, so the count after the call tells how many of them were
        // cleared.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ZudevuDeleted (Ord,Pr,Spk,SpkOrder) VALUES (1,'P1',10,5),(2,'P1',10,5)"));
        if (!setup.isEmpty())
            m_db->exec(setup);
        QString outcome;
        try {
            m_dm->CancelSpkOrderLines(QStringLiteral("P1"), 10, ord, 5);
        } catch (const NukAbort &) {
            // A refusal shows its message first and then throws NukAbort, so the text is taken
            // from the user interface. Other exceptions count as "<error>" whatever they say.
            outcome = m_ui.messages.value(0);
        } catch (const std::exception &) {
            outcome = QStringLiteral("<error>");
        }
        QCOMPARE(outcome, message);
        QStringList got;
        QSqlQuery rows = m_db->exec(QStringLiteral("SELECT Ord, SpkOrder, LeHafaka FROM nuk.Zudevu ORDER BY Ord"));
        // A missing order number is written as nothing, so NULL gives "1::0" and would differ from
        // a stored 0, which gives "1:0:0".
        while (rows.next())
            got << QStringLiteral("%1:%2:%3").arg(rows.value(0).toString(),
                                                  rows.value(1).isNull() ? QString() : rows.value(1).toString(),
                                                  rows.value(2).toString());
        QCOMPARE(got, linked);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ZudevuDeleted")).toInt(), saved);
    }

    // The first count above 0 refuses, named in the user's language; a
    // project with none is deleted after the question. A code that reads
    // as SQL stays a code.
    void projectDelete_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("site orders") << "INSERT INTO nuk.Zudevu (Ord,Pr) VALUES (9,'x'' OR ''1')"
                                     << "קימות הזמנות לא ניתן למחוק.";
        // The amount is 0 and the space is empty, yet the row alone counts as a budget and blocks
        // the deletion.
        QTest::newRow("budget") << "INSERT INTO nuk.tkzKK (Pr,Pakal,Num,Sp) VALUES ('x'' OR ''1',1,0,'')"
                                << "מוגדר תקציב לא ניתן למחוק.";
        QTest::newRow("nothing") << "" << "";
    }
    void projectDelete()
    {
        QFETCH(QString, rows);
        QFETCH(QString, message);
        // Inside the SQL text the quotes of the code are doubled. The stored code is x' OR '1,
        // which is how Locate looks for it below.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('x'' OR ''1','Odd')"));
        if (!rows.isEmpty())
            m_db->exec(rows);
        m_dm->Tb_Pr->Open();
        // Delete works on the current record, so the odd project has to be found first. P1 from
        // init is in the table as well.
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("x' OR '1")));
        bool deleted = true;
        try {
            m_dm->Tb_Pr->Delete();
        } catch (const NukAbort &) {
            deleted = false;
        }
        // A row without a message expects the deletion to go through, and a row with one expects
        // NukAbort.
        QCOMPARE(deleted, message.isEmpty());
        // value(0) gives an empty text when nothing was shown, so this also checks that a
        // successful deletion brings no message.
        QCOMPARE(m_ui.messages.value(0), message);
    }

    // The contacts of the current line's project, by name; the users'
    // password hashes are not read.
    void orderContacts()
    {
        // The contacts follow the current line, so a line of P1 must exist and Tb_Zudevu must be
        // open before OpenOrderUsers is called.
        line(1, 10, QStringLiteral("NULL"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,Pass,FullName,Email) VALUES "
                                  "('b','h1','Zeev','z@x.example'),('a','h2','Avi','a@x.example'),('c','h3','Other',NULL)"));
        // Zeev is inserted before Avi, so the expected order cannot come from the order of
        // insertion. User c belongs to P2 and must not appear.
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('a','P1'),('b','P1'),('c','P2')"));
        m_dm->Tb_Zudevu->Open();
        m_dm->OpenOrderUsers();
        TDataSet &users = *m_dm->Tb_OrderUsers;
        QStringList names;
        for (users.First(); !users.Eof(); users.Next())
            names << users.FieldByName(QStringLiteral("FullName")).AsString();
        QCOMPARE(names, (QStringList{"Avi", "Zeev"}));
        QVERIFY(!users.FindField(QStringLiteral("Pass")));
        // Only a flag of the security table is ever asked for.
        QVERIFY(!m_dm->UserSellsRight(QStringLiteral("Oved")));
        // Neither name is a flag: the first is the employee column, the second is not a column but
        // a piece of SQL. Both must simply give no right.
        QVERIFY(!m_dm->UserSellsRight(QStringLiteral("1=1) OR (1")));
    }

    // The expense columns as customers 1000 and 1070 read them; others see
    // the codes.
    void expenseTexts_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QStringList>("texts");
        // The same stored codes are shown in two ways: project 3 as "Towers", group G1 as
        // "Concrete", item S1 as "Walls" and order 7 as "Order seven".
        QTest::newRow("customer 1000") << 1000 << QStringList{"Towers", "Concrete", "Walls", "Order seven"};
        QTest::newRow("another customer") << 2000 << QStringList{"3", "G1", "S1", "7"};
    }
    void expenseTexts()
    {
        QFETCH(int, customer);
        QFETCH(QStringList, texts);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        // The order numbers are text. The line's '7' has to find '007', so they are matched by
        // value, and the order numbered 'x' must not upset that match although it is not a number.
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.Projects (PrId,Name,PrDbKbl) VALUES (3,'Towers','P1');"
                                  "INSERT INTO zoredavov.ExpenseGrpInPr (Pr,ExpenseGrp,Teur) VALUES (3,'G1','Concrete');"
                                  "INSERT INTO zoredavov.ExpenseSaifInPr (Pr,ExpenseGrp,ExpenseSaif,Teur) VALUES "
                                  "(3,'G1','S1','Walls');"
                                  "INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Teur) VALUES "
                                  "(3,'G1','S1','x','Other'),(3,'G1','S1','007','Order seven')"));
        line(1, 10, QStringLiteral("NULL"));
        m_db->exec(QStringLiteral("UPDATE nuk.Zudevu SET ExpPr=3,ExpGrp='G1',ExpSaif='S1',ExpHoz='7'"));
        m_dm->Tb_Zudevu->Open();
        QStringList got;
        // DisplayText is what the grid shows. For the other customer it is just the stored code.
        for (const char *f : {"ExpPr", "ExpGrp", "ExpSaif", "ExpHoz"})
            got << m_dm->Tb_Zudevu->FieldByName(QLatin1String(f)).DisplayText();
        QCOMPARE(got, texts);
    }

    void newSupplier()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070, Email='buyer@example.com'"));
        ResetCustomerNumberCache();
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Known')"));
        // Supplier 10 is already in the table, so this call must neither fetch nor mail. The lists
        // below hold entries for 77 alone.
        m_dm->CheckSpk(10);
        m_dm->CheckSpk(77);
        QCOMPARE(m_ui.fetched, QList<int>{77});
        // The mail goes to the address in Setup and is recorded as address, subject and body,
        // parted by '|'. The body ends with the new supplier's number.
        QCOMPARE(m_ui.mails, QStringList{"buyer@example.com|ספק חדש במערכת רכש|ספק חדש נוסף לרשימת ספקים במערכת הרכש. "
                                         "מספר הספק - 77"});
    }

    // A supplier added in the pick list is written at once (a local, negative
    // code, and its purchasing link), and is there after a reopen; so is a
    // space added in the spaces' pick list.
    void pickListAdditionsAreWritten()
    {
        m_dm->Tb_Spk->Open();
        m_dm->Tb_Spk->Append();
        // The code is assigned by Append and can be read before Post. Being negative, it cannot
        // clash with a positive supplier number such as 10.
        const int spk = int(m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger());
        QVERIFY(spk < 0);
        m_dm->Tb_Spk->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Local Blocks"));
        m_dm->Tb_Spk->Post();
        // Read through the test's own connection object and not through Tb_Spk, so it shows that
        // Post reached the database.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Name FROM dbkbl.Spk WHERE Spk=%1").arg(spk)).toString(),
                 QStringLiteral("Local Blocks"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sug_IsSpk FROM dbkbl.SpkToSpkHH WHERE Spk=%1").arg(spk)).toInt(), 1);
        // Closed and opened again so that the row is found among what is read back, not among
        // records still in memory.
        m_dm->Tb_Spk->Close();
        m_dm->Tb_Spk->Open();
        QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), spk));

        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P9','Site',1)"));
        m_dm->OpenProjectSpaces(QStringLiteral("P9"));
        m_dm->Tb_Sp->Append();
        // The project is filled in by the test before Post, as the space is stored under the
        // project together with its own code.
        m_dm->Tb_Sp->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P9"));
        m_dm->Tb_Sp->FieldByName(QStringLiteral("Sp")).SetAsString(QStringLiteral("A2"));
        m_dm->Tb_Sp->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Flat A2"));
        m_dm->Tb_Sp->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.tkzSp WHERE Pr='P9' AND Sp='A2'")).toString(),
                 QStringLiteral("Flat A2"));
    }

    // The supplier pick list titles its columns by the fields' labels: the
    // program's language, never the database's "spk" / "name".
    void supplierPickTitles_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("Hebrew") << true << QStringList{QStringLiteral("מס' ספק"), QStringLiteral("שם ספק")};
        QTest::newRow("English") << false << QStringList{QStringLiteral("Supplier No."), QStringLiteral("Supplier Name")};
    }
    void supplierPickTitles()
    {
        QFETCH(bool, hebrew);
        QFETCH(QStringList, titles);
        // The language is a global switch. It is put back before the comparison, because a failing
        // QCOMPARE leaves the function and later tests would run in the wrong language.
        const bool saved = HebrewInterface;
        HebrewInterface = hebrew;
        // The titles are set while the table opens, so one that is already open has to be closed
        // first to take up the language.
        m_dm->Tb_Spk->Close();
        m_dm->Tb_Spk->Open();
        HebrewInterface = saved;
        QCOMPARE((QStringList{m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).DisplayName(),
                              m_dm->Tb_Spk->FieldByName(QStringLiteral("Name")).DisplayName()}),
                 titles);
    }

    // So do the unit and resource pick lists of a line.
    void unitAndResourcePickTitles_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("titles");
        const QStringList units{QStringLiteral("Ym"), QStringLiteral("Teur")};
        const QStringList resources{QStringLiteral("Mash"), QStringLiteral("Teur"), QStringLiteral("TeurYm")};
        QTest::newRow("units, Hebrew") << true << QStringLiteral("Tb_Ym") << units
                                       << QStringList{QStringLiteral("קוד"), QStringLiteral("תאור")};
        QTest::newRow("units, English") << false << QStringLiteral("Tb_Ym") << units
                                        << QStringList{QStringLiteral("Code"), QStringLiteral("Description")};
        QTest::newRow("resources, Hebrew") << true << QStringLiteral("Tb_Mash") << resources
                                           << QStringList{QStringLiteral("משאב"), QStringLiteral("תאור"),
                                                          QStringLiteral("יחידה")};
        QTest::newRow("resources, English") << false << QStringLiteral("Tb_Mash") << resources
                                            << QStringList{QStringLiteral("Resource"), QStringLiteral("Description"),
                                                           QStringLiteral("Unit")};
    }
    void unitAndResourcePickTitles()
    {
        QFETCH(bool, hebrew);
        QFETCH(QString, table);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, titles);
        // The two tables are of different types, so both are cast to TDataSet to give the
        // conditional one common type.
        TDataSet &ds = table == QLatin1String("Tb_Ym") ? static_cast<TDataSet &>(*m_dm->Tb_Ym)
                                                       : static_cast<TDataSet &>(*m_dm->Tb_Mash);
        const bool saved = HebrewInterface;
        HebrewInterface = hebrew;
        // As with the suppliers, the language has to be in place before the table opens. The
        // labels are read after it has been restored, so they must stay as they were set at
        // opening.
        ds.Close();
        ds.Open();
        HebrewInterface = saved;
        QStringList shown;
        for (const QString &f : fields)
            shown << ds.FieldByName(f).DisplayName();
        // Closed before the comparison, which would leave the function early if it failed.
        ds.Close();
        QCOMPARE(shown, titles);
    }
};

QTEST_MAIN(tst_ZudevuDM)
#include "tst_ZudevuDM.moc"
