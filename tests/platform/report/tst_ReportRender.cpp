#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportRender.h"
#include "tests/support/ReportPainterOneByOne.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The back ends: a PDF with Hebrew text read back by pdftotext, a printer in
// PDF mode, and the page image of the preview.
class tst_ReportRender : public QObject
{
    Q_OBJECT

private:
    static QString pdfText(const QString &file, int page = 0)
    {
        QProcess p;
        QStringList args{QStringLiteral("-layout")};
        if (page > 0)
            args << "-f" << QString::number(page) << "-l" << QString::number(page);
        args << file << QStringLiteral("-");
        p.start(QStringLiteral("pdftotext"), args);
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // pdftotext marks the direction of runs and, for right-to-left glyphs
    // set one by one, may put blanks between letters: compare without them.
    static QString bare(QString text)
    {
        static const QRegularExpression noise(QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]"));
        return text.remove(noise);
    }
    static int pdfPages(const QString &file)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {file});
        p.waitForFinished();
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (line.startsWith("Pages:"))
                return line.mid(6).trimmed().toInt();
        return -1;
    }
    // Five pages, each with a Hebrew heading and its number.
    static void fivePages(TQuickRep &rep)
    {
        rep.RightToLeft = true;
        rep.Font = QFont(QStringLiteral("Tahoma"), 10);
        TQRBand &ph = rep.AddBand(TQRBandType::rbPageHeader);
        auto &title = ph.Add<TQRLabel>(QStringLiteral("Title"));
        title.Caption = QStringLiteral("דוח חשבונות");
        title.Width = 300;
        title.RightToLeft = true;
        auto &pn = ph.Add<TQRSysData>(QStringLiteral("PageNo"));
        pn.Text = QStringLiteral("Page ");
        pn.Left = 400;
        pn.Width = 200;
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
        d.Height = 300;
        d.Add<TQRLabel>(QStringLiteral("Body")).Caption = QStringLiteral("שורה");
        auto &line = d.Add<TQRShape>(QStringLiteral("Line"));
        line.Shape = TQRShapeType::qrsHorLine;
        line.Top = 30;
        line.Width = 500;
        // No data source: the detail prints once; pages come from NewPage.
        d.AfterPrint = [&rep](TQRBand &, bool) {
            for (int i = 0; i < 4; ++i)
                rep.NewPage();
        };
    }

    // A page of what reports print, in report units: a ruled grid whose
    // neighbouring cells share their borders (mirrored, as a Hebrew report
    // lays it out), texts of every alignment and direction, wrapped, cut by
    // their box, set in another colour, on fills and under lines.
    static TReportPage sheet(const QString &kind)
    {
        TReportPage page;
        page.size = QSizeF(ReportUnitsFromMm(210), ReportUnitsFromMm(297));
        const QFont plain(QStringLiteral("Arial"), 9);
        QFont bold(QStringLiteral("Arial"), 11, QFont::Bold);
        auto text = [&](QRectF box, const QString &t, Qt::Alignment a, bool rtl = false, const QFont &f = QFont()) {
            TReportPrimitive &p = page.primitives.emplace_back();
            p.kind = TReportPrimitive::Text;
            p.rect = box;
            p.text = t;
            p.font = f == QFont() ? plain : f;
            p.alignment = a | Qt::AlignTop;
            p.rightToLeft = rtl;
            return &p;
        };
        auto line = [&](QPointF a, QPointF b, double width = 1, QColor color = Qt::black) {
            TReportPrimitive &p = page.primitives.emplace_back();
            p.kind = TReportPrimitive::Line;
            p.rect = QRectF(a, b);
            p.penWidth = width;
            p.color = color;
        };
        auto framed = [&](QRectF box) {
            line(box.topLeft(), box.topRight());
            line(box.bottomLeft(), box.bottomRight());
            line(box.topLeft(), box.bottomLeft());
            line(box.topRight(), box.bottomRight());
        };
        if (kind == QLatin1String("grid")) {
            const double widths[] = {70.3, 230.7, 40, 90.1, 100.9};
            text(QRectF(40, 30, 560, 24), QStringLiteral("כתב כמויות - חוזה 17"), Qt::AlignHCenter, true, bold);
            for (int row = 0; row < 30; ++row) {
                // Right to left, as a mirrored band places its cells.
                double right = 720;
                for (int c = 0; c < 5; ++c) {
                    const QRectF box(right - widths[c], 80 + row * 17.25, widths[c], 17.25);
                    right -= widths[c];
                    switch (c) {
                    case 0: text(box, QStringLiteral("01%1%2").arg(row / 10, 2, 10, QLatin1Char('0')).arg(row, 3, 10, QLatin1Char('0')), Qt::AlignRight); break;
                    case 1: text(box, QStringLiteral("בטון יצוק באתר %1 מ\"ק (B-30)").arg(row), Qt::AlignRight, true); break;
                    case 2: text(box, QStringLiteral("מ\"ר"), Qt::AlignHCenter, true); break;
                    case 3: text(box, QString::number(row * 1234.5 + 0.25, 'f', 2), Qt::AlignLeft); break;
                    default: text(box, QStringLiteral("%1,%2").arg(row * 7).arg(row % 10 * 111, 3, 10, QLatin1Char('0')), Qt::AlignLeft); break;
                    }
                    framed(box);
                }
            }
        } else if (kind == QLatin1String("texts")) {
            // Wrapped in its box; wider than its box and cut; several lines;
            // blanks at its ends; taller than its box.
            auto *wrapped = text(QRectF(40, 40, 160, 80), QStringLiteral("תיאור ארוך של סעיף שנשבר לכמה שורות בתוך התא שלו"),
                                 Qt::AlignRight, true);
            wrapped->wordWrap = true;
            framed(wrapped->rect);
            text(QRectF(220, 40, 60, 17), QStringLiteral("1,234,567,890.00"), Qt::AlignLeft);
            text(QRectF(300, 40, 120, 50), QStringLiteral("line one\nשורה שתיים"), Qt::AlignLeft);
            text(QRectF(440, 40, 120, 17), QStringLiteral("  padded  "), Qt::AlignRight);
            text(QRectF(580, 40, 120, 8), QStringLiteral("low box"), Qt::AlignLeft);
            text(QRectF(40, 140, 300, 40), QStringLiteral("Heading"), Qt::AlignHCenter, false, bold);
            auto *middle = text(QRectF(360, 140, 300, 40), QStringLiteral("באמצע"), Qt::AlignRight, true);
            middle->alignment = Qt::AlignRight | Qt::AlignVCenter;
            auto *bottom = text(QRectF(40, 200, 300, 40), QStringLiteral("at the bottom"), Qt::AlignLeft);
            bottom->alignment = Qt::AlignLeft | Qt::AlignBottom;
            text(QRectF(360, 200, 300, 17), QString(), Qt::AlignLeft);
        } else if (kind == QLatin1String("blanks")) {
            // A listing's empty cells hold a blank or a few (tabs too), one
            // in an underlined font that draws its line.
            QFont underlined = plain;
            underlined.setUnderline(true);
            for (int row = 0; row < 20; ++row) {
                const double top = 40 + row * 17.25;
                text(QRectF(40, top, 90, 17.25), QStringLiteral("01.%1").arg(row, 3, 10, QLatin1Char('0')), Qt::AlignRight);
                text(QRectF(130, top, 200, 17.25), QStringLiteral(" "), Qt::AlignRight, true);
                text(QRectF(330, top, 90, 17.25), row % 2 ? QStringLiteral("   ") : QStringLiteral(" \t "), Qt::AlignLeft);
                text(QRectF(420, top, 90, 17.25), QStringLiteral("  "), Qt::AlignLeft, false, underlined);
                for (const double left : {40.0, 130.0, 330.0, 420.0})
                    framed(QRectF(left, top, left == 130.0 ? 200 : 90, 17.25));
            }
        } else {
            // Fills under texts and lines, coloured ink, rules of other
            // widths, a rule that continues the one before it.
            TReportPrimitive &fill = page.primitives.emplace_back();
            fill.kind = TReportPrimitive::Rect;
            fill.rect = QRectF(40, 40, 400, 60);
            fill.fill = QColor(220, 220, 220);
            fill.color = Qt::transparent;
            fill.penWidth = 0;
            auto *red = text(QRectF(40, 40, 200, 17), QStringLiteral("סה\"כ לתשלום"), Qt::AlignRight, true, bold);
            red->color = Qt::red;
            text(QRectF(240, 40, 200, 17), QStringLiteral("98,765.43"), Qt::AlignLeft);
            line(QPointF(40, 100), QPointF(240, 100), 2);
            line(QPointF(240, 100), QPointF(440, 100), 2);
            line(QPointF(40, 100), QPointF(440, 100), 1, Qt::blue);
            TReportPrimitive &cover = page.primitives.emplace_back();
            cover.kind = TReportPrimitive::Rect;
            cover.rect = QRectF(300, 90, 40, 40);
            cover.fill = Qt::yellow;
            cover.color = Qt::black;
            cover.penWidth = 1;
            line(QPointF(40, 120), QPointF(440, 160), 1.5, Qt::darkGreen);
            text(QRectF(40, 130, 200, 17), QStringLiteral("after the fill"), Qt::AlignLeft)->color = Qt::darkBlue;
        }
        return page;
    }
    // The words pdftotext finds with their boxes, one a line.
    static QStringList pdfWords(const QString &file)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
        p.waitForFinished();
        QStringList words;
        static const QRegularExpression word(QStringLiteral("<word (.*)</word>"));
        for (const auto &m : word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())))
            words << m.captured(1);
        return words;
    }
    static QImage pdfImage(const QString &file, const QString &prefix)
    {
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"),
                                             QStringLiteral("-singlefile"), file, prefix});
        p.waitForFinished();
        return QImage(prefix + QStringLiteral(".pgm"));
    }
    // How many pixels are inked on one image and blank on the other.
    static int inkedOnOneOnly(const QImage &a, const QImage &b)
    {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += (qGray(a.pixel(x, y)) < 250) != (qGray(b.pixel(x, y)) < 250);
        return count;
    }
    // How many pixels differ by more than a shade.
    static int differing(const QImage &a, const QImage &b)
    {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 8;
        return count;
    }
    static TReportPage without(TReportPage page, TReportPrimitive::Kind kind)
    {
        std::erase_if(page.primitives, [kind](const TReportPrimitive &p) { return p.kind == kind; });
        return page;
    }

