// The imports from the older system through the memory source: the
// contract's rows and figures, the replace of a restored contract in one
// transaction, the refusals (row form, key, rights, a running import) and
// the price indices with their renumbered old numbers.
#include "dizidu/tools/OldNukImport.h"
#include "dizidu/tools/OldNukSource.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "platform/db/Field.h"
#include "core/lib/RunLock.h"
#include "core/schema/SchemaTriggers.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptItemTotals.h"
#include "dizidu/contracts/KeptLatestReports.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "platform/base/NukError.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

namespace {

// Runs the imports against a real test database, with rows an in-memory source holds under
// function names such as GETHOZ and GETSA. init() builds a new database, data module and full
// sample contract for each test; a test then replaces the rows it is about and calls import() or
// imported(). Results are read back with SQL as joined text, so a whole table can be compared in
// one line. The failure tests take such a text of the contract's tables before and after, to show
// that nothing was changed.
class ImportUi : public ScriptedContractsUi
{
public:
    bool superUser = true;
    // The constructor grants these rights, so assigning a new ImportUi in init() also undoes what
    // an earlier test altered.
    ImportUi() { rights = {QStringLiteral("Tpr_Hozaot"), QStringLiteral("Tpr_HahnasotYazam"), QStringLiteral("Tpr_Klali")}; }
    bool IsSuperUser() override { return superUser; }
};

// The contract row with fields replaced (1-based).
QString hozRow(const QMap<int, QString> &changes = {})
{
    // Eighteen fields, which rows below change by number. Used there are 5 for a contract by
    // spaces, 7 for the index link, 9 for the index number, 10 for the base month, 16 for the
    // payment terms, 17 for the insurance deduction and 18 for the base value.
    QStringList f{QStringLiteral("OLD TOWER"), "2", "2", "3", "0", QStringLiteral("BUILDER"), "1", "0", "1",
                  "1/24", "5", "10", "2", "M1", "0", "30", "", "100"};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        f[it.key() - 1] = it.value();
    return f.join(QLatin1Char('_'));
}

} // namespace

