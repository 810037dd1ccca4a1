// Columns that the data module's datasets read and that databases made
// before the datasets asked for them lack. Types, nullability and defaults
// are the catalogue's, as for the steps' own columns.

#include "ContractsUpgrade.h"
#include "ContractChanges.h"
#include "KeptItemTotals.h"
#include "KeptLatestReports.h"
#include "KeptReportTotals.h"

#include "core/schema/SchemaSnapshot.h"
#include "core/schema/SchemaTriggers.h"
#include "platform/db/DbConnection.h"

#include <QList>
#include <QRegularExpression>
#include <QSqlQuery>
#include <utility>

namespace {

const QString kFunctionStart = QStringLiteral("CREATE OR REPLACE FUNCTION ");
const QString kTriggerStart = QStringLiteral("CREATE TRIGGER ");
const QString kBodyQuote = QStringLiteral("$body$");

// The trigger a CREATE TRIGGER statement makes: its name and its table
// (schema.table).
std::pair<QString, QString> createdTrigger(const QString &sql)
{
    static const QRegularExpression form(QStringLiteral("^CREATE TRIGGER (\\w+) .*? ON (\\w+\\.\\w+) "),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(sql);
    return {m.captured(1), m.captured(2)};
}

// A trigger's definition as compared: its words without case or the
// schema's name (the server names a function of the search path without
// it), in any order (the server prints the transition tables old first).
QStringList comparableTrigger(QString definition, const QString &schema)
{
    definition = definition.toLower().remove(schema.toLower() + QLatin1Char('.'));
    definition.replace(QRegularExpression(QStringLiteral("\\s*,\\s*")), QStringLiteral(","));
    QStringList words = definition.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// True when every function and trigger the statements create is in the
// schema as they would create it: a function's body as stored
// (pg_proc.prosrc), a trigger's definition as the server prints it.
bool upkeepCurrent(DbConnection &c, const QString &schema, const QStringList &statements)
{
    static const QRegularExpression function(QStringLiteral("^CREATE OR REPLACE FUNCTION \\w+\\.(\\w+)\\("));
    for (const QString &sql : statements) {
        if (sql.startsWith(kFunctionStart)) {
            const int open = sql.indexOf(kBodyQuote) + kBodyQuote.size(), close = sql.lastIndexOf(kBodyQuote);
            QSqlQuery q = c.execPrepared(QStringLiteral("SELECT p.prosrc FROM pg_proc p JOIN pg_namespace n"
                                                        " ON (n.oid=p.pronamespace) WHERE n.nspname=? AND p.proname=?"),
                                         {schema.toLower(), function.match(sql).captured(1).toLower()});
            if (!q.next() || q.value(0).toString() != sql.mid(open, close - open) || q.next())
                return false;
        } else if (sql.startsWith(kTriggerStart)) {
            const auto [name, table] = createdTrigger(sql);
            QSqlQuery q = c.execPrepared(QStringLiteral("SELECT pg_get_triggerdef(t.oid) FROM pg_trigger t"
                                                        " WHERE t.tgrelid=to_regclass(CAST(? AS text)) AND t.tgname=?"),
                                         {table, name.toLower()});
            if (!q.next() || comparableTrigger(q.value(0).toString(), schema) != comparableTrigger(sql, schema))
                return false;
        }
    }
    return true;
}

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

void TContractsUpgrade::AddPendingItemsIndex()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString table = QStringLiteral("ctKK"), name = QStringLiteral("IX_ctKK_Pending");
    if (!s.hasTable(table) || missing(table, QStringLiteral("IsMeushar")) || missing(table, QStringLiteral("IsRejected"))
        || s.hasIndex(name, table))
        return;
    m_u.inBlock([&] {
        m_u.run(QStringLiteral("CREATE INDEX %1 ON %2 (Pr,Tpr,Sa) WHERE IsMeushar=0 AND IsRejected=0 AND Num=0")
                    .arg(name, qualified(table)));
    });
}

void TContractsUpgrade::AddBackToBackItemsIndex()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString table = QStringLiteral("ctKK"), name = QStringLiteral("IX_ctKK_BackToBack");
    if (!s.hasTable(table) || missing(table, QStringLiteral("Sug")) || s.hasIndex(name, table))
        return;
    m_u.inBlock([&] {
        m_u.run(QStringLiteral("CREATE INDEX %1 ON %2 (Pr,Tpr,Num,Sa) WHERE Sug=6").arg(name, qualified(table)));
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

namespace {

// An upkeep replaced whole, in one transaction: a missing table it writes
// made first (missingTable, may be empty), the old triggers dropped (a
// trigger may change its kind, which no CREATE replaces), and what an older
// upkeep kept computed again (rebuild, may be null).
void replaceUpkeep(TSchemaUpgrader &u, TDatabase *db, const QString &schema, const QStringList &statements,
                   void (*rebuild)(TDatabase *), const QString &missingTable = {})
{
    u.inBlock([&] {
        if (!missingTable.isEmpty())
            u.run(missingTable);
        for (const QString &sql : statements)
            if (sql.startsWith(kTriggerStart)) {
                const auto [name, table] = createdTrigger(sql);
                u.run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table));
            }
        for (const QString &sql : statements)
            u.run(sql);
        if (rebuild) {
            u.run(QStringLiteral("SET LOCAL search_path = %1, dbkbl").arg(schema));
            rebuild(db);
        }
    });
}

} // namespace

void TContractsUpgrade::RefreshKeptUpkeep()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString items = QStringLiteral("ctKK");
    if (!s.hasTable(items))
        return;
    const QString schema = s.schemaOf(items);
    struct TFamily
    {
        QStringList statements;
        // The figures the upkeep keeps, rebuilt after it changed (none: it
        // keeps no figures of its own).
        void (*rebuild)(TDatabase *);
        // A table the upkeep writes that an older program did not make:
        // created first, and the upkeep replaced and rebuilt with it.
        QString missingTable = {};
    };
    std::vector<TFamily> families;
    // The items' stamps, written into each row as an older program wrote
    // them after the statement.
    for (const char *stamp : {"ctKK_OnInsertNew", "ctKK_OnUpdateNew"})
        if (s.hasTrigger(QLatin1String(stamp), items))
            families.push_back({TriggerStatements(QLatin1String(stamp), schema), nullptr});
    if (s.hasTrigger(QStringLiteral("ctKK_LevelCodes"), items))
        families.push_back({TriggerStatements(QStringLiteral("ctKK_LevelCodes"), schema), nullptr});
    if (s.hasTable(QStringLiteral("ctKKTot")))
        families.push_back({KeptItemTotalsUpkeep(schema), RebuildKeptItemTotals});
    if (s.hasTable(QStringLiteral("ctDivTot")))
        families.push_back({KeptReportTotalsUpkeep(schema), RebuildKeptReportTotals,
                            s.hasTable(QStringLiteral("ctDivTotSp")) ? QString() : KeptReportCellsTable(schema)});
    for (const TFamily &f : families) {
        if (f.missingTable.isEmpty() && upkeepCurrent(m_u.connection(), schema, f.statements))
            continue;
        replaceUpkeep(m_u, m_db, schema, f.statements, f.rebuild, f.missingTable);
    }
}

void TContractsUpgrade::AddContractChanges()
{
    TSchemaSnapshot &s = m_u.snapshot();
    for (const QString &table : ContractChangesSources())
        if (!s.hasTable(table))
            return;
    const QString schema = s.schemaOf(QStringLiteral("ctKK"));
    const QString counter = QStringLiteral("ctChangesPending_Count");
    const QStringList upkeep = ContractChangesUpkeep(schema);
    if (s.hasTable(QStringLiteral("ctChanges")) && s.hasTable(QStringLiteral("ctChangesPending"))
        && s.hasTrigger(counter, QStringLiteral("ctChangesPending")) && upkeepCurrent(m_u.connection(), schema, upkeep))
        return;
    // Made or replaced whole, in one transaction; the counts kept so far
    // stay (a session compares them only within one of its transactions).
    m_u.inBlock([&] {
        const QStringList statements = ContractChangesSchema(schema);
        for (const QString &sql : statements)
            if (sql.startsWith(kTriggerStart)) {
                const auto [name, table] = createdTrigger(sql);
                m_u.run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table));
            }
        for (const QString &sql : statements) {
            if (sql.contains(QStringLiteral("CONSTRAINT TRIGGER")))
                m_u.run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2.ctChangesPending").arg(counter, schema));
            m_u.run(sql);
        }
    });
}

