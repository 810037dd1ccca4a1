#pragma once

// Keeps every report a window previews instead of showing it, and tells
// which of its amounts, dates and codes do not print whole: wider than
// their cells at the font they print in, or missing from what pdftotext
// reads back from the pages written as a PDF. Installed as the programs'
// own preview (a subclass of it), so that a window installing that preview
// again keeps this one.

#include "platform/report/QRBand.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportDataSource.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRender.h"
#include "tests/support/PdfText.h"
#include "platform/office/OfficeFiles.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/NukPrev.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// The totals a report sums from its rows, by the name their cells print
// under: the detail items printing the rows they sum, the factor the sum is
// taken at (a listing totalled in thousands), how many items print under
// the name (a group's footer, an outer group's, the report's) and whether
// one of them is a group's running total (it does not start again).
struct KeptTotal {
    QString total;
    QString field;
    QStringList rows;
    double factor = 1;
    int items = 0;
    bool running = false;
    bool byPlace = false; // a cell under the column, its sum made by the report's code
    // A report total weighted by a field the rows do not print (a listing
    // whose subtotal rows count nothing): the sum the report's data gives,
    // read when it printed; NaN for a plain sum.
    double weighted = qQNaN();
    // A total printed with its caption in one cell: the texts before and
    // after its amount.
    QString before, after;
    // The report's total over group totals of the same sum under other
    // names: where the rows do not print, it is their sum.
    QStringList groups;
};

struct KeptPrintout {
    QString title;
    TReportDocument pages;
    std::vector<KeptTotal> totals;
};

class KeptPrintouts
{
public:
    // Replaces the preview while it lives; the programs' preview after.
    KeptPrintouts()
    {
        auto own = std::make_unique<Keeper>(m_kept);
        RegisterPreviewInterface(std::move(own));
    }
    ~KeptPrintouts() { RegisterPreviewInterface(std::make_unique<TQRNukPreviewInterface>()); }
    KeptPrintouts(const KeptPrintouts &) = delete;
    KeptPrintouts &operator=(const KeptPrintouts &) = delete;

    const std::vector<KeptPrintout> &Kept() const { return *m_kept; }
    // Keeps the pages of a preview a window opened itself (not through the
    // registered preview).
    void Keep(TQRPrinter &printer) { m_kept->push_back({printer.Title, printer.Document(), TotalsOf(printer)}); }
    // Keeps the pages a report sent to paper.
    void Keep(const TReportDocument &doc, const QString &title, const TQuickRep *report)
    {
        m_kept->push_back({title, doc, TotalsOf(report)});
    }
    // Keeps the pages a printer sent to paper, with its report's totals.
    void Keep(const TReportDocument &doc, const QString &title, const TQRPrinter &printer)
    {
        m_kept->push_back({title, doc, TotalsOf(printer)});
    }
    size_t Count() const { return m_kept->size(); }

    // An amount (1,250,000.00, -12,500,000, 1,250,000.00-, 12.5%), a date
    // (17/12/2026, 17/12/2026 14:05) or a code (01.01.01.0020, 1200-0001):
    // the texts a cut reads as another value.
    static bool IsWholeValue(const QString &text)
    {
        static const QRegularExpression value(QStringLiteral(
            "^(?:-?\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?-?%?|-?\\d+(?:\\.\\d+)?-?%?|\\d{1,2}/\\d{1,2}/\\d{2,4}(?: \\d{1,2}:\\d{2})?"
            "|\\d+(?:[.\\-/]\\d+){1,5})$"));
        return value.match(text.trimmed()).hasMatch();
    }

    // A text that needs more than its cell gives, where it stands.
    static QString TooBig(const TReportPrimitive &prim, int page, double need, double cell)
    {
        return QStringLiteral("%1 \"%2\" p.%3 needs %4, cell %5")
            .arg(prim.name, prim.text)
            .arg(page)
            .arg(need, 0, 'f', 1)
            .arg(cell, 0, 'f', 1);
    }

    // The values of the pages that do not fit their cells on one line.
    static QStringList ValuesWiderThanCells(const TReportDocument &doc)
    {
        QStringList out;
        int page = 0;
        for (const TReportPage &p : doc.pages) {
            ++page;
            for (const TReportPrimitive &prim : p.primitives) {
                if (prim.kind != TReportPrimitive::Text || prim.rect.width() <= 0 || !IsWholeValue(prim.text))
                    continue;
                const double need = TQuickRep::MeasureTextWidth(prim.font, prim.text.trimmed());
                if (need > prim.rect.width() - TextCellPadding(prim.alignment) + 0.01)
                    out << TooBig(prim, page, need, prim.rect.width());
            }
        }
        return out;
    }

    // The texts under a name that need more lines than their cells hold,
    // laid out as the page sets them (inside the cell's padding): a line
    // past the cell's foot is cut off or lies over the row below.
    static QStringList TextsTallerThanCells(const TReportDocument &doc, const QString &name)
    {
        QStringList out;
        ForEachNamedText(doc, name, [&](const TReportPage &, const TReportPrimitive &prim, int page) {
            const double need = LaidOutHeight(prim);
            if (need > prim.rect.height() + 0.01)
                out << TooBig(prim, page, need, prim.rect.height());
        });
        return out;
    }

    // The non-empty texts under a name, with their pages (counted from 1).
    static void ForEachNamedText(const TReportDocument &doc, const QString &name,
                                 const std::function<void(const TReportPage &, const TReportPrimitive &, int)> &visit)
    {
        int page = 0;
        for (const TReportPage &p : doc.pages) {
            ++page;
            for (const TReportPrimitive &prim : p.primitives)
                if (prim.kind == TReportPrimitive::Text && prim.name == name && !prim.text.isEmpty())
                    visit(p, prim, page);
        }
    }

