// The exchange file's reader and writer: fields and their clean-up, record
// kinds, the five Hebrew encodings with their continuation order, the
// writer's widths and refusals, round trips, and seeded hostile files.
#include "dizidu/tools/exchange/SknFile.h"

#include "core/lib/CodePages.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/support/SknLaidOut.h"

#include <QTest>
#include <random>

Q_DECLARE_METATYPE(TSknEncoding)
Q_DECLARE_METATYPE(TSknLayout)

namespace {

const TSknLayout kLayout{2, 2, 2, 3}; // C = 9

QByteArray pad(const QByteArray &b, int width) { return b + QByteArray(std::max(0, int(width - b.size())), ' '); }
QByteArray right(const QByteArray &b, int width) { return QByteArray(std::max(0, int(width - b.size())), ' ') + b; }

// One record of the layout above: line 1 and line 2.
QByteArray record(const QByteArray &code, const QByteArray &unit, const QByteArray &qty, const QByteArray &price,
                  const QByteArray &d1, const QByteArray &d2 = QByteArray(), const TSknLayout &l = kLayout)
{
    const int c = l.CodeLen();
    return pad(code, c) + right(unit, 2) + right(qty, 9) + right(price, 12) + pad(d1, 150) + "\r\n" + QByteArray(c + 23, ' ') + pad(d2, 150) + "\r\n";
}

// Continuation records carry the same code: their texts join as they
// stand, after the text so far or in front of it by the encoding (as the
// staging does); the ends are trimmed last.
QList<TSknRecord> joined(const QList<TSknRecord> &read, TSknEncoding encoding)
{
    QList<TSknRecord> items;
    for (const TSknRecord &r : read) {
        if (!items.isEmpty() && items.last().Code() == r.Code()) {
            const bool before = encoding == TSknEncoding::EightBit || encoding == TSknEncoding::Ansi;
            items.last().Text = before ? r.Text + items.last().Text : items.last().Text + r.Text;
            continue;
        }
        items << r;
    }
    for (TSknRecord &r : items)
        r.Description = r.Text.trimmed();
    return items;
}

// Hebrew words of two to six letters with single spaces: its slices cut at
// 150, 300, 450 … inside words, before and after spaces.
QString hebrewText(int length, int shift)
{
    QString s;
    for (int w = 0; s.size() < length + shift + 10; ++w) {
        if (!s.isEmpty())
            s += QLatin1Char(' ');
        for (int k = 0; k < 2 + (w * 7 + 3) % 5; ++k)
            s += QChar(u'א' + (w * 5 + k * 3) % 27);
    }
    return s.mid(shift, length).trimmed();
}

// A 7-bit file's record: the text of each record (300 characters of the
// logical text, the last one shorter) in DOS visual order and 7-bit form,
// right-aligned in its 300 columns, line 2 first (the reader's order).
QByteArray sevenBit(const QByteArray &code, const QString &text, int c)
{
    QByteArray out;
    for (qsizetype at = 0; at < std::max<qsizetype>(1, text.size()); at += 300) {
        QByteArray visual = AnsiHebToOem(text.mid(at, 300));
        OemHebToHeb7Bit(visual);
        visual = QByteArray(300 - visual.size(), ' ') + visual;
        out.append(pad(code, c));
        out.append(at == 0 ? QByteArray(" 1        1           1") : QByteArray(23, ' '));
        out.append(visual.mid(150)).append("\r\n");
        out.append(QByteArray(c + 23, ' ')).append(visual.left(150)).append("\r\n");
    }
    return out;
}

} // namespace

