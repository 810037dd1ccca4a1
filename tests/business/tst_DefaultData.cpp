/*
 * Checks the seeding of five reference tables: what an empty database receives, what a second run
 * leaves alone, and how damaged tables are treated. The tests empty the tables, run
 * SeedDefaultData, and compare rows or counts read back by SQL. Two behaviours are kept apart: the
 * code tables ctSugSa and ctStatusHoz are brought back to their full set when rows are missing or
 * extra, while the catalogues YmMasad and MashMasad are left alone once they hold a row.
 */
#include "business/DefaultData.h"
#include "core/data/NukDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QSqlRecord>
#include <QTest>

namespace {

// The order matters: secondRunWritesNothing pairs these names by index with its list of expected
// counts.
const char *const kTables[] = {"ctSugSa", "ctStatusHoz", "Setup", "YmMasad", "MashMasad"};

void emptyReferenceTables(TestDatabase &db)
{
    for (const char *table : kTables)
        db.exec(QStringLiteral("DELETE FROM nuk.%1").arg(QLatin1String(table)));
}

// Returns one string per row with the cells joined by "|", so a whole result can be compared at
// once. Null and an empty text look the same here. The order is that of the query, so callers
// expecting several rows need an ORDER BY.
QStringList rows(TestDatabase &db, const QString &sql)
{
    QSqlQuery q = db.exec(sql);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

qint64 count(TestDatabase &db, const char *table)
{
    return db.value(QStringLiteral("SELECT count(*) FROM nuk.%1").arg(QLatin1String(table))).toLongLong();
}

} // namespace

class tst_DefaultData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyDatabaseReceivesEveryRow();
    void secondRunWritesNothing();
    void codeTablesRepaired_data();
    void codeTablesRepaired();
    void filledCatalogueKeptAsItIs();
};

void tst_DefaultData::emptyDatabaseReceivesEveryRow()
{
    TestDatabase db;
    emptyReferenceTables(db);
    SeedDefaultData(db.descriptor());

    QCOMPARE(rows(db, QStringLiteral("SELECT sug,lengcode,teur FROM nuk.ctsugsa ORDER BY lengcode,sug")),
             QStringList({"1|1|רגיל", "2|1|חריג", "3|1|תוספת", "4|1|דייר", "5|1|קיזוז", "6|1|B2B", "1|2|Regular",
                          "2|2|Exceptional", "3|2|Addition", "4|2|Tenant", "5|2|Setoff", "6|2|B2B"}));
    QCOMPARE(rows(db, QStringLiteral("SELECT status,lengcode,teur FROM nuk.ctstatushoz ORDER BY lengcode,status")),
             QStringList({"1|1|בהכנה", "2|1|מאושר", "3|1|חתום", "1|2|Draft", "2|2|Approved", "3|2|Signed"}));
    QCOMPARE(rows(db, QStringLiteral("SELECT uploadurl,downloadurl,webappurl,mam,fullsync,includehmhhrep,syncnum,"
                                     "hmhagashafromtm,forcemash,hafifattakzivim,autobu FROM nuk.setup")),
             QStringList({"http://www.nuk-systems.example/UploadDir|http://www.nuk-systems.example/DownloadDir|"
                          "http://www.nuk-systems.example/scripts/WebSorvek.Dll|17|0|0|0|0|0|0|0"}));

    // Units, in their insertion order; the abbreviation marks are plain
    // ASCII quotes.
    const QStringList units = QString::fromUtf8(
        "0|כללי;1|מ';2|מ\"ר;3|מ\"ק;4|שעות;5|ק\"ג;6|טון;7|יח';8|קומפ';9|ש\"ח;10|חודש;11|אחוז;"
        "12|י\"ע;13|דירה;14|ק\"מ;15|נק.;16|מ\"א;17|$ .U.S;18|זוג;19|שנה;20|ליטר;21|פאושל;22|דונם;23|חריג;"
        "24|שק;25|דירה;26|ט.ק.;27|קווא;28|חדר;29|קומה;30|יח\"ד;31|בית;42|סכום;200|$;88|שבוע").split(QLatin1Char(';'));
    // The list is not sorted by code: 42 and 200 come before 88. Sorting by ym would not reproduce
    // it, so ctid, the row's physical place in PostgreSQL, stands for the order of writing.
    QCOMPARE(rows(db, QStringLiteral("SELECT ym,teur FROM nuk.ymmasad ORDER BY ctid")), units);

    // Expense items: every row against the rules of the catalogue.
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT mash,teur,ym,mashhh,fac,stiazmanit,hidekamut,sug FROM nuk.mashmasad ORDER BY ctid"));
    int n = 0;
    QString previous;
    while (q.next()) {
        ++n;
        const QString mash = q.value(0).toString();
        // Codes of equal length compare as text just as they do as numbers. Requiring each to
        // exceed the one before proves both the order and that no code occurs twice.
        QVERIFY2(mash.size() == 6 && mash > previous, qPrintable(mash));
        previous = mash;
        const int code = mash.toInt();
        const int sug = mash.left(1).toInt();
        // The first digit gives the default group: 180070 has sug 1 and group 10. The ranges below
        // are exceptions, so 203010 gives 21 and 302210 gives 32. For sug 8 the third digit is
        // added: 805170 gives 80 + 5 = 85.
        int group = 10 * sug;
        if (code >= 203010 && code <= 203090)
            group = 21;
        else if (code >= 302115 && code <= 302190)
            group = 31;
        else if (code >= 302210 && code <= 302230)
            group = 32;
        else if (sug == 8)
            group = 80 + mash.mid(2, 1).toInt();
        QCOMPARE(q.value(7).toInt(), sug);
        QCOMPARE(q.value(3).toString(), QString::number(group));
        QCOMPARE(q.value(4).toDouble(), 1.0);
        QCOMPARE(q.value(5).toInt(), sug == 4 ? 1 : 0);
        // The flag follows the unit: items measured in unit 9, such as 101009, carry 1 and the
        // rest 0.
        QCOMPARE(q.value(6).toInt(), q.value(2).toString() == QLatin1String("9") ? 1 : 0);
        QVERIFY(!q.value(1).toString().isEmpty());
    }
    // The rules above judge only the rows that are there. The count is what notices a missing or
    // an additional one.
    QCOMPARE(n, 359);
    QCOMPARE(rows(db, QStringLiteral("SELECT mash,teur,ym FROM nuk.mashmasad WHERE mash IN "
                                     "('101009','180070','304110','305310','305410','401100','410610','805170') "
                                     "ORDER BY mash")),
             QStringList({"101009|יועצים|9", "180070|עו\"ד|4", "304110|בלוק בידוד  10 ס\"מ|3",
                          "305310|חומרי איטום למריחה/התזה|9", "305410|מדה|5", "401100|ק\"מ עפר|9",
                          "410610|ק\"מ שאיבת שומשום|6", "805170|שכ\"ט עו\"ד|9"}));
}

