// The catalogue synchronisation: the eight files in one transaction, the
// customer's own items and suppliers kept, lines read as data (a line that
// is no value list fails and nothing changes), the supplier file removed.
#include "core/data/NukDatabase.h"
#include "core/lib/CodePages.h"
#include "core/lib/SyncLib.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test takes a fresh TestDatabase, fills it with fixture, writes a set of files with files
// and runs SyncCatalogTables over it. The old rows are chosen so that replaced, removed, added and
// kept rows can be told apart through rows or snapshot.
class tst_SyncLib : public QObject
{
    Q_OBJECT
private:
    // Shared by the tests, which write the same file names again; write truncates, so nothing of
    // an earlier test is left in a file it rewrites.
    QTemporaryDir m_dir;

    // Two units, a catalogue item and a customer item ("-5"), suppliers 10
    // and 12, one chapter/subject/group with its link and items.
    void fixture(TestDatabase &db)
    {
        // The admin session looks where the program does.
        db.exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
        // Unit 1 comes again in the file with another text and unit 2 does not, which shows both
        // an updated and a removed row.
        db.exec(QStringLiteral("INSERT INTO YmNuk (Ym,Teur) VALUES (1,'old'),(2,'old2')"));
        db.exec(QStringLiteral("INSERT INTO ItemsNuk (Item,Teur) VALUES ('200','old item'),('-5','mine')"));
        // Frees the three numbers the tests use in case the database already has them. Other
        // suppliers stay, which is why the results are filtered to 10, 11 and 12.
        db.exec(QStringLiteral("DELETE FROM Spk WHERE Spk IN (10,11,12)"));
        // Supplier 10 is in the file and gets a new name, 12 is not and must survive, and 11 is
        // left out here so that the file adds it.
        db.exec(QStringLiteral("INSERT INTO Spk (Spk,Name) VALUES (10,'old ten'),(12,'twelve')"));
        db.exec(QStringLiteral("INSERT INTO Perek (Perek,Teur) VALUES (9,'old')"));
        db.exec(QStringLiteral("INSERT INTO Nose (Nose,Teur) VALUES (9,'old')"));
        db.exec(QStringLiteral("INSERT INTO Kvuza (Kvuza,Teur) VALUES (9,'old')"));
        db.exec(QStringLiteral("INSERT INTO PerekNoseKvuza (Perek,Nose,Kvuza) VALUES (9,9,9)"));
        // Of these two rows of group 9 only the one with the customer's item -5 must outlive the
        // synchronisation.
        db.exec(QStringLiteral("INSERT INTO KvuzaItems (Kvuza,Item) VALUES (9,'200'),(9,'-5')"));
    }

