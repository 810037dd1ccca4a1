// The layout engine: runs the bands of a report over its records into pages
// of primitives, one page per GenerateNextPage.
#include "QuickRep.h"

#include "QRPrinter.h"
#include "ReportDataSource.h"
#include "ReportRender.h"

#include "platform/base/NukError.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QTimer>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

namespace {
// The function-local static is constructed on first use, so a preview can register itself from
// another static initialiser whatever the order those run in.
std::unique_ptr<TQRPreviewInterface> &previewSlot()
{
    static std::unique_ptr<TQRPreviewInterface> slot;
    return slot;
}

// A 96 dpi device, so measured text is in report units.
const QImage &measureDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        // Image resolution is set in whole dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780,
        // which is 96.01 dpi. Text is measured as if one pixel were one report unit.
        img.setDotsPerMeterX(qRound(kReportUnitsPerInch / 0.0254));
        img.setDotsPerMeterY(qRound(kReportUnitsPerInch / 0.0254));
        return img;
    }();
    return image;
}

// Reports measure many texts in few fonts: the metrics of the last font are
// kept (making them resolves the font each time). Never freed: fonts must
// not outlive the application, and the slot lives to the process's end.
struct TMeasureSlot
{
    QFont font;
    std::optional<QFontMetricsF> metrics;
};
TMeasureSlot &measureSlot()
{
    // One slot per thread, so measuring on two threads does not share a font or its metrics.
    thread_local auto *slot = new TMeasureSlot;
    return *slot;
}

// The pair is replaced before the single carriage return. The other way round, "a\r\nb" would
// become "a\n\nb" and gain an empty line, which would also make the measured height too large.
QString normalisedLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

// Takes ownership and destroys the interface registered before. Passing null leaves none, in which
// case Preview only generates and PreviewModal falls back to Prepare.
void RegisterPreviewInterface(std::unique_ptr<TQRPreviewInterface> preview)
{
    previewSlot() = std::move(preview);
}

TQRPreviewInterface *PreviewInterface()
{
    return previewSlot().get();
}

// ------------------------------------------------------------------ engine

class TReportEngine;

// A detail band laid out but not yet made: where its cells go among the
// page's primitives, the record (row of the dataset) it prints, and its
// place.
struct TDeferredBand
{
    // An index into the page's primitives as they stood when the band was laid out, after the
    // band's own colour fill. Two bands without a fill can share the same index; their order in
    // the list then decides.
    size_t at;
    int row;
    TQRBand *band;
    double top;
    double height;
};

// The detail bands of one page that wait to be made.
class TEngineCells : public TReportPageCells
{
public:
    TEngineCells(TReportEngine &engine, TQuickRep &report, TDataSet *dataSet)
        : engine(&engine), report(&report), dataSet(dataSet)
    {
    }
    void Build(TReportPage &page) override;

    // A plain pointer, to be used only after the report pointer below has been found alive.
    TReportEngine *engine;
    QPointer<TQuickRep> report; // the engine lives as long as its report
    QPointer<TDataSet> dataSet;
    std::vector<TDeferredBand> bands;
};

// The state of one run. start resets it and opens the first page, each step prints one record with
// the bands around it, and finish closes it. The report's public methods drive it, and handlers
// called in the middle of a band reach back into it through the report, so the fields must be
// consistent before each handler is called.
class TReportEngine
{
public:
    explicit TReportEngine(TQuickRep &report) : r(report) {}

    void start();
    bool step(); // false when finished
    void finish(bool cancelled);
    void newPage();

    TQuickRep &r;
    bool running = false;
    bool done = false;
    bool cancelled = false;
    int page = 0;
    double y = 0;
    // Where the page's running content begins. While y has not passed it the page counts as fresh,
    // and printBand does not leave a fresh page.
    double contentTop = 0;
    bool pageOpen = false;
    TReportPage current;
    size_t lastPagePrimitives = 0;
    int details = 0;
    bool firstRecord = true;
    bool inPageBand = false;
    std::vector<TQRBand *> groups; // group headers, outer first
    // The key of the group now open at each level, stored when its header prints. step compares
    // the next record's keys with these to find where a group ends.
    std::vector<QString> groupKeys;
    // Each group header's expression, read once per run rather than once
    // per record.
    std::vector<std::unique_ptr<TReportExpression>> groupExpressions;
    // Heights of stretching texts already measured, per item (in the font it
    // had then): a column of repeated values is measured once.
    struct TMeasured
    {
        QFont font;
        QHash<QString, double> heights;
    };
    std::map<const TQRPrintable *, TMeasured> measured;
    size_t headersFrom = 0; // group headers to print before the next detail
    // Holds only sub-detail bands that have a source, with their header and footer bands. A band
    // that is not in here reads the report's main source.
    std::map<const TQRBand *, TReportDataSource *> bandSource;
    // The printer the pages go to: the report's own, or a composite's.
    TQRPrinter *out = nullptr;
    // Set only for a run started by a composite. It is not owned, and GenerateNextPage drops it as
    // soon as the run ends.
    TQRCarry *carry = nullptr;
    bool titleDone = false;
    // This run leaves the cells of plain detail bands to their page's first
    // reading; the dataset they read is watched so that the pages are made
    // whole before it changes.
    bool defer = false;
    QPointer<TDataSet> deferSet;
    QMetaObject::Connection deferWatch;

    // Makes the waiting cells of a page.
    void buildCells(TReportPage &page, const TEngineCells &cells);
    // Makes every page of the run whole (the dataset is about to change).
    void buildPending();

private:
    void startPage();
    void continuePage();
    void endPage();
    void printBand(TQRBand &band);
    void printBandIfAny(TQRBandType type);
    void printDetail();
    void printFooters(size_t fromLevel);
    QString groupKey(size_t level);
    TReportDataSource *sourceOf(const TQRBand &band) const;
    QVariant readField(const TQRBand &band, const QString &dataSet, const QString &field) const;
    QString itemText(TQRPrintable &item, TReportDataSource *src);
    void accumulate(bool subDetail, TReportDataSource *sub);
    void emitItem(std::vector<TReportPrimitive> &into, TQRPrintable &item, const QString &text, double bandTop,
                  double bandHeight, double textHeight);
    bool canDefer(const TQRBand &band) const;
    double stretchedHeight(const TQRPrintable &item, const QString &text, double width);
    static double roomBelowLines(const TQRPrintable &item);
    double bottomLimit() const;
};

