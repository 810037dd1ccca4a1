/*
 * Gives the process one secret store, made on first use and held in a single slot that install()
 * can refill. The default store talks to the desktop keyring, and each call holds its caller in a
 * local event loop until the keyring job ends. The in-memory store keeps its secrets in a hash and
 * needs no loop.
 */
#include "SecretStore.h"

#include <QEventLoop>
#include <QHash>
#include <qt6keychain/keychain.h>

namespace {

// Part of each entry's address in the keyring: under another name, secrets kept earlier are no
// longer found.
const QString kService = QStringLiteral("Nuk Systems");

// The desktop keyring through QtKeychain; its jobs are asynchronous, so each
// call waits for its job in a local event loop. Without a keyring service
// every read answers "nothing kept" and writes report failure.
class KeyringSecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString &key) override
    {
        QKeychain::ReadPasswordJob job(kService);
        // The job lives on the stack, so it must not delete itself when it finishes.
        job.setAutoDelete(false);
        job.setKey(key);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        // Other events are still handled here, so the caller can be entered again before this
        // returns.
        loop.exec();
        if (job.error() != QKeychain::NoError)
            return std::nullopt;
        return job.textData();
    }
    bool write(const QString &key, const QString &secret) override
    {
        QKeychain::WritePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(secret);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        return job.error() == QKeychain::NoError;
    }
    bool available() override
    {
        // Asked once a run: a read answers "not found" where a keyring
        // service runs, and fails otherwise.
        static const bool there = [] {
            QKeychain::ReadPasswordJob job(kService);
            job.setAutoDelete(false);
            job.setKey(QStringLiteral("Sorvek/KeyringProbe"));
            QEventLoop loop;
            QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
            job.start();
            loop.exec();
            return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
        }();
        return there;
    }
    void remove(const QString &key) override
    {
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
    }
};

std::unique_ptr<SecretStore> &storeSlot()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}

} // namespace

SecretStore &SecretStore::instance()
{
    auto &slot = storeSlot();
    if (!slot)
        slot = std::make_unique<KeyringSecretStore>();
    return *slot;
}

void SecretStore::install(std::unique_ptr<SecretStore> store)
{
    // The replaced store is destroyed here, so no reference from instance() may be used
    // afterwards; a null store makes the next instance() build the keyring one.
    storeSlot() = std::move(store);
}

std::optional<QString> MemorySecretStore::read(const QString &key)
{
    auto it = m_secrets.constFind(key);
    // A kept secret that is empty is still returned; only a missing key gives nullopt.
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return *it;
}

bool MemorySecretStore::write(const QString &key, const QString &secret)
{
    m_secrets.insert(key, secret);
    return true;
}

void MemorySecretStore::remove(const QString &key)
{
    m_secrets.remove(key);
}
