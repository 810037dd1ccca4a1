// A progress workbook read into the next bill's report: codes with and
// without dots, codes that are not items, percentages of a space's
// quantity, blank and non-numeric cells, and a second import of the same
// workbook. The workbooks are written by the test with the project's writer,
// but for one Excel 97-2003 workbook kept beside the test.
#include "dizidu/subproject/ProgressImport.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "platform/base/NukError.h"
#include "platform/office/XlsxBook.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/RawWorkbook.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <random>
#include <variant>

namespace {

struct TCell
{
    int row, column;
    std::variant<QString, double> value;
};

} // namespace

Q_DECLARE_METATYPE(TCell)

class tst_ProgressImport : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;

    QString workbook(const QList<TCell> &cells)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("progress%1.xlsx").arg(++n));
        TXlsxBook book(path);
        for (const TCell &c : cells) {
            if (const auto *text = std::get_if<QString>(&c.value))
                book.WriteString(c.row, c.column, *text);
            else
                book.WriteNumber(c.row, c.column, std::get<double>(c.value));
        }
        book.Close();
        return path;
    }
    // A workbook of the sheet "Report" holding the rows given as the
    // spreadsheet program stores them.
    QString rawWorkbook(const QByteArray &sheetData)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("raw%1.xlsx").arg(++n));
        RawWorkbook::write(path, "Report", sheetData);
        return path;
    }
    void select(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // The contract's reports of a bill: "Sa[/Sp]=Kam[@BtzHelki]", ordered.
    QStringList reports(const QString &tpr, int bill)
    {
        const QString sql =
            QStringLiteral("SELECT string_agg(x, ';' ORDER BY x) FROM (SELECT Sa||'='||Kam||COALESCE('@'||BtzHelki,'') x "
                           "FROM nuk.ctDiv WHERE Tpr='%1' AND Num=%2 UNION ALL SELECT Sa||'/'||Sp||'='||Kam FROM "
                           "nuk.ctDivSp WHERE Tpr='%1' AND Num=%2) r")
                .arg(tpr)
                .arg(bill);
        const QString all = m_db->value(sql).toString();
        return all.isEmpty() ? QStringList() : all.split(QLatin1Char(';'));
    }
    // The refusal of a workbook imported over reports of the next bill
    // already there: its text ('' when it went through), "<changed>" when
    // those reports did not stay as they were.
    QString refusal(const QString &tpr, const QString &path)
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('P1','I','010101001',2,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Sa,Sp,Num,Kam) VALUES ('P1','S','010101002','A',2,1)"));
        const QStringList before = reports(tpr, 2);
        QString text;
        try {
            import(tpr, path);
        } catch (const NukError &e) {
            text = e.message();
        }
        return reports(tpr, 2) == before ? text : QStringLiteral("<changed>");
    }
    int import(const QString &tpr, const QString &path)
    {
        select(tpr);
        TProgressImport importer(*m_dm);
        importer.ReadWorkbook(path);
        return m_dm->IsSpaceContract() ? importer.ImportBySpaces(m_dm->LastBillNum() + 1)
                                       : importer.ImportByItems(m_dm->LastBillNum() + 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // I: by items, codes 01.01.01.001 (bill 1 produced). N: no building
        // level (codes of 7 shown digits). S: by spaces, A 40 and B 10 per
        // item, bill 1 reporting item 1 at 20 in A.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa) VALUES ('P1','I',0,'Items',1,0,2,2,2,3,1,1,1,1),"
            "('P1','N',0,'No building',1,0,2,2,2,3,0,1,1,1),('P1','S',0,'Spaces',1,1,2,2,2,3,1,1,1,1),"
            "('P1','O',0,'Out of order',1,0,2,2,2,3,1,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) VALUES "
                                  "('P1','I',1,1,0,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','N',1,1,0,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','S',1,1,0,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','O',1,1,0,TIMESTAMP '2026-01-15 00:00:00')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
                                  "('P1','I',0,'010101001','a','M',1,10,5,1),('P1','I',0,'010101002','b','M',1,10,5,1),"
                                  "('P1','I',0,'010101003','c','M',1,10,5,1),('P1','N',0,'001020003','d','M',1,10,5,1),"
                                  "('P1','S',0,'010101001','e','M',1,50,5,1),('P1','S',0,'010101002','f','M',1,50,5,1)"));
        // O: items written in another order than their codes' (as items
        // added to a contract later lie after the others).
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) SELECT 'P1','O',0,"
                                  "'0101010'||n,'x','M',1,10,5,1 FROM unnest(ARRAY['e5','B2','a1','D4','c3']) n"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall'),('P1','B','Roof'),"
                                  "('P1','C''\\','Stair')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','S',0,k.Sa,s.Sp,s.Kam "
                                  "FROM (VALUES ('010101001'),('010101002')) k(Sa), (VALUES ('A',40),('B',10)) s(Sp,Kam)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'010101001','C''\\',10)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Sa,Sp,Num,Kam) VALUES ('P1','S','010101001','A',1,20)"));
        m_dm->Tb_Pr->Open();
    }
    void init()
    {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDiv WHERE Num=2"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=2"));
    }
    // Whatever the case wrote, the report tab's kept figures are what a
    // rebuild gives.
    void cleanup() { QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty()); }

    void codes_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QList<TCell>>("cells");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("dotted and plain codes alike")
            << "I"
            << QList<TCell>{{1, 2, QStringLiteral("Code")}, {1, 8, QStringLiteral("Cumulative")},
                            {2, 2, QStringLiteral("01.01.01.001")}, {2, 8, 7.0}, {2, 9, 50.0},
                            {3, 2, QStringLiteral("010101002")}, {3, 8, 3.5}}
            << QStringList{"010101001=7@50", "010101002=3.5", "010101003=9", "999999999=4"};
        QTest::newRow("a code one digit short is skipped")
            << "I" << QList<TCell>{{2, 2, QStringLiteral("01.01.01.00")}, {2, 8, 7.0}}
            << QStringList{"010101003=9", "999999999=4"};
        // Its earlier report (of an item since taken out) is replaced by
        // nothing.
        QTest::newRow("a code of no item is dropped")
            << "I" << QList<TCell>{{2, 2, QStringLiteral("99.99.99.999")}, {2, 8, 7.0}} << QStringList{"010101003=9"};
        QTest::newRow("a row without quantity is skipped")
            << "I" << QList<TCell>{{2, 2, QStringLiteral("01.01.01.003")}, {2, 9, 80.0}}
            << QStringList{"010101003=9", "999999999=4"};
        QTest::newRow("numeric code without a building level")
            << "N" << QList<TCell>{{2, 2, 1020003.0}, {2, 8, 4.0}} << QStringList{"001020003=4"};
        QTest::newRow("50 % of 40 is 20; 20 reported already writes nothing; a blank cell keeps")
            << "S"
            << QList<TCell>{{1, 1, QStringLiteral("Progress")}, {2, 5, QStringLiteral("Description")},
                            {2, 6, QStringLiteral("A")}, {2, 7, QStringLiteral("B")},
                            {3, 2, QStringLiteral("01.01.01.001")}, {3, 6, 50.0},
                            {4, 2, QStringLiteral("010101002")}, {4, 6, 50.0}, {4, 7, 80.0},
                            {5, 2, QStringLiteral("01.01.01.00")}, {5, 6, 50.0}}
            << QStringList{"010101001/B=3", "010101002/A=20", "010101002/B=8"};
        // The workbook's space code reaches the report as it stands.
        QTest::newRow("a space code with a quote and a backslash")
            << "S"
            << QList<TCell>{{1, 5, QStringLiteral("Description")}, {1, 6, QStringLiteral("C'\\")},
                            {2, 2, QStringLiteral("010101001")}, {2, 6, 50.0}}
            << QStringList{"010101001/A=9", "010101001/B=3", "010101001/C'\\=5"};
    }
    void codes()
    {
        QFETCH(QString, tpr);
        QFETCH(QList<TCell>, cells);
        QFETCH(QStringList, expected);
        // An earlier import of this bill: replaced where the workbook reports
        // the item (and space), kept elsewhere.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Sa,Sp,Num,Kam) VALUES ('P1','S','010101001','A',2,9),"
                                  "('P1','S','010101001','B',2,3)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('P1','I','010101003',2,9),"
                                  "('P1','I','999999999',2,4)"));
        const QString path = workbook(cells);
        import(tpr, path);
        QCOMPARE(reports(tpr, 2), expected);
        // Twice: the same report.
        import(tpr, path);
        QCOMPARE(reports(tpr, 2), expected);
    }

    // A workbook imported over the bill's report writes only what differs:
    // a row already as the workbook gives it is left as it stands (the
    // same row version), a changed one is written over, a new one added,
    // one of a code of no item deleted; a report of an item the workbook
    // leaves out stays.
    void againWritesOnlyWhatChanged_data()
    {
        QTest::addColumn<QList<TCell>>("cells");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("rewritten");
        const auto rows = [](const QList<std::tuple<QString, double, double>> &given) {
            QList<TCell> cells;
            int r = 2;
            for (const auto &[code, kam, percent] : given) {
                cells << TCell{r, 2, code} << TCell{r, 8, kam};
                if (percent >= 0)
                    cells << TCell{r, 9, percent};
                ++r;
            }
            return cells;
        };
        QTest::newRow("the same workbook again")
            << rows({{"01.01.01.001", 7, 50}, {"01.01.01.002", 3, -1}})
            << QStringList{"010101001=7@50", "010101002=3", "999999999=4"} << QStringList{};
        QTest::newRow("a quantity changed")
            << rows({{"01.01.01.001", 7, 50}, {"01.01.01.002", 3.25, -1}})
            << QStringList{"010101001=7@50", "010101002=3.25", "999999999=4"} << QStringList{"010101002"};
        QTest::newRow("a percent left out, another given")
            << rows({{"01.01.01.001", 7, -1}, {"01.01.01.002", 3, 20}})
            << QStringList{"010101001=7", "010101002=3@20", "999999999=4"} << QStringList{"010101001", "010101002"};
        QTest::newRow("a new item, a code of no item, an item left out")
            << rows({{"01.01.01.001", 7, 50}, {"01.01.01.003", 1, -1}, {"99.99.99.999", 2, -1}})
            << QStringList{"010101001=7@50", "010101002=3", "010101003=1"} << QStringList{"010101003"};
    }
    void againWritesOnlyWhatChanged()
    {
        QFETCH(QList<TCell>, cells);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, rewritten);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam,BtzHelki) VALUES ('P1','I','010101001',2,7,50),"
                                  "('P1','I','010101002',2,3,NULL),('P1','I','999999999',2,4,NULL)"));
        const QString versions = QStringLiteral("SELECT string_agg(Sa||':'||CAST(xmin AS text)||CAST(ctid AS text), ';' "
                                                "ORDER BY Sa) FROM nuk.ctDiv WHERE Tpr='I' AND Num=2");
        const QStringList before = m_db->value(versions).toString().split(QLatin1Char(';'));
        import(QStringLiteral("I"), workbook(cells));
        QCOMPARE(reports(QStringLiteral("I"), 2), expected);
        QStringList written;
        for (const QString &row : m_db->value(versions).toString().split(QLatin1Char(';')))
            if (!before.contains(row))
                written << row.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(written, rewritten);
    }

    // Two users import a workbook into one bill at once: the second waits
    // for the first's write, then writes over what it left (its rows of
    // items the second workbook leaves out stay). A report row another user
    // is adding meanwhile (not importing) is met and written over, not a
    // refusal of the whole import.
    // A workbook may list the items in any order, and the contract's items
    // come in any order (the database's collation puts "a1" before "B2",
    // bytes the other way round): each row finds its item, a code
    // differing from an item's only in case is none, and an item or a code
    // of no item given twice is refused naming both rows, whichever came
    // first.
    void codesInAnyOrder_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("result");
        QTest::newRow("in the collation's order")
            << QStringList{"a1", "B2", "c3", "D4", "e5"} << "a1=1;B2=2;c3=3;D4=4;e5=5";
        QTest::newRow("in byte order") << QStringList{"B2", "D4", "a1", "c3", "e5"} << "B2=1;D4=2;a1=3;c3=4;e5=5";
        QTest::newRow("backwards") << QStringList{"e5", "D4", "c3", "B2", "a1"} << "e5=1;D4=2;c3=3;B2=4;a1=5";
        QTest::newRow("mixed, items left out, codes of no item between")
            << QStringList{"c3", "A1", "e5", "b0", "a1"} << "c3=1;e5=3;a1=5";
        QTest::newRow("a code before every item and after every item") << QStringList{"00", "c3", "zz"} << "c3=2";
        QTest::newRow("an item twice, others between") << QStringList{"c3", "a1", "e5", "c3"} << "rows 2 and 5";
        QTest::newRow("an item twice, the second before the first in order")
            << QStringList{"e5", "a1", "e5"} << "rows 2 and 4";
        QTest::newRow("an item twice in a row") << QStringList{"B2", "B2"} << "rows 2 and 3";
        QTest::newRow("a code of no item twice") << QStringList{"A1", "a1", "A1"} << "rows 2 and 4";
    }
    void codesInAnyOrder()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, result);
        QList<TCell> cells;
        for (int i = 0; i < codes.size(); ++i)
            cells << TCell{2 + i, 2, QStringLiteral("01.01.01.0") + codes.at(i)} << TCell{2 + i, 8, double(i + 1)};
        const QString path = workbook(cells);
        QString refused;
        try {
            import(QStringLiteral("O"), path);
        } catch (const NukError &e) {
            refused = e.message();
        }
        QStringList written = reports(QStringLiteral("O"), 2);
        if (result.startsWith(QLatin1String("rows"))) {
            const QStringList rows = result.split(QLatin1Char(' '));
            const QString second = rows.at(3);
            QCOMPARE(refused, QStringLiteral("NukExc_גליון \"Sheet1\", שורה %1, עמודה B: הסעיף 01.01.01.0%2 מופיע פעמיים, "
                                             "בשורות %3 ו-%1. לא נקלט דבר.")
                                  .arg(second, codes.at(second.toInt() - 2), rows.at(1)));
            QCOMPARE(written, QStringList());
        } else {
            QCOMPARE(refused, QString());
            QStringList expected;
            for (const QString &report : result.split(QLatin1Char(';')))
                expected << QStringLiteral("0101010") + report;
            expected.sort();
            written.sort();
            QCOMPARE(written, expected);
        }
    }

    void twoUsersOneBill_data()
    {
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QStringList>("expected");
        const QString lock = QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || "
                                            "'|ProgressImport|' || 'P1|I', 2))");
        QTest::newRow("both importing")
            << QStringList{lock, QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('P1','I','010101001',2,5),"
                                                "('P1','I','010101002',2,6)")}
            << QStringList{"010101001=5", "010101002=8", "010101003=9"};
        QTest::newRow("both importing over an earlier report")
            << QStringList{lock, QStringLiteral("UPDATE ctDiv SET Kam=Kam+1 WHERE Tpr='I' AND Num=2"),
                           QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('P1','I','010101001',2,5)")}
            << QStringList{"010101001=5", "010101002=8", "010101003=9"};
        QTest::newRow("a report row being added")
            << QStringList{QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('P1','I','010101003',2,1)")}
            << QStringList{"010101002=8", "010101003=9"};
    }
    void twoUsersOneBill()
    {
        QFETCH(QStringList, other);
        QFETCH(QStringList, expected);
        if (QByteArray(QTest::currentDataTag()).contains("earlier"))
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('P1','I','010101002',2,1),"
                                      "('P1','I','010101003',2,2)"));
        const QString path = workbook({{2, 2, QStringLiteral("01.01.01.002")}, {2, 8, 8.0},
                                       {3, 2, QStringLiteral("01.01.01.003")}, {3, 8, 9.0}});
        select(QStringLiteral("I"));
        OtherUserTransaction user(*m_db, other);
        int written = 0;
        const QString error = ErrorShownBy([&] { written = import(QStringLiteral("I"), path); });
        const QString otherError = user.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(user.Waited());
        QCOMPARE(error, QString());
        QCOMPARE(written, 2);
        QCOMPARE(reports(QStringLiteral("I"), 2), expected);
    }

    // The same by spaces: the second import waits, then replaces the first's
    // report of the item and space both give.
    void twoUsersOneBillBySpaces()
    {
        const QString path = workbook({{1, 5, QStringLiteral("Description")}, {1, 6, QStringLiteral("B")},
                                       {2, 2, QStringLiteral("01.01.01.001")}, {2, 6, 50.0}});
        select(QStringLiteral("S"));
        OtherUserTransaction user(
            *m_db, {QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || "
                                   "'|ProgressImport|' || 'P1|S', 2))"),
                    QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Sa,Sp,Num,Kam) VALUES ('P1','S','010101001','B',2,3),"
                                   "('P1','S','010101002','A',2,4)")});
        int written = 0;
        const QString error = ErrorShownBy([&] { written = import(QStringLiteral("S"), path); });
        const QString otherError = user.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(user.Waited());
        QCOMPARE(error, QString());
        QCOMPARE(written, 1);
        QCOMPARE(reports(QStringLiteral("S"), 2), (QStringList{"010101001/B=5", "010101002/A=4"}));
    }

    // A cell that is no number refuses the import, naming the cell; nothing
    // is written.
    void textRefused_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QList<TCell>>("cells");
        QTest::addColumn<QString>("cell");
        QTest::newRow("quantity") << "I"
                                  << QList<TCell>{{2, 2, QStringLiteral("01.01.01.001")}, {2, 8, 7.0},
                                                  {3, 2, QStringLiteral("01.01.01.002")}, {3, 8, QStringLiteral("abc")}}
                                  << "שורה 3, עמודה H";
        QTest::newRow("percent") << "I"
                                 << QList<TCell>{{2, 2, QStringLiteral("01.01.01.001")}, {2, 8, 7.0}, {2, 9, QStringLiteral("x")}}
                                 << "שורה 2, עמודה I";
        QTest::newRow("space") << "S"
                               << QList<TCell>{{1, 5, QStringLiteral("Description")}, {1, 6, QStringLiteral("A")},
                                               {2, 2, QStringLiteral("010101002")}, {2, 6, 50.0},
                                               {3, 2, QStringLiteral("010101001")}, {3, 6, QStringLiteral("half")}}
                               << "שורה 3, עמודה F";
        QTest::newRow("an infinity is no number") << "S"
                                                  << QList<TCell>{{1, 5, QStringLiteral("Description")},
                                                                  {1, 6, QStringLiteral("A")},
                                                                  {2, 2, QStringLiteral("010101002")}, {2, 6, 50.0},
                                                                  {3, 2, QStringLiteral("010101001")},
                                                                  {3, 6, QStringLiteral("inf")}}
                                                  << "שורה 3, עמודה F";
    }
    void textRefused()
    {
        QFETCH(QString, tpr);
        QFETCH(QList<TCell>, cells);
        QFETCH(QString, cell);
        const QString text = refusal(tpr, workbook(cells));
        QVERIFY2(text.contains(cell), qPrintable(text));
    }

    // Cells and rows as a spreadsheet program stores them, refused by the
    // imports' one rule or as rows that cannot be one report: the message
    // names sheet, row and column; nothing is written.
    void refusals_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QString>("message");
        const QByteArray item1 = "<c r=\"B2\" t=\"inlineStr\"><is><t>01.01.01.001</t></is></c>";
        const QByteArray spaces = "<row r=\"1\"><c r=\"E1\" t=\"inlineStr\"><is><t>Description</t></is></c>"
                                  "<c r=\"F1\" t=\"inlineStr\"><is><t>A</t></is></c>"
                                  "<c r=\"G1\" t=\"inlineStr\"><is><t>B</t></is></c></row>";
        QTest::newRow("TRUE as a quantity")
            << "I" << QByteArray("<row r=\"2\">" + item1 + "<c r=\"H2\" t=\"b\"><v>1</v></c></row>")
            << "גליון \"Report\", שורה 2, עמודה H: TRUE אינו מספר.";
        QTest::newRow("1e300")
            << "I" << QByteArray("<row r=\"2\">" + item1 + "<c r=\"H2\"><v>1e300</v></c></row>")
            << "גליון \"Report\", שורה 2, עמודה H: \"1e300\" גדול מדי: מספר מכיל עד 15 ספרות לפני הנקודה.";
        QTest::newRow("formula not saved")
            << "I" << QByteArray("<row r=\"2\">" + item1 + "<c r=\"H2\"><v>5</v></c><c r=\"I2\"><f>H2/10</f></c></row>")
            << "גליון \"Report\", שורה 2, עמודה I: תוצאת הנוסחה שבתא לא נשמרה בקובץ. יש לשמור את הקובץ בתוכנת "
               "הגיליון האלקטרוני תחילה.";
        QTest::newRow("item twice")
            << "I"
            << QByteArray("<row r=\"2\">" + item1 + "<c r=\"H2\"><v>5</v></c></row><row r=\"3\">"
                          "<c r=\"B3\" t=\"inlineStr\"><is><t>010101001</t></is></c><c r=\"H3\"><v>6</v></c></row>")
            << "גליון \"Report\", שורה 3, עמודה B: הסעיף 010101001 מופיע פעמיים, בשורות 2 ו-3.";
        QTest::newRow("item twice by spaces")
            << "S"
            << QByteArray(spaces + "<row r=\"2\">" + item1 + "<c r=\"F2\"><v>5</v></c></row><row r=\"3\">"
                          + QByteArray(item1).replace("B2", "B3") + "<c r=\"G3\"><v>6</v></c></row>")
            << "גליון \"Report\", שורה 3, עמודה B: הסעיף 01.01.01.001 מופיע פעמיים, בשורות 2 ו-3.";
        QTest::newRow("space twice")
            << "S"
            << QByteArray(QByteArray(spaces).replace("<t>B</t>", "<t>A</t>") + "<row r=\"2\">" + item1
                          + "<c r=\"F2\"><v>5</v></c><c r=\"G2\"><v>6</v></c></row>")
            << "גליון \"Report\", שורה 1, עמודה G: החלל A מופיע פעמיים, בעמודות F ו-G.";
        QTest::newRow("space longer than its column")
            << "S"
            << QByteArray(QByteArray(spaces).replace("<t>B</t>", "<t>Hall and roof</t>") + "<row r=\"2\">" + item1
                          + "<c r=\"G2\"><v>6</v></c></row>")
            << "גליון \"Report\", שורה 1, עמודה G: \"Hall and roof\" ארוך מ-10 תווים.";
    }
    void refusals()
    {
        QFETCH(QString, tpr);
        QFETCH(QByteArray, sheetData);
        QFETCH(QString, message);
        QCOMPARE(refusal(tpr, rawWorkbook(sheetData)),
                 QStringLiteral("NukExc_") + message + QStringLiteral(" לא נקלט דבר."));
    }

    // Seeded random workbooks of good and hostile cells, for a contract by
    // items and one by spaces: each is either imported, every report a
    // finite number of an item of the contract, or refused by a shown
    // message with the reports as they were.
    void fuzz()
    {
        std::mt19937 random(9);
        const QList<QByteArray> codes{"01.01.01.001", "010101002", "01.01.01.003", "99.99.99.999", "1.2"};
        const QList<QByteArray> numbers{"7", "3.5", "50", "-2"};
        int imported = 0, refused = 0;
        for (int n = 0; n < 120; ++n) {
            init();
            const bool bySpaces = n % 2 == 1;
            const QString tpr = bySpaces ? QStringLiteral("S") : QStringLiteral("I");
            QByteArray data;
            const int hostility = RawWorkbook::randomHostility(random);
            if (bySpaces)
                data += "<row r=\"1\">" + RawWorkbook::text("E1", "Description")
                        + RawWorkbook::randomCell(random, "F1", {"A"}, hostility)
                        + RawWorkbook::randomCell(random, "G1", {"B", "A"}, hostility)
                        + "</row>";
            const int rows = 1 + int(random() % 5);
            for (int r = 2; r < 2 + rows; ++r) {
                const QByteArray at = QByteArray::number(r);
                data += "<row r=\"" + at + "\">" + RawWorkbook::randomCell(random, "B" + at, codes, hostility);
                for (const char *column : bySpaces ? std::initializer_list<const char *>{"F", "G"}
                                                   : std::initializer_list<const char *>{"H", "I"})
                    data += RawWorkbook::randomCell(random, column + at, numbers, hostility);
                data += "</row>";
            }
            const QString path = m_dir.filePath(QStringLiteral("fuzz%1.xlsx").arg(n));
            RawWorkbook::write(path, "Report", data);
            const QByteArray where = "case " + QByteArray::number(n) + ": " + data;
            try {
                import(tpr, path);
                QVERIFY2(m_db->value(QStringLiteral("SELECT COUNT(*) FROM (SELECT Pr,Tpr,Sa,Kam FROM nuk.ctDiv WHERE Num=2 "
                                                    "UNION ALL SELECT Pr,Tpr,Sa,Kam FROM nuk.ctDivSp WHERE Num=2) r WHERE "
                                                    "NOT (abs(Kam)<1e15) OR NOT EXISTS (SELECT 1 FROM nuk.ctKK k WHERE "
                                                    "k.Pr=r.Pr AND k.Tpr=r.Tpr AND k.Num=0 AND k.Sa=r.Sa)"))
                                 .toInt() == 0,
                         where);
                ++imported;
            } catch (const NukError &e) {
                ++refused;
                QVERIFY2(e.message().startsWith(QLatin1String("NukExc_")), QByteArray(where + " gave " + e.what()));
                QVERIFY2(reports(tpr, 2).isEmpty(), where);
            }
        }
        // Both outcomes come often, or the cases test little.
        QVERIFY2(imported >= 20 && refused >= 20,
                 qPrintable(QStringLiteral("%1 imported, %2 refused").arg(imported).arg(refused)));
        init();
    }

    // An Excel 97-2003 workbook (written once by another spreadsheet writer)
    // reports as the same rows in .xlsx do.
    void legacyWorkbook()
    {
        const QString xls = QStringLiteral(NUK_SOURCE_DIR "/tests/dizidu/subproject/data/progress.xls");
        QVERIFY(QFile::exists(xls));
        import(QStringLiteral("I"), xls);
        QCOMPARE(reports(QStringLiteral("I"), 2), (QStringList{"010101001=7@50", "010101002=3.5"}));
    }

    // A file that is no workbook ends the import before anything is read.
    void brokenFileRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "broken.xlsx";
        QTest::newRow("xls") << "broken.xls";
    }
    void brokenFileRefused()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
        f.close();
        select(QStringLiteral("I"));
        TProgressImport importer(*m_dm);
        QVERIFY_THROWS_EXCEPTION(NukError, importer.ReadWorkbook(path));
    }

    // A workbook of 45 rows reports its row every 20 rows while read, then
    // before the report is written and between its two statements; stopped
    // at any of them, the bill's report stays as it was.
    void progressAndCancel_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::newRow("never stopped") << 0;
        QTest::newRow("stopped while reading") << 1;
        QTest::newRow("stopped before writing") << 3;
        QTest::newRow("stopped after the earlier report was deleted") << 4;
    }
    void progressAndCancel()
    {
        QFETCH(int, stopAt);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('P1','I','010101001',2,1)"));
        QList<TCell> cells;
        for (int r = 1; r <= 45; ++r) {
            cells << TCell{r, 2, QStringLiteral("01.01.01.%1").arg(r, 3, 10, QLatin1Char('0'))};
            cells << TCell{r, 8, double(r)};
        }
        const QString path = workbook(cells);
        select(QStringLiteral("I"));
        TProgressImport importer(*m_dm);
        QList<int> reached;
        importer.Progress = [&](int row, int rows) {
            reached << row;
            return rows == 45 && int(reached.size()) != stopAt;
        };
        importer.ReadWorkbook(path);
        const int staged = importer.ImportByItems(m_dm->LastBillNum() + 1);
        if (stopAt == 0) {
            QCOMPARE(staged, 45);
            QCOMPARE(reached, (QList<int>{20, 40, 45, 45}));
            QCOMPARE(reports(QStringLiteral("I"), 2),
                     (QStringList{"010101001=1", "010101002=2", "010101003=3"}));
        } else {
            QCOMPARE(staged, -1);
            QCOMPARE(reached.size(), stopAt);
            QCOMPARE(reports(QStringLiteral("I"), 2), QStringList{"010101001=1"});
        }
    }
};

QTEST_MAIN(tst_ProgressImport)
#include "tst_ProgressImport.moc"
