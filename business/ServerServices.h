#pragma once

#include <QDateTime>
#include <QString>

class QWidget;
class TDatabase;
class TNukHttp;

// Calls to the maker's web server (a read-only query of its central
// catalogue, the queue of e-mails it sends for the programs) in the
// server's own protocol, and a few invoice and document rules: the
// allocation number, the opening of a document file that may live in the
// web file store or an outside document system, and the recipients of an
// order's mail.
//
// Server answers: "OK_" followed by the result means success; any other
// answer is raised (NukError) with the answer as its message. Transport
// failures raise the client's errors.

// Runs a one-column query on the maker's server and returns its first
// row's value ('' for an answer "OK_" or "OK"). The text is sent as it
// stands: callers quote every value in it with our literal helpers.
QString RemoteSqlQuery(TNukHttp &http, const QString &sql);
// RemoteSqlQuery over a client of its own, as the programs install it for
// the item look-ups: '' at once, with no request, where no maker's server is
// set up (the workstation works offline, as its settings say), and '' with
// no request or further message in a process whose server choice found no
// server (the user was told then).
QString MakerServerSqlQuery(const QString &sql);
// Queues one mail on the maker's server; nothing (and no request) when
// the recipients text is empty. Every text reaches the queue's statement
// only as a quoted literal.
void QueueServerMail(TNukHttp &http, const QString &recipients, const QString &subject, const QString &body,
                     const QString &replyTo, bool highPriority, bool isHtml, bool doNotReply);
// QueueServerMail with do-not-reply set.
void QueueServerEmail(TNukHttp &http, const QString &recipients, const QString &subject, const QString &body,
                      const QString &replyTo, bool highPriority, bool isHtml);
// The queue request's transport form: each code page 1255 byte as three
// decimal digits, reversed, the groups in reverse order, the first digit
// moved to the end ("abc" gives "908907909").
QString EncodeQueueText(const QString &text);
QString ReverseText(const QString &text);
// The last three characters of "000" + text.
QString Pad3(const QString &text);

// An allocation number shorter than 9 characters is refused; an empty one
// is refused when the invoice has VAT and its amount reaches the threshold
// in force before the invoice date (HakzaaTotal). A refusal shows its
// message and aborts silently (NukAbort).
void CheckHakzaaNumber(TDatabase *database, const QString &number, const QDateTime &invoiceDate, double amount,
                       double vatPercent);
// Opens a document with the desktop: a stored file of a cloud-storage
// customer is fetched first; with the outside document system on, the
// file's key is looked up there and its path opened instead (a key it does
// not hold raises). The parameters and working folder of the old shell
// call have no meaning for a document opened by the desktop and are not
// used.
void OpenDocumentFile(TDatabase *database, QWidget *owner, const QString &filePath, const QString &parameters,
                      const QString &directory);
// The orderer's e-mail address, then the project's order-mail list, ';'
// between them; only the list when the orderer has no address.
QString GetOrderEmailRecipients(TDatabase *database, int order, const QString &project);
