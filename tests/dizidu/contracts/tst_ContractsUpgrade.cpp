/*
 * Takes databases in older layouts through the contracts upgrade and checks that they end up as a
 * new database does, with their rows kept and new columns filled with worked-out values. The
 * helpers age a TestDatabase, run the schema upgrade followed by TContractsUpgrade, and turn the
 * resulting structure into sorted lines that can be compared. Other tests run a single numbered
 * step on a small set of rows and compare the sums with figures worked out by hand. Each test
 * builds its own databases, so the tests share no rows; what they do share is the interface
 * language and the schema version cache, which upgrade() resets.
 */
#include "dizidu/contracts/ContractsUpgrade.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/schema/SchemaCatalogue.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Everything of the two schemas that a program relies on: columns with type,
// nullability and default; keys and checks; indexes; triggers.
QStringList schemaShape(TestDatabase &db)
{
    QStringList out;
    // Gives one text line per column, constraint, index and trigger, with a prefix telling which
    // it is. The length is wrapped in COALESCE because joining a null would turn the whole line
    // into null for types without one. Column position is left out on purpose of the comparison: a
    // column added by ALTER TABLE lands at the end of its table and must still count as equal.
    // Triggers are listed by table and name, without their function's body.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT 'col ' || table_schema || '.' || table_name || '.' || column_name || ' ' || data_type || "
        " COALESCE('(' || character_maximum_length || ')', '') || ' ' || is_nullable || ' ' || COALESCE(column_default, '-')"
        " FROM information_schema.columns WHERE table_schema IN ('nuk','dbkbl')"
        " UNION ALL SELECT 'con ' || n.nspname || '.' || c.relname || ' ' || k.conname || ' ' || pg_get_constraintdef(k.oid)"
        " FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname IN ('nuk','dbkbl')"
        " UNION ALL SELECT 'idx ' || schemaname || '.' || indexname || ' ' || indexdef FROM pg_indexes"
        " WHERE schemaname IN ('nuk','dbkbl')"
        " UNION ALL SELECT 'trg ' || n.nspname || '.' || c.relname || ' ' || g.tgname FROM pg_trigger g"
        " JOIN pg_class c ON c.oid = g.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE NOT g.tgisinternal AND n.nspname IN ('nuk','dbkbl')"));
    while (q.next())
        out << q.value(0).toString();
    // The parts of a UNION ALL come in no promised order, so sorting keeps the lists in a failure
    // message readable.
    out.sort();
    return out;
}

// Runs both upgrades in sequence on one database. The version cache is cleared first because one
// test process upgrades several databases, and some of them more than once. The tests that need a
// single step, or the contracts upgrade alone, call TContractsUpgrade directly instead.
void upgrade(TestDatabase &db, bool fullChecks = true)
{
    ResetSchemaVersionCache();
    UpgradeDatabaseSchema(db.descriptor());
    TContractsUpgrade(db.descriptor()).Run(fullChecks);
}

// Compares the two lists as sets, in both directions, so that a leftover of the old layout and an
// object the upgrade didn't make are reported apart. A changed column shows up in both lists, once
// with each definition.
void compareShapes(const QStringList &got, const QStringList &want)
{
    QStringList extra, lacking;
    for (const QString &s : got)
        if (!want.contains(s))
            extra << s;
    for (const QString &s : want)
        if (!got.contains(s))
            lacking << s;
    // QFAIL returns from this helper and marks the running test as failed; the calling test still
    // goes on to its next lines.
    if (!extra.isEmpty() || !lacking.isEmpty())
        QFAIL(qPrintable(QStringLiteral("upgraded database differs from a new one\n  only upgraded:\n    %1\n  only new:\n    %2")
                             .arg(extra.join(QStringLiteral("\n    ")), lacking.join(QStringLiteral("\n    ")))));
}

