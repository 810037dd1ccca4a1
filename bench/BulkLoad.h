#pragma once

#include "core/data/ConnectionSetup.h"
#include "dizidu/contracts/KeptItemTotals.h"
#include "dizidu/contracts/KeptLatestReports.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "platform/db/DbConnection.h"

#include <QStringList>

// A benchmark's space rows, reports and the like written in bulk: in one
// transaction with their triggers off, the kept figures (of the items, of
// the reports and each cell's newest reports) then made once for every
// contract, as a check's repair makes them. Kept statement by statement,
// the 200,000 space rows of one contract take many minutes on a loaded
// machine. Items are written as usual before: their triggers cut their
// level codes, which the pages join on.
inline void LoadInBulk(TDatabase *database, const QStringList &statements)
{
    DbConnection &c = RequireConnection(database);
    {
        DbTransaction t(c);
        c.exec(QStringLiteral("SET LOCAL session_replication_role = replica"));
        for (const QString &sql : statements)
            c.exec(sql);
        t.commit();
    }
    // The rebuilds are planned on what the tables now hold.
    c.exec(QStringLiteral("ANALYZE ctKK,ctKam,ctDivSp,ctHH"));
    RebuildKeptItemTotals(database);
    RebuildKeptLatestReports(database);
    RebuildKeptReportTotals(database);
    // As the server's own upkeep leaves tables after a bulk write.
    c.exec(QStringLiteral("VACUUM ANALYZE"));
}
