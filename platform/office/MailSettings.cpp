/*
 * Moves the mail server's data between the struct and its two stores: the settings group for
 * server and sender, the secret store for the password. Load repairs what it reads, so a missing
 * or odd entry ends in a usable default instead of an error. Save does not touch the password,
 * which has its own pair of functions.
 */
#include "MailSettings.h"

#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"

namespace {

const QString kGroup = QStringLiteral("Mail");
const QString kPasswordKey = QStringLiteral("mail/password");

QString securityName(TMailSecurity s)
{
    switch (s) {
    case TMailSecurity::None:
        return QStringLiteral("none");
    case TMailSecurity::Tls:
        return QStringLiteral("tls");
    case TMailSecurity::StartTls:
        break;
    }
    // Placed after the switch so that StartTls and a value outside the enum both end here.
    return QStringLiteral("starttls");
}

TMailSecurity securityFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("none"))
        return TMailSecurity::None;
    if (n == QLatin1String("tls"))
        return TMailSecurity::Tls;
    // A missing or misspelt entry means STARTTLS, so a typing error cannot turn encryption off.
    return TMailSecurity::StartTls;
}

} // namespace

TMailSettings TMailSettings::Load()
{
    TMailSettings s;
    s.Host = NukSettings::value(kGroup, QStringLiteral("Host")).toString().trimmed();
    bool ok = false;
    const int port = NukSettings::value(kGroup, QStringLiteral("Port"), 587).toInt(&ok);
    // Text that is no number, or one outside 1 to 65535, gives 587: both "abc" and 70000 do.
    s.Port = ok && port > 0 && port < 65536 ? port : 587;
    s.Security = securityFromName(NukSettings::value(kGroup, QStringLiteral("Security")).toString());
    s.User = NukSettings::value(kGroup, QStringLiteral("User")).toString().trimmed();
    s.FromAddress = NukSettings::value(kGroup, QStringLiteral("From")).toString().trimmed();
    s.FromName = NukSettings::value(kGroup, QStringLiteral("FromName")).toString().trimmed();
    return s;
}

void TMailSettings::Save() const
{
    NukSettings::setValue(kGroup, QStringLiteral("Host"), Host.trimmed());
    NukSettings::setValue(kGroup, QStringLiteral("Port"), Port);
    NukSettings::setValue(kGroup, QStringLiteral("Security"), securityName(Security));
    NukSettings::setValue(kGroup, QStringLiteral("User"), User.trimmed());
    NukSettings::setValue(kGroup, QStringLiteral("From"), FromAddress.trimmed());
    NukSettings::setValue(kGroup, QStringLiteral("FromName"), FromName.trimmed());
}

QString TMailSettings::Password()
{
    // No stored password and an empty one look the same to the caller.
    return SecretStore::instance().read(kPasswordKey).value_or(QString());
}

void TMailSettings::SetPassword(const QString &password)
{
    // Clearing removes the entry instead of storing an empty secret.
    if (password.isEmpty())
        SecretStore::instance().remove(kPasswordKey);
    else
        SecretStore::instance().write(kPasswordKey, password);
}
