// Producing bill 13 of a contract by spaces of 10,000 items (and of one of
// 1,000 items) in 20 spaces linked to a price index, with 12 earlier bills,
// each cell reported in one of them (sparse) or in every one of them, as a
// contract reported every month is (dense), end to end (the
// production run: lock, mark, automatic reports, calculation, checks,
// contract totals, holds, produced mark, one transaction) beside its bare
// side (the same run's statements replayed through libpq), and the run's
// time split into its parts: the freeze of the version, the calculation
// (freeze included, as the order runs it) and the payment rows. The
// production's statements are also replayed with the reports in force read
// as before the choice by the number of bills (one pass over every earlier
// report), interleaved with the statements as they are now.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "OldReportsInForce.h"
#include "RowDump.h"
#include "StatementProfile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "dizidu/contracts/KeptSource.h"
#include "platform/db/DbConnection.h"

#include <QFile>
#include <QSqlQuery>
#include <cstdio>
#include <map>
#include <utility>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    std::unique_ptr<TDM> dm;
};

// The contract pr with the given number of items, in a module of its own;
// dense: every cell reported in each of the 12 bills (its quantity done
// growing by half a unit a month), else each cell in one of them.
Module *makeModule(const QString &pr, int items, bool dense = false)
{
    {
        InstallBillsFacet();
        auto *mod = new Module;
        mod->dm = std::make_unique<TDM>(mod->ui);
        mod->dm->DataModuleCreate();
        TestDatabase &test = g_db->db();
        // The fixture's statements, written for P1 of 10,000 items: the
        // contract's and the earlier bills' amounts scale with the items.
        const auto run = [&](QString sql) {
            sql.replace(QStringLiteral("'P1'"), QLatin1Char('\'') + pr + QLatin1Char('\''));
            sql.replace(QStringLiteral("generate_series(1,10000)"), QStringLiteral("generate_series(1,%1)").arg(items));
            for (const auto &[amount, perItem] : {std::pair{"70000000,", 7000}, {"30000000 ", 3000}, {"500000,500000)", 50},
                                                  {"n*1000000,", 100}, {"n*900000 ", 90}, {"6000000,", 600},
                                                  {"5000000,", 500}, {"4000000 ", 400}}) {
                const QString text = QLatin1String(amount);
                const QChar end = text.back();
                QString scaled = QString::number(qint64(perItem) * items);
                if (text.startsWith(QLatin1String("n*")))
                    scaled.prepend(QStringLiteral("n*"));
                if (text.startsWith(QLatin1String("500000,")))
                    scaled = scaled + QLatin1Char(',') + scaled;
                sql.replace(text, scaled + end);
            }
            test.exec(sql);
        };
        // The contract is written whole, as an import writes one: its kept
        // figures computed once at the end, set-based, not by each
        // statement's upkeep (the dense fixture's 2.4 million reports took
        // 9 to 15 minutes so). The rows are those the upkeep keeps.
        test.exec(QStringLiteral("SELECT set_config('%1','1',false)").arg(KeptContractLaterSetting()));
        run(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('%1','Project')").arg(pr));
        // The resources and the index, once for all contracts.
        static bool shared = false;
        if (!std::exchange(shared, true)) {
            run(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete'),('M2','Steel')"));
            run(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Index',1,0)"));
            run(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) SELECT 1,DATE '2023-12-15'+n*INTERVAL '1 month',"
                               "100+n FROM generate_series(0,14) n"));
        }
        run(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                               "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_Mdd,Hoz_MddValBasis,Hoz_MddTarBasis,"
                               "Hoz_AhuzHazmada,Hoz_AhuzSfiga,Hoz_Eikavon,Hoz_Mik,Tkz,TkzNotar) SELECT 'P1','T1',n,'Works',"
                               "'Builder',2,1,'M1',2,2,2,3,1,1,0,1,1,1,100,DATE '2023-12-15',100,0,5,10,70000000,30000000 "
                               "FROM generate_series(0,12) n"));
        for (int v : {0, 12})
            run(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,"
                                   "DoMik,DoHaf,Mash,MashFac) SELECT 'P1','T1',%1,lpad(CAST(i AS text),7,'0'),'Item '||i,'M',"
                                   "1,200,10+i%50,1,1,1,1,1,1,CASE WHEN i%3=0 THEN 'M2' END,1 FROM generate_series(1,10000) i")
                        .arg(v));
        run(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,lpad(CAST(i AS text),7,'0'),"
                               "'S'||s,10 FROM generate_series(1,10000) i, generate_series(1,20) s"));
        run(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||s,'Space '||s FROM generate_series(1,20) s"));
        run(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','T1',0,1,500000,500000)"));
        run(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,TotMiztaber,Nuk_Hit,Mam,TTS_Ahuz,"
                               "TTS2_Ahuz,MoedTash,MoedTash2) SELECT 'P1','T1',n,DATE '2024-01-15'+n*INTERVAL '1 month',"
                               "DATE '2023-12-15'+n*INTERVAL '1 month',CASE WHEN n<13 THEN 1 ELSE 0 END,n*1000000,n*1000,17,"
                               "40,60,DATE '2024-02-10'+n*INTERVAL '1 month',DATE '2024-03-10'+n*INTERVAL '1 month' "
                               "FROM generate_series(1,13) n"));
        run(QStringLiteral("INSERT INTO nuk.ctHH_Hit (Pr,Tpr,Num,Mdd,MddVal,MiztaberForHit) SELECT 'P1','T1',n,1,100+n,"
                               "n*900000 FROM generate_series(1,12) n"));
        run(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,Tot,TotTashVal,Hit,ForHit) SELECT 'P1','T1',12,"
                               "m,6000000,5000000,12000,4000000 FROM (VALUES ('M1'),('M2')) x(m)"));
        if (dense)
            run(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',n,lpad(CAST(i AS text),7,"
                               "'0'),'S'||s,n*0.5 FROM generate_series(1,12) n, generate_series(1,10000) i, "
                               "generate_series(1,20) s"));
        else
            run(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',1+(i+s)%12,"
                               "lpad(CAST(i AS text),7,'0'),'S'||s,4 FROM generate_series(1,10000) i, generate_series(1,20) s"));
        run(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',13,lpad(CAST(i AS text),7,'0'),"
                               "'S'||s,8 FROM generate_series(1,10000) i, generate_series(1,20) s WHERE i%3=0"));
        // With NUK_BENCH_FRACTIONS set, prices, quantities and reports with
        // fractions: sums of them show a change in the order a statement
        // adds them (NUK_BENCH_DUMP), which whole amounts never do.
        if (!qEnvironmentVariable("NUK_BENCH_FRACTIONS").isEmpty()) {
            run(QStringLiteral("UPDATE nuk.ctKK SET Prc=Prc+0.01+CAST(substr(Sa,6) AS integer)%7*0.37 WHERE Pr='P1'"));
            run(QStringLiteral("UPDATE nuk.ctKam SET Kam=Kam+0.3+CAST(substr(Sp,2) AS integer)*0.11 WHERE Pr='P1'"));
            run(QStringLiteral("UPDATE nuk.ctDivSp SET Kam=Kam+0.1+CAST(substr(Sp,2) AS integer)%7*0.013 WHERE Pr='P1'"));
        }
        test.exec(QStringLiteral("SELECT set_config('%1','',false)").arg(KeptContractLaterSetting()));
        {
            DbConnection &c = RequireConnection(mod->dm->DB);
            DbTransaction t(c);
            KeepContractFiguresNow(c, pr, QStringLiteral("T1"));
            t.commit();
        }
        // A contract's rows are written long before its bill is produced:
        // vacuumed, their visibility known. Without this the first run would
        // pay for marking millions of just-loaded rows, which no user's
        // production does.
        run(QStringLiteral("VACUUM ANALYZE"));
        mod->dm->Tb_Pr->Open();
        mod->dm->Tb_Pr->Locate(QStringLiteral("Pr"), pr);
        mod->dm->Tb_Tpr->Open();
        mod->dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        return mod;
    }
}

