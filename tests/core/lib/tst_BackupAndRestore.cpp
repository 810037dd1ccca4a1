/*
 * Tests that a project's rows survive a backup to text files and a restore from them, and that
 * copying, deleting, repairing and loading from another schema change just the rows they should.
 * Most tests fill a TestDatabase, take a text snapshot of the project tables, run the operation
 * and compare a second snapshot or a small query with the expected rows. Backups and restores from
 * files end in a modal message, so a MessageCatcher must be alive before such a call to answer it
 * and record its text. Refused or failed operations must throw and leave the snapshot as it was.
 */
#include "MessageCatcher.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/MessageBoxes.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <iterator>

namespace {

// P1 with one sub-project T1 and a second T2, texts that need escaping, a
// date-time, Nulls and flags; P2 must never be touched.
void fillProject(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('P1'),('P2')"));
    // Hoz_Han holds 2.5 in one row and NULL in the others, so a backup must carry both a number
    // and a Null in the same column.
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Hoz_Han) VALUES ('P1','T1',0,1,2.5),('P1','T2',0,1,NULL),"
                           "('P2','T1',0,1,NULL)"));
    // C++ turns \n, \t and \r into real control characters, while the doubled single quotes are
    // SQL escaping and are stored as one quote each. The first item therefore holds line breaks, a
    // tab, a comma and all three kinds of quote in one value. The olderBackupRestores test
    // compares these rows with files kept on disk, so changing them here means changing those
    // files too.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoHan,TimeInserted) VALUES "
        "('P1','T1',0,'01','קיר, בטון\nשורה שנייה ''ציטוט'' \"כפול\" `גרש` \ttab\r',12.125,0.1,0,'2026-03-27 02:30:00'),"
        "('P1','T1',0,'02',NULL,NULL,1e-7,1,NULL),('P1','T2',0,'01','x',1,1,1,NULL),('P2','T1',0,'01','other',5,5,1,NULL)"));
    // The two bills must keep different WorkMon values: copyNamesSkippedTables puts a unique index
    // on that column, and creating it would fail on equal ones.
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','T1',1,'2026-01-15',1),"
                           "('P1','T2',1,'2026-02-15',0)"));
}

// Every table of the project: its rows as text, in a fixed order. The
// count of each contract's committed changes is the sessions' bookkeeping,
// not a row of the project: every write moves it.
QStringList snapshot(TestDatabase &db, const QString &where = QStringLiteral("TRUE"))
{
    QStringList out;
    // Tables are found by their pr column, so a new project table joins the comparison by itself.
    // The names come back in lower case, as PostgreSQL stores unquoted names.
    QSqlQuery q = db.exec(QStringLiteral("SELECT table_name FROM information_schema.columns WHERE table_schema='nuk' "
                                         "AND column_name='pr' AND table_name NOT IN ('ctchanges','ctchangespending')"
                                         " ORDER BY 1"));
    while (q.next()) {
        const QString t = q.value(0).toString();
        // Each row is cast to text whole and the rows are sorted by that text, so a restore that
        // inserts them in another order still compares equal. With no matching rows string_agg
        // gives NULL, and the entry is just the name and a colon, such as "ctkk:".
        out << t + QLatin1Char(':')
                   + db.value(QStringLiteral("SELECT string_agg(x::text,'|' ORDER BY x::text) FROM nuk.%1 x WHERE %2")
                                  .arg(t, where))
                         .toString();
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Apart from literals, each test creates its own TestDatabase and sets up
// the rows it needs, so none relies on what another left behind.
class tst_BackupAndRestore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InstallMessageBoxes(); }
    void literals_data();
    void literals();
    void roundTrip();
    void failedRestoreChangesNothing();
    void refusedBackups_data();
    void refusedBackups();
    void fileColumnsFitTheTable();
    void restoreFromAnotherSchema();
    void deleteRepairCopy();
    void awkwardValuesRoundTrip();
    void olderBackupRestores();
    void replaceFromAnotherSchema();
    void copyNamesSkippedTables();
    void restoreKeepsWhoEnteredItems();
    void keptItemFiguresFollowRestore();
    void keptLatestReportsFollowRestore();
};

