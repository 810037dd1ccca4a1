/*
 * Drives outgoing mail from its text helpers through the compose window and the silent senders to
 * a fake SMTP server in the same process, then compares what arrived, or what the user was told,
 * with exact text. Mail settings, the interface language, the installed mail service and the error
 * shower are shared by the whole process, so what one test sets is still there for the next. Each
 * test that sends therefore first points the settings at a live or a dead server, and a test that
 * changes the language or the error shower puts it back.
 */
#include "business/MailOut.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/office/MailSettings.h"
#include "tests/support/FakeSmtpServer.h"
#include "ui/login/ErrorMsg.h"
#include "platform/db/DbConnection.h"
#include "ui/office/MailCompose.h"
#include "ui/office/MailFailureText.h"
#include "ui/office/OutlookMail.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// Qt Test runs the private slots in the order they are declared, after initTestCase. The private
// helpers above the slots are not tests and run only when called.
class tst_OutlookMail : public QObject
{
    Q_OBJECT
private:
    // Must run before the send it is meant for, with a server that stays alive until the mail has
    // been checked. The port is taken from the running server, so no fixed port has to be free.
    void useServer(const FakeSmtpServer &server)
    {
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.port();
        s.Security = TMailSecurity::None;
        s.FromAddress = QStringLiteral("user@nuk.example");
        s.Save();
    }
    // A mail server where nothing listens.
    static void useDeadServer()
    {
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = 1;
        s.Security = TMailSecurity::None;
        s.FromAddress = QStringLiteral("user@nuk.example");
        s.Save();
    }
    // The file is flushed and closed when f goes out of scope on return, so the content is on disk
    // before the caller attaches the path. A second call with the same name replaces the earlier
    // content.
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Returns the first visible compose window, or null when there is none. A window left open by
    // an earlier test could be returned instead of the expected one, which is why tests close
    // theirs at the end.
    static TMailCompose *openCompose()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<TMailCompose *>(w); c && c->isVisible())
                return c;
        return nullptr;
    }
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before the first test, so that no test saves mail settings or sends with
        // another store in place. The store takes ownership of the object.
        SecretStore::install(std::make_unique<MemorySecretStore>());
        // The Hebrew messages and right-to-left layouts expected below depend on this; only
        // composeInEnglish switches it off for a moment.
        HebrewInterface = true;
    }

    void paragraph()
    {
        // The second argument picks the direction, false for right to left and true for left to
        // right. A lone carriage return in the text must come out as a <br> within the same span,
        // not as a new paragraph.
        QCOMPARE(OutlookHtmlParagraph(QStringLiteral("א\rב"), false),
                 QStringLiteral("<p class=MsoNormal dir=RTL style='text-align:right;direction:rtl;unicode-bidi:embed'>"
                                "<span lang=HE style='font-family:\"Arial\",sans-serif'>א<br>ב</span>"
                                "<span dir=LTR><o:p></o:p></span></p>"));
        QVERIFY(OutlookHtmlParagraph(QStringLiteral("x"), true)
                    .startsWith(QStringLiteral("<p class=MsoNormal dir=LTR style='text-align:left;direction:ltr;")));
    }

    // The kind column picks the function under test, and its last character can carry an argument:
    // "split," splits at commas, "split;" at semicolons, and "token2" asks for token 2.
    void helpers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The text goes in right behind the closing bracket of the section's opening tag, which is
        // found although DIV is in capitals here and the closing tag is not.
        QTest::newRow("keep body") << "insert" << "<html><DIV class=WordSection1><p>sig</p></div>"
                                   << "<html><DIV class=WordSection1>P<p>sig</p></div>";
        // Without the section there is no place to insert, and the input comes back unchanged.
        QTest::newRow("no section") << "insert" << "<html><body>x</body>" << "<html><body>x</body>";
        QTest::newRow("comma and blank") << "split," << "a@x.example, b@y.example" << "a@x.example|b@y.example";
        QTest::newRow("leading blank") << "split;" << " a@x.example;b@y.example" << "a@x.example|b@y.example";
        QTest::newRow("stops at empty") << "split;" << "a@x.example;;b@y.example" << "a@x.example";
        QTest::newRow("comma kept") << "split;" << "a@x.example,b@y.example" << "a@x.example,b@y.example";
        QTest::newRow("fax digits") << "digits" << "03-123 45 67" << "031234567";
        // Replacing "a" by "aa" in "aXa" gives "aaXaa". The inserted text must not be searched
        // again, or a replacement that contains the searched text would never finish.
        QTest::newRow("no rescan") << "replace" << "aXa" << "aaXaa";
        // Tokens count from 1, so token 2 of "a*b*c" is "b". Asking past the last one, as in the
        // "token past" row, gives an empty string.
        QTest::newRow("token 2") << "token2" << "a*b*c" << "b";
        QTest::newRow("token last") << "token3" << "a*b*c*d" << "c";
        QTest::newRow("token past") << "token3" << "a*b" << "";
    }
    void helpers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString got;
        if (kind == QLatin1String("insert"))
            got = InsertAfterWordSection(input, QStringLiteral("P"));
        else if (kind.startsWith(QLatin1String("split")))
            got = SplitMailRecipients(input, kind.endsWith(QLatin1Char(','))).join(QLatin1Char('|'));
        else if (kind == QLatin1String("digits"))
            got = DigitsOnly(input);
        else if (kind == QLatin1String("replace"))
            got = ReplaceAllText(input, QStringLiteral("a"), QStringLiteral("aa"));
        else
            got = TokenAt(input, QStringLiteral("*"), kind.right(1).toInt());
        QCOMPARE(got, expected);
    }

    // The compose window as the report's mail opens it: fields filled, the
    // text inserted above the signature, both files attached; Send delivers
    // exactly that and closes the window.
    void composeAndSend()
    {
        FakeSmtpServer server;
        useServer(server);
        // Stored before the window is opened, because the body is checked for the signature as
        // soon as the window is up.
        NukSettings::setValue(QStringLiteral("Mail"), QStringLiteral("Signature"), QStringLiteral("<p>חתימה</p>"));
        const QString pdf = file(QStringLiteral("NukPdf.pdf"), "%PDF-1.4 x");
        const QString extra = file(QStringLiteral("נספח.txt"), "extra");
        // Several attachments travel in one string with an asterisk between the paths; the two
        // paths here become two list entries, in the same order.
        TMailCompose *w = OutlookComposeHtmlMail(QStringLiteral("דו\"ח"), QStringLiteral("שורה"), QStringLiteral("to@x.example"),
                                                 pdf + QLatin1Char('*') + extra, false, true, QStringLiteral("cc@x.example"));
        // Turns null when the window is destroyed. After the click on Send only this pointer may
        // be asked about the window, as w may already dangle.
        QPointer<TMailCompose> guard(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(w->ToEdit->text(), QStringLiteral("to@x.example"));
        QCOMPARE(w->CcEdit->text(), QStringLiteral("cc@x.example"));
        QCOMPARE(w->SubjectEdit->text(), QStringLiteral("דו\"ח"));
        QCOMPARE(w->AttachmentList->count(), 2);
        QCOMPARE(w->AttachmentList->item(1)->text(), QStringLiteral("נספח.txt"));
        // Read while the window still exists; the same string is compared with the first part of
        // the delivered mail further down.
        const QString body = w->HtmlBody();
        QVERIFY(body.indexOf(QStringLiteral("שורה")) < body.indexOf(QStringLiteral("חתימה")));
        QVERIFY(w->Body->toPlainText().contains(QStringLiteral("חתימה")));
        // The send button sits below the body, inside the window.
        QVERIFY(w->SendButton->mapTo(w, QPoint()).y() > w->Body->mapTo(w, QPoint()).y() + w->Body->height() - 1);
        // The folder is created first because saving a picture does not create missing
        // directories.
        QDir().mkpath(QString::fromLocal8Bit(qgetenv("NUK_TEST_OUT")) + QStringLiteral("/office"));
        w->grab().save(QString::fromLocal8Bit(qgetenv("NUK_TEST_OUT")) + QStringLiteral("/office/compose_he.png"));

        QTest::mouseClick(w->SendButton, Qt::LeftButton);
        // Keeps the event loop running until the window is gone, since its destruction may come
        // after the click has returned.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(server.mails().size(), 1);
        const ParsedMail p = ParsedMail::parse(server.mails()[0].data);
        QCOMPARE(ParsedMail::decodeHeader(p.headers.value("subject")), QStringLiteral("דו\"ח"));
        // To and Cc share one delivery: a single mail with two envelope recipients, written in
        // angle brackets as SMTP carries them.
        QCOMPARE(server.mails()[0].recipients, QStringList({"<to@x.example>", "<cc@x.example>"}));
        // One body part plus two attachments, which keep the order of the attachment list.
        QCOMPARE(p.parts.size(), 3);
        QCOMPARE(QString::fromUtf8(p.parts[0].content), body);
        QCOMPARE(p.parts[1].content, QByteArray("%PDF-1.4 x"));
        QCOMPARE(p.parts[2].content, QByteArray("extra"));
    }

    // The compose window of the English interface: English captions, laid
    // out left to right with the labels left of their boxes.
    void composeInEnglish()
    {
        // English is needed only while the window is built. It is switched back before the first
        // check, because a failing check leaves the function at once and later tests would
        // otherwise run in English.
        HebrewInterface = false;
        const QString pdf = file(QStringLiteral("Report.pdf"), "%PDF-1.4 x");
        TMailCompose *w = OutlookComposeHtmlMail(QStringLiteral("Bill 7"), QStringLiteral("Please find the bill attached."),
                                                 QStringLiteral("to@x.example"), pdf, true, false, QString());
        QPointer<TMailCompose> guard(w);
        // Closed also when a check fails, so no later test finds it.
        auto closeLater = qScopeGuard([&guard] {
            // Once the window has been destroyed the pointer is null, so nothing is closed twice.
            if (guard)
                guard->close();
        });
        HebrewInterface = true;
        QVERIFY(w->isVisible());
        QCOMPARE(w->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(w->windowTitle(), QStringLiteral("Mail Message"));
        QCOMPARE(w->SendButton->text(), QStringLiteral("Send"));
        QCOMPARE(w->AddButton->text(), QStringLiteral("Attach..."));
        QCOMPARE(w->SubjectEdit->text(), QStringLiteral("Bill 7"));
        QCOMPARE(w->AttachmentList->item(0)->text(), QStringLiteral("Report.pdf"));
        // The boxes stand right of their labels.
        QLabel *to = nullptr;
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->text() == QLatin1String("To"))
                to = l;
        QVERIFY(to);
        // Both positions are mapped to the window's coordinates, so they can be compared even if
        // the widgets have different parents: the label's right edge may at most touch the box's
        // left edge.
        QVERIFY(to->mapTo(w, QPoint()).x() + to->width() <= w->ToEdit->mapTo(w, QPoint()).x());
        QVERIFY(w->ToEdit->mapTo(w, QPoint()).x() + w->ToEdit->width() > w->width() / 2);
        const QString out = QString::fromLocal8Bit(qgetenv("NUK_TEST_OUT")) + QStringLiteral("/office");
        QDir().mkpath(out);
        QVERIFY(w->grab().save(out + QStringLiteral("/compose_en.png")));
        w->close();
        QTRY_VERIFY(guard.isNull());
    }

    // A failing send says so, naming what failed in the program's language
    // (the transport's own text only in the details), and keeps the window
    // with what the user typed.
    void failedSendKeepsWindow()
    {
        useDeadServer();
        TMailCompose *w = OutlookComposeTextMail(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("a@x.example"), {});
        QPointer<TMailCompose> guard(w);
        QString shown, details;
        SetErrorShower([&](const QString &message, const QString &moreDetails) {
            shown = message;
            details = moreDetails;
        });
        QVERIFY(!w->Send());
        // The error shower refers to local variables of this test, so it is taken out before the
        // text checks below can leave the function.
        SetErrorShower({});
        // U+2066 and U+2069 are invisible marks that isolate left-to-right text such as the server
        // address within Hebrew; they are removed so that the comparison can use plain text.
        shown.remove(QChar(0x2066)).remove(QChar(0x2069));
        QVERIFY2(shown.startsWith(QStringLiteral("הדואר לא נשלח: שרת הדואר 127.0.0.1:1 דחה את ההתחברות")), qPrintable(shown));
        QVERIFY2(details.startsWith(QStringLiteral("Mail was not sent: ")), qPrintable(details));
        QVERIFY(!guard.isNull());
        w->close();
    }

    // The program's own refusal reads as it stands (not "cannot perform the
    // operation"); a database's text is still translated.
    void ownRefusalShownAsItIs()
    {
        QCOMPARE(MailFailureText(NukError(QStringLiteral("אין נמען."))), QStringLiteral("אין נמען."));
        // The same function treats the two errors by type: a NukError keeps its own words, while a
        // DbError gets a Hebrew sentence in place of the English database text.
        QCOMPARE(MailFailureText(DbError(QStringLiteral("violation of primary key constraint"), QStringLiteral("23505"))),
                 QStringLiteral("קיימת רשומה עם מפתח זהה."));
    }

    // A silent send that fails (the rules' mail, as the approval mails
    // send it) tells the user once what failed, in the program's language,
    // with the transport's text in the details only; the caller stops
    // without a second message.
    void failedSilentSendTold()
    {
        useDeadServer();
        // Lists instead of single strings, so that a second message would be counted and not just
        // overwrite the first.
        QStringList shown, details;
        SetErrorShower([&](const QString &message, const QString &moreDetails) {
            shown << message;
            details << moreDetails;
        });
        // Runs on every way out of the test, and before the two lists are destroyed, because it is
        // declared after them.
        auto restore = qScopeGuard([] { SetErrorShower({}); });
        // The abort is what stops the caller; by the time it arrives here the message must already
        // have been shown.
        QVERIFY_THROWS_EXCEPTION(NukAbort, OutlookMailOut().SendPlain(QStringLiteral("s"), QStringLiteral("t"), QString(),
                                                                     QStringLiteral("a@x.example")));
        QCOMPARE(shown.size(), 1);
        const QString text = shown[0].remove(QChar(0x2066)).remove(QChar(0x2069));
        QVERIFY2(text.startsWith(QStringLiteral("הדואר לא נשלח: שרת הדואר 127.0.0.1:1 דחה את ההתחברות")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Mail was not sent")), qPrintable(text));
        QVERIFY2(details[0].startsWith(QStringLiteral("Mail was not sent: ")), qPrintable(details[0]));
    }

    // "Send by mail" on a message box opens the compose window with the
    // message's lines, no recipient.
    void messageBoxSendsByMail()
    {
        InstallMailService();
        TMsg msg;
        msg.SetText(QStringLiteral("שורה 1\r\nשורה 2"));
        msg.SetKind(1);
        msg.show();
        // The context menu holds the sendEvent call below until it is closed, so the click has to
        // come from a timer firing meanwhile. Closing the menu lets the test go on. A failing
        // check in here leaves only the lambda, not the test.
        QTimer::singleShot(50, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *send = menu->findChild<QAction *>(QStringLiteral("N1"));
            QVERIFY(send);
            send->trigger();
            menu->close();
        });
        // Sent to the viewport, the widget in a scroll area that receives mouse and context menu
        // events. The event needs the same point twice, in local and in screen coordinates.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), msg.Memo1()->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(msg.Memo1()->viewport(), &ev);
        TMailCompose *w = openCompose();
        QVERIFY(w);
        QVERIFY(w->ToEdit->text().isEmpty());
        // A carriage return followed by a line feed counts as one line break and gives a single
        // <br>.
        QVERIFY(w->HtmlBody().contains(QStringLiteral("שורה 1<br>שורה 2")));
        QVERIFY(w->HtmlBody().startsWith(QStringLiteral("<p class=MsoNormal dir=RTL")));
        w->close();
    }

    // The error window's details go to the support mailbox silently.
    void errorWindowMailsSupport()
    {
        FakeSmtpServer server;
        useServer(server);
        InstallMailService();
        // Stored before MailIsSetUp is asked, along with the server settings saved above.
        NukSettings::setValue(QStringLiteral("Support"), QStringLiteral("Mailbox"), QStringLiteral("support@nuk.example"));
        QVERIFY(TErrorMsg::MailIsSetUp());
        TErrorMsg::SendByOutlook(QStringLiteral("הודעת שגיאה Dizidu"), QStringLiteral("details\nפרטים"),
                                 QStringLiteral("support@nuk.example"));
        // Checked without waiting: the mail must have been delivered by the time SendByOutlook
        // returns.
        QCOMPARE(server.mails().size(), 1);
        const ParsedMail p = ParsedMail::parse(server.mails()[0].data);
        QCOMPARE(ParsedMail::decodeHeader(p.headers.value("subject")), QStringLiteral("הודעת שגיאה Dizidu"));
        // value(0) gives an empty part when the mail has none, so the comparison fails normally
        // where an index would be out of range.
        QCOMPARE(QString::fromUtf8(p.parts.value(0).content), QStringLiteral("details\nפרטים"));
        QCOMPARE(server.mails()[0].recipients, QStringList{"<support@nuk.example>"});
    }
};

// Creates the QApplication that the windows need before any test runs. The moc output is included
// below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_OutlookMail)
#include "tst_OutlookMail.moc"
