// A contract of 10,000 items kept in 12 versions (the live one and 11
// bills) with reports, cost analysis and bid prices: an item code changed
// through the contract tools against the statements the change sends (its
// UPDATEs and the duplicate check), captured as it runs and replayed bare
// through libpq on the module's session, each round rolled back where the
// tools commit (goal: at most 1.2 times as long); the tender workbook of all
// 10,000 items and a returned workbook of 10,000 prices read back (goal:
// under 2 s each). A second contract of the project, by spaces, holds the
// same items in 20 spaces in each of its 12 versions (2,400,000 space rows):
// an item code changed there renames the item's 240 space rows.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BidderPriceImport.h"
#include "dizidu/subproject/ContractTools.h"
#include "dizidu/subproject/TenderWorkbook.h"
#include "platform/db/DbConnection.h"
#include "platform/office/XlsxBook.h"

#include <QTemporaryDir>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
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
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) SELECT 'P1','T1',n,2,0,2,2,2,3,1,1,1,1,'Works' FROM "
                               "generate_series(0,11) n"));
        const QString sa = QStringLiteral("lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                                          "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0')");
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum) SELECT 'P1','T1',n,")
                + sa + QStringLiteral(",'item '||i,'M',i%997+0.37,i%13+1,1,1 FROM generate_series(0,9999) i,"
                                      "generate_series(0,11) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT 'P1','T1',n,") + sa
                + QStringLiteral(",1 FROM generate_series(0,9999) i,generate_series(1,11) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) SELECT 'P1','T1',") + sa
                + QStringLiteral(",'M1',1,1 FROM generate_series(0,9999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT 'P1','T1',k,") + sa
                + QStringLiteral(",i FROM generate_series(0,9999) i,generate_series(1,3) k"));
        // The contract by spaces: its items and their space rows, in key order.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) SELECT 'P1','T2',n,2,1,2,2,2,3,1,1,1,1,'Spaces' FROM "
                               "generate_series(0,11) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum) SELECT 'P1','T2',n,")
                + sa + QStringLiteral(",'item '||i,'M',i%997+0.37,20,1,1 FROM generate_series(0,11) n,"
                                      "generate_series(0,9999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T2',n,") + sa
                + QStringLiteral(",'S'||lpad(CAST(s AS text),2,'0'),1 FROM generate_series(0,11) n,"
                                 "generate_series(0,9999) i,generate_series(1,20) s"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        return mod;
    }();
    return *m;
}

// The code of item 4321 and its twin, changed back and forth.
const QString kFrom = QStringLiteral("040302001"), kTo = QStringLiteral("040302999");

// The contract the tools work on: T1 (items only) or T2 (by spaces).
void chooseContract(Module &m, const char *tpr)
{
    if (!m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QString::fromLatin1(tpr)))
        std::abort();
}

// The item code changed back and forth through the tools in contract tpr,
// and back where every run starts from; then T1 again.
void itemCodeThroughTools(benchmark::State &state, const char *tpr)
{
    Module &m = module();
    chooseContract(m, tpr);
    TContractTools tools(m.dm);
    bool forth = true;
    for (auto _ : state) {
        tools.ChangeItemCode(forth ? kFrom : kTo, forth ? kTo : kFrom);
        forth = !forth;
    }
    if (!forth)
        tools.ChangeItemCode(kTo, kFrom);
    chooseContract(m, "T1");
}

// The same run's statements, captured in a transaction left uncommitted
// (the code stays) and replayed through libpq.
void itemCodeBare(benchmark::State &state, const char *tpr)
{
    Module &m = module();
    chooseContract(m, tpr);
    TContractTools tools(m.dm);
    const Statements statements = CaptureStatements([&] {
        DbTransaction t(RequireConnection(m.dm.DB));
        tools.ChangeItemCode(kFrom, kTo);
    });
    chooseContract(m, "T1");
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}

void BM_ItemCodeThroughTools(benchmark::State &state) { itemCodeThroughTools(state, "T1"); }
BENCHMARK(BM_ItemCodeThroughTools)->Unit(benchmark::kMillisecond);

void BM_ItemCodeBare(benchmark::State &state) { itemCodeBare(state, "T1"); }
BENCHMARK(BM_ItemCodeBare)->Unit(benchmark::kMillisecond);

// The same in the contract by spaces: the item's space rows of every version.
void BM_SpaceItemCodeThroughTools(benchmark::State &state) { itemCodeThroughTools(state, "T2"); }
BENCHMARK(BM_SpaceItemCodeThroughTools)->Unit(benchmark::kMillisecond);

void BM_SpaceItemCodeBare(benchmark::State &state) { itemCodeBare(state, "T2"); }
BENCHMARK(BM_SpaceItemCodeBare)->Unit(benchmark::kMillisecond);

// The parts of the tools' run beyond the UPDATEs, each alone.
void BM_ItemCodeDuplicateCheck(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        m.dm.CheckDuplicateItems(QStringLiteral("P1"));
}
BENCHMARK(BM_ItemCodeDuplicateCheck)->Unit(benchmark::kMillisecond);

void BM_ItemCodeOneBatch(benchmark::State &state)
{
    Module &m = module();
    const auto move = [&m](const QString &from, const QString &to) {
        QStringList batch;
        for (const char *table : {"ctKK", "ctKam", "ctDiv", "ctDivSp", "ctBpraz", "ctBprazLog", "ctHashvaaPrc",
                                  "ctHashvaaSaListDet"})
            batch << QStringLiteral("UPDATE %1 SET Sa='%2' WHERE Pr='P1' AND Tpr='T1' AND Sa='%3'")
                         .arg(QLatin1String(table), to, from);
        DbTransaction t(RequireConnection(m.dm.DB));
        ExecSql(m.dm.DB, batch.join(QStringLiteral(";\n")));
        t.commit();
    };
    bool forth = true;
    for (auto _ : state) {
        move(forth ? kFrom : kTo, forth ? kTo : kFrom);
        forth = !forth;
    }
    if (!forth)
        move(kTo, kFrom);
}
BENCHMARK(BM_ItemCodeOneBatch)->Unit(benchmark::kMillisecond);

void BM_TenderWorkbook(benchmark::State &state)
{
    Module &m = module();
    const QString path = m.dir.filePath(QStringLiteral("tender.xlsx"));
    for (auto _ : state)
        TTenderWorkbook::Export(m.dm, true, path);
    state.counters["items"] = m.dm.Tb_KK->RecordCount();
}
BENCHMARK(BM_TenderWorkbook)->Unit(benchmark::kMillisecond);

void BM_PriceImport(benchmark::State &state)
{
    Module &m = module();
    const QString path = m.dir.filePath(QStringLiteral("prices.xlsx"));
    {
        TXlsxBook book(path);
        for (int i = 0; i < 10000; ++i) {
            const int r = TTenderWorkbook::FirstItemRow + i;
            book.WriteString(r, 1, QStringLiteral("%1.%2.%3.%4")
                                       .arg(i / 1000, 2, 10, QLatin1Char('0'))
                                       .arg(i / 100 % 10, 2, 10, QLatin1Char('0'))
                                       .arg(i / 10 % 10, 2, 10, QLatin1Char('0'))
                                       .arg(i % 10, 3, 10, QLatin1Char('0')));
            book.WriteNumber(r, 5, i + 0.5);
        }
        book.Protect(TTenderWorkbook::Password);
        book.Close();
    }
    TBidderPriceImport import(m.dm);
    for (auto _ : state)
        benchmark::DoNotOptimize(import.ImportWorkbook(4, path));
}
BENCHMARK(BM_PriceImport)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)