// Each row pairs a value and its flag with the exact literal expected in a backup file. The texts
// are compared character by character, so a change in the file format shows up here first.
void tst_BackupAndRestore::literals_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("literal");
    QTest::newRow("null") << QVariant() << false << "NULL";
    // With the flag set the number is written bare; without it, as in the 0.1 row below, it is
    // quoted.
    QTest::newRow("flag") << QVariant(1) << true << "1";
        // Wall-clock time, in Jerusalem's daylight-saving gap.
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2026, 3, 27), QTime(2, 30, 5), Qt::UTC)) << false
                               << "CONVERT(DATETIME,'2026-03-27 02:30:05',20)";
    QTest::newRow("number") << QVariant(0.1) << false << "'0.1'";
    // Quotes and line breaks become CHAR(n) pieces joined by +, so the value cannot end its
    // literal or its line early. The comma stays inside the quotes in 'f,g', and the parser must
    // not split there.
    QTest::newRow("quotes and breaks") << QVariant(QStringLiteral("a'b\"c`d\ne\rf,g")) << false
                                       << "'a'+CHAR(39)+'b'+CHAR(34)+'c'+CHAR(96)+'d'+CHAR(10)+'e'+CHAR(13)+'f,g'";
}

void tst_BackupAndRestore::literals()
{
    QFETCH(QVariant, value);
    QFETCH(bool, flag);
    QFETCH(QString, literal);
    QCOMPARE(FieldToSqlLiteral(value, flag), literal);
    // The literal is parsed as a backup line with a single field, which checks that writer and
    // reader agree on the format.
    const QVariant back = ParseBackupLine(literal).value(0);
    if (value.isNull())
        QVERIFY(back.isNull());
    else if (value.metaType().id() == QMetaType::QDateTime)
        QCOMPARE(back.toDateTime(), value.toDateTime());
    else
        QCOMPARE(back.toString(), value.toString());
}

void tst_BackupAndRestore::roundTrip()
{
    TestDatabase db;
    fillProject(db);
    QTemporaryDir dir;
    TDatabase *d = db.descriptor();
    const QStringList before = snapshot(db);
    {
        // The block ends this catcher before the next one starts, so each one's texts hold only
        // the messages of its own calls.
        MessageCatcher catcher;
        // Scope 0 takes the whole project and needs no sub-project; scope 1, used further down,
        // takes the one named in the last argument.
        BackupProject(d, 0, QStringLiteral("P1"), dir.path(), QString());
        QCOMPARE(catcher.texts, QStringList{"בוצע"});
    }
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("ctkk.TXT"))));
    // The project changes after the backup…
    db.exec(QStringLiteral("DELETE FROM nuk.ctHH WHERE Pr='P1'"));
    db.exec(QStringLiteral("UPDATE nuk.ctKK SET Teur='changed', Kam=0 WHERE Pr='P1'"));
    // This row is not in the backup, so the snapshots can match again only if the restore removes
    // rows as well as writing them.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa) VALUES ('P1','T1',0,'99')"));
    // Proves that the snapshot sees these changes; otherwise the comparison after the restore
    // would pass even if nothing had been restored.
    QVERIFY(snapshot(db) != before);
    // …and the restore brings back every row of every table.
    MessageCatcher catcher;
    RestoreProjectFromBackup(d, 0, QStringLiteral("P1"), dir.path(), QString());
    QCOMPARE(catcher.texts, QStringList{"בוצע"});
    QCOMPARE(snapshot(db), before);

    // A sub-project backup restores that sub-project only.
    QTemporaryDir sub;
    // The catcher declared above is still alive and answers the messages of these two calls as
    // well.
    BackupProject(d, 1, QStringLiteral("P1"), sub.path(), QStringLiteral("T2"));
    db.exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Pr='P1'"));
    RestoreProjectFromBackup(d, 1, QStringLiteral("P1"), sub.path(), QStringLiteral("T2"));
    // The items of both sub-projects were deleted, and only T2's single item 01 returns, giving
    // "T2" + "01". Had T1 been restored too, T101 and T102 would be in the list.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Tpr||Sa,',') FROM nuk.ctKK WHERE Pr='P1'")).toString(),
             QStringLiteral("T201"));
}

