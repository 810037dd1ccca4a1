#pragma once

#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/db/DataSet.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QWheelEvent;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;
class TNukGrid;
class TNukPrintSetup;
class TQRPreview;
class Tnukrep;

// One part of a report that goes out on its own (a supplier order of a
// printout of several): its pages (1-based, inclusive) and its mail.
struct TReportPart
{
    QString Subject;
    QStringList Recipients;
    QStringList Attachments;
    int FirstPage = 1;
    int LastPage = 1;
    // The name its pages' PDF is attached under (no extension); empty:
    // "NukPdf".
    QString FileName;
};

// What left the program: a printer job that was accepted, a mail that was
// accepted for sending, or a PDF file the preview's own command wrote.
enum class TReportOutput { Printed, Mailed, Saved };

// The preview window every report opens: pages are shown as they arrive
// while the report still generates; the user pages, zooms and pans, prints
// all or the shown page with the workstation's stored print choices, saves
// and opens report files, and starts the sending and export commands. The
// report sets the mail and export fields while it generates, through the
// global nukrep. The window does not own its report printer; it owns its
// print set-up dialog. It cannot be closed before the first page arrived,
// unless generation failed or ended without pages.
class Tnukrep : public QDialog
{
    Q_OBJECT
public:
    explicit Tnukrep(TQRPrinter *printer, QWidget *parent = nullptr);
    ~Tnukrep() override;

    TQRPrinter *Printer() const { return m_printer; }
    bool FirstPageShown = false;
    std::function<void(Tnukrep &)> OnBeforeOutlook;
    std::function<void(Tnukrep &)> OnAfterOutlook;
    QString OutlookAttachment;
    bool AttachOutlookExtra = true;
    QPointer<TDataSet> ExportDataSet;
    QPointer<TNukGrid> ExportGrid;
    QString MailTo;
    QString MailSubject;
    QStringList MailRecipients;
    QStringList MailSubjects;
    // The report's parts, each mailed on its own with only its pages; a
    // notice shown with the one confirmation before they go.
    QList<TReportPart> ReportParts;
    QString SendNotice;
    // Told after real output only, with its pages (0, 0: all pages): a
    // printer job that was accepted, one part's mail that was accepted, or
    // a PDF file that was written.
    std::function<void(Tnukrep &, TReportOutput, int firstPage, int lastPage)> OnOutputProduced;

    // The sending and export commands (installed by the mail and export
    // services); they run after the busy check.
    static std::function<void(Tnukrep &)> PdfCommand;
    static std::function<void(Tnukrep &)> ExcelCommand;
    static std::function<void(Tnukrep &)> OutlookCommand;
    // The question a print without a printer asks: keep the pages as a PDF
    // file instead? (Also asked by prints that go straight to the printer.)
    static QString NoPrinterPdfQuestion();

    // --- controls
    QWidget *ToolBar1;
    QPushButton *BitBtn9; // print
    QPushButton *BitBtn7; // print current page
    QPushButton *BitBtn8; // print set-up
    QPushButton *BitBtn2; // save
    QPushButton *BitBtn3; // open
    QPushButton *BitBtn1; // close
    QPushButton *BitBtn5; // PDF
    QPushButton *ExcelBtn;
    QPushButton *BitBtn6; // Outlook
    QToolButton *Image1;  // fit page
    QToolButton *Image2;  // fit width
    QToolButton *Image3;  // 100 %
    QToolButton *SpeedButton1; // zoom in
    QToolButton *SpeedButton2; // zoom out
    QToolButton *home;
    QToolButton *up;
    QToolButton *down;
    QToolButton *sof;
    QLabel *PageLabel;
    QLineEdit *Edit1;
    QLabel *FromLabel;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    TQRPreview *QRPreview1;
    QTimer *Timer1;
    TNukPrintSetup *PrintSetup() const { return m_setup; }

    // --- commands
    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void ZoomIn();
    void ZoomOut();
    void Zoom100();
    void ZoomFitPage();
    void ZoomFitWidth();
    void PrintAll();
    void PrintCurrentPage();
    void PrinterSetup();
    // Saves the pages to a report file (nothing while generating).
    bool SaveReportFile(const QString &fileName);
    // Opens a saved report file ("File Does Not Exist." when missing,
    // "Cannot open the report file." when it does not load).
    void OpenReportFile(const QString &fileName);
    // False (after the message) while the report is still generating.
    bool CheckNotBusy();
    // Handles the arrival of page n.
    void PageArrived(int n);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void reject() override;

private:
    bool canClose() const;
    void stopGeneration();
    bool formKey(QKeyEvent *event);
    bool formWheel(QWheelEvent *event);
    void keepRightEdge();
    void showPage(int page);
    void runCommand(const std::function<void()> &fn);
    void printRange();
    void timerTick();

    QPointer<TQRPrinter> m_printer;
    TNukPrintSetup *m_setup;
    bool m_panning = false;
    QPoint m_pressPoint;
};

// The newest preview window.
extern QPointer<Tnukrep> nukrep;

// The preview class the programs register: every preview opens a Tnukrep
// bound to the report printer (modeless, or modal until it closes).
class TQRNukPreviewInterface : public TQRPreviewInterface
{
public:
    QObject *Show(TQRPrinter *printer) override;
    QObject *ShowModal(TQRPrinter *printer) override;
};

// Makes every report preview open a Tnukrep (the programs call it at start;
// the grid's listing calls it too).
void InstallNukPreview();
