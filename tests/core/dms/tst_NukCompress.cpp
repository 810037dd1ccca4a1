// Extraction of downloaded archives: work folders, entry names, refused
// entries.
#include "core/dms/DmsLib.h"
#include "core/dms/NukCompress.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestNukCompress : public QObject
{
    Q_OBJECT

    QString m_dir;

    QString makeZip(const QVector<QPair<QByteArray, QByteArray>> &files)
    {
        const QString path = m_dir + QStringLiteral("/a.zip");
        ZipArchive::create(path, files);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = QDir::currentPath() + QStringLiteral("/compress-out");
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir + QStringLiteral("/target"));
    }

    void workFoldersAreNumbered()
    {
        TNukCompress::ResetWorkFolderCounter();
        const QString stem = GetDmsTempDir().isEmpty() ? QString() : QString();
        Q_UNUSED(stem);
        TNukCompress first;
        TNukCompress second;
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
        QCOMPARE(zip.LastEntryName(), QStringLiteral("אב.txt"));
        QVERIFY(QFile::exists(m_dir + QStringLiteral("/target/sub/דוח.txt")));
        QVERIFY(QFile::exists(m_dir + QStringLiteral("/target/אב.txt")));
        QCOMPARE(zip.ExtractionFolder(), m_dir + QStringLiteral("/target/x"));
    }

    void outsideEntriesRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent") << QByteArray("../evil.txt");
        QTest::newRow("nested parent") << QByteArray("a/../../evil.txt");
        QTest::newRow("absolute") << QByteArray("/tmp/evil.txt");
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
