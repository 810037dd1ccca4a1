// The seeding of the standard chapters and sub-chapters from the built-in
// lists shipped with the program (StandardChapters.tsv).
#include "StandardChapters.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"

#include "platform/base/NukError.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <vector>

// The data file is compiled into this static library; its registration must
// be asked for by name (and outside any namespace).
static void initStandardChaptersResource()
{
    Q_INIT_RESOURCE(StandardChapters);
}

namespace {

// One row of the shipped list: a chapter has no sub-chapter code.
struct ListRow
{
    QString prk, tatPrk, teur;
};

// The built-in lists as shipped: UTF-8, one row a line, "Prk<TAB>TatPrk<TAB>
// Teur", chapters first (TatPrk empty). Names are taken byte for byte, their
// trailing blanks included.
std::vector<ListRow> builtInRows()
{
    initStandardChaptersResource();
    QFile file(QStringLiteral(":/dizidu/StandardChapters.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        throw NukError(QStringLiteral("The built-in list of standard chapters is missing from the program."));
    std::vector<ListRow> rows;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            throw NukError(QStringLiteral("The built-in list of standard chapters is damaged."));
        rows.push_back({QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])});
    }
    return rows;
}

} // namespace

void SeedStandardChapters(TDatabase *database)
{
    if (!TableExists(database, QStringLiteral("tkzPakalPrk")) || !TableExists(database, QStringLiteral("tkzPakalTatPrk")))
        return;
    const std::vector<ListRow> rows = builtInRows();
    const qint64 builtInChapters = std::count_if(rows.begin(), rows.end(), [](const ListRow &r) { return r.tatPrk.isEmpty(); });
    if (SelectInteger(database, QStringLiteral("SELECT COUNT(*) AS Result FROM tkzPakalPrk")) >= builtInChapters)
        return;
    QStringList chapters, subChapters;
    for (const ListRow &r : rows) {
        if (r.tatPrk.isEmpty())
            chapters << QLatin1Char('(') + SqlQuoted(r.prk) + QLatin1Char(',') + SqlQuoted(r.teur) + QLatin1Char(')');
        else
            subChapters << QLatin1Char('(') + SqlQuoted(r.prk) + QLatin1Char(',') + SqlQuoted(r.tatPrk) + QLatin1Char(',')
                               + SqlQuoted(r.teur) + QLatin1Char(')');
    }
    // Only the built-in rows that are missing are added: the customer's own
    // chapters and names stay as they are.
    DbTransaction transaction(RequireConnection(database));
    ExecSql(database, QStringLiteral("INSERT INTO tkzPakalPrk (Prk,Teur) SELECT v.Prk,v.Teur FROM (VALUES ")
                          + chapters.join(QLatin1Char(','))
                          + QStringLiteral(") v(Prk,Teur) WHERE NOT EXISTS (SELECT 1 FROM tkzPakalPrk t WHERE t.Prk=v.Prk)"));
    ExecSql(database, QStringLiteral("INSERT INTO tkzPakalTatPrk (Prk,TatPrk,Teur) SELECT v.Prk,v.TatPrk,v.Teur FROM (VALUES ")
                          + subChapters.join(QLatin1Char(','))
                          + QStringLiteral(") v(Prk,TatPrk,Teur) WHERE NOT EXISTS (SELECT 1 FROM tkzPakalTatPrk t "
                                           "WHERE t.Prk=v.Prk AND t.TatPrk=v.TatPrk)"));
    transaction.commit();
}
