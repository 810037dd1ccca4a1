/*
 * Pins down the text and number helpers: splitting lists, cleaning strings, converting keys and
 * letters, rounding and formatting amounts, wrapping codes for right-to-left text, and handling
 * e-mail lists. Most tests are tables of input and expected result, and several rows fix edge
 * cases that callers may depend on, such as empty input, values on a half and final letters. No
 * test needs a database or a window. The one shared state is the default locale, set before the
 * first test.
 */
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"

#include <QLocale>
#include <QTest>

class tst_TextHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fixes the default locale, so code that formats with it gives the same comma and point on
    // each machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void tokens_data();
    void tokens();
    void semicolonLists_data();
    void semicolonLists();
    void plusMinusWords();
    void matchIncludeExclude_data();
    void matchIncludeExclude();
    void cleaning_data();
    void cleaning();
    void integers();
    void wideToUtf8();
    void keyboard_data();
    void keyboard();
    void finalLetters_data();
    void finalLetters();
    void roundTo_data();
    void roundTo();
    void formatNumberRtl_data();
    void formatNumberRtl();
    void isolateCodes_data();
    void isolateCodes();
    void cleanEmailList_data();
    void cleanEmailList();
    void checkEmailFormat_data();
    void checkEmailFormat();
};

void tst_TextHelpers::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("rest");
    // Tokens are counted from 1, and the rest begins with the token itself, not behind it.
    QTest::newRow("first") << "a;b;c" << ";" << 1 << "a" << "a;b;c";
    QTest::newRow("second") << "a;b;c" << ";" << 2 << "b" << "b;c";
    QTest::newRow("last") << "a;b;c" << ";" << 3 << "c" << "c";
    // A number past the last token gives empty texts and no error, so a caller cannot tell this
    // from an empty token by the result alone.
    QTest::newRow("beyond") << "a;b;c" << ";" << 4 << "" << "";
    // The separator is a whole text: ", " splits as one unit and leaves no blank in front of y.
    QTest::newRow("text separator") << "x, y, z" << ", " << 2 << "y" << "y, z";
    // An empty entry keeps its place. Token 2 is empty, and the rest from there is its nothing
    // followed by ";c".
    QTest::newRow("empty middle") << "a;;c" << ";" << 2 << "" << ";c";
}

void tst_TextHelpers::tokens()
{
    QFETCH(QString, text);
    QFETCH(QString, sep);
    QFETCH(int, n);
    QTEST(GetToken(text, sep, n), "token");
    QTEST(TokenRest(text, sep, n), "rest");
    QCOMPARE(TokenCount(QStringLiteral("a;b;c"), QLatin1Char(';')), 3);
    // The count is the separators plus one, so an empty text has one token, not none.
    QCOMPARE(TokenCount(QString(), QLatin1Char(';')), 1);
}

void tst_TextHelpers::semicolonLists_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("ignoringCase");
    // The search must go past "ab", which only begins with the item, to the whole entry behind it.
    QTest::newRow("later whole entry") << "a" << "ab;a" << true << true;
    QTest::newRow("other case") << "B" << "a;b" << false << true;
    QTest::newRow("part of an entry") << "b" << "ab;c" << false << false;
    // The two functions differ here: the exact one does not find an entry behind an empty one, the
    // one ignoring case does.
    QTest::newRow("after an empty entry") << "c" << "a;;c" << false << true;
    QTest::newRow("empty list") << "a" << "" << false << false;
}

void tst_TextHelpers::semicolonLists()
{
    QFETCH(QString, item);
    QFETCH(QString, list);
    // The two take their arguments in opposite order, list first here and item first below. Both
    // are strings, so the compiler does not notice a swap.
    QTEST(IsInSemicolonList(list, item), "exact");
    QTEST(IsInSemicolonListCI(item, list), "ignoringCase");
}

