/*
 * Turns a grid on the screen into a printable report with a page header, one detail line per
 * record and, on request, totals. BuildGridReport creates the bands first, then settles column
 * widths, orientation and font, then places titles, cells and totals at those positions, and last
 * adjusts heights and hooks up the print handlers. This order matters, since each step uses what
 * the one before it set. The handlers run later, during printing, and hold plain pointers to the
 * report, the grid and its fields, so those must outlive the printing. GridReport and
 * PreviewGridReport are thinner entries to the same builder.
 */
#include "NukQuickRep.h"

#include "NukPrev.h"
#include "QuickRepAdv.h"

#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "core/lib/TextHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QRegularExpression>
#include <cmath>

namespace {
// Height of one line of cells; the header positions below are computed from it as well.
constexpr double kLabelHeight = 14;

QColor silver()
{
    return QColor(0xC0, 0xC0, 0xC0);
}

// The height of the lines of a title in the font it prints in (a line
// measured in a lighter font is cut at its foot).
double linesHeight(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return 0;
    // Titles separate their lines with carriage returns. The huge width keeps a long line from
    // wrapping, so only real line breaks add height.
    const QString lines = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return TQuickRep::MeasureTextHeight(font, lines, 1e5, false) + 2;
}

bool isNumber(TFieldType type)
{
    return type == TFieldType::ftInteger || type == TFieldType::ftSmallint || type == TFieldType::ftFloat
           || type == TFieldType::ftCurrency || type == TFieldType::ftAutoInc;
}

bool isDate(TFieldType type)
{
    return type == TFieldType::ftDate || type == TFieldType::ftDateTime;
}

// What a column's widest value needs, and whether its values print whole:
// numbers, dates and codes (texts of one word) never wrap nor lose a
// character; descriptions may wrap.
struct TColumnNeed
{
    bool whole = false;
    // Stays 0 when nothing was measured, and the column then keeps its screen width.
    double width = 0;
};

// The sum a totals cell prints: the column's own, with the suffix's factor
// when it is one ("*1.17", "/1000").
double suffixed(double sum, const QString &suffix)
{
    bool ok = false;
    // The first character is the operator and the rest the factor: a sum of 200 gives 234 with
    // "*1.17" and 0.2 with "/1000". An empty or unreadable suffix, or a division by zero, leaves
    // the sum as it is.
    const double factor = suffix.mid(1).toDouble(&ok);
    if (ok && suffix.startsWith(QLatin1Char('*')))
        return sum * factor;
    if (ok && factor != 0 && suffix.startsWith(QLatin1Char('/')))
        return sum / factor;
    return sum;
}

// Measures a column by formatting each record's value as the cell will show it and keeping the
// widest. When the column is totalled it also measures the formatted total, which is often wider
// than any single value.
TColumnNeed columnNeed(TDataSet *ds, TField *field, const QFont &font, bool totalled, const QString &suffix)
{
    TColumnNeed need;
    // A column without a field counts as text, here and again when its cell is built.
    const TFieldType type = field ? field->DataType() : TFieldType::ftString;
    need.whole = isNumber(type) || isDate(type) || type == TFieldType::ftBoolean;
    // Booleans print as a single sign, so their values need no measuring. Without an open data set
    // a text column stays one that may wrap.
    if (!ds || !field || !ds->Active() || type == TFieldType::ftBoolean)
        return need;
    const bool text = type == TFieldType::ftString || type == TFieldType::ftMemo;
    // Assumed until a value with a blank inside is found, so a text column with no values also
    // counts as whole.
    bool oneWord = text;
    double sum = 0;
    const int index = field->Index();
    static const QRegularExpression blank(QStringLiteral("\\s"));
    for (int row = 0; row < ds->RecordCount(); ++row) {
        const QVariant v = ds->RowValue(row, index);
        // Trimmed first, so blanks at the ends of a value neither widen the column nor make it
        // look like several words.
        const QString shown = field->FormatValue(v, field->DisplayFormat).trimmed();
        if (shown.isEmpty())
            continue;
        if (text && shown.contains(blank))
            oneWord = false;
        need.width = qMax(need.width, TQuickRep::MeasureTextWidth(font, shown));
        if (totalled)
            sum += v.toDouble();
    }
    if (totalled) {
        const QString total = field->FormatValue(suffixed(sum, suffix), field->DisplayFormat);
        need.width = qMax(need.width, TQuickRep::MeasureTextWidth(font, total));
    }
    if (text)
        need.whole = oneWord;
    // The cell's air on both sides and its frame.
    need.width = std::ceil(need.width) + 6;
    return need;
}

TDatabase *databaseOf(TNukGrid *grid)
{
    // A missing grid, or a data set that is not a TQuery, gives no database.
    if (auto *q = qobject_cast<TQuery *>(grid ? grid->DataSet() : nullptr))
        return q->Database();
    return nullptr;
}
} // namespace

