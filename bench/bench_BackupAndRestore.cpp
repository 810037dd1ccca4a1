// Backup of a project with 50,000 bill-of-quantities rows to a folder of
// files, and its restore from that folder (one transaction, multi-row
// inserts).
#include "BenchDatabase.h"

#include "core/data/NukDatabase.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/MessageBoxes.h"
#include "tests/core/lib/MessageCatcher.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

BenchDatabase *g_db = nullptr;
QTemporaryDir *g_folder = nullptr;

void generateProject(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('P1')"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num) SELECT 'P1','T'||n,0 FROM generate_series(1,50) n"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Mash,TimeInserted) "
                           "SELECT 'P1','T'||(n%50+1),0,lpad(n::text,8,'0'),'סעיף '||n||', בטון ''ב-30''',n*0.5,"
                           "n%997+0.25,'M'||(n%9),TIMESTAMP '2026-01-01'+n*interval '1 minute' "
                           "FROM generate_series(1,50000) n"));
}

void BM_BackupProject(benchmark::State &state)
{
    MessageCatcher catcher;
    for (auto _ : state)
        BackupProject(g_db->db().descriptor(), 0, QStringLiteral("P1"), g_folder->path(), QString());
}
BENCHMARK(BM_BackupProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreProject(benchmark::State &state)
{
    MessageCatcher catcher;
    for (auto _ : state)
        RestoreProjectFromBackup(g_db->db().descriptor(), 0, QStringLiteral("P1"), g_folder->path(), QString());
}
BENCHMARK(BM_RestoreProject)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallMessageBoxes();
    BenchDatabase database;
    g_db = &database;
    QTemporaryDir folder;
    g_folder = &folder;
    generateProject(database.db());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
