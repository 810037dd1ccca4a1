/*
 * Builds and runs one INSERT from a SELECT for each table in kTables. Run takes the names from
 * Tables in order, and Statement finds the entry again by name and reads its columns from the
 * server's catalogue, so a column added to a table is copied without a change here.
 */
#include "VersionZeroRepair.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace {

struct TRepairTable
{
    const char *table;
    const char *join; // a version-0 row with the same key exists
};

// Each join must name the whole key below the version. Without Prk in the ctPrk entry, one chapter
// present in version 0 would hide the building's other missing chapters.
const TRepairTable kTables[] = {
    {"Tpr", "on (a.pr=b.pr and a.tpr=b.tpr and b.num=0)"},
    {"ctMikdamot", "on (a.pr=b.pr and a.tpr=b.tpr and b.num=0 and a.mik=b.mik)"},
    {"ctKam", "on (a.pr=b.pr and a.tpr=b.tpr and b.num=0 and a.sa=b.sa and a.sp=b.sp)"},
    {"ctMivnim", "on (a.pr=b.pr and a.tpr=b.tpr and b.Num=0 and a.Mivne=b.Mivne)"},
    {"ctPrk", "on (a.pr=b.pr and a.tpr=b.tpr and b.Num=0 and a.Mivne=b.Mivne and a.Prk=b.Prk)"},
    {"ctTatPrk", "on (a.pr=b.pr and a.tpr=b.tpr and b.Num=0 and a.Mivne=b.Mivne and a.Prk=b.Prk and a.TatPrk=b.TatPrk)"},
};

} // namespace

QStringList TVersionZeroRepair::Tables()
{
    QStringList tables;
    for (const TRepairTable &t : kTables)
        tables << QLatin1String(t.table);
    return tables;
}

QString TVersionZeroRepair::Statement(TDatabase *database, const QString &table)
{
    const TRepairTable *def = nullptr;
    for (const TRepairTable &t : kTables)
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0)
            def = &t;
    if (!def)
        throw NukError(QStringLiteral("Not a versioned table: %1").arg(table));
    // The column list from the catalogue, in the table's order; Num is
    // found by its name, not by where it stands in the list.
    QSqlQuery q = RequireConnection(database).execPrepared(
        QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema=current_schema() "
                       "AND table_name=? AND is_identity='NO' AND is_generated='NEVER' ORDER BY ordinal_position"),
        {table.toLower()});
    QStringList columns, values;
    while (q.next()) {
        const QString column = q.value(0).toString();
        columns << column;
        // For the columns pr, tpr, num, teur the values become a.pr, a.tpr, 0, a.teur.
        values << (column == QLatin1String("num") ? QStringLiteral("0") : QStringLiteral("a.") + column);
    }
    if (!columns.contains(QLatin1String("num")))
        throw NukError(QStringLiteral("Table %1 has no column Num").arg(table));
    const QString t = QLatin1String(def->table);
    // x finds the highest version, a its rows, and b the version-0 row with the same key; only
    // rows without a b are inserted. With versions 0, 1 and 3, the rows of 3 that 0 lacks are
    // copied. With version 0 alone, a and b meet in the same rows and nothing is added.
    return QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + columns.join(QLatin1Char(','))
           + QStringLiteral(")\nSELECT ") + values.join(QLatin1Char(',')) + QStringLiteral(" FROM\n(SELECT Pr,Tpr,MAX(Num) as Num FROM ")
           + t + QStringLiteral(" GROUP BY Pr,Tpr)  x\nINNER JOIN\n") + t
           + QStringLiteral("  a\nON (a.pr=x.pr and a.tpr=x.tpr AND a.num=x.num)\nLEFT OUTER JOIN\n") + t
           + QStringLiteral("  b\n") + QLatin1String(def->join) + QStringLiteral("\nwhere b.num is null");
}

void TVersionZeroRepair::Run(TDatabase *database)
{
    for (const QString &table : Tables())
        ExecSql(database, Statement(database, table));
}
