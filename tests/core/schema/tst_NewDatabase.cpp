/*
 * Builds the schema on a real PostgreSQL server and compares what the server's own catalogue
 * reports with the C++ tables that describe it. One test starts from dropped schemas and walks
 * every catalogue list; another repeats the upgrade and the creation on a finished database and
 * expects the same counts. The last two tests read the C++ catalogue alone and open no database. A
 * table added to the catalogue is thus compared without a change here, while the seed values and
 * the table list of the data function are literals to be kept in step by hand.
 */
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/SchemaCatalogue.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QHash>
#include <QSet>
#include <QtTest>

namespace {

// Translates the catalogue's short type names into the spelling format_type gives. "varchar" is
// seven letters, so mid(7) keeps the width: varchar(36) becomes "character varying(36)", and
// timestamp(3) becomes "timestamp(3) without time zone". Other types pass through, so the
// catalogue must already spell them as the server does.
QString expectedType(const char *type)
{
    QString t = QLatin1String(type);
    if (t.startsWith(QLatin1String("varchar")))
        return QStringLiteral("character varying") + t.mid(7);
    if (t.startsWith(QLatin1String("timestamp")))
        return t + QStringLiteral(" without time zone");
    return t;
}

// An empty schema name in the catalogue stands for nuk. The first character is read directly, so
// the pointer must not be null.
QString schemaOf(const TTableSpec &t) { return *t.schema ? QLatin1String(t.schema) : QStringLiteral("nuk"); }

} // namespace

class tst_NewDatabase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createsTheCatalogueFromNothing();
    void secondRunOnlyReadsTheCatalogue();
    void describesTablesOfEverySchema_data();
    void describesTablesOfEverySchema();
    void invoiceNumbersAreWideEverywhere();
};

