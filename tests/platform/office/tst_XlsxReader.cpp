// Reading workbooks that are damaged or made to harm: what the format
// allows is read as it says, the rest is the reader's error.
#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"
#include "platform/office/XlsxBook.h"
#include "platform/office/XlsxReader.h"
#include "tests/support/HostileInput.h"

#include <QTemporaryDir>
#include <malloc.h>
#include <QtTest>

namespace {

// Two strings, so indices 0 and 1 are valid and 2 is the first one past the list.
const QByteArray kShared = R"(<sst><si><t>first</t></si><si><t>second</t></si></sst>)";
// Two cell formats: 0 is plain, 1 joins the built-in number format 14 with the third fill, solid
// green. No numFmts element spells out format 14, so the reader has to know its text itself.
const QByteArray kStyles = R"(<styleSheet><fills><fill/><fill/><fill><patternFill><fgColor rgb="FF00FF00"/></patternFill></fill></fills><cellXfs><xf numFmtId="0" fillId="0"/><xf numFmtId="14" fillId="2"/></cellXfs></styleSheet>)";

// The rows are pasted in unchecked, so a test can pass broken XML. What goes into head lands
// before sheetData, which is where column definitions belong.
QByteArray sheetOf(const QByteArray &rows, const QByteArray &head = {})
{
    return "<worksheet>" + head + "<sheetData>" + rows + "</sheetData></worksheet>";
}

} // namespace

// Workbooks are built in m_dir, largely from hand-written XML, so that they can take forms
// TXlsxBook would not write. Many are read twice, whole and with ValuesOnly, and valuesDiffer()
// holds the two readings against each other.
class tst_XlsxReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A workbook of these parts; a null part is left out.
    QString book(const QByteArray &sheet, const QByteArray &shared = kShared, const QByteArray &styles = kStyles)
    {
        // No xl/workbook.xml is packed, so the reader has to find this sheet without a sheet list;
        // firstSheetInWorkbookOrder() covers the case with one.
        QVector<QPair<QByteArray, QByteArray>> parts{{"xl/worksheets/sheet1.xml", sheet}};
        // Null and empty differ here: a default-constructed QByteArray leaves the part out, while
        // QByteArray("") packs a part of zero bytes.
        if (!shared.isNull())
            parts.append({"xl/sharedStrings.xml", shared});
        if (!styles.isNull())
            parts.append({"xl/styles.xml", styles});
        // The name is the same for each call, so a new workbook replaces the last one and a path
        // returned earlier then leads to the new content.
        const QString path = m_dir.filePath(QStringLiteral("book.xlsx"));
        ZipArchive::create(path, parts);
        return path;
    }

    // What an import's reading (values only) gives for every cell is what
    // the whole reading gives; a cell of formatting only it leaves out.
    // Empty when they agree, else the first cell that differs.
    static QString valuesDiffer(const QString &path)
    {
        // A NukError from the whole reading is passed on to the caller; mutatedWorkbooks() counts
        // it as a refused workbook.
        const TXlsxReader all(path);
        // Held by pointer so that only the construction stands inside the try block while the
        // reader lives on for the comparison.
        std::unique_ptr<TXlsxReader> read;
        try {
            read = std::make_unique<TXlsxReader>(path, 0, TXlsxReader::Content::ValuesOnly);
        } catch (const NukError &e) {
            // Returned as a difference, not thrown: the whole reading has already succeeded, and a
            // NukError leaving here would look to mutatedWorkbooks() like a workbook that both
            // readings refuse.
            return QStringLiteral("refused by the values-only reading: ") + e.message();
        }
        const TXlsxReader &values = *read;
        // One stray cell far out can make the bounds huge, so past 200,000 cells no cell is
        // compared and the result is empty. The product needs 64 bits: 1,048,576 rows by 16,384
        // columns is 2^34, too much for an int.
        if (qint64(all.MaxRow()) * all.MaxColumn() > 200000)
            return {};
        // A type outside this list is expected to come back as "n" from the values-only reading,
        // while the whole reading may keep the text as written, such as "weird".
        static const QStringList known{"n", "s", "str", "inlineStr", "b", "e", "d"};
        // Both loops go one past the bounds, so the first row and column outside must be empty in
        // the values-only reading too; a sheet without cells still has A1 looked at.
        for (int r = 1; r <= all.MaxRow() + 1; ++r)
            for (int c = 1; c <= all.MaxColumn() + 1; ++c) {
                const TXlsxReader::Cell e = all.CellAt(r, c), v = values.CellAt(r, c);
                // A formula without a stored value counts as content; a cell with only a style
                // does not, and the values-only reading must then report it as absent. The type is
                // compared only for cells that are kept.
                const bool kept = !e.Value.isEmpty() || e.HasFormula;
                if (values.Has(TXlsxReader::Ref(r, c)) != kept || v.Value != e.Value || values.Value(r, c) != e.Value
                    || v.HasFormula != e.HasFormula
                    || (kept && v.Type != (known.contains(e.Type) ? e.Type : QStringLiteral("n"))))
                    return TXlsxReader::Ref(r, c) + QStringLiteral(": ") + v.Value.left(20) + QStringLiteral(" / ")
                           + e.Value.left(20);
                // The value seen in place is the one copied; a shared
                // string's index is given only for a cell showing one as it
                // stands.
                QStringView value, type;
                bool formula = false;
                const bool peeked = values.Peek(r, c, value, type, formula);
                const int shared = values.SharedIndex(r, c);
                // Peek() has to succeed exactly for the kept cells, and its outputs are looked at
                // only when it did. The index is checked one way: if it is zero or more, the cell
                // must be a plain "s" cell and the index within SharedCount(); a negative index is
                // accepted for any cell.
                if (peeked != kept || (peeked && (value != v.Value || type != v.Type || formula != v.HasFormula))
                    || (shared >= 0 && (!kept || v.HasFormula || v.Type != QLatin1String("s") || shared >= values.SharedCount())))
                    return TXlsxReader::Ref(r, c) + QStringLiteral(" seen in place: ") + value.left(20).toString();
            }
        return {};
    }

