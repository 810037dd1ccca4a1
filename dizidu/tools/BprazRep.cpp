/*
 * Lays out and prints a banded cost analysis in one of two column sets, portrait or long. The
 * constructor calls build() once, which places the cells from a few parallel column tables and
 * attaches handlers to the bands. From then on the handlers do the work: the report's BeforePrint
 * resets the run, the group and detail handlers decide what prints, and the detail's AfterPrint
 * feeds the totals that the footers and the summary show. The handlers share the data module's
 * current records, the four running totals and a flag that suppresses group headings just after a
 * page-top repeat.
 */
#include "BprazRep.h"

#include "ItemCodeSource.h"

#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukPrev.h"

#include <QDate>
#include <algorithm>
#include <vector>

namespace {

// The order carries meaning. It is the order of the columns across the page, the index into the
// tables below, and the basis of range tests: columns from cKam on are numeric, and columns from
// cPrcC on belong to the long layout only. A new column needs an entry in each table.
enum Col { cCode, cName, cYm, cKam, cPrc, cAlut, cItemKam, cItemAlut, cPrcC, cShk, cHefresh, cPct, cCount };
// The code column holds the longest item code (01.01.01.0020) at the
// report's font.
const double kWidths[cCount] = {80, 0, 40, 58, 62, 74, 58, 74, 62, 74, 74, 50};
const double kHead = 18, kLine = 16, kGroup = 18;

// An empty entry makes a cell without a data field, which stays blank unless a handler fills it.
// The field names also serve as item names that the handlers look up, so renaming one here means
// renaming it there.
const char *const kItemFields[cCount] = {"Sa", "Teur", "LookYm", "KamM", "PrcBp", "AlutBp",
                                         "", "", "Cal_PrcAfterHan", "Shk", "Cal_Hefresh", "Cal_AhuzHefresh"};
// The name and unit entries are empty because their texts are looked up from the resource code by
// OnPrint handlers.
const char *const kLineFields[cCount] = {"Mash", "", "", "Kam", "Prc", "Cal_ShkMash", "Cal_KamSa", "Cal_AlutSa",
                                         "", "", "", ""};
const char *const kParamFields[cCount] = {"Sa", "Teur", "TeurYm", "", "", "", "", "", "", "", "", ""};

// The parameters logged for the item the report stands on.
class TParamLines : public TDataSetReportSource
{
public:
    TParamLines(TQuery *query, TDataSet *items) : TDataSetReportSource(query), m_query(query), m_items(items) {}
    // Runs the query again for the item the report stands on, then starts the base iteration on
    // the fresh rows. The query is closed first so that the new parameter values take effect on
    // opening.
    void First() override
    {
        m_query->Close();
        m_query->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_items, "Pr"));
        m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_items, "Tpr"));
        m_query->ParamByName(QStringLiteral("Sa")).SetAsString(CurrentText(m_items, "Sa"));
        m_query->Open();
        TDataSetReportSource::First();
    }

private:
    // Neither pointer is owned: the query is a child of the report and the items belong to the
    // data module.
    TQuery *m_query;
    TDataSet *m_items;
};

} // namespace

TBprazRep::TBprazRep(TDM &dm, QObject *owner) : TBprazRep(dm, false, owner)
{
}

// Keeps dm by reference, so the data module must outlive the report. The item and line sources are
// made in the initialiser list because both SetDataSource and build() need them.
TBprazRep::TBprazRep(TDM &dm, bool longLayout, QObject *owner)
    : TQuickRep(owner), m_dm(dm), m_long(longLayout),
      m_items(std::make_unique<TItemCodeSource>(dm, dm.Tb_Bpraz, QStringLiteral("Tb_Bpraz"))),
      m_lines(std::make_unique<TFollowingLines>(dm.Tb_BprazDet))
{
    setObjectName(longLayout ? QStringLiteral("BprazRepLong") : QStringLiteral("BprazRep"));
    ReportTitle = longLayout ? LangText("Extended Cost Analysis", "ניתוח עלויות מורחב") : LangText("Cost Analysis", "ניתוח עלויות");
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = longLayout ? QPageLayout::Landscape : QPageLayout::Portrait;
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    RightToLeft = true;
    Font = QFont(QStringLiteral("Tahoma"), 8);
    SetDataSource(m_items.get());
    // Comes last because build() spreads the columns over BandWidth(), so paper, orientation and
    // margins have to be set before it.
    build();
}

