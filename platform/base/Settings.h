#pragma once

#include <QString>
#include <QVariant>

// Settings of the current user under the organisation "Nuk Systems"; the
// group is the registry key path below it ("Contracts", "DMS", …). A key
// the user never set answers the program's defaults file.
namespace NukSettings {

QVariant value(const QString &group, const QString &key, const QVariant &fallback = {});
void setValue(const QString &group, const QString &key, const QVariant &value);
void remove(const QString &group, const QString &key);
// The value shipped in the defaults file only.
QVariant defaultValue(const QString &group, const QString &key, const QVariant &fallback = {});
// A setting that grants rights, names logins or passwords, or skips a
// check: read from the administrator's system-wide configuration
// ("/etc/xdg/Nuk Systems/<group>.conf", or the folders of XDG_CONFIG_DIRS),
// else from the defaults file; never from the user's own settings, which
// any user may write.
QVariant systemValue(const QString &group, const QString &key, const QVariant &fallback = {});

} // namespace NukSettings
