// A contract of the older system imported from the memory source: 5,000
// items in 20 spaces (100,000 space quantities), reports of the 12 bills
// and the bills calculated and produced, in one transaction; against the
// import's own statements (the rows' writes plus the 12 bills' production
// and calculations), captured from a first import and replayed bare through
// libpq on the module's session in a transaction rolled back. Goal: within
// 1.5× of the bare side. Compare the two interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=3
#include "BenchDatabase.h"
#include "LibpqReplay.h"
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

namespace {

BenchDatabase *g_db = nullptr;

class SuperUi : public QuietContractsUi
{
public:
    bool IsSuperUser() override { return true; }
};

struct Module
{
    SuperUi ui;
    std::unique_ptr<TDM> dm;
    TMemoryOldNukSource source;
    Statements statements;
};

QString code(int i)
{
    return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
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
        for (int n = 1; n <= 12; ++n)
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
        return mod;
    }();
    return *m;
}

void BM_ImportContract(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        ImportContractFromOldNuk(*m.dm, m.source, QStringLiteral("12/77"), QStringLiteral("P1"));
}
BENCHMARK(BM_ImportContract)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The bare side: the import's own statements (the rows' writes, the 12
// bills' production and calculations, the totals) captured from the first
// import and replayed on the module's session in a transaction rolled
// back, without the reading, checking and datasets around them.
void BM_BareWriteAndCalculations(benchmark::State &state)
{
    Module &m = module();
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), m.statements);
}
BENCHMARK(BM_BareWriteAndCalculations)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)