// Builds the database from empty schemas and compares every table, column,
// key, index, trigger and constraint with the catalogue.
void tst_NewDatabase::createsTheCatalogueFromNothing()
{
    TestDatabase db;
    // There is no IF EXISTS, so this counts on a fresh TestDatabase already holding all four
    // schemas. CASCADE takes their tables, triggers and constraints along.
    db.exec(QStringLiteral("DROP SCHEMA nuk CASCADE; DROP SCHEMA dbkbl CASCADE;"
                           " DROP SCHEMA companydb CASCADE; DROP SCHEMA zoredavov CASCADE"));
    // The schemas were dropped by plain SQL, behind the back of the code that remembers the
    // version, so that memory has to go before the creation.
    ResetSchemaVersionCache();
    CreateDatabaseSchema(db.descriptor());

    // Columns: schema.table.column -> type and nullability.
    QHash<QString, QPair<QString, bool>> columns;
    // Positive attnum leaves out system columns such as ctid, and attisdropped leaves out deleted
    // columns, which PostgreSQL keeps as rows in pg_attribute. Relkind 'r' restricts the list to
    // ordinary tables.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT s.nspname || '.' || c.relname || '.' || a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull"
        " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace s ON s.oid = c.relnamespace"
        " WHERE c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped"
        " AND s.nspname IN ('nuk','dbkbl','companydb','zoredavov')"));
    while (q.next())
        columns.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toBool()});
    QHash<QString, QString> keys; // schema.table -> key columns in order
    // WITH ORDINALITY numbers the entries of conkey, so the names are joined in key order rather
    // than in whatever order the join yields. The result has the catalogue's own form, such as
    // "pr,spk,num".
    q = db.exec(QStringLiteral(
        "SELECT s.nspname || '.' || c.relname, string_agg(a.attname, ',' ORDER BY k.ord)"
        " FROM pg_constraint x JOIN pg_class c ON c.oid = x.conrelid JOIN pg_namespace s ON s.oid = c.relnamespace"
        " CROSS JOIN LATERAL unnest(x.conkey) WITH ORDINALITY AS k(attnum, ord)"
        " JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum"
        " WHERE x.contype = 'p' GROUP BY 1"));
    while (q.next())
        keys.insert(q.value(0).toString(), q.value(1).toString());

    int checked = 0;
    for (const TTableSpec &t : CatalogueTables()) {
        // PostgreSQL folds unquoted names to lower case while the catalogue keeps mixed case, so
        // names are lowered before each lookup.
        const QString table = schemaOf(t) + QLatin1Char('.') + QLatin1String(t.name).toString().toLower();
        for (const TColumnSpec &c : t.columns) {
            const QString name = table + QLatin1Char('.') + QLatin1String(c.name).toString().toLower();
            QVERIFY2(columns.contains(name), qPrintable(name));
            QCOMPARE(columns.value(name).first, expectedType(c.type));
            // An identity column is NOT NULL on the server even where the catalogue entry does not
            // set notNull.
            QVERIFY2(columns.value(name).second == (c.notNull || c.identity), qPrintable(name));
            ++checked;
        }
        // A table with no key on the server gives an empty string here, which matches only an
        // empty primaryKey.
        QCOMPARE(keys.value(table), QLatin1String(t.primaryKey).toString().toLower());
    }
    // A floor, so that an empty or badly shortened catalogue cannot pass by comparing nothing.
    QVERIFY(checked > 1000);

    for (const TIndexSpec &i : CatalogueIndexes()) {
        const QString def = db.value(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = '%1'")
                                         .arg(QLatin1String(i.name).toString().toLower())).toString();
        QVERIFY2(!def.isEmpty(), i.name);
        // The blanks around the table name are part of the match: " ON nuk.hm " does not accept an
        // index on a longer name that starts the same way. Every catalogue index is expected in
        // nuk.
        QVERIFY2(def.contains(QStringLiteral(" ON nuk.%1 ").arg(QLatin1String(i.table).toString().toLower())), qPrintable(def));
        QCOMPARE(def.startsWith(QLatin1String("CREATE UNIQUE")), i.unique);
    }
    for (const auto &[name, table] : CatalogueTriggers()) {
        // Looks the trigger up by name and compares the table it hangs on; a trigger that was not
        // created gives an empty name and fails.
        const QString on = db.value(QStringLiteral("SELECT c.relname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid"
                                                   " WHERE g.tgname = '%1'").arg(QLatin1String(name).toString().toLower())).toString();
        QCOMPARE(on, QLatin1String(table).toString().toLower());
    }
    // Contype tells the kinds of constraint apart: 'c' is a check and, in the next loop, 'f' a
    // foreign key. A missing constraint gives an empty string.
    for (const TCheckSpec &k : CatalogueChecks())
        QCOMPARE(db.value(QStringLiteral("SELECT contype FROM pg_constraint WHERE conname = '%1'")
                              .arg(QLatin1String(k.name).toString().toLower())).toString(), QStringLiteral("c"));
    for (const TForeignKeySpec &f : CatalogueForeignKeys())
        QCOMPARE(db.value(QStringLiteral("SELECT contype FROM pg_constraint WHERE conname = '%1'")
                              .arg(QLatin1String(f.name).toString().toLower())).toString(), QStringLiteral("f"));

    // Seeds and the version stamp.
    QCOMPARE(db.value(QStringLiteral("SELECT DB_VER FROM nuk.Setup_Ext1")).toInt(), 104);
    // The values of this table are read without a WHERE clause, so they are meaningful only while
    // it holds a single row.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.Setup_Ext1")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT AlwaysCheckNewFields FROM nuk.Setup_Ext1")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT HmTarLimit FROM nuk.Setup")).toInt(), 12);
    // Text and default are joined into one value, so the trailing 1 of the expected string is
    // Dflt.
    QCOMPARE(db.value(QStringLiteral("SELECT Teur || Dflt FROM nuk.htmSugSevev WHERE Sug = 1")).toString(),
             QString::fromUtf8("רגיל1"));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.htmSugSevev")).toInt(), 1);
}

