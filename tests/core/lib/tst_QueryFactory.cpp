/*
 * Runs the query, setting, temp table and column helpers of QueryFactory against a real PostgreSQL
 * database. A test makes its own TestDatabase, lays out the tables it needs with db.exec and calls
 * the helpers on db.descriptor(). What db.value reads comes over another server session than the
 * descriptor's, so it sees committed work but neither open transactions nor temp tables. The
 * setting tests also depend on order: a first read fills the kept column lists, then a change or a
 * statement count shows how later reads behave.
 */
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/WallClock.h"
#include "tests/support/TestDatabase.h"

#include <QScopeGuard>
#include <QTest>


// Qt Test runs the private slots in the order declared and calls a slot ending in _data first, to
// fill the rows of the slot it is named after. The class has no fields, so the tests hand nothing
// on to one another through it.
class tst_QueryFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void singleValues_data();
    void singleValues();
    void serverNowAndTables();
    void setupValuePrecedence();
    void setupColumnsFollowChanges_data();
    void setupColumnsFollowChanges();
    void oneStatementPerSettingRead();
    void prValue();
    void tempTablesThroughClone();
    void tempTableKeysAndRecreate();
    void columnLists();
    void shekelUnit();
    void addMissingColumns();
};

// One query per row, with what the text, integer, float and boolean readers must each make of the
// same result.
void tst_QueryFactory::singleValues_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("flag");
    // No row and a null value are expected to read alike: empty text, 0, 0.0 and false. A caller
    // of these readers can't tell the two apart.
    QTest::newRow("no row") << "SELECT 1 AS Result WHERE false" << "" << qint64(0) << 0.0 << false;
    QTest::newRow("null") << "SELECT NULL::integer AS Result" << "" << qint64(0) << 0.0 << false;
    QTest::newRow("number") << "SELECT 42 AS result" << "42" << qint64(42) << 42.0 << true;
    // PostgreSQL folds unquoted names to lower case, so Result, result and RESULT all arrive as
    // the column "result". Text that is not a number must read as 0 and false instead of raising.
    QTest::newRow("text column named in capitals") << "SELECT 'אבג' AS RESULT" << "אבג" << qint64(0) << 0.0 << false;
    // The integer 2 given here is not compared, as singleValues skips SelectInteger for this row.
    // The second column must not disturb the value read from Result.
    QTest::newRow("float") << "SELECT CAST(2.5 AS double precision) AS Result, 7 AS other" << "2.5" << qint64(2) << 2.5
                           << true;
}

// QTEST compares with the current row's column of the given name, so text, number and flag need no
// QFETCH of their own.
void tst_QueryFactory::singleValues()
{
    QFETCH(QString, sql);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    QTEST(SelectString(d, sql), "text");
    QFETCH(qint64, integer);
    // The row's tag is the switch here: renaming the "float" row would bring the integer check
    // back for 2.5.
    if (QTest::currentDataTag() != QLatin1String("float"))
        QCOMPARE(SelectInteger(d, sql), integer);
    QTEST(SelectFloat(d, sql), "number");
    QTEST(SelectBoolean(d, sql), "flag");
    // A null timestamp must come back as an invalid QDateTime. The check doesn't use the row's
    // data and simply repeats with every row.
    QVERIFY(!SelectDateTime(d, QStringLiteral("SELECT NULL::timestamp AS Result")).isValid());
}

