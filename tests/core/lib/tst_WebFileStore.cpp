// The web file store against a scripted tenders site on 127.0.0.1 (https).
#include "core/dms/NukHttp.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "tests/core/dms/DmsTestEnv.h"

#include <QApplication>

using namespace DmsTestEnv;

// Qt Test runs the slots in declaration order on one object, so the fake site, its growing request
// list and the local directory carry over between tests. Each test therefore sets the store mode
// itself, and absence of traffic is proved against a count taken just before the call.
class TestWebFileStore : public QObject
{
    Q_OBJECT

    TestCertificates m_certs;
    std::unique_ptr<FakeDocServer> m_site;
    QString m_dir;

    // Joins by plain concatenation, so m_dir must end in a slash. The returned path can be read at
    // once, because the QFile closes and flushes as it goes out of scope.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(m_dir + name);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certs = setUpTls();
        QVERIFY(!m_certs.caFile.isEmpty());
        m_site = std::make_unique<FakeDocServer>(m_certs.certFile, m_certs.keyFile);
        // The document server and the tenders site are one fake here.
        m_site->script(activePage(), 200, "OK_" + m_site->address().toUtf8() + "_0");
        useServers(m_site->address(), deadAddress());
        NukSettings::setValue(QStringLiteral("WebFileStore"), QStringLiteral("Host"), m_site->address());
        m_dir = outDir() + QStringLiteral("/local/");
        // A b.txt left by an earlier run would make the first fail-if-exists copy below fail.
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
    }

    void storeOffWorksOnPaths()
    {
        SetWebFileStoreMode(false, 1234);
        const QString a = writeFile(QStringLiteral("a.txt"), "a");
        const QString b = m_dir + QStringLiteral("b.txt");
        QVERIFY(StoreCopyFile(a, b, true));
        QVERIFY(!StoreCopyFile(a, b, true)); // exists and fail-if-exists
        QCOMPARE(StoreLocalPath(a), a);
        QCOMPARE(FetchStoreFile(a), a);
        const int before = m_site->requests().size();
        StoreUploadFile(a);
        QCOMPARE(m_site->requests().size(), before);
    }

    void fetchDownloadsIntoLocalCopy()
    {
        SetWebFileStoreMode(true, 1234);
        const QString stored = QStringLiteral("S:\\Docs\\Bill 7.pdf");
        // The drive colon becomes ~, each backslash $ and the space _, so the whole path collapses
        // into one file name with its case kept.
        QCOMPARE(StorePathKey(stored), QStringLiteral("S~$Docs$Bill_7.pdf"));
        // A path of this system's own is one name too, never a way out.
        QCOMPARE(StorePathKey(QStringLiteral("/srv/../etc/x")), QStringLiteral("$srv$..$etc$x"));
        // The 1234 given to SetWebFileStoreMode is a directory of the URL, and the path key is its
        // last segment.
        m_site->script(QStringLiteral("/Site.nuk_tenders/fileUploadPlans/NukCompany/1234/1/S~$Docs$Bill_7.pdf"), 200, "pdf");
        const QString local = FetchStoreFile(stored);
        QCOMPARE(QFileInfo(local).fileName(), QStringLiteral("S~$Docs$Bill_7.pdf"));
        QCOMPARE(QFileInfo(local).absolutePath().section(QLatin1Char('/'), -1), QStringLiteral("FILES"));
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("pdf"));
        // No server credentials go to the site.
        QCOMPARE(m_site->requests().last().authorization, QString());

        // Kept when asked to reuse it.
        const int before = m_site->requests().size();
        // The second argument asks for reuse: the same local path comes back and the request count
        // stays put.
        QCOMPARE(FetchStoreFileEx(stored, true), local);
        QCOMPARE(m_site->requests().size(), before);

        // Nothing is scripted for this key. QFAIL keeps a normal return from passing as success,
        // and only the start of the message is compared.
        try {
            FetchStoreFile(QStringLiteral("S:\\missing.pdf"));
            QFAIL("no error");
        } catch (const NukError &e) {
            QVERIFY2(e.message().startsWith(QLatin1String("File on Kesto server not found S~$missing.pdf (Http Error 404")),
                     qPrintable(e.message()));
        }
    }

    void uploadSendsFieldsAndChecksTheResult()
    {
        SetWebFileStoreMode(true, 1234);
        const QString file = writeFile(QStringLiteral("plan.pdf"), "plan");
        m_site->script(QStringLiteral("/Site.nuk_tenders/Handler.ashx"), 200, "OK");
        StoreUploadFile(file);
        const auto r = m_site->requests().last();
        QCOMPARE(r.method, QStringLiteral("POST"));
        QVERIFY(r.contentType.startsWith(QLatin1String("multipart/form-data")));

        // A failed upload raises and leaves the user's file alone.
        m_site->script(QStringLiteral("/Site.nuk_tenders/Handler.ashx"), 500, "full");
        m_site->script(QStringLiteral("/Site.nuk_tenders/Handler.ashx"), 500, "full");
        // With false as the last argument an existing target is no ground for refusal; the failed
        // upload has to surface as an exception, not as a false result.
        QVERIFY_THROWS_EXCEPTION(NukError, StoreCopyFile(file, QStringLiteral("S:\\x.pdf"), false));
        QVERIFY(QFile::exists(file));
    }
};

int main(int argc, char **argv)
{
    // Must run before QApplication is constructed, a place that QTEST_MAIN does not offer.
    DmsTestEnv::prepareEnvironment("tst_WebFileStore");
    QApplication app(argc, argv);
    TestWebFileStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WebFileStore.moc"
