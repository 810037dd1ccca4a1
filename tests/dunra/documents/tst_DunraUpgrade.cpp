// The delivery-notes program's schema steps on older layouts of a database:
// the columns and tables come back as a new database has them, the existing
// invoices and bills get the values the new columns stand for, and the gate
// keeps everything out where the program must not change the schema.
#include "dunra/documents/BilledQuantity.h"
#include "dunra/documents/DunraUpgrade.h"

#include "business/CustomerNumber.h"
#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Describes a column as one text read from the PostgreSQL catalogue: type, then "not null", then
// the default, for example "character varying(36) not null". Two layouts can then be compared as
// plain strings. The name must have exactly three parts, schema.table.column, since the parts are
// taken by index.
QString columnType(TestDatabase &db, const QString &qualified)
{
    const QStringList p = qualified.split(QLatin1Char('.'));
    // to_regclass gives null for a missing table instead of raising an error, so a dropped table
    // simply yields no row. COALESCE is needed because joining a null default would turn the whole
    // text into null. The column name is lowered to match how PostgreSQL stores unquoted names.
    const QVariant v = db.value(QStringLiteral("SELECT format_type(a.atttypid,a.atttypmod) || CASE WHEN a.attnotnull "
                                               "THEN ' not null' ELSE '' END || COALESCE(' default ' || "
                                               "pg_get_expr(d.adbin,d.adrelid),'') FROM pg_attribute a "
                                               "LEFT JOIN pg_attrdef d ON d.adrelid=a.attrelid AND d.adnum=a.attnum "
                                               "WHERE a.attrelid=to_regclass('%1.%2') AND a.attname=lower('%3') "
                                               "AND NOT a.attisdropped")
                                    .arg(p[0], p[1], p[2]));
    // No row means that the column or its whole table is missing; the marker can't be mistaken for
    // a type.
    return v.isValid() ? v.toString() : QStringLiteral("<none>");
}

// Makes one upgrade pass the way the tests need it, with a new upgrade object each time, and
// returns its number of changes. A result of 0 means the pass found nothing to do or was kept out
// by the gate.
int run(TestDatabase &db)
{
    Dunra::TDunraUpgrade upgrade(db.descriptor());
    upgrade.Run(upgrade.FullChecks());
    return upgrade.Changes();
}

} // namespace

