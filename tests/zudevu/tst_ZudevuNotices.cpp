// The notices of site-order lines reach the maker's mail queue only after
// the line was committed: one request for a requester's changed line, none
// when the write fails or the program works offline.
#include "zudevu/DM.h"
#include "zudevu/ZudevuQuery.h"

#include "business/CustomerNumber.h"
#include "platform/db/Field.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"
#include "zudevu/ZudevuDialogs.h"

#include <QTest>
#include <memory>

using namespace DmsTestEnv;

namespace {
// Both the scripted answer and the count in queued() use this path, so they cannot drift apart.
const QString kQueuePage = QStringLiteral("/scripts/DmsServer16.dll/SetServerList.Html");

// Scripted answers, but the notices go to the server's queue as the
// program sends them.
struct ServerQueueUi : ScriptedZudevuUi
{
    Zudevu::TZudevuDialogs program;
    // Replaces only the mail step of the scripted dialogs. The program's own dialogs build and
    // send the request, so the test sees what really reaches the server.
    void QueueServerMail(const QString &to, const QString &subject, const QString &body) override
    {
        program.QueueServerMail(to, subject, body);
    }
};
} // namespace

class tst_ZudevuNotices : public QObject
{
    Q_OBJECT
    TestCertificates m_certs;
    std::unique_ptr<FakeDocServer> m_server;

    // Counts by path, so any other request the server receives does not change the result.
    int queued() const
    {
        int n = 0;
        for (const auto &r : m_server->requests())
            n += r.path == kQueuePage ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certs = setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        m_server = QueueTestHelpers::startMakerServer(m_certs);
    }

    void notices_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<int>("requests");
        QTest::newRow("changed unapproved line") << false << false << 1;
        QTest::newRow("the write fails") << false << true << 0;
        QTest::newRow("offline") << true << false << 0;
    }
    void notices()
    {
        QFETCH(bool, offline);
        QFETCH(bool, failWrite);
        QFETCH(int, requests);
        // The server is shared by all rows, so its requests are cleared here; otherwise a notice
        // from an earlier row would be counted again.
        m_server->script(kQueuePage, 200, "OK_");
        m_server->clearRequests();
        TestDatabase db;
        // Each row gets a new database, so nothing cached from the previous one may carry over.
        ResetCustomerNumberCache();
        ServerQueueUi ui;
        ui.user = QStringLiteral("dana");
        // Role 1 is the requester, whose new line stays unapproved. The notice therefore asks for
        // approval and goes to EishurOrderEmail, the only address the project is given.
        ui.role = 1;
        ui.offline = offline;
        Zudevu::TDM dm(ui);
        dm.DataModuleCreate();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,EishurOrderEmail) VALUES ('P1','Tower','boss@x')"));
        // The trigger raises inside the insert itself, so the post passes the program's own checks
        // and fails only at the database.
        if (failWrite)
            db.exec(QStringLiteral(
                "CREATE FUNCTION nuk.no_lines() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "RAISE EXCEPTION 'no lines today'; END $$;"
                "CREATE TRIGGER no_lines BEFORE INSERT ON nuk.Zudevu FOR EACH ROW EXECUTE FUNCTION nuk.no_lines()"));
        TDataSet &list = *dm.Tb_Zudevu;
        list.Open();
        list.Append();
        list.FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        list.FieldByName(QStringLiteral("ItemKblTeur")).SetAsString(QStringLiteral("Cement"));
        list.FieldByName(QStringLiteral("ItemKblYm")).SetAsString(QStringLiteral("kg"));
        list.FieldByName(QStringLiteral("KamAtar")).SetAsFloat(2);
        // An exception is accepted only in the failing row. In the others QVERIFY ends the test
        // before the count.
        try {
            list.Post();
        } catch (const std::exception &) {
            QVERIFY(failWrite);
        }
        QCOMPARE(queued(), requests);
        // last() needs a non-empty list, so the body is read only when a request is expected. The
        // address and subject must stand side by side as quoted values in the decoded statement.
        if (requests == 1) {
            const auto fields = QueueTestHelpers::formFields(m_server->requests().last().body);
            const QString statement = QueueTestHelpers::decodeQueueText(fields.value(QStringLiteral("port1")));
            QVERIFY2(statement.contains(QStringLiteral("'boss@x','דרישה חדשה לאישורך'")), qPrintable(statement));
        }
    }
};

QTEST_MAIN(tst_ZudevuNotices)
#include "tst_ZudevuNotices.moc"
