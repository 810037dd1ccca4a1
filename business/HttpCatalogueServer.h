#pragma once

#include "CatalogueServer.h"

#include <functional>

class TDatabase;
class TNukHttp;

// The catalogue server over the document-server client: export requests
// posted to the web application with the export password, exports
// downloaded as archives from the download folder, the customer's details
// sent with every value URL-encoded. The password is configuration: the
// administrator's system-wide setting "Sync/ExportPassword" (or the shipped
// defaults), never the user's own settings.
class THttpCatalogueServer : public TCatalogueServer
{
public:
    explicit THttpCatalogueServer(TNukHttp &http);
    TExport RequestExport(const QString &sql, int fromRec = 0, int toRec = 0) override;
    QString Download(const QString &number, const QString &folder) override;
    void SendCustomerDetails(const QList<QPair<QString, QString>> &details) override;

    static QString ExportPassword();

private:
    TNukHttp &m_http;
};

// The statement's record range exported by the server and loaded into the
// table after the first statement, all or nothing; one retry with a fresh
// server. Returns the server's third token.
QString FetchExportInto(TDatabase *database, const std::function<TCatalogueServer &()> &server,
                        const std::function<void()> &resetServer, const QString &folder, const QString &table,
                        const QString &sql, int fromRec, int toRec, const QString &firstStatement);
// FetchExportInto over the synchronisation's own connection to the maker:
// the supplier-item search's offers, whichever program asks; "0/0" (no
// offers) without a request on a workstation that works offline.
QString FetchCatalogueOffers(TDatabase *database, const QString &table, const QString &sql, int fromRec, int toRec);
