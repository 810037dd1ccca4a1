#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/office/MailService.h"
#include "platform/office/MailSettings.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/SmtpMailer.h"
#include "tests/support/FakeSmtpServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_SmtpMailer : public QObject
{
    Q_OBJECT
private:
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
        m.HtmlBody = QStringLiteral("<p dir=RTL>שלום<br>עולם</p>\r\n.\r\n..");
        m.Attachments << pdf;
        SmtpSend(local(server.port()), QString(), m);

        const auto mails = server.mails();
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails[0].from, QStringLiteral("<office@nuk.example>"));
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
        m.To = {QStringLiteral(" support@nuk.example")};
        m.Subject = QStringLiteral("Error");
        m.TextBody = QStringLiteral("line 1\nשורה 2");
        SmtpSend(local(server.port()), QString(), m);
        const ParsedMail p = ParsedMail::parse(server.mails().value(0).data);
        QCOMPARE(p.headers.value("subject"), QStringLiteral("Error"));
        QCOMPARE(server.mails().value(0).recipients, QStringList{"<support@nuk.example>"});
        QVERIFY(p.parts.value(0).headers.value("content-type").startsWith("text/plain; charset=UTF-8"));
        QCOMPARE(QString::fromUtf8(p.parts.value(0).content), m.TextBody);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<QString>("error");
        QTest::newRow("header injection") << "a@x.example\r\nBcc: evil@x.example" << "" << int(TMailSecurity::None)
                                          << "" << "Invalid mail address";
        QTest::newRow("two in one") << "a@x.example, b@x.example" << "" << int(TMailSecurity::None) << ""
                                    << "Invalid mail address";
        QTest::newRow("login in the clear") << "a@x.example" << "me" << int(TMailSecurity::None) << ""
                                            << "unencrypted";
        QTest::newRow("no TLS offered") << "a@x.example" << "me" << int(TMailSecurity::StartTls) << ""
                                        << "Mail was not sent";
        QTest::newRow("missing attachment") << "a@x.example" << "" << int(TMailSecurity::None) << "/nonexistent/x.pdf"
                                            << "cannot read the attachment";
        QTest::newRow("no recipient") << "" << "" << int(TMailSecurity::None) << "" << "no recipient";
    }
    void refused()
    {
        QFETCH(QString, to);
        QFETCH(QString, user);
        QFETCH(int, security);
        QFETCH(QString, attachment);
        QFETCH(QString, error);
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
            SmtpSend(s, QStringLiteral("secret"), m);
            QFAIL("sent");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(error, Qt::CaseInsensitive), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QLatin1String("secret")));
        }
        QVERIFY(server.mails().isEmpty());
        for (const QString &c : server.commands())
            QVERIFY2(!c.startsWith(QLatin1String("AUTH")), qPrintable(c));
    }

    void headerWordsAreShortAndDecode()
    {
        const QString text = QString(200, QChar(0x05d0)) + QStringLiteral(" end");
        const QByteArray h = EncodeMailHeaderText(text);
        for (const QByteArray &line : h.split('\n'))
            QVERIFY(line.size() <= 76);
        QCOMPARE(ParsedMail::decodeHeader(QString::fromLatin1(h).remove(QLatin1String("\r\n"))), text);
        QCOMPARE(EncodeMailHeaderText(QStringLiteral("plain\r\nBcc: x")), QByteArray("plain Bcc: x"));
    }

    // A message held for later goes out from the first check after its time,
    // with the attachment it had when it was handed over.
    void deferredDeliveryWaitsInOutbox()
    {
        FakeSmtpServer server;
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
        QFile::remove(file);
        QVERIFY(server.mails().isEmpty());
        QCOMPARE(QFileInfo(MailOutboxFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        QCOMPARE(SendDueMail(), 0);
        QTest::qWait(1700);
        QCOMPARE(SendDueMail(), 1);
        QCOMPARE(server.mails().size(), 1);
        const ParsedMail p = ParsedMail::parse(server.mails()[0].data);
        QCOMPARE(p.parts.value(1).content, QByteArray("kept"));
        QCOMPARE(SendDueMail(), 0);
        QVERIFY(QDir(MailOutboxFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // A hundred names held: an error, not a silently reused name.
    void fileNamesInPrivateFolder()
    {
        QDir(PrivateOfficeFolder(QStringLiteral("NukPdfTest"))).removeRecursively();
        const QString folder = PrivateOfficeFolder(QStringLiteral("NukPdfTest"));
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(FirstWritableFileName(folder, "NukPdf", "pdf")).fileName(), QStringLiteral("NukPdf.pdf"));
        // Names that cannot be written (here folders of that name, which even
        // root cannot open as files) are passed over.
        const auto block = [&](int i) {
            const QString name = i == 0 ? QStringLiteral("NukPdf.pdf") : QStringLiteral("NukPdf%1.pdf").arg(i);
            QFile::remove(QDir(folder).filePath(name));
            QDir(folder).mkpath(name);
        };
        for (int i = 0; i < 3; ++i)
            block(i);
        QCOMPARE(QFileInfo(FirstWritableFileName(folder, "NukPdf", "pdf")).fileName(), QStringLiteral("NukPdf3.pdf"));
        for (int i = 3; i < 100; ++i)
            block(i);
        QVERIFY_THROWS_EXCEPTION(NukError, FirstWritableFileName(folder, "NukPdf", "pdf"));
        QDir(folder).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(tst_SmtpMailer)
#include "tst_SmtpMailer.moc"
