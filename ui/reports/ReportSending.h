#pragma once

#include <Qt>
#include <QString>
#include <QStringList>

class QWidget;
class TReportDocument;

class Tnukrep;
class TQuickRep;
class TXlsxBook;
class QWidget;

// The preview window's commands that take a report out of the program: the
// kept pages as a PDF and the report's rows in an Excel workbook, each saved
// where the user says and opened with the desktop's program (ExportedFiles),
// and the PDF mailed through a compose window.

// Writes the kept pages into "NukPdf.pdf" (else "NukPdf1.pdf" …) in the
// user's private folder and returns its path: the mail's attachment. Throws
// NukError when no file can be written.
QString ExportToPdf(Tnukrep &preview);
// Asks where to keep the pages as a PDF (proposing the title), writes them
// there and returns the path; NukError when the file cannot be written, a
// silent abort when the user cancels.
QString WritePdfWhereChosen(const TReportDocument &pages, const QString &title, QWidget *over = nullptr);
void ReportPdfCommand(Tnukrep &preview);
void ReportOutlookCommand(Tnukrep &preview);
// Ctrl held keeps every band of a plain report; without it only its
// detail rows go.
void ReportExcelCommand(Tnukrep &preview, Qt::KeyboardModifiers modifiers);
// A plain report's printed texts, one workbook row per printed line (cells
// in reading order), after generating it again with only its detail bands
// enabled unless allBands; the bands' own enabled flags and the kept pages
// are as before afterwards (also on failure).
void WriteReportBandsToExcel(TQuickRep &report, TXlsxBook &book, bool allBands);

// Mails each of the preview's report parts on its own through the mail
// service: its pages as a PDF named after the part (FileName), its subject
// and recipients, and its files when attachFiles. A part that names no
// recipient is shown in a compose window (modal) with its PDF and files
// attached and no recipient, for the user to add one and send; closed
// unsent, it is skipped. Each accepted mail is told to the preview's
// OnOutputProduced with the part's pages, and listed in sentTo ("subject:
// recipients"); a part that fails is named in one error at the end (each
// with what failed, in the interface language) and the others still go;
// the transport's own texts go to details when given. Returns how many
// went.
int SendReportParts(Tnukrep &preview, bool attachFiles, QString *details = nullptr, QStringList *sentTo = nullptr);
// True when the user's mail server is set up; else the user is offered the
// mail settings (over the window given) and true when they were completed
// there.
bool EnsureMailServer(QWidget *over);
// The send command of a preview with parts: the mail server checked
// (EnsureMailServer), one question (the report's notice and whether to
// attach the linked files), then SendReportParts; the user is told what
// was sent, or which parts were not and why.
void ReportSendPartsCommand(Tnukrep &preview);

// Installs the three commands into every preview window.
void InstallReportSending();
