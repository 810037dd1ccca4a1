/*
 * Checks the path of a query parameter from its setter, through its SQL literal and its place in
 * the statement text, to the server and back into a field. The literal and inlining tests are
 * table-driven and work on text alone, while the others run commands against a test database.
 * Those tests lean on one rule: clearing a query's SQL leaves its parameters in place, so a value
 * set for one statement serves the next. They also cover connections shared by name, reading NULL
 * or absent data, and the text of a failure.
 */
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/db/WallClock.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

class tst_SpeedQuery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void literals_data();
    void literals();
    void inlining_data();
    void inlining();
    void valuesRoundTrip();
    void sharedConnectionPerName();
    void readersOnNullAndNoRow();
    void paramsSurviveExecAndFailureText();
    void severalStatementsInOneText();
};

// Names the setter a table row goes through, since the literal depends on the setter as well as
// the value. The two Value entries call SetValue with a typed argument, and Unassigned calls
// nothing.
enum class Set { String, Integer, Float, DateTime, Boolean, Null, Unassigned, ValueInt, ValueText };
// Test-table columns and QFETCH carry their values through Qt's meta-type system, so the enum has
// to be known there.
Q_DECLARE_METATYPE(Set)

static void assign(TNukParam &p, Set how, const QVariant &v)
{
    switch (how) {
    case Set::String: p.SetAsString(v.toString()); break;
    case Set::Integer: p.SetAsInteger(v.toLongLong()); break;
    case Set::Float: p.SetAsFloat(v.toDouble()); break;
    case Set::DateTime: p.SetAsDateTime(v.toDateTime()); break;
    case Set::Boolean: p.SetAsBoolean(v.toBool()); break;
    // Clear() and no call at all are separate cases: the first must give NULL, the second an empty
    // quoted text.
    case Set::Null: p.Clear(); break;
    case Set::Unassigned: break;
    // toInt() and toString() matter here, because SetValue takes the literal's form from the type
    // it is given.
    case Set::ValueInt: p.SetValue(v.toInt()); break;
    case Set::ValueText: p.SetValue(v.toString()); break;
    }
}

void tst_SpeedQuery::literals_data()
{
    QTest::addColumn<Set>("how");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("literal");
    QTest::newRow("text") << Set::String << QVariant(QStringLiteral("abc")) << QStringLiteral("'abc'");
    QTest::newRow("apostrophe") << Set::String << QVariant(QStringLiteral("O'Neil")) << QStringLiteral("'O''Neil'");
    QTest::newRow("hebrew with quote") << Set::String << QVariant(QStringLiteral("דו\"ח")) << QStringLiteral("'דו\"ח'");
    // SetAsInteger(3) gives '3' in quotes, while SetValue(42) in the next row gives a bare 42.
    QTest::newRow("integer is quoted text") << Set::Integer << QVariant(3) << QStringLiteral("'3'");
    QTest::newRow("value integer") << Set::ValueInt << QVariant(42) << QStringLiteral("42");
    QTest::newRow("value text") << Set::ValueText << QVariant(QStringLiteral("x")) << QStringLiteral("'x'");
    QTest::newRow("float") << Set::Float << QVariant(1.5) << QStringLiteral("CAST(1.5 AS double precision)");
    // The sum differs from 0.3 in its last bits, so it takes 17 significant digits to write; a
    // shorter 0.3 would name another double.
    QTest::newRow("float full precision") << Set::Float << QVariant(0.1 + 0.2)
                                          << QStringLiteral("CAST(0.30000000000000004 AS double precision)");
    QTest::newRow("negative float") << Set::Float << QVariant(-1234.25) << QStringLiteral("CAST(-1234.25 AS double precision)");
    // The fraction is dropped, not rounded: 14:07:09.750 becomes 14:07:09, where rounding would
    // give 14:07:10.
    QTest::newRow("date-time cut to seconds")
        << Set::DateTime << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 750)))
        << QStringLiteral("TIMESTAMP '2024-03-05 14:07:09'");
    // Booleans are written as numbers, which lets them go into the smallint column used in
    // valuesRoundTrip.
    QTest::newRow("true") << Set::Boolean << QVariant(true) << QStringLiteral("1");
    QTest::newRow("false") << Set::Boolean << QVariant(false) << QStringLiteral("0");
    QTest::newRow("null") << Set::Null << QVariant() << QStringLiteral("NULL");
    // A parameter nobody set must not turn into NULL, because comparing with NULL matches no row
    // while comparing with '' can.
    QTest::newRow("never given") << Set::Unassigned << QVariant() << QStringLiteral("''");
}

