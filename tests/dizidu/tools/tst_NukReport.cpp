// The text-bill engine on a canvas that records what it is asked to draw:
// orientation, pages and lines, Hebrew letters, box characters, escape
// codes, densities and pictures; then a real PDF of three pages.
#include "dizidu/tools/NukReport.h"
#include "dizidu/tools/NukReportCanvas.h"
#include "dizidu/tools/NukReportPreview.h"

#include "core/lib/CodePages.h"
#include "core/lib/MessageBoxes.h"
#include "platform/base/NukError.h"
#include "tests/support/ModalDriver.h"

#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the report engine against a canvas that stores each drawing call as a plain record, so
// tests can compare positions, styles and order without rendering anything. The usual path is
// draw(): it writes bytes to a temporary file, points a report at it and returns the filled
// canvas. The tests then pick records by kind and check their coordinates or text. The preview and
// PDF tests go through the real output classes instead, and a seeded random test checks rules that
// must hold for whatever bytes a file contains.
struct Op
{
    QString kind; // text, line, image, page
    // For a line, x2 and y2 are its end point; for an image they hold its width and height.
    int x = 0, y = 0, x2 = 0, y2 = 0;
    QString text;
    // One width in pixels per character of the text. Adding them to x gives the column where the
    // next text should start.
    QList<int> advances;
    int size = 0;
    bool bold = false, underline = false;
    QColor colour;
};

// Font calls only update the current style; DrawText copies that style into its record. A test can
// therefore read the style of each text directly, without replaying the font calls before it.
class RecordingCanvas : public TNukReportCanvas
{
public:
    QList<Op> ops;
    bool landscape = false;
    int size = 0;
    bool bold = false, underline = false;
    QColor colour;

    // A fixed resolution makes the expected pixel positions computable by hand: millimetres / 25.4
    // * 96.
    int Ppi() const override { return 96; }
    void SetLandscape(bool l) override { landscape = l; }
    // Page starts go into the same list as the drawings, so the list keeps the order of both.
    void NewPage() override { ops << Op{.kind = QStringLiteral("page")}; }
    void SetFont(const QString &, int s, bool b, bool u, const QColor &c) override
    {
        size = s;
        bold = b;
        underline = u;
        colour = c;
    }
    // Eight pixels per character whatever the font, so results don't depend on the fonts installed
    // on the machine.
    int TextWidth(const QString &text) override { return 8 * int(text.size()); }
    void DrawText(int x, int y, const QString &text, const QList<int> &advances) override
    {
        ops << Op{.kind = QStringLiteral("text"), .x = x, .y = y, .text = text, .advances = advances, .size = size,
                  .bold = bold, .underline = underline, .colour = colour};
    }
    // The unnamed argument is not recorded, so no test here depends on it.
    void DrawLine(int x1, int y1, int x2, int y2, int, const QColor &c) override
    {
        ops << Op{.kind = QStringLiteral("line"), .x = x1, .y = y1, .x2 = x2, .y2 = y2, .colour = c};
    }
    void DrawImage(int x, int y, int w, int h, const QImage &) override
    {
        ops << Op{.kind = QStringLiteral("image"), .x = x, .y = y, .x2 = w, .y2 = h};
    }
    QList<Op> of(const QString &kind) const
    {
        QList<Op> out;
        for (const Op &o : ops)
            if (o.kind == kind)
                out << o;
        return out;
    }
    // The drawn texts joined, in drawing order.
    QString texts() const
    {
        QString out;
        for (const Op &o : of(QStringLiteral("text")))
            out += o.text;
        return out;
    }
    int pages() const { return int(of(QStringLiteral("page")).size()); }
};

// At 96 pixels per inch, portrait: line height and margins.
const int kTop = int(5 / 25.4 * 96);
// Truncated to whole pixels before the division by 60 rows: 287 mm is 1084 pixels, and 1084 / 60
// gives 18. kTop also comes to 18 at this resolution.
const int kLineHeight = int((297 - 10) / 25.4 * 96) / 60;

// A byte array and not a char, so that esc + "BOL" joins bytes; a char plus a literal would move
// the pointer instead. Writing "\x1B" inside a literal would not do either, because a hex escape
// also swallows a following B, as in BOL.
const QByteArray esc = QByteArray(1, char(27));

} // namespace

