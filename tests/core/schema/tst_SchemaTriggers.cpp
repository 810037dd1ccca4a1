/*
 * Sends plain SQL to a PostgreSQL test database and reads back what the triggers and check
 * constraints made of it. Two session settings steer the triggers: nuk.user_name says who is
 * acting, and nuk.do_trigger = '1' turns logging and stamping on. They belong to the connection,
 * so the statements that set them, fire the triggers and read the counters must share one session.
 * Each test makes its own TestDatabase, and the data functions supply the statement to run and the
 * outcome, usually folded into one string by string_agg.
 */
#include "core/schema/SchemaTriggers.h"
#include "tests/support/TestDatabase.h"

#include <QSqlError>
#include <QtTest>

// The triggers and check constraints of the schema, on the real server.
class tst_SchemaTriggers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void projectGuard_data();
    void projectGuard();
    void spkUpdatesKeepTheNewest();
    void invalidCharacters_data();
    void invalidCharacters();
    void deletedOrderLog_data();
    void deletedOrderLog();
    void orderDeletedTwiceInOneTransaction();
    void priceStamp();
    void itemLevelCodes_data();
    void itemLevelCodes();
    void itemWrittenOnce_data();
    void itemWrittenOnce();
    void itemUpdateStampCalled_data();
    void itemUpdateStampCalled();
    void itemInsertStampCalled_data();
    void itemInsertStampCalled();

private:
    // Runs on the admin connection; the error text, empty on success.
    static QString tryExec(TestDatabase &db, const QString &sql)
    {
        QSqlQuery q(db.admin());
        return q.exec(sql) ? QString() : q.lastError().databaseText();
    }
};

// Each row puts at most one dependant under 'A' and then tries to delete or rename it. An empty
// error means that the statement must succeed.
void tst_SchemaTriggers::projectGuard_data()
{
    QTest::addColumn<QString>("dependant");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("error");
    const QString sub = QStringLiteral("INSERT INTO nuk.Tpr (Pr, Tpr, Num) VALUES ('A', 'T1', 0)");
    const QString order = QStringLiteral("INSERT INTO nuk.Zudevu (Ord, Pr) VALUES (1, 'A')");
    const QString invoice = QStringLiteral("INSERT INTO nuk.Hm (Pr, Spk, Hm) VALUES ('A', 1, 'H1')");
    QTest::newRow("delete with sub-project") << sub << "DELETE FROM nuk.Pr WHERE Pr = 'A'"
                                             << "NUK_SHOW_MSG Project have Sub Projects";
    QTest::newRow("delete with invoice") << invoice << "DELETE FROM nuk.Pr WHERE Pr = 'A'"
                                         << "NUK_SHOW_MSG Project have invoices";
    // An order without any invoice is refused with the invoice message; there is no separate text
    // for orders.
    QTest::newRow("delete with order only") << order << "DELETE FROM nuk.Pr WHERE Pr = 'A'"
                                            << "NUK_SHOW_MSG Project have invoices";
    QTest::newRow("rename with sub-project") << sub << "UPDATE nuk.Pr SET Pr = 'B' WHERE Pr = 'A'"
                                             << "NUK_SHOW_MSG Project have Sub Projects";
    // Only a change of the code itself is guarded, so another column may be updated although a
    // sub-project exists.
    QTest::newRow("other column") << sub << "UPDATE nuk.Pr SET Teur = 'x' WHERE Pr = 'A'" << "";
    QTest::newRow("no dependant") << "" << "DELETE FROM nuk.Pr WHERE Pr = 'A'" << "";
}

void tst_SchemaTriggers::projectGuard()
{
    QFETCH(QString, dependant);
    QFETCH(QString, statement);
    QFETCH(QString, error);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('A')"));
    if (!dependant.isEmpty())
        db.exec(dependant);
    const QString got = tryExec(db, statement);
    if (error.isEmpty()) {
        QCOMPARE(got, QString());
    } else {
        // Matched as a part of the text, so anything the server adds around the message does not
        // matter.
        QVERIFY2(got.contains(error), qPrintable(got));
        // Covers both refused statements: a delete that went through, or a rename to 'B', would
        // leave no row 'A'.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.Pr WHERE Pr = 'A'")).toInt(), 1);
    }
}