void tst_SpeedQuery::literals()
{
    QFETCH(Set, how);
    QFETCH(QVariant, value);
    QFETCH(QString, literal);
    TNukParam p(QStringLiteral("P"));
    assign(p, how, value);
    QCOMPARE(ParamLiteral(p), literal);
}

void tst_SpeedQuery::inlining_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two parameters") << QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr AND Tpr=:Tpr")
                                  << QStringLiteral("SELECT Teur FROM Pr WHERE Pr='12' AND Tpr='3'");
    // Pr is a prefix of Prk, so a plain text replacement of :Pr would leave '12'k here.
    QTest::newRow("longer name keeps its value") << QStringLiteral("a=:Pr AND b=:Prk")
                                                 << QStringLiteral("a='12' AND b='99'");
    // No parameter is called Prc. The whole name has to match, so the known Pr inside it is not
    // used and the text stays as written.
    QTest::newRow("prefix of an unknown name stays") << QStringLiteral("a=:Prc") << QStringLiteral("a=:Prc");
    QTest::newRow("case ignored") << QStringLiteral("a=:pR") << QStringLiteral("a='12'");
    QTest::newRow("quoted text untouched") << QStringLiteral("a=':Pr' AND b=:Pr")
                                           << QStringLiteral("a=':Pr' AND b='12'");
    // The two apostrophes in it''s stand for one inside the text, so the first :Pr is still quoted
    // and only the second is replaced.
    QTest::newRow("doubled quote inside text") << QStringLiteral("a='it''s :Pr' OR b=:Pr")
                                               << QStringLiteral("a='it''s :Pr' OR b='12'");
    // The double colon is PostgreSQL's cast, so the Pr after it is a type name even though a
    // parameter has the same name.
    QTest::newRow("cast untouched") << QStringLiteral("SELECT x::Pr, :Pr") << QStringLiteral("SELECT x::Pr, '12'");
    // Everything between the $$ marks is a quoted body, including := and :Pr; replacement starts
    // again after the closing mark.
    QTest::newRow("dollar body untouched") << QStringLiteral("DO $$ BEGIN x := :Pr; END $$; SELECT :Pr")
                                           << QStringLiteral("DO $$ BEGIN x := :Pr; END $$; SELECT '12'");
    // Here the name is ended by the end of the string, with no character after it to stop the
    // scan.
    QTest::newRow("end of text") << QStringLiteral("WHERE Tpr=:Tpr") << QStringLiteral("WHERE Tpr='3'");
}

void tst_SpeedQuery::inlining()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    TNukParams params;
    // All rows share these three values. ParamByName adds a name the empty list does not have yet,
    // and Pr goes in before the longer Prk.
    params.ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("12"));
    params.ParamByName(QStringLiteral("Tpr")).SetAsInteger(3);
    params.ParamByName(QStringLiteral("Prk")).SetAsString(QStringLiteral("99"));
    QCOMPARE(InlineParameters(sql, params), expected);
}

