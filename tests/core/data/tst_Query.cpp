/*
 * Sets up query and table datasets, opens them on a PostgreSQL schema and compares the SQL text,
 * rows, states and error messages with written-out expectations. One TestDatabase serves the whole
 * run, and its tables tq_pr (projects) and tq_tpr (their parts) are shared by the tests, so a test
 * that changes those rows puts them back at its end. Messages meant for the user are gathered in a
 * list instead of being shown, and that list and the interface language are reset before each
 * test. Tests with a _data companion run once per row of it, and several run their body twice,
 * without and with a calculation handler, expecting the same answer both times.
 */
#include "core/data/AppNuk.h"
#include "core/data/Database.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/WallClock.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// Query and table datasets against the test server: the SQL lines each
// property builds, opening, parameters, master-detail, keeping the position
// over a reopen, read-only modes.
class tst_Query : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase and released in cleanupTestCase. Tests use it to change or read the
    // tables directly, beside the dataset under test.
    std::unique_ptr<TestDatabase> m_db;
    // Texts passed to the message shower, in order. Tests with two halves clear it between them so
    // that the second half counts from nothing.
    QStringList m_messages;

    // The row counts and titles here are written into the expectations below: project 1 has three
    // parts, project 2 one, and project 3 none, which gives the empty detail. A row added here
    // changes the expected counts of many tests.
    void fixture()
    {
        // active is a smallint so that one test can declare it as a boolean field and another read
        // it as the integer 1 or 0.
        m_db->exec("CREATE TABLE nuk.tq_pr (pr integer PRIMARY KEY, name varchar(30), active smallint)");
        // The primary key makes pr and tpr NOT NULL, while title, amount and tar may be Null. The
        // NULLS FIRST tests depend on this difference.
        m_db->exec("CREATE TABLE nuk.tq_tpr (pr integer, tpr integer, title varchar(30), amount double precision, "
                   "tar timestamp(3), PRIMARY KEY (pr, tpr))");
        m_db->exec("INSERT INTO nuk.tq_pr VALUES (1, 'Tower', 1), (2, 'Mall', 0), (3, 'Empty', 1)");
        // By key the titles read Concrete, Steel, Glass, Roads; by title they read Concrete,
        // Glass, Roads, Steel. As the two orders differ, a test can tell which one was used.
        m_db->exec("INSERT INTO nuk.tq_tpr VALUES (1, 1, 'Concrete', 10.5, '2024-01-15'), "
                   "(1, 2, 'Steel', 20, NULL), (1, 3, 'Glass', 30, NULL), (2, 1, 'Roads', 5, NULL)");
    }

    // Returns a closed table bound to the test database. The owner deletes it; tests that pass the
    // test object itself delete it by hand, since that object lives until the end of the run.
    // Whether the table can write is left to the caller, through SetManualUpdateObj.
    TNukTable *table(QObject *owner, const QString &name, const QString &tableName)
    {
        auto *t = new TNukTable(owner);
        t->SetName(name);
        t->DatabaseName = QStringLiteral("DB");
        t->SetTableName(tableName);
        return t;
    }

    // The parts table with its columns declared, in key order.
    TNukTable *partsTable(QObject *owner, const QString &name)
    {
        TNukTable *t = table(owner, name, "tq_tpr");
        // Key order fixes the row positions the tests rely on: Concrete first, Steel second, Roads
        // after the three parts of project 1.
        t->SetIndexFieldNames("Pr;Tpr");
        // The declared names differ in case from the server's lower-case columns and are still
        // matched to them at open.
        t->AddField("Pr", TFieldType::ftInteger);
        t->AddField("Tpr", TFieldType::ftInteger);
        t->AddField("Title", TFieldType::ftString, 30);
        t->AddField("Amount", TFieldType::ftFloat);
        t->AddField("Tar", TFieldType::ftDateTime);
        return t;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->descriptor();
        fixture();
        // The handler captures this test object and stays installed for the run, so a refused edit
        // leaves its text in m_messages.
        SetQueryMessageShower([this](const QString &text) { m_messages << text; });
    }
    void cleanupTestCase() { m_db.reset(); }
    void init()
    {
        m_messages.clear();
        // A global that some tests turn off. Setting it here, before each test and data row, keeps
        // a test that stops halfway from leaving the next one in English.
        HebrewInterface = true;
    }

    void sqlLines_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("orderPrefix");
        QTest::addColumn<QString>("excFields");
        QTest::addColumn<QString>("excTables");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("wherePrefix");
        // The first three lines of the statement: select, where and order by. A part that is not
        // wanted is an empty line and not a missing one, so the order by stays at index 2.
        QTest::addColumn<QStringList>("lines");
        const QString t = QStringLiteral("tq_tpr");
        QTest::newRow("table only") << "" << "" << "" << "" << "" << false << "" << "" << ""
                                    << QStringList{"SELECT * FROM tq_tpr", "", ""};
        QTest::newRow("select line") << "pr, title" << "" << "" << "" << "" << false << "" << "" << ""
                                     << QStringList{"SELECT pr, title FROM tq_tpr", "", ""};
        // An empty order prefix stands for the table's own name. Nulls are placed explicitly
        // because PostgreSQL by default puts them last in an ascending order.
        QTest::newRow("order by, table prefix")
            << "" << "Pr;Tpr" << "" << "" << "" << false << "" << "" << ""
            << QStringList{"SELECT * FROM tq_tpr", "", "ORDER BY tq_tpr.Pr NULLS FIRST,tq_tpr.Tpr NULLS FIRST"};
        // Descending turns the place of the Nulls round as well: FIRST becomes LAST, so the result
        // is the exact reverse of the ascending order.
        QTest::newRow("order by, descending")
            << "" << "Tpr" << "" << "" << "" << true << "" << "" << ""
            << QStringList{"SELECT * FROM tq_tpr", "", "ORDER BY tq_tpr.Tpr DESC NULLS LAST"};
        QTest::newRow("order by, own prefix")
            << "" << "Pr" << "a" << "" << "" << false << "" << "" << ""
            << QStringList{"SELECT * FROM tq_tpr", "", "ORDER BY a.Pr NULLS FIRST"};
        // The prefix "-1" means no prefix at all, as opposed to the empty one, which means the
        // table's name.
        QTest::newRow("order by, no prefix")
            << "" << "Pr" << "-1" << "" << "" << false << "" << "" << ""
            << QStringList{"SELECT * FROM tq_tpr", "", "ORDER BY Pr NULLS FIRST"};
        // Excepted fields, separated by commas, are paired by position with prefixes separated by
        // semicolons. "Title,Tpr" with "b;" gives Title the prefix b and Tpr the empty second
        // entry, which here means none; Pr is not listed and keeps the table's name.
        QTest::newRow("order by, excepted fields")
            << "" << "Pr;Title;Tpr" << "" << "Title,Tpr" << "b;" << false << "" << "" << ""
            << QStringList{"SELECT * FROM tq_tpr", "",
                           "ORDER BY tq_tpr.Pr NULLS FIRST,b.Title NULLS FIRST,Tpr NULLS FIRST"};
        // A master field becomes a comparison with a parameter of its own name, and the filter
        // follows after AND exactly as it was written, without a prefix.
        QTest::newRow("master fields and filter")
            << "" << "Pr;Tpr" << "" << "" << "" << false << "Pr" << "amount>1" << ""
            << QStringList{"SELECT * FROM tq_tpr", "WHERE tq_tpr.Pr= :Pr AND amount>1",
                           "ORDER BY tq_tpr.Pr NULLS FIRST,tq_tpr.Tpr NULLS FIRST"};
        // The where and order by prefixes are independent: "-1" strips the names in the WHERE line
        // while the ORDER BY line keeps tq_tpr.
        QTest::newRow("two master fields, no prefix")
            << "" << "Pr;Tpr" << "" << "" << "" << false << "Pr;Tpr" << "" << "-1"
            << QStringList{"SELECT * FROM tq_tpr", "WHERE Pr= :Pr AND Tpr= :Tpr",
                           "ORDER BY tq_tpr.Pr NULLS FIRST,tq_tpr.Tpr NULLS FIRST"};
        // The where prefix goes on master fields and not into the filter text. With no master
        // field here, x does not appear in the statement.
        QTest::newRow("filter only, where prefix")
            << "" << "" << "" << "" << "" << false << "" << "title<>''" << "x"
            << QStringList{"SELECT * FROM tq_tpr", "WHERE title<>''", ""};
    }
    // Sets the properties, compares the text built without opening, then runs the statement where
    // the row allows it, so that the expected text is also known to be valid SQL.
    void sqlLines()
    {
        QFETCH(QString, select);
        QFETCH(QString, index);
        QFETCH(QString, orderPrefix);
        QFETCH(QString, excFields);
        QFETCH(QString, excTables);
        QFETCH(bool, descending);
        QFETCH(QString, master);
        QFETCH(QString, where);
        QFETCH(QString, wherePrefix);
        QFETCH(QStringList, lines);
        // The order in which forms give the properties.
        TNukTable t;
        t.SetName("Tb");
        t.DatabaseName = "DB";
        t.SetTableName("tq_tpr");
        t.SetSelectFieldsLine(select);
        t.Descending = descending;
        t.SetTableNameForOrderBy(orderPrefix);
        t.SetExcFieldsTableNameForOrderBy(excTables);
        t.SetExcFieldsForOrderBy(excFields);
        t.SetIndexFieldNames(index);
        t.SetTableNameForWhere(wherePrefix);
        t.SetWhereFilter(where);
        t.SetMasterFields(master);
        QCOMPARE(t.SQL.Lines().mid(0, 3), lines);
        // The table keeps five lines. The last two are counted here but not compared.
        QCOMPARE(t.SQL.Count(), 5);
        // The row with prefix a skips the run, because its FROM clause declares no such alias and
        // the server would refuse it.
        if (orderPrefix.isEmpty() || orderPrefix == "-1") {
            if (!excTables.isEmpty() || wherePrefix == "x")
                return; // prefixes of tables the statement does not name
            // ParamByName adds a parameter the statement lacks, so rows without master fields can
            // go through here too. Values 1 and 2 pick the part Steel where both are used, so the
            // result is not empty.
            t.ParamByName("Pr").SetAsInteger(1);
            t.ParamByName("Tpr").SetAsInteger(2);
            t.Open(); // the text the server runs
            QVERIFY(t.RecordCount() > 0);
        }
    }

    // Once the connection is known, "NULLS FIRST" stays only on columns that
    // can hold Null: a NOT NULL key orders plainly and its index serves.
    void orderByNullsOnlyWhereNullsCanBe_data()
    {
        // When a statement is given, the table runs it as constant SQL and the prefix has to name
        // one of its tables or aliases.
        QTest::addColumn<QString>("sql"); // empty: the table's own lines
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("orderBy");
        // Both columns belong to the primary key, so neither can be Null and the clause is dropped
        // from both.
        QTest::newRow("key") << "" << "" << "Pr;Tpr" << false << "ORDER BY tq_tpr.Pr,tq_tpr.Tpr";
        // The decision is made column by column: Pr loses the clause and Title, which may be Null,
        // keeps it.
        QTest::newRow("key and nullable column")
            << "" << "" << "Pr;Title" << false << "ORDER BY tq_tpr.Pr,tq_tpr.Title NULLS FIRST";
        QTest::newRow("descending") << "" << "" << "Tpr;Amount" << true
                                    << "ORDER BY tq_tpr.Tpr DESC,tq_tpr.Amount DESC NULLS LAST";
        QTest::newRow("no prefix") << "" << "-1" << "Pr;Tar" << false << "ORDER BY Pr,Tar NULLS FIRST";
        QTest::newRow("alias") << "SELECT * FROM tq_tpr a" << "a" << "Tpr" << false << "ORDER BY a.Tpr";
        // The prefix decides whose column is meant. b leads to tq_pr, where pr is the primary key,
        // although the table's own name is tq_tpr.
        QTest::newRow("other table's alias")
            << "SELECT a.*, b.name FROM tq_tpr a JOIN tq_pr b ON b.pr = a.pr" << "b" << "Pr" << false
            << "ORDER BY b.Pr";
        // tpr is NOT NULL in its table, yet the join can still give Null: project 3 has no parts,
        // so its row has an empty a side. The clause therefore has to stay.
        QTest::newRow("outer join") << "SELECT a.* FROM tq_pr b LEFT JOIN tq_tpr a ON a.pr = b.pr" << "a"
                                    << "Tpr" << false << "ORDER BY a.Tpr NULLS FIRST";
        // The second branch supplies a Null, so the NOT NULL of pr in the first branch says
        // nothing about the result column.
        QTest::newRow("union") << "SELECT pr, tpr FROM tq_tpr UNION ALL SELECT NULL, NULL" << "-1" << "Pr"
                               << false << "ORDER BY Pr NULLS FIRST";
    }
    void orderByNullsOnlyWhereNullsCanBe()
    {
        QFETCH(QString, sql);
        QFETCH(QString, prefix);
        QFETCH(QString, index);
        QFETCH(bool, descending);
        QFETCH(QString, orderBy);
        TNukTable t;
        t.SetName("TbOrder");
        t.DatabaseName = "DB";
        if (!sql.isEmpty()) {
            // ConstSQL is set before the lines are added and before the table name, so that the
            // setters below do not write their own SELECT over the given one.
            t.ConstSQL = true;
            t.SQL.Add(sql);
            // Two empty lines hold the places of WHERE and ORDER BY, so the order is written at
            // index 2 as in a table's own statement.
            t.SQL.Add("");
            t.SQL.Add("");
        }
        t.SetTableName("tq_tpr");
        t.Descending = descending;
        t.SetTableNameForOrderBy(prefix);
        t.SetIndexFieldNames(index);
        t.Open();
        // Before opening, the same properties give NULLS FIRST on each column, as sqlLines shows.
        // Opening has rewritten the line by what the server says of the columns.
        QCOMPARE(t.SQL[2], orderBy);
        QVERIFY(t.RecordCount() > 0);
        // Known from now on: a new order is written at once.
        t.SetIndexFieldNames(index);
        QCOMPARE(t.SQL[2], orderBy);
    }

    // The point of it: a large table's open reads the key's index.
    void orderByKeyUsesTheIndex()
    {
        // With 20000 rows and fresh statistics from ANALYZE, reading one row through the index is
        // far cheaper than sorting the table, so the plan does not hang on a close estimate.
        m_db->exec("CREATE TABLE nuk.tq_big (id integer PRIMARY KEY, v varchar(10));"
                   "INSERT INTO nuk.tq_big SELECT g, 'v' || g FROM generate_series(1, 20000) g; ANALYZE nuk.tq_big");
        TNukTable t;
        t.DatabaseName = "DB";
        t.SetTableName("tq_big");
        t.SetIndexFieldNames("Id");
        t.Open();
        QCOMPARE(t.RecordCount(), 20000);
        QString plan;
        // The replacement also reaches the ORDER BY line, where nuk.tq_big.Id is still a valid
        // name. LIMIT 1 asks for the first row in order, which an index can give without reading
        // the rest.
        QSqlQuery q = m_db->exec("EXPLAIN " + t.SQL.Text().replace("tq_big", "nuk.tq_big") + " LIMIT 1");
        while (q.next())
            plan += q.value(0).toString() + "\n";
        // A default PostgreSQL index keeps Nulls last, so an order with NULLS FIRST would not
        // match it and the plan would show a Sort. This is what dropping the clause on a key
        // gains.
        QVERIFY2(plan.contains("Index Scan") && !plan.contains("Sort"), qPrintable(plan));
    }

    void execSqlErrorNamesTheDataSet()
    {
        TQuery q;
        q.SetName("QFailing");
        q.DatabaseName = "DB";
        // The table does not exist, so the server refuses the statement whatever the parameter
        // holds.
        q.SQL.Add("UPDATE tq_nowhere SET x = :X");
        q.ParamByName("X").SetAsInteger(1);
        try {
            q.ExecSQL();
            QFAIL("the statement ran");
        } catch (const NukError &e) {
            // The message carries the dataset's name and then its SQL, each after a carriage
            // return. The text is the one written, with :X in it and not the value 1.
            QVERIFY2(e.message().contains("\rQFailing\rUPDATE tq_nowhere SET x = :X"), qPrintable(e.message()));
        }
    }

    void constSqlKeepsTheFormsText()
    {
        // No database is named and nothing is opened: the lines are built without a connection.
        // That is also why Tpr, a key column, still carries NULLS FIRST in the expected text.
        TNukTable t;
        t.ConstSQL = true;
        t.SQL.Add("SELECT * FROM tq_tpr a");
        t.SQL.Add("WHERE a.pr = 1");
        // The empty third line is where the order goes. It is the one line a constant statement
        // lets the table write.
        t.SQL.Add("");
        t.SetTableName("tq_tpr");
        t.SetWhereFilter("amount>0");
        t.SetMasterFields("Pr");
        t.SetTableNameForOrderBy("a");
        t.SetIndexFieldNames("Tpr");
        // The filter and the master field leave no trace in the text, while the order by is still
        // written with the prefix a.
        QCOMPARE(t.SQL.Lines(), (QStringList{"SELECT * FROM tq_tpr a", "WHERE a.pr = 1", "ORDER BY a.Tpr NULLS FIRST"}));
        // Under ConstSQL the filter is not even remembered, so reading it back gives an empty
        // text.
        QVERIFY(t.WhereFilter().isEmpty());
    }

    void opensWithParamsAndLowerCaseNames()
    {
        TGetQuery q;
        q.SetName("QTitles");
        q.DatabaseName = "DB";
        // The second :Pr stands inside a quoted text and is not a parameter, hence the count of
        // one below. As no title equals it, the condition lets the three parts of project 1
        // through.
        q.SQL.Add("SELECT pr AS Pr, title, amount, tar FROM tq_tpr WHERE pr = :Pr AND title <> ':Pr' ORDER BY tpr");
        QCOMPARE(q.ParamCount(), 1);
        q.ParamByName("Pr").SetAsInteger(1);
        // Asking for an unknown parameter adds it. The query must still open with this one unused.
        q.ParamByName("Extra");
        QCOMPARE(q.ParamCount(), 2);
        q.Open();
        QCOMPARE(q.RecordCount(), 3);
        QCOMPARE(q.FieldByName("TITLE").AsString(), QStringLiteral("Concrete"));
        // Fields that were not declared take the server's spelling: PostgreSQL folds unquoted
        // names to lower case. Look-ups ignore case, so TITLE and Title find the same field.
        QCOMPARE(q.FieldByName("Title").FieldName(), QStringLiteral("title"));
        QCOMPARE(q.FieldByName("Amount").AsFloat(), 10.5);
        QCOMPARE(q.FieldByName("tar").AsDateTime(), WallClock(QDate(2024, 1, 15)));
        QCOMPARE(q.FieldByName("tar").DataType(), TFieldType::ftDateTime);
        try {
            // The error for an unknown field names the query and quotes its SQL, since the field
            // name alone would not tell which dataset was asked.
            q.FieldByName("Nope");
            QFAIL("an unknown field was found");
        } catch (const NukError &e) {
            QVERIFY(e.message().contains("QTitles"));
            QVERIFY(e.message().contains("SELECT pr AS Pr"));
        }
        // An unchanged text keeps the query open; a new text closes it.
        q.SQL.SetText(q.SQL.Text());
        QVERIFY(q.Active());
        q.SQL.Put(0, "SELECT 1 AS x");
        QVERIFY(!q.Active());
    }

    // A query read a page at a time: the rows, their order and what the
    // filter lets through are the whole statement's; moving on, a look-up
    // and a find read on (a find by the key only as far as its row).
    void readsAPageAtATime_data()
    {
        QTest::addColumn<int>("pageRows");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        // Tells how far the action read. With one row a page, stopping at the third row gives 3,
        // while reading to the end gives 4.
        QTest::addColumn<int>("seen"); // rows seen after the action
        QTest::newRow("walked, one a page") << 1 << "walk" << "Concrete,Steel,Glass,Roads" << 4;
        // Four rows in pages of three: the second page comes back with one row, and the walk must
        // neither stop before it nor repeat a row.
        QTest::newRow("walked, three a page") << 3 << "walk" << "Concrete,Steel,Glass,Roads" << 4;
        // Steel is read but hidden by the filter, so three rows count as seen although the walk
        // went through all four.
        QTest::newRow("walked through a filter") << 1 << "filter" << "Concrete,Glass,Roads" << 3;
        QTest::newRow("looked up by the key") << 1 << "lookup" << "Glass" << 3;
        QTest::newRow("found by the key") << 1 << "locate key" << "Glass" << 3;
        // No row has the key (1, 9). The three rows of project 1 come before it and are read;
        // Roads, with key (2, 1), lies beyond it and is not, so 3 rows are seen.
        QTest::newRow("not found by the key") << 1 << "locate missing" << "" << 3;
        // A title says nothing about the row's place in key order, so the search cannot stop early
        // and leaves all four rows read.
        QTest::newRow("found by another field") << 1 << "locate title" << "Glass" << 4;
        QTest::newRow("last") << 2 << "last" << "Roads" << 4;
        QTest::newRow("moved by three") << 1 << "move" << "Roads" << 4;
        // A list sorted by another column (a title's click) is read whole in
        // that order: pages in the key's order would keep it under the mark.
        QTest::newRow("sorted by another column") << 1 << "sort" << "Concrete,Glass,Roads,Steel" << 4;
    }
    void readsAPageAtATime()
    {
        QFETCH(int, pageRows);
        QFETCH(QString, action);
        TGetQuery q;
        q.SetName("QPaged");
        q.DatabaseName = "DB";
        // The aliases give the field names that PageKeyFields refers to, and the ORDER BY on the
        // next line follows the same columns in the same order, as paging by key requires.
        q.SQL.Add("SELECT t.pr AS Pr, t.tpr AS Tpr, t.title AS Title FROM tq_tpr t WHERE t.amount > :Min");
        q.SQL.Add("ORDER BY t.pr, t.tpr");
        q.ParamByName("Min").SetAsInteger(0);
        q.PageRows = pageRows;
        q.PageKeyFields = "Pr;Tpr";
        // The filter is in force before the first page is read. Concrete passes it, so the count
        // after opening equals the page size here as well.
        if (action == "filter") {
            q.SetFilter("Title<>'Steel'");
            q.SetFiltered(true);
        }
        // The zero-based index of the line that holds the ORDER BY: here the second line, unlike
        // the third in a table's statement. Setting the index fields in the sort case has to
        // replace that line.
        q.OrederByLineNum = 1;
        q.Open();
        // Opening reads one page and no more; the later count shows what the action added to it.
        QCOMPARE(q.RecordCount(), pageRows);
        if (action == "sort")
            q.SetIndexFieldNames("Title");
        QString result;
        if (action == "walk" || action == "filter" || action == "sort") {
            QStringList titles;
            for (q.First(); !q.Eof(); q.Next())
                titles << q.FieldByName("Title").AsString();
            result = titles.join(QLatin1Char(','));
        } else if (action == "lookup") {
            // Lookup answers the value of the row with key (1, 3), which lies beyond the first
            // page.
            result = q.Lookup("Pr;Tpr", QVariantList{1, 3}, "Title").toString();
        } else if (action == "locate key") {
            QVERIFY(q.Locate("Pr;Tpr", QVariantList{1, 3}));
            result = q.FieldByName("Title").AsString();
        } else if (action == "locate missing") {
            QVERIFY(!q.Locate("Pr;Tpr", QVariantList{1, 9}));
        } else if (action == "locate title") {
            QVERIFY(q.Locate("Title", "Glass"));
            result = q.FieldByName("Title").AsString();
        } else if (action == "last") {
            q.Last();
            QVERIFY(q.Eof());
            result = q.FieldByName("Title").AsString();
        } else if (action == "move") {
            // MoveBy returns how many rows it really moved. Three steps from Concrete need further
            // pages and end on Roads.
            QCOMPARE(q.MoveBy(3), 3);
            result = q.FieldByName("Title").AsString();
        }
        QTEST(result, "result");
        QTEST(q.RecordCount(), "seen");
    }

    // The pages go by the key: a Null in it is refused, naming it, rather
    // than ending the list early.
    void pageKeyNeverNull()
    {
        TGetQuery q;
        q.SetName("QPagedNull");
        q.DatabaseName = "DB";
        // Part 2 of project 1 gets a Null key. With Nulls last in an ascending order the rows come
        // as (1,1), (1,3), (1,Null), (2,1), so the Null key closes the first page of three.
        q.SQL.Add("SELECT pr AS Pr, CASE WHEN tpr=2 THEN NULL ELSE tpr END AS Tpr FROM tq_tpr");
        q.SQL.Add("ORDER BY 1, 2");
        q.PageRows = 3;
        q.PageKeyFields = "Pr;Tpr";
        q.Open();
        // Moves to the third row, the last of the page already read. Nothing is refused yet,
        // because no further page has been asked for.
        q.MoveBy(2);
        try {
            // The next page would have to start after the key (1, Null). Comparing with Null is
            // never true in SQL, so such a page would come back empty and Roads would be lost
            // without notice.
            q.Next();
            QFAIL("a Null key was read past");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains("QPagedNull") && e.message().contains("Tpr"), qPrintable(e.message()));
        }
    }

    void queryOnAConnectionOfItsOwn()
    {
        auto q = NewQueryOnConnection(m_db->descriptor()->Connection);
        // The query has no parent and no database name: it runs on the connection handed to it and
        // is not found through the "DB" name.
        QVERIFY(!q->parent());
        QVERIFY(q->DatabaseName.isEmpty());
        q->SQL.Add("SELECT name FROM tq_pr WHERE active = 1 ORDER BY pr");
        q->Open();
        // Tower and Empty are active, Mall is not.
        QCOMPARE(q->RecordCount(), 2);
        QCOMPARE(q->FieldByName("Name").AsString(), QStringLiteral("Tower"));

        // A missing connection is accepted when the query is made; the error comes at Open, as a
        // NukError.
        auto none = NewQueryOnConnection(nullptr);
        none->SQL.Add("SELECT 1 AS x");
        QVERIFY_THROWS_EXCEPTION(NukError, none->Open());
    }

    void declaredFieldsKeepTheirSpelling()
    {
        TNukTable *t = table(this, "TbPr", "tq_pr");
        t->SetIndexFieldNames("Pr");
        t->AddField("Pr", TFieldType::ftInteger).DisplayLabel = "פרויקט";
        t->AddField("Name", TFieldType::ftString, 30);
        // The column is a smallint. Declared as boolean, its 1 is expected as the value true and
        // not as the number 1.
        t->AddField("Active", TFieldType::ftBoolean);
        t->Open();
        // A declared field keeps the spelling of its declaration, where an undeclared one would be
        // called active.
        QCOMPARE(t->FieldByName("active").FieldName(), QStringLiteral("Active"));
        QCOMPARE(t->FieldByName("Active").Value(), QVariant(true));
        t->Next();
        QCOMPARE(t->FieldByName("Active").AsBoolean(), false);
        // The table is closed before the list of fields grows. The declared fields outlast the
        // closing, so the next Open checks them together with the new one.
        t->Close();
        t->AddField("Missing", TFieldType::ftString, 3);
        // A declared data field without a column of that name makes the open fail, rather than
        // staying empty.
        QVERIFY_THROWS_EXCEPTION(NukError, t->Open());
        delete t;
    }

    // Lookup fields filled at open: each row its own key's answer, repeated
    // keys and a key the list lacks included, a lookup of a lookup in field
    // order, and the handler's calculation when there is one.
    void lookupsAtOpen()
    {
        TNukTable *projects = table(this, "TbLookPr", "tq_pr");
        // The lists are open before the table that looks into them, because its lookups are filled
        // while it opens.
        projects->Open();
        TNukTable *names = table(this, "TbLookName", "tq_pr");
        names->Open();
        // Project 9 does not exist. Its part gives a lookup without an answer, and a second lookup
        // whose own key is then Null.
        m_db->exec("INSERT INTO nuk.tq_tpr VALUES (9, 1, 'Orphan', 1, NULL)");
        // The handler does nothing, so it may not change any answer: the lookups must come out the
        // same with a calculation handler as without one.
        for (bool handler : {false, true}) {
            TNukTable *t = partsTable(this, "TbLookTpr");
            TField &look = t->AddField("LookName", TFieldType::ftString, 30, TFieldKind::fkLookup);
            look.LookupDataSet = projects;
            look.KeyFields = "Pr";
            look.LookupKeyFields = "Pr";
            look.LookupResultField = "Name";
            // Keyed by the first lookup's answer.
            TField &back = t->AddField("LookBack", TFieldType::ftInteger, 0, TFieldKind::fkLookup);
            // This lookup depends on the one declared before it. For Roads, Pr 2 gives Mall, and
            // Mall looked up by name gives 2 again; filled in the other order it would find no
            // key.
            back.LookupDataSet = names;
            back.KeyFields = "LookName";
            back.LookupKeyFields = "Name";
            back.LookupResultField = "Pr";
            if (handler)
                t->OnCalcFields = [](TDataSet &) {};
            t->Open();
            QStringList rows;
            for (; !t->Eof(); t->Next())
                rows << t->FieldByName("LookName").AsString() + QLatin1Char('/') +
                            t->FieldByName("LookBack").AsString();
            QCOMPARE(rows, (QStringList{"Tower/1", "Tower/1", "Tower/1", "Mall/2", "/"}));
            // The table goes before the lists its lookup fields point to.
            delete t;
        }
        m_db->exec("DELETE FROM nuk.tq_tpr WHERE pr=9");
        delete projects;
        delete names;
    }

    // Lookups that find their row by the same key in the same list share
    // the finding; each answers its own field, and a lookup of the same key
    // in another list, or by another key, answers from its own.
    void lookupsSharingTheirKey()
    {
        TNukTable *projects = table(this, "TbSharePr", "tq_pr");
        projects->Open();
        TNukTable *parts = table(this, "TbSharePart", "tq_tpr");
        // The order decides which row is first when a lookup uses only a part of the key: for
        // project 1 it is Concrete.
        parts->SetIndexFieldNames("Pr;Tpr");
        parts->Open();
        // Added after the parts list was opened, so that list does not hold it. This is why the
        // orphan finds no title even by its own full key.
        m_db->exec("INSERT INTO nuk.tq_tpr VALUES (9, 1, 'Orphan', 1, NULL)");
        for (bool handler : {false, true}) {
            TNukTable *t = partsTable(this, "TbShareTpr");
            // Text lookups get a length of 30 and other types 0.
            const auto look = [&](const char *name, TFieldType type, TDataSet *list, const char *keys,
                                  const char *listKeys, const char *result) {
                TField &f = t->AddField(name, type, type == TFieldType::ftString ? 30 : 0, TFieldKind::fkLookup);
                f.LookupDataSet = list;
                f.KeyFields = keys;
                f.LookupKeyFields = listKeys;
                f.LookupResultField = result;
            };
            look("LookName", TFieldType::ftString, projects, "Pr", "Pr", "Name");
            // The same key as the lookup before it, spelled in another case, so the two can share
            // one finding although they answer different fields.
            look("LookActive", TFieldType::ftInteger, projects, "pr", "PR", "Active");
            // Keyed by Pr alone in the parts list. The three parts of project 1 therefore answer
            // Concrete, the first row found, while the next lookup, by the full key, answers each
            // part's own title.
            look("LookFirst", TFieldType::ftString, parts, "Pr", "Pr", "Title");
            look("LookTitle", TFieldType::ftString, parts, "Pr;Tpr", "Pr;Tpr", "Title");
            // Takes the part number as if it were a project number: part 3 gives Empty, and the
            // orphan, whose Tpr is 1, still gives Tower. An answer taken from the lookup by Pr
            // would show up here.
            look("LookByTpr", TFieldType::ftString, projects, "Tpr", "Pr", "Name");
            if (handler)
                t->OnCalcFields = [](TDataSet &) {};
            t->Open();
            QStringList rows;
            for (; !t->Eof(); t->Next()) {
                QStringList row;
                for (const char *f : {"LookName", "LookActive", "LookFirst", "LookTitle", "LookByTpr"})
                    row << t->FieldByName(f).AsString();
                rows << row.join(QLatin1Char('/'));
            }
            QCOMPARE(rows, (QStringList{"Tower/1/Concrete/Concrete/Tower", "Tower/1/Concrete/Steel/Mall",
                                        "Tower/1/Concrete/Glass/Empty", "Mall/0/Roads/Roads/Tower",
                                        "////Tower"}));
            delete t;
        }
        m_db->exec("DELETE FROM nuk.tq_tpr WHERE pr=9");
        delete projects;
        delete parts;
    }

    // A lookup by one text key tells its keys apart by their exact
    // characters, whether or not a handler calculates: a case apart, an
    // empty text apart from Null, letters outside ASCII, a key met again
    // after others, a key the list lacks.
    void lookupsByOneTextKey()
    {
        // No primary key, so that the list can hold the same code twice and a Null code.
        m_db->exec("CREATE TABLE nuk.tq_code (code varchar(10), name varchar(30))");
        // A key twice in the list answers by its first row; a Null key finds
        // the list's row of no key.
        m_db->exec("INSERT INTO nuk.tq_code VALUES ('a','lower'), ('A','upper'), ('','empty'), ('אב','hebrew'), "
                   "('ab','two'), ('a','lower again'), (NULL,'none')");
        m_db->exec("CREATE TABLE nuk.tq_use (id integer, code varchar(10))");
        // The codes come back after others: a in rows 1 and 6, A in 2 and 10, Null in 3 and 11. An
        // answer kept from an earlier row must belong to exactly the same key.
        m_db->exec("INSERT INTO nuk.tq_use VALUES (1,'a'), (2,'A'), (3,NULL), (4,''), (5,'אב'), (6,'a'), (7,'b'), "
                   "(8,''), (9,'ab'), (10,'A'), (11,NULL)");
        TNukTable *codes = table(this, "TbCodes", "tq_code");
        // Sorted by name, "lower" comes before "lower again", which makes it the first row of the
        // code a.
        codes->SetIndexFieldNames("Name");
        codes->Open();
        for (bool handler : {false, true}) {
            // Without an owner and held by the pointer, the table is gone at the end of each pass,
            // before the list is deleted below.
            auto t = std::unique_ptr<TNukTable>(table(nullptr, "TbUse", "tq_use"));
            t->SetIndexFieldNames("Id");
            t->AddField("Id", TFieldType::ftInteger);
            t->AddField("Code", TFieldType::ftString, 10);
            TField &look = t->AddField("LookName", TFieldType::ftString, 30, TFieldKind::fkLookup);
            look.LookupDataSet = codes;
            look.KeyFields = "Code";
            look.LookupKeyFields = "Code";
            look.LookupResultField = "Name";
            if (handler)
                t->OnCalcFields = [](TDataSet &) {};
            t->Open();
            QStringList rows;
            for (; !t->Eof(); t->Next())
                rows << (t->FieldByName("LookName").IsNull() ? QStringLiteral("-") : t->FieldByName("LookName").AsString());
            // The dash marks a Null answer, so it cannot be taken for an empty name. Only row 7
            // gives it: its code b is not in the list, while the Null codes find the row named
            // none.
            QCOMPARE(rows, (QStringList{"lower", "upper", "none", "empty", "hebrew", "lower", "-", "empty", "two",
                                        "upper", "none"}));
        }
        delete codes;
        m_db->exec("DROP TABLE nuk.tq_use");
        m_db->exec("DROP TABLE nuk.tq_code");
    }

    // The same by one integer key: the first row of a key twice in the
    // list, nothing for a key the list's filter hides, and a list whose key
    // is text matched by the number's text.
    void lookupsByOneNumberKey_data()
    {
        // The type of the list's key column. The table that looks up keeps an integer key in each
        // case, so the text list needs a match across types.
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("integer list") << "integer" << "" << QStringList{"one", "two", "-", "one", "three"};
        // Key 2 is in the list but hidden by the filter, and must answer like a key that is not
        // there.
        QTest::newRow("filtered list") << "integer" << "name<>'two'" << QStringList{"one", "-", "-", "one", "three"};
        QTest::newRow("text list") << "varchar(5)" << "" << QStringList{"one", "two", "-", "one", "three"};
    }
    void lookupsByOneNumberKey()
    {
        QFETCH(QString, listKey);
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        // A failed row before leaves its tables.
        m_db->exec("DROP TABLE IF EXISTS nuk.tq_numuse; DROP TABLE IF EXISTS nuk.tq_num");
        m_db->exec(QStringLiteral("CREATE TABLE nuk.tq_num (k %1, name varchar(30))").arg(listKey));
        // Inserted out of order and with key 1 twice. The sort by name puts "one" before "one
        // again", so key 1 answers "one". No row has a Null key, so the Null in the third row of
        // the other table finds nothing.
        m_db->exec("INSERT INTO nuk.tq_num VALUES (3,'three'), (1,'one'), (2,'two'), (1,'one again')");
        m_db->exec("CREATE TABLE nuk.tq_numuse (id integer, k integer)");
        m_db->exec("INSERT INTO nuk.tq_numuse VALUES (1,1), (2,2), (3,NULL), (4,1), (5,3)");
        auto list = std::unique_ptr<TNukTable>(table(nullptr, "TbNum", "tq_num"));
        list->SetIndexFieldNames("Name");
        list->Open();
        // The filter is set on the open list and before the other table opens, since its lookups
        // are answered at that moment.
        if (!filter.isEmpty()) {
            list->SetFilter(filter);
            list->SetFiltered(true);
        }
        auto t = std::unique_ptr<TNukTable>(table(nullptr, "TbNumUse", "tq_numuse"));
        t->SetIndexFieldNames("Id");
        t->AddField("Id", TFieldType::ftInteger);
        t->AddField("K", TFieldType::ftInteger);
        TField &look = t->AddField("LookName", TFieldType::ftString, 30, TFieldKind::fkLookup);
        look.LookupDataSet = list.get();
        look.KeyFields = "K";
        look.LookupKeyFields = "K";
        look.LookupResultField = "Name";
        t->Open();
        QStringList rows;
        for (; !t->Eof(); t->Next())
            rows << (t->FieldByName("LookName").IsNull() ? QStringLiteral("-") : t->FieldByName("LookName").AsString());
        QCOMPARE(rows, names);
        // The table is released first because its lookup field holds a plain pointer to the list.
        t.reset();
        list.reset();
        m_db->exec("DROP TABLE nuk.tq_numuse");
        m_db->exec("DROP TABLE nuk.tq_num");
    }

    // A calculation handler reads and writes the row it calculates where the
    // rows are kept: each row its own values (Nulls and the lookups
    // included), its calculated fields Null when it starts, and a data field
    // it writes reading back so while it runs but not kept. Editing, adding
    // and values read back from the database calculate again.
    void calculationReadsItsOwnRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("rows");
        // Each text is the title, the doubled amount and the Shown field, joined by commas.
        // Concrete with amount 10.5 gives 21. The title appears without its mark while Shown has
        // it: the handler's write to Title was visible to the handler but not kept in the row. The
        // last entry is a row of Nulls.
        const QStringList loaded{"Concrete,21,Concrete!|Tower|fresh", "Steel,40,Steel!|Tower|fresh",
                                 "Glass,60,Glass!|Tower|fresh", "Roads,10,Roads!|Mall|fresh", ",,!||fresh"};
        QTest::newRow("as loaded") << "" << loaded[1] << loaded;
        // The record being edited is the handler's own: its title keeps the mark.
        QTest::newRow("edited, before posting") << "edit" << "Steel!,14,Steel!|Tower|fresh" << loaded;
        // After Cancel the amount is 20 again and the doubled value 40, so the calculated fields
        // went back together with the data.
        QTest::newRow("edit cancelled") << "cancel edit" << loaded[1] << loaded;
        // The new row has no project, which leaves the lookup part empty. Its amount of 3 is
        // doubled to 6.
        QTest::newRow("a new row") << "insert" << "New!,6,New!||fresh" << loaded;
        QTest::newRow("insert cancelled") << "cancel insert" << loaded[1] << loaded;
        // Values read back stay in the row, unlike the edits above, which are cancelled. The full
        // walk must therefore show the change too: amount 8 gives 16, and project 2 gives Mall.
        QStringList read = loaded;
        read[1] = "Steel,16,Steel!|Mall|fresh";
        QTest::newRow("values read back") << "store" << read[1] << read;
        QStringList readNull = loaded;
        readNull[1] = "Steel,,Steel!|Tower|fresh";
        QTest::newRow("a Null read back") << "store null" << readNull[1] << readNull;
    }
    void calculationReadsItsOwnRow()
    {
        QFETCH(QString, change);
        TNukTable *projects = table(this, "TbCalcPr", "tq_pr");
        projects->Open();
        m_db->exec("INSERT INTO nuk.tq_tpr VALUES (9, 1, NULL, NULL, NULL)");
        auto t = std::unique_ptr<TNukTable>(partsTable(nullptr, "TbCalcTpr"));
        // Gives the table an update object, without which Edit and Insert would be refused.
        t->SetManualUpdateObj(false);
        t->AddField("Twice", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
        t->AddField("Shown", TFieldType::ftString, 60, TFieldKind::fkCalculated);
        TField &look = t->AddField("LookName", TFieldType::ftString, 30, TFieldKind::fkLookup);
        look.LookupDataSet = projects;
        look.KeyFields = "Pr";
        look.LookupKeyFields = "Pr";
        look.LookupResultField = "Name";
        // The title is marked once: a record being edited keeps the mark.
        t->OnCalcFields = [](TDataSet &d) {
            // Tells whether the calculated fields were cleared before this run. Values left from
            // another row or from an earlier calculation would turn the word in Shown into
            // "stale".
            const bool fresh = d.FieldByName("Twice").IsNull() && d.FieldByName("Shown").IsNull();
            // With a Null amount nothing is written, so Twice must stay Null; a value left from
            // before would show in the expected empty text.
            if (!d.FieldByName("Amount").IsNull())
                d.FieldByName("Twice").SetAsFloat(d.FieldByName("Amount").AsFloat() * 2);
            QString title = d.FieldByName("Title").AsString();
            if (!title.endsWith(QLatin1Char('!'))) {
                d.FieldByName("Title").SetAsString(title + QLatin1Char('!'));
                // Reads the field again instead of using the text just built, which checks that a
                // value the handler writes can be read back while it runs.
                title = d.FieldByName("Title").AsString();
            }
            d.FieldByName("Shown").SetAsString(title + "|" + d.FieldByName("LookName").AsString() + "|" +
                                               (fresh ? "fresh" : "stale"));
        };
        const auto render = [&t] {
            return QStringList{t->FieldByName("Title").AsString(), t->FieldByName("Twice").AsString(),
                               t->FieldByName("Shown").AsString()}
                .join(QLatin1Char(','));
        };
        t->Open();
        // Moves to Steel, the second row, which is the one the changes apply to.
        t->Next();
        if (change == "edit" || change == "cancel edit") {
            t->Edit();
            t->FieldByName("Amount").SetAsFloat(7);
            if (change == "cancel edit")
                t->Cancel();
        } else if (change == "insert" || change == "cancel insert") {
            t->Insert();
            t->FieldByName("Title").SetAsString("New");
            t->FieldByName("Amount").SetAsFloat(3);
            if (change == "cancel insert") {
                // After the cancelled insert the position is set again from the start, so the
                // check does not depend on where Cancel leaves the cursor.
                t->Cancel();
                t->First();
                t->Next();
            }
        } else if (change == "store") {
            // Pairs of field index and new value, put into the current row without Edit, so the
            // table stays in browse. Changing Pr shows that the lookup is answered again and not
            // just the calculation.
            t->StoreReadValues({{t->FieldByName("Amount").Index(), 8.0}, {t->FieldByName("Pr").Index(), 2}});
        } else if (change == "store null") {
            t->StoreReadValues({{t->FieldByName("Amount").Index(), QVariant()}});
        }
        QTEST(render(), "current");
        // The plain edit and insert cases are still open here. They are cancelled so that the walk
        // below shows the rows as loaded.
        if (t->IsEditing())
            t->Cancel();
        QStringList rows;
        for (t->First(); !t->Eof(); t->Next())
            rows << render();
        QTEST(rows, "rows");
        t.reset();
        m_db->exec("DELETE FROM nuk.tq_tpr WHERE pr=9");
        delete projects;
    }

    void openFailureNamesDataSetAndSql()
    {
        TGetQuery q;
        q.SetName("QBroken");
        q.DatabaseName = "DB";
        q.SQL.Add("SELECT * FROM no_such_table");
        int opens = 0;
        q.BeforeOpen = [&](TDataSet &) { ++opens; };
        try {
            q.Open();
            QFAIL("opened a missing table");
        } catch (const NukError &e) {
            QVERIFY(e.message().contains("no_such_table"));
            QVERIFY(e.message().contains("\rQBroken\rSELECT * FROM no_such_table"));
        }
        // Open was called once but BeforeOpen ran twice: a failed open is tried a second time
        // before the error reaches the caller.
        QCOMPARE(opens, 2);
        QVERIFY(!q.Active());
    }

    void englishInterfaceShowsAll()
    {
        HebrewInterface = false;
        TGetQuery q;
        q.DatabaseName = "DB";
        // The Hebrew text comes from the server as data, not from a label. With the English
        // interface, reading the field gives its English form.
        q.SQL.Add("SELECT '<כולם>' AS Result");
        q.Open();
        QCOMPARE(q.FieldByName("Result").AsString(), QStringLiteral("<All>"));
    }

    void zeroDateTimeIsNull()
    {
        TGetQuery q;
        q.DatabaseName = "DB";
        // The cast gives the parameter a type, which the server could not work out from IS NULL
        // alone.
        q.SQL.Add("SELECT CAST(:d AS timestamp) IS NULL AS isnull_d");
        // Midnight of 30 December 1899 is the zero of Delphi's TDateTime. Such a value counts as
        // no date and must reach the server as NULL.
        q.ParamByName("d").SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        q.Open();
        QCOMPARE(q.FieldByName("isnull_d").AsBoolean(), true);
    }

    // A parameter nobody set compares as NULL, whatever the column's type:
    // no rows rather than a conversion error.
    void unsetParameterIsNull()
    {
        TGetQuery q;
        q.DatabaseName = "DB";
        // The name appears twice but is one parameter. Unset, the first comparison holds for no
        // row and the IS NULL part lets all three through, so both places must receive NULL.
        q.SQL.Add("SELECT pr FROM nuk.tq_pr WHERE active=:active OR :active IS NULL");
        q.Open();
        QCOMPARE(q.RecordCount(), 3);
    }

    void detailFollowsMaster()
    {
        // Declared first so that it is destroyed last: the data source, a local with this owner,
        // is gone before the owner deletes its remaining children.
        QObject owner;
        TNukTable *master = table(&owner, "TbPr", "tq_pr");
        master->SetIndexFieldNames("Pr");
        // The master is edited and posted below, which needs an update object.
        master->SetManualUpdateObj(false);
        TDataSource src(&owner, master);
        TNukTable *detail = table(&owner, "TbTpr", "tq_tpr");
        detail->SetIndexFieldNames("Pr;Tpr");
        detail->SetMasterFields("Pr");
        detail->SetMasterSource(&src);
        detail->SetManualUpdateObj(false);
        int opens = 0;
        // Counts how often the detail is opened, which tells a real reopening from an unchanged
        // one; the number of rows alone would not.
        detail->AfterOpen = [&](TDataSet &) { ++opens; };
        master->Open();
        detail->Open();
        QCOMPARE(opens, 1);
        QCOMPARE(detail->RecordCount(), 3);
        // The parameter of the detail's WHERE line was filled from the master's current row and
        // not by the test.
        QCOMPARE(detail->Params().FindParam("Pr")->AsInteger(), 1);

        // A change that leaves the key alone reopens nothing.
        master->Edit();
        master->FieldByName("Name").SetAsString("Tower A");
        master->Post();
        QCOMPARE(opens, 1);

        master->Next();
        QCOMPARE(opens, 2);
        QCOMPARE(detail->RecordCount(), 1);
        QCOMPARE(detail->FieldByName("Title").AsString(), QStringLiteral("Roads"));
        master->Next();
        // Project 3 has no parts. The detail is reopened all the same and ends up empty, rather
        // than keeping the rows of project 2.
        QCOMPARE(opens, 3);
        QVERIFY(detail->IsEmpty());

        // A new detail record takes the master's key.
        detail->Insert();
        QCOMPARE(detail->FieldByName("Pr").AsInteger(), 3);
        detail->FieldByName("Tpr").SetAsInteger(1);
        detail->Post();
        // Asked from the database itself, so the row was written there and does not merely stand
        // in the dataset.
        QCOMPARE(m_db->value("SELECT count(*) FROM nuk.tq_tpr WHERE pr = 3").toInt(), 1);
        m_db->exec("DELETE FROM nuk.tq_tpr WHERE pr = 3");
        // Puts the name back after the posted edit; other tests expect Tower.
        m_db->exec("UPDATE nuk.tq_pr SET name = 'Tower' WHERE pr = 1");
    }

    void reopenKeepsPosition()
    {
        TNukTable t;
        t.SetName("TbSorted");
        t.DatabaseName = "DB";
        t.SetTableName("tq_tpr");
        t.SetIndexFieldNames("Title");
        t.Open();
        QVERIFY(t.Locate("Title", "Glass"));
        QCOMPARE(t.RecNo(), 2);
        bool sortingSeen = false;
        // Notes the flag at the moment the reopened table reports itself open. It must be on
        // during the reopening and off again afterwards.
        t.AfterOpen = [&](TDataSet &) { sortingSeen = t.SortingByGrid; };
        // The order changes under the cursor (another user renamed rows).
        m_db->exec("UPDATE nuk.tq_tpr SET title = 'A' || title WHERE title IN ('Roads', 'Steel')");
        t.ReopenKeepPosition();
        QVERIFY(sortingSeen);
        QVERIFY(!t.SortingByGrid);
        QCOMPARE(t.FieldByName("Title").AsString(), QStringLiteral("Glass"));
        // The new order is ARoads, ASteel, Concrete, Glass, so the row moved from place 2 to 4.
        // Going back to the old record number would have landed on ASteel.
        QCOMPARE(t.RecNo(), 4);
        // Same order: the record number alone finds it.
        t.ReopenKeepPosition();
        QCOMPARE(t.FieldByName("Title").AsString(), QStringLiteral("Glass"));
        // Cuts off the first letter, which restores Roads and Steel.
        m_db->exec("UPDATE nuk.tq_tpr SET title = substr(title, 2) WHERE title IN ('ARoads', 'ASteel')");
    }

    void readOnlyRefusesEdits()
    {
        TNukTable *t = table(this, "TbRo", "tq_pr");
        // The table could be written before MakeReadOnly, so the refusals below come from the
        // read-only mode and not from a missing update object.
        t->SetManualUpdateObj(false);
        t->Open();
        t->MakeReadOnly();
        QVERIFY(t->Active());
        // Turning read-only leaves the table open but takes its update object away.
        QVERIFY(!t->UpdateObject);
        QVERIFY_THROWS_EXCEPTION(NukAbort, t->Edit());
        QVERIFY_THROWS_EXCEPTION(NukAbort, t->Insert());
        QVERIFY_THROWS_EXCEPTION(NukAbort, t->Delete());
        // One message for each of the three refused calls. The call then ends with NukAbort, after
        // the user has been told.
        QCOMPARE(m_messages, QStringList(3, QStringLiteral("לקריאה בלבד")));
        QCOMPARE(t->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_db->value("SELECT count(*) FROM nuk.tq_pr").toInt(), 3);
        delete t;

        // The whole database read-only for this user.
        m_messages.clear();
        HebrewInterface = false;
        m_db->descriptor()->ReadOnly = true;
        TNukTable *u = table(this, "TbDbRo", "tq_pr");
        u->SetManualUpdateObj(false);
        u->Open();
        // Turned off right after the open. The table took the mode over while opening and keeps
        // it, and the shared descriptor is back to normal before a check can end the test.
        m_db->descriptor()->ReadOnly = false;
        QVERIFY(u->ReadOnlySet());
        QVERIFY(!u->UpdateObject);
        QVERIFY_THROWS_EXCEPTION(NukAbort, u->Edit());
        QCOMPARE(m_messages, QStringList{"ReadOnly"});
        delete u;
    }

    // A table with nothing to write it back refuses a change with a message
    // naming it, before anything is typed; the database keeps its rows. One
    // whose handlers write (manual) takes it.
    void tableThatCannotWriteRefusesEdits()
    {
        // SetManualUpdateObj is not called, so the table opens without an update object and
        // without being declared manual.
        TNukTable *t = table(this, "TbNoWrite", "tq_pr");
        t->Open();
        QVERIFY(!t->UpdateObject);
        QVERIFY_THROWS_EXCEPTION(NukAbort, t->Edit());
        QVERIFY_THROWS_EXCEPTION(NukAbort, t->Insert());
        QVERIFY_THROWS_EXCEPTION(NukAbort, t->Delete());
        // The message names the database table and not the dataset, whose name is TbNoWrite. It
        // comes once per refused call.
        QCOMPARE(m_messages, QStringList(3, QStringLiteral("לא ניתן לשנות כאן את הרשימה tq_pr: השינוי לא יישמר.")));
        QCOMPARE(t->State(), TDataSetState::dsBrowse);
        QCOMPARE(t->RecordCount(), 3);
        delete t;

        // The update object taken away while a row is edited: the post is
        // refused, the row stays in edit with what was typed.
        m_messages.clear();
        HebrewInterface = false;
        TNukTable *u = table(this, "TbTaken", "tq_pr");
        u->SetManualUpdateObj(false);
        u->Open();
        u->Edit();
        u->FieldByName("Name").SetAsString("Changed");
        // Edit was allowed because the object was still there, so the check has to be made again
        // at Post.
        u->UpdateObject = nullptr;
        QVERIFY_THROWS_EXCEPTION(NukAbort, u->Post());
        QCOMPARE(m_messages, QStringList{"The list tq_pr cannot be changed here: the change would not be saved."});
        QCOMPARE(u->State(), TDataSetState::dsEdit);
        QCOMPARE(u->FieldByName("Name").AsString(), QStringLiteral("Changed"));
        // Leaves the edit state before deleting the table.
        u->Cancel();
        delete u;

        TNukTable *manual = table(this, "TbManual", "tq_pr");
        manual->SetManualUpdateObj(true);
        manual->Open();
        manual->Edit();
        manual->FieldByName("Name").SetAsString("Shown only");
        manual->Post();
        delete manual;
        // Read after the three parts together: neither the refused changes, nor the cancelled one,
        // nor the manual post, which no handler wrote, reached the database.
        QCOMPARE(m_db->value("SELECT string_agg(name, ',' ORDER BY pr) FROM nuk.tq_pr").toString(),
                 QStringLiteral("Tower,Mall,Empty"));
    }

    void savedReadOnlyFlagsComeBack()
    {
        TNukTable t;
        t.DatabaseName = "DB";
        t.SetTableName("tq_pr");
        t.SetManualUpdateObj(false);
        t.SetIndexFieldNames("Pr");
        t.Open();
        // The flags have to be saved before they are all turned on; saved later, the value brought
        // back would be read-only.
        t.SaveFieldsReadOnly();
        t.SetAllFieldsReadOnly();
        t.ExcludeReadOnlyFields();
        // Each name is preceded by a semicolon, so the list starts with one. The names are in
        // lower case because no field was declared.
        QCOMPARE(t.UnUpdatebleFields, QStringLiteral(";pr;name;active"));
        t.Edit();
        t.Cancel();
        // Going through Edit and Cancel is enough to bring the saved flags back, so Name can be
        // written again.
        QVERIFY(!t.FieldByName("Name").ReadOnly);
    }
};

// Makes a main with an application object that has no GUI, which is enough for datasets. The moc
// file is included after it because the class with Q_OBJECT is declared in this source and not in
// a header.
QTEST_GUILESS_MAIN(tst_Query)
#include "tst_Query.moc"