private Q_SLOTS:
    void pdfCarriesHebrewText()
    {
        QTemporaryDir dir;
        TQuickRep rep;
        fivePages(rep);
        rep.Prepare();
        QCOMPARE(rep.QRPrinter()->PageCount(), 5);
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        QVERIFY(WriteReportPdf(rep.QRPrinter()->Document(), file));
        QCOMPARE(pdfPages(file), 5);
        const QString out = qEnvironmentVariable("NUK_TEST_OUT");
        if (!out.isEmpty() && QDir().mkpath(out + "/report")) {
            QFile::remove(out + "/report/hebrew.pdf");
            QFile::copy(file, out + "/report/hebrew.pdf");
        }
        const QString text = pdfText(file);
        QVERIFY2(bare(text).contains(QStringLiteral("דוחחשבונות")), qPrintable(text.left(400)));
        QCOMPARE(bare(text).count(QStringLiteral("דוחחשבונות")), 5);
        QVERIFY(bare(text).contains(QStringLiteral("שורה")));
        QVERIFY(text.contains(QStringLiteral("Page 5")));

        // A range and a cover: pages 2 to the last, after a cover page.
        TPdfCover cover{QStringLiteral("Cover heading"), QStringLiteral("טקסט השער")};
        const QString part = dir.filePath(QStringLiteral("part.pdf"));
        QVERIFY(WriteReportPdf(rep.QRPrinter()->Document(), part, 2, 0, &cover));
        QCOMPARE(pdfPages(part), 5);
        QVERIFY(bare(pdfText(part, 1)).contains(QStringLiteral("טקסטהשער")));
        QVERIFY(pdfText(part, 2).contains(QStringLiteral("Page 2")));
        QVERIFY(pdfText(part, 5).contains(QStringLiteral("Page 5")));
    }

    void landscapePagesStayLandscape()
    {
        QTemporaryDir dir;
        TQuickRep rep;
        rep.Orientation = QPageLayout::Landscape;
        rep.AddBand(TQRBandType::rbTitle).Add<TQRLabel>(QStringLiteral("T")).Caption = QStringLiteral("wide");
        rep.Prepare();
        const QString file = dir.filePath(QStringLiteral("wide.pdf"));
        QVERIFY(WriteReportPdf(rep.QRPrinter()->Document(), file));
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {file});
        p.waitForFinished();
        const QString info = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(info.contains(QStringLiteral("842 x 595 pts")), qPrintable(info));
    }

    void unwritableFileIsAFailure()
    {
        TQuickRep rep;
        rep.AddBand(TQRBandType::rbTitle);
        rep.Prepare();
        QVERIFY(!WriteReportPdf(rep.QRPrinter()->Document(), QStringLiteral("/nonexistent-dir/x.pdf")));
    }

    void printerBackEndPaintsEveryPage()
    {
        QTemporaryDir dir;
        TQuickRep rep;
        fivePages(rep);
        rep.Prepare();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(file);
        PrintReportPages(rep.QRPrinter()->Document(), printer, 4, 0);
        QCOMPARE(pdfPages(file), 2);
        QVERIFY(pdfText(file).contains(QStringLiteral("Page 4")));
    }

    void printSinkReceivesTheRange()
    {
        TQuickRep rep;
        fivePages(rep);
        rep.Prepare();
        TPrintJob seen;
        TQRPrinter::SetPrintSink([&seen](const TReportDocument &, const TPrintJob &job) { seen = job; });
        TQRPrinter *printer = rep.QRPrinter();
        printer->FirstPage = 4;
        printer->LastPage = 4;
        printer->Copies = 2;
        printer->Print();
        QCOMPARE(seen.FirstPage, 4);
        QCOMPARE(seen.LastPage, 4);
        QCOMPARE(seen.Copies, 2);
        printer->FirstPage = 0;
        printer->LastPage = 0;
        printer->Print();
        QCOMPARE(seen.FirstPage, 1);
        QCOMPARE(seen.LastPage, 5);
        TQRPrinter::SetPrintSink({});
    }

    // A negative amount in a right-to-left cell of a right-to-left program
    // reads as the grid shows it, its sign in front: the ink at its right
    // end is a digit, not the minus, on the preview and in the PDF, in a
    // cell it fits and in one lower than its font (set by the text layout).
    void negativeAmountSignInFront_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("text");
        QTest::newRow("preview") << false << 40.0 << "-250.000";
        QTest::newRow("pdf") << true << 40.0 << "-250.000";
        QTest::newRow("preview, low cell") << false << 30.0 << "-250.000";
        QTest::newRow("pdf, low cell") << true << 30.0 << "-250.000";
        // As a right-to-left grid listing writes it.
        QTest::newRow("minus after the digits, preview") << false << 40.0 << "250.000-";
        QTest::newRow("minus after the digits, pdf") << true << 40.0 << "250.000-";
    }
    void negativeAmountSignInFront()
    {
        QFETCH(bool, pdf);
        QFETCH(double, height);
        QFETCH(QString, text);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        TReportPage page;
        page.size = QSizeF(ReportUnitsFromMm(210), ReportUnitsFromMm(297));
        TReportPrimitive &p = page.primitives.emplace_back();
        p.kind = TReportPrimitive::Text;
        p.rect = QRectF(100, 100, 300, height);
        p.text = text;
        p.font = QFont(QStringLiteral("Arial"), 24);
        p.alignment = Qt::AlignRight | Qt::AlignTop;
        p.rightToLeft = true;
        TReportDocument document;
        document.pages.push_back(page);
        QTemporaryDir dir;
        QImage image;
        if (pdf) {
            const QString file = dir.filePath(QStringLiteral("amount.pdf"));
            QVERIFY(WriteReportPdf(document, file));
            image = pdfImage(file, dir.filePath(QStringLiteral("amount")));
            if (image.isNull())
                QSKIP("pdftoppm is missing");
        } else {
            image = RenderReportPage(page, 1.0);
        }
        // The rows inked in a column; the text's ink and its right end.
        const auto inkRows = [&image](int x, int &top, int &bottom) {
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        };
        int top = image.height(), bottom = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            int t = image.height(), b = -1;
            inkRows(x, t, b);
            if (b >= 0) {
                right = x;
                top = qMin(top, t);
                bottom = qMax(bottom, b);
            }
        }
        QVERIFY(right > 0);
        int endTop = image.height(), endBottom = -1;
        inkRows(right, endTop, endBottom);
        inkRows(right - 1, endTop, endBottom);
        QVERIFY2((endBottom - endTop) * 2 > bottom - top,
                 qPrintable(QStringLiteral("the right end inks %1 of %2 rows").arg(endBottom - endTop).arg(bottom - top)));
    }

    void pageImageShowsInk()
    {
        TQuickRep rep;
        fivePages(rep);
        rep.Prepare();
        const QImage img = rep.QRPrinter()->PageImage(1, 1.0);
        QCOMPARE(img.width(), qRound(rep.PageWidth()));
        // The heading is right-aligned by the mirroring: ink near the right.
        const int titleRow = qRound(ReportUnitsFromMm(10)) + 8;
        bool inkRight = false;
        for (int x = img.width() / 2; x < img.width(); ++x)
            if (qGray(img.pixel(x, titleRow)) < 128)
                inkRight = true;
        QVERIFY(inkRight);
        QVERIFY(rep.QRPrinter()->PageImage(6, 1.0).isNull());
    }

    // The back end keeps its pen and font, merges shared borders and sets
    // plain texts with one call: the page must look as it did when every
    // primitive was painted on its own, saved, clipped and restored.
    void pagesLookAsBefore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ruled grid") << QStringLiteral("grid");
        QTest::newRow("texts") << QStringLiteral("texts");
        QTest::newRow("fills and colours") << QStringLiteral("fills");
        QTest::newRow("blank cells") << QStringLiteral("blanks");
    }
    void pagesLookAsBefore()
    {
        QFETCH(QString, kind);
        TReportDocument document;
        document.pages.push_back(sheet(kind));
        const TReportPage &page = document.pages[0];

        // The preview's image: every text's pixels as they were, and the
        // same pixels inked (a border that was drawn twice over, now once,
        // is a shade lighter at its edges).
        const QString out = qEnvironmentVariable("NUK_TEST_OUT");
        const QImage now = RenderReportPage(page, 2.0);
        const QImage before = RenderReportPageWith(PaintReportPageOneByOne, page, 2.0);
        if (!out.isEmpty() && QDir().mkpath(out + "/report")) {
            now.save(out + "/report/" + kind + "-preview-now.png");
            before.save(out + "/report/" + kind + "-preview-before.png");
        }
        QCOMPARE(now.size(), before.size());
        const TReportPage texts = without(page, TReportPrimitive::Line);
        QCOMPARE(differing(RenderReportPage(texts, 2.0), RenderReportPageWith(PaintReportPageOneByOne, texts, 2.0)), 0);
        QCOMPARE(inkedOnOneOnly(now, before), 0);

        // The PDF: every word where it was, the page as it looked.
        QTemporaryDir dir;
        const QString nowPdf = dir.filePath(QStringLiteral("now.pdf"));
        const QString beforePdf = dir.filePath(QStringLiteral("before.pdf"));
        QVERIFY(WriteReportPdf(document, nowPdf));
        QVERIFY(WriteReportPdfWith(PaintReportPageOneByOne, document, beforePdf));
        const QStringList words = pdfWords(beforePdf);
        QVERIFY(words.size() > 3);
        QCOMPARE(pdfWords(nowPdf), words);
        const QImage nowImage = pdfImage(nowPdf, dir.filePath(QStringLiteral("now")));
        const QImage beforeImage = pdfImage(beforePdf, dir.filePath(QStringLiteral("before")));
        QVERIFY(!nowImage.isNull());
        QCOMPARE(nowImage.size(), beforeImage.size());
        QCOMPARE(inkedOnOneOnly(nowImage, beforeImage), 0);
        QVERIFY2(differing(nowImage, beforeImage) < nowImage.width() * nowImage.height() / 1000,
                 qPrintable(QString::number(differing(nowImage, beforeImage))));
        // A cell of blanks alone (unless its font draws a line) writes
        // nothing: in a long listing they were most of the texts.
        TReportDocument unblank;
        unblank.pages.push_back(page);
        std::erase_if(unblank.pages[0].primitives, [](const TReportPrimitive &p) {
            return p.kind == TReportPrimitive::Text && !p.font.underline() && !p.text.isEmpty()
                   && p.text.trimmed().isEmpty();
        });
        const QString unblankPdf = dir.filePath(QStringLiteral("unblank.pdf"));
        QVERIFY(WriteReportPdf(unblank, unblankPdf));
        QCOMPARE(QFileInfo(nowPdf).size(), QFileInfo(unblankPdf).size());
        if (!out.isEmpty()) {
            QFile::remove(out + "/report/" + kind + "-now.pdf");
            QFile::copy(nowPdf, out + "/report/" + kind + "-now.pdf");
            nowImage.save(out + "/report/" + kind + "-now.png");
            beforeImage.save(out + "/report/" + kind + "-before.png");
        }
    }
};

QTEST_MAIN(tst_ReportRender)
#include "tst_ReportRender.moc"