// Every literal form must read back from the server as the value written.
void tst_SpeedQuery::valuesRoundTrip()
{
    TestDatabase db;
    auto q = CreateSpeedQuery(db.descriptor());
    // timestamp(3) could hold the 750 milliseconds written below, so their loss comes from the
    // literal and not from the column.
    q->SQL << QStringLiteral("CREATE TABLE rt (t varchar(50), i integer, f double precision, d timestamp(3), b smallint)");
    q->ExecSQL();
    q->SQL.clear();
    q->SQL << QStringLiteral("INSERT INTO rt VALUES (:T, :I, :F, :D, :B)");
    // The text mixes an apostrophe, double quotes, a backtick, a backslash and Hebrew, so that a
    // character changed by quoting or encoding shows up.
    q->ParamByName(QStringLiteral("T")).SetAsString(QStringLiteral("O'Neil \"דו\"ח\" ` \\ שלום"));
    q->ParamByName(QStringLiteral("I")).SetAsInteger(-17);
    q->ParamByName(QStringLiteral("F")).SetAsFloat(1.0 / 3.0);
    q->ParamByName(QStringLiteral("D")).SetAsDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 750)));
    q->ParamByName(QStringLiteral("B")).SetAsBoolean(true);
    q->ExecSQL();
    QCOMPARE(q->RowsAffected, 1);
    q->SQL.clear();
    // T, F, D and B still hold the values given for the INSERT. The row is found only if each
    // literal equals what was stored; f = :F needs the double to be exact, and d = :D works
    // because both sides were cut to seconds.
    q->SQL << QStringLiteral("SELECT * FROM rt WHERE t = :T AND f = :F AND d = :D AND b = :B");
    q->Open();
    QCOMPARE(q->FieldByName(QStringLiteral("T")).AsString(), QStringLiteral("O'Neil \"דו\"ח\" ` \\ שלום"));
    QCOMPARE(q->FieldByName(QStringLiteral("i")).AsInteger(), -17);
    // QCOMPARE allows doubles a tiny difference, so the strict check of this value is the WHERE
    // clause above.
    QCOMPARE(q->FieldByName(QStringLiteral("F")).AsFloat(), 1.0 / 3.0);
    QCOMPARE(q->FieldByName(QStringLiteral("D")).AsDateTime(), WallClock(QDate(2024, 3, 5), QTime(14, 7, 9)));
    QCOMPARE(q->FieldByName(QStringLiteral("B")).AsBoolean(), true);
    // A reading local time skips (Israel's spring gap) is read as it is.
    q->SQL.clear();
    q->SQL << QStringLiteral("SELECT TIMESTAMP '2024-03-29 02:30:00' AS D, DATE '1990-03-25' AS Dt");
    q->Open();
    QCOMPARE(q->FieldByName(QStringLiteral("D")).AsDateTime(), WallClock(QDate(2024, 3, 29), QTime(2, 30)));
    QCOMPARE(q->FieldByName(QStringLiteral("Dt")).AsDateTime(), WallClock(QDate(1990, 3, 25)));
    // A NULL parameter writes NULL.
    q->SQL.clear();
    q->SQL << QStringLiteral("UPDATE rt SET t = :T");
    // T still holds the text from the INSERT, and without Clear() that text would be written
    // again.
    q->ParamByName(QStringLiteral("T")).Clear();
    q->ExecSQL();
    // The table was created without a schema and is found in nuk, the first schema on the
    // session's search_path.
    QVERIFY(db.value(QStringLiteral("SELECT t FROM nuk.rt")).isNull());
}

void tst_SpeedQuery::sharedConnectionPerName()
{
    TestDatabase db;
    QObject owner;
    auto *a = new TDatabase(&owner);
    a->DatabaseName = QStringLiteral("Proj");
    a->Params << QStringLiteral("DATABASE NAME=nuk");
    // The first lookup passes the owner. The next one gives only the name, in another letter case,
    // and must reach the same connection, as must the descriptor.
    DbConnection *c1 = AppObject()->GetConnection(QStringLiteral("Proj"), &owner);
    QVERIFY(c1);
    QCOMPARE(AppObject()->GetConnection(QStringLiteral("proj")), c1);
    QCOMPARE(DatabaseConnection(a), c1);

    // One session: a temp table made through one command is seen by another,
    // and a transaction begun for the descriptor covers both.
    auto first = CreateSpeedQuery(a);
    first->SQL << QStringLiteral("CREATE TEMP TABLE tt (a integer)");
    first->ExecSQL();
    // The table is made before the transaction starts, so the rollback takes back the inserted row
    // but leaves the table there to be counted.
    BeginDbTransaction(a);
    auto second = NewCommandOnConnection(AppObject()->GetConnection(QStringLiteral("PROJ")));
    second->SQL << QStringLiteral("INSERT INTO tt VALUES (1)");
    second->ExecSQL();
    // The insert went through second, the rollback goes through the descriptor. A count of 1 below
    // would mean the two were not in the same transaction.
    RollbackDbTransaction(a);
    second->SQL.clear();
    second->SQL << QStringLiteral("SELECT count(*) AS Result FROM tt");
    second->Open();
    QCOMPARE(second->FieldByName(QStringLiteral("result")).AsInteger(), 0);

    // The session settings the triggers read are set on connect.
    second->SQL.clear();
    second->SQL << QStringLiteral("SELECT current_setting('search_path') AS Result");
    second->Open();
    QCOMPARE(second->FieldByName(QStringLiteral("Result")).AsString(), QStringLiteral("nuk, dbkbl"));
}

