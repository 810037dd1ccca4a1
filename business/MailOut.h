#pragma once

#include <QString>

// The mail the rules send, handed to the program's mail service: the rules
// build subject, text, addresses and attachment, the service (ui/, installed
// by the program's main through InstallMailService) sends it or shows it in
// a compose window. Recipient lists are addresses separated by ";".
class TMailOut
{
public:
    virtual ~TMailOut() = default;
    // Sends at once, without a window; the text as plain text. Throws
    // NukError when the mail cannot go.
    virtual void SendPlain(const QString &subject, const QString &text, const QString &attachment,
                           const QString &recipients) = 0;
    // Opens a compose window with the text above the user's signature, right
    // to left; the user sends it.
    virtual void Compose(const QString &subject, const QString &text, const QString &recipients,
                         const QString &attachment) = 0;
};

// The program's mail service; nullptr to remove it.
void InstallMailOut(TMailOut *mailOut);
// The installed mail service; throws NukError when the program installed
// none, so that no mail is silently dropped.
TMailOut &MailOut();
