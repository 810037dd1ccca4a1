/*
 * Helpers for splitting and cleaning text, Hebrew typing and display, decimal rounding and e-mail
 * lists. They share no changing state: apart from SplitPlusMinusWords, which fills the caller's
 * lists, the results come back as return values. Bad input mostly yields an empty or zero result,
 * while StrToIntStrict and CheckEmailFormat throw NukError. The rounding part is layered:
 * FormatNumberRtl calls RoundTo, which works on printed decimal digits and hands large amounts to
 * roundBeyond15Digits.
 */
#include "TextHelpers.h"

#include "platform/base/NukError.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// --- Tokens and lists --------------------------------------------------------

QString GetToken(const QString &text, const QString &separator, int n)
{
    // Tokens count from 1. With an empty separator the whole text is token 1 and there are no
    // others.
    if (n < 1 || separator.isEmpty())
        return n == 1 ? text : QString();
    // Skips n - 1 separators, then cuts up to the next one. For "a;b;c" and n = 2, start is 2 and
    // end is 3, giving "b"; too few separators give an empty text.
    int start = 0;
    for (int i = 1; i < n; ++i) {
        const int at = text.indexOf(separator, start);
        if (at < 0)
            return QString();
        start = at + separator.size();
    }
    const int end = text.indexOf(separator, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QString TokenRest(const QString &text, const QString &separator, int n)
{
    // Unlike GetToken, the rest keeps its separators: "a;b;c" with n = 2 gives "b;c".
    if (n <= 1 || separator.isEmpty())
        return n == 1 ? text : QString();
    int start = 0;
    for (int i = 1; i < n; ++i) {
        const int at = text.indexOf(separator, start);
        if (at < 0)
            return QString();
        start = at + separator.size();
    }
    return text.mid(start);
}

// One more than the separators, so an empty text counts as one token.
int TokenCount(const QString &text, QChar separator)
{
    return int(text.count(separator)) + 1;
}

// Compares whole entries with case and stops at the first empty one: in "a;;b" the entry b is not
// found, and an empty item never is.
bool IsInSemicolonList(const QString &list, const QString &item)
{
    for (const QString &entry : list.split(QLatin1Char(';'))) {
        if (entry.isEmpty())
            return false;
        if (entry == item)
            return true;
    }
    return false;
}

// The arguments stand in the opposite order to IsInSemicolonList, and both are texts, so the
// compiler cannot notice a swap. Empty entries do not end this search, and an empty item matches
// one.
bool IsInSemicolonListCI(const QString &item, const QString &list)
{
    // Every whole entry counts, not only the first place the item occurs:
    // 'a' is in 'ab;a'.
    for (const QString &entry : list.split(QLatin1Char(';'))) {
        if (entry.compare(item, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsTokenInList(const QString &value, const QString &list, const QString &separator)
{
    return list.split(separator).contains(value);
}

// Groups are parted by "==" and all must hold; within a group the first part must occur and each
// part after a "<>" must not. "red==box<>old" wants red and box but not old, in any letter case.
// No conditions accept any text.
bool MatchIncludeExclude(const QString &text, const QString &conditions)
{
    const QString haystack = text.toLower();
    const QStringList groups = conditions.toLower().split(QStringLiteral("=="), Qt::SkipEmptyParts);
    for (const QString &group : groups) {
        const QStringList parts = group.split(QStringLiteral("<>"));
        for (int i = 0; i < parts.size(); ++i) {
            // A group that begins with "<>" has an empty first part and so only excludes.
            if (parts.at(i).isEmpty())
                continue;
            if (haystack.contains(parts.at(i)) != (i == 0))
                return false;
        }
    }
    return true;
}

void SplitPlusMinusWords(const QString &text, QChar plusChar, QChar minusChar, QStringList &plusWords,
                         QStringList &minusWords)
{
    plusWords.clear();
    minusWords.clear();
    QString rest = text;
    for (;;) {
        // Works from the end, taking the last sign of either kind each time, so the words come out
        // in reverse: "a+b-c+d" gives plus words d, b, a and minus word c.
        const int at = std::max(rest.lastIndexOf(plusChar), rest.lastIndexOf(minusChar));
        if (at < 0)
            break;
        const QString word = rest.mid(at + 1);
        if (!word.isEmpty())
            (rest.at(at) == plusChar ? plusWords : minusWords) << word;
        rest.truncate(at);
    }
    // Text before the first sign has no sign of its own and counts as a plus word.
    if (!rest.isEmpty())
        plusWords << rest;
}

QStringList SplitByCharReverse(const QString &text, QChar ch)
{
    QStringList words = text.split(ch);
    std::reverse(words.begin(), words.end());
    return words;
}

// A bare carriage return joins the lines, and TextToStrings splits at the same character. An empty
// list does not survive the round trip: it comes back as one empty line.
QString StringsToText(const QStringList &lines)
{
    return lines.join(QLatin1Char('\r'));
}

QStringList TextToStrings(const QString &text)
{
    return text.split(QLatin1Char('\r'));
}

QStringList StrToCharList(const QString &text)
{
    QStringList out;
    for (QChar ch : text)
        out << QString(ch);
    return out;
}

// Runs of blanks count as one and come out as a single blank. The clamp matters because mid with a
// negative length would return all words.
QString FirstWords(const QString &text, int count)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, std::max(count, 0)).join(QLatin1Char(' '));
}

bool IntInArray(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Gives the first line that contains the text in any letter case, or -1. An empty text matches the
// first line.
int IndexOfContaining(const QStringList &lines, const QString &text)
{
    const QString wanted = text.toUpper();
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).toUpper().contains(wanted))
            return i;
    }
    return -1;
}

// --- Characters and cleaning -------------------------------------------------

QString StripLeadingZeros(const QString &text)
{
    QString out = text;
    while (out.startsWith(QLatin1Char('0')))
        out = out.mid(1, 99);
    return out;
}

// Cuts the blank character alone; tabs, line ends and no-break spaces stay, unlike with
// QString::trimmed. The second loop stops at b, so a text of blanks gives an empty one.
QString TrimBlanks(const QString &text)
{
    int b = 0;
    int e = int(text.size());
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

QString TrimChar(const QString &text, QChar ch, bool fromLeft)
{
    QString out = text;
    if (fromLeft) {
        while (out.startsWith(ch))
            out.remove(0, 1);
    } else {
        while (out.endsWith(ch))
            out.chop(1);
    }
    return out;
}

// Pads but never cuts: "7" to length 3 with '0' on the left gives "007", and a longer text returns
// whole.
QString PadStr(const QString &text, QChar ch, int length, bool onLeft)
{
    if (text.size() >= length)
        return text;
    const QString pad(length - text.size(), ch);
    return onLeft ? pad + text : text + pad;
}

QString ReverseString(const QString &text)
{
    QString out = text;
    std::reverse(out.begin(), out.end());
    return out;
}

int CountChar(QChar ch, const QString &text)
{
    return int(text.count(ch));
}

// Removes both letter cases: 'a' also takes out 'A'.
QString RemoveChar(QChar ch, const QString &text)
{
    QString out = text;
    out.remove(ch, Qt::CaseInsensitive);
    return out;
}

QString RemoveCommasSpaces(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(','));
    out.remove(QLatin1Char(' '));
    return out;
}

QString ReplaceText(const QString &text, const QString &oldText, const QString &newText)
{
    // QString::replace with an empty search text would insert newText around every character.
    if (oldText.isEmpty())
        return text;
    QString out = text;
    return out.replace(oldText, newText, Qt::CaseSensitive);
}

QString ReplaceControlAndHighChars(const QString &text, QChar ch)
{
    QString out = text;
    for (QChar &c : out) {
        // Hebrew letters lie above 127 and are replaced as well. The length stays the same.
        if (c.unicode() < 32 || c.unicode() > 127)
            c = ch;
    }
    return out;
}

QString RemoveControlChars(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 32)
            out += c;
    }
    return out;
}

