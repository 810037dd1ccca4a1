// A contract of the older system imported from the memory source: 5,000
// items in 20 spaces (100,000 space quantities), reports of the 12 bills
// and the bills calculated and produced, in one transaction, into a project
// without that contract (the previous round's import is removed untimed).
// Its floor (BM_CopyRowsAndCalculations): the same result's rows written
// bare, by COPY with the tables' triggers on (the contract, its advances and
// deductions, items, space quantities, reports, cost analysis and bills, as
// the import leaves them) and their key columns sampled, then the 12 bills'
// calculations the import runs
// (production start, calculation with the version's freeze, production
// mark), their statements captured once and replayed through libpq; in a
// transaction rolled back. Goal: the import within 1.5x of the floor.
// BM_BareWriteAndCalculations replays the import's own statements bare.
// Compare them interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=3
// NUK_BENCH_DUMP=<file>: the rows the first import wrote (the contract's
// tables, its bills' and versions' rows and the kept figures), sorted, with
// the columns that hold the moment written left out, for comparing two
// builds' imports.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "StatementProfile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/OldNukImport.h"
#include "dizidu/tools/OldNukSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"

#include <QFile>

namespace {

BenchDatabase *g_db = nullptr;

constexpr int kBills = 12;

class SuperUi : public QuietContractsUi
{
public:
    bool IsSuperUser() override { return true; }
};

// One table's rows as COPY's text carries them.
struct TableRows
{
    QString table;
    QString columns;
    QByteArray text;
};

struct Module
{
    SuperUi ui;
    std::unique_ptr<TDM> dm;
    TMemoryOldNukSource source;
    Statements statements;
    // The import's own removal of the contract (its DELETEs).
    Statements removal;
    // The rows the import leaves, and the bills' calculations.
    std::vector<TableRows> rows;
    Statements calculations;
};

QString code(int i)
{
    return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
}

const QString kContract = QStringLiteral("Pr='P1' AND Tpr='77'");

// The rows of the import's result that the floor writes by COPY: the live
// contract (version 0) and its reports, cost analysis and bills. The
// versions and the bills' figures are the calculations' own.
const char *const kCopiedRows[][2] = {{"Tpr", "Num=0"},   {"ctHafhatot", "Num=0"}, {"ctMikdamot", "Num=0"},
                                      {"ctKK", "Num=0"},  {"ctKam", "Num=0"},      {"ctDiv", nullptr},
                                      {"ctDivSp", nullptr}, {"ctBpraz", nullptr},  {"ctHH", nullptr}};

// Every table the import writes rows of the contract into, and the figures
// the database keeps of them.
const char *const kWrittenTables[] = {
    "Tpr",       "ctHafhatot", "ctMikdamot", "ctKK",       "ctKam",          "ctDiv",     "ctDivSp",
    "ctBpraz",   "ctHH",       "ctHH_Hit",   "ctHH_Mash",  "ctHH_MashHH",    "ctHH_Mdd_Rikuz", "ctHH_Tash",
    "ctHH_TashDet", "ctHHFW",  "ctHHFWDet",  "ctHozfiles", "ctSp",           "ctMivnim",  "ctPrk",
    "ctTatPrk",  "ExportHH_Mash", "ExportHH_Main", "ctKKTot", "ctDivTot",   "ctDivTotSp", "ctDivSpLast"};

// A table's columns in their order, those that can be written.
QString writableColumns(TDatabase *db, const QString &table)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT string_agg(quote_ident(column_name),',' ORDER BY ordinal_position) AS Result"
                             " FROM information_schema.columns WHERE table_schema=current_schema()"
                             " AND table_name=lower(:Table) AND is_generated='NEVER'");
    q->ParamByName(QStringLiteral("Table")).SetAsString(table);
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).AsString();
}

void runStatements(benchmark::State *state, PGconn *conn, const std::vector<LibpqStatement> &run)
{
    if (!RunThroughLibpq(state, conn, run))
        qFatal("a statement of the benchmark's set-up failed: %s", PQerrorMessage(conn));
}

// The contract removed as the import removes it, committed.
void removeContract(Module &m)
{
    DbConnection &c = RequireConnection(m.dm->DB);
    DbTransaction t(c);
    runStatements(nullptr, LibpqSession(c), ForLibpq(m.removal));
    t.commit();
}