void tst_DefaultData::secondRunWritesNothing()
{
    TestDatabase db;
    emptyReferenceTables(db);
    SeedDefaultData(db.descriptor());
    // Values are changed but no row is added or removed. The second run must therefore find the
    // tables complete and keep both edits. The item text is changed in both languages, as sug = 1
    // has a row for each.
    db.exec(QStringLiteral("UPDATE nuk.setup SET mam = 18; UPDATE nuk.ctsugsa SET teur = 'x' WHERE sug = 1"));
    SeedDefaultData(db.descriptor());
    // In the order of kTables: 6 kinds in 2 languages make 12, and 3 statuses in 2 languages make
    // 6.
    const QList<qint64> expected{12, 6, 1, 35, 359};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(count(db, kTables[i]), expected.at(i));
    QCOMPARE(db.value(QStringLiteral("SELECT mam FROM nuk.setup")).toInt(), 18);
    QCOMPARE(db.value(QStringLiteral("SELECT teur FROM nuk.ctsugsa WHERE sug = 1 AND lengcode = 1")).toString(),
             QStringLiteral("x"));
}

// Each change breaks one code table by its row count. The item kinds go from 12 to 11 or 13. The
// statuses go from 6 to 4, as status 2 is deleted in both languages, or to 7.
void tst_DefaultData::codeTablesRepaired_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("item kind missing") << "DELETE FROM nuk.ctsugsa WHERE sug = 6 AND lengcode = 2";
    QTest::newRow("item kind extra") << "INSERT INTO nuk.ctsugsa VALUES (7, 1, 'עוד')";
    QTest::newRow("status missing") << "DELETE FROM nuk.ctstatushoz WHERE status = 2";
    QTest::newRow("status extra") << "INSERT INTO nuk.ctstatushoz VALUES (4, 2, 'Closed')";
}

void tst_DefaultData::codeTablesRepaired()
{
    QFETCH(QString, change);
    TestDatabase db;
    emptyReferenceTables(db);
    SeedDefaultData(db.descriptor());
    // The damage is done between two runs, so the second one meets a table that is filled but
    // wrong, not an empty one.
    db.exec(change);
    SeedDefaultData(db.descriptor());
    QCOMPARE(count(db, "ctSugSa"), 12);
    QCOMPARE(count(db, "ctStatusHoz"), 6);
    // With the total of 12 checked above, 12 rows within 1 to 6 mean that the extra kind 7 is gone
    // and the missing row is back.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ctsugsa WHERE sug BETWEEN 1 AND 6")).toInt(), 12);
    QCOMPARE(db.value(QStringLiteral("SELECT teur FROM nuk.ctstatushoz WHERE status = 2 AND lengcode = 2")).toString(),
             QStringLiteral("Approved"));
}

// A single row of the user's own is enough to keep the standard rows out of that catalogue. Setup,
// empty in the same database, still receives its row, so a filled table does not stop the seeding
// of the others.
void tst_DefaultData::filledCatalogueKeptAsItIs()
{
    TestDatabase db;
    emptyReferenceTables(db);
    db.exec(QStringLiteral("INSERT INTO nuk.mashmasad (mash, teur) VALUES ('999999', 'שלי')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ymmasad (ym, teur) VALUES ('77', 'mine')"));
    SeedDefaultData(db.descriptor());
    QCOMPARE(rows(db, QStringLiteral("SELECT mash,teur FROM nuk.mashmasad")), QStringList{"999999|שלי"});
    QCOMPARE(rows(db, QStringLiteral("SELECT ym,teur FROM nuk.ymmasad")), QStringList{"77|mine"});
    QCOMPARE(count(db, "Setup"), 1);
}

QTEST_GUILESS_MAIN(tst_DefaultData)
#include "tst_DefaultData.moc"