// Defined here, where the source classes are complete; the header only declares them, and
// unique_ptr needs the full type to delete its object.
TBprazRep::~TBprazRep() = default;

// Gives the difference as a percentage of the contract amount: contract 200 and difference 50 give
// 25.
double TBprazRep::DifferencePct(double contract, double difference)
{
    return contract == 0 ? 0 : 100 * difference / contract;
}

void TBprazRep::build()
{
    std::vector<int> cols;
    // The portrait layout drops the unit column and everything from cPrcC on, which leaves seven
    // columns; the long layout keeps all twelve.
    for (int c = 0; c < cCount; ++c)
        if (m_long || (c != cYm && c < cPrcC))
            cols.push_back(c);
    const double w = BandWidth();
    double fixed = 0;
    for (int c : cols)
        fixed += kWidths[c];
    // The name column has width 0 in the table and takes what the others leave. The fixed widths
    // add up to 406 in portrait and 706 in the long layout, so widening any column narrows the
    // name.
    const double nameWidth = w - fixed;
    const auto widthOf = [&](int c) { return c == cName ? nameWidth : kWidths[c]; };
    // Adds up the widths of the columns before c. For a column missing from this layout it would
    // return the full band width, so callers test has(c) first or ask for a column present in both
    // layouts, such as cAlut.
    const auto leftOf = [&](int c) {
        double left = 0;
        for (int i : cols) {
            if (i == c)
                break;
            left += widthOf(i);
        }
        return left;
    };
    // Kept by the print handlers: holds its own copy of the columns.
    const auto has = [cols](int c) { return std::find(cols.begin(), cols.end(), c) != cols.end(); };
    // The band holds the label, so the returned reference stays usable for as long as the band
    // keeps it. Handlers below rely on this when they capture labels by reference.
    auto label = [](TQRBand &band, const QString &name, double left, double top, double width,
                    double height) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = height;
        l.RightToLeft = true;
        return l;
    };
    // Amounts print on one line, in a smaller font when wider than their
    // cell, never cut (as the bill's).
    auto numeric = [](TQRCustomLabel &l) {
        l.RightToLeft = false;
        l.Alignment = Qt::AlignRight;
        // Keeps figures right-aligned when the report is turned left-to-right for the English
        // interface.
        l.KeepAlignmentWhenMirrored = true;
        l.WordWrap = false;
        l.ShrinkToFit = true;
    };

    // Page header: title, date, page, filter caption, two rows of titles.
    PageHeaderBand1 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    aTarHadpasa = &label(*PageHeaderBand1, QStringLiteral("aTarHadpasa"), 0, 0, 220, 16);
    auto &page = PageHeaderBand1->Add<TQRSysData>(QStringLiteral("aPageNumber"));
    page.Left = w - 100;
    page.Width = 100;
    page.Alignment = Qt::AlignRight;
    aKoteret1 = &label(*PageHeaderBand1, QStringLiteral("aKoteret1"), 0, 14, w, 26);
    aKoteret1->Alignment = Qt::AlignHCenter;
    aKoteret1->SetFont(QFont(QStringLiteral("Tahoma"), 16, QFont::Bold));
    aKoteret1->Caption = QStringLiteral("ניתוח עלויות");
    aKoteret2 = &label(*PageHeaderBand1, QStringLiteral("aKoteret2"), 0, 40, w, 16);
    aKoteret2->Alignment = Qt::AlignHCenter;
    const double headTop = 60;
    // Draws one framed title box over the columns from..to, and none when either end is missing
    // from the layout, so the calls below can list the titles of both layouts. HeadItem, for
    // example, spans cItemKam to cItemAlut: 58 + 74 = 132 wide, at top 60 and 18 high.
    auto head = [&](const QString &name, const QString &caption, int from, int to, int row, int rows) {
        if (!has(from) || !has(to))
            return;
        auto &l = label(*PageHeaderBand1, name, leftOf(from), headTop + row * kHead,
                        leftOf(to) + widthOf(to) - leftOf(from), rows * kHead);
        l.Caption = caption;
        l.Alignment = Qt::AlignHCenter;
        l.Frame.All(true);
        l.Color = Qt::lightGray;
    };
    head(QStringLiteral("HeadMash"), m_long ? QStringLiteral("סעיף/משאב") : QStringLiteral("משאב"), cCode, cName, 0, 1);
    head(QStringLiteral("HeadCode"), QStringLiteral("קוד"), cCode, cCode, 1, 1);
    head(QStringLiteral("HeadTeur"), QStringLiteral("תאור"), cName, cName, 1, 1);
    head(QStringLiteral("HeadYm"), QStringLiteral("י\"מ"), cYm, cYm, 0, 2);
    head(QStringLiteral("HeadKam"), QStringLiteral("כמות"), cKam, cKam, 0, 2);
    head(QStringLiteral("HeadPrc"), m_long ? QStringLiteral("תקציב ליחידה") : QStringLiteral("מחיר"), cPrc, cPrc, 0, 2);
    head(QStringLiteral("HeadAlut"), m_long ? QStringLiteral("סה\"כ") : QStringLiteral("עלות"), cAlut, cAlut, 0, 2);
    head(QStringLiteral("HeadItem"), QStringLiteral("לסעיף"), cItemKam, cItemAlut, 0, 1);
    head(QStringLiteral("HeadItemKam"), QStringLiteral("כמות"), cItemKam, cItemKam, 1, 1);
    head(QStringLiteral("HeadItemAlut"), QStringLiteral("עלות"), cItemAlut, cItemAlut, 1, 1);
    head(QStringLiteral("HeadHoze"), QStringLiteral("חוזה"), cPrcC, cShk, 0, 1);
    head(QStringLiteral("HeadPrcC"), QStringLiteral("מחיר"), cPrcC, cPrcC, 1, 1);
    head(QStringLiteral("HeadShk"), QStringLiteral("סה\"כ"), cShk, cShk, 1, 1);
    head(QStringLiteral("HeadHefresh"), QStringLiteral("הפרש"), cHefresh, cPct, 0, 1);
    head(QStringLiteral("HeadHefreshShk"), QStringLiteral("סה\"כ"), cHefresh, cHefresh, 1, 1);
    head(QStringLiteral("HeadPct"), QStringLiteral("אחוז"), cPct, cPct, 1, 1);
    // Two title rows under the headings: 60 + 2 * 18 + 2 = 98.
    PageHeaderBand1->Height = headTop + 2 * kHead + 2;

    // The current levels at the top of each page.
    ChildBand1 = &AddBand(TQRBandType::rbColumnHeader, QStringLiteral("ChildBand1"));
    ChildBand1->Height = 3 * kGroup;
    // The BeforePrint handler below finds the labels by these same names and does not test for
    // null, so both lists must stay equal.
    const char *const repeats[3] = {"QRLabel1P", "QRLabel4P", "QRLabel23P"};
    for (int i = 0; i < 3; ++i)
        label(*ChildBand1, QLatin1String(repeats[i]), 0, i * kGroup, w, kGroup)
            .SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));

    // The level captions of the current item.
    const auto levelText = [this](int level, bool footer) -> QString {
        // All three levels are derived from the one item code, so a caption describes the item
        // Tb_Bpraz stands on at the moment the handler runs.
        const QString sa = CurrentText(m_dm.Tb_Bpraz, "Sa");
        QString code, teur;
        if (level == 0) {
            code = m_dm.CodeMivnePart(sa);
            m_dm.GetMivneTeur(sa, 0, teur);
            return (footer ? LangText("Total For Building: ", "סה\"כ למבנה: ") : LangText("Building: ", "מבנה: ")) + code
                   + QStringLiteral("- ") + teur;
        }
        if (level == 1) {
            code = m_dm.CodePrkPart(sa);
            m_dm.GetPrkTeur(sa, 0, teur);
            return (footer ? LangText("Total For Chapter: ", "סה\"כ לפרק: ") : LangText("Chapter: ", "פרק: ")) + code
                   + QStringLiteral("- ") + teur;
        }
        code = m_dm.CodeTatPrkPart(sa);
        m_dm.GetTatPrkTeur(sa, 0, teur);
        return (footer ? LangText("Total For Chapter: ", "סה\"כ לתת פרק: ") : LangText("Chapter: ", "תת פרק: ")) + code
               + QStringLiteral("- ") + teur;
    };
    ChildBand1->BeforePrint = [this, levelText](TQRBand &band, bool &print) {
        // Nothing to repeat before the first item.
        if (DetailCount() == 0) {
            print = false;
            return;
        }
        // Read at print time, since the levels in use can change between two runs of the same
        // report object.
        const bool levels[3] = {m_dm.GetWithMivne(), m_dm.GetWithPrk(), m_dm.GetWithTatPrk()};
        const char *const names[3] = {"QRLabel1P", "QRLabel4P", "QRLabel23P"};
        for (int i = 0; i < 3; ++i) {
            auto *l = static_cast<TQRLabel *>(band.FindItem(QLatin1String(names[i])));
            l->Enabled = levels[i];
            l->Caption = levels[i] ? levelText(i, false) : QString();
        }
    };
    ChildBand1->AfterPrint = [this](TQRBand &, bool printed) {
        // Opens the stretch in which group headings are suppressed. It ends when an item or a
        // resource line has printed, or when a new run starts.
        if (printed)
            m_groupsOff = true;
    };

    // Totals cells of a footer or the summary.
    const auto totalCells = [&](TQRBand &band, const QString &prefix) {
        // In portrait only the cost cell comes out of this, because the other three columns are
        // absent there. Each cell is named prefix plus column number, for example "QRBand1Total5"
        // for cAlut, and showTotals finds it by that name.
        for (int c : {int(cAlut), int(cShk), int(cHefresh), int(cPct)}) {
            if (!has(c))
                continue;
            auto &t = label(band, prefix + QString::number(c), leftOf(c), 1, widthOf(c), kGroup - 2);
            numeric(t);
            t.Frame.All(true);
            t.SetFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
        }
    };
    // Captures by value because the footer and summary handlers run long after build() has
    // returned. The percentage is worked out from the summed contract and difference amounts; item
    // percentages are not added up.
    const auto showTotals = [this, has](TQRBand &band, const QString &prefix, const TTotals &t) {
        const QString amount = m_dm.AmountFormat();
        const auto set = [&](int c, const QString &text) {
            if (has(c))
                static_cast<TQRLabel *>(band.FindItem(prefix + QString::number(c)))->Caption = text;
        };
        set(cAlut, FormatFloatPattern(amount, t.alut));
        set(cShk, FormatFloatPattern(amount, t.shk));
        set(cHefresh, FormatFloatPattern(amount, t.hefresh));
        set(cPct, FormatFloatPattern(QStringLiteral("#,##0.00"), DifferencePct(t.shk, t.hefresh)));
    };

    // Building, chapter and sub-chapter groups and their totals.
    TQRBand **groups[3] = {&QRGroup1, &QRGroup2, &QRGroup3};
    TQRBand **footers[3] = {&QRBand1, &QRBand2, &QRBand3};
    // Each key contains the levels above it, so chapter 02 of building 01 and chapter 02 of
    // building 02 form two groups even though the chapter code is the same.
    const char *const keys[3] = {"Tb_Bpraz.CalMivne", "Tb_Bpraz.CalMivne+Tb_Bpraz.CalPrk",
                                 "Tb_Bpraz.CalMivne+Tb_Bpraz.CalPrk+Tb_Bpraz.CalTatPrk"};
    const char *const groupNames[3] = {"QRGroup1", "QRGroup2", "QRGroup3"};
    const char *const footerNames[3] = {"QRBand1", "QRBand2", "QRBand3"};
    for (int i = 0; i < 3; ++i) {
        TQRBand &g = AddBand(TQRBandType::rbGroupHeader, QLatin1String(groupNames[i]));
        g.Expression = QLatin1String(keys[i]);
        g.Height = kGroup;
        auto &gl = label(g, QLatin1String(groupNames[i]) + QStringLiteral("Label"), 0, 1, w, kGroup - 2);
        gl.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
        TQRBand &f = AddBand(TQRBandType::rbGroupFooter, QLatin1String(footerNames[i]));
        f.Height = kGroup;
        // Ties the footer to its group, so that it closes the group this header opened.
        g.FooterBand = &f;
        *groups[i] = &g;
        *footers[i] = &f;
        // The caption ends where the cost column begins, leaving the total cells free.
        auto &fl = label(f, QLatin1String(footerNames[i]) + QStringLiteral("Label"), 0, 1, leftOf(cAlut), kGroup - 2);
        fl.SetFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
        const QString prefix = QLatin1String(footerNames[i]) + QStringLiteral("Total");
        totalCells(f, prefix);
        g.BeforePrint = [this, i, &gl, levelText](TQRBand &, bool &print) {
            // Right under the page-top repeat the heading is not printed
            // again.
            if (m_groupsOff) {
                print = false;
                return;
            }
            gl.Caption = levelText(i, false);
        };
        // Starts the level's total from zero for the new group. The printed flag is ignored on
        // purpose of the count: a heading suppressed under a page-top repeat still begins a group.
        g.AfterPrint = [this, i](TQRBand &, bool) { m_totals[i] = TTotals(); };
        f.BeforePrint = [this, i, &fl, levelText, showTotals, prefix](TQRBand &band, bool &) {
            fl.Caption = levelText(i, true);
            showTotals(band, prefix, m_totals[i]);
        };
    }

    // The item line, its resource lines and its parameter lines.
    const auto line = [&](TQRBand &band, const char *const fields[cCount], const QString &prefix) {
        band.Height = kLine;
        for (int c : cols) {
            TQRCustomLabel *cell;
            // An empty field name gives a plain label named by prefix and column number, such as
            // "Line_Cell1" for the name cell of a resource line.
            if (*fields[c]) {
                auto &t = band.Add<TQRDBText>(prefix + QLatin1String(fields[c]));
                t.DataField = QLatin1String(fields[c]);
                cell = &t;
            } else
                cell = &band.Add<TQRLabel>(prefix + QStringLiteral("Cell%1").arg(c));
            cell->Left = leftOf(c);
            cell->Width = widthOf(c);
            cell->Height = kLine;
            cell->Frame.All(true);
            // Only the name and the unit are written right-to-left; codes and figures read
            // left-to-right.
            cell->RightToLeft = c == cName || c == cYm;
            if (c >= cKam)
                numeric(*cell);
            else if (c == cCode) {
                // A code reads whole or not at all.
                cell->WordWrap = false;
                cell->ShrinkToFit = true;
            }
        }
    };
    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    // With an empty prefix the item cells carry their bare field names, which the handlers below
    // use in FindItem.
    line(*DetailBand1, kItemFields, QString());
    // The unit cell exists only in the long layout, so FindItem can come back null here; the same
    // holds for the percentage cell below.
    if (auto *ym = static_cast<TQRCustomLabel *>(DetailBand1->FindItem(QStringLiteral("LookYm"))))
        ym->OnPrint = [this](TQRCustomLabel &, QString &v) {
            if (!m_dm.Tb_Bpraz->FindField(QStringLiteral("LookYm")))
                v.clear();
        };
    if (auto *pct = static_cast<TQRCustomLabel *>(DetailBand1->FindItem(QStringLiteral("Cal_AhuzHefresh"))))
        pct->OnPrint = [this](TQRCustomLabel &, QString &v) {
            const TField *f = m_dm.Tb_Bpraz->FindField(QStringLiteral("Cal_AhuzHefresh"));
            // Formats the percentage with two decimals, and leaves the cell blank when the field
            // is missing or null.
            v = f && !f->IsNull() ? FormatFloatPattern(QStringLiteral("#,##0.00"), f->AsFloat()) : QString();
        };
    DetailBand1->BeforePrint = [this](TQRBand &band, bool &print) {
        // An item without resource lines is not printed.
        TDataSet *lines = m_dm.Tb_BprazDet;
        // When the lines come from an open query, its parameters are refreshed first, so that the
        // emptiness test below looks at the lines of the current item and not at those of the item
        // before.
        if (auto *q = qobject_cast<TQuery *>(lines); q && q->Active())
            q->RefreshParams();
        if (!lines->Active() || lines->IsEmpty() || CurrentText(lines, "Pr").isEmpty()) {
            print = false;
            return;
        }
        // The row must have its final height before the room check, which uses band.Height.
        FitRowHeight(band, *band.FindItem(QStringLiteral("Teur")), CurrentText(m_dm.Tb_Bpraz, "Teur"), kLine);
        // Asks for twice the row's height, 32 for a single-line item, so that an item is not left
        // at the foot of a page without room for a line under it.
        NewPageIfNoRoom(this, 2 * band.Height);
    };
    // Adds the item to the totals only if it was printed, so an item left out for lack of resource
    // lines does not count in any footer or in the summary.
    DetailBand1->AfterPrint = [this](TQRBand &, bool printed) {
        if (!printed)
            return;
        m_groupsOff = false;
        // A missing or null field counts as 0, so one incomplete item does not spoil the sums.
        const auto value = [this](const char *name) {
            const TField *f = m_dm.Tb_Bpraz->FindField(QLatin1String(name));
            return f && !f->IsNull() ? f->AsFloat() : 0.0;
        };
        const TTotals item{value("AlutBp"), value("Shk"), value("Cal_Hefresh")};
        // Goes to all four totals at once. The first three are reset by their group headings; the
        // fourth runs through the whole report for the summary.
        for (TTotals &t : m_totals)
            t.add(item);
    };

    QRSubDetail1 = &AddBand(TQRBandType::rbSubDetail, QStringLiteral("QRSubDetail1"));
    QRSubDetail1->DataSource = m_lines.get();
    line(*QRSubDetail1, kLineFields, QStringLiteral("Line_"));
    // The cell is present in both layouts because the name column is in each and has no field in
    // kLineFields. Giving it a field would change its name, and this unchecked lookup would fail.
    static_cast<TQRCustomLabel *>(QRSubDetail1->FindItem(QStringLiteral("Line_Cell%1").arg(int(cName))))->OnPrint =
        [this](TQRCustomLabel &, QString &v) {
            const TDataSet *lines = m_dm.Tb_BprazDet;
            const QString mash = CurrentText(lines, "Mash");
            // The resource source of the data module (budget clauses in
            // developer-system mode).
            v = m_dm.ResourceTeur(mash);
            // A remark made of blanks only adds no second line.
            if (const QString rem = CurrentText(lines, "Rem"); !rem.trimmed().isEmpty())
                v += QLatin1Char('\n') + rem;
        };
    if (m_long)
        static_cast<TQRCustomLabel *>(QRSubDetail1->FindItem(QStringLiteral("Line_Cell%1").arg(int(cYm))))->OnPrint =
            [this](TQRCustomLabel &, QString &v) { v = m_dm.ResourceUnitTeur(CurrentText(m_dm.Tb_BprazDet, "Mash")); };
    QRSubDetail1->BeforePrint = [this](TQRBand &band, bool &print) {
        // A record without a Pr value is not a real resource line and leaves no empty row.
        if (CurrentText(m_dm.Tb_BprazDet, "Pr").isEmpty()) {
            print = false;
            return;
        }
        // The remark goes under the name: the row takes its height.
        const QString rem = CurrentText(m_dm.Tb_BprazDet, "Rem");
        // The measured text has to match what the name cell's OnPrint composes, the name plus the
        // remark on a new line. Change both together, or the row height will no longer fit the
        // text.
        FitRowHeight(band, *band.FindItem(QStringLiteral("Line_Cell%1").arg(int(cName))),
                     m_dm.ResourceTeur(CurrentText(m_dm.Tb_BprazDet, "Mash"))
                         + (rem.trimmed().isEmpty() ? QString() : QLatin1Char('\n') + rem),
                     kLine);
    };
    QRSubDetail1->AfterPrint = [this](TQRBand &, bool printed) {
        if (printed)
            m_groupsOff = false;
    };

    if (m_long) {
        TQuery *query = NewDbQuery(m_dm.DB).release();
        // The report becomes the query's owner. m_params, which uses the query through a plain
        // pointer, is a member and so is destroyed before the base class deletes its children.
        query->setParent(this);
        // Lists the parameters logged for one item, given by Pr, Tpr and Sa. The outer join keeps
        // a parameter whose unit has no entry in YmMasad; its unit cell is then empty.
        query->SetSQL({QStringLiteral("SELECT a.Sa as Sa,a.Teur as Teur,b.Teur as TeurYm FROM"),
                               QStringLiteral("  ctParam a"), QStringLiteral("INNER JOIN"),
                               QStringLiteral("  ctBprazLog c"), QStringLiteral("ON (a.Sa=c.SaParam)"),
                               QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  YmMasad b"),
                               QStringLiteral("ON (a.Ym=b.Ym)"),
                               QStringLiteral("WHERE c.Pr= :Pr AND c.Tpr= :Tpr AND c.Sa= :Sa"),
                               QStringLiteral("ORDER BY a.Sa")});
        m_params = std::make_unique<TParamLines>(query, m_dm.Tb_Bpraz);
        QRSubDetail2 = &AddBand(TQRBandType::rbSubDetail, QStringLiteral("QRSubDetail2"));
        QRSubDetail2->DataSource = m_params.get();
        // Only code, name and unit have fields here; the remaining columns become blank framed
        // cells, so the grid lines run on across the row.
        line(*QRSubDetail2, kParamFields, QStringLiteral("Param_"));
    }

    SummaryBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    SummaryBand1->Height = kGroup + 4;
    auto &sumLabel = label(*SummaryBand1, QStringLiteral("SumLabel"), 0, 1, leftOf(cAlut), kGroup - 2);
    sumLabel.Caption = QStringLiteral("סה\"כ לפרויקט");
    sumLabel.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
    totalCells(*SummaryBand1, QStringLiteral("SumTotal"));
    SummaryBand1->BeforePrint = [this, showTotals](TQRBand &band, bool &) {
        // The fourth total is never reset by a group, so it holds the sum of all printed items.
        showTotals(band, QStringLiteral("SumTotal"), m_totals[3]);
    };

    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB); };
    // Prepares each run from the start, so one report object can be previewed and then printed.
    // Settings that may change between runs, such as the language, filter caption, levels in use
    // and detail switch, are read here and not in build().
    BeforePrint = [this](TQuickRep &, bool &) {
        // The preview's Excel export writes the window's grid.
        if (nukrep && nukrep->Printer() == QRPrinter() && ExcelGrid)
            nukrep->ExportGrid = ExcelGrid;
        ApplyLanguage();
        SetLogoTopMargin(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB);
        aTarHadpasa->Caption =
            LangText("Print Date: ", "תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QString caption;
        m_dm.Projects->FilterCaption(caption);
        // The filter caption separates its parts with carriage returns; three spaces put them on
        // the single heading line.
        aKoteret2->Caption = caption.replace(QLatin1Char('\r'), QStringLiteral("   "));
        // The print job and the files kept from the preview are named after
        // the report and its contract.
        ReportTitle = (m_long ? LangText("Extended Cost Analysis ", "ניתוח עלויות מורחב ") : LangText("Cost Analysis ", "ניתוח עלויות "))
                      + CurrentText(m_dm.Tb_Tpr, "Pr") + QLatin1Char('-') + CurrentText(m_dm.Tb_Tpr, "Tpr");
        // Amounts left from an earlier run would otherwise be added to the new ones, above all in
        // the grand total, which no group heading resets.
        for (TTotals &t : m_totals)
            t = TTotals();
        m_groupsOff = false;
        const bool mivne = m_dm.GetWithMivne();
        QRGroup1->Enabled = QRBand1->Enabled = mivne;
        // With buildings switched off the group loses its key as well as its bands. The chapter
        // and sub-chapter keys still include the building.
        QRGroup1->Expression = mivne ? QStringLiteral("Tb_Bpraz.CalMivne") : QString();
        QRGroup2->Enabled = QRBand2->Enabled = m_dm.GetWithPrk();
        QRGroup3->Enabled = QRBand3->Enabled = m_dm.GetWithTatPrk();
        QRSubDetail1->Enabled = m_withDetails;
        // This band exists only in the long layout.
        if (QRSubDetail2)
            QRSubDetail2->Enabled = m_withDetails;
        // Groups form from neighbouring records and a heading resets its total, so items must come
        // in code order; otherwise one chapter could print as several groups with partial sums.
        m_dm.Tb_Bpraz->SetIndexFieldNames(QStringLiteral("Sa"));
    };
}

void TBprazRep::ApplyLanguage()
{
    // BeforePrint calls this on each run, but the left-to-right conversion must not be applied to
    // a layout already converted.
    if (m_languageApplied)
        return;
    m_languageApplied = true;
    Font.setFamily(QStringLiteral("Tahoma"));
    // build() has already written the Hebrew titles right-to-left, so nothing more is needed.
    if (HebrewInterface)
        return;
    ApplyReportLeftToRight(this);
    aKoteret1->Caption = QStringLiteral("Estimation");
    // Pairs the item names given in build() with their English titles; a title not listed keeps
    // the caption it got there.
    const std::pair<const char *, const char *> english[] = {
        {"HeadMash", "Resource"}, {"HeadKam", "Quantity"}, {"HeadPrc", "Price"},  {"HeadAlut", "Total"},
        {"HeadItem", "Item"},     {"HeadItemKam", "Quantity"}, {"HeadItemAlut", "Total"}, {"HeadCode", "Code"},
        {"HeadTeur", "Description"}};
    for (const auto &[name, text] : english)
        if (auto *l = static_cast<TQRLabel *>(PageHeaderBand1->FindItem(QLatin1String(name))))
            l->Caption = QLatin1String(text);
}