private Q_SLOTS:
    // An import keeps only values, compactly: each cell reads as the whole
    // reading gives it, also where the sheet writes rows out of order, a
    // reference twice (the later holds) or a text past 32,767 characters.
    void valuesOnlyAsWhole()
    {
        // 40,000 characters, above the 32,767 that a spreadsheet cell may hold, must come back
        // uncut.
        const QByteArray longText(40000, 'w');
        // Rows arrive in the order 3, 1, 3, 70000, and B3 appears in both rows numbered 3, first
        // as shared string 1 and then as the text "later".
        const QString path = book(sheetOf(
            R"(<row r="3"><c r="B3" t="s"><v>1</v></c><c r="A3"><v>7</v></c></row>)"
            R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + longText + R"(</t></is></c><c r="C1" s="1"/>)"
            R"(<c r="D1" t="s"><v>0</v><is><t>+x</t></is></c><c r="E1"><f>A3*2</f></c><c r="F1" t="b"><v>1</v></c>)"
            R"(<c r="G1" t="weird"><v>5</v></c></row>)"
            R"(<row r="3"><c r="B3" t="str"><v>later</v></c></row><row r="70000"><c r="A70000"><v>-1.5</v></c></row>)"));
        QCOMPARE(valuesDiffer(path), QString());
        const TXlsxReader r(path, 0, TXlsxReader::Content::ValuesOnly);
        QCOMPARE(r.Value(1, 1), QString::fromLatin1(longText));
        QCOMPARE(r.Value(3, 2), QStringLiteral("later"));
        // Shared string 0 is "first"; the inline text in the same cell is added behind it, so D1
        // is no longer a shared string as it stands.
        QCOMPARE(r.Value(1, 4), QStringLiteral("first+x"));
        // E1 has a formula and no stored value, and must be kept all the same.
        QVERIFY(r.CellAt(1, 5).HasFormula);
        QCOMPARE(r.CellAt(1, 6).Type, QStringLiteral("b"));
        // C1 carries only a style, so the values-only reading has no such cell.
        QVERIFY(!r.Has(QStringLiteral("C1")));
        QCOMPARE(r.Value(70000, 1), QStringLiteral("-1.5"));
        QCOMPARE(r.MaxRow(), 70000);
        // Column 7 comes from G1, whose unknown type does not keep it from being read.
        QCOMPARE(r.MaxColumn(), 7);
    }

    // The shared texts in the forms writers use, read by an import as by
    // the whole reading, also where what the import's fast reading leaves
    // to the general one comes after texts it read; what is not
    // well-formed refused by both.
    void valuesOnlySharedForms_data()
    {
        // The sheet used with these rows refers to strings 0 and 1, so a list that is to be
        // accepted needs at least two entries.
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("the spreadsheet program's own")
            << QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\r\n"
                          R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
                          R"(<si><t>01.01.001</t></si><si><t xml:space="preserve"> a </t></si><si><t/></si></sst>)")
            << true;
        // The runs of the first string join to "01.02.003". For the phonetic text in the second,
        // the test asks only that both readings treat it alike.
        QTest::newRow("runs and a phonetic reading")
            << QByteArray(R"(<sst><si><r><t>01.02</t></r><r><rPr><b/><sz val="11"/></rPr><t>.003</t></r></si>)"
                          R"(<si><t>x</t><rPh sb="0" eb="1"><t>y</t></rPh><phoneticPr fontId="1"/></si></sst>)")
            << true;
        // The two numeric references, one hexadecimal and one decimal, are the Hebrew letters
        // gimel and dalet. In the CDATA section <b> is text and not an element.
        QTest::newRow("comments, CDATA, entities, Hebrew")
            << QStringLiteral(R"(<sst><si><t> א&amp;ב &#x5D2;&#1491;&lt;&gt;&quot;&apos; </t></si><!-- by hand -->)"
                              R"(<si><t><![CDATA[<b>]]></t></si><si><t>x&#9;y</t></si></sst>)")
                   .toUtf8()
            << true;
        // XML turns \r\n into a single \n before a program sees the text, so a reading that copies
        // raw bytes would differ here. Ordinary literals are used because a raw one would keep the
        // backslashes.
        QTest::newRow("line ends in a text") << QByteArray("<sst><si><t>c\nd</t></si><si><t>a\r\nb</t></si></sst>") << true;
        // The unprefixed string comes first and the prefixed one second, so a switch of method in
        // the middle must neither lose nor repeat the first.
        QTest::newRow("prefixed elements")
            << QByteArray(R"(<sst xmlns:x="urn:x"><si><t>b</t></si><x:si><x:t>a</x:t></x:si></sst>)") << true;
        // The byte E9 is é in ISO-8859-1 but not valid UTF-8 before a '<', so the declared
        // encoding has to be honoured. It stands outside the raw literals, which do not interpret
        // escapes.
        QTest::newRow("another encoding declared")
            << QByteArray(R"(<?xml version="1.0" encoding="ISO-8859-1"?><sst><si><t>)" "\xe9" R"(</t></si><si><t>b</t></si></sst>)")
            << true;
        // As plain XML this is well-formed; the flag really says whether the reader accepts the
        // part, and an element inside a text is refused.
        QTest::newRow("an element inside a text")
            << QByteArray(R"(<sst><si><t>a<b/>c</t></si><si><t>b</t></si></sst>)") << false;
        // XML itself defines only amp, lt, gt, quot and apos; nbsp comes from HTML and is not
        // declared here.
        QTest::newRow("unknown entity") << QByteArray(R"(<sst><si><t>&nbsp;</t></si><si><t>b</t></si></sst>)") << false;
        // D7 opens a two-byte UTF-8 sequence, and the '<' after it cannot be its second byte.
        QTest::newRow("broken UTF-8") << QByteArray("<sst><si><t>a\xd7</t></si><si><t>b</t></si></sst>") << false;
        QTest::newRow("cut off") << QByteArray(R"(<sst><si><t>a</t></si><si><t>b</t></si>)") << false;
    }
    void valuesOnlySharedForms()
    {
        QFETCH(QByteArray, shared);
        QFETCH(bool, wellFormed);
        const QString path = book(sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"), shared);
        if (!wellFormed) {
            // Braces are needed: with parentheses, TXlsxReader(path); as a statement would declare
            // a new variable named path and open nothing. The call below has more arguments and
            // cannot be taken for a declaration.
            QVERIFY_THROWS_EXCEPTION(NukError, TXlsxReader{path});
            QVERIFY_THROWS_EXCEPTION(NukError, TXlsxReader(path, 0, TXlsxReader::Content::ValuesOnly));
            return;
        }
        QCOMPARE(valuesDiffer(path), QString());
        const TXlsxReader all(path), values(path, 0, TXlsxReader::Content::ValuesOnly);
        // The counts also cover strings that no cell refers to, such as the third one in the first
        // row of data.
        QCOMPARE(values.SharedCount(), all.SharedCount());
        // Two readings that both found nothing would agree as well, so A1 must really have a
        // value.
        QVERIFY(!values.Value(1, 1).isNull());
    }

    // The sheet's XML in the forms writers use, read by an import as by the
    // whole reading; what is not well-formed refused by both.
    void valuesOnlyForms_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<bool>("wellFormed");
        const QByteArray ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
        // The formula in C1 stands beside its stored result, 2.5 * 2 = 5. The x14ac prefix is
        // declared on the root here, unlike in the "undeclared prefix" row.
        QTest::newRow("the spreadsheet program's own")
            << QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\r\n"
                          R"(<worksheet)" + ns + R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
                          R"(mc:Ignorable="x14ac" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac">)"
                          R"(<sheetViews><sheetView rightToLeft="1" workbookViewId="0"/></sheetViews><sheetData>)"
                          R"(<row r="1" spans="1:3" x14ac:dyDescent="0.25"><c r="A1" t="s"><v>1</v></c><c r="B1"><v>2.5</v></c>)"
                          R"(<c r="C1" s="1"><f>B1*2</f><v>5</v></c></row></sheetData></worksheet>)")
            << true;
        // The prefix is bound to a made-up namespace and the row must still be found, so elements
        // go by their local names.
        QTest::newRow("prefixed elements")
            << QByteArray(R"(<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="2"><x:c r="A2" t="inlineStr"><x:is><x:t>a</x:t>)"
                          R"(</x:is></x:c></x:row></x:sheetData></x:worksheet>)")
            << true;
        // None of the cells has a reference, so they fall on A1 to D1. Attribute values come in
        // single and in double quotes, and both are legal XML.
        QTest::newRow("comments, CDATA, entities, Hebrew")
            << QStringLiteral(R"(<worksheet><!-- made by hand --><sheetData><row><c t='inlineStr'><is><t><![CDATA[<b>]]></t></is></c>)"
                              R"(<c t="inlineStr"><is><t xml:space="preserve"> א&amp;ב &#x5D2;&#1491;&lt;&gt;&quot;&apos; </t></is></c>)"
                              R"(<c t="str"><v>x&#9;y</v></c><c t='str'><v>שלום</v></c></row></sheetData></worksheet>)")
                   .toUtf8()
            << true;
        QTest::newRow("line ends in a text")
            << QByteArray("<worksheet><sheetData><row><c t=\"str\"><v>a\r\nb</v></c></row></sheetData></worksheet>") << true;
        QTest::newRow("another encoding declared")
            << QByteArray(R"(<?xml version="1.0" encoding="ISO-8859-1"?><worksheet><sheetData><row><c t="str"><v>)" "\xe9"
                          R"(</v></c></row></sheetData></worksheet>)")
            << true;
        // A hundred distinct names, e0 to e99, stand ahead of sheetData, so the one row is reached
        // only after all of them have been met.
        QByteArray names;
        for (int i = 0; i < 100; ++i)
            names += "<e" + QByteArray::number(i) + "/>";
        QTest::newRow("many element names")
            << QByteArray("<worksheet><extLst>" + names + R"(</extLst><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)")
            << true;
        // A hundred distinct attributes sit on a row that has no r among them, so its number still
        // has to come from its position.
        QByteArray attributes;
        for (int i = 0; i < 100; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
        QTest::newRow("many attributes")
            << QByteArray("<worksheet><sheetData><row" + attributes + R"(><c><v>1</v></c></row></sheetData></worksheet>)")
            << true;
        // An XML declaration may stand only at the very start of the document; one space before it
        // makes the part malformed.
        QTest::newRow("whitespace before the declaration")
            << QByteArray(R"( <?xml version="1.0"?><worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)")
            << false;
        QTest::newRow("end tag of another element")
            << QByteArray(R"(<worksheet><sheetData><row><c><v>1</c></v></row></sheetData></worksheet>)") << false;
        QTest::newRow("undeclared prefix")
            << QByteArray(R"(<worksheet><sheetData><row x14ac:dyDescent="1"><c><v>1</v></c></row></sheetData></worksheet>)")
            << false;
        // Attribute names must be unique within a tag, so neither A1 nor B1 may be picked quietly.
        QTest::newRow("attribute twice")
            << QByteArray(R"(<worksheet><sheetData><row><c r="A1" r="B1"><v>1</v></c></row></sheetData></worksheet>)") << false;
        // XML forbids this sequence in character data outside the end of a CDATA section.
        QTest::newRow("]]> in a text")
            << QByteArray(R"(<worksheet><sheetData><row><c t="str"><v>a]]>b</v></c></row></sheetData></worksheet>)") << false;
        QTest::newRow("text after the root")
            << QByteArray(R"(<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>x)") << false;
        // A document has exactly one root element, so reading must go on past the first root's end
        // tag to notice this one.
        QTest::newRow("a second root") << QByteArray(R"(<worksheet><sheetData/></worksheet><worksheet/>)") << false;
        QTest::newRow("unknown entity")
            << QByteArray(R"(<worksheet><sheetData><row><c t="str"><v>&nbsp;</v></c></row></sheetData></worksheet>)") << false;
        // Control characters below the space are not allowed in XML 1.0, apart from tab, line feed
        // and carriage return.
        QTest::newRow("a character XML refuses")
            << QByteArray("<worksheet><sheetData><row><c t=\"str\"><v>a\x01</v></c></row></sheetData></worksheet>") << false;
        QTest::newRow("broken UTF-8")
            << QByteArray("<worksheet><sheetData><row><c t=\"str\"><v>a\xd7</v></c></row></sheetData></worksheet>") << false;
        // Only the root's end tag is missing and the cell is complete, so a reading that stops at
        // the end of sheetData would wrongly accept it.
        QTest::newRow("cut off") << QByteArray(R"(<worksheet><sheetData><row><c><v>1</v></c></row></sheetData>)") << false;
    }
    void valuesOnlyForms()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(bool, wellFormed);
        const QString path = book(sheet);
        if (wellFormed) {
            QCOMPARE(valuesDiffer(path), QString());
            // Guards against two empty readings that agree: each accepted form contains at least
            // one row with a cell.
            QVERIFY(TXlsxReader(path, 0, TXlsxReader::Content::ValuesOnly).MaxRow() > 0);
        } else {
            QVERIFY_THROWS_EXCEPTION(NukError, TXlsxReader(path, 0));
            QVERIFY_THROWS_EXCEPTION(NukError, TXlsxReader(path, 0, TXlsxReader::Content::ValuesOnly));
        }
    }

    // A cell or row without its reference follows the one before it.
    void cellsWithoutReferences()
    {
        // Counting goes on from the last known place: the first two cells become A2 and B2, the
        // one after E2 becomes F2, and the row without a number becomes row 3.
        TXlsxReader r(book(sheetOf(R"(<row r="2"><c><v>1</v></c><c t="s"><v>1</v></c><c r="E2" s="1"><v>5</v></c><c><v>6</v></c></row>)"
                                   R"(<row><c t="inlineStr"><is><t>x</t></is></c></row>)")));
        QCOMPARE(r.Value(2, 1), QStringLiteral("1"));
        QCOMPARE(r.Value(2, 2), QStringLiteral("second"));
        QCOMPARE(r.Value(2, 5), QStringLiteral("5"));
        // E2 has format 1, whose number format 14 reads as "mm-dd-yy" and whose fill is the green
        // one.
        QCOMPARE(r.CellAt(QStringLiteral("E2")).NumberFormat, QStringLiteral("mm-dd-yy"));
        QCOMPARE(r.CellAt(QStringLiteral("E2")).Fill, QColor(0, 0xff, 0));
        QCOMPARE(r.Value(2, 6), QStringLiteral("6"));
        QCOMPARE(r.Value(3, 1), QStringLiteral("x"));
        // A missing reference must not end up stored as a cell under an empty name.
        QVERIFY(!r.Has(QString()));
        QCOMPARE(r.MaxRow(), 3);
        QCOMPARE(r.MaxColumn(), 6);
    }

    // The first worksheet is the workbook's first, whatever its part is
    // called; a string of several runs reads as one text.
    void firstSheetInWorkbookOrder()
    {
        // "Progress" is listed first, and its rId7 leads to sheet2.xml. Going by part name or by
        // sheetId would open sheet1.xml and give "1" for A1.
        const QString path = m_dir.filePath(QStringLiteral("ordered.xlsx"));
        ZipArchive::create(
            path, {{"xl/workbook.xml", R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
                                       R"(<sheet name="Progress" sheetId="2" r:id="rId7"/><sheet name="Old" sheetId="1" r:id="rId1"/>)"
                                       R"(</sheets></workbook>)"},
                   {"xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
                                                  R"(<Relationship Id="rId7" Target="worksheets/sheet2.xml"/></Relationships>)"},
                   {"xl/worksheets/sheet1.xml", sheetOf(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")},
                   {"xl/worksheets/sheet2.xml", sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)")},
                   {"xl/sharedStrings.xml", R"(<sst><si><r><t>01.02</t></r><r><rPr><b/></rPr><t>.003</t></r></si></sst>)"}});
        TXlsxReader r(path);
        QCOMPARE(r.Value(1, 1), QStringLiteral("01.02.003"));
    }

    void columnWidthRanges()
    {
        // The ranges overlap from 150 to 200 and the later one holds there, so 149 keeps 9 and 150
        // has 3. Past the last column, 16384, the width is 0.
        TXlsxReader r(book(sheetOf({}, R"(<cols><col min="1" max="200" width="9"/><col min="150" max="16384" width="3"/></cols>)")));
        QCOMPARE(r.ColumnWidth(1), 9.0);
        QCOMPARE(r.ColumnWidth(149), 9.0);
        QCOMPARE(r.ColumnWidth(150), 3.0);
        QCOMPARE(r.ColumnWidth(16384), 3.0);
        QCOMPARE(r.ColumnWidth(16385), 0.0);
    }

    void refusedWorkbooks_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<QByteArray>("styles");
        // Null, so book() leaves the part out; the "shared strings empty" row passes
        // QByteArray("") to have the part present with nothing in it.
        const QByteArray none;
        auto cell = [](const QByteArray &attributes, const QByteArray &value = "1") {
            return sheetOf("<row><c " + attributes + "><v>" + value + "</v></c></row>");
        };
        // Sixteen letters in base 26 exceed even 64 bits, so a column number summed up without a
        // limit would overflow and could land back inside the sheet.
        QTest::newRow("long column letters") << cell(R"(r="AAAAAAAAAAAAAAAA1")") << kShared << kStyles;
        // These are letters to Unicode but not A to Z, so a general letter test would let them
        // through.
        QTest::newRow("Hebrew column letters") << cell(QStringLiteral(R"(r="אבג1")").toUtf8()) << kShared << kStyles;
        // XFD is 24*676 + 6*26 + 4 = 16384, the last column, which makes XFE 16385.
        QTest::newRow("past column XFD") << cell(R"(r="XFE1")") << kShared << kStyles;
        QTest::newRow("past row 1048576") << cell(R"(r="A1048577")") << kShared << kStyles;
        QTest::newRow("negative row") << cell(R"(r="A-1")") << kShared << kStyles;
        QTest::newRow("row zero") << cell(R"(r="A0")") << kShared << kStyles;
        QTest::newRow("no row") << cell(R"(r="A")") << kShared << kStyles;
        QTest::newRow("negative row element") << sheetOf(R"(<row r="-1"><c><v>1</v></c></row>)") << kShared << kStyles;
        // The row has no cells, yet its number alone is enough for refusal.
        QTest::newRow("row element past the sheet") << sheetOf(R"(<row r="1048577"/>)") << kShared << kStyles;
        // The second cell has no reference of its own; counting on from XFD gives column 16385, so
        // implied places need the same limit as written ones.
        QTest::newRow("cells without reference past XFD")
            << sheetOf(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)") << kShared << kStyles;
        // Adding one to this number overflows an int, so a loop over the range would not end
        // properly; the bounds must be checked before anything steps through them.
        QTest::newRow("column range at the int limit")
            << sheetOf({}, R"(<cols><col min="2147483647" max="2147483647" width="1"/></cols>)") << kShared << kStyles;
        QTest::newRow("column range past XFD")
            << sheetOf({}, R"(<cols><col min="1" max="2147483647" width="1"/></cols>)") << kShared << kStyles;
        QTest::newRow("column range reversed")
            << sheetOf({}, R"(<cols><col min="5" max="2" width="1"/></cols>)") << kShared << kStyles;
        // The list holds two strings, so 2 is the first index outside it.
        QTest::newRow("shared string past the list") << cell(R"(r="A1" t="s")", "2") << kShared << kStyles;
        QTest::newRow("shared string negative") << cell(R"(r="A1" t="s")", "-1") << kShared << kStyles;
        QTest::newRow("shared string not a number") << cell(R"(r="A1" t="s")", "one") << kShared << kStyles;
        QTest::newRow("shared strings missing") << cell(R"(r="A1" t="s")", "0") << none << kStyles;
        // The cell is a plain number and uses no shared string; the damaged part alone causes the
        // refusal. Thirty bytes end just after the opening tag of the second string.
        QTest::newRow("shared strings cut off") << cell(R"(r="A1")") << kShared.left(30) << kStyles;
        QTest::newRow("shared strings broken") << cell(R"(r="A1")") << QByteArray("<sst><si></sst>") << kStyles;
        QTest::newRow("shared strings empty") << cell(R"(r="A1")") << QByteArray("") << kStyles;
        // Forty bytes end with the '<' of patternFill, so the cut falls inside a tag.
        QTest::newRow("styles cut off") << cell(R"(r="A1")") << kShared << kStyles.left(40);
        QTest::newRow("styles missing for a styled cell") << cell(R"(r="A1" s="1")") << kShared << none;
        // kStyles has formats 0 and 1, so 2 is the first one past the list.
        QTest::newRow("cell format past the list") << cell(R"(r="A1" s="2")") << kShared << kStyles;
        QTest::newRow("cell format not a number") << cell(R"(r="A1" s="x")") << kShared << kStyles;
    }
    void refusedWorkbooks()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QByteArray, shared);
        QFETCH(QByteArray, styles);
        QVERIFY_THROWS_EXCEPTION(NukError, TXlsxReader(book(sheet, shared, styles)));
    }

    // The archive's limits hold for a workbook too: a sheet that unpacks
    // to far more than it packs is refused before it is read.
    void packedTooTightRefused()
    {
        // Blanks inside sheetData are harmless XML, so the refusal can come only from the size:
        // three megabytes of one byte pack down to a few kilobytes.
        const QByteArray blank(3 * 1024 * 1024, ' ');
        QVERIFY_THROWS_EXCEPTION(NukError, TXlsxReader(book(sheetOf(blank))));
    }

    // Thousands of seeded mutations of a written workbook's parts (and a
    // few of the archive itself): each reads within the sheet's bounds or
    // is the reader's error, within the watchdog's seconds and 200 MB more
    // memory.
    void mutatedWorkbooks()
    {
        const QString seed = m_dir.filePath(QStringLiteral("seed.xlsx"));
        {
            TXlsxBook book(seed);
            TXlsxStyle style;
            style.Fill = QColor(0xff, 0x80, 0x80);
            style.NumberFormat = QStringLiteral("dd/mm/yyyy");
            book.MergeRange(1, 1, 1, 3, QStringLiteral("כותרת"), style);
            book.WriteString(2, 1, QStringLiteral("שם"));
            book.WriteNumber(2, 2, 1234.5);
            // Column 27 is AA, which puts a two-letter reference into the seed for the mutations
            // to work on.
            book.WriteString(3, 27, QStringLiteral("AA"));
            book.SetRightToLeft();
            book.AutoFitColumns();
            book.Close();
        }
        QVector<QPair<QByteArray, QByteArray>> parts;
        {
            ZipArchive zip(seed);
            // The parts the reader reads; the others only cost time.
            for (int i = 0; i < zip.entries().size(); ++i)
                if (QByteArrayList{"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"}.contains(
                        zip.entries().at(i).rawName))
                    parts.append({zip.entries().at(i).rawName, zip.read(i)});
            // If the writer renamed a part, it would silently drop out of the mutations; this
            // check makes that fail at once.
            QCOMPARE(parts.size(), 3);
        }
        // Among these are values at the edge of the integer types, a reference one row past the
        // sheet, and stray tags. 4294967296 is 2^32, which becomes 0 when cut to 32 bits.
        const QList<QByteArray> tokens{"2147483647", "-1", "4294967296", "AAAAAAAAAAAAAAAA1", "XFD1048577",
                                       QStringLiteral("אב1").toUtf8(), "", "<c>", "</row>", "\"", "1e9"};
        const QList<QByteArray> binary = HostileInput::binaryTokens();
        // The fixed seed gives the same draws in each run, so the case number in a failure message
        // leads back to the same workbook. Adding or removing a draw in the loop changes the cases
        // after it.
        std::mt19937 random(39);
        // Packing each case takes and frees zlib's tables: kept by malloc
        // instead of given back and faulted in again every time.
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
        QVERIFY(HostileInput::limitGrowth(200 * 1024 * 1024));
        const QString path = m_dir.filePath(QStringLiteral("mutated.xlsx"));
        // Counts the workbooks that could be read, so that the test cannot pass with each case
        // refused.
        int read = 0;
        for (int i = 0; i < 3000; ++i) {
            // Starts again from the unchanged parts, so damage does not pile up from case to case.
            QVector<QPair<QByteArray, QByteArray>> mutated = parts;
            for (auto &part : mutated)
                if (part.first.endsWith(".xml") && random() % 3 == 0)
                    part.second = HostileInput::mutate(part.second, random, tokens);
            // Renamed over an old file, the new one would be flushed to disk.
            QFile::remove(path);
            ZipArchive::create(path, mutated);
            if (random() % 10 == 0) {
                // The file object ends with this block, which writes out its buffer and closes it
                // before the reader opens the path.
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                const QByteArray bytes = HostileInput::mutate(f.readAll(), random, binary);
                // The mutated bytes may be fewer than before, so the file is emptied first or an
                // old tail would remain. readAll() left the position at the end, hence the seek
                // back to the start.
                f.resize(0);
                f.seek(0);
                f.write(bytes);
            }
            const QByteArray name = "workbook mutation " + QByteArray::number(i);
            QString problem;
            HostileInput::armWatchdog(5, name);
            try {
                TXlsxReader r(path);
                // The bounds come first: numbers outside the sheet are a failure by themselves,
                // and the comparison would take them as its loop limits.
                if (r.MaxRow() < 0 || r.MaxRow() > 1048576 || r.MaxColumn() < 0 || r.MaxColumn() > 16384)
                    problem = QStringLiteral("past the sheet: %1 rows, %2 columns").arg(r.MaxRow()).arg(r.MaxColumn());
                else
                    problem = valuesDiffer(path);
                // Reached only when no NukError was thrown, thus also for a workbook that was read
                // but shows a problem.
                ++read;
            } catch (const NukError &e) {
                // Running short of memory would be a failure the limit hid.
                if (e.message().contains(QLatin1String("memory"), Qt::CaseInsensitive)
                    || e.message().contains(QLatin1String("malloc"), Qt::CaseInsensitive))
                    problem = e.message();
                // What the whole reading refuses, an import refuses too.
                try {
                    // Success is the failure here and replaces whatever problem was noted above; a
                    // second NukError is expected and leaves problem unchanged.
                    TXlsxReader values(path, 0, TXlsxReader::Content::ValuesOnly);
                    problem = QStringLiteral("read by the values-only reading, refused by the whole: ") + e.message();
                } catch (const NukError &) {
                }
            }
            // Must come before the check below, because QVERIFY2 returns from the function on
            // failure and would leave the watchdog running.
            HostileInput::disarmWatchdog();
            QVERIFY2(problem.isEmpty(), qPrintable(name + ": " + problem));
        }
        QVERIFY(read > 0);
    }

    // The sheet's protection in the forms a workbook carries it: the
    // writer's legacy hash (checked against what the writer stored), none,
    // a protection without a password, and the salted SHA-512 form an
    // application writes when it saves the sheet again.
    void sheetProtection_data()
    {
        // The plain literals streamed into this column are stored by Qt Test as QString, which is
        // why the column has that type.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<bool>("ours");
        QTest::newRow("legacy, our password") << "legacy" << true << true;
        QTest::newRow("legacy, another password") << "other" << true << false;
        QTest::newRow("unprotected") << "none" << false << false;
        // Protected with an empty password: the sheet counts as protected, yet our password must
        // not be recognised as its own.
        QTest::newRow("no password") << "empty" << true << false;
        QTest::newRow("sha-512, our password") << "sha" << true << true;
        // The hash is correct for our password but was made with a different salt from the one
        // stored, so a check that ignores the stored salt would wrongly match.
        QTest::newRow("sha-512, another salt") << "sha-salt" << true << false;
    }
    void sheetProtection()
    {
        QFETCH(QString, kind);
        QFETCH(bool, isProtected);
        QFETCH(bool, ours);
        const QString password = QStringLiteral("ab3cd9x");
        QString path = m_dir.filePath(QStringLiteral("protected.xlsx"));
        if (kind.startsWith(QLatin1String("sha"))) {
            const QByteArray salt = "0123456789abcdef";
            // The 1000 rounds have to equal the spinCount written below, since the reader repeats
            // the hash with the number it finds in the sheet.
            const QString hash = TXlsxReader::Sha512PasswordHash(password, salt, 1000);
            const QByteArray stored = kind == QLatin1String("sha") ? salt.toBase64() : QByteArray("AAAA");
            // TXlsxBook is not used for this form, so the element is spliced in by hand right
            // after sheetData. path now points to book()'s file and not to protected.xlsx.
            path = book(sheetOf("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")
                            .replace(QByteArray("</sheetData>"), QByteArray("</sheetData><sheetProtection algorithmName=\"SHA-512\" hashValue=\""
                                                         + hash.toLatin1() + "\" saltValue=\"" + stored
                                                         + "\" spinCount=\"1000\" sheet=\"1\" objects=\"1\"/>")));
        } else {
            // For "none" no branch below applies and Protect() is never called, which gives the
            // unprotected sheet.
            TXlsxBook b(path);
            b.WriteString(1, 1, QStringLiteral("x"));
            if (kind == QLatin1String("legacy"))
                b.Protect(password);
            else if (kind == QLatin1String("other"))
                b.Protect(QStringLiteral("zz1"));
            else if (kind == QLatin1String("empty"))
                b.Protect(QString());
            b.Close();
        }
        const TXlsxReader r(path);
        QCOMPARE(r.Protection().Protected, isProtected);
        QCOMPARE(r.ProtectedWith(password), ours);
        // Here the hash stored by the writer is compared with the one the reader computes from the
        // password, so the two sides must use the same algorithm.
        if (kind == QLatin1String("legacy"))
            QCOMPARE(r.Protection().LegacyHash, TXlsxReader::LegacyPasswordHash(password));
    }

    // The writer's formulas, open cells and widths read back.
    void formulasAndOpenCells()
    {
        const QString path = m_dir.filePath(QStringLiteral("formulas.xlsx"));
        TXlsxBook b(path);
        TXlsxStyle open;
        // The sheet is never protected in this test; the open or locked mark belongs to the cell's
        // format and must read back without it.
        open.Unlocked = true;
        b.WriteNumber(1, 1, 2);
        b.WriteNumber(1, 2, 0, open);
        b.WriteFormula(1, 3, QStringLiteral("=A1*B1"));
        // Sets columns 1 to 3, and the check below looks at column 2, inside the range and not at
        // its ends.
        b.SetColumnWidth(1, 3, 15);
        b.Close();
        const TXlsxReader r(path);
        // The leading '=' is given to the writer but is not part of the formula as stored.
        QCOMPARE(r.CellAt(QStringLiteral("C1")).Formula, QStringLiteral("A1*B1"));
        QVERIFY(!r.CellAt(QStringLiteral("B1")).Locked);
        // A1 was written without a style, and a cell is locked unless its format says otherwise.
        QVERIFY(r.CellAt(QStringLiteral("A1")).Locked);
        QCOMPARE(int(r.ColumnWidth(2)), 15); // the writer stores its padding too
    }
};

QTEST_GUILESS_MAIN(tst_XlsxReader)
#include "tst_XlsxReader.moc"