TReportDataSource *TReportEngine::sourceOf(const TQRBand &band) const
{
    auto it = bandSource.find(&band);
    return it != bandSource.end() ? it->second : r.m_source;
}

// Without a dataset name the band's own source is read. A name is compared ignoring case, first
// with the main source and then with the sub-detail sources, where a later match replaces an
// earlier one. A name that matches nothing falls back to the band's own source, and an unknown
// field gives an invalid value rather than an error.
QVariant TReportEngine::readField(const TQRBand &band, const QString &dataSet, const QString &field) const
{
    TReportDataSource *src = sourceOf(band);
    if (!dataSet.isEmpty()) {
        if (r.m_source && r.m_source->Name().compare(dataSet, Qt::CaseInsensitive) == 0)
            src = r.m_source;
        for (const auto &[b, s] : bandSource)
            if (s && s->Name().compare(dataSet, Qt::CaseInsensitive) == 0)
                src = s;
    }
    if (!src || !src->HasField(field))
        return {};
    return src->Value(field);
}

// The lowest y a band may reach. The page footer's height is kept free here because endPage places
// the footer at a fixed position and does not look at y: with a page bottom of 1000 and a footer
// of 40, bands stop at 960.
double TReportEngine::bottomLimit() const
{
    double limit = r.PageBottom();
    if (!inPageBand) {
        if (TQRBand *footer = r.BandOf(TQRBandType::rbPageFooter); footer && footer->Enabled)
            limit -= footer->Height;
    }
    return limit;
}

// Order matters here: the per-run state is reset before BeforePrint, so a handler starts from a
// clean slate, and the source is rewound only after that handler has had its chance to change the
// report or stop it. The first page is opened last, since its header and title may already read
// the first record.
void TReportEngine::start()
{
    EnsureReportFonts();
    // Fonts registered just now change what a font resolves to.
    measureSlot().metrics.reset();
    out = carry && carry->Target ? carry->Target : r.m_printer;
    TQRPrinter *printer = out;
    // In a composite run the target printer already holds the pages of earlier reports, so its
    // pages, master and title are left alone.
    if (!carry) {
        printer->ClearPages();
        printer->Master = &r;
        printer->Title = r.ReportTitle;
        printer->Document().title = r.ReportTitle;
    }
    printer->BeforePrintFailed = false;
    printer->SetStatus(TQRPrinterStatus::mpBusy);
    running = true;
    done = false;
    cancelled = false;
    titleDone = false;
    // A composite numbers its pages through: if the previous report ended on page 3, startPage
    // makes the next one 4.
    page = carry ? carry->PageNumber : 0;
    details = 0;
    firstRecord = true;
    pageOpen = false;
    groups.clear();
    bandSource.clear();
    for (const auto &b : r.m_bands) {
        if (b->BandType() == TQRBandType::rbGroupHeader)
            groups.push_back(b.get());
        // The header and footer of a sub-detail band are bands of their own, so they are entered
        // as well. Otherwise their fields would be read from the main source and their totals
        // would count main records.
        if (b->BandType() == TQRBandType::rbSubDetail && b->DataSource) {
            bandSource[b.get()] = b->DataSource;
            if (b->HeaderBand)
                bandSource[b->HeaderBand] = b->DataSource;
            if (b->FooterBand)
                bandSource[b->FooterBand] = b->DataSource;
        }
        // Totals left over from an earlier run would otherwise be added to this one.
        for (int i = 0; i < b->ItemCount(); ++i)
            if (b->Items(i).ItemKind() == TQRPrintable::Expr)
                static_cast<TQRExpr &>(b->Items(i)).Compiled().Reset();
    }
    groupKeys.assign(groups.size(), QString());
    groupExpressions.clear();
    for (TQRBand *g : groups)
        groupExpressions.push_back(g->Expression.isEmpty() ? nullptr : std::make_unique<TReportExpression>(g->Expression));
    measured.clear();
    headersFrom = 0;
    try {
        bool print = true;
        if (r.BeforePrint)
            r.BeforePrint(r, print);
        // A report stopped by its handler ends as finished and not as cancelled: no page is made,
        // but AfterPrint still runs and generationFinished is still emitted.
        if (!print) {
            finish(false);
            return;
        }
        // A report that names itself as it starts (after its document and
        // bill): the print job and the pages carry that name.
        if (!carry && printer->Title != r.ReportTitle) {
            printer->Title = r.ReportTitle;
            printer->Document().title = r.ReportTitle;
        }
    } catch (...) {
        // The flag and the finished status are set before the exception goes on, so whoever
        // watches the printer does not see it stay busy. A second finish by the caller does
        // nothing, because running is already false.
        printer->BeforePrintFailed = true;
        finish(true);
        throw;
    }
    // Drops the watch of the previous run. Without this each run would add one more connection,
    // and a dataset set earlier would still trigger the building of pages.
    QObject::disconnect(deferWatch);
    deferSet = r.m_dataSet;
    // Waiting cells are made later from a dataset row number, so the run must read the report's
    // own dataset directly. A source set from outside has no such row, and a composite run's pages
    // go to a printer shared with other reports.
    defer = r.DeferCells && !carry && deferSet && deferSet->Active() && r.m_source && r.m_source == r.m_ownSource.get();
    if (defer)
        deferWatch = QObject::connect(deferSet.data(), &TDataSet::aboutToChange, &r, [this] { buildPending(); });
    if (r.m_source) {
        r.m_source->BeginRun();
        r.m_source->First();
    }
    const bool empty = !r.m_source || r.m_source->IsEmpty();
    // No page is opened for an empty report. In a composite the sheet left open stays untouched in
    // the carry for the report that follows.
    if (empty && !r.PrintIfEmpty) {
        finish(false);
        return;
    }
    if (carry && carry->PageOpen)
        continuePage();
    else
        startPage();
}