    // A text's height laid out as the page sets it (inside the cell's padding).
    static double LaidOutHeight(const TReportPrimitive &prim)
    {
        const double width = prim.rect.width() - TextCellPadding(prim.alignment);
        return TQuickRep::MeasureTextHeight(prim.font, prim.text, width, prim.wordWrap);
    }

    // The wrapped texts under a name whose last line lies nearer the ruled
    // line below them (or past it) than a one-line text of that name lies
    // to its own: a grown row must leave its lines as clear of the rule as
    // every other row does (and says so when no one-line text is there to
    // compare with).
    static QStringList WrappedTextsOnRuleBelow(const TReportDocument &doc, const QString &name)
    {
        struct TPlaced {
            const TReportPrimitive *prim;
            int page;
            double need, gap;
            int lines;
        };
        std::vector<TPlaced> placed;
        ForEachNamedText(doc, name, [&](const TReportPage &p, const TReportPrimitive &prim, int page) {
            const double need = LaidOutHeight(prim);
            const double line = TQuickRep::MeasureTextHeight(prim.font, QString(), 0, false);
            // The nearest horizontal rule under the text's top across its middle.
            const double middle = prim.rect.center().x();
            double rule = 1e9;
            auto consider = [&](QPointF a, QPointF b) {
                if (qAbs(a.y() - b.y()) > 1e-6)
                    return;
                if (a.y() > prim.rect.top() + line / 2 && qMin(a.x(), b.x()) <= middle && middle <= qMax(a.x(), b.x()))
                    rule = qMin(rule, a.y());
            };
            // Rules come as lines or as the sides of a cell's outline.
            for (const TReportPrimitive &l : p.primitives) {
                if (l.kind == TReportPrimitive::Line)
                    consider(l.rect.topLeft(), l.rect.bottomRight());
                else if (l.kind == TReportPrimitive::Polyline)
                    for (qsizetype k = 0; k + 1 < l.points.size() + (l.closedPath ? 1 : 0); ++k)
                        consider(l.points[k], l.points[(k + 1) % l.points.size()]);
            }
            if (rule < 1e9)
                placed.push_back({&prim, page, need, rule - (prim.rect.top() + need), int(std::lround(need / line))});
        });
        double oneLine = 1e9;
        for (const TPlaced &t : placed)
            if (t.lines == 1)
                oneLine = qMin(oneLine, t.gap);
        QStringList out;
        if (oneLine >= 1e9)
            return {name + QStringLiteral(": no one-line text under a rule to compare with")};
        for (const TPlaced &t : placed)
            if (t.lines > 1 && t.gap < oneLine - 0.01)
                out << QStringLiteral("%1 \"%2\" p.%3: %4 lines end %5 from the rule below, one line %6")
                           .arg(name, t.prim->text)
                           .arg(t.page)
                           .arg(t.lines)
                           .arg(t.gap, 0, 'f', 2)
                           .arg(oneLine, 0, 'f', 2);
        return out;
    }

    // The values pdftotext does not read back whole (blanks and direction
    // marks ignored; a trailing minus may read in front); empty when the
    // tool is missing.
    static QStringList ValuesMissingFromPdf(const TReportDocument &doc) { return ValuesMissingFromText(doc, PdfTextOf(doc)); }
    // The same against the text read from a PDF the program wrote.
    static QStringList ValuesMissingFromText(const TReportDocument &doc, const QString &text)
    {
        if (text.isEmpty())
            return {};
        if (text == QLatin1String("<no pdf>"))
            return {text};
        QStringList out;
        for (const TReportPage &page : doc.pages)
            for (const TReportPrimitive &prim : page.primitives) {
                if (prim.kind != TReportPrimitive::Text || !IsWholeValue(prim.text))
                    continue;
                QString v = prim.text.trimmed();
                const bool found = text.contains(v)
                                   || (v.endsWith(QLatin1Char('-')) && text.contains(QLatin1Char('-') + v.chopped(1)))
                                   || (v.startsWith(QLatin1Char('-')) && text.contains(v.mid(1) + QLatin1Char('-')));
                if (!found && !out.contains(v))
                    out << v;
            }
        return out;
    }

    // The printed amount of a cell: trailing or leading minus, thousands
    // commas; NaN for a text that is not an amount, 0 for a blank cell.
    static double PrintedAmount(QString text, int *decimals = nullptr)
    {
        text.remove(QRegularExpression(QStringLiteral("[\\s,\\x{200e}\\x{200f}\\x{202a}-\\x{202e}]")));
        if (decimals)
            *decimals = text.contains(QLatin1Char('.')) ? int(text.size() - text.indexOf(QLatin1Char('.')) - 1) : 0;
        if (text.isEmpty())
            return 0;
        bool minus = false;
        if (text.endsWith(QLatin1Char('-'))) {
            minus = true;
            text.chop(1);
            if (decimals && text.contains(QLatin1Char('.')))
                *decimals = int(text.size() - text.indexOf(QLatin1Char('.')) - 1);
        }
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            return qQNaN();
        return minus ? -v : v;
    }