class tst_OldNukImport : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // The data module works with this object itself, so a field changed later, such as superUser
    // in refusals(), takes effect on the next import.
    ImportUi m_ui;
    std::unique_ptr<TDM> m_dm;
    TMemoryOldNukSource m_src;

    QString value(const QString &sql) { return m_db->value(sql).toString(); }
    // The rows of a query, each row's columns '|' joined, rows ';' joined.
    QString rows(const QString &sql)
    {
        QSqlQuery q = m_db->exec(sql);
        QStringList out;
        while (q.next()) {
            QStringList cols;
            // Null is written as '-', which keeps it apart from an empty text in the expected
            // strings.
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << cols.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(';'));
    }
    // Every row of the contract's tables, for before/after comparisons.
    QString contractState()
    {
        QStringList out;
        // Each table's rows are read for the contract in a set order, so two texts can be compared
        // directly. Every column is included, so a change in a column that no other test names
        // also shows up.
        for (const char *t : {"Tpr", "ctKK", "ctKam", "ctDiv", "ctDivSp", "ctMikdamot", "ctHafhatot", "ctBpraz",
                              "ctHH", "ctHH_Hit", "ctHH_Mash"})
            out << QLatin1String(t) + QLatin1Char(':')
                       + rows(QStringLiteral("SELECT * FROM %1 WHERE Pr='P1' AND Tpr='5' ORDER BY 1,2,3,4").arg(QLatin1String(t)));
        return out.join(QLatin1Char('\n'));
    }
    void fullContract()
    {
        // A new source, so neither rows nor recorded calls of an earlier test remain.
        m_src = TMemoryOldNukSource();
        m_src.SetRows(QStringLiteral("GETSP"), {QStringLiteral("A_dixd"), QStringLiteral("B_dixd")});
        m_src.SetRows(QStringLiteral("GETHOZ"), {hozRow()});
        m_src.SetRows(QStringLiteral("GETMIK"), {QStringLiteral("1_1000_2/24")});
        m_src.SetRows(QStringLiteral("GETHAF"), {QStringLiteral("FEE_2")});
        // The item rows differ on purpose: the first has no measured quantity and carries an
        // analysis code, the second has a measured quantity of 12 and no code.
        m_src.SetRows(QStringLiteral("GETSA"), {QStringLiteral("01001_CONCRETE_m3_100__50_0_0_M1_1"),
                                                QStringLiteral("01002_STEEL_t_10_12_400_1_1__")});
        m_src.SetRows(QStringLiteral("GETKAM"), {QStringLiteral("A_01001_60_"), QStringLiteral("B_01001_40_41")});
        // The last field is the bill number and the one before it the part, which may carry a
        // percent sign. Item 01001 is reported in bills 1 and 2, item 01002 in bill 3.
        m_src.SetRows(QStringLiteral("GETBHH"), {QStringLiteral("0__01001_10__1"), QStringLiteral("0__01001_20_50%_2"),
                                                 QStringLiteral("0__01002_5__3")});
        m_src.SetRows(QStringLiteral("GETBPRAZ"), {QStringLiteral("01001_M1_1_50_OK")});
        m_src.SetRows(QStringLiteral("GETHH"), {QStringLiteral("_1/24__0"), QStringLiteral("_2/24__0"),
                                                QStringLiteral("_3/24__0")});
    }
    // The part of the key after the slash becomes the contract's code, here 5; the project is
    // passed separately.
    void import(const QString &key = QStringLiteral("12/5")) { ImportContractFromOldNuk(*m_dm, m_src, key, QStringLiteral("P1")); }
    // An import that must succeed: its error's text shown when it fails.
    bool imported()
    {
        // Turning the exception into false lets the caller use QVERIFY, and the warning keeps the
        // reason together with the messages the user would have seen.
        try {
            import();
            return true;
        } catch (const std::exception &e) {
            qWarning("%s | %s", e.what(), qPrintable(m_ui.messages.join(QLatin1Char('|'))));
            return false;
        }
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        m_ui = ImportUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The global must point at this test's data module before the import code runs; cleanup()
        // clears it again.
        DM = m_dm.get();
        // Each test has a database of its own, so nothing remembered from the previous one may be
        // carried over.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        m_db->exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Building',1,0)"));
        // The number '007' is stored under 100001 with its old spelling in PrevNum, ready for the
        // row that looks the index up by that spelling.
        m_db->exec(QStringLiteral("INSERT INTO Old_Nuk_Mdd (Mdd,Teur,PrevNum) VALUES (1,'Old building','1'),(100001,'Old seven','007')"));
        // Index 1 has values for January to March 2024 only. Rows that name August or September
        // rely on that gap.
        m_db->exec(QStringLiteral("INSERT INTO Old_Nuk_MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100),(1,'2024-02-15',125),"
                                  "(1,'2024-03-15',130),(100001,'2024-01-15',90)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
        fullContract();
    }
    void cleanup()
    {
        // The data module goes before the database it works on.
        m_dm.reset();
        DM = nullptr;
        m_db.reset();
    }

    // One contract row, its advance and deductions, against the stored figures.
    void contractRows_data()
    {
        QTest::addColumn<QString>("hoz");
        QTest::addColumn<QString>("advance");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        const QString tpr = QStringLiteral(" FROM Tpr WHERE Pr='P1' AND Tpr='5'");
        // Zero and empty are not the same here: a 0 in field 12 is stored as 5, while an empty
        // field stays null.
        QTest::newRow("field 12 '0' → 5") << hozRow({{12, "0"}}) << "" << "SELECT Hoz_Mik" + tpr << "5";
        QTest::newRow("field 12 empty → null") << hozRow({{12, ""}}) << "" << "SELECT Hoz_Mik" + tpr << "-";
        QTest::newRow("field 11 empty → null") << hozRow({{11, ""}}) << "" << "SELECT Hoz_Eikavon" + tpr << "-";
        // A base value of 0 asks for the index's own value in the base month: February 2024 of
        // index 1 is 125, and it is stored in both columns.
        QTest::newRow("base 0 → old value at base month")
            << hozRow({{18, "0"}, {10, "2/24"}}) << "" << "SELECT Hoz_MddValBasis||'/'||OldNuk_MddVal" + tpr << "125/125";
        // September has no value, so the base falls back to 100 while the old index value is
        // recorded as 0.
        QTest::newRow("base 0, no old value → 100")
            << hozRow({{18, "0"}, {10, "9/24"}}) << "" << "SELECT Hoz_MddValBasis||'/'||OldNuk_MddVal" + tpr << "100/0";
        // Both index columns must be null. COALESCE is needed because joining a null with || would
        // make the whole result null.
        QTest::newRow("not linked") << hozRow({{7, "0"}}) << ""
                                    << "SELECT Hoz_Hit||'/'||COALESCE(Hoz_Mdd,-1)||'/'||COALESCE(OldNuk_Mdd,-1)" + tpr << "0/-1/-1";
        // '007' is found through PrevNum, so 100001 is stored, and the January value of that
        // index, 90, becomes the base.
        QTest::newRow("index 007 → 100001") << hozRow({{9, "007"}, {18, "0"}}) << ""
                                            << "SELECT OldNuk_Mdd||'/'||Hoz_Mdd||'/'||Hoz_MddValBasis" + tpr << "100001/100001/90";
        QTest::newRow("empty terms → default 60") << hozRow({{16, ""}}) << "" << "SELECT Hoz_TTS" + tpr << "60";
        const QString adv = QStringLiteral("SELECT MddVal||'/'||TotBasis FROM ctMikdamot WHERE Pr='P1' AND Tpr='5'");
        // The advance is brought back to the contract's base: 1000 * 100 / 125 = 800.
        QTest::newRow("advance at 125 → 800") << hozRow() << "1_1000_2/24" << adv << "125/800";
        // Without a value for August there is nothing to convert by, so the advance keeps its 1000
        // and the index value is 0.
        QTest::newRow("advance, month without value") << hozRow() << "1_1000_8/24" << adv << "0/1000";
        // An unlinked contract leaves the advance's index value null, shown as -1, in contrast to
        // the 0 of a month without a value.
        QTest::newRow("advance of an unlinked contract")
            << hozRow({{7, "0"}}) << "1_1000_2/24"
            << "SELECT COALESCE(MddVal,-1)||'/'||TotBasis FROM ctMikdamot WHERE Pr='P1' AND Tpr='5'" << "-1/1000";
        const QString haf = QStringLiteral("SELECT string_agg(Haf||':'||Teur||':'||Ahuz, ',' ORDER BY Haf) FROM ctHafhatot "
                                           "WHERE Pr='P1' AND Tpr='5'");
        // The insurance percentage from field 17 becomes deduction 1 and pushes the listed fee to
        // 2; without it the fee is number 1.
        QTest::newRow("deductions after insurance") << hozRow({{17, "0.5"}}) << "" << haf << "1:ביטוח:0.5,2:FEE:2";
        QTest::newRow("deductions from 1") << hozRow() << "" << haf << "1:FEE:2";
    }
    void contractRows()
    {
        QFETCH(QString, hoz);
        QFETCH(QString, advance);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        m_src.SetRows(QStringLiteral("GETHOZ"), {hoz});
        // An empty column stands for no advance at all, so the list is left empty; a list with one
        // empty row would be a row of the wrong form.
        m_src.SetRows(QStringLiteral("GETMIK"), advance.isEmpty() ? QStringList() : QStringList{advance});
        // The listed bills are taken away, since these rows look only at the contract, its advance
        // and its deductions.
        m_src.SetRows(QStringLiteral("GETHH"), {});
        QVERIFY(imported());
        QString got = rows(sql);
        QCOMPARE(got, expected);
    }

    // Items, quantities, reports and analysis rows land under the new
    // code's building part; the bills are calculated, produced and left
    // unmarked.
    void wholeContract()
    {
        QVERIFY(imported());
        // Item 01001 is stored as 0001001, with the building part in front. The flags 0_0 of the
        // first item turn into 1|1 and the 1_1 of the second into 2|0, and an empty analysis code
        // is stored as null.
        QCOMPARE(rows("SELECT Sa,Teur,Kam,COALESCE(KamM,-1),Prc,Sug,DoHit,COALESCE(Mash,'-') FROM ctKK WHERE Tpr='5' AND Num=0 ORDER BY Sa"),
                 QStringLiteral("0001001|CONCRETE|100|-1|50|1|1|M1;0001002|STEEL|10|12|400|2|0|-"));
        QCOMPARE(rows("SELECT Sp,Sa,Kam FROM ctKam WHERE Tpr='5' AND Num=0 ORDER BY Sp"), QStringLiteral("A|0001001|60;B|0001001|40"));
        // "50%" loses its sign and is stored as 50; an empty part stays null and is shown as -1.
        QCOMPARE(rows("SELECT Num,Sa,Kam,COALESCE(BtzHelki,-1) FROM ctDiv WHERE Tpr='5' ORDER BY Num"),
                 QStringLiteral("1|0001001|10|-1;2|0001001|20|50;3|0001002|5|-1"));
        QCOMPARE(rows("SELECT Sa,Mash,Kam,Prc,Rem FROM ctBpraz WHERE Tpr='5'"), QStringLiteral("0001001|M1|1|50|OK"));
        QCOMPARE(rows("SELECT Num,WasHufak,OldNuk_Restored,MovedToHH FROM ctHH WHERE Tpr='5' ORDER BY Num"),
                 QStringLiteral("1|1|0|1;2|1|0|1;3|1|0|1"));
        // One row for each of the two spaces, A and B, that the source lists.
        QCOMPARE(value("SELECT COUNT(*) FROM tkzSp WHERE Pr='P1'"), QStringLiteral("2"));
        // The import changes a global mode while it works, so it must be off again afterwards or
        // later calculations would run in it.
        QVERIFY(!OldSystemIndexMode);
        // The import leaves the contracts table standing on the contract it just created.
        QCOMPARE(m_dm->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("5"));
    }

    // A restored contract imported again is replaced row for row; a
    // failure at the third bill leaves every table as it was.
    void reimportAndFailure()
    {
        QVERIFY(imported());
        const QString first = contractState();
        QVERIFY(first.contains(QStringLiteral("0001002")));
        QVERIFY(imported());
        // Rows are separated by ';', so equal counts mean the second import replaced the rows and
        // did not add to them.
        QCOMPARE(contractState().count(QLatin1Char(';')), first.count(QLatin1Char(';')));
        const QString before = contractState();
        // The trigger lets bills 1 and 2 in and stops bill 3. The failure thus comes late, after
        // much of the contract has been replaced inside the transaction.
        m_db->exec(QStringLiteral("CREATE FUNCTION fail_third() RETURNS trigger AS $$ BEGIN "
                                  "IF NEW.Num=3 THEN RAISE EXCEPTION 'third bill'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;"
                                  "CREATE TRIGGER fail_third BEFORE INSERT ON ctHH FOR EACH ROW EXECUTE FUNCTION fail_third()"));
        // A different item list, so that anything left over from the failed import would show up
        // in the comparison.
        m_src.SetRows(QStringLiteral("GETSA"), {QStringLiteral("01009_OTHER_m_1__5_0_0__")});
        QVERIFY_THROWS_EXCEPTION(std::exception, import());
        // The mode must be reset on the way out through an exception as well.
        QVERIFY(!OldSystemIndexMode);
        QCOMPARE(contractState(), before);
    }

    // The figures the database keeps of the imported contract (per item,
    // per report cell, per cell's newest reports) are those a rebuild
    // computes, at the bill after the last one imported; and the items and
    // their versions carry their level codes.
    void keptFiguresAsRebuilt_data()
    {
        QTest::addColumn<QString>("hoz");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("imports");
        QTest::addColumn<QString>("kept");
        // Bills 1 and 3 both report on item 01001 in space A, which is one cell with two reports.
        // With B for 01001 and A for 01002 that makes three cells; the row starting with 0 names
        // no space and adds none.
        const QStringList bySpace{QStringLiteral("1_A_01001_10__1"), QStringLiteral("1_B_01001_5_50%_2"),
                                  QStringLiteral("1_A_01001_12__3"), QStringLiteral("1_A_01002_4__2"),
                                  QStringLiteral("0__01002_5__3")};
        // Read as 4|2|3: the next bill after the three imported, two items with space quantities,
        // three cells with reports.
        QTest::newRow("by spaces, reports by space") << hozRow({{5, "1"}}) << bySpace << 1 << "4|2|3";
        // The second import must give the same counts; rows left from the first would raise them
        // or show up as differences from a rebuild.
        QTest::newRow("by spaces, imported again") << hozRow({{5, "1"}}) << bySpace << 2 << "4|2|3";
        // The items still have their quantities by space, so 2 remains, but no report names a
        // space and the cell count is 0.
        QTest::newRow("not by spaces") << hozRow() << QStringList{QStringLiteral("0__01001_10__1")} << 1 << "4|2|0";
    }
    void keptFiguresAsRebuilt()
    {
        QFETCH(QString, hoz);
        QFETCH(QStringList, reports);
        QFETCH(int, imports);
        QFETCH(QString, kept);
        m_src.SetRows(QStringLiteral("GETHOZ"), {hoz});
        m_src.SetRows(QStringLiteral("GETKAM"), {QStringLiteral("A_01001_60_"), QStringLiteral("B_01001_40_41"),
                                                 QStringLiteral("A_01002_7_")});
        m_src.SetRows(QStringLiteral("GETBHH"), reports);
        for (int i = 0; i < imports; ++i)
            QVERIFY(imported());
        // Next bill | items with space rows | cells with reports.
        QCOMPARE(rows("SELECT (SELECT MIN(Num) FROM ctDivTot WHERE Tpr='5')||'|'||(SELECT COUNT(*) FROM ctKKTot WHERE Tpr='5')"
                      "||'|'||(SELECT COUNT(*) FROM ctDivSpLast WHERE Tpr='5')"),
                 kept);
        // These three compare what the database keeps with a fresh computation and return the
        // differences, so an empty result means the figures match.
        QVERIFY(KeptItemTotalDifferences(m_dm->DB).empty());
        QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
        QVERIFY(KeptLatestReportDifferences(m_dm->DB).empty());
        // The contract's totals, which the import computes from each cell's
        // newest reports, are those computed again now.
        const QString totals = QStringLiteral("SELECT Tkz,TkzNotar,TkzRegilimOnly,ForMik FROM Tpr WHERE Tpr='5' AND Num=0");
        // Read before the recalculation, which writes to the same row. From here to the end of the
        // test this variable hides the helper function of the same name.
        const QString imported = rows(totals);
        // Computes the totals again through the ordinary route; the figures must not move.
        m_dm->UpdateTotHozMeudkan();
        QCOMPARE(rows(totals), imported);
        // The codes as the level codes' trigger cuts them.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM ctKK k JOIN Tpr t ON (t.Pr=k.Pr AND t.Tpr=k.Tpr AND t.Num=k.Num)"
                                     " WHERE k.Tpr='5' AND (k.SaMivne,k.SaPrk,k.SaTatPrk) IS DISTINCT FROM (%1)")
                          .arg(ItemLevelCodes(QStringLiteral("k.Sa"), ItemLevelWidths()))),
                 QStringLiteral("0"));
    }

    // Refusals before anything is written, each naming what is wrong.
    void refusals_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("superUser");
        QTest::addColumn<QString>("named");
        // The '_' in the description splits it in two, giving 11 fields where an item row has 10.
        // The row is refused, since no one can tell which separator is the extra one.
        QTest::newRow("'_' in a description") << "GETSA" << "01001_CON_CRETE_m3_1__5_0_0__" << "12/5" << true << "CON_CRETE";
        QTest::newRow("number field not a number") << "GETKAM" << "A_01001_x1_" << "12/5" << true << "A_01001_x1_";
        // The form is right but the month is not: 13 lies outside 1 to 12.
        QTest::newRow("bad month") << "GETHH" << "_13/24__0" << "12/5" << true << "13/24";
        QTest::newRow("key with quote") << "" << "" << "12/5\")_$$X" << true << "12/5";
        QTest::newRow("key without code") << "" << "" << "12/" << true << "12/";
        // The expected text is empty, which every message contains, so this row checks only that
        // the import is refused.
        QTest::newRow("not the superuser") << "" << "" << "12/5" << false << "";
    }
    void refusals()
    {
        QFETCH(QString, function);
        QFETCH(QString, row);
        QFETCH(QString, key);
        QFETCH(bool, superUser);
        QFETCH(QString, named);
        // A good import first, so the tables hold rows that a refused import could damage.
        QVERIFY(imported());
        const QString before = contractState();
        if (!function.isEmpty())
            m_src.SetRows(function, {row});
        // The good import has already recorded its calls; clearing them leaves those of the
        // refused one.
        m_src.Calls.clear();
        m_ui.superUser = superUser;
        try {
            import(key);
            QFAIL("not refused");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
        if (function.isEmpty())
            QVERIFY(m_src.Calls.isEmpty());
        QCOMPARE(contractState(), before);
    }

    // Another session importing into the project: refused at once.
    void secondImportRefused()
    {
        ImportUi otherUi;
        TDM other(otherUi);
        other.DataModuleCreate();
        // A second data module has just been set up, so the global is pointed back at the one
        // under test.
        DM = m_dm.get();
        // The other session takes the import's lock for the project and keeps it until the end of
        // the test, as a running import would.
        TSessionRunLock held(other.DB, QStringLiteral("P1"), QString(), QStringLiteral("ImportFromOldNuk"));
        QVERIFY(held.Held());
        QVERIFY_THROWS_EXCEPTION(NukError, import());
        // The refusal comes before any contract row is written.
        QCOMPARE(value("SELECT COUNT(*) FROM Tpr WHERE Tpr='5'"), QStringLiteral("0"));
    }

    // Seeded random rows: a row is either split into exactly its field
    // count or refused naming the function; numbers are finite or refused.
    void rowParserFuzz()
    {
        QRandomGenerator random(107);
        // Made of characters that matter to the parser: separators, digits, signs, an exponent
        // letter, the percent sign, a space, a Hebrew letter and quotes.
        const QString alphabet = QStringLiteral("0123456789_./%-eE xאZ\"'");
        for (int round = 0; round < 2000; ++round) {
            QString row;
            for (int i = random.bounded(30); i > 0; --i)
                row += alphabet[random.bounded(int(alphabet.size()))];
            // One to seven fields are asked for whatever the row contains, so both matching and
            // wrong counts come up.
            const int fields = random.bounded(1, 8);
            try {
                const QStringList f = SplitOldNukRow(QStringLiteral("GETFUZZ"), row, fields);
                QCOMPARE(f.size(), fields);
                for (int i = 1; i <= fields; ++i) {
                    try {
                        // Digits with an 'e' can spell a number too large for a double, such as
                        // 9e999. It must be refused, because an infinity returned here would fail
                        // the test.
                        QVERIFY(std::isfinite(OldNukNumber(QStringLiteral("GETFUZZ"), row, f, i, true)));
                    } catch (const NukError &e) {
                        QVERIFY(e.message().contains(QStringLiteral("GETFUZZ")));
                    }
                }
            } catch (const NukError &e) {
                QVERIFY(e.message().contains(QStringLiteral("GETFUZZ")));
                // The row may be refused only for its field count. "1_2" has two fields: asking
                // for three must fail, asking for two must not. Errors from the number check are
                // caught further in and never get here.
                QCOMPARE(row.count(QLatin1Char('_')) + 1 == fields, false);
            }
            try {
                CheckOldNukKey(row);
                // One direction only: a key that passes holds nothing but digits and slashes. A
                // refusal is accepted without looking at why.
                QVERIFY(QRegularExpression(QStringLiteral("^[0-9/]+$")).match(row).hasMatch());
            } catch (const NukError &) {
            }
        }
    }

    // The indices replaced; an old number that is no plain integer gets
    // 100001 on and its values follow it through PrevNum.
    void indices()
    {
        // 1, 12 and -3 are plain integers and keep their numbers. The leading zeros of 007 would
        // be lost in a number, so it gets a new one.
        m_src.SetRows(QStringLiteral("GETMDD"), {QStringLiteral("1_dixd"), QStringLiteral("007_SEVEN"),
                                                 QStringLiteral("-3_MINUS"), QStringLiteral("12_TWELVE")});
        // Values name their index by the old spelling and their month as year and month: 007_2401
        // is stored under 100001 on 2024-01-15.
        m_src.SetRows(QStringLiteral("MDDVAL"), {QStringLiteral("007_2401_90.5"), QStringLiteral("1_2402_101"),
                                                 QStringLiteral("-3_2403_7")});
        ImportIndicesFromOldNuk(*m_dm, m_src);
        // The rows that init() stored are gone: the import replaces the whole list and does not
        // merge into it.
        QCOMPARE(rows("SELECT Mdd,PrevNum FROM Old_Nuk_Mdd ORDER BY Mdd"),
                 QStringLiteral("-3|-3;1|1;12|12;100001|007"));
        QCOMPARE(rows("SELECT Mdd,Tar::date,Val FROM Old_Nuk_MddVal ORDER BY Mdd"),
                 QStringLiteral("-3|2024-03-15|7;1|2024-02-15|101;100001|2024-01-15|90.5"));
        m_src.SetRows(QStringLiteral("GETMDD"), {QStringLiteral("007_SEVEN"), QStringLiteral("08_EIGHT")});
        // The first value row is good and the second has a letter in its month, so the fault shows
        // only after a valid row.
        m_src.SetRows(QStringLiteral("MDDVAL"), {QStringLiteral("08_2401_1"), QStringLiteral("08_24x1_1")});
        QVERIFY_THROWS_EXCEPTION(NukError, ImportIndicesFromOldNuk(*m_dm, m_src));
        // The four indices of the first import are still there, so a refused file does not empty
        // the table.
        QCOMPARE(value("SELECT COUNT(*) FROM Old_Nuk_Mdd"), QStringLiteral("4"));
        m_src.SetRows(QStringLiteral("MDDVAL"), {QStringLiteral("08_2401_1")});
        ImportIndicesFromOldNuk(*m_dm, m_src);
        // Numbering starts again at 100001 with each import and follows the order of the rows: 007
        // first, then 08.
        QCOMPARE(rows("SELECT Mdd,PrevNum FROM Old_Nuk_Mdd ORDER BY Mdd"), QStringLiteral("100001|007;100002|08"));
        QCOMPARE(rows("SELECT Mdd,Val FROM Old_Nuk_MddVal"), QStringLiteral("100002|1"));
    }
};

QTEST_MAIN(tst_OldNukImport)
#include "tst_OldNukImport.moc"
