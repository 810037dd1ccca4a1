#pragma once

#include "MddLib.h"

class HttpClient;

// The statistics bureau's price-index service over an HTTP client of the
// program (the process's synchronisation client, or one of its own). A
// request that gets no answer, or an answer whose status is not 2xx, fails
// with the client's error text or the status.
class TIndexServiceHttp : public TIndexServiceClient
{
public:
    // The client is not owned and must outlive this object.
    explicit TIndexServiceHttp(HttpClient &client);
    QByteArray GetText(const QString &url) override;

private:
    HttpClient &m_client;
};

// The daily run at a program's start: when the update is due (switched on
// and not yet run today), the values of the month before today's month and
// of the month before that are read; then the day is marked as done, also
// when every index failed. Failures go to the log, never to the user.
void StartupIndexUpdate(TDatabase *database, TIndexServiceClient &client, QStringList *log,
                        const QDate &today = QDate::currentDate());
// The same on the process's synchronisation client (a client of its own
// when none was made), 5 s time-out, logged to the first box of the
// error-tracking window.
void RunStartupIndexUpdate(TDatabase *database);
