// The exchange file's reader and writer: fields and their clean-up, record
// kinds, the five Hebrew encodings with their continuation order, the
// writer's widths and refusals, round trips, and seeded hostile files.
#include "dizidu/tools/exchange/SknFile.h"

#include "core/lib/CodePages.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QTest>
#include <random>

Q_DECLARE_METATYPE(TSknEncoding)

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
        QList<TSknRecord> read = TSknFile::ReadAll(file, kLayout, encoding);
        // Continuation records carry the same code: join them as the
        // staging does.
        QList<TSknRecord> items;
        for (const TSknRecord &r : read) {
            if (!items.isEmpty() && items.last().Code() == r.Code()) {
                items.last().Description = encoding == TSknEncoding::EightBit
                                               ? r.Description + QLatin1Char(' ') + items.last().Description
                                               : items.last().Description + QLatin1Char(' ') + r.Description;
                continue;
            }
            items << r;
        }
        QCOMPARE(items.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(items[i].Code(), rows[i].Code);
            QCOMPARE(items[i].Unit, rows[i].Unit);
            QCOMPARE(items[i].Quantity, *rows[i].Quantity);
            QCOMPARE(items[i].Price, *rows[i].Price);
            QCOMPARE(items[i].Description, rows[i].Description);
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
