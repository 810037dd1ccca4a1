// The orders program's schema steps on older layouts of a database.
#include "zudevu/ZudevuUpgrade.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Builds one string from the PostgreSQL catalog: the type, then " not null", then the default, as
// in "smallint not null default 0". COALESCE is needed because joining a NULL default would make
// the whole string NULL. The column name is lowered to match how unquoted names are stored.
QString columnType(TestDatabase &db, const QString &schema, const QString &table, const QString &column)
{
    const QVariant v = db.value(QStringLiteral("SELECT format_type(a.atttypid,a.atttypmod) || CASE WHEN a.attnotnull "
                                               "THEN ' not null' ELSE '' END || COALESCE(' default ' || "
                                               "pg_get_expr(d.adbin,d.adrelid),'') FROM pg_attribute a "
                                               "LEFT JOIN pg_attrdef d ON d.adrelid=a.attrelid AND d.adnum=a.attnum "
                                               "WHERE a.attrelid=to_regclass('%1.%2') AND a.attname=lower('%3') "
                                               "AND NOT a.attisdropped")
                                    .arg(schema, table, column));
    // A missing table, a missing column and a dropped column all end here, since to_regclass gives
    // NULL for an unknown table and dropped columns are filtered out.
    return v.isValid() ? v.toString() : QStringLiteral("<none>");
}

} // namespace

