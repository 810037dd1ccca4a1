#pragma once

#include <QString>
#include <optional>

class DbConnection;

// What the connection bootstrap needs from the document server: the
// connection text for a security code (or the developer's two lines),
// already descrambled. Throws NukError when the server refuses.
class ConnectionTextSource
{
public:
    virtual ~ConnectionTextSource() = default;
    virtual QString RequestConnectionString(const QString &first, const QString &second) = 0;
};

// What the bootstrap asks of the user; the forms layer installs the dialogs.
class BootstrapPrompter
{
public:
    virtual ~BootstrapPrompter() = default;
    // The security code, or nothing when the user cancelled.
    virtual std::optional<QString> AskSecurityCode(const QString &defaultCode) = 0;
    virtual void ShowMessage(const QString &text) = 0;
    // Ends the application (the user cancelled the security code).
    virtual void Terminate() = 0;
};

void SetConnectionTextSource(ConnectionTextSource *source);
void SetBootstrapPrompter(BootstrapPrompter *prompter);

// True when the installation is hosted: its connection comes from the
// document server (setting "Database/Hosted") and no server is configured.
bool IsHostedServer(const QString &server);

// Runs for every connection that BuildAdoConnection creates. Only the first
// connection of the process decides: in developer mode (a file "NukDb.txt"
// beside the program) or on a hosted installation it fetches the connection
// text from the document server; once ready, every later connection gets
// the same string. The last security code is kept in the keyring.
void ConnectionBootstrap(DbConnection &connection, bool serverEmpty);