// Builds the whole report and hands it to the caller. Mind the order of the footer bands in the
// parameters: 1, 2, then 0. The bands are taken over by the report only when totals are asked for;
// otherwise they are destroyed with the parameters.
std::unique_ptr<TNukQuickRep> BuildGridReport(TNukGrid *grid, const QString &title, const QString &subtitle,
                                              const QString &totals, const QString &hidden, bool withGroupTitles,
                                              std::unique_ptr<TQRBand> footerBand1,
                                              std::unique_ptr<TQRBand> footerBand2,
                                              std::unique_ptr<TQRBand> footerBand0, bool withLogo,
                                              bool forceLandscape, bool forcePortrait)
{
    auto rep = std::make_unique<TNukQuickRep>(qApp);
    // The handlers capture this plain pointer. It stays valid when the unique_ptr is returned,
    // because only the ownership moves.
    TNukQuickRep *r = rep.get();
    r->Grid = grid;
    r->Font = QFont(QStringLiteral("Tahoma"), 8);
    // Files kept from the preview are named after the listing.
    r->ReportTitle = QString(title).replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified();
    const bool hebrew = HebrewInterface;
    TDataSet *ds = grid->DataSet();

    // Heights.
    const QFont titleFont(QStringLiteral("Tahoma"), 22, QFont::Bold);
    const QFont subtitleFont(QStringLiteral("Tahoma"), 14, QFont::Bold);
    const double titleHeight = linesHeight(title, titleFont);
    const double subtitleHeight = linesHeight(subtitle, subtitleFont);
    // With group titles, two rows of 14 share the space; without them the column titles get 32,
    // enough for a wrapped caption.
    const double columnTitleHeight = withGroupTitles ? kLabelHeight : 32;
    const double groupHeight = withGroupTitles ? kLabelHeight : 0;
    TQRBand &header = r->AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    // Of the extra 15, 3 stay free below the column titles and 12 separate them from the subtitle.
    // The Top values further down count back from this height, so change them together.
    header.Height = titleHeight + subtitleHeight + columnTitleHeight + groupHeight + 15;
    TQRBand &detail = r->AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    detail.Height = kLabelHeight;
    r->SetDataSet(ds);

    // Totals.
    QString suffix;
    QString totalList = totals;
    // An optional suffix follows ";#": "3;5;#*1.17" gives the column list "3;5" and the suffix
    // "*1.17".
    if (const qsizetype hash = totals.indexOf(QStringLiteral(";#")); hash >= 0) {
        suffix = totals.mid(hash + 2);
        totalList = totals.left(hash);
    }
    TQRBand *summary = nullptr;
    std::vector<TQRBand *> footers(3, nullptr);
    // Tests the full text, so a suffix with no column numbers still creates the summary band.
    if (!totals.isEmpty()) {
        summary = &r->AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
        summary->Height = kLabelHeight;
        // Reordered here so that the array position equals the footer's number, which the control
        // names and saved handlers below rely on.
        std::unique_ptr<TQRBand> given[3] = {std::move(footerBand0), std::move(footerBand1), std::move(footerBand2)};
        for (int i = 0; i < 3; ++i) {
            if (!given[i])
                continue;
            footers[size_t(i)] = &r->AdoptBand(std::move(given[i]));
            footers[size_t(i)]->Height = 17;
        }
        r->FooterBand0 = footers[0];
        r->FooterBand1 = footers[1];
        r->FooterBand2 = footers[2];
    }

    // Page number, date, title and subtitle.
    auto &pageNo = header.Add<TQRSysData>(QStringLiteral("QRSysDataPageNumber"));
    pageNo.Data = TQRSysDataType::qrsPageNumber;
    pageNo.AlignToBand = true;
    pageNo.Alignment = Qt::AlignLeft;
    auto &date = header.Add<TQRSysData>(QStringLiteral("QRSysDataDate"));
    date.Data = TQRSysDataType::qrsDate;
    date.AlignToBand = true;
    date.Alignment = Qt::AlignRight;
    if (!title.isEmpty()) {
        auto &t = header.Add<TQRLabel>(QStringLiteral("TitleLabel"));
        t.Caption = QString(title).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        t.SetFont(titleFont);
        t.Alignment = Qt::AlignHCenter;
        t.AlignToBand = true;
        t.Top = 0;
        t.Height = titleHeight;
        t.RightToLeft = hebrew;
    }
    if (!subtitle.isEmpty()) {
        auto &s = header.Add<TQRLabel>(QStringLiteral("SubTitleLabel"));
        s.Caption = QString(subtitle).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        s.SetFont(subtitleFont);
        s.Alignment = Qt::AlignHCenter;
        s.AlignToBand = true;
        s.Top = titleHeight;
        s.Height = subtitleHeight;
        s.RightToLeft = hebrew;
    }

    // Printed columns.
    std::vector<int> printed;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Columns(i).Visible && !IsInSemicolonListCI(QString::number(i), hidden))
            printed.push_back(i);
    const QStringList totalIndexes = totalList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Each column as wide as the screen shows it, and a column of numbers,
    // dates or codes at least as wide as its widest value (totals too).
    std::map<int, TColumnNeed> needs;
    std::map<int, double> wanted;
    double sum = 0;
    for (int i : printed) {
        if (grid->Columns(i).Width < 5)
            grid->Columns(i).Width = 5;
        needs[i] = columnNeed(ds, grid->Columns(i).Field(), r->Font, totalIndexes.contains(QString::number(i)), suffix);
        // A number column 60 wide on the screen whose widest value needs 90 gets 90; a description
        // keeps its 60 however long its texts are.
        wanted[i] = qMax(double(grid->Columns(i).Width), needs[i].whole ? needs[i].width : 0.0);
        sum += wanted[i];
    }
    // Portrait when it fits, else landscape; wider still, the descriptions
    // wrap in narrower columns, and only when the whole values alone are
    // wider than the page does everything shrink, the font with it.
    if (sum > r->BandWidth() || forceLandscape)
        r->Orientation = QPageLayout::Landscape;
    // Comes second, so portrait wins when both directions are forced.
    if (forcePortrait)
        r->Orientation = QPageLayout::Portrait;
    // Read again, because the orientation may just have changed the usable width.
    const double width = r->BandWidth();
    std::map<int, double> scaled;
    double scaledSum = 0;
    if (sum > width) {
        double wholeSum = 0;
        double textSum = 0;
        for (int i : printed)
            (needs[i].whole ? wholeSum : textSum) += wanted[i];
        // A description narrower than this is more lines than words.
        const double textShare = textSum > 0 ? (width - wholeSum) / textSum : 0;
        bool textFits = textSum > 0 && textShare > 0;
        for (int i : printed)
            if (!needs[i].whole && std::floor(wanted[i] * textShare) < qMin(wanted[i], 40.0))
                textFits = false;
        const double scale = width / sum;
        // Rounding down keeps the sum within the page, so the margin below cannot turn negative.
        for (int i : printed)
            scaled[i] = std::floor(textFits ? (needs[i].whole ? wanted[i] : wanted[i] * textShare) : wanted[i] * scale);
        if (!textFits) {
            QFont smaller = r->Font;
            // Rounded down to a tenth of a point and never under 5: 8 points at a scale of 0.72
            // become 5.7.
            smaller.setPointSizeF(qMax(5.0, std::floor(r->Font.pointSizeF() * scale * 10) / 10));
            r->Font = smaller;
        }
    } else {
        for (int i : printed)
            scaled[i] = wanted[i];
    }
    for (int i : printed)
        scaledSum += scaled[i];
    // The table is centred: 940 of columns on a page of 1000 leave 30 on each side.
    const double margin = std::round((width - scaledSum) / 2);
    std::map<int, double> left;
    // In Hebrew the columns run from the right edge. With a margin of 30 on 1000, a first column
    // of 100 starts at 870 and the next one lies to its left.
    double x = hebrew ? width - margin : margin;
    for (int i : printed) {
        if (hebrew) {
            x -= scaled[i];
            left[i] = x;
        } else {
            left[i] = x;
            x += scaled[i];
        }
    }

    // Group titles over their columns.
    if (withGroupTitles) {
        const QStringList starts = grid->ColumnGroupStarts().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Empty captions are kept, unlike empty starts, so that a group without a caption does not
        // shift the captions after it.
        const QStringList captions = grid->ColumnGroupCaptions().split(QLatin1Char(';'));
        for (int g = 0; g < starts.size(); ++g) {
            const int from = starts[g].toInt();
            // A group reaches up to the next group's start, the last one to the end of the grid:
            // starts "0;3" on seven columns cover 0 to 2 and 3 to 6.
            const int to = g + 1 < starts.size() ? starts[g + 1].toInt() : grid->ColumnCount();
            double w = 0;
            double lo = 1e9;
            for (int i : printed) {
                if (i >= from && i < to) {
                    w += scaled[i];
                    // The smallest left edge is needed because in Hebrew the group's first column
                    // is its rightmost.
                    lo = qMin(lo, left[i]);
                }
            }
            // A group whose columns are all hidden gets no title.
            if (w <= 0)
                continue;
            auto &l = header.Add<TQRLabel>(QStringLiteral("GroupTitle%1").arg(g));
            l.Caption = g < captions.size() ? captions[g] : QString();
            l.Color = silver();
            l.Width = w + 1;
            l.Height = kLabelHeight;
            l.Left = lo;
            l.Alignment = Qt::AlignHCenter;
            l.RightToLeft = hebrew;
            // Places the group title so that its foot meets the top of the column titles, which
            // sit one label height lower.
            l.Top = header.Height - 2 * kLabelHeight - 3;
            r->GroupTitleTop = l.Top;
        }
    }

    // Detail cells, column titles, totals.
    const QString dsName = ds ? ds->Name() : QString();
    for (int i : printed) {
        TnukColumn &col = grid->Columns(i);
        TField *field = col.Field();
        const QString fieldName = col.FieldName;
        auto &cell = detail.Add<TQRDBText>(QStringLiteral("Detail_") + fieldName);
        cell.DataField = fieldName;
        cell.Left = left[i];
        // One unit more than the column, so neighbouring cells overlap by a unit and leave no gap
        // between them.
        cell.Width = scaled[i] + 1;
        cell.Top = 0;
        cell.Height = kLabelHeight;
        // Whole values print on one line, in a smaller font where the
        // page is still too narrow for them.
        cell.AutoStretch = !needs[i].whole;
        cell.WordWrap = !needs[i].whole;
        cell.ShrinkToFit = needs[i].whole;
        const TFieldType type = field ? field->DataType() : TFieldType::ftString;
        if (type == TFieldType::ftString || type == TFieldType::ftMemo) {
            cell.Alignment = hebrew ? Qt::AlignRight : Qt::AlignLeft;
            cell.RightToLeft = hebrew;
        } else if (isNumber(type)) {
            cell.Alignment = Qt::AlignRight;
        } else if (type == TFieldType::ftBoolean) {
            cell.Alignment = Qt::AlignHCenter;
        } else {
            cell.Alignment = Qt::AlignLeft;
        }
        if (type == TFieldType::ftBoolean) {
            // BooleanColumnPrint
            cell.OnPrint = [field](TQRCustomLabel &, QString &value) {
                value = field && field->AsBoolean() ? QStringLiteral("+") : QStringLiteral(" ");
                QRResetFramedBand();
            };
        } else {
            // ColumnPrint
            cell.OnPrint = [](TQRCustomLabel &, QString &) { QRResetFramedBand(); };
        }

        auto &t = header.Add<TQRLabel>(QStringLiteral("Title_") + fieldName);
        t.Caption = col.Caption().replace(QLatin1Char('_'), QLatin1Char(' '));
        t.Color = silver();
        t.Left = left[i];
        t.Width = scaled[i] + 1;
        t.Height = columnTitleHeight;
        t.WordWrap = true;
        t.Alignment = Qt::AlignHCenter;
        t.RightToLeft = hebrew;
        t.Top = header.Height - columnTitleHeight - 3;
        r->ColumnTitleTop = t.Top;

        if (!summary)
            continue;
        const bool listed = totalIndexes.contains(QString::number(i));
        // The summary and each adopted footer get the same set of cells; the prefix keeps the
        // control names apart.
        std::vector<std::pair<TQRBand *, QString>> targets{{summary, QStringLiteral("SummaryBand_")}};
        for (int f = 0; f < 3; ++f)
            if (footers[size_t(f)])
                targets.push_back({footers[size_t(f)], QStringLiteral("FooterBand%1_").arg(f)});
        for (auto &[band, prefix] : targets) {
            if (listed) {
                auto &e = band->Add<TQRExpr>(prefix + fieldName);
                // The field name is qualified with the data set's name when it has one.
                const QString ref = dsName.isEmpty() ? fieldName : dsName + QLatin1Char('.') + fieldName;
                const QString format = field ? field->DisplayFormat : QString();
                // For a field Amount of data set Q with format 0.00 and suffix "*1.17" this reads
                // FORMATNUMERIC('0.00', SUM(Q.Amount*1.17)). The suffix applies to every record
                // inside the sum, which comes to the same as the factor on the total that
                // columnNeed measured.
                e.SetExpression(QStringLiteral("FORMATNUMERIC('") + format + QStringLiteral("', SUM(") + ref + suffix +
                                QStringLiteral("))"));
                e.Alignment = Qt::AlignRight;
                e.WordWrap = false;
                e.ShrinkToFit = true;
                e.Left = left[i];
                e.Width = scaled[i] + 1;
                e.Height = kLabelHeight;
                e.Hint = fieldName;
                // Footers start again from zero after printing, while the summary keeps adding up
                // over the whole report.
                e.ResetAfterPrint = band != summary;
            } else {
                auto &l = band->Add<TQRLabel>(prefix + fieldName);
                l.Left = left[i];
                l.Width = scaled[i] + 1;
                l.Height = kLabelHeight;
                l.RightToLeft = hebrew;
                l.Alignment = hebrew ? Qt::AlignRight : Qt::AlignLeft;
                // The word goes in grid column 1, and so appears only when that column is printed
                // and has no total of its own.
                if (i == 1) {
                    const QString word = LangText("Total", "סה\"כ");
                    l.Caption = band == summary && hebrew ? QStringLiteral(" ") + word + QStringLiteral(" ") : word;
                }
            }
        }
    }

    // Frames.
    QRShrinkControlsOnce(&detail);
    if (summary)
        QRAdjustControlHeights(summary, 0);
    for (TQRBand *f : footers)
        if (f)
            QRAdjustControlHeights(f, 0);
    // The same two tops go to QRDrawControlFrames when the header prints; keep both places in
    // step.
    QRAdjustControlHeights(&header, r->GroupTitleTop);
    QRAdjustControlHeights(&header, r->ColumnTitleTop);

    if (withLogo) {
        SetLogoTopMargin(r, QString(), QString(), databaseOf(grid));
        // The database is looked up again at the start of each page, through the grid, which must
        // therefore still exist.
        r->OnStartPage = [grid](TQuickRep &report) { DrawReportLogo(&report, QString(), QString(), databaseOf(grid)); };
    }

    // Handlers.
    detail.BeforePrint = [r, summary, footers](TQRBand &band, bool &print) {
        // Looked up at print time, so a caller may set its own handler after the report is built.
        if (r->DetailBeforePrint)
            r->DetailBeforePrint(band, print);
        // A record starts on this page only if the totals below it would fit too, so they are not
        // cut off from the last record. With heights of 14, 14 and one footer of 17 that takes 45.
        double need = band.Height;
        if (summary && summary->Enabled)
            need += summary->Height;
        for (TQRBand *f : footers)
            if (f)
                need += f->Height;
        // The page break comes first, so the band's lines start on the
        // page where the band prints.
        NewPageIfNoRoom(r, need);
        QRBeginFramedBand(r, &band);
    };
    detail.AfterPrint = [r](TQRBand &band, bool printed) {
        // The grid lines are drawn before the caller's handler runs, so whatever that handler
        // draws lies on top.
        QRDrawBandGrid(r, &band);
        if (r->DetailAfterPrint)
            r->DetailAfterPrint(band, printed);
    };
    r->OnEndPage = [](TQuickRep &report) { QRDrawPendingFrames(&report); };
    header.AfterPrint = [r](TQRBand &band, bool) {
        QRDrawControlFrames(r, &band, r->GroupTitleTop);
        QRDrawControlFrames(r, &band, r->ColumnTitleTop);
    };
    if (summary) {
        summary->AfterPrint = [r](TQRBand &band, bool) { QRDrawControlFrames(r, &band, 0); };
        for (int f = 0; f < 3; ++f) {
            TQRBand *band = footers[size_t(f)];
            if (!band)
                continue;
            // The footer's own handler must be saved before the next statement replaces it. The
            // new one draws the frames and then calls the saved one, so a caller's handler still
            // runs.
            r->SavedFooterAfterPrint[f] = band->AfterPrint;
            band->AfterPrint = [r, f](TQRBand &b, bool) {
                QRDrawControlFrames(r, &b, 0);
                if (r->SavedFooterAfterPrint[f])
                    r->SavedFooterAfterPrint[f](b, true);
            };
        }
    }
    return rep;
}