// The rows by COPY, then the key columns of the tables the calculations
// look rows up in sampled, as a bulk load is followed: planned on
// statistics that know nothing of the contract, the calculations would scan
// a table per row.
void copyRowsIn(DbConnection &c, const std::vector<TableRows> &rows)
{
    for (const TableRows &r : rows) {
        bool sent = false;
        PgCopy::In(c, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(r.table, r.columns), [&](QByteArray &piece) {
            if (!sent)
                piece = r.text;
            sent = true;
            return false;
        });
    }
    c.exec(QStringLiteral("ANALYZE ctKK (Pr,Tpr,Num,Sa), ctKam (Pr,Tpr,Num,Sa,Sp), ctDiv (Pr,Tpr,Num,Sa),"
                          " ctDivSp (Pr,Tpr,Num,Sa,Sp)"));
}

// The rows the first import wrote, table by table, sorted, without the
// columns that hold the moment of the writing or the production's token.
void dumpWrittenRows(TDatabase *db, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    DbConnection &c = RequireConnection(db);
    for (const char *table : kWrittenTables) {
        auto q = NewSpeedQuery(db);
        q->SQL << QStringLiteral("SELECT string_agg(quote_ident(column_name),',' ORDER BY ordinal_position) AS Result"
                                 " FROM information_schema.columns WHERE table_schema=current_schema()"
                                 " AND table_name=lower(:Table) AND column_name NOT ILIKE '%time%'"
                                 " AND column_name<>'hafakatoken'");
        q->ParamByName(QStringLiteral("Table")).SetAsString(QLatin1String(table));
        q->Open();
        const QString columns = q->FieldByName(QStringLiteral("Result")).AsString();
        out.write(QByteArray("== ") + table + " (" + columns.toUtf8() + ")\n");
        PgCopy::Out(c,
                    QStringLiteral("COPY (SELECT %1 FROM %2 WHERE %3 ORDER BY %1) TO STDOUT")
                        .arg(columns, QLatin1String(table), kContract),
                    [&](const char *data, int size) { out.write(data, size); });
    }
}

Module &module()
{
    static Module *m = [] {
        InstallBillsFacet();
        auto *mod = new Module;
        mod->dm = std::make_unique<TDM>(mod->ui);
        mod->dm->DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Old_Nuk_Mdd (Mdd,Teur,PrevNum) VALUES (1,'Index','1')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Old_Nuk_MddVal (Mdd,Tar,Val) SELECT 1,DATE '2023-12-15'+n*INTERVAL '1 month',"
                               "100+n FROM generate_series(0,14) n"));
        TMemoryOldNukSource &s = mod->source;
        QStringList spaces, items, quantities, reports, bills;
        for (int sp = 1; sp <= 20; ++sp)
            spaces << QStringLiteral("S%1_SPACE").arg(sp);
        for (int i = 1; i <= 5000; ++i) {
            items << code(i) + QStringLiteral("_ITEM_M_200__%1_0_0_M1_1").arg(10 + i % 50);
            for (int sp = 1; sp <= 20; ++sp)
                quantities << QStringLiteral("S%1_").arg(sp) + code(i) + QStringLiteral("_10_");
            reports << QStringLiteral("0__") + code(i) + QStringLiteral("_%1__%2").arg(i % 7 + 1).arg(1 + i % 12);
        }
        for (int n = 1; n <= kBills; ++n)
            bills << QStringLiteral("_%1/24__0").arg(n);
        s.SetRows(QStringLiteral("GETSP"), spaces);
        s.SetRows(QStringLiteral("GETHOZ"), {QStringLiteral("WORKS_2_2_1_1_BUILDER_1_0_1_1/24_5_10_2_M1_0_30__100")});
        s.SetRows(QStringLiteral("GETSA"), items);
        s.SetRows(QStringLiteral("GETKAM"), quantities);
        s.SetRows(QStringLiteral("GETBHH"), reports);
        s.SetRows(QStringLiteral("GETHH"), bills);
        db.exec(QStringLiteral("ANALYZE"));
        // NUK_BENCH_LOG_MS=<ms>: the data module's statements slower than
        // that go to the cluster's log with their durations.
        if (const QByteArray ms = qgetenv("NUK_BENCH_LOG_MS"); !ms.isEmpty())
            ExecSql(mod->dm->DB, QStringLiteral("SET log_min_duration_statement=%1").arg(ms.toInt()));
        mod->dm->Tb_Pr->Open();
        mod->dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
        // The first import, whose statements (temporary tables' creation
        // too) the bare side replays; the timed imports replace it.
        mod->statements = CaptureStatements(
            [&] { ImportContractFromOldNuk(*mod->dm, mod->source, QStringLiteral("12/77"), QStringLiteral("P1")); });
        if (const QByteArray path = qgetenv("NUK_BENCH_DUMP"); !path.isEmpty())
            dumpWrittenRows(mod->dm->DB, QString::fromLocal8Bit(path));
        // Its removal of the contract: the DELETEs it begins with.
        for (const auto &statement : mod->statements) {
            const QString head = statement.first.trimmed().left(12).toUpper();
            if (head.startsWith(QLatin1String("DELETE FROM")))
                mod->removal.append(statement);
            else if (!mod->removal.isEmpty() && !IsTransactionControl(statement.first))
                break;
        }
        // The rows it left, as COPY writes them.
        DbConnection &c = RequireConnection(mod->dm->DB);
        for (const auto &[table, condition] : kCopiedRows) {
            TableRows r{QLatin1String(table), writableColumns(mod->dm->DB, QLatin1String(table)), {}};
            PgCopy::Out(c,
                        QStringLiteral("COPY (SELECT %1 FROM %2 WHERE %3%4) TO STDOUT")
                            .arg(r.columns, r.table, kContract,
                                 condition ? QStringLiteral(" AND ") + QLatin1String(condition) : QString()),
                        [&](const char *data, int size) { r.text.append(data, size); });
            mod->rows.push_back(std::move(r));
        }
        // The bills' calculations as the import runs them (bills without a
        // payment), on those rows alone: captured in a transaction rolled
        // back after.
        {
            DbTransaction t(c);
            runStatements(nullptr, LibpqSession(c), ForLibpq(mod->removal));
            copyRowsIn(c, mod->rows);
            mod->calculations = CaptureStatements([&] {
                for (int n = 1; n <= kBills; ++n) {
                    OldSystemIndexMode = true;
                    mod->dm->Bills->StartBillProduction(n);
                    mod->dm->CalculateBill(n, false);
                    mod->dm->Bills->SetBillProduced(n);
                    OldSystemIndexMode = false;
                }
            });
        }
        return mod;
    }();
    return *m;
}