// Keeps the length and the word gaps, where RemoveControlChars closes them up.
QString ControlCharsToBlanks(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    }
    return out;
}

QString VarToOneLineStr(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    QString out = value.toString();
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return out;
}

// Meant for a bare name, since colons and slashes are replaced too: "C:\a" becomes "C@@a".
QString SafeFileName(const QString &text)
{
    static const QString unsafe = QStringLiteral("<>:\"/\\|?*");
    QString out = text;
    for (QChar &c : out) {
        if (unsafe.contains(c))
            c = QLatin1Char('@');
    }
    return out;
}

// With alsoBackslash false the backslashes of a path stay, but a drive's colon is still removed.
QString RemoveUnsafeFileChars(const QString &text, bool alsoBackslash)
{
    static const QString unsafe = QStringLiteral("<>:\"/|?*");
    QString out;
    for (QChar c : text) {
        if (unsafe.contains(c) || (alsoBackslash && c == QLatin1Char('\\')))
            continue;
        out += c;
    }
    return out;
}

// True for an empty text, so a caller who needs a number must test for that first. Digits of other
// scripts do not count.
bool IsAllDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The range alef to tav, final forms included; vowel points lie outside it.
bool IsHebrewChar(QChar ch)
{
    return ch.unicode() >= 0x05D0 && ch.unicode() <= 0x05EA;
}