    // The totals of a printer's report, or of each report of the printout
    // made of several (a name two of them use is left out: its cells cannot
    // be told apart).
    static std::vector<KeptTotal> TotalsOf(const TQRPrinter &printer)
    {
        if (printer.Master)
            return TotalsOf(printer.Master.data());
        const auto *composite = qobject_cast<const TQRCompositeReport *>(printer.parent());
        if (!composite)
            return {};
        std::vector<KeptTotal> out;
        QHash<QString, const TQuickRep *> owner;
        QSet<QString> twice;
        for (const TQuickRep *report : composite->Reports()) {
            for (KeptTotal &t : TotalsOf(report))
                out.push_back(std::move(t));
            for (int i = 0; i < report->BandCount(); ++i)
                for (int j = 0; j < report->Bands(i).ItemCount(); ++j)
                    if (const QString &n = report->Bands(i).Items(j).Name; !n.isEmpty()) {
                        if (owner.contains(n) && owner.value(n) != report)
                            twice << n;
                        owner.insert(n, report);
                    }
        }
        std::erase_if(out, [&](const KeptTotal &t) {
            return twice.contains(t.total) || std::any_of(t.rows.begin(), t.rows.end(), [&](const QString &r) { return twice.contains(r); });
        });
        return out;
    }

    // The totals of a report that are a plain sum of one column of its rows,
    // printed alone or with their caption in the same cell.
    static std::vector<KeptTotal> TotalsOf(const TQuickRep *report)
    {
        std::vector<KeptTotal> out;
        if (!report)
            return out;
        static const QRegularExpression sum(QStringLiteral(
            "^(?:'(?<before>(?:[^']|'')*)'\\s*\\+\\s*)?"
            "(?:FORMATNUMERIC\\s*\\(\\s*'[^']*'\\s*,\\s*)?SUM\\s*\\(\\s*(?:(?<set>[A-Za-z_]\\w*)\\.)?(?<field>[A-Za-z_]\\w*)\\s*"
            "(?:(?<op>[*/])\\s*(?:(?<number>[0-9.]+)|(?:[A-Za-z_]\\w*\\.)?(?<weight>[A-Za-z_]\\w*)))?\\s*\\)\\s*\\)?"
            "(?:\\s*\\+\\s*'(?<after>(?:[^']|'')*)')?$"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression plain(QStringLiteral(
            "^(?:FORMATNUMERIC\\s*\\(\\s*'[^']*'\\s*,\\s*)?(?:[A-Za-z_]\\w*\\.)?([A-Za-z_]\\w*)\\s*\\)?$"),
            QRegularExpression::CaseInsensitiveOption);
        const auto isRowBand = [](const TQRBand &b) {
            return b.BandType() == TQRBandType::rbDetail || b.BandType() == TQRBandType::rbSubDetail;
        };
        for (int i = 0; i < report->BandCount(); ++i) {
            const TQRBand &band = report->Bands(i);
            if (band.BandType() != TQRBandType::rbGroupFooter && band.BandType() != TQRBandType::rbSummary)
                continue;
            for (int j = 0; j < band.ItemCount(); ++j) {
                auto *e = dynamic_cast<TQRExpr *>(&band.Items(j));
                if (!e || e->Name.isEmpty() || !e->Enabled || !band.Enabled)
                    continue;
                const QRegularExpressionMatch m = sum.match(e->Expression().trimmed());
                if (!m.hasMatch())
                    continue;
                KeptTotal t;
                t.total = e->Name;
                t.field = m.captured(u"field");
                t.items = 1;
                t.running = band.BandType() == TQRBandType::rbGroupFooter && !e->ResetAfterPrint;
                t.before = m.captured(u"before").replace(QStringLiteral("''"), QStringLiteral("'"));
                t.after = m.captured(u"after").replace(QStringLiteral("''"), QStringLiteral("'"));
                if (!m.captured(u"number").isEmpty()) {
                    const double k = m.captured(u"number").toDouble();
                    t.factor = m.captured(u"op") == QLatin1String("*") ? k : (k != 0 ? 1 / k : 1);
                } else if (!m.captured(u"weight").isEmpty()) {
                    // Weighted by a field: only the report's own total, from
                    // its data as printed.
                    if (band.BandType() != TQRBandType::rbSummary || m.captured(u"op") != QLatin1String("*"))
                        continue;
                    t.weighted = WeightedSum(report->DataSet(), t.field, m.captured(u"weight"));
                    if (qIsNaN(t.weighted))
                        continue;
                }
                for (int b = 0; b < report->BandCount(); ++b) {
                    const TQRBand &rows = report->Bands(b);
                    if (!isRowBand(rows))
                        continue;
                    // A sub-detail's rows of the same field are another
                    // data set's (the lines under a row): summed only when
                    // the total names that data set.
                    if (rows.BandType() == TQRBandType::rbSubDetail
                        && (!rows.DataSource || m.captured(u"set").isEmpty()
                            || rows.DataSource->Name().compare(m.captured(u"set"), Qt::CaseInsensitive) != 0))
                        continue;
                    for (int k = 0; k < report->Bands(b).ItemCount(); ++k) {
                        TQRPrintable &item = report->Bands(b).Items(k);
                        QString field;
                        if (auto *d = dynamic_cast<TQRDBText *>(&item))
                            field = d->DataField;
                        else if (auto *x = dynamic_cast<TQRExpr *>(&item))
                            field = plain.match(x->Expression().trimmed()).captured(1);
                        else if (dynamic_cast<TQRLabel *>(&item))
                            field = item.Name; // a cell its report fills from the field it is named after
                        if (!item.Name.isEmpty() && field.compare(t.field, Qt::CaseInsensitive) == 0 && !t.rows.contains(item.Name))
                            t.rows << item.Name;
                    }
                }
                if (t.rows.isEmpty())
                    continue;
                auto same = std::find_if(out.begin(), out.end(), [&](const KeptTotal &o) { return o.total == t.total; });
                if (same == out.end()) {
                    out.push_back(t);
                } else if (same->field.compare(t.field, Qt::CaseInsensitive) == 0 && same->factor == t.factor) {
                    ++same->items;
                    same->running = same->running || t.running;
                } else {
                    out.erase(same); // one name, two sums: the cells cannot be told apart
                }
            }
        }
        // A report total of the same sum as a group total of another name:
        // the group totals add up to it.
        for (KeptTotal &s : out) {
            const TQRPrintable *item = FindReportItem(report, s.total);
            if (!item || !item->Band() || item->Band()->BandType() != TQRBandType::rbSummary)
                continue;
            for (const KeptTotal &g : out) {
                const TQRPrintable *gi = FindReportItem(report, g.total);
                if (g.total != s.total && gi && gi->Band() && gi->Band()->BandType() == TQRBandType::rbGroupFooter
                    && !g.running && g.field.compare(s.field, Qt::CaseInsensitive) == 0 && g.factor == s.factor
                    && qIsNaN(g.weighted) && qIsNaN(s.weighted))
                    s.groups << g.total;
            }
        }
        // Totals the report's code sums: a footer's cell printed under a
        // column of the rows, as wide as it.
        for (int i = 0; i < report->BandCount(); ++i) {
            const TQRBand &band = report->Bands(i);
            if ((band.BandType() != TQRBandType::rbGroupFooter && band.BandType() != TQRBandType::rbSummary) || !band.Enabled)
                continue;
            for (int j = 0; j < band.ItemCount(); ++j) {
                const TQRPrintable &item = band.Items(j);
                if (!item.IsText() || item.Name.isEmpty() || !item.Enabled
                    || std::any_of(out.begin(), out.end(), [&](const KeptTotal &o) { return o.total == item.Name; }))
                    continue;
                // Under a total, in its column, what is figured from it (the
                // VAT, the total with VAT).
                bool below = false;
                for (int k = 0; k < band.ItemCount(); ++k) {
                    const TQRPrintable &above = band.Items(k);
                    below = below || (above.IsText() && &above != &item && above.Top < item.Top - 1
                                      && std::abs(above.Left - item.Left) < 1 && std::abs(above.Width - item.Width) < 1);
                }
                if (below)
                    continue;
                KeptTotal t;
                t.total = item.Name;
                t.items = 1;
                t.byPlace = true;
                for (int b = 0; b < report->BandCount(); ++b) {
                    const TQRBand &rows = report->Bands(b);
                    if (rows.BandType() != TQRBandType::rbDetail)
                        continue;
                    for (int k = 0; k < rows.ItemCount(); ++k) {
                        const TQRPrintable &cell = rows.Items(k);
                        // A column of percentages ("Ahuz", the system's
                        // word for one) is no sum: its total is figured
                        // from the totals beside it.
                        if (IsPercentCell(cell))
                            continue;
                        // A row's cell may be a point narrower than the
                        // framed total under it.
                        if (cell.IsText() && !cell.Name.isEmpty() && std::abs(cell.Left - item.Left) < 1
                            && std::abs(cell.Width - item.Width) <= 1.5 && cell.Name != item.Name)
                            t.rows << cell.Name;
                    }
                }
                if (!t.rows.isEmpty())
                    out.push_back(t);
            }
        }
        return out;
    }

    // A cell printing a percentage, by its name or its field's.
    static bool IsPercentCell(const TQRPrintable &cell)
    {
        const auto percent = [](const QString &name) {
            return name.contains(QLatin1String("Ahuz"), Qt::CaseInsensitive)
                   || name.contains(QLatin1String("Percent"), Qt::CaseInsensitive);
        };
        const auto *d = dynamic_cast<const TQRDBText *>(&cell);
        return percent(cell.Name) || (d && percent(d->DataField));
    }

    // The amount of a total's cell without the caption printed with it; a
    // cell without that caption is no amount.
    static QString AmountOf(const KeptTotal &t, const QString &text)
    {
        QString amount = text;
        if (!t.before.isEmpty()) {
            if (!amount.startsWith(t.before))
                return QStringLiteral("<no caption>");
            amount = amount.mid(t.before.size());
        }
        if (!t.after.isEmpty()) {
            if (!amount.endsWith(t.after))
                return QStringLiteral("<no caption>");
            amount.chop(t.after.size());
        }
        return amount;
    }

    // The item of that name in any band of the report.
    static const TQRPrintable *FindReportItem(const TQuickRep *report, const QString &name)
    {
        for (int i = 0; i < report->BandCount(); ++i)
            if (const TQRPrintable *item = report->Bands(i).FindItem(name))
                return item;
        return nullptr;
    }

    // The sum of a field times a weight over every record of the data.
    static double WeightedSum(TDataSet *ds, const QString &field, const QString &weight)
    {
        if (!ds || !ds->Active() || !ds->FindField(field) || !ds->FindField(weight))
            return qQNaN();
        const TBookmark at = ds->GetBookmark();
        ds->DisableControls();
        double sum = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            sum += ds->FindField(field)->AsFloat() * ds->FindField(weight)->AsFloat();
        if (at >= 0 && ds->BookmarkValid(at))
            ds->GotoBookmark(at);
        ds->EnableControls();
        return sum;
    }

    // Each printed total that is not the sum of the rows it sums as they
    // printed (each row as rounded on the page, so within half a last digit
    // of each). Totals under one name print one after another when groups
    // end together, the innermost group's first and the report's last: the
    // n-th of such a run sums the rows since the last run that reached an
    // n-th. A group's running total sums every row before it. Where only
    // totals print (no rows: totals over hidden rows), the report's total is
    // checked against the sum of its group totals instead, when it has one
    // group level (of its own name, or the same sum under another name). checked counts the totals compared.
    static QStringList TotalsNotEqualToRows(const KeptPrintout &out, int *checked = nullptr)
    {
        struct Cell {
            int page;
            double top;
            QString name;
            QString text;
            QString code; // the row's code: its first cell on the reading side, when a code
        };
        std::vector<Cell> cells;
        QSet<QString> names;
        for (const KeptTotal &t : out.totals) {
            names << t.total;
            for (const QString &r : t.rows)
                names << r;
        }
        int page = 0;
        for (const TReportPage &p : out.pages.pages) {
            ++page;
            for (const TReportPrimitive &prim : p.primitives)
                if (prim.kind == TReportPrimitive::Text && names.contains(prim.name))
                    cells.push_back({page, prim.rect.top(), prim.name, prim.text, RowCode(p, prim)});
        }
        std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
            return a.page != b.page ? a.page < b.page : a.top < b.top;
        });
        QStringList faults;
        const auto half = [](int decimals) { return 0.5 * std::pow(10.0, -decimals); };
        const auto fault = [&](const KeptTotal &t, const Cell &c, const QString &what, double want) {
            faults << QStringLiteral("%1 \"%2\" p.%3: %4 print %5").arg(t.total, c.text).arg(c.page).arg(what).arg(want, 0, 'f', 2);
        };
        for (const KeptTotal &t : out.totals) {
            // Row sums and their rounding slack as they stand after each row.
            std::vector<double> sums{0}, slacks{0};
            std::vector<size_t> since(size_t(t.items), 0); // the row count each run index starts from
            std::vector<std::pair<const Cell *, double>> printed; // the totals, for hidden rows
            QStringList codes; // the codes of the rows summed so far
            size_t run = 0;
            double groupSum = 0, groupSlack = 0;
            int groupCount = 0;
            for (const Cell &c : cells) {
                int decimals = 0;
                const double v = PrintedAmount(c.name == t.total ? AmountOf(t, c.text) : c.text, &decimals);
                if (t.groups.contains(c.name)) {
                    if (!qIsNaN(v)) {
                        groupSum += v;
                        groupSlack += half(decimals);
                        ++groupCount;
                    }
                    continue;
                }
                if (t.rows.contains(c.name)) {
                    if (qIsNaN(v))
                        continue;
                    // A listing of chapters and their sub-chapters: a row
                    // under a printed row is part of that row's amount.
                    const bool nested = !c.code.isEmpty() && std::any_of(codes.begin(), codes.end(), [&](const QString &parent) {
                        return c.code.startsWith(parent + QLatin1Char('.'));
                    });
                    if (!c.code.isEmpty())
                        codes << c.code;
                    if (nested)
                        continue;
                    sums.push_back(sums.back() + v);
                    slacks.push_back(slacks.back() + half(decimals));
                    run = 0;
                    continue;
                }
                if (c.name != t.total)
                    continue;
                if (t.byPlace && (qIsNaN(v) || c.text.trimmed().isEmpty()))
                    continue;
                if (sums.size() == 1 && groupCount > 0) {
                    // No rows printed: the group totals printed before it.
                    if (checked)
                        ++*checked;
                    if (qIsNaN(v) || std::abs(v - groupSum) > half(decimals) + groupSlack + 1e-6)
                        fault(t, c, QStringLiteral("its %1 group totals (%2)").arg(groupCount).arg(t.groups.join(QLatin1Char(' '))),
                              groupSum);
                    groupSum = groupSlack = 0;
                    groupCount = 0;
                    continue;
                }
                if (!qIsNaN(t.weighted)) {
                    if (checked)
                        ++*checked;
                    if (qIsNaN(v) || std::abs(v - t.weighted) > half(decimals) + 1e-6)
                        fault(t, c, QStringLiteral("its data weighted by the rows' factor"), t.weighted);
                    continue;
                }
                printed.push_back({&c, v});
                const size_t level = qMin(run++, size_t(t.items) - 1);
                const size_t rows = sums.size() - 1;
                const size_t from = t.running ? 0 : since[level];
                since[level] = rows;
                if (rows == from)
                    continue;
                if (checked)
                    ++*checked;
                const double want = (sums[rows] - sums[from]) * t.factor;
                if (qIsNaN(v) || std::abs(v - want) > half(decimals) + (slacks[rows] - slacks[from]) * std::abs(t.factor) + 1e-6)
                    fault(t, c, QStringLiteral("the %1 rows it sums (%2)").arg(rows - from).arg(t.rows.join(QLatin1Char(' '))),
                          want);
            }
            if (sums.size() == 1 && t.items == 2 && printed.size() > 2 && !t.running) {
                double groups = 0, slack = 0;
                for (size_t i = 0; i + 1 < printed.size(); ++i) {
                    int decimals = 0;
                    PrintedAmount(AmountOf(t, printed[i].first->text), &decimals);
                    groups += printed[i].second;
                    slack += half(decimals);
                }
                const Cell &last = *printed.back().first;
                int decimals = 0;
                PrintedAmount(AmountOf(t, last.text), &decimals);
                if (checked)
                    ++*checked;
                if (qIsNaN(printed.back().second) || std::abs(printed.back().second - groups) > half(decimals) + slack + 1e-6)
                    fault(t, last, QStringLiteral("its %1 group totals").arg(printed.size() - 1), groups);
            }
        }
        return faults;
    }

private:
    // The code a row of the page starts with (the cell on its reading side:
    // the rightmost in a right-to-left page), empty when it is not a code.
    static QString RowCode(const TReportPage &page, const TReportPrimitive &cell)
    {
        static const QRegularExpression code(QStringLiteral("^\\d+(?:\\.\\d+)*$"));
        const TReportPrimitive *first = nullptr;
        for (const TReportPrimitive &prim : page.primitives)
            if (prim.kind == TReportPrimitive::Text && std::abs(prim.rect.top() - cell.rect.top()) < 1
                && (!first || prim.rect.right() > first->rect.right()))
                first = &prim;
        const QString text = first ? first->text.trimmed() : QString();
        return first != &cell && code.match(text).hasMatch() ? text : QString();
    }