void tst_QueryFactory::serverNowAndTables()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    // The tolerance below is just under two minutes either way: enough for a slow run, while a
    // reading that is off by a time zone fails.
    const QDateTime now = ServerNow(d);
    // A wall-clock reading of the server's local time.
    QVERIFY(qAbs(now.secsTo(ToWallClock(QDateTime::currentDateTime()))) < 120);
    // With true the time is cut to the minute, so 10:15:42 must come back with 0 seconds.
    const QDateTime minute = ServerNow(d, true);
    QCOMPARE(minute.time().second(), 0);

    // Created in lower case in schema nuk but asked for as TblExists with no schema: the helper
    // has to bridge both differences.
    db.exec(QStringLiteral("CREATE TABLE nuk.tblexists (a integer)"));
    QVERIFY(TableExists(d, QStringLiteral("TblExists")));
    QVERIFY(!TableExists(d, QStringLiteral("NoSuchTable")));
    // Names that are no identifiers never reach the SQL text.
    QVERIFY(!TableExists(d, QStringLiteral("x'); DROP TABLE nuk.tblexists; --")));
    // Asked again to show that the DROP TABLE inside the name above was never run.
    QVERIFY(TableExists(d, QStringLiteral("TblExists")));
    // A three-part name must lead to the table centralone in schema dbkbl; the middle part, dbo,
    // matches nothing created here.
    db.exec(QStringLiteral("CREATE TABLE dbkbl.centralone (a integer)"));
    QVERIFY(TableExists(d, QStringLiteral("DbKbl.dbo.CentralOne")));

    // The connection stays the same in both checks, so the answer has to come from the DATABASE
    // NAME parameter.
    d->SetParamValue(QStringLiteral("DATABASE NAME"), QStringLiteral(" companydb "));
    QVERIFY(!IsProjectDatabase(d));
    d->SetParamValue(QStringLiteral("DATABASE NAME"), QStringLiteral("nuk"));
    QVERIFY(IsProjectDatabase(d));
}

// GetSetupValue looks in two tables, and a value in setup_ext1 outranks the one in setup. With
// tstinboth holding 1 in setup and 2 in setup_ext1, the read must give 2.
void tst_QueryFactory::setupValuePrecedence()
{
    TestDatabase db;
    // Tables of this test's own making, whatever the template holds.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS nuk.setup CASCADE; DROP TABLE IF EXISTS nuk.setup_ext1 CASCADE"));
    db.exec(QStringLiteral("CREATE TABLE nuk.setup (tstonlyinsetup varchar(20), tstinboth integer, tstflag smallint)"));
    db.exec(QStringLiteral("CREATE TABLE nuk.setup_ext1 (tstinboth integer, tstrate double precision, tstnull smallint)"));
    db.exec(QStringLiteral("INSERT INTO nuk.setup (tstonlyinsetup, tstinboth, tstflag) VALUES ('בסיס', 1, 1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.setup_ext1 (tstinboth, tstrate) VALUES (2, 17.5)"));
    TNukDatabase *d = db.descriptor();

    // The expected values follow the column types: integer as a whole number, double precision as
    // a float, varchar as text, and smallint as a flag, so the stored 1 in tstflag reads as true.
    QCOMPARE(GetSetupValue(d, QStringLiteral("TstInBoth")), QVariant(qint64(2)));
    QCOMPARE(GetSetupValue(d, QStringLiteral("tstonlyinsetup")), QVariant(QStringLiteral("בסיס")));
    QCOMPARE(GetSetupValue(d, QStringLiteral("TSTFLAG")), QVariant(true));
    QCOMPARE(GetSetupValue(d, QStringLiteral("tstrate")), QVariant(17.5));
    // tstnull exists in setup_ext1 but the INSERT gave it no value. An existing column that is
    // null gives a null result; the error is kept for a column found in neither table.
    QVERIFY(GetSetupValue(d, QStringLiteral("tstnull")).isNull());

    // A setting in both tables that Setup_Ext1 leaves empty is Setup's
    // (a folder set only there); one it holds is its own.
    db.exec(QStringLiteral("ALTER TABLE nuk.setup ADD tstdir varchar(250), ADD tstdir2 varchar(250), ADD tstdir3 varchar(250);"
                           "ALTER TABLE nuk.setup_ext1 ADD tstdir varchar(250), ADD tstdir2 varchar(250), ADD tstdir3 varchar(250);"
                           "UPDATE nuk.setup SET tstdir='/srv/orders', tstdir2='/srv/old';"
                           "UPDATE nuk.setup_ext1 SET tstdir2='/srv/new'"));
    // The three columns were added after the reads above, so these reads also need the new columns
    // to be noticed. TstDir is null in setup_ext1 and falls back to setup, TstDir2 is filled in
    // both and takes setup_ext1's, and TstDir3 is null in both and gives empty text without an
    // error.
    QCOMPARE(GetSetupValue(d, QStringLiteral("TstDir")), QVariant(QStringLiteral("/srv/orders")));
    QCOMPARE(GetSetupValue(d, QStringLiteral("TstDir2")), QVariant(QStringLiteral("/srv/new")));
    QCOMPARE(GetSetupValue(d, QStringLiteral("TstDir3")), QVariant(QString()));

    // The second name carries SQL of its own. It must be refused with the same message as a plain
    // unknown column, before it can become part of a statement.
    const QStringList bad{QStringLiteral("NoSuchColumn"), QStringLiteral("tstrate from setup_ext1; drop table nuk.setup --")};
    for (const QString &column : bad) {
        try {
            GetSetupValue(d, column);
            QFAIL("a missing column must raise");
        } catch (const NukError &e) {
            QCOMPARE(e.message(), QStringLiteral("Field does not exist in setup or Setup_Ext1"));
        }
    }
    // The one row still being there shows that the DROP TABLE in the bad name had no effect.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.setup")).toInt(), 1);
}