bool HasNoHebrew(const QString &text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return IsHebrewChar(c); });
}

static bool isLatinLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool HasLatinLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isLatinLetter);
}

// Wraps codes that right-to-left text would show in the wrong order in the invisible marks U+2066
// and U+2069 (left-to-right isolate and its end). It walks the text run by run and changes no
// visible character.
QString IsolateCodes(const QString &text)
{
    const auto inCode = [](QChar c) {
        return isLatinLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
               || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('/');
    };
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        // A run glued to another word (a Hebrew "ספק-") is no code.
        if (!inCode(text[i]) || (i > 0 && text[i - 1].isLetterOrNumber())) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && inCode(text[end]))
            ++end;
        // The run is followed directly by a letter of another script, so it belongs to that word
        // and is copied unchanged.
        if (end < text.size() && text[end].isLetterOrNumber()) {
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        // A full stop or slash after the code ends the sentence, not the code.
        qsizetype last = end;
        while (last > i && (text[last - 1] == QLatin1Char('.') || text[last - 1] == QLatin1Char('/')))
            --last;
        const QString run = text.mid(i, last - i);
        // An isolate is needed when a run with Latin letters starts with something else or ends in
        // a sign: "12-AB" and "AB-" get one, "AB-12" and "12-34" do not. A run of mere stops and
        // slashes is empty by now, and the first test keeps front() and back() off it.
        const bool reordered = !run.isEmpty() && HasLatinLetter(run)
                               && (!isLatinLetter(run.front()) || !run.back().isLetterOrNumber());
        if (reordered)
            out += QChar(0x2066) + run + QChar(0x2069);
        else
            out += run;
        // The stops and slashes cut off above go back in, outside the isolate.
        out += text.mid(last, end - last);
        i = end;
    }
    return out;
}

