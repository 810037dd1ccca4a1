/*
 * Runs the dataset helpers against a real PostgreSQL database that is built anew for each test and
 * data row. The tests open tables made by one factory method, call a helper, and check the result
 * through the table or by direct SQL. The numbering tests add further server sessions, because a
 * number handed out is held by its session until it is written, the transaction ends or the
 * session goes. The copied record and the hook called before a reservation live outside the test
 * object, so they have to be cleared. Tables are dropped before the connection they use is closed.
 */
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/NumberRange.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"
#include "platform/db/WallClock.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <atomic>
#include <thread>

// Field lists, copy and paste of records, locating, numbering and staging,
// over real tables.
class tst_DatasetHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fieldLists();
    void copyAndPasteRecord();
    void tooManyFieldsToCopy();
    void locateText();
    void nextFieldNumber_data();
    void nextFieldNumber();
    void nextNumberForTwoUsers();
    void nextNumberWrittenMeanwhile_data();
    void nextNumberWrittenMeanwhile();
    void reserveNumbersForManyKeys();
    void nextNumberOfTextsAndOtherTables();
    void recordCount();
    void stageQueryInTempTable();
    void stageQueryWithLateOrderLine();
    void fieldTypes();
    void dateDigits_data();
    void dateDigits();

private:
    std::unique_ptr<TNukTable> table(const QString &where = QString());
    // Another user's server session on the test database.
    void openOtherUser(DbConnection &other);
    std::unique_ptr<TestDatabase> m_db;
};

// Qt Test calls this before each test function and each data row, so a test may delete or add rows
// without regard to the next one.
void tst_DatasetHelpers::init()
{
    // The copied record outlives a test, and copyAndPasteRecord begins by expecting that nothing
    // has been copied.
    ClearRecordValues();
    m_db = std::make_unique<TestDatabase>();
    m_db->exec(QStringLiteral("CREATE TABLE nuk.tstitems (pr varchar(10), tpr varchar(10), num integer, "
                              "teur varchar(40), dt timestamp(3), flag smallint)"));
    // In key order the rows are numbered 1, 2, 7, 20 and 3. First is therefore ('1','A',1) and
    // Last is ('2','A',3), the one with the Hebrew text; many checks below count on these
    // positions.
    m_db->exec(QStringLiteral("INSERT INTO nuk.tstitems VALUES "
                              "('1','A',1,'Abc','2024-03-15',1), ('1','A',2,NULL,'2024-04-15',0), "
                              "('1','A',7,'abc',NULL,0), ('1','B',20,'xyz',NULL,0), ('2','A',3,'בטון',NULL,1)"));
}

// Runs after each test and data row, also when a check has failed.
void tst_DatasetHelpers::cleanup()
{
    m_db.reset();
}

void tst_DatasetHelpers::openOtherUser(DbConnection &other)
{
    // The initial catalog makes nuk the session's default schema: the other user's INSERT further
    // down names tstitems without a prefix.
    other.setConnectionString(
        QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
            .arg(m_db->server().socketDir)
            .arg(m_db->server().port)
            .arg(m_db->name(), LocalServer::superUser()));
    other.open();
}

// Returns the table closed, so that a caller can still set parameters or another connection before
// opening it.
std::unique_ptr<TNukTable> tst_DatasetHelpers::table(const QString &where)
{
    std::unique_ptr<TNukTable> t(NewNukTable(m_db->descriptor()));
    // The component name differs from the table name on purpose of the checks: staging names its
    // temporary table after this one, Items.
    t->SetName(QStringLiteral("Items"));
    t->SetTableName(QStringLiteral("TstItems"));
    if (!where.isEmpty())
        t->SetWhereFilter(where);
    // This order decides which record First, Next and Last reach in the tests.
    t->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Num"));
    return t;
}

