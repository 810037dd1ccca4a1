#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The maker's catalogue server as the synchronisation sees it: it exports
// a statement's rows into a numbered file, hands that file over, and takes
// the customer's details. Failures raise (NukError with the server's own
// answer where it gave one).
class TCatalogueServer
{
public:
    virtual ~TCatalogueServer() = default;

    struct TExport
    {
        QString Number; // the file's number N
        QString Third;  // the paged export's third token
    };
    // The export of the statement (all rows, or the record range when
    // fromRec > 0).
    virtual TExport RequestExport(const QString &sql, int fromRec = 0, int toRec = 0) = 0;
    // Downloads export N into the folder as "Table_N.txt"; its path.
    virtual QString Download(const QString &number, const QString &folder) = 0;
    // The customer's details (name, value) in order.
    virtual void SendCustomerDetails(const QList<QPair<QString, QString>> &details) = 0;
};
