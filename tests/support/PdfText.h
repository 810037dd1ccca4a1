#pragma once

// The text pdftotext reads from report pages written as a PDF, for the
// report tests.

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRender.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

// The text of a PDF file as pdftotext reads it, without blanks and
// direction marks (pdftotext spaces some Hebrew words); empty when the tool
// is missing.
inline QString PdfFileText(const QString &pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200e}\\x{200f}\\x{202a}-\\x{202e}]")));
    return text;
}

// The text of report pages written as a PDF; "<no pdf>" when the pages
// could not be written.
inline QString PdfTextOf(const TReportDocument &document)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    if (!WriteReportPdf(document, pdf))
        return QStringLiteral("<no pdf>");
    return PdfFileText(pdf);
}
