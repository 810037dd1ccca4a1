#pragma once

#include "QRBand.h"
#include "ReportDocument.h"

#include "platform/db/DataSet.h"

#include <QFont>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class TQRPrinter;
class TReportDataSource;

// Where a report of a composite printout goes on: the printer of the whole
// printout, the sheet the report before it left open (its page number and
// the position where it ended), and whether this report leaves its last
// sheet open for the next one.
struct TQRCarry {
    TQRPrinter *Target = nullptr;
    bool PageOpen = false;
    TReportPage Page;
    int PageNumber = 0;
    double Y = 0;
    double ContentTop = 0;
    bool KeepLastPageOpen = false;
};

// A band report: page set-up, a font, bands of printable items and the
// records they print. The layout engine runs the bands into a document of
// pages of simple primitives (TReportDocument) held by the report's
// TQRPrinter: each page's header (the title on the first), column header,
// for every record the group headers that start, the detail and its
// sub-details, the group footers that end, the summary, and each page's
// footer at the page's bottom. A band without room on the page moves to a
// new one. Items of a right-to-left report are mirrored inside their band.
//
// Where the report reads one of our datasets, the cells of a detail band
// whose text hangs on its record alone (no aggregate, page number or
// stretching text among them; see TQRBand::HooksReadRecordOnly) are not
// made while pages are laid out: each page keeps the record and place of
// such bands and makes their cells when the page is first read (shown,
// printed, exported, saved or copied). Page breaks need only the bands'
// heights, so the page count is known at once. The pages are made whole
// before the dataset changes (see TDataSet::aboutToChange).
//
// Generation runs a page at a time (GenerateNextPage); Preview drives it
// from the event loop so the preview stays responsive while pages arrive.
// The report owns its bands and its printer; it does not own its data.
class TQuickRep : public QObject
{
    Q_OBJECT
public:
    explicit TQuickRep(QObject *owner = nullptr);
    ~TQuickRep() override;

    // --- page set-up (margins in millimetres)
    QPageSize PaperSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    double LeftMargin = 10;
    double RightMargin = 10;
    double TopMargin = 10;
    double BottomMargin = 10;
    QFont Font;
    QString ReportTitle;
    bool RightToLeft = false;
    // With no records: still print the bands around the detail.
    bool PrintIfEmpty = true;
    // Cells of plain detail bands are made when their page is first read;
    // false makes every cell while the pages are laid out.
    bool DeferCells = true;

    // Page size and the band width (page width less the side margins) in
    // report units, for the current orientation.
    double PageWidth() const;
    double PageHeight() const;
    double BandWidth() const;
    // The lowest position a band may reach (page height less the bottom
    // margin), in report units from the page top.
    double PageBottom() const;

    // --- data: a dataset (the report keeps a cursor over it) or any source
    void SetDataSet(TDataSet *dataSet);
    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSource(TReportDataSource *source);
    TReportDataSource *DataSource() const { return m_source; }

    // --- bands, in the order they were added within each type
    TQRBand &AddBand(TQRBandType type, const QString &name = {});
    // Takes over a band made without a report (a caller's footer band).
    TQRBand &AdoptBand(std::unique_ptr<TQRBand> band);
    int BandCount() const { return int(m_bands.size()); }
    TQRBand &Bands(int i) const { return *m_bands[size_t(i)]; }
    // The first band of the type, nullptr when none.
    TQRBand *BandOf(TQRBandType type) const;
    bool HasBand(TQRBandType type) const { return BandOf(type) != nullptr; }

    // --- events
    std::function<void(TQuickRep &, bool &print)> BeforePrint;
    std::function<void(TQuickRep &)> OnStartPage;
    std::function<void(TQuickRep &)> OnEndPage;
    std::function<void(TQuickRep &)> AfterPrint;

    // --- generation
    // The printer the pages go to (created with the report).
    TQRPrinter *QRPrinter() const { return m_printer; }
    // Generates every page now.
    void Prepare();
    // Generation a page at a time: StartGeneration, then GenerateNextPage
    // until it returns false.
    void StartGeneration();
    // The same into the carry's printer, continuing its open sheet and page
    // count (a report of a composite printout generated a page at a time).
    void StartGeneration(TQRCarry &carry);
    bool GenerateNextPage();
    bool Generating() const;
    // Stops a generation under way (ignored when it is complete).
    void Cancel();
    // Opens the registered preview for the printer and generates into it.
    void Preview();
    void PreviewModal();
    // Generates and prints every page on the printer's settings.
    void Print();

    // --- while generating (band and page handlers)
    double CurrentY() const;
    void SetCurrentY(double y);
    int PageNumber() const;
    // Ends the current page and starts the next.
    void NewPage();
    // Draws on the page being generated.
    void AddPrimitive(TReportPrimitive primitive);
    TReportPage *CurrentPage();
    // Detail records printed so far.
    int DetailCount() const;

    // Text height of a text in a font laid into a width, in report units.
    static double MeasureTextHeight(const QFont &font, const QString &text, double width, bool wordWrap);
    static double MeasureTextWidth(const QFont &font, const QString &text);

Q_SIGNALS:
    void pageGenerated(int pageNumber);
    void generationFinished();
    // Generation driven from the event loop stopped on an error.
    void generationFailed(const QString &message);

private Q_SLOTS:
    void generateStep();

private:
    void startDriven();
    friend class TReportEngine;
    QPointer<TDataSet> m_dataSet;
    std::unique_ptr<TReportDataSource> m_ownSource;
    TReportDataSource *m_source = nullptr;
    std::vector<std::unique_ptr<TQRBand>> m_bands;
    TQRPrinter *m_printer;
    std::unique_ptr<class TReportEngine> m_engine;
};

// Where previews open. The programs register their own preview window; the
// layer's default interface does nothing (the pages stay in the printer).
class TQRPreviewInterface
{
public:
    virtual ~TQRPreviewInterface() = default;
    // Opens a modeless preview of the printer's pages.
    virtual QObject *Show(TQRPrinter *printer) = 0;
    // Opens a modal preview and returns when it closes.
    virtual QObject *ShowModal(TQRPrinter *printer) = 0;
};
void RegisterPreviewInterface(std::unique_ptr<TQRPreviewInterface> preview);
TQRPreviewInterface *PreviewInterface();

// The room the painter leaves between a text cell's lines and its text.
double TextCellPadding(Qt::Alignment alignment);
// The font at the largest size not above its own at which every line of
// the text fits the width (report units); the font itself when it fits.
QFont FontFittingWidth(const QFont &font, const QString &text, double width);
// True when the one-line text fits the width at no less than three
// quarters of the font's size: the smallest a code still reads well at.
bool FitsWidthShrunk(const QFont &font, const QString &text, double width);
