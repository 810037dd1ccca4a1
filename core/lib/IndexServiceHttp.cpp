/*
 * Fetches index answers over HTTP and runs the daily index update at start-up.
 * RunStartupIndexUpdate picks the client, StartupIndexUpdate calls AutoUpdateIndexes for two
 * months, and that calls back into GetText for each index's address. Log lines gather in a list
 * and reach the window once the run has ended or failed.
 */
#include "IndexServiceHttp.h"

#include "SyncLib.h"
#include "core/data/BugsLog.h"
#include "core/dms/NukHttp.h"
#include "platform/base/NukError.h"
#include "platform/net/HttpClient.h"

#include <QPlainTextEdit>
#include <memory>

TIndexServiceHttp::TIndexServiceHttp(HttpClient &client) : m_client(client) {}

QByteArray TIndexServiceHttp::GetText(const QString &url)
{
    // The client may be shared, so what an earlier request left in it is dropped first.
    m_client.clear();
    if (!m_client.httpMethod(QStringLiteral("GET"), url))
        throw NukError(m_client.errorText.isEmpty() ? QStringLiteral("No answer") : m_client.errorText);
    if (m_client.resultCode < 200 || m_client.resultCode > 299)
        throw NukError(QStringLiteral("Http Error %1").arg(m_client.resultCode));
    return m_client.document;
}

void StartupIndexUpdate(TDatabase *database, TIndexServiceClient &client, QStringList *log, const QDate &today)
{
    // Today 10/01/2024 gives 12/2023 and then 11/2023.
    const QDate month(today.year(), today.month(), 1);
    AutoUpdateIndexes(database, client, log, true, month.addMonths(-1));
    AutoUpdateIndexes(database, client, log, true, month.addMonths(-2));
    // Marked only after both months: a mark between them would make the second call return as not
    // due.
    SetAutoMddLastUpdate(database);
}

void RunStartupIndexUpdate(TDatabase *database)
{
    // Declared before the service, which keeps a reference to the client, so it is destroyed after
    // it.
    std::unique_ptr<HttpClient> own;
    HttpClient *http = SyncHttp;
    if (!http) {
        own = std::make_unique<HttpClient>();
        http = own.get();
    }
    http->timeout = 5000;
    TIndexServiceHttp service(*http);
    QStringList log;
    try {
        StartupIndexUpdate(database, service, &log);
    } catch (const NukError &e) {
        // The start goes on: the values can be typed or read tomorrow.
        log << e.message();
    } catch (const std::exception &e) {
        log << QString::fromUtf8(e.what());
    }
    for (const QString &line : std::as_const(log))
        BugsLog()->Memo1()->appendPlainText(line);
}
