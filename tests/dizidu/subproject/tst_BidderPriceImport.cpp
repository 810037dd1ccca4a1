// A bidder's prices read back: the protection question, the rows read
// (codes normalised, empty prices skipped, the first row without a code
// ending), a bad price refused by its cell with the earlier prices kept,
// re-imports replacing, and the exchange file through its reader.
#include "dizidu/subproject/BidderPriceImport.h"
#include "dizidu/subproject/TenderWorkbook.h"
#include "dizidu/tools/exchange/SknFile.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"
#include "platform/office/XlsxBook.h"
#include "platform/office/XlsxReader.h"
#include "tests/support/RawWorkbook.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <random>

namespace {

// One item row of a returned workbook: code, and the price as a number,
// a text, or nothing.
struct Row
{
    // Written to column A as spelled here. An empty code leaves the cell out, which ends the
    // import at that row.
    QString code;
    // Only a double is written as a number cell, so the prices below are given as 5.0 and not 5.
    // An int would be written as text.
    QVariant price;
};

} // namespace

// Rows reach the data-driven tests as QList<Row> columns, which QTest stores by their meta type.
Q_DECLARE_METATYPE(Row)

class tst_BidderPriceImport : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Shared by the whole run, since the data module is created once with it. Tests that check the
    // questions clear them first.
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;
    // Numbers the file names, so that a workbook does not overwrite the one of an earlier case.
    int m_files = 0;

    // Writes the rows from the first item row down, codes in column A and prices in column E, and
    // returns the file's path. A null password leaves the sheet unprotected.
    QString workbook(const QList<Row> &rows, const QString &password)
    {
        const QString path = m_dir.filePath(QStringLiteral("b%1.xlsx").arg(++m_files));
        TXlsxBook b(path);
        int r = TTenderWorkbook::FirstItemRow;
        for (const Row &row : rows) {
            if (!row.code.isEmpty())
                b.WriteString(r, 1, row.code);
            if (row.price.typeId() == QMetaType::Double)
                b.WriteNumber(r, 5, row.price.toDouble());
            else if (!row.price.toString().isEmpty())
                b.WriteString(r, 5, row.price.toString());
            // Advances for a row without code or price too, so the n-th entry stands in sheet row
            // 5 + n. The cell names expected in the messages count on this.
            ++r;
        }
        if (!password.isNull())
            b.Protect(password);
        b.Close();
        return path;
    }
    // The same sheet saved again by an application: the SHA-512 form.
    QString resavedWorkbook(const QString &code, double price)
    {
        const QByteArray salt = "saltsaltsaltsalt";
        // The salt and the 100,000 rounds must be the same values that the sheetProtection element
        // below states, or the password would not match the hash.
        const QString hash = TXlsxReader::Sha512PasswordHash(TTenderWorkbook::Password, salt, 100000);
        const QString path = m_dir.filePath(QStringLiteral("s%1.xlsx").arg(++m_files));
        // The archive holds nothing but the sheet, with its item in row 6, where workbook() puts
        // its first item too. If the first item row moves, this text must move with it.
        ZipArchive::create(path, {{"xl/worksheets/sheet1.xml",
                                   "<worksheet><sheetData><row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>" + code.toUtf8()
                                       + "</t></is></c><c r=\"E6\"><v>" + QByteArray::number(price)
                                       + "</v></c></row></sheetData><sheetProtection algorithmName=\"SHA-512\" hashValue=\""
                                       + hash.toLatin1() + "\" saltValue=\"" + salt.toBase64()
                                       + "\" spinCount=\"100000\" sheet=\"1\"/></worksheet>"}});
        return path;
    }
    // The bidder's stored prices as "code=price", sorted by code, such as "0102003=5.5". It reads
    // the table through the data module's connection, after the import.
    QStringList prices(int kbl)
    {
        auto q = NewSpeedQuery(m_dm->DB);
        q->SQL << QStringLiteral("SELECT Sa,PrcKbl FROM ctHashvaaPrc WHERE Pr='P' AND Tpr='T' AND Kbl=%1 ORDER BY Sa").arg(kbl);
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->FieldByName(QStringLiteral("Sa")).AsString() + QLatin1Char('=')
                       + q->FieldByName(QStringLiteral("PrcKbl")).AsString();
        return out;
    }
    // Empties the price table for all bidders, then inserts the given value rows. Each %1 in them
    // becomes kbl, and a row may name another bidder outright. An empty text leaves the table
    // empty.
    void seed(int kbl, const QString &rows)
    {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctHashvaaPrc"));
        if (!rows.isEmpty())
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ") + rows.arg(kbl));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected messages below are the English ones.
        HebrewInterface = false;
        // One database serves all tests here, so a test that adds contract items has to remove
        // them again.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P','P')"));
        // Codes of 7: building 2, chapter 2, item 3.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur) VALUES ('P','T',0,1,0,2,2,0,3,1,1,0,1,'C')"));
        // The only two items of the contract, 01.02.003 and 01.03.001. Other codes in the
        // workbooks are unknown unless a test adds them.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) VALUES "
                                  "('P','T',0,'0102003',1,1,1,'a'),('P','T',0,'0103001',1,1,1,'b')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        // The contract found here stays current for all tests, and the imports go into it.
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T")));
        // The level widths add up: 2 + 2 + 0 + 3 = 7.
        QCOMPARE(m_dm->GetCodeLen(), 7);
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void normalizedCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        const QList<int> w224{2, 2, 4};
        // Each part is padded to the width of its level: 1, 02 and 003 become 01, 02 and 0003.
        QTest::newRow("short parts, dotted") << "1.02.003" << w224 << 8 << "01020003";
        QTest::newRow("full, dotted") << "01.02.0003" << w224 << 8 << "01020003";
        // With no dots there are no parts to pad, so the whole code is filled with zeros on the
        // left to 8 characters.
        QTest::newRow("without dots") << "102003" << w224 << 8 << "00102003";
        // Two parts do not fit three levels, so the dots are dropped and the remaining "12" is
        // padded as one number.
        QTest::newRow("other number of parts") << "1.2" << w224 << 8 << "00000012";
        // The parts fit their widths and give 02003, five characters. The missing building level
        // is then filled with zeros on the left, up to 7.
        QTest::newRow("no building level") << "02.003" << QList<int>{2, 3} << 7 << "0002003";
        // A part wider than its level is not cut, and neither is the result: eight characters
        // remain where seven are asked for.
        QTest::newRow("longer stays") << "123.45.678" << QList<int>{2, 2, 3} << 7 << "12345678";
    }
    void normalizedCodes()
    {
        QFETCH(QString, code);
        QFETCH(QList<int>, widths);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QCOMPARE(TBidderPriceImport::NormalizeCode(code, widths, length), expected);
    }

    // Ours: no question. Unprotected or another password: the question,
    // OK imports, Cancel leaves the earlier prices. Saved again with our
    // password (SHA-512): no question.
    void protection_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("resaved");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("after");
        // The import replaces, so a successful one leaves only the new price and the seeded
        // 0103001 is gone.
        const QStringList imported{QStringLiteral("0102003=5")};
        const QStringList earlier{QStringLiteral("0103001=1")};
        // The answer is false here and in the last row, so a question that should not come up
        // would cancel the import and fail the case.
        QTest::newRow("ours") << TTenderWorkbook::Password << false << false << false << imported;
        QTest::newRow("unprotected, OK") << QString() << false << true << true << imported;
        QTest::newRow("unprotected, Cancel") << QString() << false << false << true << earlier;
        QTest::newRow("other password, OK") << QStringLiteral("other99") << false << true << true << imported;
        QTest::newRow("saved again with ours") << QString() << true << false << false << imported;
    }
    void protection()
    {
        QFETCH(QString, password);
        QFETCH(bool, resaved);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(QStringList, after);
        seed(1, QStringLiteral("('P','T',%1,'0103001',1)"));
        const QString path = resaved ? resavedWorkbook(QStringLiteral("01.02.003"), 5)
                                     : workbook({{QStringLiteral("01.02.003"), 5.0}}, password);
        m_ui.questions.clear();
        // One scripted answer, for the one question that may come.
        m_ui.answers = {answer};
        const int written = TBidderPriceImport(*m_dm).ImportWorkbook(1, path);
        QCOMPARE(m_ui.questions.size(), asked ? 1 : 0);
        if (asked)
            QVERIFY(m_ui.questions.first().startsWith(QLatin1String("This file was changed!!!")));
        // The import returns the number of prices, or -1 when the user cancels. Which one is due
        // follows from the expected rows: "0102003=5" is only there after an import.
        QCOMPARE(written, after.first().startsWith(QLatin1String("0102003")) ? 1 : -1);
        QCOMPARE(prices(1), after);
    }

    // His prices given again: a price as it stands is left alone (the same
    // row version), a changed one written over, a new one added, one he no
    // longer gives deleted; another bidder's stay.
    void againWritesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("rewritten");
        const QString both = QStringLiteral("('P','T',%1,'0102003',5),('P','T',%1,'0103001',7.25)");
        QTest::newRow("the same prices again")
            << both << QList<Row>{{QStringLiteral("01.02.003"), 5.0}, {QStringLiteral("01.03.001"), 7.25}}
            << QStringList{"0102003=5", "0103001=7.25"} << QStringList{};
        // The left-out 0103001 is deleted. It does not appear among the rewritten rows, because
        // those are sought among the rows that exist afterwards.
        QTest::newRow("a price changed, another left out")
            << both << QList<Row>{{QStringLiteral("01.02.003"), 5.5}} << QStringList{"0102003=5.5"}
            << QStringList{"0102003"};
        QTest::newRow("a new price")
            << QStringLiteral("('P','T',%1,'0102003',5)")
            << QList<Row>{{QStringLiteral("01.02.003"), 5.0}, {QStringLiteral("01.03.001"), 7.0}}
            << QStringList{"0102003=5", "0103001=7"} << QStringList{"0103001"};
    }
    void againWritesOnlyWhatChanged()
    {
        QFETCH(QString, earlier);
        QFETCH(QList<Row>, rows);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, rewritten);
        seed(1, earlier);
        // Inserted after seed(), which empties the table for every bidder.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P','T',2,'0102003',4)"));
        // In PostgreSQL xmin names the transaction that wrote the row version and ctid its place
        // in the table. Even an update to the same value changes them, so equal texts mean that
        // the row was not touched.
        const QString versions = QStringLiteral("SELECT string_agg(Sa||':'||CAST(xmin AS text)||CAST(ctid AS text), ';' "
                                                "ORDER BY Sa) FROM nuk.ctHashvaaPrc WHERE Kbl=1");
        const QString other = QStringLiteral("SELECT CAST(xmin AS text)||CAST(ctid AS text) FROM nuk.ctHashvaaPrc WHERE Kbl=2");
        const QStringList before = m_db->value(versions).toString().split(QLatin1Char(';'));
        const QString otherBefore = m_db->value(other).toString();
        // The result counts the prices given, not the rows written: importing the same two prices
        // again returns 2 although neither row is rewritten.
        QCOMPARE(TBidderPriceImport(*m_dm).ImportWorkbook(1, workbook(rows, TTenderWorkbook::Password)),
                 int(expected.size()));
        QCOMPARE(prices(1), expected);
        QStringList written;
        // An entry that was not there before is a new or a rewritten row. The part before the
        // colon is its item code.
        for (const QString &row : m_db->value(versions).toString().split(QLatin1Char(';')))
            if (!before.contains(row))
                written << row.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(written, rewritten);
        QCOMPARE(m_db->value(other).toString(), otherBefore);
    }

    // Two users import the bidder's prices at once: the second waits for
    // the first's write, then writes over what it left: his prices are
    // the second workbook's, none of the first's left over.
    void twoUsersOneBidder()
    {
        seed(1, QString());
        // The other user takes an advisory lock for contract P|T and then inserts two prices. Such
        // a lock is held until its transaction ends, so whoever waits for the same key gets in
        // after those prices are settled.
        OtherUserTransaction user(
            *m_db, {QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || "
                                   "'|BidderPriceImport|' || 'P|T', 1))"),
                    QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P','T',1,'0102003',4),"
                                   "('P','T',1,'0103001',6)")});
        int written = 0;
        const QString error = ErrorShownBy([&] {
            written = TBidderPriceImport(*m_dm).ImportWorkbook(1, workbook({{QStringLiteral("01.02.003"), 5.0}},
                                                                           TTenderWorkbook::Password));
        });
        // The other transaction is finished before any check, as a failing check would leave the
        // function early.
        const QString otherError = user.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        // Shows that the two really overlapped. Without it the test would also pass if they had
        // simply run one after the other.
        QVERIFY(user.Waited());
        QCOMPARE(error, QString());
        QCOMPARE(written, 1);
        // The other user's 0103001=6 is gone, although it was not yet stored when this test began.
        // What gets replaced is the state found after the wait.
        QCOMPARE(prices(1), QStringList{"0102003=5"});
    }

    // Empty price skipped, the first row without a code ends the import
    // (the row under it is not read); a re-import replaces every earlier
    // price of the bidder and only his.
    void rowsAndReplace()
    {
        // Bidder 1 starts with a price for a code that is no item of the contract, which must go
        // too. Bidder 2's row is there to be left alone.
        seed(1, QStringLiteral("('P','T',%1,'0109009',3),('P','T',2,'0102003',4)"));
        // These are sheet rows 6 to 10. Row 7 has no price and is skipped, row 9 has a price but
        // no code and ends the reading, and row 10 is not reached. Two prices remain.
        const QString path = workbook({{QStringLiteral("01.02.003"), 5.5},
                                       {QStringLiteral("01.02.004"), QVariant(QString())},
                                       {QStringLiteral("1.03.001"), 7.0},
                                       {QString(), 9.0},
                                       {QStringLiteral("01.03.002"), 8.0}},
                                      TTenderWorkbook::Password);
        QCOMPARE(TBidderPriceImport(*m_dm).ImportWorkbook(1, path), 2);
        QCOMPARE(prices(1), (QStringList{QStringLiteral("0102003=5.5"), QStringLiteral("0103001=7")}));
        QCOMPARE(prices(2), QStringList{QStringLiteral("0102003=4")});
        TBidderPriceImport(*m_dm).ImportWorkbook(
            1, workbook({{QStringLiteral("01.03.001"), 6.0}}, TTenderWorkbook::Password));
        QCOMPARE(prices(1), QStringList{QStringLiteral("0103001=6")});
    }

    // A price that is not a number refuses the whole workbook by its cell;
    // the earlier prices stay.
    void badPriceRefused()
    {
        seed(1, QStringLiteral("('P','T',%1,'0103001',1)"));
        // The fourth row is sheet row 9, and the price column is E, which gives the cell named in
        // the message.
        const QString path = workbook({{QStringLiteral("01.02.003"), 5.0},
                                       {QStringLiteral("01.02.004"), 5.0},
                                       {QStringLiteral("01.03.001"), 5.0},
                                       {QStringLiteral("01.03.002"), QStringLiteral("abc")}},
                                      TTenderWorkbook::Password);
        try {
            TBidderPriceImport(*m_dm).ImportWorkbook(1, path);
            // Reached only when the import does not throw.
            QFAIL("imported");
        } catch (const NukError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("row 9, column E")), e.what());
        }
        // The three good rows above the bad one are not stored either.
        QCOMPARE(prices(1), QStringList{QStringLiteral("0103001=1")});
    }

    // Price cells the imports' one rule refuses, each named by sheet, row
    // and column; the earlier prices stay.
    void badCellsRefused_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("reason");
        const auto text = [](const char *t) { return RawWorkbook::text("E6", t); };
        QTest::newRow("nan") << text("nan") << "\"nan\" is not a number.";
        QTest::newRow("inf") << text("inf") << "\"inf\" is not a number.";
        QTest::newRow("-inf") << text("-inf") << "\"-inf\" is not a number.";
        // A number cell with a finite value, refused for its size and not for its form.
        QTest::newRow("1e300") << QByteArray("<c r=\"E6\"><v>1e300</v></c>")
                               << "\"1e300\" is too large: a number holds at most 15 digits before the point.";
        // A boolean cell holds 1 in the file, yet it must not be read as the price 1.
        QTest::newRow("TRUE") << QByteArray("<c r=\"E6\" t=\"b\"><v>1</v></c>") << "TRUE is not a number.";
        // The cell has a formula but no saved value, so there is no result to read.
        QTest::newRow("formula not saved")
            << QByteArray("<c r=\"E6\"><f>D6*2</f></c>")
            << "the result of its formula is not saved in the file. Save the workbook in the spreadsheet program first.";
    }
    void badCellsRefused()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QString, reason);
        seed(1, QStringLiteral("('P','T',%1,'0103001',1)"));
        const QString path = m_dir.filePath(QStringLiteral("r%1.xlsx").arg(++m_files));
        m_ui.answers.clear(); // the unprotected sheet is taken
        // Written as raw sheet XML, so that the cell reaches the reader exactly as given. The
        // sheet is called "Bids", as the expected message says.
        RawWorkbook::write(path, "Bids", "<row r=\"6\">" + RawWorkbook::text("A6", "01.02.003") + cell + "</row>");
        try {
            TBidderPriceImport(*m_dm).ImportWorkbook(1, path);
            QFAIL("imported");
        } catch (const NukError &e) {
            // The whole message is compared, so the wording of both the place and the reason is
            // fixed here.
            QCOMPARE(e.message(), QStringLiteral("NukExc_Sheet \"Bids\", row 6, column E: ") + reason
                                      + QStringLiteral(" Nothing was imported."));
        }
        QCOMPARE(prices(1), QStringList{QStringLiteral("0103001=1")});
    }

    // Two spellings of one code are one item priced twice: refused naming
    // both rows, before anything is written.
    void samePriceTwiceRefused()
    {
        seed(1, QStringLiteral("('P','T',%1,'0103001',1)"));
        // Both spellings normalise to 0102003. They stand in rows 6 and 7, and the message points
        // at the second one.
        const QString path = workbook({{QStringLiteral("01.02.003"), 5.0}, {QStringLiteral("0102003"), 6.0}},
                                      TTenderWorkbook::Password);
        try {
            TBidderPriceImport(*m_dm).ImportWorkbook(1, path);
            QFAIL("imported");
        } catch (const NukError &e) {
            QCOMPARE(e.message(), QStringLiteral("NukExc_Sheet \"Sheet1\", row 7, column A: item 0102003 is priced "
                                                 "twice, in rows 6 and 7. Nothing was imported."));
        }
        // The refusal comes before the earlier prices are replaced.
        QCOMPARE(prices(1), QStringList{QStringLiteral("0103001=1")});
    }

    // An item code holding what the database's copy form escapes (a
    // backslash, a tab) is an item like any other: priced, not listed.
    void codesWithEscapedCharacters_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("literal");
        // Both codes are exactly seven characters long, the backslash or tab counting as one, so
        // no zeros are added. The second column is the SQL form: a plain literal keeps the
        // backslash, while the E'' form in the next row turns \t into a tab.
        QTest::newRow("backslash") << QStringLiteral("AB\\C004") << QStringLiteral("'AB\\C004'");
        QTest::newRow("tab") << QStringLiteral("AB\tC005") << QStringLiteral("E'AB\\tC005'");
    }
    void codesWithEscapedCharacters()
    {
        QFETCH(QString, code);
        QFETCH(QString, literal);
        seed(1, QString());
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) VALUES ('P','T',0,%1,1,1,1,'x')")
                       .arg(literal));
        // Removes the added item even when a check fails and returns early, because the contract
        // is shared with the other tests. The text 'x' marks the rows to delete.
        const auto restore = qScopeGuard([&] { m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Teur='x'")); });
        m_ui.questions.clear();
        QCOMPARE(TBidderPriceImport(*m_dm).ImportWorkbook(1, workbook({{code, 6.0}}, TTenderWorkbook::Password)), 1);
        // No question means that the code was recognised as an item of the contract.
        QCOMPARE(m_ui.questions, QStringList());
        QCOMPARE(prices(1), QStringList{code + QStringLiteral("=6")});
    }

    // Codes that are no items of the contract are listed by their cells
    // and never stored: OK imports the others, Cancel keeps the earlier
    // prices.
    void unknownCodesListed_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void unknownCodesListed()
    {
        QFETCH(bool, answer);
        seed(1, QStringLiteral("('P','T',%1,'0103001',1)"));
        // The rows are 6 to 9 and the unknown codes stand in rows 7 and 9, hence A7 and A9 in the
        // question.
        const QString path = workbook({{QStringLiteral("01.02.003"), 5.0},
                                       {QStringLiteral("01.09.009"), 3.0},
                                       {QStringLiteral("01.03.001"), 7.0},
                                       {QStringLiteral("99.99.999"), 4.0}},
                                      TTenderWorkbook::Password);
        m_ui.questions.clear();
        m_ui.answers = {answer};
        // OK imports the two known codes, and Cancel returns -1 with nothing written.
        QCOMPARE(TBidderPriceImport(*m_dm).ImportWorkbook(1, path), answer ? 2 : -1);
        // The codes are listed as the workbook spells them, not in their normalised form, so the
        // user can find them in the sheet.
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("2 priced codes of sheet \"Sheet1\" are no items of the "
                                                            "contract; their prices are not imported:\nA7 (01.09.009)\n"
                                                            "A9 (99.99.999)\nImport the other prices?")});
        QCOMPARE(prices(1), answer ? (QStringList{QStringLiteral("0102003=5"), QStringLiteral("0103001=7")})
                                   : QStringList{QStringLiteral("0103001=1")});
    }

    // Seeded random workbooks of good and hostile cells: each is either
    // imported, every price stored a finite number of an item of the
    // contract and counted, or refused by a shown message with the earlier
    // prices kept.
    void fuzz()
    {
        // A fixed seed gives the same 150 workbooks on each run, so a failing case number can be
        // run again.
        std::mt19937 random(125);
        // The two items of the contract in two spellings each, so that the same item can turn up
        // twice in one workbook, and two codes that are no items.
        const QList<QByteArray> codes{"01.02.003", "0102003", "01.03.001", "1.03.001", "01.09.009", "9.9.9"};
        const QList<QByteArray> goodPrices{"5", "7.25", "0", "-3"};
        int imported = 0, refused = 0;
        for (int n = 0; n < 150; ++n) {
            seed(1, QStringLiteral("('P','T',%1,'0103001',1)"));
            QByteArray data;
            const int rows = 1 + int(random() % 5);
            // Chosen once for each workbook and used for all its cells.
            const int hostility = RawWorkbook::randomHostility(random);
            for (int r = 6; r < 6 + rows; ++r)
                data += "<row r=\"" + QByteArray::number(r) + "\">"
                        + RawWorkbook::randomCell(random, "A" + QByteArray::number(r), codes, hostility)
                        + RawWorkbook::randomCell(random, "E" + QByteArray::number(r), goodPrices, hostility) + "</row>";
            const QString path = m_dir.filePath(QStringLiteral("fuzz%1.xlsx").arg(n));
            RawWorkbook::write(path, "Bids", data);
            // Carries the case number and the sheet's rows into the failure messages, which is
            // enough to rebuild the case.
            const QByteArray where = "case " + QByteArray::number(n) + ": " + data;
            m_ui.answers.clear(); // the unprotected sheet is taken, and so are unknown codes
            try {
                const int written = TBidderPriceImport(*m_dm).ImportWorkbook(1, path);
                // The count returned must equal the number of rows stored.
                QVERIFY2(written == int(prices(1).size()), where);
                // Counts the stored prices that break a rule: a code without a matching item, or a
                // value not below 1e15. PostgreSQL sorts NaN above all numbers, so the negated
                // comparison catches NaN and infinity as well.
                QVERIFY2(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctHashvaaPrc h WHERE NOT EXISTS (SELECT 1 "
                                                    "FROM nuk.ctKK k WHERE k.Pr=h.Pr AND k.Tpr=h.Tpr AND k.Num=0 AND "
                                                    "k.Sa=h.Sa) OR NOT (abs(h.PrcKbl)<1e15)"))
                                 .toInt() == 0,
                         where);
                ++imported;
            } catch (const NukError &e) {
                // Only a NukError counts as a refusal. Another kind of exception is not caught
                // here and fails the test.
                ++refused;
                QVERIFY2(e.message().startsWith(QLatin1String("NukExc_")), QByteArray(where + " gave " + e.what()));
                QVERIFY2(prices(1) == QStringList{QStringLiteral("0103001=1")}, where);
            }
        }
        // Both outcomes come often, or the cases test little.
        QVERIFY2(imported >= 20 && refused >= 20,
                 qPrintable(QStringLiteral("%1 imported, %2 refused").arg(imported).arg(refused)));
    }

    // The exchange file, read by the bill-of-quantities reader: only the
    // contract's codes get a price; a file that cannot be read changes
    // nothing.
    void exchangeFile()
    {
        seed(1, QStringLiteral("('P','T',%1,'0103001',1)"));
        // The file does not exist. The import throws, and the check below shows that the earlier
        // price was not removed first.
        QVERIFY_THROWS_EXCEPTION(NukError, TBidderPriceImport(*m_dm).ImportSkn(1, m_dir.filePath(QStringLiteral("none.skn"))));
        QCOMPARE(prices(1), QStringList{QStringLiteral("0103001=1")});
        const QString path = m_dir.filePath(QStringLiteral("bid.skn"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A record of an item of the contract at price 11, with the code length 7 that the
        // contract has.
        f.write(TSknFile::WriteRecord({QStringLiteral("0102003"), QStringLiteral("1"), 1.0, 11.0, QStringLiteral("a")}, 7, false));
        // A code that the contract does not have. Its price 12 is left out, so the import below
        // returns 1.
        f.write(TSknFile::WriteRecord({QStringLiteral("0999999"), QStringLiteral("1"), 1.0, 12.0, QStringLiteral("x")}, 7, false));
        // Closed before the import, so that both records are in the file when it is read.
        f.close();
        QCOMPARE(TBidderPriceImport(*m_dm).ImportSkn(1, path), 1);
        QCOMPARE(prices(1), QStringList{QStringLiteral("0102003=11")});
    }

    // A workbook of 2,100 prices reports its row every 20 rows while read
    // (105 calls) and before each of the three batches written; stopped
    // while reading or after a batch was written, the bidder's earlier
    // prices stay as they were.
    void progressAndCancel_data()
    {
        QTest::addColumn<int>("stopAt");
        // The value is the number of the progress call that asks to stop. 0 matches no call,
        // because the count is at least 1 by then.
        QTest::newRow("never stopped") << 0;
        QTest::newRow("stopped while reading") << 50;
        // Calls 1 to 105 come from reading, 106 precedes the first batch and 107 the second.
        // Stopping at 107 therefore finds one batch already written, which has to be undone.
        QTest::newRow("stopped after a batch was written") << 107;
    }
    void progressAndCancel()
    {
        QFETCH(int, stopAt);
        // Adds items 0010001 to 0012100, so that the 2,100 codes are known and none is left out as
        // unknown.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) SELECT 'P','T',0,"
                                  "lpad(CAST(i AS text),7,'0'),1,1,1,'x' FROM generate_series(10001,12100) i"));
        seed(1, QStringLiteral("('P','T',%1,'0102003',5)"));
        QList<Row> rows;
        for (int i = 10001; i <= 12100; ++i)
            rows << Row{QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')), double(i % 90)};
        const QString path = workbook(rows, TTenderWorkbook::Password);
        TBidderPriceImport import(*m_dm);
        QList<int> reached;
        import.Progress = [&](int row, int total) {
            // Recorded before the decision, so the size already includes the current call.
            reached << row;
            // Returning false stops the import. The last of the 2,100 rows is 6 + 2,099 = 2105, so
            // a smaller total would stop it at once and fail the case.
            return total >= 2105 && int(reached.size()) != stopAt;
        };
        const int written = import.ImportWorkbook(1, path);
        // Removed before the checks, so that a failing one does not leave the added items in the
        // shared contract.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Sa>='0010001' AND Sa<='0012100'"));
        if (stopAt == 0) {
            QCOMPARE(written, 2100);
            // Reading gives 2,100 / 20 = 105 calls, and the batches give three more.
            QCOMPARE(reached.size(), 105 + 3);
            // The first call comes after 20 rows: rows 6 to 25. The 105th comes at 25 + 104 x 20 =
            // 2105, the last row.
            QCOMPARE(reached.value(0), 25);
            QCOMPARE(reached.value(104), 2105);
            // Each batch reports the sheet row of its first price. They lie 1,000 apart, so the
            // batches hold 1,000, 1,000 and 100 prices.
            QCOMPARE(reached.mid(105), (QList<int>{6, 1006, 2006}));
            QCOMPARE(prices(1).size(), 2100);
        } else {
            QCOMPARE(written, -1);
            // No further call comes after the one that asked to stop.
            QCOMPARE(reached.size(), stopAt);
            QCOMPARE(prices(1), QStringList{QStringLiteral("0102003=5")});
        }
    }
};

QTEST_MAIN(tst_BidderPriceImport)
#include "tst_BidderPriceImport.moc"
