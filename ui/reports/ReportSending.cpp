#include "ReportSending.h"

#include "ExportedFiles.h"
#include "GridToExcel.h"
#include "NukPrev.h"
#include "NukQuickRep.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/Splash.h"
#include "platform/office/MailService.h"
#include "platform/office/MailSettings.h"
#include "platform/base/NukError.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxBook.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportRender.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/office/MailCompose.h"
#include "ui/office/MailFailureText.h"
#include "ui/office/MailSettingsForm.h"
#include "ui/office/OutlookMail.h"

#include <QApplication>
#include <QLocale>
#include <map>

namespace {

// A printed text as a number when it reads as one ("1,234.50", and the
// right-to-left form with the minus at the end).
bool asNumber(QString text, double &value)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    if (text.endsWith(QLatin1Char('-')))
        text = QLatin1Char('-') + text.chopped(1);
    text.remove(QLatin1Char(','));
    bool ok = false;
    value = QLocale::c().toDouble(text, &ok);
    return ok;
}

// Writes the pages to a PDF file, showing the wait window with the page
// reached while a long printout is written: thousands of pages take many
// seconds, with the screen otherwise frozen behind the closed file dialog.
bool writePdfShowingProgress(const TReportDocument &pages, const QString &path)
{
    // A short printout is written before a window could be read.
    constexpr int kPagesWorthShowing = 50;
    if (pages.PageCount() < kPagesWorthShowing)
        return WriteReportPdf(pages, path);
    struct TClose
    {
        ~TClose() { CloseSplash(); }
    } close;
    int shownPercent = -1;
    return WriteReportPdf(pages, path, 1, 0, nullptr, [&shownPercent](int written, int of) {
        const int percent = of > 0 ? written * 100 / of : 100;
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        ShowSplashStep(LangText(QStringLiteral("Writing the PDF file: page %1 of %2"),
                                QStringLiteral("כותב את קובץ ה-PDF: דף %1 מתוך %2"))
                           .arg(written)
                           .arg(of),
                       percent);
    });
}

} // namespace

QString ExportToPdf(Tnukrep &preview)
{
    TQRPrinter *printer = preview.Printer();
    if (!printer)
        throw NukError(LangText("There is no report to export.", "אין דו\"ח לייצוא."));
    const QString path = FirstWritableFileName(PrivateOfficeFolder(QStringLiteral("NukPdf")), QStringLiteral("NukPdf"),
                                               QStringLiteral("pdf"));
    if (!writePdfShowingProgress(printer->Document(), path))
        throw NukError(LangText("The PDF file could not be written: ", "לא ניתן לכתוב את קובץ ה-PDF: ") + path);
    return path;
}

QString WritePdfWhereChosen(const TReportDocument &pages, const QString &title, QWidget *over)
{
    const QString path = ChooseExportPath(title, QStringLiteral("NukPdf"), QStringLiteral("pdf"), over);
    if (!writePdfShowingProgress(pages, path))
        throw NukError(LangText("The PDF file could not be written: ", "לא ניתן לכתוב את קובץ ה-PDF: ") + path);
    return path;
}

void ReportPdfCommand(Tnukrep &preview)
{
    TQRPrinter *printer = preview.Printer();
    if (!printer)
        throw NukError(LangText("There is no report to export.", "אין דו\"ח לייצוא."));
    const TQuickRep *master = printer->Master.data();
    // A printout of several reports has no master: its own title names it.
    const QString path =
        WritePdfWhereChosen(printer->Document(), master ? master->ReportTitle : printer->Title, &preview);
    // A written file is output like a printer job (a printout may mark its
    // document printed); the open that follows may fail on its own.
    if (preview.OnOutputProduced)
        preview.OnOutputProduced(preview, TReportOutput::Saved, 0, 0);
    OpenExportedFile(path);
}

namespace {

// The mail of a part that names no recipient, shown to the user with its
// PDF and files attached and no recipient, modally; it goes (through the
// window's Send) only when the user adds one and sends. The recipients sent
// to, or empty when the user closed the window without sending.
QString composeWithoutRecipient(const TReportPart &part, const QStringList &attachments)
{
    TMailCompose *compose = OutlookComposeHtmlMail(part.Subject, part.Subject, QString(),
                                                   attachments.join(QLatin1Char('*')), !HebrewInterface, true, QString());
    QString sentTo;
    QObject::connect(compose, &QDialog::accepted, compose, [compose, &sentTo] {
        sentTo = SplitMailRecipients(compose->ToEdit->text(), true).join(QStringLiteral(", "));
    });
    // Shown again as a modal window: the user answers it before the next
    // order's mail.
    compose->hide();
    compose->ToEdit->setFocus();
    compose->exec();
    return sentTo;
}

} // namespace