// A database of an older layout, each old shape where the upgrade must act.
void makeOldLayout(TestDatabase &db)
{
    // Item types in the one-language layout.
    db.exec(QStringLiteral("DROP TABLE nuk.ctSugSa; CREATE TABLE nuk.ctSugSa (Sug integer PRIMARY KEY, Teur varchar(50));"
                           " INSERT INTO nuk.ctSugSa VALUES (1,'a'),(2,'b'),(3,'c')"));
    // Receipts of the older layout, with a row.
    db.exec(QStringLiteral(
        "DROP TABLE nuk.ctHitkabel; CREATE TABLE nuk.ctHitkabel (Pr varchar(10) NOT NULL, Tpr varchar(10) NOT NULL,"
        " Num integer NOT NULL, TashNum varchar(20) NOT NULL, TarKabala timestamp(0), Total double precision,"
        " HitkabelTotal double precision, PRIMARY KEY (Pr,Tpr,Num,TashNum));"
        " INSERT INTO nuk.ctHitkabel VALUES ('P1','T1',1,'77','2024-03-01',1000,1170)"));
    // Cash flow without spaces, with rows.
    db.exec(QStringLiteral(
        "DROP TABLE nuk.bdgTazrim; CREATE TABLE nuk.bdgTazrim (Pr varchar(10) NOT NULL, Sa integer NOT NULL,"
        " Mon timestamp(0) NOT NULL, ThisMon double precision, PRIMARY KEY (Pr,Sa,Mon));"
        " INSERT INTO nuk.bdgTazrim VALUES ('P1',1,'2024-01-15',100),('P1',1,'2024-02-15',200)"));
    // Bills without payment dates nor paid value per resource.
    db.exec(QStringLiteral("ALTER TABLE nuk.ctHH DROP COLUMN MoedTash, DROP COLUMN MoedTash2, DROP COLUMN MoedTash3;"
                           " ALTER TABLE nuk.ctHH_Mash DROP COLUMN TotTashVal"));
    // The old stamp triggers instead of the new ones.
    db.exec(QStringLiteral(
        "DROP TRIGGER ctKK_OnInsertNew ON nuk.ctKK; DROP TRIGGER ctKK_OnUpdateNew ON nuk.ctKK;"
        " CREATE FUNCTION nuk.old_stamp() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;"
        " CREATE TRIGGER ctKK_OnInsert AFTER INSERT ON nuk.ctKK FOR EACH ROW EXECUTE FUNCTION nuk.old_stamp();"
        " CREATE TRIGGER ctKK_OnUpdate AFTER UPDATE ON nuk.ctKK FOR EACH ROW EXECUTE FUNCTION nuk.old_stamp()"));
    // Columns of entries the upgrade adds "together" with another, missing
    // alone; a nullable column with a default; a settings flag.
    db.exec(QStringLiteral("ALTER TABLE nuk.Tpr DROP COLUMN Hoz_TTS2_Teur, DROP COLUMN Rnd_Kam;"
                           " ALTER TABLE nuk.ctHH DROP COLUMN Mihtav2; ALTER TABLE nuk.Setup DROP COLUMN MonitinMisPkuda;"
                           " ALTER TABLE dbkbl.Users DROP COLUMN MimshakToHH"));
    // Inserted while Rnd_Kam is missing and with Rnd_KamMash null, so that the upgrade meets a
    // contract that is already there. The two columns are expected to end differently: Rnd_Kam
    // stays null, Rnd_KamMash becomes 3.
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Rnd_KamMash) VALUES ('P1','T1',0,NULL)"));
    // A user from before the flag MimshakToHH, who must come out of the upgrade with 0 in it and
    // not null.
    db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName) VALUES ('dana')"));
}

} // namespace

// Qt Test runs the private slots in turn; a slot ending in _data supplies the rows for the slot of
// the same name, which then runs once per row. A new test needs its declaration here to be run.
class tst_ContractsUpgrade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Set before the first test and left on for all of them; the names expected in nuk.MashSugim
    // below are Hebrew.
    void initTestCase() { HebrewInterface = true; }
    void oldLayoutConvergesToNewDatabase();
    void secondRunOnlyUpdatesRounding();
    void gateSparesOnlyTheRoundingUpdate();
    void itemStampsFollowDoTrigger();
    void paymentDates_data();
    void paymentDates();
    void paidValueByResource();
    void contractValueOfEachBill();
    void valueLeftToInvoice();
    void oldTablesKeepTheirRows_data();
    void oldTablesKeepTheirRows();
    void budgetColumns_data();
    void budgetColumns();
    void everyGroupColumnIsDescribed();
};

