#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

// Secrets a user asks the system to keep (saved login, security code,
// server passwords). They live in the desktop keyring, never in settings
// files. Tests install an in-memory store.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString &key) = 0;
    virtual bool write(const QString &key, const QString &secret) = 0;
    virtual void remove(const QString &key) = 0;
    // A store is there to keep secrets (a desktop without a keyring service
    // has none): asked before offering to keep one.
    virtual bool available() { return true; }

    // The process-wide store: the keyring unless a test installed another.
    static SecretStore &instance();
    static void install(std::unique_ptr<SecretStore> store);
};

// Keeps secrets for the life of the process only.
class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    void remove(const QString &key) override;

private:
    QHash<QString, QString> m_secrets;
};