// The page number is not raised, because this is still the same sheet. The content top is taken
// over too, so our first band counts as following other content and moves to a new page when it
// does not fit.
void TReportEngine::continuePage()
{
    // The sheet the report before this one left open: no page header of
    // ours on it, our title and column headings where it ended.
    current = std::move(carry->Page);
    carry->Page = TReportPage();
    carry->PageOpen = false;
    pageOpen = true;
    y = carry->Y;
    contentTop = carry->ContentTop;
    // Set before the title prints: if the title itself runs over to a new sheet, startPage must
    // not print it a second time.
    titleDone = true;
    printBandIfAny(TQRBandType::rbTitle);
    printBandIfAny(TQRBandType::rbColumnHeader);
}

void TReportEngine::startPage()
{
    ++page;
    current = TReportPage();
    current.size = QSizeF(r.PageWidth(), r.PageHeight());
    // Sheets of one report hold about as many items each: growing the list
    // from empty on every sheet reallocated it a dozen times per sheet.
    current.primitives.reserve(lastPagePrimitives);
    pageOpen = true;
    y = ReportUnitsFromMm(r.TopMargin);
    // The page is already open and y already set, so the handler can add primitives or move the
    // start of the page with SetCurrentY.
    if (r.OnStartPage)
        r.OnStartPage(r);
    inPageBand = true;
    printBandIfAny(TQRBandType::rbPageHeader);
    inPageBand = false;
    // A band that asks for a new page does not get one on a page that holds
    // only its header.
    contentTop = y;
    if (!titleDone) {
        // Marked as done first, since a title band may break the page and come back into this
        // method through newPage.
        titleDone = true;
        printBandIfAny(TQRBandType::rbTitle);
    }
    printBandIfAny(TQRBandType::rbColumnHeader);
    // Moved below the column headings as well. A detail band taller than the page then prints
    // right under them instead of leaving a sheet that holds nothing but headings.
    contentTop = y;
}

// Does nothing when no page is open. The footer goes at a fixed distance from the foot of the
// sheet however short the content is, and OnEndPage runs after it while primitives can still be
// added.
void TReportEngine::endPage()
{
    if (!pageOpen)
        return;
    if (TQRBand *footer = r.BandOf(TQRBandType::rbPageFooter); footer && footer->Enabled) {
        inPageBand = true;
        y = r.PageBottom() - footer->Height;
        printBand(*footer);
        inPageBand = false;
    }
    if (r.OnEndPage)
        r.OnEndPage(r);
    pageOpen = false;
    lastPagePrimitives = current.primitives.size();
    // The page is marked closed before it is handed over, so code reached from AddPage cannot add
    // to a page that has been moved away. The signal comes last, when the printer already holds
    // the page.
    out->AddPage(std::move(current));
    current = TReportPage();
    Q_EMIT r.pageGenerated(page);
}

void TReportEngine::newPage()
{
    endPage();
    startPage();
}

// Prints all bands of the type in the order they were added, unlike BandOf, which finds just the
// first.
void TReportEngine::printBandIfAny(TQRBandType type)
{
    for (const auto &b : r.m_bands)
        if (b->BandType() == type)
            printBand(*b);
}

// Gets the text an item prints for the record its source stands on. Kinds without a text of their
// own, rich text among them, return early and do not reach OnPrint.
QString TReportEngine::itemText(TQRPrintable &item, TReportDataSource *src)
{
    QString text;
    const TQRBand &band = *item.Band();
    switch (item.ItemKind()) {
    case TQRPrintable::Label:
        text = static_cast<TQRLabel &>(item).Caption;
        break;
    case TQRPrintable::DBText: {
        auto &db = static_cast<TQRDBText &>(item);
        if (src && src->HasField(db.DataField))
            text = src->DisplayText(db.DataField);
        break;
    }
    case TQRPrintable::Expr: {
        auto &ex = static_cast<TQRExpr &>(item);
        const QVariant v = ex.Compiled().Evaluate([this, &band](const QString &ds, const QString &f) {
            return readField(band, ds, f);
        });
        // Fifteen significant digits hide the binary rest of a sum: 0.1 + 0.2 prints as 0.3 and
        // not as 0.30000000000000004.
        text = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
        break;
    }
    case TQRPrintable::SysData: {
        auto &sd = static_cast<TQRSysData &>(item);
        const QDateTime now = QDateTime::currentDateTime();
        switch (sd.Data) {
        case TQRSysDataType::qrsPageNumber: text = QString::number(page); break;
        case TQRSysDataType::qrsDate: text = now.toString(QStringLiteral("dd/MM/yyyy")); break;
        case TQRSysDataType::qrsTime: text = now.toString(QStringLiteral("HH:mm")); break;
        case TQRSysDataType::qrsDateTime: text = now.toString(QStringLiteral("dd/MM/yyyy HH:mm")); break;
        case TQRSysDataType::qrsReportTitle: text = r.ReportTitle; break;
        case TQRSysDataType::qrsDetailNo: text = QString::number(details); break;
        }
        text = sd.Text + text;
        break;
    }
    default:
        return {};
    }
    auto &label = static_cast<TQRCustomLabel &>(item);
    // The handler sees the finished text and may replace it; PrintedText then keeps what was
    // really printed. For a deferred band this happens when the page's cells are built, not while
    // the page is laid out.
    if (label.OnPrint)
        label.OnPrint(label, text);
    label.PrintedText = text;
    return text;
}

double TReportEngine::roomBelowLines(const TQRPrintable &item)
{
    // A grown cell keeps under its last line the room its designed height
    // leaves under the lines it holds: rules drawn a little above the
    // band's foot (as the grid listings draw them) then stay as clear of a
    // wrapped text's last line as of a one-line row's.
    const double line = TQuickRep::MeasureTextHeight(item.EffectiveFont(), QString(), 0, false);
    if (line <= 0)
        return 0;
    // With a height of 20 and a line of 15, one line fits and 5 units stay below it. The tiny
    // addition keeps a quotient such as 2.9999999999, meant to be 3, from being cut down to 2.
    const double lines = qMax(1.0, std::floor(item.Height / line + 1e-9));
    return qMax(0.0, item.Height - lines * line);
}

