// The bill-of-quantities exchange file at size: a .skn file of 50,000 item
// records read and written into a contract, beside a COPY of the same rows
// into the items table without its triggers; the export of a contract of
// 20,000 items, beside the export's own statements run bare (its quantities
// built into a session table, then its rows read out by COPY, every byte of
// them). Goals: the import within 2 times its COPY, the export within 1.5
// times its statements.
// NUK_BENCH_DUMP=<file>: the rows each import wrote (the contract's items,
// levels and space rows and the figures kept of them; the import into
// spaces in <file>.spaces), sorted, with the columns that hold the moment
// written left out, for comparing two builds' imports.
#include "BenchDatabase.h"
#include "StatementProfile.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/tools/exchange/BoqExport.h"
#include "dizidu/tools/exchange/BoqImport.h"
#include "dizidu/tools/exchange/SknFile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

BenchDatabase *g_db = nullptr;
constexpr int kImported = 50000;
constexpr int kExported = 20000;
constexpr int kBySpacesItems = 10000;
constexpr int kBuildings = 5;

// Building 01, chapters and sub-chapters of 999 items each (no item part of
// zeros: that would be a header).
QString code(int i)
{
    return QStringLiteral("01%1%2%3")
        .arg(1 + i / 99900, 2, 10, QLatin1Char('0'))
        .arg(i / 999 % 100, 2, 10, QLatin1Char('0'))
        .arg(1 + i % 999, 3, 10, QLatin1Char('0'));
}
QString teur(int i) { return QStringLiteral("בטון יצוק באתר לקירות ויסודות, סעיף %1").arg(i); }

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
    QTemporaryDir dir;
    QString skn;
    // The same kind of file read into spaces: every item under each of
    // kBuildings buildings, each building a space of the contract.
    QString sknBySpaces;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1);"
                               "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P1','T',0,2,1,0,2,2,2,3,1,1,1,1,'Import'),"
                               "('P1','E',0,2,1,0,2,2,2,3,1,1,1,1,'Export');"
                               "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) SELECT 'P1','E',0,"
                               "lpad(CAST(i AS text),9,'0'),1,1+i%7,10+i%90,'3','בטון יצוק באתר לקירות ויסודות, סעיף '||i "
                               "FROM generate_series(0,19999) i;ANALYZE"));
        mod->skn = mod->dir.filePath(QStringLiteral("boq.skn"));
        QFile f(mod->skn);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < kImported; ++i)
            f.write(TSknFile::WriteRecord({code(i), QStringLiteral("4"), 1.0 + i % 7, 10.0 + i % 90, teur(i)}, 9, false));
        f.close();
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P1','S',0,2,1,1,2,2,2,3,1,1,1,1,'By spaces')"));
        mod->sknBySpaces = mod->dir.filePath(QStringLiteral("spaces.skn"));
        QFile g(mod->sknBySpaces);
        g.open(QIODevice::WriteOnly);
        for (int b = 1; b <= kBuildings; ++b) {
            const QString building = QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'));
            g.write(TSknFile::WriteRecord({building, QString(), {}, {}, QStringLiteral("בניין %1").arg(b)}, 9, false));
            for (int i = 0; i < kBySpacesItems; ++i)
                g.write(TSknFile::WriteRecord({building + code(i).mid(2), QStringLiteral("4"), 1.0 + (i + b) % 7,
                                               10.0 + i % 90, teur(i)},
                                              9, false));
        }
        g.close();
        // Written as a signed-in user writes: every item stamped.
        RequireConnection(mod->dm.DB).setSessionValue(QStringLiteral("nuk.user_name"), QStringLiteral("bench"));
        RequireConnection(mod->dm.DB).setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("1"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        return mod;
    }();
    return *m;
}

// The rows of the import's contract, table by table, sorted, without the
// columns that hold the moment of the writing.
void dumpImportedRows(DbConnection &c, const QString &path, const QString &tpr)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    c.exec(QStringLiteral("SET extra_float_digits=3"));
    for (const char *table : {"ctKK", "ctMivnim", "ctPrk", "ctTatPrk", "ctKam", "ctKKTot", "ctDivTot", "ctDivTotSp"}) {
        QString columns;
        {
            QSqlQuery q = c.execPrepared(QStringLiteral("SELECT string_agg(quote_ident(column_name),',' ORDER BY"
                                                        " ordinal_position) FROM information_schema.columns WHERE"
                                                        " table_schema='nuk' AND table_name=lower(?) AND column_name"
                                                        " NOT ILIKE '%time%'"),
                                         {QString::fromLatin1(table)});
            q.next();
            columns = q.value(0).toString();
        }
        out.write(QByteArray("== ") + table + " (" + columns.toUtf8() + ")\n");
        PgCopy::Out(c,
                    QStringLiteral("COPY (SELECT %1 FROM nuk.%2 WHERE Pr='P1' AND Tpr='%3' ORDER BY %1) TO STDOUT")
                        .arg(columns, QLatin1String(table), tpr),
                    [&](const char *data, int size) { out.write(data, size); });
    }
    c.exec(QStringLiteral("RESET extra_float_digits"));
}

void contract(Module &m, const char *tpr) { m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QLatin1String(tpr)); }