void tst_DatasetHelpers::fieldLists()
{
    auto t = table();
    t->Open();
    // A single name gives the bare value, while several names give a list in the order of the
    // names.
    QCOMPARE(GetFieldValues(*t, QStringLiteral("Pr")), QVariant(QStringLiteral("1")));
    const QVariant two = GetFieldValues(*t, QStringLiteral("Pr;Tpr"));
    QCOMPARE(two.toList().size(), 2);
    QVERIFY(FieldValuesEqual(*t, QStringLiteral("Pr;Tpr"), two));
    QVERIFY(FieldValuesEqual(*t, QStringLiteral("Num"), 1));
    t->Next();
    QVERIFY(FieldValuesEqual(*t, QStringLiteral("Pr;Tpr"), two));
    // The second record has the same Pr and Tpr but Num 2, so adding Num to the list makes the
    // comparison fail.
    QVERIFY(!FieldValuesEqual(*t, QStringLiteral("Pr;Tpr;Num"), QVariantList{QStringLiteral("1"), QStringLiteral("A"), 1}));
    // The names come as the server stores them, in lower case, although fields are looked up by
    // mixed-case names elsewhere.
    QCOMPARE(DataFieldNames(*t), QStringLiteral("pr;tpr;num;teur;dt;flag"));
    // One unknown name fails the whole list instead of yielding a gap.
    QVERIFY_THROWS_EXCEPTION(NukError, GetFieldValues(*t, QStringLiteral("Pr;NoSuchField")));

    t->Edit();
    // One value for all the listed fields, with the value before the names. PutFieldValues below
    // takes the names first and then one value for each.
    SetFieldValues(*t, QStringLiteral("z"), QStringLiteral("Pr;Tpr"));
    QCOMPARE(t->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("z"));
    PutFieldValues(*t, QStringLiteral("Pr;Teur"), QVariantList{QStringLiteral("9"), QStringLiteral("t")});
    QCOMPARE(GetFieldValues(*t, QStringLiteral("Pr;Teur")), QVariant(QVariantList{QStringLiteral("9"), QStringLiteral("t")}));
    ClearFields(*t, QStringLiteral("Teur;Num"));
    QVERIFY(t->FieldByName(QStringLiteral("Num")).IsNull());
    // Cancelling drops the edits, so the stored row is never touched.
    t->Cancel();
}

void tst_DatasetHelpers::copyAndPasteRecord()
{
    // Source and target are separate datasets over the same rows, so the values have to travel
    // through the shared copy.
    auto source = table();
    source->Open();
    source->Next(); // Teur (field 4, index 3) is Null here
    auto target = table();
    target->Open();
    target->Last();
    int changes = 0;
    // The handler counts change events, which shows whether pasting sets them off.
    target->FieldByName(QStringLiteral("Num")).OnChange = [&changes](TField &) { ++changes; };

    // Nothing copied yet: pasting changes nothing.
    target->Edit();
    RestoreRecordValues(*target);
    QVERIFY(!target->Modified());
    target->Cancel();

    SaveRecordValues(*source);
    target->Edit();
    RestoreRecordValues(*target);
    QCOMPARE(target->FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("1"));
    QCOMPARE(target->FieldByName(QStringLiteral("Num")).AsInteger(), 2);
    // The copied Teur is Null, and a Null does not overwrite: the target's own text stays.
    QCOMPARE(target->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("בטון"));
    // Num went from 3 to 2, yet the handler was not called: field events are silent during a
    // paste.
    QCOMPARE(changes, 0);
    target->Cancel();
    // The change handler is back.
    target->Edit();
    target->FieldByName(QStringLiteral("Num")).SetAsInteger(5);
    QCOMPARE(changes, 1);
    target->Cancel();
}

void tst_DatasetHelpers::tooManyFieldsToCopy()
{
    auto small = table();
    small->Open();
    // This copy, with Num 1, is the one that has to survive the refused one.
    SaveRecordValues(*small);
    // A dataset in memory, without a server, with one field more than the copy has room for.
    TDataSet wide;
    for (int i = 0; i < RecordBufferSize + 1; ++i)
        wide.AddField(QStringLiteral("F%1").arg(i), TFieldType::ftInteger);
    wide.Open();
    wide.Append();
    wide.Fields(0).SetAsInteger(99);
    wide.Post();
    // The refusal must come before the stored copy is overwritten. The paste below then still
    // brings Num 1 into a record whose own Num is 3.
    QVERIFY_THROWS_EXCEPTION(NukError, SaveRecordValues(wide));
    // The earlier copy is still there.
    auto target = table();
    target->Open();
    target->Last();
    target->Edit();
    RestoreRecordValues(*target);
    QCOMPARE(target->FieldByName(QStringLiteral("Num")).AsInteger(), 1);
    target->Cancel();
}

