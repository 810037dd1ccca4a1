/*
 * Builds the printed bid comparison from the grid's columns and gives its cells handlers that work
 * out their text or colour while the report prints. The handlers share one state object, which
 * holds the options, the price columns and the running sums. Before a detail row prints, its costs
 * are added to the building, chapter and sub-chapter sums; a level's footer prints from its sum
 * and then empties it. The closing summary takes its figures from the data module instead of these
 * sums. When a summary text is given, rows are only coloured and no sums are kept. The data module
 * must outlive the report, since printing reads it.
 */
#include "ComparisonReport.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include "business/BoundSelect.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"

#include <QHash>
#include <QSet>
#include <map>

namespace {

// Backgrounds of the lowest and highest figures, pale green and pale red. The black option leaves
// them out.
const QColor kLowest(0xD7, 0xFF, 0xEB);
const QColor kHighest(0xFF, 0xDF, 0xDF);

bool isBidder(const QString &field)
{
    return field.startsWith(QLatin1String("Kbl_"), Qt::CaseInsensitive);
}

// The number after the first underscore, so "Kbl_12" gives 12; text that is not a number gives 0.
// Call it only on names that pass isBidder.
int bidderOf(const QString &field)
{
    return field.mid(field.indexOf(QLatin1Char('_')) + 1).toInt();
}

// What the report's handlers share while it lives.
struct TState
{
    TDM *dm = nullptr;
    TDataSet *ds = nullptr;
    TComparisonPrintOptions options;
    // Bidders flagged UpdateMinMax=1; only these compete for lowest and highest in the group
    // footers.
    QSet<int> included;
    QStringList priceFields;
    QString amount, price;
    // Per level (0 building, 1 chapter, 2 sub-chapter), per price column.
    std::map<QString, double> acc[3];

    // An unknown field and a null one both come back as an invalid QVariant, which is how callers
    // tell a missing price from a price of 0. number() loses that difference and gives 0 for both.
    QVariant value(const QString &field) const
    {
        const TField *f = ds->FindField(field);
        return f && !f->IsNull() ? f->Value() : QVariant();
    }
    double number(const QString &field) const { return value(field).toDouble(); }
    QString money(double v) const { return FormatFloatPattern(amount, v); }
    QString unitPrice(double v) const { return FormatFloatPattern(price, v); }
    // v as a percentage of the reference: 120 against 80 gives "150%". It is empty without a
    // reference option, with an invalid reference or with a reference of 0, which also avoids
    // dividing by zero; join then drops the line.
    QString percent(double v, const QVariant &reference) const
    {
        if (!options.reference || !reference.isValid() || reference.toDouble() == 0)
            return QString();
        return FormatFloatPattern(QStringLiteral("#,##0"), v / reference.toDouble() * 100) + QLatin1Char('%');
    }
    // The row's reference price.
    QVariant rowReference() const
    {
        if (!options.reference)
            return {};
        return *options.reference == 0 ? value(QStringLiteral("MinPrc"))
                                       : value(QStringLiteral("Kbl_") + QString::number(*options.reference));
    }
    // A bidder's cost on the row, his missing price at the substitute.
    double cost(const QString &field) const
    {
        const double kam = number(QStringLiteral("Kam"));
        if (field.compare(QLatin1String("MinCost"), Qt::CaseInsensitive) == 0
            || field.compare(QLatin1String("AvgCost"), Qt::CaseInsensitive) == 0)
            return number(field);
        const QVariant p = value(field);
        return (p.isValid() ? p.toDouble() : number(QStringLiteral("MehirHaser"))) * kam;
    }
    // When a figure is both lowest and highest, as with a single bidder, it is marked as lowest.
    // The word is added in black printing too, so the mark survives without colour.
    void mark(TQRCustomLabel &cell, QString &text, bool low, bool high) const
    {
        if (low) {
            text += QStringLiteral("\rmin");
            if (!options.black)
                cell.Color = kLowest;
        } else if (high) {
            text += QStringLiteral("\rMAX");
            if (!options.black)
                cell.Color = kHighest;
        }
    }
};

// The cell's lines; a line with nothing to say (no percentage) takes no room.
QString join(QStringList lines)
{
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\r'));
}

} // namespace