namespace {

// The Setup tables of the setting tests, whatever the template holds.
void makeSetupTables(TestDatabase &db)
{
    // CASCADE also drops views that read these tables; without it PostgreSQL would refuse the DROP
    // while such a view exists.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS nuk.setup CASCADE; DROP TABLE IF EXISTS nuk.setup_ext1 CASCADE"));
    // tstonlyinsetup and tstflag are in setup alone, tstrate and tstnull in setup_ext1 alone, and
    // tstinboth in both with different values, so a result tells which table it was read from.
    db.exec(QStringLiteral("CREATE TABLE nuk.setup (tstonlyinsetup varchar(20), tstinboth integer, tstflag smallint)"));
    db.exec(QStringLiteral("CREATE TABLE nuk.setup_ext1 (tstinboth integer, tstrate double precision, tstnull smallint)"));
    db.exec(QStringLiteral("INSERT INTO nuk.setup (tstonlyinsetup, tstinboth, tstflag) VALUES ('בסיס', 1, 1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.setup_ext1 (tstinboth, tstrate) VALUES (2, 17.5)"));
}

} // namespace

// The column lists of the setting tables are kept between reads: a change
// another session makes after a read is seen by the next read.
void tst_QueryFactory::setupColumnsFollowChanges_data()
{
    // readBefore is read while the old layout stands, change alters the layout, and column is what
    // gets read afterwards. The two names differ in the "renamed" row.
    QTest::addColumn<QString>("readBefore");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected"); // invalid: the column is missing
    QTest::addColumn<bool>("inTransaction");
    // The DEFAULT also fills the row already in setup_ext1, so the new column holds a value at
    // once and must win over the one in setup.
    const QString added = QStringLiteral("ALTER TABLE nuk.setup_ext1 ADD tstonlyinsetup varchar(20) DEFAULT 'הרחבה'");
    QTest::newRow("added to Setup_Ext1, over Setup's")
        << "tstonlyinsetup" << added << "tstonlyinsetup" << QVariant(QStringLiteral("הרחבה")) << false;
    QTest::newRow("added, read in a transaction")
        << "tstonlyinsetup" << added << "tstonlyinsetup" << QVariant(QStringLiteral("הרחבה")) << true;
    // The 2 disappears with the column, which leaves the 1 in setup as the answer.
    QTest::newRow("dropped from Setup_Ext1: Setup's") << "tstinboth" << "ALTER TABLE nuk.setup_ext1 DROP COLUMN tstinboth"
                                                      << "tstinboth" << QVariant(qint64(1)) << false;
    // tstflag was in setup alone, so after the drop it is nowhere, and the invalid QVariant sends
    // the test to its exception branch.
    QTest::newRow("dropped everywhere") << "tstflag" << "ALTER TABLE nuk.setup DROP COLUMN tstflag" << "tstflag"
                                        << QVariant() << false;
    // The stored 1 stays the same but must now read as a number instead of true, so a remembered
    // column type has to follow the change as well.
    QTest::newRow("a flag made a number") << "tstflag" << "ALTER TABLE nuk.setup ALTER COLUMN tstflag TYPE integer"
                                          << "tstflag" << QVariant(qint64(1)) << false;
    QTest::newRow("renamed") << "tstonlyinsetup" << "ALTER TABLE nuk.setup RENAME COLUMN tstonlyinsetup TO tstrenamed"
                             << "tstrenamed" << QVariant(QStringLiteral("בסיס")) << false;
    // The new table has the same name and the same tstrate column, yet PostgreSQL gives it a new
    // object id. The read must give 3.5 from the new table, not 17.5.
    QTest::newRow("Setup_Ext1 made again")
        << "tstrate"
        << "DROP TABLE nuk.setup_ext1; CREATE TABLE nuk.setup_ext1 (tstrate double precision);"
           " INSERT INTO nuk.setup_ext1 VALUES (3.5)"
        << "tstrate" << QVariant(3.5) << false;
}