int SendReportParts(Tnukrep &preview, bool attachFiles, QString *details, QStringList *sentTo)
{
    TQRPrinter *printer = preview.Printer();
    if (!printer)
        throw NukError(LangText("There is no report to export.", "אין דו\"ח לייצוא."));
    const QList<TReportPart> parts = preview.ReportParts;
    QStringList failed;
    QStringList raw;
    int sent = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const TReportPart &part = parts[i];
        QString recipients = part.Recipients.join(QStringLiteral(", "));
        try {
            // The supplier files the attachment under the order's own name.
            const QString name = FileSafeTitle(part.FileName);
            const QString path = FirstWritableFileName(PrivateOfficeFolder(QStringLiteral("NukPdf")),
                                                       name.isEmpty() ? QStringLiteral("NukPdf") : name,
                                                       QStringLiteral("pdf"));
            if (!WriteReportPdf(printer->Document(), path, part.FirstPage, part.LastPage))
                throw NukError(LangText("The PDF file could not be written: ", "לא ניתן לכתוב את קובץ ה-PDF: ") + path);
            TMailMessage message;
            message.To = part.Recipients;
            message.Subject = part.Subject;
            message.TextBody = part.Subject;
            message.Attachments << path;
            if (attachFiles)
                message.Attachments << part.Attachments;
            if (part.Recipients.isEmpty()) {
                recipients = composeWithoutRecipient(part, message.Attachments);
                if (recipients.isEmpty())
                    continue; // closed unsent: nothing went, nothing is marked
            } else {
                SendMail(message);
            }
        } catch (const NukAbort &) {
            throw;
        } catch (const std::exception &e) {
            failed << part.Subject + QStringLiteral(": ") + MailFailureText(e);
            raw << part.Subject + QStringLiteral(": ") + MailFailureDetails(e);
            continue;
        }
        ++sent;
        if (sentTo)
            *sentTo << part.Subject + QStringLiteral(": ") + recipients;
        if (preview.OnOutputProduced)
            preview.OnOutputProduced(preview, TReportOutput::Mailed, part.FirstPage, part.LastPage);
    }
    if (!failed.isEmpty()) {
        if (details)
            *details = raw.join(QLatin1Char('\n'));
        throw NukError(LangText("These mails were not sent:\n", "הדואר הבא לא נשלח:\n") + failed.join(QLatin1Char('\n')));
    }
    return sent;
}

bool EnsureMailServer(QWidget *over)
{
    if (TMailSettings::Load().IsComplete())
        return true;
    if (AskYesNo(LangText("No mail server is set up for sending mail.\nOpen the mail settings now?",
                          "לא הוגדר שרת דואר לשליחת דואר.\nלפתוח עכשיו את הגדרות הדואר?"))
        != 1)
        return false;
    TMailSettingsForm form(over);
    if (form.exec() != QDialog::Accepted)
        return false;
    if (TMailSettings::Load().IsComplete())
        return true;
    ShowMsg(LangText("The mail was not sent: the mail server and the sender's address are both needed.",
                     "הדואר לא נשלח: נדרשים גם שרת הדואר וגם כתובת השולח."));
    return false;
}

void ReportSendPartsCommand(Tnukrep &preview)
{
    // The server first, before the user answers anything about the mail.
    if (!EnsureMailServer(&preview))
        return;
    QString question = preview.SendNotice;
    if (!question.isEmpty())
        question += QStringLiteral("\n\n");
    question += QStringLiteral("האם לצרף קבצים מקושרים ?");
    const bool attach = AskYesNoDefNo(question) == 1;
    QString details;
    QStringList sent;
    try {
        SendReportParts(preview, attach, &details, &sent);
    } catch (const NukAbort &) {
        throw;
    } catch (const NukError &e) {
        // Which orders did not go, and why, in the user's own words; the
        // mail transport's own texts behind the details.
        ShowErrorWithDetails(e.message(), details.isEmpty() ? e.message() : details);
        return;
    }
    // Only what went: a mail the user closed unsent is not told as sent.
    if (!sent.isEmpty())
        ShowLongMsg(LangText("The mail was sent:\n", "הדואר נשלח:\n") + sent.join(QLatin1Char('\n')));
}

