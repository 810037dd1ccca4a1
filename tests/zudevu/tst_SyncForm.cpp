// The catalogue synchronisation: the HTTP side against a scripted server
// (export answers, the archive's name, the password from configuration,
// the customer's details encoded) and the run against an in-memory server
// on a real database (order of the exports, one transaction, the
// customer's details, the counters, the single fetches).
#include "business/CatalogueServer.h"
#include "zudevu/DM.h"
#include "business/HttpCatalogueServer.h"
#include "zudevu/SyncForm.h"

#include "business/CustomerNumber.h"
#include "core/dms/NukHttp.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SyncLib.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace DmsTestEnv;

namespace {

// The server in memory: each statement's export is the lines its table
// maps to; answers and failures as the test sets them.
class TMemoryServer : public TCatalogueServer
{
public:
    // Keyed by the word after the first " FROM " of a statement. A table without an entry exports
    // no lines and raises no error, so a missing entry looks like an empty table.
    QMap<QString, QStringList> tables; // table name (as in "FROM x") -> lines
    // Filled before a request can fail, so failed requests are in it too. Its size also gives the
    // next export its number.
    QStringList statements;
    QString refuse;  // an answer that is not "OK…"
    int failures = 0; // export requests that fail before one succeeds
    QList<QList<QPair<QString, QString>>> details;
    // Links the two calls: RequestExport stores the lines under the export's number, and Download
    // writes them out for that number.
    QMap<QString, QStringList> files;