void tst_QueryFactory::setupColumnsFollowChanges()
{
    QFETCH(QString, readBefore);
    QFETCH(QString, change);
    QFETCH(QString, column);
    QFETCH(QVariant, expected);
    QFETCH(bool, inTransaction);
    TestDatabase db;
    makeSetupTables(db);
    TNukDatabase *d = db.descriptor();
    // These two reads fill the kept column lists before the change. Without them the read below
    // would be the first one and could not show that an outdated list is noticed.
    GetSetupValue(d, QStringLiteral("tstrate"));
    GetSetupValue(d, readBefore);
    db.exec(change);
    // The transaction begins after the change is committed, so the first setting read inside it is
    // the one that meets the new layout.
    if (inTransaction)
        BeginDbTransaction(d);
    if (expected.isValid()) {
        QCOMPARE(GetSetupValue(d, column), expected);
    } else {
        try {
            GetSetupValue(d, column);
            QFAIL("a missing column must raise");
        } catch (const NukError &e) {
            QCOMPARE(e.message(), QStringLiteral("Field does not exist in setup or Setup_Ext1"));
        }
    }
    // Once a statement fails, PostgreSQL refuses the rest of the transaction until a rollback. The
    // SELECT would therefore fail if the setting read had left an error behind.
    if (inTransaction) {
        // The transaction is still usable.
        QCOMPARE(SelectInteger(d, QStringLiteral("SELECT 5 AS Result")), 5);
        RollbackDbTransaction(d);
    }
}

