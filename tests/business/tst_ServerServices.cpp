// The maker's server services against a scripted server on 127.0.0.1, and
// the allocation-number, document and order-mail rules on a real database.
#include "business/CustomerNumber.h"
#include "business/ServerServices.h"
#include "core/data/NukDatabase.h"
#include "core/lib/CodePages.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QUrl>

using namespace DmsTestEnv;
using namespace QueueTestHelpers;

namespace {

const QString kQueryPage = QStringLiteral("/scripts/WebSorvek20.dll/GetQueryResult.Html");
const QString kQueuePage = QStringLiteral("/scripts/DmsServer16.dll/SetServerList.Html");

// Turns the outcome of a call into one string a case can compare: empty when it returned normally,
// "<abort>" for a NukAbort, otherwise the NukError's message. The NukAbort handler stands first,
// so an abort gives the marker and not its text whatever the relation between the two types. Other
// exception types pass through to the test framework.
QString raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const NukAbort &) {
        return QStringLiteral("<abort>");
    } catch (const NukError &e) {
        return e.message();
    }
    return QString();
}

// Records the documents the desktop is asked to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this slot by its name, "open", so it has to stay a slot taking one
    // QUrl. Urls are appended in the order they arrive, which lets a case read the newest with
    // last().
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The certificates and the server are made once and shared by all cases; what a case changes is
// the server's script, the stored settings and the servers in use. The script is renewed before
// each case, while settings and servers have to be put back by the case that changed them.
class tst_ServerServices : public QObject
{
    Q_OBJECT