double TReportEngine::stretchedHeight(const TQRPrintable &item, const QString &text, double width)
{
    TMeasured &m = measured[&item];
    const QFont font = item.EffectiveFont();
    if (!(m.font == font)) {
        m.font = font;
        m.heights.clear();
    }
    // Wrapping and width belong to the key because a handler may change them between records.
    // Seventeen digits tell any two different widths apart.
    QString key = text;
    key += QChar(item.WordWrap ? 1 : 0);
    key += QString::number(width, 'g', 17);
    if (auto it = m.heights.constFind(key); it != m.heights.constEnd())
        return *it;
    // A column of all-different values is not kept whole.
    if (m.heights.size() > 4096)
        m.heights.clear();
    const double h = TQuickRep::MeasureTextHeight(font, text, width, item.WordWrap);
    m.heights.insert(key, h);
    return h;
}

// Appends the primitives of one item in the order fill, content, frame lines, so the later ones
// lie over the earlier. It works on any list: printBand passes the open page and buildCells a list
// of its own.
void TReportEngine::emitItem(std::vector<TReportPrimitive> &into, TQRPrintable &item, const QString &text,
                             double bandTop, double bandHeight, double textHeight)
{
    const double bandLeft = ReportUnitsFromMm(r.LeftMargin);
    double left = item.AlignToBand ? 0 : item.Left;
    double width = item.AlignToBand ? r.BandWidth() : item.Width;
    Qt::Alignment align = item.Alignment;
    if (r.RightToLeft) {
        // Mirrors the item within the band: in a band 700 wide, an item at 10 with width 100 moves
        // to 590. Right alignment becomes left and the others become right, except centred text
        // and items that ask to keep theirs.
        left = r.BandWidth() - left - width;
        if (!item.KeepAlignmentWhenMirrored && !(align & Qt::AlignHCenter)) {
            const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
            align &= ~Qt::AlignHorizontal_Mask;
            align |= (h & Qt::AlignRight) ? Qt::AlignLeft : Qt::AlignRight;
        }
    }
    double height = item.Height;
    if (item.IsText() && item.AutoStretch)
        height = qMax(height, textHeight);
    // The box ends at the band's foot at the latest: an item at 5 with height 20 in a band of 20
    // gets 15. Shapes and images take their position from the box but keep their designed height.
    const QRectF box(bandLeft + left, bandTop + item.Top, width, qMin(height, bandHeight - item.Top));
    if (item.Color.isValid() && item.ItemKind() != TQRPrintable::Shape) {
        TReportPrimitive fill;
        fill.kind = TReportPrimitive::Rect;
        fill.rect = box;
        fill.fill = item.Color;
        fill.color = Qt::transparent;
        fill.penWidth = 0;
        fill.name = item.Name;
        into.push_back(std::move(fill));
    }
    switch (item.ItemKind()) {
    case TQRPrintable::Shape: {
        auto &s = static_cast<TQRShape &>(item);
        TReportPrimitive p;
        p.name = item.Name;
        p.color = s.PenColor;
        p.penWidth = s.PenWidth;
        if (s.Shape == TQRShapeType::qrsRectangle) {
            p.kind = TReportPrimitive::Rect;
            p.rect = QRectF(box.topLeft(), QSizeF(width, item.Height));
            p.fill = s.Brush;
        } else if (s.Shape == TQRShapeType::qrsHorLine) {
            p.kind = TReportPrimitive::Line;
            const double yy = box.top() + item.Height / 2;
            p.rect = QRectF(QPointF(box.left(), yy), QPointF(box.right(), yy));
        } else {
            p.kind = TReportPrimitive::Line;
            const double xx = box.left() + width / 2;
            p.rect = QRectF(QPointF(xx, box.top()), QPointF(xx, box.top() + item.Height));
        }
        into.push_back(std::move(p));
        break;
    }
    case TQRPrintable::Image: {
        auto &im = static_cast<TQRImage &>(item);
        // An empty picture adds no primitive, but the item's fill and frame are still drawn.
        if (im.Picture.isNull())
            break;
        TReportPrimitive p;
        p.kind = TReportPrimitive::Image;
        p.name = item.Name;
        p.rect = QRectF(box.topLeft(), QSizeF(width, item.Height));
        p.image = im.Picture;
        p.keepAspect = !im.Stretch;
        into.push_back(std::move(p));
        break;
    }
    case TQRPrintable::RichText: {
        TReportPrimitive p;
        p.kind = TReportPrimitive::RichText;
        p.name = item.Name;
        p.rect = box;
        // The HTML is taken from the item itself, since itemText gives no text for this kind.
        p.text = static_cast<TQRRichText &>(item).Html;
        p.font = item.EffectiveFont();
        p.rightToLeft = item.RightToLeft || r.RightToLeft;
        into.push_back(std::move(p));
        break;
    }
    default: {
        // Made in place: a sheet holds thousands of text cells, and moving
        // each one in from a local copy cost as much as making it.
        TReportPrimitive &p = into.emplace_back();
        p.kind = TReportPrimitive::Text;
        p.name = item.Name;
        p.rect = box;
        p.text = text.contains(QLatin1Char('\r')) ? normalisedLines(text) : text;
        p.font = item.EffectiveFont();
        p.color = item.FontColor;
        p.alignment = align | Qt::AlignTop;
        p.wordWrap = item.WordWrap;
        p.rightToLeft = item.RightToLeft || r.RightToLeft;
        // Done after the line breaks are normalised, because the fitting splits the text at
        // newlines, and with the mirrored alignment, because the padding depends on it.
        if (item.ShrinkToFit && !p.text.isEmpty())
            p.font = FontFittingWidth(p.font, p.text, box.width() - TextCellPadding(p.alignment));
        break;
    }
    }
    if (item.Frame.Any()) {
        auto line = [&](QPointF a, QPointF b) {
            TReportPrimitive p;
            p.kind = TReportPrimitive::Line;
            p.rect = QRectF(a, b);
            p.color = item.Frame.Color;
            p.penWidth = item.Frame.Width;
            p.name = item.Name;
            into.push_back(std::move(p));
        };
        if (item.Frame.DrawTop)
            line(box.topLeft(), box.topRight());
        if (item.Frame.DrawBottom)
            line(box.bottomLeft(), box.bottomRight());
        if (item.Frame.DrawLeft)
            line(box.topLeft(), box.bottomLeft());
        if (item.Frame.DrawRight)
            line(box.topRight(), box.bottomRight());
    }
}