// After the first read, a setting costs one statement, whichever column of
// the setting tables it reads; a missing one costs one look-up.
void tst_QueryFactory::oneStatementPerSettingRead()
{
    TestDatabase db;
    makeSetupTables(db);
    db.exec(QStringLiteral("DROP TABLE IF EXISTS nuk.pr CASCADE"));
    db.exec(QStringLiteral("CREATE TABLE nuk.pr (pr varchar(10) primary key, teur varchar(50))"));
    db.exec(QStringLiteral("INSERT INTO nuk.pr (pr, teur) VALUES ('P1', 'מגדל')"));
    TNukDatabase *d = db.descriptor();
    // One read for the setting tables and one for pr, made before the observer is set, so that the
    // statements of a first read are not counted.
    GetSetupValue(d, QStringLiteral("tstrate"));
    GetPrValue(d, QStringLiteral("Teur"), QStringLiteral("P1"));
    QStringList statements;
    // The observer belongs to the DbConnection class and not to one connection, and it writes into
    // the local list by reference.
    DbConnection::StatementObserver = [&statements](const QString &sql, const QVariantList &) { statements << sql; };
    // A failing QCOMPARE returns from the function early. The guard clears the observer on that
    // way out too, before it could write to a list that is gone.
    const auto unset = qScopeGuard([] { DbConnection::StatementObserver = nullptr; });
    // Empties the list, runs the read and returns how many statements it sent. The check inside
    // the read covers the value, the outer QCOMPARE the cost.
    auto count = [&statements](auto read) {
        statements.clear();
        read();
        return statements.size();
    };
    QCOMPARE(count([d] { QCOMPARE(GetSetupValue(d, QStringLiteral("tstrate")), QVariant(17.5)); }), 1);
    // TstFlag was not read before and lies in setup, while the warming read went to setup_ext1:
    // one first read must be enough for the columns of both tables.
    QCOMPARE(count([d] { QCOMPARE(GetSetupValue(d, QStringLiteral("TstFlag")), QVariant(true)); }), 1);
    QCOMPARE(count([d] {
                 QCOMPARE(GetPrValue(d, QStringLiteral("teur"), QStringLiteral("P1")), QVariant(QStringLiteral("מגדל")));
             }),
             1);
    // The one statement is the look-up that confirms the column is missing before the error is
    // raised.
    QCOMPARE(count([d] { QVERIFY_THROWS_EXCEPTION(NukError, GetSetupValue(d, QStringLiteral("NoSuchColumn"))); }), 1);
}

// The column name and the key need different care: a key can be any text and must reach the server
// as a value, while a column name that is not a plain existing column must raise.
void tst_QueryFactory::prValue()
{
    TestDatabase db;
    db.exec(QStringLiteral("DROP TABLE IF EXISTS nuk.pr CASCADE"));
    db.exec(QStringLiteral("CREATE TABLE nuk.pr (pr varchar(10) primary key, teur varchar(50))"));
    // The doubled quote is SQL's way of writing one, so the second key is stored as P'2.
    db.exec(QStringLiteral("INSERT INTO nuk.pr (pr, teur) VALUES ('P1', 'מגדל'), ('P''2', 'other')"));
    TNukDatabase *d = db.descriptor();
    QCOMPARE(GetPrValue(d, QStringLiteral("Teur"), QStringLiteral("P1")), QVariant(QStringLiteral("מגדל")));
    QCOMPARE(GetPrValue(d, QStringLiteral("Teur"), QStringLiteral("P'2")), QVariant(QStringLiteral("other")));
    // A key with no row gives empty text and no error.
    QCOMPARE(GetPrValue(d, QStringLiteral("Teur"), QStringLiteral("none")), QVariant(QString()));
    QVERIFY_THROWS_EXCEPTION(NukError, GetPrValue(d, QStringLiteral("1 as rst; drop table nuk.pr; --"),
                                                  QStringLiteral("P1")));
    // Both rows must survive the DROP TABLE carried in the column name.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.pr")).toInt(), 2);
}