void tst_DatasetHelpers::locateText()
{
    auto t = table();
    t->Open();
    t->Last();
    // Case is ignored and a part of the text is enough. The cursor stands on the last record, yet
    // the first match in order is found, Abc in row 1 and not abc in row 7.
    QVERIFY(LocateText(*t, QStringLiteral("Teur"), QStringLiteral("ab")));
    QCOMPARE(t->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("Abc"));
    t->Last();
    // A miss leaves the cursor on the record where it stood.
    QVERIFY(!LocateText(*t, QStringLiteral("Teur"), QStringLiteral("q")));
    QCOMPARE(t->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("בטון"));
    // The text is also looked for in the other fields named: Tpr B leads to number 20. The b
    // inside Abc does not count as a match, so a value has to begin with the text.
    QVERIFY(LocateTextAlt(*t, QStringLiteral("Teur"), QStringLiteral("Tpr;Pr"), QStringLiteral("B")));
    QCOMPARE(t->FieldByName(QStringLiteral("Num")).AsInteger(), 20);
}

void tst_DatasetHelpers::nextFieldNumber_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<qint64>("next");
    // The next number follows the highest one, 7, and the gap between 2 and 7 is not filled.
    QTest::newRow("rows 1, 2, 7") << "Pr='1' AND Tpr='A'" << "Pr,Tpr" << qint64(8);
    QTest::newRow("other keys") << "Pr='2'" << "Pr" << qint64(4);
    // Without keys the whole table counts, and its highest number is 20.
    QTest::newRow("no keys") << "" << "" << qint64(21);
    // The first record without a date is ('1','A',7). A Null key has to match Null rows, which an
    // SQL equals sign never does; the rows with 7 and 3 then give 8.
    QTest::newRow("null date key") << "Dt IS NULL" << "Tpr,Dt" << qint64(8);
    // The first record is dated 2024-03-15 and no other row has that date, so its number 1 is
    // followed by 2.
    QTest::newRow("date key") << "Dt IS NOT NULL" << "Pr,Dt" << qint64(2);
}

void tst_DatasetHelpers::nextFieldNumber()
{
    QFETCH(QString, where);
    QFETCH(QString, keys);
    auto t = table(where);
    t->Open();
    QTEST(NextFieldNumber(*t, QStringLiteral("Num"), keys), "next");

    // The table object keeps its loaded record and so still supplies the keys, while the maximum
    // comes from the server. With no rows left the count starts at 1, whatever was reserved a
    // moment ago.
    m_db->exec(QStringLiteral("DELETE FROM nuk.tstitems"));
    QCOMPARE(NextFieldNumber(*t, QStringLiteral("Num"), keys), qint64(1));
}

void tst_DatasetHelpers::nextNumberForTwoUsers()
{
    // The other user: a server session of its own.
    DbConnection other(QStringLiteral("OtherUser"));
    openOtherUser(other);

    auto mine = table(QStringLiteral("Pr='1' AND Tpr='A'"));
    mine->Open();
    auto theirs = table(QStringLiteral("Pr='1' AND Tpr='A'"));
    // Set before opening, so that this table does all its work in the other user's session.
    theirs->CachedConnection = &other;
    theirs->Open();

    QCOMPARE(NextFieldNumber(*mine, QStringLiteral("Num"), QStringLiteral("Pr,Tpr")), qint64(8));
    // Nothing has been written yet, so 7 is still the stored maximum. The other user gets 9 only
    // because 8 is held by the first session.
    QCOMPARE(NextFieldNumber(*theirs, QStringLiteral("Num"), QStringLiteral("Pr,Tpr")), qint64(9));
    // Asked again before writing, each keeps its number.
    QCOMPARE(NextFieldNumber(*mine, QStringLiteral("Num"), QStringLiteral("Pr,Tpr")), qint64(8));
    // Other keys are numbered apart.
    auto otherKeys = table(QStringLiteral("Pr='2'"));
    otherKeys->CachedConnection = &other;
    otherKeys->Open();
    // The numbers 8 and 9 held for ('1','A') play no part here: the stored maximum for Pr 2 is 3.
    QCOMPARE(NextFieldNumber(*otherKeys, QStringLiteral("Num"), QStringLiteral("Pr")), qint64(4));

    // Once 8 and 9 are written, both go on from there.
    m_db->exec(QStringLiteral("INSERT INTO nuk.tstitems (pr, tpr, num) VALUES ('1','A',8), ('1','A',9)"));
    QCOMPARE(NextFieldNumber(*theirs, QStringLiteral("Num"), QStringLiteral("Pr,Tpr")), qint64(10));
    // The other session has just taken 10, so 11 is the next one free.
    QCOMPARE(NextFieldNumber(*mine, QStringLiteral("Num"), QStringLiteral("Pr,Tpr")), qint64(11));
    // A session that ends frees what it held.
    theirs.reset();
    // Both tables use the other connection and have to go before it is closed.
    otherKeys.reset();
    // As long as the old session's locks remain, repeated calls still answer 11. Once they are
    // gone the unwritten 10 is free again.
    other.close();
    // The server ends the closed session's process on its own time; its
    // locks go with the process, so allow it a moment on a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(NextFieldNumber(*mine, QStringLiteral("Num"), QStringLiteral("Pr,Tpr")), qint64(10),
                              10000);
}