void tst_TextHelpers::plusMinusWords()
{
    // Starts with a word in it to show that the list is emptied and not appended to.
    QStringList plus{QStringLiteral("old")};
    QStringList minus;
    SplitPlusMinusWords(QStringLiteral("פטיש+ידית-עץ+ברזל"), QLatin1Char('+'), QLatin1Char('-'), plus, minus);
    // The text is split at the plus first and read from the end, so the last word comes first. The
    // word behind the minus goes to the other list and leaves its partner here.
    QCOMPARE(plus, (QStringList{QStringLiteral("ברזל"), QStringLiteral("ידית"), QStringLiteral("פטיש")}));
    QCOMPARE(minus, QStringList{QStringLiteral("עץ")});
    QCOMPARE(SplitByCharReverse(QStringLiteral("a b c"), QLatin1Char(' ')),
             (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    // Leading blanks are dropped and runs of blanks shrink to one, so the result is not simply a
    // cut of the input.
    QCOMPARE(FirstWords(QStringLiteral("   one  two   three four"), 3), QStringLiteral("one two three"));
    QCOMPARE(TextToStrings(StringsToText({QStringLiteral("x"), QStringLiteral("y")})),
             (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    QVERIFY(IntInArray(3, {1, 2, 3}));
    QVERIFY(!IntInArray(4, {1, 2, 3}));
    QVERIFY(IsTokenInList(QStringLiteral("b"), QStringLiteral("a|b"), QStringLiteral("|")));
    QVERIFY(!IsTokenInList(QStringLiteral("B"), QStringLiteral("a|b"), QStringLiteral("|")));
    const QStringList lines{QStringLiteral("Alpha"), QStringLiteral("beta gamma"), QStringLiteral("Gamma")};
    // Case is ignored and the first hit wins: "beta gamma" at 1 comes before "Gamma" at 2.
    QCOMPARE(IndexOfContaining(lines, QStringLiteral("GAM")), 1);
    QCOMPARE(IndexOfContaining(lines, QStringLiteral("ph")), 0);
    QCOMPARE(IndexOfContaining(lines, QStringLiteral("delta")), -1);
    QCOMPARE(IndexOfContaining({}, QStringLiteral("a")), -1);
}

void tst_TextHelpers::cleaning_data()
{
    // The helpers are called while the table is built, so "actual" already holds their result and
    // cleaning only compares.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // Nothing is left of zeros alone, not even one; a caller that needs a number must treat the
    // empty text as 0.
    QTest::newRow("zeros only") << StripLeadingZeros(QStringLiteral("000")) << "";
    QTest::newRow("zeros") << StripLeadingZeros(QStringLiteral("0070")) << "70";
    // Only blanks are cut. The tabs stop the trimming at both ends, so the blank between a and the
    // last tab stays.
    QTest::newRow("trim blanks only") << TrimBlanks(QStringLiteral(" \ta \t ")) << "\ta \t";
    QTest::newRow("trim left") << TrimChar(QStringLiteral("xxaxx"), QLatin1Char('x'), true) << "axx";
    QTest::newRow("trim right") << TrimChar(QStringLiteral("xxaxx"), QLatin1Char('x'), false) << "xxa";
    // The 3 is the length of the whole result, not the number of characters added.
    QTest::newRow("pad left") << PadStr(QStringLiteral("7"), QLatin1Char('0'), 3, true) << "007";
    QTest::newRow("pad right") << PadStr(QStringLiteral("7"), QLatin1Char(' '), 3, false) << "7  ";
    // A text already longer than the width comes back whole; it is not cut.
    QTest::newRow("pad longer") << PadStr(QStringLiteral("1234"), QLatin1Char('0'), 3, true) << "1234";
    QTest::newRow("reverse") << ReverseString(QStringLiteral("abc")) << "cba";
    QTest::newRow("remove char any case") << RemoveChar(QLatin1Char('a'), QStringLiteral("AbaB")) << "bB";
    QTest::newRow("commas spaces") << RemoveCommasSpaces(QStringLiteral("1, 234,5")) << "12345";
    // The tab and the Hebrew letter each become one underscore, so the length stays the same.
    QTest::newRow("high chars") << ReplaceControlAndHighChars(QStringLiteral("a\tשb"), QLatin1Char('_')) << "a__b";
    QTest::newRow("control chars") << RemoveControlChars(QStringLiteral("a\r\nb")) << "ab";
    // A line end of CR LF becomes one blank, not two, while RemoveControlChars above leaves
    // nothing in its place.
    QTest::newRow("one line") << VarToOneLineStr(QStringLiteral("a\r\nb")) << "a b";
    QTest::newRow("one line null") << VarToOneLineStr(QVariant()) << "";
    // Each forbidden character is replaced by one @, so neighbours such as > and : give two.
    QTest::newRow("safe file name") << SafeFileName(QStringLiteral("a<b>:c\"d/e\\f|g?h*")) << "a@b@@c@d@e@f@g@h@";
    QTest::newRow("unsafe removed") << RemoveUnsafeFileChars(QStringLiteral("a:b\\c")) << "abc";
    // By default the backslash is removed as well; with false it stays and only the colon goes.
    QTest::newRow("unsafe keep backslash") << RemoveUnsafeFileChars(QStringLiteral("a:b\\c"), false) << "ab\\c";
}

void tst_TextHelpers::cleaning()
{
    QFETCH(QString, actual);
    QTEST(actual, "expected");
}

void tst_TextHelpers::integers()
{
    // The whole text has to be a number. A valid start such as the 12 does not count, and the
    // result is 0 without an error.
    QCOMPARE(StrToIntSafe(QStringLiteral("12x")), 0);
    QCOMPARE(StrToIntSafe(QStringLiteral("-12")), -12);
    QCOMPARE(StrToIntSkipZeros(QStringLiteral("0042")), 42);
    // Stripping leaves an empty text here, which counts as 0 and does not throw.
    QCOMPARE(StrToIntSkipZeros(QStringLiteral("000")), 0);
    // Once the zero is stripped "x1" is left, so this is an error and not a hexadecimal 1.
    QVERIFY_THROWS_EXCEPTION(NukError, StrToIntSkipZeros(QStringLiteral("0x1")));
    // An empty text has no character that is not a digit, so it passes. A caller that needs at
    // least one digit must check for that itself.
    QVERIFY(IsAllDigits(QString()));
    QVERIFY(!IsAllDigits(QStringLiteral("12a")));
    QVERIFY(HasNoHebrew(QStringLiteral("abc 123")));
    QVERIFY(!HasNoHebrew(QStringLiteral("abc ת")));
    QCOMPARE(VarOrZero(QVariant()), QVariant(0));
    // Only Null is replaced; another value comes back as it is, with its fraction.
    QCOMPARE(VarOrZero(QVariant(5.5)), QVariant(5.5));
}

void tst_TextHelpers::wideToUtf8()
{
    // One character each of one, two and three bytes: 61 for a, D7 A9 for the Hebrew letter and E2
    // 82 AC for the euro sign.
    QCOMPARE(WideToUtf8(QStringLiteral("aש€")), QByteArray("a\xD7\xA9\xE2\x82\xAC"));
    // A character beyond the basic plane is written unit by unit.
    QCOMPARE(WideToUtf8(QString::fromUcs4(U"\U0001F600", 1)), QByteArray("\xED\xA0\xBD\xED\xB8\x80"));
}

void tst_TextHelpers::keyboard_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("hebrew");
    QTest::newRow("final kaf, lamed") << "lk" << "ךל";
    // The 22 letters and the 5 final forms each have a key of their own, so the mapping can be
    // reversed without loss.
    QTest::newRow("all letters") << "tcdsvuzjyhlfkonibxg;p.mera,"
                                 << "אבגדהוזחטיךכלםמןנסעףפץצקרשת";
    // Characters without a mapping, among them capitals, digits and blanks, pass unchanged in both
    // directions.
    QTest::newRow("unmapped pass") << "qwQ1 " << "qwQ1 ";
    QTest::newRow("shalom") << "akuo" << "שלום";
}

void tst_TextHelpers::keyboard()
{
    QFETCH(QString, english);
    QFETCH(QString, hebrew);
    QCOMPARE(EngKeysToHeb(english), hebrew);
    QCOMPARE(HebToEngKeys(hebrew), english);
}

void tst_TextHelpers::finalLetters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("starts");
    // The text ends in a final mem and the prefix in an ordinary one; they must count as the same
    // letter, because a word cut short is typed with the ordinary form or the final one.
    QTest::newRow("shalom") << "שלום" << "שלומ" << true;
    QTest::newRow("mitz") << "מיץ" << "מיצ" << true;
    // The other way round: a final nun inside the prefix matches the ordinary nun in the middle of
    // the word.
    QTest::newRow("final inside prefix") << "מנגנון" << "מןג" << true;
    QTest::newRow("latin no") << "ab" << "b" << false;
    QTest::newRow("latin case") << "Abc" << "ab" << true;
}

void tst_TextHelpers::finalLetters()
{
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QTEST(StartsTextHeb(text, prefix), "starts");
    QCOMPARE(NormalizeFinalLetters(QStringLiteral("ןףךץם")), QStringLiteral("נפכצמ"));
}

void tst_TextHelpers::roundTo_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    // Halves go away from zero: 2.345 to 2.35 and, in the next row, -2.345 to -2.35.
    QTest::newRow("half up") << 2 << 2.345 << 2.35;
    QTest::newRow("half negative") << 2 << -2.345 << -2.35;
    // The double nearest to 1.005 lies slightly below it, so plain rounding of the binary value
    // would give 1.00. The decimal reading must decide.
    QTest::newRow("money 1.005") << 2 << 1.005 << 1.01;
    QTest::newRow("money 1.015") << 2 << 1.015 << 1.02;
    // The counterpart to the row before: a value really below the half must not be lifted by
    // whatever tolerance the halves need.
    QTest::newRow("below half") << 2 << 2.344999 << 2.34;
    QTest::newRow("integers") << 0 << 2.5 << 3.0;
    QTest::newRow("negative integers") << 0 << -0.5 << -1.0;
    // Negative decimals round to the left of the point; -1 means tens, so 125 becomes 130.
    QTest::newRow("tens") << -1 << 125.0 << 130.0;
    QTest::newRow("small to zero") << 2 << -0.001 << 0.0;
    QTest::newRow("large") << 2 << 1234567.125 << 1234567.13;
    QTest::newRow("exact") << 3 << 0.1 << 0.1;
    // Amounts past 15 significant digits, up to 10^15.
    QTest::newRow("10^12 half") << 2 << 1234567890123.455 << 1234567890123.46;
    QTest::newRow("10^12 half negative") << 2 << -1234567890123.455 << -1234567890123.46;
    QTest::newRow("10^12 below half") << 2 << 1234567890123.454 << 1234567890123.45;
    // The carry runs through all the nines and adds a digit in front of the point.
    QTest::newRow("10^12 carry") << 2 << 999999999999.995 << 1000000000000.0;
    QTest::newRow("10^13 half") << 2 << 12345678901234.565 << 12345678901234.57;
    QTest::newRow("10^14 one decimal") << 1 << 123456789012345.67 << 123456789012345.7;
    QTest::newRow("10^14 integers") << 0 << 123456789012345.5 << 123456789012346.0;
    QTest::newRow("10^15 integers") << 0 << 999999999999999.5 << 1000000000000000.0;
    // Near 10^15 neighbouring doubles are 0.125 apart, so 0.13 cannot be held there. The value
    // must come back unchanged.
    QTest::newRow("10^15 finer than a double") << 2 << 1000000000000000.125 << 1000000000000000.125;
}

void tst_TextHelpers::roundTo()
{
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(double, expected);
    const double r = RoundTo(decimals, value);
    QCOMPARE(r, expected);
    // A zero result must not carry a minus sign. -0.0 equals 0.0 in a comparison, so the row
    // -0.001 needs this look at the sign bit.
    QVERIFY(!std::signbit(r) || r != 0.0);
}

void tst_TextHelpers::formatNumberRtl_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The minus goes behind the number, as it is read in right-to-left text.
    QTest::newRow("negative") << 2 << -1234.5 << "1,234.50-";
    QTest::newRow("positive") << 2 << 1234.5 << "1,234.50";
    // The half goes away from zero as in RoundTo, so -0.05 with one decimal is 0.1 with its minus.
    QTest::newRow("rounded") << 1 << -0.05 << "0.1-";
    QTest::newRow("zero decimals") << 0 << 1234567.0 << "1,234,567";
    // The sign is decided after rounding: -0.001 becomes 0.00 and shows no minus.
    QTest::newRow("tiny negative") << 2 << -0.001 << "0.00";
}