// Runs in a fixed order: BeforePrint, totals, texts, height, page break, primitives, AfterPrint.
// The height must be known before the page break is decided, and the position is read only after
// it.
void TReportEngine::printBand(TQRBand &band)
{
    if (!band.Enabled)
        return;
    bool print = true;
    if (band.BeforePrint)
        band.BeforePrint(band, print);
    // A refused band takes no room, is not counted as a detail and adds nothing to the totals;
    // AfterPrint is told so with false.
    if (!print) {
        if (band.AfterPrint)
            band.AfterPrint(band, false);
        return;
    }
    const bool isDetail = band.BandType() == TQRBandType::rbDetail;
    const bool isSub = band.BandType() == TQRBandType::rbSubDetail;
    if (isDetail || isSub) {
        ++details;
        // Comes before the texts are read, so a running total in this band already includes the
        // record being printed.
        accumulate(isSub, isSub ? band.DataSource : nullptr);
    }
    // A deferred band's height is its designed height (nothing in it
    // stretches): its texts are not needed to lay the page out.
    const bool deferred = isDetail && canDefer(band);
    std::vector<QString> texts(deferred ? 0 : size_t(band.ItemCount()));
    std::vector<double> textHeights(deferred ? 0 : size_t(band.ItemCount()), 0.0);
    double height = band.Height;
    for (int i = 0; !deferred && i < band.ItemCount(); ++i) {
        TQRPrintable &item = band.Items(i);
        if (!item.Enabled || !item.IsText())
            continue;
        texts[size_t(i)] = itemText(item, sourceOf(band));
        if (item.AutoStretch) {
            // Measured at the width the page sets it in (inside the cell's
            // padding): measured wider, a wrapped text's last line falls
            // below its row.
            const double w = (item.AlignToBand ? r.BandWidth() : item.Width) - TextCellPadding(item.Alignment);
            const double need = stretchedHeight(item, texts[size_t(i)], w);
            textHeights[size_t(i)] = need;
            // For an item at 2 with height 20 and a line of 15, a text that needs 45 makes the
            // band 2 + 45 + 5 = 52 high. The tallest such item decides, and a band does not shrink
            // below its designed height.
            if (need > item.Height)
                height = qMax(height, item.Top + need + roomBelowLines(item));
        }
    }
    const bool pageBand = band.BandType() == TQRBandType::rbPageHeader || band.BandType() == TQRBandType::rbPageFooter;
    if (!pageBand) {
        // On a fresh page neither ForceNewPage nor a lack of room breaks the page, since a new one
        // would offer no more space. Page headers and footers skip the test because they are
        // printed by the page change itself.
        const bool fresh = y <= contentTop;
        if ((band.ForceNewPage || y + height > bottomLimit()) && !fresh)
            newPage();
    }
    const double top = y;
    const double bandLeft = ReportUnitsFromMm(r.LeftMargin);
    if (band.Color.isValid()) {
        TReportPrimitive fill;
        fill.kind = TReportPrimitive::Rect;
        fill.rect = QRectF(bandLeft, top, r.BandWidth(), height);
        fill.fill = band.Color;
        fill.color = Qt::transparent;
        fill.penWidth = 0;
        current.primitives.push_back(std::move(fill));
    }
    if (deferred) {
        // Created with the first deferred band of each page. The row is noted now because the
        // cursor will have moved on by the time the cells are made, and the list size is taken
        // after the band's fill, so the cells lie over it.
        if (!current.pending)
            current.pending = std::make_shared<TEngineCells>(*this, r, deferSet);
        static_cast<TEngineCells &>(*current.pending)
            .bands.push_back({current.primitives.size(), deferSet->CurrentRow(), &band, top, height});
    } else {
        for (int i = 0; i < band.ItemCount(); ++i) {
            TQRPrintable &item = band.Items(i);
            if (item.Enabled)
                emitItem(current.primitives, item, texts[size_t(i)], top, height, textHeights[size_t(i)]);
        }
    }
    y = top + height;
    // Stored before AfterPrint so the handler can read where the band went. y has also moved on,
    // so a change made there with SetCurrentY holds for the next band.
    band.PrintTop = top;
    band.PrintHeight = height;
    band.PrintPage = page;
    if (band.AfterPrint)
        band.AfterPrint(band, true);
    // Restarts the totals that cover one group: a group footer prints its sum, is reset here, and
    // the next group counts from nothing.
    for (int i = 0; i < band.ItemCount(); ++i) {
        if (band.Items(i).ItemKind() == TQRPrintable::Expr) {
            auto &ex = static_cast<TQRExpr &>(band.Items(i));
            if (ex.ResetAfterPrint)
                ex.Compiled().Reset();
        }
    }
}

// Decides whether a detail band's cells can be made later without changing what is printed.
// Nothing may stretch, since the height is needed now, and hooks forbid it unless the band
// declares that they read the record only. Disabled items do not count.
bool TReportEngine::canDefer(const TQRBand &band) const
{
    if (!defer || !deferSet || !deferSet->Active() || deferSet->CurrentRow() < 0 || sourceOf(band) != r.m_source)
        return false;
    const bool declared = band.HooksReadRecordOnly;
    if (!declared && (band.BeforePrint || band.AfterPrint))
        return false;
    for (int i = 0; i < band.ItemCount(); ++i) {
        const TQRPrintable &item = band.Items(i);
        if (!item.Enabled)
            continue;
        const TQRPrintable::Kind kind = item.ItemKind();
        // Aggregates, page and line numbers hang on the moment of printing.
        if (kind == TQRPrintable::Expr || kind == TQRPrintable::SysData)
            return false;
        if (item.IsText()) {
            if (item.AutoStretch)
                return false;
            if (!declared && static_cast<const TQRCustomLabel &>(item).OnPrint)
                return false;
        }
    }
    return true;
}