// Sends an aged database and an untouched one through the same upgrade and expects equal
// structures, so the expected layout needn't be written down here. The checks after that cover the
// contents, which schemaShape doesn't see.
void tst_ContractsUpgrade::oldLayoutConvergesToNewDatabase()
{
    TestDatabase old;
    makeOldLayout(old);
    upgrade(old);

    TestDatabase fresh;
    upgrade(fresh);
    compareShapes(schemaShape(old), schemaShape(fresh));

    // Code tables seeded whole, rows of the old layouts kept.
    QCOMPARE(old.value(QStringLiteral("SELECT count(*) FROM nuk.ctSugSa")).toInt(), 12);
    // The old table had no LengCode and only the types 1 to 3, so a row for type 5 in language 2
    // has to come from the seed.
    QCOMPARE(old.value(QStringLiteral("SELECT Teur FROM nuk.ctSugSa WHERE Sug=5 AND LengCode=2")).toString(),
             QStringLiteral("Setoff"));
    QCOMPARE(old.value(QStringLiteral("SELECT count(*) FROM nuk.ctStatusHoz")).toInt(), 6);
    QCOMPARE(old.value(QStringLiteral("SELECT count(*) FROM nuk.SknYmToNukYm")).toInt(), 13);
    QCOMPARE(old.value(QStringLiteral("SELECT NukYm FROM nuk.SknYmToNukYm WHERE SknYm='13'")).toString(), QStringLiteral("22"));
    QCOMPARE(old.value(QStringLiteral("SELECT count(*) FROM nuk.Mam_Sug")).toInt(), 2);
    QCOMPARE(old.value(QStringLiteral("SELECT string_agg(Ahuz || '@' || Tar, ',' ORDER BY Tar) FROM nuk.Mam")).toString(),
             QStringLiteral("17@2015-10-01 00:00:00,18@2025-01-01 00:00:00"));
    // A table that holds the earlier seed alone gets the later rate; one the
    // customer keeps is left alone.
    fresh.exec(QStringLiteral("DELETE FROM nuk.Mam WHERE Tar>='2025-01-01'"));
    // With the later row deleted, the table again holds just 17 from 2015, as the earlier seed
    // left it, so the upgrade is expected to put the 18 back.
    upgrade(fresh);
    QCOMPARE(fresh.value(QStringLiteral("SELECT count(*) FROM nuk.Mam WHERE Ahuz=18")).toInt(), 1);
    fresh.exec(QStringLiteral("DELETE FROM nuk.Mam WHERE Tar>='2025-01-01'"));
    // One row beyond the earlier seed is enough to make the table the customer's own. The table
    // now holds 17 from 2015 and 16 from 2020, and the count of 18 must stay 0 after the upgrade.
    fresh.exec(QStringLiteral("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (2,'2020-01-01',16)"));
    upgrade(fresh);
    QCOMPARE(fresh.value(QStringLiteral("SELECT count(*) FROM nuk.Mam WHERE Ahuz=18")).toInt(), 0);
    QCOMPARE(old.value(QStringLiteral("SELECT string_agg(Teur, ',' ORDER BY Sug) FROM nuk.MashSugim")).toString(),
             QString::fromUtf8("חומרים,כוח אדם,ציוד,קבלני משנה,תקורות,יועצים"));
    // The new database has been upgraded three times by this point, so the counts of 6 and 12 also
    // show that seeding again doesn't double the rows.
    QCOMPARE(fresh.value(QStringLiteral("SELECT count(*) FROM nuk.MashSugim")).toInt(), 6);
    QCOMPARE(fresh.value(QStringLiteral("SELECT count(*) FROM nuk.ctSugSa")).toInt(), 12);
    // The old receipts had no Sug column: the row must keep its 1000 and get the type 1.
    QCOMPARE(old.value(QStringLiteral("SELECT Total || '/' || Sug FROM nuk.ctHitkabel WHERE TashNum='77'")).toString(),
             QStringLiteral("1000/1"));
    // Tables set aside under an _old name while their rows move must be gone at the end.
    QCOMPARE(old.value(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename ILIKE '%_old'")).toInt(), 0);
    // The old key had no space column, so both months are expected under the space '*' with their
    // amounts unchanged.
    QCOMPARE(old.value(QStringLiteral("SELECT string_agg(Sp || ThisMon, ',' ORDER BY Mon) FROM nuk.bdgTazrim")).toString(),
             QStringLiteral("*100,*200"));
    // The rounding column stays Null on the contract it found; a new one
    // takes its default.
    QVERIFY(old.value(QStringLiteral("SELECT Rnd_Kam FROM nuk.Tpr WHERE Tpr='T1'")).isNull());
    // In PostgreSQL, ADD COLUMN with a DEFAULT also fills the rows already there. The null in T1
    // and the 2 in T2 together require the default to reach new rows without touching the old
    // ones.
    old.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num) VALUES ('P1','T2',0)"));
    QCOMPARE(old.value(QStringLiteral("SELECT Rnd_Kam FROM nuk.Tpr WHERE Tpr='T2'")).toInt(), 2);
    QCOMPARE(old.value(QStringLiteral("SELECT Rnd_KamMash FROM nuk.Tpr WHERE Tpr='T1'")).toInt(), 3);
    QCOMPARE(old.value(QStringLiteral("SELECT MimshakToHH FROM dbkbl.Users WHERE UserName='dana'")).toInt(), 0);
}

// Checks that repeating the upgrade is harmless: no structure statement, no seed row written
// again, and just the null rounding value filled in. The contract is inserted after the first
// upgrade so that the second has something to update.
void tst_ContractsUpgrade::secondRunOnlyUpdatesRounding()
{
    TestDatabase db;
    upgrade(db);
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Rnd_KamMash) VALUES ('P1','T1',0,NULL)"));
    // Any structure change of the second run lands in this table.
    db.exec(QStringLiteral(
        "CREATE TABLE public.ddl_log (tag text);"
        " CREATE FUNCTION public.log_ddl() RETURNS event_trigger LANGUAGE plpgsql AS"
        " $$BEGIN INSERT INTO public.ddl_log VALUES (tg_tag); END$$;"
        " CREATE EVENT TRIGGER log_ddl ON ddl_command_start EXECUTE FUNCTION public.log_ddl()"));
    // xmin is the id of the transaction that wrote a row version. It changes even when a row is
    // updated to the same values or deleted and inserted again, so it catches rewrites that
    // comparing the contents would miss.
    const QString seeds = QStringLiteral(
        "SELECT (SELECT string_agg(xmin::text, ',' ORDER BY Sug, LengCode) FROM nuk.ctSugSa) ||"
        " (SELECT string_agg(xmin::text, ',' ORDER BY SknYm) FROM nuk.SknYmToNukYm) ||"
        " (SELECT string_agg(xmin::text, ',' ORDER BY Sug) FROM nuk.MashSugim)");
    const QString before = db.value(seeds).toString();

    // Called directly and not through upgrade(), so that the log holds the statements of the
    // contracts upgrade alone.
    TContractsUpgrade(db.descriptor()).Run(true);

    // Event triggers don't fire for statements about event triggers, so this drop leaves no line
    // in the log it is about to read.
    db.exec(QStringLiteral("DROP EVENT TRIGGER log_ddl"));
    // string_agg over no rows gives null, which reads as an empty string; on a failure the message
    // lists the statements that ran.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(tag, ',') FROM public.ddl_log")).toString(), QString());
    QCOMPARE(db.value(seeds).toString(), before);
    QCOMPARE(db.value(QStringLiteral("SELECT Rnd_KamMash FROM nuk.Tpr")).toInt(), 3);
}