QString IsolateLeftToRight(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

// The left-to-right mark after each separator keeps Hebrew folder names in path order on screen.
// The marks become part of the text, so the result is for display and cannot open a file.
QString IsolatePath(const QString &path)
{
    QString out;
    out.reserve(path.size() + 8);
    for (QChar c : path) {
        out += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out += QChar(0x200E);
    }
    return IsolateLeftToRight(out);
}

// Text that is not wholly a number, or is out of int's range, gives 0, the same as a real zero;
// StrToIntStrict tells them apart.
int StrToIntSafe(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

int StrToIntStrict(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw NukError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntSkipZeros(const QString &text)
{
    // "007" gives 7. "000" and an empty text both end up empty here and count as 0, while other
    // text still throws.
    const QString digits = StripLeadingZeros(text);
    return digits.isEmpty() ? 0 : StrToIntStrict(digits);
}

// Encodes each UTF-16 unit by itself in one to three bytes, hence the reserve. Alef, U+05D0,
// becomes D7 90.
QByteArray WideToUtf8(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 3);
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

QString TextWithCR(const QString &text)
{
    return text.isEmpty() ? QString() : text + QLatin1Char('\r');
}

// An empty text is not null and comes back as it is.
QVariant VarOrZero(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant(0);
    return value;
}

// --- Hebrew keyboard and final letters ---------------------------------------

namespace {

// English key and the Hebrew letter on the same key.
struct KeyPair {
    char16_t eng;
    char16_t heb;
};
// Each key and each letter occurs once, so the table can be read in both directions. Only small
// Latin letters are listed, and the signs ; . , are keys of Hebrew letters.
constexpr KeyPair kKeys[] = {
    {u't', u'א'}, {u'c', u'ב'}, {u'd', u'ג'}, {u's', u'ד'}, {u'v', u'ה'}, {u'u', u'ו'}, {u'z', u'ז'},
    {u'j', u'ח'}, {u'y', u'ט'}, {u'h', u'י'}, {u'l', u'ך'}, {u'f', u'כ'}, {u'k', u'ל'}, {u'o', u'ם'},
    {u'n', u'מ'}, {u'i', u'ן'}, {u'b', u'נ'}, {u'x', u'ס'}, {u'g', u'ע'}, {u';', u'ף'}, {u'p', u'פ'},
    {u'.', u'ץ'}, {u'm', u'צ'}, {u'e', u'ק'}, {u'r', u'ר'}, {u'a', u'ש'}, {u',', u'ת'},
};

// Characters without an entry, capitals among them, pass unchanged. "akuo" becomes "שלום".
QString mapKeys(const QString &text, bool engToHeb)
{
    QString out = text;
    for (QChar &c : out) {
        for (const KeyPair &k : kKeys) {
            if (c.unicode() == (engToHeb ? k.eng : k.heb)) {
                c = QChar(engToHeb ? k.heb : k.eng);
                break;
            }
        }
    }
    return out;
}

} // namespace

QString EngKeysToHeb(const QString &text)
{
    return mapKeys(text, true);
}

QString HebToEngKeys(const QString &text)
{
    return mapKeys(text, false);
}

// Replaces the five final forms by the ordinary letters, one for one, so positions in the text
// stay valid.
QString NormalizeFinalLetters(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case u'ן': c = QChar(u'נ'); break;
        case u'ף': c = QChar(u'פ'); break;
        case u'ך': c = QChar(u'כ'); break;
        case u'ץ': c = QChar(u'צ'); break;
        case u'ם': c = QChar(u'מ'); break;
        default: break;
        }
    }
    return out;
}

// A prefix typed as a whole word ends in a final letter where the longer word has the ordinary
// one: "שלום" must find "שלומית". Both sides are therefore normalised.
bool StartsTextHeb(const QString &text, const QString &prefix)
{
    return NormalizeFinalLetters(text).toLower().startsWith(NormalizeFinalLetters(prefix).toLower());
}

// --- Numbers -----------------------------------------------------------------

namespace {

// The first `count` significant digits of a positive number (the last one
// rounded by printf) and its decimal exponent: 1234.5 with 3 gives "123"
// and 3.
void scientificDigits(double magnitude, int count, std::string &digits, int &exponent)
{
    // Large enough for the 81 digits asked for below, with point, exponent and closing null.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*e", count - 1, magnitude);
    const char *e = std::strchr(buf, 'e');
    digits.assign(1, buf[0]);
    // With count 1 printf writes no point, and the first digit is all there is.
    if (buf[1] == '.')
        digits.append(buf + 2, size_t(e - (buf + 2)));
    exponent = std::atoi(e + 1);
}

// A string of decimal digits plus one in its last place ("199" gives "200",
// "99" gives "100", "" gives "1").
std::string plusOneUnit(std::string digits)
{
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[size_t(i)] == '9')
        digits[size_t(i--)] = '0';
    // All nines, or no digits at all: the number grows by one digit. Callers count the scale from
    // the right end, so the extra digit needs no correction there.
    if (i >= 0)
        ++digits[size_t(i)];
    else
        digits.insert(digits.begin(), '1');
    return digits;
}

// from_chars does not depend on the locale and rounds to the nearest double. Text it cannot read
// leaves 0.
double parseDecimal(const std::string &text)
{
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

// RoundTo where the rounding point lies beyond the 15 digits that identify a
// double (amounts from about 10^12 on at two decimals). Several decimal
// texts read as this one double; the value counts as a half when the half
// itself reads as it, since then the amount may have been written so.
double roundBeyond15Digits(int decimals, double value)
{
    const double magnitude = std::fabs(value);
    // glibc prints the exact binary value; 81 digits cover every double that
    // gets here with the decimals money uses.
    std::string digits;
    int exponent = 0;
    scientificDigits(magnitude, 81, digits, exponent);
    const int keep = exponent + 1 + decimals;
    // Returns the value as it is where the rounding point lies too far right; below that limit the
    // 81 digits are enough for substr.
    if (keep >= 60)
        return value;
    const std::string kept = digits.substr(0, size_t(keep));
    const std::string scale = std::to_string(-decimals);
    const double down = parseDecimal(kept + 'e' + scale);
    // For 12345678901234.565 at two decimals the stored double is …234.564453125. kept ends in 56
    // and half is the text …234.565, which reads as that same double, so the amount is not below
    // the half and becomes …234.57.
    const double half = parseDecimal(kept + "5e" + std::to_string(-decimals - 1));
    if (magnitude < half)
        return value < 0 ? -down : down;
    const double rounded = parseDecimal(plusOneUnit(kept) + 'e' + scale);
    return value < 0 ? -rounded : rounded;
}

} // namespace

double RoundTo(int decimals, double value)
{
    // NaN and infinities pass through; a negative zero comes back as plain zero.
    if (!std::isfinite(value) || value == 0.0)
        return value == 0.0 ? 0.0 : value;
    const double magnitude = std::fabs(value);
    // Round the decimal value the user sees (15 significant digits), not its
    // binary neighbour: 1.005 is stored as 1.00499999…, yet money rounds to
    // 1.01.
    std::string digits;
    int exponent = 0;
    // For 1.005 at two decimals the digits are "100500000000000" and exponent is 0, so keep is 3.
    // The digit after "100" is 5, which makes "101", read as 101e-2.
    scientificDigits(magnitude, 15, digits, exponent);
    int keep = exponent + 1 + decimals; // digits left of the rounding point
    // The digit that decides the rounding is not among the 15, so it cannot be tested below.
    if (keep >= int(digits.size()))
        return roundBeyond15Digits(decimals, value);
    // The value is under a tenth of the last place: 0.0004 at two decimals has keep -1. With keep
    // 0 the value can still round up: 0.006 has no kept digits, and plusOneUnit makes "1", read as
    // 0.01.
    if (keep < 0)
        return 0.0;
    std::string kept = digits.substr(0, size_t(keep));
    if (digits[size_t(keep)] >= '5')
        kept = plusOneUnit(kept);
    // Also true for an empty kept, as with 0.004 at two decimals. Returning here prevents a
    // negative zero and parsing a text without digits.
    if (kept.find_first_not_of('0') == std::string::npos)
        return 0.0;
    // kept × 10^-decimals, read as the nearest double in one step.
    const std::string text = kept + 'e' + std::to_string(-decimals);
    const double rounded = parseDecimal(text);
    return value < 0 ? -rounded : rounded;
}

QString MoveMinusToEnd(const QString &text)
{
    if (text.startsWith(QLatin1Char('-')))
        return text.mid(1) + QLatin1Char('-');
    return text;
}

QString FormatNumberRtl(int decimals, double value)
{
    // Uses the program's default locale but forces group separators on. With English settings
    // -1234.5 at two decimals gives "1,234.50-".
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // RoundTo goes first so that 1.005 shows as 1.01. Negative decimals round to tens or hundreds
    // there, while the format itself accepts no negative precision.
    QString text = locale.toString(RoundTo(decimals, value), 'f', std::max(decimals, 0));
    // A locale's own minus sign is shown at the end the same way.
    const QString minus = locale.negativeSign();
    if (minus != QLatin1String("-") && text.startsWith(minus))
        text = QLatin1Char('-') + text.mid(minus.size());
    return MoveMinusToEnd(text);
}

qint64 TimeOfDayMs(const QDateTime &value)
{
    return value.time().msecsSinceStartOfDay();
}

// --- E-mail addresses --------------------------------------------------------

QString EmailAddressOf(const QString &text)
{
    QString out = text;
    const int open = text.indexOf(QLatin1Char('<'));
    if (open >= 0 && text.contains(QLatin1Char('>'))) {
        // Searched from after the '<', as a '>' may also stand before it. If none follows, the
        // rest of the text is taken: "Name <box" gives "box".
        const int close = text.indexOf(QLatin1Char('>'), open + 1);
        out = close < 0 ? text.mid(open + 1) : text.mid(open + 1, close - open - 1);
    }
    // The seven characters of "mailto:" and all before them are cut off. Lower-casing happens in
    // this case alone; other addresses keep their case.
    const int mailto = out.indexOf(QLatin1String("mailto:"), 0, Qt::CaseInsensitive);
    if (mailto >= 0)
        out = out.mid(mailto + 7).toLower();
    return out;
}

// Blanks, no-break spaces, line ends and semicolons become commas; other control characters
// vanish, so a tab joins its neighbours. Addresses are not checked here.
QString NormalizeEmailList(const QString &text)
{
    QString list;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\r' || u == '\n' || u == ' ' || u == 0xA0 || u == ';')
            list += QLatin1Char(',');
        else if (u >= 32)
            list += c;
    }
    // One pass halves a run at best: four commas become two, then one.
    while (list.contains(QLatin1String(",,")))
        list.replace(QLatin1String(",,"), QLatin1String(","));
    while (list.startsWith(QLatin1Char(',')))
        list.remove(0, 1);
    while (list.endsWith(QLatin1Char(',')))
        list.chop(1);
    return list;
}

