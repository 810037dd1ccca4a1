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
#include <QUrl>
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

// The length a header line should keep to; the hard limit is 998.
constexpr int kHeaderLine = 78;

bool plainAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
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

// A text for an error message, its control characters shown as '?'.
QString printable(QString text)
{
    for (QChar &c : text)
        if (isControl(c))
            c = QLatin1Char('?');
    return text;
}

// The text as UTF-8 base64 encoded words of at most 42 bytes each (56
// base64 characters plus the 12 of the frame), cut only between characters
// and one to a line, so that a line with the header's name stays within 78.
QByteArray encodedWords(const QString &text, int maxBytes = 42)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < text.size();) {
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray ch = text.mid(i, len).toUtf8();
        if (chunk.size() + ch.size() > maxBytes) {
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

// The length of the last line of a folded header text.
int lastLineLength(const QByteArray &text)
{
    return int(text.size() - (text.lastIndexOf('\n') + 1));
}

// The sender's name as a phrase: ASCII as one quoted string, so that a
// comma, a colon or brackets stay part of the name and start no mailbox or
// group of their own; anything else, or a name too long for its line, as
// encoded words. A control character is refused, never passed on.
QByteArray displayName(const QString &name, int used)
{
    for (const QChar c : name)
        if (isControl(c))
            throw NukError(QStringLiteral("Mail: the sender's name \"%1\" holds a control character.").arg(printable(name)));
    if (plainAscii(name) && !name.contains(QLatin1String("=?"))) {
        QByteArray quoted = name.toLatin1();
        quoted.replace('\\', "\\\\");
        quoted.replace('"', "\\\"");
        quoted = '"' + quoted + '"';
        if (used + quoted.size() <= kHeaderLine)
            return quoted;
    }
    return encodedWords(name);
}

// Addresses joined by commas, a new line started before one that would
// pass the line's length.
QByteArray addressList(const QStringList &addresses, int used)
{
    QByteArray out;
    int column = used;
    for (const QString &a : addresses) {
        const QByteArray bytes = a.toUtf8();
        if (!out.isEmpty()) {
            out += ',';
            ++column;
            if (column + 1 + bytes.size() > kHeaderLine) {
                out += "\r\n";
                column = 0;
            }
            out += ' ';
            ++column;
        }
        out += bytes;
        column += int(bytes.size());
    }
    return out;
}

// The attachment's name for its part: control characters dropped (a line
// break would start a header of its own); a short printable ASCII name as
// a quoted string, any other as RFC 2231 parameter sections in UTF-8, with
// encoded words in the plain parameter for readers that know only those.
QByteArray attachmentDisposition(const QString &path)
{
    QString name;
    for (const QChar c : QFileInfo(path).fileName())
        if (!isControl(c))
            name += c;
    if (name.isEmpty())
        name = QStringLiteral("attachment");
    const QByteArray head = "Content-Disposition: attachment;";
    if (plainAscii(name) && !name.contains(QLatin1String("=?"))) {
        QByteArray quoted = name.toLatin1();
        quoted.replace('\\', "\\\\");
        quoted.replace('"', "\\\"");
        const QByteArray line = head + " filename=\"" + quoted + '"';
        if (line.size() <= kHeaderLine)
            return line;
    }
    static const QByteArray plain = QByteArrayLiteral("!#$&+-.^_`|~");
    QList<QByteArray> sections{QByteArray()};
    for (int i = 0; i < name.size();) {
        const int len = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        QByteArray piece;
        for (const char ch : name.mid(i, len).toUtf8()) {
            const auto b = static_cast<unsigned char>(ch);
            if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || plain.contains(ch))
                piece += ch;
            else
                piece += '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        }
        if (sections.last().size() + piece.size() > 50)
            sections << QByteArray();
        sections.last() += piece;
        i += len;
    }
    // Words of 36 bytes leave room for the parameter's name and quotes.
    QByteArray out = head + "\r\n filename=\"" + encodedWords(name, 36) + "\";";
    if (sections.size() == 1)
        return out + "\r\n filename*=UTF-8''" + sections.first();
    for (int i = 0; i < sections.size(); ++i)
        out += "\r\n filename*" + QByteArray::number(i) + "*=" + (i == 0 ? "UTF-8''" : "") + sections[i]
               + (i + 1 < sections.size() ? ";" : "");
    return out;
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

QByteArray EncodeMailHeaderText(const QString &text, int used)
{
    const QString line = oneLine(text);
    // Plain ASCII goes as it is, folded at blanks, unless a word would not
    // fit a line of its own or the text looks like an encoded word (a
    // reader would decode it).
    if (!plainAscii(line) || line.contains(QLatin1String("=?")))
        return encodedWords(line);
    const QStringList words = line.split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i)
        if (words[i].size() > (i == 0 ? kHeaderLine - used : kHeaderLine - 1))
            return encodedWords(line);
    QByteArray out;
    int column = used;
    for (int i = 0; i < words.size(); ++i) {
        const QByteArray w = words[i].toLatin1();
        if (i > 0) {
            // The line break goes before the blank, which stays.
            if (column + 1 + w.size() > kHeaderLine) {
                out += "\r\n";
                column = 0;
            }
            out += ' ';
            ++column;
        }
        out += w;
        column += int(w.size());
    }
    return out;
}

TMailFailure MailFailureOfCurl(int curlCode, const QString &errorText)
{
    switch (CURLcode(curlCode)) {
    case CURLE_URL_MALFORMAT:
        return TMailFailure::ServerName;
    case CURLE_COULDNT_RESOLVE_HOST:
        return TMailFailure::ServerNotFound;
    case CURLE_COULDNT_CONNECT:
        return TMailFailure::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return TMailFailure::NoAnswer;
    case CURLE_LOGIN_DENIED:
        return TMailFailure::LoginRefused;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return TMailFailure::SecureConnection;
    default:
        break;
    }
    if (errorText.startsWith(QLatin1String("MAIL failed"), Qt::CaseInsensitive))
        return TMailFailure::SenderRefused;
    if (errorText.startsWith(QLatin1String("RCPT failed"), Qt::CaseInsensitive))
        return TMailFailure::RecipientRefused;
    return TMailFailure::Other;
}

QString CheckedMailAddress(const QString &address)
{
    static const QRegularExpression bare(QStringLiteral("^[^\\s<>()\\[\\],;:\"@\\\\]+@[^\\s<>()\\[\\],;:\"@\\\\]+$"));
    const QString a = address.trimmed();
    // A NUL would end the address where libcurl reads it; a control
    // character or a blank of any script would end it for a reader.
    bool clean = a.size() <= 254;
    for (const QChar c : a)
        clean = clean && !isControl(c) && !c.isSpace();
    if (!clean || !bare.match(a).hasMatch())
        throw TMailError(TMailFailure::Address, QStringLiteral("Invalid mail address: ") + printable(a), printable(a));
    return a;
}

QString MailAddressOnWire(const QString &address)
{
    const QString a = CheckedMailAddress(address);
    const auto at = a.lastIndexOf(QLatin1Char('@'));
    const QString domain = a.mid(at + 1);
    if (plainAscii(domain))
        return a;
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty())
        throw TMailError(TMailFailure::Address, QStringLiteral("Invalid mail address: ") + a, a);
    return a.left(at + 1) + QString::fromLatin1(ace);
}

void SmtpSend(const TMailSettings &settings, const QString &password, const TMailMessage &message)
{
    initCurlOnce();
    const QString host = settings.Host.trimmed();
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (!hostName.match(host).hasMatch())
        throw TMailError(TMailFailure::ServerName, QStringLiteral("Mail: no valid mail server is set up."), host);
    if (!settings.User.isEmpty() && settings.Security == TMailSecurity::None)
        throw TMailError(TMailFailure::LoginUnencrypted,
                         QStringLiteral("Mail: the server login would travel unencrypted; choose STARTTLS or TLS."));
    const QString from = MailAddressOnWire(settings.FromAddress);
    const QByteArray fromName = settings.FromName.isEmpty() ? QByteArray() : displayName(settings.FromName, 6);
    QStringList to;
    QStringList cc;
    for (const QString &a : message.To)
        if (!a.trimmed().isEmpty())
            to << MailAddressOnWire(a);
    for (const QString &a : message.Cc)
        if (!a.trimmed().isEmpty())
            cc << MailAddressOnWire(a);
    if (to.isEmpty() && cc.isEmpty())
        throw TMailError(TMailFailure::NoRecipient, QStringLiteral("Mail: no recipient."));
    for (const QString &path : message.Attachments) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            throw TMailError(TMailFailure::Attachment, QStringLiteral("Mail: cannot read the attachment ") + path, path);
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
    QByteArray fromLine = "From: " + fromName;
    if (!fromName.isEmpty())
        fromLine += lastLineLength(fromLine) + 1 + mailFrom.size() > kHeaderLine ? "\r\n " : " ";
    headers.add(fromLine + mailFrom);
    if (!to.isEmpty())
        headers.add("To: " + addressList(to, 4));
    if (!cc.isEmpty())
        headers.add("Cc: " + addressList(cc, 4));
    headers.add("Subject: " + EncodeMailHeaderText(message.Subject, 9));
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
        // The name goes in a header of our own, encoded; libcurl would pass
        // the file's name on as it is.
        curl_mime_filename(part, nullptr);
        SList disposition;
        disposition.add(attachmentDisposition(path));
        check(curl_mime_headers(part, disposition.list, 1), "attachment");
        disposition.list = nullptr; // the part owns it now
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
        throw TMailError(MailFailureOfCurl(int(rc), text), QStringLiteral("Mail was not sent: ") + text);
    }
}