// The other user writes the number this one is about to reserve and lets it
// go, after this one has read the stored maximum: the number is taken, in the
// table or in the other user's open transaction, and is not handed out again.
void tst_DatasetHelpers::nextNumberWrittenMeanwhile_data()
{
    // The two rows differ in whether the other user's row 8 is already committed when this user
    // tries to reserve a number.
    QTest::addColumn<bool>("openTransaction");
    QTest::newRow("committed") << false;
    QTest::newRow("in an open transaction") << true;
}

void tst_DatasetHelpers::nextNumberWrittenMeanwhile()
{
    QFETCH(bool, openTransaction);
    DbConnection other(QStringLiteral("OtherUser"));
    openOtherUser(other);
    {
        auto theirs = table(QStringLiteral("Pr='1' AND Tpr='A'"));
        theirs->CachedConnection = &other;
        theirs->Open();
        auto mine = table(QStringLiteral("Pr='1' AND Tpr='A'"));
        mine->Open();
        const QString keys = QStringLiteral("Pr,Tpr");
        // The other user holds 8 at the start, before this user has asked for anything.
        QCOMPARE(NextFieldNumber(*theirs, QStringLiteral("Num"), keys), qint64(8));
        // Declared outside the hook so that the transaction stays open after the hook returns,
        // until the commit at the end of the block.
        std::unique_ptr<DbTransaction> transaction;
        qint64 theirNext = 0;
        // The other user's row 8 and next number come between this user's
        // read of the maximum (7) and its reservation.
        bool once = false;
        BeforeNumberReserved = [&] {
            // The hook itself asks for a number, which calls the hook again. The flag is set on
            // the first entry, so the inner call returns at once instead of recursing without end.
            if (std::exchange(once, true))
                return;
            if (openTransaction)
                transaction = std::make_unique<DbTransaction>(other);
            other.exec(QStringLiteral("INSERT INTO tstitems (pr, tpr, num) VALUES ('1','A',8)"));
            // With 8 written, the other user moves on to 9 and no longer holds 8, which leaves
            // that number looking free to a session that still believes in a maximum of 7.
            theirNext = NextFieldNumber(*theirs, QStringLiteral("Num"), keys);
        };
        const qint64 mineNumber = NextFieldNumber(*mine, QStringLiteral("Num"), keys);
        // The hook refers to local variables of this block, so it must be removed before they go
        // out of scope.
        BeforeNumberReserved = nullptr;
        QCOMPARE(theirNext, qint64(9));
        // 8 is written and 9 is held, which leaves 10. In the open transaction row 8 is not
        // visible to this session, so reading the maximum again would not be enough.
        QCOMPARE(mineNumber, qint64(10));
        if (transaction)
            transaction->commit();
    }
    other.close();
}