void tst_BackupAndRestore::failedRestoreChangesNothing()
{
    TestDatabase db;
    fillProject(db);
    QTemporaryDir dir;
    TDatabase *d = db.descriptor();
    {
        MessageCatcher catcher;
        BackupProject(d, 0, QStringLiteral("P1"), dir.path(), QString());
    }
    // Makes the current rows differ from the backup, so a restore that kept part of its work would
    // show up as the old text coming back.
    db.exec(QStringLiteral("UPDATE nuk.ctKK SET Teur='after backup' WHERE Pr='P1'"));
    const QStringList before = snapshot(db);
    // Bills cannot be written back: the restore fails half-way, after the
    // project's rows were deleted and other tables loaded.
    db.exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
    // The trigger fires on inserts alone, so the deletes from this table go through and the
    // failure comes when its rows are loaded.
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON nuk.ctHH FOR EACH ROW EXECUTE FUNCTION nuk.refuse()"));
    MessageCatcher catcher;
    // The failure reaches the user as one message and the caller as NukAbort; both are checked.
    QVERIFY_THROWS_EXCEPTION(NukAbort, RestoreProjectFromBackup(d, 0, QStringLiteral("P1"), dir.path(), QString()));
    QCOMPARE(catcher.texts.size(), 1);
    QVERIFY2(catcher.texts.first().startsWith(QStringLiteral("שיחזור טבלה נכשל! (טבלה cthh)\n")),
             qPrintable(catcher.texts.first()));
    // The comparison is with the state after the update, not with the backup: deletes and loads
    // done before the failure must all be rolled back.
    QCOMPARE(snapshot(db), before);
}

// Each row takes a backup of P1 in one scope and tries to restore it onto a target it does not
// belong to. The message is the exact text the user must see; an empty one selects the
// damaged-file case.
void tst_BackupAndRestore::refusedBackups_data()
{
    QTest::addColumn<int>("backupScope");
    QTest::addColumn<int>("restoreScope");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("subProject");
    QTest::addColumn<QString>("message");
    QTest::newRow("other project") << 0 << 0 << "P2" << "" << "לא ניתן לשחזר את פרויקט P1 על פרויקט P2";
    QTest::newRow("other sub-project") << 1 << 1 << "P1" << "T2" << "לא ניתן לשחזר את תת פרויקט T1 על תת פרויקט T2";
    // A whole-project backup has no sub-project to name, and the message shows the day of the
    // backup in its place. The expected text is therefore built from the current date.
    QTest::newRow("project backup as sub-project")
        << 0 << 1 << "P1" << "T1"
        << QStringLiteral("לא ניתן לשחזר את תת פרויקט %1 על תת פרויקט T1")
               .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    QTest::newRow("file holding SQL") << 0 << 0 << "P1" << "" << "";
}

void tst_BackupAndRestore::refusedBackups()
{
    QFETCH(int, backupScope);
    QFETCH(int, restoreScope);
    QFETCH(QString, project);
    QFETCH(QString, subProject);
    QFETCH(QString, message);
    TestDatabase db;
    fillProject(db);
    QTemporaryDir dir;
    TDatabase *d = db.descriptor();
    {
        MessageCatcher catcher;
        // The backup is taken from P1 and, where the scope is a sub-project, from T1, whatever
        // target the row asks to restore onto.
        BackupProject(d, backupScope, QStringLiteral("P1"), dir.path(), QStringLiteral("T1"));
    }
    const QStringList before = snapshot(db);
    MessageCatcher catcher;
    if (message.isEmpty()) {
        // A row that is no list of values is refused before anything is
        // deleted; nothing of it runs.
        QFile f(dir.filePath(QStringLiteral("ctkk.TXT")));
        // Appending keeps the header and the good rows, so the bad line is met only after valid
        // ones.
        QVERIFY(f.open(QIODevice::Append));
        // The line opens with four well-formed values and turns into SQL after them, so a check of
        // its beginning alone would let it through.
        f.write("'P1','T1','0','03');DROP TABLE nuk.pr;--\r\n");
        f.close();
        // A malformed file raises NukError, while the mismatches below show a message and raise
        // NukAbort.
        QVERIFY_THROWS_EXCEPTION(NukError, RestoreProjectFromBackup(d, restoreScope, project, dir.path(), subProject));
    } else {
        QVERIFY_THROWS_EXCEPTION(NukAbort, RestoreProjectFromBackup(d, restoreScope, project, dir.path(), subProject));
        QCOMPARE(catcher.texts, QStringList{message});
    }
    QCOMPARE(snapshot(db), before);
}

// Loads a hand-written file whose header differs from the table's columns, to show that values are
// matched by column name and not by position.
void tst_BackupAndRestore::fileColumnsFitTheTable()
{
    TestDatabase db;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ctdiv.TXT"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Gone column "oldcol"; BtzHelki missing from the file gets its default.
    f.write("Pr,Tpr,Num,oldcol,Sa,Kam\r\n'P1','T1','1','x','01','2.5'\r\n'P1','T1','2',NULL,'02',NULL\r\n");
    // Closing flushes the buffered text to disk; the loader opens the file by its path and might
    // otherwise find it incomplete.
    f.close();
    LoadTableFromBackupFile(db.descriptor(), file, QStringLiteral("ctDiv"), true);
    // COALESCE makes Nulls visible as "-", since joining a NULL with || would turn the whole row
    // into NULL. The first row reads 1:01:2.5:-, so the 'x' of the gone column did not slip into
    // Sa.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Num||':'||Sa||':'||COALESCE(Kam::text,'-')||':'||"
                                     "COALESCE(BtzHelki::text,'-'),',' ORDER BY Num) FROM nuk.ctDiv"))
                 .toString(),
             QStringLiteral("1:01:2.5:-,2:02:-:-"));
}