// Each test builds its own database, takes it back to an older layout with plain SQL, calls run()
// and then reads the catalogue or the rows. Apart from the database, the tests share the
// process-wide customer number and connection flag, which init() resets.
class tst_DunraUpgrade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test and every data row. Clearing the flag here also covers
    // a gate row that failed and returned before its own reset; a flag left set would keep the
    // upgrade from running in the tests that follow.
    void init()
    {
        ResetCustomerNumberCache();
        if (AppObjectExists())
            AppObject()->ConnectionStringReady = false;
    }

    // A current database: the first run makes only the billed-quantity
    // function, the next ones nothing.
    void currentDatabase()
    {
        TestDatabase db;
        QCOMPARE(run(db), 1);
        QCOMPARE(run(db), 0);
        // With no forced quantity the smaller of 10 and 8 is billed, which also shows that the
        // function can be called after the run.
        QCOMPARE(db.value(QStringLiteral("SELECT nuk.billed_quantity(NULL,10,8)")).toDouble(), 8.0);
    }

    // Each row: the older layout, then the columns as a run leaves them:
    // as a new database has them (a dropped table: every column of the
    // row); a second run changes nothing.
    void columns_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QStringList>("columns"); // schema.table.column

        QTest::newRow("invoice and note columns")
            << "ALTER TABLE nuk.Hm DROP COLUMN Hakzaa, DROP COLUMN tk_NidhaTar, DROP COLUMN tk_NidhaBy, DROP COLUMN UserMazin;"
               "ALTER TABLE nuk.TmDet DROP COLUMN ItemNukFac, DROP COLUMN ItemNuk;"
               "ALTER TABLE nuk.HmDet DROP COLUMN Nivdak"
            << QStringList{"nuk.Hm.Hakzaa", "nuk.Hm.tk_NidhaTar", "nuk.Hm.tk_NidhaBy", "nuk.Hm.UserMazin",
                           "nuk.TmDet.ItemNukFac", "nuk.TmDet.ItemNuk", "nuk.HmDet.Nivdak"};
        QTest::newRow("station columns, settings and users' rights")
            << "ALTER TABLE nuk.Hm DROP COLUMN htm1, DROP COLUMN htm9, DROP COLUMN User_htm1, DROP COLUMN User_htm5;"
               "ALTER TABLE nuk.Setup DROP COLUMN DunraDfltTkufa, DROP COLUMN EsikaotForceClose;"
               "ALTER TABLE dbkbl.Users DROP COLUMN EishurHm, DROP COLUMN UpdateHmMovedToHH"
            << QStringList{"nuk.Hm.htm1", "nuk.Hm.htm9", "nuk.Hm.User_htm1", "nuk.Hm.User_htm5", "nuk.Setup.DunraDfltTkufa",
                           "nuk.Setup.EsikaotForceClose", "dbkbl.Users.EishurHm", "dbkbl.Users.UpdateHmMovedToHH"};
        // The status table is dropped whole, so the run has to create it again; two of its columns
        // stand for it in the comparison.
        QTest::newRow("portal set: note columns and the status table")
            << "ALTER TABLE nuk.Tm DROP COLUMN tk_Eishur_User, DROP COLUMN tk_StatusPortal;"
               "ALTER TABLE nuk.TmDet DROP COLUMN tk_KamPortal; DROP TABLE nuk.tk_StatusPortal"
            << QStringList{"nuk.Tm.tk_Eishur_User", "nuk.Tm.tk_StatusPortal", "nuk.TmDet.tk_KamPortal",
                           "nuk.tk_StatusPortal.AllowEdit", "nuk.tk_StatusPortal.Teur"};
        QTest::newRow("tables made with the catalogue's widths")
            << "DROP TABLE nuk.htmAhrai; DROP TABLE nuk.HmDetLog; DROP TABLE nuk.Exported2Chashav"
            << QStringList{"nuk.htmAhrai.UserName2", "nuk.HmDetLog.Hm", "nuk.HmDetLog.UserName", "nuk.Exported2Chashav.Hm"};
        // The columns themselves stay. Only the default part of columnType's text differs until
        // the run puts it back.
        QTest::newRow("lost defaults set again")
            << "ALTER TABLE dbkbl.SpkToSpkHH ALTER COLUMN Pnimi DROP DEFAULT; ALTER TABLE nuk.Pr ALTER COLUMN Active DROP DEFAULT"
            << QStringList{"dbkbl.SpkToSpkHH.Pnimi", "nuk.Pr.Active"};
        QTest::newRow("payments table without its number")
            << "ALTER TABLE nuk.ctHH_Tash DROP COLUMN HeshNum; ALTER TABLE nuk.HmExportHiuvim DROP COLUMN TosefetAhuzim"
            << QStringList{"nuk.ctHH_Tash.HeshNum", "nuk.HmExportHiuvim.TosefetAhuzim"};
        QTest::newRow("framework deals' company and the equipment right")
            << "ALTER TABLE nuk.HozMisgeret DROP COLUMN Hevra; ALTER TABLE dbkbl.Users DROP COLUMN Ziud_Enabled"
            << QStringList{"nuk.HozMisgeret.Hevra", "dbkbl.Users.Ziud_Enabled"};
    }
    void columns()
    {
        QFETCH(QString, older);
        QFETCH(QStringList, columns);

        TestDatabase db;
        // The expected layout is read from the fresh database before it is damaged, so no types
        // are written out here and the test follows a change in the new layout.
        QStringList asNew;
        for (const QString &c : columns)
            asNew << columnType(db, c);
        QVERIFY(!asNew.contains(QStringLiteral("<none>")));
        db.exec(older);
        // On a fresh database the billed-quantity function alone already counts as one change, so
        // it is the comparison below that proves the columns came back.
        QVERIFY(run(db) > 0);
        QStringList upgraded;
        for (const QString &c : columns)
            upgraded << columnType(db, c);
        QCOMPARE(upgraded, asNew);
        // The steps must recognise their own result: a column added with a slightly different type
        // or default could be changed again on every start.
        QCOMPARE(run(db), 0);
    }

    // Only some installations keep the bookkeeping payments table: without
    // it the steps after it still run.
    void withoutPaymentsTable()
    {
        TestDatabase db;
        // The column dropped from the second table gives a step after the payments one something
        // to do; its return proves that the run did not stop at the missing table.
        db.exec(QStringLiteral("DROP TABLE nuk.ctHH_Tash; ALTER TABLE nuk.HmExportHiuvim DROP COLUMN TosefetAhuzim"));
        run(db);
        QCOMPARE(columnType(db, QStringLiteral("nuk.HmExportHiuvim.TosefetAhuzim")), QStringLiteral("double precision"));
    }

    // Existing documents get what the new columns stand for: the payment
    // date after the work month under the supplier's terms (30 days, 45
    // days, none), the VAT percent, the deal number of the invoice's lines.
    void existingDocuments()
    {
        TestDatabase db;
        db.exec(QStringLiteral("ALTER TABLE nuk.Hm DROP COLUMN MoedTash, DROP COLUMN AhuzMam;"
                               "ALTER TABLE nuk.Bills DROP COLUMN MoedTash; ALTER TABLE nuk.HmDet DROP COLUMN MisEiska"));
        // Supplier 3 gets no row here on purpose and is the case without terms.
        db.exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,TTS) VALUES (1,30),(2,45)"));
        // The three invoices share the work month March 2026 and differ in supplier. Only supplier
        // 2's invoice carries a deal number, D7; the other two hold null.
        for (int spk : {1, 2, 3})
            db.exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MisEiska) VALUES "
                                   "('P',%1,'H%1','2026-03-20','2026-03-15',%2)")
                        .arg(spk)
                        .arg(spk == 2 ? QStringLiteral("'D7'") : QStringLiteral("NULL")));
        db.exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln) VALUES ('P',2,'H2',1),('P',1,'H1',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Bills (Pr,Spk,Num,Tar,Mon) VALUES ('P',2,1,'2026-03-20','2026-03-15')"));

        run(db);
        const auto date = [&](const QString &sql) { return db.value(sql).toDate(); };
        // Counted from the work month, March: without terms the date is 1 April, 30 days give 1
        // May, and 45 days give 15 May. These are not plain day counts from 1 April, as 45 days
        // added to it would give 16 May.
        QCOMPARE(date(QStringLiteral("SELECT MoedTash FROM nuk.Hm WHERE Spk=1")), QDate(2026, 5, 1));
        QCOMPARE(date(QStringLiteral("SELECT MoedTash FROM nuk.Hm WHERE Spk=2")), QDate(2026, 5, 15));
        QCOMPARE(date(QStringLiteral("SELECT MoedTash FROM nuk.Hm WHERE Spk=3")), QDate(2026, 4, 1));
        // The bill belongs to supplier 2, so the 45-day terms give it the same date as that
        // supplier's invoice.
        QCOMPARE(date(QStringLiteral("SELECT MoedTash FROM nuk.Bills")), QDate(2026, 5, 15));
        // DISTINCT folds the invoices' percents together, so a second value among them would show
        // up as a longer list.
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(DISTINCT CAST(AhuzMam AS text), ',') FROM nuk.Hm")).toString(),
                 QStringLiteral("16.5"));
        // The line of H2 takes D7 from its own invoice, while the line of H1 stays null because
        // its invoice has no deal number. COALESCE makes that null visible; string_agg would
        // otherwise skip the line.
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Hm || '=' || COALESCE(MisEiska,'-'), ',' ORDER BY Hm) "
                                         "FROM nuk.HmDet"))
                     .toString(),
                 QStringLiteral("H1=-,H2=D7"));
    }

    // An earlier receipts table is rebuilt in the new layout with its rows.
    void earlierReceipts()
    {
        TestDatabase db;
        // The older table has a narrower Hm and lacks Sug and FL1. Its rows cover two receipts for
        // one invoice and one receipt number used by two suppliers, so the copy has to keep rows
        // apart by the whole key.
        db.exec(QStringLiteral("DROP TABLE nuk.Hm_Hitkabel; CREATE TABLE nuk.Hm_Hitkabel (Pr varchar(10) NOT NULL, "
                               "Spk integer NOT NULL, Hm varchar(10) NOT NULL, TashNum varchar(20) NOT NULL, "
                               "Total double precision, PRIMARY KEY (Pr,Spk,Hm,TashNum));"
                               "INSERT INTO nuk.Hm_Hitkabel VALUES ('P',1,'H1','C1',100),('P',1,'H1','C2',50),"
                               "('P',2,'H2','C1',7)"));
        run(db);
        // Three rows, 100 + 50 + 7 = 157, and FL1 filled with 0. If FL1 were null in all the
        // copied rows, its sum and with it the whole text would be null.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) || '/' || sum(Total) || '/' || sum(FL1) FROM nuk.Hm_Hitkabel"))
                     .toString(),
                 QStringLiteral("3/157/0"));
        QCOMPARE(columnType(db, QStringLiteral("nuk.Hm_Hitkabel.Hm")), QStringLiteral("character varying(36) not null"));
        QCOMPARE(columnType(db, QStringLiteral("nuk.Hm_Hitkabel.Sug")), QStringLiteral("integer"));
        // A second run must take the rebuilt table as current and not rebuild it again.
        QCOMPARE(run(db), 0);
    }

    // Where the program must leave the schema alone, nothing runs.
    void gate_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("bootstrap");
        // This row changes nothing in the database; the gate is closed by the application's flag
        // alone.
        QTest::newRow("connection composed by the start-up") << QString() << true;
        QTest::newRow("always-check off") << "UPDATE nuk.Setup_Ext1 SET AlwaysCheckNewFields=0" << false;
        QTest::newRow("customer 1000") << "UPDATE nuk.Setup SET Kbl=1000" << false;
        QTest::newRow("customer 1070") << "UPDATE nuk.Setup SET Kbl=1070" << false;
    }
    void gate()
    {
        QFETCH(QString, setting);
        QFETCH(bool, bootstrap);
        TestDatabase db;
        // This has to come before the gate is closed: making the function counts as one change,
        // and the later run is expected to return exactly 0.
        run(db); // the function, made on any database
        // Leaves the upgrade real work to do. On a current database a result of 0 would say
        // nothing about the gate.
        db.exec(QStringLiteral("ALTER TABLE nuk.Hm DROP COLUMN Hakzaa"));
        if (!setting.isEmpty())
            db.exec(setting);
        if (bootstrap)
            AppObject()->ConnectionStringReady = true;
        QCOMPARE(run(db), 0);
        // The count alone could miss a change that was made but not counted, so the column is
        // checked to be still absent.
        QCOMPARE(columnType(db, QStringLiteral("nuk.Hm.Hakzaa")), QStringLiteral("<none>"));
        // The flag belongs to the whole process and not to this row's database.
        if (bootstrap)
            AppObject()->ConnectionStringReady = false;
    }

    // One rule for the billed quantity, in C++ and in SQL.
    void billedQuantity_data()
    {
        // QVariant is used so that a row can say "no value": an empty one stands for null, while
        // QVariant(0.0) is a real zero.
        QTest::addColumn<QVariant>("forced");
        QTest::addColumn<QVariant>("kam");
        QTest::addColumn<QVariant>("submitted");
        QTest::addColumn<double>("billed");
        // A forced quantity is taken even when it is 0, so 0 is billed and not the smaller of 10
        // and 8.
        QTest::newRow("forced 0 wins") << QVariant(0.0) << QVariant(10.0) << QVariant(8.0) << 0.0;
        // The missing submitted quantity counts as 0 and takes part in the comparison: the smaller
        // of 10 and 0 is 0, not 10.
        QTest::newRow("submitted missing reads 0") << QVariant() << QVariant(10.0) << QVariant() << 0.0;
        QTest::newRow("the smaller") << QVariant() << QVariant(10.0) << QVariant(8.0) << 8.0;
        QTest::newRow("the smaller, other way") << QVariant() << QVariant(3.0) << QVariant(8.0) << 3.0;
    }
    void billedQuantity()
    {
        QFETCH(QVariant, forced);
        QFETCH(QVariant, kam);
        QFETCH(QVariant, submitted);
        QFETCH(double, billed);
        // Here a missing value becomes an empty optional, and the lambda for SQL below turns it
        // into NULL, so both versions of the rule get the same input.
        const auto opt = [](const QVariant &v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
        QCOMPARE(Dunra::BilledQuantity(opt(forced), opt(kam), opt(submitted)), billed);
        TestDatabase db;
        // The run creates the SQL function that the last comparison calls.
        run(db);
        const auto lit = [](const QVariant &v) { return v.isValid() ? QString::number(v.toDouble()) : QStringLiteral("NULL"); };
        QCOMPARE(db.value(QStringLiteral("SELECT nuk.billed_quantity(%1,%2,%3)").arg(lit(forced), lit(kam), lit(submitted))).toDouble(),
                 billed);
    }
};

QTEST_MAIN(tst_DunraUpgrade)
#include "tst_DunraUpgrade.moc"
