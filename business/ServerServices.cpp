/*
 * Talks to the maker's web server through form posts and applies the invoice, document and
 * order-mail rules that need the database. Both server calls fill the client's shared request,
 * post it and pass the answer through one check that turns a refusal into an exception, so a
 * normal return means the server accepted. The document and invoice functions read settings and
 * tables first and raise or abort before they act.
 */
#include "ServerServices.h"

#include "BoundSelect.h"
#include "CustomerNumber.h"
#include "ProjectLookups.h"
#include "core/dms/DmsLib.h"
#include "core/dms/NukHttp.h"
#include "core/lib/CodePages.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

// The result of an "OK_…" answer; anything else is the server's refusal.
QString okResult(const QString &answer)
{
    // Cuts at the first underscore only, so the result may hold more of them: "OK_A_B" gives
    // "A_B".
    const int separator = answer.indexOf(QLatin1Char('_'));
    const QString status = separator < 0 ? answer : answer.left(separator);
    if (status != QLatin1String("OK"))
        throw NukError(answer);
    return separator < 0 ? QString() : answer.mid(separator + 1);
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The outside document system's table of documents, named by the
// customer's configuration; only a name made of identifiers that the
// database knows is ever put into the statement.
QString officeLightDocumentsTable(TDatabase *database)
{
    const QString configured =
        NukSettings::value(QStringLiteral("OfficeLight"), QStringLiteral("DocumentsTable")).toString().trimmed();
    // A table name cannot be bound as a parameter, so it is checked here before it is joined to
    // the statement. An empty name and an unknown table end in the same error, which shows the
    // configured text.
    const QString table = PgTableName(configured);
    if (table.isEmpty() || !TableExists(database, table))
        throw NukError(QStringLiteral("The outside document system's table is not available: ") + configured);
    return table;
}

} // namespace

QString RemoteSqlQuery(TNukHttp &http, const QString &sql)
{
    // The maker's server knows the programs by this shared text; it is not
    // a secret of the user and lives in the shipped (or the administrator's)
    // configuration only.
    const QString pass = NukSettings::systemValue(QStringLiteral("DMS"), QStringLiteral("RemoteQueryPass")).toString();
    // The request belongs to the client and is used again from call to call; clearing it keeps
    // fields of an earlier post out of this one.
    http.FRequest.clearFields();
    http.AddFormField(QStringLiteral("Pass"), pass);
    http.AddFormField(QStringLiteral("SqlStr"), sql);
    return okResult(http.PostForm(http.FWebSorvekUrl + QStringLiteral("/GetQueryResult.Html"), true));
}

QString MakerServerSqlQuery(const QString &sql)
{
    const QString forced = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("ForceServer")).toString().trimmed();
    // Stands before the client is created, so a workstation with no server configured gets its
    // empty answer without one.
    if (FirstDmsServer().isEmpty() && SecondDmsServer().isEmpty() && forced.isEmpty())
        return {};
    TNukHttp http;
    // A process whose server choice found no server works offline: the
    // user was told once that there is no connection, and a look-up
    // neither waits for the server nor tells it again.
    if (IsOffline())
        return {};
    return RemoteSqlQuery(http, sql);
}

void QueueServerMail(TNukHttp &http, const QString &recipients, const QString &subject, const QString &body,
                     const QString &replyTo, bool highPriority, bool isHtml, bool doNotReply)
{
    if (recipients.isEmpty())
        return;
    // The values follow the order of the column list; a new column must be added at the same place
    // in both. The three flags go in as bare 1 or 0, the texts as quoted literals.
    const QString statement =
        QStringLiteral("INSERT INTO SendEmailList (ToList,Subject,Body,ReplyTo,mpHigh,IsHtml,DoNotReply) VALUES (")
        + SqlQuoted(recipients) + QLatin1Char(',') + SqlQuoted(subject) + QLatin1Char(',') + SqlQuoted(body)
        + QLatin1Char(',') + SqlQuoted(replyTo) + QLatin1Char(',') + flag(highPriority) + QLatin1Char(',')
        + flag(isHtml) + QLatin1Char(',') + flag(doNotReply) + QLatin1Char(')');
    http.FRequest.clearFields();
    http.AddFormField(QStringLiteral("AppKey"), ScrambleWithDateStamp(RandomAppKeyText(), QString()));
    http.AddFormField(QStringLiteral("port1"), EncodeQueueText(statement));
    // The result text is dropped, but the check still matters: it raises when the server refuses
    // the mail.
    okResult(http.PostForm(http.FScriptsUrl + QStringLiteral("/SetServerList.Html"), true));
}

void QueueServerEmail(TNukHttp &http, const QString &recipients, const QString &subject, const QString &body,
                      const QString &replyTo, bool highPriority, bool isHtml)
{
    QueueServerMail(http, recipients, subject, body, replyTo, highPriority, isHtml, true);
}

