// The exchange file's records, both ways.
#include "SknFile.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/CodePages.h"
#include "core/lib/MultiLanguage.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Cuts the next fixed-width field and moves the cursor by the full width even when the line is
// shorter. Later fields so keep their own columns, and a field past the line's end comes back
// empty instead of taking bytes from a neighbour.
QByteArray field(const QByteArray &line, int &cursor, int width)
{
    const QByteArray out = cursor < line.size() ? line.mid(cursor, width) : QByteArray();
    cursor += width;
    return out;
}

QString spacesToZeros(const QByteArray &part)
{
    QString s = QString::fromLatin1(part);
    s.replace(QLatin1Char(' '), QLatin1Char('0'));
    // A short line leaves the part short: it reads as its missing zeros.
    return s;
}

// Zeros go on the right because a short line loses its rightmost columns: "5" in a part of width 2
// becomes "50", not "05". A part of width 0 stays empty.
QString padZeros(QString s, int width)
{
    if (s.size() < width)
        s += QString(width - s.size(), QLatin1Char('0'));
    return s;
}

[[noreturn]] void refuseLine(int line, const QString &english, const QString &hebrew)
{
    ThrowShownRefusal(LangText(QStringLiteral("Line %1 of the file: %2 Nothing was imported.").arg(line).arg(english),
                               QStringLiteral("שורה %1 בקובץ: %2 דבר לא נקלט.").arg(line).arg(hebrew)));
}

// Refuses control bytes other than tab. The cast to uchar matters: where char is signed, Hebrew
// bytes above 0x7F are negative and would count as below 0x20. The line ends are already off, so a
// carriage return inside a line is refused too.
void checkText(const QByteArray &line, int number)
{
    for (const char c : line)
        if (uchar(c) < 0x20 && c != '\t')
            refuseLine(number, QStringLiteral("it holds a character that is not text."),
                       QStringLiteral("השורה מכילה תו שאינו טקסט."));
}

QByteArray trimSpaces(const QByteArray &b)
{
    qsizetype from = 0, to = b.size();
    while (from < to && b.at(from) == ' ')
        ++from;
    while (to > from && b.at(to - 1) == ' ')
        --to;
    return b.mid(from, to - from);
}

// An empty array counts as blank, so a missing second piece is treated like one full of spaces.
bool blank(const QByteArray &b)
{
    return std::all_of(b.begin(), b.end(), [](char c) { return c == ' '; });
}

// A record's two description pieces in the encoding's order. The writer
// fills the first field to its 150th column and goes on in the second
// wherever the cut falls, inside a word too: such pieces join as they
// stand. A first piece that ends short while the second holds text was
// broken between words by its writer: the pieces join with one space.
// The spaces at the record's outer ends are kept (see TSknRecord::Text).
QByteArray joinText(const QByteArray &first, const QByteArray &second)
{
    // With a blank second piece the first one's trailing spaces survive, as the record's Text
    // needs. Otherwise the 150th byte decides: a letter there means the writer's cut, so the
    // pieces join directly. A space there, or a shorter piece, goes on to the join below: "ABC  "
    // and " DEF" give "ABC DEF".
    if (blank(second) || (first.size() >= TSknFile::DescriptionWidth && first.at(TSknFile::DescriptionWidth - 1) != ' '))
        return first + second;
    QByteArray a = first;
    while (!a.isEmpty() && a.endsWith(' '))
        a.chop(1);
    qsizetype from = 0;
    while (from < second.size() && second.at(from) == ' ')
        ++from;
    return a.isEmpty() ? second.mid(from) : a + ' ' + second.mid(from);
}

} // namespace

