#include "core/data/AppNuk.h"
#include "core/data/ConnectionBootstrap.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Stands in for the document server: one code opens the test database.
class FakeDocumentServer : public ConnectionTextSource
{
public:
    QString goodCode;
    QString connectionText;
    QStringList asked;
    QString RequestConnectionString(const QString &first, const QString &second) override
    {
        // Logged before the code is checked, so refused codes are recorded too. Code 4711 with an
        // empty second part gives "4711|".
        asked << first + QLatin1Char('|') + second;
        if (first != goodCode)
            throw NukError(QStringLiteral("Unknown code"));
        return connectionText;
    }
};

class ScriptedUser : public BootstrapPrompter
{
public:
    QStringList answers; // "" cancels
    QStringList defaults;
    QStringList messages;
    bool terminated = false;
    std::optional<QString> AskSecurityCode(const QString &defaultCode) override
    {
        defaults << defaultCode;
        // An empty answer is not taken off the list, so once one is reached every further question
        // is cancelled as well.
        if (answers.isEmpty() || answers.first().isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }
    void ShowMessage(const QString &text) override { messages << text; }
    void Terminate() override { terminated = true; }
};

} // namespace

class tst_ConnectionBootstrap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hostedAsksCodeOnceAndSharesString();
    void cancelEndsProgram();
    void configuredServerIsLeftAlone();
};

void tst_ConnectionBootstrap::hostedAsksCodeOnceAndSharesString()
{
    TestDatabase db;
    FakeDocumentServer server;
    server.goodCode = QStringLiteral("4711");
    // The arg calls fill %1, %2 and %3 in turn: socket directory, port, database name. Their order
    // must follow the placeholders.
    server.connectionText = QStringLiteral("Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=nuk")
                                .arg(db.server().socketDir)
                                .arg(db.server().port)
                                .arg(db.name());
    ScriptedUser user;
    // The server refuses 1234 and its error text is shown; the second question gets 4711, which it
    // accepts.
    user.answers << QStringLiteral("1234") << QStringLiteral("4711");
    // The stored code is offered as the default of the first question. After the accepted answer
    // the store must hold 4711 instead of 1111.
    SecretStore::instance().write(QStringLiteral("Sorvek/CodAvMain"), QStringLiteral("1111"));
    SetConnectionTextSource(&server);
    SetBootstrapPrompter(&user);
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Hosted"), true);

    CreateAppObject();
    auto first = BuildAdoConnection(QString(), QStringLiteral("other"), QString(), QString());
    // A refused code is shown and asked again, with the last code as default.
    QCOMPARE(user.defaults, (QStringList{QStringLiteral("1111"), QStringLiteral("1234")}));
    QCOMPARE(user.messages, QStringList{QStringLiteral("Unknown code")});
    QCOMPARE(server.asked.last(), QStringLiteral("4711|"));
    QVERIFY(AppObject()->ConnectionStringReady);
    QCOMPARE(SecretStore::instance().read(QStringLiteral("Sorvek/CodAvMain")).value_or(QString()), QStringLiteral("4711"));
    first->open();
    QCOMPARE(first->database().databaseName(), db.name());

    // A later connection takes the same string without a question.
    auto second = BuildAdoConnection(QString(), QStringLiteral("x"), QString(), QString());
    // The two calls pass different second arguments, "other" and "x", yet both connections end up
    // with the server's string.
    QCOMPARE(second->connectionString(), first->connectionString());
    // Both questions belong to the first connection: the refused code and the accepted one.
    QCOMPARE(user.defaults.size(), 2);

    // Central tables live in the project schema of a hosted database.
    TSpeedQuery q(second.get());
    // The "DbKbl.dbo." prefix has to vanish from the statement text, leaving the bare table name.
    q.SQL << QStringLiteral("SELECT 1 AS Result FROM DbKbl.dbo.pg_class LIMIT 1");
    QCOMPARE(q.InlinedText(), QStringLiteral("SELECT 1 AS Result FROM pg_class LIMIT 1"));

    SetConnectionTextSource(nullptr);
    SetBootstrapPrompter(nullptr);
    // The stored value must not reach configuredServerIsLeftAlone, which expects that no code is
    // asked for.
    NukSettings::remove(QStringLiteral("Database"), QStringLiteral("Hosted"));
}

void tst_ConnectionBootstrap::cancelEndsProgram()
{
    TestDatabase db;
    FakeDocumentServer server;
    ScriptedUser user; // answers nothing: cancel
    SetConnectionTextSource(&server);
    SetBootstrapPrompter(&user);
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Hosted"), true);
    CreateAppObject();
    auto c = BuildAdoConnection(QString(), QStringLiteral("nuk"), QString(), QString());
    QVERIFY(user.terminated);
    // The cancel comes before any code exists, so the server must not be contacted at all.
    QVERIFY(server.asked.isEmpty());
    QVERIFY(!AppObject()->ConnectionStringReady);
    SetConnectionTextSource(nullptr);
    SetBootstrapPrompter(nullptr);
    NukSettings::remove(QStringLiteral("Database"), QStringLiteral("Hosted"));
}

void tst_ConnectionBootstrap::configuredServerIsLeftAlone()
{
    TestDatabase db;
    ScriptedUser user;
    SetBootstrapPrompter(&user);
    CreateAppObject();
    TNukDatabase *d = db.descriptor();
    QVERIFY(d->Connection->isOpen());
    QVERIFY(user.defaults.isEmpty());
    // Tried without Ready means the bootstrap has run but fetched no string, so the configured
    // server stays in use.
    QVERIFY(AppObject()->ConnectionStringTried);
    QVERIFY(!AppObject()->ConnectionStringReady);
    SetBootstrapPrompter(nullptr);
}

QTEST_GUILESS_MAIN(tst_ConnectionBootstrap)
#include "tst_ConnectionBootstrap.moc"