std::unique_ptr<TNukQuickRep> GridReport(TNukGrid *grid, const QString &title, const QString &subtitle,
                                         const QString &totals, const QString &hidden, bool withGroupTitles,
                                         std::unique_ptr<TQRBand> footerBand1, std::unique_ptr<TQRBand> footerBand2,
                                         std::unique_ptr<TQRBand> footerBand0, bool withLogo)
{
    // Neither direction is forced, so the orientation follows from the column widths alone.
    return BuildGridReport(grid, title, subtitle, totals, hidden, withGroupTitles, std::move(footerBand1),
                           std::move(footerBand2), std::move(footerBand0), withLogo, false, false);
}

void PreviewGridReport(TNukGrid *grid, const QString &title, const QString &subtitle, const QString &totals,
                       const QString &hidden, bool withGroupTitles, bool withLogo)
{
    const QCursor old = grid->cursor();
    grid->setCursor(Qt::WaitCursor);
    // Puts the old cursor back on every way out, an exception included. It is declared before the
    // report, so it acts last, after the preview has closed and the report is destroyed.
    struct Restore {
        TNukGrid *grid;
        QCursor cursor;
        ~Restore() { grid->setCursor(cursor); }
    } restore{grid, old};
    auto report = GridReport(grid, title, subtitle, totals, hidden, withGroupTitles, {}, {}, {}, withLogo);
    // Has to come before PreviewModal, which opens the preview. The report lives only in this
    // function, so it is gone once the preview returns.
    InstallNukPreview();
    report->PreviewModal();
}