// Traced for "abc": the bytes 97, 98, 99 become 097, 098, 099, reversed 790, 890, 990. Prepending
// puts the last byte first, "990890790", and moving the leading 9 to the end gives "908907909".
QString EncodeQueueText(const QString &text)
{
    QString result;
    for (const char byte : ToCp1255(text))
        result.prepend(ReverseText(Pad3(QString::number(static_cast<unsigned char>(byte)))));
    // An empty text has no first character to move.
    if (!result.isEmpty())
        result = result.mid(1) + result.at(0);
    return result;
}

QString ReverseText(const QString &text)
{
    QString reversed;
    reversed.reserve(text.size());
    for (auto it = text.crbegin(); it != text.crend(); ++it)
        reversed += *it;
    return reversed;
}

// A longer text loses its front: "7" gives "007" but "1234" gives "234". A byte value has at most
// three digits, so the encoder loses nothing.
QString Pad3(const QString &text)
{
    return QString(QStringLiteral("000") + text).right(3);
}

void CheckHakzaaNumber(TDatabase *database, const QString &number, const QDateTime &invoiceDate, double amount,
                       double vatPercent)
{
    AbortWithMsg(!number.isEmpty() && number.size() < 9, QStringLiteral("מספר הקצאה חייב להכיל לפחות 9 תווים."));
    // A number that passed the length test is accepted whatever the amount, and an invoice without
    // VAT needs none. Only an empty number on an invoice with VAT goes on to the threshold.
    if (!number.isEmpty() || vatPercent == 0)
        return;
    // The comparison is strict: a threshold dated exactly at the invoice date is not yet used, and
    // the latest earlier one applies.
    const QVariant threshold =
        SelectBound(database, QStringLiteral("SELECT Total FROM HakzaaTotal WHERE Tar<:Tar\nORDER BY Tar DESC LIMIT 1"),
                    QStringLiteral("Total"), {{QStringLiteral("Tar"), invoiceDate}});
    // Reaching the threshold is enough: with a total of 5000, an amount of 5000 is refused. With
    // no earlier row there is no threshold and the invoice passes.
    AbortWithMsg(threshold.isValid() && threshold.toDouble() <= amount, QStringLiteral("חובה להזין מספר הקצאה"));
}

void OpenDocumentFile(TDatabase *database, QWidget *owner, const QString &filePath, const QString &parameters,
                      const QString &directory)
{
    Q_UNUSED(owner);
    Q_UNUSED(parameters);
    Q_UNUSED(directory);
    QString path = filePath;
    // Must stay ahead of SaveFilesOnCloud, which depends on the setting read here, even though the
    // returned number is dropped.
    GetCustomerNumber(database); // reads the cloud-storage setting with it
    if (SaveFilesOnCloud()) {
        path = FetchStoreFile(path);
    } else if (GetSetupValue(database, QStringLiteral("FilesDirOfficeLight")).toBool()) {
        const QFileInfo info(path);
        // The key is the file name without its last extension: "x/12.a.pdf" gives "12.a". A name
        // such as ".pdf" has nothing before the dot and is used whole; a path ending in a slash
        // has no file name, so the path itself is the key.
        QString key = info.completeBaseName().trimmed();
        if (key.isEmpty())
            key = info.fileName().trimmed();
        if (key.isEmpty())
            key = path;
        const QVariant found = SelectBound(
            database,
            QStringLiteral("SELECT ID,CAST(path AS varchar(500)) AS Path FROM ") + officeLightDocumentsTable(database)
                + QStringLiteral(" WHERE document=:Document LIMIT 10"),
            QStringLiteral("Path"), {{QStringLiteral("Document"), key}});
        if (!found.isValid())
            throw NukError(QStringLiteral("הקובץ ") + filePath + QStringLiteral(" לא נמצא באופיסלייט"));
        path = found.toString();
    }
    // A local path needs fromLocalFile, since a drive letter as in "C:/a.pdf" would otherwise be
    // parsed as a URL scheme.
    const QUrl url = IsWebAddressName(path) ? QUrl(path) : QUrl::fromLocalFile(path);
    QDesktopServices::openUrl(url);
}

QString GetOrderEmailRecipients(TDatabase *database, int order, const QString &project)
{
    // The order is looked up by number and project together; an order not found leaves the orderer
    // empty.
    const QString orderedBy =
        SelectBound(database, QStringLiteral("SELECT OrderedBy FROM Zudevu WHERE Ord=:Ord AND Pr=:Pr"),
                    QStringLiteral("OrderedBy"), {{QStringLiteral("Ord"), order}, {QStringLiteral("Pr"), project}})
            .toString();
    const QString orderer = GetUserEmail(database, orderedBy);
    QString list = NormalizeEmailList(SelectBound(database, QStringLiteral("SELECT SendOrderEmail FROM Pr WHERE Pr=:Pr"),
                                                  QStringLiteral("SendOrderEmail"), {{QStringLiteral("Pr"), project}})
                                          .toString());
    // The list is joined with commas up to here; the result uses semicolons throughout.
    list.replace(QLatin1Char(','), QLatin1Char(';'));
    return orderer.isEmpty() ? list : orderer + QLatin1Char(';') + list;
}
