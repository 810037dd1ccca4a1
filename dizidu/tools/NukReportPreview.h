#pragma once

#include <QDialog>
#include <QImage>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;
class TNukReport;

// The preview of a text bill: its pages, printing and saving as PDF. The
// caller hands it a private copy of the bill (see TMain::CopyOldBill).
class TNukReportPreview : public QDialog
{
    Q_OBJECT
public:
    // Draws the file; throws (nothing shown) when it cannot be read.
    TNukReportPreview(const QString &fileName, const QString &imageFolder, const QString &shownName,
                      QWidget *parent = nullptr);
    ~TNukReportPreview() override;

    // Opens the preview modally; a file that cannot be read shows why and
    // opens nothing. A missing fixed-pitch font is told first.
    // shownName: the bill's own file name, for the title and the PDF.
    static void Open(const QString &fileName, const QString &imageFolder, const QString &shownName, QWidget *parent);

    int PageCount() const { return int(m_pages.size()); }
    int PageNumber() const { return m_page; }
    void ShowPage(int page);
    // Writes the bill as a PDF file.
    void SaveAsPdf(const QString &pdfFile);
    // Asked for a file name and printer by the buttons.
    void SaveButtonClick();
    void PrintButtonClick();

    QPushButton *PrevButton, *NextButton, *PrintButton, *SaveButton, *CloseButton;
    QLabel *PageLabel, *PageView;

private:
    TNukReport *m_report;
    QList<QImage> m_pages;
    QString m_shownName;
    int m_page = 0;
    QScrollArea *m_scroll;
};
