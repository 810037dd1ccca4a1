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
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DatasetDecl.h"

#include "platform/base/NukError.h"

#include <QRegularExpression>
#include <cstdio>
#include <functional>
#include <map>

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
    // The bills facet, as the program has it: it opens the framework bills.
    TBills bills{dm};
    std::vector<TQuery *> openable;
};

// Datasets whose declared text is a placeholder the program replaces before
// it opens them (their fields name columns the text leaves out): each is
// opened the first time by the program's own opener, which writes its
// statement; after that, like every other, by closing and opening it again.
std::map<TQuery *, std::function<void()>> ownOpeners(TDM &dm)
{
    return {
        {dm.Tb_KK, [&dm] { dm.OpenKK(false); }},
        {dm.Tb_BprazDet, [&dm] { dm.Analyses->OpenBpraz(false); }},
        {dm.Tb_BpSa, [&dm] { dm.Analyses->OpenBpraz(false); }},
        {dm.Tb_pcPrc, [&dm] { dm.Analyses->OpenPriceEntry(false); }},
        {dm.Tb_ctHashvaaSaListDet, [&dm] { dm.Analyses->OpenComparisonItemLists(); }},
        {dm.Tb_B2B, [&dm] { dm.Contracts->OpenBackToBackList(); }},
        {dm.Tb_bdgHozim, [&dm] { dm.OpenDiziduClauseContracts(); }},
        {dm.Tb_HHFW, [&dm] { dm.FrameworkBillService().OpenFrameworkBills(); }},
    };
}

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
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        const auto openers = ownOpeners(mod->dm);
        for (const TDatasetDecl *d : TDM::Declarations()) {
            if (d->sql != TSqlKind::Template && d->sql != TSqlKind::Const)
                continue;
            TQuery *q = mod->dm.Dataset(QLatin1String(d->name));
            try {
                if (const auto own = openers.find(q); own != openers.end()) {
                    own->second();
                } else {
                    setParams(*q);
                    q->Close();
                    q->Open();
                }
            } catch (const NukError &e) {
                // A dataset that cannot open is named, and left out of both
                // sides alike.
                std::fprintf(stderr, "left out: %s\n", qPrintable(e.message().left(120)));
                continue;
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
