/*
 * Checks that AddRightsColumnsOn brings an older database up to the columns the rights need, and
 * that running it again is harmless to existing data. Each case builds reduced tables in its own
 * TestDatabase, runs the additions over the connection of that database, and reads the result from
 * the PostgreSQL catalog. The cases look at three things: that the columns and copied values
 * arrive, that each column has the right type, nullability and default, and that nothing changes
 * on a second run or while the bootstrap flag is set. A text snapshot of both schemas serves to
 * compare before and after.
 */
#include "business/RightsColumns.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// The tables the additions touch, reduced to their keys and the two columns
// the copies read: what an installation from before the additions holds.
void makeBareTables(TestDatabase &db)
{
    // CASCADE also removes what depends on these tables. The table dbkbl.spkupdates is dropped and
    // not made again below, so the additions have to create it.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS dbkbl.users, dbkbl.spkupdates, dbkbl.spktospkhh, "
                           "nuk.setup, nuk.setup_ext1, nuk.pr CASCADE"));
    db.exec(QStringLiteral("CREATE TABLE dbkbl.users (UserName varchar(50) PRIMARY KEY, Pass varchar(50), "
                           "ctHH_MeasherLevel integer, Contracts_EditHoz smallint NOT NULL DEFAULT 0)"));
    db.exec(QStringLiteral("CREATE TABLE dbkbl.spktospkhh (Spk integer PRIMARY KEY)"));
    db.exec(QStringLiteral("CREATE TABLE nuk.setup (Num integer)"));
    db.exec(QStringLiteral("CREATE TABLE nuk.setup_ext1 (Num integer)"));
    db.exec(QStringLiteral("CREATE TABLE nuk.pr (Pr varchar(10) PRIMARY KEY)"));
    // The two rows differ so that a copy can be told from a default: dana has level 3 and flag 1,
    // avi has NULL and 0.
    db.exec(QStringLiteral("INSERT INTO dbkbl.users (UserName, ctHH_MeasherLevel, Contracts_EditHoz) "
                           "VALUES ('dana', 3, 1), ('avi', NULL, 0)"));
    // This row exists before the additions, so it shows whether new setup columns give their
    // defaults to rows already there.
    db.exec(QStringLiteral("INSERT INTO nuk.setup (Num) VALUES (1)"));
}

// Writes one line for each column of both schemas, with type, nullability and default. The fixed
// sort order makes equal schemas give equal text, so comparing two strings finds an added, dropped
// or altered column in whichever table it sits. The COALESCE is needed because joining a NULL
// default would turn the whole line into NULL.
QString columnsSnapshot(TestDatabase &db)
{
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT table_schema||'.'||table_name||'.'||column_name||' '||data_type||' '||is_nullable||' '||"
        "COALESCE(column_default,'-') FROM information_schema.columns "
        "WHERE table_schema IN ('nuk','dbkbl') ORDER BY 1"));
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class tst_RightsColumns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addsEveryColumnOnce();
    void columnShapes_data();
    void columnShapes();
    void bootstrapConnectionChangesNothing();
};

