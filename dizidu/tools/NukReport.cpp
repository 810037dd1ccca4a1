/*
 * Turns the bytes of a text bill into drawing calls on a canvas, one cell per character column.
 * Draw settles the orientation, starts the first page and walks the lines; printSegment splits a
 * line at its escape codes, drawRun splits the text between them into tokens of one character
 * class, and drawToken places each token and moves m_x on. Font size, style, colour and the cell
 * table are members, so a code stays in force over later lines and pages until another changes it.
 */
#include "NukReport.h"

#include "NukReportCanvas.h"

#include "core/lib/CodePages.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <cmath>

namespace {

const char kEsc = 27;
const double kMarginInches = 5 / 25.4;

// Rounding to the nearest integer, halves to even.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

bool isHebrew(uchar c)
{
    return c >= 224 && c <= 250;
}

// The class of a converted character: Hebrew, '-', '=', '|' or other.
int charClass(uchar c)
{
    if (isHebrew(c))
        return 1;
    if (c == '-')
        return 2;
    if (c == '=')
        return 3;
    if (c == '|')
        return 4;
    return 0;
}

// Windows-1255 bytes as text, one character each (an undefined byte as
// the replacement mark), through a table made once.
QString fromCp1255(const QByteArray &bytes)
{
    static const QList<QChar> table = [] {
        QList<QChar> t;
        for (int b = 0; b < 256; ++b) {
            const QString one = b == 0 ? QString(QChar(0)) : FromCp1255(QByteArray(1, char(b)));
            t << (one.size() == 1 ? one[0] : QChar(QChar::ReplacementCharacter));
        }
        return t;
    }();
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        out += table[uchar(c)];
    return out;
}

// Byte 11 serves as a second escape mark; turning it into ESC first lets the scanners look for one
// value.
QByteArray withEscapes(QByteArray bytes)
{
    bytes.replace(char(11), kEsc);
    return bytes;
}

} // namespace

QString TNukReport::DefaultFontName()
{
    return QStringLiteral("Miriam Mono CLM");
}