Module &module()
{
    static Module *m = makeModule(QStringLiteral("P1"), 10000);
    return *m;
}

Module &smallModule()
{
    static Module *m = makeModule(QStringLiteral("P2"), 1000);
    return *m;
}

Module &denseModule()
{
    static Module *m = makeModule(QStringLiteral("P3"), 10000, true);
    return *m;
}

Module &denseSmallModule()
{
    static Module *m = makeModule(QStringLiteral("P4"), 1000, true);
    return *m;
}

// The fixtures by number: 0 sparse 10,000 items, 1 sparse 1,000, 2 dense
// 10,000, 3 dense 1,000.
Module &fixture(int k)
{
    switch (k) {
    case 0: return module();
    case 1: return smallModule();
    case 2: return denseModule();
    default: return denseSmallModule();
    }
}

QString fixturePr(int k)
{
    return QStringLiteral("P%1").arg(k + 1);
}

void BM_ProduceBill(benchmark::State &state)
{
    Module &m = module();
    const StatementProfile profile(RequireConnection(m.dm->DB));
    for (auto _ : state) {
        m.dm->Bills->ProduceBill(13);
        state.PauseTiming();
        DumpRows(RequireConnection(m.dm->DB), QStringLiteral("P1"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProduceBill)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The bare side: the statements of one production (bill 13 produced again,
// as the runs above after the first), captured once and replayed through
// libpq on the module's own session, each round rolled back.
const Statements &productionStatements(Module &m)
{
    static std::map<Module *, Statements> captured;
    auto it = captured.find(&m);
    if (it == captured.end()) {
        m.dm->Bills->ProduceBill(13);
        it = captured.emplace(&m, CaptureStatements([&] { m.dm->Bills->ProduceBill(13); })).first;
    }
    return it->second;
}

void BM_ProduceBillBare(benchmark::State &state)
{
    Module &m = module();
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), productionStatements(m));
}
BENCHMARK(BM_ProduceBillBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same on a contract of 1,000 items.
void BM_ProduceBillSmall(benchmark::State &state)
{
    Module &m = smallModule();
    const StatementProfile profile(RequireConnection(m.dm->DB));
    for (auto _ : state) {
        m.dm->Bills->ProduceBill(13);
        state.PauseTiming();
        DumpRows(RequireConnection(m.dm->DB), QStringLiteral("P2"));
        state.ResumeTiming();
    }
    state.counters["items"] = double(g_db->db().value(
        QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Pr='P2' AND Tpr='T1' AND Num=13")).toInt());
}
BENCHMARK(BM_ProduceBillSmall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ProduceBillSmallBare(benchmark::State &state)
{
    Module &m = smallModule();
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), productionStatements(m));
}
BENCHMARK(BM_ProduceBillSmallBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Production on the dense fixtures: the first run writes bill 13's version,
// the others produce it again.
void BM_ProduceBillDense(benchmark::State &state)
{
    const int k = int(state.range(0));
    Module &m = fixture(k);
    const StatementProfile profile(RequireConnection(m.dm->DB));
    for (auto _ : state) {
        m.dm->Bills->ProduceBill(13);
        state.PauseTiming();
        DumpRows(RequireConnection(m.dm->DB), fixturePr(k));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProduceBillDense)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The bills tab's list of the contract's bills (its derived columns as
// constants: the production reads none of them).
QString billsList(const QString &pr)
{
    QString list = QStringLiteral("SELECT a.*");
    for (const char *f : {"MddVal", "TotMiztaber_Mon", "Hit_Mon", "BtzBasis_Mon", "BtzBasisHarigWithHit_Mon",
                          "BtzBasisHarigSofi_Mon", "BtzBasisHiyuvim_Mon", "Mik_Mon", "Eikavon_Mon", "Haf_Mon",
                          "ForHit_Mon", "AhuzHit_Mon", "NotHarig", "NotHarig_Mon", "HitkabelTotal", "Hefresh",
                          "ThisMonTash"})
        list += QStringLiteral(", CAST(0 AS double precision) AS ") + QLatin1String(f);
    return list + QStringLiteral(", a.Tar AS LastHatima, 3 AS HatimaDays, p.Teur AS TeurPr, b.Teur AS TeurTpr,"
                                 " b.Hoz_KblName AS Hoz_KblName FROM ctHH a INNER JOIN Pr p ON (a.Pr=p.Pr)"
                                 " LEFT OUTER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"
                                 " WHERE a.Pr='%1' AND a.Tpr='T1'")
        .arg(pr);
}

// The user's road to a new bill: "חדש" and the production form's OK write
// the bill's row (the contract's kept figures move to the next bill, every
// cell reported at it computed again), then the production runs; both are
// timed, as the user waits for both. Before each run bill 13's row is taken
// away untimed (its reports stay: users report before producing), so every
// run inserts it anew; the first run also writes bill 13's version.
void BM_NewBillProduced(benchmark::State &state)
{
    const int k = int(state.range(0));
    Module &m = fixture(k);
    DbConnection &c = RequireConnection(m.dm->DB);
    const StatementProfile profile(c);
    for (auto _ : state) {
        state.PauseTiming();
        c.execParams(QStringLiteral("DELETE FROM ctHH WHERE Pr=? AND Tpr='T1' AND Num=13"), {fixturePr(k)});
        m.dm->Tb_HH->Close();
        m.dm->Tb_HH->SQL.Assign({billsList(fixturePr(k)), QString(), QStringLiteral("ORDER BY Num")});
        m.dm->Tb_HH->Open();
        state.ResumeTiming();
        TNukTable &hh = *m.dm->Tb_HH;
        hh.Insert();
        // What the user types on the form, as the fixture's bill 13 had it.
        hh.FieldByName(QStringLiteral("MonHazmada")).SetAsDateTime(QDateTime(QDate(2025, 1, 15), QTime()));
        hh.FieldByName(QStringLiteral("Mam")).SetAsFloat(17);
        hh.FieldByName(QStringLiteral("TTS_Ahuz")).SetAsFloat(40);
        hh.FieldByName(QStringLiteral("TTS2_Ahuz")).SetAsFloat(60);
        hh.Post();
        m.dm->Bills->ProduceBill(13);
        state.PauseTiming();
        DumpRows(c, fixturePr(k));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewBillProduced)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Every cell of the contract reported at bill 13 (as users report the
// month before producing the bill), inside the caller's transaction: the
// dense fixtures report a third of the items there. The newest reports per
// cell and the kept figures are kept once at the end, as a bulk write
// keeps them.
void reportEveryCellAtBill13(DbConnection &c, const QString &pr)
{
    KeepReportTotalsLater(c);
    c.execParams(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,13,k.Sa,k.Sp,6.5 FROM ctKam k"
                                " WHERE k.Pr=? AND k.Tpr='T1' AND k.Num=0 AND NOT EXISTS (SELECT 1 FROM ctDivSp d WHERE"
                                " d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Num=13 AND d.Sa=k.Sa AND d.Sp=k.Sp)"),
                 {pr});
    KeepReportTotalsNow(c, QStringLiteral("SELECT Pr,Tpr,Sa,Sp,13 FROM ctKam WHERE Pr=? AND Tpr='T1' AND Num=0"), {pr});
}

// The new bill's row alone, as above, each run rolled back: bill 13's
// (range(1) 0: every kept row moves on) or, with bills 12 and 13 taken
// away, bill 12's (1: the cells already reported at bill 13, a third of the
// items on the dense fixtures, are computed again; 2: every cell reported
// at bill 13 first, untimed, so every cell is computed again).
void BM_NewBillRow(benchmark::State &state)
{
    const int k = int(state.range(0));
    const int bill = state.range(1) == 0 ? 13 : 12;
    Module &m = fixture(k);
    DbConnection &c = RequireConnection(m.dm->DB);
    const StatementProfile profile(c);
    c.execParams(QStringLiteral("DELETE FROM ctHH WHERE Pr=? AND Tpr='T1' AND Num>=?"), {fixturePr(k), bill});
    size_t differences = 0;
    for (auto _ : state) {
        DbTransaction t(c);
        if (state.range(1) == 2) {
            state.PauseTiming();
            reportEveryCellAtBill13(c, fixturePr(k));
            state.ResumeTiming();
        }
        c.execParams(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES (?,'T1',?,DATE '2025-02-15',0)"),
                     {fixturePr(k), bill});
        // The kept figures after the row against a rebuild, untimed.
        state.PauseTiming();
        differences += KeptReportTotalDifferences(m.dm->DB).size();
        state.ResumeTiming();
    }
    state.counters["differences"] = double(differences);
}
BENCHMARK(BM_NewBillRow)
    ->ArgsProduct({{2, 3, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The contract's last bill taken away (bill 13's row deleted; its reports
// stay, for the bill to be written again), each run rolled back: the kept
// figures move back to bill 13. range(1) 0: the cells reported at bill 13
// (a third of the items on the dense fixtures) are computed again; 1: every
// cell reported at bill 13 first, untimed.
void BM_BillRowDeleted(benchmark::State &state)
{
    const int k = int(state.range(0));
    Module &m = fixture(k);
    DbConnection &c = RequireConnection(m.dm->DB);
    const StatementProfile profile(c);
    // Bills 12 and 13 as the fixture has them, where an earlier benchmark
    // of this run took them away.
    c.execParams(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) SELECT ?,'T1',n,DATE '2024-01-15'+n*"
                                "INTERVAL '1 month',CASE WHEN n<13 THEN 1 ELSE 0 END FROM generate_series(1,13) n"
                                " WHERE NOT EXISTS (SELECT 1 FROM ctHH x WHERE x.Pr=? AND x.Tpr='T1' AND x.Num=n)"),
                 {fixturePr(k), fixturePr(k)});
    size_t differences = 0;
    for (auto _ : state) {
        DbTransaction t(c);
        if (state.range(1) == 1) {
            state.PauseTiming();
            reportEveryCellAtBill13(c, fixturePr(k));
            state.ResumeTiming();
        }
        c.execParams(QStringLiteral("DELETE FROM ctHH WHERE Pr=? AND Tpr='T1' AND Num=13"), {fixturePr(k)});
        state.PauseTiming();
        differences += KeptReportTotalDifferences(m.dm->DB).size();
        state.ResumeTiming();
    }
    state.counters["differences"] = double(differences);
}
BENCHMARK(BM_BillRowDeleted)
    ->ArgsProduct({{2, 3, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// One production's statements (bill 13 produced again) replayed on fixture
// range(0), as captured (range(1) 1), with the reports in force read in the
// one pass as before (0), or as before the newest reports were kept per
// cell (2: the staged items' reports looked up cell by cell, the quantity
// table's read in its one pass backwards): with random interleaving they
// alternate.
void BM_ProductionStatements(benchmark::State &state)
{
    const int k = int(state.range(0));
    Module &m = fixture(k);
    int swapped = 0;
    const Statements old = old_reports::WithOnePass(productionStatements(m), fixturePr(k), QStringLiteral("T1"), &swapped,
                                                    state.range(1) == 2);
    if (swapped == 0) {
        state.SkipWithError("no per-cell look-up captured");
        return;
    }
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), state.range(1) == 1 ? productionStatements(m) : old);
    state.counters["swapped"] = swapped;
}
BENCHMARK(BM_ProductionStatements)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// With NUK_BENCH_DUMP set: the same statements, old (range(1) 0), new (1)
// or looked up per cell (2), run once inside a transaction, every table
// dumped (as DumpRows does, named "<pr>-old", "<pr>-new" or "<pr>-cell")
// before it is rolled back, so the figures
// of the two readings can be compared file by file.
void BM_ProductionStatementsDump(benchmark::State &state)
{
    if (qEnvironmentVariable("NUK_BENCH_DUMP").isEmpty()) {
        state.SkipWithError("NUK_BENCH_DUMP not set");
        return;
    }
    const int k = int(state.range(0));
    Module &m = fixture(k);
    DbConnection &c = RequireConnection(m.dm->DB);
    const Statements &now = productionStatements(m);
    int swapped = 0;
    const Statements old = old_reports::WithOnePass(now, fixturePr(k), QStringLiteral("T1"), &swapped, state.range(1) == 2);
    if (swapped == 0) {
        state.SkipWithError("no per-cell look-up captured");
        return;
    }
    state.counters["swapped"] = swapped;
    const Statements &run = state.range(1) == 1 ? now : old;
    const std::vector<LibpqStatement> statements = ForLibpq(run);
    PGconn *conn = LibpqSession(c);
    for (auto _ : state) {
        PQclear(PQexec(conn, "BEGIN"));
        for (const LibpqStatement &st : statements) {
            // With NUK_BENCH_PLANS, the plans of the staged items' statement
            // and of the per-space quantity table's.
            if (!qEnvironmentVariable("NUK_BENCH_PLANS").isEmpty() && st.values.empty()
                && (st.text.contains("nuk_cells") || st.text.startsWith("INSERT INTO tmpupdatetothozmeudkan"))) {
                PGresult *plan = PQexec(conn, QByteArray("EXPLAIN (COSTS OFF) ").append(st.text).constData());
                for (int r = 0; r < PQntuples(plan); ++r)
                    std::fprintf(stderr, "%s\n", PQgetvalue(plan, r, 0));
                PQclear(plan);
            }
            std::vector<const char *> pointers;
            for (size_t i = 0; i < st.values.size(); ++i)
                pointers.push_back(st.nulls[i] ? nullptr : st.values[i].constData());
            PGresult *res = pointers.empty() ? PQexec(conn, st.text.constData())
                                             : PQexecParams(conn, st.text.constData(), int(pointers.size()), nullptr,
                                                            pointers.data(), nullptr, nullptr, 0);
            const ExecStatusType status = PQresultStatus(res);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY)
                state.SkipWithError(PQresultErrorMessage(res));
            PQclear(res);
        }
        DumpRows(c, fixturePr(k) + (state.range(1) == 1 ? QStringLiteral("-new")
                                    : state.range(1) == 2 ? QStringLiteral("-cell")
                                                          : QStringLiteral("-old")));
        PQclear(PQexec(conn, "ROLLBACK"));
    }
}
BENCHMARK(BM_ProductionStatementsDump)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The parts, each in a transaction rolled back so the next run starts from
// the same rows.
void BM_ProduceBillFreeze(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        DbTransaction t(RequireConnection(m.dm->DB));
        m.dm->FreezeContractVersion(13);
    }
}
BENCHMARK(BM_ProduceBillFreeze)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Bill 13 frozen (as the production above left it), then frozen again after
// a change of one item in a hundred (its space rows), as each calculation of
// a bill in preparation freezes it anew; the change is rolled back with the
// run.
void BM_ProduceBillFreezeAgain(benchmark::State &state)
{
    Module &m = module();
    DbConnection &c = RequireConnection(m.dm->DB);
    {
        DbTransaction t(c);
        m.dm->FreezeContractVersion(13);
        t.commit();
    }
    for (auto _ : state) {
        DbTransaction t(c);
        state.PauseTiming();
        c.exec(QStringLiteral("UPDATE ctKam SET Kam=Kam+1 WHERE Pr='P1' AND Tpr='T1' AND Num=0 AND "
                              "CAST(Sa AS integer)%100=0"));
        state.ResumeTiming();
        m.dm->FreezeContractVersion(13);
    }
}
BENCHMARK(BM_ProduceBillFreezeAgain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ProduceBillCalculation(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        DbTransaction t(RequireConnection(m.dm->DB));
        m.dm->CalculateBillPasses(13);
    }
}
BENCHMARK(BM_ProduceBillCalculation)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ProduceBillPayments(benchmark::State &state)
{
    Module &m = module();
    m.dm->CalculateBill(13, false);
    for (auto _ : state) {
        DbTransaction t(RequireConnection(m.dm->DB));
        m.dm->Bills->WriteBillPaymentTerms(13);
    }
}
BENCHMARK(BM_ProduceBillPayments)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)
