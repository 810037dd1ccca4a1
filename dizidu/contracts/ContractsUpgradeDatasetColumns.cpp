// Columns that the data module's datasets read and that databases made
// before the datasets asked for them lack. Types, nullability and defaults
// are the catalogue's, as for the steps' own columns.

#include "ContractsUpgrade.h"

#include "core/schema/SchemaSnapshot.h"

#include <QList>
#include <utility>

namespace {

const std::pair<const char *, const char *> kDatasetColumns[] = {
    // The unit of an accounting resource: its dataset shows it, the invoice
    // reports print it.
    {"MashHH", "Ym"},
    // The production run that marked a bill: two runs that start in the
    // same minute are told apart by it.
    {"ctHH", "HafakaToken"},
};

} // namespace

void TContractsUpgrade::AddDatasetColumns()
{
    QList<std::pair<QString, QString>> adds;
    for (const auto &[table, column] : kDatasetColumns)
        if (m_u.snapshot().hasTable(QLatin1String(table)) && missing(QLatin1String(table), QLatin1String(column)))
            adds << std::pair{QString::fromLatin1(table), QString::fromLatin1(column)};
    if (adds.isEmpty())
        return;
    m_u.inBlock([&] {
        for (const auto &[table, column] : adds)
            addCatalogueColumn(table, column);
    });
}
