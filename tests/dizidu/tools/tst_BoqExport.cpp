// The exchange file written from a contract: record order with headers and
// title, regular items only, prices only when asked, spaces written as
// buildings, units mapped, our file read back, and a refusal that keeps
// the file that was there. A backslash in a description passes unchanged.
#include "dizidu/tools/exchange/BoqExport.h"
#include "dizidu/tools/exchange/SknFile.h"

#include "business/CustomerNumber.h"
#include "core/lib/CodePages.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/SknLaidOut.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Each data row rebuilds one small contract T by SQL, has TBoqExport write it to a file in a
// temporary directory and compares that file with a literal expectation. The database, the data
// module and project P are set up once and shared, so contract() must run before each export: it
// clears what the last case left and puts the module's cursor on T, which is how the exporter
// learns what to write. Most checks go through records(), which reads with TSknFile;
// bytesAsLaidOut() compares raw bytes instead, so an error that writer and reader share can't hide
// there.
class tst_BoqExport : public QObject
{
    Q_OBJECT
private:
    // Declared before the module, so that on destruction, which runs in reverse order, the module
    // goes first and the database and the scripted UI it was given go after it.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;

    // Builds T with code widths 2, 2, 2 and 3, nine digits in all. Kept by buildings, the items
    // are in building 01; kept by spaces, the building level is off, the codes begin with 00 and
    // the quantities come from ctKam per space.
    void contract(bool bySpaces)
    {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK; DELETE FROM nuk.ctKam; DELETE FROM nuk.Tpr; DELETE FROM nuk.ctPrk; "
                                  "DELETE FROM nuk.ctTatPrk; DELETE FROM nuk.ctMivnim"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P','T',0,2,1,%1,2,2,2,3,%2,1,1,1,'Contract T')")
                       .arg(bySpaces ? 1 : 0)
                       .arg(bySpaces ? 0 : 1));
        // BB stands for the building digits and is replaced below, so BB0203001 becomes 010203001
        // or 000203001. The three items differ on purpose: a unit that maps (1 is written as 2), a
        // unit 77 that comes out empty, and an item of Sug 2 that a regular-only export must leave
        // out.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'BB0203001',1,3,10.5,'1','Concrete'),"
                                  "('P','T',0,'BB0203002',1,4,2,'77','No\\unit'),"
                                  "('P','T',0,'BB9999001',2,1,1,'1','Exceptional')")
                       .replace(QLatin1String("BB"), bySpaces ? QLatin1String("00") : QLatin1String("01")));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P','T',0,'%1','02','Chapter two')")
                       .arg(bySpaces ? "00" : "01"));
        // Space 02 has no row for item 000203002, which makes the export show a zero quantity
        // there. The items' own quantities, 3 and 4, differ from the space quantities 1, 2 and 5,
        // so a mix-up of the two sources would show.
        if (bySpaces)
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sp,Sa,Kam) VALUES ('P','T',0,'01','000203001',1),"
                                      "('P','T',0,'02','000203001',2),('P','T',0,'01','000203002',5)"));
        else
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P','T',0,'01','Building')"));
        // The rows were changed by SQL behind the open table, so it is reopened to read them, and
        // then placed on T.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T")));
    }
    // Each record as "code|unit|quantity|price|description".
    QStringList records(const QString &path)
    {
        // Numbers are printed in their shortest form, so a price of 10.50 in the file reads here
        // as 10.5.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QStringList out;
        for (const TSknRecord &r : TSknFile::ReadAll(f.readAll(), {2, 2, 2, 3}, TSknEncoding::Vvvv))
            out << QStringList{r.Code(), r.Unit, QString::number(r.Quantity), QString::number(r.Price), r.Description}.join('|');
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = false;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // contract() never deletes from nuk.Pr, so this one project row serves every case.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P','P')"));
        m_dm->Tb_Pr->Open();
    }
    void cleanupTestCase()
    {
        // The module goes while its database still exists.
        m_dm.reset();
        m_db.reset();
    }

    void layouts_data()
    {
        QTest::addColumn<bool>("bySpaces");
        QTest::addColumn<bool>("regularOnly");
        QTest::addColumn<bool>("prices");
        QTest::addColumn<QStringList>("expected");
        // Prices read 0 although the contract holds 10.5 and 2. Sub-chapter 010203000 has an empty
        // text because contract() adds no ctTatPrk row, and without item 019999001 its headers
        // 019900000 and 019999000 are missing too.
        QTest::newRow("regular, no prices")
            << false << true << false
            << QStringList{"000000000||0|0|Contract T", "010000000||0|0|Building", "010200000||0|0|Chapter two",
                           "010203000||0|0|", "010203001|2|3|0|Concrete", "010203002||4|0|No\\unit"};
        QTest::newRow("every kind, prices")
            << false << false << true
            << QStringList{"000000000||0|0|Contract T", "010000000||0|0|Building", "010200000||0|0|Chapter two",
                           "010203000||0|0|", "010203001|2|3|10.5|Concrete", "010203002||4|2|No\\unit",
                           "019900000||0|0|", "019999000||0|0|", "019999001|2|1|1|Exceptional"};
        // The space number takes the place of the 00 in the codes, so the single chapter row
        // appears under both 01 and 02. No title and no building header is expected here.
        QTest::newRow("spaces as buildings")
            << true << true << false
            << QStringList{"010200000||0|0|Chapter two", "010203000||0|0|", "010203001|2|1|0|Concrete",
                           "010203002||5|0|No\\unit", "020200000||0|0|Chapter two", "020203000||0|0|",
                           "020203001|2|2|0|Concrete", "020203002||0|0|No\\unit"};
    }
    void layouts()
    {
        QFETCH(bool, bySpaces);
        QFETCH(bool, regularOnly);
        QFETCH(bool, prices);
        QFETCH(QStringList, expected);
        contract(bySpaces);
        TBoqExport e(*m_dm);
        e.RegularOnly = regularOnly;
        e.WithPrices = prices;
        e.SpacesAsBuildings = bySpaces;
        // Every data row writes to the same path, so a later export also has to replace the
        // earlier file whole.
        const QString path = m_dir.filePath(QStringLiteral("out.skn"));
        e.Write(path);
        QCOMPARE(records(path), expected);
    }

    // The file of a contract with long descriptions is, byte for byte, the
    // records the format's rules give: title, building, chapter and
    // sub-chapter headers, items with every 150 characters of their text
    // cut where they fall, in Windows and in DOS Hebrew.
    void bytesAsLaidOut_data()
    {
        QTest::addColumn<bool>("dos");
        QTest::newRow("Windows Hebrew") << false;
        QTest::newRow("DOS Hebrew") << true;
    }
    void bytesAsLaidOut()
    {
        QFETCH(bool, dos);
        contract(false);
        QString text;
        // Words of 2 to 6 letters, five to every 25 characters, using the 27 letters from U+05D0
        // on. After the cut and the trim 636 characters remain: four pieces of 150 and one of 36.
        for (int w = 0; text.size() < 640; ++w)
            text += QString(2 + w % 5, QChar(u'\u05D0' + w % 27)) + QLatin1Char(' ');
        text = text.left(637).trimmed();
        // The text is only letters and spaces, so it can stand between the SQL quotes as it is.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Teur='%1' WHERE Sa='010203001'").arg(text));
        TBoqExport e(*m_dm);
        e.WithPrices = true;
        e.DosHebrew = dos;
        const QString path = m_dir.filePath(QStringLiteral("bytes.skn"));
        e.Write(path);
        const auto bytes = [dos](const QString &t) { return dos ? AnsiHebToOem(t) : ToCp1255(t); };
        // Quantities and prices are expected with two decimals, and item 010203002 with an empty
        // unit. RegularOnly is left at its default, and the exceptional item is not expected.
        const QByteArray expected = SknLaidOut("0", "", "", "", bytes("Contract T"), 9) + SknLaidOut("01", "", "", "", bytes("Building"), 9)
                                    + SknLaidOut("0102", "", "", "", bytes("Chapter two"), 9)
                                    + SknLaidOut("010203", "", "", "", "", 9)
                                    + SknLaidOut("010203001", "2", "3.00", "10.50", bytes(text), 9)
                                    + SknLaidOut("010203002", "", "4.00", "2.00", bytes("No\\unit"), 9);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected);
    }

    // "Bill number": every kind of item with its quantity executed up to
    // the bill at its partial-execution share; with spaces as buildings each
    // space's executed quantity as it stands.
    void byBill_data()
    {
        QTest::addColumn<bool>("bySpaces");
        QTest::addColumn<QStringList>("expected");
        // Item 010203001 has 2 executed at a share of 50, which gives 1; 019999001 has 2 at 100,
        // which gives 2. The 4 of item 010203002 belong to bill 2, after the bill asked for, so it
        // shows 0.
        QTest::newRow("items") << false
                               << QStringList{"000000000||0|0|Contract T", "010000000||0|0|Building",
                                              "010200000||0|0|Chapter two", "010203000||0|0|", "010203001|2|1|0|Concrete",
                                              "010203002||0|0|No\\unit", "019900000||0|0|", "019999000||0|0|",
                                              "019999001|2|2|0|Exceptional"};
        // The same 2 at a share of 50 stays 2 here, as the share is not applied to spaces.
        QTest::newRow("spaces as buildings") << true
                                             << QStringList{"010200000||0|0|Chapter two", "010203000||0|0|",
                                                            "010203001|2|2|0|Concrete", "010203002||0|0|No\\unit",
                                                            "020200000||0|0|Chapter two", "020203000||0|0|",
                                                            "020203001|2|0|0|Concrete", "020203002||0|0|No\\unit"};
    }
    void byBill()
    {
        QFETCH(bool, bySpaces);
        QFETCH(QStringList, expected);
        contract(bySpaces);
        // contract() leaves the bill and report tables alone, so they are cleared here, or the
        // first data row's reports would still be there for the second.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctHH; DELETE FROM nuk.ctDiv; DELETE FROM nuk.ctDivSp"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak,Sofi) VALUES ('P','T',1,'2026-01-15',1,0),"
                                  "('P','T',2,'2026-02-15',1,0)"));
        if (bySpaces)
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                                      "('P','T',1,'000203001','01',2,50)"));
        else
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                      "('P','T',1,'010203001',2,50),('P','T',1,'019999001',2,100),('P','T',2,'010203002',4,100)"));
        TBoqExport e(*m_dm);
        e.ByBill = true;
        e.BillNum = 1;
        e.SpacesAsBuildings = bySpaces;
        const QString path = m_dir.filePath(QStringLiteral("bill.skn"));
        e.Write(path);
        const QStringList written = records(path);
        if (!bySpaces)
            QCOMPARE(written, expected);
        // Spaces as buildings: each space's records (items of every kind
        // are there in this mode too).
        for (const QString &r : expected)
            QVERIFY2(written.contains(r), qPrintable(r));
    }

    // A quantity wider than its field is refused naming the item, and the
    // file that was there stays.
    void refusalKeepsFile()
    {
        contract(false);
        // With two decimals this is 1234567.00, ten characters.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Kam=1234567 WHERE Sa='010203002'"));
        const QString path = m_dir.filePath(QStringLiteral("kept.skn"));
        {
            // The block closes the file, so that "old" is on disk before the export starts.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("old");
        }
        try {
            TBoqExport(*m_dm).Write(path);
            // Reached only when no exception came; QFAIL records the failure and leaves the test.
            QFAIL("written");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(QLatin1String("010203002")), e.what());
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll(), QByteArray("old"));
    }
};

QTEST_MAIN(tst_BoqExport)
#include "tst_BoqExport.moc"
