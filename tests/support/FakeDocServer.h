#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// Certificates made at test time with openssl: an authority the tests
// trust, a server certificate for 127.0.0.1 signed by it, and a
// self-signed one nobody trusts.
struct TestCertificates
{
    QString caFile;
    QString certFile;
    QString keyFile;
    QString badCertFile;
    QString badKeyFile;
    // Makes them in the folder; QFAIL-worthy empty caFile when openssl fails.
    static TestCertificates make(const QString &folder);
};

// A scripted document server on 127.0.0.1 (http, or https with the given
// certificate). Each path gives its scripted answers in order, the last
// one again and again until another is added. Unscripted paths answer 404. Every
// request is recorded.
class FakeDocServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Send only this many bytes of the body, then drop the connection.
        int cutAfter = -1;
    };
    struct Request
    {
        QString method;
        QString path;
        QString target; // path and query as sent
        QByteArray body;
        QString contentType;
        QString authorization;
    };

    FakeDocServer();
    FakeDocServer(const QString &certFile, const QString &keyFile);
    ~FakeDocServer();

    int port() const { return m_port; }
    // "127.0.0.1:<port>"
    QString address() const;
    bool isTls() const { return m_tls; }

    void script(const QString &path, const Answer &answer);
    void script(const QString &path, int status, const QByteArray &body);
    void scriptRedirect(const QString &path, int status, const QString &location);
    void clearScript();
    QList<Request> requests() const;
    QStringList paths() const;
    void clearRequests();

private:
    void start();
    void handle(const httplib::Request &req, httplib::Response &res);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_tls = false;
    mutable QMutex m_mutex;
    QMap<QString, QList<Answer>> m_script;
    QMap<QString, int> m_next;
    QList<Request> m_requests;
};

// A bare http server on 127.0.0.1 that keeps each request's bytes exactly
// as they came (the scripted server parses multipart bodies away) and
// answers 200 "OK".
class RawCaptureServer
{
public:
    RawCaptureServer();
    ~RawCaptureServer();
    QString address() const;
    // Header block and body of each request, in order.
    QList<QPair<QByteArray, QByteArray>> requests() const;

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable QMutex m_mutex;
    QList<QPair<QByteArray, QByteArray>> m_requests;
};