void tst_SchemaTriggers::spkUpdatesKeepTheNewest()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO dbkbl.SpkUpdates (Spk, Tar) VALUES (7, '2020-01-01'), (8, '2019-01-01')"));
    // One statement brings two rows for 7, both newer than the stored one. Only 2021-01-02 may
    // survive, so the rows of a single insert have to be weighed against each other as well as
    // against the table; 8 keeps its date.
    db.exec(QStringLiteral("INSERT INTO dbkbl.SpkUpdates (Spk, Tar) VALUES (7, '2021-01-01 10:00'), (7, '2021-01-02 10:00')"));
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Spk || '@' || to_char(Tar, 'YYYY-MM-DD'), ',' ORDER BY Spk)"
                                     " FROM dbkbl.SpkUpdates")).toString(),
             QStringLiteral("7@2021-01-02,8@2019-01-01"));
}

// Refused characters are tried one at a time inside an otherwise plain code, and each table also
// has an accepted code, so a constraint that refuses everything would fail too.
void tst_SchemaTriggers::invalidCharacters_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    QTest::newRow("underscore") << "Pr" << "A_1" << true;
    QTest::newRow("slash") << "Pr" << "A/1" << true;
    QTest::newRow("quote") << "Pr" << "A\"1" << true;
    // One backslash reaches the server. In an ordinary SQL literal PostgreSQL takes it as it
    // stands, with no escape meaning, under its standard string setting.
    QTest::newRow("backslash") << "Pr" << "A\\1" << true;
    QTest::newRow("plain") << "Pr" << "A-1" << false;
    QTest::newRow("sub-project pipe") << "Tpr" << "T|1" << true;
    QTest::newRow("sub-project plain") << "Tpr" << "T1" << false;
}

void tst_SchemaTriggers::invalidCharacters()
{
    QFETCH(QString, table);
    QFETCH(QString, code);
    QFETCH(bool, refused);
    TestDatabase db;
    // The code goes between quotes without escaping, so a new data row must not contain a single
    // quote.
    const QString literal = QLatin1Char('\'') + code + QLatin1Char('\'');
    // No row 'P' is created first. The plain sub-project code has to be accepted all the same, so
    // the insert depends on the check alone.
    const QString sql = table == QLatin1String("Pr")
                            ? QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES (%1)").arg(literal)
                            : QStringLiteral("INSERT INTO nuk.Tpr (Pr, Tpr, Num) VALUES ('P', %1, 0)").arg(literal);
    const QString error = tryExec(db, sql);
    QCOMPARE(!error.isEmpty(), refused);
    // The constraint's name has to appear, ck_invalidchar_pr or ck_invalidchar_tpr, so a refusal
    // for some other reason does not count.
    if (refused)
        QVERIFY2(error.contains(QStringLiteral("ck_invalidchar_") + table.toLower()), qPrintable(error));
}

// Logging has to be asked for: both '0' and a setting left alone mean no log row.
void tst_SchemaTriggers::deletedOrderLog_data()
{
    QTest::addColumn<QString>("doTrigger");
    QTest::addColumn<int>("logged");
    QTest::newRow("on") << "1" << 1;
    QTest::newRow("off") << "0" << 0;
    QTest::newRow("unset") << "" << 0;
}