void tst_TextHelpers::formatNumberRtl()
{
    QFETCH(int, decimals);
    QFETCH(double, value);
    QTEST(FormatNumberRtl(decimals, value), "text");
    QCOMPARE(MoveMinusToEnd(QStringLiteral("-1,234.50")), QStringLiteral("1,234.50-"));
    QCOMPARE(MoveMinusToEnd(QStringLiteral("12")), QStringLiteral("12"));
}

// Right to left, a code in a sentence is wrapped so that it reads as typed;
// numbers, Hebrew words and codes the paragraph keeps in order are left.
void tst_TextHelpers::isolateCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Unicode's left-to-right isolate and the mark that ends it. Text between them is laid out by
    // itself, without effect on the order around it.
    const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
    // The leading minus belongs to the code and goes inside the marks; the full stop ends the
    // sentence and stays outside.
    QTest::newRow("leading minus, full stop after") << "פריט -AB1." << "פריט " + lri + "-AB1" + pdi + ".";
    QTest::newRow("digit first") << "קוד 1-AB קיים" << "קוד " + lri + "1-AB" + pdi + " קיים";
    // A minus at the end is part of the code too, since it stands directly behind it.
    QTest::newRow("trailing minus") << "AB1- בלבד" << lri + "AB1-" + pdi + " בלבד";
    QTest::newRow("in quotes") << "\"-x9\"" << "\"" + lri + "-x9" + pdi + "\"";
    // A code that begins with a Latin letter keeps its order without marks, so the text stays as
    // it is.
    QTest::newRow("letter first") << "קוד AB-1" << "קוד AB-1";
    QTest::newRow("negative number") << "סכום -1,234.50" << "סכום -1,234.50";
    QTest::newRow("digits code") << "פריט -000000042" << "פריט -000000042";
    // The hyphen is attached to the Hebrew word and a blank separates it from the 5, so the two do
    // not form a code.
    QTest::newRow("hyphen after a Hebrew word") << "של ספק- 5" << "של ספק- 5";
    QTest::newRow("no text") << "" << "";
}