    // Writes the lines in code page 1255, each ended by CR LF, the last one too. An empty list
    // therefore gives a file with a single line end. Returns an empty path if the file cannot be
    // opened.
    QString write(const QString &name, const QStringList &lines)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(ToCp1255(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return path;
    }

    // A supplier line: number, name, and Null for every further column.
    QString supplier(TestDatabase &db, int number, const QString &name)
    {
        // Counts the real columns: system columns have an attnum below 1, and dropped ones keep
        // their row in pg_attribute. The name spk is found through the search_path, so fixture
        // must have run before.
        const int columns = db.value(QStringLiteral("SELECT COUNT(*) FROM pg_attribute WHERE attrelid=to_regclass('spk') "
                                                    "AND attnum>0 AND NOT attisdropped"))
                                .toInt();
        // The name goes between quotes as it is, so it must not contain an apostrophe.
        QStringList values{QString::number(number), QLatin1Char('\'') + name + QLatin1Char('\'')};
        while (values.size() < columns)
            values << QStringLiteral("NULL");
        return values.join(QLatin1Char(','));
    }

    // The order is part of the contract with SyncCatalogTables: units, items, suppliers, chapters,
    // subjects, groups, their links, group items. Tests replace or check single files by index,
    // such as 2 for suppliers and 7 for group items.
    QStringList files(TestDatabase &db, const QStringList &kvuzaItems = {QStringLiteral("1,'100'")})
    {
        return {write(QStringLiteral("ym.txt"), {QStringLiteral("1,'מ\"ר'"), QStringLiteral("3,'קוב'")}),
                write(QStringLiteral("items.txt"), {QStringLiteral("'100','בטון `ב-30` ''מובחר''',1,'M1',1.5")}),
                write(QStringLiteral("spk.txt"), {supplier(db, 10, QStringLiteral("new ten")),
                                                  supplier(db, 11, QStringLiteral("eleven"))}),
                write(QStringLiteral("perek.txt"), {QStringLiteral("1,'פרק'")}),
                write(QStringLiteral("nose.txt"), {QStringLiteral("1,'נושא'")}),
                write(QStringLiteral("kvuza.txt"), {QStringLiteral("1,'קבוצה'")}),
                write(QStringLiteral("pnk.txt"), {QStringLiteral("1,1,1")}),
                write(QStringLiteral("kitems.txt"), kvuzaItems)};
    }

    // Joins a table into one text, sorted as text, so "-5:mine" comes before "100:...". An
    // expression that is Null for a row would drop that row from the result, because string_agg
    // skips Nulls.
    static QString rows(TestDatabase &db, const QString &table, const QString &columns)
    {
        return db.value(QStringLiteral("SELECT string_agg(%1,' | ' ORDER BY %1) FROM %2").arg(columns, table)).toString();
    }

    // Holds texts as well as keys, so a row that was only rewritten also shows as a difference.
    QString snapshot(TestDatabase &db)
    {
        return QStringList{rows(db, QStringLiteral("YmNuk"), QStringLiteral("Ym||':'||Teur")),
                           rows(db, QStringLiteral("ItemsNuk"), QStringLiteral("Item||':'||Teur")),
                           rows(db, QStringLiteral("Spk"), QStringLiteral("Spk||':'||Name")),
                           rows(db, QStringLiteral("Perek"), QStringLiteral("Perek||':'||Teur")),
                           rows(db, QStringLiteral("PerekNoseKvuza"), QStringLiteral("Perek||':'||Nose||':'||Kvuza")),
                           rows(db, QStringLiteral("KvuzaItems"), QStringLiteral("Kvuza||':'||Item"))}
            .join(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void catalogueReplaced()
    {
        TestDatabase db;
        fixture(db);
        const QStringList list = files(db);
        // With false as the last argument the supplier file is taken in as well.
        SyncCatalogTables(db.descriptor(), list, false);
        QCOMPARE(rows(db, QStringLiteral("YmNuk"), QStringLiteral("Ym||':'||Teur")), QStringLiteral("1:מ\"ר | 3:קוב"));
        // COALESCE keeps the customer's item in the list: its Mash is Null, and joining Null with
        // || would make the whole text Null. The doubled apostrophes of the file arrive as single
        // ones and the backticks unchanged.
        QCOMPARE(rows(db, QStringLiteral("ItemsNuk"), QStringLiteral("Item||':'||Teur||':'||COALESCE(Mash,'')")),
                 QStringLiteral("-5:mine: | 100:בטון `ב-30` 'מובחר':M1"));
        // Suppliers are merged, not replaced: 10 is renamed, 11 added, and 12 stays though the
        // file lacks it.
        QCOMPARE(rows(db, QStringLiteral("Spk"), QStringLiteral("Spk||':'||Name")).split(QStringLiteral(" | "))
                     .filter(QRegularExpression(QStringLiteral("^1[012]:"))),
                 (QStringList{"10:new ten", "11:eleven", "12:twelve"}));
        QCOMPARE(rows(db, QStringLiteral("Perek"), QStringLiteral("Perek||':'||Teur")), QStringLiteral("1:פרק"));
        QCOMPARE(rows(db, QStringLiteral("PerekNoseKvuza"), QStringLiteral("Perek||':'||Nose||':'||Kvuza")),
                 QStringLiteral("1:1:1"));
        // The row 9:-5 stays even though group 9 itself is not in the new files.
        QCOMPARE(rows(db, QStringLiteral("KvuzaItems"), QStringLiteral("Kvuza||':'||Item")), QStringLiteral("1:100 | 9:-5"));
        // The supplier file is gone; the others stay.
        QVERIFY(!QFile::exists(list.at(2)));
        QVERIFY(QFile::exists(list.at(0)));
    }

    // Values reach the tables exactly as the files give them, whatever
    // characters a text holds: a backslash, a tab, the text "\N", a
    // fraction.
    void valuesAsWritten()
    {
        TestDatabase db;
        fixture(db);
        QStringList list = files(db);
        // After the C++ escapes the file holds C:\dir, a real tab, and the two characters \N.
        // PostgreSQL's COPY text format would read these as an escape, a column separator and
        // Null, but here they must arrive as plain text.
        list[1] = write(QStringLiteral("items.txt"), {QStringLiteral("'100','C:\\dir\tbar',1,'\\N',0.1"),
                                                      QStringLiteral("'101',NULL,NULL,NULL,NULL")});
        SyncCatalogTables(db.descriptor(), list, false);
        // A dash marks Null, which separates the text \N of item 100 from the real Nulls of item
        // 101.
        QCOMPARE(rows(db, QStringLiteral("ItemsNuk"),
                      QStringLiteral("Item||':'||COALESCE(Teur,'-')||':'||COALESCE(Mash,'-')||':'||COALESCE(Fac::text,'-')")),
                 QStringLiteral("-5:mine:-:- | 100:C:\\dir\tbar:\\N:0.1 | 101:-:-:-"));
    }

    void skipSuppliers()
    {
        TestDatabase db;
        fixture(db);
        QStringList list = files(db);
        // A line that would be refused if read, so a run without an error shows that the supplier
        // file was skipped.
        list[2] = write(QStringLiteral("spk.txt"), {QStringLiteral("not even a value list")});
        SyncCatalogTables(db.descriptor(), list, true);
        QVERIFY(QFile::exists(list.at(2)));
        QCOMPARE(rows(db, QStringLiteral("Spk"), QStringLiteral("Spk||':'||Name")).split(QStringLiteral(" | "))
                     .filter(QRegularExpression(QStringLiteral("^1[012]:"))),
                 (QStringList{"10:old ten", "12:twelve"}));
        // An empty file empties its table but for the customer's rows.
        list[7] = write(QStringLiteral("kitems.txt"), {});
        // The second run on the same database must also remove the 1:100 that the first one
        // brought in.
        SyncCatalogTables(db.descriptor(), list, true);
        QCOMPARE(rows(db, QStringLiteral("KvuzaItems"), QStringLiteral("Kvuza||':'||Item")), QStringLiteral("9:-5"));
    }

    void badLineChangesNothing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("too few values") << "1" << "line 2: 1 values where the table has 2 columns";
        QTest::newRow("statement after the values") << "1,'100'); DROP TABLE Perek; --" << "line 2: Invalid";
        QTest::newRow("unquoted text") << "1,abc" << "line 2: Invalid";
        QTest::newRow("expression") << "1,(SELECT MAX(Item) FROM ItemsNuk)" << "line 2: Invalid";
    }
    void badLineChangesNothing()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        TestDatabase db;
        fixture(db);
        const QString before = snapshot(db);
        // The bad line is in the last file of the list, behind a valid line, so there is good
        // input before it of which nothing may stay.
        const QStringList list = files(db, {QStringLiteral("1,'100'"), line});
        try {
            SyncCatalogTables(db.descriptor(), list, false);
            QFAIL("no error");
        } catch (const NukError &e) {
            // The message has to name the file as well as the line, since eight files are read in
            // one call.
            QVERIFY2(e.message().contains(QStringLiteral("kitems.txt")) && e.message().contains(error),
                     qPrintable(e.message()));
        }
        QCOMPARE(snapshot(db), before);
        // Meant for the row with DROP TABLE. to_regclass gives Null for a missing table instead of
        // raising an error.
        QVERIFY(db.value(QStringLiteral("SELECT to_regclass('perek') IS NOT NULL")).toBool());
        // Read before the failure: the supplier file is gone all the same.
        QVERIFY(!QFile::exists(list.at(2)));
    }

    void missingFile()
    {
        TestDatabase db;
        fixture(db);
        const QString before = snapshot(db);
        QStringList list = files(db);
        // Index 5 is the group file; the five before it exist, and still none of their rows may
        // show up.
        list[5] = m_dir.filePath(QStringLiteral("none.txt"));
        QVERIFY_THROWS_EXCEPTION(NukError, SyncCatalogTables(db.descriptor(), list, false));
        QCOMPARE(snapshot(db), before);
    }
};

QTEST_MAIN(tst_SyncLib)
#include "tst_SyncLib.moc"