void ReportOutlookCommand(Tnukrep &preview)
{
    if (!preview.ReportParts.isEmpty()) {
        ReportSendPartsCommand(preview);
        return;
    }
    if (preview.OnBeforeOutlook)
        preview.OnBeforeOutlook(preview);
    const QString subject = !preview.MailSubjects.isEmpty() ? preview.MailSubjects.first() : preview.MailSubject;
    QString to = preview.MailTo;
    if (to.isEmpty() && !preview.MailRecipients.isEmpty())
        to = preview.MailRecipients.first();
    QString attachments = ExportToPdf(preview);
    if (preview.AttachOutlookExtra && !preview.OutlookAttachment.isEmpty())
        attachments += QLatin1Char('*') + preview.OutlookAttachment;
    OutlookComposeHtmlMail(subject, QString(), to, attachments, false, true, QString());
    if (preview.OnAfterOutlook)
        preview.OnAfterOutlook(preview);
}

void WriteReportBandsToExcel(TQuickRep &report, TXlsxBook &book, bool allBands)
{
    TQRPrinter *printer = report.QRPrinter();
    const std::vector<TReportPage> kept = printer->Document().pages;
    std::vector<bool> enabled;
    for (int i = 0; i < report.BandCount(); ++i)
        enabled.push_back(report.Bands(i).Enabled);
    const auto restore = [&] {
        for (int i = 0; i < report.BandCount() && size_t(i) < enabled.size(); ++i)
            report.Bands(i).Enabled = enabled[size_t(i)];
        printer->Document().pages = kept;
    };
    std::vector<TReportPage> pages;
    try {
        if (!allBands) {
            for (int i = 0; i < report.BandCount(); ++i) {
                TQRBand &b = report.Bands(i);
                if (b.BandType() != TQRBandType::rbDetail && b.BandType() != TQRBandType::rbSubDetail)
                    b.Enabled = false;
            }
        }
        printer->blockSignals(true);
        report.Prepare();
        printer->blockSignals(false);
        pages = printer->Document().pages;
    } catch (...) {
        printer->blockSignals(false);
        restore();
        throw;
    }
    restore();

    int row = 0;
    for (const TReportPage &page : pages) {
        // Texts on one printed line share their top; a line's cells go in
        // reading order (right to left for a right-to-left report).
        std::map<long, std::vector<const TReportPrimitive *>> lines;
        for (const TReportPrimitive &p : page.primitives)
            if (p.kind == TReportPrimitive::Text)
                lines[std::lround(p.rect.top())].push_back(&p);
        for (auto &[top, cells] : lines) {
            std::sort(cells.begin(), cells.end(), [&](const TReportPrimitive *a, const TReportPrimitive *b) {
                return report.RightToLeft ? a->rect.right() > b->rect.right() : a->rect.left() < b->rect.left();
            });
            ++row;
            TXlsxStyle border;
            border.Border = true;
            for (size_t c = 0; c < cells.size(); ++c) {
                double value = 0;
                if (asNumber(cells[c]->text, value))
                    book.WriteNumber(row, int(c) + 1, value, border);
                else
                    book.WriteString(row, int(c) + 1, cells[c]->text, border);
            }
        }
    }
}

void ReportExcelCommand(Tnukrep &preview, Qt::KeyboardModifiers modifiers)
{
    TQuickRep *master = preview.Printer() ? preview.Printer()->Master.data() : nullptr;
    // The workbook of a report's data is named after the report shown (its
    // title carries the document: project, contract, bill).
    const QString reportTitle = master && !master->ReportTitle.isEmpty() ? master->ReportTitle : preview.windowTitle();
    if (preview.ExportDataSet) {
        std::unique_ptr<TNukGrid> grid = NewGridFor(*preview.ExportDataSet);
        HideUntitledGridColumns(*grid);
        GridToExcel(grid.get(), reportTitle);
        return;
    }
    if (preview.ExportGrid) {
        GridToExcel(preview.ExportGrid, preview.ExportGrid->GridPrintTitle.isEmpty() ? reportTitle : QString());
        return;
    }
    if (auto *listing = qobject_cast<TNukQuickRep *>(master); listing && listing->Grid) {
        GridToExcel(listing->Grid, listing->ReportTitle);
        return;
    }
    if (!master)
        throw NukError(LangText("There is no report to export.", "אין דו\"ח לייצוא."));
    TXlsxBook book(ChooseExportPath(master->ReportTitle, QStringLiteral("NukExcel"), QStringLiteral("xlsx"), &preview));
    if (master->RightToLeft)
        book.SetRightToLeft();
    WriteReportBandsToExcel(*master, book, modifiers.testFlag(Qt::ControlModifier));
    book.AutoFitColumns();
    book.Close();
    OpenExportedFile(book.Path());
}

void InstallReportSending()
{
    Tnukrep::PdfCommand = ReportPdfCommand;
    Tnukrep::OutlookCommand = ReportOutlookCommand;
    Tnukrep::ExcelCommand = [](Tnukrep &preview) { ReportExcelCommand(preview, QApplication::keyboardModifiers()); };
}