void tst_QueryFactory::tempTablesThroughClone()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    // The last argument lists the primary key columns, separated by semicolons.
    CreateTempTable(d, QStringLiteral("Stage"), QStringLiteral("Pr varchar(10), Tpr varchar(10), Sa varchar(20), "
                                                               "Kamut double precision"),
                    QStringLiteral("Pr;Tpr;Sa"));
    // B goes in before A, so reading A first below proves the ORDER BY and not the order of
    // insertion.
    ExecSql(d, QStringLiteral("INSERT INTO Stage VALUES ('1','2','B',1),('1','2','A',2)"));

    // The flag is up just while the clone is made, to show that the clone copies it. The source is
    // set back at once because it has to write again below.
    d->ReadOnly = true;
    TNukDatabase *clone = CloneDatabase(d, QStringLiteral("TmpDB"));
    d->ReadOnly = false;
    QVERIFY(clone->ReadOnly);
    QCOMPARE(clone->DatabaseName, QStringLiteral("TmpDB"));
    // Both descriptors point at the same connection object, but the clone must not own it, or
    // deleting the clone would end the source's session.
    QCOMPARE(clone->Connection, d->Connection);
    QVERIFY(!clone->OwnsConnection);
    // Readers of a staged table order explicitly.
    auto q = NewSpeedQuery(clone);
    q->SQL << QStringLiteral("SELECT Sa FROM Stage ORDER BY Pr, Tpr, Sa");
    q->Open();
    QCOMPARE(q->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("A"));
    q.reset();
    // Another server session does not see it.
    QVERIFY(db.value(QStringLiteral("SELECT to_regclass('pg_temp.stage')")).isNull());

    // A transaction begun through the clone is the source's transaction.
    BeginDbTransaction(clone);
    QVERIFY(d->Connection->inTransaction());
    // A dataset that only names the clone joins that same session: it sees
    // the staged rows and the open transaction's work.
    ExecSql(d, QStringLiteral("INSERT INTO Stage VALUES ('1','2','C',3)"));
    {
        // This query gets names alone and no descriptor. It counts 3, the two staged rows plus the
        // uncommitted C, which is possible only in the source's own session. The block ends the
        // query before the rollback.
        auto byName = NewGetQuery(d->SessionName, QStringLiteral("TmpDB"));
        byName->SQL.Add(QStringLiteral("SELECT count(*) AS n FROM Stage"));
        byName->Open();
        QCOMPARE(byName->FieldByName(QStringLiteral("n")).AsInteger(), 3);
    }
    // The clone was named TmpDB, so the look-up by name must ignore letter case.
    QCOMPARE(AppObject()->FindConnection(QStringLiteral("tmpdb")), d->Connection);
    RollbackDbTransaction(clone);

    delete clone;
    // The name goes with the clone; the source's session stays.
    QCOMPARE(AppObject()->FindConnection(QStringLiteral("TmpDB")), nullptr);
    QVERIFY(d->Connection->isOpen());
    // The rollback through the clone took row C away. The table itself was made before that
    // transaction and stays with its two rows.
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT count(*) AS Result FROM Stage")), 2);

    // The table goes with the connection.
    d->Connection->close();
    // A temp table lives as long as its server session. Closing ends that session, and the same
    // connection object opens a new one without the table.
    d->Connection->open();
    QVERIFY(!TableExists(d, QStringLiteral("#Stage")));
}

void tst_QueryFactory::tempTableKeysAndRecreate()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    const QString defs = QStringLiteral("Pr varchar(10), Tpr varchar(10), Sa varchar(20)");
    CreateTempTable(d, QStringLiteral("Keyed"), defs, QStringLiteral("Pr;Tpr;Sa"));
    // Created twice: the first is dropped.
    CreateTempTable(d, QStringLiteral("Keyed"), defs, QStringLiteral("Pr;Tpr;Sa"));
    // Reads the key from the server's catalog. indkey holds the column numbers in key order, and
    // array_position sorts by that place rather than by the place in the table. It runs through d
    // because the temp table is visible in that session alone.
    const QString keyColumns = SelectString(
        d, QStringLiteral("SELECT string_agg(a.attname, ',' ORDER BY array_position(i.indkey, a.attnum)) AS Result "
                          "FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                          "WHERE i.indrelid = to_regclass('keyed') AND i.indisprimary"));
    QCOMPARE(keyColumns, QStringLiteral("pr,tpr,sa"));
    CreateTempTable(d, QStringLiteral("Unkeyed"), defs, QString());
    // An empty key list must leave the table with no index, so the two equal rows inserted next
    // are accepted.
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT count(*) AS Result FROM pg_index WHERE indrelid = "
                                             "to_regclass('unkeyed')")),
             0);
    ExecSql(d, QStringLiteral("INSERT INTO Unkeyed VALUES ('1','1','1'),('1','1','1')"));
    DropTempTable(d, QStringLiteral("Unkeyed"));
    QVERIFY(!TableExists(d, QStringLiteral("Unkeyed")));
    // Dropping a table that is already gone must pass without an error.
    DropTempTable(d, QStringLiteral("Unkeyed"));

    RecreateTable(d, QStringLiteral("PermTable"), QStringLiteral("A integer, B varchar(5)"), QStringLiteral("A"));
    ExecSql(d, QStringLiteral("INSERT INTO PermTable VALUES (1,'x')"));
    RecreateTable(d, QStringLiteral("PermTable"), QStringLiteral("A integer, B varchar(5)"), QStringLiteral("A"));
    // The second RecreateTable must replace the table together with its row. The count runs in the
    // other session, so the table has to be a permanent one in schema nuk.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.permtable")).toInt(), 0);
}

