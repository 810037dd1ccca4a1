/*
 * Keeps the process's single application object and, inside it, a list that ties each database
 * name to a connection and a descriptor. Lookups read that list; GetConnection falls back to
 * building a connection from a matching descriptor, adopting it and registering it. The list holds
 * plain pointers and only adopted connections are owned here, so the owner of another connection
 * or of a descriptor must unregister it before destroying it.
 */
#include "AppNuk.h"

#include "ConnectionSetup.h"
#include "Database.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"

#include <QGuiApplication>
#include <QWidget>

static std::unique_ptr<TAppNuk> &appSlot()
{
    static std::unique_ptr<TAppNuk> app;
    return app;
}

TAppNuk::TAppNuk()
{
    // The cast gives null in a program without a GUI, or when no application instance exists yet,
    // and then no handler is connected.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                AppDeactivate();
        });
    }
}

// Defaulted here and not in the header, where DbConnection is only forward-declared: destroying
// m_owned needs the complete type.
TAppNuk::~TAppNuk() = default;

TAppNuk *AppObject()
{
    CreateAppObject();
    return appSlot().get();
}

void CreateAppObject()
{
    if (!appSlot())
        appSlot() = std::make_unique<TAppNuk>();
}

bool AppObjectExists()
{
    return bool(appSlot());
}

void DestroyAppObject()
{
    appSlot().reset();
}

DbConnection *TAppNuk::FindConnection(const QString &databaseName) const
{
    for (const Entry &e : m_entries) {
        if (e.name.compare(databaseName, Qt::CaseInsensitive) == 0)
            return e.connection;
    }
    return nullptr;
}

TDatabase *TAppNuk::FindDatabase(const QString &databaseName) const
{
    for (const Entry &e : m_entries) {
        if (e.name.compare(databaseName, Qt::CaseInsensitive) == 0)
            return e.descriptor;
    }
    return nullptr;
}

QStringList TAppNuk::ConnectionNames() const
{
    QStringList names;
    for (const Entry &e : m_entries)
        names << e.name;
    return names;
}

void TAppNuk::RegisterConnection(const QString &databaseName, DbConnection *connection, TDatabase *descriptor)
{
    for (Entry &e : m_entries) {
        // Names match without case, so registering MAIN after Main overwrites that entry and keeps
        // the spelling Main. A replaced connection that was adopted stays alive in m_owned.
        if (e.name.compare(databaseName, Qt::CaseInsensitive) == 0) {
            e.connection = connection;
            e.descriptor = descriptor;
            return;
        }
    }
    m_entries.push_back({databaseName, connection, descriptor});
}

DbConnection *TAppNuk::Adopt(std::unique_ptr<DbConnection> connection)
{
    m_owned.push_back(std::move(connection));
    return m_owned.back().get();
}

void TAppNuk::UnregisterConnection(DbConnection *connection)
{
    // One connection can stand under several names; all of them go. An adopted connection is not
    // freed by this.
    std::erase_if(m_entries, [connection](const Entry &e) { return e.connection == connection; });
}

void TAppNuk::UnregisterDescriptor(TDatabase *descriptor)
{
    std::erase_if(m_entries, [descriptor](const Entry &e) { return e.descriptor == descriptor; });
}

DbConnection *TAppNuk::GetConnection(const QString &databaseName, QObject *owner)
{
    if (DbConnection *c = FindConnection(databaseName))
        return c;
    if (!owner)
        return nullptr;
    // findChildren also searches nested children, and the first match ends the search.
    for (TDatabase *d : owner->findChildren<TDatabase *>()) {
        if (d->DatabaseName != databaseName)
            continue;
        const QString dsn = d->ParamValue(QStringLiteral("ODBC DSN")).isEmpty()
                                ? d->AliasName
                                : d->ParamValue(QStringLiteral("ODBC DSN"));
        Adopt(BuildAdoConnection(ServerOfDsn(dsn), d->ParamValue(QStringLiteral("DATABASE NAME")),
                                             d->ParamValue(QStringLiteral("USER NAME")),
                                             d->ParamValue(QStringLiteral("PASSWORD"))));
        RegisterConnection(databaseName, m_owned.back().get(), d);
        break;
    }
    return FindConnection(databaseName);
}

void TAppNuk::SwitchCatalog(TDatabase *descriptor, const QString &catalog)
{
    DbConnection *c = FindConnection(descriptor->DatabaseName);
    if (!c)
        return;
    c->close();
    c->setPart(QStringLiteral("initial catalog"), catalog);
    // The first try keeps the current login. The second replaces only the user, the third the
    // password too. The last open stands outside a try block, so its error reaches the caller.
    try {
        c->open();
        return;
    } catch (const NukError &) {
    }
    c->setPart(QStringLiteral("User Id"),
               NukSettings::systemValue(QStringLiteral("Database"), QStringLiteral("SwitchCatalogUser")).toString());
    try {
        c->open();
        return;
    } catch (const NukError &) {
    }
    c->setPassword(
        NukSettings::systemValue(QStringLiteral("Database"), QStringLiteral("SwitchCatalogPassword")).toString());
    c->open();
}

void TAppNuk::SetHelpHintWindow(QWidget *window)
{
    m_helpHint = window;
}

QWidget *TAppNuk::HelpHintWindow() const
{
    return m_helpHint.data();
}

void TAppNuk::AppDeactivate()
{
    // The QPointer turns null when the window is destroyed, so a second deactivation, or a hint
    // already closed and deleted, leaves nothing to delete.
    delete m_helpHint.data();
}
