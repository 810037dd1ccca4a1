#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class DbConnection;
class QWidget;
class TDatabase;

// The application-wide object: maps each database name to its one shared
// connection and its descriptor, and holds the connection string of the
// bootstrap, the login parts and the slow-statement log. One per process,
// created on first use.
class TAppNuk : public QObject
{
    Q_OBJECT
public:
    TAppNuk();
    ~TAppNuk() override;

    bool ConnectionStringTried = false;
    bool ConnectionStringReady = false;
    QString ConnectionString;
    int SlowestSeconds = 0;
    QStringList SlowestSql;
    QString Dsn;
    QString UserName;
    QString Password; // in memory only; never logged
    QString Catalog;
    bool AlreadyOpen = false;
    // The start-up refused this run (failed login, no right to the program):
    // windows that test it do nothing, and the program ends.
    bool StartAborted = false;

    // The shared connection of a database name. When none is registered, a
    // descriptor of that name among the owner's children gets an unopened
    // connection that this object owns. nullptr when there is none.
    DbConnection *GetConnection(const QString &databaseName, QObject *owner = nullptr);
    DbConnection *FindConnection(const QString &databaseName) const;
    TDatabase *FindDatabase(const QString &databaseName) const;
    // Registers a connection under a name (replacing an earlier entry).
    void RegisterConnection(const QString &databaseName, DbConnection *connection, TDatabase *descriptor);
    void UnregisterConnection(DbConnection *connection);
    // Forgets the names registered with this descriptor (it is going away).
    void UnregisterDescriptor(TDatabase *descriptor);
    QStringList ConnectionNames() const;
    // Keeps a connection for the rest of the process.
    DbConnection *Adopt(std::unique_ptr<DbConnection> connection);

    // The open help-hint window beside a search box (nullptr when none); the
    // hint registers itself, and it goes when the application loses the
    // focus.
    void SetHelpHintWindow(QWidget *window);
    QWidget *HelpHintWindow() const;
    // The application's deactivation handler (connected when the object is
    // made in a GUI program): frees the open help-hint window, if any.
    void AppDeactivate();

    // Moves the connection registered under the descriptor's name to another
    // catalogue (schema), trying the configured fallback logins.
    void SwitchCatalog(TDatabase *descriptor, const QString &catalog);

private:
    struct Entry {
        QString name;
        DbConnection *connection;
        TDatabase *descriptor;
    };
    std::vector<Entry> m_entries;
    std::vector<std::unique_ptr<DbConnection>> m_owned;
    QPointer<QWidget> m_helpHint;
};

TAppNuk *AppObject();
void CreateAppObject();
bool AppObjectExists();
// Ends the application object (program end and tests).
void DestroyAppObject();
