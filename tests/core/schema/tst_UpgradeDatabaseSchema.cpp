#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/schema/SchemaSnapshot.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DbConnection.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

// The shared upgrade on databases of an older shape.
class tst_UpgradeDatabaseSchema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { ResetSchemaVersionCache(); }
    void bringsAnOldDatabaseToTheCurrentShape();
    void reductionConversionIsAllOrNothing();
    void missingPrerequisiteTable_data();
    void missingPrerequisiteTable();
    void spaceRowsLoseTheirIndexesByItem_data();
    void spaceRowsLoseTheirIndexesByItem();
    void itemsLoseTheirKeyWithType_data();
    void itemsLoseTheirKeyWithType();
    void narrowSnapshotAnswersAsTheWholeOne();
    void currentDatabaseStartsBesideAnOpenReader();

private:
    static QString typeOf(TestDatabase &db, const char *table, const char *column)
    {
        return db.value(QStringLiteral("SELECT format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull"
                                       " THEN ' not null' ELSE '' END FROM pg_attribute a"
                                       " WHERE a.attrelid = to_regclass('%1') AND a.attname = '%2' AND NOT a.attisdropped")
                            .arg(QLatin1String(table), QLatin1String(column))).toString();
    }
    static QString keyOf(TestDatabase &db, const char *table)
    {
        return db.value(QStringLiteral("SELECT string_agg(a.attname, ',' ORDER BY k.ord) FROM pg_constraint x"
                                       " CROSS JOIN LATERAL unnest(x.conkey) WITH ORDINALITY AS k(attnum, ord)"
                                       " JOIN pg_attribute a ON a.attrelid = x.conrelid AND a.attnum = k.attnum"
                                       " WHERE x.conrelid = to_regclass('%1') AND x.contype = 'p'")
                            .arg(QLatin1String(table))).toString();
    }
    // Turns parts of a current database back into their older shapes.
    static void execAll(TestDatabase &db, const QString &sql)
    {
        for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            db.exec(statement);
    }
    static void makeOldShape(TestDatabase &db)
    {
        execAll(db, QStringLiteral(
            // The text-keyed resource groups and their link tables.
            "ALTER TABLE nuk.MashAl DROP CONSTRAINT mashal_pkey, DROP COLUMN Num, DROP COLUMN Pr,"
            " ADD PRIMARY KEY (MashAl);"
            "INSERT INTO nuk.MashAl (MashAl, Teur) VALUES ('G1', 'one'), ('G2', 'two');"
            "ALTER TABLE nuk.MashToMashAl DROP CONSTRAINT mashtomashal_pkey, DROP COLUMN Num,"
            " ADD COLUMN MashAl varchar(10) NOT NULL, ADD PRIMARY KEY (MashAl, Mash);"
            "INSERT INTO nuk.MashToMashAl (MashAl, Mash) VALUES ('G2', 'M1');"
            "ALTER TABLE nuk.MashAlToMabat DROP CONSTRAINT mashaltomabat_pkey, DROP COLUMN Num, DROP COLUMN Code,"
            " ALTER COLUMN Mabat TYPE varchar(10), ADD COLUMN MashAl varchar(10) NOT NULL, ADD PRIMARY KEY (Mabat, MashAl);"
            "INSERT INTO nuk.MashAlToMabat (Mabat, MashAl) VALUES ('B1', 'G2');"
            // Narrow invoice numbers.
            "ALTER TABLE nuk.HmDet DROP CONSTRAINT fk_hmdet_hm;"
            "ALTER TABLE nuk.Hm ALTER COLUMN Hm TYPE varchar(10); ALTER TABLE nuk.HmDet ALTER COLUMN Hm TYPE varchar(10);"
            "ALTER TABLE nuk.HmLog ALTER COLUMN Hm TYPE varchar(10); ALTER TABLE nuk.htmLog ALTER COLUMN Hm TYPE varchar(10);"
            "INSERT INTO nuk.Hm (Pr, Spk, Hm) VALUES ('P', 1, 'H1'); INSERT INTO nuk.HmDet (Pr, Spk, Hm, Ln) VALUES ('P', 1, 'H1', 1);"
            // No extension settings table yet; Setup without the columns
            // that the upgrade's data fixes read.
            "DROP TABLE nuk.Setup_Ext1;"
            "UPDATE nuk.Setup SET RemHachnasot = 'income';"
            "ALTER TABLE nuk.Setup DROP COLUMN AutoMdd_Bnia, DROP COLUMN AutoMdd_Zarhan, DROP COLUMN AutoMdd_BniaMM,"
            " DROP COLUMN HHFilesDir;"
            "ALTER TABLE nuk.Mdd DROP COLUMN Cbs_Code, DROP COLUMN Cbs_Base;"
            "ALTER TABLE dbkbl.Users DROP COLUMN UpdatePirteyHeshbon, DROP COLUMN Contracts_HH_MoveToHH_Enabled;"
            "INSERT INTO dbkbl.Users (UserName) VALUES ('u1');"
            // Responsibility rows keyed without the round type.
            "ALTER TABLE nuk.htmAhrai DROP CONSTRAINT htmahrai_pkey, DROP COLUMN Sug, ADD PRIMARY KEY (Pr, Tahana);"
            "INSERT INTO nuk.htmAhrai (Pr, Tahana, UserName) VALUES ('P', 1, 'u1');"
            "ALTER TABLE nuk.Setup DROP COLUMN PreventAutoDiv;"
            // The export row's invoice number as narrow as the old numbers.
            "ALTER TABLE nuk.ExportHmData ALTER COLUMN MisHesh TYPE varchar(10);"
            // The reports per space indexed twice on the same columns.
            "CREATE INDEX IX_ctDivSp_CLUSTERED__Pr_Tpr_Sa_Sp_Num ON nuk.ctDivSp (Pr,Tpr,Sa,Sp,Num);"
            // The space rows with their indexes by item.
            "CREATE INDEX IXX_ctKam__Pr_Tpr_Sa_Sp_Num ON nuk.ctKam (Pr,Tpr,Sa,Sp,Num);"
            "CREATE INDEX IXX_ctKam__Pr_Tpr_Sa_Num_Sp ON nuk.ctKam (Pr,Tpr,Sa,Num,Sp);"));
    }
};