void tst_BackupAndRestore::restoreFromAnotherSchema()
{
    TestDatabase db;
    fillProject(db);
    TDatabase *d = db.descriptor();
    db.exec(QStringLiteral("CREATE SCHEMA nukold"));
    db.exec(QStringLiteral("CREATE TABLE nukold.pr (LIKE nuk.pr)"));
    // An older layout: columns in another order, one column fewer.
    db.exec(QStringLiteral("CREATE TABLE nukold.ctkk (sa varchar(15), num integer, tpr varchar(10), pr varchar(10), "
                           "teur text)"));
    // P9 exists only in the source and its item 78 must stay there; item 77 of P1 is the one to
    // arrive.
    db.exec(QStringLiteral("INSERT INTO nukold.ctkk VALUES ('77',0,'T1','P1','old'),('78',0,'T1','P9','no')"));
    // Only the other schema is offered as a source; nuk, the target itself, is not in the list.
    QCOMPARE(RestoreSourceSchemas(d), QStringList{"nukold"});
    // The schema name becomes part of the SQL, so one that carries more than a name must be
    // refused.
    QVERIFY_THROWS_EXCEPTION(NukError, RestoreProjectFromDb(d, 0, QStringLiteral("P1"), QStringLiteral("nuk; DROP"),
                                                            QString()));
    const QStringList before = snapshot(db);
    // With scope 2 the item 77 waiting in the source is not brought over, and the project stays as
    // it was.
    RestoreProjectFromDb(d, 2, QStringLiteral("P1"), QStringLiteral("nukold"), QString());
    QCOMPARE(snapshot(db), before);
    db.exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Pr='P1'"));
    // The name is given in mixed case, though the schema is stored as nukold, and must still be
    // found.
    RestoreProjectFromDb(d, 0, QStringLiteral("P1"), QStringLiteral("NukOld"), QString());
    // "77" and "old" come from the source row. DoHan has no column there and comes out as 1; a
    // NULL would have made the joined text NULL and dropped the row from the list.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Sa||Teur||DoHan,',') FROM nuk.ctKK WHERE Pr='P1'")).toString(),
             QStringLiteral("77old1"));
}

void tst_BackupAndRestore::deleteRepairCopy()
{
    TestDatabase db;
    fillProject(db);
    TDatabase *d = db.descriptor();
    const QStringList p2 = snapshot(db, QStringLiteral("pr='P2'"));

    CopyProject(d, QStringLiteral("P1"), QStringLiteral("P3"));
    // The copy must match its source in everything but the project code, so P3 is turned back into
    // P1 in the text before comparing.
    QCOMPARE(snapshot(db, QStringLiteral("pr='P3'")).join(QLatin1Char('\n')).replace(QStringLiteral("P3"), QStringLiteral("P1")),
             snapshot(db, QStringLiteral("pr='P1'")).join(QLatin1Char('\n')));

    // Spoils one code with lower case and a trailing space, so this row no longer matches Pr='P3'.
    // The repair must bring the count back to 3: two items in T1 and one in T2.
    db.exec(QStringLiteral("UPDATE nuk.ctKK SET Pr='p3 ' WHERE Pr='P3' AND Sa='02'"));
    RepairProjectCode(d, QStringLiteral("P3"));
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Pr='P3'")).toInt(), 3);

    DeleteProjectData(d, 1, QStringLiteral("P3"), QStringLiteral("T1"));
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(DISTINCT Tpr,',') FROM nuk.ctKK WHERE Pr='P3'")).toString(),
             QStringLiteral("T2"));
    // Deleting one sub-project leaves the project's own row in place; the deletion with scope 0
    // that follows removes it too.
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.Pr WHERE Pr='P3'")).toInt(), 1);
    DeleteProjectData(d, 0, QStringLiteral("P3"), QString());
    // Tables with no rows appear in the snapshot as a name and a colon, so the pattern keeps just
    // the entries with something after the colon, and none may be left.
    QCOMPARE(snapshot(db, QStringLiteral("pr='P3'")).filter(QRegularExpression(QStringLiteral(":.+"))), QStringList());
    QCOMPARE(snapshot(db, QStringLiteral("pr='P2'")), p2);
}

