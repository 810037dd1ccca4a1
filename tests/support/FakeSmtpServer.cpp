/*
 * Holds a blocking SMTP conversation on its own thread and takes the received messages apart for
 * checking. serve() handles one client at a time, logs each command line and adds a message to the
 * list once its data has ended. Tests read copies of both lists under the mutex, while the port
 * and the stop flag are atomics. The parsing half is independent of the server: it works on the
 * bytes kept in a mail's data.
 */
#include "FakeSmtpServer.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// Waits until serve() has published its port, so port() is usable at once. A failed listen
// publishes -1, which also ends the wait.
FakeSmtpServer::FakeSmtpServer()
{
    m_thread = std::thread([this] { serve(); });
    while (m_port == 0)
        QThread::msleep(5);
}

// The flag is noticed between the short waits in serve(), 50 ms for a connection and 100 ms for
// input, so the join needs no wake-up.
FakeSmtpServer::~FakeSmtpServer()
{
    m_stop = true;
    m_thread.join();
}

QList<FakeSmtpServer::Mail> FakeSmtpServer::mails() const
{
    QMutexLocker lock(&m_mutex);
    return m_mails;
}

QStringList FakeSmtpServer::commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

void FakeSmtpServer::serve()
{
    // Created here and not as a member because Qt sockets belong to the thread that makes them.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        m_port = -1;
        return;
    }
    m_port = server.serverPort();
    while (!m_stop) {
        if (!server.waitForNewConnection(50))
            continue;
        QTcpSocket *s = server.nextPendingConnection();
        auto say = [s](const QByteArray &line) {
            s->write(line + "\r\n");
            // This thread runs no event loop, so the wait is what actually pushes the reply out.
            s->waitForBytesWritten(2000);
        };
        auto readLine = [s, this](QByteArray &line) {
            while (!s->canReadLine()) {
                // A timeout alone is no failure: a slow client that is still connected is waited
                // for again. Only a stop or a lost connection gives false.
                if (m_stop || !s->waitForReadyRead(100)) {
                    if (m_stop || s->state() != QAbstractSocket::ConnectedState)
                        return false;
                }
            }
            line = s->readLine();
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            return true;
        };
        say("220 127.0.0.1 fake ESMTP");
        Mail mail;
        QByteArray line;
        while (readLine(line)) {
            {
                QMutexLocker lock(&m_mutex);
                m_commands << QString::fromUtf8(line);
            }
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "EHLO") {
                // A hyphen after the code means more lines follow; the last line has a blank
                // instead.
                s->write("250-127.0.0.1\r\n250-8BITMIME\r\n250 SIZE 10000000\r\n");
                s->waitForBytesWritten(2000);
            } else if (verb == "HELO" || verb == "NOOP") {
                say("250 OK");
            } else if (verb == "RSET") {
                mail = Mail();
                say("250 OK");
            } else if (verb == "MAIL") {
                mail = Mail();
                // The address alone, without the parameters after it.
                const QByteArray rest = line.mid(line.indexOf(':') + 1).trimmed();
                // "<a> SIZE=10" becomes "<a>", so the angle brackets stay part of the stored
                // sender.
                mail.from = QString::fromUtf8(rest.left(rest.indexOf('>') + 1));
                say("250 OK");
            } else if (verb == "RCPT") {
                mail.recipients << QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
                say("250 OK");
            } else if (verb == "DATA") {
                say("354 go on");
                QByteArray data;
                QByteArray l;
                // The end mark is tested before the extra dot is removed, so a stuffed ".." line
                // becomes "." in the data and does not end it. The line ends stripped by readLine
                // are put back. These lines do not appear in commands().
                while (readLine(l) && l != ".")
                    data += (l.startsWith("..") ? l.mid(1) : l) + "\r\n";
                mail.data = data;
                {
                    QMutexLocker lock(&m_mutex);
                    m_mails << mail;
                }
                say("250 queued");
            } else if (verb == "QUIT") {
                say("221 bye");
                break;
            } else {
                say("502 not here");
            }
        }
        s->disconnectFromHost();
        delete s;
    }
}

namespace {

// A folded line is joined with its leading blank kept: "Subject: a" followed by " b" gives "a b".
// When a name occurs twice, the later value replaces the earlier.
QMap<QString, QString> headerBlock(const QByteArray &block)
{
    QMap<QString, QString> out;
    QString last;
    for (const QByteArray &raw : block.split('\n')) {
        QByteArray l = raw;
        if (l.endsWith('\r'))
            l.chop(1);
        if (l.isEmpty())
            continue;
        if ((l.startsWith(' ') || l.startsWith('\t')) && !last.isEmpty()) {
            out[last] += QString::fromUtf8(l);
            continue;
        }
        const int colon = l.indexOf(':');
        last = QString::fromUtf8(l.left(colon)).trimmed().toLower();
        out[last] = QString::fromUtf8(l.mid(colon + 1)).trimmed();
    }
    return out;
}

// Expects the blank line between headers and content to be present. Only base64 is decoded;
// content in another transfer encoding stays as received.
ParsedMail::Part part(const QByteArray &raw)
{
    ParsedMail::Part p;
    const int end = raw.indexOf("\r\n\r\n");
    p.headers = headerBlock(raw.left(end));
    QByteArray body = raw.mid(end + 4);
    if (p.headers.value(QStringLiteral("content-transfer-encoding")).toLower() == QLatin1String("base64"))
        body = QByteArray::fromBase64(body);
    p.content = body;
    return p;
}

} // namespace

// Text before the first delimiter is skipped, and "--" right after a delimiter ends the list. A
// part with no delimiter after it is not added.
ParsedMail ParsedMail::parse(const QByteArray &data)
{
    ParsedMail m;
    const int end = data.indexOf("\r\n\r\n");
    m.headers = headerBlock(data.left(end));
    const QString type = m.headers.value(QStringLiteral("content-type"));
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryRe.match(type);
    if (!match.hasMatch()) {
        m.parts << part(data);
        return m;
    }
    const QByteArray boundary = "--" + match.captured(1).toUtf8();
    const QByteArray body = data.mid(end + 4);
    int at = body.indexOf(boundary);
    while (at >= 0) {
        const int start = at + boundary.size();
        if (body.mid(start, 2) == "--")
            break;
        const int next = body.indexOf(boundary, start);
        if (next < 0)
            break;
        // Drops the line end after the delimiter, then the one before the next, which belongs to
        // the delimiter. With delimiter "--b" at 0 and 17, start is 3 and raw covers 12 bytes from
        // 5, or 10 after the chop.
        QByteArray raw = body.mid(start + 2, next - start - 2);
        if (raw.endsWith("\r\n"))
            raw.chop(2);
        m.parts << part(raw);
        at = next;
    }
    return m;
}

// Handles UTF-8 words in B encoding; other text passes through unchanged. "=?UTF-8?B?YQ==?=
// =?UTF-8?B?Yg==?=" gives "ab". Each word is decoded by itself, so a character must not be split
// across two words.
QString ParsedMail::decodeHeader(const QString &value)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="), QRegularExpression::CaseInsensitiveOption);
    QString out;
    int last = 0;
    bool previousWord = false;
    auto it = word.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = value.mid(last, m.capturedStart() - last);
        // Blanks between two encoded words are not part of the text.
        if (!(previousWord && between.trimmed().isEmpty()))
            out += between;
        out += QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1()));
        last = int(m.capturedEnd());
        previousWord = true;
    }
    out += value.mid(last);
    return out;
}