// Does nothing once the report is gone or the dataset is gone or closed; the page then keeps just
// what was laid out. The report is checked first because the engine pointer depends on it.
void TEngineCells::Build(TReportPage &page)
{
    if (report && dataSet && dataSet->Active())
        engine->buildCells(page, *this);
}

void TReportEngine::buildCells(TReportPage &page, const TEngineCells &cells)
{
    // The cells are made apart first, so a hook that throws leaves the page
    // as it was.
    std::vector<TReportPrimitive> made;
    std::vector<size_t> ends;
    ends.reserve(cells.bands.size());
    TDataSetReportSource source(cells.dataSet.data());
    for (const TDeferredBand &d : cells.bands) {
        // A row beyond the dataset's end gets no cells, but its end mark below is still stored, so
        // that the marks stay in step with the bands.
        if (d.row < cells.dataSet->RecordCount()) {
            cells.dataSet->WithRow(d.row, [&] {
                TQRBand &band = *d.band;
                for (int i = 0; i < band.ItemCount(); ++i) {
                    TQRPrintable &item = band.Items(i);
                    if (!item.Enabled)
                        continue;
                    const QString text = item.IsText() ? itemText(item, &source) : QString();
                    // The text height can be zero because a band with stretching items is not
                    // deferred.
                    emitItem(made, item, text, d.top, d.height, 0);
                }
            });
        }
        ends.push_back(made.size());
    }
    std::vector<TReportPrimitive> whole;
    whole.reserve(page.primitives.size() + made.size());
    auto laid = page.primitives.begin();
    auto cell = made.begin();
    // Merges the two lists in band order. With two fills laid out, bands at 1 and 2, and two cells
    // each, the ends are 2 and 4 and the result is fill, two cells, fill, two cells. The positions
    // must not decrease, which holds as long as the page's primitives are only appended to.
    for (size_t k = 0; k < cells.bands.size(); ++k) {
        const auto upTo = page.primitives.begin() + std::ptrdiff_t(cells.bands[k].at);
        std::move(laid, upTo, std::back_inserter(whole));
        laid = upTo;
        const auto cellsEnd = made.begin() + std::ptrdiff_t(ends[k]);
        std::move(cell, cellsEnd, std::back_inserter(whole));
        cell = cellsEnd;
    }
    std::move(laid, page.primitives.end(), std::back_inserter(whole));
    page.primitives = std::move(whole);
}

// Runs when the dataset announces a change, while the old rows can still be read. The page still
// open is not yet with the printer, so it is built separately.
void TReportEngine::buildPending()
{
    // The printer's pages are only this run's when it is the report's own.
    if (out == r.m_printer)
        out->Document().pages.BuildAll();
    if (pageOpen && current.pending) {
        // The waiting cells are taken off the page first, so the page no longer counts as pending
        // while it is built and the local pointer keeps them alive.
        const std::shared_ptr<TReportPageCells> cells = std::move(current.pending);
        current.pending.reset();
        cells->Build(current);
    }
}

// Adds the current record to the totals it belongs to. A main record counts for the expressions in
// all bands without a sub-detail source, a sub record only for those in bands bound to that same
// source. Each expression reads fields as its own band would.
void TReportEngine::accumulate(bool subDetail, TReportDataSource *sub)
{
    for (const auto &b : r.m_bands) {
        auto it = bandSource.find(b.get());
        const bool ofSub = it != bandSource.end();
        if (subDetail ? !(ofSub && it->second == sub) : ofSub)
            continue;
        for (int i = 0; i < b->ItemCount(); ++i) {
            if (b->Items(i).ItemKind() != TQRPrintable::Expr)
                continue;
            auto &ex = static_cast<TQRExpr &>(b->Items(i));
            const TQRBand *band = b.get();
            ex.Compiled().Accumulate([this, band](const QString &ds, const QString &f) {
                return readField(*band, ds, f);
            });
        }
    }
}

// An empty expression gives an empty key for each record, so such a group does not change by
// itself; it closes only together with a group outside it.
QString TReportEngine::groupKey(size_t level)
{
    TQRBand *g = groups[level];
    const TReportExpression *e = level < groupExpressions.size() ? groupExpressions[level].get() : nullptr;
    if (!e || e->Text() != g->Expression) {
        // A handler changed the expression during the run.
        if (g->Expression.isEmpty())
            return {};
        groupExpressions.resize(groups.size());
        groupExpressions[level] = std::make_unique<TReportExpression>(g->Expression);
        e = groupExpressions[level].get();
    }
    return e->Evaluate([this, g](const QString &ds, const QString &f) { return readField(*g, ds, f); }).toString();
}

void TReportEngine::printFooters(size_t fromLevel)
{
    // Goes from the innermost group outwards: with three levels and fromLevel 1 it prints level 2,
    // then 1. The comparison comes before the decrement, so the unsigned counter stops correctly
    // at level 0.
    for (size_t level = groups.size(); level-- > fromLevel;)
        if (groups[level]->FooterBand)
            printBand(*groups[level]->FooterBand);
}

// Prints one main record: the headers of groups that have just begun, the detail bands, then each
// sub-detail source from its first to its last row. The source is rewound for each main record,
// and one without rows prints neither header nor footer.
void TReportEngine::printDetail()
{
    for (size_t level = headersFrom; level < groups.size(); ++level) {
        groupKeys[level] = groupKey(level);
        printBand(*groups[level]);
    }
    // No header is due until step finds a changed group and lowers this again.
    headersFrom = groups.size();
    printBandIfAny(TQRBandType::rbDetail);
    for (const auto &b : r.m_bands) {
        if (b->BandType() != TQRBandType::rbSubDetail || !b->DataSource)
            continue;
        TReportDataSource *sub = b->DataSource;
        sub->First();
        if (sub->IsEmpty())
            continue;
        if (b->HeaderBand)
            printBand(*b->HeaderBand);
        while (!sub->Eof()) {
            printBand(*b);
            sub->Next();
        }
        if (b->FooterBand)
            printBand(*b->FooterBand);
    }
}

