/*
 * Decides, once per process, whether connections use their own connection string or one fetched
 * from the document server. The first connection to arrive makes that decision and leaves the
 * outcome in the application object's Tried and Ready flags; later ones either receive the stored
 * string or pass through unchanged. The source and prompter are plain pointers that are not owned
 * here, so they must outlive their use.
 */
#include "ConnectionBootstrap.h"

#include "AppNuk.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

ConnectionTextSource *g_source = nullptr;
BootstrapPrompter *g_prompter = nullptr;

const QString kCodeKey = QStringLiteral("Sorvek/CodAvMain");

QString providerPart(const DbConnection &c)
{
    // From "Provider=QPSQL;Data Source=x" this keeps "Provider=QPSQL"; the fetched text supplies
    // everything after it.
    return c.connectionString().section(QLatin1Char(';'), 0, 0);
}

QStringList developerLines()
{
    QFile f(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Nuk Systems/dev/db.ini"));
    QStringList lines;
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        while (!in.atEnd() && lines.size() < 2)
            lines << in.readLine();
    }
    // Pads with empty strings, so the caller can index both lines even when the file is absent or
    // short.
    while (lines.size() < 2)
        lines << QString();
    return lines;
}

} // namespace

void SetConnectionTextSource(ConnectionTextSource *source)
{
    g_source = source;
}

void SetBootstrapPrompter(BootstrapPrompter *prompter)
{
    g_prompter = prompter;
}

bool IsHostedServer(const QString &server)
{
    return server.isEmpty() && NukSettings::value(QStringLiteral("Database"), QStringLiteral("Hosted"), false).toBool();
}

void ConnectionBootstrap(DbConnection &c, bool serverEmpty)
{
    // Tested first because AppObject() would create the object. Without one the connection keeps
    // its own string.
    if (!AppObjectExists())
        return;
    TAppNuk *app = AppObject();
    if (app->ConnectionStringReady) {
        c.setConnectionString(app->ConnectionString);
        return;
    }
    if (app->ConnectionStringTried)
        return;
    // Set before any step that can throw or return early: after a refusal, a cancel or a first
    // connection with its own server, later connections skip the whole procedure.
    app->ConnectionStringTried = true;
    app->ConnectionStringReady = false;

    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const bool developer = !programDir.isEmpty() && QFile::exists(programDir + QStringLiteral("/NukDb.txt"));
    if (developer) {
        if (!g_source)
            throw NukError(LangText("The document server is not set up.", "שרת המסמכים אינו מוגדר."));
        const QStringList lines = developerLines();
        app->ConnectionString = providerPart(c) + QLatin1Char(';') + g_source->RequestConnectionString(lines[0], lines[1]);
    } else {
        if (!serverEmpty)
            return;
        if (!g_source || !g_prompter)
            throw NukError(LangText("The document server is not set up.", "שרת המסמכים אינו מוגדר."));
        QString code = SecretStore::instance().read(kCodeKey).value_or(QString());
        for (;;) {
            const std::optional<QString> entered = g_prompter->AskSecurityCode(code);
            if (!entered) {
                g_prompter->Terminate();
                return;
            }
            // Remembered outside the try block, so after a refusal the next prompt offers the code
            // just typed.
            code = *entered;
            try {
                const QString text = g_source->RequestConnectionString(code, QString());
                app->ConnectionString = providerPart(c) + QLatin1Char(';') + text;
                // Reached only when the source accepted the code, so a refused one does not
                // replace the stored one.
                SecretStore::instance().write(kCodeKey, code);
                break;
            } catch (const NukError &e) {
                g_prompter->ShowMessage(e.message());
            }
        }
    }
    c.setConnectionString(app->ConnectionString);
    // A failing test open is left to the first dataset that opens: there is
    // no driver to install here (the Qt driver's absence is reported on open).
    try {
        c.open();
        c.close();
    } catch (const NukError &) {
    }
    // Set even if the test open failed; later connections still get this string.
    app->ConnectionStringReady = true;
}
