// A 500-page text bill of the older system written to PDF through the
// text-bill engine, against QPdfWriter drawing the same lines plainly (one
// drawText a line). Goal: within 1.5× of the plain drawing.
#include "dizidu/tools/NukReport.h"
#include "dizidu/tools/NukReportCanvas.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// 500 pages of 58 lines: a boxed table of items with Hebrew descriptions.
QList<QByteArray> billLines()
{
    QList<QByteArray> lines;
    for (int page = 0; page < 500; ++page) {
        lines << QByteArray("\f") + "BILL 3 / 2024   PAGE " + QByteArray::number(page + 1);
        lines << QByteArray(80, '=');
        for (int i = 0; i < 56; ++i)
            lines << "| 01." + QByteArray::number(page * 56 + i).rightJustified(5, '0') + " | ihhan xeha tkr  |"
                         + QByteArray::number(i * 3).rightJustified(8) + " |" + QByteArray::number(i * 101.5, 'f', 2).rightJustified(12)
                         + " |";
    }
    lines[0].remove(0, 1);
    return lines;
}

QString billFile()
{
    static const QString name = [] {
        const QString n = dir().filePath(QStringLiteral("bill.txt"));
        QFile f(n);
        f.open(QIODevice::WriteOnly);
        f.write(billLines().join("\r\n") + "\r\n");
        return n;
    }();
    return name;
}

void BM_TextBillToPdf(benchmark::State &state)
{
    const QString file = billFile();
    for (auto _ : state) {
        QPdfWriter writer(dir().filePath(QStringLiteral("engine.pdf")));
        writer.setResolution(300);
        TPainterNukCanvas canvas(&writer);
        TNukReport report;
        report.TextFileName = file;
        // As the preview does without the suite's font.
        if (!TNukReport::FontInstalled(report.FontName))
            report.FontName = QStringLiteral("DejaVu Sans");
        report.Draw(canvas);
        canvas.Finish();
    }
}
BENCHMARK(BM_TextBillToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_PlainLinesToPdf(benchmark::State &state)
{
    const QList<QByteArray> lines = billLines();
    for (auto _ : state) {
        QPdfWriter writer(dir().filePath(QStringLiteral("plain.pdf")));
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPointSize(12);
        painter.setFont(font);
        const int lineHeight = writer.height() / 60;
        int y = lineHeight;
        for (const QByteArray &line : lines) {
            if (line.startsWith('\f')) {
                writer.newPage();
                y = lineHeight;
            }
            painter.drawText(0, y, QString::fromLatin1(line));
            y += lineHeight;
        }
        painter.end();
    }
}
BENCHMARK(BM_PlainLinesToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    // Runs on machines with no display, as the other benchmarks do.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