// Run(false) must still repair the structure, here a dropped column, but leave the null
// Rnd_KamMash as it is. With Run(true) the same null becomes 3, as secondRunOnlyUpdatesRounding
// checks.
void tst_ContractsUpgrade::gateSparesOnlyTheRoundingUpdate()
{
    TestDatabase db;
    upgrade(db);
    db.exec(QStringLiteral("ALTER TABLE nuk.ctKK DROP COLUMN MashFac;"
                           " INSERT INTO nuk.Tpr (Pr,Tpr,Num,Rnd_KamMash) VALUES ('P1','T1',0,NULL)"));
    TContractsUpgrade(db.descriptor()).Run(false);
    // PostgreSQL folds unquoted names to lower case, so the catalogue has to be searched for
    // 'ctkk' and 'mashfac'.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='nuk'"
                                     " AND table_name='ctkk' AND column_name='mashfac'")).toInt(), 1);
    QVERIFY(db.value(QStringLiteral("SELECT Rnd_KamMash FROM nuk.Tpr")).isNull());
}

// The stamp triggers read the user's name and the on/off switch from settings of the database
// session. The test switches them on, off and on again between writes and checks which of the two
// items got which stamp.
void tst_ContractsUpgrade::itemStampsFollowDoTrigger()
{
    TestDatabase db;
    upgrade(db);
    // The settings belong to one session, so the inserts and updates have to go through the same
    // connection that set them.
    DbConnection &c = RequireConnection(db.descriptor());
    c.setSessionValue(QStringLiteral("nuk.user_name"), QStringLiteral("dana"));
    c.setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("1"));
    c.exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T1',0,'0101',1)"));
    c.setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("0"));
    c.exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T1',0,'0102',1)"));
    c.exec(QStringLiteral("UPDATE ctKK SET Kam=2 WHERE Sa='0101'"));
    // Item 0101 was inserted with the switch on and updated with it off. It therefore has the
    // inserting user, no updating user and a filled insertion time: "dana", "-" and "false" for
    // the null test.
    QCOMPARE(db.value(QStringLiteral("SELECT COALESCE(UserInserted,'-') || COALESCE(UserUpdated,'-') || (TimeInserted IS NULL)"
                                     " FROM nuk.ctKK WHERE Sa='0101'")).toString(), QStringLiteral("dana-false"));
    QCOMPARE(db.value(QStringLiteral("SELECT COALESCE(UserInserted,'-') FROM nuk.ctKK WHERE Sa='0102'")).toString(),
             QStringLiteral("-"));
    // Item 0102 was inserted with the switch off. Updating it with the switch on must stamp the
    // update without filling in the missing insertion stamp, hence "-danatrue".
    c.setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("1"));
    c.exec(QStringLiteral("UPDATE ctKK SET Kam=3 WHERE Sa='0102'"));
    QCOMPARE(db.value(QStringLiteral("SELECT COALESCE(UserInserted,'-') || UserUpdated || (TimeUpdated IS NOT NULL)"
                                     " FROM nuk.ctKK WHERE Sa='0102'")).toString(), QStringLiteral("-danatrue"));
}

