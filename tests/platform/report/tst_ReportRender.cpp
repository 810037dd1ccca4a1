#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportRender.h"

#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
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
};

QTEST_MAIN(tst_ReportRender)
#include "tst_ReportRender.moc"
