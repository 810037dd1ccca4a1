/*
 * Draws a text bill once into page images at 96 pixels per inch and shows them one at a time. The
 * constructor fills in the report's file, image folder and font, draws it and keeps the images;
 * ShowPage only moves among them. SaveAsPdf and PrintButtonClick draw the same report object again
 * on a canvas of their own, so their pages are set at the device's resolution and not scaled up
 * from the screen. Open turns a NukError raised by the first drawing into a message.
 */
#include "NukReportPreview.h"

#include "NukReport.h"
#include "NukReportCanvas.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/forms/ExceptionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TNukReportPreview::TNukReportPreview(const QString &fileName, const QString &imageFolder, const QString &shownName,
                                     QWidget *parent)
    : QDialog(parent), m_report(new TNukReport), m_shownName(shownName)
{
    setObjectName(QStringLiteral("NukReportPreview"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(LangText("Previous Bills Printing", "הדפסת חשבונות ישנים") + QStringLiteral(" - ")
                   + shownName);
    m_report->TextFileName = fileName;
    m_report->ImageFolder = imageFolder;
    // Settled before Draw and left in the report, so a substitute face also serves the PDF and the
    // printer.
    if (!TNukReport::FontInstalled(m_report->FontName))
        // A face with Hebrew letters: each character stands in its own cell
        // whatever the face's widths.
        m_report->FontName = QStringLiteral("DejaVu Sans");
    // The drawing comes before the widgets, so an unreadable file throws out of the constructor
    // before there is anything to show.
    TImageNukCanvas canvas(96);
    m_report->Draw(canvas);
    canvas.Finish();
    m_pages = canvas.Pages;

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const auto button = [&](const char *name, const char *english, const char *hebrew) {
        auto *b = new QPushButton(LangText(english, hebrew), this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    PrevButton = button("PrevButton", "Previous Page", "עמוד קודם");
    NextButton = button("NextButton", "Next Page", "עמוד הבא");
    PageLabel = new QLabel(this);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    bar->addWidget(PageLabel);
    bar->addStretch();
    PrintButton = button("PrintButton", "Print", "הדפס");
    SaveButton = button("SaveButton", "Save As PDF", "שמור כ-PDF");
    CloseButton = button("CloseButton", "Close", "סגור");
    layout->addLayout(bar);
    m_scroll = new QScrollArea(this);
    // The page itself reads as printed, whatever the interface's direction.
    m_scroll->setLayoutDirection(Qt::LeftToRight);
    // Made without a parent because setWidget below hands the label to the scroll area, which then
    // owns it.
    PageView = new QLabel;
    PageView->setObjectName(QStringLiteral("PageView"));
    m_scroll->setWidget(PageView);
    m_scroll->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_scroll, 1);
    connect(PrevButton, &QPushButton::clicked, this, [this] { ShowPage(m_page - 1); });
    connect(NextButton, &QPushButton::clicked, this, [this] { ShowPage(m_page + 1); });
    // Printing and saving run the drawing again, which can throw, and an exception must not escape
    // from a Qt slot.
    connect(PrintButton, &QPushButton::clicked, this, [this] { GuardedCall([this] { PrintButtonClick(); }, objectName()); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { GuardedCall([this] { SaveButtonClick(); }, objectName()); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    ShowPage(0);
}

TNukReportPreview::~TNukReportPreview()
{
    // Kept until now because saving and printing draw from it again.
    delete m_report;
}

void TNukReportPreview::Open(const QString &fileName, const QString &imageFolder, const QString &shownName,
                             QWidget *parent)
{
    if (!TNukReport::FontInstalled(TNukReport::DefaultFontName()))
        ShowMsg(LangText("The fixed-pitch Hebrew font \"%1\" is not installed (Debian package culmus); the bill is "
                         "shown in another fixed-pitch font.",
                         "הגופן העברי ברוחב קבוע \"%1\" אינו מותקן (חבילת culmus); החשבון מוצג בגופן אחר ברוחב קבוע.")
                    .arg(TNukReport::DefaultFontName()));
    // Declared outside the try so that only the loading is covered by the catch; exec runs after
    // it.
    std::unique_ptr<TNukReportPreview> preview;
    try {
        preview = std::make_unique<TNukReportPreview>(fileName, imageFolder, shownName, parent);
    } catch (const NukError &e) {
        ShowMsg(e.message());
        return;
    }
    preview->resize(parent ? parent->window()->size() * 0.9 : QSize(1000, 700));
    preview->exec();
}

void TNukReportPreview::ShowPage(int page)
{
    // With no pages the upper bound below would be -1, under the lower one, which std::clamp does
    // not allow.
    if (m_pages.isEmpty())
        return;
    // Pages count from 0 here and from 1 in the label. Of 3 pages, ShowPage(5) gives m_page 2,
    // "Page 3 of 3" and a disabled Next button.
    m_page = std::clamp(page, 0, int(m_pages.size()) - 1);
    PageView->setPixmap(QPixmap::fromImage(m_pages[m_page]));
    PageView->adjustSize();
    PageLabel->setText(LangText("Page %1 of %2", "עמוד %1 מתוך %2").arg(m_page + 1).arg(m_pages.size()));
    PrevButton->setEnabled(m_page > 0);
    NextButton->setEnabled(m_page + 1 < m_pages.size());
}

void TNukReportPreview::SaveAsPdf(const QString &pdfFile)
{
    QPdfWriter writer(pdfFile);
    writer.setResolution(300);
    // Declared after the writer, so it is destroyed first, while its device still exists.
    TPainterNukCanvas canvas(&writer);
    m_report->Draw(canvas);
    canvas.Finish();
}

void TNukReportPreview::SaveButtonClick()
{
    const QString name = QFileDialog::getSaveFileName(this, LangText("Save As PDF", "שמור כ-PDF"),
                                                      QFileInfo(m_shownName).completeBaseName()
                                                          + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF (*.pdf)"));
    // A cancelled dialog gives an empty name.
    if (!name.isEmpty())
        SaveAsPdf(name);
}

void TNukReportPreview::PrintButtonClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Made only after the dialog is accepted, since the user's choices must be in the printer
    // before painting begins.
    TPainterNukCanvas canvas(&printer);
    m_report->Draw(canvas);
    canvas.Finish();
}
