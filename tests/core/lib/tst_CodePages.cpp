/*
 * Checks the conversions between Unicode text and the Hebrew byte encodings, cp1255, cp862 and a
 * 7-bit form in which the letters share codes with Latin ones. Single conversions are compared
 * byte for byte in both directions. The 7-bit lines then run the whole chain, from logical text
 * through DOS bytes in visual order to the rewrite in place.
 */
#include "core/lib/CodePages.h"

#include <QTest>

// Texts of the older system and of Windows files, byte for byte.
class tst_CodePages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codePages_data();
    void codePages();
    void unmappable();
    void sevenBit();
    void sevenBitEveryByte();
    void sevenBitLines_data();
    void sevenBitLines();
    void visualReorder_data();
    void visualReorder();
    void dosHebrew_data();
    void dosHebrew();
};

void tst_CodePages::codePages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cp1255");
    QTest::addColumn<QByteArray>("cp862");
    QTest::newRow("shalom") << "שלום" << QByteArray("\xF9\xEC\xE5\xED") << QByteArray("\x99\x8C\x85\x8D");
    QTest::newRow("alef tav") << "א-ת 12" << QByteArray("\xE0-\xFA 12") << QByteArray("\x80-\x9A 12");
    QTest::newRow("ascii") << "Bill 7" << QByteArray("Bill 7") << QByteArray("Bill 7");
    QTest::newRow("empty") << "" << QByteArray() << QByteArray();
}

void tst_CodePages::codePages()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, cp1255);
    QFETCH(QByteArray, cp862);
    QCOMPARE(ToCp1255(text), cp1255);
    // The rows hold only characters that both code pages have, so text and bytes must match in
    // both directions.
    QCOMPARE(FromCp1255(cp1255), text);
    QCOMPARE(ToCp862(text), cp862);
    QCOMPARE(FromCp862(cp862), text);
}

void tst_CodePages::unmappable()
{
    // The euro sign has a place in cp1255, 0x80, but the Cyrillic letter has none and becomes a
    // question mark.
    QCOMPARE(ToCp1255(QStringLiteral("a€ш")), QByteArray("a\x80?"));
    QCOMPARE(ToCp862(QStringLiteral("ש€")), QByteArray("\x99?"));
    // 0xFB is unassigned in cp1255, so decoding yields U+FFFD, the replacement character.
    QCOMPARE(FromCp1255(QByteArray("\xFB")), QString(QChar(0xFFFD)) );
}

void tst_CodePages::sevenBit()
{
    // The brace, 0x7B, comes right after z and stays as it is: only 0x60 to 0x7A stand for
    // letters.
    QCOMPARE(Heb7BitToOem(QByteArray("`az{")), QByteArray("\x80\x81\x9A{"));
    // The literal is split because a hex escape would otherwise swallow the a and b that follow as
    // further digits.
    QByteArray t("\x80\x9A" "ab");
    OemHebToHeb7Bit(t);
    QCOMPARE(t, QByteArray("`zAB"));
}

// Every byte against the rule the older system reads: Latin small letters
// upper-cased, the DOS letters 128..154 down by 32, nothing else touched.
void tst_CodePages::sevenBitEveryByte()
{
    for (int b = 0; b < 256; ++b) {
        QByteArray t(1, char(b));
        OemHebToHeb7Bit(t);
        const int expected = b >= 'a' && b <= 'z' ? b - 32 : (b >= 128 && b <= 154 ? b - 32 : b);
        // The cast is needed where char is signed: byte 200 would otherwise compare as -56.
        QVERIFY2(t.size() == 1 && static_cast<unsigned char>(t.at(0)) == expected,
                 qPrintable(QStringLiteral("byte %1 gave %2").arg(b).arg(static_cast<unsigned char>(t.at(0)))));
    }
}

// Windows text through DOS visual order to 7-bit, as the older system gets
// its texts.
void tst_CodePages::sevenBitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("sevenBit");
    QTest::newRow("hebrew and digits") << "שלום 12" << QByteArray("12 mely");
    QTest::newRow("decimal and parentheses") << "סעיף 3.5 (ב)" << QByteArray("(a) 3.5 sirq");
    QTest::newRow("latin first") << "Bill 7 חשבון" << QByteArray("oeayg BILL 7");
    // Final forms keep codes of their own: final mem 0x8D gives m and plain mem 0x8E gives n, so
    // the last word comes out first, as mn.
    QTest::newRow("final letters") << "מץ צף כך נן מם" << QByteArray("mn op jk sv un");
    QTest::newRow("punctuation") << "שלב א'." << QByteArray(".'` aly");
    QTest::newRow("latin, digits, signs") << "ABC-123 x/y" << QByteArray("ABC-123 X/Y");
}

void tst_CodePages::sevenBitLines()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, sevenBit);
    QByteArray b = AnsiHebToOem(text);
    // One pass only: shin, 0x99, becomes y here, and a second pass would turn that into a capital
    // Y.
    OemHebToHeb7Bit(b);
    QCOMPARE(b, sevenBit);
}

void tst_CodePages::visualReorder_data()
{
    QTest::addColumn<QString>("logical");
    QTest::addColumn<QString>("visual");
    QTest::newRow("hebrew and number") << "חשבון 12" << "12 ןובשח";
    QTest::newRow("number inside") << "סעיף 12 בניין" << "ןיינב 12 ףיעס";
    QTest::newRow("latin stays") << "abc" << "abc";
    QTest::newRow("decimal number") << "סה\"כ 1,234.50" << "1,234.50 כ\"הס";
}

void tst_CodePages::visualReorder()
{
    QFETCH(QString, logical);
    QFETCH(QString, visual);
    QCOMPARE(VisualReorder(logical), visual);
    // Reordering is its own inverse for these rows, so the same function leads back to logical
    // order.
    QCOMPARE(VisualReorder(visual), logical);
}

void tst_CodePages::dosHebrew_data()
{
    QTest::addColumn<QByteArray>("dos");
    QTest::addColumn<QString>("text");
    // Visual order with the older system's parentheses.
    QTest::newRow("account 12") << QByteArray("12 \x8F\x85\x81\x99\x87") << "חשבון 12";
    QTest::newRow("clause (3)") << QByteArray("(3) \x93\x89\x92\x91") << "סעיף (3)";
}

void tst_CodePages::dosHebrew()
{
    QFETCH(QByteArray, dos);
    QFETCH(QString, text);
    QCOMPARE(OemHebToAnsi(dos), text);
    QCOMPARE(AnsiHebToOem(text), dos);
    QCOMPARE(AnsiHebToOem(QString()), QByteArray());
}

QTEST_GUILESS_MAIN(tst_CodePages)
#include "tst_CodePages.moc"