// An up-to-date database: the upgrade asks the catalogue once per schema and
// changes nothing; creating again adds nothing.
void tst_NewDatabase::secondRunOnlyReadsTheCatalogue()
{
    TestDatabase db;
    DbConnection &c = RequireConnection(db.descriptor());
    // A fingerprint of the form columns/indexes for the nuk schema; an added or lost column or
    // index changes it.
    const QString before = db.value(QStringLiteral(
        "SELECT count(*) || '/' || (SELECT count(*) FROM pg_indexes WHERE schemaname = 'nuk')"
        " FROM information_schema.columns WHERE table_schema = 'nuk'")).toString();
    QCOMPARE(RunSchemaUpgrade(c), 1);
    CreateDatabaseSchema(c);
    QCOMPARE(db.value(QStringLiteral(
                 "SELECT count(*) || '/' || (SELECT count(*) FROM pg_indexes WHERE schemaname = 'nuk')"
                 " FROM information_schema.columns WHERE table_schema = 'nuk'")).toString(), before);
    // Creating again must not insert the seed row a second time.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.htmSugSevev")).toInt(), 1);
}

// An empty schema cell means nuk. Keys are written in the catalogue's own letter case and column
// order, since they are compared without lowering.
void tst_NewDatabase::describesTablesOfEverySchema_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("column");
    QTest::newRow("bills of suppliers") << QString() << "Bills" << "Pr,Spk,Num" << "MoedTash";
    QTest::newRow("receipts") << QString() << "ctHitkabel" << "Pr,Tpr,Num,TashNum" << "Atidi";
    QTest::newRow("payments") << QString() << "ctHH_Tash" << "Pr,Tpr,Num,Tash" << "HeshNum";
    QTest::newRow("contract print") << QString() << "HozPrintInfo" << "Pr,Tpr" << "HP";
    QTest::newRow("portal statuses") << QString() << "tk_StatusPortal" << "tk_StatusPortal" << "AllowEdit";
    // "DbKbl.dbo.Hm" of the expense link is the project's own invoices table.
    QTest::newRow("expense link of invoices") << QString() << "Hm" << "Pr,Spk,Hm" << "ExpenseOrderNum";
    QTest::newRow("saved control") << QString() << "ControlRep_SavedInfo" << "Pr,Mon,Mash,Sp" << "Nizul_Adko_Alut";
    QTest::newRow("firms") << "companydb" << "Kbl" << "Kbl" << "HitkashrutContact";
    QTest::newRow("engagements") << "companydb" << "KblHitkashrut" << "Hitkashrut" << "EikuvFromHH";
    QTest::newRow("actual expenses") << "zoredavov" << "ExpenseActual" << "Pr,ExpenseGrp,ExpenseSaif,OrderNum,BillNum"
                                     << "IsMeushar";
    QTest::newRow("users") << "dbkbl" << "Users" << "UserName" << "DunraSugBill";
}

// Tables that only other programs' statements describe are in the
// catalogue, in their schema, keyed as those statements select them.
void tst_NewDatabase::describesTablesOfEverySchema()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, column);
    const TTableSpec *t = FindCatalogueTable(table, schema);
    // Ends the test row before the null pointer of an unknown table is dereferenced below.
    QVERIFY2(t, qPrintable(table));
    // Qt treats a null and an empty string as equal, so the rows with QString() match a catalogue
    // entry whose schema is "".
    QCOMPARE(QLatin1String(t->schema), schema);
    QCOMPARE(QLatin1String(t->primaryKey), key);
    QVERIFY2(FindCatalogueColumn(*t, column), qPrintable(column));
}

// An invoice number is varchar(36) wherever a table keys rows by supplier
// and invoice, whatever width the statement that created the table gave.
void tst_NewDatabase::invoiceNumbersAreWideEverywhere()
{
    int tables = 0;
    for (const TTableSpec &t : CatalogueTables()) {
        const TColumnSpec *spk = FindCatalogueColumn(t, QStringLiteral("Spk"));
        const TColumnSpec *hm = FindCatalogueColumn(t, QStringLiteral("Hm"));
        // Having both columns is what selects a table; its primary key is not consulted.
        if (!spk || !hm)
            continue;
        // Compares the catalogue's own spelling, so no translation through expectedType is needed.
        QVERIFY2(QLatin1String(hm->type) == QLatin1String("varchar(36)"), t.name);
        ++tables;
    }
    // Without a floor, renaming either column would skip every table and the test would pass
    // unnoticed.
    QVERIFY(tables >= 15);
}

QTEST_GUILESS_MAIN(tst_NewDatabase)
#include "tst_NewDatabase.moc"