// Numbers for many key rows at once: each row's next number above its
// stored ones, skipping what another session holds; held until the
// transaction ends, so another session's reservation of the same keys waits
// and then goes on after what was written, and a rolled-back one is handed
// out again.
void tst_DatasetHelpers::reserveNumbersForManyKeys()
{
    // Kept as a string because the thread further down opens a third session with it.
    const QString connectionString =
        QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
            .arg(m_db->server().socketDir)
            .arg(m_db->server().port)
            .arg(m_db->name(), LocalServer::superUser());
    DbConnection other(QStringLiteral("OtherUser"));
    other.setConnectionString(connectionString);
    other.open();
    auto theirs = table(QStringLiteral("Pr='1' AND Tpr='A'"));
    theirs->CachedConnection = &other;
    theirs->Open();
    const QString keys = QStringLiteral("Pr,Tpr");
    // The other user holds 8 of ('1','A').
    QCOMPARE(NextFieldNumber(*theirs, QStringLiteral("Num"), keys), qint64(8));

    auto mine = table();
    mine->Open();
    // The transactions must run on the same connection that the table reserves its numbers
    // through.
    DbConnection &mc = *mine->ResolveConnection();
    const QList<QStringList> rows{{QStringLiteral("1"), QStringLiteral("A")}, {QStringLiteral("2"), QStringLiteral("A")},
                                  {QStringLiteral("1"), QStringLiteral("B")}, {QStringLiteral("1"), QStringLiteral("A")},
                                  {QStringLiteral("9"), QStringLiteral("Z")}, {QStringLiteral("O'Neil"), QStringLiteral("A")}};
    // ('1','A') has 7 stored and 8 held elsewhere, so it gets 9, and the same 9 when it appears a
    // second time. ('2','A') follows 3 with 4, and ('1','B') follows 20 with 21. The last two keys
    // have no rows and start at 1; the name with a quote also has to get through the SQL intact.
    const QList<qint64> expected{9, 4, 21, 9, 1, 1};
    {
        // Never committed, so the end of the block rolls it back and releases the numbers.
        DbTransaction t(mc);
        QCOMPARE(ReserveNextNumbers(*mine, QStringLiteral("TstItems"), QStringLiteral("Num"), keys, rows), expected);
        // Held: the other user's next number of ('2','A') is 5.
        auto theirs2 = table(QStringLiteral("Pr='2' AND Tpr='A'"));
        theirs2->CachedConnection = &other;
        theirs2->Open();
        // The stored maximum is 3 and 4 is held by the open transaction, which leaves 5.
        QCOMPARE(NextFieldNumber(*theirs2, QStringLiteral("Num"), keys), qint64(5));
    }
    // Rolled back: the same numbers are handed out again.
    {
        DbTransaction t(mc);
        // The other user still holds 8 of ('1','A') and 5 of ('2','A'). Neither changes the
        // outcome, since 9 and 4 are free once more.
        QCOMPARE(ReserveNextNumbers(*mine, QStringLiteral("TstItems"), QStringLiteral("Num"), keys, rows), expected);
        // A third user reserving ('1','A') waits until this transaction
        // ends, then goes on after the number written here.
        std::atomic<qint64> got{0};
        // A Qt database connection may be used only in the thread that opened it, so the third one
        // is opened, used and closed in here.
        std::thread waiter([&] {
            DbConnection third(QStringLiteral("ThirdUser"));
            third.setConnectionString(connectionString);
            third.open();
            {
                TNukTable t3;
                // The table object only supplies the connection; the table to be numbered is
                // passed by name.
                t3.CachedConnection = &third;
                DbTransaction t(third);
                // The call blocks here until the main thread commits, and only then is the result
                // stored.
                got = ReserveNextNumbers(t3, QStringLiteral("TstItems"), QStringLiteral("Num"), keys,
                                         {{QStringLiteral("1"), QStringLiteral("A")}})
                          .first();
                t.commit();
            }
            third.close();
        });
        // One advisory lock not granted means that the thread has reached its wait. Without this
        // check a result of 0 could also mean that it had not started yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_db->value(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype='advisory' AND NOT granted"))
                    .toInt()
                == 1,
            10000);
        QCOMPARE(got.load(), qint64(0));
        // Written inside the transaction that holds the number, so the row and the release become
        // visible together at the commit.
        mc.exec(QStringLiteral("INSERT INTO nuk.tstitems (pr, tpr, num) VALUES ('1','A',9)"));
        t.commit();
        // Joining first guarantees that the result is final when it is read.
        waiter.join();
        QCOMPARE(got.load(), qint64(10));
    }
    theirs.reset();
    other.close();
}

