// The document-server client against a scripted server on 127.0.0.1.
#include "DmsTestEnv.h"
#include "core/dms/DmsLib.h"
#include "core/lib/MultiLanguage.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/RawHttpServer.h"

#include <QApplication>
#include <QScopeGuard>
#include <memory>

using namespace DmsTestEnv;

namespace {

// Page paths are scripted on the fake server without scheme and address; the client's FScriptsUrl
// is expected to be the same path behind both.
const QString kScripts = QStringLiteral("/scripts/DmsServer16.dll");

// Gives the text of the NukError the call raises, or a marker that no expected message equals, so
// a missing error shows up in the comparison. downloadFailureKeepsOldFile compares with the marker
// itself, so the two texts must stay the same.
QString raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const NukError &e) {
        return e.message();
    }
    return QStringLiteral("<nothing raised>");
}

// The result of open is not looked at: a file that is absent and one that is empty both give an
// empty array.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// Drives TNukHttp against servers that play back scripted answers and record what was asked of
// them. A test sets up its servers, makes a client, which settles on one of them, then calls the
// client and compares both the result and the servers' request lists. The chosen server is state
// shared by the clients of the process, so servers and settings have to be in place before the
// client is made. Where exact bytes or a broken answer matter, a raw server over plain http takes
// the place of the scripted ones.
class TestNukHttp : public QObject
{
    Q_OBJECT

private:
    TestCertificates m_certs;
    std::unique_ptr<FakeDocServer> m_a; // https, the first server
    std::unique_ptr<FakeDocServer> m_b; // https, the second server

    // Both servers fresh; the first one says it is the active one.
    void freshServers(const QByteArray &activeFlag = "0")
    {
        m_a = std::make_unique<FakeDocServer>(m_certs.certFile, m_certs.keyFile);
        m_b = std::make_unique<FakeDocServer>(m_certs.certFile, m_certs.keyFile);
        // The answer's form is OK_, the server's address, and a flag; with 1 as the flag the
        // shared state has RestoreFromCloud set.
        m_a->script(activePage(), 200, "OK_" + m_a->address().toUtf8() + "_" + activeFlag);
        m_b->script(activePage(), 200, "OK_" + m_b->address().toUtf8() + "_0");
        useServers(m_a->address(), m_b->address());
    }

    QString folder() const { return outDir() + QStringLiteral("/files/"); }

private Q_SLOTS:
    void initTestCase()
    {
        m_certs = setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        // The name from the system values and the password from the secret store together form the
        // Basic credentials that basicAuthOnFoldersOnly looks for.
        setSystemValue(QStringLiteral("ServerUserName"), QStringLiteral("nukdms"));
        SecretStore::instance().write(QStringLiteral("DMS/ServerPassword"), QStringLiteral("s3cret"));
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }

    // --- Server choice --------------------------------------------------------

    void serverChoice_data()
    {
        QTest::addColumn<QString>("firstKind"); // "tls", "plain", "dead", "refuses", "none" (not configured)
        QTest::addColumn<QString>("secondKind");
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("expectActive"); // "first", "second", "" (offline)
        QTest::addColumn<bool>("expectUseHttps");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("message"); // offline: what the user is told ("" nothing)

        const QString noInternet = QStringLiteral("אין חיבור לאינטרנט");
        QTest::newRow("https: the first answers") << "tls" << "tls" << true << "first" << true << false << "";
        QTest::newRow("https: the first is down, the second answers")
            << "dead" << "tls" << true << "second" << true << false << "";
        QTest::newRow("https: the first refuses, the second answers")
            << "refuses" << "tls" << true << "second" << true << false << "";
        // The first server would answer over http, but https is configured, so the client must end
        // up offline instead of trying it.
        QTest::newRow("https never falls back to plain http")
            << "plain" << "dead" << true << "" << true << false << noInternet;
        QTest::newRow("all servers failing") << "dead" << "dead" << true << "" << true << false << noInternet;
        QTest::newRow("all servers failing, English")
            << "dead" << "dead" << true << "" << true << true << "No internet connection";
        // With no address at all the client is offline too, but the user is told nothing.
        QTest::newRow("no server configured") << "none" << "none" << true << "" << true << false << "";
        QTest::newRow("http allowed by the administrator")
            << "plain" << "plain" << false << "first" << false << false << "";
        QTest::newRow("http: the first is down") << "dead" << "plain" << false << "second" << false << false << "";
    }