void tst_UpgradeDatabaseSchema::bringsAnOldDatabaseToTheCurrentShape()
{
    TestDatabase db;
    makeOldShape(db);
    // Bill 1 of contract T has two free-text insurance rows; the contract is
    // an expense contract with no final bill.
    execAll(db, QString::fromUtf8("INSERT INTO nuk.Tpr (Pr, Tpr, Num, Sug) VALUES ('P', 'T', 0, 2);"
                              "INSERT INTO nuk.ctHafhatot (Pr, Tpr, Num, Haf, Teur, Ahuz) VALUES"
                              " ('P', 'T', 1, 3, 'ביטוח', 1.5), ('P', 'T', 1, 5, 'ביטוח', 2.5)"));

    try {
        UpgradeDatabaseSchema(db.descriptor());
    } catch (const NukError &e) {
        QFAIL(qPrintable(e.message()));
    }

    QCOMPARE(db.value(QStringLiteral("SELECT DB_VER FROM nuk.Setup_Ext1")).toInt(), 104);
    QCOMPARE(db.value(QStringLiteral("SELECT Num || COALESCE(RemHachnasot, '-') || count(*) OVER () FROM nuk.Setup_Ext1")).toString(), QStringLiteral("1income1"));
    // Keys and the converted data.
    QCOMPARE(keyOf(db, "nuk.mashal"), QStringLiteral("num"));
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(MashAl || '=' || Num, ',' ORDER BY MashAl) FROM nuk.MashAl")).toString(),
             QStringLiteral("G1=1,G2=2"));
    QCOMPARE(keyOf(db, "nuk.mashtomashal"), QStringLiteral("num,mash"));
    QCOMPARE(db.value(QStringLiteral("SELECT Num || Mash FROM nuk.MashToMashAl")).toString(), QStringLiteral("2M1"));
    QCOMPARE(keyOf(db, "nuk.mashaltomabat"), QStringLiteral("mabat,num"));
    QCOMPARE(db.value(QStringLiteral("SELECT Mabat || Code || Num FROM nuk.MashAlToMabat")).toString(), QStringLiteral("1B12"));
    QCOMPARE(keyOf(db, "nuk.htmahrai"), QStringLiteral("pr,tahana,sug"));
    QCOMPARE(db.value(QStringLiteral("SELECT Sug FROM nuk.htmAhrai")).toInt(), 1);
    // Widenings and the re-created foreign key.
    for (const char *t : {"nuk.hm", "nuk.hmdet", "nuk.hmlog", "nuk.htmlog"})
        QCOMPARE(typeOf(db, t, "hm"), QStringLiteral("character varying(36) not null"));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = 'fk_hmdet_hm'")).toInt(), 1);
    QCOMPARE(typeOf(db, "nuk.exporthmdata", "mishesh"), QStringLiteral("character varying(36)"));
    // Columns that data fixes read were added before the fixes ran.
    QCOMPARE(typeOf(db, "nuk.mdd", "cbs_code"), QStringLiteral("integer"));
    QCOMPARE(typeOf(db, "nuk.setup", "automdd_bnia"), QStringLiteral("integer"));
    QCOMPARE(db.value(QStringLiteral("SELECT UpdatePirteyHeshbon FROM dbkbl.Users WHERE UserName = 'u1'")).toInt(), 0);
    // The reductions: code 5 takes the fixed code, code 3 stays, and the
    // contract gets its bill-0 row with the remaining row's percentage.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Num || ':' || Haf || ':' || Ahuz, ',' ORDER BY Num, Haf)"
                                     " FROM nuk.ctHafhatot")).toString(),
             QStringLiteral("0:-100:1.5,1:-100:2.5,1:3:1.5"));
    QCOMPARE(typeOf(db, "nuk.setup", "preventautodiv"), QStringLiteral("smallint not null"));
    // One index of the reports per space on their key's columns is left,
    // beside the one by bill that carries their quantities.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes"
                                     " WHERE schemaname = 'nuk' AND tablename = 'ctdivsp'"
                                     " AND indexname <> 'ctdivsp_pkey'")).toString(),
             QStringLiteral("ix_ctdivsp__pr_tpr_num_sa_sp_kam,ix_ctdivsp__pr_tpr_sa_sp_num"));
    // The space rows keep their key only: the indexes by item slowed every
    // new version's rows.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes"
                                     " WHERE schemaname = 'nuk' AND tablename = 'ctkam'")).toString(),
             QStringLiteral("ctkam_pkey"));

    // A second start: nothing more to do.
    ResetSchemaVersionCache();
    QCOMPARE(RunSchemaUpgrade(RequireConnection(db.descriptor())), 1);
}