// Payment terms are counted in whole months from the end of the work month, not in days: 60 days
// after 31 March would be 30 May, while 31 May is expected.
void tst_ContractsUpgrade::paymentDates_data()
{
    QTest::addColumn<int>("firstDay");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("due");
    // Work month March 2024 (the 15th).
    QTest::newRow("30 days, last day") << 0 << 30 << QStringLiteral("2024-04-30");
    // The flag moves a due date at the end of a month to the next day, the first of the following
    // month: 30 April becomes 1 May.
    QTest::newRow("30 days, first day") << 1 << 30 << QStringLiteral("2024-05-01");
    // A term with half a month falls on the 15th: one month to the end of April and a half into
    // May. The flag makes no difference here, as the next row shows.
    QTest::newRow("45 days") << 0 << 45 << QStringLiteral("2024-05-15");
    QTest::newRow("45 days, first-day flag") << 1 << 45 << QStringLiteral("2024-05-15");
    QTest::newRow("60 days, last day") << 0 << 60 << QStringLiteral("2024-05-31");
    QTest::newRow("60 days, first day") << 1 << 60 << QStringLiteral("2024-06-01");
}

// Drops the date columns before inserting the bill, so that step 42 has to add them and work out
// the dates for a row that is already there.
void tst_ContractsUpgrade::paymentDates()
{
    QFETCH(int, firstDay);
    QFETCH(int, days);
    QFETCH(QString, due);
    TestDatabase db;
    db.exec(QStringLiteral("ALTER TABLE nuk.ctHH DROP COLUMN MoedTash, DROP COLUMN MoedTash2, DROP COLUMN MoedTash3;"
                           " UPDATE nuk.Setup SET TTS_FL=%1;"
                           " INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,TTS,TTS2) VALUES ('P1','T1',1,'2024-03-15',%2,NULL)")
                .arg(firstDay)
                .arg(days));
    TContractsUpgrade(db.descriptor()).RunStep(42);
    // The bill has no second term (TTS2 is null), so its second date must stay null and show as
    // "-" after the first date.
    QCOMPARE(db.value(QStringLiteral("SELECT to_char(MoedTash,'YYYY-MM-DD') || '|' || COALESCE(to_char(MoedTash2,'YYYY'),'-')"
                                     " FROM nuk.ctHH")).toString(), due + QStringLiteral("|-"));
}