void tst_SchemaTriggers::deletedOrderLog()
{
    QFETCH(QString, doTrigger);
    QFETCH(int, logged);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord, Pr, Kam, Rem) VALUES (5, 'P', 3, 'r')"));
    QSqlQuery q(db.admin());
    // With false as its third argument set_config lasts for the session. With true it would end
    // with this statement's own transaction, before the delete below.
    QVERIFY(q.exec(QStringLiteral("SELECT set_config('nuk.user_name', 'dana', false)")));
    // Skipped for the "unset" row, so the trigger meets the setting as the session has it.
    if (!doTrigger.isEmpty())
        QVERIFY(q.exec(QStringLiteral("SELECT set_config('nuk.do_trigger', '%1', false)").arg(doTrigger)));
    db.exec(QStringLiteral("DELETE FROM nuk.Zudevu WHERE Ord = 5"));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.Zudevu_Deleted_Log")).toInt(), logged);
    // A null in any part would make the whole concatenation null, so this also proves that each
    // column was filled. A boolean joined to text is spelled out, hence "true" at the end.
    if (logged)
        QCOMPARE(db.value(QStringLiteral("SELECT DeletedBy || '/' || Kam || '/' || Rem || '/'"
                                         " || (DeletedTime IS NOT NULL) FROM nuk.Zudevu_Deleted_Log")).toString(),
                 QStringLiteral("dana/3/r/true"));
    // Keep the session values from leaking into later tests of this process.
    QVERIFY(q.exec(QStringLiteral("SELECT set_config('nuk.do_trigger', '', false)")));
}

// Deletes order 5, inserts it again and deletes it again within one transaction; both deletions
// have to be in the log, in their order.
void tst_SchemaTriggers::orderDeletedTwiceInOneTransaction()
{
    TestDatabase db;
    QSqlQuery q(db.admin());
    // QVERIFY2 returns from the lambda only: a failed statement marks the test as failed, but the
    // statements after it still run.
    const auto run = [&q](const QString &sql) { QVERIFY2(q.exec(sql), qPrintable(q.lastError().text())); };
    run(QStringLiteral("BEGIN"));
    // True ties both settings to the transaction, so COMMIT ends them and nothing has to be reset.
    run(QStringLiteral("SELECT set_config('nuk.user_name', 'dana', true), set_config('nuk.do_trigger', '1', true)"));
    run(QStringLiteral("INSERT INTO nuk.Zudevu (Ord, Pr, Kam) VALUES (5, 'P', 1)"));
    run(QStringLiteral("DELETE FROM nuk.Zudevu WHERE Ord = 5"));
    // Past the log time's millisecond.
    run(QStringLiteral("SELECT pg_sleep(0.005)"));
    // The same order number with a different Kam lets the two log rows be told apart.
    run(QStringLiteral("INSERT INTO nuk.Zudevu (Ord, Pr, Kam) VALUES (5, 'P', 2)"));
    run(QStringLiteral("DELETE FROM nuk.Zudevu WHERE Ord = 5"));
    run(QStringLiteral("COMMIT"));
    // Expects 1 before 2. The transaction's own time stands still from BEGIN on, so the pause
    // separates the rows only if the log takes its time from a running clock.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(CAST(Kam AS text), ',' ORDER BY DeletedTime)"
                                     " FROM nuk.Zudevu_Deleted_Log WHERE Ord = 5")).toString(),
             QStringLiteral("1,2"));
}

void tst_SchemaTriggers::priceStamp()
{
    TestDatabase db;
    // Written before do_trigger is set, so neither row gets a user.
    db.exec(QStringLiteral("INSERT INTO nuk.ItemsSpk (Spk, Item, Prc) VALUES (1, 'I1', 5), (1, 'I2', 6)"));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ItemsSpk WHERE UserUpdated IS NOT NULL")).toInt(), 0);
    db.exec(QStringLiteral("SELECT set_config('nuk.user_name', 'avi', false), set_config('nuk.do_trigger', '1', false)"));
    db.exec(QStringLiteral("UPDATE nuk.ItemsSpk SET Prc = 7 WHERE Item = 'I1'"));
    // Only the updated row carries a name, so the stamp goes by row and not by table. COALESCE is
    // needed because string_agg leaves out null values, and the unstamped item would vanish from
    // the list.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Item || ':' || COALESCE(UserUpdated, '-'), ',' ORDER BY Item)"
                                     " FROM nuk.ItemsSpk")).toString(), QStringLiteral("I1:avi,I2:-"));
    // This table is stamped on insert already, unlike ItemsSpk, where the test stamps by an
    // update.
    db.exec(QStringLiteral("INSERT INTO nuk.HozPrPrc (Spk, Item, Pr, Tar, Prc) VALUES (1, 'I1', 'P', '2024-01-15', 3)"));
    QCOMPARE(db.value(QStringLiteral("SELECT UserUpdated FROM nuk.HozPrPrc")).toString(), QStringLiteral("avi"));
    db.exec(QStringLiteral("SELECT set_config('nuk.do_trigger', '', false)"));
}

