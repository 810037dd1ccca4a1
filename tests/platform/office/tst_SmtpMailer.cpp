/*
 * Sends messages to a FakeSmtpServer on the loopback address, parses what arrived and compares
 * envelope, headers, parts and line lengths with the message handed in. Messages that must be
 * refused are checked from both ends: the error thrown, and no mail on the server. Deferred mail
 * takes another path, where SendMail puts the message in an outbox and SendDueMail sends it once
 * its time has come, using settings saved beforehand. The header encoder, the mapping of libcurl
 * results and the file name helpers are also called directly.
 */
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/office/MailService.h"
#include "platform/office/MailSettings.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/SmtpMailer.h"
#include "tests/support/FakeSmtpServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <curl/curl.h>

namespace {

// The file name of a Content-Disposition value in its RFC 2231 form (one
// "filename*" or numbered "filename*N*" sections), percent-decoded.
QString rfc2231Name(const QString &disposition)
{
    // Group 1 is the section number, missing in the single form, and group 2 the value up to a
    // semicolon or blank. The star is required, so the plain filename parameter never matches.
    static const QRegularExpression section(QStringLiteral("filename\\*(?:(\\d+)\\*)?=([^;\\s]+)"));
    QMap<int, QString> sections;
    auto it = section.globalMatch(disposition);
    while (it.hasNext()) {
        const auto m = it.next();
        // Without a number the capture is empty and toInt() gives 0. The map sorts by number, so
        // sections join in the right order however they arrived, with 10 after 9.
        sections[m.captured(1).toInt()] = m.captured(2);
    }
    // The sections are joined before decoding because a character's bytes may be split between two
    // of them, such as %D7 at the end of one and %A9 at the start of the next.
    QString value = sections.values().join(QString());
    // The charset prefix stands once, at the start of the first section. Without it the returned
    // text matches no expected name, so the caller's comparison fails and prints the header.
    if (!value.startsWith(QLatin1String("UTF-8''")))
        return QStringLiteral("<no RFC 2231 name: %1>").arg(disposition);
    // The prefix UTF-8'' is 7 characters long. Percent-decoding yields bytes, which become
    // characters only in the last step.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.mid(7).toLatin1()));
}

// A line of the message within 78 (and its CR); only libcurl's own
// multipart type line, with its long boundary, may run to 998.
bool withinHeaderLine(const QByteArray &line)
{
    // Callers split at the line feed, so the CR still counts: 998 + 1 = 999 here and 78 + 1 = 79
    // below.
    if (line.startsWith("Content-Type: multipart/mixed; boundary="))
        return line.size() <= 999;
    return line.size() <= 79;
}

// The plain "filename" parameter's quoted text, its escapes undone.
QString quotedName(const QString &disposition)
{
    const qsizetype start = disposition.indexOf(QLatin1String("filename=\""));
    if (start < 0)
        return QString();
    QString out;
    // The marker filename=" is 10 characters long, so the scan starts at the first character of
    // the name and ends at the first quote that has no backslash before it.
    for (qsizetype i = start + 10; i < disposition.size() && disposition[i] != QLatin1Char('"'); ++i) {
        // The character after a backslash is taken as it stands, so a\"b.pdf gives a"b.pdf and the
        // inner quote does not end the name.
        if (disposition[i] == QLatin1Char('\\'))
            ++i;
        out += disposition[i];
    }
    return out;
}

} // namespace

class tst_SmtpMailer : public QObject
{
    Q_OBJECT
private:
    // Settings for the fake server: no encryption and no user name, hence no login. The Hebrew
    // sender name makes the From header an encoded one unless a test replaces it, and the domain
    // of the address returns in the Message-ID.
    TMailSettings local(int port) const
    {
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = port;
        s.Security = TMailSecurity::None;
        s.FromAddress = QStringLiteral("office@nuk.example");
        s.FromName = QStringLiteral("משרד נוק");
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the first test, so whatever later asks for the secret store in this
        // process gets this one. The unique_ptr hands over ownership.
        SecretStore::install(std::make_unique<MemorySecretStore>());
    }