// Handles one main record, or the end of the report when none is left. It looks one record ahead
// to see whether groups close, so on return the source stands on the record the next step prints.
// The summary comes in a step of its own after the last record.
bool TReportEngine::step()
{
    if (done)
        return false;
    TReportDataSource *src = r.m_source;
    const bool haveRecord = src && !src->Eof();
    if (!haveRecord) {
        if (firstRecord && (!src || src->IsEmpty())) {
            // No records: the bands around the detail still print once (a
            // report without a source prints its detail band once).
            if (!src)
                printBandIfAny(TQRBandType::rbDetail);
        }
        printBandIfAny(TQRBandType::rbSummary);
        // The open sheet moves into the carry with its position, so the next report can go on
        // below it. It does not reach the printer here.
        if (carry && carry->KeepLastPageOpen && pageOpen) {
            carry->Page = std::move(current);
            current = TReportPage();
            carry->PageOpen = true;
            carry->Y = y;
            carry->ContentTop = contentTop;
            pageOpen = false;
        } else {
            endPage();
        }
        if (carry)
            carry->PageNumber = page;
        finish(false);
        return false;
    }
    firstRecord = false;
    printDetail();
    src->Next();
    if (src->Eof()) {
        // Past the end the cursor still reads the last record.
        printFooters(0);
        return true;
    }
    // The outermost changed level decides, since the groups inside it end with it even if their
    // own keys are equal.
    size_t changed = groups.size();
    for (size_t level = 0; level < groups.size(); ++level) {
        if (groupKey(level) != groupKeys[level]) {
            changed = level;
            break;
        }
    }
    if (changed < groups.size()) {
        // Footers must read the last record of the group that ends, so the cursor steps back for
        // them and then forward again. If level 0 of two changes, the footers of 1 and 0 print
        // here and both headers print with the next record.
        src->Prior();
        printFooters(changed);
        src->Next();
        headersFrom = changed;
    }
    return true;
}

// Can be called more than once, because only the first call finds the run active. The flags change
// before AfterPrint and the signal, so a Cancel from there has no effect. A cancelled run drops
// its unfinished page and skips AfterPrint, but still emits generationFinished.
void TReportEngine::finish(bool wasCancelled)
{
    if (!running)
        return;
    running = false;
    done = true;
    cancelled = wasCancelled;
    if (pageOpen && wasCancelled)
        pageOpen = false;
    if (r.m_source)
        r.m_source->EndRun();
    (out ? out : r.m_printer)->SetStatus(TQRPrinterStatus::mpFinished);
    if (!wasCancelled && r.AfterPrint)
        r.AfterPrint(r);
    Q_EMIT r.generationFinished();
}

// ------------------------------------------------------------------ report

TQuickRep::TQuickRep(QObject *owner)
    : QObject(owner), Font(QStringLiteral("Arial"), 10), m_printer(new TQRPrinter(this)),
      m_engine(std::make_unique<TReportEngine>(*this))
{
}

TQuickRep::~TQuickRep()
{
    // The watch calls into the engine, which is destroyed before the QObject part would drop the
    // connection. A dataset change in between must not reach it.
    QObject::disconnect(m_engine->deferWatch);
    if (m_engine->running && m_source)
        m_source->EndRun();
}

// The longer side is chosen by orientation and not by how the size is stored: A4 gives 210 mm
// upright and 297 mm in landscape.
double TQuickRep::PageWidth() const
{
    const QSizeF mm = PaperSize.size(QPageSize::Millimeter);
    const double w = Orientation == QPageLayout::Landscape ? qMax(mm.width(), mm.height()) : qMin(mm.width(), mm.height());
    return ReportUnitsFromMm(w);
}

double TQuickRep::PageHeight() const
{
    const QSizeF mm = PaperSize.size(QPageSize::Millimeter);
    const double h = Orientation == QPageLayout::Landscape ? qMin(mm.width(), mm.height()) : qMax(mm.width(), mm.height());
    return ReportUnitsFromMm(h);
}

double TQuickRep::BandWidth() const
{
    return PageWidth() - ReportUnitsFromMm(LeftMargin) - ReportUnitsFromMm(RightMargin);
}

double TQuickRep::PageBottom() const
{
    return PageHeight() - ReportUnitsFromMm(BottomMargin);
}

// The report makes and owns the source that wraps the dataset. Null leaves the report without a
// source, and it then prints its detail band once.
void TQuickRep::SetDataSet(TDataSet *dataSet)
{
    m_dataSet = dataSet;
    m_ownSource = dataSet ? std::make_unique<TDataSetReportSource>(dataSet) : nullptr;
    m_source = m_ownSource.get();
}

// The source is not owned and must live as long as the report uses it. With no dataset of its own
// the report does not defer cells.
void TQuickRep::SetDataSource(TReportDataSource *source)
{
    m_dataSet = nullptr;
    m_ownSource.reset();
    m_source = source;
}

// Bands of one type print in the order they were added. The report owns the band, and the
// reference stays good as long as the report keeps it.
TQRBand &TQuickRep::AddBand(TQRBandType type, const QString &name)
{
    auto band = std::make_unique<TQRBand>(this, type);
    band->Name = name;
    TQRBand &ref = *band;
    m_bands.push_back(std::move(band));
    return ref;
}

TQRBand &TQuickRep::AdoptBand(std::unique_ptr<TQRBand> band)
{
    band->SetReport(this);
    TQRBand &ref = *band;
    m_bands.push_back(std::move(band));
    return ref;
}

TQRBand *TQuickRep::BandOf(TQRBandType type) const
{
    for (const auto &b : m_bands)
        if (b->BandType() == type)
            return b.get();
    return nullptr;
}

void TQuickRep::Prepare()
{
    StartGeneration();
    while (GenerateNextPage()) {
    }
}

// Clears the carry first, so a report used earlier in a composite writes to its own printer again.
void TQuickRep::StartGeneration()
{
    m_engine->carry = nullptr;
    m_engine->start();
}