void tst_QueryFactory::columnLists()
{
    TestDatabase db;
    // "user" is a reserved word in PostgreSQL and needs quotes, while database is not reserved.
    // The list must quote the first and leave the second bare.
    db.exec(QStringLiteral("CREATE TABLE nuk.cols (pr varchar(10), database varchar(5), \"user\" integer, "
                           "flag smallint, amount double precision, dt timestamp(3))"));
    db.exec(QStringLiteral("CREATE TABLE dbkbl.cent (kbl integer, name varchar(30))"));
    TNukDatabase *d = db.descriptor();
    QCOMPARE(TableColumnList(d, QStringLiteral("Cols")), QStringLiteral("pr,database,\"user\",flag,amount,dt"));
    QCOMPARE(TableColumnList(d, QStringLiteral("DbKbl.dbo.Cent")), QStringLiteral("kbl,name"));
    // Cent is given without a schema and must still be found in dbkbl; the last argument goes in
    // front of each column name.
    QCOMPARE(TableFieldList(d, QStringLiteral("Cent"), QStringLiteral("x.")), QStringLiteral("x.kbl,x.name"));
    // Types come in the server's own spelling, so varchar(30) is listed as character varying(30).
    QCOMPARE(TableColumnDefinitions(d, QStringLiteral("Cent"), QStringLiteral("DbKbl")),
             QStringLiteral("kbl integer,name character varying(30)"));
    CreateTempTableLikeIdn(d, QStringLiteral("ColsCopy"), QStringLiteral("Cols"), QStringLiteral("pr"));
    ExecSql(d, QStringLiteral("INSERT INTO ColsCopy (pr) VALUES ('a'),('b')"));
    // Only pr was inserted, so IDN must number the rows 1 and 2 and flag must default to 0: 2 + 0
    // = 2. A null flag would make the whole sum null, which SelectInteger reads as 0.
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT max(IDN) + max(flag) AS Result FROM ColsCopy")), 2);
    QCOMPARE(FindWhereLine({QStringLiteral("SELECT *"), QStringLiteral("FROM x"), QStringLiteral("where a=1")}), 2);
    QCOMPARE(FindWhereLine({QStringLiteral("SELECT *"), QStringLiteral("WHEREVER")}), -1);
}

void tst_QueryFactory::shekelUnit()
{
    TestDatabase db;
    db.exec(QStringLiteral("DROP TABLE IF EXISTS nuk.ymmasad CASCADE"));
    db.exec(QStringLiteral("CREATE TABLE nuk.ymmasad (ym varchar(5) primary key, teur varchar(20))"));
    TNukDatabase *d = db.descriptor();
    // With no units in the table the code is empty text, not an error.
    QCOMPARE(ShekelUnitCode(d), QString());
    // Codes 9 and 4 both spell the shekel, once as the abbreviation and once as the sign; 4 is
    // expected. Code 1 is the metre and must be passed over although it is the lowest.
    db.exec(QStringLiteral("INSERT INTO nuk.ymmasad VALUES ('9', 'ש\"ח'), ('4', '₪'), ('1', 'מטר')"));
    QCOMPARE(ShekelUnitCode(d), QStringLiteral("4"));
}