void tst_SpeedQuery::readersOnNullAndNoRow()
{
    TestDatabase db;
    auto q = CreateSpeedQuery(db.descriptor());
    q->SQL << QStringLiteral("SELECT NULL AS n, 5 AS v");
    q->Open();
    // A NULL field gives each reader's empty value, such as 0 or an invalid date, so IsNull() is
    // what tells a NULL from a real zero.
    TNukVariant &n = q->FieldByName(QStringLiteral("N"));
    QVERIFY(n.IsNull());
    QCOMPARE(n.AsString(), QString());
    QCOMPARE(n.AsInteger(), 0);
    QCOMPARE(n.AsFloat(), 0.0);
    QCOMPARE(n.AsBoolean(), false);
    QVERIFY(!n.AsDateTime().isValid());
    // A column the result does not have reads as NULL instead of raising an error.
    QVERIFY(q->FieldByName(QStringLiteral("missing")).IsNull());
    QCOMPARE(q->FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("5"));

    q->SQL.clear();
    q->SQL << QStringLiteral("SELECT 1 AS a WHERE false");
    q->Open();
    // With no rows, Eof() is true straight after Open(), and a column that does exist reads like a
    // NULL one.
    QVERIFY(q->Eof());
    QVERIFY(q->FieldByName(QStringLiteral("a")).IsNull());
    QCOMPARE(q->FieldByName(QStringLiteral("a")).AsInteger(), 0);
    QCOMPARE(q->FieldByName(QStringLiteral("a")).AsString(), QString());
}

void tst_SpeedQuery::paramsSurviveExecAndFailureText()
{
    TestDatabase db;
    auto q = CreateSpeedQuery(db.descriptor());
    q->SQL << QStringLiteral("SELECT :A AS Result");
    q->ParamByName(QStringLiteral("A")).SetAsFloat(2.5);
    q->ExecSQL();
    QCOMPARE(q->ParamByName(QStringLiteral("a")).DataType(), TFieldType::ftFloat);
    QCOMPARE(q->ParamByName(QStringLiteral("A")).AsFloat(), 2.5);
    // The lookups as "a" and "A" found the same parameter and added no second one.
    QCOMPARE(q->Parameters.Count(), 1);

    q->SQL.clear();
    q->SQL << QStringLiteral("SELECT * FROM no_such_table WHERE x = :A");
    try {
        q->ExecSQL();
        QFAIL("no error");
    } catch (const NukError &e) {
        // Fast failures show no seconds: the line break follows directly.
        QVERIFY2(e.message().contains(QStringLiteral("\rExecTime(sec): \r")), qPrintable(e.message()));
        // The message ends with the statement after inlining, so :A appears as the 2.5 set before
        // the SQL was replaced.
        QVERIFY(e.message().endsWith(QStringLiteral("SELECT * FROM no_such_table WHERE x = CAST(2.5 AS double precision)")));
        // 42P01 is PostgreSQL's code for an undefined table.
        QCOMPARE(e.sqlState(), QStringLiteral("42P01"));
    }
}

void tst_SpeedQuery::severalStatementsInOneText()
{
    TestDatabase db;
    auto q = CreateSpeedQuery(db.descriptor());
    q->SQL << QStringLiteral("CREATE TABLE m (a integer);")
           << QStringLiteral("INSERT INTO m VALUES (1); INSERT INTO m VALUES (2);")
           << QStringLiteral("DELETE FROM m WHERE a = :A;");
    // Only the last of the four statements uses :A. It becomes a = 1, so of the rows 1 and 2 just
    // the 2 is left.
    q->ParamByName(QStringLiteral("A")).SetValue(1);
    q->ExecSQL();
    // string_agg joins whatever rows remain; if the DELETE had not run, both numbers would be in
    // the text.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(CAST(a AS text), ',') FROM nuk.m")).toString(), QStringLiteral("2"));
    q->SQL.clear();
    q->SQL << QStringLiteral("SELECT a AS Result FROM m ORDER BY a");
    q->Open();
    QCOMPARE(q->FieldByName(QStringLiteral("Result")).AsInteger(), 2);
    QVERIFY(!q->Next());
}

QTEST_GUILESS_MAIN(tst_SpeedQuery)
#include "tst_SpeedQuery.moc"