void TQuickRep::StartGeneration(TQRCarry &carry)
{
    TReportEngine &e = *m_engine;
    e.carry = &carry;
    try {
        e.start();
    } catch (...) {
        e.finish(true);
        e.carry = nullptr;
        throw;
    }
    // The run may already be over here, because the handler refused it or there was nothing to
    // print.
    if (!e.running)
        e.carry = nullptr;
}

// Steps until the printer has gained a page or the run ends; one step can add several pages if its
// bands break more than once. The result tells whether the run goes on: the call that adds the
// last page returns false, so false does not mean that no page came.
bool TQuickRep::GenerateNextPage()
{
    TReportEngine &e = *m_engine;
    if (!e.running)
        return false;
    try {
        TQRPrinter *printer = e.out ? e.out : m_printer;
        const int before = printer->PageCount();
        while (e.running && printer->PageCount() == before) {
            if (!e.step())
                break;
        }
    } catch (...) {
        e.finish(true);
        e.carry = nullptr;
        throw;
    }
    // The carry belongs to the composite that started the run.
    if (!e.running)
        e.carry = nullptr;
    return e.running;
}

bool TQuickRep::Generating() const
{
    return m_engine->running;
}

void TQuickRep::Cancel()
{
    if (m_engine->running)
        m_engine->finish(true);
}

// Starts a run that goes on from the event loop, one call of GenerateNextPage per turn, so a
// window stays responsive meanwhile. The first such call comes after this method returns.
void TQuickRep::startDriven()
{
    m_printer->UsePrintedPages = true;
    try {
        StartGeneration();
    } catch (const std::exception &e) {
        Q_EMIT generationFailed(QString::fromUtf8(e.what()));
        return;
    }
    QTimer::singleShot(0, this, &TQuickRep::generateStep);
}

// Errors are turned into a signal because an exception must not travel through Qt's event loop. No
// further step is queued after one, and the run has already been closed as cancelled.
void TQuickRep::generateStep()
{
    try {
        if (GenerateNextPage())
            QTimer::singleShot(0, this, &TQuickRep::generateStep);
    } catch (const NukError &e) {
        Q_EMIT generationFailed(e.message());
    } catch (const std::exception &e) {
        Q_EMIT generationFailed(QString::fromUtf8(e.what()));
    }
}

void TQuickRep::Preview()
{
    startDriven();
    if (TQRPreviewInterface *preview = PreviewInterface())
        preview->Show(m_printer);
}

void TQuickRep::PreviewModal()
{
    if (TQRPreviewInterface *preview = PreviewInterface()) {
        startDriven();
        preview->ShowModal(m_printer);
    } else {
        // With no preview registered there is nothing to wait in, so all pages are made before
        // returning.
        Prepare();
    }
}

void TQuickRep::Print()
{
    Prepare();
    m_printer->Print();
}

double TQuickRep::CurrentY() const
{
    return m_engine->y;
}

// Sets where the next band starts. A value at or above the content top makes the page count as
// fresh, so that band will not break to a new one.
void TQuickRep::SetCurrentY(double y)
{
    m_engine->y = y;
}

int TQuickRep::PageNumber() const
{
    return m_engine->page;
}

void TQuickRep::NewPage()
{
    if (m_engine->running && m_engine->pageOpen)
        m_engine->newPage();
}

// Adds to the open page at the end of its list; between pages or outside a run the primitive is
// dropped.
void TQuickRep::AddPrimitive(TReportPrimitive primitive)
{
    if (m_engine->pageOpen)
        m_engine->current.primitives.push_back(std::move(primitive));
}

// Points at the engine's single working page, whose content moves to the printer when the page
// ends, so the pointer should not be kept beyond the handler.
TReportPage *TQuickRep::CurrentPage()
{
    return m_engine->pageOpen ? &m_engine->current : nullptr;
}

int TQuickRep::DetailCount() const
{
    return m_engine->details;
}

// An empty text measures one line. Without wrapping only the text's own line breaks count. The
// width is held at 1 or more, and the very tall box leaves the height unbounded in practice.
double TQuickRep::MeasureTextHeight(const QFont &font, const QString &text, double width, bool wordWrap)
{
    TMeasureSlot &slot = measureSlot();
    if (!slot.metrics || !(slot.font == font)) {
        slot.font = font;
        slot.metrics.emplace(font, &measureDevice());
    }
    const QFontMetricsF &fm = *slot.metrics;
    const QString t = normalisedLines(text);
    if (t.isEmpty())
        return fm.height();
    const int flags = wordWrap ? Qt::TextWordWrap : 0;
    return fm.boundingRect(QRectF(0, 0, qMax(1.0, width), 1e6), flags, t).height();
}

double TQuickRep::MeasureTextWidth(const QFont &font, const QString &text)
{
    QFontMetricsF fm(font, &measureDevice());
    return fm.horizontalAdvance(text);
}

double TextCellPadding(Qt::Alignment alignment)
{
    // As the painter leaves: two units each side unless centred.
    return (alignment & Qt::AlignHCenter) ? 0 : 4;
}

// Returns the font unchanged when the text already fits, when there is no width to fit into, or
// when the font has no point size, as with one set in pixels.
QFont FontFittingWidth(const QFont &font, const QString &text, double width)
{
    double widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, TQuickRep::MeasureTextWidth(font, line));
    if (widest <= width || width <= 0 || font.pointSizeF() <= 0)
        return font;
    QFont smaller = font;
    // Whole tenths of a point, down until every line fits (advances do not
    // scale exactly with the size).
    double size = std::floor(font.pointSizeF() * width / widest * 10) / 10;
    for (; size > 1; size -= 0.1) {
        smaller.setPointSizeF(size);
        double w = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            w = qMax(w, TQuickRep::MeasureTextWidth(smaller, line));
        if (w <= width)
            break;
    }
    return smaller;
}

// A quick estimate without trying sizes: the text may be up to a third wider than the room. A text
// of 120 just passes for a width of 90, because 120 * 0.75 is 90. Line breaks are not split here.
bool FitsWidthShrunk(const QFont &font, const QString &text, double width)
{
    return width > 0 && TQuickRep::MeasureTextWidth(font, text) * 0.75 <= width;
}
