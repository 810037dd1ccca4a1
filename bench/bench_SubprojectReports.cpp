// The sub-project menu's workbooks and contract backup on a contract of
// 10,000 items with 8 resources each in 500 sub-chapters (20 chapters × 25
// sub-chapters, 5 disciplines): the estimate summary (goal: under 1 s), the
// cost-analysis workbook beside its query alone (goal: within 1.5×), and
// the contract's backup and restore with 12 versions of its items (120,000
// item rows; goal: under 10 s together; each half also alone). Real time:
// most of the work is the server's.
#include "BenchDatabase.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/MessageBoxes.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/CostAnalysisWorkbook.h"
#include "dizidu/subproject/EstimateSummary.h"
#include "platform/office/OfficeFiles.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/GridToExcel.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

// Times report and backup work on one large contract, T1 of project P1, through a shared Module.
// module() seeds the database with plain SQL, opens the project and contract tables on T1 and
// replaces the document opener and path chooser, so that no round waits for a user. The summary
// and cost benchmarks read that data, while the restore benchmarks write the contract back from
// files made by BackupProject. main sets g_db before the benchmarks run, which module() depends
// on.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Comes before dm, which is constructed from it, and so is destroyed after it.
    QuietContractsUi ui;
    TDM dm{ui};
    QTemporaryDir dir;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        // One row for each version, Num 0 to 11. The lengths 2, 2, 2 and 3 fit the item codes
        // built below: item 1234 lies in chapter 1234/500 = 2 and sub-chapter 1234/20%25 = 11,
        // with number 1234%20 = 14, so its code is 010211014.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,SqM,SqF) SELECT 'P1','T1',n,2,0,2,2,2,3,1,1,1,1,1200,1500 "
                               "FROM generate_series(0,11) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT 'P1','T1',0,'01',"
                               "lpad(CAST(p AS text),2,'0'),'chapter '||p FROM generate_series(0,19) p"));
        // Sub-chapters run from 00 to 24 in each of the chapters 00 to 19, the same ranges the
        // item codes use, so each item's chapter and sub-chapter has its row.
        db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT 'P1','T1',0,'01',"
                               "lpad(CAST(p AS text),2,'0'),lpad(CAST(t AS text),2,'0'),'sub '||t FROM "
                               "generate_series(0,19) p,generate_series(0,24) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctThumim (Pr,Tpr,Thum,Teur) SELECT 'P1','T1',d,'discipline '||d FROM "
                               "generate_series(1,5) d"));
        // Chapters are dealt out to the disciplines in turn: chapter 07 goes to 7%5+1 = 3, and
        // each discipline gets four chapters.
        db.exec(QStringLiteral("INSERT INTO nuk.ctThumPrk (Pr,Tpr,Prk,Thum) SELECT 'P1','T1',lpad(CAST(p AS text),2,'0'),"
                               "p%5+1 FROM generate_series(0,19) p"));
        // Item i: chapter i/500, sub-chapter i/20%25, 12 versions.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum) SELECT 'P1','T1',n,"
                               "'01'||lpad(CAST(i/500 AS text),2,'0')||lpad(CAST(i/20%25 AS text),2,'0')||"
                               "lpad(CAST(i%20 AS text),3,'0'),'item '||i,'M',i%997+0.37,i%13+1,1,1 FROM "
                               "generate_series(0,9999) i, generate_series(0,11) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) SELECT 'R'||r,'resource '||r FROM "
                               "generate_series(1,8) r"));
        // Num=0 takes the items of one version only, giving 10,000 × 8 = 80,000 rows; without it
        // the twelve versions would repeat each key columns' values twelve times. Resource R3 gets
        // quantity 1.5 and price 9.3.
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) SELECT Pr,Tpr,Sa,'R'||r,r*0.5,r*3.1 "
                               "FROM nuk.ctKK, generate_series(1,8) r WHERE Num=0"));
        db.exec(QStringLiteral("ANALYZE"));
        // The tables are opened after the seed is complete, and the contract is located before any
        // report is given the data module.
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        // An opener that does nothing keeps a finished workbook from being launched in a desktop
        // program during the timing.
        SetDocumentOpener([](const QString &) {});
        // Answers with a fixed file in the module's folder, so successive exports share one path.
        SetExportPathChooser([mod](const QString &) { return mod->dir.filePath(QStringLiteral("cost.xlsx")); });
        return mod;
    }();
    return *m;
}

void BM_EstimateSummary(benchmark::State &state)
{
    Module &m = module();
    const QString path = m.dir.filePath(QStringLiteral("summary.xlsx"));
    // Each round writes to the same path, so from the second round on the target may already
    // exist.
    for (auto _ : state)
        TEstimateSummary::Write(m.dm, std::nullopt, QStringLiteral("F"), QStringLiteral("M"), path);
}
BENCHMARK(BM_EstimateSummary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CostWorkbook(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        // Made anew in each round, as in BM_CostWorkbookQueryOnly, so the cost of the query is on
        // both sides of the comparison.
        std::unique_ptr<TGetQuery> q = TCostAnalysisWorkbook::Query(m.dm);
        benchmark::DoNotOptimize(QueryToExcel(q.get()));
    }
}
BENCHMARK(BM_CostWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CostWorkbookQueryOnly(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        std::unique_ptr<TGetQuery> q = TCostAnalysisWorkbook::Query(m.dm);
        // Takes the place of QueryToExcel; the difference between the two benchmarks is what the
        // export adds to the query.
        benchmark::DoNotOptimize(q->RecordCount());
    }
}
BENCHMARK(BM_CostWorkbookQueryOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContractBackupAndRestore(benchmark::State &state)
{
    Module &m = module();
    MessageCatcher catcher;
    for (auto _ : state) {
        // A new folder for each round, so the restore can only read what this round's backup
        // wrote. Making and removing the folder falls within the measured time.
        QTemporaryDir folder;
        BackupProject(m.dm.DB, 1, QStringLiteral("P1"), folder.path(), QStringLiteral("T1"));
        RestoreProjectFromBackup(m.dm.DB, 1, QStringLiteral("P1"), folder.path(), QStringLiteral("T1"));
    }
}
BENCHMARK(BM_ContractBackupAndRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The two halves apart: where the time goes.
void BM_ContractBackupOnly(benchmark::State &state)
{
    Module &m = module();
    MessageCatcher catcher;
    for (auto _ : state) {
        // The contract is only read here, and the files go with the folder at the end of the
        // round.
        QTemporaryDir folder;
        BackupProject(m.dm.DB, 1, QStringLiteral("P1"), folder.path(), QStringLiteral("T1"));
    }
}
BENCHMARK(BM_ContractBackupOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ContractRestoreOnly(benchmark::State &state)
{
    Module &m = module();
    MessageCatcher catcher;
    QTemporaryDir folder;
    // A single untimed backup, made before the loop, serves all rounds; the folder is declared
    // outside the loop so that its files last until the final restore.
    BackupProject(m.dm.DB, 1, QStringLiteral("P1"), folder.path(), QStringLiteral("T1"));
    for (auto _ : state)
        RestoreProjectFromBackup(m.dm.DB, 1, QStringLiteral("P1"), folder.path(), QStringLiteral("T1"));
}
BENCHMARK(BM_ContractRestoreOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallMessageBoxes();
    // Declared after app, so the database is shut down first, while the application object still
    // exists.
    BenchDatabase database;
    g_db = &database;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