// Both the resource amounts and the bill totals are cumulative, so the step has to take the
// difference from the previous bill, share out what this bill pays and add that to the earlier
// paid values. Sharing the cumulative total directly would give A in bill 2 1500 / 1600 x 1000 =
// 937.50 instead of 940.
void tst_ContractsUpgrade::paidValueByResource()
{
    TestDatabase db;
    // Two bills, two resources: cumulative amounts per resource and the
    // cumulative paid total of each bill.
    db.exec(QStringLiteral(
        "ALTER TABLE nuk.ctHH_Mash DROP COLUMN TotTashVal;"
        " INSERT INTO nuk.ctHH (Pr,Tpr,Num,TotMiztaber) VALUES ('P1','T1',1,900),('P1','T1',2,1500);"
        " INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,Tot) VALUES"
        " ('P1','T1',1,'A',600),('P1','T1',1,'B',400),('P1','T1',2,'A',1000),('P1','T1',2,'B',600)"));
    TContractsUpgrade(db.descriptor()).RunStep(36);
    // Bill 1 pays 900 of 1000: A 540, B 360. Bill 2 pays 600 of 600 (A 400,
    // B 200): A 940, B 560.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Num || Mash || '=' || round(TotTashVal::numeric, 2), ','"
                                     " ORDER BY Num, Mash) FROM nuk.ctHH_Mash")).toString(),
             QStringLiteral("1A=540.00,1B=360.00,2A=940.00,2B=560.00"));
}

// Checks the contract value put on each existing bill when its column is added. The bill's number
// picks the contract version, and the first MivneLen characters of an item's code pick the
// building whose discount applies, so '0101' belongs to building 01.
void tst_ContractsUpgrade::contractValueOfEachBill()
{
    TestDatabase db;
    // T1 version 1: building 01 at 50 % and the contract's 10 % discount,
    // amounts rounded to whole units; an item outside the summary. T2 by
    // spaces: the quantities of its spaces, no rounding.
    db.exec(QStringLiteral(
        "ALTER TABLE nuk.ctHH DROP COLUMN Nuk_HozBasis;"
        " INSERT INTO nuk.Tpr (Pr,Tpr,Num,MivneLen,WithPrk,PrkLen,Hoz_Han,Hoz_AlutEigul,IsSp) VALUES"
        " ('P1','T1',1,2,1,2,10,0,0),('P1','T2',1,2,1,2,NULL,NULL,1);"
        " INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) VALUES ('P1','T1',1,'01',50);"
        " INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Kam,Prc,DoHan,DoSikum) VALUES"
        " ('P1','T1',1,'0101',3,10,1,1),('P1','T1',1,'0102',5,10,0,0),('P1','T2',1,'0101',99,2.5,1,1);"
        " INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T2',1,'0101','A',2),('P1','T2',1,'0101','B',4);"
        " INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1),('P1','T2',1),('P1','T1',2)"));
    // Item 0102 has DoSikum 0, so its 5 x 10 stays out. For T2 the item's own quantity of 99 gives
    // way to the 2 + 4 of its spaces, and its null discount takes nothing off. Bill 2 of T1 has no
    // contract version 2, so its value stays null.
    TContractsUpgrade(db.descriptor()).RunStep(54);
    // 3 x 10 x 0.5 x 0.9 = 13.5, rounded away from zero; 6 x 2.5.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Tpr || Num || '=' || COALESCE(Nuk_HozBasis::text,'-'), ','"
                                     " ORDER BY Tpr, Num) FROM nuk.ctHH")).toString(),
             QStringLiteral("T11=14,T12=-,T21=15"));
}