void tst_TextHelpers::isolateCodes()
{
    QFETCH(QString, text);
    QTEST(IsolateCodes(text), "shown");
}

void tst_TextHelpers::cleanEmailList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    // Words without an @ are dropped, whether part of a name or loose, and the addresses are
    // joined by a comma without a blank.
    QTest::newRow("mixed list") << "Dan Cohen <dan@x.co.il>; ruth@y.com, hello" << "dan@x.co.il,ruth@y.com";
    // An entry with nothing before the @ is kept when it stands alone, but the next row shows it
    // dropped from a list of two.
    QTest::newRow("single leading at") << "@x.com" << "@x.com";
    QTest::newRow("leading at among two") << "@x.com,a@b.com" << "a@b.com";
    // The angle brackets and the mailto prefix go, and the address turns to lower case.
    QTest::newRow("mailto") << "<mailto:Dan@X.com>" << "dan@x.com";
    // Quotes and the no-break space separate entries just as a blank does.
    QTest::newRow("quotes and nbsp") << "\"a@b.com\"\u00a0c@d.org" << "a@b.com,c@d.org";
    QTest::newRow("domain without dot") << "a@bcom" << "";
}

void tst_TextHelpers::cleanEmailList()
{
    QFETCH(QString, text);
    QTEST(CleanEmailList(text), "clean");
}

