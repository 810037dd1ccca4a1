#pragma once

#include "core/dms/NukCompress.h"
#include "core/dms/NukHttp.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/net/HttpClient.h"
#include "tests/support/FakeDocServer.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

// What the document-server tests share: certificates made with openssl at
// start, a trusted authority for the clients, an in-memory keyring, and a
// system-wide settings folder of the test's own (read through
// XDG_CONFIG_DIRS, set before the first settings object).
namespace DmsTestEnv {

inline QString outDir()
{
    const QString base = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath());
    return base + QStringLiteral("/") + QCoreApplication::applicationName();
}

inline QString systemConfigDir()
{
    return outDir() + QStringLiteral("/etc");
}

// Call first in main(), before anything reads a setting.
inline void prepareEnvironment(const char *testName)
{
    const QString base = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QLatin1Char('/')
                         + QString::fromLatin1(testName) + QStringLiteral("/etc");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(base));
}

inline void setSystemValue(const QString &key, const QVariant &value)
{
    QDir().mkpath(systemConfigDir() + QStringLiteral("/Nuk Systems"));
    QSettings s(systemConfigDir() + QStringLiteral("/Nuk Systems/DMS.conf"), QSettings::NativeFormat);
    if (value.isValid())
        s.setValue(key, value);
    else
        s.remove(key);
}

inline TestCertificates setUpTls()
{
    SecretStore::install(std::make_unique<MemorySecretStore>());
    const TestCertificates certs = TestCertificates::make(outDir() + QStringLiteral("/certs"));
    HttpClient::setCaBundle(certs.caFile);
    return certs;
}

inline QString activePage()
{
    return QStringLiteral("/scripts/DmsServer16.dll/GetDmsActiveServer.Html");
}

// The two servers of the settings, the process's choice forgotten.
inline void useServers(const QString &first, const QString &second, bool https = true)
{
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("FirstServer"), first);
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("SecondServer"), second);
    NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("ForceServer"));
    setSystemValue(QStringLiteral("UseHttps"), https);
    ResetDmsServerState();
}

// An address where nothing listens.
inline QString deadAddress()
{
    FakeDocServer probe;
    return probe.address();
}

} // namespace DmsTestEnv