class tst_NukReport : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;

    // Needs m_file, which init() sets before each test. Every call rewrites that file and starts
    // with a new report and canvas, so several calls in one test don't influence each other.
    RecordingCanvas draw(const QByteArray &content, bool colours = true, const QString &images = {})
    {
        QFile f(m_file);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        // Closing flushes the bytes to disk before the report opens the same path.
        f.close();
        TNukReport report;
        report.TextFileName = m_file;
        report.Colours = colours;
        report.ImageFolder = images;
        RecordingCanvas canvas;
        report.Draw(canvas);
        return canvas;
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallMessageBoxes();
        InstallErrorMsg();
    }
    void init() { m_file = m_dir.filePath(QStringLiteral("bill.txt")); }

    // The preview's pages, its PDF, and a file that cannot be read: a
    // message naming it and no preview.
    void preview()
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two form feeds separate three pages, so PageCount is 3 although the text has a single
        // line end.
        f.write("ONE\fTWO\fTHREE\n");
        f.close();
        TNukReportPreview p(m_file, QString(), QStringLiteral("b1.txt"));
        QCOMPARE(p.PageCount(), 3);
        QVERIFY(!p.PrevButton->isEnabled());
        // A page past the end is clamped to the last one. Page numbers count from 0 here, so the
        // last is 2, while the label shows it to the user as 3 of 3.
        p.ShowPage(5);
        QCOMPARE(p.PageNumber(), 2);
        QVERIFY(!p.NextButton->isEnabled());
        QCOMPARE(p.PageLabel->text(), QStringLiteral("עמוד 3 מתוך 3"));
        const QString pdf = m_dir.filePath(QStringLiteral("b1.pdf"));
        p.SaveAsPdf(pdf);
        QVERIFY(QFileInfo(pdf).size() > 0);

        // Created only now, before the call that is expected to raise a message box, so that the
        // box is collected and does not wait for a user.
        ModalDriver driver;
        const QString missing = m_dir.filePath(QStringLiteral("gone.txt"));
        TNukReportPreview::Open(missing, QString(), QStringLiteral("gone.txt"), nullptr);
        QVERIFY(!driver.messages.isEmpty());
        // The last message must contain the full path; on failure all collected messages are
        // printed, joined by '|'.
        QVERIFY2(driver.messages.last().contains(missing), qPrintable(driver.messages.join(QLatin1Char('|'))));
    }

    void orientation_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("landscape");
        // 170 visible characters is the most that stays portrait; one more turns the report to
        // landscape.
        QTest::newRow("170") << QByteArray(170, 'x') << false;
        QTest::newRow("171") << QByteArray(171, 'x') << true;
        // 100 + 70 = 170 visible characters, though the line is 178 bytes long: each code takes
        // four bytes and no cell.
        QTest::newRow("170 and codes") << QByteArray(100, 'x') + esc + "BOL" + QByteArray(70, 'x') + esc + "RED" << false;
        // Everything after the 170 characters, the picture's path included, must count for
        // nothing; a single counted byte would tip the line into landscape.
        QTest::newRow("170 and a picture") << QByteArray(170, 'x') + esc + "LOGa/b.png" + esc + "N" << false;
        // If character 11 did not open a code, the line would count 174 and turn to landscape.
        QTest::newRow("character 11 as ESC") << QByteArray(170, 'x') + char(11) + "BOL" << false;
    }
    void orientation()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, landscape);
        // The short line comes first so that the choice has to look beyond the first line of the
        // file.
        QCOMPARE(draw("short\n" + line + "\n").landscape, landscape);
    }

    // Form feeds, and only form feeds, start pages.
    void pages()
    {
        // Page one holds ONE and AB, page two CD and THREE, page three an empty row and FIVE. That
        // makes five texts, because the empty row draws none.
        RecordingCanvas c = draw("ONE\nAB\fCD\nTHREE\n\f\nFIVE\n");
        QCOMPARE(c.pages(), 3);
        const QList<Op> t = c.of(QStringLiteral("text"));
        QCOMPARE(t.size(), 5);
        QCOMPARE(t[0].y, kTop);
        QCOMPARE(t[2].text, QStringLiteral("CD"));
        // The first row after a form feed sits one line height down, where the file's very first
        // row uses the top margin.
        QCOMPARE(t[2].y, kLineHeight);
        // A form feed in mid-line changes the page but not the column: CD goes on to the right of
        // AB, at AB's x plus the widths of its two characters.
        QCOMPARE(t[2].x, t[1].x + t[1].advances[0] + t[1].advances[1]);
        QCOMPARE(t[4].text, QStringLiteral("FIVE"));
        // The line end right after the form feed uses up the first row, so FIVE is on the second.
        QCOMPARE(t[4].y, 2 * kLineHeight);

        QByteArray many;
        for (int i = 0; i < 61; ++i)
            many += "L\n";
        c = draw(many);
        QCOMPARE(c.pages(), 1);
        // The 61st line lands at 18 + 60 * 18 = 1098 pixels, still on the first page: a full page
        // does not start another by itself.
        QCOMPARE(c.of(QStringLiteral("text")).last().y, kTop + 60 * kLineHeight);
    }

    // Characters as drawn: Hebrew letter by letter, box characters as lines
    // or characters, undefined bytes as the replacement mark.
    void characters_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("textOps");
        // The backtick and the lower-case letters stand for Hebrew, each 0x80 below its code page
        // 1255 value: 0x60 becomes 0xE0 and 'z', 0x7A, becomes 0xFA. Three letters give three
        // separate drawings.
        QTest::newRow("a-z Hebrew") << QByteArray("`az") << FromCp1255("\xE0\xE1\xFA") << 0 << 3;
        // In code page 862 the Hebrew letters start at 0x80, so the distance to code page 1255 is
        // 0x60: 0x9A becomes 0xFA.
        QTest::newRow("cp862 Hebrew") << QByteArray("\x80\x9A") << FromCp1255("\xE0\xFA") << 0 << 2;
        // A lone dash stays a character but is drawn apart from its neighbours, hence three texts.
        QTest::newRow("single -") << QByteArray("A-B") << QStringLiteral("A-B") << 0 << 3;
        // From two dashes on, the run becomes one drawn line and vanishes from the text, leaving A
        // and B as two drawings.
        QTest::newRow("-- line") << QByteArray("A--B") << QStringLiteral("AB") << 1 << 2;
        QTest::newRow("| line") << QByteArray("|") << QString() << 1 << 0;
        // Here doubling works the other way from dashes: a single bar is drawn as a line, two
        // together stay characters in one text.
        QTest::newRow("|| characters") << QByteArray("||") << QStringLiteral("||") << 0 << 1;
        QTest::newRow("undefined byte") << QByteArray("\xF9") << QString(QChar(0xFFFD)) << 0 << 1;
        // An unknown code of three capitals still takes its letters with it, so they are not
        // printed. The remaining AB is plain text and is drawn in one piece.
        QTest::newRow("ESC XYZ consumed") << esc + "XYZAB" << QStringLiteral("AB") << 0 << 1;
    }
    void characters()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, texts);
        QFETCH(int, lines);
        QFETCH(int, textOps);
        const RecordingCanvas c = draw(line + "\n");
        QCOMPARE(c.texts(), texts);
        QCOMPARE(c.of(QStringLiteral("line")).size(), lines);
        QCOMPARE(c.of(QStringLiteral("text")).size(), textOps);
    }

    void equalsAreLarger()
    {
        const RecordingCanvas c = draw("A==\n");
        const QList<Op> t = c.of(QStringLiteral("text"));
        // The run is split at the equals signs because a text has one font size: A keeps the
        // normal 12 and "==" gets 18, one and a half times as large.
        QCOMPARE(t[0].size, 12);
        QCOMPARE(t[1].text, QStringLiteral("=="));
        QCOMPARE(t[1].size, 18);
    }

    // Style codes: the colours only with the switch on.
    void codes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("colours");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");
        QTest::newRow("RED") << esc + "REDX" << true << QColor(Qt::red) << false << false;
        // With colours off the code has no effect but is still consumed, so its letters don't
        // appear in the output.
        QTest::newRow("RED, colours off") << esc + "REDX" << false << QColor(Qt::black) << false << false;
        QTest::newRow("BOL, colours off") << esc + "BOLX" << false << QColor(Qt::black) << true << false;
        // NRM clears bold and underline but leaves the colour, so X is still red.
        QTest::newRow("NRM after RED and BOL") << esc + "RED" + esc + "BOL" + esc + "UNS" + esc + "NRMX" << true
                                               << QColor(Qt::red) << false << false;
        QTest::newRow("UNS") << esc + "UNSX" << true << QColor(Qt::black) << false << true;
        QTest::newRow("XYZ keeps the style") << esc + "BOL" + esc + "XYZX" << true << QColor(Qt::black) << true << false;
        // Lower-case letters after ESC select no style. Whatever is drawn for them doesn't matter
        // here, because codes() looks at the last text only.
        QTest::newRow("lower case no code") << esc + "redX" << true << QColor(Qt::black) << false << false;
    }
    void codes()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, colours);
        QFETCH(QColor, colour);
        QFETCH(bool, bold);
        QFETCH(bool, underline);
        // Takes the last text, which is the X that ends each row, after all the codes before it
        // have been applied.
        const Op o = draw(line + "\n", colours).of(QStringLiteral("text")).last();
        QCOMPARE(o.text, QStringLiteral("X"));
        QCOMPARE(o.colour, colour);
        QCOMPARE(o.bold, bold);
        QCOMPARE(o.underline, underline);
    }

    // H12: 178 cells fill the usable width in landscape, 100 in portrait.
    void density_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("cells");
        QTest::newRow("landscape") << true << 178;
        QTest::newRow("portrait") << false << 100;
    }
    void density()
    {
        QFETCH(bool, landscape);
        QFETCH(int, cells);
        // The wide first line is what switches the page to landscape; the portrait row leaves it
        // out and stays below the limit with its 100 cells.
        const QByteArray wide = landscape ? QByteArray(171, 'W') + "\n" : QByteArray();
        const RecordingCanvas c = draw(wide + esc + "H12" + QByteArray(cells, 'X') + "\n");
        const Op o = c.of(QStringLiteral("text")).last();
        QCOMPARE(o.size, 11);
        int sum = 0;
        for (int a : o.advances)
            sum += a;
        const double widthInches = (landscape ? 297 - 10 : 210 - 10) / 25.4;
        // Landscape: 287 mm is 1084 pixels, and 97 % of that rounds to 1051. Over 178 cells this
        // is about 5.9 pixels each, so whole-pixel widths must vary between cells while their sum
        // stays exact. Portrait gives 755 pixels, 732 after the 97 %.
        QCOMPARE(sum, int(std::nearbyint(int(widthInches * 96) * 0.97)));
        // Columns past 300 keep a cell's width.
        const RecordingCanvas past = draw(QByteArray(320, 'Y') + "\n");
        QVERIFY(past.of(QStringLiteral("text")).last().advances.last() > 0);
    }

    // A picture is drawn at its column, from inside the image folder only.
    void pictures_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("inside") << QByteArray("logo.png") << true;
        QTest::newRow("parent") << QByteArray("../x.png") << false;
        QTest::newRow("absolute") << QByteArray("/tmp/x.png") << false;
        QTest::newRow("missing") << QByteArray("none.png") << false;
    }
    void pictures()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, drawn);
        QDir(m_dir.path()).mkpath(QStringLiteral("img"));
        QImage image(48, 24, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(m_dir.filePath(QStringLiteral("img/logo.png"))));
        // This copy lies next to the image folder, not in it. The "../x.png" row thus names a
        // picture that exists and is left out because of where it is.
        QVERIFY(image.save(m_dir.filePath(QStringLiteral("x.png"))));
        const RecordingCanvas c =
            draw("AB" + esc + "LOG" + path + esc + "BOLCD\n", true, m_dir.filePath(QStringLiteral("img")));
        const QList<Op> t = c.of(QStringLiteral("text"));
        QCOMPARE(c.of(QStringLiteral("image")).size(), drawn ? 1 : 0);
        QCOMPARE(t.last().text, QStringLiteral("CD"));
        // Drawn or not, the picture must neither leave its path in the text nor swallow the code
        // that follows it.
        QVERIFY(t.last().bold);
        const int column3 = t[0].x + t[0].advances[0] + t[0].advances[1];
        // The picture takes up no cells, so CD starts right after AB in both cases.
        QCOMPARE(t.last().x, column3);
        if (drawn) {
            const Op img = c.of(QStringLiteral("image")).first();
            QCOMPARE(img.x, column3);
            // At 96 pixels per inch the 48 by 24 picture is drawn one pixel to one.
            QCOMPARE(QSize(img.x2, img.y2), QSize(48, 24));
        }
    }

    void unreadableFile()
    {
        TNukReport report;
        report.TextFileName = m_dir.filePath(QStringLiteral("none.txt"));
        RecordingCanvas canvas;
        QVERIFY_THROWS_EXCEPTION(NukError, report.Draw(canvas));
        // The error comes before the first page is started, so a failed report leaves nothing half
        // drawn.
        QCOMPARE(canvas.pages(), 0);
    }

    // Three pages to PDF; the text reads back in order.
    void pdf()
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("FIRST PAGE\n-----\n|TOTAL|\n\fSECOND PAGE\n\fTHIRD PAGE\n");
        f.close();
        const QString pdf = m_dir.filePath(QStringLiteral("bill.pdf"));
        {
            // The inner block ends the writer's life before the PDF is read back, so the file is
            // complete by then. The canvas holds a pointer to the writer and is declared after it,
            // so it is destroyed first.
            QPdfWriter writer(pdf);
            writer.setResolution(300);
            TPainterNukCanvas canvas(&writer);
            TNukReport report;
            report.TextFileName = m_file;
            report.Draw(canvas);
        }
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // The PDF has been written by this point; without the external program only the reading
        // back is skipped.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished());
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // pdftotext ends every page with a form feed, the last one too, so three pages give three.
        QCOMPARE(text.count(QLatin1Char('\f')), 3);
        const qsizetype a = text.indexOf(QStringLiteral("FIRST PAGE")), b = text.indexOf(QStringLiteral("TOTAL")),
                        c = text.indexOf(QStringLiteral("SECOND PAGE")), d = text.indexOf(QStringLiteral("THIRD PAGE"));
        QVERIFY2(a >= 0 && a < b && b < c && c < d, qPrintable(text));
    }

    // Seeded random files: the reader never fails, every drawing stays on
    // its page's columns and rows are counted right.
    void fuzz()
    {
        // A fixed seed makes each run build the same files, so a failure can be repeated.
        QRandomGenerator random(107);
        // Fragments with a meaning to the reader, placed without regard for order. That yields
        // codes cut short, picture codes without a path and form feeds in the middle of a code.
        const QByteArray pieces[] = {esc, QByteArray(1, char(11)), "\f", "\n", "LOG", "H12", "H16", "RED", "BOL",
                                     "NRM", "--", "==", "|", "||", "abc", "\x80\x90", "\xFF", "../", " "};
        for (int round = 0; round < 200; ++round) {
            QByteArray content;
            const int n = random.bounded(80);
            // One time in three a single byte from 32 to 255 is repeated 1 to 39 times, which
            // makes long lines and undefined characters; otherwise one of the fragments is added.
            for (int i = 0; i < n; ++i)
                content += random.bounded(3) == 0 ? QByteArray(random.bounded(1, 40), char(random.bounded(32, 256)))
                                                  : pieces[random.bounded(int(std::size(pieces)))];
            const RecordingCanvas c = draw(content, true, m_dir.path());
            QVERIFY(c.pages() >= 1);
            // Each form feed starts exactly one more page, wherever it stands. An empty file,
            // possible when n is 0, still gives one page.
            QCOMPARE(c.pages(), int(content.count('\f')) + 1);
            for (const Op &o : c.ops)
                for (int a : o.advances)
                    QVERIFY2(a >= 0, content.toHex().constData());
            // Codes can only take bytes away from a line's visible length; none may add to it.
            for (const QByteArray &line : content.split('\n'))
                QVERIFY(TNukReport::VisibleLength(line) <= line.size());
        }
    }
};

QTEST_MAIN(tst_NukReport)
#include "tst_NukReport.moc"