    TestCertificates m_certs;
    std::unique_ptr<FakeDocServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        // The certificates come first because the server is started with them. If none could be
        // made, QVERIFY2 leaves the function here, and QtTest then runs no case, so no case meets
        // the null m_server.
        m_certs = setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        m_server = startMakerServer(m_certs);
    }
    // Each case scripts its own answers.
    void init()
    {
        // QtTest calls init before each data row as well as before each plain case, so a row never
        // sees an answer scripted by the row before it.
        m_server->clearScript();
        // Clearing the script takes this page's answer away too, so it is given again each time.
        // The answer carries the server's own address between "OK_" and "_0".
        m_server->script(activePage(), 200, "OK_" + m_server->address().toUtf8() + "_0");
    }

    void encodings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // The bytes of "abc" are 97, 98 and 99, padded to 097098099. The expected text keeps the
        // last digit in place and has the eight before it reversed: 09709809 becomes 90890790,
        // then 9 follows. The two one-byte rows fit the same pattern: 224 and 009.
        QTest::newRow("abc") << "abc" << "908907909";
        QTest::newRow("empty") << "" << "";
        // Alef is byte 224 of code page 1255.
        QTest::newRow("hebrew letter") << "א" << "224";
        // Tab is byte 9. Without the leading zeros the decoder could not cut the digits into
        // groups of three.
        QTest::newRow("one digit byte") << "\t" << "009";
    }
    void encodings()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(EncodeQueueText(text), encoded);
        // The way back is checked as well because queueMail and queueServerEmailSetsDoNotReply
        // read the sent statement through decodeQueueText.
        QCOMPARE(decodeQueueText(encoded), text);
        QCOMPARE(Pad3(QStringLiteral("7")), QStringLiteral("007"));
        // Pad3 gives exactly three characters: a short text is filled with zeros on the left, and
        // a longer one loses its leading characters, so "1234" becomes "234".
        QCOMPARE(Pad3(QStringLiteral("1234")), QStringLiteral("234"));
        QCOMPARE(ReverseText(QStringLiteral("אבג1")), QStringLiteral("1גבא"));
    }

    // The programs' item look-up: on a workstation with no maker's server set
    // up it answers empty at once without a request (it works offline); with
    // one it asks it.
    void makerServerQueryOffline()
    {
        // The answer is scripted before the servers are taken away. The empty result below
        // therefore comes from not asking, which the empty request list confirms, and not from a
        // server with nothing to say.
        m_server->script(kQueryPage, 200, "OK_Cement");
        m_server->clearRequests();
        DmsTestEnv::useServers(QString(), QString());
        QCOMPARE(MakerServerSqlQuery(QStringLiteral("SELECT 1 as Result")), QString());
        QVERIFY(m_server->requests().isEmpty());
        // The second address is a dead one, so "Cement" can only have come from the scripted
        // server. This call also leaves the test server set for the cases that follow.
        DmsTestEnv::useServers(m_server->address(), DmsTestEnv::deadAddress());
        QCOMPARE(MakerServerSqlQuery(QStringLiteral("SELECT 1 as Result")), QStringLiteral("Cement"));
    }

    // A workstation whose servers do not answer hears "no internet
    // connection" once, at the server choice; the look-ups after it work
    // offline: an empty answer at once, no error (so no second notice about
    // the maker's server), no further message.
    void makerServerQueryAfterFailedChoice()
    {
        DmsTestEnv::useServers(DmsTestEnv::deadAddress(), DmsTestEnv::deadAddress());
        // The guard is made before the first check, because a failing QVERIFY or QCOMPARE returns
        // from the function at once. Without it the later cases would go on with two dead servers.
        const auto online = qScopeGuard([this] { DmsTestEnv::useServers(m_server->address(), DmsTestEnv::deadAddress()); });
        MessageCatcher catcher;
        {
            // Making the object is enough to set off the server choice, which fails here on both
            // addresses. The block ends its life before the look-up, so what follows depends on
            // the remembered offline state and not on this object.
            TNukHttp first;
        }
        QVERIFY(IsOffline());
        QCOMPARE(catcher.texts, QStringList{QStringLiteral("אין חיבור לאינטרנט")});
        // The marker is overwritten only if the look-up returns. Should it raise, the text stays
        // and gets the error's message added, so the comparison with the empty string fails and
        // shows the cause.
        QString answer = QStringLiteral("<raised>");
        try {
            answer = MakerServerSqlQuery(QStringLiteral("SELECT 1 as Result"));
        } catch (const NukError &e) {
            answer += QLatin1Char(' ') + e.message();
        }
        QCOMPARE(answer, QString());
        // Still one message: the look-up added none to the notice given at the server choice.
        QCOMPARE(catcher.texts.size(), 1);
    }

    void remoteQueryAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("value") << QByteArray("OK_Pipe\t12.5") << "Pipe\t12.5" << "";
        // Only the first "OK_" is taken off. Splitting at each underscore would lose the "_b".
        QTest::newRow("value with underscores") << QByteArray("OK_a_b") << "a_b" << "";
        QTest::newRow("OK_ is empty") << QByteArray("OK_") << "" << "";
        QTest::newRow("OK alone is empty") << QByteArray("OK") << "" << "";
        // The error carries the server's whole answer, "ERR_" included; nothing is cut from a
        // refusal.
        QTest::newRow("refusal") << QByteArray("ERR_Invalid column name") << "" << "ERR_Invalid column name";
        QTest::newRow("lower-case ok is a refusal") << QByteArray("ok_x") << "" << "ok_x";
    }
    void remoteQueryAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        QFETCH(QString, error);
        m_server->script(kQueryPage, 200, answer);
        // A user's own setting cannot change the text the programs are known by.
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("RemoteQueryPass"), QStringLiteral("mine"));
        TNukHttp http;
        // The list is cleared after TNukHttp is made, so requests sent while it chose its server
        // are left out and the count of 1 below covers the query alone.
        m_server->clearRequests();
        // The text holds characters that mean something in a form body: a bare & would end the
        // field after "a''b", and a bare + would be read as a blank. Getting the same text back
        // from the SqlStr field shows that they were escaped.
        const QString sql = QStringLiteral("SELECT Teur as Result FROM ItemsSpk WHERE Item='a''b&c=+d'");
        QString got;
        // When the call raises, got is never assigned and stays empty, which is why the refusal
        // rows expect an empty result beside their error.
        QCOMPARE(raised([&] { got = RemoteSqlQuery(http, sql); }), error);
        QCOMPARE(got, result);
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, kQueryPage);
        QCOMPARE(requests[0].method, QStringLiteral("POST"));
        const auto fields = formFields(requests[0].body);
        QCOMPARE(fields.value(QStringLiteral("Pass")), QStringLiteral("PumBrightOak7"));
        QCOMPARE(fields.value(QStringLiteral("SqlStr")), sql);
        // The setting is stored outside this object and would otherwise still be there for the
        // next row and the next case.
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("RemoteQueryPass"));
    }

    void queueMail_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("doNotReply");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("statement"); // '' = no request
        QTest::addColumn<QString>("error");
        QTest::newRow("no recipients: no request") << "" << true << QByteArray("OK_") << "" << "";
        // Each quote in the subject is doubled, so the text from "Bill" to the two dashes stays
        // one literal. The line break in the body is sent as it is, and the last three values are
        // the high, HTML and do-not-reply flags as 1.
        QTest::newRow("quotes stay inside the literals")
            << "a@x.com;b@y.com" << true << QByteArray("OK_1")
            << "INSERT INTO SendEmailList (ToList,Subject,Body,ReplyTo,mpHigh,IsHtml,DoNotReply) VALUES "
               "('a@x.com;b@y.com','Bill ''7'');DROP TABLE x--','<b>שלום</b>\r\nline','',1,1,1)"
            << "";
        // The same mail with replies allowed differs only in the last value, 0. The server's
        // refusal text becomes the error unchanged, yet the statement was sent and is still
        // checked.
        QTest::newRow("reply allowed, refused by the server")
            << "a@x.com" << false << QByteArray("Error_queue full")
            << "INSERT INTO SendEmailList (ToList,Subject,Body,ReplyTo,mpHigh,IsHtml,DoNotReply) VALUES "
               "('a@x.com','Bill ''7'');DROP TABLE x--','<b>שלום</b>\r\nline','',1,1,0)"
            << "Error_queue full";
    }
    void queueMail()
    {
        QFETCH(QString, to);
        QFETCH(bool, doNotReply);
        QFETCH(QByteArray, answer);
        QFETCH(QString, statement);
        QFETCH(QString, error);
        m_server->script(kQueuePage, 200, answer);
        TNukHttp http;
        m_server->clearRequests();
        // The outcome is compared before the requests are looked at, so the row without recipients
        // also proves that nothing is raised when there is nobody to write to.
        QCOMPARE(raised([&] {
                     QueueServerMail(http, to, QStringLiteral("Bill '7');DROP TABLE x--"),
                                     QStringLiteral("<b>שלום</b>\r\nline"), QString(), true, true, doNotReply);
                 }),
                 error);
        const auto requests = m_server->requests();
        if (statement.isEmpty()) {
            QVERIFY(requests.isEmpty());
            return;
        }
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, kQueuePage);
        const auto fields = formFields(requests[0].body);
        // The whole list of field names is compared, so an extra field fails as surely as a
        // missing one. The statement itself travels encoded in port1.
        QCOMPARE(fields.keys(), (QStringList{QStringLiteral("AppKey"), QStringLiteral("port1")}));
        QVERIFY(!fields.value(QStringLiteral("AppKey")).isEmpty());
        QCOMPARE(decodeQueueText(fields.value(QStringLiteral("port1"))), statement);
    }

    void queueServerEmailSetsDoNotReply()
    {
        m_server->script(kQueuePage, 200, "OK_");
        TNukHttp http;
        m_server->clearRequests();
        QueueServerEmail(http, QStringLiteral("a@x.com"), QStringLiteral("s"), QStringLiteral("b"),
                         QStringLiteral("r@x.com"), false, false);
        // value(0) gives a default request if none was sent, so the check below fails with an
        // empty text where an index into an empty list would stop the program.
        const QString sent = decodeQueueText(formFields(m_server->requests().value(0).body).value(QStringLiteral("port1")));
        // QueueServerEmail has no argument for the do-not-reply flag. The two false arguments give
        // 0,0 and the closing 1 is the flag it sets by itself.
        QVERIFY2(sent.endsWith(QLatin1String("'s','b','r@x.com',0,0,1)")), qPrintable(sent));
    }

    void allocationNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("message"); // '' = accepted
        const QString tooShort = QStringLiteral("מספר הקצאה חייב להכיל לפחות 9 תווים.");
        const QString required = QStringLiteral("חובה להזין מספר הקצאה");
        // The length rule applies to any number that is given, whatever the amount or the VAT:
        // this row is far below the threshold and the next has no VAT, and both are refused.
        QTest::newRow("8 characters, small amount") << "12345678" << 17.0 << 10.0 << tooShort;
        QTest::newRow("8 characters, no VAT") << "12345678" << 0.0 << 90000.0 << tooShort;
        QTest::newRow("9 characters") << "123456789" << 17.0 << 90000.0 << "";
        QTest::newRow("empty, no VAT") << "" << 0.0 << 90000.0 << "";
        // An empty number is refused from the threshold up: 20000 against 20000 needs one,
        // 19999.99 does not. With VAT 0 even 90000 passes without a number.
        QTest::newRow("empty, amount equals the threshold") << "" << 17.0 << 20000.0 << required;
        QTest::newRow("empty, below the threshold") << "" << 17.0 << 19999.99 << "";
    }
    void allocationNumber()
    {
        QFETCH(QString, number);
        QFETCH(double, vat);
        QFETCH(double, amount);
        QFETCH(QString, message);
        TestDatabase db;
        TNukDatabase *d = db.descriptor();
        // The threshold in force on 1 March is the one of January; the one
        // that starts on the invoice date itself is not yet in force.
        ExecSql(d, QStringLiteral("INSERT INTO HakzaaTotal (Tar, Total) VALUES ('2024-01-01', 20000), "
                                  "('2024-03-01', 10000)"));
        MessageCatcher catcher;
        // If the 10000 row dated on the invoice day were used, the 19999.99 row would be refused,
        // so that row pins down which threshold is in force.
        const QString result = raised([&] {
            CheckHakzaaNumber(d, number, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), amount, vat);
        });
        // A refusal shows its message to the user and then aborts, so the reason is looked for in
        // the catcher and the raised text is only the marker. An accepted number must show
        // nothing.
        QCOMPARE(result, message.isEmpty() ? QString() : QStringLiteral("<abort>"));
        QCOMPARE(catcher.texts, message.isEmpty() ? QStringList() : QStringList{message});
    }

    void allocationNumberWithoutThreshold()
    {
        TestDatabase db;
        ExecSql(db.descriptor(), QStringLiteral("INSERT INTO HakzaaTotal (Tar, Total) VALUES ('2024-01-01', NULL)"));
        // A NULL total means there is no threshold: an amount of 1e9 with VAT passes without a
        // number. Returning is the whole check, since an exception would fail the case.
        CheckHakzaaNumber(db.descriptor(), QString(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)), 1e9, 17);
    }

    void orderRecipients_data()
    {
        QTest::addColumn<QString>("ordererEmail");
        QTest::addColumn<QString>("projectList");
        QTest::addColumn<QString>("expected");
        QTest::newRow("orderer first") << "dan@x.com" << "a@x.com; b@x.com" << "dan@x.com;a@x.com;b@x.com";
        QTest::newRow("no orderer address") << "" << "a@x.com;;b@x.com" << "a@x.com;b@x.com";
        // CRLF, a single line feed, the no-break space U+00A0 and a comma each part two addresses.
        // The leading blank and the closing comma produce no empty entry.
        QTest::newRow("line breaks and blanks")
            << "" << QStringLiteral(" a@x.com\r\nb@x.com\nc@x.com\u00A0d@x.com,") << "a@x.com;b@x.com;c@x.com;d@x.com";
        // With an orderer but no project list, the separator after the first address stays in the
        // result.
        QTest::newRow("no project list") << "dan@x.com" << "" << "dan@x.com;";
    }
    void orderRecipients()
    {
        QFETCH(QString, ordererEmail);
        QFETCH(QString, projectList);
        QFETCH(QString, expected);
        TestDatabase db;
        // An empty list is written as NULL and not as an empty string, so the last row covers a
        // project whose column was never filled.
        db.exec(QStringLiteral("INSERT INTO Pr (Pr, Teur, SendOrderEmail) VALUES ('P1', 'Tower', %1)")
                    .arg(projectList.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + projectList + QLatin1Char('\'')));
        // The orderer's address is reached in two steps: order 7 names 'dan' in OrderedBy, and the
        // user of that name has the address.
        db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Email) VALUES ('dan', '%1')").arg(ordererEmail));
        db.exec(QStringLiteral("INSERT INTO Zudevu (Ord, Pr, OrderedBy) VALUES (7, 'P1', 'dan')"));
        QCOMPARE(GetOrderEmailRecipients(db.descriptor(), 7, QStringLiteral("P1")), expected);
    }

    void documentFromOutsideSystem()
    {
        TestDatabase db;
        TNukDatabase *d = db.descriptor();
        // The reset takes no database, so the cached customer number belongs to the whole process
        // and could come from a database used by an earlier case.
        ResetCustomerNumberCache();
        db.exec(QStringLiteral("CREATE SCHEMA officelight; CREATE TABLE officelight.documents "
                               "(ID integer, document varchar(100), path text)"));
        db.exec(QStringLiteral("INSERT INTO officelight.documents VALUES (1, 'Bill 7', '/srv/ol/bill7.pdf'), "
                               "(2, 'x.pdf', '/srv/ol/x.pdf')"));
        db.exec(QStringLiteral("UPDATE Setup_Ext1 SET FilesDirOfficeLight=1"));
        NukSettings::setValue(QStringLiteral("OfficeLight"), QStringLiteral("DocumentsTable"),
                              QStringLiteral("officelight.documents"));
        OpenedUrls opened;
        // While the handler is set, file urls go to this object and no desktop program starts. It
        // has to be unset before the object goes out of scope at the end of the case.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

        // The given folder does not matter: "Bill 7.pdf" is found as document 'Bill 7', and the
        // path stored in the table is opened instead.
        OpenDocumentFile(d, nullptr, QStringLiteral("/home/u/scans/Bill 7.pdf"), QString(), QString());
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/ol/bill7.pdf"))});
        QCOMPARE(raised([&] { OpenDocumentFile(d, nullptr, QStringLiteral("/a/Missing.pdf"), {}, {}); }),
                 QStringLiteral("הקובץ /a/Missing.pdf לא נמצא באופיסלייט"));
        // A configured name that is not a plain table name never reaches SQL.
        NukSettings::setValue(QStringLiteral("OfficeLight"), QStringLiteral("DocumentsTable"),
                              QStringLiteral("officelight.documents; DROP TABLE Pr"));
        // The table does hold a document 'x.pdf', so the refusal comes from the configured name
        // and not from a missing row.
        QVERIFY(raised([&] { OpenDocumentFile(d, nullptr, QStringLiteral("/a/x.pdf"), {}, {}); })
                    .startsWith(QLatin1String("The outside document system's table is not available")));
        // The query itself would fail if Pr were gone; 0 is simply the count of a table that this
        // case never filled.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM Pr")).toInt(), 0);

        // Without the outside system the path is opened as it is.
        db.exec(QStringLiteral("UPDATE Setup_Ext1 SET FilesDirOfficeLight=0"));
        OpenDocumentFile(d, nullptr, QStringLiteral("/home/u/a b.pdf"), QString(), QString());
        // Two urls in all, the first bill and this file, so the two refused calls opened nothing.
        QCOMPARE(opened.urls.size(), 2);
        QCOMPARE(opened.urls.last(), QUrl::fromLocalFile(QStringLiteral("/home/u/a b.pdf")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        NukSettings::remove(QStringLiteral("OfficeLight"), QStringLiteral("DocumentsTable"));
    }
};

int main(int argc, char **argv)
{
    // The environment is prepared before QApplication is made, because Qt reads parts of it, such
    // as the platform plugin's name, during construction. QTEST_MAIN leaves no place for such a
    // step, hence the written-out main.
    DmsTestEnv::prepareEnvironment("tst_ServerServices");
    QApplication app(argc, argv);
    tst_ServerServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ServerServices.moc"
