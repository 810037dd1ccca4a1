#pragma once

#include <QString>
#include <exception>
#include <functional>

// The short text a user sees for an error text T (and its SQLSTATE when it
// came from the database), in the current interface language: the bilingual
// texts the database raises ("nuk_", "NukExc_", "NUK_SHOW_MSG", "NoMdd"),
// then, in Hebrew, a table of known errors; in English T itself.
QString TranslateErrorText(const QString &text, const QString &sqlState = {});

// Throws a refusal that the user reads as it stands, in either interface: a
// "NukExc_" text, shown up to its next "_" (so a "_" of its own is shown as
// "-"), where another text would read "cannot do that" and stand only in
// the details.
[[noreturn]] void ThrowShownRefusal(QString text);

// The details shown beside the message: T, and the sender's name when known.
QString ErrorDetails(const QString &text, const QString &senderName);

// Shows an error window; the forms layer installs the real dialog. Without
// one, the message and details go to the log.
using ErrorShower = std::function<void(const QString &message, const QString &details)>;
void SetErrorShower(ErrorShower shower);
// Shows a refusal of what the user typed or asked (a field required, not a
// number, a duplicate key, a rule of the database): a plain message, not
// the error window that offers a restart. Without one, the error shower.
void SetInputErrorShower(ErrorShower shower);

// The error is the user's input refused, not a fault of the program or its
// connection: its text is one the system raises for the user to read, or
// one the translation table names as an entry the user can correct.
bool IsInputError(const QString &text, const QString &sqlState = {});

// Shows an error window with this message and these details (the
// installed shower; without one the log).
void ShowErrorWithDetails(const QString &message, const QString &details);

// The application's handler of an error nobody else handled: translates and
// shows it. A silent abort (NukAbort) shows nothing.
void AppException(const QString &senderName, const std::exception &error);