    // The message a user would receive: envelope, headers, the HTML part and
    // the PDF as it was on disk.
    void sendsHtmlWithPdfAndHebrewSubject()
    {
        FakeSmtpServer server;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("NukPdf.pdf"));
        QByteArray pdfBytes("%PDF-1.4\n");
        // The bytes run from 0 to 250 and start again, so they include NUL, CR, LF and values
        // above 127. Only an encoding made for binary data brings them back unchanged.
        for (int i = 0; i < 2000; ++i)
            pdfBytes += char(i % 251);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdfBytes);
        f.close();

        TMailMessage m;
        m.To = {QStringLiteral("a@x.example"), QStringLiteral("b@y.example")};
        m.Cc = {QStringLiteral("c@z.example")};
        m.Subject = QStringLiteral("דו\"ח חודשי - March 2026 עם נושא ארוך מספיק כדי להתפצל לשתי מילים מקודדות");
        // A line with a single dot ends the message in SMTP. The body arrives whole only if its
        // dot lines are escaped or encoded on the way.
        m.HtmlBody = QStringLiteral("<p dir=RTL>שלום<br>עולם</p>\r\n.\r\n..");
        m.Attachments << pdf;
        SmtpSend(local(server.port()), QString(), m);

        const auto mails = server.mails();
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails[0].from, QStringLiteral("<office@nuk.example>"));
        // The envelope names the To addresses first and then Cc, one recipient for each address.
        QCOMPARE(mails[0].recipients,
                 QStringList({"<a@x.example>", "<b@y.example>", "<c@z.example>"}));
        // No login was offered or sent to a plain server.
        for (const QString &c : server.commands())
            QVERIFY2(!c.startsWith(QLatin1String("AUTH")), qPrintable(c));
        const ParsedMail p = ParsedMail::parse(mails[0].data);
        QCOMPARE(ParsedMail::decodeHeader(p.headers.value("subject")), m.Subject);
        for (const QByteArray &line : mails[0].data.split('\n'))
            QVERIFY2(line.size() <= 999, "a line too long for SMTP");
        QVERIFY(p.headers.value("subject").startsWith("=?UTF-8?B?"));
        QCOMPARE(ParsedMail::decodeHeader(p.headers.value("from")), QStringLiteral("משרד נוק <office@nuk.example>"));
        QCOMPARE(p.headers.value("to"), QStringLiteral("a@x.example, b@y.example"));
        QCOMPARE(p.headers.value("cc"), QStringLiteral("c@z.example"));
        QVERIFY(p.headers.contains("date"));
        QVERIFY(p.headers.value("message-id").endsWith("@nuk.example>"));
        QCOMPARE(p.parts.size(), 2);
        QVERIFY(p.parts[0].headers.value("content-type").startsWith("text/html; charset=UTF-8"));
        QCOMPARE(QString::fromUtf8(p.parts[0].content), m.HtmlBody);
        QVERIFY(p.parts[1].headers.value("content-type").startsWith("application/pdf"));
        QVERIFY(p.parts[1].headers.value("content-disposition").contains("filename=\"NukPdf.pdf\""));
        QCOMPARE(p.parts[1].content, pdfBytes);
    }

    void plainTextBody()
    {
        FakeSmtpServer server;
        TMailMessage m;
        // The leading blank must be gone from the envelope, as the recipient check below shows.
        m.To = {QStringLiteral(" support@nuk.example")};
        m.Subject = QStringLiteral("Error");
        m.TextBody = QStringLiteral("line 1\nשורה 2");
        SmtpSend(local(server.port()), QString(), m);
        // value(0) gives an empty mail when none arrived, so a lost message shows up as a failed
        // comparison and not as an index out of range.
        const ParsedMail p = ParsedMail::parse(server.mails().value(0).data);
        QCOMPARE(p.headers.value("subject"), QStringLiteral("Error"));
        QCOMPARE(server.mails().value(0).recipients, QStringList{"<support@nuk.example>"});
        QVERIFY(p.parts.value(0).headers.value("content-type").startsWith("text/plain; charset=UTF-8"));
        QCOMPARE(QString::fromUtf8(p.parts.value(0).content), m.TextBody);
    }

    // Each row names a part of the error text, compared without regard to case, and the failure
    // kind. The enums travel as int and are cast back in refused().
    void refused_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("failure");
        // If it went out as written, the line break would end the To header and begin a Bcc
        // header.
        QTest::newRow("header injection") << "a@x.example\r\nBcc: evil@x.example" << "" << int(TMailSecurity::None)
                                          << "" << "Invalid mail address" << int(TMailFailure::Address);
        QTest::newRow("two in one") << "a@x.example, b@x.example" << "" << int(TMailSecurity::None) << ""
                                    << "Invalid mail address" << int(TMailFailure::Address);
        // A user name without encryption must stop the send, since the password would otherwise
        // cross the network readable.
        QTest::newRow("login in the clear") << "a@x.example" << "me" << int(TMailSecurity::None) << ""
                                            << "unencrypted" << int(TMailFailure::LoginUnencrypted);
        // When StartTls is asked for, the send must fail if the server has no TLS, and not carry
        // on in the clear.
        QTest::newRow("no TLS offered") << "a@x.example" << "me" << int(TMailSecurity::StartTls) << ""
                                        << "Mail was not sent" << int(TMailFailure::SecureConnection);
        QTest::newRow("missing attachment") << "a@x.example" << "" << int(TMailSecurity::None) << "/nonexistent/x.pdf"
                                            << "cannot read the attachment" << int(TMailFailure::Attachment);
        // The recipient list holds one empty entry here, and that counts as having no recipient.
        QTest::newRow("no recipient") << "" << "" << int(TMailSecurity::None) << "" << "no recipient" << int(TMailFailure::NoRecipient);
        // The NUL is put in through arg() because a \0 written in a plain literal would end the
        // string there.
        QTest::newRow("NUL inside") << QStringLiteral("evil%1x@example.com").arg(QChar(0)) << "" << int(TMailSecurity::None)
                                    << "" << "Invalid mail address" << int(TMailFailure::Address);
        QTest::newRow("tab inside") << "evil\tx@example.com" << "" << int(TMailSecurity::None) << ""
                                    << "Invalid mail address" << int(TMailFailure::Address);
        // U+2028 is the line separator. It lies outside ASCII, so a check for ordinary blanks and
        // control characters alone would let it through.
        QTest::newRow("a blank of another script") << QStringLiteral("a%1b@example.com").arg(QChar(0x2028)) << ""
                                                   << int(TMailSecurity::None) << "" << "Invalid mail address" << int(TMailFailure::Address);
        // 250 letters and the 12 characters of @example.com make 262, while an SMTP path allows
        // 256 with its angle brackets, which leaves 254 for the address.
        QTest::newRow("longer than any address") << QString(250, QLatin1Char('a')) + "@example.com" << ""
                                                 << int(TMailSecurity::None) << "" << "Invalid mail address" << int(TMailFailure::Address);
    }
    void refused()
    {
        QFETCH(QString, to);
        QFETCH(QString, user);
        QFETCH(int, security);
        QFETCH(QString, attachment);
        QFETCH(QString, error);
        QFETCH(int, failure);
        FakeSmtpServer server;
        TMailSettings s = local(server.port());
        s.User = user;
        s.Security = TMailSecurity(security);
        TMailMessage m;
        m.To = QStringList{to};
        m.Subject = QStringLiteral("x");
        m.TextBody = QStringLiteral("x");
        if (!attachment.isEmpty())
            m.Attachments << attachment;
        try {
            // A password is passed in every row, so the checks below can tell that it appears
            // neither in the error text nor in a login command.
            SmtpSend(s, QStringLiteral("secret"), m);
            QFAIL("sent");
        } catch (const TMailError &e) {
            QVERIFY2(e.message().contains(error, Qt::CaseInsensitive), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QLatin1String("secret")));
            QCOMPARE(int(e.Failure()), failure);
        }
        QVERIFY(server.mails().isEmpty());
        for (const QString &c : server.commands())
            QVERIFY2(!c.startsWith(QLatin1String("AUTH")), qPrintable(c));
    }

    // What the transport itself failed at, for the user's message: a
    // malformed server name, a server that refuses the connection; and the
    // libcurl results a send ends with (a refused login, a refused sender or
    // recipient, TLS).
    void transportFailures()
    {
        TMailMessage m;
        m.To = QStringList{QStringLiteral("a@x.example")};
        m.Subject = QStringLiteral("x");
        m.TextBody = QStringLiteral("x");
        // A send that succeeds also ends as Other, so the kinds expected from this helper have to
        // be more specific ones.
        const auto failureOf = [&m](const TMailSettings &s) {
            try {
                SmtpSend(s, QString(), m);
            } catch (const TMailError &e) {
                return e.Failure();
            }
            return TMailFailure::Other;
        };
        TMailSettings bad = local(25);
        bad.Host = QStringLiteral("smtp server.example");
        // The name is malformed, not merely unknown, which is why this differs from ServerNotFound
        // below.
        QCOMPARE(failureOf(bad), TMailFailure::ServerName);
        int dead = 0;
        {
            FakeSmtpServer gone; // its port, once it has stopped listening
            dead = gone.port();
        }
        QCOMPARE(failureOf(local(dead)), TMailFailure::ConnectionRefused);
        // From here results are mapped without a server. For an unknown host, a timeout and a
        // failed certificate check the code is enough, with no text. CURLE_SEND_ERROR covers
        // refused senders and refused recipients, and the command named in the text, MAIL or RCPT,
        // tells them apart.
        QCOMPARE(MailFailureOfCurl(CURLE_LOGIN_DENIED, QStringLiteral("Authentication failed: 535")),
                 TMailFailure::LoginRefused);
        QCOMPARE(MailFailureOfCurl(CURLE_COULDNT_RESOLVE_HOST, QString()), TMailFailure::ServerNotFound);
        QCOMPARE(MailFailureOfCurl(CURLE_OPERATION_TIMEDOUT, QString()), TMailFailure::NoAnswer);
        QCOMPARE(MailFailureOfCurl(CURLE_PEER_FAILED_VERIFICATION, QString()), TMailFailure::SecureConnection);
        QCOMPARE(MailFailureOfCurl(CURLE_SEND_ERROR, QStringLiteral("MAIL failed: 553")), TMailFailure::SenderRefused);
        QCOMPARE(MailFailureOfCurl(CURLE_SEND_ERROR, QStringLiteral("RCPT failed: 550")), TMailFailure::RecipientRefused);
        QCOMPARE(MailFailureOfCurl(CURLE_RECV_ERROR, QStringLiteral("Failure when receiving data")), TMailFailure::Other);
    }

    // A subject of any script, folded after "Subject: ": every line within
    // 78 characters and every encoded word within the 75 a reader allows.
    void subjectFolding_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::newRow("Hebrew") << QStringLiteral("חשבון חלקי מספר 12 לחוזה בניין מגורים ברחוב הרצל, אושר על ידי מנהל "
                                                 "הפרויקט ונשלח לתשלום");
        // 120 letters of two bytes each give 240 bytes without a blank to fold at, so the text has
        // to be divided into several encoded words.
        QTest::newRow("Hebrew without blanks") << QString(120, QChar(0x05d0));
        QTest::newRow("three-byte signs") << QString(90, QChar(0x20aa));
        // Each of these is a surrogate pair in a QString and four bytes in UTF-8. Every encoded
        // word must decode by itself, so a cut may fall only between whole characters.
        QTest::newRow("four-byte characters") << QString::fromUcs4(U"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
        QTest::newRow("mixed") << QStringLiteral("Invoice 2026/0017 — ") + QString(60, QChar(0x05d1));
    }
    void subjectFolding()
    {
        QFETCH(QString, subject);
        // "Subject: " takes up 9 characters. The encoder is told so because its first line has
        // only 78 - 9 = 69 left.
        const QByteArray header = "Subject: " + EncodeMailHeaderText(subject, 9);
        static const QRegularExpression word(QStringLiteral("=\\?[^?]+\\?[BbQq]\\?[^?]*\\?="));
        for (const QByteArray &line : header.split('\n')) {
            // The CR belongs to the line end and is taken off, so 78 is the length of the text
            // alone.
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            QVERIFY2(l.size() <= 78, l.constData());
            for (auto m = word.globalMatch(QString::fromLatin1(l)); m.hasNext();)
                QVERIFY2(m.next().capturedLength() <= 75, l.constData());
        }
        // Unfolding removes only the CR LF. The blank that begins each continuation line stays,
        // and between two encoded words it is not part of the text.
        QCOMPARE(ParsedMail::decodeHeader(QString::fromLatin1(header.mid(9)).remove(QLatin1String("\r\n"))), subject);
    }

    void headerWordsAreShortAndDecode()
    {
        const QString text = QString(200, QChar(0x05d0)) + QStringLiteral(" end");
        const QByteArray h = EncodeMailHeaderText(text);
        // No width used by a header name is passed here. The limit is 75 characters and the CR.
        for (const QByteArray &line : h.split('\n'))
            QVERIFY(line.size() <= 76);
        QCOMPARE(ParsedMail::decodeHeader(QString::fromLatin1(h).remove(QLatin1String("\r\n"))), text);
        // CR LF becomes one blank, so the rest stays part of the same header's text.
        QCOMPARE(EncodeMailHeaderText(QStringLiteral("plain\r\nBcc: x")), QByteArray("plain Bcc: x"));
    }

    // The sender's name is one phrase whatever it holds: a comma or a colon
    // makes no second mailbox or group, a line break no header.
    void senderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("raw");     // the From header as sent; '' = not compared
        QTest::addColumn<QString>("decoded"); // '' = refused
        // Bare, the comma would end one mailbox and start a second, so the name goes in quotes.
        QTest::newRow("comma") << "Cohen, Dan" << "\"Cohen, Dan\" <office@nuk.example>"
                               << "\"Cohen, Dan\" <office@nuk.example>";
        QTest::newRow("colon and brackets") << "Team: <x@y.example>;" << "\"Team: <x@y.example>;\" <office@nuk.example>"
                                            << "\"Team: <x@y.example>;\" <office@nuk.example>";
        QTest::newRow("quote and backslash") << "Dan \"D\" \\" << "\"Dan \\\"D\\\" \\\\\" <office@nuk.example>"
                                             << "\"Dan \\\"D\\\" \\\\\" <office@nuk.example>";
        // Inside the encoded word the comma is no longer visible as a separator, so this name
        // needs no quotes.
        QTest::newRow("Hebrew with a comma") << "כהן, דן" << "" << "כהן, דן <office@nuk.example>";
        // A subject's line break turns into a blank, but a control character in the sender's name
        // stops the whole send.
        QTest::newRow("line break and Bcc") << "Dan\r\nBcc: x@y.example" << "" << "";
        QTest::newRow("NUL") << QStringLiteral("Dan%1x").arg(QChar(0)) << "" << "";
        QTest::newRow("Hebrew with a line break") << "דן\nכהן" << "" << "";
    }
    void senderName()
    {
        QFETCH(QString, name);
        QFETCH(QString, raw);
        QFETCH(QString, decoded);
        FakeSmtpServer server;
        TMailSettings s = local(server.port());
        s.FromName = name;
        TMailMessage m;
        m.To = {QStringLiteral("a@x.example")};
        m.Subject = QStringLiteral("x");
        m.TextBody = QStringLiteral("x");
        if (decoded.isEmpty()) {
            try {
                SmtpSend(s, QString(), m);
                QFAIL("sent");
            } catch (const NukError &e) {
                QVERIFY2(e.message().contains(QLatin1String("control character")), qPrintable(e.message()));
            }
            QVERIFY(server.mails().isEmpty());
            return;
        }
        SmtpSend(s, QString(), m);
        const ParsedMail p = ParsedMail::parse(server.mails().value(0).data);
        const QString from = p.headers.value("from");
        // For names outside ASCII only the shape is checked: an encoded word at the start and no
        // bare comma that a reader would take as a separator.
        if (!raw.isEmpty())
            QCOMPARE(from, raw);
        else
            QVERIFY2(from.startsWith(QLatin1String("=?UTF-8?B?")) && !from.contains(QLatin1Char(',')), qPrintable(from));
        QCOMPARE(ParsedMail::decodeHeader(from), decoded);
        QVERIFY(!p.headers.contains("bcc"));
    }

    // The attachment's name arrives as it was on disk (less control
    // characters), in both the RFC 2231 and the encoded-word form, and
    // never adds a header to its part.
    void attachmentNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("encoded"); // sent in the RFC 2231 form
        QTest::newRow("plain ASCII") << "Report 1.pdf" << "Report 1.pdf" << false;
        // The line break is dropped and the rest closes up, so what could have been a header line
        // is now part of the name.
        QTest::newRow("line break and header") << "x\r\nX-Evil: 1.pdf" << "xX-Evil: 1.pdf" << false;
        QTest::newRow("quote") << "a\"b.pdf" << "a\"b.pdf" << false;
        // 94 characters with filename="" around them come to 105, more than a line of 78 holds, so
        // even plain ASCII takes the sectioned form.
        QTest::newRow("long ASCII") << QString(90, QLatin1Char('a')) + ".pdf" << QString(90, QLatin1Char('a')) + ".pdf"
                                    << true;
        QTest::newRow("Hebrew") << "דו\"ח מרץ.pdf" << "דו\"ח מרץ.pdf" << true;
        // 100 letters make 200 bytes, and with .pdf the name stays under the usual limit of 255
        // bytes for a file name. Percent-encoding turns each byte into three characters, 600 for
        // the letters, which calls for several numbered sections.
        QTest::newRow("long Hebrew") << QString(100, QChar(0x05e9)) + ".pdf" << QString(100, QChar(0x05e9)) + ".pdf"
                                     << true;
        QTest::newRow("Hebrew with a line break") << "דו\nח.pdf" << "דוח.pdf" << true;
    }
    void attachmentNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, received);
        QFETCH(bool, encoded);
        FakeSmtpServer server;
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        QFile f(path);
        // Quotes and line breaks in a name need a file system that accepts them, so a failed open
        // is reported with the path.
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write("content");
        f.close();
        TMailMessage m;
        m.To = {QStringLiteral("a@x.example")};
        m.Subject = QStringLiteral("x");
        m.TextBody = QStringLiteral("x");
        m.Attachments << path;
        SmtpSend(local(server.port()), QString(), m);
        const QByteArray data = server.mails().value(0).data;
        const ParsedMail p = ParsedMail::parse(data);
        QCOMPARE(p.parts.size(), 2);
        const auto &part = p.parts[1];
        QCOMPARE(part.content, QByteArray("content"));
        QVERIFY2(!part.headers.contains("x-evil"), qPrintable(part.headers.keys().join(QLatin1Char(','))));
        // This covers the whole message, not just the headers: each line keeps to its length and
        // each byte to 7 bits.
        for (const QByteArray &line : data.split('\n')) {
            QVERIFY2(withinHeaderLine(line), line.constData());
            for (const char c : line)
                QVERIFY2(static_cast<unsigned char>(c) < 0x80, "raw UTF-8 on the wire");
        }
        const QString disposition = part.headers.value("content-disposition");
        QVERIFY2(disposition.startsWith(QLatin1String("attachment;")), qPrintable(disposition));
        if (encoded)
            QCOMPARE(rfc2231Name(disposition), received);
        else
            QVERIFY2(!disposition.contains(QLatin1String("filename*")), qPrintable(disposition));
        // The quoted parameter is checked in every row, also next to an RFC 2231 name. The quoting
        // comes off first, then the encoded words are decoded.
        QCOMPARE(ParsedMail::decodeHeader(quotedName(disposition)), received);
    }

    // Long subjects fold at blanks within 78 (never one line past 998); a
    // word too long for a line goes as encoded words. Each reads back whole.
    void longSubjects_data()
    {
        QTest::addColumn<QString>("subject");
        // 240 times five characters is 1,200, or 1,199 once the last blank is trimmed.
        QTest::newRow("1,200 characters in words") << QStringLiteral("word ").repeated(240).trimmed();
        QTest::newRow("one word of 1,200") << QString(1200, QLatin1Char('x'));
        QTest::newRow("Hebrew of 600") << QStringLiteral("שלום ").repeated(120).trimmed();
        // Sent as it stands, this would be decoded by the reader and show something else, so it
        // has to be encoded once more to arrive as typed.
        QTest::newRow("text that looks encoded") << "=?UTF-8?B?QUFB?=";
    }
    void longSubjects()
    {
        QFETCH(QString, subject);
        FakeSmtpServer server;
        TMailMessage m;
        m.To = {QStringLiteral("a@x.example")};
        m.Subject = subject;
        m.TextBody = QStringLiteral("x");
        SmtpSend(local(server.port()), QString(), m);
        const QByteArray data = server.mails().value(0).data;
        // The first empty line ends the header block, so the body's lines are left out of this
        // check.
        for (const QByteArray &line : data.left(data.indexOf("\r\n\r\n")).split('\n'))
            QVERIFY2(withinHeaderLine(line), line.constData());
        QCOMPARE(ParsedMail::decodeHeader(ParsedMail::parse(data).headers.value("subject")), subject);
    }

    // A long list of recipients folds between addresses, each line within 78.
    void manyRecipientsFold()
    {
        FakeSmtpServer server;
        TMailMessage m;
        // The addresses are 33 or 34 characters long, 670 in all before separators, so one line of
        // 78 cannot hold them. Unfolded, the header must equal the plain list again.
        for (int i = 0; i < 20; ++i)
            m.To << QStringLiteral("recipient%1@subcontractors.example").arg(i);
        m.Subject = QStringLiteral("x");
        m.TextBody = QStringLiteral("x");
        SmtpSend(local(server.port()), QString(), m);
        const QByteArray data = server.mails().value(0).data;
        for (const QByteArray &line : data.left(data.indexOf("\r\n\r\n")).split('\n'))
            QVERIFY2(withinHeaderLine(line), line.constData());
        QCOMPARE(ParsedMail::parse(data).headers.value("to"), m.To.join(QStringLiteral(", ")));
        QCOMPARE(server.mails().value(0).recipients.size(), 20);
    }

    // A domain outside ASCII goes in its punycode form to the envelope and
    // to the headers alike.
    void hebrewDomain()
    {
        FakeSmtpServer server;
        TMailSettings s = local(server.port());
        s.FromAddress = QStringLiteral("office@משרד.example");
        TMailMessage m;
        m.To = {QStringLiteral("a@דוגמה.example")};
        m.Cc = {QStringLiteral("b@x.example")};
        m.Subject = QStringLiteral("x");
        m.TextBody = QStringLiteral("x");
        SmtpSend(s, QString(), m);
        const auto mail = server.mails().value(0);
        QCOMPARE(mail.from, QStringLiteral("<office@xn--7dbv4ad.example>"));
        QCOMPARE(mail.recipients, QStringList({"<a@xn--6dbbec0c.example>", "<b@x.example>"}));
        const ParsedMail p = ParsedMail::parse(mail.data);
        QCOMPARE(p.headers.value("to"), QStringLiteral("a@xn--6dbbec0c.example"));
        // The header begins with the encoded Hebrew name, so only its end is compared.
        QVERIFY(p.headers.value("from").endsWith(QLatin1String(" <office@xn--7dbv4ad.example>")));
        QVERIFY(p.headers.value("message-id").endsWith(QLatin1String("@xn--7dbv4ad.example>")));
    }

    // A message held for later goes out from the first check after its time,
    // with the attachment it had when it was handed over.
    void deferredDeliveryWaitsInOutbox()
    {
        FakeSmtpServer server;
        // SendMail and SendDueMail take no settings, so the server's address and port have to be
        // saved before either is called.
        local(server.port()).Save();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
        f.close();
        TMailMessage m;
        m.To = {QStringLiteral("a@x.example")};
        m.Subject = QStringLiteral("later");
        m.TextBody = QStringLiteral("x");
        m.Attachments << file;
        m.DeferredUntil = QDateTime::currentDateTime().addMSecs(1500);
        SendMail(m);
        // With the original gone, the content that arrives later can only come from a copy taken
        // during SendMail.
        QFile::remove(file);
        QVERIFY(server.mails().isEmpty());
        QCOMPARE(QFileInfo(MailOutboxFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        // The 1,500 ms are not yet over, so nothing is due. The result is the number of messages
        // sent.
        QCOMPARE(SendDueMail(), 0);
        // 1,700 ms from here is past the due time with at least 200 ms to spare.
        QTest::qWait(1700);
        QCOMPARE(SendDueMail(), 1);
        QCOMPARE(server.mails().size(), 1);
        const ParsedMail p = ParsedMail::parse(server.mails()[0].data);
        QCOMPARE(p.parts.value(1).content, QByteArray("kept"));
        // A sent message leaves the outbox along with its folder, so a second check does not send
        // it again.
        QCOMPARE(SendDueMail(), 0);
        QVERIFY(QDir(MailOutboxFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // A hundred names held: an error, not a silently reused name.
    void fileNamesInPrivateFolder()
    {
        // Files or folders left by an earlier run would shift the names expected below, so the
        // folder is removed and the next call creates it afresh.
        QDir(PrivateOfficeFolder(QStringLiteral("NukPdfTest"))).removeRecursively();
        const QString folder = PrivateOfficeFolder(QStringLiteral("NukPdfTest"));
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(FirstWritableFileName(folder, "NukPdf", "pdf")).fileName(), QStringLiteral("NukPdf.pdf"));
        // Names that cannot be written (here folders of that name, which even
        // root cannot open as files) are passed over.
        const auto block = [&](int i) {
            // Candidate 0 is the name without a number, followed by NukPdf1.pdf up to
            // NukPdf99.pdf, a hundred in all.
            const QString name = i == 0 ? QStringLiteral("NukPdf.pdf") : QStringLiteral("NukPdf%1.pdf").arg(i);
            // An earlier call may have left a file of this name, and a folder cannot be made where
            // a file stands.
            QFile::remove(QDir(folder).filePath(name));
            QDir(folder).mkpath(name);
        };
        // With candidates 0, 1 and 2 blocked, the first one free is number 3.
        for (int i = 0; i < 3; ++i)
            block(i);
        QCOMPARE(QFileInfo(FirstWritableFileName(folder, "NukPdf", "pdf")).fileName(), QStringLiteral("NukPdf3.pdf"));
        // Blocks 3 to 99 as well, so no candidate remains and the call has to throw.
        for (int i = 3; i < 100; ++i)
            block(i);
        QVERIFY_THROWS_EXCEPTION(NukError, FirstWritableFileName(folder, "NukPdf", "pdf"));
        QDir(folder).removeRecursively();
    }
};

// A core application is enough: it gives qWait an event loop and needs no display.
QTEST_GUILESS_MAIN(tst_SmtpMailer)
#include "tst_SmtpMailer.moc"
