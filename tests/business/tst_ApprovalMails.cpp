// The approval rounds' mails as the document server's queue receives them:
// who is told after each action, what the page says, the program link, and
// an action that stands when its mail cannot be queued.
#include "business/ApprovalEngine.h"
#include "business/ApprovalMails.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "platform/base/NukError.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/SecurityForm.h"
#include "ui/office/MailCompose.h"
#include "ui/office/OutlookMail.h"
#include "business/MailOut.h"

#include <QListWidget>
#include <QLineEdit>

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace ApprovalFixture;
using namespace DmsTestEnv;
using namespace QueueTestHelpers;

namespace {

// Requests to this path are the ones counted as mails. The fake server also answers activePage(),
// and those requests must not be taken for a mail.
const QString kQueuePage = QStringLiteral("/scripts/DmsServer16.dll/SetServerList.Html");

// The values of a queued INSERT, literals unquoted:
// ToList, Subject, Body, ReplyTo, mpHigh, IsHtml, DoNotReply.
QStringList queuedValues(const QString &statement)
{
    // A small scanner rather than a split on commas, because subjects and bodies hold commas,
    // brackets and quotes of their own. ('a''b',1) gives a'b and 1. It expects each value to start
    // right after the comma: a space before a quote would send the literal down the unquoted
    // branch.
    QStringList values;
    // The 8 is the length of "VALUES (", so i starts on the first value. The text is assumed to be
    // present; without it indexOf gives -1 and the scan would start at position 7.
    int i = statement.indexOf(QLatin1String("VALUES (")) + 8;
    while (i < statement.size()) {
        QString v;
        if (statement[i] == QLatin1Char('\'')) {
            for (++i; i < statement.size(); ++i) {
                // A quote followed by another quote is an escaped one: a single quote is kept and
                // both are passed over. Any other quote ends the literal, and i is left on the
                // separator behind it.
                if (statement[i] == QLatin1Char('\'')) {
                    if (i + 1 < statement.size() && statement[i + 1] == QLatin1Char('\'')) {
                        v += QLatin1Char('\'');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += statement[i];
            }
        } else {
            // Bare values such as numbers and flags run up to the next comma or closing bracket
            // and are kept as text, so a high priority flag arrives as "1".
            while (i < statement.size() && statement[i] != QLatin1Char(',') && statement[i] != QLatin1Char(')'))
                v += statement[i++];
        }
        values << v;
        ++i; // ',' or ')'
    }
    return values;
}

} // namespace

// Each test builds its own database, acts through a TApprovalEngine with a scripted user
// interface, and then reads what reached the fake server or what was stored. The server and the
// global SecurityForm are shared by all the tests, so the signed-in user is set in the test before
// the action that depends on it.
class tst_ApprovalMails : public QObject
{
    Q_OBJECT

    TestCertificates m_certs;
    // Started once in initTestCase and kept for the whole run; init resets its replies and
    // recorded requests, so queued() sees the mails of the current test or data row.
    std::unique_ptr<FakeDocServer> m_server;

    // Recipients | subject | high priority of each queued mail, in order.
    QStringList queued(QStringList *bodies = nullptr, QStringList *replyTo = nullptr) const
    {
        QStringList mails;
        for (const auto &r : m_server->requests()) {
            if (r.path != kQueuePage)
                continue;
            // The INSERT travels encoded in the form field port1. The values are then read with
            // value(n), which gives an empty string for a missing position, so a malformed
            // statement shows up as a failed comparison and not as a crash.
            const QStringList v = queuedValues(decodeQueueText(formFields(r.body).value(QStringLiteral("port1"))));
            mails << v.value(0) + QLatin1Char('|') + v.value(1) + QLatin1Char('|') + v.value(4);
            // Bodies and reply addresses are appended in the same order as the mails, so index n
            // in either list belongs to mail n of the result.
            if (bodies)
                *bodies << v.value(2);
            if (replyTo)
                *replyTo << v.value(3);
        }
        return mails;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected subjects, pages and messages below are the Hebrew ones.
        HebrewInterface = true;
        CreateSecurityForm();
        // The certificates come before the server, which is started with them. A failed check here
        // makes Qt Test skip the test functions, so none of them meets a null m_server.
        m_certs = setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        m_server = startMakerServer(m_certs);
    }
    void init()
    {
        // Qt Test calls this before each test function and each data row. The default is a server
        // that accepts everything; a test that needs a failure replaces the script itself.
        m_server->clearScript();
        m_server->script(activePage(), 200, "OK_" + m_server->address().toUtf8() + "_0");
        m_server->script(kQueuePage, 200, "OK_");
        m_server->clearRequests();
    }
    void cleanupTestCase() { DestroySecurityForm(); }

    void afterAnAction_data()
    {
        // The codes are the state of stations 1 to 5 before the action. In "1,0,0,0,0" station 1
        // has signed and u2 acts at station 2. The mails are listed in sending order, which the
        // comparison checks: after a refusal the station returned to comes first, then the ones in
        // between, nearest to the refuser first.
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("station"); // chosen return station
        QTest::addColumn<QStringList>("mails");
        QTest::newRow("approval at 2: the next station acts, 2 is informed")
            << "1,0,0,0,0" << "u2" << false << ""
            << QStringList{"u3@x.com;s3@x.com|חשבון קבלן ממתין לאישורך|0", "info2@x.com|חשבון קבלן אושר|0"};
        QTest::newRow("approval at the last station: information only")
            << "1,1,1,1,0" << "u5" << false << "" << QStringList{"info5@x.com|חשבון קבלן אושר|0"};
        QTest::newRow("refusal from 4 to 1: station 1 acts, 3 and 2 are informed")
            << "1,1,1,0,0" << "u4" << true << "תחנה 1"
            << QStringList{"u1@x.com|חשבון מסורב, ממתין לטיפולך|1", "u3@x.com|לידיעתך, חשבון שסורב במערכת|1",
                           "u2@x.com|לידיעתך, חשבון שסורב במערכת|1"};
        // Station 2 holds code 2 instead of 1, and so u2 gets no mail, unlike in the row above.
        QTest::newRow("refusal past an automatic station informs only those who signed")
            << "1,2,1,0,0" << "u4" << true << "תחנה 1"
            << QStringList{"u1@x.com|חשבון מסורב, ממתין לטיפולך|1", "u3@x.com|לידיעתך, חשבון שסורב במערכת|1"};
    }
    void afterAnAction()
    {
        QFETCH(QString, codes);
        QFETCH(QString, user);
        QFETCH(bool, refuse);
        QFETCH(QString, station);
        QFETCH(QStringList, mails);
        TestDatabase db;
        makeRound(db, 2, codes, true);
        // A user who does not want approval mails is left out of them, not
        // out of refusals.
        db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,Email,EmailOnEishurSevevHH) VALUES ('u3b','u3b@x.com',0);"
                               " UPDATE htmAhraiHH SET UserName2='u3b',Email='s3@x.com' WHERE Tahana=3;"
                               " UPDATE htmAhraiHH SET EmailLeyedia='info' || Tahana || '@x.com'"));
        if (refuse)
            mails.replace(1, mails[1].replace(QLatin1String("u3@x.com|"), QLatin1String("u3@x.com;u3b@x.com|")));
        ScriptedApprovalUi ui;
        // The station is the scripted answer for a refusal, so it has to be in place before
        // PerformSignature runs.
        ui.station = station;
        TApprovalEngine engine(db.descriptor(), ui);
        engine.ReadStationCount();
        auto bill = openBill(2);
        SecurityForm->UserName = user;
        engine.PerformSignature(*bill, 1, refuse, false);
        // A mail that could not be queued is reported as a message, so an empty list also shows
        // that queueing went through.
        QCOMPARE(ui.messages, QStringList());
        QStringList replyTo;
        QCOMPARE(queued(nullptr, &replyTo), mails);
        // Replies go to the user who acted, not to a general address.
        QCOMPARE(replyTo.value(0), user + QStringLiteral("@x.com"));
    }

    // Names and remarks are text on the page, whatever they hold; their
    // line breaks stay; the link's fields cannot run into each other.
    void pageAndLink()
    {
        TestDatabase db;
        makeRound(db, 2, QStringLiteral("1,0,0,0,0"), true);
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        engine.ReadStationCount();
        // The page is built from a one-record query with chosen values, so no real bill is needed.
        // 'A|1' holds the link's own separator, 'T 1' a space, and the names hold markup, an
        // ampersand and quotes.
        TQuery row;
        row.DatabaseName = QStringLiteral("DB");
        row.SQL.Add(QStringLiteral("SELECT 'A|1' AS Pr, 'T 1' AS Tpr, 12 AS Num, 1 AS SugSevev, '<b>פרויקט</b>' AS TeurPr,"
                                   " 'שלד & גמר' AS TeurTpr, 'קבלן \"ב\"' AS Hoz_KblName"));
        row.Open();
        SecurityForm->UserName = QStringLiteral("u2");
        SecurityForm->FullName = QStringLiteral("דנה <כהן>");
        const QString body = engine.Mails().Body(row, QStringLiteral("שורה 1\nשורה <2>"), false);
        // Cleared so that the invoice page further down names its signer by user name, u2, and so
        // that the shared form does not carry the name into later tests.
        SecurityForm->FullName.clear();
        QCOMPARE(body,
                 QStringLiteral("<html lang=\"he\"><body dir=\"rtl\"><p style=\"font-family:arial;color:black;font-size:14px;\">"
                                "שלום,<br><br>פרויקט: &lt;b&gt;פרויקט&lt;/b&gt;<br><br>תת פרויקט: שלד &amp; גמר<br><br>"
                                "קבלן: קבלן &quot;ב&quot;<br><br>חשבון מספר: 12<br><br>הערות: <br>שורה 1<br>שורה &lt;2&gt;"
                                "<br><br>אושר ע\"י: דנה &lt;כהן&gt;<br><br>לכניסה למערכת יש ללחוץ "
                                "<a href=\"Nuk1:|A%7C1|T%201|12\">כאן</a></p></body></html>"));
        // The login reads the link back into the same fields.
        TSecurityForm::FillParamOverrides({QStringLiteral("Nuk1:|A%7C1|T%201|12")}, false);
        // An unescaped 'A|1' would have split into two fields and moved 'T 1' one place on. The
        // escaped %7C comes back as a bar inside the first field.
        QCOMPARE(ParamValue(3) + QLatin1Char('/') + ParamValue(4), QStringLiteral("A|1/T 1"));

        // An invoice written where the invoice program is not installed
        // carries no link.
        engine.SetCurrentObjectKind(TApprovalEngine::kInvoice);
        TQuery invoice;
        invoice.DatabaseName = QStringLiteral("DB");
        invoice.SQL.Add(QStringLiteral("SELECT 'P1' AS Pr, 5 AS Spk, 'H-1' AS Hm, 'פ' AS LookPr, 'ס' AS LookSpk, '' AS MoedTash"));
        invoice.Open();
        const QString invoiceBody = engine.Mails().Body(invoice, QString(), true);
        QVERIFY2(!invoiceBody.contains(QLatin1String("<a ")), qPrintable(invoiceBody));
        QVERIFY(invoiceBody.contains(QStringLiteral("סורב ע\"י: u2")));
        // ProgramLink still builds the link for the invoice; leaving it out is a decision of the
        // page.
        QCOMPARE(engine.Mails().ProgramLink(invoice), QStringLiteral("Nuk2:|P1|5|H-1"));
    }

    // The server refuses the mail: the approval is kept, and the user is
    // told that only the mail is missing.
    void queueFailureKeepsTheAction()
    {
        TestDatabase db;
        makeRound(db, 2, QStringLiteral("1,0,0,0,0"), true);
        // Replaces the accepting replies from init. The active-server page must still answer OK,
        // so that the failure comes from the queue itself.
        m_server->clearScript();
        m_server->script(activePage(), 200, "OK_" + m_server->address().toUtf8() + "_0");
        m_server->script(kQueuePage, 200, "Error_queue full");
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        engine.ReadStationCount();
        auto bill = openBill(2);
        SecurityForm->UserName = QStringLiteral("u2");
        engine.PerformSignature(*bill, 1, false, false);
        QCOMPARE(ui.messages, QStringList{QStringLiteral("הפעולה נשמרה, אך הדואר לא נשלח: Error_queue full")});
        // Station 2 has moved from 0 to 1 and the log row is there, so the signature was stored
        // although its mail was refused.
        QCOMPARE(storedCodes(db, 2), QStringLiteral("1,1,0,0,0"));
        QCOMPARE(logRows(db), QStringLiteral("0/0/0/u2/הערה"));
    }

    void billPdfFileName()
    {
        TestDatabase db;
        QTemporaryDir dir;
        // The folder is set with a trailing slash here and without one in
        // approvedBillToTheContractor; both must give a path with single slashes.
        db.exec(QStringLiteral("UPDATE Setup_Ext1 SET HH_PDF_FilesDir='%1/'").arg(dir.path()));
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        TQuery row;
        row.DatabaseName = QStringLiteral("DB");
        row.SQL.Add(QStringLiteral("SELECT 'A|1' AS Pr, '7' AS Tpr, 12 AS Num"));
        row.Open();
        // The bar in 'A|1' becomes @, since a bar is not allowed in Windows file names. Asking for
        // the name also creates the folders, as the next check shows, so a caller can write the
        // file straight away.
        QCOMPARE(engine.Mails().BillPdfFileName(row), dir.path() + QStringLiteral("/A@1/7/12.pdf"));
        QVERIFY(QDir(dir.path() + QStringLiteral("/A@1/7")).exists());
        db.exec(QStringLiteral("UPDATE Setup_Ext1 SET HH_PDF_FilesDir=NULL"));
        // With no folder configured the name is empty, which callers have to handle.
        QCOMPARE(engine.Mails().BillPdfFileName(row), QString());
    }

    // The approved bill goes to the contractor's order address with its
    // PDF, in a compose window the user sends.
    void approvedBillToTheContractor()
    {
        TestDatabase db;
        QTemporaryDir dir;
        makeRound(db, 2, QStringLiteral("1,1,1,1,1"), true);
        db.exec(QStringLiteral("UPDATE Setup_Ext1 SET HH_PDF_FilesDir='%1'").arg(dir.path()));
        db.exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblCode) VALUES ('P1','T1',2,'חוזה שלד',70)"));
        // The contractor, found through code 70 of the contract row above, has two addresses. The
        // different values show that the order address is the one used.
        db.exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Email,EmailForMatrizaZudevu) VALUES (70,'kbl@x.com','orders@x.com')"));
        // The PDF is put where BillPdfFileName would look for it: project, contract, then the bill
        // number as file name.
        QDir().mkpath(dir.path() + QStringLiteral("/P1/T1"));
        QFile pdf(dir.path() + QStringLiteral("/P1/T1/2.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4");
        pdf.close();
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        auto bill = openBill(2);
        // Without the program's mail service the mail is refused, never
        // dropped in silence.
        bool refused = false;
        try {
            engine.Mails().MailApprovedBill(*bill, false);
        } catch (const NukError &) {
            refused = true;
        }
        QVERIFY(refused);
        InstallMailOut(&OutlookMailOut());
        // The mail service is installed globally, so it is removed on every way out, including a
        // failed check that returns early.
        auto uninstall = qScopeGuard([] { InstallMailOut(nullptr); });
        engine.Mails().MailApprovedBill(*bill, false);
        // MailApprovedBill returns while its window is still open, so the window is looked up
        // among the visible top-level widgets.
        TMailCompose *compose = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<TMailCompose *>(w); c && c->isVisible())
                compose = c;
        QVERIFY(compose);
        // Created after the check on compose, so the pointer is not null. Guards run in reverse
        // order: the window closes before the mail service is removed.
        auto closeLater = qScopeGuard([compose] { compose->close(); });
        QCOMPARE(compose->ToEdit->text(), QStringLiteral("orders@x.com"));
        // The start and the end of the subject are checked separately because the month between
        // them comes from the bill.
        QVERIFY2(compose->SubjectEdit->text().startsWith(QStringLiteral("חשבון מאושר, פרויקט פרויקט א בגין חודש ביצוע ")),
                 qPrintable(compose->SubjectEdit->text()));
        QVERIFY(compose->SubjectEdit->text().endsWith(QStringLiteral(" לקבלן קבלן ב בחוזה חוזה שלד")));
        QCOMPARE(compose->AttachmentList->count(), 1);
        QVERIFY(compose->HtmlBody().contains(QStringLiteral("אנא העבירו חשבונית מס מקור")));
    }
};

int main(int argc, char **argv)
{
    // The environment is prepared before the QApplication exists, which is why main is written out
    // here. The application object is needed for the compose window, and qExec's result becomes
    // the exit code, non-zero when tests fail.
    DmsTestEnv::prepareEnvironment("tst_ApprovalMails");
    QApplication app(argc, argv);
    tst_ApprovalMails test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ApprovalMails.moc"
