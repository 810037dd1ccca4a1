#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class TDatabase;
class TQRPrinter;
class TQuickRep;

// The customer's logo at the top of report pages, the top margin kept for
// it, and the PDF output of prepared reports.

// The folder of the running program, with a trailing separator.
QString AppDir();
// The logo for a project: "ProjLogo_<project>.jpg" beside the program, else
// "MainLogo.jpg" there, else the file named by the owning company's
// Havarot.PageLogo (when that column exists), else Setup.PageLogo; '' when
// none.
QString ProjectLogoFile(const QString &project, TDatabase *database);
// Draws the logo (file, else ProjectLogoFile) on the report's current page,
// filling the width between side margins of a sixth (landscape) or a
// twentieth (portrait) of the page width, at its proportions; at its own
// size in the top-left corner when the setting LogoWithoutStretch is on.
// Only in a project database; a missing file draws nothing.
void DrawReportLogo(TQuickRep *report, const QString &project, const QString &file, TDatabase *database);
// The report's top margin: the customer's LogoTopMargin (read once per run,
// 30 mm when below 1 or not read) when there is a logo file, else 10 mm.
void SetLogoTopMargin(TQuickRep *report, const QString &project, const QString &file, TDatabase *database);
void SetReportTopMargin(TQuickRep *report, double millimetres);
// The page's top margin area in report units: left margin to page width less
// the right margin, from 0 to the top margin.
QRectF GetTopMarginRect(TQuickRep *report);
// Moves every item of every band right by the amount (report units).
void ShiftReportControls(TQuickRep *report, double amount);
// Writes pages from..to (0 = the first / the last) of a prepared report to
// a PDF, after a cover page with the heading and text when withCover and
// either is given. An older file of that name is deleted first; when it
// cannot be, the user is told and false is returned (nothing is written).
// False also when the file cannot be written.
bool ReportPagesToPdf(TQRPrinter *printer, const QString &fileName, int fromPage, int toPage,
                      const QString &coverHeading, const QString &coverText, bool withCover);
bool ReportToPdf(TQRPrinter *printer, const QString &fileName);
// The picture turned by the angle (radians, counter-clockwise on screen
// for positive angles), in the bounding box of the turned rectangle; the
// corners outside the source stay white.
QImage RotateBitmap(const QImage &source, double angle);

// Loads a picture file into a report image when the file exists (".jpg",
// any case, as JPEG, else by its content).
class TQRImage;
void LoadReportPicture(TQRImage *image, const QString &file);

// Forgets the cached LogoTopMargin (tests start each case afresh).
void ResetLogoTopMarginCache();