// Strips leading zeros first and spaces second, then the trailing spaces: "000012.50" reads as
// 12.5, and "0.50" is left as ".50", which is why the pattern accepts a number without digits
// before its point. A field of zeros or spaces alone ends up empty and reads as 0.
std::optional<double> TSknFile::ParseNumberField(const QByteArray &raw)
{
    QByteArray f = raw;
    qsizetype i = 0;
    while (i < f.size() && f.at(i) == '0')
        ++i;
    while (i < f.size() && f.at(i) == ' ')
        ++i;
    f = f.mid(i);
    while (!f.isEmpty() && f.endsWith(' '))
        f.chop(1);
    // The comparison catches a right-aligned "  0 00", whose zeros stand behind spaces and so
    // escape the first loop. At the start of a field "0 00" loses its first zero and the space,
    // and the remaining "00" parses as 0.
    if (f.isEmpty() || f == "0 00")
        return 0.0;
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString text = QString::fromLatin1(f);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

// Removes zeros before spaces, as the number fields do: "01" becomes "1", "10" stays whole, and
// "00" or two spaces give an empty unit.
QString TSknFile::CleanUnit(const QByteArray &raw)
{
    qsizetype i = 0;
    while (i < raw.size() && raw.at(i) == '0')
        ++i;
    while (i < raw.size() && raw.at(i) == ' ')
        ++i;
    return QString::fromLatin1(trimSpaces(raw.mid(i)));
}

// Only the two DOS kinds need a conversion of their own; seven-bit bytes are first brought to the
// eight-bit form and then share its path. RevAnsi differs from Ansi not here but in Read, which
// joins its pieces in the other order.
QString TSknFile::DecodeDescription(const QByteArray &bytes, TSknEncoding encoding)
{
    switch (encoding) {
    case TSknEncoding::SevenBit:
        return OemHebToAnsi(Heb7BitToOem(bytes));
    case TSknEncoding::EightBit:
        return OemHebToAnsi(bytes);
    case TSknEncoding::Ansi:
    case TSknEncoding::RevAnsi:
    case TSknEncoding::Vvvv:
        break;
    }
    return FromCp1255(bytes);
}

namespace {

// The file's lines without their ends; a DOS end-of-file mark and the empty
// lines after the last record end the list.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // Splitting at '\n' leaves an empty entry after the final line end, which goes here. Empty
    // lines in the middle must stay, because Read pairs lines by position and dropping one would
    // shift each record after it. A last record's empty second line may go, since Read supplies an
    // empty one.
    while (!lines.isEmpty() && (lines.last().isEmpty() || lines.last() == "\x1a"))
        lines.removeLast();
    return lines;
}

} // namespace

int TSknFile::LongestLine(const QByteArray &bytes)
{
    int longest = 0;
    for (const QByteArray &l : splitLines(bytes))
        longest = std::max(longest, int(l.size()));
    return longest;
}

bool TSknFile::IsEmptyFile(const QByteArray &bytes)
{
    for (const QByteArray &l : splitLines(bytes))
        if (!blank(l))
            return false;
    return true;
}

namespace {

// Whether the bytes are UTF-8 text holding at least one character beyond
// ASCII. The five encodings are one byte a character: their Hebrew letters
// never make up valid UTF-8 sequences throughout a file.
bool isUtf8(const QByteArray &b)
{
    // Walks the bytes one character at a time: the lead byte tells how many continuation bytes
    // (0x80 to 0xBF) must follow, and the first misfit ends the test. A Windows shin, 0xF9, fails
    // at once as a lead byte.
    bool multi = false;
    for (qsizetype i = 0; i < b.size();) {
        const auto c = uchar(b.at(i));
        int more = 0;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        // Keeps the loop below inside the array: a two-byte lead at the last index has i + 1 equal
        // to the size, so a character cut off by the end counts as not UTF-8.
        if (more > 0 && i + more >= b.size())
            return false;
        for (int k = 1; k <= more; ++k)
            if ((uchar(b.at(i + k)) & 0xC0) != 0x80)
                return false;
        multi = multi || more > 0;
        i += 1 + more;
    }
    // Plain ASCII is valid UTF-8 as well, but a seven-bit file may hold nothing else, so it must
    // not be taken for Unicode.
    return multi;
}

} // namespace