    class Keeper : public TQRNukPreviewInterface
    {
    public:
        explicit Keeper(std::shared_ptr<std::vector<KeptPrintout>> kept) : m_kept(std::move(kept)) {}
        QObject *Show(TQRPrinter *printer) override { return ShowModal(printer); }
        QObject *ShowModal(TQRPrinter *printer) override
        {
            QElapsedTimer t;
            t.start();
            while (printer->Status() != TQRPrinterStatus::mpFinished && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            m_kept->push_back({printer->Title, printer->Document(), TotalsOf(*printer)});
            return nullptr;
        }

    private:
        std::shared_ptr<std::vector<KeptPrintout>> m_kept;
    };
    std::shared_ptr<std::vector<KeptPrintout>> m_kept = std::make_shared<std::vector<KeptPrintout>>();
};

// Runs a window's print entries as a user does and reads what each printed:
// an entry that pops a menu up runs each entry of that menu in turn.
class PrintEntryWalk
{
public:
    QStringList entries; // "entry (printouts made)"
    QStringList cut;     // values wider than their cells
    QStringList missing; // values pdftotext does not read back
    QStringList totals;  // totals that are not the sums of their rows
    int totalsChecked = 0;
    // Printouts that print a total ("סה\"כ", "Total") none of which is a sum
    // of printed rows the walk can compare: each is checked by its own test.
    QStringList otherTotals;