void tst_BackupAndRestore::awkwardValuesRoundTrip()
{
    TestDatabase db;
    TDatabase *d = db.descriptor();
    // A project table with every kind of column the files must carry.
    db.exec(QStringLiteral("CREATE TABLE nuk.ctawkward (pr varchar(10), tpr varchar(10), kase text, t text, f float8, "
                           "ts timestamp(3), dt date, b bytea, flag smallint)"));
    struct Case
    {
        const char *name;
        const char *column;
        const char *value; // an SQL expression
    };
    // Each value is SQL inside a C++ string and is unescaped twice: the backslash case is stored
    // as text ending in two backslashes. Negative zero is quoted because PostgreSQL would read a
    // bare -0 as an integer and lose the sign. The two float extremes are the smallest and largest
    // positive doubles, and the time cases fall where a conversion through local time would skip
    // or repeat an hour.
    const Case cases[] = {
        {"Null text", "t", "NULL"},
        {"Null number", "f", "NULL"},
        {"empty text", "t", "''"},
        {"tab, line breaks, backslash", "t", "E'a\\tb\\nc\\r\\nd\\\\e\\\\\\\\'"},
        {"quotes, comma, word NULL", "t", "'it''s \"x\" `y`, NULL,''z'''"},
        {"Hebrew with points", "t", "'שָׁלוֹם, עולם ₪ – “ציטוט”'"},
        {"outside the code page", "t", "'Жук 😀 ∑'"},
        {"text like a literal", "t", "'CONVERT(DATETIME,''2026-01-01 00:00:00'',20)'"},
        {"float 0.1", "f", "0.1"},
        {"float third", "f", "1.0/3"},
        {"float tiny", "f", "5e-324"},
        {"float huge", "f", "1.7976931348623157e308"},
        {"float negative zero", "f", "'-0'"},
        {"float 1e-7", "f", "1e-7"},
        {"spring gap", "ts", "'2026-03-27 02:30:00'"},
        {"autumn overlap", "ts", "'2026-10-25 01:30:00'"},
        {"milliseconds", "ts", "'2026-10-25 01:59:59.999'"},
        {"date", "dt", "'2026-03-27'"},
        {"every byte", "b", "(SELECT string_agg(set_byte('\\x00'::bytea,0,n),'' ORDER BY n) FROM generate_series(0,255) n)"},
        {"flag", "flag", "1"},
        {"small number", "flag", "7"},
    };
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('P1')"));
    for (const Case &c : cases)
        db.exec(QStringLiteral("INSERT INTO nuk.ctawkward (pr,tpr,kase,%1) VALUES ('P1','T1','%2',%3)")
                    .arg(QLatin1String(c.column), QLatin1String(c.name), QString::fromUtf8(c.value)));
    // Reads each case as one text keyed by its name. concat_ws leaves out Nulls, so the two IS
    // NULL columns are needed to tell a Null from an empty text: the Null case reads "t|t", the
    // empty one "|f|t".
    auto values = [&] {
        QMap<QString, QString> out;
        for (QSqlQuery q = db.exec(QStringLiteral("SELECT kase, concat_ws('|',t,f,ts,dt,b,flag,t IS NULL,f IS NULL) "
                                                  "FROM nuk.ctawkward"));
             q.next();)
            out.insert(q.value(0).toString(), q.value(1).toString());
        return out;
    };
    const QMap<QString, QString> before = values();
    // The map is keyed by case name, so two cases with the same name would collapse into one entry
    // and fail here.
    QCOMPARE(before.size(), int(std::size(cases)));
    QTemporaryDir dir;
    {
        MessageCatcher catcher;
        BackupProject(d, 0, QStringLiteral("P1"), dir.path(), QString());
    }
    // The file stays readable by the line reader older code used.
    QFile file(dir.filePath(QStringLiteral("ctawkward.TXT")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character, so the bytes can be split into lines whatever
    // encoding the text is in.
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One line per case plus the header; a line break written raw inside a value would add lines.
    QCOMPARE(lines.size(), int(std::size(cases)) + 1);
    // The table has nine columns, so a comma or quote inside a value must not change the number of
    // fields.
    for (const QString &line : lines.mid(1))
        QCOMPARE(ParseBackupLine(line).size(), 9);

    // With the table emptied, whatever is read afterwards can only have come from the files.
    db.exec(QStringLiteral("DELETE FROM nuk.ctawkward"));
    MessageCatcher catcher;
    RestoreProjectFromBackup(d, 0, QStringLiteral("P1"), dir.path(), QString());
    QCOMPARE(catcher.texts, QStringList{"בוצע"});
    const QMap<QString, QString> after = values();
    // Comparing case by case names the value that changed and shows both forms, which a comparison
    // of the whole maps would not.
    for (const Case &c : cases)
        QVERIFY2(after.value(QLatin1String(c.name)) == before.value(QLatin1String(c.name)),
                 qPrintable(QStringLiteral("%1: %2 became %3")
                                .arg(QLatin1String(c.name), before.value(QLatin1String(c.name)),
                                     after.value(QLatin1String(c.name)))));
    QCOMPARE(after.size(), before.size());
}

void tst_BackupAndRestore::olderBackupRestores()
{
    // A folder the earlier backup code wrote from fillProject's rows, kept
    // as it came: every row comes back.
    TestDatabase db;
    fillProject(db);
    TDatabase *d = db.descriptor();
    const QStringList before = snapshot(db);
    QTemporaryDir dir;
    const QDir fixture(QStringLiteral(NUK_SOURCE_DIR "/tests/core/lib/fixtures/tst_BackupAndRestore"));
    const QStringList files = fixture.entryList(QDir::Files);
    // A missing folder gives an empty list, and the copy loop would then pass without copying a
    // single file.
    QVERIFY(files.contains(QStringLiteral("ctkk.TXT")));
    for (const QString &f : files)
        QVERIFY(QFile::copy(fixture.filePath(f), dir.filePath(f)));
    db.exec(QStringLiteral("UPDATE nuk.ctKK SET Teur='changed' WHERE Pr='P1'"));
    db.exec(QStringLiteral("DELETE FROM nuk.ctHH WHERE Pr='P1'"));
    MessageCatcher catcher;
    RestoreProjectFromBackup(d, 0, QStringLiteral("P1"), dir.path(), QString());
    QCOMPARE(catcher.texts, QStringList{"בוצע"});
    QCOMPARE(snapshot(db), before);
}

// The project replaced from another schema: refused (nothing deleted)
// when the source does not hold it; delete and copy in one transaction, so
// a copy failing after the deletes leaves the project as it was.
void tst_BackupAndRestore::replaceFromAnotherSchema()
{
    TestDatabase db;
    fillProject(db);
    TDatabase *d = db.descriptor();
    db.exec(QStringLiteral("CREATE SCHEMA nukold"));
    // INCLUDING DEFAULTS is needed because LIKE alone copies no column defaults, and the inserts
    // below name only a few columns.
    for (const char *t : {"pr", "tpr", "ctkk", "cthh"})
        db.exec(QStringLiteral("CREATE TABLE nukold.%1 (LIKE nuk.%1 INCLUDING DEFAULTS)").arg(QLatin1String(t)));
    const QStringList before = snapshot(db);
    const QStringList p2 = snapshot(db, QStringLiteral("pr='P2'"));
    {
        MessageCatcher catcher;
        // The source tables exist but are empty here, so the refusal is about the missing project
        // and its message must name P1.
        QVERIFY_THROWS_EXCEPTION(NukAbort, ReplaceProjectFromDb(d, QStringLiteral("P1"), QStringLiteral("nukold")));
        QCOMPARE(catcher.texts.size(), 1);
        QVERIFY2(catcher.texts.first().contains(QStringLiteral("P1")), qPrintable(catcher.texts.first()));
    }
    QCOMPARE(snapshot(db), before);

    // The source holds the project, but one item's code is too long for
    // this schema's column: every pass fails on that table.
    db.exec(QStringLiteral("INSERT INTO nukold.pr (Pr,Teur) VALUES ('P1','old name')"));
    db.exec(QStringLiteral("INSERT INTO nukold.tpr (Pr,Tpr,Num,Sug) VALUES ('P1','T9',0,1)"));
    // Widened in the source only, so that it can hold a code of 100 characters which nuk.ctKK
    // cannot take.
    db.exec(QStringLiteral("ALTER TABLE nukold.ctkk ALTER COLUMN Sa TYPE varchar(200)"));
    db.exec(QStringLiteral("INSERT INTO nukold.ctkk (Pr,Tpr,Num,Sa,Teur) VALUES ('P1','T9',0,repeat('9',100),'x')"));
    {
        MessageCatcher catcher;
        QVERIFY_THROWS_EXCEPTION(NukAbort, ReplaceProjectFromDb(d, QStringLiteral("P1"), QStringLiteral("nukold")));
        QCOMPARE(catcher.texts.size(), 1);
        QVERIFY2(catcher.texts.first().contains(QStringLiteral("ctkk")), qPrintable(catcher.texts.first()));
    }
    QCOMPARE(snapshot(db), before);

    // A good source replaces the project whole; P2 untouched.
    db.exec(QStringLiteral("UPDATE nukold.ctkk SET Sa='77'"));
    ReplaceProjectFromDb(d, QStringLiteral("P1"), QStringLiteral("NukOld"));
    // The earlier items in T1 and T2 are gone and only the source's T9 item remains: the project
    // is replaced, not merged.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Tpr||':'||Sa,',') FROM nuk.ctKK WHERE Pr='P1'")).toString(),
             QStringLiteral("T9:77"));
    QCOMPARE(db.value(QStringLiteral("SELECT Teur FROM nuk.Pr WHERE Pr='P1'")).toString(), QStringLiteral("old name"));
    // The source has no bills, so P1's two bills must be gone as well; a table empty in the source
    // ends up empty here.
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctHH WHERE Pr='P1'")).toInt(), 0);
    QCOMPARE(snapshot(db, QStringLiteral("pr='P2'")), p2);
}

// A table the copy cannot take is skipped and named; the others are copied.
void tst_BackupAndRestore::copyNamesSkippedTables()
{
    TestDatabase db;
    fillProject(db);
    TDatabase *d = db.descriptor();
    // The copied bill rows would break a rule of this table.
    db.exec(QStringLiteral("CREATE UNIQUE INDEX tst_one_workmon ON nuk.ctHH (WorkMon)"));
    // The index covers WorkMon alone, so a copied bill clashes with its own source row even though
    // the project code differs.
    const QStringList skipped = CopyProject(d, QStringLiteral("P1"), QStringLiteral("P3"));
    QCOMPARE(skipped, QStringList{QStringLiteral("cthh")});
    // The failure on the bills must not undo the tables that were copied: all three items are
    // there, and no bill is.
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Pr='P3'")).toInt(), 3);
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctHH WHERE Pr='P3'")).toInt(), 0);
    // P2 has no bills, so the same index blocks nothing and the list of skipped tables is empty.
    QCOMPARE(CopyProject(d, QStringLiteral("P2"), QStringLiteral("P4")), QStringList());
}

// A contract restored by another user in a session that stamps its writes:
// the items come back as saved (who entered them and when, their level
// codes cut by their version's widths), and the session stamps again after.
void tst_BackupAndRestore::restoreKeepsWhoEnteredItems()
{
    TestDatabase db;
    TDatabase *d = db.descriptor();
    DbConnection &c = RequireConnection(d);
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('P1')"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,MivneLen,PrkLen,TatPrkLen,WithPrk,WithTatPrk) VALUES "
                           "('P1','T1',0,1,2,2,0,1,0),('P1','T1',1,1,2,2,0,1,0)"));
    // These values belong to the session of c, so the writes that should be stamped go through c.
    c.setSessionValue(QStringLiteral("nuk.user_name"), QStringLiteral("dana"));
    c.setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("1"));
    c.exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur) VALUES ('P1','T1',0,'0102003','wall'),"
                          "('P1','T1',1,'0102003','wall')"));
    // Replaces the moment of insertion with a fixed time, so the expected text below can be a
    // constant.
    c.exec(QStringLiteral("UPDATE ctKK SET TimeInserted='2025-03-04 10:00:00'"));
    const QString items = QStringLiteral(
        "SELECT string_agg(Num||':'||Teur||':'||UserInserted||':'||TimeInserted||':'||SaMivne||SaPrk,',' ORDER BY Num) "
        "FROM nuk.ctKK WHERE Pr='P1'");
    const QString before = db.value(items).toString();
    // Both widths are 2, so 0102003 is cut into 01 and 02, which join to the final 0102. The two
    // versions, 0 and 1, give one entry each.
    QCOMPARE(before, QStringLiteral("0:wall:dana:2025-03-04 10:00:00:0102,1:wall:dana:2025-03-04 10:00:00:0102"));
    QTemporaryDir dir;
    {
        MessageCatcher catcher;
        BackupProject(d, 1, QStringLiteral("P1"), dir.path(), QStringLiteral("T1"));
    }
    // From here on another user is at work; a restore that stamped the rows it writes would show
    // noa instead of dana.
    c.setSessionValue(QStringLiteral("nuk.user_name"), QStringLiteral("noa"));
    c.exec(QStringLiteral("UPDATE ctKK SET Teur='changed'"));
    {
        MessageCatcher catcher;
        RestoreProjectFromBackup(d, 1, QStringLiteral("P1"), dir.path(), QStringLiteral("T1"));
        QCOMPARE(catcher.texts, QStringList{"בוצע"});
    }
    QCOMPARE(db.value(items).toString(), before);
    // A new item entered after the restore must carry the current user, which shows that stamping
    // was not left switched off.
    c.exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa) VALUES ('P1','T1',0,'0102004')"));
    QCOMPARE(db.value(QStringLiteral("SELECT UserInserted FROM nuk.ctKK WHERE Sa='0102004'")).toString(),
             QStringLiteral("noa"));
}