// Returns a report the caller owns, ready to print. The options are copied into the state, while
// the comparison rows are read live from the data module as the report prints.
std::unique_ptr<TNukQuickRep> BuildComparisonReport(TDM &dm, TNukGrid &grid, const TComparisonPrintOptions &options)
{
    auto state = std::make_shared<TState>();
    state->dm = &dm;
    state->ds = dm.Tb_pcHashvaa;
    state->options = options;
    state->amount = dm.AmountFormat();
    state->price = dm.PriceFormat();
    {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("SELECT Kbl FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr AND UpdateMinMax=1");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(dm.Tb_Tpr, "Pr"));
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(dm.Tb_Tpr, "Tpr"));
        q->Open();
        for (bool row = !q->Eof(); row; row = q->Next())
            state->included.insert(int(q->FieldByName(QStringLiteral("Kbl")).AsInteger()));
    }
    // One pass fills two lists in step: the field names, used later to recognise price cells, and
    // the column indexes, passed to GridReport joined by semicolons.
    QStringList totals;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        const QString f = grid.Columns(i).FieldName;
        if (isBidder(f) || f.compare(QLatin1String("MinCost"), Qt::CaseInsensitive) == 0
            || f.compare(QLatin1String("AvgCost"), Qt::CaseInsensitive) == 0) {
            state->priceFields << f;
            totals << QString::number(i);
        }
    }
    QString title = LangText("Proposals Comparison", "השוואת הצעות") + QStringLiteral("- ") + CurrentText(dm.Tb_Tpr, "Teur");
    // A non-empty summary text switches the whole printout to the summarised form: no group
    // footers, no accumulation and plain cells.
    const bool summarised = !options.summaryText.isEmpty();
    if (summarised)
        title += QStringLiteral(" - ") + options.summaryText;
    const QString subtitle = LangText("Instead Of Missing Price", "במקום מחיר חסר") + QStringLiteral("- ") + options.missingText;

    const bool withBuilding = dm.GetWithMivne();
    // Index 0 is the building, 1 the chapter and 2 the sub-chapter. Index 0 stays null when the
    // comparison has no building level, and all three stay null without subtotals. GridReport
    // takes them in the order 1, 2, 0.
    std::unique_ptr<TQRBand> footers[3];
    if (options.subtotals && !summarised)
        for (int level = withBuilding ? 0 : 1; level < 3; ++level) {
            footers[level] = std::make_unique<TQRBand>(nullptr, TQRBandType::rbGroupFooter);
            footers[level]->Name = QStringLiteral("GroupFooter%1").arg(level);
            footers[level]->Height = 42;
        }
    std::unique_ptr<TNukQuickRep> rep =
        GridReport(&grid, title, subtitle, totals.join(QLatin1Char(';')), QString(), true, std::move(footers[1]),
                   std::move(footers[2]), std::move(footers[0]));
    TNukQuickRep *r = rep.get();
    TQRBand *detail = r->BandOf(TQRBandType::rbDetail);
    TQRBand *summary = r->BandOf(TQRBandType::rbSummary);
    // The footers array was emptied by the moves above, so the bands are reached through the
    // report from here on.
    TQRBand *levelFooters[3] = {r->FooterBand0, r->FooterBand1, r->FooterBand2};
    for (TQRBand *f : levelFooters)
        if (f)
            f->Height = 42;

    // The totals of the whole comparison.
    const auto bidderTotal = [state](int kbl, int &missing) {
        TDataSet *tot = state->dm->Tb_pcTotHashvaa;
        missing = 0;
        if (!tot->Active())
            return 0.0;
        for (int row = 0; row < tot->RecordCount(); ++row)
            if (tot->RowValue(row, tot->FieldByName(QStringLiteral("Kbl")).Index()).toInt() == kbl) {
                missing = tot->RowValue(row, tot->FieldByName(QStringLiteral("CountHaserim")).Index()).toInt();
                return tot->RowValue(row, tot->FieldByName(QStringLiteral("Tot")).Index()).toDouble();
            }
        return 0.0;
    };
    if (summary) {
        // Room for up to four lines in a cell: total, percentage, count of missing prices and the
        // min or MAX mark.
        summary->Height *= 4;
        for (int i = 0; i < summary->ItemCount(); ++i) {
            auto *cell = dynamic_cast<TQRCustomLabel *>(&summary->Items(i));
            if (!cell || !cell->Name.startsWith(QLatin1String("SummaryBand_")))
                continue;
            cell->Height *= 4;
            cell->AutoStretch = true;
            const QString field = cell->Name.mid(int(qstrlen("SummaryBand_")));
            if (!state->priceFields.contains(field, Qt::CaseInsensitive))
                continue;
            cell->OnPrint = [state, field, bidderTotal](TQRCustomLabel &sender, QString &text) {
                sender.Color = QColor();
                TDM &d = *state->dm;
                int missing = 0;
                QVariant reference;
                if (state->options.reference)
                    reference = *state->options.reference == 0 ? QVariant(d.Analyses->ComparisonMinTot)
                                                               : QVariant(bidderTotal(*state->options.reference, missing));
                if (field.compare(QLatin1String("MinCost"), Qt::CaseInsensitive) == 0) {
                    text = join({state->money(d.Analyses->ComparisonMinCost), state->percent(d.Analyses->ComparisonMinCost, reference)});
                } else if (field.compare(QLatin1String("AvgCost"), Qt::CaseInsensitive) == 0) {
                    text = join({state->money(d.Analyses->ComparisonAvgCost), state->percent(d.Analyses->ComparisonAvgCost, reference)});
                } else {
                    const int kbl = bidderOf(field);
                    // This call also overwrites the missing count left by the reference lookup
                    // above, so it must come before the count is tested.
                    const double tot = bidderTotal(kbl, missing);
                    QStringList lines{state->money(tot), state->percent(tot, reference)};
                    if (missing > 0)
                        lines << QStringLiteral(" (") + QString::number(missing) + QStringLiteral(") ");
                    text = join(lines);
                    state->mark(sender, text, kbl == d.Analyses->ComparisonMinKbl, kbl == d.Analyses->ComparisonMaxKbl);
                }
            };
        }
    }

    // The detail's cells.
    for (int i = 0; i < detail->ItemCount(); ++i) {
        auto *cell = dynamic_cast<TQRCustomLabel *>(&detail->Items(i));
        if (!cell || !cell->Name.startsWith(QLatin1String("Detail_")))
            continue;
        const QString field = cell->Name.mid(int(qstrlen("Detail_")));
        // In the summarised form the cell keeps the text it already has and only gets a colour.
        // The row's extremes are taken over the bidder columns that hold a value: with 100, 120
        // and 120 the first is coloured lowest and the other two highest. If all are equal, all
        // count as lowest.
        if (summarised) {
            if (!isBidder(field))
                continue;
            cell->OnPrint = [state, field](TQRCustomLabel &sender, QString &) {
                sender.Color = QColor();
                if (state->options.black || !state->value(field).isValid())
                    return;
                double low = 0, high = 0;
                bool any = false;
                for (const QString &f : state->priceFields) {
                    const QVariant v = isBidder(f) ? state->value(f) : QVariant();
                    if (!v.isValid())
                        continue;
                    low = any ? std::min(low, v.toDouble()) : v.toDouble();
                    high = any ? std::max(high, v.toDouble()) : v.toDouble();
                    any = true;
                }
                const double v = state->number(field);
                if (v == low)
                    sender.Color = kLowest;
                else if (v == high)
                    sender.Color = kHighest;
            };
            continue;
        }
        if (field.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0) {
            cell->OnPrint = [state](TQRCustomLabel &, QString &text) {
                const QVariant doSikum = state->value(QStringLiteral("DoSikum"));
                if (doSikum.isValid() && doSikum.toInt() == 0)
                    text += QStringLiteral(" ") + LangText("Not For Summation", "לא לסיכום");
            };
            continue;
        }
        if (!state->priceFields.contains(field, Qt::CaseInsensitive))
            continue;
        cell->AutoStretch = true;
        cell->OnPrint = [state, field](TQRCustomLabel &sender, QString &text) {
            // The same cell object prints row after row, so the colour set for an earlier row has
            // to be cleared first.
            sender.Color = QColor();
            const QVariant reference = state->rowReference();
            const double kam = state->number(QStringLiteral("Kam"));
            if (field.compare(QLatin1String("MinCost"), Qt::CaseInsensitive) == 0
                || field.compare(QLatin1String("AvgCost"), Qt::CaseInsensitive) == 0) {
                const QString unit = field.startsWith(QLatin1String("Min"), Qt::CaseInsensitive) ? QStringLiteral("MinPrc")
                                                                                                 : QStringLiteral("AvgPrc");
                text = join({state->unitPrice(state->number(unit)), state->money(state->number(field)),
                             state->percent(state->number(unit), reference)});
                return;
            }
            // A missing price prints "*" instead of a unit price, with cost and percentage worked
            // out from the substitute. Returning here keeps a substituted price from being marked
            // min or MAX.
            const QVariant p = state->value(field);
            if (!p.isValid()) {
                const double substitute = state->number(QStringLiteral("MehirHaser"));
                text = join({QStringLiteral("*"), state->money(kam * substitute), state->percent(substitute, reference)});
                return;
            }
            // With Kam 10, price 8 and a row minimum of 8 as reference, the lines are 8, 80, 100%
            // and min.
            const double v = p.toDouble();
            text = join({state->unitPrice(v), state->money(v * kam), state->percent(v, reference)});
            const QVariant low = state->value(QStringLiteral("MinPrc")), high = state->value(QStringLiteral("MaxPrc"));
            state->mark(sender, text, low.isValid() && v == low.toDouble(), high.isValid() && v == high.toDouble());
        };
    }

    if (!summarised) {
        // Each summed row adds to its building, chapter and sub-chapter.
        r->DetailBeforePrint = [state](TQRBand &, bool &) {
            // A null or zero DoSikum keeps the row out of the subtotals, though the row itself
            // still prints.
            const QVariant doSikum = state->value(QStringLiteral("DoSikum"));
            if (!doSikum.isValid() || doSikum.toInt() == 0)
                return;
            for (const QString &f : state->priceFields) {
                // The same cost goes into all three levels; they differ only in when each is
                // cleared. Keys are lowercased because the map is case-sensitive while field names
                // are compared without case elsewhere.
                const double c = state->cost(f);
                for (auto &level : state->acc)
                    level[f.toLower()] += c;
            }
        };
        static const char *const footerTexts[3][2] = {{"Total For Building ", "סה\"כ למבנה "},
                                                      {"Total For Chapter ", "סה\"כ לפרק "},
                                                      {"Total For Sub Chapter ", "סה\"כ לתת פרק "}};
        static const char *const groupFields[3] = {"Mivne", "Prk", "TatPrk"};
        // Code and description of the given level, derived from the Sa of the dataset's current
        // row; shared by group headers and footer captions.
        const auto levelText = [state](int level) -> QString {
            const QString sa = state->value(QStringLiteral("Sa")).toString();
            QString code, teur;
            TDM &d = *state->dm;
            if (level == 0) {
                code = d.CodeMivnePart(sa);
                d.GetMivneTeur(sa, 0, teur);
            } else if (level == 1) {
                code = d.CodePrkPart(sa);
                d.GetPrkTeur(sa, 0, teur);
            } else {
                code = d.CodeTatPrkPart(sa);
                d.GetTatPrkTeur(sa, 0, teur);
            }
            return code + QStringLiteral("- ") + teur;
        };
        // Runs from the outermost level inwards, so the group headers are added in nesting order.
        // A level without a footer gets no header either.
        for (int level = 0; level < 3; ++level) {
            TQRBand *footer = levelFooters[level];
            if (!footer)
                continue;
            TQRBand &header = r->AddBand(TQRBandType::rbGroupHeader, QStringLiteral("GroupHeader%1").arg(level));
            header.Expression = state->ds->Name() + QLatin1Char('.') + QLatin1String(groupFields[level]);
            header.FooterBand = footer;
            header.Height = 18;
            auto &label = header.Add<TQRLabel>(QStringLiteral("GroupHeaderLabel%1").arg(level));
            QFont bold = r->Font;
            bold.setBold(true);
            label.SetFont(bold);
            label.Width = 300;
            label.Height = 16;
            label.RightToLeft = HebrewInterface;
            label.Alignment = HebrewInterface ? Qt::AlignRight : Qt::AlignLeft;
            label.Left = HebrewInterface ? r->BandWidth() - label.Width : 0;
            label.OnPrint = [levelText, level](TQRCustomLabel &, QString &text) { text = levelText(level); };
            // Three group bands and three rows, or a new page.
            header.BeforePrint = [r, detail](TQRBand &band, bool &) {
                // Keeps a group heading from being left alone at the foot of a page. With a header
                // of 18 and a detail row of 20 it asks for 3*18 + 3*20 = 114.
                NewPageIfNoRoom(r, 3 * band.Height + 3 * detail->Height);
            };
            for (int i = 0; i < footer->ItemCount(); ++i) {
                auto *cell = dynamic_cast<TQRCustomLabel *>(&footer->Items(i));
                if (!cell)
                    continue;
                // Cuts at the first underscore only, so the bidder's own underscore stays in the
                // field name.
                const QString field = cell->Name.mid(cell->Name.indexOf(QLatin1Char('_')) + 1);
                cell->Height = footer->Height - 2;
                if (field.compare(QLatin1String("Teur"), Qt::CaseInsensitive) == 0) {
                    cell->OnPrint = [levelText, level](TQRCustomLabel &, QString &text) {
                        text = LangText(footerTexts[level][0], footerTexts[level][1]) + levelText(level);
                    };
                    continue;
                }
                if (!state->priceFields.contains(field, Qt::CaseInsensitive))
                    continue;
                cell->OnPrint = [state, field, level](TQRCustomLabel &sender, QString &text) {
                    sender.Color = QColor();
                    const auto &acc = state->acc[level];
                    // Looks up without inserting; a column with nothing added yet counts as 0.
                    const auto at = [&acc](const QString &f) {
                        const auto it = acc.find(f.toLower());
                        return it == acc.end() ? 0.0 : it->second;
                    };
                    double low = 0, high = 0;
                    bool any = false;
                    // Only flagged bidders set the extremes, and reference 0 means the lowest of
                    // them. With flagged totals 500 and 400 and an unflagged 300, the low is 400:
                    // they print 125%, 100% and 75%, and the 300 gets no mark.
                    for (int k : state->included) {
                        const QString f = QStringLiteral("kbl_") + QString::number(k);
                        if (acc.find(f) == acc.end())
                            continue;
                        low = any ? std::min(low, at(f)) : at(f);
                        high = any ? std::max(high, at(f)) : at(f);
                        any = true;
                    }
                    QVariant reference;
                    if (state->options.reference)
                        reference = *state->options.reference == 0
                                        ? (any ? QVariant(low) : QVariant())
                                        : QVariant(at(QStringLiteral("kbl_") + QString::number(*state->options.reference)));
                    const double v = at(field);
                    text = join({state->money(v), state->percent(v, reference)});
                    // Exact comparison of doubles works here because low and high are copies of
                    // the stored sums, not recomputed values.
                    if (isBidder(field))
                        state->mark(sender, text, any && state->included.contains(bidderOf(field)) && v == low,
                                    any && state->included.contains(bidderOf(field)) && v == high);
                };
            }
            // After the footer, its level starts again.
            auto saved = footer->AfterPrint;
            footer->AfterPrint = [state, level, saved](TQRBand &band, bool printed) {
                if (saved)
                    saved(band, printed);
                state->acc[level].clear();
            };
        }
    }
    return rep;
}
