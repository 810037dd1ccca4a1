// Rebuilding the regular bills of a framework contract of 60 framework
// bills × 40 lines over 10 planned spaces (with an approved, transferred
// bill and an advance's payment row to keep): the whole run, one
// transaction under the run lock, contract totals included.
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/NukTable.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

namespace {

// Times RebuildFrameworkBills on one contract. module() fills the framework tables, places the
// data module on contract T1 and runs one rebuild, so that there are regular bills to mark before
// timing starts. The benchmark then repeats the rebuild, and each round therefore starts from
// bills that an earlier run made.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Comes before dm, which is built on a reference to it and so must be destroyed first.
    QuietContractsUi ui;
    std::unique_ptr<TDM> dm;
};

Module &module()
{
    static Module *m = [] {
        // Done before the data module is created, whose Bills member does the work below.
        InstallBillsFacet();
        auto *mod = new Module;
        mod->dm = std::make_unique<TDM>(mod->ui);
        mod->dm->DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Cleaning')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,TotalMisgeret,Mash,SugSevev) "
                               "VALUES ('P1','T1',0,'Framework','Builder',2,1,5000000,'M1',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.TprFW_Sp (Pr,Tpr,Sp,Tkz) SELECT 'P1','T1','S'||s,500000 "
                               "FROM generate_series(1,10) s"));
        // Bill n falls n months after the base dates: bill 1 has work month 15 February 2021 and
        // due date 10 April 2021, bill 60 has 15 January 2026 and 10 March 2026.
        db.exec(QStringLiteral("INSERT INTO nuk.ctHHFW (Pr,Tpr,Num,WorkMon,Tar,MoedTash,AhuzMam,KblName,HoraatTash,"
                               "EikuvHatima) SELECT 'P1','T1',n,DATE '2021-01-15'+n*INTERVAL '1 month',"
                               "DATE '2021-02-01'+n*INTERVAL '1 month',DATE '2021-03-10'+n*INTERVAL '1 month',17,"
                               "'Builder',0,0 FROM generate_series(1,60) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHHFWDet (Pr,Tpr,Num,Ln,Teur,Ym,Kam,Prc,Sp) SELECT 'P1','T1',n,l,"
                               "'Line '||l,'M2',1+l%7,10+(n*l)%90,'S'||(1+l%10) FROM generate_series(1,60) n,"
                               "generate_series(1,40) l"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm->Tb_Pr->Open();
        mod->dm->Tb_Tpr->Open();
        // RebuildFrameworkBills takes no contract, so the current row has to be T1.
        mod->dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        mod->dm->Bills->RebuildFrameworkBills();
        // Has to follow the first rebuild, because before it this contract has no regular bill 30
        // to update.
        db.exec(QStringLiteral("UPDATE nuk.ctHH SET htm1=1,Meushar0=1,MovedToHH=1 WHERE Num=30"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Tash (Pr,Tpr,Num,Tash,Tot) VALUES ('P1','T1',-1,1,100000)"));
        return mod;
    }();
    return *m;
}

void BM_RebuildFrameworkBills(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        m.dm->Bills->RebuildFrameworkBills();
}
BENCHMARK(BM_RebuildFrameworkBills)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

NUK_BENCHMARK_MAIN(g_db)