// The items' figures that the database keeps from their space rows are not
// written from the backup: the restored rows keep them, as before the
// backup (written back as well, they would collide with what was kept).
void tst_BackupAndRestore::keptItemFiguresFollowRestore()
{
    TestDatabase db;
    fillProject(db);
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'01','S1',2),"
                           "('P1','T1',0,'01','S2',3),('P1','T2',0,'01','S1',4),('P2','T1',0,'01','S1',5)"));
    const QString kept = QStringLiteral("SELECT string_agg(Pr||Tpr||Sa||'='||Kam,',' ORDER BY Pr,Tpr,Sa) FROM nuk.ctKKTot");
    const QString before = db.value(kept).toString();
    // The space rows 2 and 3 of item 01 in T1 add up to 5; the other two items have a single row
    // each.
    QCOMPARE(before, QStringLiteral("P1T101=5,P1T201=4,P2T101=5"));
    QTemporaryDir dir;
    TDatabase *d = db.descriptor();
    {
        MessageCatcher catcher;
        BackupProject(d, 0, QStringLiteral("P1"), dir.path(), QString());
    }
    // The kept table has a pr column like the project's other tables, yet must get no file of its
    // own.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ctkktot.TXT"))));
    // Changes the figures of both projects, to 50 and 40 for P1 and 50 for P2. The restore must
    // bring P1 back to 5 and 4 while P2 stays at 50.
    db.exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=Kam*10"));
    MessageCatcher catcher;
    RestoreProjectFromBackup(d, 0, QStringLiteral("P1"), dir.path(), QString());
    QCOMPARE(catcher.texts, QStringList{"בוצע"});
    QCOMPARE(db.value(kept).toString(), QStringLiteral("P1T101=5,P1T201=4,P2T101=50"));
}