void tst_QueryFactory::addMissingColumns()
{
    TestDatabase db;
    // The two tables share just pr. The other five columns here are to be added to amdst, whose
    // old1 and old2 are the extra ones.
    db.exec(QStringLiteral("CREATE TABLE nuk.amsrc (pr varchar(10), num integer, flag smallint, tar timestamp(3),"
                           " teur varchar(40), \"user\" integer)"));
    db.exec(QStringLiteral("CREATE TABLE nuk.amdst (pr varchar(10), old1 integer, old2 integer)"));
    // With a row already present, a NOT NULL column can be added only together with a value for
    // that row.
    db.exec(QStringLiteral("INSERT INTO nuk.amdst VALUES ('P', 1, 2)"));
    // The view makes PostgreSQL refuse to drop old2, which the second call below relies on.
    db.exec(QStringLiteral("CREATE VIEW nuk.amview AS SELECT old2 FROM nuk.amdst"));
    TNukDatabase *d = db.descriptor();
    // Lists name, type and NOT NULL in column order. Dropped columns stay in pg_attribute, hence
    // the attisdropped filter. It reads through the other session and so shows committed changes
    // only.
    const auto columns = [&db] {
        return db.value(QStringLiteral(
                   "SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod)"
                   " || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END, ',' ORDER BY a.attnum)"
                   " FROM pg_attribute a WHERE a.attrelid = to_regclass('nuk.amdst') AND a.attnum > 0"
                   " AND NOT a.attisdropped")).toString();
    };

    AddMissingColumns(d, QStringLiteral("AmSrc"), QStringLiteral("AmDst"), false);
    // New columns follow the old ones in the source's order. The smallint becomes NOT NULL and
    // timestamp(3) becomes timestamp(0); user appears without quotes because attname is the bare
    // name.
    QCOMPARE(columns(), QStringLiteral("pr character varying(10),old1 integer,old2 integer,num integer,"
                                       "flag smallint not null,tar timestamp(0) without time zone,"
                                       "teur character varying(40),user integer"));
    QCOMPARE(db.value(QStringLiteral("SELECT flag FROM nuk.amdst")).toInt(), 0);

    // Dropping the extra columns in a transaction: one a view reads stays,
    // and the transaction goes on.
    BeginDbTransaction(d);
    // true also drops columns that the source lacks: old1 goes, while old2 is refused because of
    // the view. That refusal must not abort the transaction, which the SELECT after it proves.
    AddMissingColumns(d, QStringLiteral("AmSrc"), QStringLiteral("AmDst"), true);
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT count(*) AS Result FROM AmDst")), 1);
    // The commit has to come before columns(), which could not see the changes otherwise.
    CommitDbTransaction(d);
    QCOMPARE(columns(), QStringLiteral("pr character varying(10),old2 integer,num integer,"
                                       "flag smallint not null,tar timestamp(0) without time zone,"
                                       "teur character varying(40),user integer"));

    QVERIFY_THROWS_EXCEPTION(NukError, AddMissingColumns(d, QStringLiteral("NoSuchTable"), QStringLiteral("AmDst"), true));
    QVERIFY_THROWS_EXCEPTION(NukError, AddMissingColumns(d, QStringLiteral("AmSrc"), QStringLiteral("x; DROP"), false));
    // Six commas mean the seven columns from before: neither failed call changed the table.
    QCOMPARE(columns().count(QLatin1Char(',')), 6);
}

QTEST_GUILESS_MAIN(tst_QueryFactory)
#include "tst_QueryFactory.moc"