// The building, chapter and sub-chapter codes an item keeps of itself follow
// its code and its contract version's widths whatever writes them: the
// level joins find the item by them.
void tst_SchemaTriggers::itemLevelCodes_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("codes"); // of the items at versions 0 and 1
    // Widths 2, 2 and 2 cut '010203123' into 01, 02 and 03; the remaining 123 belongs to no level.
    // Version 1 has no contract row yet, so its codes are null, shown as a dash.
    QTest::newRow("inserted") << "" << "01/02/03,-/-/-";
    QTest::newRow("code changed") << "UPDATE nuk.ctKK SET Sa = '040506123' WHERE Num = 0" << "04/05/06,-/-/-";
    // The statement hits both items. Version 0 gets its cut codes back and version 1 returns to
    // null, so a value written by hand survives in neither.
    QTest::newRow("codes written by hand") << "UPDATE nuk.ctKK SET SaMivne = '99', SaPrk = NULL" << "01/02/03,-/-/-";
    QTest::newRow("other column") << "UPDATE nuk.ctKK SET Kam = 5" << "01/02/03,-/-/-";
    // A level switched off gives an empty string, not null: nothing stands after the last slash,
    // where a missing version would show a dash.
    QTest::newRow("no sub-chapters") << "UPDATE nuk.Tpr SET WithTatPrk = 0" << "01/02/,-/-/-";
    // A width of 3 moves the later cuts along: 010, then 20, then 31.
    QTest::newRow("wider building") << "UPDATE nuk.Tpr SET MivneLen = 3" << "010/20/31,-/-/-";
    // A level that is off takes up no characters, so the sub-chapter is cut right after the
    // building and becomes 02.
    QTest::newRow("no chapters") << "UPDATE nuk.Tpr SET WithPrk = 0" << "01//02,-/-/-";
    // Widths of 1 cut the waiting item of version 1 into 0, 1 and 0: inserting a contract row also
    // reaches items that were there before it.
    QTest::newRow("version made after its items")
        << "INSERT INTO nuk.Tpr (Pr, Tpr, Num, MivneLen, PrkLen, TatPrkLen, WithPrk, WithTatPrk)"
           " VALUES ('A', 'T1', 1, 1, 1, 1, 1, 1)"
        << "01/02/03,0/1/0";
    QTest::newRow("version deleted") << "DELETE FROM nuk.Tpr WHERE Num = 0" << "-/-/-,-/-/-";
    // Renumbering works on both sides: the items of version 0 lose their codes, and those of
    // version 1 are cut by the widths that moved to them.
    QTest::newRow("version renumbered") << "UPDATE nuk.Tpr SET Num = 1 WHERE Num = 0" << "-/-/-,01/02/03";
}