void tst_UpgradeDatabaseSchema::reductionConversionIsAllOrNothing()
{
    TestDatabase db;
    execAll(db, QStringLiteral("ALTER TABLE nuk.Setup DROP COLUMN PreventAutoDiv; UPDATE nuk.Setup_Ext1 SET DB_VER = 103"));
    // 71 automatic insurance rows, each with a free-text twin.
    execAll(db, QString::fromUtf8("INSERT INTO nuk.ctHafhatot (Pr, Tpr, Num, Haf, Teur)"
                              " SELECT 'P', 'T', n, -100, 'x' FROM generate_series(1, 71) n;"
                              "INSERT INTO nuk.ctHafhatot (Pr, Tpr, Num, Haf, Teur)"
                              " SELECT 'P', 'T', n, 1, 'ביטוח' FROM generate_series(1, 71) n"));
    bool raised = false;
    try {
        UpgradeDatabaseSchema(db.descriptor());
    } catch (const NukError &e) {
        raised = e.message().contains(QStringLiteral("More then 70"));
    }
    QVERIFY(raised);
    QCOMPARE(typeOf(db, "nuk.setup", "preventautodiv"), QString());
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ctHafhatot")).toInt(), 142);
    QCOMPARE(db.value(QStringLiteral("SELECT DB_VER FROM nuk.Setup_Ext1")).toInt(), 103);

    // With 70 rows the block goes through.
    db.exec(QStringLiteral("DELETE FROM nuk.ctHafhatot WHERE Num = 71"));
    ResetSchemaVersionCache();
    UpgradeDatabaseSchema(db.descriptor());
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ctHafhatot WHERE Haf = -100")).toInt(), 70);
    QCOMPARE(db.value(QStringLiteral("SELECT DB_VER FROM nuk.Setup_Ext1")).toInt(), 104);
}

void tst_UpgradeDatabaseSchema::missingPrerequisiteTable_data()
{
    // Tables the upgrade creates late but alters early; an older database
    // may lack any of them.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::newRow("Setup_Ext1") << "setup_ext1" << "num";
    QTest::newRow("ctHHFiles") << "cthhfiles" << "pr,tpr,num,mis";
    QTest::newRow("htmAhrai") << "htmahrai" << "pr,tahana,sug";
    QTest::newRow("htmAhraiHH") << "htmahraihh" << "pr,tahana,sug";
    QTest::newRow("ctHH_HiyuvKbl") << "cthh_hiyuvkbl" << "pr,tpr,num,spk,hm,ln,istm";
    QTest::newRow("htmLog") << "htmlog" << "pr,spk,hm,tar";
    QTest::newRow("WasMovedToHH_Log") << "wasmovedtohh_log" << "pr,spk,hm,tar";
}

