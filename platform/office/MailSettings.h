#pragma once

#include <QString>

// How a mail server is reached.
enum class TMailSecurity {
    None,     // plain SMTP: no login is ever sent
    StartTls, // SMTP that must switch to TLS before anything else
    Tls,      // SMTP inside TLS from the first byte (smtps)
};

// The current user's mail server, kept in the user's settings (group
// "Mail"); the password lives in the keyring, never in the settings.
struct TMailSettings
{
    QString Host;
    int Port = 587;
    TMailSecurity Security = TMailSecurity::StartTls;
    QString User;
    QString FromAddress;
    QString FromName;

    static TMailSettings Load();
    void Save() const;
    // Host and sender given.
    bool IsComplete() const { return !Host.trimmed().isEmpty() && !FromAddress.trimmed().isEmpty(); }

    static QString Password();
    static void SetPassword(const QString &password);
};
