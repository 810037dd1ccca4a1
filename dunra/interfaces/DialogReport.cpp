/*
 * Lays out a right-to-left tabular report once, then refills it at each run. The constructor makes
 * the query and the page header. SetColumns fixes where each column stands, and AddGroup and
 * SetSummary read those places to print sums under their columns, so the columns have to be set
 * first. When a run starts, BeforePrint refreshes the filter text and calls the derived class's
 * Build(), which opens Query. While rows print, caption callbacks can read the current row through
 * Text, Number and IsNullField, which tolerate nulls and missing fields.
 */
#include "DialogReport.h"

#include "PreRep.h"

#include "dunra/documents/DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

namespace {
// Height of one text row; the bands below add a few units to it as spacing.
constexpr double kRow = 16;
}

// Items of a right-to-left report are placed and aligned from the start
// edge: Qt::AlignLeft is the right edge on the page.

TDialogReport::TDialogReport(TDM &dm, TPreRep &dialog, const QString &title, QObject *owner)
    : TDialogReport(dm, [&dialog] { return dialog.FilterDescription(); }, title, owner)
{
    // A delegating constructor can't initialise members itself, so the pointer is set here. With
    // the other constructor it stays null, and dialog() must not be called. The lambda above holds
    // the dialog by reference, so the dialog has to outlive the report.
    m_dialog = &dialog;
}

TDialogReport::TDialogReport(TDM &dm, std::function<QString()> description, const QString &title, QObject *owner,
                             QPageLayout::Orientation orientation)
    : TQuickRep(owner), m_dm(dm), m_description(std::move(description))
{
    // Orientation is set before BandWidth() is read below. The widths taken from it are fixed
    // numbers, so changing the orientation later does not resize the items.
    RightToLeft = true;
    Orientation = orientation;
    Font = QFont(QStringLiteral("Arial"), 8);
    ReportTitle = title;
    Query = new TQuery(this);
    // The sum and group expressions address fields as "Query.<field>", matching this object name.
    Query->setObjectName(QStringLiteral("Query"));
    Query->DatabaseName = dm.DB->DatabaseName;
    Query->SessionName = dm.DB->SessionName;
    SetDataSet(Query);

    const double bw = BandWidth();
    PageHeaderBand = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    auto &t = PageHeaderBand->Add<TQRLabel>(QStringLiteral("Title"));
    t.Caption = title;
    t.Left = 0;
    t.Width = bw;
    t.Height = 22;
    t.Alignment = Qt::AlignHCenter;
    t.RightToLeft = true;
    t.SetFont(QFont(QStringLiteral("Arial"), 13, QFont::Bold));
    auto &date = PageHeaderBand->Add<TQRSysData>(QStringLiteral("PrintDate"));
    date.Data = TQRSysDataType::qrsDate;
    date.Left = 0;
    date.Width = 160;
    date.Top = 0;
    date.RightToLeft = true;
    auto &page = PageHeaderBand->Add<TQRSysData>(QStringLiteral("PageNumber"));
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Text = QStringLiteral("עמוד ");
    page.Left = bw - 100;
    page.Width = 100;
    page.RightToLeft = true;
    FilterDesc = &PageHeaderBand->Add<TQRLabel>(QStringLiteral("FilterDesc"));
    FilterDesc->Left = 0;
    FilterDesc->Top = 24;
    FilterDesc->Width = bw;
    FilterDesc->Height = kRow;
    // A long filter description may need more than the one row reserved for it.
    FilterDesc->AutoStretch = true;
    FilterDesc->RightToLeft = true;
    FilterDesc->Alignment = Qt::AlignLeft;
    // The filter line's top (24), one row (16) and a gap of 4 make 44.
    PageHeaderBand->Height = 24 + kRow + 4;

    ColumnHeaderBand = &AddBand(TQRBandType::rbColumnHeader, QStringLiteral("ChildBand1"));
    ColumnHeaderBand->Height = kRow + 4;
    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    DetailBand->Height = kRow;

    // Build() is pure virtual, so it is called from this callback at run time and not from the
    // constructor, where the derived part does not exist yet. A missing description function gives
    // an empty filter line.
    BeforePrint = [this](TQuickRep &, bool &) {
        FilterDesc->Caption = m_description ? m_description() : QString();
        Build();
    };
}

TDialogReport::~TDialogReport() = default;