    void serverChoice()
    {
        QFETCH(QString, firstKind);
        QFETCH(QString, secondKind);
        QFETCH(bool, https);
        QFETCH(QString, expectActive);
        QFETCH(bool, expectUseHttps);
        QFETCH(bool, english);
        QFETCH(QString, message);
        // HebrewInterface is global. The guard below puts it back even when a failed check leaves
        // the function early, so later tests see Hebrew.
        HebrewInterface = !english;
        const auto hebrewAgain = qScopeGuard([] { HebrewInterface = true; });

        // Builds the server for a kind, or a null pointer for the kinds dead and none. Both tls
        // and refuses speak https with status 200; only the text tells them apart, OK_ against
        // ERR_. An accepting server names itself with the flag 1, which the RestoreFromCloud check
        // further down relies on.
        auto make = [this](const QString &kind) -> std::unique_ptr<FakeDocServer> {
            if (kind == QLatin1String("dead") || kind == QLatin1String("none"))
                return nullptr;
            auto s = kind == QLatin1String("plain") ? std::make_unique<FakeDocServer>()
                                                     : std::make_unique<FakeDocServer>(m_certs.certFile, m_certs.keyFile);
            s->script(activePage(), 200,
                      kind == QLatin1String("refuses") ? QByteArray("ERR_not here") : "OK_" + s->address().toUtf8() + "_1");
            return s;
        };
        auto first = make(firstKind);
        auto second = make(secondKind);
        // A null server can mean two things: dead gets an address that does not answer, none gets
        // an empty address, which counts as not configured.
        const auto address = [](const QString &kind, const FakeDocServer *server) {
            return server ? server->address() : kind == QLatin1String("none") ? QString() : deadAddress();
        };
        const QString firstAddress = address(firstKind, first.get());
        const QString secondAddress = address(secondKind, second.get());
        useServers(firstAddress, secondAddress, https);

        // The catcher has to exist before the client, because the message appears while the server
        // is being chosen.
        MessageCatcher catcher;
        TNukHttp client;
        const DmsServerState &s = DmsServer();
        QVERIFY(s.ServerChosen);
        if (expectActive.isEmpty()) {
            QVERIFY(IsOffline());
            QCOMPARE(catcher.texts, message.isEmpty() ? QStringList() : QStringList{message});
            QVERIFY(client.FScriptsUrl.isEmpty());
            // Offline for good: a later client sends nothing and fails.
            TNukHttp later;
            QCOMPARE(raised([&] { later.GetText(QStringLiteral("https://") + firstAddress + QStringLiteral("/x")); }),
                     QStringLiteral("Timeout 30000"));
            QCOMPARE(catcher.texts.size(), message.isEmpty() ? 0 : 1);
            if (first)
                QVERIFY2(first->requests().isEmpty(), "a plain-http request was sent while https is configured");
            return;
        }
        QVERIFY(!IsOffline());
        QCOMPARE(s.ActiveServer, expectActive == QLatin1String("first") ? firstAddress : secondAddress);
        QCOMPARE(s.UseHttps, expectUseHttps);
        QVERIFY(s.RestoreFromCloud);
        QCOMPARE(client.FScriptsUrl, (expectUseHttps ? QStringLiteral("https://") : QStringLiteral("http://"))
                                         + s.ActiveServer + kScripts);
        QCOMPARE(client.FUploadUrl.section(QLatin1Char('/'), -1), QStringLiteral("Upload"));
        QVERIFY(catcher.texts.isEmpty());
        // The choice runs once per process.
        auto asked = [&] { return (first ? first->requests().size() : 0) + (second ? second->requests().size() : 0); };
        const auto before = asked();
        TNukHttp again;
        QCOMPARE(asked(), before);
    }

