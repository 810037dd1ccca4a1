#include "dizidu/contracts/ContractsUpgrade.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

void upgrade(TestDatabase &db)
{
    ResetSchemaVersionCache();
    UpgradeDatabaseSchema(db.descriptor());
    TContractsUpgrade(db.descriptor()).Run(true);
}

QString unitColumn(TestDatabase &db)
{
    return db.value(QStringLiteral("SELECT data_type || '(' || character_maximum_length || ') ' || is_nullable"
                                   " FROM information_schema.columns WHERE table_schema='nuk'"
                                   " AND table_name='mashhh' AND column_name='ym'"))
        .toString();
}

// A database made before the accounting resources had a unit, with two
// resources.
void makeWithoutUnit(TestDatabase &db)
{
    db.exec(QStringLiteral("ALTER TABLE nuk.MashHH DROP COLUMN Ym;"
                           " INSERT INTO nuk.MashHH (Cod, Teur) VALUES ('10', 'יועצים'), ('31', 'בטון')"));
}

} // namespace

// The upgrade adds the columns the datasets read to databases made without
// them, as a new database has them, and only once.
class tst_ContractsUpgradeDatasetColumns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { HebrewInterface = true; }

    void resourceUnitAddedToOlderDatabase()
    {
        TestDatabase fresh;
        TestDatabase old;
        makeWithoutUnit(old);
        QCOMPARE(unitColumn(old), QString());
        upgrade(old);
        QCOMPARE(unitColumn(old), QStringLiteral("character varying(3) YES"));
        QCOMPARE(unitColumn(old), unitColumn(fresh));
        // The resources are kept, without a unit until one is given.
        QCOMPARE(old.value(QStringLiteral("SELECT string_agg(Cod || '=' || Teur || '/' || COALESCE(Ym, '-'), ','"
                                          " ORDER BY Cod) FROM nuk.MashHH")).toString(),
                 QStringLiteral("10=יועצים/-,31=בטון/-"));
    }

    // The production run's token, which tells two runs of one bill apart,
    // reaches a database made before it, beside its bills.
    void productionTokenAddedToOlderDatabase()
    {
        TestDatabase fresh;
        TestDatabase old;
        const auto tokenColumn = [](TestDatabase &db) {
            return db.value(QStringLiteral("SELECT data_type || '(' || character_maximum_length || ') ' || is_nullable"
                                           " FROM information_schema.columns WHERE table_schema='nuk'"
                                           " AND table_name='cthh' AND column_name='hafakatoken'"))
                .toString();
        };
        old.exec(QStringLiteral("ALTER TABLE nuk.ctHH DROP COLUMN HafakaToken;"
                                " INSERT INTO nuk.ctHH (Pr, Tpr, Num, WasHufak) VALUES ('P1', 'T1', 1, 1)"));
        upgrade(old);
        QCOMPARE(tokenColumn(old), QStringLiteral("character varying(40) YES"));
        QCOMPARE(tokenColumn(old), tokenColumn(fresh));
        QCOMPARE(old.value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctHH WHERE WasHufak=1")).toInt(), 1);
    }

    // The indexes the bill reports read a bill's space reports through, the
    // new-items summary reads the pending items through and a back-to-back
    // bill reads its items through reach a database made before them, as a
    // new database has them.
    void readingIndexAddedToOlderDatabase_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("ending");
        QTest::newRow("bill reports") << QStringLiteral("IX_ctDivSp__Pr_Tpr_Num_Sa_Sp_Kam")
                                      << QStringLiteral("(pr, tpr, num, sa, sp) INCLUDE (kam, btzhelki)");
        QTest::newRow("pending items")
            << QStringLiteral("IX_ctKK_Pending")
            << QStringLiteral("(pr, tpr, sa) WHERE ((ismeushar = 0) AND (isrejected = 0) AND (num = 0))");
        QTest::newRow("back-to-back items")
            << QStringLiteral("IX_ctKK_BackToBack") << QStringLiteral("(pr, tpr, num, sa) WHERE (sug = 6)");
        QTest::newRow("kept space rows by space") << QStringLiteral("IX_ctDivTotSp__Pr_Tpr_Sp") << QStringLiteral("(pr, tpr, sp)");
    }

    void readingIndexAddedToOlderDatabase()
    {
        QFETCH(QString, index);
        QFETCH(QString, ending);
        TestDatabase fresh;
        TestDatabase old;
        const auto definition = [&index](TestDatabase &db) {
            return db.value(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname='nuk' AND indexname='%1'")
                                .arg(index.toLower()))
                .toString();
        };
        old.exec(QStringLiteral("DROP INDEX nuk.") + index);
        QCOMPARE(definition(old), QString());
        upgrade(old);
        QVERIFY2(definition(old).endsWith(ending), qPrintable(definition(old)));
        QCOMPARE(definition(old), definition(fresh));
    }

    // An older program stamped the items by a second write after each
    // statement: the upgrade puts in the stamps written with the row, and
    // they stamp as those did.
    void itemStampsOfOlderDatabase()
    {
        TestDatabase fresh;
        TestDatabase old;
        const QString older = QStringLiteral(
            "CREATE OR REPLACE FUNCTION nuk.%1() RETURNS trigger LANGUAGE plpgsql AS $b$ BEGIN"
            " IF pg_trigger_depth() > 1 OR COALESCE(current_setting('nuk.do_trigger', true), '') <> '1' THEN RETURN NULL;"
            " END IF; UPDATE nuk.ctKK SET %2 = current_setting('nuk.user_name', true), %3 = LOCALTIMESTAMP FROM inserted"
            " WHERE ctKK.Pr = inserted.Pr AND ctKK.Tpr = inserted.Tpr AND ctKK.Num = inserted.Num AND ctKK.Sa = inserted.Sa;"
            " RETURN NULL; END $b$; DROP TRIGGER %1 ON nuk.ctKK; CREATE TRIGGER %1 AFTER %4 ON nuk.ctKK REFERENCING NEW"
            " TABLE AS inserted FOR EACH STATEMENT EXECUTE FUNCTION nuk.%1()");
        old.exec(older.arg(QStringLiteral("ctKK_OnInsertNew"), QStringLiteral("UserInserted"),
                           QStringLiteral("TimeInserted"), QStringLiteral("INSERT")));
        old.exec(older.arg(QStringLiteral("ctKK_OnUpdateNew"), QStringLiteral("UserUpdated"), QStringLiteral("TimeUpdated"),
                           QStringLiteral("UPDATE")));
        const auto definitions = [](TestDatabase &db) {
            return db.value(QStringLiteral("SELECT string_agg(pg_get_triggerdef(oid), ',' ORDER BY tgname) FROM pg_trigger"
                                           " WHERE tgname IN ('ctkk_oninsertnew','ctkk_onupdatenew')"))
                .toString();
        };
        QVERIFY(definitions(old) != definitions(fresh));
        upgrade(old);
        QCOMPARE(definitions(old), definitions(fresh));
        old.exec(QStringLiteral("SELECT set_config('nuk.user_name', 'avi', false), set_config('nuk.do_trigger', '1', false);"
                                " INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa) VALUES ('A', 'T1', 0, '0101'), ('A', 'T1', 0, '0102');"
                                " UPDATE nuk.ctKK SET Kam = 1 WHERE Sa = '0102';"
                                " SELECT set_config('nuk.do_trigger', '', false)"));
        QCOMPARE(old.value(QStringLiteral("SELECT string_agg(Sa || ':' || UserInserted || '/' || COALESCE(UserUpdated, '-')"
                                          " || (TimeInserted IS NOT NULL), ',' ORDER BY Sa) FROM nuk.ctKK")).toString(),
                 QStringLiteral("0101:avi/-true,0102:avi/avitrue"));
    }

    void secondRunChangesNothing()
    {
        TestDatabase db;
        makeWithoutUnit(db);
        upgrade(db);
        db.exec(QStringLiteral("UPDATE nuk.MashHH SET Ym='3' WHERE Cod='31'"));
        // Any structure change of the contracts upgrade's second run lands
        // in this table, with its statement.
        db.exec(QStringLiteral(
            "CREATE TABLE public.ddl_log (tag text);"
            " CREATE FUNCTION public.log_ddl() RETURNS event_trigger LANGUAGE plpgsql AS"
            " $$BEGIN INSERT INTO public.ddl_log VALUES (tg_tag || current_query()); END$$;"
            " CREATE EVENT TRIGGER log_ddl ON ddl_command_start EXECUTE FUNCTION public.log_ddl()"));
        TContractsUpgrade(db.descriptor()).Run(true);
        db.exec(QStringLiteral("DROP EVENT TRIGGER log_ddl"));
        QCOMPARE(db.value(QStringLiteral("SELECT COALESCE(string_agg(tag, ','), '') FROM public.ddl_log")).toString(),
                 QString());
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Cod || '/' || COALESCE(Ym, '-'), ',' ORDER BY Cod)"
                                         " FROM nuk.MashHH")).toString(),
                 QStringLiteral("10/-,31/3"));
    }

    // A database made before the items kept their level codes gets the
    // columns and the triggers of a new one, and its items' codes cut from
    // their contract versions, without being stamped as changed by a user.
    void itemLevelCodesOfOlderDatabase()
    {
        TestDatabase fresh;
        TestDatabase old;
        // Older still than the items' and the execution reports' kept
        // figures, whose upkeep reads the codes.
        for (const char *f : {"ctkam_keeptotals", "ctkk_keeptotals", "tpr_keeptotals", "ctmivnim_keeptotals",
                              "ctprk_keeptotals", "cttatprk_keeptotals", "ctkktot_keep", "ctkam_keepreporttotals",
                              "ctkk_keepreporttotals", "tpr_keepreporttotals", "ctmivnim_keepreporttotals",
                              "ctprk_keepreporttotals", "cttatprk_keepreporttotals", "ctdivsp_keepreporttotals",
                              "cthh_keepreporttotals", "ctdivtot_keep", "ctdivtot_keepcells", "ctdivtot_move"})
            old.exec(QStringLiteral("DROP FUNCTION nuk.%1 CASCADE").arg(QLatin1String(f)));
        old.exec(QStringLiteral("DROP TABLE nuk.ctKKTot"));
        old.exec(QStringLiteral("DROP TABLE nuk.ctDivTot"));
        old.exec(QStringLiteral("DROP TABLE nuk.ctDivTotSp"));
        old.exec(QStringLiteral(
            "DROP TRIGGER ctKK_LevelCodes ON nuk.ctKK; DROP TRIGGER Tpr_LevelCodes ON nuk.Tpr;"
            " DROP FUNCTION nuk.ctkk_unwatched CASCADE;"
            " ALTER TABLE nuk.ctKK DROP COLUMN SaMivne, DROP COLUMN SaPrk, DROP COLUMN SaTatPrk;"
            " INSERT INTO nuk.Pr (Pr) VALUES ('A');"
            " INSERT INTO nuk.Tpr (Pr, Tpr, Num, MivneLen, PrkLen, TatPrkLen, WithPrk, WithTatPrk)"
            " VALUES ('A', 'T1', 0, 2, 2, 2, 1, 1), ('A', 'T1', 3, 1, 3, 2, 1, 0);"
            " INSERT INTO nuk.ctKK (Pr, Tpr, Num, Sa) VALUES ('A', 'T1', 0, '010203123'), ('A', 'T1', 3, '010203123'),"
            " ('A', 'T2', 0, '010203123');"
            " SELECT set_config('nuk.user_name', 'avi', false), set_config('nuk.do_trigger', '1', false)"));
        upgrade(old);
        const auto definitions = [](TestDatabase &db) -> QString {
            return db.value(QStringLiteral(
                "SELECT string_agg(column_name || ' ' || data_type || '(' || character_maximum_length || ')', ','"
                " ORDER BY ordinal_position) FROM information_schema.columns WHERE table_schema='nuk'"
                " AND table_name='ctkk' AND column_name LIKE 'sa%'")).toString()
                   + QLatin1Char('|')
                   + db.value(QStringLiteral("SELECT string_agg(tgname, ',' ORDER BY tgname) FROM pg_trigger"
                                             " WHERE tgname LIKE '%levelcodes' OR tgname LIKE 'ctkk_changes%'"))
                          .toString();
        };
        QCOMPARE(definitions(old), definitions(fresh));
        const QString codes = QStringLiteral(
            "SELECT string_agg(Tpr || Num || ':' || COALESCE(SaMivne, '-') || '/' || COALESCE(SaPrk, '-') || '/'"
            " || COALESCE(SaTatPrk, '-'), ',' ORDER BY Tpr, Num) FROM nuk.ctKK");
        QCOMPARE(old.value(codes).toString(), QStringLiteral("T10:01/02/03,T13:0/102/,T20:-/-/-"));
        QCOMPARE(old.value(QStringLiteral("SELECT count(*) FROM nuk.ctKK WHERE UserUpdated IS NOT NULL")).toInt(), 0);
        // From now on the triggers keep them.
        old.exec(QStringLiteral("UPDATE nuk.ctKK SET Sa = '040506123' WHERE Num = 0 AND Tpr = 'T1'"));
        QCOMPARE(old.value(codes).toString(), QStringLiteral("T10:04/05/06,T13:0/102/,T20:-/-/-"));
        old.exec(QStringLiteral("SELECT set_config('nuk.do_trigger', '', false)"));
    }

    // A database made before the contracts' change count gets its tables
    // and triggers as a new one has them, and counts from then on; one
    // whose counting function an older program made differently gets this
    // program's, its counts kept.
    void changeCountOfOlderDatabase_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<int>("counted");
        QTest::newRow("without it") << "DROP FUNCTION nuk.ctchanges_note CASCADE;"
                                       " DROP TABLE nuk.ctChangesPending, nuk.ctChanges; DROP FUNCTION nuk.ctchanges_count;"
                                       " DROP SEQUENCE nuk.ctChanges_Stamp"
                                    << 2;
        QTest::newRow("counted otherwise") << "INSERT INTO nuk.ctChanges (Pr,Tpr,Changes) VALUES ('A','T1',7);"
                                              " CREATE OR REPLACE FUNCTION nuk.ctchanges_count() RETURNS trigger"
                                              " LANGUAGE plpgsql AS $b$ BEGIN RETURN NULL; END $b$"
                                           << 9;
    }
    void changeCountOfOlderDatabase()
    {
        QFETCH(QString, older);
        QFETCH(int, counted);
        TestDatabase fresh;
        TestDatabase old;
        const auto definitions = [](TestDatabase &db) {
            return db.value(QStringLiteral("SELECT string_agg(pg_get_triggerdef(t.oid),',' ORDER BY t.tgname)||'|'||"
                                           "(SELECT string_agg(p.prosrc,',' ORDER BY p.proname) FROM pg_proc p"
                                           " WHERE p.proname LIKE 'ctchanges%') FROM pg_trigger t"
                                           " WHERE t.tgname LIKE '%countchanges%' OR t.tgname='ctchangespending_count'"))
                .toString();
        };
        old.exec(older);
        QVERIFY(definitions(old) != definitions(fresh));
        upgrade(old);
        QCOMPARE(definitions(old), definitions(fresh));
        old.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa) VALUES ('A','T1',0,'0101')"));
        old.exec(QStringLiteral("BEGIN; UPDATE nuk.ctKK SET Kam=1; INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam)"
                                " VALUES ('A','T1',1,'0101','S1',1); COMMIT"));
        QCOMPARE(old.value(QStringLiteral("SELECT Changes FROM nuk.ctChanges WHERE Tpr='T1'")).toInt(), counted);
    }

    // A database without the accounting resources' table upgrades without
    // a failure; the table is not the upgrade's to make.
    void noResourcesTable()
    {
        TestDatabase db;
        db.exec(QStringLiteral("DROP TABLE nuk.MashHH"));
        upgrade(db);
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname='nuk' AND tablename='mashhh'"))
                     .toInt(),
                 0);
    }

    // The approval rounds read every signer and station column in both
    // families: a database whose older steps made some of them in one
    // family only gets the others as a new database has them, its signers
    // kept.
    void approvalColumnsAddedToOlderDatabase()
    {
        TestDatabase fresh;
        TestDatabase old;
        old.exec(QStringLiteral(
            "ALTER TABLE nuk.htmAhraiHH DROP COLUMN UserName2, DROP COLUMN UserName3, DROP COLUMN UserName4,"
            " DROP COLUMN UserName5, DROP COLUMN Email, DROP COLUMN ReturnToTahana, DROP COLUMN Daleg,"
            " DROP COLUMN AsherKodmim, DROP COLUMN BatelKodmim;"
            " ALTER TABLE nuk.htmTahanot DROP COLUMN DalegBeMisradi;"
            " ALTER TABLE nuk.htmTahanotHH DROP COLUMN DalegBeLogis, DROP COLUMN DalegBeMisradi;"
            " INSERT INTO nuk.htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'u1')"));
        const auto definitions = [](TestDatabase &db) {
            return db.value(QStringLiteral(
                "SELECT string_agg(table_name || '.' || column_name || ' ' || data_type || ' ' || is_nullable || ' '"
                " || COALESCE(column_default, '-'), ',' ORDER BY table_name, column_name)"
                " FROM information_schema.columns WHERE table_schema='nuk'"
                " AND table_name IN ('htmahraihh','htmahrai','htmtahanot','htmtahanothh')")).toString();
        };
        QVERIFY(definitions(old) != definitions(fresh));
        upgrade(old);
        QCOMPARE(definitions(old), definitions(fresh));
        QCOMPARE(old.value(QStringLiteral("SELECT UserName || '/' || Daleg || '/' || AsherKodmim || '/' || COALESCE(Email, '-')"
                                          " FROM nuk.htmAhraiHH")).toString(),
                 QStringLiteral("u1/0/0/-"));
    }
};

QTEST_MAIN(tst_ContractsUpgradeDatasetColumns)
#include "tst_ContractsUpgradeDatasetColumns.moc"
