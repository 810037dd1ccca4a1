/*
 * Fetches table exports from a web server into the local database and sends customer details to
 * it. An export takes three steps: RequestExport obtains the number of a prepared file, Download
 * brings the file of that number, and FetchExportInto loads it in a transaction.
 * FetchCatalogueOffers runs these steps over the shared SyncHttp client, creating it when there is
 * none. The server's answers are plain text that must begin with OK; any other answer is thrown as
 * the error's text.
 */
#include "HttpCatalogueServer.h"

#include "core/data/ConnectionSetup.h"
#include "core/dms/NukHttp.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/SyncLib.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"

#include <memory>

#include <QDir>
#include <QUrl>

THttpCatalogueServer::THttpCatalogueServer(TNukHttp &http) : m_http(http) {}

QString THttpCatalogueServer::ExportPassword()
{
    return NukSettings::systemValue(QStringLiteral("Sync"), QStringLiteral("ExportPassword")).toString();
}

TCatalogueServer::TExport THttpCatalogueServer::RequestExport(const QString &sql, int fromRec, int toRec)
{
    // Paging starts at record 1; with fromRec 0 neither bound is sent and toRec is ignored.
    const bool paged = fromRec > 0;
    BeforeSyncRequest();
    // The client is shared between requests, so fields left by an earlier one must not be posted
    // here. They are cleared again after the post, so the password and statement do not go out
    // with the next request.
    m_http.FRequest.clearFields();
    m_http.AddFormField(QStringLiteral("Pass"), ExportPassword());
    m_http.AddFormField(QStringLiteral("SqlStr"), sql);
    if (paged) {
        m_http.AddFormField(QStringLiteral("FromRec"), QString::number(fromRec));
        m_http.AddFormField(QStringLiteral("ToRec"), QString::number(toRec));
    }
    const QString answer = m_http.PostForm(m_http.FWebSorvekUrl + QStringLiteral("/CreateDownloadFile.html"), false).trimmed();
    m_http.FRequest.clearFields();
    if (paged && answer.isEmpty())
        throw NukError(QStringLiteral("Response has no filename"));
    if (answer.left(2).toUpper() != QLatin1String("OK"))
        throw NukError(answer);
    // "OK_123_5/20" gives the number "123" and the third token "5/20". A missing number reads as
    // empty text, fails the conversion below and throws the whole answer; a missing third token is
    // simply returned empty.
    const QStringList tokens = answer.split(QLatin1Char('_'));
    const QString number = tokens.value(1).trimmed();
    // The number names a file of ours: digits only.
    bool ok = false;
    number.toLongLong(&ok);
    if (!ok)
        throw NukError(answer);
    return {number, tokens.value(2).trimmed()};
}

QString THttpCatalogueServer::Download(const QString &number, const QString &folder)
{
    // The number becomes part of both the URL and the local path, so pass the one RequestExport
    // returned.
    const QString name = QStringLiteral("Table_") + number + QStringLiteral(".txt");
    const QString path = QDir(folder).filePath(name);
    m_http.DownloadServerFile(m_http.FDownloadDirUrl + QLatin1Char('/') + name + QStringLiteral(".ZIP"), path, true);
    return path;
}

void THttpCatalogueServer::SendCustomerDetails(const QList<QPair<QString, QString>> &details)
{
    QStringList parts;
    // Only values are encoded, so names must already fit a URL. An "&" inside a value becomes %26
    // and cannot begin another parameter.
    for (const auto &[name, value] : details)
        parts << name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    const QString answer =
        m_http.GetTextEx(m_http.FWebSorvekUrl + QStringLiteral("/UpdateKblData.html?") + parts.join(QLatin1Char('&')), false)
            .trimmed();
    if (!answer.startsWith(QLatin1String("OK")))
        throw NukError(answer);
}

QString FetchExportInto(TDatabase *database, const std::function<TCatalogueServer &()> &server,
                        const std::function<void()> &resetServer, const QString &folder, const QString &table,
                        const QString &sql, int fromRec, int toRec, const QString &firstStatement)
{
    TCatalogueServer::TExport exp;
    // Only the request is retried, once; a failure of the second request, the download or the load
    // goes to the caller. The server is asked for anew each time, because a reference taken before
    // the reset may no longer be valid.
    try {
        exp = server().RequestExport(sql, fromRec, toRec);
    } catch (const std::exception &) {
        resetServer();
        exp = server().RequestExport(sql, fromRec, toRec);
    }
    const QString path = server().Download(exp.Number, folder);
    // Opened after the download, so no transaction waits on the network. An exception while
    // loading skips the commit, and the table's changes are undone.
    DbTransaction transaction(RequireConnection(database));
    LoadTableFromTextFile(database, table, path, firstStatement);
    transaction.commit();
    return exp.Third;
}

QString FetchCatalogueOffers(TDatabase *database, const QString &table, const QString &sql, int fromRec, int toRec)
{
    // A workstation with no maker's server set up, or whose server choice
    // found none (the user was told then, once), has no catalogue offers:
    // no request, and no connection error at every search.
    if (!SyncHttp)
        CreateSyncHttp();
    if (IsOffline())
        return QStringLiteral("0/0");
    std::unique_ptr<THttpCatalogueServer> own;
    const auto server = [&own]() -> TCatalogueServer & {
        if (!own) {
            if (!SyncHttp)
                CreateSyncHttp();
            own = std::make_unique<THttpCatalogueServer>(*SyncHttp);
        }
        return *own;
    };
    // The server object holds a reference to the shared client, so it is dropped before the client
    // is reset. The next call of the function above then builds a new one on the current client.
    const auto reset = [&own] {
        own.reset();
        ResetSyncHttp();
    };
    return FetchExportInto(database, server, reset, GetTempDir(), table, sql, fromRec, toRec, QString());
}