void TContractsUpgrade::AddKeptSpacesIndex()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString table = QStringLiteral("ctDivTotSp"), name = QStringLiteral("IX_ctDivTotSp__Pr_Tpr_Sp");
    if (!s.hasTable(table) || s.hasIndex(name, table))
        return;
    m_u.inBlock([&] { m_u.run(QStringLiteral("CREATE INDEX %1 ON %2 (Pr,Tpr,Sp)").arg(name, qualified(table))); });
}

void TContractsUpgrade::AddKeptLatestReports()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString reports = QStringLiteral("ctDivSp");
    if (!s.hasTable(reports))
        return;
    const QString schema = s.schemaOf(reports);
    const bool missingTable = !s.hasTable(QStringLiteral("ctDivSpLast"));
    if (missingTable) {
        // The table, its upkeep and the rows of the reports already there,
        // in one transaction: a database is never left with the table unfilled.
        m_u.inBlock([&] {
            for (const QString &sql : KeptLatestReportsSchema(schema))
                m_u.run(sql);
        });
        return;
    }
    const QStringList upkeep = KeptLatestReportsUpkeep(schema);
    if (!upkeepCurrent(m_u.connection(), schema, upkeep))
        replaceUpkeep(m_u, m_db, schema, upkeep, RebuildKeptLatestReports);
}

void TContractsUpgrade::RoomOnKeptReportCells()
{
    TSchemaSnapshot &s = m_u.snapshot();
    const QString table = QStringLiteral("ctDivTotSp");
    if (!s.hasTable(table))
        return;
    const QString storage = KeptReportCellsStorage();
    QSqlQuery q = m_u.connection().execPrepared(QStringLiteral("SELECT COALESCE(CAST(? AS text)=ANY(c.reloptions),false)"
                                                               " FROM pg_class c WHERE c.oid=to_regclass(CAST(? AS text))"),
                                                {storage, qualified(table)});
    if (!q.next() || q.value(0).toBool())
        return;
    const QString schema = s.schemaOf(table);
    // The setting holds for pages written from now on: the rows kept so far
    // are written again, from an empty table, onto pages that leave it.
    m_u.inBlock([&] {
        m_u.run(QStringLiteral("ALTER TABLE %1 SET (%2)").arg(qualified(table), storage));
        m_u.run(QStringLiteral("TRUNCATE %1").arg(qualified(table)));
        m_u.run(QStringLiteral("SET LOCAL search_path = %1, dbkbl").arg(schema));
        RebuildKeptReportTotals(m_db);
    });
}