void tst_UpgradeDatabaseSchema::missingPrerequisiteTable()
{
    QFETCH(QString, table);
    TestDatabase db;
    const QString expectedKey = keyOf(db, qPrintable(QStringLiteral("nuk.") + table));
    QTEST(expectedKey, "key");
    if (table != QLatin1String("setup_ext1"))
        db.exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET DB_VER = 103"));
    db.exec(QStringLiteral("DROP TABLE nuk.%1 CASCADE").arg(table));

    try {
        UpgradeDatabaseSchema(db.descriptor());
    } catch (const NukError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(db.value(QStringLiteral("SELECT DB_VER FROM nuk.Setup_Ext1")).toInt(), 104);
    QCOMPARE(keyOf(db, qPrintable(QStringLiteral("nuk.") + table)), expectedKey);
    // A second start finds nothing left to do.
    ResetSchemaVersionCache();
    QCOMPARE(RunSchemaUpgrade(RequireConnection(db.descriptor())), 1);
}

void tst_UpgradeDatabaseSchema::spaceRowsLoseTheirIndexesByItem_data()
{
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("indexes");
    QTest::newRow("current") << QString() << "ctkam_pkey";
    QTest::newRow("by item and space") << "CREATE INDEX IXX_ctKam__Pr_Tpr_Sa_Sp_Num ON nuk.ctKam (Pr,Tpr,Sa,Sp,Num)"
                                       << "ctkam_pkey";
    QTest::newRow("by item and version") << "CREATE INDEX IXX_ctKam__Pr_Tpr_Sa_Num_Sp ON nuk.ctKam (Pr,Tpr,Sa,Num,Sp)"
                                         << "ctkam_pkey";
    QTest::newRow("both") << "CREATE INDEX IXX_ctKam__Pr_Tpr_Sa_Sp_Num ON nuk.ctKam (Pr,Tpr,Sa,Sp,Num);"
                             "CREATE INDEX IXX_ctKam__Pr_Tpr_Sa_Num_Sp ON nuk.ctKam (Pr,Tpr,Sa,Num,Sp)"
                          << "ctkam_pkey";
    QTest::newRow("the customer's own") << "CREATE INDEX IX_ctKam_Sp ON nuk.ctKam (Sp)"
                                        << "ctkam_pkey,ix_ctkam_sp";
}

// Every start of a current database checks the step again: it drops the
// indexes by item where they are and leaves the table and any other index
// as they are (no rewrite, no lock taken for nothing).
void tst_UpgradeDatabaseSchema::spaceRowsLoseTheirIndexesByItem()
{
    QFETCH(QString, created);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','T',0,'1','S1',2),('P','T',3,'1','S1',1)"));
    if (!created.isEmpty())
        execAll(db, created);
    const auto files = [&db] {
        return db.value(QStringLiteral("SELECT string_agg(c.relname || '=' || c.relfilenode, ',' ORDER BY c.relname)"
                                       " FROM pg_class c WHERE c.relname IN ('ctkam', 'ctkam_pkey', 'ix_ctkam_sp')"
                                       " AND c.relnamespace = 'nuk'::regnamespace")).toString();
    };
    const QString before = files();
    try {
        RunSchemaUpgrade(RequireConnection(db.descriptor()));
    } catch (const NukError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QTEST(db.value(QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes"
                                  " WHERE schemaname = 'nuk' AND tablename = 'ctkam'")).toString(),
          "indexes");
    QCOMPARE(files(), before);
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Num || ':' || Kam, ',' ORDER BY Num) FROM nuk.ctKam")).toString(),
             QStringLiteral("0:2,3:1"));
}

void tst_UpgradeDatabaseSchema::itemsLoseTheirKeyWithType_data()
{
    QTest::addColumn<QString>("created");
    QTest::newRow("current") << QString();
    QTest::newRow("the key with the type") << "CREATE INDEX IX_ctKK__Pr_Tpr_Num_Sa_Sug ON nuk.ctKK (Pr,Tpr,Num,Sa,Sug)";
    QTest::newRow("the customer's own") << "CREATE INDEX IX_ctKK_Sug ON nuk.ctKK (Sug)";
    QTest::newRow("both") << "CREATE INDEX IX_ctKK__Pr_Tpr_Num_Sa_Sug ON nuk.ctKK (Pr,Tpr,Num,Sa,Sug);"
                             "CREATE INDEX IX_ctKK_Sug ON nuk.ctKK (Sug)";
}