void tst_DatasetHelpers::nextNumberOfTextsAndOtherTables()
{
    m_db->exec(QStringLiteral("CREATE TABLE nuk.tstcodes (pr varchar(10), code varchar(10))"));
    // For Pr 1 the whole numbers are 7 and 12, the latter with blanks around it. They are compared
    // as numbers, since as texts 7 would come after 12.
    m_db->exec(QStringLiteral("INSERT INTO nuk.tstcodes VALUES ('1','7'), ('1',' 12 '), ('1','A50'), ('1','3.5'),"
                              " ('1',NULL), ('2','40'), ('2','-3')"));
    std::unique_ptr<TNukTable> codes(NewNukTable(m_db->descriptor()));
    codes->SetName(QStringLiteral("Codes"));
    codes->SetTableName(QStringLiteral("TstCodes"));
    codes->SetWhereFilter(QStringLiteral("Pr='1'"));
    codes->Open();
    // Whole numbers only: 'A50' and '3.5' do not count.
    QCOMPARE(NextFieldNumberText(*codes, QStringLiteral("Code"), QStringLiteral("Pr")), QStringLiteral("13"));
    // Without keys the rows of Pr 2 count too, and 40 is the highest.
    QCOMPARE(NextFieldNumberText(*codes, QStringLiteral("Code"), QString()), QStringLiteral("41"));
    // The row with a Null code stays as well, because a comparison with Null is not true in SQL.
    m_db->exec(QStringLiteral("DELETE FROM nuk.tstcodes WHERE pr = '1' AND code <> 'A50'"));
    // A50 and Null are left and neither is a number, so there is no next one: the answer is an
    // empty text and not 1.
    QCOMPARE(NextFieldNumberText(*codes, QStringLiteral("Code"), QStringLiteral("Pr")), QString());
    m_db->exec(QStringLiteral("INSERT INTO nuk.tstcodes VALUES ('1', '')"));
    QCOMPARE(NextFieldNumberText(*codes, QStringLiteral("Code"), QStringLiteral("Pr")), QStringLiteral("1"));

    // Another table numbered by the current record's keys.
    m_db->exec(QStringLiteral("CREATE TABLE nuk.tstitemsarc (pr varchar(10), tpr varchar(10), num integer)"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.tstitemsarc VALUES ('1','A',30), ('1','B',40), ('2','A',50)"));
    auto t = table(QStringLiteral("Pr='1' AND Tpr='A'"));
    t->Open();
    // The current record supplies the keys ('1','A') and the other table the maximum, 30.
    QCOMPARE(NextFieldNumberFor(QStringLiteral("TstItemsArc"), QStringLiteral("Num"), QStringLiteral("Pr,Tpr"), *t),
             qint64(31));
    // The table's own numbering is unaffected by the 31 just taken for the other one.
    QCOMPARE(NextFieldNumber(*t, QStringLiteral("Num"), QStringLiteral("Pr,Tpr")), qint64(8));
}

void tst_DatasetHelpers::recordCount()
{
    auto t = table(QStringLiteral("Pr=:Pr"));
    t->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("1"));
    // The query has an order, which PostgreSQL would refuse beside a plain count over ungrouped
    // rows, so counting has to cope with it.
    QVERIFY(t->SQL.Text().contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive));
    QCOMPARE(TableRecordCount(*t), 4);
    // The count comes from a query of its own and leaves the table closed.
    QVERIFY(!t->Active());
    // The new parameter value must be used by the next count, which finds no rows for it.
    t->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("9"));
    QCOMPARE(TableRecordCount(*t), 0);
}

