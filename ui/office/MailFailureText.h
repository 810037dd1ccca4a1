#pragma once

#include <QString>
#include <exception>

// What the user reads when a mail was not sent, in the interface language:
// what failed (the server's name, the refused login, the connection, the
// address or file at fault), with the mail settings' server and user named.
// The transport's own text is only for the details. Any other error gives
// its translated text.
QString MailFailureText(const std::exception &error);

// The raw text of the error, for the details.
QString MailFailureDetails(const std::exception &error);

// Shows the error window with "The mail was not sent: " and what failed,
// the transport's own text in its details.
void ShowMailFailure(const std::exception &error);