void BM_SknImport(benchmark::State &state)
{
    Module &m = module();
    contract(m, "T");
    for (auto _ : state) {
        state.PauseTiming();
        g_db->db().exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='T'"));
        state.ResumeTiming();
        const StatementProfile profile(RequireConnection(m.dm.DB));
        TBoqImport i(m.dm);
        i.FileName = m.skn;
        i.Encoding = TSknEncoding::Vvvv;
        i.ItemOptionIndex = TBoqImport::DeleteAll;
        i.ReadSourceFile(false);
        i.ApplyImport();
    }
    if (const QByteArray path = qgetenv("NUK_BENCH_DUMP"); !path.isEmpty())
        dumpImportedRows(RequireConnection(m.dm.DB), QString::fromLocal8Bit(path), QStringLiteral("T"));
    const int written = g_db->db().value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='T'")).toInt();
    if (written != kImported)
        state.SkipWithError(qPrintable(QStringLiteral("%1 items written").arg(written)));
    state.counters["rows"] = kImported;
}
BENCHMARK(BM_SknImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// A contract by spaces replaced from a file read into spaces: 10,000 items
// in 5 spaces (50,000 space rows), the figures kept of its space rows
// written with it.
void BM_SknImportBySpaces(benchmark::State &state)
{
    Module &m = module();
    contract(m, "S");
    for (auto _ : state) {
        state.PauseTiming();
        g_db->db().exec(QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='S'; DELETE FROM nuk.ctKK WHERE Tpr='S'"));
        state.ResumeTiming();
        const StatementProfile profile(RequireConnection(m.dm.DB));
        TBoqImport i(m.dm);
        i.FileName = m.sknBySpaces;
        i.Encoding = TSknEncoding::Vvvv;
        i.ItemOptionIndex = TBoqImport::DeleteAll;
        i.MergeBuildings = true;
        i.QtyToSpaces = true;
        i.ReadSourceFile(false);
        i.ApplyImport();
    }
    if (const QByteArray path = qgetenv("NUK_BENCH_DUMP"); !path.isEmpty())
        dumpImportedRows(RequireConnection(m.dm.DB), QString::fromLocal8Bit(path) + QStringLiteral(".spaces"),
                         QStringLiteral("S"));
    const int written = g_db->db().value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Tpr='S'")).toInt();
    if (written != kBySpacesItems * kBuildings)
        state.SkipWithError(qPrintable(QStringLiteral("%1 space rows written").arg(written)));
    state.counters["rows"] = kBySpacesItems * kBuildings;
}
BENCHMARK(BM_SknImportBySpaces)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same rows, already in memory, copied into the items table
// with its triggers off (what the rows alone cost).
void BM_SknCopy(benchmark::State &state)
{
    Module &m = module();
    QByteArray rows;
    for (int i = 0; i < kImported; ++i) {
        rows += "0\tP1\tT\t" + code(i).toLatin1() + '\t';
        PgCopy::AppendText(rows, teur(i));
        rows += "\t3\t" + QByteArray::number(1 + i % 7) + '\t' + QByteArray::number(10 + i % 90) + "\t1\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        g_db->db().exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='T'"));
        state.ResumeTiming();
        DbConnection &c = RequireConnection(m.dm.DB);
        DbTransaction t(c);
        c.exec(QStringLiteral("SET LOCAL session_replication_role = replica"));
        PgCopy::In(c, QStringLiteral("COPY ctKK (Num,Pr,Tpr,Sa,Teur,Ym,Kam,Prc,Sug) FROM STDIN"), [&](QByteArray &piece) {
            piece = rows;
            return false;
        });
        t.commit();
    }
    state.counters["rows"] = kImported;
}
BENCHMARK(BM_SknCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SknExport(benchmark::State &state)
{
    Module &m = module();
    contract(m, "E");
    const QString path = m.dir.filePath(QStringLiteral("out.skn"));
    for (auto _ : state) {
        TBoqExport e(m.dm);
        e.WithPrices = true;
        benchmark::DoNotOptimize(e.Write(path));
    }
    state.counters["rows"] = kExported;
}
BENCHMARK(BM_SknExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the export's own statements, as it sends them for a contract
// not by spaces, with prices: the contract's quantities and prices after
// discount built into the session table, then its item rows with each
// item's unit and description, in code order, read out by COPY. What the
// floor leaves out is the export's own work: the two small look-ups (the
// unit codes, the contract's title), the headers and the records written to
// the file.
void BM_ExportSelect(benchmark::State &state)
{
    Module &m = module();
    contract(m, "E");
    qint64 bytes = 0;
    for (auto _ : state) {
        m.dm.FillItemQuantitiesTemp(QStringLiteral("TmpSel"), true, QString(), false, false, false, true, false,
                                    BillNumberAsWorkMonth(1), false);
        // Regular items only, as the export sends by default.
        ExecSql(m.dm.DB, QStringLiteral("DELETE FROM TmpSel WHERE Sug<>1"));
        bytes = 0;
        PgCopy::Out(RequireConnection(m.dm.DB),
                    QStringLiteral("COPY (SELECT b.Sa,b.Ym,b.Teur,a.PrcAfterHan AS PrcAfterHan,a.KamHoz,"
                                   "a.KamBtz*a.BtzHelki/100 AS KamBtz FROM TmpSel a INNER JOIN ctKK b ON (a.Pr=b.Pr AND "
                                   "a.Tpr=b.Tpr AND a.Sa=b.Sa AND b.Num=0) ORDER BY b.Sa COLLATE \"C\") TO STDOUT"),
                    [&](const char *, int size) { bytes += size; });
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = kExported;
}
BENCHMARK(BM_ExportSelect)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)
