#pragma once

#include "MailMessage.h"

#include <QString>
#include <functional>

// The mail service's silent half: one message sent with the current user's
// mail settings and keyring password. A message whose DeferredUntil lies in
// the future waits in the user's private outbox folder (its attachments
// copied there) and goes out from the first check after that time; a
// program checks every minute once StartMailOutbox ran. Throws NukError when
// a message cannot be sent now or kept for later.
void SendMail(const TMailMessage &message);

// Sends the kept messages that are due; one that fails stays for the next
// check. Returns how many went out.
int SendDueMail();
// The outbox folder (created private when missing).
QString MailOutboxFolder();
// Starts the once-a-minute check (once per process; needs an event loop).
void StartMailOutbox();

// Replaces the transport (tests); empty restores SMTP.
using TMailTransport = std::function<void(const TMailMessage &)>;
void SetMailTransport(TMailTransport transport);