void tst_SchemaTriggers::itemLevelCodes()
{
    QFETCH(QString, statement);
    QFETCH(QString, codes);
    TestDatabase db;
    // The second item is inserted for version 1 while only version 0 exists in Tpr, which sets up
    // the rows where a version appears later.
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('A');"
                           " INSERT INTO nuk.Tpr (Pr, Tpr, Num, MivneLen, PrkLen, TatPrkLen, WithPrk, WithTatPrk)"
                           " VALUES ('A', 'T1', 0, 2, 2, 2, 1, 1);"
                           " INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa) VALUES ('A', 'T1', 0, '010203123'),"
                           " ('A', 'T1', 1, '010203123')"));
    // Recutting for the contract's widths is no user's change of the items.
    db.exec(QStringLiteral("SELECT set_config('nuk.user_name', 'avi', false), set_config('nuk.do_trigger', '1', false)"));
    if (!statement.isEmpty())
        db.exec(statement);
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(COALESCE(SaMivne, '-') || '/' || COALESCE(SaPrk, '-') || '/'"
                                     " || COALESCE(SaTatPrk, '-'), ',' ORDER BY Num) FROM nuk.ctKK")).toString(),
             codes);
    // Contract statements rewrite the items' codes with stamping switched on, yet no item may end
    // up with a user in UserUpdated.
    if (statement.contains(QLatin1String("nuk.Tpr")))
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ctKK WHERE UserUpdated IS NOT NULL")).toInt(), 0);
    db.exec(QStringLiteral("SELECT set_config('nuk.do_trigger', '', false)"));
}

// An item is stamped and cut as it is written: a statement that gives the
// codes writes each row once (an import, an approval in bulk), and the
// stamps of the acting user are in the row all the same.
void tst_SchemaTriggers::itemWrittenOnce_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("updates"); // row versions written besides the statement's own
    QTest::addColumn<QString>("items"); // code:inserted by/updated by:level codes
    QTest::newRow("inserted with its codes")
        << "INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa, SaMivne, SaPrk, SaTatPrk) VALUES ('A', 'T1', 0, '040506123', '04',"
           " '05', '06')"
        << 0 << "010203123:-/-:010203,040506123:avi/-:040506";
    // Here the codes are filled in by a further update of the new row, which the counter shows as
    // 1. The item that was there before keeps no stamps, as it was written before stamping was on.
    QTest::newRow("inserted without its codes")
        << "INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa) VALUES ('A', 'T1', 0, '040506123')" << 1
        << "010203123:-/-:010203,040506123:avi/-:040506";
    // The code does not change, so nothing is cut again, and a count of 0 means that the user's
    // name went in with the statement's own write.
    QTest::newRow("approved") << "UPDATE nuk.ctKK SET IsMeushar = 1" << 0 << "010203123:-/avi:010203";
    QTest::newRow("code changed") << "UPDATE nuk.ctKK SET Sa = '040506123'" << 1 << "040506123:-/avi:040506";
}

// Counts row updates around one statement and takes off the statement's own. The final query lists
// only items whose user and time are both set or both null, so a half-written stamp shortens the
// list and fails the comparison.
void tst_SchemaTriggers::itemWrittenOnce()
{
    QFETCH(QString, statement);
    QFETCH(int, updates);
    QFETCH(QString, items);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('A');"
                           " INSERT INTO nuk.Tpr (Pr, Tpr, Num, MivneLen, PrkLen, TatPrkLen, WithPrk, WithTatPrk)"
                           " VALUES ('A', 'T1', 0, 2, 2, 2, 1, 1);"
                           " INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa) VALUES ('A', 'T1', 0, '010203123')"));
    db.exec(QStringLiteral("SELECT set_config('nuk.user_name', 'avi', false), set_config('nuk.do_trigger', '1', false)"));
    // The session's count of updated rows may still hold earlier
    // transactions' until the server collects it: read before and after.
    const QString written = QStringLiteral("SELECT n_tup_upd FROM pg_stat_xact_user_tables"
                                           " WHERE relid='nuk.ctkk'::regclass");
    // The counter view covers the current transaction, so both readings and the statement have to
    // sit between this BEGIN and the COMMIT.
    db.exec(QStringLiteral("BEGIN"));
    const int before = db.value(written).toInt();
    db.exec(statement);
    // The table holds one item, so an UPDATE accounts for one row update and an INSERT for none.
    // For "code changed" the counter rises by 2; less 1 for the statement, that leaves the
    // expected 1.
    const int own = statement.startsWith(QLatin1String("UPDATE")) ? 1 : 0;
    QCOMPARE(db.value(written).toInt() - before - own, updates);
    db.exec(QStringLiteral("COMMIT"));
    db.exec(QStringLiteral("SELECT set_config('nuk.do_trigger', '', false)"));
    // A stamp is its user and its time together.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Sa || ':' || COALESCE(UserInserted, '-') || '/'"
                                     " || COALESCE(UserUpdated, '-') || ':' || SaMivne || SaPrk || SaTatPrk, ','"
                                     " ORDER BY Sa) FROM nuk.ctKK WHERE (UserInserted IS NULL) = (TimeInserted IS NULL)"
                                     " AND (UserUpdated IS NULL) = (TimeUpdated IS NULL)")).toString(),
             items);
}