void TSknFile::CheckKnownEncoding(const QByteArray &bytes)
{
    // UTF-16 is told by its byte order mark alone; 0xFF and 0xFE can't begin a UTF-8 character, so
    // isUtf8 would let such a file through.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (utf16 || bytes.startsWith("\xEF\xBB\xBF") || isUtf8(bytes))
        ThrowShownRefusal(LangText(
            QStringLiteral("The file is in none of the known encodings (7 bit, 8 bit, Ansi, RevAnsi, VVVV): it is Unicode "
                           "text (%1). Save it as DOS or Windows Hebrew text and import it again. Nothing was imported.")
                .arg(utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8")),
            QStringLiteral("הקובץ אינו באף אחד מהקידודים המוכרים (7 bit, 8 bit, Ansi, RevAnsi, VVVV): הוא טקסט יוניקוד "
                           "(%1). יש לשמור אותו כטקסט בעברית DOS או Windows ולקלוט שוב. דבר לא נקלט.")
                .arg(utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"))));
}

// Takes the lines in pairs and checks and parses a whole pair before handing it on, so the
// callback gets only complete records. A refusal can still come after earlier records were handed
// over, so the caller must make nothing final until Read returns; the message says that nothing
// was imported.
void TSknFile::Read(const QByteArray &bytes, const TSknLayout &layout, TSknEncoding encoding, int maxRecords,
                    const std::function<void(const TSknRecord &)> &each)
{
    CheckKnownEncoding(bytes);
    const QList<QByteArray> lines = splitLines(bytes);
    // With parts of 2, 2, 2 and 4 the code takes 10 bytes, the price ends at column 33 and a full
    // line is 183 bytes long.
    const int c = layout.CodeLen();
    // Every line is written C+173 wide and ended: a last line the file ends
    // inside of was cut off (a copy or a transfer that stopped short).
    if (!lines.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith("\n\x1a")
        && lines.last().size() < c + FixedWidth + DescriptionWidth)
        refuseLine(int(lines.size()), QStringLiteral("the file ends inside this line: it was cut short."),
                   QStringLiteral("הקובץ מסתיים באמצע השורה: הוא נקטע."));
    int records = 0;
    for (qsizetype n = 0; n < lines.size(); n += 2) {
        if (maxRecords > 0 && records >= maxRecords)
            break;
        const QByteArray &line1 = lines.at(n);
        const QByteArray line2 = n + 1 < lines.size() ? lines.at(n + 1) : QByteArray();
        const int lineNo = int(n) + 1;
        checkText(line1, lineNo);
        checkText(line2, lineNo + 1);
        const QByteArray itemPart = line1.mid(layout.M + layout.P + layout.T, layout.S);
        // Only an item part with something besides spaces and zeros makes an item line. Heading
        // lines may therefore stop before the number fields, which then read as 0, and with S = 0
        // no line is held to the length check.
        const bool item = std::any_of(itemPart.begin(), itemPart.end(), [](char ch) { return ch != ' ' && ch != '0'; });
        // An item's quantity and price end at column C+23: a line that stops
        // before would read a cut number.
        if (item && line1.size() < c + FixedWidth)
            refuseLine(lineNo, QStringLiteral("the line ends before its quantity and price fields end: it was cut short."),
                       QStringLiteral("השורה מסתיימת לפני סוף שדות הכמות והמחיר: היא נקטעה."));
        TSknRecord r;
        r.Line = lineNo;
        // The calls below must follow the column order, since each one moves the cursor to where
        // the next field begins.
        int cursor = 0;
        r.Building = padZeros(spacesToZeros(field(line1, cursor, layout.M)), layout.M);
        r.Chapter = padZeros(spacesToZeros(field(line1, cursor, layout.P)), layout.P);
        r.SubChapter = padZeros(spacesToZeros(field(line1, cursor, layout.T)), layout.T);
        r.Item = padZeros(spacesToZeros(field(line1, cursor, layout.S)), layout.S);
        r.Unit = CleanUnit(field(line1, cursor, 2));
        const QByteArray quantity = field(line1, cursor, QuantityWidth);
        const QByteArray price = field(line1, cursor, PriceWidth);
        const QByteArray part1 = field(line1, cursor, DescriptionWidth);
        // Of the second line only the description is used; whatever stands in its first C+23
        // columns is skipped.
        cursor = c + FixedWidth;
        const QByteArray part2 = field(line2, cursor, DescriptionWidth);
        const std::optional<double> q = ParseNumberField(quantity);
        if (!q)
            refuseLine(lineNo,
                       QStringLiteral("the quantity \"%1\" is not a number.").arg(QString::fromLatin1(quantity.trimmed())),
                       QStringLiteral("הכמות \"%1\" אינה מספר.").arg(QString::fromLatin1(quantity.trimmed())));
        const std::optional<double> p = ParseNumberField(price);
        if (!p)
            refuseLine(lineNo,
                       QStringLiteral("the price \"%1\" is not a number.").arg(QString::fromLatin1(price.trimmed())),
                       QStringLiteral("המחיר \"%1\" אינו מספר.").arg(QString::fromLatin1(price.trimmed())));
        r.Quantity = *q;
        r.Price = *p;
        // For these two encodings the text begins in the second line's piece, so joinText applies
        // its 150th-byte test to that piece. Joining comes before decoding, so the decoder gets a
        // word cut between the two fields whole.
        const bool line2First = encoding == TSknEncoding::SevenBit || encoding == TSknEncoding::RevAnsi;
        r.Text = DecodeDescription(line2First ? joinText(part2, part1) : joinText(part1, part2), encoding);
        r.Description = r.Text.trimmed();
        each(r);
        ++records;
    }
}

QList<TSknRecord> TSknFile::ReadAll(const QByteArray &bytes, const TSknLayout &layout, TSknEncoding encoding,
                                    int maxRecords)
{
    QList<TSknRecord> out;
    Read(bytes, layout, encoding, maxRecords, [&out](const TSknRecord &r) { out << r; });
    return out;
}

// A missing value gives an empty string, written as a field of spaces, which ParseNumberField
// reads back as 0: the difference between missing and zero does not survive a round trip.
QString TSknFile::FormatSknNumber(std::optional<double> value)
{
    if (!value)
        return QString();
    QString s = QString::number(*value, 'f', 2);
    // A small negative such as -0.004 rounds to "-0.00"; the sign is dropped so that it is written
    // as a plain zero.
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

namespace {

// Appends the next width bytes of the text, space-filled to width.
void appendPiece(QByteArray &out, const QByteArray &text, qsizetype &pos, int width)
{
    // The position never passes the end of the text, so once the text is used up the length is 0
    // and the field is filled with spaces.
    const qsizetype length = std::min<qsizetype>(width, text.size() - pos);
    out.append(text.constData() + pos, length);
    out.append(width - length, ' ');
    pos += length;
}

// Right-aligns but never cuts: a longer string would push the following columns along, so
// WriteRecord checks the widths beforehand.
void appendRight(QByteArray &out, const QString &s, int width)
{
    if (s.size() < width)
        out.append(width - s.size(), ' ');
    out.append(s.toLatin1());
}

// Windows Hebrew of a text: Latin and the Hebrew letters directly (most
// descriptions), anything else through the code page converter.
QByteArray toWindowsHebrew(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    // Alef, U+05D0, maps to 0xE0 and tav, U+05EA, to 0xFA. The first character outside the two
    // ranges drops what was built so far, and the converter takes the whole text from the start.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u >= 0x05D0 && u <= 0x05EA)
            out += char(0xE0 + (u - 0x05D0));
        else
            return ToCp1255(text);
    }
    return out;
}

[[noreturn]] void refuseRow(const QString &code, const QString &english, const QString &hebrew)
{
    // Both values go into one arg call, so a percent sign with a digit inside the code is not
    // taken for a placeholder.
    ThrowShownRefusal(LangText(QStringLiteral("Item %1: %2 The file was not written.").arg(code, english),
                               QStringLiteral("סעיף %1: %2 הקובץ לא נכתב.").arg(code, hebrew)));
}

} // namespace

// Makes all its width checks before building any bytes, as one field too wide would shift the
// columns after it. With two decimals, a quantity of 999999.99 just fits its 9 characters and
// 1000000.00 is refused.
QByteArray TSknFile::WriteRecord(const TSknRow &row, int codeLen, bool dosHebrew)
{
    if (row.Code.size() > codeLen)
        refuseRow(row.Code, QStringLiteral("the code is longer than %1 characters.").arg(codeLen),
                  QStringLiteral("הקוד ארוך מ-%1 תווים.").arg(codeLen));
    if (row.Unit.size() > 2)
        refuseRow(row.Code, QStringLiteral("the ministry's unit \"%1\" is longer than 2 characters.").arg(row.Unit),
                  QStringLiteral("יחידת המידה של משהב\"ש \"%1\" ארוכה משני תווים.").arg(row.Unit));
    const QString quantity = FormatSknNumber(row.Quantity), price = FormatSknNumber(row.Price);
    if (quantity.size() > QuantityWidth)
        refuseRow(row.Code, QStringLiteral("the quantity %1 is wider than its %2 characters.").arg(quantity).arg(QuantityWidth),
                  QStringLiteral("הכמות %1 רחבה מ-%2 התווים של שדה הכמות.").arg(quantity).arg(QuantityWidth));
    if (price.size() > PriceWidth)
        refuseRow(row.Code, QStringLiteral("the price %1 is wider than its %2 characters.").arg(price).arg(PriceWidth),
                  QStringLiteral("המחיר %1 רחב מ-%2 התווים של שדה המחיר.").arg(price).arg(PriceWidth));
    // The text is converted before it is cut, so the 150 columns are counted in the bytes that go
    // into the file.
    const QByteArray text = dosHebrew ? AnsiHebToOem(row.Description) : toWindowsHebrew(row.Description);
    const QByteArray code = row.Code.toLatin1();
    QByteArray out;
    out.reserve(2 * (codeLen + FixedWidth + DescriptionWidth + 2));
    qsizetype pos = 0;
    bool first = true;
    // Runs at least once, so an empty description still gets its two lines. Each round uses up to
    // 300 bytes: 300 fit one record exactly, while 320 need a second one, which repeats the code,
    // leaves unit and numbers blank and carries the last 20 bytes.
    do {
        out.append(code);
        out.append(codeLen - code.size(), ' ');
        if (first) {
            appendRight(out, row.Unit, 2);
            appendRight(out, quantity, QuantityWidth);
            appendRight(out, price, PriceWidth);
        } else {
            out.append(FixedWidth, ' ');
        }
        appendPiece(out, text, pos, DescriptionWidth);
        out.append("\r\n");
        out.append(codeLen + FixedWidth, ' ');
        appendPiece(out, text, pos, DescriptionWidth);
        out.append("\r\n");
        first = false;
    } while (pos < text.size());
    return out;
}
