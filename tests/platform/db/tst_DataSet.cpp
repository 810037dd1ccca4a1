/*
 * Exercises TDataSet with its fields, filters and lookups in memory, then RowStore by itself and a
 * TDataSource bound to a dataset. Many cases declare the fields, open the dataset and load it with
 * fill, whose AcceptChanges makes the rows the baseline that old values and pending changes are
 * measured against. A slot ending in _data supplies rows, and QtTest runs the slot of the same
 * name once for each. Objects are built afresh in each run; what the cases share is the process's
 * time zone, set once at the start, and the blocks RowStore keeps from one store to the next.
 */
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/RowStore.h"
#include "platform/db/WallClock.h"

#include <QSignalSpy>
#include <QSqlField>
#include <QSqlRecord>
#include <QTest>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

// The client-side dataset without a server: declared fields, an empty cache
// at open, rows appended through the edit cycle.
class tst_DataSet : public QObject
{
    Q_OBJECT

private:
    // The dataset must be open and hold the fields of declare. It is left in browse state on the
    // row with Id 1, and several cases count on that row's Amount of 10.5.
    static void fill(TDataSet &ds)
    {
        // The values are picked to tell rules apart: Alpha and alphabet share a prefix but not its
        // case, the amounts include a negative and a zero, and two rows are active and two are
        // not.
        const struct { int id; const char *name; double amount; bool active; } rows[] = {
            {1, "Alpha", 10.5, true}, {2, "beta", -2.25, false}, {3, "Gamma", 0, true}, {4, "alphabet", 7, false}};
        for (const auto &r : rows) {
            ds.Append();
            ds.FieldByName("Id").SetAsInteger(r.id);
            ds.FieldByName("Name").SetAsString(QString::fromUtf8(r.name));
            ds.FieldByName("Amount").SetAsFloat(r.amount);
            ds.FieldByName("Active").SetAsBoolean(r.active);
            ds.Post();
        }
        // A posted row still counts as inserted. Without this call every case would start with
        // four pending insertions, and an edit would not show as usModified.
        ds.AcceptChanges();
        ds.First();
    }

    // AddField returns the new field, which lets the label or format be set in the same statement.
    // Id and Active get no label, so cases on messages see the plain field name there.
    static void declare(TDataSet &ds)
    {
        ds.AddField("Id", TFieldType::ftInteger);
        ds.AddField("Name", TFieldType::ftString, 20).DisplayLabel = QStringLiteral("שם");
        ds.AddField("Amount", TFieldType::ftFloat).DisplayFormat = QStringLiteral("#,##0.00");
        ds.AddField("Active", TFieldType::ftBoolean);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The users' zone, whatever the run sets: its daylight-saving gaps
        // are what the date-time cases are about.
        qputenv("TZ", "Asia/Jerusalem");
        // Changing the environment does not by itself reach the C library's zone data; tzset makes
        // it read TZ again.
        tzset();
    }