// Every start checks the step again: the items' key with the type goes where
// it is, the table, its other indexes and its rows stay as they were (no
// rewrite).
void tst_UpgradeDatabaseSchema::itemsLoseTheirKeyWithType()
{
    QFETCH(QString, created);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc) VALUES ('P','T',0,'1',2,3,10),"
                           "('P','T',4,'1',1,5,10)"));
    const auto files = [&db](const QString &except) {
        return db.value(QStringLiteral("SELECT string_agg(c.relname || '=' || c.relfilenode, ',' ORDER BY c.relname)"
                                       " FROM pg_class c WHERE c.relnamespace = 'nuk'::regnamespace"
                                       " AND (c.oid = 'nuk.ctkk'::regclass OR c.oid IN (SELECT indexrelid FROM pg_index"
                                       " WHERE indrelid = 'nuk.ctkk'::regclass)) AND c.relname <> '%1'")
                            .arg(except)).toString();
    };
    // A new database is made without it.
    const QString own = files(QString());
    QVERIFY2(!own.contains(QLatin1String("sug")), qPrintable(own));
    if (!created.isEmpty())
        execAll(db, created);
    const QString before = files(QStringLiteral("ix_ctkk__pr_tpr_num_sa_sug"));
    try {
        RunSchemaUpgrade(RequireConnection(db.descriptor()));
    } catch (const NukError &e) {
        QFAIL(qPrintable(e.message()));
    }
    // Every other index, the customer's own too, and the table untouched.
    QCOMPARE(files(QString()), before);
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Num || ':' || Sug || ':' || Kam, ',' ORDER BY Num) FROM nuk.ctKK"))
                 .toString(),
             QStringLiteral("0:2:3,4:1:5"));
}

// The start-up's one-table questions read only their tables; their answers
// must be those of the whole catalogue, in either schema.
void tst_UpgradeDatabaseSchema::narrowSnapshotAnswersAsTheWholeOne()
{
    TestDatabase db;
    DbConnection &c = RequireConnection(db.descriptor());
    TSchemaSnapshot whole(c);
    TSchemaSnapshot narrow(c, {QStringLiteral("Setup_Ext1"), QStringLiteral(" USERS ")});
    for (const char *table : {"Setup_Ext1", "Users"}) {
        const QString t = QLatin1String(table);
        QCOMPARE(narrow.schemaOf(t), whole.schemaOf(t));
        QCOMPARE(narrow.primaryKeyName(t), whole.primaryKeyName(t));
        for (const char *column : {"DB_VER", "AlwaysCheckNewFields", "UserName", "NoSuchColumn"}) {
            const auto a = narrow.column(t, QLatin1String(column)), b = whole.column(t, QLatin1String(column));
            QCOMPARE(a.has_value(), b.has_value());
            if (a)
                QCOMPARE(a->type, b->type);
        }
    }
    QVERIFY(whole.hasTable(QStringLiteral("Tpr")));
    QVERIFY(!narrow.hasTable(QStringLiteral("Tpr")));
    QCOMPARE(narrow.schemaOf(QStringLiteral("Users")), QStringLiteral("dbkbl"));
    QVERIFY(narrow.hasColumn(QStringLiteral("Setup_Ext1"), QStringLiteral("DB_VER")));
}

// Every start checks the schema. On a current database that must take no
// table's exclusive lock: another workstation reading the settings in an open
// transaction would hold the start up (here: make it fail at the timeout).
void tst_UpgradeDatabaseSchema::currentDatabaseStartsBesideAnOpenReader()
{
    TestDatabase db;
    db.exec(QStringLiteral("ALTER DATABASE %1 SET lock_timeout = '1s'").arg(db.name()));
    db.exec(QStringLiteral("BEGIN"));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.Setup_Ext1")).toInt(), 1);
    try {
        UpgradeDatabaseSchema(db.descriptor());
    } catch (const NukError &e) {
        db.exec(QStringLiteral("ROLLBACK"));
        QFAIL(qPrintable(e.message()));
    }
    db.exec(QStringLiteral("COMMIT"));
    QCOMPARE(db.value(QStringLiteral("SELECT DB_VER FROM nuk.Setup_Ext1")).toInt(), 104);
}

QTEST_GUILESS_MAIN(tst_UpgradeDatabaseSchema)
#include "tst_UpgradeDatabaseSchema.moc"