void tst_DatasetHelpers::stageQueryInTempTable()
{
    TNukDatabase *d = m_db->descriptor();
    auto t = table(QStringLiteral("Pr=:Pr"));
    // The table has no order of its own, so the order seen after staging comes from the key
    // columns passed to the helper.
    t->SetIndexFieldNames(QString());
    t->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("1"));
    // Runs the table's query with its parameter, stores the rows in a temporary table and points
    // the same table object at them.
    QueryToTempTable(d, *t, QStringLiteral("Pr;Tpr;Num"));
    QVERIFY(TableExists(d, QStringLiteral("#Items")));
    // Analysed on its keys, the columns it is read and joined by.
    {
        auto q = NewSpeedQuery(d);
        q->SQL << QStringLiteral("SELECT string_agg(attname::text, ',' ORDER BY attname) AS v FROM pg_stats")
               << QStringLiteral("WHERE schemaname::text::regnamespace = pg_my_temp_schema() AND tablename = 'items'");
        // Columns appear in pg_stats only after an analysis. Just the three key columns are
        // listed, so the other three were not analysed.
        q->Open();
        QCOMPARE(q->FieldByName(QStringLiteral("v")).AsString(), QStringLiteral("num,pr,tpr"));
    }
    // Keyed after it is filled: the key is there, and the smaller sample
    // of the analysis does not stay the session's.
    QCOMPARE(SelectString(d, QStringLiteral("SELECT string_agg(a.attname::text, ',' ORDER BY a.attname) AS Result "
                                            "FROM pg_index i JOIN pg_attribute a ON a.attrelid=i.indrelid AND "
                                            "a.attnum = ANY(i.indkey) WHERE i.indisprimary AND "
                                            "i.indrelid='pg_temp.items'::regclass")),
             QStringLiteral("num,pr,tpr"));
    QCOMPARE(SelectString(d, QStringLiteral("SELECT current_setting('default_statistics_target') AS Result")),
             SelectString(d, QStringLiteral("SELECT reset_val AS Result FROM pg_settings "
                                            "WHERE name='default_statistics_target'")));
    // Opening now reads the temporary table, which holds the four rows of Pr 1.
    t->Open();
    QCOMPARE(t->RecordCount(), 4);
    // Read in the order of the keys.
    QStringList order;
    for (t->First(); !t->Eof(); t->Next())
        order << t->FieldByName(QStringLiteral("Tpr")).AsString() + t->FieldByName(QStringLiteral("Num")).AsString();
    QCOMPARE(order, (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A7"), QStringLiteral("B20")}));
    // Changing the real table does not change the staged rows.
    m_db->exec(QStringLiteral("DELETE FROM nuk.tstitems"));
    // Closed and opened again so that the rows really come from the server and not from what was
    // already loaded.
    t->Close();
    t->Open();
    QCOMPARE(t->RecordCount(), 4);

    // A query with two rows of one key is refused, as the keyed table
    // refused them before.
    m_db->exec(QStringLiteral("INSERT INTO nuk.tstitems VALUES ('1','A',1,'x',NULL,0), ('1','A',1,'y',NULL,0)"));
    auto twice = table(QStringLiteral("Pr=:Pr"));
    // Same component name as before, so this staging aims at the temporary table that already
    // exists.
    twice->SetIndexFieldNames(QString());
    twice->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("1"));
    // Both rows have the key ('1','A',1). The server cannot build a primary key over them, and the
    // helper reports that as a NukError.
    QVERIFY_THROWS_EXCEPTION(NukError, QueryToTempTable(d, *twice, QStringLiteral("Pr;Tpr;Num")));
}

void tst_DatasetHelpers::stageQueryWithLateOrderLine()
{
    // A constant query whose order line is its last of many: the staged
    // reader still carries one ORDER BY, in its own text.
    TNukDatabase *d = m_db->descriptor();
    auto t = table(QStringLiteral("Pr=:Pr"));
    t->ConstSQL = true;
    // Five lines, the last one left empty as the place for the order.
    t->SetSQL({QStringLiteral("SELECT *"), QStringLiteral("FROM nuk.tstitems"), QStringLiteral("WHERE Pr=:Pr"),
               QStringLiteral("AND 1=1"), QString()});
    // Lines are counted from 0, so 4 is that empty fifth line.
    t->OrederByLineNum = 4;
    t->SetIndexFieldNames(QStringLiteral("Num"));
    t->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("1"));
    QueryToTempTable(d, *t, QStringLiteral("Pr;Tpr;Num"));
    // An order left over from the old text together with the new one would make two and break the
    // statement.
    QCOMPARE(t->SQL.Text().count(QLatin1String("ORDER BY"), Qt::CaseInsensitive), 1);
    t->Open();
    QCOMPARE(t->RecordCount(), 4);
    QCOMPARE(t->FieldByName(QStringLiteral("Num")).AsInteger(), qint64(1));
}