QString CleanEmailList(const QString &text)
{
    QString list = text;
    list.replace(QLatin1Char(';'), QLatin1Char(','));
    QStringList entries = list.split(QLatin1Char(','));
    // Must come before blanks are turned into commas, while "Name <box>" is still in one piece. A
    // comma inside a display name has already split it; the piece without an '@' is dropped
    // further down.
    for (QString &e : entries)
        e = EmailAddressOf(e);
    list = entries.join(QLatin1Char(','));
    QString cleaned;
    for (QChar c : list) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('"'))
            continue;
        // Blanks and characters outside ASCII separate entries here, so a name written without
        // brackets falls apart into pieces that fail the '@' test below.
        if (u < 32 || u > 127 || c == QLatin1Char(' '))
            cleaned += QLatin1Char(',');
        else
            cleaned += c;
    }
    while (cleaned.contains(QLatin1String(",,")))
        cleaned.replace(QLatin1String(",,"), QLatin1String(","));
    while (cleaned.startsWith(QLatin1Char(',')))
        cleaned.remove(0, 1);
    while (cleaned.endsWith(QLatin1Char(',')))
        cleaned.chop(1);
    if (cleaned.isEmpty())
        return cleaned;
    entries = cleaned.split(QLatin1Char(','));
    // A sole entry may start with '@'; in a list of several such an entry is dropped.
    const bool single = entries.size() == 1;
    QStringList kept;
    for (const QString &e : entries) {
        const int at = e.indexOf(QLatin1Char('@'));
        if (at < 0 || (!single && at == 0))
            continue;
        // The search starts at the domain's second character, so a leading dot does not count.
        if (e.mid(at + 1).indexOf(QLatin1Char('.'), 1) < 0)
            continue;
        kept << e;
    }
    return kept.join(QLatin1Char(','));
}

// An empty address passes; any other must satisfy all the tests or the same NukError is thrown. It
// expects one bare address, since commas, blanks and brackets are refused.
void CheckEmailFormat(const QString &address)
{
    if (address.isEmpty())
        return;
    // Throws, so the lines after a failed test never run; the cuts below rely on at being a real
    // position.
    const auto fail = [] { throw NukError(QStringLiteral("wrong email format")); };
    const int at = address.indexOf(QLatin1Char('@'));
    if (at < 0 || address.contains(QLatin1String("..")))
        fail();
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    if (local.isEmpty() || domain.size() <= 3)
        fail();
    const int dot = domain.indexOf(QLatin1Char('.'));
    // The first dot needs at least one character before it and two after it: "ab.co" passes,
    // "abc.d" does not. A missing dot is -1 and fails too.
    if (dot < 1 || dot > domain.size() - 3)
        fail();
    const auto allowed = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
               || c == QLatin1Char('.') || c == QLatin1Char('_');
    };
    // Joined without the first '@', so a second one is still in domain and is refused as a
    // character not allowed.
    const QString all = local + domain;
    for (QChar c : all) {
        if (!allowed(c))
            fail();
    }
}
