#pragma once

#include "ReportDocument.h"

#include <QImage>
#include <QString>
#include <functional>

class QPainter;
class QPrinter;

// The back ends: every output paints the same primitives.

// Paints a page with its top-left corner at the painter's origin, at the
// painter's device resolution (text keeps its point size on paper).
void PaintReportPage(QPainter &painter, const TReportPage &page, double deviceDpi);
// The page as an image; zoom 1.0 paints one report unit per pixel.
QImage RenderReportPage(const TReportPage &page, double zoom);

// The cover page of a PDF: a heading and a text.
struct TPdfCover {
    QString Heading;
    QString Text;
};

// Writes pages from..to (1-based; to 0 = the last) to a PDF file, with
// vector text in an embedded font that has Hebrew letters, each page the
// size and orientation it was laid out in; a cover page first when given.
// Returns false when the file cannot be written. Progress, when given, is
// told after each page written: the pages written so far and of how many.
using TPdfProgress = std::function<void(int written, int of)>;
bool WriteReportPdf(const TReportDocument &document, const QString &fileName, int fromPage = 1,
                    int toPage = 0, const TPdfCover *cover = nullptr, const TPdfProgress &progress = {});
// Paints pages from..to on a printer (QPrinter in any mode).
void PrintReportPages(const TReportDocument &document, QPrinter &printer, int fromPage = 1, int toPage = 0);

// Makes the families reports ask for ("Tahoma", "Arial", "David") fall back
// to a font with Hebrew letters when the machine lacks them. Idempotent.
void EnsureReportFonts();