// Works in two passes: the first adds up the given widths, the second places the columns. In a
// band of 700, widths 60, 0 and 100 give fixed = 160, so the middle column gets 540 and the left
// edges are 0, 60 and 600. Call it once per report: m_left and m_width are appended to, and their
// indexes must match those of m_columns.
void TDialogReport::SetColumns(const QList<TColumn> &columns)
{
    m_columns = columns;
    const double bw = BandWidth();
    double fixed = 0;
    for (const TColumn &c : columns)
        fixed += c.width;
    double x = 0;
    for (const TColumn &c : columns) {
        // Each zero-width column takes the whole remainder, so one per report is the limit. It
        // gets at least 60, even when the fixed columns already fill the band.
        const double w = c.width > 0 ? c.width : qMax(60.0, bw - fixed);
        m_left << x;
        m_width << w;
        auto &title = ColumnHeaderBand->Add<TQRLabel>(QStringLiteral("H_") + c.field);
        title.Caption = c.title;
        title.Left = x;
        title.Width = w;
        title.Height = kRow;
        title.RightToLeft = true;
        title.Alignment = Qt::AlignHCenter;
        title.Color = QColor(0xC0, 0xC0, 0xC0);
        title.Frame.All(true);
        auto &cell = DetailBand->Add<TQRDBText>(c.field);
        cell.DataField = c.field;
        cell.Left = x;
        cell.Width = w;
        cell.Height = kRow;
        cell.AutoStretch = true;
        if (c.format.isEmpty()) {
            cell.RightToLeft = true;
            cell.Alignment = Qt::AlignLeft;
            // An item code broken over two lines reads as two codes: it
            // prints on one line, in a smaller font when wider than the cell.
            if (c.field.compare(QLatin1String("Item"), Qt::CaseInsensitive) == 0) {
                cell.AutoStretch = false;
                cell.WordWrap = false;
                cell.ShrinkToFit = true;
            }
        } else {
            // Same alignment settings as the sums in addSums, so amounts and their totals line up
            // on the same edge.
            cell.Alignment = Qt::AlignLeft;
            cell.KeepAlignmentWhenMirrored = true;
            // An amount prints whole on its line, in a smaller font when
            // wider than the cell: a cut or wrapped amount reads as another.
            cell.WordWrap = false;
            cell.ShrinkToFit = true;
        }
        x += w;
    }
}

// Ignores case and takes the first match. When the field is not a column, left and width are left
// untouched; addSums relies on that to keep its defaults.
bool TDialogReport::ColumnPlace(const QString &field, double &left, double &width) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0) {
            left = m_left[i];
            width = m_width[i];
            return true;
        }
    return false;
}

namespace {
// A footer's caption takes the room before its first sum, or the room
// after its last one when a sum starts the row.
void placeCaption(TQRLabel &caption, const QList<QPair<double, double>> &sums, double bandWidth)
{
    // With sums at 300 and 500 in a band of 700, first is 300 and the caption takes 0 to 300. With
    // a single sum at 0, 80 wide, fewer than 120 units are free before it, so the caption starts
    // at 80 and is 620 wide. Without sums, first stays at the band width and the caption fills the
    // band.
    double first = bandWidth, last = 0;
    for (const auto &s : sums) {
        first = qMin(first, s.first);
        last = qMax(last, s.first + s.second);
    }
    if (sums.isEmpty() || first >= 120) {
        caption.Left = 0;
        caption.Width = qMin(first, bandWidth);
    } else {
        caption.Left = last;
        caption.Width = bandWidth - last;
    }
}
} // namespace

// Adds one sum expression per entry, then fits the band's labels around them. The caption label
// must already be in the band when this runs, and whatever Left and Width it had are overwritten.
void TDialogReport::addSums(TQRBand &band, const QList<TSum> &sums, bool reset)
{
    QList<QPair<double, double>> places;
    for (const TSum &s : sums) {
        // Used when the field is not among the columns: the sum then prints at the start edge, 80
        // wide.
        double left = 0, width = 80;
        ColumnPlace(s.field, left, width);
        auto &e = band.Add<TQRExpr>(QStringLiteral("Sum_") + s.field);
        // For field Total and format #,##0.00 this gives
        // FORMATNUMERIC('#,##0.00',SUM(Query.Total)).
        e.SetExpression(QStringLiteral("FORMATNUMERIC('%1',SUM(Query.%2))").arg(s.format, s.field));
        // Group footers pass true, so the next group starts from zero; the summary passes false.
        e.ResetAfterPrint = reset;
        e.Left = left;
        e.Width = width;
        e.Height = kRow;
        e.Alignment = Qt::AlignLeft;
        e.KeepAlignmentWhenMirrored = true;
        e.WordWrap = false;
        e.ShrinkToFit = true;
        e.Frame.DrawTop = true;
        places.append({left, width});
    }
    // The kind is checked first because the cast to TQRLabel is unchecked, and the band now holds
    // expressions too.
    for (int i = 0; i < band.ItemCount(); ++i)
        if (band.Items(i).ItemKind() == TQRPrintable::Label)
            placeCaption(static_cast<TQRLabel &>(band.Items(i)), places, BandWidth());
}

