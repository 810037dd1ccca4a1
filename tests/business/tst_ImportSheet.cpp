// The one rule the workbook imports read cells by: a table of single
// cells, each written as the spreadsheet program stores it (numbers,
// texts, Booleans, error values, formulas with and without their result),
// and what the rule gives or how it refuses, naming sheet, row and column.
#include "business/ImportSheet.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "platform/office/XlsReader.h"
#include "tests/support/RawWorkbook.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <optional>

class tst_ImportSheet : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // A workbook whose first sheet, "Prices", holds the cell given (its
    // XML, at C4).
    QString workbook(const QByteArray &cell)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("c%1.xlsx").arg(++n));
        RawWorkbook::write(path, "Prices", "<row r=\"4\">" + cell + "</row>");
        return path;
    }
    static QByteArray text(const QByteArray &t)
    {
        return "<c r=\"C4\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    }
    static QByteArray value(const QByteArray &v, const QByteArray &attributes = {})
    {
        return "<c r=\"C4\"" + attributes + "><v>" + v + "</v></c>";
    }

private Q_SLOTS:
    void initTestCase() { HebrewInterface = false; }

    // refusal empty: the number given; otherwise the reason after the
    // cell's name.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("number") << value("12.5") << 12.5 << "";
        QTest::newRow("number as text") << text(" -3.25 ") << -3.25 << "";
        QTest::newRow("15 digits") << value("999999999999999") << 999999999999999.0 << "";
        QTest::newRow("formula with its result") << QByteArray("<c r=\"C4\"><f>1+1</f><v>2</v></c>") << 2.0 << "";
        QTest::newRow("text") << text("abc") << 0.0 << "\"abc\" is not a number.";
        QTest::newRow("nan") << text("nan") << 0.0 << "\"nan\" is not a number.";
        QTest::newRow("inf") << text("inf") << 0.0 << "\"inf\" is not a number.";
        QTest::newRow("-inf as value") << value("-inf") << 0.0 << "\"-inf\" is not a number.";
        QTest::newRow("1e300") << value("1e300") << 0.0
                               << "\"1e300\" is too large: a number holds at most 15 digits before the point.";
        QTest::newRow("16 digits") << text("1000000000000000") << 0.0
                                   << "\"1000000000000000\" is too large: a number holds at most 15 digits before the point.";
        QTest::newRow("TRUE") << value("1", " t=\"b\"") << 0.0 << "TRUE is not a number.";
        QTest::newRow("FALSE") << value("0", " t=\"b\"") << 0.0 << "FALSE is not a number.";
        QTest::newRow("error value") << value("#DIV/0!", " t=\"e\"") << 0.0 << "\"#DIV/0!\" is not a number.";
        QTest::newRow("formula without its result")
            << QByteArray("<c r=\"C4\"><f>A1*2</f></c>") << 0.0
            << "the result of its formula is not saved in the file. Save the workbook in the spreadsheet program first.";
    }
    void numbers()
    {
        QFETCH(QByteArray, cell);
        QFETCH(double, number);
        QFETCH(QString, refusal);
        const TImportSheet sheet(workbook(cell));
        QCOMPARE(sheet.Name(), QStringLiteral("Prices"));
        try {
            const std::optional<double> got = sheet.Number(4, 3);
            QVERIFY2(refusal.isEmpty(), "not refused");
            QVERIFY(got.has_value());
            QCOMPARE(*got, number);
        } catch (const TCellRefusal &e) {
            QCOMPARE(e.Text, QStringLiteral("Sheet \"Prices\", row 4, column C: ") + refusal
                                 + QStringLiteral(" Nothing was imported."));
            QCOMPARE(e.Row, 4);
            QCOMPARE(e.Column, 3);
        }
        QVERIFY(!sheet.Number(5, 3).has_value());
    }

    // A number written as text is read by the same rule however it is
    // written: taken (with the same value to the last bit) or refused as
    // the general number reading takes or refuses it, plain digits read at
    // once or not.
    void numberTextsAsTheGeneralReading_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *t : {"12.5", "-3.25", " 7 ", "0", "-0", "0.0", "007", "0.1", "0.30000000000000004",
                              "999999999999999", "999999999999999.9", "1000000000000000", "-999999999999999",
                              "1E-05", "1e+05", "2.5e3", "1e", "e5", "1.", ".5", "-.5", "+5", "1.2.3", "--1", "-",
                              "1,5", "1 000", "1e-320", "1e-400", "4.9e-324", "2.2250738585072014e-308", "1e308",
                              "0e999", "0.0000000000000000000000000000000000001",
                              "0.12345678901234567890123456789012345678901", "0x10", "1d", "١٢"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void numberTextsAsTheGeneralReading()
    {
        QFETCH(QString, text);
        bool generalOk = false;
        const double general = text.trimmed().toDouble(&generalOk);
        double value = 0;
        const bool taken = TImportSheet::ParseNumber(text, value);
        QCOMPARE(taken, generalOk && std::isfinite(general) && std::fabs(general) < TImportSheet::MaxMagnitude);
        if (taken) {
            QCOMPARE(value, general);
            QCOMPARE(std::signbit(value), std::signbit(general));
        }
    }

    // Whole numbers within their bounds (a line number of a note).
    void wholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("7") << value("7") << qint64(7) << "";
        QTest::newRow("7 as text") << text("7") << qint64(7) << "";
        QTest::newRow("2.5") << value("2.5") << qint64(0) << "\"2.5\" is not a whole number from 1 to 2147483647.";
        QTest::newRow("1e12") << value("1e12") << qint64(0) << "\"1e12\" is not a whole number from 1 to 2147483647.";
        QTest::newRow("-3") << value("-3") << qint64(0) << "\"-3\" is not a whole number from 1 to 2147483647.";
        QTest::newRow("text") << text("two") << qint64(0) << "\"two\" is not a number.";
    }
    void wholeNumbers()
    {
        QFETCH(QByteArray, cell);
        QFETCH(qint64, number);
        QFETCH(QString, refusal);
        const TImportSheet sheet(workbook(cell));
        try {
            QCOMPARE(sheet.WholeNumber(4, 3, 1, 2147483647).value_or(-1), number);
            QVERIFY2(refusal.isEmpty(), "not refused");
        } catch (const TCellRefusal &e) {
            QCOMPARE(e.Text, QStringLiteral("Sheet \"Prices\", row 4, column C: ") + refusal
                                 + QStringLiteral(" Nothing was imported."));
        }
    }

    // A sheet past the row limit of the settings is refused as it is read,
    // .xlsx and .xls alike, with what to do; one within it is read whole.
    void rowLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("xlsx") << QString() << "Prices";
        QTest::newRow("xls") << QStringLiteral(NUK_SOURCE_DIR "/tests/dunra/interfaces/data/notes.xls") << "";
    }
    void rowLimit()
    {
        QFETCH(QString, path);
        QFETCH(QString, sheet);
        if (path.isEmpty()) {
            path = m_dir.filePath(QStringLiteral("rows.xlsx"));
            RawWorkbook::write(path, "Prices",
                               "<row r=\"1\">" + RawWorkbook::value("A1", "1") + "</row><row r=\"2\">"
                                   + RawWorkbook::value("A2", "2") + "</row><row r=\"3\">" + RawWorkbook::value("A3", "3")
                                   + "</row>");
        }
        const auto restore = qScopeGuard([] { NukSettings::remove(QStringLiteral("Import"), QStringLiteral("MaxRows")); });
        NukSettings::setValue(QStringLiteral("Import"), QStringLiteral("MaxRows"), 3);
        QCOMPARE(TImportSheet(path).MaxRow(), 3);
        NukSettings::setValue(QStringLiteral("Import"), QStringLiteral("MaxRows"), 2);
        try {
            TImportSheet refused(path);
            QFAIL("read");
        } catch (const TCellRefusal &e) {
            QVERIFY2(e.Text.startsWith(QStringLiteral("Sheet \"%1\" has more than 2 rows: an import takes at most 2 "
                                                       "(the setting Import/MaxRows). Nothing was imported")
                                           .arg(sheet.isEmpty() ? TXlsReader(path).SheetName() : sheet)),
                     qPrintable(e.Text));
        }
    }

    // A workbook that names no sheet (only its sheet part) gives row and
    // column alone.
    void unnamedSheet()
    {
        const QString path = m_dir.filePath(QStringLiteral("unnamed.xlsx"));
        ZipArchive::create(path, {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"2\">"
                                                                   + RawWorkbook::text("B2", "abc")
                                                                   + "</row></sheetData></worksheet>"}});
        try {
            TImportSheet(path).Number(2, 2);
            QFAIL("not refused");
        } catch (const TCellRefusal &e) {
            QCOMPARE(e.Text, QStringLiteral("Row 2, column B: \"abc\" is not a number. Nothing was imported."));
        }
    }

    // Cells of formatting only (a sheet formatted far down) are no rows of
    // the import: they neither count nor reach the row limit.
    void formattedCellsAreNoRows()
    {
        const QString path = m_dir.filePath(QStringLiteral("formatted.xlsx"));
        RawWorkbook::write(path, "Prices",
                           "<row r=\"1\">" + RawWorkbook::value("A1", "1") + "</row><row r=\"2\">"
                               + RawWorkbook::value("A2", "2") + "</row><row r=\"900\"><c r=\"A900\"/><c r=\"B900\">"
                               "<v></v></c></row>");
        const auto restore = qScopeGuard([] { NukSettings::remove(QStringLiteral("Import"), QStringLiteral("MaxRows")); });
        NukSettings::setValue(QStringLiteral("Import"), QStringLiteral("MaxRows"), 2);
        const TImportSheet sheet(path);
        QCOMPARE(sheet.MaxRow(), 2);
        QCOMPARE(sheet.MaxColumn(), 1);
    }

    // A text longer than its column is refused by the cell, in the
    // program's language, shortened in the message.
    void longText()
    {
        const TImportSheet sheet(workbook(text(QByteArray(1000, 'x'))));
        QCOMPARE(sheet.Text(4, 3, 1000).size(), 1000);
        HebrewInterface = true;
        try {
            sheet.Text(4, 3, 20);
            QFAIL("not refused");
        } catch (const TCellRefusal &e) {
            QCOMPARE(e.Text, QStringLiteral("גליון \"Prices\", שורה 4, עמודה C: \"") + QString(30, QLatin1Char('x'))
                                 + QStringLiteral("…\" ארוך מ-20 תווים. לא נקלט דבר."));
            QVERIFY(e.message().startsWith(QLatin1String("NukExc_")));
        }
        HebrewInterface = false;
    }
};

QTEST_MAIN(tst_ImportSheet)
#include "tst_ImportSheet.moc"
