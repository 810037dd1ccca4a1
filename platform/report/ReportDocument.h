#pragma once

#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>
#include <memory>
#include <vector>

class QIODevice;

// Report units: 1/96 inch, the screen pixel the report bands are laid out
// in (a 14-unit detail band is 14 pixels on a 96 dpi screen).
constexpr double kReportUnitsPerInch = 96.0;
constexpr double ReportUnitsFromMm(double mm) { return mm * kReportUnitsPerInch / 25.4; }
constexpr double MmFromReportUnits(double units) { return units * 25.4 / kReportUnitsPerInch; }

// One thing drawn on a page: the layout engine's output and the only thing
// the back ends (preview, printer, PDF) paint. Geometry in report units from
// the page's top-left corner.
struct TReportPrimitive {
    // A page holds thousands of these in a vector; QFont's own move is not
    // marked noexcept, so without these the vector copied every primitive
    // (font, text, image) each time it grew.
    TReportPrimitive() = default;
    TReportPrimitive(const TReportPrimitive &) = default;
    TReportPrimitive(TReportPrimitive &&) noexcept = default;
    TReportPrimitive &operator=(const TReportPrimitive &) = default;
    TReportPrimitive &operator=(TReportPrimitive &&) noexcept = default;

    enum Kind { Text, RichText, Line, Rect, Polyline, Image };
    Kind kind = Text;
    QRectF rect;          // Text, RichText, Rect, Image: the box; Line: p1 = topLeft, p2 = bottomRight
    QPolygonF points;     // Polyline (closed when closedPath)
    bool closedPath = false;
    QString text;         // Text: plain text; RichText: HTML
    QFont font;
    QColor color = Qt::black;       // text or pen colour
    QColor fill;                    // invalid: no fill
    double penWidth = 1;            // in report units
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    bool rightToLeft = false;       // the text's own direction
    QImage image;
    bool keepAspect = false;        // Image: drawn at its own proportions
    QString name;                   // the item that made it (for tests and find)
};

struct TReportPage;

// Cells of a page that were laid out (their place is fixed) but not yet
// made: the layout engine leaves the cells of plain detail bands to be made
// when their page is first read. Build adds them to the page's primitives
// at the places they were laid out, so the page ends up as if it had been
// made whole.
class TReportPageCells
{
public:
    virtual ~TReportPageCells() = default;
    virtual void Build(TReportPage &page) = 0;
};

struct TReportPage {
    QSizeF size; // report units
    std::vector<TReportPrimitive> primitives;
    // Cells still to be made (see TReportPageCells); null once made. Pages
    // read through TReportPages are always made whole first.
    std::shared_ptr<TReportPageCells> pending;

    // The texts of the page's text primitives, in the order they were laid.
    QStringList Texts() const;
    // The first text primitive of that item name, nullptr when none.
    const TReportPrimitive *FindByName(const QString &name) const;
};

// The pages of a document, used as a vector of pages. A page is made whole
// (its pending cells built) the first time it is read by index, front or
// back; walking the pages, copying or moving them makes every page whole
// first. The count never makes anything.
class TReportPages
{
public:
    using iterator = std::vector<TReportPage>::iterator;
    using const_iterator = std::vector<TReportPage>::const_iterator;

    TReportPages() = default;
    TReportPages(const TReportPages &other);
    TReportPages(TReportPages &&other);
    TReportPages &operator=(const TReportPages &other);
    TReportPages &operator=(TReportPages &&other);
    TReportPages &operator=(std::vector<TReportPage> pages);
    operator std::vector<TReportPage>() const;

    size_t size() const { return m_pages.size(); }
    bool empty() const { return m_pages.empty(); }
    TReportPage &operator[](size_t i) { return whole(i); }
    const TReportPage &operator[](size_t i) const { return whole(i); }
    TReportPage &front() { return whole(0); }
    const TReportPage &front() const { return whole(0); }
    TReportPage &back() { return whole(m_pages.size() - 1); }
    const TReportPage &back() const { return whole(m_pages.size() - 1); }
    iterator begin() { BuildAll(); return m_pages.begin(); }
    iterator end() { return m_pages.end(); }
    const_iterator begin() const { BuildAll(); return m_pages.cbegin(); }
    const_iterator end() const { return m_pages.cend(); }
    void push_back(TReportPage page) { m_pages.push_back(std::move(page)); }
    void clear() { m_pages.clear(); }

    // Whether page i (0-based) has no cells left to make.
    bool IsWhole(size_t i) const { return !m_pages[i].pending; }
    // Makes every page whole.
    void BuildAll() const;

private:
    TReportPage &whole(size_t i) const;
    mutable std::vector<TReportPage> m_pages;
};

// The pages a report produced. Saved and loaded in the suite's own report
// file format (a versioned binary stream); Load refuses a file of another
// format or version, or a damaged one (a count or length past the end of
// the file, a kind of primitive it does not know), with false and leaves
// the document empty.
class TReportDocument
{
public:
    TReportPages pages;
    QString title;
    QPageLayout::Orientation orientation() const;

    int PageCount() const { return int(pages.size()); }
    void Clear() { pages.clear(); title.clear(); }
    bool Save(QIODevice &device) const;
    bool Load(QIODevice &device);
    bool SaveToFile(const QString &fileName) const;
    bool LoadFromFile(const QString &fileName);
};