    void forcedServer()
    {
        freshServers();
        // The setting and the reset come before the client, so that it chooses anew and finds the
        // forced address.
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("ForceServer"), m_b->address());
        ResetDmsServerState();
        TNukHttp client;
        // Removed before the first check, so a failure cannot leave it set for later tests. The
        // client goes on reporting the forced server without it.
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("ForceServer"));
        QVERIFY(client.UseForcedServer());
        QVERIFY(m_a->requests().isEmpty());
        QVERIFY(m_b->requests().isEmpty());
        QCOMPARE(client.FScriptsUrl, QStringLiteral("https://") + m_b->address() + kScripts);
        m_b->script(kScripts + QStringLiteral("/CheckConnection.Html"), 200, "OK");
        QCOMPARE(client.CheckConnection(), QStringLiteral("OK"));
    }

    // --- Answers and errors -------------------------------------------------------

    void replacedServer_data()
    {
        QTest::addColumn<bool>("secondAlsoReplaced");
        QTest::newRow("replaced once: switch and repeat") << false;
        QTest::newRow("replaced twice: raised after one switch") << true;
    }

    void replacedServer()
    {
        QFETCH(bool, secondAlsoReplaced);
        freshServers();
        // Asked again after the choice, the first server names the second.
        m_a->script(activePage(), 200, "OK_" + m_b->address().toUtf8() + "_0");
        // Answers for one path are given in turn and the last one repeats. Making the client uses
        // up the first answer, in which the server names itself, so the one naming the second
        // server is left for the question after the notice.
        TNukHttp client;
        const QString page = kScripts + QStringLiteral("/Page.Html");
        // The notice comes with status 200, so it is known by its text alone, and a line after it
        // does no harm.
        m_a->script(page, 200, "NUK active server has been replaced.\r\nbye");
        m_b->script(page, 200, secondAlsoReplaced ? QByteArray("NUK active server has been replaced.") : "line1\r\nline2");
        // The URL passed in below still names the first server. To reach the page on the second,
        // the client has to put the new address into it before repeating.
        if (secondAlsoReplaced) {
            QCOMPARE(raised([&] { client.GetText(client.FScriptsUrl + QStringLiteral("/Page.Html")); }),
                     QStringLiteral("NUK active server has been replaced."));
            QCOMPARE(m_b->paths().count(page), 1);
            return;
        }
        // Lines of a text answer come back joined without breaks.
        QCOMPARE(client.GetText(client.FScriptsUrl + QStringLiteral("/Page.Html")), QStringLiteral("line1line2"));
        QCOMPARE(DmsServer().ActiveServer, m_b->address());
        QCOMPARE(client.FScriptsUrl, QStringLiteral("https://") + m_b->address() + kScripts);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        // %1 stands for the requested URL, and the answer's body follows on a line of its own. The
        // 4xx rows share one wording.
        QTest::newRow("404") << 404 << "Http Error 404 client error; 404 not found %1\r\nmissing\r\n";
        QTest::newRow("401") << 401 << "Http Error 401 client error; 404 not found %1\r\nmissing\r\n";
        QTest::newRow("500") << 500 << "Http Error 500 An existing connection was forcibly closed\r\nmissing\r\n";
    }

    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, expected);
        freshServers();
        TNukHttp client;
        m_a->script(kScripts + QStringLiteral("/Err.Html"), status, "missing");
        const QString url = client.FScriptsUrl + QStringLiteral("/Err.Html");
        // For 500 the text has no %1; arg() then leaves it unchanged and only prints a warning.
        QCOMPARE(raised([&] { client.GetText(url); }), expected.arg(url));
        // A failing GET is tried once more.
        QCOMPARE(m_a->paths().count(kScripts + QStringLiteral("/Err.Html")), 2);
    }

    void redirects()
    {
        freshServers();
        TNukHttp client;
        const QString base = client.FScriptsUrl;
        m_a->scriptRedirect(kScripts + QStringLiteral("/Old.Html"), 301, kScripts + QStringLiteral("/New.Html"));
        m_a->script(kScripts + QStringLiteral("/New.Html"), 200, "moved");
        QCOMPARE(client.GetText(base + QStringLiteral("/Old.Html")), QStringLiteral("moved"));

        // A form post never follows one.
        QCOMPARE(raised([&] { client.PostForm(base + QStringLiteral("/Old.Html"), false); }),
                 QStringLiteral("Http Error 301 redirection. Not Allowed"));

        // A loop ends after five.
        m_a->clearRequests();
        m_a->scriptRedirect(kScripts + QStringLiteral("/Loop.Html"), 302, kScripts + QStringLiteral("/Loop.Html"));
        QCOMPARE(raised([&] { client.GetText(base + QStringLiteral("/Loop.Html")); }),
                 QStringLiteral("Http Error 302 redirection. Not Allowed"));
        // Each attempt sends the first request and follows five redirects, which makes 6; the
        // failing GET is tried once more, so 12. clearRequests above keeps earlier requests out of
        // the count.
        QCOMPARE(m_a->requests().size(), 12); // 6 on the first attempt, 6 on the retry

        // Never from https down to http.
        FakeDocServer plain;
        plain.script(QStringLiteral("/Upload/x"), 200, "clear");
        m_a->scriptRedirect(QStringLiteral("/Upload/down"), 302, QStringLiteral("http://") + plain.address() + QStringLiteral("/Upload/x"));
        QCOMPARE(raised([&] { client.GetTextEx(client.FUploadUrl + QStringLiteral("/down"), true); }),
                 QStringLiteral("Http Error 302 redirection. Not Allowed"));
        // An empty list means the redirect was turned down before anything was sent, not after the
        // plain server had answered.
        QVERIFY(plain.requests().isEmpty());

        // The credentials stay with their host.
        m_a->clearRequests();
        m_a->scriptRedirect(QStringLiteral("/Upload/away"), 302,
                            QStringLiteral("https://") + m_b->address() + QStringLiteral("/Upload/there"));
        m_b->script(QStringLiteral("/Upload/there"), 200, "arrived");
        QCOMPARE(client.GetTextEx(client.FUploadUrl + QStringLiteral("/away"), true), QStringLiteral("arrived"));
        QVERIFY(m_a->requests().first().authorization.startsWith(QLatin1String("Basic ")));
        // The redirect itself is followed, as arrived shows; only the credentials are dropped.
        // Both servers are on this machine, so it is the full address that makes them different
        // hosts.
        QCOMPARE(m_b->requests().last().authorization, QString());
    }

    void basicAuthOnFoldersOnly()
    {
        freshServers();
        TNukHttp client;
        m_a->script(QStringLiteral("/Upload/doc.txt"), 200, "folder");
        m_a->script(kScripts + QStringLiteral("/Page.Html"), 200, "script");
        // Folder first, script page second: the checks below find the two requests by their place
        // at the end of the list, since the list begins with the question about the active server.
        client.GetTextEx(client.FUploadUrl + QStringLiteral("/doc.txt"), true);
        client.GetText(client.FScriptsUrl + QStringLiteral("/Page.Html"));
        const auto requests = m_a->requests();
        QCOMPARE(requests.at(requests.size() - 2).authorization,
                 QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("nukdms:s3cret").toBase64()));
        QCOMPARE(requests.last().authorization, QString());
        QCOMPARE(client.userName, QStringLiteral("nukdms")); // restored after the script page

        // Over plain http no credentials are sent at all.
        FakeDocServer plain;
        plain.script(QStringLiteral("/Upload/doc.txt"), 200, "folder");
        plain.script(activePage(), 200, "OK_" + plain.address().toUtf8() + "_0");
        // false allows http. The same kind of folder URL got the credentials above, so their
        // absence here comes from the scheme.
        useServers(plain.address(), deadAddress(), false);
        TNukHttp overHttp;
        overHttp.GetTextEx(overHttp.FUploadUrl + QStringLiteral("/doc.txt"), true);
        QCOMPARE(plain.requests().last().authorization, QString());
    }

    void tlsCertificates()
    {
        freshServers();
        TNukHttp client;
        FakeDocServer impostor(m_certs.badCertFile, m_certs.badKeyFile);
        impostor.script(QStringLiteral("/x"), 200, "trusted?");
        // A certificate that fails the check is reported in the same way as a server that does not
        // answer, as a time-out.
        QVERIFY(raised([&] { client.GetTextEx(QStringLiteral("https://") + impostor.address() + QStringLiteral("/x"), true); })
                    .startsWith(QLatin1String("Timeout ")));
        // The connection ends during the handshake, so neither the path nor the credentials reach
        // the impostor.
        QVERIFY(impostor.requests().isEmpty());
        m_a->script(QStringLiteral("/x"), 200, "trusted");
        QCOMPARE(client.GetTextEx(QStringLiteral("https://") + m_a->address() + QStringLiteral("/x"), true),
                 QStringLiteral("trusted"));
    }

    // --- Bodies ---------------------------------------------------------------------

    void formBody()
    {
        freshServers();
        TNukHttp client;
        m_a->script(kScripts + QStringLiteral("/Post.Html"), 200, "OK");
        // The fields hold the characters that would break a form body if sent as they are: & and =
        // would split the value into further fields, and + would be read as a space.
        client.AddFormField(QStringLiteral("a"), QStringLiteral("x&y=z"));
        client.AddFormField(QStringLiteral("b"), QStringLiteral("1+1"));
        client.AddFormField(QStringLiteral("c"), QStringLiteral("שלום"));
        client.AddFormField(QStringLiteral("d"), QStringLiteral("a_b c/d"));
        QCOMPARE(client.PostForm(client.FScriptsUrl + QStringLiteral("/Post.Html"), false), QStringLiteral("OK"));
        const auto r = m_a->requests().last();
        QCOMPARE(r.method, QStringLiteral("POST"));
        QCOMPARE(r.contentType, QStringLiteral("application/x-www-form-urlencoded"));
        // x&y=z becomes x%26y%3Dz. A space is sent as %20 and not as +, the underscore is escaped
        // too, and the Hebrew word goes out as the escaped bytes of its UTF-8 form, two for each
        // letter.
        QCOMPARE(r.body, QByteArray("a=x%26y%3Dz&b=1%2B1&c=%D7%A9%D7%9C%D7%95%D7%9D&d=a%5Fb%20c%2Fd"));
        // The post leaves the time-out at the number that serverChoice expects in the error text
        // Timeout 30000.
        QCOMPARE(client.timeout, 30000);
    }

    void multipartBody()
    {
        freshServers();
        TNukHttp client;
        RawCaptureServer raw;
        const QString path = folder() + QStringLiteral("תכנית 1.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given because the content holds a zero byte; without it the write would
        // stop after %PDF.
        f.write("%PDF\x00\x01", 6);
        f.close();
        // In a multipart body values travel as they are, so &, =, + and _ must arrive unescaped,
        // unlike in formBody.
        client.AddFormField(QStringLiteral("path"), QStringLiteral("a&b=c+d_e"));
        client.AddFormField(QStringLiteral("name"), QStringLiteral("חוזה"));
        QVERIFY(client.UploadFileMultipart(QStringLiteral("http://") + raw.address() + QStringLiteral("/UploadHttp/put"), path));
        const auto sent = raw.requests().last();
        // This is the boundary as the header states it. In the body each part starts with two more
        // dashes in front of it, and the closing one has two dashes behind it as well.
        const QByteArray b = "----------------------------SynapseBoundary";
        QVERIFY(sent.first.contains(QByteArray("\r\nContent-Type: multipart/form-data; boundary=" + b + "\r\n")));
        const QByteArray expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"path\"\r\n\r\na&b=c+d_e\r\n"
                                  + "--" + b + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n"
                                  + QStringLiteral("חוזה").toUtf8() + "\r\n"
                                  + "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                                  + QStringLiteral("תכנית 1.pdf").toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n"
                                  + QByteArray("%PDF\x00\x01", 6) + "\r\n--" + b + "--\r\n";
        QCOMPARE(sent.second, expected);
        // A refused upload raises; it is never a success.
        m_a->script(QStringLiteral("/UploadHttp/refuse"), 500, "disk full");
        QVERIFY(raised([&] { client.UploadFileMultipart(client.FUploadHttpUrl + QStringLiteral("/refuse"), path); })
                    .startsWith(QLatin1String("Http Error 500")));
    }

    // --- Downloads ---------------------------------------------------------------------

    void downloadRestoresMissingFile()
    {
        freshServers();
        TNukHttp client;
        // The 404 and the 200 are given in turn, so the first download fails and the one after the
        // restore succeeds.
        m_a->script(QStringLiteral("/Upload/f.bin"), 404, "gone");
        m_a->script(QStringLiteral("/Upload/f.bin"), 200, "restored content");
        m_a->script(kScripts + QStringLiteral("/RestoreFileFromGoogle.Html"), 200, "OK");
        const QString url = client.FUploadUrl + QStringLiteral("/f.bin");
        const QString target = folder() + QStringLiteral("f.bin");
        QCOMPARE(client.DownloadServerFileEx(url, target, false), target);
        QCOMPARE(fileBytes(target), QByteArray("restored content"));
        // mid(1) leaves out the question about the active server. What remains is the order that
        // matters: download, restore request, download again.
        QCOMPARE(m_a->paths().mid(1), (QStringList{QStringLiteral("/Upload/f.bin"),
                                                   kScripts + QStringLiteral("/RestoreFileFromGoogle.Html"),
                                                   QStringLiteral("/Upload/f.bin")}));
        // Index 2 is the restore request. Its form carries the full URL of the file, with each
        // colon sent as %3A and each slash as %2F.
        QCOMPARE(m_a->requests().at(2).body, "Url=" + QByteArray(url.toUtf8()).replace(":", "%3A").replace("/", "%2F"));
        // A web address as the target downloads nothing.
        QCOMPARE(client.DownloadServerFileEx(url, QStringLiteral("https://x/y.pdf"), true), QString());
    }

    void downloadWithRestoreFromCloudFirst()
    {
        // The flag 1 makes RestoreFromCloud true, and the client then asks for the restore before
        // its first download instead of waiting for a 404.
        freshServers("1");
        TNukHttp client;
        QVERIFY(DmsServer().RestoreFromCloud);
        m_a->script(QStringLiteral("/Upload/c.bin"), 200, "cloud");
        m_a->script(kScripts + QStringLiteral("/RestoreFileFromGoogle.Html"), 200, "OK");
        client.DownloadServerFileEx(client.FUploadUrl + QStringLiteral("/c.bin"), folder() + QStringLiteral("c.bin"), false);
        QCOMPARE(m_a->paths().mid(1), (QStringList{kScripts + QStringLiteral("/RestoreFileFromGoogle.Html"),
                                                   QStringLiteral("/Upload/c.bin")}));
    }

    void downloadRetryRewindsFile()
    {
        freshServers();
        TNukHttp client;
        FakeDocServer::Answer cut;
        cut.body = "PARTIAL-PARTIAL-PARTIAL";
        // The connection breaks after 8 of the 23 bytes, so PARTIAL- has already arrived when the
        // retry begins.
        cut.cutAfter = 8;
        m_a->script(QStringLiteral("/Upload/p.bin"), cut);
        // WHOLE is shorter than what arrived before: carrying on in the same file would give
        // PARTIAL-WHOLE, and writing from the start without cutting off the rest would give
        // WHOLEAL-.
        m_a->script(QStringLiteral("/Upload/p.bin"), 200, "WHOLE");
        const QString target = folder() + QStringLiteral("p.bin");
        client.DownloadServerFileEx(client.FUploadUrl + QStringLiteral("/p.bin"), target, false);
        QCOMPARE(fileBytes(target), QByteArray("WHOLE"));
        QCOMPARE(m_a->paths().count(QStringLiteral("/Upload/p.bin")), 2);

        // A server error twice raises; nothing is taken for the file.
        m_a->script(QStringLiteral("/Upload/e.bin"), 500, "boom");
        QVERIFY(raised([&] { client.DownloadServerFileEx(client.FUploadUrl + QStringLiteral("/e.bin"),
                                                         folder() + QStringLiteral("e.bin"), false); })
                    .startsWith(QLatin1String("Http Error 500")));
        QCOMPARE(fileBytes(folder() + QStringLiteral("e.bin")), QByteArray());
    }

    // A download replaces its target only with a whole 2xx answer; after a
    // failed retry the file that was there stays as it was, and nothing of
    // the attempt is left beside it.
    void downloadFailureKeepsOldFile_data()
    {
        QTest::addColumn<bool>("serverFile"); // DownloadServerFileEx, else DownloadToFile
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("pauseMs"); // between the body's bytes
        QTest::addColumn<QByteArray>("expected"); // the target afterwards
        // The cut-off rows promise more than they send: 100 bytes stated against 7 sent, or a
        // chunk of 9 against 4. The row cut inside the headers has the status 200 already, so the
        // status alone does not make an answer whole.
        const struct
        {
            const char *name;
            QByteArray head;
            QByteArray body;
            int pauseMs;
            QByteArray expected;
        } cases[] = {
            {"whole answer", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "NEW", 0, "NEW"},
            {"body cut off", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "PARTIAL", 0, "OLD"},
            {"chunk cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "9\r\nPART", 0, "OLD"},
            {"cut inside the headers", "HTTP/1.1 200 OK\r\nContent-Le", "", 0, "OLD"},
            {"server error", "HTTP/1.1 500 Error\r\nContent-Length: 4\r\n\r\n", "boom", 0, "OLD"},
            {"redirect", "HTTP/1.1 302 Found\r\nLocation: /other\r\nContent-Length: 0\r\n\r\n", "", 0, "OLD"},
            // Bytes keep coming, so the stall time-out never ends it: 20 s
            // in all, against a limit of half a second.
            {"trickle past the time limit", "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n", QByteArray(400, 'x'), 50,
             "OLD"},
        };
        for (const auto &c : cases)
            for (const bool serverFile : {true, false})
                QTest::newRow(qPrintable(QString::fromLatin1(c.name)
                                         + (serverFile ? QStringLiteral(", server file") : QStringLiteral(", to file"))))
                    << serverFile << c.head << c.body << c.pauseMs << c.expected;
    }
    void downloadFailureKeepsOldFile()
    {
        QFETCH(bool, serverFile);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, pauseMs);
        QFETCH(QByteArray, expected);
        freshServers();
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("TransferTimeLimit"), 0.5);
        TNukHttp client;
        RawHttpServer raw(RawHttpServer::trickle(head, body, pauseMs));
        const QString into = folder() + QStringLiteral("keep/");
        QDir(into).removeRecursively();
        QDir().mkpath(into);
        const QString target = into + QStringLiteral("f.bin");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("OLD");
        old.close();
        const QString url = QStringLiteral("http://") + raw.address() + QStringLiteral("/Upload/f.bin");
        const QString error = raised([&] {
            if (serverFile)
                client.DownloadServerFileEx(url, target, false);
            else
                client.DownloadToFile(url, target);
        });
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("TransferTimeLimit"));
        QCOMPARE(error == QLatin1String("<nothing raised>"), expected != "OLD");
        QCOMPARE(fileBytes(target), expected);
        // Hidden files are listed too, so a partial file with a leading dot would also be found.
        QCOMPARE(QDir(into).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.bin")});
        // A failed download is tried once more, a whole one is not. This holds for the trickle as
        // well: each attempt has a time limit of its own, unlike in textAnswers. The redirect row
        // counts 2 too, so the new place was not followed.
        QCOMPARE(raw.connections(), expected == "OLD" ? 2 : 1);
    }

    // Text answers: one cut off is an error, never an empty page; one past
    // the size limit or the time limit fails before it fills memory or
    // holds the program.
    void textAnswers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QString>("expected"); // the text, or "!" and a part of the error
        QTest::newRow("whole") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n") << QByteArray("hello") << 0
                               << "hello";
        // Without a complete status line there is no answer at all, so this is reported like a
        // server that stayed silent.
        QTest::newRow("cut inside the status line") << QByteArray("HTTP/1.1 200") << QByteArray() << 0 << "!Timeout";
        // Here the status line is complete but the blank line that ends the headers is missing,
        // which has an error text of its own.
        QTest::newRow("cut inside the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n")
                                                << QByteArray() << 0 << "!תשובת השרת נקטעה בתוך הכותרות שלה";
        QTest::newRow("cut inside the body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n")
                                             << QByteArray("hel") << 0 << "!Timeout";
        QTest::newRow("within the size limit") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n")
                                               << QByteArray(900, 'a') << 0 << QString(900, QLatin1Char('a'));
        QTest::newRow("past the size limit") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n")
                                             << QByteArray(5000, 'a') << 0 << "!larger than 1000 bytes";
        // No length is stated, so the size can be noticed only while the body is being read.
        QTest::newRow("past the size limit, no length") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
                                                        << QByteArray(5000, 'a') << 0 << "!larger than 1000 bytes";
        // The body is 2 bytes; it is the 2000-byte header that passes the limit, so headers count
        // as well.
        QTest::newRow("headers past the size limit")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(2000, 'p') + "\r\nContent-Length: 2\r\n\r\n")
            << QByteArray("ok") << 0 << "!larger than 1000 bytes";
        QTest::newRow("trickle past the time limit") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n")
                                                     << QByteArray(400, 'x') << 50 << "!Timeout";
    }
    void textAnswers()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, pauseMs);
        QFETCH(QString, expected);
        freshServers();
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("RequestTimeLimit"), 0.5);
        // This 1000 is the number in the expected text larger than 1000 bytes; the row with 900
        // stays under it together with its short headers.
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("AnswerSizeLimit"), 1000);
        TNukHttp client;
        RawHttpServer raw(RawHttpServer::trickle(head, body, pauseMs));
        QString got;
        const QString error = raised([&] {
            got = client.GetTextEx(QStringLiteral("http://") + raw.address() + QStringLiteral("/scripts/x.Html"), true);
        });
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("RequestTimeLimit"));
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("AnswerSizeLimit"));
        if (expected.startsWith(QLatin1Char('!')))
            QVERIFY2(error.contains(expected.mid(1)), qPrintable(error));
        else
            QCOMPARE(got, expected);
        // A trickle used the whole request's bound in its first attempt:
        // the retry has no time left and sends nothing.
        if (pauseMs > 0)
            QCOMPARE(raw.connections(), 1);
    }

    void downloadAndExtract_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectName"); // '' = refused
        QTest::newRow("one entry, another name") << QByteArray("B.xlsx") << "A.xlsx" << "A.xlsx";
        // Names that are equal except for case count as the same, so the file keeps the archive's
        // spelling and the returned path has it too.
        QTest::newRow("a name differing only by case") << QByteArray("A.xlsx") << "a.XLSX" << "A.xlsx";
        QTest::newRow("a ../x entry is refused") << QByteArray("../x.xlsx") << "C.xlsx" << "";
    }

    void downloadAndExtract()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, target);
        QFETCH(QString, expectName);
        freshServers();
        TNukHttp client;
        const QString zipPath = folder() + QStringLiteral("server.zip");
        ZipArchive::create(zipPath, {{entry, QByteArray("sheet")}});
        m_a->script(QStringLiteral("/Upload/arch"), 200, fileBytes(zipPath));
        const QString into = folder() + QStringLiteral("x/");
        QDir(into).removeRecursively();
        QDir().mkpath(into);
        const QString url = client.FUploadUrl + QStringLiteral("/arch");
        if (expectName.isEmpty()) {
            QVERIFY(raised([&] { client.DownloadServerFileEx(url, into + target, true); }).startsWith(QLatin1String("../x.xlsx - ")));
            QVERIFY(!QFile::exists(folder() + QStringLiteral("x.xlsx")));
            return;
        }
        // true asks for the answer to be unpacked; the result is the path of the unpacked file,
        // not of the archive.
        QCOMPARE(client.DownloadServerFileEx(url, into + target, true), into + expectName);
        QCOMPARE(fileBytes(into + expectName), QByteArray("sheet"));
        QCOMPARE(QDir(into).entryList(QDir::Files), QStringList{expectName});
        // The archive did not stay in the work folder.
        QCOMPARE(QDir(client.Compress().GetWorkFolder()).entryList(QDir::Files), QStringList());
    }

    // --- The connection bootstrap's server half -------------------------------------------

    void connectionString()
    {
        freshServers();
        const QString web = QStringLiteral("/scripts/WebSorvek20.dll");
        m_a->script(web + QStringLiteral("/GetDateTime.html"), 200, "x CONVERT(DATETIME,'2026-12-13 10:00:00',20)");
        m_a->script(web + QStringLiteral("/GetConnectionPost.Html"), 200,
                    "OK_" + ScrambleDigitString(QStringLiteral("Server=db;Database=nuk_1")).toLatin1());
        QCOMPARE(ServerDate(), QDate(2026, 12, 13));
        // The probe does the request and compares the result. The checks after it read that
        // request from the server's list, so it must come before them.
        TDmsConnectionTextSourceProbe();
        const auto r = m_a->requests().last();
        QCOMPARE(r.path, web + QStringLiteral("/GetConnectionPost.Html"));
        const QList<QByteArray> fields = r.body.split('&');
        QCOMPARE(fields.size(), 3);
        // mid(6) skips the field's name with its = sign, six characters; the value is scrambled on
        // the way and must unscramble to the code passed in by the probe.
        QCOMPARE(DescrambleDigitString(QString::fromLatin1(fields.at(0).mid(6))), QStringLiteral("7788-ab"));
        QCOMPARE(fields.at(1), QByteArray("port2="));
        const QString appKey = DescrambleDigitString(QString::fromLatin1(fields.at(2).mid(7)));
        // The second tab-separated part of the key is the day number of the date given by the
        // server, so the request depends on GetDateTime having been answered.
        QCOMPARE(appKey.section(QLatin1Char('\t'), 1, 1), QString::number(DayNumber(QDate(2026, 12, 13))));

        // Answers for a path queue up, so the old ones are cleared. That drops the date as well,
        // which is why it is scripted again.
        m_a->clearScript();
        m_a->script(web + QStringLiteral("/GetDateTime.html"), 200, "x CONVERT(DATETIME,'2026-12-13 10:00:00',20)");
        m_a->script(web + QStringLiteral("/GetConnectionPost.Html"), 200, "ERR_unknown code");
        // The refusal comes with status 200 and is raised word for word, with its ERR_ in front.
        QCOMPARE(raised([] { RequestConnectionString(QStringLiteral("1"), QString()); }), QStringLiteral("ERR_unknown code"));
    }

private:
    // An ordinary method, not a slot, so Qt Test does not run it as a test; connectionString calls
    // it once its answers are scripted.
    void TDmsConnectionTextSourceProbe();
};

#include "core/dms/DmsConnectionTextSource.h"

// A failed QCOMPARE in here returns only from this method; connectionString goes on, but the test
// is still counted as failed.
void TestNukHttp::TDmsConnectionTextSourceProbe()
{
    TDmsConnectionTextSource source;
    QCOMPARE(source.RequestConnectionString(QStringLiteral("7788-ab"), QString()), QStringLiteral("Server=db;Database=nuk_1"));
}

// QTEST_MAIN leaves no place for code ahead of the application object, so main is written out to
// run prepareEnvironment first. The value of qExec becomes the exit code, zero when nothing
// failed.
int main(int argc, char **argv)
{
    DmsTestEnv::prepareEnvironment("tst_NukHttp");
    QApplication app(argc, argv);
    TestNukHttp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_NukHttp.moc"
