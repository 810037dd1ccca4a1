#pragma once

#include "MailMessage.h"
#include "MailSettings.h"

#include <QByteArray>
#include <QString>

// Sends one mail over SMTP with libcurl, synchronously. The message goes
// out as MIME: an HTML (or plain-text) part in UTF-8 and one part per
// attachment, all base64; texts outside ASCII in the subject and the
// sender's name are encoded words. A login is sent only inside TLS
// (STARTTLS or smtps, the server's certificate verified), so a password
// never travels in the clear. Throws NukError (curl's text, the server's
// answer, or the address or file at fault); nothing is retried.
void SmtpSend(const TMailSettings &settings, const QString &password, const TMailMessage &message);

// The header text as it goes on the wire: ASCII as is, anything else as
// UTF-8 base64 encoded words, folded so that no line grows past 76.
QByteArray EncodeMailHeaderText(const QString &text);
// The address trimmed; throws NukError for one that is not a bare
// "name@domain" (line breaks, brackets, blanks or separators inside).
QString CheckedMailAddress(const QString &address);
