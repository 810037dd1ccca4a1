#pragma once

#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRender.h"
#include "tests/support/PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// What the band layer printed, for the report tests.

// The texts of the items of that name, in print order, over every page or
// on one page (1-based).
inline QStringList texts(TQRPrinter *printer, const QString &name, int onlyPage = 0)
{
    QStringList out;
    int page = 0;
    for (const TReportPage &p : printer->Document().pages) {
        ++page;
        if (onlyPage && page != onlyPage)
            continue;
        for (const TReportPrimitive &prim : p.primitives)
            if (prim.kind == TReportPrimitive::Text && prim.name == name)
                out << prim.text;
    }
    return out;
}

// Every text of every page, in print order.
inline QStringList allTexts(TQRPrinter *printer)
{
    QStringList out;
    for (const TReportPage &p : printer->Document().pages)
        out << p.Texts();
    return out;
}

// The text pdftotext reads from the pages written as a PDF, without blanks
// and direction marks (it spaces some Hebrew words); empty when the tool is
// missing.
inline QString pdfText(TQRPrinter *printer)
{
    return PdfTextOf(printer->Document());
}

// Whether the PDF's text holds the words (blanks ignored).
inline bool pdfHas(const QString &pdf, const QString &words)
{
    return pdf.isEmpty() || pdf.contains(QString(words).remove(QLatin1Char(' ')));
}

// The texts of the items of those names that do not fit their cells on one
// line at the font they print in (a code or an amount cut or wrapped; the
// PDF keeps a cut text whole, so its words alone do not show it).
inline QStringList textsWiderThanTheirCells(TQRPrinter *printer, const QStringList &names)
{
    QStringList out;
    for (const TReportPage &p : printer->Document().pages)
        for (const TReportPrimitive &prim : p.primitives) {
            if (prim.kind != TReportPrimitive::Text || !names.contains(prim.name) || prim.text.isEmpty())
                continue;
            double widest = 0;
            for (const QString &line : prim.text.split(QLatin1Char('\n')))
                widest = qMax(widest, TQuickRep::MeasureTextWidth(prim.font, line));
            if (widest > prim.rect.width() - TextCellPadding(prim.alignment) + 0.01)
                out << prim.name + QLatin1Char('=') + prim.text;
        }
    return out;
}