    // The values found cut or missing, one line each under its kind; empty
    // when every value printed whole.
    QString ValuesNotWhole() const
    {
        QStringList out;
        for (const QString &t : cut)
            out << QStringLiteral("cut: ") + t;
        for (const QString &t : missing)
            out << QStringLiteral("missing: ") + t;
        return out.join(QLatin1Char('\n'));
    }

    // The objects whose printers (their children's) may print straight to
    // paper: a print job carries only its pages, so the report whose totals
    // are compared is found as the printer of those pages.
    QList<QPointer<QObject>> printerOwners;

    // A print to paper is kept as a preview is (the system's print back
    // after the walk).
    PrintEntryWalk()
    {
        TQRPrinter::SetPrintSink([this](const TReportDocument &doc, const TPrintJob &job) {
            const QString title = job.Title.isEmpty() ? doc.title : job.Title;
            for (const QPointer<QObject> &owner : printerOwners)
                if (owner)
                    for (const TQRPrinter *printer : owner->findChildren<TQRPrinter *>())
                        if (&printer->Document() == &doc) {
                            m_kept.Keep(doc, title, *printer);
                            return;
                        }
            m_kept.Keep(doc, title, nullptr);
        });
    }
    ~PrintEntryWalk() { TQRPrinter::SetPrintSink({}); }
    PrintEntryWalk(const PrintEntryWalk &) = delete;
    PrintEntryWalk &operator=(const PrintEntryWalk &) = delete;

