// The contractor's licence, insurance and guarantee warnings: what is shown,
// what is queued on a scripted maker's server, and when the caller stops.
#include "business/ContractorWarnings.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>

using namespace DmsTestEnv;
using namespace QueueTestHelpers;

namespace {

const QString kQueuePage = QStringLiteral("/scripts/DmsServer16.dll/SetServerList.Html");

// A date column's value, days from today ("" = Null).
QString dayFromToday(const QString &offset)
{
    // An empty offset becomes the SQL word NULL, and a number becomes a date reckoned by the
    // database: "-3" gives CURRENT_DATE + (-3), three days ago.
    return offset.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("CURRENT_DATE + (%1)").arg(offset);
}

} // namespace

// The data-driven test runs the check against a local server and compares what was shown, what was
// queued and whether the caller was stopped. The second test passes no client and compares the
// full message texts. The server is started once and shared by the data rows, so each row must
// clear the requests left by the one before.
class tst_ContractorWarnings : public QObject
{
    Q_OBJECT

    TestCertificates m_certs;
    std::unique_ptr<FakeDocServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        m_certs = setUpTls();
        // A failure here ends initTestCase before the server is started, and Qt Test then runs
        // none of the tests, so warnings() does not meet a null m_server.
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        m_server = startMakerServer(m_certs);
        m_server->script(kQueuePage, 200, "OK_");
    }

    void warnings_data()
    {
        QTest::addColumn<QString>("days");     // Arvut_Days, "" = Null
        QTest::addColumn<QString>("licence");  // TokefRishayon, days from today
        QTest::addColumn<QString>("insurance"); // TokefBituah
        QTest::addColumn<QString>("guarantee"); // "" = none, "null" = no expiry date, else days from today
        QTest::addColumn<bool>("abortOnGuarantee");
        // The expected subjects, in the order in which the warnings are raised. Their number is
        // also the number of message boxes and of queued requests.
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<bool>("aborted");
        const QString lead = QStringLiteral("P1 Tower, A Walls, Dan");
        // A date already past warns even when Arvut_Days is Null. This subject has a space before
        // its dash and the others have none, so the texts cannot be built from one common prefix.
        QTest::newRow("licence expired, no warning period")
            << "" << "-3" << "" << "" << true << QStringList{lead + " - פג תוקף רשיון/ביטוח מקצועי"} << false;
        QTest::newRow("insurance date alone decides")
            << "30" << "" << "5" << "" << true << QStringList{lead + "- תוקף רשיון/ביטוח מקצועי יפוג בעוד 5 ימים."} << false;
        // With 40 and 10 days left and a period of 30, the insurance date gives the 10 in the
        // subject. The licence date alone would lie outside the period.
        QTest::newRow("the earlier date decides")
            << "30" << "40" << "10" << "" << true << QStringList{lead + "- תוקף רשיון/ביטוח מקצועי יפוג בעוד 10 ימים."}
            << false;
        // Five days left against a period of 0 is not yet a warning: nothing is shown or queued.
        QTest::newRow("licence valid, no warning period") << "0" << "5" << "" << "" << true << QStringList{} << false;
        QTest::newRow("guarantee expired stops the caller")
            << "" << "" << "" << "-1" << true << QStringList{lead + "- ערבות הקבלן פגה"} << true;
        // The same expired guarantee as in the row above. The warning is still shown and queued,
        // and the flag alone decides whether NukAbort follows.
        QTest::newRow("guarantee expired, caller goes on")
            << "" << "" << "" << "-1" << false << QStringList{lead + "- ערבות הקבלן פגה"} << false;
        QTest::newRow("guarantee without a date counts as 0 days")
            << "30" << "" << "" << "null" << false << QStringList{lead + "- ערבות הקבלן תפוג בעוד 0 ימים."} << false;
        // A Null date counts as 0 days left, not as expired, so a period of 0 gives no warning.
        // Without a warning the caller is not stopped either, although abortOnGuarantee is true.
        QTest::newRow("guarantee without a date, no warning period")
            << "0" << "" << "" << "null" << true << QStringList{} << false;
        // Both warnings are raised, the licence first. A guarantee that still has 20 days stops
        // the caller too, while the licence rows above go on with the same flag set.
        QTest::newRow("licence and guarantee")
            << "30" << "2" << "" << "20" << true
            << QStringList{lead + "- תוקף רשיון/ביטוח מקצועי יפוג בעוד 2 ימים.", lead + "- ערבות הקבלן תפוג בעוד 20 ימים."}
            << true;
    }

    void warnings()
    {
        QFETCH(QString, days);
        QFETCH(QString, licence);
        QFETCH(QString, insurance);
        QFETCH(QString, guarantee);
        QFETCH(bool, abortOnGuarantee);
        QFETCH(QStringList, subjects);
        QFETCH(bool, aborted);
        TestDatabase db;
        TNukDatabase *d = db.descriptor();
        // The code -1001 ties the Num 0 row to its contractor and to the licence dates. The Num 1
        // row, with another contractor, is there to be passed over: the expected subjects name
        // Walls and Dan.
        ExecSql(d, QStringLiteral("UPDATE Setup_Ext1 SET Arvut_Days=%1;"
                                  "INSERT INTO Pr (Pr, Teur, Arvut_MgrEmail) VALUES ('P1', 'Tower', 'mgr@x.com');"
                                  "INSERT INTO Tpr (Pr, Tpr, Num, Teur, Hoz_KblName, Hoz_KblCode) VALUES "
                                  "('P1', 'A', 0, 'Walls', 'Dan', -1001), ('P1', 'A', 1, 'Old', 'Other', -1002);"
                                  "INSERT INTO Spk (Spk, Name) VALUES (-1001, 'Dan');"
                                  "INSERT INTO SpkToSpkHH (Spk, TokefRishayon, TokefBituah) VALUES (-1001, %2, %3);"
                                  // A history row that expired long ago never counts.
                                  "INSERT INTO ctArvut (Pr, Tpr, Arvut, Teur, Tokef, History) VALUES "
                                  "('P1', 'A', 1, 'Old bank', CURRENT_DATE - 400, 1)")
                       .arg(days.isEmpty() ? QStringLiteral("NULL") : days, dayFromToday(licence), dayFromToday(insurance)));
        // The second guarantee, 300 days ahead, must add no warning of its own. The rows with a
        // guarantee therefore still expect a single guarantee subject.
        if (!guarantee.isEmpty())
            ExecSql(d, QStringLiteral("INSERT INTO ctArvut (Pr, Tpr, Arvut, Teur, Tokef, History) VALUES "
                                      "('P1', 'A', 5, 'Bank', %1, 0), ('P1', 'A', 6, 'Later', CURRENT_DATE + 300, 0)")
                           .arg(guarantee == QLatin1String("null") ? QStringLiteral("NULL") : dayFromToday(guarantee)));

        TNukHttp http;
        // The server outlives the data rows. Without this the count below would include requests
        // recorded for earlier rows.
        m_server->clearRequests();
        MessageCatcher catcher;
        bool stopped = false;
        try {
            CheckContractorExpiryWarnings(&http, d, QStringLiteral("P1"), QStringLiteral("A"), true, abortOnGuarantee);
        } catch (const NukAbort &) {
            // Stopping the caller means that NukAbort leaves the function. The messages and
            // requests made before it are still checked below.
            stopped = true;
        }
        QCOMPARE(stopped, aborted);
        QCOMPARE(catcher.texts.size(), subjects.size());
        const auto requests = m_server->requests();
        // A failed comparison returns from the test, so the loop below does not index past either
        // list.
        QCOMPARE(requests.size(), subjects.size());
        for (int i = 0; i < subjects.size(); ++i) {
            // The queued SQL statement travels encoded in the form field port1. It is decoded
            // first, then checked for address, subject and the start of the HTML body.
            const QString statement = decodeQueueText(formFields(requests[i].body).value(QStringLiteral("port1")));
            QVERIFY2(statement.contains(QStringLiteral("('mgr@x.com','") + subjects[i] + QStringLiteral("','<HTML><HEAD></HEAD><BODY>")),
                     qPrintable(statement));
            // Together with the check above this fixes both ends of the statement. The body
            // between them is not compared here.
            QVERIFY2(statement.endsWith(QLatin1String("</BODY></HTML>','',0,1,1)")), qPrintable(statement));
        }
    }

    void messageTexts()
    {
        TestDatabase db;
        TNukDatabase *d = db.descriptor();
        // Both dates are past, so the two warnings do not depend on a warning period, and
        // Arvut_Days is left as it is.
        ExecSql(d, QStringLiteral("INSERT INTO Pr (Pr, Teur) VALUES ('P1', 'Tower');"
                                  "INSERT INTO Tpr (Pr, Tpr, Num, Teur, Hoz_KblName, Hoz_KblCode) VALUES "
                                  "('P1', 'A', 0, 'Walls', 'Dan', -1001);"
                                  "INSERT INTO SpkToSpkHH (Spk, TokefRishayon) VALUES (-1001, CURRENT_DATE - 1);"
                                  "INSERT INTO ctArvut (Pr, Tpr, Arvut, Teur, Tokef, History) VALUES "
                                  "('P1', 'A', 5, 'Bank', CURRENT_DATE - 2, 0)"));
        MessageCatcher catcher;
        // No client: shown only; the project has no manager address anyway.
        CheckContractorExpiryWarnings(nullptr, d, QStringLiteral("P1"), QStringLiteral("A"), true, false);
        // The message box shows the CR LF line breaks as line breaks.
        const QString lines = QStringLiteral("פרויקט: P1 Tower\nתת פרויקט: A Walls\nקבלן: Dan\n");
        // The licence message ends with the same words as its mail subject. The guarantee message
        // has an empty line before its own text and names the guarantee by number and description,
        // "5 Bank".
        QCOMPARE(catcher.texts,
                 (QStringList{lines + QStringLiteral("P1 Tower, A Walls, Dan - פג תוקף רשיון/ביטוח מקצועי"),
                              lines + QStringLiteral("\nערבות הקבלן 5 Bank- פגה")}));
    }
};

int main(int argc, char **argv)
{
    // The environment is prepared before QApplication exists. QTEST_MAIN would construct the
    // application itself and leave no place for this call, hence the handwritten main.
    DmsTestEnv::prepareEnvironment("tst_ContractorWarnings");
    QApplication app(argc, argv);
    tst_ContractorWarnings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ContractorWarnings.moc"
