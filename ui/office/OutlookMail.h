#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TMailCompose;
class TMailOut;

// The system's mail, over the mail service: compose windows shown to the
// user, and silent sends. Attachment lists are file paths separated by "*";
// recipient lists are addresses separated by ";" (for the silent send also
// ",").

// The right-to-left (or left-to-right) HTML paragraph of a text; carriage
// returns become "<br>".
QString OutlookHtmlParagraph(const QString &text, bool leftToRight);
// The body with the paragraph inserted right after its first
// "<div class=WordSection1>" (any case); unchanged when it has none.
QString InsertAfterWordSection(const QString &body, const QString &paragraph);
// The addresses of a list in order, up to the first empty one, each trimmed;
// with commas, "," separates as ";" does.
QStringList SplitMailRecipients(const QString &list, bool commas);

// A new compose window (shown, in front) whose body is the paragraph of the
// text: inserted into the window's default body (the user's signature)
// with keepBody, else replacing it. The window belongs to itself (freed
// when closed); it sends over SMTP when the user presses Send.
TMailCompose *OutlookComposeHtmlMail(const QString &subject, const QString &text, const QString &recipients,
                                     const QString &attachments, bool leftToRight, bool keepBody,
                                     const QString &copyRecipients);
// A compose window whose body is the text above the default body.
TMailCompose *OutlookComposeTextMail(const QString &subject, const QString &text, const QString &recipients,
                                     const QString &copyRecipients);
// Sends without showing: an HTML paragraph when paragraphText is not
// empty, else the plain text; one attachment; deferred when the time is
// valid and in the future. When the mail cannot go, the error window says
// what failed (the transport's text in its details), then a silent abort
// (NukAbort).
void OutlookSendMail(const QString &subject, const QString &plainText, const QString &paragraphText,
                     bool leftToRight, const QDateTime &deferredDelivery, const QString &attachment,
                     const QString &recipients);
void OutlookSendMailPlain(const QString &subject, const QString &plainText, const QString &paragraphText,
                          bool leftToRight, const QString &attachment, const QString &recipients);

// The digits of a text, in order.
QString DigitsOnly(const QString &text);
// Every occurrence replaced, left to right, never rescanning inserted text.
QString ReplaceAllText(const QString &text, const QString &from, const QString &to);
// The n-th (1-based) of the texts separated by sep; the rest of the text
// for the last one; empty when there are fewer.
QString TokenAt(const QString &text, const QString &sep, int n);

// The body a new compose window starts with: the user's signature
// (setting Mail/Signature, HTML) inside the word-section element.
QString DefaultMailBody();

// Makes the message box's "send by mail", the error window's mail to
// support and the rules' mail (InstallMailOut) go through the mail service.
void InstallMailService();
// The rules' mail (TMailOut) over this mail service: a silent send as
// OutlookSendMailPlain (the text also as its paragraph, right to left), a
// compose window as OutlookComposeHtmlMail keeping the signature.
TMailOut &OutlookMailOut();