    size_t Printouts() const { return m_kept.Count(); }
    const std::vector<KeptPrintout> &Kept() const { return m_kept.Kept(); }

    // The entry pressed is counted as walked only when it printed (itself or
    // through what it opened); one pressed that printed nothing is named as
    // such by Unwalked unless skipped with its reason.
    void Run(const QString &entry, const std::function<void()> &press, const QObject *pressed)
    {
        const QString name = pressed ? EntryName(pressed) : QString();
        const size_t before = m_kept.Count();
        const int checkedBefore = totalsChecked;
        Run(entry, press);
        if (name.isEmpty())
            return;
        comparedBy[name] += totalsChecked - checkedBefore;
        if (m_kept.Count() > before) {
            walkedNames << name;
            printedNothing.remove(name);
        } else if (!walkedNames.contains(name))
            printedNothing << name;
    }
    void Run(const QString &entry, const std::function<void()> &press)
    {
        const size_t before = m_kept.Count();
        // A window that opens its own preview (the invoice's): its pages are
        // kept and the preview closed, as a user reads and closes it.
        QTimer own;
        QObject::connect(&own, &QTimer::timeout, &own, [this] {
            // (Not a preview whose own entries are being walked.)
            if (auto *preview = qobject_cast<Tnukrep *>(QApplication::activeModalWidget());
                preview && preview->Printer() && !preview->property("entriesWalked").toBool()) {
                if (preview->Printer()->Status() != TQRPrinterStatus::mpFinished)
                    return;
                m_kept.Keep(*preview->Printer());
                static_cast<QDialog *>(preview)->reject();
            }
        });
        own.start(20);
        press();
        own.stop();
        QTest::qWait(20);
        QList<QAction *> popped;
        // The items of a popped menu and of its submenus.
        std::function<void(QMenu *)> take = [&](QMenu *menu) {
            for (QAction *a : menu->actions())
                if (a->menu() && a->isVisible() && a->isEnabled())
                    take(a->menu());
                else if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !a->isCheckable() && !a->menu())
                    popped << a;
        };
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible()) {
                take(menu);
                menu->close();
            }
        entries << QStringLiteral("%1 (%2)").arg(entry).arg(m_kept.Count() - before);
        for (size_t i = before; i < m_kept.Count(); ++i) {
            const KeptPrintout &out = m_kept.Kept()[i];
            const QString where = entry + QStringLiteral(" [") + out.title + QStringLiteral("]: ");
            for (const QString &c : KeptPrintouts::ValuesWiderThanCells(out.pages))
                cut << where + c;
            for (const QString &m : KeptPrintouts::ValuesMissingFromPdf(out.pages))
                missing << where + m;
            const int checkedBefore = totalsChecked;
            for (const QString &t : KeptPrintouts::TotalsNotEqualToRows(out, &totalsChecked))
                totals << where + t;
            if (totalsChecked == checkedBefore && PrintsATotal(out.pages))
                otherTotals << entry + QStringLiteral(" [") + out.title + QLatin1Char(']');
        }
        for (QAction *a : popped)
            Run(entry + QLatin1Char('/') + EntryName(a), [a] { a->trigger(); }, a);
    }
    // The entries of a menu and its submenus, as its opening shows them.
    void RunMenu(QMenu *menu)
    {
        Q_EMIT menu->aboutToShow();
        for (QAction *a : menu->actions()) {
            if (a->menu())
                RunMenu(a->menu());
            else if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !a->isCheckable())
                Run(a->objectName() + QLatin1Char(' ') + a->text(), [a] { a->trigger(); }, a);
        }
    }

    // A preview's own entries, pressed in turn while it stays open, then
    // it is closed: its print entries (the pages sent to the printer kept
    // as printed) and its PDF command (found by its caption or tip), whose
    // file is read back with pdftotext: every amount, date and code of the
    // pages in it whole. Returns its entries that printed nothing.
    QStringList RunPreviewEntries(Tnukrep &preview, const QString &where)
    {
        preview.setProperty("entriesWalked", true);
        QPointer<TQRPrinter> printer = preview.Printer();
        if (printer && printer->parent())
            printerOwners << printer->parent();
        QTemporaryDir dir;
        QString written;
        SetExportPathChooser([&](const QString &proposed) { return written = dir.filePath(QFileInfo(proposed).fileName()); });
        SetDocumentOpener([](const QString &) {});
        const QStringList found = PrintEntriesOf(&preview);
        QStringList pressed;
        for (QAbstractButton *b : preview.findChildren<QAbstractButton *>()) {
            const bool pdf = b->text().contains(QLatin1String("PDF")) || b->toolTip().contains(QLatin1String("PDF"));
            if (!b->isVisible() || (!pdf && !found.contains(EntryName(b))))
                continue;
            // The print button waits for the job before it is pressed again.
            QElapsedTimer wait;
            wait.start();
            while (!b->isEnabled() && wait.elapsed() < 5000)
                QTest::qWait(20);
            written.clear();
            pressed << EntryName(b);
            Run(where + QLatin1Char('/') + b->objectName(), [&, b, pdf] {
                QTest::mouseClick(b, Qt::LeftButton);
                if (!pdf || !printer || written.isEmpty() || QFileInfo(written).size() == 0)
                    return;
                m_kept.Keep(printer->Document(), QFileInfo(written).fileName(), *printer);
                for (const QString &v : KeptPrintouts::ValuesMissingFromText(printer->Document(), PdfFileText(written)))
                    missing << where + QStringLiteral(" [") + QFileInfo(written).fileName() + QStringLiteral("]: ") + v;
            }, b);
        }
        SetExportPathChooser({});
        SetDocumentOpener({});
        QStringList out;
        for (const QString &name : pressed)
            if (!walkedNames.contains(name))
                out << name;
        for (const QString &name : found)
            if (!pressed.contains(name))
                out << QStringLiteral("not pressed: ") + name;
        static_cast<QDialog &>(preview).reject();
        return out;
    }

    // The names of the entries pressed that printed (their object names,
    // else captions), and of those pressed that printed nothing.
    QSet<QString> walkedNames;
    QSet<QString> printedNothing;
    // By entry name: the totals compared with their rows in what it printed
    // (through what it opened too).
    QHash<QString, int> comparedBy;

    // An entry's name: its object name, else its caption.
    static QString EntryName(const QObject *entry)
    {
        if (!entry->objectName().isEmpty())
            return entry->objectName();
        QString text;
        if (const auto *a = qobject_cast<const QAction *>(entry))
            text = a->text();
        else if (const auto *b = qobject_cast<const QAbstractButton *>(entry))
            text = b->text();
        return text.remove(QLatin1Char('&')).simplified();
    }

    // The print entries a window offers, found from its children (never
    // listed by hand): the buttons that print or open reports (captioned or
    // tipped "הדפס…", "דוחות", "דו\"ח …", "Print…", "Reports", or named
    // "…Print…"),
    // the items of the menus they carry, of its print and report menus
    // (named "…Print…" or "…Rep…", or titled as reports), any other menu
    // item that says it prints or is named "…Print…" (a report a grid's
    // own menu runs), and the OK of a window titled as reports. Entries
    // hidden on purpose and check items (settings of a print) are not
    // entries.
    static QStringList PrintEntriesOf(const QWidget *window)
    {
        QStringList out;
        for (const QObject *o : PrintEntryObjectsOf(window))
            out << EntryName(o);
        out.removeDuplicates();
        return out;
    }
    // The same entries as the objects a user presses, in the order found.
    static QList<QObject *> PrintEntryObjectsOf(const QWidget *window)
    {
        // An entry named after the one report it makes ("דו\"ח ביצוע") is
        // one too; a window so named is no window of reports to choose from.
        static const QRegularExpression says(QStringLiteral("^(?:הדפס|דוחות|דו\"חות|דו\"ח\\s|Print|Reports)"),
                                             QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression oneReport(QStringLiteral("^דו\"ח\\s"));
        const auto saysPrint = [](QString text) { return says.match(text.remove(QLatin1Char('&')).trimmed()).hasMatch(); };
        // A reports window's OK prints the report chosen in it.
        static const QRegularExpression ok(QStringLiteral("^(?:אישור|OK)$"), QRegularExpression::CaseInsensitiveOption);
        const bool reportsWindow = saysPrint(window->windowTitle()) && !oneReport.match(window->windowTitle().trimmed()).hasMatch();
        QList<QObject *> out;
        std::vector<const QMenu *> menus;
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            if (b->isCheckable() || b->isHidden())
                continue;
            if (saysPrint(b->text()) || saysPrint(b->toolTip()) || b->objectName().contains(QLatin1String("Print"))
                || (reportsWindow && ok.match(QString(b->text()).remove(QLatin1Char('&'))).hasMatch())) {
                out << b;
                QMenu *carried = nullptr;
                if (const auto *push = qobject_cast<const QPushButton *>(b))
                    carried = push->menu();
                else if (const auto *tool = qobject_cast<const QToolButton *>(b))
                    carried = tool->menu();
                if (carried)
                    menus.push_back(carried);
            }
        }
        for (const QMenu *m : window->findChildren<QMenu *>())
            if (m->objectName().contains(QLatin1String("Print")) || m->objectName().contains(QLatin1String("Rep"))
                || saysPrint(m->title()))
                menus.push_back(m);
        QSet<const QAction *> inMenus;
        std::function<void(const QMenu *)> add = [&](const QMenu *m) {
            for (QAction *a : m->actions()) {
                if (inMenus.contains(a))
                    continue;
                inMenus << a;
                if (a->menu())
                    add(a->menu());
                else if (!a->isSeparator() && !a->isCheckable() && a->isVisible())
                    out << a;
            }
        };
        for (const QMenu *m : menus)
            add(m);
        for (QAction *a : window->findChildren<QAction *>())
            if (!inMenus.contains(a) && !a->menu() && !a->isSeparator() && !a->isCheckable() && a->isVisible()
                && (saysPrint(a->text()) || a->objectName().contains(QLatin1String("Print"))))
                out << a;
        return out;
    }

    // Presses every print entry the window offers, as a user does: each
    // button clicked (the menu it pops run item by item), each menu item
    // chosen; an entry already walked through the menu it stands in is not
    // pressed again.
    void RunEveryEntryOf(QWidget *window)
    {
        QList<QPointer<QObject>> found;
        for (QObject *o : PrintEntryObjectsOf(window))
            found << o;
        for (const QPointer<QObject> &entry : found) {
            QObject *o = entry.data();
            if (!o || walkedNames.contains(EntryName(o)))
                continue;
            if (auto *b = qobject_cast<QAbstractButton *>(o)) {
                if (b->isVisible() && b->isEnabled())
                    Run(EntryName(b), [b] { QTest::mouseClick(b, Qt::LeftButton); }, b);
            } else if (auto *a = qobject_cast<QAction *>(o)) {
                if (a->isEnabled())
                    Run(EntryName(a), [a] { a->trigger(); }, a);
            }
        }
    }

    // A window of choices' own OK, as a user finds it: its button box's OK,
    // else its default button, else the one captioned to confirm or print.
    static QAbstractButton *ChoiceOk(const QDialog *d)
    {
        static const QRegularExpression confirms(QStringLiteral("^(?:אישור|OK|הדפס|Print|הצג|Show)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        if (const auto *box = d->findChild<QDialogButtonBox *>(); box && box->button(QDialogButtonBox::Ok)
                                                                  && box->button(QDialogButtonBox::Ok)->isEnabled())
            return box->button(QDialogButtonBox::Ok);
        QAbstractButton *captioned = nullptr;
        for (QPushButton *b : d->findChildren<QPushButton *>()) {
            if (!b->isVisible() || !b->isEnabled())
                continue;
            if (b->isDefault())
                return b;
            if (!captioned && confirms.match(QString(b->text()).remove(QLatin1Char('&')).trimmed()).hasMatch())
                captioned = b;
        }
        return captioned;
    }

    // The window's print entries no walk pressed into a printout and the
    // skip list does not name (each skip says why), and the skips that name no entry of the
    // window or one walked (a list kept true as entries go); a window where
    // none is found at all is named too.
    QStringList Unwalked(const QWidget *window, const QHash<QString, QString> &skips) const
    {
        QStringList out;
        const QStringList found = PrintEntriesOf(window);
        if (found.isEmpty())
            out << QStringLiteral("no print entry found in ") + window->objectName();
        for (const QString &name : found)
            if (!walkedNames.contains(name) && !skips.contains(name))
                out << (printedNothing.contains(name) ? QStringLiteral("pressed, printed nothing: ") + name : name);
        for (auto it = skips.begin(); it != skips.end(); ++it)
            if (!found.contains(it.key()))
                out << QStringLiteral("skip of no entry: ") + it.key();
            else if (walkedNames.contains(it.key()))
                out << QStringLiteral("skipped but walked: ") + it.key();
        return out;
    }

private:
    static bool PrintsATotal(const TReportDocument &doc)
    {
        for (const TReportPage &p : doc.pages)
            for (const TReportPrimitive &prim : p.primitives)
                if (prim.kind == TReportPrimitive::Text
                    && (prim.text.contains(QStringLiteral("סה\"כ")) || prim.text.contains(QLatin1String("Total"))))
                    return true;
        return false;
    }
    KeptPrintouts m_kept;
};