    TExport RequestExport(const QString &sql, int fromRec, int toRec) override
    {
        // A record range is appended only when fromRec is above 0, so a request for a whole table
        // can be compared with its bare SQL. A range of 1 to 50 is recorded as "... [1-50]".
        statements << sql + (fromRec > 0 ? QStringLiteral(" [%1-%2]").arg(fromRec).arg(toRec) : QString());
        // Counts down one failure per request, so with failures = 1 the first request throws and
        // the second goes through. This is checked before refuse.
        if (failures > 0) {
            --failures;
            throw NukError(QStringLiteral("connection reset"));
        }
        if (!refuse.isEmpty())
            throw NukError(refuse);
        // The first section call keeps everything after the first " FROM ", the second its first
        // word: "SELECT Spk FROM Spk WHERE Spk IN (SELECT Spk FROM ItemsSpk)" gives "Spk". The
        // WHERE part is not applied, so the test must supply the lines that should come back.
        const QString table = sql.section(QStringLiteral(" FROM "), 1).section(QLatin1Char(' '), 0, 0);
        const QString number = QString::number(statements.size());
        // The lines are copied at the time of the request. A later change to tables affects later
        // exports, not this one.
        files.insert(number, tables.value(table));
        return {number, QStringLiteral("250")};
    }
    QString Download(const QString &number, const QString &folder) override
    {
        const QString path = QDir(folder).filePath(QStringLiteral("Table_") + number + QStringLiteral(".txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Lines end in CR LF, the last one too, so an empty table gives a file with one line end.
        // The text goes out as Latin-1, which has no Hebrew letters, so the test's lines have to
        // stay within that character set.
        f.write((files.value(number).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
        return path;
    }
    void SendCustomerDetails(const QList<QPair<QString, QString>> &d) override { details << d; }
};

} // namespace

class tst_SyncForm : public QObject
{
    Q_OBJECT
    TestCertificates m_certs;
    // Started once in initTestCase and shared by the tests, unlike the database and the data
    // module, which init builds anew. A test that looks at requests therefore clears them first.
    std::unique_ptr<FakeDocServer> m_server;
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;
    TMemoryServer m_memory;
    QTemporaryDir m_tmp;

    // Builds an export line as wide as the Spk table: the number, the quoted name, then NULL up to
    // the column count. With five columns, supplier 10 becomes "10,'new ten',NULL,NULL,NULL". It
    // relies on Spk and Name being the first two columns, and the name is pasted without doubling
    // quotes, so it must not contain an apostrophe.
    QString supplier(int number, const QString &name)
    {
        const int columns = TableColumnList(m_dm->DB, QStringLiteral("Spk")).split(QLatin1Char(',')).size();
        QStringList values{QString::number(number), QLatin1Char('\'') + name + QLatin1Char('\'')};
        while (values.size() < columns)
            values << QStringLiteral("NULL");
        return values.join(QLatin1Char(','));
    }
    std::unique_ptr<Zudevu::TSyncForm> form()
    {
        auto f = std::make_unique<Zudevu::TSyncForm>(*m_dm);
        // Returns the member by reference, so the statements, failures and details that the form
        // causes can be read in m_memory afterwards.
        f->Server = [this]() -> TCatalogueServer & { return m_memory; };
        // Replaces the form's own check, so these runs do not depend on which servers are
        // configured. noServerSetUp builds its form by hand to keep the real check.
        f->ServerSetUp = [] { return true; };
        f->TempFolder = m_tmp.path();
        return f;
    }
    // Condenses five tables into one string, parted by '|', to compare the catalogue before and
    // after a run. A table without rows gives an empty part, because string_agg returns NULL for
    // it. A row whose Name or Teur is NULL drops out, since joining text with NULL gives NULL.
    QString catalogue()
    {
        QStringList out;
        for (const char *sql : {"SELECT string_agg(Ym || ':' || Teur, ',' ORDER BY Ym) FROM nuk.YmNuk",
                                "SELECT string_agg(Item, ',' ORDER BY Item) FROM nuk.ItemsNuk",
                                "SELECT string_agg(Spk || ':' || Name, ',' ORDER BY Spk) FROM dbkbl.Spk",
                                "SELECT string_agg(CAST(Nose AS text), ',') FROM nuk.Nose",
                                "SELECT string_agg(Item, ',' ORDER BY Item) FROM nuk.KvuzaItems"})
            out << m_db->value(QLatin1String(sql)).toString();
        return out.join(QLatin1Char('|'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The certificates come first because the server is started with them. If this function
        // fails, Qt Test runs none of the tests.
        m_certs = setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        m_server = QueueTestHelpers::startMakerServer(m_certs);
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        // The customer number is cached outside the database, so it must be forgotten whenever a
        // new database is made or a test changes Kbl.
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_memory = TMemoryServer();
        // Each value has a check that depends on it. Supplier 10 will be replaced, while 12 is
        // unknown to the server and must survive. The phones cover both NULL and an empty string.
        // SyncNum 4 and the old TarSync make the change of the counters visible.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.YmNuk (Ym,Teur) VALUES (1,'old');"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'old ten'),(12,'local twelve');"
            "UPDATE nuk.Setup SET Kbl=77,Name='Acme & Sons',City='Haifa',Tel1=NULL,Tel2='',Tel3=NULL,SyncNum=4,"
            "TarSync=TIMESTAMP '2020-01-01 00:00'"));
        m_memory.tables.insert(QStringLiteral("YmNuk"), {QStringLiteral("1,'m2'"), QStringLiteral("3,'m3'")});
        m_memory.tables.insert(QStringLiteral("ItemsNuk"), {QStringLiteral("'100','Concrete',1,'M1',1.5")});
        // supplier() reads the column list through m_dm, so this can come only after the data
        // module has been created.
        m_memory.tables.insert(QStringLiteral("Spk"), {supplier(10, QStringLiteral("new ten")), supplier(11, QStringLiteral("eleven"))});
        m_memory.tables.insert(QStringLiteral("Perek"), {QStringLiteral("1,'chapter'")});
        m_memory.tables.insert(QStringLiteral("Nose"), {QStringLiteral("1,'subject'")});
        m_memory.tables.insert(QStringLiteral("Kvuza"), {QStringLiteral("1,'group'")});
        m_memory.tables.insert(QStringLiteral("PerekNoseKvuza"), {QStringLiteral("1,1,1")});
        m_memory.tables.insert(QStringLiteral("KvuzaItems"), {QStringLiteral("1,'100'")});
    }
    void cleanup()
    {
        // The data module works on the test database, so it is released before the database goes.
        m_dm.reset();
        m_db.reset();
    }

    // --- the HTTP side

    // "OK_57" (any case) fetches the archive of Table_57.txt; any other
    // answer is the error; the password is the configuration's.
    void httpExport_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("ok") << QByteArray("OK_57") << "";
        QTest::newRow("lower case") << QByteArray("ok_57") << "";
        QTest::newRow("refused") << QByteArray("ERR x") << "ERR x";
        // The prefix alone is not enough. What follows becomes part of a file name, so an answer
        // without a number there is reported whole as the error.
        QTest::newRow("not a number") << QByteArray("OK_../x") << "OK_../x";
    }
    void httpExport()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        const QString page = QStringLiteral("/scripts/WebSorvek20.dll/CreateDownloadFile.html");
        m_server->script(page, 200, answer);
        const QString zip = m_tmp.filePath(QStringLiteral("t.zip"));
        // The archive holds Table_57.txt, while the address asked for ends in Table_57.txt.ZIP.
        // Download has to unpack it and return the path of the inner file.
        ZipArchive::create(zip, {{QByteArray("Table_57.txt"), QByteArray("1,'m2'\r\n")}});
        QFile z(zip);
        QVERIFY(z.open(QIODevice::ReadOnly));
        // The archive is offered in the refused rows as well, so the outcome depends on the answer
        // to the export request and not on a missing file.
        m_server->script(QStringLiteral("/DownloadDir/Table_57.txt.ZIP"), 200, z.readAll());
        m_server->clearRequests();
        TNukHttp http;
        THttpCatalogueServer server(http);
        // Stays empty when nothing is thrown, which is what the accepted rows expect in their
        // error column.
        QString raised, path;
        try {
            const TCatalogueServer::TExport exp = server.RequestExport(QStringLiteral("SELECT * FROM YmNuk"));
            path = server.Download(exp.Number, m_tmp.path());
        } catch (const NukError &e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
        // Checked for refused answers too: the request has been sent by the time the server's
        // answer is known, so its fields must be right in every row.
        const QList<FakeDocServer::Request> requests = m_server->requests();
        QMap<QString, QString> fields;
        for (const auto &r : requests)
            if (r.path == page)
                fields = QueueTestHelpers::formFields(r.body);
        QCOMPARE(fields.value(QStringLiteral("Pass")), QStringLiteral("q%7kw!"));
        QCOMPARE(fields.value(QStringLiteral("SqlStr")), QStringLiteral("SELECT * FROM YmNuk"));
        if (error.isEmpty()) {
            QCOMPARE(path, m_tmp.filePath(QStringLiteral("Table_57.txt")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The unpacked bytes must match exactly, including the CR LF.
            QCOMPARE(f.readAll(), QByteArray("1,'m2'\r\n"));
        }
    }

    // The administrator's configuration names the password; the details go
    // encoded, a refused answer is the error.
    void httpPasswordAndDetails()
    {
        QDir().mkpath(systemConfigDir() + QStringLiteral("/Nuk Systems"));
        {
            // The inner block matters: QSettings writes its file when it is destroyed, and
            // ExportPassword below has to find the value on disk.
            QSettings s(systemConfigDir() + QStringLiteral("/Nuk Systems/Sync.conf"), QSettings::NativeFormat);
            s.setValue(QStringLiteral("ExportPassword"), QStringLiteral("from-admin"));
        }
        QCOMPARE(THttpCatalogueServer::ExportPassword(), QStringLiteral("from-admin"));
        // Removed again so that tests running later in this process do not pick up this password.
        QFile::remove(systemConfigDir() + QStringLiteral("/Nuk Systems/Sync.conf"));
        const QString page = QStringLiteral("/scripts/WebSorvek20.dll/UpdateKblData.html");
        m_server->script(page, 200, "OK");
        m_server->clearRequests();
        TNukHttp http;
        THttpCatalogueServer server(http);
        server.SendCustomerDetails({{QStringLiteral("Kbl"), QStringLiteral("77")},
                                    {QStringLiteral("Name"), QStringLiteral("Acme & Sons=1")}});
        QString target;
        for (const auto &r : m_server->requests())
            if (r.path == page)
                target = r.target;
        // Unencoded, the "&" would end the name after "Acme " and the "=" would blur where the
        // value starts. The space, "&" and "=" must therefore arrive as %20, %26 and %3D, with the
        // fields in the order given.
        QVERIFY2(target.endsWith(QLatin1String("?Kbl=77&Name=Acme%20%26%20Sons%3D1")), qPrintable(target));
        m_server->script(page, 200, "NO");
        QVERIFY_THROWS_EXCEPTION(NukError, server.SendCustomerDetails({}));
    }

    // --- the run

    void doSync()
    {
        auto f = form();
        f->DoSync();
        QCOMPARE(m_memory.statements.size(), 8);
        QCOMPARE(m_memory.statements.value(0), QStringLiteral("SELECT * FROM YmNuk"));
        // Only the end of the statement is compared, as the part before FROM depends on the
        // columns of Spk. The filter asks for suppliers that have a name and occur in ItemsSpk.
        QVERIFY(m_memory.statements.value(2).endsWith(
            QLatin1String(" FROM Spk WHERE Name Is Not Null AND Spk IN (SELECT Spk FROM ItemsSpk)")));
        QCOMPARE(m_memory.statements.value(7), QStringLiteral("SELECT * FROM KvuzaItems"));
        // Unit 1 changes from 'old' to 'm2' and unit 3 is new. Supplier 10 is replaced, 11 is
        // added, and 12 stays although the server did not send it.
        QCOMPARE(catalogue(), QStringLiteral("1:m2,3:m3|100|10:new ten,11:eleven,12:local twelve|1|100"));
        // No phones, no phone keys.
        QCOMPARE(m_memory.details.size(), 1);
        QStringList keys;
        for (const auto &[name, value] : m_memory.details[0])
            keys << name + QLatin1Char('=') + value;
        // This is the list's startsWith, so it compares the whole first entry: the customer number
        // must lead the details.
        QVERIFY(keys.startsWith(QStringLiteral("Kbl=77")));
        // The value is still unencoded here, because the encoding belongs to the HTTP server class
        // and not to the form.
        QVERIFY(keys.contains(QStringLiteral("Name=Acme & Sons")));
        for (const QString &k : keys)
            QVERIFY(!k.startsWith(QLatin1String("Tel")));
        QCOMPARE(m_db->value(QStringLiteral("SELECT SyncNum FROM nuk.Setup")).toInt(), 5);
        QCOMPARE(m_db->value(QStringLiteral("SELECT CAST(TarSync AS date) FROM nuk.Setup")).toDate(), QDate::currentDate());
        QVERIFY(f->Memo1->toPlainText().endsWith(QLatin1String("Done !!!")));
    }

    void customer1000KeepsSuppliers()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        ResetCustomerNumberCache();
        form()->DoSync();
        // For customer 1000 the other tables are renewed as usual, but supplier 10 keeps its old
        // name and 11 is not added.
        QCOMPARE(catalogue(), QStringLiteral("1:m2,3:m3|100|10:old ten,12:local twelve|1|100"));
    }

    // A refused export or a bad line in the fifth file leaves the catalogue
    // and the counters as they were; the window shows the error and stays.
    void failures_data()
    {
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<bool>("badLine");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused export") << "ERR x" << false << "ERR x";
        // Nose is the fifth table requested, so its file is Table_5.txt, and the message must name
        // it. The four files before it are good, which makes this a test of undoing a run that is
        // partly done.
        QTest::newRow("bad line in file 5") << "" << true << "Table_5.txt";
    }
    void failures()
    {
        QFETCH(QString, refuse);
        QFETCH(bool, badLine);
        QFETCH(QString, error);
        m_memory.refuse = refuse;
        if (badLine)
            m_memory.tables[QStringLiteral("Nose")] = {QStringLiteral("1,'subject'"), QStringLiteral("2); DROP TABLE Nose; --")};
        const QString before = catalogue();
        auto f = form();
        // The window has to be shown first, otherwise the isVisible check at the end could not
        // tell whether the error closed it.
        f->show();
        // Goes through the button instead of DoSync, because it is the click that must turn the
        // exception into a shown error and leave the window usable.
        f->BitBtn2->click();
        QCOMPARE(m_ui.errors.size(), 1);
        QVERIFY2(m_ui.errors[0].contains(error), qPrintable(m_ui.errors[0]));
        QVERIFY(m_ui.messages.isEmpty()); // no "בוצע!"
        QVERIFY(f->isVisible());
        QVERIFY(f->isEnabled());
        QCOMPARE(catalogue(), before);
        QCOMPARE(m_db->value(QStringLiteral("SELECT SyncNum FROM nuk.Setup")).toInt(), 4);
    }

    // A workstation without the maker's server: OK asks nothing, sends no
    // request and the window says why, in Hebrew; nothing changes.
    void noServerSetUp()
    {
        DmsTestEnv::useServers(QString(), QString());
        // A failing QVERIFY returns from the function at once, so the servers are put back by a
        // guard and not by a last line that might be skipped.
        const auto restore = qScopeGuard([this] { DmsTestEnv::useServers(m_server->address(), DmsTestEnv::deadAddress()); });
        const QString before = catalogue();
        auto f = std::make_unique<Zudevu::TSyncForm>(*m_dm);
        bool asked = false;
        // Records whether the form asks for a server at all. The click must stop before that
        // point.
        f->Server = [&]() -> TCatalogueServer & {
            asked = true;
            return m_memory;
        };
        f->TempFolder = m_tmp.path();
        QVERIFY(!f->ServerSetUp());
        f->show();
        f->BitBtn2->click();
        QVERIFY(!asked);
        QVERIFY(m_ui.errors.isEmpty());
        QVERIFY(m_ui.questions.isEmpty());
        QVERIFY(m_ui.messages.isEmpty());
        QVERIFY(f->isVisible());
        QVERIFY2(f->Memo1->toPlainText().contains(QStringLiteral("לא הוגדר שרת היצרן")), qPrintable(f->Memo1->toPlainText()));
        QCOMPARE(catalogue(), before);
    }

    // One supplier replaced; a load that fails keeps the old row.
    void fetchSupplier()
    {
        auto f = form();
        // The memory server ignores the WHERE clause, so the table is cut down to the one supplier
        // that a real server would send.
        m_memory.tables[QStringLiteral("Spk")] = {supplier(10, QStringLiteral("new ten"))};
        f->FetchSupplier(10);
        QVERIFY(m_memory.statements.value(0).endsWith(QLatin1String(" FROM Spk WHERE Spk=10")));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Name FROM dbkbl.Spk WHERE Spk=10")).toString(), QStringLiteral("new ten"));
        // The code is right but the values are too few for the table. The load must fail after the
        // new line has been fetched, and supplier 10 must still be there under the name from the
        // first fetch.
        m_memory.tables[QStringLiteral("Spk")] = {QStringLiteral("10,'too few'")};
        QVERIFY_THROWS_EXCEPTION(std::exception, f->FetchSupplier(10));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Name FROM dbkbl.Spk WHERE Spk=10")).toString(), QStringLiteral("new ten"));
    }

    // A workstation without a maker's server that answers (none set up, or
    // none answering its server choice) has no catalogue offers: no error
    // at each search; of servers that are down the user hears once.
    void offersOffline_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("no server set up") << false;
        QTest::newRow("servers down") << true;
    }
    void offersOffline()
    {
        QFETCH(bool, configured);
        const QString dead = configured ? deadAddress() : QString();
        useServers(dead, dead);
        // The shared HTTP object is dropped after the servers change, here and again in the guard,
        // so that neither this test nor a later one works with the earlier choice.
        FreeSyncHttp();
        const auto online = qScopeGuard([this] {
            useServers(m_server->address(), deadAddress());
            FreeSyncHttp();
        });
        MessageCatcher catcher;
        QStringList answers;
        // Two searches are needed to show that the message about servers that are down comes once
        // and not with each search.
        for (int search = 0; search < 2; ++search) {
            try {
                answers << FetchCatalogueOffers(m_dm->DB, QStringLiteral("WebOffers"),
                                                        QStringLiteral("SELECT * FROM Offers"), 1, 100);
            } catch (const NukError &e) {
                // An error is kept as an answer, so the comparison below shows its text beside the
                // expected "0/0".
                answers << e.message();
            }
        }
        QCOMPARE(answers, (QStringList{QStringLiteral("0/0"), QStringLiteral("0/0")}));
        QCOMPARE(catcher.texts, configured ? QStringList{QStringLiteral("אין חיבור לאינטרנט")} : QStringList());
    }

    // The offers: one retry with a fresh server, then the load.
    void fetchOffers()
    {
        m_db->exec(QStringLiteral("CREATE TABLE nuk.WebOffers (Id integer, Teur varchar(20))"));
        m_memory.tables.insert(QStringLiteral("Offers"), {QStringLiteral("1,'a'"), QStringLiteral("2,'b'")});
        auto f = form();
        int resets = 0;
        // Counts the resets but leaves m_memory in place, so its remaining failures carry over to
        // the retry.
        f->ResetServer = [&resets] { ++resets; };
        m_memory.failures = 1;
        // The first request fails, the server is reset once, and the second succeeds. The returned
        // "250" is the second value of the export answer, passed on unchanged.
        QCOMPARE(f->FetchServerOffers(QStringLiteral("WebOffers"), QStringLiteral("SELECT * FROM Offers"), 1, 50,
                                      QStringLiteral("DELETE FROM WebOffers")),
                 QStringLiteral("250"));
        QCOMPARE(resets, 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.WebOffers")).toInt(), 2);
        // Now the retry fails as well, and the error reaches the caller. The counter goes from 1
        // to 2, so there was one further reset and no third attempt. The two rows loaded before
        // remain, although the call carries a DELETE for the table.
        m_memory.failures = 2;
        QVERIFY_THROWS_EXCEPTION(NukError, f->FetchServerOffers(QStringLiteral("WebOffers"), QStringLiteral("SELECT * FROM Offers"),
                                                                1, 50, QStringLiteral("DELETE FROM WebOffers")));
        QCOMPARE(resets, 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.WebOffers")).toInt(), 2);
    }
};

int main(int argc, char **argv)
{
    // Written out instead of using QTEST_MAIN because the environment has to be prepared before
    // the application object exists.
    DmsTestEnv::prepareEnvironment("tst_SyncForm");
    QApplication app(argc, argv);
    tst_SyncForm test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_SyncForm.moc"