void tst_DatasetHelpers::fieldTypes()
{
    // The fields are declared by hand, so the definitions are derived from field types alone,
    // without a query on the server.
    TGetQuery q;
    q.AddField(QStringLiteral("Sa"), TFieldType::ftString, 20);
    q.AddField(QStringLiteral("Num"), TFieldType::ftInteger);
    q.AddField(QStringLiteral("Kamut"), TFieldType::ftFloat);
    q.AddField(QStringLiteral("Flag"), TFieldType::ftBoolean);
    q.AddField(QStringLiteral("Dt"), TFieldType::ftDateTime);
    q.AddField(QStringLiteral("Rem"), TFieldType::ftMemo);
    // A calculated field has no stored column and is missing from the expected list.
    q.AddField(QStringLiteral("Calc"), TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
    QCOMPARE(FieldDefinitions(q, true),
             QStringLiteral("Sa varchar(20),Num integer,Kamut double precision,Flag smallint not null default 0,"
                            "Dt timestamp(3),Rem varchar(2500)"));
    CreateTempTableFromFields(m_db->descriptor(), QStringLiteral("Typed"), q, QStringLiteral("Sa"));
    // Only the key is given, so Flag has to be filled by its default.
    ExecSql(m_db->descriptor(), QStringLiteral("INSERT INTO Typed (Sa) VALUES ('x')"));
    // A Boolean is stored as a smallint that is never Null: the row left out Flag and reads 0.
    QCOMPARE(SelectInteger(m_db->descriptor(), QStringLiteral("SELECT Flag AS Result FROM Typed")), 0);
}

void tst_DatasetHelpers::dateDigits_data()
{
    QTest::addColumn<QString>("text");
    // The type of this value also decides which field the test uses and how the result is
    // compared.
    QTest::addColumn<QVariant>("stored");
    // Day, month, year: 01, 02 and 24 give 1 February 2024, with the century added.
    QTest::newRow("six digits") << "010224" << QVariant(WallClock(QDate(2024, 2, 1)));
    QTest::newRow("eight digits") << "01022024" << QVariant(WallClock(QDate(2024, 2, 1)));
    // Israel's clocks skipped this midnight: the date still starts at 00:00.
    QTest::newRow("skipped midnight") << "25031990" << QVariant(WallClock(QDate(1990, 3, 25)));
    // Five digits make no date, so the field must keep the value it had.
    QTest::newRow("five digits unchanged") << "01022" << QVariant(QStringLiteral("before"));
    QTest::newRow("empty clears") << "" << QVariant();
}

void tst_DatasetHelpers::dateDigits()
{
    QFETCH(QString, text);
    QFETCH(QVariant, stored);
    TDataSet q;
    q.AddField(QStringLiteral("Dt"), TFieldType::ftDateTime);
    q.AddField(QStringLiteral("Txt"), TFieldType::ftString, 20);
    q.Open();
    q.Append();
    // Rows that expect a date or a Null use the date field; the row that expects a text uses the
    // text field.
    const bool date = stored.typeId() == QMetaType::QDateTime;
    TField &f = q.FieldByName(date || !stored.isValid() ? QStringLiteral("Dt") : QStringLiteral("Txt"));
    // The field gets a value first. Otherwise a cleared field or an unchanged one could not be
    // told from one that was never set.
    if (!date && stored.isValid())
        f.SetAsString(QStringLiteral("before"));
    else
        f.SetAsDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    SetFieldFromDateDigits(f, text);
    // An invalid variant stands for Null, so this case has to be handled before the other two.
    if (!stored.isValid())
        QVERIFY(f.IsNull());
    else if (date)
        QCOMPARE(f.AsDateTime(), stored.toDateTime());
    else
        QCOMPARE(f.AsString(), stored.toString());
    // A text that is not all digits is kept as text.
    TField &txt = q.FieldByName(QStringLiteral("Txt"));
    SetFieldFromDateDigits(txt, QStringLiteral("1.2.24"));
    QCOMPARE(txt.AsString(), QStringLiteral("1.2.24"));
}

// No widgets are involved, so the core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_DatasetHelpers)
#include "tst_DatasetHelpers.moc"