void tst_RightsColumns::addsEveryColumnOnce()
{
    TestDatabase db;
    makeBareTables(db);
    DbConnection &c = RequireConnection(db.descriptor());
    AddRightsColumnsOn(c);

    // Contracts_EditHoz is already in the bare table, so for that name the check only shows that
    // it is still there once. The other names have to come from the additions.
    const QStringList users = {
        "mtxDeleteOrder", "OnlyUpdated", "CanExportHH", "ctHH_UpdatePrcWithBtz1", "OnlyUpdatedTkufa",
        "OnlyUpdatedLocal", "OnlyUpdatedTkufaLocal", "Dizidu_Enabled", "UpdateDiziduTkz", "HagblatHafaka",
        "HasimatEishurHM", "HafakatTfukotRep", "UpdataHagashaInfo", "UpdateKamM", "UpdateSaInManySp",
        "UpdateSaInDiv", "UpdateSaInDiv1", "Contracts_UpdateSa", "ctHH_MeasherLevel_Hozaot", "UpdateTablePr",
        "UpdateSpk", "UpdateTableMash", "UpdateMadadim", "SlowNet", "Tafkid", "tkzBackOfficeSug", "AllMihrazim",
        "DatabaseName", "TakzivSql", "tkzBackOffice", "SpkListKind", "FullName", "ZudevuShowPrcList", "EishurHm",
        "EidkunMam", "EidkunMoedTash", "Contracts_HH_MoveToHH_Enabled", "Contracts_ReadOnlySystem",
        "Contracts_Enabled", "Contracts_EditHoz", "Contracts_UpdateDivOver100", "Contracts_UpdateStatus",
        "Contracts_UpdateStatus_Down"};
    const QStringList setup = {"AutoMdd", "AutoMdd_Bnia", "AutoMdd_Zarhan", "RemOrderEng", "PageLogoEng",
                               "ZimzumDapim", "HmRep_Logo", "ForceSaListForPr", "MarkIsMakor",
                               "DispDocHozOnHozStatusUpdate", "DocHoz1", "DocHoz2", "DocHoz2Total", "ForceCharSet"};
    const QStringList links = {"Mukpe", "Logisti", "Misradi", "Sug_IsSpk", "Sug_IsKbl", "HP"};
    // PostgreSQL folds unquoted names to lower case, so the catalog holds mtxDeleteOrder as
    // mtxdeleteorder and the name is lowered before it is compared.
    auto has = [&](const char *schema, const char *table, const QString &column) {
        return db.value(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='%1' "
                                       "AND table_name='%2' AND column_name='%3'")
                            .arg(QLatin1String(schema), QLatin1String(table), column.toLower()))
                   .toInt()
            == 1;
    };
    for (const QString &col : users)
        QVERIFY2(has("dbkbl", "users", col), qPrintable(col));
    for (const QString &col : setup)
        QVERIFY2(has("nuk", "setup", col), qPrintable(col));
    for (const QString &col : links)
        QVERIFY2(has("dbkbl", "spktospkhh", col), qPrintable(col));
    QVERIFY(has("nuk", "setup_ext1", QStringLiteral("CodAvtaha")));
    QVERIFY(has("nuk", "pr", QStringLiteral("RamdorLevel1Code")));
    QVERIFY(has("nuk", "pr", QStringLiteral("RamdorLevel2Code")));
    // The supplier-update table is created with its two-column key.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(a.attname, ',' ORDER BY a.attnum) FROM pg_index i "
                                     "JOIN pg_attribute a ON a.attrelid=i.indrelid AND a.attnum = ANY(i.indkey) "
                                     "WHERE i.indrelid='dbkbl.spkupdates'::regclass AND i.indisprimary"))
                 .toString(),
             QStringLiteral("spk,tar"));

    // Existing rows get the defaults; the two copies ran for the new columns.
    QCOMPARE(db.value(QStringLiteral("SELECT OnlyUpdatedTkufa FROM dbkbl.users WHERE UserName='dana'")).toInt(), 12);
    QCOMPARE(db.value(QStringLiteral("SELECT Dizidu_Enabled FROM dbkbl.users WHERE UserName='avi'")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT ctHH_MeasherLevel_Hozaot FROM dbkbl.users WHERE UserName='dana'")).toInt(), 3);
    // Tested with isNull because toInt would give 0 for NULL and hide a copy that turned a missing
    // level into level 0.
    QVERIFY(db.value(QStringLiteral("SELECT ctHH_MeasherLevel_Hozaot FROM dbkbl.users WHERE UserName='avi'")).isNull());
    // The value 1 comes from dana's Contracts_EditHoz, the source of the second copy.
    QCOMPARE(db.value(QStringLiteral("SELECT Contracts_UpdateStatus_Down FROM dbkbl.users WHERE UserName='dana'")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT MarkIsMakor FROM nuk.setup")).toInt(), 1);

    // A second run finds everything present: no column changes and no copy
    // runs again over values changed since.
    const QString before = columnsSnapshot(db);
    // Moves the sources away from their copies: the levels become 5 and the flags 0, while dana's
    // copies hold 3 and 1. A copy that ran again would show 5 and 0 below.
    db.exec(QStringLiteral("UPDATE dbkbl.users SET ctHH_MeasherLevel=5, Contracts_EditHoz=0"));
    AddRightsColumnsOn(c);
    QCOMPARE(columnsSnapshot(db), before);
    QCOMPARE(db.value(QStringLiteral("SELECT ctHH_MeasherLevel_Hozaot FROM dbkbl.users WHERE UserName='dana'")).toInt(), 3);
    QCOMPARE(db.value(QStringLiteral("SELECT Contracts_UpdateStatus_Down FROM dbkbl.users WHERE UserName='dana'")).toInt(), 1);
}

// A shape is the type, with its length in brackets if it has one, then the nullability, then the
// default or a dash. The column names are in lower case because they are compared with the catalog
// as they stand.
void tst_RightsColumns::columnShapes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("shape"); // data_type nullable default
    QTest::newRow("flag, default 0") << "dbkbl.users" << "mtxdeleteorder" << "smallint NO 0";
    QTest::newRow("flag, default 1") << "dbkbl.users" << "updatespk" << "smallint NO 1";
    QTest::newRow("months") << "dbkbl.users" << "onlyupdatedtkufa" << "integer NO 12";
    QTest::newRow("nullable integer with default") << "dbkbl.users" << "spklistkind" << "integer YES 0";
    QTest::newRow("text") << "dbkbl.users" << "databasename" << "character varying(20) YES -";
    QTest::newRow("approver level") << "dbkbl.users" << "cthh_measherlevel_hozaot" << "integer YES -";
    QTest::newRow("float setup") << "nuk.setup" << "dochoz2total" << "double precision YES -";
    QTest::newRow("setup flag 1") << "nuk.setup" << "zimzumdapim" << "smallint NO 1";
    QTest::newRow("link kind") << "dbkbl.spktospkhh" << "sug_isspk" << "smallint NO 1";
    QTest::newRow("link HP") << "dbkbl.spktospkhh" << "hp" << "character varying(20) YES -";
    QTest::newRow("security code") << "nuk.setup_ext1" << "codavtaha" << "character varying(50) YES -";
    QTest::newRow("update time") << "dbkbl.spkupdates" << "tar" << "timestamp without time zone NO -";
}

// Builds the shape text from the catalog and compares it whole. A varchar(20) without a default
// reads "character varying(20) YES -", while a type without a character length takes the first
// CASE branch, as in "integer NO 12".
void tst_RightsColumns::columnShapes()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, shape);
    // Each row starts from bare tables again, so a shape comes from this one run of the additions.
    TestDatabase db;
    makeBareTables(db);
    AddRightsColumnsOn(RequireConnection(db.descriptor()));
    const QString sql = QStringLiteral(
        "SELECT CASE WHEN character_maximum_length IS NULL THEN data_type "
        "ELSE data_type||'('||character_maximum_length||')' END ||' '||is_nullable||' '||"
        "COALESCE(column_default,'-') FROM information_schema.columns WHERE table_schema='%1' AND table_name='%2' "
        "AND column_name='%3'")
                            .arg(table.section(QLatin1Char('.'), 0, 0), table.section(QLatin1Char('.'), 1), column);
    QCOMPARE(db.value(sql).toString(), shape);
}

// With the flag ConnectionStringReady set, the additions must leave the database as it is. The
// equal snapshots also show that dbkbl.spkupdates was not created, since its columns would appear
// as new lines.
void tst_RightsColumns::bootstrapConnectionChangesNothing()
{
    TestDatabase db;
    makeBareTables(db);
    DbConnection &c = RequireConnection(db.descriptor());
    const QString before = columnsSnapshot(db);
    AppObject()->ConnectionStringReady = true;
    AddRightsColumnsOn(c);
    // The application object is shared by the whole process, so the flag is put back for whatever
    // uses it next.
    AppObject()->ConnectionStringReady = false;
    QCOMPARE(columnsSnapshot(db), before);
}

QTEST_GUILESS_MAIN(tst_RightsColumns)
#include "tst_RightsColumns.moc"