// The newest reports of each cell that the database keeps beside the
// reports are not written from the backup either: restoring the reports
// keeps them again, and the restore must not stop on rows it just kept.
void tst_BackupAndRestore::keptLatestReportsFollowRestore()
{
    TestDatabase db;
    fillProject(db);
    db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'01','S1',2),"
                           "('P1','T1',2,'01','S1',3),('P1','T1',1,'02','S1',4),('P2','T1',1,'01','S1',5)"));
    const QString kept = QStringLiteral(
        "SELECT string_agg(Pr||Tpr||Sa||Sp||'='||Num1||':'||COALESCE(Num2::text,'-'),',' ORDER BY Pr,Tpr,Sa,Sp) "
        "FROM nuk.ctDivSpLast");
    const QString before = db.value(kept).toString();
    // Num1 is the newest report of the cell and Num2 the one before it: item 01 has reports 1 and
    // 2 and reads 2:1, while a cell with a single report reads 1:-.
    QCOMPARE(before, QStringLiteral("P1T101S1=2:1,P1T102S1=1:-,P2T101S1=1:-"));
    QTemporaryDir dir;
    TDatabase *d = db.descriptor();
    {
        MessageCatcher catcher;
        BackupProject(d, 0, QStringLiteral("P1"), dir.path(), QString());
    }
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ctdivsplast.TXT"))));
    // Removes the newest report of item 01, so the kept row can read 2:1 again only if restoring
    // the reports updates it.
    db.exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Pr='P1' AND Num=2"));
    MessageCatcher catcher;
    RestoreProjectFromBackup(d, 0, QStringLiteral("P1"), dir.path(), QString());
    QCOMPARE(catcher.texts, QStringList{"בוצע"});
    QCOMPARE(db.value(kept).toString(), before);
}

// The message forms are widgets, so the tests need the application object this macro creates. The
// class is declared in a .cpp file, which is why its moc output has to be included after it.
QTEST_MAIN(tst_BackupAndRestore)
#include "tst_BackupAndRestore.moc"