void BM_ImportContract(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        state.PauseTiming();
        removeContract(m);
        state.ResumeTiming();
        // NUK_BENCH_PROFILE=<n>: the import's n slowest statements.
        StatementProfile profile(RequireConnection(m.dm->DB));
        ImportContractFromOldNuk(*m.dm, m.source, QStringLiteral("12/77"), QStringLiteral("P1"));
    }
}
BENCHMARK(BM_ImportContract)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The floor: the result's rows by COPY with the triggers on, then the 12
// bills' calculations replayed, in a transaction rolled back.
void BM_CopyRowsAndCalculations(benchmark::State &state)
{
    Module &m = module();
    DbConnection &c = RequireConnection(m.dm->DB);
    const std::vector<LibpqStatement> run = ForLibpq(m.calculations);
    PGconn *conn = LibpqSession(c);
    for (auto _ : state) {
        state.PauseTiming();
        removeContract(m);
        state.ResumeTiming();
        PQclear(PQexec(conn, "BEGIN"));
        copyRowsIn(c, m.rows);
        const bool ok = RunThroughLibpq(&state, conn, run);
        PQclear(PQexec(conn, "ROLLBACK"));
        if (!ok)
            break;
    }
    state.counters["statements"] = double(run.size());
}
BENCHMARK(BM_CopyRowsAndCalculations)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The import's own statements (the rows' writes, the 12 bills' production
// and calculations, the totals) captured from the first import and replayed
// on the module's session in a transaction rolled back, without the
// reading, checking and datasets around them.
void BM_BareWriteAndCalculations(benchmark::State &state)
{
    Module &m = module();
    const std::vector<LibpqStatement> run = ForLibpq(m.statements);
    PGconn *conn = LibpqSession(RequireConnection(m.dm->DB));
    for (auto _ : state) {
        state.PauseTiming();
        removeContract(m);
        state.ResumeTiming();
        if (!ReplayOnceThroughLibpq(state, conn, run))
            break;
    }
    state.counters["statements"] = double(run.size());
}
BENCHMARK(BM_BareWriteAndCalculations)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)