// Both caption functions are called without a check, so neither may be empty. Call this after
// SetColumns, or the sums will not find their columns.
TQRBand &TDialogReport::AddGroup(const QString &name, const QString &field, std::function<QString()> caption,
                                 std::function<QString()> footerCaption, const QList<TSum> &sums)
{
    const double bw = BandWidth();
    auto &header = AddBand(TQRBandType::rbGroupHeader, name);
    header.Expression = QStringLiteral("Query.") + field;
    header.Height = kRow + 2;
    auto &hl = header.Add<TQRLabel>(name + QStringLiteral("Caption"));
    hl.Left = 0;
    hl.Width = bw;
    hl.Height = kRow;
    hl.RightToLeft = true;
    hl.Alignment = Qt::AlignLeft;
    hl.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    // The caption is made just before the band prints, when the current row is known. Capturing hl
    // by reference refers to the label in the band, not to a local, so it stays usable after this
    // method returns.
    header.BeforePrint = [caption, &hl](TQRBand &, bool &) { hl.Caption = caption(); };
    auto &footer = AddBand(TQRBandType::rbGroupFooter, name + QStringLiteral("Footer"));
    footer.Height = kRow + 4;
    auto &fl = footer.Add<TQRLabel>(name + QStringLiteral("FooterCaption"));
    fl.Left = 0;
    fl.Width = bw / 2;
    fl.Height = kRow;
    fl.RightToLeft = true;
    fl.Alignment = Qt::AlignLeft;
    fl.SetFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
    footer.BeforePrint = [footerCaption, &fl](TQRBand &, bool &) { fl.Caption = footerCaption(); };
    addSums(footer, sums, true);
    // SetGroupEnabled reaches the footer through this link.
    header.FooterBand = &footer;
    header.Name = name;
    // The two lists run in parallel: the expression at an index belongs to the header at the same
    // index.
    m_groups << &header;
    m_groupExpressions << header.Expression;
    return header;
}

void TDialogReport::SetGroupEnabled(TQRBand &header, bool on)
{
    header.Enabled = on;
    if (header.FooterBand)
        header.FooterBand->Enabled = on;
    // An empty expression never changes, so an off group never breaks.
    const int i = m_groups.indexOf(&header);
    // The saved expression lets a group be switched off and on again. A header that did not come
    // from AddGroup is not in the list, so its expression stays as it is.
    if (i >= 0)
        header.Expression = on ? m_groupExpressions[i] : QString();
}

// Adds a new band at each call, and needs the columns placed beforehand.
void TDialogReport::SetSummary(const QList<TSum> &sums)
{
    SummaryBand = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    SummaryBand->Height = kRow + 4;
    auto &l = SummaryBand->Add<TQRLabel>(QStringLiteral("SummaryCaption"));
    l.Caption = QStringLiteral("סה\"כ:");
    l.Left = 0;
    l.Width = 120;
    l.Height = kRow;
    l.RightToLeft = true;
    l.Alignment = Qt::AlignLeft;
    addSums(*SummaryBand, sums, false);
}

// A missing field and a null both give an empty string, so a caption can name a column that the
// current query lacks.
QString TDialogReport::Text(const char *field) const
{
    TField *f = Query->FindField(QLatin1String(field));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Null and missing both read as 0; use IsNullField where that must be told apart from a real zero.
double TDialogReport::Number(const char *field) const
{
    TField *f = Query->FindField(QLatin1String(field));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

// A field absent from the query counts as null.
bool TDialogReport::IsNullField(const char *field) const
{
    TField *f = Query->FindField(QLatin1String(field));
    return !f || f->IsNull();
}

} // namespace Dunra