class tst_ZudevuUpgrade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each row, so the number 1070 set by one row is not remembered in the next.
    void init() { ResetCustomerNumberCache(); }

    // Each row: the older layout, then the columns as a run leaves them.
    void steps_data()
    {
        // The two lists are read in parallel: types[i] is the expected text for columns[i], so
        // they must have the same length. An empty customer keeps the number the test database
        // comes with.
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("columns"); // schema.table.column
        QTest::addColumn<QStringList>("types");

        QTest::newRow("narrow order remark widened")
            << "ALTER TABLE nuk.SpkZudevu ALTER COLUMN Rem TYPE varchar(200)" << "" << QStringList{"nuk.SpkZudevu.Rem"}
            << QStringList{"character varying(300)"};
        // Together with the row above this fixes the rule that the remark only grows: 200 becomes
        // 300, while 500 stays 500.
        QTest::newRow("wide order remark kept")
            << "ALTER TABLE nuk.SpkZudevu ALTER COLUMN Rem TYPE varchar(500)" << "" << QStringList{"nuk.SpkZudevu.Rem"}
            << QStringList{"character varying(500)"};
        // The order table loses its Nishlah_Laportal and the supplier table has one afterwards.
        // Nizpa_By_Spk starts with default 1 and an index on it, and must end with default 0.
        QTest::newRow("portal flags on the orders, with an index")
            << "ALTER TABLE nuk.Zudevu ADD COLUMN Nishlah_Laportal smallint NOT NULL DEFAULT 0;"
               "ALTER TABLE nuk.Zudevu ALTER COLUMN Nizpa_By_Spk SET DEFAULT 1;"
               "CREATE INDEX IX_Zudevu_Nizpa ON nuk.Zudevu (Nizpa_By_Spk)"
            << "" << QStringList{"nuk.Zudevu.Nishlah_Laportal", "nuk.Zudevu.Nizpa_By_Spk", "nuk.SpkZudevu.Nishlah_Laportal"}
            << QStringList{"<none>", "smallint not null default 0", "smallint not null default 0"};
        // Covers three tables in two schemas, and defaults that differ: 0 for the user's right, 1
        // for the setup column.
        QTest::newRow("order columns and the users' right added")
            << "ALTER TABLE nuk.Zudevu DROP COLUMN ExpHoz, DROP COLUMN ExpSaif;"
               "ALTER TABLE dbkbl.Users DROP COLUMN UpdateSpkOrderDate;"
               "ALTER TABLE nuk.Setup DROP COLUMN DfltMashInOrder"
            << "" << QStringList{"nuk.Zudevu.ExpHoz", "nuk.Zudevu.ExpSaif", "dbkbl.Users.UpdateSpkOrderDate",
                                 "nuk.Setup.DfltMashInOrder"}
            << QStringList{"character varying(10)", "character varying(10)", "smallint not null default 0",
                           "smallint not null default 1"};
        // CASCADE also drops whatever depends on the table, such as foreign keys, which would
        // otherwise stop the DROP.
        QTest::newRow("companies table made")
            << "DROP TABLE nuk.Havarot CASCADE" << "" << QStringList{"nuk.Havarot.Hevra"}
            << QStringList{"integer not null"};
        // The same narrow remark that becomes 300 in the first row stays 200 here, and SpkPrc
        // stays missing. Only the columns of ZudevuDeleted are expected to appear.
        QTest::newRow("customer 1070: the deleted orders' copy only")
            << "ALTER TABLE nuk.Zudevu DROP COLUMN SpkPrc;"
               "ALTER TABLE nuk.SpkZudevu ALTER COLUMN Rem TYPE varchar(200)"
            << "1070" << QStringList{"nuk.Zudevu.SpkPrc", "nuk.SpkZudevu.Rem", "nuk.ZudevuDeleted.Meushar",
                                      "nuk.ZudevuDeleted.NidrashBy"}
            << QStringList{"<none>", "character varying(200)", "smallint not null default 0", "character varying(50)"};
    }
    void steps()
    {
        QFETCH(QString, older);
        QFETCH(QString, customer);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, types);

        TestDatabase db;
        db.exec(older);
        // Written before the upgrade object is made, so the run finds this customer number in the
        // setup table.
        if (!customer.isEmpty())
            db.exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        {
            Zudevu::TZudevuUpgrade upgrade(db.descriptor());
            upgrade.Run(upgrade.FullChecks());
            // Holds for every row, also the one whose wide remark is kept, so there the count has
            // to come from another step.
            QVERIFY(upgrade.Changes() > 0);
        }
        // A name such as "nuk.SpkZudevu.Rem" splits into schema, table and column, so all three
        // parts must be given.
        for (int i = 0; i < columns.size(); ++i) {
            const QStringList p = columns[i].split(QLatin1Char('.'));
            QCOMPARE(columnType(db, p[0], p[1], p[2]), types[i]);
        }
        // A second run only asks.
        Zudevu::TZudevuUpgrade again(db.descriptor());
        // A new object starts its own count, so 0 means this run changed nothing on a database
        // already brought up to date.
        again.Run(again.FullChecks());
        QCOMPARE(again.Changes(), 0);
    }

    // A failing step leaves the steps before it done; the next run adds the
    // rest.
    void failedStepResumes()
    {
        TestDatabase db;
        // These two columns belong to steps on either side of the blocked one, so their state
        // shows how far the run got.
        db.exec(QStringLiteral("ALTER TABLE nuk.Zudevu DROP COLUMN LeHafaka, DROP COLUMN LastTarOrderAtar"));
        db.exec(QStringLiteral("ALTER TABLE nuk.Pr DROP COLUMN Hevra"));
        // An exception raised at the end of a command undoes that command. The pattern is in lower
        // case like the stored names, and it lets changes to nuk.zudevu through while stopping
        // those to nuk.pr.
        db.exec(QStringLiteral("CREATE FUNCTION nuk.no_alter() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "IF EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands() WHERE object_identity "
                               "LIKE 'nuk.pr%') THEN RAISE EXCEPTION 'blocked'; END IF; END $$"));
        // Created after the column was dropped from nuk.Pr, because the trigger would have blocked
        // that change as well.
        db.exec(QStringLiteral("CREATE EVENT TRIGGER no_alter_pr ON ddl_command_end EXECUTE FUNCTION nuk.no_alter()"));
        {
            Zudevu::TZudevuUpgrade upgrade(db.descriptor());
            // The error has to leave Run and reach the caller.
            QVERIFY_THROWS_EXCEPTION(std::exception, upgrade.Run(true));
        }
        // LeHafaka present while the other two are missing proves both the order of the steps and
        // that a failure does not roll back the earlier ones.
        QCOMPARE(columnType(db, "nuk", "Zudevu", "LeHafaka"), QStringLiteral("smallint not null default 1"));
        QCOMPARE(columnType(db, "nuk", "Pr", "Hevra"), QStringLiteral("<none>"));
        QCOMPARE(columnType(db, "nuk", "Zudevu", "LastTarOrderAtar"), QStringLiteral("<none>"));
        // The block must go before the second run, or the same step would fail again.
        db.exec(QStringLiteral("DROP EVENT TRIGGER no_alter_pr"));
        Zudevu::TZudevuUpgrade upgrade(db.descriptor());
        upgrade.Run(true);
        QCOMPARE(columnType(db, "nuk", "Pr", "Hevra"), QStringLiteral("integer"));
        QCOMPARE(columnType(db, "nuk", "Zudevu", "LastTarOrderAtar"), QStringLiteral("timestamp(0) without time zone"));
    }
};

QTEST_MAIN(tst_ZudevuUpgrade)
#include "tst_ZudevuUpgrade.moc"