void tst_TextHelpers::checkEmailFormat_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    // An empty address passes the check, so a field that must be filled needs a check of its own.
    QTest::newRow("empty") << "" << true;
    // A dot directly before the @ is accepted, and b.cd with its four characters is a long enough
    // domain; b.c below, with three, is not.
    QTest::newRow("short parts") << "a.@b.cd" << true;
    QTest::newRow("plain") << "dan_c-1@x.co.il" << true;
    QTest::newRow("domain of three") << "a@b.c" << false;
    QTest::newRow("two dots") << "a..b@c.de" << false;
    QTest::newRow("blank in local") << "a b@c.de" << false;
    QTest::newRow("dot last") << "a@bcde." << false;
    // At least two characters must follow the last dot, so the domain bcd.e fails although it is
    // long enough.
    QTest::newRow("dot next to last") << "a@bcd.e" << false;
    QTest::newRow("no at") << "abc.de" << false;
    QTest::newRow("empty local") << "@bc.de" << false;
    QTest::newRow("hebrew") << "דן@c.de" << false;
}

void tst_TextHelpers::checkEmailFormat()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    // Both ways are checked: a return without an exception must belong to a valid address, an
    // exception to an invalid one with exactly this message.
    try {
        CheckEmailFormat(address);
        QVERIFY(valid);
    } catch (const NukError &e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        QCOMPARE(e.message(), QStringLiteral("wrong email format"));
    }
}


void tst_TextHelpers::matchIncludeExclude_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<bool>("match");
    // "==" separates groups that must all hold, and "<>" starts a word that must be absent. This
    // one asks for pipe without plastic, and also for 40.
    QTest::newRow("include and exclude") << "steel pipe 40" << "pipe<>plastic==40" << true;
    QTest::newRow("excluded word") << "plastic pipe 40" << "pipe<>plastic==40" << false;
    QTest::newRow("second group missing") << "steel pipe 50" << "pipe<>plastic==40" << false;
    QTest::newRow("case ignored") << "Steel PIPE" << "pipe==STEEL" << true;
    // The empty groups between the signs ask for nothing, so such a condition matches.
    QTest::newRow("no terms") << "anything" << "====" << true;
    // With only an excluded word, a text matches as soon as it lacks that word.
    QTest::newRow("exclude only") << "concrete" << "<>steel" << true;
    QTest::newRow("hebrew") << "צינור פלדה" << "פלדה" << true;
}

void tst_TextHelpers::matchIncludeExclude()
{
    QFETCH(QString, text);
    QFETCH(QString, conditions);
    QFETCH(bool, match);
    QCOMPARE(MatchIncludeExclude(text, conditions), match);
}

QTEST_GUILESS_MAIN(tst_TextHelpers)
#include "tst_TextHelpers.moc"
