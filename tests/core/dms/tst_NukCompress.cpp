// Extraction of downloaded archives: work folders, entry names, refused
// entries.
#include "core/dms/DmsLib.h"
#include "core/dms/NukCompress.h"
#include "platform/archive/ZipArchive.h"
#include "core/data/ErrorTranslation.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>

// Runs TNukCompress on small archives made on the spot and looks at what reaches the disk. init
// gives every test a fresh folder, makeZip writes a.zip into it, and ExtractAll is handed a path
// inside target/ whose last part, x or t, names no folder: the entries land beside it, in target/
// itself. A refusal is checked from two sides, by the NukError and by the files that must not be
// there.
class TestNukCompress : public QObject
{
    Q_OBJECT

    QString m_dir;

    // Entry names are raw bytes, so a test can give one that is not UTF-8. The path is the same on
    // each call, so a test has one such archive at a time.
    QString makeZip(const QVector<QPair<QByteArray, QByteArray>> &files)
    {
        const QString path = m_dir + QStringLiteral("/a.zip");
        ZipArchive::create(path, files);
        return path;
    }

private Q_SLOTS:
    // Qt Test calls this before each test and each data row. A link left in target/ by one row
    // would make QFile::link fail in the next, and leftover files would upset the checks that
    // nothing was written.
    void init()
    {
        m_dir = QDir::currentPath() + QStringLiteral("/compress-out");
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir + QStringLiteral("/target"));
    }

    void workFoldersAreNumbered()
    {
        // The numbers run on from one object to the next, so without the reset the expected names
        // would depend on the tests run before.
        TNukCompress::ResetWorkFolderCounter();
        const QString stem = GetDmsTempDir().isEmpty() ? QString() : QString();
        Q_UNUSED(stem);
        TNukCompress first;
        TNukCompress second;
        // Each object takes two numbers, one for either folder: the first gets 1 and 2_Base, the
        // second 3 and 4_Base.
        const QString base = GetDmsTempDir() + QStringLiteral("tst_NukCompress");
        QCOMPARE(first.WorkFolder(), base + QStringLiteral("1/"));
        QCOMPARE(first.BaseWorkFolder(), base + QStringLiteral("2_Base/"));
        QCOMPARE(second.WorkFolder(), base + QStringLiteral("3/"));
        QCOMPARE(second.BaseWorkFolder(), base + QStringLiteral("4_Base/"));
    }

    void emptyFoldersGoAtTheEnd()
    {
        QString kept;
        QString gone;
        {
            TNukCompress a;
            TNukCompress b;
            kept = a.GetWorkFolder();
            gone = b.GetWorkFolder();
            // Opening for writing creates left.bin with no bytes in it; a folder holding even an
            // empty file is kept. f is declared after a and b, so it is closed before they are
            // destroyed.
            QFile f(kept + QStringLiteral("left.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFileInfo(kept).isDir());
        QVERIFY(!QFileInfo(gone).exists());
        QDir(kept).removeRecursively();
    }

    void extractEntries()
    {
        TNukCompress zip;
        // A DOS Hebrew name (not UTF-8) and a UTF-8 one in a folder.
        const QString archive = makeZip({{QByteArray("sub/") + QStringLiteral("דוח").toUtf8() + ".txt", "one"},
                                         {QByteArray("\x80\x81.txt"), "two"}});
        zip.ExtractAll(m_dir + QStringLiteral("/target/x"), archive);
        // The last entry's bytes 0x80 and 0x81 are the first two letters of the Hebrew alphabet in
        // the DOS code page, so the name is reported decoded, not as raw bytes.
        QCOMPARE(zip.LastEntryName(), QStringLiteral("אב.txt"));
        QVERIFY(QFile::exists(m_dir + QStringLiteral("/target/sub/דוח.txt")));
        QVERIFY(QFile::exists(m_dir + QStringLiteral("/target/אב.txt")));
        QCOMPARE(zip.ExtractionFolder(), m_dir + QStringLiteral("/target/x"));
    }

    void outsideEntriesRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent") << QByteArray("../evil.txt");
        // From target/, a/ goes one level down, the first .. comes back and the second leaves the
        // folder, so looking only at the start of a name would miss it.
        QTest::newRow("nested parent") << QByteArray("a/../../evil.txt");
        QTest::newRow("absolute") << QByteArray("/tmp/evil.txt");
        // Outside Windows a backslash is an ordinary character in a file name; the entry must be
        // refused there too.
        QTest::newRow("backslashes") << QByteArray("..\\evil.txt");
    }
    void outsideEntriesRefused()
    {
        QFETCH(QByteArray, name);
        TNukCompress zip;
        // A harmless entry first: the refusal comes before anything is written.
        const QString archive = makeZip({{"fine.txt", "ok"}, {name, "bad"}});
        QVERIFY_THROWS_EXCEPTION(NukError, zip.ExtractAll(m_dir + QStringLiteral("/target/x"), archive));
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("/target/fine.txt")));
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("/evil.txt")));
    }

    // A link already in the target folder is never written through, and the
    // archive is refused before anything of it is written.
    void linksInTheTargetRefused_data()
    {
        QTest::addColumn<QString>("link");    // below target/
        QTest::addColumn<QString>("pointsTo"); // below the test folder
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("outsideFile"); // what must stay as it was
        QTest::newRow("file link") << "x" << "outside/x.txt" << QByteArray("x") << "outside/x.txt";
        // The link's destination does not exist, so an existence test that follows links sees
        // nothing at x, yet writing to x would create outside/new.txt.
        QTest::newRow("dangling file link") << "x" << "outside/new.txt" << QByteArray("x") << "outside/new.txt";
        QTest::newRow("folder link") << "sub" << "outside" << QByteArray("sub/y.txt") << "outside/y.txt";
        // Here a folder would be the first thing made through the link, so outside/a is what must
        // not appear.
        QTest::newRow("folder link, deeper") << "sub" << "outside" << QByteArray("sub/a/y.txt") << "outside/a";
    }
    void linksInTheTargetRefused()
    {
        QFETCH(QString, link);
        QFETCH(QString, pointsTo);
        QFETCH(QByteArray, entry);
        QFETCH(QString, outsideFile);
        QDir().mkpath(m_dir + QStringLiteral("/outside"));
        QFile kept(m_dir + QStringLiteral("/outside/x.txt"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("keep");
        kept.close();
        QVERIFY(QFile::link(m_dir + QLatin1Char('/') + pointsTo, m_dir + QStringLiteral("/target/") + link));
        // Only the first row names a file that exists, the one just written with keep. For the
        // others the empty value means that nothing may be there afterwards.
        const QByteArray before = QFileInfo::exists(m_dir + QLatin1Char('/') + outsideFile) ? QByteArray("keep") : QByteArray();

        TNukCompress zip;
        const QString archive = makeZip({{"fine.txt", "ok"}, {entry, "bad"}});
        QVERIFY_THROWS_EXCEPTION(NukError, zip.ExtractAll(m_dir + QStringLiteral("/target/t"), archive));
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("/target/fine.txt")));
        QFile after(m_dir + QLatin1Char('/') + outsideFile);
        if (before.isEmpty()) {
            QVERIFY(!after.exists());
        } else {
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), before);
        }
    }

    // What an archive may unpack to, from the settings; one beyond it is
    // refused before anything is written, in the interface's language.
    void oversizedArchivesRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<QVector<int>>("randomSizes"); // entries of random bytes
        QTest::addColumn<QVector<int>>("zeroSizes");   // entries of zeros
        QTest::addColumn<QString>("message");
        const int mb = 1024 * 1024;
        // The first entry is within the limit and the second is one byte over 1 MB, so the archive
        // is refused as a whole for a later entry.
        QTest::newRow("one file past the file limit")
            << "MaxEntryMB" << 1 << QVector<int>{1000, mb + 1} << QVector<int>{}
            << QStringLiteral("קובץ בארכיון נפרש ליותר מ-1 MB; הארכיון נדחה");
        // 524288 and 524289 bytes are each under 1 MB but together make 1048577, one byte too
        // many.
        QTest::newRow("files together past the total")
            << "MaxTotalMB" << 1 << QVector<int>{mb / 2, mb / 2 + 1} << QVector<int>{}
            << QStringLiteral("הארכיון נפרש ליותר מ-1 MB; הוא נדחה");
        // No setting is changed here. Zeros deflate to roughly a thousandth of their size, far
        // past the factor of 200 in the message.
        QTest::newRow("one file packed too tight") << QString() << 0 << QVector<int>{} << QVector<int>{2 * mb}
                                                   << QStringLiteral("הארכיון נפרש ליותר מפי 200 מגודלו; הוא נדחה");
        QTest::newRow("many small files packed too tight together")
            << QString() << 0 << QVector<int>{} << QVector<int>{mb, mb, mb}
            << QStringLiteral("הארכיון נפרש ליותר מפי 200 מגודלו; הוא נדחה");
    }
    void oversizedArchivesRefused()
    {
        QFETCH(QString, key);
        QFETCH(int, value);
        QFETCH(QVector<int>, randomSizes);
        QFETCH(QVector<int>, zeroSizes);
        QFETCH(QString, message);
        QVector<QPair<QByteArray, QByteArray>> files;
        // The fixed seed gives the same bytes on each run. Random bytes hardly compress, so these
        // rows meet the size limits and not the packing ratio.
        QRandomGenerator random(39);
        for (const int size : randomSizes) {
            QByteArray content(size, Qt::Uninitialized);
            for (char &c : content)
                c = char(random.bounded(256));
            files.append({"r" + QByteArray::number(files.size()), content});
        }
        for (const int size : zeroSizes)
            files.append({"z" + QByteArray::number(files.size()), QByteArray(size, '\0')});
        const QString archive = makeZip(files);
        if (!key.isEmpty())
            NukSettings::setValue(QStringLiteral("Archive"), key, value);
        TNukCompress zip;
        QString text;
        try {
            zip.ExtractAll(m_dir + QStringLiteral("/target/t"), archive);
        } catch (const NukError &e) {
            text = TranslateErrorText(e.message());
        }
        // The limit goes before the first check, because a failed QCOMPARE leaves the function at
        // once and would keep the setting for later tests.
        if (!key.isEmpty())
            NukSettings::remove(QStringLiteral("Archive"), key);
        QCOMPARE(text, message);
        QCOMPARE(QDir(m_dir + QStringLiteral("/target")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // An entry that unpacks to more than its archive states is cut off
    // where it passes that size (it could be anything past the limits), and
    // what was written of it goes.
    void entryLongerThanStatedCutOff()
    {
        const QString archive = makeZip({{"big.txt", QByteArray(200000, 'a')}});
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // The unpacked size in the local header (offset 22) and in the
        // central directory's entry (offset 24 from its signature).
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        // Both copies get the same 1000, so the archive agrees with itself and only unpacking its
        // 200000 bytes shows that the size is wrong.
        for (const qsizetype at : {qsizetype(22), central + 24})
            qToLittleEndian<quint32>(1000, bytes.data() + at);
        // readAll left the position at the end; without the seek the changed bytes would be
        // appended instead of replacing the archive in place.
        f.seek(0);
        f.write(bytes);
        f.close();
        TNukCompress zip;
        QString text;
        try {
            zip.ExtractAll(m_dir + QStringLiteral("/target/t"), archive);
        } catch (const NukError &e) {
            text = e.message();
        }
        QCOMPARE(text, QStringLiteral("big.txt - קובץ בארכיון מכיל יותר מגודלו הרשום; הארכיון פגום"));
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("/target/big.txt")));
    }

    void brokenArchive()
    {
        TNukCompress zip;
        QFile f(m_dir + QStringLiteral("/broken.zip"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a zip");
        f.close();
        QVERIFY_THROWS_EXCEPTION(NukError, zip.ExtractAll(m_dir + QStringLiteral("/target/x"), f.fileName()));
    }
};

QTEST_MAIN(TestNukCompress)
#include "tst_NukCompress.moc"