// Checks the reductions and the value left to invoice per contract and resource. An item without a
// resource of its own counts under that of its contract, and one charged to another contract under
// that contract's resource, though still in the rows of T1.
void tst_ContractsUpgrade::valueLeftToInvoice()
{
    TestDatabase db;
    // T1 (resource M1) with reductions of 4 % and 6 %: item 01 under the
    // reductions, 3 of its 10 executed at 50 %; item 02 of resource M2
    // without reductions and nothing executed; item 03 charged to T2, whose
    // resource M3 it takes, 1 executed at 50 %. A row of another contract
    // stays untouched.
    db.exec(QStringLiteral(
        "ALTER TABLE nuk.Tpr_Mash DROP COLUMN TotLeHitNoteret;"
        " INSERT INTO nuk.Tpr (Pr,Tpr,Num,Mash,IsSp,Adish) VALUES ('P1','T1',0,'M1',0,0),('P1','T2',0,'M3',0,0);"
        " INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Ahuz) VALUES ('P1','T1',0,1,4),('P1','T1',0,2,6),"
        " ('P1','T1',1,1,50);"
        " INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Mash,DoHaf,DoHan,DoSikum,TprLeHiyuv) VALUES"
        " ('P1','T1',0,'01',1,10,100,NULL,1,0,1,NULL),('P1','T1',0,'02',1,4,50,'M2',0,0,1,NULL),"
        " ('P1','T1',0,'03',1,2,10,NULL,0,0,1,'T2');"
        " INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1);"
        " INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','T1',1,'01',3,50),('P1','T1',1,'03',1,50);"
        " INSERT INTO nuk.Tpr_Mash_Sp (Pr,Tpr,Sp,Mash) VALUES ('P1','T1','*','M1'),('P1','T1','*','M2'),"
        " ('P1','T1','*','M3'),('P1','T9','*','M1')"));
    // The column is dropped from nuk.Tpr_Mash but the sums are read from nuk.Tpr_Mash_Sp, so the
    // step has to fill the second table too. The reductions are added, 4 + 6 = 10 %; one after the
    // other they would come to 9.76 %. The 50 % of version 1 must not count. For item 03 the value
    // left starts from the 1 executed, not from the 2 in the contract, which would give 15.
    TContractsUpgrade(db.descriptor()).RunStep(26);
    // 01: reductions 10 x 100 x 10 % = 100; left (10 - 1.5) x 100 x 90 % =
    // 765. 02: left 4 x 50 = 200. 03: left (1 - 0.5) x 10 = 5.
    QCOMPARE(db.value(QStringLiteral(
                          "SELECT string_agg(Tpr || Mash || '=' || COALESCE(round(TotHaf::numeric, 2)::text, '-') || '/'"
                          " || COALESCE(round(TotLeHitNoteret::numeric, 2)::text, '-'), ',' ORDER BY Tpr, Mash)"
                          " FROM nuk.Tpr_Mash_Sp"))
                 .toString(),
             QStringLiteral("T1M1=100.00/765.00,T1M2=-/200.00,T1M3=-/5.00,T9M1=-/-"));
}

// Each row gives a step, the SQL that builds the old table, a query that returns a single value
// and the text expected from it. A new case needs just another row here.
void tst_ContractsUpgrade::oldTablesKeepTheirRows_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("oldLayout");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");

    // The old key names the other contract's Pr in PrTkz, a column the new layout doesn't have.
    // The link must survive with its 40 %, the column must be gone, and no cttprtotpr_old may
    // remain.
    QTest::newRow("links between contracts, rows move") << 17
        << QStringLiteral("DROP TABLE nuk.ctTprToTpr; CREATE TABLE nuk.ctTprToTpr (Pr varchar(10) NOT NULL,"
                          " Tpr varchar(10) NOT NULL, Sa varchar(15) NOT NULL, Sp varchar(10) NOT NULL,"
                          " PrTkz varchar(10) NOT NULL, TprTkz varchar(10) NOT NULL, SaTkz varchar(15) NOT NULL,"
                          " SpTkz varchar(10) NOT NULL, Ahuz double precision,"
                          " PRIMARY KEY (Pr,Tpr,Sa,Sp,PrTkz,TprTkz,SaTkz,SpTkz));"
                          " INSERT INTO nuk.ctTprToTpr VALUES ('P1','T1','0101','*','P1','T9','0202','*',40)")
        << QStringLiteral("SELECT (SELECT string_agg(TprTkz || SaTkz || '=' || Ahuz, ',') FROM nuk.ctTprToTpr) || '|' ||"
                          " (SELECT count(*) FROM information_schema.columns WHERE table_schema='nuk'"
                          "  AND table_name='cttprtotpr' AND column_name='prtkz') || '|' ||"
                          " (SELECT count(*) FROM pg_tables WHERE tablename='cttprtotpr_old')")
        << QStringLiteral("T90202=40|0|0");
    // Created without a drop because a new database doesn't have this table. As it holds a row, it
    // must be renamed with _Old and keep that row, and the old name must be free.
    QTest::newRow("partial linking with rows, kept aside") << 23
        << QStringLiteral("CREATE TABLE nuk.bdgSa_ShiyuhHelki (Pr varchar(20) NOT NULL, Sa integer, Ahuz double precision);"
                          " INSERT INTO nuk.bdgSa_ShiyuhHelki VALUES ('P1',1,50)")
        << QStringLiteral("SELECT (SELECT count(*) FROM nuk.bdgSa_ShiyuhHelki_Old) || '|' ||"
                          " (SELECT count(*) FROM pg_tables WHERE tablename='bdgsa_shiyuhhelki')")
        << QStringLiteral("1|0");
    // The % at the end of the pattern also catches a renamed copy, so 0 means that an empty table
    // is dropped and not set aside.
    QTest::newRow("partial linking empty, dropped") << 23
        << QStringLiteral("CREATE TABLE nuk.bdgSa_ShiyuhHelki (Pr varchar(20) NOT NULL, Sa integer)")
        << QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename ILIKE 'bdgsa_shiyuhhelki%'")
        << QStringLiteral("0");
}

