/*
 * Runs loopback HTTP endpoints for tests and makes the certificates the TLS variant needs. The
 * scripted server sends GET and POST to one handler, which records the request and picks the
 * path's next answer under a mutex, then builds the response outside the lock. Tests fill the
 * script and read the record through the same mutex from their own thread. The raw server further
 * down works on plain sockets and splits each request only into header bytes and body bytes. Both
 * destructors end their thread before the members it uses go away.
 */
#include "FakeDocServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <httplib.h>

namespace {

// Arguments go to the program as a list with no shell in between, so a folder name with blanks
// needs no quoting. A program that cannot start, runs past 60 seconds, crashes or exits with a
// non-zero code gives false.
bool openssl(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The order matters: the authority's key and certificate must exist before they can sign the
// server's request. The chain stops at the first failing step, and then all five paths come back
// empty even if some files were already written.
TestCertificates TestCertificates::make(const QString &folder)
{
    QDir().mkpath(folder);
    const QString d = folder + QLatin1Char('/');
    // -nodes leaves the private keys unencrypted, so nothing stops to ask for a passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Closed before openssl starts, so the text is on disk when the signing step reads it. The
    // subjectAltName entry is what a client compares when it connects to an IP address.
    QFile ext(d + QStringLiteral("ext.cnf"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    TestCertificates c;
    const bool ok =
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                + QStringList{QStringLiteral("-keyout"), d + QStringLiteral("ca.key"), QStringLiteral("-out"),
                              d + QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                              QStringLiteral("-subj"), QStringLiteral("/CN=Nuk Test Authority")})
        && openssl(QStringList{QStringLiteral("req")} + ec
                   + QStringList{QStringLiteral("-keyout"), d + QStringLiteral("server.key"), QStringLiteral("-out"),
                                 d + QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
        && openssl(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                               d + QStringLiteral("server.csr"), QStringLiteral("-CA"), d + QStringLiteral("ca.pem"),
                               QStringLiteral("-CAkey"), d + QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                               QStringLiteral("-out"), d + QStringLiteral("server.pem"), QStringLiteral("-days"),
                               QStringLiteral("2"), QStringLiteral("-extfile"), d + QStringLiteral("ext.cnf")})
        && openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                   + QStringList{QStringLiteral("-keyout"), d + QStringLiteral("bad.key"), QStringLiteral("-out"),
                                 d + QStringLiteral("bad.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!ok)
        return c;
    c.caFile = d + QStringLiteral("ca.pem");
    c.certFile = d + QStringLiteral("server.pem");
    c.keyFile = d + QStringLiteral("server.key");
    // The bad certificate names the same IP as the good one, so a client that refuses it does so
    // over trust and not over a name mismatch.
    c.badCertFile = d + QStringLiteral("bad.pem");
    c.badKeyFile = d + QStringLiteral("bad.key");
    return c;
}

FakeDocServer::FakeDocServer() : m_server(std::make_unique<httplib::Server>())
{
    start();
}

FakeDocServer::FakeDocServer(const QString &certFile, const QString &keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(QFile::encodeName(certFile).constData(),
                                                    QFile::encodeName(keyFile).constData())),
      m_tls(true)
{
    start();
}

// stop() has to come first, since listen_after_bind returns only then and the join would otherwise
// wait forever. The join in turn must precede the destruction of m_server, the script and the
// record.
FakeDocServer::~FakeDocServer()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FakeDocServer::start()
{
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // The port is chosen before the thread starts, so address() is valid as soon as the
    // constructor returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Bound already, so requests wait in the backlog; this only keeps
    // start-up and stop from racing.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString FakeDocServer::address() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

// The counter in m_next runs on past the list while the last answer repeats. With two answers and
// three requests it stands at 3; it is set back to 2, and the answer appended at index 2 is what
// the next request gets. Without that step the counter would skip later additions.
void FakeDocServer::script(const QString &path, const Answer &answer)
{
    QMutexLocker lock(&m_mutex);
    QList<Answer> &list = m_script[path];
    // An answer added after the last one was given is the next one given.
    if (m_next.value(path) > list.size())
        m_next[path] = list.size();
    list.append(answer);
}

// Must not take m_mutex itself: the overload it calls locks it, and the mutex is not recursive.
void FakeDocServer::script(const QString &path, int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    script(path, a);
}

void FakeDocServer::scriptRedirect(const QString &path, int status, const QString &location)
{
    Answer a;
    a.status = status;
    a.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
    script(path, a);
}

// Both maps go together; a counter left behind would make a newly scripted path start past its
// first answer. The recorded requests stay.
void FakeDocServer::clearScript()
{
    QMutexLocker lock(&m_mutex);
    m_script.clear();
    m_next.clear();
}

QList<FakeDocServer::Request> FakeDocServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// requests() does the locking and returns a copy, so the loop runs without the mutex.
QStringList FakeDocServer::paths() const
{
    QStringList list;
    for (const Request &r : requests())
        list << r.path;
    return list;
}

void FakeDocServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

// The lookup uses the path without its query, so "/a?x=1" is served from the script of "/a". The
// 404 set up first stands when the path has no answers.
void FakeDocServer::handle(const httplib::Request &req, httplib::Response &res)
{
    Answer answer;
    answer.status = 404;
    answer.body = "Not Found";
    {
        QMutexLocker lock(&m_mutex);
        Request r;
        r.method = QString::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        r.target = QString::fromStdString(req.target);
        r.body = QByteArray::fromStdString(req.body);
        r.contentType = QString::fromStdString(req.get_header_value("Content-Type"));
        r.authorization = QString::fromStdString(req.get_header_value("Authorization"));
        m_requests.append(r);
        auto it = m_script.find(r.path);
        if (it != m_script.end() && !it->isEmpty()) {
            int &next = m_next[r.path];
            // With two answers, counters 0, 1, 2, 3 give indexes 0, 1, 1, 1.
            answer = it->at(std::min(next, int(it->size()) - 1));
            ++next;
        }
    }
    res.status = answer.status;
    for (const auto &h : answer.headers)
        res.set_header(h.first.toStdString(), h.second.toStdString());
    if (answer.cutAfter >= 0) {
        const std::string part = answer.body.left(answer.cutAfter).toStdString();
        // The full body size is announced but only the first part is written. For a 10-byte body
        // cut after 4, the client is promised 10 bytes, gets 4, and the second call (offset 4)
        // returns false, which ends the connection early.
        res.set_content_provider(size_t(answer.body.size()), "application/octet-stream",
                                 [part](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset == 0) {
                                         sink.write(part.data(), part.size());
                                         return true;
                                     }
                                     return false;
                                 });
        return;
    }
    res.set_content(answer.body.toStdString(), "text/html");
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RawCaptureServer::RawCaptureServer()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then reads back which it was.
    addr.sin_port = 0;
    ::bind(m_socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::listen(m_socket, 4);
    m_thread = std::thread([this] {
        for (;;) {
            const int c = ::accept(m_socket, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray data;
            char buffer[4096];
            int headerEnd = -1;
            qsizetype expected = -1;
            // One recv may bring part of the headers or headers and body together, so the loop
            // collects until the total is known and reached. Connections are handled one at a
            // time.
            while (expected < 0 || data.size() < expected) {
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                data.append(buffer, n);
                if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
                    qsizetype length = 0;
                    // The name is matched in lower case and is 15 characters long with its colon;
                    // trimming removes the blank and the trailing '\r'. Without such a line the
                    // length stays 0 and the request ends at the blank line.
                    for (const QByteArray &line : data.left(headerEnd).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank-line separator: headers of 100 bytes and a length of 20
                    // make 124 bytes in all.
                    expected = headerEnd + 4 + length;
                }
            }
            {
                QMutexLocker lock(&m_mutex);
                m_requests.append({data.left(headerEnd), data.mid(headerEnd + 4)});
            }
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
            ::send(c, answer, sizeof answer - 1, 0);
            ::close(c);
        }
    });
}

// Shutting down the listening socket wakes the blocked accept, which then fails and ends the
// thread. It does not touch a connection already accepted, so clients should be finished by now.
RawCaptureServer::~RawCaptureServer()
{
    ::shutdown(m_socket, SHUT_RDWR);
    ::close(m_socket);
    if (m_thread.joinable())
        m_thread.join();
}

QString RawCaptureServer::address() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QList<QPair<QByteArray, QByteArray>> RawCaptureServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}