// An update that writes the stamps itself, as the stamp would write them,
// spares the stamp's call on its rows; any other update is stamped by it as
// before.
void tst_SchemaTriggers::itemUpdateStampCalled_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("doTrigger");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("stamp"); // user/whether the time is this transaction's
    // The fragment comes from the schema code itself, so the test follows whatever text the
    // program puts into its updates.
    const QString own = ItemUpdateStamps();
    // Calls are counted per row and there are two items: 2 means called for both, 0 for neither.
    QTest::newRow("stamps in the statement") << own << "1" << 0 << "avi/now";
    QTest::newRow("approval alone") << QString() << "1" << 2 << "avi/now";
    // A name other than the session's does not stand; the trigger is called and puts avi in its
    // place.
    QTest::newRow("another user's name") << "UserUpdated = 'dana', TimeUpdated = LOCALTIMESTAMP" << "1" << 2
                                         << "avi/now";
    QTest::newRow("an earlier time") << "UserUpdated = 'avi', TimeUpdated = '2020-01-01'" << "1" << 2 << "avi/now";
    // With do_trigger off the same fragment no longer spares the call, and both rows keep their
    // earlier user and time.
    QTest::newRow("no stamp asked") << own << "0" << 2 << "dana/before";
}

void tst_SchemaTriggers::itemUpdateStampCalled()
{
    QFETCH(QString, set);
    QFETCH(QString, doTrigger);
    QFETCH(int, calls);
    QFETCH(QString, stamp);
    TestDatabase db;
    // Both items start with dana and a time in 2024, so a stamp that was left alone can be told
    // from a new one.
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('A');"
                           " INSERT INTO nuk.Tpr (Pr, Tpr, Num) VALUES ('A', 'T1', 0);"
                           " INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa, UserUpdated, TimeUpdated) VALUES"
                           " ('A', 'T1', 0, '001', 'dana', '2024-01-01'), ('A', 'T1', 0, '002', 'dana', '2024-01-01')"));
    db.exec(QStringLiteral("SELECT set_config('nuk.user_name', 'avi', false), set_config('nuk.do_trigger', '%1', false)")
                .arg(doTrigger));
    // PostgreSQL does not count function calls unless told to; 'pl' covers functions in procedural
    // languages.
    db.exec(QStringLiteral("SET track_functions = 'pl'"));
    // As the row count above: read before and after.
    const QString called = QStringLiteral("SELECT COALESCE(SUM(calls), 0) FROM pg_stat_xact_user_functions"
                                          " WHERE funcname = 'ctkk_onupdatenew'");
    db.exec(QStringLiteral("BEGIN"));
    const int before = db.value(called).toInt();
    // The comma is added only when there is a fragment to follow it. The two-argument arg fills
    // both markers in one pass, so the inserted text is not itself searched for markers.
    db.exec(QStringLiteral("UPDATE nuk.ctKK SET IsMeushar = 1%1%2").arg(set.isEmpty() ? QString() : QStringLiteral(", "), set));
    QCOMPARE(db.value(called).toInt() - before, calls);
    // LOCALTIMESTAMP keeps its value throughout a transaction, so equality is a fair test of "now"
    // until the ROLLBACK. The cast rounds it to milliseconds like the stamp, and DISTINCT folds
    // the two items into one entry if they agree.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(DISTINCT UserUpdated || '/' || CASE WHEN TimeUpdated ="
                                     " CAST(LOCALTIMESTAMP AS timestamp(3)) THEN 'now' ELSE 'before' END, ',')"
                                     " FROM nuk.ctKK WHERE IsMeushar = 1")).toString(),
             stamp);
    db.exec(QStringLiteral("ROLLBACK"));
}

