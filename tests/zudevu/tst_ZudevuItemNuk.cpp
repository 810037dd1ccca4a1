// The maker's item code of a supplier's item, asked of a scripted server.
#include "zudevu/DM.h"

#include "core/dms/NukHttp.h"
#include "platform/base/NukError.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QApplication>
#include <QTest>

using namespace DmsTestEnv;

// Runs GetItemNukData against a local scripted server and checks both what it makes of the answer
// and the request it sent. The server is started once and shared by the data rows, so each row
// scripts its own answer and clears the recorded requests before calling.
class tst_ZudevuItemNuk : public QObject
{
    Q_OBJECT
    TestCertificates m_certs;
    std::unique_ptr<FakeDocServer> m_server;
    ScriptedZudevuUi m_ui;

private Q_SLOTS:
    void initTestCase()
    {
        m_certs = setUpTls();
        // A failure here makes QtTest skip the data rows, so none runs without a server.
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        m_server = QueueTestHelpers::startMakerServer(m_certs);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("item");
        QTest::addColumn<double>("fac");
        QTest::addColumn<QString>("error");
        QTest::newRow("item and factor") << QByteArray("OK_1234_0.5") << "1234" << 0.5 << "";
        // The item still counts when nothing follows the second underscore; the factor is then 0.
        QTest::newRow("no factor") << QByteArray("OK_1234_") << "1234" << 0.0 << "";
        QTest::newRow("refused") << QByteArray("ERR") << "" << 0.0 << "Nuk Server =ERR";
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, item);
        QFETCH(double, fac);
        QFETCH(QString, error);
        const QString page = QStringLiteral("/scripts/WebSorvek20.dll/GetItemNuk.html");
        m_server->script(page, 200, answer);
        m_server->clearRequests();
        Zudevu::TDM dm(m_ui);
        TNukHttp http;
        Zudevu::TItemNukData data;
        QString raised;
        try {
            // A throw skips the assignment, so a refused row compares the defaults of data: an
            // empty item and factor 0.
            data = dm.GetItemNukData(http, 42, QStringLiteral("A&B 1"));
        } catch (const NukError &e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
        QCOMPARE(data.ItemNuk, item);
        QCOMPARE(data.Fac, fac);
        // The supplier's item code arrives whole: its "&" and blank encoded.
        FakeDocServer::Request request;
        // The last request for the page wins; with none, the target stays empty and the check
        // below fails.
        for (const auto &r : m_server->requests())
            if (r.path == page)
                request = r;
        // A bare "&" would end ItemSpk after "A".
        QVERIFY2(request.target.endsWith(QLatin1String("?Spk=42&ItemSpk=A%26B%201")), qPrintable(request.target));
    }
};

int main(int argc, char **argv)
{
    DmsTestEnv::prepareEnvironment("tst_ZudevuItemNuk");
    QApplication app(argc, argv);
    tst_ZudevuItemNuk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZudevuItemNuk.moc"
