// Columns that the data module's datasets read and that databases made
// before the datasets asked for them lack. Types, nullability and defaults
// are the catalogue's, as for the steps' own columns.

#include "ContractsUpgrade.h"
#include "KeptItemTotals.h"
#include "KeptReportTotals.h"

#include "core/schema/SchemaSnapshot.h"
#include "core/schema/SchemaTriggers.h"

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
    // The approval rounds read every signer and station column in both
    // families; the older steps made some of them in one family only.
    {"htmAhraiHH", "UserName2"},
    {"htmAhraiHH", "UserName3"},
    {"htmAhraiHH", "UserName4"},
    {"htmAhraiHH", "UserName5"},
    {"htmAhraiHH", "Email"},
    {"htmAhraiHH", "ReturnToTahana"},
    {"htmAhraiHH", "Daleg"},
    {"htmAhraiHH", "AsherKodmim"},
    {"htmAhraiHH", "BatelKodmim"},
    {"htmTahanot", "DalegBeMisradi"},
    {"htmTahanotHH", "DalegBeLogis"},
    {"htmTahanotHH", "DalegBeMisradi"},
    // A bill's amount subject to escalation per index, which the escalation
    // of every later bill starts from.
    {"ctHH_Hit", "MiztaberForHit"},
    // The spaces frozen with a bill keep their model, kind and area.
    {"ctSp", "Degem"},
    {"ctSp", "Sug"},
    {"ctSp", "Area"},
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

void TContractsUpgrade::AddItemLevelCodes()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString items = QStringLiteral("ctKK"), contracts = QStringLiteral("Tpr");
    if (!s.hasTable(items) || !s.hasTable(contracts))
        return;
    QStringList columns;
    for (const char *c : {"SaMivne", "SaPrk", "SaTatPrk"})
        if (missing(items, QLatin1String(c)))
            columns << QLatin1String(c);
    const bool itemTrigger = s.hasTrigger(QStringLiteral("ctKK_LevelCodes"), items);
    const bool contractTrigger = s.hasTrigger(QStringLiteral("Tpr_LevelCodes"), contracts);
    if (columns.isEmpty() && itemTrigger && contractTrigger)
        return;
    const QString schema = s.schemaOf(items), contractSchema = s.schemaOf(contracts);
    m_u.inBlock([&] {
        for (const QString &c : columns)
            addCatalogueColumn(items, c);
        // Filled in one statement before the item trigger exists (it would
        // cut each row again); the stamps of who changed an item stay.
        m_u.run(QStringLiteral("SELECT set_config('nuk.do_trigger','0',true)"));
        m_u.run(ItemLevelCodesFill(schema));
        if (!itemTrigger)
            for (const QString &sql : TriggerStatements(QStringLiteral("ctKK_LevelCodes"), schema))
                m_u.run(sql);
        if (!contractTrigger)
            for (const QString &sql : TriggerStatements(QStringLiteral("Tpr_LevelCodes"), contractSchema))
                m_u.run(sql);
    });
}

void TContractsUpgrade::TextBillSummaryIndexCode()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString table = QStringLiteral("ctHH_Mdd_Rikuz"), column = QStringLiteral("Mdd");
    // A numeric column reads as length 4.
    if (!s.hasTable(table) || s.columnLength(table, column) != 4)
        return;
    m_u.inBlock([&] { m_u.run(QStringLiteral("ALTER TABLE ctHH_Mdd_Rikuz ALTER COLUMN Mdd TYPE varchar(10)")); });
}

void TContractsUpgrade::AddBillReportIndex()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString table = QStringLiteral("ctDivSp"), name = QStringLiteral("IX_ctDivSp__Pr_Tpr_Num_Sa_Sp_Kam");
    if (!s.hasTable(table) || s.hasIndex(name, table))
        return;
    m_u.inBlock([&] {
        m_u.run(QStringLiteral("CREATE INDEX %1 ON %2 (Pr,Tpr,Num,Sa,Sp) INCLUDE (Kam,BtzHelki)").arg(name, qualified(table)));
    });
}

void TContractsUpgrade::AddKeptItemTotals()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString items = QStringLiteral("ctKK");
    if (!s.hasTable(items) || !s.hasTable(QStringLiteral("ctKam")) || !s.hasTable(QStringLiteral("Tpr"))
        || s.hasTable(QStringLiteral("ctKKTot")))
        return;
    const QString schema = s.schemaOf(items);
    // The table, its upkeep and the figures of the items already there, in
    // one transaction: a database is never left with the table unfilled.
    m_u.inBlock([&] {
        for (const QString &sql : KeptItemTotalsSchema(schema))
            m_u.run(sql);
    });
}

void TContractsUpgrade::AddKeptReportTotals()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString items = QStringLiteral("ctKK");
    for (const char *table : {"ctKK", "ctKam", "Tpr", "ctDivSp", "ctHH", "ctMivnim", "ctPrk", "ctTatPrk"})
        if (!s.hasTable(QLatin1String(table)))
            return;
    if (s.hasTable(QStringLiteral("ctDivTot")))
        return;
    const QString schema = s.schemaOf(items);
    // The table, its upkeep and the figures of the items already there, in
    // one transaction: a database is never left with the table unfilled.
    m_u.inBlock([&] {
        for (const QString &sql : KeptReportTotalsSchema(schema))
            m_u.run(sql);
    });
}
