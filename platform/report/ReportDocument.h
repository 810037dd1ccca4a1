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

struct TReportPage {
    QSizeF size; // report units
    std::vector<TReportPrimitive> primitives;

    // The texts of the page's text primitives, in the order they were laid.
    QStringList Texts() const;
    // The first text primitive of that item name, nullptr when none.
    const TReportPrimitive *FindByName(const QString &name) const;
};

// The pages a report produced. Saved and loaded in the suite's own report
// file format (a versioned binary stream); Load refuses a file of another
// format or version, or a damaged one (a count or length past the end of
// the file, a kind of primitive it does not know), with false and leaves
// the document empty.
class TReportDocument
{
public:
    std::vector<TReportPage> pages;
    QString title;
    QPageLayout::Orientation orientation() const;

    int PageCount() const { return int(pages.size()); }
    void Clear() { pages.clear(); title.clear(); }
    bool Save(QIODevice &device) const;
    bool Load(QIODevice &device);
    bool SaveToFile(const QString &fileName) const;
    bool LoadFromFile(const QString &fileName);
};