bool TNukReport::FontInstalled(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// Both Hebrew ranges end at 224 to 250. Alef in code page 862, 128, goes to 96 and then to 224; a
// 7-bit alef is already 96 and takes the second step alone. Lower-case Latin letters share the
// 7-bit range, so 'a' (97) comes out as the Hebrew letter 225.
uchar TNukReport::DosCharToAnsi(uchar c)
{
    if (c >= 128)
        c = uchar(c - 32);
    if (c >= 96 && c <= 122)
        c = uchar(c + 128);
    return c;
}

// Counts the bytes to leave out and subtracts them from the length: "AB", ESC, "RED", "CD" is 8
// bytes, 4 of them invisible, so 4 are visible.
int TNukReport::VisibleLength(const QByteArray &original)
{
    const QByteArray line = withEscapes(original);
    const int size = int(line.size());
    int invisible = 0;
    int from = 0;
    for (int p = int(line.indexOf(kEsc, from)); p >= 0; p = int(line.indexOf(kEsc, from))) {
        invisible += std::min(4, size - p);
        if (line.mid(p + 1, 3) == "LOG") {
            const int close = int(line.indexOf(kEsc, p + 4));
            if (close < 0) {
                invisible += std::max(0, size - (p + 4));
                break;
            }
            invisible += std::min(close - (p + 4) + 2, size - (p + 4));
            from = close + 1;
        } else {
            from = p + 4;
        }
    }
    return std::max(0, size - invisible);
}

QByteArray TNukReport::readFile()
{
    QFile file(TextFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw NukError(LangText("The text bill \"%1\" cannot be read.", "לא ניתן לקרוא את קובץ החשבון \"%1\".")
                           .arg(TextFileName)
                       + QLatin1Char('\n') + file.errorString());
    return file.readAll();
}

namespace {

// A final newline does not start another line, but empty lines in between stay, as they take up
// height on the page.
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

} // namespace

bool TNukReport::ChooseOrientation()
{
    int widest = 0;
    for (const QByteArray &line : linesOf(readFile()))
        widest = std::max(widest, VisibleLength(line));
    m_landscape = widest > 170;
    return m_landscape;
}

// Needs m_canvas and m_landscape set. Sixty lines share the printable height: portrait at 300 ppi
// with factors of 1 gives height 3389, width 2362 * 0.97 = 2291, line height 3389 / 60 = 56 and
// margins of 59 pixels.
void TNukReport::pageMetrics()
{
    const double ppi = m_canvas->Ppi();
    const double width = (m_landscape ? 297 : 210) / 25.4, length = (m_landscape ? 210 : 297) / 25.4;
    m_height = roundEven(int((length - 2 * kMarginInches) * ppi) * HeightFactor);
    m_width = roundEven(roundEven(int((width - 2 * kMarginInches) * ppi) * 0.97) * WidthFactor);
    m_lineHeight = m_height / 60;
    m_top = int(kMarginInches * ppi);
    m_left = int(kMarginInches * ppi);
}

// Rounding the edges rather than one cell's width keeps the error from adding up: 2291 pixels over
// 82 columns give eight cells of 28 and then one of 27, and edge 82 falls exactly on 2291. The
// table goes on to 300 so that longer lines still have cells.
void TNukReport::setCharsPerLine(int n)
{
    m_charsPerLine = n;
    for (int i = 0; i <= 300; ++i)
        m_edges[i] = roundEven(double(i) * m_width / n);
}

int TNukReport::cellWidth(int column) const
{
    // Columns past the table's last keep its last cell's width.
    const int i = std::clamp(column, 1, 300);
    return m_edges[i] - m_edges[i - 1];
}

void TNukReport::Draw(TNukReportCanvas &canvas)
{
    const QByteArray text = readFile();
    // The orientation must reach the canvas before its first page, because the painter canvas sets
    // the page layout only until then.
    ChooseOrientation();
    m_canvas = &canvas;
    canvas.SetLandscape(m_landscape);
    canvas.NewPage();
    pageMetrics();
    m_fontSize = 12;
    m_bold = m_underline = false;
    m_colour = Qt::black;
    setCharsPerLine(82);
    m_y = m_top;
    m_x = m_left;
    for (QByteArray line : linesOf(text)) {
        for (int ff = int(line.indexOf('\f')); ff >= 0; ff = int(line.indexOf('\f'))) {
            printSegment(line.left(ff));
            line = line.mid(ff + 1);
            formFeed();
        }
        printSegment(line);
        lineFeed();
    }
    m_canvas = nullptr;
}

void TNukReport::lineFeed()
{
    m_y += m_lineHeight;
    m_x = m_left;
}

// The density in force carries over, its cells worked out again from the page width. Only m_y is
// set, to one line height from the top; m_x stays where it was.
void TNukReport::formFeed()
{
    m_canvas->NewPage();
    pageMetrics();
    setCharsPerLine(m_charsPerLine);
    m_y = m_lineHeight;
}

// visible counts the drawn characters up to the end of the current run, since a cell's width
// depends on its column number; codes do not advance it.
void TNukReport::printSegment(const QByteArray &original)
{
    const QByteArray segment = withEscapes(original);
    int visible = 0;
    int pos = 0;
    for (int p = int(segment.indexOf(kEsc, pos)); p >= 0; p = int(segment.indexOf(kEsc, pos))) {
        const QByteArray run = segment.mid(pos, p - pos);
        visible += int(run.size());
        drawRun(run, visible);
        const QByteArray code = segment.mid(p + 1, 3);
        if (code == "LOG") {
            const int close = int(segment.indexOf(kEsc, p + 4));
            drawPicture(close < 0 ? segment.mid(p + 4) : segment.mid(p + 4, close - p - 4));
            if (close < 0)
                return;
            // The closing ESC also begins the next code, so the scan resumes on it: ESC LOG a.bmp
            // ESC NRM draws the picture and then applies NRM.
            pos = close;
        } else {
            applyCode(code);
            pos = std::min(int(segment.size()), p + 4);
        }
    }
    const QByteArray rest = segment.mid(pos);
    visible += int(rest.size());
    drawRun(rest, visible);
}

void TNukReport::drawRun(const QByteArray &run, int lastColumn)
{
    if (run.isEmpty())
        return;
    m_canvas->SetFont(FontName, m_fontSize, m_bold, m_underline, m_colour);
    QByteArray converted = run;
    for (char &c : converted)
        c = char(DosCharToAnsi(uchar(c)));
    // Columns count from 1: with 5 characters visible so far and a run of 3, the run starts in
    // column 3.
    int column = lastColumn - int(run.size()) + 1;
    int start = 0;
    for (int i = 1; i <= converted.size(); ++i) {
        if (i < converted.size() && charClass(uchar(converted[i])) == charClass(uchar(converted[start])))
            continue;
        const QByteArray token = converted.mid(start, i - start);
        drawToken(token, column);
        column += int(token.size());
        start = i;
    }
}

void TNukReport::drawToken(const QByteArray &token, int firstColumn)
{
    QList<int> cells;
    int boxWidth = 0;
    for (int i = 0; i < token.size(); ++i) {
        cells << cellWidth(firstColumn + i);
        boxWidth += cells.last();
    }
    const int left = m_x, right = m_x + boxWidth;
    // Bytes the code page leaves undefined come out as the replacement mark.
    const QString text = fromCp1255(token);
    const uchar first = uchar(token[0]);
    if (isHebrew(first)) {
        // One call per letter keeps Hebrew in the order of the bytes, left to right, with no
        // reordering by text layout.
        int x = left;
        for (int i = 0; i < text.size(); ++i) {
            m_canvas->DrawText(x, m_y, QString(text[i]), {cells.value(i)});
            x += cells.value(i);
        }
    } else {
        // A row of '=' is drawn half as large again, 12 points becoming 18; the normal font comes
        // back below because drawRun sets it only once for all its tokens.
        const bool equals = first == '=' && token.size() >= 2;
        if (equals)
            m_canvas->SetFont(FontName, roundEven(m_fontSize * 1.5), m_bold, m_underline, m_colour);
        const int pen = std::max(1, roundEven(m_canvas->Ppi() / 96.0));
        // Two or more dashes become one rule at mid height, while a single one is printed as a
        // character.
        if (first == '-' && token.size() >= 2) {
            const int mid = roundEven((m_y + m_y + m_lineHeight) / 2.0);
            m_canvas->DrawLine(left + m_canvas->TextWidth(QStringLiteral("x")) / 2, mid, right, mid, pen, m_colour);
        } else if (first == '|' && token.size() == 1) {
            const int x = left + m_canvas->TextWidth(QStringLiteral("x")) / 2;
            m_canvas->DrawLine(x, m_y, x, m_y + m_lineHeight, pen, m_colour);
        } else {
            m_canvas->DrawText(left, m_y, text, cells);
        }
        if (equals)
            m_canvas->SetFont(FontName, m_fontSize, m_bold, m_underline, m_colour);
    }
    m_x = right;
}

void TNukReport::applyCode(const QByteArray &code)
{
    static const struct
    {
        const char *code;
        QColor colour;
    } colours[] = {{"BLK", QColor(0, 0, 0)},       {"BLU", QColor(0, 0, 255)}, {"CYN", QColor(0, 255, 255)},
                   {"GRN", QColor(0, 128, 0)},     {"ORN", QColor(128, 0, 0)}, {"YLW", QColor(255, 255, 0)},
                   {"RED", QColor(255, 0, 0)}};
    for (const auto &c : colours)
        if (code == c.code) {
            if (Colours)
                m_colour = c.colour;
            return;
        }
    if (code == "NRM")
        m_bold = m_underline = false;
    else if (code == "UNS")
        m_underline = true;
    else if (code == "UN-")
        m_underline = false;
    else if (code == "BOL")
        m_bold = true;
    else if (code == "BO-")
        m_bold = false;
    else if (code.size() == 3 && code[0] == 'H' && std::isdigit(uchar(code[1])) && std::isdigit(uchar(code[2]))) {
        static const struct
        {
            const char *code;
            int size, landscape, portrait;
        } densities[] = {{"H16", 8, 248, 140}, {"H13", 10, 190, 110}, {"H12", 11, 178, 100}, {"H08", 14, 108, 66},
                         {"H07", 17, 84, 52},  {"H06", 20, 79, 48},   {"H05", 24, 66, 40}};
        // These stand for an H code that is not in the table: H10 gives 12 points, with 132
        // columns in landscape or 82 in portrait.
        int size = 12, landscape = 132, portrait = 82;
        for (const auto &d : densities)
            if (code == d.code) {
                size = d.size;
                landscape = d.landscape;
                portrait = d.portrait;
            }
        m_fontSize = size;
        setCharsPerLine(m_landscape ? landscape : portrait);
    }
}

void TNukReport::drawPicture(const QByteArray &pathBytes)
{
    // Only a relative path that stays inside the image folder is drawn.
    QString path = FromCp1255(pathBytes).trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (ImageFolder.isEmpty() || path.isEmpty() || QDir::isAbsolutePath(path) || path.contains(QLatin1Char(':')))
        return;
    // Canonical paths have links and ".." resolved and are empty for a missing file. The slash in
    // the comparison keeps a folder img from matching img2.
    const QString folder = QFileInfo(ImageFolder).canonicalFilePath();
    const QString file = QFileInfo(QDir(ImageFolder).filePath(path)).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        return;
    const QImage image(file);
    if (image.isNull())
        return;
    // A picture's pixel counts as 1/96 inch, so 96 of them are 300 wide at 300 ppi. m_x is not
    // moved, so text that follows starts at the picture's left edge.
    const double scale = m_canvas->Ppi() / 96.0;
    m_canvas->DrawImage(m_x, m_y, roundEven(image.width() * scale), roundEven(image.height() * scale), image);
}
