/*
 * Runs one HTTP request at a time on a libcurl handle that lives as long as the client, so
 * connections can be reused. httpMethod takes its settings from the public fields, sets the handle
 * up afresh and blocks in curl_easy_perform. Meanwhile libcurl calls writeHeader, writeBody and
 * progress, which get the client through the self pointer and fill in the answer or stop the
 * transfer. Afterwards the flags they left behind decide between success and the error text. The
 * document field is both input and output, so the caller has to set the body again before each
 * request.
 */
#include "HttpClient.h"

#include <QIODevice>
#include <QMutex>
#include <QUrl>
#include <curl/curl.h>

namespace {

// One path for the whole process; as a static inside a function it exists before its first use,
// whatever the order in which globals are set up.
QString &caBundle()
{
    static QString path;
    return path;
}

void initCurlOnce()
{
    // A local static is initialised exactly once, even when several threads create their first
    // client together.
    static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
    Q_UNUSED(done);
}

// Owns the header lines of a request. libcurl keeps only a pointer to the list, so the object has
// to outlive curl_easy_perform; each line is copied on append, so temporaries may be passed.
struct HeaderList
{
    curl_slist *list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
};

} // namespace

HttpClient::HttpClient()
{
    initCurlOnce();
    // The handle is a void pointer in the header, which therefore needs no curl include; that is
    // why it is cast at each use.
    m_curl = curl_easy_init();
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

void HttpClient::setCaBundle(const QString &path)
{
    caBundle() = path;
}

QString HttpClient::caBundlePath()
{
    return caBundle();
}

void HttpClient::clear()
{
    document.clear();
    headers.clear();
    responseHeaders.clear();
    mimeType = QStringLiteral("text/html");
    resultCode = 0;
}

void HttpClient::abort()
{
    m_abort = true;
}

void HttpClient::closeSocket()
{
    // A fresh handle has no cached connection.
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
    // The options go with the old handle, but httpMethod sets them anew for each request.
    m_curl = curl_easy_init();
}

// Whether bytes more of the answer may be kept in memory; marks the
// request as failing for its size when not.
bool HttpClient::keepInMemory(size_t bytes)
{
    // Reaching the limit exactly is allowed: with a limit of 100, a document of 60 and 30 header
    // bytes, 10 more fit and 11 fail.
    if (maxAnswerSize > 0 && document.size() + m_headerBytes + qint64(bytes) > maxAnswerSize) {
        answerTooLarge = true;
        return false;
    }
    return true;
}

size_t HttpClient::writeBody(char *data, size_t size, size_t count, void *self)
{
    auto *c = static_cast<HttpClient *>(self);
    const size_t n = size * count;
    long code = 0;
    curl_easy_getinfo(static_cast<CURL *>(c->m_curl), CURLINFO_RESPONSE_CODE, &code);
    // The status is known by the time body bytes arrive, so an error page never ends up in the
    // output stream.
    if (c->outputStream && code >= 200 && code < 300) {
        if (c->outputStream->write(data, qint64(n)) != qint64(n)) {
            // Returning fewer bytes than were offered makes libcurl end the transfer with a write
            // error; the flag tells httpMethod the cause.
            c->m_streamFailed = true;
            return 0;
        }
        return n;
    }
    if (!c->keepInMemory(n))
        return 0;
    c->document.append(data, qsizetype(n));
    return n;
}

size_t HttpClient::writeHeader(char *data, size_t size, size_t count, void *self)
{
    auto *c = static_cast<HttpClient *>(self);
    const size_t n = size * count;
    if (!c->keepInMemory(n))
        return 0;
    // Counted over interim answers too, although their lines are dropped below, so a long run of
    // them still meets the limit.
    c->m_headerBytes += qint64(n);
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // An interim answer (100 Continue) starts its own header block.
    if (line.startsWith("HTTP/")) {
        c->responseHeaders.clear();
        c->m_headerEnded = false;
    }
    // The blank line of an interim answer sets this as well, but the next status line takes it
    // back, so the value at the end speaks for the last block.
    if (line.isEmpty())
        c->m_headerEnded = true;
    else
        c->responseHeaders << QString::fromLatin1(line);
    return n;
}

int HttpClient::progress(void *self, long long, long long, long long, long long)
{
    // A value other than 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. abort() only sets
    // the flag, so the request ends at the next call of this function.
    return static_cast<HttpClient *>(self)->m_abort ? 1 : 0;
}

bool HttpClient::httpMethod(const QString &method, const QString &url)
{
    CURL *curl = static_cast<CURL *>(m_curl);
    // Reset forgets the options of the last request, credentials included, but keeps open
    // connections, which keep-alive depends on.
    curl_easy_reset(curl);
    m_abort = false;
    m_streamFailed = false;
    m_headerEnded = false;
    m_headerBytes = 0;
    answerTooLarge = false;
    answerCutOff = false;
    resultCode = 0;
    socketError = 0;
    errorText.clear();
    responseHeaders.clear();
    // The body has to be taken out before document is emptied to receive the answer.
    const QByteArray body = document;
    document.clear();

    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const QByteArray ca = caBundle().toLocal8Bit();
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());

    // The time-out bounds a stall, not the whole transfer, so a large
    // download on a slow line is not cut off while bytes still move.
    const long stallSeconds = std::max(1L, long((timeout + 999) / 1000));
    // Less than 1 byte per second for stallSeconds on end fails the transfer. Milliseconds are
    // rounded up, so 1500 gives 2; the minimum of 1 matters because a time of 0 would switch the
    // check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeout > 0 ? connectTimeout : timeout));
    // A server sending a byte now and then never stalls: the whole request
    // has a bound of its own.
    if (totalTimeout > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(totalTimeout));

    const QByteArray user = userName.toUtf8();
    const QByteArray pass = password.toUtf8();
    const bool https = QUrl(url).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (https && !userName.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray pHost = proxyHost.toUtf8();
    const QByteArray pUser = proxyUser.toUtf8();
    const QByteArray pPass = proxyPassword.toUtf8();
    if (!proxyHost.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, pHost.constData());
        // Without a port here, one written in the host text or libcurl's default applies.
        if (proxyPort > 0)
            curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(proxyPort));
        if (!proxyUser.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, pUser.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, pPass.constData());
        }
    } else {
        // The environment's proxy variables are not ours to follow.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }

    HeaderList list;
    for (const QString &line : std::as_const(headers))
        list.add(line.toUtf8());
    const QByteArray verb = method.toUpper().toLatin1();
    if (verb == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (verb == "POST")
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.constData());
        // The size has to be set before COPYPOSTFIELDS, which copies that many bytes; otherwise
        // the body would end at its first zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.constData());
        list.add("Content-Type: " + mimeType.toUtf8());
        // A name with nothing after the colon removes the header, so libcurl does not announce a
        // large body and wait for 100 Continue.
        list.add("Expect:");
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list);

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpClient::writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpClient::writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpClient::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress function only with this switched off, so abort() depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    resultCode = int(code);
    // Dropped on failure too, so a later request cannot write into a stream that may be gone by
    // then.
    outputStream = nullptr;
    // A connection closed before the blank line after the headers gave no
    // answer at all, whatever status line came.
    if (rc == CURLE_OK && m_headerEnded)
        return true;
    // The first matching cause wins. An answer past the limit and a failed stream both reach this
    // point as the same libcurl write error, so the flags are asked before its general text is
    // used.
    if (rc == CURLE_OK) {
        resultCode = 0;
        answerCutOff = true;
        errorText = QStringLiteral("The answer was cut off inside its headers");
    }
    else if (answerTooLarge)
        errorText = QStringLiteral("The answer is larger than %1 bytes").arg(maxAnswerSize);
    else if (rc == CURLE_ABORTED_BY_CALLBACK)
        errorText = QStringLiteral("Operation aborted");
    else if (m_streamFailed)
        errorText = QStringLiteral("Write error");
    else
        errorText = QString::fromUtf8(curl_easy_strerror(rc));
    // A connect time of 0 is taken to mean that no connection came about; a stall after connecting
    // leaves socketError at 0.
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0)
            socketError = 10060;
    }
    return false;
}
