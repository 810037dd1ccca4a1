#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

class QIODevice;

// One synchronous HTTP(S) client over libcurl, the stand-in for the HTTP
// client class the document-server client derives from. A client keeps its
// connection between requests (keep-alive) and follows no redirect itself:
// the caller decides. TLS peers are always verified; only http and https
// are spoken; basic authentication is sent over https only, so credentials
// never travel in the clear.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Milliseconds the transfer may stall (no byte moving) before it fails;
    // also the connect time-out when connectTimeout is 0.
    int timeout = 30000;
    int connectTimeout = 0;
    // Milliseconds the whole request may take, however slowly its answer
    // trickles in (0: only the stall time-out bounds it).
    int totalTimeout = 0;
    // Bytes of an answer kept in memory (the document or an error page,
    // and the header lines) before the request fails; a body written into
    // the output stream does not count (0: no bound).
    qint64 maxAnswerSize = 16 * 1024 * 1024;
    QString userName;
    QString password;
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    // Extra request header lines ("Name: value").
    QStringList headers;
    // The request body going out; the response body coming back (unless an
    // output stream takes it).
    QByteArray document;
    // The request body's type; back to "text/html" by clear().
    QString mimeType = QStringLiteral("text/html");

    // Set for one request: the body of a 2xx answer is written into it
    // instead of the document (an error page stays in the document).
    QIODevice *outputStream = nullptr;

    // After a request: the status code (0 when none came), the answer's
    // header lines, and on failure libcurl's text and a socket error code
    // (10060 when the connection timed out); answerTooLarge when the
    // failure was an answer past maxAnswerSize.
    int resultCode = 0;
    int socketError = 0;
    QString errorText;
    QStringList responseHeaders;
    bool answerTooLarge = false;
    // The connection closed before the blank line ending the headers.
    bool answerCutOff = false;

    // Sends the request; true when a whole answer (of any status) came
    // back. An answer cut off inside its header lines is a failure.
    bool httpMethod(const QString &method, const QString &url);
    // Empties the document, the request headers and the answer; mime type
    // back to "text/html".
    void clear();
    // Stops the running request (from a callback or another thread); the
    // request then fails with "Operation aborted". The next request clears it.
    void abort();
    // Drops the kept connection.
    void closeSocket();

    // The file of trusted certificate authorities for every client of the
    // process (empty: the system's store). Tests trust their own authority.
    static void setCaBundle(const QString &path);
    static QString caBundlePath();

private:
    static size_t writeBody(char *data, size_t size, size_t count, void *self);
    static size_t writeHeader(char *data, size_t size, size_t count, void *self);
    static int progress(void *self, long long, long long, long long, long long);

    void *m_curl = nullptr;
    bool keepInMemory(size_t bytes);

    std::atomic_bool m_abort{false};
    bool m_streamFailed = false;
    // The blank line ending the final header block came.
    bool m_headerEnded = false;
    qint64 m_headerBytes = 0;
};
