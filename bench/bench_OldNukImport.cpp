// A contract of the older system imported from the memory source: 5,000
// items in 20 spaces (100,000 space quantities), reports of the 12 bills
// and the bills calculated and produced, in one transaction; against the
// same rows written set-based by the server (the bare write) plus the 12
// bills' calculations. Goal: within 1.5× of the bare write and the
// calculations.
#include "BenchDatabase.h"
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
        mod->dm->Tb_Pr->Open();
        mod->dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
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

// The same rows written by the server from series, then the 12 bills
// produced, in a transaction rolled back.
void BM_BareWriteAndCalculations(benchmark::State &state)
{
    Module &m = module();
    ImportContractFromOldNuk(*m.dm, m.source, QStringLiteral("12/77"), QStringLiteral("P1"));
    for (auto _ : state) {
        DbTransaction t(RequireConnection(m.dm->DB));
        ExecSql(m.dm->DB, QStringLiteral(
            "DELETE FROM ctKam WHERE Pr='P1' AND Tpr='77'; DELETE FROM ctDiv WHERE Pr='P1' AND Tpr='77';"
            "DELETE FROM ctHH_Mash WHERE Pr='P1' AND Tpr='77'; DELETE FROM ctHH_Hit WHERE Pr='P1' AND Tpr='77';"
            "DELETE FROM ctKK WHERE Pr='P1' AND Tpr='77';"
            "INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoHit,Mash,MashFac) SELECT 'P1','77',0,"
            "'00'||lpad(CAST(i AS text),5,'0'),'ITEM','M',200,10+i%50,1,1,'M1',1 FROM generate_series(1,5000) i;"
            "INSERT INTO ctKam (Pr,Tpr,Num,Sp,Sa,Kam) SELECT 'P1','77',0,'S'||s,'00'||lpad(CAST(i AS text),5,'0'),10 "
            "FROM generate_series(1,5000) i, generate_series(1,20) s;"
            "INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT 'P1','77',1+i%12,'00'||lpad(CAST(i AS text),5,'0'),i%7+1 "
            "FROM generate_series(1,5000) i;"
            "UPDATE ctHH SET WasHufak=0 WHERE Pr='P1' AND Tpr='77';"));
        m.dm->OpenContracts(QStringLiteral("a.Num=0"));
        m.dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("77"));
        OldSystemIndexMode = true;
        for (int n = 1; n <= 12; ++n) {
            m.dm->Bills->StartBillProduction(n);
            m.dm->CalculateBill(n, false);
            m.dm->Bills->SetBillProduced(n);
        }
        OldSystemIndexMode = false;
    }
}
BENCHMARK(BM_BareWriteAndCalculations)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)
