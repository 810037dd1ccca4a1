#pragma once

#include "MailMessage.h"
#include "MailSettings.h"
#include "platform/base/NukError.h"

#include <QByteArray>
#include <QString>

// Sends one mail over SMTP with libcurl, synchronously. The message goes
// out as MIME: an HTML (or plain-text) part in UTF-8 and one part per
// attachment, all base64; texts outside ASCII in the subject and the
// sender's name are encoded words, an ASCII sender's name one quoted string
// (a control character in it is refused), an attachment's name RFC 2231
// parameters with encoded words beside them; header lines fold at 78; a
// domain outside ASCII goes in punycode. A login is sent only inside TLS
// (STARTTLS or smtps, the server's certificate verified), so a password
// never travels in the clear. Throws NukError (curl's text, the server's
// answer, or the address or file at fault) as a TMailError that says what
// failed; nothing is retried.
void SmtpSend(const TMailSettings &settings, const QString &password, const TMailMessage &message);

// What a failed send failed at, so that the programs can tell the user in
// their own language; the raw text stays the error's message (details).
enum class TMailFailure {
    Other,             // the server did not take the mail (the connection broke, an odd answer)
    ServerName,        // the server's name is no host name
    ServerNotFound,    // the name does not resolve
    ConnectionRefused, // nothing listens there, or a firewall refused
    NoAnswer,          // the server did not answer in time
    SecureConnection,  // TLS could not be set up or the certificate failed
    LoginRefused,      // the server refused the user and password
    LoginUnencrypted,  // a login was set without STARTTLS or TLS
    SenderRefused,     // the server refused the sender's address
    RecipientRefused,  // the server refused a recipient
    Address,           // an address is no valid address (Subject: the address)
    NoRecipient,
    Attachment,        // an attachment cannot be read (Subject: the path)
};

class TMailError : public NukError
{
public:
    TMailError(TMailFailure failure, const QString &message, QString subject = {})
        : NukError(message), m_failure(failure), m_subject(std::move(subject))
    {
    }
    TMailFailure Failure() const { return m_failure; }
    // The address or file at fault, when the failure is about one.
    const QString &Subject() const { return m_subject; }

private:
    TMailFailure m_failure;
    QString m_subject;
};

// The failure of a libcurl result code and its error text (SMTP's "MAIL
// failed: …" and "RCPT failed: …" come with one code).
TMailFailure MailFailureOfCurl(int curlCode, const QString &errorText);

// The header text as it goes on the wire: ASCII as is, folded at blanks;
// anything else (or a word too long for a line) as UTF-8 base64 encoded
// words; no line grows past 78 with the used characters of the header's
// name in front of the first.
QByteArray EncodeMailHeaderText(const QString &text, int used = 0);
// The address trimmed; throws NukError for one that is not a bare
// "name@domain" (control characters, brackets, blanks or separators
// inside, or longer than 254).
QString CheckedMailAddress(const QString &address);
// The checked address as it goes out in the envelope and the headers alike:
// a domain outside ASCII in its punycode form.
QString MailAddressOnWire(const QString &address);