void tst_ContractsUpgrade::oldTablesKeepTheirRows()
{
    QFETCH(int, step);
    QFETCH(QString, oldLayout);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    TestDatabase db;
    db.exec(oldLayout);
    // Runs the one step on its own, without the schema upgrade, so the result can be put down to
    // that step.
    TContractsUpgrade(db.descriptor()).RunStep(step);
    QCOMPARE(db.value(check).toString(), expected);
}

void tst_ContractsUpgrade::budgetColumns_data()
{
    QTest::addColumn<bool>("withBudget");
    QTest::newRow("budget tables") << true;
    QTest::newRow("no budget tables") << false;
}

// The columns of the two tables go together: with nuk.bdgSa present both are added, and without it
// neither is, although nuk.Pr is there in both cases.
void tst_ContractsUpgrade::budgetColumns()
{
    QFETCH(bool, withBudget);
    TestDatabase db;
    db.exec(QStringLiteral("ALTER TABLE nuk.Pr DROP COLUMN AutoSaDispCode; ALTER TABLE nuk.bdgSa DROP COLUMN MashHH;"
                           " INSERT INTO nuk.Pr (Pr) VALUES ('P1')"));
    if (!withBudget)
        db.exec(QStringLiteral("DROP TABLE nuk.bdgSa"));
    // Called by itself, so that no other part of the upgrade can add the columns or fail on the
    // dropped table.
    TContractsUpgrade(db.descriptor()).AddBudgetColumns();
    const QString added = QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='nuk'"
                                         " AND (table_name, column_name) IN (('pr','autosadispcode'),('bdgsa','mashhh'))");
    QCOMPARE(db.value(added).toInt(), withBudget ? 2 : 0);
    // Asked just when the column was added, since the query would fail without it. The contract
    // group P1 was inserted before the column existed and must get 0.
    if (withBudget)
        QCOMPARE(db.value(QStringLiteral("SELECT AutoSaDispCode FROM nuk.Pr")).toInt(), 0);
}

// Looks up each table and column the upgrade lists in the schema catalogue, so a misspelt or
// removed name shows up without a database. It stops at the first one not found and names it as
// table.column.
void tst_ContractsUpgrade::everyGroupColumnIsDescribed()
{
    for (const TContractsColumn &c : ContractsUpgradeColumns()) {
        const TTableSpec *t = FindCatalogueTable(QLatin1String(c.table));
        // The table is tested first, because the column lookup dereferences it.
        QVERIFY2(t && FindCatalogueColumn(*t, QLatin1String(c.column)),
                 qPrintable(QStringLiteral("%1.%2").arg(QLatin1String(c.table), QLatin1String(c.column))));
    }
}

// The class with Q_OBJECT is declared in this source file, not in a header, so the code moc
// generates for it has to be included below the class.
QTEST_MAIN(tst_ContractsUpgrade)
#include "tst_ContractsUpgrade.moc"