class tst_SknFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = false;
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("leading zeros") << QByteArray("000001250") << true << 1250.0;
        QTest::newRow("0 00") << QByteArray("     0 00") << true << 0.0;
        QTest::newRow("blanks") << QByteArray("         ") << true << 0.0;
        QTest::newRow("short field") << QByteArray() << true << 0.0;
        QTest::newRow("12 50 refused") << QByteArray("    12 50") << false << 0.0;
        QTest::newRow(".50") << QByteArray("      .50") << true << 0.5;
        QTest::newRow("decimals") << QByteArray("  1234.75") << true << 1234.75;
        QTest::newRow("negative") << QByteArray("    -3.00") << true << -3.0;
        QTest::newRow("comma refused") << QByteArray("     3,50") << false << 0.0;
        QTest::newRow("letters refused") << QByteArray("      abc") << false << 0.0;
        QTest::newRow("exponent refused") << QByteArray("     1e30") << false << 0.0;
    }
    void numbers()
    {
        QFETCH(QByteArray, field);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const std::optional<double> v = TSknFile::ParseNumberField(field);
        QCOMPARE(v.has_value(), valid);
        if (valid)
            QCOMPARE(*v, value);
    }

    // The fields of a record, its code parts and the refusal naming the line.
    void fields()
    {
        const QByteArray bytes = record("0000", "  ", "         ", "            ", "Title")
                                 + record("0102", "  ", "         ", "            ", "Chapter two")
                                 + record("010203001", " 1", "000001250", "      100.50", "Item one")
                                 + record("010203002", "01", "     0 00", "            ", "Item two")
                                 + record("010203003", "99", "      .50", "           7", "Item three");
        const QList<TSknRecord> r = TSknFile::ReadAll(bytes, kLayout, TSknEncoding::Vvvv);
        QCOMPARE(r.size(), 5);
        QCOMPARE(r[0].Code(), QStringLiteral("000000000"));
        QCOMPARE(QStringList({r[1].Building, r[1].Chapter, r[1].SubChapter, r[1].Item}),
                 QStringList({"01", "02", "00", "000"}));
        QCOMPARE(r[1].Description, QStringLiteral("Chapter two"));
        QCOMPARE(r[2].Code(), QStringLiteral("010203001"));
        QCOMPARE(r[2].Unit, QStringLiteral("1"));
        QCOMPARE(r[2].Quantity, 1250.0);
        QCOMPARE(r[2].Price, 100.5);
        QCOMPARE(r[2].Line, 5);
        QCOMPARE(r[3].Unit, QStringLiteral("1"));
        QCOMPARE(r[3].Quantity, 0.0);
        QCOMPARE(r[4].Unit, QStringLiteral("99"));
        QCOMPARE(r[4].Quantity, 0.5);
        QCOMPARE(r[4].Price, 7.0);
        // A sample stops early.
        QCOMPARE(TSknFile::ReadAll(bytes, kLayout, TSknEncoding::Vvvv, 2).size(), 2);

        const QByteArray bad = record("010203001", " 1", "1", "1", "ok") + record("010203002", " 1", "    12 50", "1", "x");
        try {
            TSknFile::ReadAll(bad, kLayout, TSknEncoding::Vvvv);
            QFAIL("a quantity that is no number was read");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(QLatin1String("Line 3")) && e.message().contains(QLatin1String("12 50")),
                     e.what());
        }
        const QByteArray control = record("010203001", " 1", "1", "1", QByteArray("a\0b", 3));
        QVERIFY_THROWS_EXCEPTION(NukError, TSknFile::ReadAll(control, kLayout, TSknEncoding::Vvvv));
    }

    // LF-only files, a last record without its second line, a layout whose
    // sub-chapter level is off.
    void lineEnds()
    {
        QByteArray lf = record("010203001", " 1", "        2", "           3", "one", "more");
        lf.replace("\r\n", "\n");
        lf += pad("010203002", 9) + " 1" + "        4" + "           5" + "two\n";
        const QList<TSknRecord> r = TSknFile::ReadAll(lf, kLayout, TSknEncoding::Vvvv);
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].Description, QStringLiteral("one more"));
        QCOMPARE(r[1].Description, QStringLiteral("two"));
        QCOMPARE(r[1].Quantity, 4.0);

        const TSknLayout noT{2, 2, 0, 3};
        const QList<TSknRecord> t = TSknFile::ReadAll(record("0102001", " 2", "        1", "           1", "x", {}, noT)
                                                          + record("0102", "  ", "", "", "chapter", {}, noT),
                                                      noT, TSknEncoding::Vvvv);
        QCOMPARE(t[0].Code(), QStringLiteral("0102001"));
        QCOMPARE(t[0].SubChapter, QString());
        QCOMPARE(t[1].Item, QStringLiteral("000"));
        QCOMPARE(t[1].Chapter, QStringLiteral("02"));
    }

    // A hand-written phrase of Hebrew, parentheses, Latin and digits as
    // each encoding stores it, read back as the logical text.
    void encodings_data()
    {
        QTest::addColumn<TSknEncoding>("encoding");
        QTest::addColumn<QByteArray>("line1");
        QTest::addColumn<QByteArray>("line2");
        // "קיר (AB) 12 מ"ר": logical Windows Hebrew, or DOS visual order with
        // the older system's parentheses, or its 7-bit form.
        const QByteArray ansi("\xF7\xE9\xF8 (AB) 12 \xEE\"\xF8");
        QTest::newRow("7 bit") << TSknEncoding::SevenBit << QByteArray() << QByteArray("x\"n 12 (AB) xiw");
        QTest::newRow("8 bit") << TSknEncoding::EightBit << QByteArray("\x98\"\x8E 12 (AB) \x98\x89\x97") << QByteArray();
        QTest::newRow("Ansi") << TSknEncoding::Ansi << ansi << QByteArray();
        QTest::newRow("RevAnsi") << TSknEncoding::RevAnsi << QByteArray() << ansi;
        QTest::newRow("VVVV") << TSknEncoding::Vvvv << ansi << QByteArray();
    }
    void encodings()
    {
        QFETCH(TSknEncoding, encoding);
        QFETCH(QByteArray, line1);
        QFETCH(QByteArray, line2);
        const QList<TSknRecord> r = TSknFile::ReadAll(record("010203001", " 1", "1", "1", line1, line2), kLayout, encoding);
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].Description, QStringLiteral("קיר (AB) 12 מ\"ר"));
    }

    // Which line comes first in each encoding.
    void lineOrder_data()
    {
        QTest::addColumn<TSknEncoding>("encoding");
        QTest::addColumn<QString>("text");
        QTest::newRow("7 bit") << TSknEncoding::SevenBit << "TWO ONE";
        QTest::newRow("8 bit") << TSknEncoding::EightBit << "ONE TWO";
        QTest::newRow("Ansi") << TSknEncoding::Ansi << "ONE TWO";
        QTest::newRow("RevAnsi") << TSknEncoding::RevAnsi << "TWO ONE";
        QTest::newRow("VVVV") << TSknEncoding::Vvvv << "ONE TWO";
    }
    void lineOrder()
    {
        QFETCH(TSknEncoding, encoding);
        QFETCH(QString, text);
        const QList<TSknRecord> r = TSknFile::ReadAll(record("010203001", " 1", "1", "1", "  ONE  ", "TWO"), kLayout, encoding);
        QCOMPARE(r[0].Description, text);
    }

    // Writing: every line C+173 wide; descriptions of 150, 151, 300, 301
    // and 600 characters; the continuation record's blank fields; refusals.
    void writer_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("lines");
        QTest::newRow("150") << 150 << 2;
        QTest::newRow("151") << 151 << 2;
        QTest::newRow("300") << 300 << 2;
        QTest::newRow("301") << 301 << 4;
        QTest::newRow("600") << 600 << 4;
    }
    void writer()
    {
        QFETCH(int, length);
        QFETCH(int, lines);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u'א' + i % 27);
        const QByteArray out = TSknFile::WriteRecord({"010203001", "3", 12.5, 1234567.0, text}, 9, false);
        QList<QByteArray> l = out.split('\n');
        QCOMPARE(l.takeLast(), QByteArray());
        QCOMPARE(l.size(), lines);
        for (const QByteArray &line : l)
            QCOMPARE(line.size(), 9 + 173 + 1); // and its CR
        QCOMPARE(l[0].left(9 + 23), QByteArray("010203001 3    12.50  1234567.00"));
        if (lines > 2)
            QCOMPARE(l[2].left(9 + 23), QByteArray("010203001") + QByteArray(23, ' '));
        QCOMPARE(l[1].left(32), QByteArray(32, ' '));
        if (length == 150)
            QCOMPARE(l[1].trimmed(), QByteArray());
        // A header: the prefix and spaces; an empty number an empty field.
        QCOMPARE(TSknFile::WriteRecord({"0102", "", std::nullopt, std::nullopt, "x"}, 9, false).left(33),
                 QByteArray("0102") + QByteArray(28, ' ') + "x");
    }
    void writerRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::newRow("quantity 1,234,567.00") << "010203001" << "1" << 1234567.0 << 1.0;
        QTest::newRow("price too wide") << "010203001" << "1" << 1.0 << 1234567890.0;
        QTest::newRow("code too long") << "0102030011" << "1" << 1.0 << 1.0;
        QTest::newRow("unit too wide") << "010203001" << "123" << 1.0 << 1.0;
    }
    void writerRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, unit);
        QFETCH(double, quantity);
        QFETCH(double, price);
        try {
            TSknFile::WriteRecord({code, unit, quantity, price, "x"}, 9, false);
            QFAIL("written");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(code), e.what());
        }
    }

    // Our own file reads back as written: in Windows Hebrew with "VVVV",
    // in DOS Hebrew with "8 bit"; long descriptions over several records.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("dos");
        QTest::addColumn<TSknEncoding>("encoding");
        QTest::newRow("ansi, VVVV") << false << TSknEncoding::Vvvv;
        QTest::newRow("dos, 8 bit") << true << TSknEncoding::EightBit;
    }
    void roundTrip()
    {
        QFETCH(bool, dos);
        QFETCH(TSknEncoding, encoding);
        QStringList words;
        for (int i = 0; i < 120; ++i)
            words << QStringLiteral("בטון") + QString(i % 5, QChar(u'ב'));
        const QList<TSknRow> rows{{"010203001", "3", 12.5, 100.0, "עבודות עפר"},
                                  {"010203002", "1", 0.0, 7.25, words.join(QLatin1Char(' '))},
                                  {"010203003", "10", 1.0, 99999999.99, words.mid(0, 31).join(QLatin1Char(' '))}};
        QByteArray file;
        for (const TSknRow &row : rows)
            file += TSknFile::WriteRecord(row, 9, dos);
        const QList<TSknRecord> items = joined(TSknFile::ReadAll(file, kLayout, encoding), encoding);
        QCOMPARE(items.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(items[i].Code(), rows[i].Code);
            QCOMPARE(items[i].Unit, rows[i].Unit);
            QCOMPARE(items[i].Quantity, *rows[i].Quantity);
            QCOMPARE(items[i].Price, *rows[i].Price);
            QCOMPARE(items[i].Description, rows[i].Description);
        }
    }

    // Our writer lays records out byte for byte as the format's rules do,
    // cutting the description every 150 characters inside words too, in
    // every width layout, in Windows and in DOS Hebrew.
    void writerAsLaidOut_data()
    {
        QTest::addColumn<TSknLayout>("layout");
        QTest::addColumn<bool>("dos");
        for (const bool dos : {false, true}) {
            const QByteArray h = dos ? " DOS" : "";
            QTest::newRow(QByteArray("2 2 2 3" + h).constData()) << TSknLayout{2, 2, 2, 3} << dos;
            QTest::newRow(QByteArray("3 2 2 3" + h).constData()) << TSknLayout{3, 2, 2, 3} << dos;
            QTest::newRow(QByteArray("2 2 1 3" + h).constData()) << TSknLayout{2, 2, 1, 3} << dos;
            QTest::newRow(QByteArray("2 2 2 4" + h).constData()) << TSknLayout{2, 2, 2, 4} << dos;
            QTest::newRow(QByteArray("2 2 0 3 (no sub-chapter)" + h).constData()) << TSknLayout{2, 2, 0, 3} << dos;
            QTest::newRow(QByteArray("1 3 2 4" + h).constData()) << TSknLayout{1, 3, 2, 4} << dos;
        }
    }
    void writerAsLaidOut()
    {
        QFETCH(TSknLayout, layout);
        QFETCH(bool, dos);
        const int c = layout.CodeLen();
        const QString code = QString(c - 1, QLatin1Char('0')) + QLatin1Char('7');
        for (const int length : {0, 10, 150, 151, 299, 300, 301, 450, 600, 601, 899, 1200}) {
            for (const int shift : {0, 1, 2, 3}) {
                const QString text = hebrewText(length, shift);
                const QByteArray bytes = dos ? AnsiHebToOem(text) : ToCp1255(text);
                QCOMPARE(TSknFile::WriteRecord({code, "3", 12.5, 1234.0, text}, c, dos),
                         SknLaidOut(code.toLatin1(), "3", "12.50", "1234.00", bytes, c));
            }
        }
        // A header: its code's prefix, nothing in the number fields.
        QCOMPARE(TSknFile::WriteRecord({code.left(2), "", std::nullopt, std::nullopt, "כותרת"}, c, false),
                 SknLaidOut(code.left(2).toLatin1(), "", "", "", ToCp1255(QStringLiteral("כותרת")), c));
    }

    // Files laid out by the format's rules read back every field equal:
    // descriptions cut inside words at every 150 characters, with one to
    // three continuation records, in Windows Hebrew (VVVV), DOS Hebrew
    // (8 bit) and 7-bit Hebrew, in every width layout.
    void laidOutReadsBack_data()
    {
        QTest::addColumn<TSknLayout>("layout");
        QTest::addColumn<TSknEncoding>("encoding");
        for (const TSknEncoding e : {TSknEncoding::Vvvv, TSknEncoding::EightBit, TSknEncoding::SevenBit}) {
            const QByteArray n = e == TSknEncoding::Vvvv ? " VVVV" : e == TSknEncoding::EightBit ? " 8 bit" : " 7 bit";
            QTest::newRow(QByteArray("2 2 2 3" + n).constData()) << TSknLayout{2, 2, 2, 3} << e;
            QTest::newRow(QByteArray("3 2 2 3" + n).constData()) << TSknLayout{3, 2, 2, 3} << e;
            QTest::newRow(QByteArray("2 2 1 3" + n).constData()) << TSknLayout{2, 2, 1, 3} << e;
            QTest::newRow(QByteArray("2 2 0 4" + n).constData()) << TSknLayout{2, 2, 0, 4} << e;
            QTest::newRow(QByteArray("1 3 2 4" + n).constData()) << TSknLayout{1, 3, 2, 4} << e;
        }
    }
    void laidOutReadsBack()
    {
        QFETCH(TSknLayout, layout);
        QFETCH(TSknEncoding, encoding);
        const int c = layout.CodeLen();
        QByteArray file;
        QStringList texts;
        int n = 0;
        for (const int length : {5, 150, 151, 299, 300, 301, 450, 600, 750, 901, 1200}) {
            for (const int shift : {0, 1, 2, 3, 4, 5}) {
                const QString text = hebrewText(length, shift);
                QByteArray code = QByteArray::number(++n);
                code = QByteArray(c - code.size(), '0') + code;
                texts << text;
                if (encoding == TSknEncoding::SevenBit)
                    file += sevenBit(code, text, c);
                else
                    file += SknLaidOut(code, " 1", "1.00", "1.00",
                                    encoding == TSknEncoding::EightBit ? AnsiHebToOem(text) : ToCp1255(text), c);
            }
        }
        const QList<TSknRecord> items = joined(TSknFile::ReadAll(file, layout, encoding), encoding);
        QCOMPARE(items.size(), texts.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].Description.size(), texts[i].size());
            QCOMPARE(items[i].Description, texts[i]);
            QCOMPARE(items[i].Code(), QStringLiteral("%1").arg(i + 1, c, 10, QLatin1Char('0')));
            QCOMPARE(items[i].Unit, QStringLiteral("1"));
            QCOMPARE(items[i].Quantity, 1.0);
            QCOMPARE(items[i].Price, 1.0);
        }
    }

    // A first field that ends short while the second holds text was broken
    // between words by its writer: one space joins them. A full first field
    // runs on into the second as it stands.
    void piecesJoin()
    {
        const QByteArray full = QByteArray(149, 'a') + "b";
        QCOMPARE(TSknFile::ReadAll(record("010203001", " 1", "1", "1", full, "cd"), kLayout, TSknEncoding::Vvvv)[0].Description,
                 QString::fromLatin1(full + "cd"));
        QCOMPARE(TSknFile::ReadAll(record("010203001", " 1", "1", "1", full, " cd"), kLayout, TSknEncoding::Vvvv)[0].Description,
                 QString::fromLatin1(full + " cd"));
        QCOMPARE(TSknFile::ReadAll(record("010203001", " 1", "1", "1", "ab  ", "  cd"), kLayout, TSknEncoding::Vvvv)[0].Description,
                 QStringLiteral("ab cd"));
    }

    // A file cut short, and files in no known encoding, are refused naming
    // the line or the encoding.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        const QByteArray good = record("010203001", " 1", "        2", "           3", "one")
                                + record("010203002", " 1", "     1250", "           3", "two");
        QTest::newRow("cut in the quantity") << good.left(368 + 14) << "Line 3";
        QTest::newRow("cut in line 2") << good.left(good.size() - 60) << "Line 4";
        QTest::newRow("cut before the price, line ended")
            << good + pad("010203003", 9) + " 1" + "       12\r\n" << "Line 5";
        QTest::newRow("UTF-8") << QByteArray("010203001 1        2           3") + QStringLiteral("קיר").toUtf8() + "\r\n"
                               << "UTF-8";
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + good << "UTF-8";
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "0\x00" "1\x00", 6) << "UTF-16";
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        try {
            TSknFile::ReadAll(bytes, kLayout, TSknEncoding::Vvvv);
            QFAIL("read");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(says), e.what());
        }
    }

    // Seeded hostile files: cut, spliced and flipped bytes of good records.
    // Each is read whole or refused with a shown message; nothing else.
    void fuzz()
    {
        std::mt19937 random(100);
        const QByteArray good = record("0102", "  ", "", "", "chapter")
                                + record("010203001", " 1", "000001250", "      100.50", "one", "two")
                                + record("010203001", "  ", "", "", "three");
        const QByteArray alphabet("0123456789 .-+eE,\r\n\t\x1a\x80\xF9\xE0()aZ\0", 26);
        int read = 0, refused = 0;
        for (int n = 0; n < 3000; ++n) {
            QByteArray b = good;
            const int edits = 1 + int(random() % 6);
            for (int e = 0; e < edits; ++e) {
                if (b.isEmpty())
                    b = good;
                const qsizetype at = qsizetype(random() % b.size());
                switch (random() % 4) {
                case 0: b[at] = alphabet.at(random() % alphabet.size()); break;
                case 1: b.insert(at, alphabet.at(random() % alphabet.size())); break;
                case 2: b.remove(at, 1 + random() % 40); break;
                default: b.truncate(at); break;
                }
            }
            const auto encoding = TSknEncoding(random() % 5);
            try {
                const QList<TSknRecord> r = TSknFile::ReadAll(b, kLayout, encoding);
                for (const TSknRecord &rec : r)
                    QVERIFY(rec.Code().size() == kLayout.CodeLen() && std::isfinite(rec.Quantity) && std::isfinite(rec.Price));
                ++read;
            } catch (const NukError &e) {
                QVERIFY2(e.message().startsWith(QLatin1String("NukExc_")), e.what());
                ++refused;
            }
        }
        QVERIFY2(read > 300 && refused > 300, qPrintable(QStringLiteral("%1 read, %2 refused").arg(read).arg(refused)));
    }
};

QTEST_GUILESS_MAIN(tst_SknFile)
#include "tst_SknFile.moc"