    // A rule writing one field from another runs with the handlers off; a
    // nested guard or an error inside must not leave them off, nor put them
    // back early.
    void changeHandlersOffGuard()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        // Fields accept values only while a row is being inserted or edited, so the writes below
        // need this open row.
        ds.Append();
        // Both handlers raise the same counter, so one number tells whether either of them ran.
        int changes = 0;
        ds.FieldByName("Name").OnChange = [&](TField &) { ++changes; };
        ds.FieldByName("Amount").OnChange = [&](TField &) { ++changes; };
        {
            // The null entry checks that a list may name a field that is not there.
            TChangeHandlersOff outer({&ds.FieldByName("Name"), &ds.FieldByName("Amount"), nullptr});
            {
                // Name is already off through the outer guard. When the inner guard ends it must
                // stay off, which the "quiet" write then shows.
                TChangeHandlersOff inner({&ds.FieldByName("Name")});
            }
            ds.FieldByName("Name").SetAsString("quiet");
            try {
                TChangeHandlersOff failing({&ds.FieldByName("Amount")});
                // The throw destroys the failing guard while the outer one still covers Amount, so
                // the write of 1 after the catch must be silent as well.
                throw NukError(QStringLiteral("write failed"));
            } catch (const NukError &) {
            }
            ds.FieldByName("Amount").SetAsFloat(1);
        }
        QCOMPARE(changes, 0);
        ds.FieldByName("Name").SetAsString("heard");
        ds.FieldByName("Amount").SetAsFloat(2);
        // One call for each write made after the outer guard ended: "heard" and 2.
        QCOMPARE(changes, 2);
        ds.Cancel();
    }

    void fieldsAreFoundWithoutCase()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        // The search ignores case, but the field reports its name as it was declared.
        QCOMPARE(ds.FieldByName("NAME").FieldName(), QStringLiteral("Name"));
        QCOMPARE(ds.FieldByName("name").DisplayName(), QStringLiteral("שם"));
        // FindField answers null for an unknown name where FieldByName throws, so callers of
        // FindField have to check the result.
        QVERIFY(!ds.FindField("nope"));
        QVERIFY_THROWS_EXCEPTION(NukError, ds.FieldByName("nope"));
    }

    // A dataset without declared fields takes them from each result; a name
    // found in one result must not lead to a field of the one before.
    void fieldsFollowEachResult()
    {
        // Builds the column layout of a query result without a database; the columns are all of
        // type int, as only their names and order matter here.
        const auto record = [](const QStringList &names) {
            QSqlRecord r;
            for (const QString &n : names)
                r.append(QSqlField(n, QMetaType(QMetaType::Int)));
            return r;
        };
        // The using declaration makes BeginLoad callable from the test, so a result's layout can
        // be fed in directly.
        struct TLoadedDataSet : TDataSet
        {
            using TDataSet::BeginLoad;
        } ds;
        ds.BeginLoad(record({"a", "b"}));
        QCOMPARE(ds.FieldByName("B").Index(), 1);
        QCOMPARE(ds.FieldByName("A").Index(), 0);
        ds.BeginLoad(record({"x", "a"}));
        // Column "a" was at index 0 in the first result and is at 1 in this one; an answer
        // remembered from the first would give 0.
        QCOMPARE(ds.FieldByName("A").Index(), 1);
        QCOMPARE(ds.FieldByName("A").FieldName(), QStringLiteral("a"));
        QVERIFY(!ds.FindField("B"));
        // The field found by name must be the very object at index 0, not an equal copy.
        QCOMPARE(ds.FindField("x"), &ds.Fields(0));
    }

    void editCycleAndEventOrder()
    {
        TDataSet ds;
        declare(ds);
        QStringList log;
        // The name is captured by value because the handler runs long after rec has returned,
        // while the log is captured by reference so that all handlers add to the same list.
        auto rec = [&](const char *name) { return [&log, name](TDataSet &) { log << QString::fromLatin1(name); }; };
        ds.BeforeInsert = rec("BeforeInsert");
        ds.AfterInsert = rec("AfterInsert");
        // Runs while the new row is being set up, between BeforeScroll and AfterInsert, so the
        // value it writes is in place before the caller sees the row.
        ds.OnNewRecord = [&](TDataSet &d) {
            log << "OnNewRecord";
            d.FieldByName("Name").SetAsString("new");
        };
        ds.BeforePost = rec("BeforePost");
        ds.AfterPost = rec("AfterPost");
        ds.BeforeEdit = rec("BeforeEdit");
        ds.AfterEdit = rec("AfterEdit");
        ds.BeforeCancel = rec("BeforeCancel");
        ds.AfterCancel = rec("AfterCancel");
        ds.BeforeScroll = rec("BeforeScroll");
        ds.AfterScroll = rec("AfterScroll");
        ds.Open();
        ds.Insert();
        QCOMPARE(ds.State(), TDataSetState::dsInsert);
        // The default written by OnNewRecord does not count as a change by the user.
        QVERIFY(!ds.Modified());
        ds.FieldByName("Id").SetAsInteger(7);
        ds.Post();
        QCOMPARE(log, QStringList({"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                                   "BeforePost", "AfterPost"}));
        QCOMPARE(ds.FieldByName("Name").AsString(), QStringLiteral("new"));
        // Post moves the row into the cache only; it stays marked as inserted until the changes
        // are accepted.
        QCOMPARE(ds.UpdateStatus(), TUpdateStatus::usInserted);

        log.clear();
        ds.Edit();
        ds.FieldByName("Name").SetAsString("changed");
        // The row was posted but not accepted, and the old value is still the one it had before
        // this edit.
        QCOMPARE(ds.FieldByName("Name").OldValue().toString(), QStringLiteral("new"));
        ds.Cancel();
        QCOMPARE(log, QStringList({"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
        QCOMPARE(ds.FieldByName("Name").AsString(), QStringLiteral("new"));
        // After Cancel the dataset is back in browse state, where writing to a field is refused.
        QVERIFY_THROWS_EXCEPTION(NukError, ds.FieldByName("Name").SetAsString("x"));

        // A new row dropped moves the cursor back to a row: the scroll
        // events run around it, as around the insert, and the row the cursor
        // lands on is current when AfterScroll runs.
        log.clear();
        ds.Append();
        // Drops what Append logged, so that the list compared below holds the events of Cancel
        // alone.
        log.clear();
        ds.AfterScroll = [&log](TDataSet &d) {
            // The two numbers are the Id of the current row and whether the dataset is editing, so
            // "AfterScroll 7 0" means the cursor is back on row 7 and the insert is over.
            log << QStringLiteral("AfterScroll %1 %2").arg(d.FieldByName("Id").AsInteger()).arg(d.IsEditing());
        };
        ds.Cancel();
        QCOMPARE(log, QStringList({"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll 7 0"}));
    }

    void requiredFieldKeepsTheEdit()
    {
        TDataSet ds;
        declare(ds);
        ds.FieldByName("Id").Required = true;
        ds.Open();
        ds.Append();
        ds.FieldByName("Name").SetAsString("no id");
        try {
            ds.Post();
            QFAIL("posted without a required value");
        } catch (const NukError &e) {
            QCOMPARE(e.message(), QStringLiteral("Field 'Id' must have a value"));
        }
        // A refused Post leaves the insert open with what was typed, so the missing value can be
        // added and the row posted again.
        QCOMPARE(ds.State(), TDataSetState::dsInsert);
        QCOMPARE(ds.FieldByName("Name").AsString(), QStringLiteral("no id"));
    }

    void scrollingPostsAnEdit()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        ds.Edit();
        ds.FieldByName("Amount").SetAsFloat(99);
        // Moving off an edited row posts it first instead of dropping the edit or refusing the
        // move.
        ds.Next();
        QCOMPARE(ds.State(), TDataSetState::dsBrowse);
        ds.First();
        QCOMPARE(ds.FieldByName("Amount").AsFloat(), 99.0);
        QCOMPARE(ds.UpdateStatus(), TUpdateStatus::usModified);
        // The old value reaches back to the accepted 10.5, even though 99 has already been posted.
        QCOMPARE(ds.FieldByName("Amount").OldValue().toDouble(), 10.5);
    }

    void navigationAndBookmarks()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        QCOMPARE(ds.RecordCount(), 4);
        QVERIFY(ds.Bof());
        ds.Last();
        // Last sets Eof while the cursor still stands on row 4, so the Next that follows has
        // nowhere to go and leaves RecNo at 4.
        QVERIFY(ds.Eof());
        QCOMPARE(ds.RecNo(), 4);
        ds.Next();
        QVERIFY(ds.Eof());
        QCOMPARE(ds.RecNo(), 4);
        ds.SetRecNo(2);
        // The bookmark names the row with Id 2, and GotoBookmark must come back to it after First
        // has moved the cursor away.
        const TBookmark b = ds.GetBookmark();
        ds.First();
        ds.GotoBookmark(b);
        QCOMPARE(ds.FieldByName("Id").AsInteger(), 2);
        ds.Delete();
        // Deleting the bookmarked row ends its bookmark. The cursor lands on the row that
        // followed, Id 3, and the count drops from 4 to 3.
        QVERIFY(!ds.BookmarkValid(b));
        QCOMPARE(ds.RecordCount(), 3);
        QCOMPARE(ds.FieldByName("Id").AsInteger(), 3);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("id"); // 0: not found
        QTest::newRow("exact text") << "Name" << QVariant("beta") << 0 << 2;
        QTest::newRow("case differs") << "Name" << QVariant("BETA") << 0 << 0;
        QTest::newRow("case-insensitive") << "name" << QVariant("BETA") << int(loCaseInsensitive) << 2;
        // The key "Alp" fits Alpha only, because without loCaseInsensitive the lower-case alphabet
        // does not begin with it.
        QTest::newRow("partial") << "Name" << QVariant("Alp") << int(loPartialKey) << 1;
        // Alpha is shorter than the key "alphab" and cannot begin with it, so the answer is row 4
        // even with case ignored.
        QTest::newRow("partial, any case") << "Name" << QVariant("alphab") << int(loPartialKey | loCaseInsensitive) << 4;
        QTest::newRow("number as text") << "Id" << QVariant("3") << 0 << 3;
        // The row with Id 2 is inactive too, but its amount is -2.25; both values together fit Id
        // 4 alone.
        QTest::newRow("two fields") << "Active;Amount" << QVariant(QVariantList{false, 7}) << 0 << 4;
        QTest::newRow("missing") << "Id" << QVariant(42) << 0 << 0;
    }
    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, values);
        QFETCH(int, options);
        QFETCH(int, id);
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        // Starting on row 3 checks two things: rows 1 and 2 are found although they lie before the
        // cursor, and a failed search leaves the cursor where it was.
        ds.SetRecNo(3);
        QCOMPARE(ds.Locate(fields, values, options), id != 0);
        QCOMPARE(ds.FieldByName("Id").AsInteger(), id != 0 ? id : 3);
    }

    // The first look-up after the rows change reads the key's cells; the
    // next ones use the index it then makes: both find the same row.
    void locateFirstAndAgain_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<int>("recNo"); // 0: not found
        QTest::newRow("whole number") << "Id" << QVariant(3) << 3;
        QTest::newRow("number as text") << "Id" << QVariant("5") << 5;
        QTest::newRow("not a number") << "Id" << QVariant("x") << 0;
        QTest::newRow("Null number") << "Id" << QVariant() << 6;
        QTest::newRow("first of two texts") << "Name" << QVariant("a") << 3;
        QTest::newRow("empty text") << "Name" << QVariant("") << 4;
        QTest::newRow("Null text") << "Name" << QVariant() << 2;
        QTest::newRow("number for a text") << "Name" << QVariant(7) << 7;
        QTest::newRow("text missing") << "Name" << QVariant("z") << 0;
    }
    void locateFirstAndAgain()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, key);
        QFETCH(int, recNo);
        TDataSet ds;
        declare(ds);
        ds.Open();
        // Each Id equals its row number except in row 6, where it is Null. The text "a" stands in
        // rows 3 and 5, and Null and empty text have a row each, so a search that mixes them up
        // stops at the wrong one.
        const QVariant rows[][2] = {{1, "b"}, {2, QVariant()}, {3, "a"}, {4, ""}, {5, "a"}, {QVariant(), "c"}, {7, "7"}};
        for (const auto &r : rows) {
            ds.Append();
            ds.FieldByName("Id").SetValue(r[0]);
            ds.FieldByName("Name").SetValue(r[1]);
            ds.Post();
        }
        ds.AcceptChanges();
        for (int round = 0; round < 2; ++round) {
            // Starting from row 7 makes a miss leave RecNo at 7. The key 7 is also found in that
            // row, so the result of Locate is what tells these two apart.
            ds.Last();
            QCOMPARE(ds.Locate(field, key), recNo != 0);
            QCOMPARE(ds.RecNo(), recNo != 0 ? recNo : ds.RecordCount());
        }
    }

    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("number") << "Id>2" << QList<int>{3, 4};
        QTest::newRow("text") << "Name='beta'" << QList<int>{2};
        // The star at the end makes this a prefix test, and case counts: alphabet is left out.
        QTest::newRow("prefix") << "Name='Al*'" << QList<int>{1};
        // A boolean field is compared with 1 for true. Rows 1 and 3 are active, and the amount of
        // 0 then rules out row 3.
        QTest::newRow("boolean and") << "Active=1 and Amount>0" << QList<int>{1};
        QTest::newRow("or, not, brackets") << "not (Id=1 or Id=2)" << QList<int>{3, 4};
        QTest::newRow("negative float") << "Amount<0" << QList<int>{2};
    }
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, ids);
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        ds.SetFilter(filter);
        ds.SetFiltered(true);
        QList<int> seen;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            seen << int(ds.FieldByName("Id").AsInteger());
            // RecordCount counts the rows the filter lets through, so the loop stops once the last
            // visible row has been read.
            if (ds.RecNo() == ds.RecordCount())
                break;
        }
        QCOMPARE(seen, ids);
        ds.SetFiltered(false);
        // The filter hid rows without removing them; all four are back when it is off.
        QCOMPARE(ds.RecordCount(), 4);
    }

    void recordFilterCallback()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        // The callback reads the row being judged through the dataset's own fields. Alpha and
        // alphabet pass, which makes the count 2.
        ds.OnFilterRecord = [](TDataSet &d) { return d.FieldByName("Name").AsString().startsWith('a', Qt::CaseInsensitive); };
        ds.SetFiltered(true);
        QCOMPARE(ds.RecordCount(), 2);
        // Text that cannot be parsed is refused when it is set, here while filtering is already
        // on.
        QVERIFY_THROWS_EXCEPTION(NukError, ds.SetFilter("Id = = 3"));
    }

    void calculatedAndLookupFields()
    {
        // Declared before ds, so it is destroyed after it: the lookup field in ds holds a pointer
        // to this list.
        TDataSet codes;
        codes.AddField("Code", TFieldType::ftInteger);
        codes.AddField("Title", TFieldType::ftString, 20);
        codes.Open();
        for (auto [c, t] : {std::pair{1, "one"}, std::pair{2, "two"}}) {
            codes.Append();
            codes.FieldByName("Code").SetAsInteger(c);
            codes.FieldByName("Title").SetAsString(t);
            codes.Post();
        }
        TDataSet ds;
        declare(ds);
        ds.AddField("Double", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
        TField &title = ds.AddField("Title", TFieldType::ftString, 20, TFieldKind::fkLookup);
        // These four settings chain the tables: the Id of the current row is looked up in Code,
        // and the Title beside it becomes the field's value. Id 1 therefore gives "one".
        title.LookupDataSet = &codes;
        title.KeyFields = "Id";
        title.LookupKeyFields = "Code";
        title.LookupResultField = "Title";
        int calls = 0;
        ds.OnCalcFields = [&](TDataSet &d) {
            ++calls;
            d.FieldByName("Double").SetAsFloat(d.FieldByName("Amount").AsFloat() * 2);
        };
        ds.Open();
        fill(ds);
        QCOMPARE(ds.FieldByName("Double").AsFloat(), 21.0);
        QCOMPARE(ds.FieldByName("Title").AsString(), QStringLiteral("one"));
        ds.Next();
        QCOMPARE(ds.FieldByName("Title").AsString(), QStringLiteral("two"));
        ds.Edit();
        ds.FieldByName("Amount").SetAsFloat(4);
        // The calculated value follows the unposted amount, 4 * 2 = 8, and after Cancel it returns
        // to the stored one, -2.25 * 2 = -4.5.
        QCOMPARE(ds.FieldByName("Double").AsFloat(), 8.0);
        ds.Cancel();
        QCOMPARE(ds.FieldByName("Double").AsFloat(), -4.5);
        // Only that the handler ran is checked; how often it runs is left open.
        QVERIFY(calls > 0);
    }

    // Lookup answers from an index of the keys kept while the list is in
    // browse state. Whatever changes the list (rows added, edited, deleted,
    // filtered, undone, reloaded), each answer must equal the row-by-row
    // scan, which a list in edit state still runs; the index is built before
    // every change so a stale one would show.
    void lookupFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("key");
        QTest::addColumn<QVariant>("title");
        // An invalid variant as the expected title means that the key must not be found.
        const QVariant none;
        QTest::newRow("as loaded, the first of two rows") << "" << 2 << QVariant("two");
        QTest::newRow("a missing key") << "" << 9 << none;
        QTest::newRow("appended") << "append" << 4 << QVariant("four");
        // The new row goes in ahead of "two", so it becomes the first of three rows with key 2 and
        // must be the one that answers.
        QTest::newRow("inserted before a duplicate") << "insert" << 2 << QVariant("new two");
        QTest::newRow("key edited: old key") << "edit key" << 1 << none;
        QTest::newRow("key edited: new key") << "edit key" << 5 << QVariant("one");
        QTest::newRow("result edited") << "edit title" << 3 << QVariant("THREE");
        QTest::newRow("deleted: the duplicate answers") << "delete" << 2 << QVariant("second two");
        QTest::newRow("filtered out") << "filter" << 2 << none;
        QTest::newRow("filter dropped") << "unfilter" << 2 << QVariant("two");
        // The key is changed to 5 and then undone, so 1 must be found again.
        QTest::newRow("changes undone") << "cancel changes" << 1 << QVariant("one");
        QTest::newRow("insert cancelled") << "cancel insert" << 4 << none;
        QTest::newRow("value stored by the database") << "store" << 1 << QVariant("stored");
        QTest::newRow("values read back after a write") << "read back" << 6 << QVariant("one");
        QTest::newRow("unposted edit is seen") << "unposted edit" << 7 << QVariant("one");
        QTest::newRow("closed and reopened empty") << "reopen" << 1 << none;
    }

    void lookupFollowsChanges()
    {
        QFETCH(QString, change);
        QFETCH(int, key);
        QFETCH(QVariant, title);
        TDataSet codes;
        codes.AddField("Code", TFieldType::ftInteger);
        codes.AddField("Title", TFieldType::ftString, 20);
        codes.Open();
        // Fills and posts a row that is already open; the caller has to call Append or Insert
        // first.
        const auto add = [&](int c, const char *t) {
            codes.FieldByName("Code").SetAsInteger(c);
            codes.FieldByName("Title").SetAsString(QString::fromUtf8(t));
            codes.Post();
        };
        // The last row repeats key 2, which shows whether the first of two equal keys is the one
        // that answers.
        for (auto [c, t] : {std::pair{1, "one"}, std::pair{2, "two"}, std::pair{3, "three"}, std::pair{2, "second two"}}) {
            codes.Append();
            add(c, t);
        }
        codes.AcceptChanges();
        const auto lookup = [&](int k) { return codes.Lookup("Code", k, "Title"); };
        for (int k = 0; k < 10; ++k)
            lookup(k);
        // Rows are counted from 0 here, so goTo(1) stands on "two".
        const auto goTo = [&](int row) {
            codes.First();
            codes.MoveBy(row);
        };
        if (change == "append") {
            codes.Append();
            add(4, "four");
        } else if (change == "insert") {
            goTo(1);
            // Insert places the new row before the current one, between "one" and "two".
            codes.Insert();
            add(2, "new two");
        } else if (change == "edit key" || change == "cancel changes") {
            goTo(0);
            codes.Edit();
            codes.FieldByName("Code").SetAsInteger(5);
            codes.Post();
            if (change == "cancel changes") {
                // Looking up in between rebuilds the index with key 5, so the undo has to drop
                // that index too, not just the one made at the start.
                lookup(5);
                codes.CancelChanges();
            }
        } else if (change == "edit title") {
            goTo(2);
            codes.Edit();
            codes.FieldByName("Title").SetAsString("THREE");
            codes.Post();
        } else if (change == "delete") {
            goTo(1);
            codes.Delete();
        } else if (change == "filter" || change == "unfilter") {
            codes.SetFilter("Code <> 2");
            codes.SetFiltered(true);
            if (change == "unfilter") {
                // In the same way this makes an index of the filtered rows, which must not outlive
                // the filter: key 2 is missing from it.
                lookup(2);
                codes.SetFiltered(false);
            }
        } else if (change == "cancel insert") {
            codes.Append();
            codes.FieldByName("Code").SetAsInteger(4);
            codes.Cancel();
        } else if (change == "store") {
            goTo(0);
            // The value goes into the row without Edit or Post, so the index has to follow a write
            // that skips the edit cycle.
            codes.StoreCurrentValue(codes.FieldByName("Title").Index(), "stored");
        } else if (change == "read back") {
            goTo(0);
            // Takes pairs of field index and value. The pair here changes the key itself from 1 to
            // 6.
            codes.StoreReadValues({{codes.FieldByName("Code").Index(), 6}});
        } else if (change == "unposted edit") {
            goTo(0);
            // The dataset is left editing on purpose, so the lookup below has to see the unposted
            // key 7.
            codes.Edit();
            codes.FieldByName("Code").SetAsInteger(7);
        } else if (change == "reopen") {
            codes.Close();
            // A closed list answers that nothing was found instead of throwing.
            QVERIFY(!lookup(1).isValid());
            codes.Open();
        }
        const QVariant found = lookup(key);
        // An invalid variant turns into empty text, so validity is compared by itself before the
        // texts are.
        QCOMPARE(found.isValid(), title.isValid());
        if (title.isValid())
            QCOMPARE(found.toString(), title.toString());
        // The Edit and Cancel pairs below would throw away the edit left open here.
        if (codes.IsEditing())
            return;
        // The scan row by row (a list in edit state is scanned) agrees on
        // every key.
        for (int k = 0; k < 10; ++k) {
            const QVariant indexed = lookup(k);
            // Edit followed by Cancel switches to the row-by-row scan and back without changing a
            // value.
            codes.Edit();
            const QVariant scanned = lookup(k);
            codes.Cancel();
            QCOMPARE(indexed, scanned);
        }
    }

    // A key is compared in its field's type, whatever type it comes in: a
    // text key finds a number, a number finds a text, and a key that is not
    // of the field's type finds nothing.
    void lookupKeyConversions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<bool>("found");
        const int i = int(TFieldType::ftInteger), s = int(TFieldType::ftString), f = int(TFieldType::ftFloat),
                  b = int(TFieldType::ftBoolean), d = int(TFieldType::ftDateTime);
        QTest::newRow("int by int") << i << QVariant(5) << QVariant(5) << true;
        QTest::newRow("int by long") << i << QVariant(5) << QVariant(qint64(5)) << true;
        // Blanks around a number are ignored for a numeric field, while in a text field the blank
        // in "12 " is part of the key.
        QTest::newRow("int by text") << i << QVariant(5) << QVariant(" 5 ") << true;
        QTest::newRow("int by float") << i << QVariant(5) << QVariant(5.0) << true;
        QTest::newRow("int by other int") << i << QVariant(5) << QVariant(6) << false;
        QTest::newRow("int by word") << i << QVariant(5) << QVariant("five") << false;
        // Null is a key like any other: it finds the row whose key is Null.
        QTest::newRow("Null by Null") << i << QVariant() << QVariant() << true;
        QTest::newRow("text by int") << s << QVariant("12") << QVariant(12) << true;
        QTest::newRow("text is case-sensitive") << s << QVariant("Ab") << QVariant("ab") << false;
        QTest::newRow("text with a space") << s << QVariant("12") << QVariant("12 ") << false;
        QTest::newRow("float by text") << f << QVariant(2.5) << QVariant("2.5") << true;
        QTest::newRow("float by int") << f << QVariant(2.0) << QVariant(2) << true;
        // The two zeros are equal as numbers but differ in their bits, so an index keyed on the
        // raw bits would miss this row.
        QTest::newRow("float zero by minus zero") << f << QVariant(0.0) << QVariant(-0.0) << true;
        // Floats are compared exactly, with no tolerance for nearly equal values.
        QTest::newRow("float near") << f << QVariant(2.5) << QVariant(2.5000001) << false;
        QTest::newRow("boolean by text") << b << QVariant(true) << QVariant("true") << true;
        QTest::newRow("boolean by int") << b << QVariant(false) << QVariant(0) << true;
        const QDateTime at(QDate(2025, 3, 28), QTime(10, 30));
        QTest::newRow("date-time by the same moment") << d << QVariant(at) << QVariant(at) << true;
        QTest::newRow("date-time a second later") << d << QVariant(at) << QVariant(at.addSecs(1)) << false;
    }

    void lookupKeyConversions()
    {
        QFETCH(int, type);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, key);
        QFETCH(bool, found);
        TDataSet codes;
        codes.AddField("Key", TFieldType(type), 20);
        codes.AddField("Other", TFieldType::ftInteger);
        codes.AddField("Title", TFieldType::ftString, 20);
        codes.Open();
        // Other and Title both hold the row number, so the answer "1" can come only from the
        // middle row.
        for (int row = 0; row < 3; ++row) {
            codes.Append();
            // The key row sits between two rows with another key and value.
            if (row == 1)
                codes.FieldByName("Key").SetValue(stored);
            else
                codes.FieldByName("Key").SetValue(stored.isValid() ? QVariant() : QVariant(1));
            codes.FieldByName("Other").SetAsInteger(row);
            codes.FieldByName("Title").SetAsString(QString::number(row));
            codes.Post();
        }
        QCOMPARE(codes.Lookup("Key", key, "Title"), found ? QVariant("1") : QVariant());
        QCOMPARE(codes.Lookup("Key;Other", QVariantList{key, 1}, "Title"), found ? QVariant("1") : QVariant());
        // The key belongs to row 1 and Other = 2 to row 2. No single row has both, so nothing may
        // be found even when the key alone would be.
        QVERIFY(!codes.Lookup("Key;Other", QVariantList{key, 2}, "Title").isValid());
        QCOMPARE(codes.Locate("Key", key), found);
        // The scan row by row says the same.
        codes.Edit();
        // The dataset is editing here, so this answer comes from the scan.
        QCOMPARE(codes.Lookup("Key", key, "Title"), found ? QVariant("1") : QVariant());
        codes.Cancel();
        // Two key fields with a single value is an error of the caller and throws, rather than
        // counting as not found.
        QVERIFY_THROWS_EXCEPTION(NukError, codes.Lookup("Key;Other", QVariantList{key}, "Title"));
    }

    void displayText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousands, two decimals") << "#,##0.00" << 1234567.891 << "1,234,567.89";
        QTest::newRow("negative") << "#,##0.00" << -1234.5 << "-1,234.50";
        // A "#" after the point writes a digit only where one is needed: 2.5 stays "2.5", and 3
        // loses the point as well.
        QTest::newRow("optional decimals") << "0.##" << 2.5 << "2.5";
        QTest::newRow("optional decimals, whole") << "0.##" << 3.0 << "3";
        QTest::newRow("no format") << "" << 0.1 << "0.1";
        // Placeholders "#" alone write nothing for a value that rounds to 0.
        QTest::newRow("no decimals, zero") << "#,###" << 0.0 << "";
        // The value rounds to 0, so the sign disappears along with the digits and no lone minus is
        // left.
        QTest::newRow("no decimals, rounds to zero") << "#,###" << -0.4 << "";
        // Rounding comes before grouping: 1234.6 becomes 1235 and then "1,235".
        QTest::newRow("no decimals, rounded") << "#,###" << 1234.6 << "1,235";
        QTest::newRow("two decimals, zero") << "#,##0.00" << 0.0 << "0.00";
    }
    void displayText()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, text);
        TDataSet ds;
        ds.AddField("Amount", TFieldType::ftFloat).DisplayFormat = format;
        ds.Open();
        ds.Append();
        ds.FieldByName("Amount").SetAsFloat(value);
        QCOMPARE(ds.FieldByName("Amount").DisplayText(), text);
        // Numeric fields are aligned to the right without being told to.
        QVERIFY(ds.FieldByName("Amount").Alignment & Qt::AlignRight);
    }

    void dateFormatAndHandler()
    {
        TDataSet ds;
        TField &d = ds.AddField("Tar", TFieldType::ftDateTime);
        // In these formats "mm" is the month and "nn" the minutes, so 08:05 on 15 March gives
        // "15/03/2024 08:05".
        d.DisplayFormat = "dd/mm/yyyy hh:nn";
        ds.Open();
        ds.Append();
        d.SetAsDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 5)));
        QCOMPARE(d.DisplayText(), QStringLiteral("15/03/2024 08:05"));
        // Once a handler is set, its text replaces the one made from DisplayFormat.
        d.OnGetText = [](TField &f, QString &text, bool) { text = f.IsNull() ? QString() : QStringLiteral("M"); };
        QCOMPARE(d.DisplayText(), QStringLiteral("M"));
    }

    // Readings that do not exist in Israel's local time: the spring gap
    // (2024-03-29 02:00-03:00) and the midnight the clocks skipped in 1990.
    void dateTimesInDaylightSavingGaps_data()
    {
        QTest::addColumn<QVariant>("assigned");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");
        const QDate gapDay(2024, 3, 29);
        const QDate midnightGap(1990, 3, 25);
        QTest::newRow("typed date and time") << QVariant("29/03/2024 02:30") << gapDay << QTime(2, 30)
                                             << "29/03/2024 02:30:00";
        // The quarter of a second is kept in the value but does not appear in the shown text.
        QTest::newRow("typed ISO") << QVariant("2024-03-29 02:30:15.250") << gapDay << QTime(2, 30, 15, 250)
                                   << "29/03/2024 02:30:15";
        // A date typed without a time means midnight, and at midnight the shown text is the date
        // alone.
        QTest::newRow("typed date at a skipped midnight") << QVariant("25/03/1990") << midnightGap << QTime(0, 0)
                                                         << "25/03/1990";
        QTest::newRow("a date") << QVariant(midnightGap) << midnightGap << QTime(0, 0) << "25/03/1990";
        // What a caller builds in local time: invalid there, the reading kept.
        QTest::newRow("local date-time in the gap") << QVariant(QDateTime(gapDay, QTime(2, 30))) << gapDay
                                                    << QTime(2, 30) << "29/03/2024 02:30:00";
        QTest::newRow("wall-clock value") << QVariant(WallClock(midnightGap)) << midnightGap << QTime(0, 0)
                                          << "25/03/1990";
    }
    void dateTimesInDaylightSavingGaps()
    {
        QFETCH(QVariant, assigned);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        // If the zone had not taken effect, these readings would be ordinary times and the case
        // would prove nothing.
        QVERIFY(!QDateTime(date, time).isValid()); // the zone really skips it
        TDataSet ds;
        TField &tar = ds.AddField("Tar", TFieldType::ftDateTime);
        ds.AddField("Id", TFieldType::ftInteger);
        ds.Open();
        ds.Append();
        tar.SetValue(assigned);
        ds.FieldByName("Id").SetAsInteger(1);
        ds.Post();
        QVERIFY(!tar.IsNull());
        QCOMPARE(tar.AsDateTime().date(), date);
        QCOMPARE(tar.AsDateTime().time(), time);
        QCOMPARE(tar.DisplayText(), shown);
        QCOMPARE(tar.OldValue().toDateTime(), tar.AsDateTime());
        // Found again by its own value and by a filter on its date.
        const QDateTime value = tar.AsDateTime();
        // The second row leaves Tar Null. It must not be found by the value, nor let through by
        // the date filter below, which is why the count there is 1.
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(2);
        ds.Post();
        QVERIFY(ds.Locate("Tar", value));
        QCOMPARE(ds.FieldByName("Id").AsInteger(), 1);
        // The date stands for its midnight, so ">=" has to include a value that lies exactly on
        // the skipped midnight.
        ds.SetFilter("Tar >= '" + date.toString(Qt::ISODate) + "'");
        ds.SetFiltered(true);
        QCOMPARE(ds.RecordCount(), 1);
        // SetAsDateTime keeps the reading the same way.
        ds.SetFiltered(false);
        ds.First();
        ds.Edit();
        // The local date-time passed in is invalid because of the gap, yet the field must end up
        // with the same wall-clock reading.
        tar.SetAsDateTime(QDateTime(date, time));
        QCOMPARE(tar.AsDateTime(), WallClock(date, time));
    }

    // Floats take numbers only: no NaN or infinity (a later post of the row
    // could never match it), and a comma only between groups of three digits.
    void floatAssignment_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("stored");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("grouped") << QVariant("1,234.5") << true << 1234.5;
        QTest::newRow("two groups") << QVariant("-1,234,567") << true << -1234567.0;
        QTest::newRow("plain") << QVariant("1.5") << true << 1.5;
        // Refused outright, since reading the comma as a group mark would turn 1,5 into 15.
        QTest::newRow("decimal comma") << QVariant("1,5") << false << 0.0;
        QTest::newRow("short group") << QVariant("12,34") << false << 0.0;
        QTest::newRow("long group") << QVariant("1,2345") << false << 0.0;
        // A comma after the decimal point is no group mark, even though the digits before the
        // point look fine.
        QTest::newRow("comma in fraction") << QVariant("1.234,5") << false << 0.0;
        QTest::newRow("NaN text") << QVariant("nan") << false << 0.0;
        QTest::newRow("infinity text") << QVariant("-inf") << false << 0.0;
        // From here on the values are doubles, not text, and reach the field without any parsing.
        QTest::newRow("NaN") << QVariant(std::nan("")) << false << 0.0;
        QTest::newRow("infinity") << QVariant(inf) << false << 0.0;
        QTest::newRow("minus infinity") << QVariant(-inf) << false << 0.0;
    }
    void floatAssignment()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(double, stored);
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        ds.Edit();
        TField &amount = ds.FieldByName("Amount");
        if (accepted) {
            // The row is left in edit state; the dataset goes away at the end of the slot.
            amount.SetValue(value);
            QCOMPARE(amount.AsFloat(), stored);
            return;
        }
        try {
            amount.SetValue(value);
            QFAIL("the value was accepted");
        } catch (const NukError &e) {
            // The wording is checked only for values that arrive as doubles; for refused text it
            // is enough that a NukError is thrown.
            if (value.typeId() == QMetaType::Double) {
                // Both languages, the field named in each.
                QVERIFY2(e.message().startsWith("nuk_Amount: ") && e.message().contains("_Amount: "),
                         qPrintable(e.message()));
                QVERIFY(e.message().contains("is not a number"));
                QVERIFY(e.message().contains("אינו מספר"));
            }
        }
        QCOMPARE(amount.AsFloat(), 10.5); // unchanged
        // Integer fields refuse NaN too, as it has no whole-number value to convert to.
        QVERIFY_THROWS_EXCEPTION(NukError, ds.FieldByName("Id").SetValue(std::nan("")));
    }

    // A typed number keeps the bound imported numbers keep: finite, at most
    // 15 digits before the point; refused naming the field in both
    // languages, before a field's own text handler sees it, the value left
    // as it was.
    void typedNumbersKeepTheBound_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The largest whole number of 15 digits is still accepted; 1000000000000000, one more, has
        // 16 and is refused.
        QTest::newRow("15 digits") << "Amount" << false << "999999999999999" << true;
        // The group commas and the fraction are not counted, which leaves exactly 15 digits before
        // the point.
        QTest::newRow("grouped, fraction") << "Amount" << false << "-999,999,999,999,999.5" << true;
        QTest::newRow("1e20") << "Amount" << false << "1e20" << false;
        QTest::newRow("16 digits") << "Amount" << false << "1000000000000000" << false;
        QTest::newRow("20 digits, negative") << "Amount" << false << "-12345678901234567890" << false;
        // The check applies to the number as typed, so the handler's division by 100 must not come
        // into play.
        QTest::newRow("1e20 through a handler") << "Amount" << true << "1e20" << false;
        QTest::newRow("integer, 16 digits") << "Id" << false << "1234567890123456" << false;
        QTest::newRow("integer, 1e20") << "Id" << false << "1e20" << false;
        // This is far beyond the 32-bit range, yet it is accepted for an integer field.
        QTest::newRow("integer, 15 digits") << "Id" << false << "123456789012345" << true;
    }
    void typedNumbersKeepTheBound()
    {
        QFETCH(QString, field);
        QFETCH(bool, handler);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        ds.Edit();
        TField &f = ds.FieldByName(field);
        // Amount gets a Hebrew label and Id none, which covers both names a message can carry: the
        // label, or the field name when there is no label.
        f.DisplayLabel = field == QLatin1String("Amount") ? QStringLiteral("כמות") : QString();
        bool handled = false;
        if (handler)
            f.OnSetText = [&handled](TField &s, const QString &t) {
                // Set only if the handler is reached, which must not happen for a refused number.
                handled = true;
                s.SetAsFloat(t.toDouble() / 100);
            };
        const QVariant before = f.Value();
        if (accepted) {
            f.SetText(text);
            QVERIFY(f.Value() != before);
            return;
        }
        try {
            f.SetText(text);
            QFAIL("the number was accepted");
        } catch (const NukError &e) {
            // The message uses the display name and repeats the text as typed, for example
            // "nuk_Id: 1e20 is too large".
            const QString name = f.DisplayName();
            QVERIFY2(e.message().startsWith(QStringLiteral("nuk_%1: %2 is too large").arg(name, text))
                         && e.message().contains(QStringLiteral("_%1: %2 גדול מדי").arg(name, text)),
                     qPrintable(e.message()));
        }
        QVERIFY(!handled);
        QCOMPARE(f.Value(), before);
    }

    // Pending rows are written in the order they were first changed: a
    // deleted row before a new one that reuses its key.
    void pendingRowsInTheOrderOfChange()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        ds.Locate("Id", 4);
        ds.Delete();
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(4);
        ds.Post();
        ds.First();
        ds.Edit();
        ds.FieldByName("Name").SetAsString("edited last");
        ds.Post();
        ds.Locate("Id", 2);
        ds.Delete();
        // This group shows only the changed rows, and among them the deleted ones that are
        // otherwise hidden.
        ds.SetFilterGroup(TFilterGroup::fgPendingRecords);
        QList<TUpdateStatus> order;
        for (ds.First(); !ds.Eof(); ds.Next())
            order << ds.UpdateStatus();
        // These are the rows with Id 4 deleted, the new 4, 1 edited and 2 deleted. In row order
        // the edit of row 1 would have come first.
        QCOMPARE(order, (QList<TUpdateStatus>{TUpdateStatus::usDeleted, TUpdateStatus::usInserted,
                                              TUpdateStatus::usModified, TUpdateStatus::usDeleted}));
        ds.SetFilterGroup(TFilterGroup::fgNone);
    }

    void pendingChangesAndCancel()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        QVERIFY(!ds.HasPendingChanges());
        ds.Edit();
        ds.FieldByName("Name").SetAsString("edited");
        ds.Post();
        ds.Last();
        ds.Delete();
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(9);
        ds.Post();
        QVERIFY(ds.HasPendingChanges());
        ds.SetFilterGroup(TFilterGroup::fgPendingRecords);
        QList<TUpdateStatus> statuses;
        // RecNo counts from 1, and while the group is on RecordCount covers the pending rows only.
        for (int r = 1; r <= ds.RecordCount(); ++r) {
            ds.SetRecNo(r);
            statuses << ds.UpdateStatus();
        }
        // In the order of the changes.
        QCOMPARE(statuses, (QList<TUpdateStatus>{TUpdateStatus::usModified, TUpdateStatus::usDeleted,
                                                 TUpdateStatus::usInserted}));
        // Back to the normal view first, so that the counts below are of the dataset's own rows.
        ds.SetFilterGroup(TFilterGroup::fgNone);
        ds.CancelChanges();
        QVERIFY(!ds.HasPendingChanges());
        // Three changes are undone: row 1 has its old name, the deleted row 4 is back and the new
        // row 9 is gone, which makes four again.
        QCOMPARE(ds.RecordCount(), 4);
        QVERIFY(ds.Locate("Id", 1));
        QCOMPARE(ds.FieldByName("Name").AsString(), QStringLiteral("Alpha"));
        QVERIFY(!ds.Locate("Id", 9));
    }

    void disabledControlsHoldNotices()
    {
        TDataSet ds;
        declare(ds);
        ds.Open();
        fill(ds);
        // The spies are attached after fill, so the notices of loading are not counted.
        QSignalSpy scrolled(&ds, &TDataSet::scrolled);
        QSignalSpy changed(&ds, &TDataSet::dataSetChanged);
        ds.DisableControls();
        // The calls nest: two to disable need two to enable before notices go out again.
        ds.DisableControls();
        ds.Next();
        ds.Next();
        ds.EnableControls();
        // The first EnableControls leaves one level in force, so both moves are still held back.
        QCOMPARE(scrolled.count(), 0);
        QCOMPARE(changed.count(), 0);
        ds.EnableControls();
        // The two held moves come out as a single dataSetChanged; from then on each move raises
        // scrolled again.
        QCOMPARE(changed.count(), 1);
        ds.Next();
        QCOMPARE(scrolled.count(), 1);
    }

    // The blocks of a cleared store serve the next store, whose cells hold
    // only what it was given; however many stores are cleared, no more than
    // the limit is kept.
    void clearedStoresLendTheirBlocks()
    {
        const std::vector<TFieldType> types{TFieldType::ftInteger, TFieldType::ftString, TFieldType::ftFloat};
        const QString longText(100, QLatin1Char('x'));
        // Returns the store through a pointer, so the caller decides when it is destroyed and its
        // blocks are given back.
        auto filled = [&](int rows) {
            auto store = std::make_unique<RowStore>();
            store->reset(types);
            for (int i = 0; i < rows; ++i) {
                const int slot = store->appendRow();
                store->set(slot, 0, i);
                store->set(slot, 1, QString(longText + QString::number(i)));
                store->set(slot, 2, i * 0.5);
            }
            return store;
        };
        // The store is destroyed at once, which leaves its blocks, full of old values, for the
        // next one to use.
        filled(40000).reset();
        const size_t kept = RowStore::keptBytes();
        QVERIFY(kept > 0);

        RowStore next;
        next.reset(types);
        for (int i = 0; i < 40000; ++i) {
            const int slot = next.appendRow();
            // Every third row is left unset, and column 2 is not written at all, so any value read
            // from those cells would be one left over from the store before.
            if (i % 3 != 0) {
                next.set(slot, 0, -i);
                next.set(slot, 1, QStringLiteral("שורה %1").arg(i));
            }
        }
        // The kept amount has gone down, which shows that the new store took blocks from it
        // instead of allocating all its own.
        QVERIFY(RowStore::keptBytes() < kept);
        for (int i = 0; i < 40000; ++i) {
            const bool empty = i % 3 == 0;
            // Slots are handed out in order from 0, so the slot number can stand for the row
            // number.
            if (next.get(i, 0) != (empty ? QVariant() : QVariant(qint64(-i)))
                || next.get(i, 1) != (empty ? QVariant() : QVariant(QStringLiteral("שורה %1").arg(i)))
                || next.get(i, 2).isValid())
                QFAIL(qPrintable(QStringLiteral("row %1 holds %2").arg(i).arg(next.get(i, 1).toString())));
        }

        std::vector<std::unique_ptr<RowStore>> many;
        // All twelve stores are alive together, so none can reuse the blocks of another, and
        // clearing the vector gives everything back at once.
        for (int k = 0; k < 12; ++k)
            many.push_back(filled(40000));
        many.clear();
        QVERIFY(RowStore::keptBytes() <= RowStore::keptBytesLimit());
        // The lower bound shows that blocks really are kept up to near the limit, not all released
        // once it is reached.
        QVERIFY(RowStore::keptBytes() > RowStore::keptBytesLimit() / 2);
    }

    // Rows are appended many slots at a time: each new row, on either side
    // of a growth step, starts Null in every kind of column and keeps what
    // it is given; the slots grown ahead are no rows.
    void appendedRowsStartNull_data()
    {
        QTest::addColumn<int>("rows");
        // The counts 16 and 17, and 8192 and 8193, test a size and the one just above it; 1 and
        // 20000 cover a single row and a long run.
        for (int rows : {1, 16, 17, 8192, 8193, 20000})
            QTest::newRow(qPrintable(QString::number(rows))) << rows;
    }
    void appendedRowsStartNull()
    {
        QFETCH(int, rows);
        const std::vector<TFieldType> types{TFieldType::ftInteger, TFieldType::ftBoolean, TFieldType::ftFloat,
                                            TFieldType::ftString, TFieldType::ftDateTime, TFieldType::ftBlob};
        // This reading falls in the spring gap of the test's time zone, so the store must keep it
        // as a wall-clock value; adding days gives each row its own date.
        const QDateTime when = WallClock(QDate(2026, 3, 27), QTime(2, 30));
        // The boolean is true in each row because false could be taken for an empty cell; the
        // other values change with the row, so a cell from the wrong row shows.
        auto values = [&](int i) {
            return std::vector<QVariant>{QVariant(qint64(i)), QVariant(true), QVariant(i + 0.5),
                                         QVariant(QStringLiteral("שורה %1").arg(i)), QVariant(when.addDays(i)),
                                         QVariant(QByteArray::number(i))};
        };
        // A store that left its blocks full of values.
        {
            // The inner scope ends before the next store is made, so the blocks are free for it to
            // take.
            RowStore used;
            used.reset(types);
            for (int i = 0; i < rows; ++i) {
                const int slot = used.appendRow();
                for (int c = 0; c < int(types.size()); ++c)
                    used.set(slot, c, values(i)[size_t(c)]);
            }
        }
        RowStore store;
        store.reset(types);
        for (int i = 0; i < rows; ++i) {
            QCOMPARE(store.appendRow(), i);
            // Odd rows are filled and even ones left alone, so values and Nulls alternate right
            // across every growth step.
            if (i % 2 == 1) {
                for (int c = 0; c < int(types.size()); ++c)
                    store.set(i, c, values(i)[size_t(c)]);
            }
        }
        QCOMPARE(store.rowCount(), rows);
        for (int i = 0; i < rows; ++i) {
            for (int c = 0; c < int(types.size()); ++c) {
                const QVariant expected = i % 2 == 1 ? values(i)[size_t(c)] : QVariant();
                // The value and the Null flag are read separately, since either could be wrong
                // while the other is right.
                if (store.get(i, c) != expected || store.isNull(i, c) != (i % 2 == 0))
                    QFAIL(qPrintable(QStringLiteral("row %1, column %2 holds %3").arg(i).arg(c).arg(store.get(i, c).toString())));
            }
        }
    }

    // A cell copied from another holds its value in every kind of column,
    // Null included; a copied text keeps its characters when the cell it
    // came from, or the first block of its column, is written again; and a
    // text read in place equals the value stored.
    void copiedCellsKeepTheirValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("other");
        const auto row = [](const char *name, TFieldType type, const QVariant &value, const QVariant &other) {
            QTest::newRow(name) << int(type) << value << other;
        };
        row("integer", TFieldType::ftInteger, qint64(7), qint64(8));
        row("boolean", TFieldType::ftBoolean, true, false);
        row("float", TFieldType::ftFloat, 2.5, -1.0);
        row("text", TFieldType::ftString, QStringLiteral("חומר 12"), QStringLiteral("other, longer text"));
        // This text is empty but not Null, and the copy has to keep that difference.
        row("empty text", TFieldType::ftString, QString(""), QStringLiteral("x"));
        row("date-time", TFieldType::ftDateTime, WallClock(QDate(2025, 3, 28), QTime(2, 15)),
            WallClock(QDate(2024, 1, 1)));
        row("bytes", TFieldType::ftBlob, QByteArray("\x01\x02"), QByteArray("z"));
        row("Null", TFieldType::ftString, QVariant(), QStringLiteral("x"));
    }
    void copiedCellsKeepTheirValues()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QVariant, other);
        RowStore store;
        store.reset({TFieldType(type)});
        // Slot 0 is the source, slot 1 a target that is still Null, and slot 2 a target that
        // already holds another value.
        for (int i = 0; i < 3; ++i)
            store.appendRow();
        store.set(0, 0, value);
        store.set(2, 0, other);
        store.copy(0, 1, 0);
        store.copy(0, 2, 0);
        // Taken before the source is written again, so the copies are compared with what the store
        // gave back for the original.
        const QVariant stored = store.get(0, 0);
        // Written again: the source, then enough texts to grow the column's first block.
        store.set(0, 0, other);
        for (int i = 0; i < 2000; ++i)
            store.set(0, 0, QStringLiteral("text number %1").arg(i));
        // Leaves a known value in the source for the check of the text at the end.
        store.set(0, 0, other);
        for (int slot : {1, 2}) {
            QCOMPARE(store.get(slot, 0), stored);
            QCOMPARE(store.isNull(slot, 0), !value.isValid());
        }
        // Reading a text in place applies only to text columns, so the other kinds skip this.
        if (store.kind(0) == RowStore::Kind::Text) {
            // For the Null row both sides are empty: a Null cell reads in place as empty text.
            QCOMPARE(store.text(1, 0).toString(), value.toString());
            QCOMPARE(store.text(0, 0).toString(), other.toString());
        }
    }

    void dataSourceFollowsItsDataSet()
    {
        TDataSet ds;
        declare(ds);
        // The dataset is declared first and so outlives the source that points to it.
        TDataSource src(nullptr, &ds);
        QSignalSpy data(&src, &TDataSource::dataChanged);
        ds.Open();
        fill(ds);
        // Drops the notices raised by opening and filling, so the count below belongs to the one
        // Next.
        data.clear();
        ds.Next();
        QCOMPARE(data.count(), 1);
        src.SetEnabled(false);
        ds.Next();
        // The dataset still moves, but a disabled source passes nothing on, and the count stays at
        // 1.
        QCOMPARE(data.count(), 1);
    }
};

// Starts the tests with a core application only, so no display is needed. The generated file has
// to be included after it because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_DataSet)
#include "tst_DataSet.moc"
