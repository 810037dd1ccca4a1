// Opening every dataset of the contracts data module for a project of 50
// contracts of 500 items each, against the statements they send replayed bare
// through libpq on the module's session. The data module may take at most
// 1.5 times as long.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukParam.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DatasetDecl.h"

#include "platform/base/NukError.h"

#include <QRegularExpression>
#include <cstdio>

namespace {

BenchDatabase *g_db = nullptr;

void setParams(TQuery &q)
{
    // The project and the first contract; Null for the other parameters.
    static const QRegularExpression param(QStringLiteral("(?<![:\\w]):([A-Za-z_]\\w*)"));
    for (const auto &m : param.globalMatch(q.SQL.Text())) {
        const QString name = m.captured(1);
        if (name == QLatin1String("Pr"))
            q.ParamByName(name).SetValue(QStringLiteral("P1"));
        else if (name == QLatin1String("Tpr"))
            q.ParamByName(name).SetValue(QStringLiteral("T1"));
        else
            q.ParamByName(name).Clear();
    }
}

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
    std::vector<TQuery *> openable;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur) SELECT 'P1','T'||c,0,'contract '||c "
                               "FROM generate_series(1,50) c"));
        db.exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Prc) SELECT 'P1','T'||c,0,lpad(i::text,6,'0'),"
                               "'item '||i,i FROM generate_series(1,50) c, generate_series(1,500) i"));
        db.exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T'||c,0,lpad(i::text,6,'0'),"
                               "'S1',i FROM generate_series(1,50) c, generate_series(1,500) i"));
        // The items dataset's declared text is a placeholder that leaves out
        // columns of its fields (Num among them): the program opens it only
        // through OpenKK, which writes its statement first. So does this.
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        mod->dm.OpenKK(false);
        // A few more declared texts are placeholders of the same kind, which
        // the program always replaces before it opens the dataset: they are
        // left out (both sides alike) and named.
        for (const TDatasetDecl *d : TDM::Declarations()) {
            if (d->sql != TSqlKind::Template && d->sql != TSqlKind::Const)
                continue;
            TQuery *q = mod->dm.Dataset(QLatin1String(d->name));
            if (q != mod->dm.Tb_KK) {
                setParams(*q);
                try {
                    q->Close();
                    q->Open();
                } catch (const NukError &e) {
                    std::fprintf(stderr, "left out: %s\n", qPrintable(e.message().left(120)));
                    continue;
                }
            }
            mod->openable.push_back(q);
        }
        return mod;
    }();
    return *m;
}

void openAll(Module &m)
{
    for (TQuery *q : m.openable) {
        q->Close();
        q->Open();
    }
}

void BM_OpenAllDatasets(benchmark::State &state)
{
    Module &m = module();
    for (TQuery *q : m.openable)
        setParams(*q);
    for (auto _ : state)
        openAll(m);
}
BENCHMARK(BM_OpenAllDatasets)->Unit(benchmark::kMillisecond);

void BM_SameSelectsBare(benchmark::State &state)
{
    Module &m = module();
    for (TQuery *q : m.openable)
        setParams(*q);
    const Statements statements = CaptureStatements([&] { openAll(m); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_SameSelectsBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)
