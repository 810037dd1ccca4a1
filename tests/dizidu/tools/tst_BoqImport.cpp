// A bill of quantities staged and written into a contract: the staging
// rule (continuations, later records filling gaps, merged buildings, the
// description's limit), the three item options, renumbering of clashing
// codes, the write into a bill, the building level and code widths, the
// workbook layouts with their seeded hostile cells, and the cost analysis.
#include "dizidu/tools/exchange/BoqImport.h"
#include "dizidu/tools/exchange/SknFile.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptItemTotals.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "platform/base/NukError.h"
#include "platform/office/XlsxBook.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/RawWorkbook.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/SknLaidOut.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <random>

class tst_BoqImport : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;
    int m_files = 0;

    // Contract T of project P: widths 2, 2, 2, 3 (C = 9).
    void contract(int status = 1, bool withMivne = true, bool isSp = false, int tatPrkLen = 2, int saLen = 3)
    {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK; DELETE FROM nuk.ctKam; DELETE FROM nuk.ctMivnim; "
                                  "DELETE FROM nuk.ctPrk; DELETE FROM nuk.ctTatPrk; DELETE FROM nuk.ctDiv; "
                                  "DELETE FROM nuk.ctDivSp; DELETE FROM nuk.tkzSp; DELETE FROM nuk.ctBpraz; "
                                  "DELETE FROM nuk.Tpr; UPDATE nuk.Pr SET UniformItems=0"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P','T',0,2,%1,%2,2,2,%4,%5,%3,1,1,1,'C'),"
                                  "('P','A',0,2,1,0,2,2,2,3,1,1,1,1,'A')")
                       .arg(status).arg(isSp ? 1 : 0).arg(withMivne ? 1 : 0).arg(tatPrkLen).arg(saLen));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T")));
        m_ui.messages.clear();
        m_ui.questions.clear();
        m_ui.answers.clear();
    }
    QString skn(const QList<TSknRow> &rows, bool dos = false)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.skn").arg(++m_files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (const TSknRow &r : rows)
            f.write(TSknFile::WriteRecord(r, m_dm->GetCodeLen(), dos));
        return path;
    }
    QString raw(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("r%1.skn").arg(++m_files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    std::unique_ptr<TBoqImport> importer(const QString &file, int option = TBoqImport::AddNewOnly)
    {
        auto i = std::make_unique<TBoqImport>(*m_dm);
        i->FileName = file;
        i->Encoding = TSknEncoding::Vvvv;
        i->ItemOptionIndex = option;
        return i;
    }
    QStringList rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = m_db->exec(sql);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << q.value(i).toString();
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList items() { return rows(QStringLiteral("SELECT Sa,Teur,Ym,Kam,Prc,Sug FROM nuk.ctKK WHERE Tpr='T' AND Num=0 ORDER BY Sa")); }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = false;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P','P')"));
        m_dm->Tb_Pr->Open();
        contract();
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The same code twice: a record that follows directly continues the
    // description; one that comes later only fills a missing unit,
    // quantity and price. Headers stage once; the title stages nothing.
    void stagingRule()
    {
        contract();
        const QString file = skn({{"0", "", {}, {}, "Title"},
                                  {"0102", "", {}, {}, "Chapter"},
                                  {"010203001", "", 0.0, 0.0, "first part"},
                                  {"010203001", "", 0.0, 0.0, "second part"},
                                  {"010203002", "3", 4.0, 5.0, "other"},
                                  {"010203001", "3", 2.0, 7.5, "late text"}});
        auto i = importer(file);
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(items(), (QStringList{"010203001|first part second part|2|2|7.5|1", "010203002|other|2|4|5|1"}));
        QCOMPARE(rows(QStringLiteral("SELECT Mivne,Prk,Teur FROM nuk.ctPrk WHERE Tpr='T'")), QStringList{"01|02|Chapter"});
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMivnim WHERE Tpr='T'")), QStringList{"0"});
    }

    // One item under two buildings with the buildings merged: the first
    // building's row, and with quantities to spaces a space row for each.
    void mergedBuildings()
    {
        contract();
        const QString file = skn({{"01", "", {}, {}, "Building one"},
                                  {"010203001", "3", 2.0, 10.0, "item"},
                                  {"02", "", {}, {}, "Building two"},
                                  {"020203001", "3", 5.0, 99.0, "item elsewhere"}});
        auto i = importer(file);
        i->MergeBuildings = true;
        i->QtyToSpaces = true;
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(items(), QStringList{"000203001|item|2|0|10|1"});
        QCOMPARE(rows(QStringLiteral("SELECT Sp,Sa,Kam FROM nuk.ctKam WHERE Tpr='T' ORDER BY Sp")),
                 (QStringList{"01|000203001|2", "02|000203001|5"}));
        QCOMPARE(rows(QStringLiteral("SELECT Sp,Teur FROM nuk.tkzSp ORDER BY Sp")),
                 (QStringList{"01|Building one", "02|Building two"}));
    }

    // Adding new items only: a space row of the item that the contract
    // holds in any of its versions (the live one, a bill's, the scratch
    // rows) keeps the file's row out; another contract's rows do not.
    void newSpaceRowsOnly_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QStringList>("live");
        QTest::newRow("none") << QString() << QStringList{"01|2", "02|5"};
        QTest::newRow("in a bill's version") << "('P','T',2,'000203001','01',9)" << QStringList{"02|5"};
        QTest::newRow("live") << "('P','T',0,'000203001','02',9)" << QStringList{"01|2", "02|9"};
        QTest::newRow("scratch") << "('P','T',-1,'000203001','01',9)" << QStringList{"02|5"};
        QTest::newRow("several versions") << "('P','T',1,'000203001','01',9),('P','T',3,'000203001','02',9)"
                                          << QStringList();
        QTest::newRow("another contract") << "('P','A',0,'000203001','01',9),('P','A',2,'000203001','02',9)"
                                          << QStringList{"01|2", "02|5"};
    }
    void newSpaceRowsOnly()
    {
        QFETCH(QString, existing);
        contract();
        if (!existing.isEmpty())
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ") + existing);
        const QStringList before = rows(QStringLiteral("SELECT Pr,Tpr,Num,Sa,Sp,Kam FROM nuk.ctKam WHERE Num<>0 OR Tpr<>'T' "
                                                       "ORDER BY 1,2,3,4,5"));
        auto i = importer(skn({{"01", "", {}, {}, "Building one"},
                               {"010203001", "3", 2.0, 10.0, "item"},
                               {"02", "", {}, {}, "Building two"},
                               {"020203001", "3", 5.0, 99.0, "item elsewhere"}}));
        i->MergeBuildings = true;
        i->QtyToSpaces = true;
        i->ReadSourceFile(false);
        i->ApplyImport();
        QTEST(rows(QStringLiteral("SELECT Sp,Kam FROM nuk.ctKam WHERE Tpr='T' AND Num=0 ORDER BY Sp")), "live");
        QCOMPARE(rows(QStringLiteral("SELECT Pr,Tpr,Num,Sa,Sp,Kam FROM nuk.ctKam WHERE Num<>0 OR Tpr<>'T' ORDER BY 1,2,3,4,5")),
                 before);
    }

    // Continuations stop at 3,500 characters.
    void longDescription()
    {
        contract();
        QList<TSknRow> r;
        QString word = QString(140, QLatin1Char('w'));
        QStringList many;
        for (int n = 0; n < 30; ++n)
            many << word;
        r << TSknRow{"010203001", "3", 1.0, 1.0, many.join(QLatin1Char(' '))};
        auto i = importer(skn(r));
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(m_db->value(QStringLiteral("SELECT length(Teur) FROM nuk.ctKK WHERE Tpr='T'")).toInt(), 3500);
    }

    // Descriptions cut every 150 characters inside words, over up to three
    // continuation records and up to the 3,500 characters a description
    // holds, come back into the contract as they were, in Windows Hebrew
    // (VVVV) and DOS Hebrew (8 bit), with their units, quantities and
    // prices.
    void descriptionsComeBack_data()
    {
        QTest::addColumn<bool>("dos");
        QTest::newRow("Windows Hebrew") << false;
        QTest::newRow("DOS Hebrew") << true;
    }
    void descriptionsComeBack()
    {
        QFETCH(bool, dos);
        contract();
        QString words;
        for (int w = 0; words.size() < 3700; ++w)
            words += QString(2 + (w * 3) % 5, QChar(u'\u05D0' + (w * 7) % 27)) + QLatin1Char(' ');
        QList<TSknRow> file;
        QStringList expected;
        int n = 0;
        for (const int length : {149, 150, 151, 300, 301, 451, 600, 899, 1200, 3500}) {
            for (const int shift : {0, 1, 2}) {
                const QString text = words.mid(shift, length).trimmed();
                const QString sa = QStringLiteral("010203%1").arg(++n, 3, 10, QLatin1Char('0'));
                file << TSknRow{sa, "3", double(n), n + 0.25, text};
                expected << QStringList{sa, text, "2", QString::number(n), QString::number(n + 0.25)}.join('|');
            }
        }
        auto i = importer(skn(file, dos));
        i->Encoding = dos ? TSknEncoding::EightBit : TSknEncoding::Vvvv;
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Teur,Ym,Kam,Prc FROM nuk.ctKK WHERE Tpr='T' AND Num=0 ORDER BY Sa")), expected);
    }

    // The file's unit codes with or without their leading zero map alike;
    // a code the map lacks gives no unit.
    void unitCodes()
    {
        contract();
        auto i = importer(raw(SknLaidOut("010203001", " 1", "1.00", "1.00", "a", 9) + SknLaidOut("010203002", "01", "1.00", "1.00", "b", 9)
                              + SknLaidOut("010203003", "99", "1.00", "1.00", "c", 9)));
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(rows(QStringLiteral("SELECT Sa,COALESCE(Ym,'-') FROM nuk.ctKK WHERE Tpr='T' ORDER BY Sa")),
                 (QStringList{"010203001|7", "010203002|7", "010203003|"}));
    }

    // Files that hold no record (empty, blank lines, a title alone), a file
    // cut inside its last record and a file in Unicode are refused before
    // anything is touched: with "delete all" the contract keeps its items,
    // chapters and widths, and no width question is asked.
    void refusedFilesTouchNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        const QByteArray two = SknLaidOut("010203001", " 3", "12.50", "1.00", "first", 9)
                               + SknLaidOut("010203002", " 3", "1250.00", "1.00", "second", 9);
        QTest::newRow("empty") << QByteArray() << "holds no";
        QTest::newRow("blank lines") << QByteArray("\r\n\r\n") << "holds no";
        QTest::newRow("title only") << SknLaidOut("0", "", "", "", "Title", 9) << "holds no";
        QTest::newRow("cut in the quantity") << two.left(two.size() - 2 * 184 + 15) << "Line 3";
        QTest::newRow("UTF-8") << QByteArray("010203001 3     1.00        1.00") + QStringLiteral("קיר בטון").toUtf8() + "\r\n"
                               << "UTF-8";
    }
    void refusedFilesTouchNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        contract();
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES ('P','T',0,'010203001',1,1,1,'1','old');"
                                  "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P','T',0,'01','02','chapter')"));
        const QStringList before = items();
        auto i = importer(raw(bytes), TBoqImport::DeleteAll);
        QStringList asked;
        const QString refusal = ErrorShownBy([&] {
            if (i->CheckSknCodeFormat([&](const QString &t) { asked << t; }, [&](const QString &t) {
                    asked << t;
                    return true;
                }))
                i->ReadSourceFile(false);
        });
        QVERIFY2(refusal.contains(says), qPrintable(refusal));
        QCOMPARE(asked, QStringList());
        // Reading alone refuses too (the bidders' price import reads so).
        QVERIFY(ErrorShownBy([&] { i->ReadSourceFile(false); }).contains(says));
        QCOMPARE(items(), before);
        QCOMPARE(rows(QStringLiteral("SELECT Teur FROM nuk.ctPrk WHERE Tpr='T'")), QStringList{"chapter"});
    }

    // The item options against an existing item; option 0 refused while a
    // bill reports the contract's items, naming the bill.
    void itemOptions_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("0 delete all") << 0 << QStringList{"010203001|changed|2|9|9|1", "010203002|new|2|1|1|1"};
        QTest::newRow("1 add and update") << 1 << QStringList{"010203001|changed|2|9|9|1", "010203002|new|2|1|1|1", "010203009|kept|1|1|1|1"};
        QTest::newRow("2 add new only") << 2 << QStringList{"010203001|old|1|1|1|1", "010203002|new|2|1|1|1", "010203009|kept|1|1|1|1"};
    }
    void itemOptions()
    {
        QFETCH(int, option);
        QFETCH(QStringList, expected);
        contract();
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'010203001',1,1,1,'1','old'),('P','T',0,'010203009',1,1,1,'1','kept')"));
        const QString file = skn({{"010203001", "3", 9.0, 9.0, "changed"}, {"010203002", "3", 1.0, 1.0, "new"}});
        auto i = importer(file, option);
        i->ReadSourceFile(false);
        if (option == 0) {
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P','T',3,'010203009',1)"));
            try {
                i->ApplyImport();
                QFAIL("deleted reported items");
            } catch (const NukError &e) {
                QVERIFY2(e.message().contains(QLatin1String("bill 3")), e.what());
            }
            QCOMPARE(items().size(), 2);
            m_db->exec(QStringLiteral("DELETE FROM nuk.ctDiv"));
        }
        i->ApplyImport();
        QCOMPARE(items(), expected);
    }

    // The figures kept of a contract's space rows after an import, as a
    // rebuild computes them: written at the end of a whole replace with
    // space rows, by each statement otherwise. Items and space rows were
    // there before (one item dropped by the file, one whose space row
    // the file moves), with a chapter discount.
    void keptFiguresAsRebuilt_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("toSpaces");
        QTest::addColumn<int>("imports");
        QTest::addColumn<QString>("kept"); // items kept in ctKKTot | in ctDivTot | space rows in ctDivTotSp
        QTest::newRow("delete all, quantities to spaces") << 0 << true << 1 << "2|2|3";
        QTest::newRow("delete all, imported again") << 0 << true << 2 << "2|2|3";
        QTest::newRow("delete all, the space rows left") << 0 << false << 1 << "2|2|2";
        QTest::newRow("add and update, quantities to spaces") << 1 << true << 1 << "3|3|5";
        QTest::newRow("add new only, quantities to spaces") << 2 << true << 1 << "3|3|5";
    }
    void keptFiguresAsRebuilt()
    {
        QFETCH(int, option);
        QFETCH(bool, toSpaces);
        QFETCH(int, imports);
        QFETCH(QString, kept);
        contract(1, true, true);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'000203001',1,0,3,'1','old'),('P','T',0,'000203009',1,0,4,'1','dropped');"
                                  "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','T',0,'000203001','03',7),"
                                  "('P','T',0,'000203009','01',2),('P','T',0,'000203002','01',1.5);"
                                  "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur,Han) VALUES ('P','T',0,'00','02','Chapter',10)"));
        const QString file = skn({{"01", "", {}, {}, "Building one"},
                                  {"010203001", "3", 2.0, 10.5, "item"},
                                  {"010203002", "3", 1.25, 7.0, "second"},
                                  {"02", "", {}, {}, "Building two"},
                                  {"020203001", "3", 5.0, 99.0, "item elsewhere"}});
        for (int n = 0; n < imports; ++n) {
            auto i = importer(file, option);
            i->MergeBuildings = true;
            i->QtyToSpaces = toSpaces;
            i->ReadSourceFile(false);
            i->ApplyImport();
        }
        QCOMPARE(rows(QStringLiteral("SELECT (SELECT COUNT(*) FROM nuk.ctKKTot WHERE Tpr='T')||'|'||(SELECT COUNT(*) FROM"
                                     " nuk.ctDivTot WHERE Tpr='T')||'|'||(SELECT COUNT(*) FROM nuk.ctDivTotSp WHERE Tpr='T')")),
                 QStringList{kept});
        QVERIFY(KeptItemTotalDifferences(m_dm->DB).empty());
        QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
    }

    // Another user writes a space row of an item the import replaces, and
    // holds it: the import waits for that user's lock on the item, then
    // replaces the row with the rest, and the figures it keeps at its end
    // are those a rebuild gives.
    void replaceWhileAnotherWritesASpaceRow()
    {
        contract(1, true, true);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'000203001',1,0,3,'1','one'),('P','T',0,'000203002',1,0,5,'1','two');"
                                  "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','T',0,'000203001','01',1),"
                                  "('P','T',0,'000203002','01',1)"));
        auto i = importer(skn({{"01", "", {}, {}, "B1"},
                               {"010203001", "3", 4.0, 2.5, "one"},
                               {"010203003", "3", 1.0, 6.0, "three"},
                               {"02", "", {}, {}, "B2"},
                               {"020203001", "3", 2.0, 2.5, "one"}}),
                          TBoqImport::DeleteAll);
        i->MergeBuildings = true;
        i->QtyToSpaces = true;
        i->ReadSourceFile(false);
        OtherUserTransaction other(*m_db, {QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                                          "('P','T',0,'000203002','02',4)")});
        const QString refusal = ErrorShownBy([&] { i->ApplyImport(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QCOMPARE(refusal, QString());
        QVERIFY(other.Waited());
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Sp,Kam FROM nuk.ctKam WHERE Tpr='T' AND Num=0 ORDER BY Sa,Sp")),
                 (QStringList{"000203001|01|4", "000203001|02|2", "000203003|01|1"}));
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Kam,Shk FROM nuk.ctKKTot WHERE Tpr='T' ORDER BY Sa")),
                 (QStringList{"000203001|6|15", "000203003|1|6"}));
        QVERIFY(KeptItemTotalDifferences(m_dm->DB).empty());
        QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
    }

    // A contract past draft takes new items only, as exceptional ones.
    void approvedContract()
    {
        contract(2);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'010203001',1,1,1,'1','old')"));
        auto i = importer(skn({{"010203001", "3", 9.0, 9.0, "changed"}, {"010203002", "3", 1.0, 1.0, "new"}}), 0);
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(items(), (QStringList{"010203001|old|1|1|1|1", "010203002|new|2|1|1|2"}));
    }

    // Codes that clash in the project move up while keeping their width:
    // 005 to 006, and on while that clashes; their space quantities follow.
    // A code that cannot move (letters, all nines) rolls the whole import
    // back.
    void uniqueCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("result"); // empty: refused
        QTest::newRow("005 to 007") << "010203005" << "010203007";
        QTest::newRow("item part wraps to zeros") << "010203999" << QString();
        QTest::newRow("letters") << "01020300A" << QString();
    }
    void uniqueCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, result);
        contract();
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','A',0,'%1',1,1,1,'1','other'),('P','A',0,'010203006',1,1,1,'1','other six')")
                       .arg(code));
        auto i = importer(skn({{code, "3", 1.0, 2.0, "mine"}}));
        i->UniqueCodes = true;
        i->QtyToSpaces = true;
        i->ReadSourceFile(false);
        if (result.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(NukError, i->ApplyImport());
            QCOMPARE(items(), QStringList());
            QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam")), QStringList{"0"});
            return;
        }
        i->ApplyImport();
        QCOMPARE(items(), QStringList{result + "|mine|2|0|2|1"});
        QCOMPARE(rows(QStringLiteral("SELECT Sa FROM nuk.ctKam WHERE Tpr='T'")), QStringList{result});
    }

    // Without renumbering a clash fails the project's duplicate check and
    // nothing is written.
    void duplicateRollsBack()
    {
        contract();
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','A',0,'010203005',1,1,1,'1','other')"));
        auto i = importer(skn({{"01", "", {}, {}, "B"}, {"010203005", "3", 1.0, 2.0, "mine"}}));
        i->ReadSourceFile(false);
        QVERIFY_THROWS_EXCEPTION(NukError, i->ApplyImport());
        QCOMPARE(items(), QStringList());
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMivnim")), QStringList{"0"});
    }

    // Into a bill: only the contract's codes; space quantities of a contract
    // not kept by spaces arrive summed per item; a contract by spaces
    // takes them per space.
    void intoBill_data()
    {
        QTest::addColumn<bool>("isSp");
        QTest::addColumn<bool>("spaces");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << false << false << QStringList{"000203001||4"};
        QTest::newRow("spaces summed") << false << true << QStringList{"000203001||6"};
        QTest::newRow("by spaces") << true << true << QStringList{"000203001|01|4", "000203001|02|2"};
    }
    void intoBill()
    {
        QFETCH(bool, isSp);
        QFETCH(bool, spaces);
        QFETCH(QStringList, expected);
        contract(1, true, isSp);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'000203001',1,1,1,'1','one')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P','T',4,'000203001',99)"));
        if (isSp)
            // Bill 4 is the next one; an item the file leaves out loses its
            // report of it, and its kept totals follow.
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P','T',1),('P','T',2),('P','T',3);"
                                      "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                      "('P','T',0,'000203002',1,1,3,'1','two');"
                                      "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','T',0,'000203001','01',5),"
                                      "('P','T',0,'000203001','02',5),('P','T',0,'000203002','01',5);"
                                      "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','T',4,'000203002','01',7)"));
        auto i = importer(skn({{"01", "", {}, {}, "B1"},
                               {"010203001", "3", 4.0, 1.0, "one"},
                               {"010203777", "3", 8.0, 1.0, "unknown"},
                               {"02", "", {}, {}, "B2"},
                               {"020203001", "3", 2.0, 1.0, "one"}}));
        i->MergeBuildings = true;
        i->QtyToSpaces = spaces;
        i->BillNum = 4;
        i->ReadSourceFile(false);
        i->ImportIntoBill();
        const QString sql = isSp ? QStringLiteral("SELECT Sa,Sp,Kam FROM nuk.ctDivSp WHERE Num=4 ORDER BY Sp")
                                 : QStringLiteral("SELECT Sa,'',Kam FROM nuk.ctDiv WHERE Num=4");
        QCOMPARE(rows(sql), expected);
        if (isSp) {
            QCOMPARE(rows(QStringLiteral("SELECT Sa,Num,AlutBtz FROM nuk.ctDivTot ORDER BY Sa")),
                     (QStringList{"000203001|4|6", "000203002|4|0"}));
            QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
            m_db->exec(QStringLiteral("DELETE FROM nuk.ctHH"));
        }
    }

    // Another user reports an item of the bill while its reports are
    // imported: the import deletes what was committed before it, the other
    // user's report stays, and the item's kept totals sum it (the import's
    // upkeep waits for the other user's item).
    void intoBillWhileAnotherReports()
    {
        contract(1, true, true);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P','T',1),('P','T',2),('P','T',3);"
                                  "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'000203001',1,1,1,'1','one'),('P','T',0,'000203002',1,1,3,'1','two');"
                                  "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P','T',0,Sa,Sp,5 FROM "
                                  "unnest(ARRAY['000203001','000203002']) Sa, unnest(ARRAY['01','02']) Sp;"
                                  "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','T',4,'000203002','01',7)"));
        auto i = importer(skn({{"01", "", {}, {}, "B1"},
                               {"010203001", "3", 4.0, 1.0, "one"},
                               {"02", "", {}, {}, "B2"},
                               {"020203001", "3", 2.0, 1.0, "one"}}));
        i->MergeBuildings = true;
        i->QtyToSpaces = true;
        i->BillNum = 4;
        i->ReadSourceFile(false);
        OtherUserTransaction other(*m_db, {QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                                          "('P','T',4,'000203002','02',2)")});
        const QString refusal = ErrorShownBy([&] { i->ImportIntoBill(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QCOMPARE(refusal, QString());
        QVERIFY(other.Waited());
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Sp,Kam FROM nuk.ctDivSp WHERE Num=4 ORDER BY Sa,Sp")),
                 (QStringList{"000203001|01|4", "000203001|02|2", "000203002|02|2"}));
        QCOMPARE(rows(QStringLiteral("SELECT Sa,AlutBtz FROM nuk.ctDivTot ORDER BY Sa")),
                 (QStringList{"000203001|6", "000203002|6"}));
        QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctHH"));
    }

    // Buildings in the codes of a contract without the level turn it on,
    // inside the import; zeros of the building width do not.
    void buildingLevel_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<int>("mivneLen");
        QTest::newRow("building 01") << "010203001" << true << 2;
        QTest::newRow("no building") << "000203001" << false << 2;
        QTest::newRow("building 001 of width 3") << "0010203001" << true << 3;
        QTest::newRow("no building of width 3") << "0000203001" << false << 3;
        QTest::newRow("building 1 of width 1") << "10203001" << true << 1;
        QTest::newRow("no building of width 1") << "00203001" << false << 1;
    }
    void buildingLevel()
    {
        QFETCH(QString, code);
        QFETCH(bool, switched);
        QFETCH(int, mivneLen);
        contract(1, false);
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET MivneLen=%1 WHERE Tpr='T'").arg(mivneLen));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T")));
        auto i = importer(skn({{code, "3", 1.0, 1.0, "x"}}));
        i->ReadSourceFile(false);
        QCOMPARE(i->ApplyImport(), switched);
        QCOMPARE(m_db->value(QStringLiteral("SELECT WithMivne FROM nuk.Tpr WHERE Tpr='T'")).toInt(), switched ? 1 : 0);
        QCOMPARE(m_dm->GetWithMivne(), switched);
        QCOMPARE(m_dm->GetMivneLen(), mivneLen);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sa FROM nuk.ctKK WHERE Tpr='T'")).toString(), code);
    }

    // A file one character wider than the contract's lines asks for widths
    // 2 and 3: where the contract has them already, the notice still tells
    // so (and the difference is then asked about).
    void widthNoticeWhenAlreadySet()
    {
        contract(1, true, false, 2, 3); // C = 9
        auto i = importer(raw(QByteArray("010203001").append(QByteArray(174, ' ')).append("\r\n")));
        QStringList notices, asked;
        i->CheckSknCodeFormat([&](const QString &t) { notices << t; }, [&](const QString &t) {
            asked << t;
            return true;
        });
        QCOMPARE(notices, QStringList{"Item format was updated according to file."});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT TatPrkLen||'/'||SaLen FROM nuk.Tpr WHERE Tpr='T'")).toString(), "2/3");
    }

    // The code-width check: a file two characters narrower turns a contract
    // without items from widths 2 and 4 to 1 and 3 with a notice and no
    // question, written only with the import; a project item list changes
    // nothing and asks, and Cancel leaves everything as it was.
    void codeWidths()
    {
        contract(1, true, false, 2, 4); // C = 10
        QByteArray line(10 + 171, ' ');
        line.replace(0, 8 + 23, "01020001 3        1           1");
        const QString narrow = raw(line + "\r\n");
        auto i = importer(narrow);
        QStringList notices;
        QVERIFY(i->CheckSknCodeFormat([&](const QString &t) { notices << t; }, [](const QString &) { return false; }));
        QCOMPARE(notices, QStringList{"Item format was updated according to file."});
        QCOMPARE(m_db->value(QStringLiteral("SELECT SaLen FROM nuk.Tpr WHERE Tpr='T'")).toInt(), 4);
        QCOMPARE(i->Layout().CodeLen(), 8);
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(m_db->value(QStringLiteral("SELECT TatPrkLen||'/'||SaLen FROM nuk.Tpr WHERE Tpr='T'")).toString(), "1/3");
        QCOMPARE(m_dm->GetCodeLen(), 8);

        contract(1, true, false, 2, 3); // C = 9
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=1"));
        QByteArray wide(9 + 174, ' ');
        wide.replace(0, 9, "010203001"); // a record, not a blank line
        const QString longer = raw(wide + "\r\n");
        auto j = importer(longer);
        QStringList asked;
        QVERIFY(!j->CheckSknCodeFormat([&](const QString &t) { notices << t; }, [&](const QString &t) {
            asked << t;
            return false;
        }));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QLatin1String("Is Bigger By 1 Digits")), qPrintable(asked.first()));
        QVERIFY(!j->PendingWidths);
        QCOMPARE(m_db->value(QStringLiteral("SELECT TatPrkLen||'/'||SaLen FROM nuk.Tpr WHERE Tpr='T'")).toString(), "2/3");
    }

    // Two users import into one contract at once: the other user's import
    // holds the contract and writes item 001; this import waits for it,
    // keeps the other's item and adds its own, and nothing fails.
    void twoImportsAtOnce()
    {
        contract();
        auto i = importer(skn({{"010203001", "3", 1.0, 1.0, "mine"}, {"010203002", "3", 1.0, 1.0, "new"}}));
        i->ReadSourceFile(false);
        OtherUserTransaction other(*m_db, {TBoqImport::ContractLockSql(QStringLiteral("P"), QStringLiteral("T")),
                                           QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                                          "('P','T',0,'010203001',1,5,5,'1','theirs')")});
        const QString refusal = ErrorShownBy([&] { i->ApplyImport(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(refusal, QString());
        QCOMPARE(items(), (QStringList{"010203001|theirs|1|5|5|1", "010203002|new|2|1|1|1"}));
    }

    // The workbook layout: a header row naming space columns from K on, or
    // none; codes without the building part; a bad cell named.
    void workbook()
    {
        contract();
        const QString path = m_dir.filePath(QStringLiteral("boq.xlsx"));
        {
            TXlsxBook b(path);
            b.WriteString(1, 1, "Item");
            b.WriteString(1, 11, "01");
            b.WriteString(1, 12, "02");
            b.WriteString(2, 1, "02.03.001");
            b.WriteString(2, 2, "Concrete");
            b.WriteString(2, 3, "3");
            b.WriteString(2, 4, "1,250");
            b.WriteNumber(2, 5, 12.5);
            b.WriteString(2, 6, "remark");
            b.WriteString(2, 7, "1");
            b.WriteNumber(2, 11, 3);
            b.WriteNumber(2, 12, 0);
            b.WriteString(4, 1, "02.03.002");
            b.WriteString(4, 2, "Steel");
            b.WriteNumber(4, 12, 7);
            b.Close();
        }
        auto i = importer(path);
        i->ExcelMode = true;
        i->ReadSourceFile(false);
        i->ApplyImport();
        QCOMPARE(rows(QStringLiteral("SELECT Sa,Teur,Ym,Kam,Prc,Rem,DoSikum FROM nuk.ctKK WHERE Tpr='T' ORDER BY Sa")),
                 (QStringList{"000203001|Concrete|3|1250|12.5|remark|0", "000203002|Steel||0|0||1"}));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam")), QStringList{"0"}); // not to spaces
        auto s = importer(path, 0);
        s->ExcelMode = true;
        s->QtyToSpaces = true;
        s->ReadSourceFile(false);
        s->ApplyImport();
        QCOMPARE(rows(QStringLiteral("SELECT Sp,Sa,Kam FROM nuk.ctKam ORDER BY Sa,Sp")),
                 (QStringList{"01|000203001|3", "02|000203002|7"}));

        const QString bad = m_dir.filePath(QStringLiteral("bad.xlsx"));
        RawWorkbook::write(bad, "BoQ", "<row r=\"1\">" + RawWorkbook::text("A1", "010203001") + "</row><row r=\"2\">"
                                           + RawWorkbook::text("A2", "010203002") + RawWorkbook::text("D2", "12 x")
                                           + "</row>");
        auto b = importer(bad);
        b->ExcelMode = true;
        try {
            b->ReadSourceFile(false);
            QFAIL("read");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(QLatin1String("row 2")) && e.message().contains(QLatin1String("D")), e.what());
        }
    }

    // Seeded workbooks of good and hostile cells in both layouts: each is
    // imported, every item of the contract's code width, or refused with a
    // shown message and the contract unchanged.
    void workbookFuzz()
    {
        std::mt19937 random(106);
        const QList<QByteArray> codes{"01.02.03.001", "010203002", "02.03.003", "0203004", "1.2.3", "99999999999999999"};
        const QList<QByteArray> numbers{"5", "7.25", "0", "-3", "1,250"};
        const QList<QByteArray> texts{"Concrete", "\xd7\x91\xd7\x98\xd7\x95\xd7\x9f", "3", ""};
        int imported = 0, refused = 0;
        for (int n = 0; n < 120; ++n) {
            contract();
            const bool header = n % 2;
            QByteArray data;
            if (header)
                data += "<row r=\"1\">" + RawWorkbook::text("A1", "item") + RawWorkbook::randomCell(random, "K1", {"01", "02"}, 20)
                        + "</row>";
            const int rows = 1 + int(random() % 5);
            const int hostility = RawWorkbook::randomHostility(random);
            for (int r = 2; r < 2 + rows; ++r) {
                const QByteArray n = QByteArray::number(r);
                data += "<row r=\"" + n + "\">" + RawWorkbook::randomCell(random, "A" + n, codes, hostility)
                        + RawWorkbook::randomCell(random, "B" + n, texts, hostility)
                        + RawWorkbook::randomCell(random, "C" + n, {"3", "1"}, hostility)
                        + RawWorkbook::randomCell(random, "D" + n, numbers, hostility)
                        + RawWorkbook::randomCell(random, "E" + n, numbers, hostility)
                        + RawWorkbook::randomCell(random, "K" + n, numbers, hostility) + "</row>";
            }
            const QString path = m_dir.filePath(QStringLiteral("fuzz%1.xlsx").arg(n));
            RawWorkbook::write(path, "BoQ", data);
            const QByteArray where = "case " + QByteArray::number(n) + ": " + data;
            auto i = importer(path, int(random() % 3));
            i->ExcelMode = true;
            i->QtyToSpaces = random() % 2;
            try {
                i->ReadSourceFile(false);
                i->ApplyImport();
                QVERIFY2(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE length(Sa)<>9 OR NOT "
                                                    "(abs(COALESCE(Kam,0))<1e15 AND abs(COALESCE(Prc,0))<1e15)"))
                                 .toInt() == 0,
                         where);
                ++imported;
            } catch (const NukError &e) {
                ++refused;
                QVERIFY2(e.message().startsWith(QLatin1String("NukExc_")), QByteArray(where + " gave " + e.what()));
                QVERIFY2(items().isEmpty(), where);
            }
        }
        QVERIFY2(imported >= 15 && refused >= 15, qPrintable(QStringLiteral("%1 imported, %2 refused").arg(imported).arg(refused)));
    }

    // The cost analysis: quantity with its waste, one transaction, every
    // row checked first, a resource twice for one item refused.
    void costAnalysis_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("message"); // empty: imported
        const auto row = [](int r, const QByteArray &sa, const QByteArray &mash, const QByteArray &kam) -> QByteArray {
            const QByteArray n = QByteArray::number(r);
            return "<row r=\"" + n + "\">" + RawWorkbook::text("A" + n, sa) + RawWorkbook::text("B" + n, mash)
                   + RawWorkbook::value("C" + n, kam) + RawWorkbook::value("D" + n, "5") + RawWorkbook::value("E" + n, "10")
                   + "</row>";
        };
        QTest::newRow("imported") << row(1, "01.02.03.001", "M1", "2") + row(2, "010203001", "M2", "1") << QString();
        QTest::newRow("absent item row 3") << row(1, "010203001", "M1", "2") + row(2, "010203001", "M2", "1")
                                                  + row(3, "010203555", "M1", "1")
                                           << "row 3, column A: item 010203555 is not defined.";
        QTest::newRow("resource twice") << row(1, "010203001", "M1", "2") + row(2, "010203001", "M1", "1")
                                        << "resource M1 of item 010203001 is in rows 1 and 2.";
        QTest::newRow("empty quantity") << row(1, "010203001", "M1", "") << "column C";
    }
    void costAnalysis()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, message);
        contract();
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'010203001',1,1,1,'1','one')"));
        const QString path = m_dir.filePath(QStringLiteral("ca%1.xlsx").arg(++m_files));
        RawWorkbook::write(path, "Analysis", sheet);
        auto i = importer(path);
        if (message.isEmpty()) {
            QCOMPARE(i->ImportCostAnalysis(), 2);
            QCOMPARE(rows(QStringLiteral("SELECT Mash,Kam,Prc,Phat FROM nuk.ctBpraz ORDER BY Mash")),
                     (QStringList{"M1|2.1|10|5", "M2|1.05|10|5"}));
            return;
        }
        try {
            i->ImportCostAnalysis();
            QFAIL("imported");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(message), e.what());
        }
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctBpraz")), QStringList{"0"});
    }
};

QTEST_MAIN(tst_BoqImport)
#include "tst_BoqImport.moc"