// The same for an insert: rows written with the insert stamps as the stamp
// writes them spare its call; any other row is stamped by it as before.
void tst_SchemaTriggers::itemInsertStampCalled_data()
{
    QTest::addColumn<QString>("stamps"); // the values of UserInserted, TimeInserted; none: not written
    QTest::addColumn<QString>("doTrigger");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("stamp"); // user/whether the time is this transaction's
    // Used as two values of the select list, for UserInserted and TimeInserted in that order.
    const QString own = ItemInsertStamps();
    QTest::newRow("stamps in the statement") << own << "1" << 0 << "avi/now";
    QTest::newRow("no stamps written") << QString() << "1" << 2 << "avi/now";
    QTest::newRow("another user's name") << "'dana', LOCALTIMESTAMP" << "1" << 2 << "avi/now";
    QTest::newRow("an earlier time") << "'avi', TIMESTAMP '2020-01-01'" << "1" << 2 << "avi/now";
    // With do_trigger off, stamps given in the insert are not kept: both columns end up null, just
    // as if none had been written.
    QTest::newRow("no stamp asked") << own << "0" << 2 << "-/none";
    QTest::newRow("no stamp asked, none written") << QString() << "0" << 2 << "-/none";
}

void tst_SchemaTriggers::itemInsertStampCalled()
{
    QFETCH(QString, stamps);
    QFETCH(QString, doTrigger);
    QFETCH(int, calls);
    QFETCH(QString, stamp);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('A');"
                           " INSERT INTO nuk.Tpr (Pr, Tpr, Num) VALUES ('A', 'T1', 0)"));
    db.exec(QStringLiteral("SELECT set_config('nuk.user_name', 'avi', false), set_config('nuk.do_trigger', '%1', false)")
                .arg(doTrigger));
    db.exec(QStringLiteral("SET track_functions = 'pl'"));
    const QString called = QStringLiteral("SELECT COALESCE(SUM(calls), 0) FROM pg_stat_xact_user_functions"
                                          " WHERE funcname = 'ctkk_oninsertnew'");
    db.exec(QStringLiteral("BEGIN"));
    const int before = db.value(called).toInt();
    // Either form inserts two rows in one statement, so a call for each row counts 2. The stamps
    // stand in the select list and are evaluated for both rows.
    db.exec(stamps.isEmpty()
                ? QStringLiteral("INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa) SELECT 'A', 'T1', 0, s FROM (VALUES ('001'),"
                                 " ('002')) v(s)")
                : QStringLiteral("INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa, UserInserted, TimeInserted) SELECT 'A', 'T1', 0,"
                                 " s, %1 FROM (VALUES ('001'), ('002')) v(s)")
                      .arg(stamps));
    QCOMPARE(db.value(called).toInt() - before, calls);
    // A null time fails the first comparison and is caught by the second branch as "none";
    // "before" is left for a time that is not this transaction's.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(DISTINCT COALESCE(UserInserted, '-') || '/' || CASE WHEN"
                                     " TimeInserted = CAST(LOCALTIMESTAMP AS timestamp(3)) THEN 'now' WHEN TimeInserted"
                                     " IS NULL THEN 'none' ELSE 'before' END, ',') FROM nuk.ctKK")).toString(),
             stamp);
    db.exec(QStringLiteral("ROLLBACK"));
}

// Runs with a QCoreApplication, so the tests need a database server but no display.
QTEST_GUILESS_MAIN(tst_SchemaTriggers)
#include "tst_SchemaTriggers.moc"
