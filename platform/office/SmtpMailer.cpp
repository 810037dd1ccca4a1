#include "SmtpMailer.h"

#include "platform/base/NukError.h"
#include "platform/net/HttpClient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>
#include <curl/curl.h>
#include <memory>

namespace {

struct SList
{
    curl_slist *list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void add(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
};

struct EasyDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter
{
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

void initCurlOnce()
{
    static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
    Q_UNUSED(done);
}

bool plainAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// A header value never carries a line break of its own: that would start a
// header the caller did not write.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QByteArray rfc2822Date()
{
    // English day and month names, whatever the user's locale.
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', qAbs(offset) / 60, qAbs(offset) % 60);
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() + zone.toLatin1();
}

void check(CURLcode code, const char *what)
{
    if (code != CURLE_OK)
        throw NukError(QStringLiteral("Mail: %1 failed: %2").arg(QLatin1String(what), QLatin1String(curl_easy_strerror(code))));
}

} // namespace

QByteArray EncodeMailHeaderText(const QString &text)
{
    const QString line = oneLine(text);
    if (plainAscii(line))
        return line.toLatin1();
    // Encoded words of at most 45 bytes of UTF-8 each (60 base64 characters
    // plus the 12 of the frame), cut only between characters.
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < line.size();) {
        const int len = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QByteArray ch = line.mid(i, len).toUtf8();
        if (chunk.size() + ch.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += ch;
        i += len;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray &w : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QString CheckedMailAddress(const QString &address)
{
    static const QRegularExpression bare(QStringLiteral("^[^\\s<>()\\[\\],;:\"@\\\\]+@[^\\s<>()\\[\\],;:\"@\\\\]+$"));
    const QString a = address.trimmed();
    if (!bare.match(a).hasMatch())
        throw NukError(QStringLiteral("Invalid mail address: ") + oneLine(a));
    return a;
}

void SmtpSend(const TMailSettings &settings, const QString &password, const TMailMessage &message)
{
    initCurlOnce();
    const QString host = settings.Host.trimmed();
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (!hostName.match(host).hasMatch())
        throw NukError(QStringLiteral("Mail: no valid mail server is set up."));
    if (!settings.User.isEmpty() && settings.Security == TMailSecurity::None)
        throw NukError(QStringLiteral("Mail: the server login would travel unencrypted; choose STARTTLS or TLS."));
    const QString from = CheckedMailAddress(settings.FromAddress);
    QStringList to;
    QStringList cc;
    for (const QString &a : message.To)
        if (!a.trimmed().isEmpty())
            to << CheckedMailAddress(a);
    for (const QString &a : message.Cc)
        if (!a.trimmed().isEmpty())
            cc << CheckedMailAddress(a);
    if (to.isEmpty() && cc.isEmpty())
        throw NukError(QStringLiteral("Mail: no recipient."));
    for (const QString &path : message.Attachments) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            throw NukError(QStringLiteral("Mail: cannot read the attachment ") + path);
    }

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        throw NukError(QStringLiteral("Mail: libcurl could not start."));
    CURL *c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    const QByteArray url = QStringLiteral("%1://%2:%3/%4")
                               .arg(settings.Security == TMailSecurity::Tls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    host)
                               .arg(settings.Port)
                               .arg(QStringLiteral("localhost"))
                               .toLatin1();
    check(curl_easy_setopt(c, CURLOPT_URL, url.constData()), "URL");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = HttpClient::caBundlePath().toLocal8Bit();
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (settings.Security == TMailSecurity::StartTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const QByteArray user = settings.User.toUtf8();
    const QByteArray pass = password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray mailFrom = "<" + from.toUtf8() + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    SList rcpt;
    for (const QString &a : to + cc)
        rcpt.add("<" + a.toUtf8() + ">");
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.list);

    SList headers;
    headers.add("Date: " + rfc2822Date());
    headers.add("From: "
                + (settings.FromName.isEmpty() ? QByteArray() : EncodeMailHeaderText(settings.FromName) + " ")
                + mailFrom);
    if (!to.isEmpty())
        headers.add("To: " + to.join(QStringLiteral(", ")).toUtf8());
    if (!cc.isEmpty())
        headers.add("Cc: " + cc.join(QStringLiteral(", ")).toUtf8());
    headers.add("Subject: " + EncodeMailHeaderText(message.Subject));
    const QByteArray domain = from.section(QLatin1Char('@'), 1).toUtf8();
    headers.add("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + domain + ">");
    headers.add("MIME-Version: 1.0");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    curl_mimepart *body = curl_mime_addpart(mime.get());
    const bool html = !message.HtmlBody.isEmpty();
    const QByteArray text = (html ? message.HtmlBody : message.TextBody).toUtf8();
    curl_mime_data(body, text.constData(), size_t(text.size()));
    curl_mime_type(body, html ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8");
    curl_mime_encoder(body, "base64");
    QMimeDatabase types;
    QList<QByteArray> keep; // the texts libcurl reads at send time
    for (const QString &path : message.Attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        keep << QFile::encodeName(path);
        check(curl_mime_filedata(part, keep.last().constData()), "attachment");
        keep << QFileInfo(path).fileName().toUtf8();
        curl_mime_filename(part, keep.last().constData());
        keep << types.mimeTypeForFile(path).name().toLatin1();
        curl_mime_type(part, keep.last().constData());
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        long response = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
        QString text = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        if (response)
            text += QStringLiteral(" (%1)").arg(response);
        throw NukError(QStringLiteral("Mail was not sent: ") + text);
    }
}
