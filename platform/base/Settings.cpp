#include "Settings.h"

#include <QSettings>

static const char kOrganisation[] = "Nuk Systems";

// The defaults file is compiled into this static library; its resource
// registers only when something refers to it.
static void registerDefaultsResource()
{
    Q_INIT_RESOURCE(defaults);
}

namespace NukSettings {

static QSettings &defaults()
{
    static const bool registered = (registerDefaultsResource(), true);
    Q_UNUSED(registered);
    static QSettings file(QStringLiteral(":/nuk/defaults.ini"), QSettings::IniFormat);
    return file;
}

QVariant defaultValue(const QString &group, const QString &key, const QVariant &fallback)
{
    return defaults().value(group + QLatin1Char('/') + key, fallback);
}

QVariant systemValue(const QString &group, const QString &key, const QVariant &fallback)
{
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QString::fromLatin1(kOrganisation), group);
    // Only the group's own file: the organisation-wide file holds no groups.
    system.setFallbacksEnabled(false);
    if (system.contains(key))
        return system.value(key);
    return defaultValue(group, key, fallback);
}

QVariant value(const QString &group, const QString &key, const QVariant &fallback)
{
    QSettings user(QString::fromLatin1(kOrganisation), group);
    if (user.contains(key))
        return user.value(key);
    return defaultValue(group, key, fallback);
}

void setValue(const QString &group, const QString &key, const QVariant &v)
{
    QSettings user(QString::fromLatin1(kOrganisation), group);
    user.setValue(key, v);
}

void remove(const QString &group, const QString &key)
{
    QSettings user(QString::fromLatin1(kOrganisation), group);
    user.remove(key);
}

} // namespace NukSettings
