/*
 * Prints a contract's items as a banded report whose layout is made wholly in code. The
 * constructor calls build() once to create the bands, labels and callbacks; each print then starts
 * in BeforePrint, which sets the mode, clears the totals and, in mode 1, reads the space lines.
 * The item rows come from Tb_KK through m_items, and every printed line adds its amount to the
 * running totals that the group footers and the summary show. Group headers clear their own total.
 * Page breaks are decided in the bands' BeforePrint callbacks, so a row's height has to be settled
 * before its room is tested.
 */
#include "KKRep.h"

#include "ItemCodeSource.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/GetQuery.h"
#include "core/lib/QueryFactory.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportItems.h"
#include "ui/reports/QuickRepAdv.h"

#include <QDate>
#include <QHash>
#include <QVector>
#include <QRegularExpression>

namespace {

// The columns of an item line in reading order; the description takes the
// width the others leave.
enum Col { cSa, cTeur, cYm, cKam, cPrc, cShk, cCount };
// The price holds a negative 7-digit price with its decimals.
const double kWidths[cCount] = {86, 0, 44, 72, 84, 96};
// The part of the page header above the column titles, one title row, an item line and a group
// band. Together they make the page header 70 + 2 * 18 + 2 = 108 high until layoutHeader() moves
// the titles.
const double kHeadTop = 70, kHead = 18, kLine = 18, kGroup = 20;

// Adds up the columns before c, taking teur for the description because its entry in kWidths is 0.
// For cKam that is 86 + teur + 44, so with teur = 300 the quantity starts at 430.
double leftOf(int c, double teur)
{
    double left = 0;
    for (int i = 0; i < c; ++i)
        left += i == cTeur ? teur : kWidths[i];
    return left;
}

double widthOf(int c, double teur) { return c == cTeur ? teur : kWidths[c]; }

void wholeOnOneLine(TQRCustomLabel &cell)
{
    cell.WordWrap = false;
    cell.ShrinkToFit = true;
}

// The returned reference is kept in members and in the bands' callbacks, so a label has to stay in
// its band as long as the report lives. Labels start right to left; those for amounts turn it off
// afterwards.
TQRLabel &addLabel(TQRBand &band, const QString &name, double left, double top, double width, double height)
{
    auto &l = band.Add<TQRLabel>(name);
    l.Left = left;
    l.Top = top;
    l.Width = width;
    l.Height = height;
    l.RightToLeft = true;
    return l;
}

} // namespace

// The space lines of every item of the contract, read in one statement at
// the start of a print (one query per item made a long bill slow), served
// for the item the report stands on.
class TKKRep::TSpaceRows : public TReportDataSource
{
public:
    // The items dataset is only borrowed. It is read for the current item code and is not moved
    // here.
    explicit TSpaceRows(TDataSet *items) : m_items(items) {}
    // kam stays an invalid QVariant when the quantity is null, which lets DisplayText() print an
    // empty cell instead of a zero.
    struct TRow
    {
        QString sp, teur;
        QVariant kam;
    };
    // Keyed by the item code Sa. First() keeps a pointer into this hash, so after loadSpaceRows()
    // refills it, First() has to run before any line is read.
    QHash<QString, QVector<TRow>> Rows;
    QString QuantityFormat;

    QString Name() const override { return QStringLiteral("Tb_SpKK"); }
    // Looks up the lines of the item Tb_KK stands on at this moment, so it must be called again
    // after each move of the item. An item without spaces leaves m_lines null, and the source then
    // reads as empty.
    void First() override
    {
        m_lines = nullptr;
        m_index = 0;
        const TField *sa = m_items->FindField(QStringLiteral("Sa"));
        if (sa) {
            const auto it = Rows.constFind(sa->AsString());
            if (it != Rows.constEnd())
                m_lines = &it.value();
        }
    }
    // May step past the last line: with two lines the index goes 0, 1, 2, and Eof() turns true at
    // 2.
    void Next() override { ++m_index; }
    void Prior() override
    {
        if (m_index > 0)
            --m_index;
    }
    bool Eof() const override { return !m_lines || m_index >= m_lines->size(); }
    bool IsEmpty() const override { return !m_lines || m_lines->isEmpty(); }
    bool HasField(const QString &field) const override
    {
        return field == QLatin1String("Sp") || field == QLatin1String("LookSp") || field == QLatin1String("Kam");
    }
    QVariant Value(const QString &field) const override
    {
        // Past the end, or with no lines at all, the value is invalid; the test also keeps at()
        // within its range.
        if (Eof())
            return {};
        const TRow &r = m_lines->at(m_index);
        // Any name other than Sp and LookSp yields the quantity, so callers should ask HasField()
        // first.
        return field == QLatin1String("Sp") ? QVariant(r.sp) : field == QLatin1String("LookSp") ? QVariant(r.teur) : r.kam;
    }
    QString DisplayText(const QString &field) const override
    {
        const QVariant v = Value(field);
        // Only the quantity goes through the contract's format; a missing one prints as nothing.
        if (field == QLatin1String("Kam"))
            return v.isNull() || !v.isValid() ? QString() : FormatFloatPattern(QuantityFormat, v.toDouble());
        return v.toString();
    }

private:
    TDataSet *m_items;
    // Points into Rows, not owned; null means that the current item has no lines.
    const QVector<TRow> *m_lines = nullptr;
    qsizetype m_index = 0;
};

// Called from BeforePrint in mode 1, before any line prints. It empties the hash, reads the
// contract's space lines in one query narrowed by the window's selections, and files each under
// its item code.
void TKKRep::loadSpaceRows()
{
    m_spaces->Rows.clear();
    m_dm.QuantityFormat(m_spaces->QuantityFormat);
    // The window's space selections, as the item view applies them.
    const auto selected = [](const TDataSet *ds, const char *name) -> QString {
        // A dataset that is missing, closed or empty, an absent field and a null value all give an
        // empty string, which below means that no condition is added.
        const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
        return f && !f->IsNull() ? f->AsString() : QString();
    };
    QString where = QStringLiteral("b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0");
    // The number goes into the statement itself, but only after toInt(), so text that is no number
    // becomes 0. A Sug of 3 adds " AND c.Sug=3". Conditions on c also drop the lines without a
    // tkzSp row, because the outer join leaves their c columns null.
    if (const QString kind = selected(m_dm.Tb_SugSpWA, "Sug"); !kind.isEmpty())
        where += QStringLiteral(" AND c.Sug=") + QString::number(kind.toInt());
    if (const QString model = selected(m_dm.Tb_DegemSpWA, "Degem"); !model.isEmpty())
        where += QStringLiteral(" AND c.Degem=") + QString::number(model.toInt());
    const QString sp = selected(m_dm.Tb_SpWA, "Sp");
    if (!sp.isEmpty())
        where += QStringLiteral(" AND b.Sp=:Sp");
    auto q = NewDbQuery(m_dm.DB);
    q->SetSQL({QStringLiteral("SELECT b.Sa,b.Sp,b.Kam,c.Teur FROM ctKam b LEFT OUTER JOIN tkzSp c ON (b.Pr=c.Pr AND "
                              "b.Sp=c.Sp)"),
               QStringLiteral("WHERE ") + where, QStringLiteral("ORDER BY b.Sa,b.Sp")});
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    // The parameter exists only when the condition was added above, so both places must make the
    // same test.
    if (!sp.isEmpty())
        q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    q->Open();
    // The fields are looked up once and then read the current row as the query moves, which saves
    // a search by name on each of the rows.
    const TField &sa = q->FieldByName(QStringLiteral("Sa")), &spField = q->FieldByName(QStringLiteral("Sp")),
                 &kam = q->FieldByName(QStringLiteral("Kam")), &teur = q->FieldByName(QStringLiteral("Teur"));
    // Lines are appended in reading order, so ORDER BY b.Sa,b.Sp leaves each item's lines sorted
    // by space.
    for (q->First(); !q->Eof(); q->Next())
        m_spaces->Rows[sa.AsString()].append({spField.AsString(), teur.AsString(), kam.IsNull() ? QVariant() : kam.Value()});
}

// Both sources read the same Tb_KK, so the space lines follow the item being printed. Paper,
// orientation and margins are set before build(), which takes its line width from BandWidth().
TKKRep::TKKRep(TDM &dm, QObject *owner)
    : TQuickRep(owner), m_dm(dm), m_items(std::make_unique<TItemCodeSource>(dm, dm.Tb_KK, QStringLiteral("Tb_KK"))),
      m_spaces(std::make_unique<TSpaceRows>(dm.Tb_KK))
{
    setObjectName(QStringLiteral("KKRep"));
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Portrait;
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    PrintIfEmpty = true;
    RightToLeft = true;
    Font = QFont(QStringLiteral("Tahoma"), 8);
    SetDataSource(m_items.get());
    build();
}

// Defined here and not in the header, because the unique_ptr members need the complete
// TItemCodeSource and TSpaceRows to delete them.
TKKRep::~TKKRep() = default;

// Runs once per report object. Anything that depends on the contract, the mode or the price check
// is left to the callbacks, so that the same bands serve print after print.
void TKKRep::build()
{
    const double w = BandWidth();
    // The fixed columns take 86 + 44 + 72 + 84 + 96 = 382, and the description gets whatever
    // remains of the band.
    double fixed = 0;
    for (double width : kWidths)
        fixed += width;
    const double teur = w - fixed;

    // Page header: title, filter caption, page number, print date.
    PageHeaderBand1 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    PageHeaderBand1->Height = kHeadTop;
    aTarHadpasa = &addLabel(*PageHeaderBand1, QStringLiteral("aTarHadpasa"), 0, 0, 220, 16);
    auto &page = PageHeaderBand1->Add<TQRSysData>(QStringLiteral("aPageNumber"));
    page.Left = w - 100;
    page.Width = 100;
    page.Alignment = Qt::AlignRight;
    page.Data = TQRSysDataType::qrsPageNumber;
    aKoteret1 = &addLabel(*PageHeaderBand1, QStringLiteral("aKoteret1"), 0, 16, w, 30);
    aKoteret1->Alignment = Qt::AlignHCenter;
    aKoteret1->SetFont(QFont(QStringLiteral("Tahoma"), 20));
    aKoteret2 = &addLabel(*PageHeaderBand1, QStringLiteral("aKoteret2"), 0, 46, w, 22);
    aKoteret2->Alignment = Qt::AlignHCenter;
    aKoteret2->WordWrap = true;
    aKoteret2->SetFont(QFont(QStringLiteral("Tahoma"), 14));

    // Empty; in a printout after another report it starts the bill on a
    // sheet of its own.
    auto &title = AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    title.Height = 0;
    title.ForceNewPage = true;

    // Column titles in two rows, under the titles of every page (the
    // printout's new sheet prints them too).
    ChildBand2 = PageHeaderBand1;
    PageHeaderBand1->Height = kHeadTop + 2 * kHead + 2;
    // Tops are given from the first title row, so kHeadTop is added here. The names matter:
    // layoutHeader() and ApplyLanguage() find the titles by them.
    auto head = [&](const char *name, const char *hebrew, double left, double width, double top, double height) {
        auto &l = addLabel(*PageHeaderBand1, QLatin1String(name), left, kHeadTop + top, width, height);
        l.Caption = QString::fromUtf8(hebrew);
        l.Alignment = Qt::AlignHCenter;
        l.Frame.All(true);
        return &l;
    };
    // This title spans the code, description and unit columns, whose own titles stand in the row
    // below it. Quantity, price and total are two rows high instead.
    head("HeadSeif", "סעיף", 0, leftOf(cKam, teur), 0, kHead);
    head("HeadSa", "קוד", leftOf(cSa, teur), widthOf(cSa, teur), kHead, kHead);
    head("HeadTeur", "תאור", leftOf(cTeur, teur), teur, kHead, kHead);
    head("HeadYm", "י\"מ", leftOf(cYm, teur), widthOf(cYm, teur), kHead, kHead);
    head("HeadKam", "כמות", leftOf(cKam, teur), widthOf(cKam, teur), 0, 2 * kHead);
    head("HeadPrc", "מחיר", leftOf(cPrc, teur), widthOf(cPrc, teur), 0, 2 * kHead);
    head("HeadShk", "סה\"כ", leftOf(cShk, teur), widthOf(cShk, teur), 0, 2 * kHead);

    // Groups and their footers: space, building, chapter, sub-chapter.
    struct TLevel
    {
        // The callbacks keep a copy of the entry, not a reference to the local array. The copy
        // stays valid because its texts are literals and total points to a member of the report.
        const char *group, *footer, *field;
        double *total;
        const char *english, *hebrew, *totalEnglish, *totalHebrew;
    };
    const TLevel levels[] = {
        {"QRGroup3", "QRBand4", "Sp", &TotalSp, "Space ", "חלל ", "Total For Space ", "סה\"כ לחלל "},
        {"QRGroup1", "QRBand3", "CalMivne", &TotalMivne, "Building ", "מבנה ", "Total For Building ", "סה\"כ למבנה "},
        {"QRGroup2", "QRBand2", "CalPrk", &TotalPrk, "Chapter ", "פרק ", "Total For Chapter ", "סה\"כ לפרק "},
        {"QRGroup4", "QRBand1", "CalTatPrk", &TotalTatPrk, "Sub Chapter ", "תת פרק ", "Total For Sub Chapter ",
         "סה\"כ לתת פרק "}};
    QString expression;
    TQRBand **groups[] = {&QRGroup3, &QRGroup1, &QRGroup2, &QRGroup4};
    TQRBand **footers[] = {&QRBand4, &QRBand3, &QRBand2, &QRBand1};
    for (int i = 0; i < 4; ++i) {
        // The position in the table also selects the description lookup in caption and the count
        // of lower headings, so the table's order cannot change alone.
        const TLevel lv = levels[i];
        const QString field = QLatin1String(lv.field);
        // The space stands by itself, and the chain starts afresh at the building: CalMivne, then
        // CalMivne+CalPrk, then CalMivne+CalPrk+CalTatPrk. Thus chapter 02 of building 1 and
        // chapter 02 of building 2 have different keys, and the group breaks between them.
        if (i == 0)
            expression = QStringLiteral("Tb_KK.Sp");
        else
            expression = (i == 1 ? QString() : expression + QLatin1Char('+')) + QStringLiteral("Tb_KK.") + field;
        // The value and description of the level of the current item.
        const auto caption = [this, i, field]() {
            // The value is the level's own part, read through m_items, while the building, chapter
            // and sub-chapter lookups are given the whole item code.
            const QString value = m_items->Value(field).toString();
            QString text;
            const QString sa = CurrentText(m_dm.Tb_KK, "Sa");
            if (i == 0)
                text = m_dm.Spaces->GetSpaceTeur(0, value);
            else if (i == 1)
                m_dm.GetMivneTeur(sa, 0, text);
            else if (i == 2)
                m_dm.GetPrkTeur(sa, 0, text);
            else
                m_dm.GetTatPrkTeur(sa, 0, text);
            return std::make_pair(value, text);
        };
        TQRBand &g = AddBand(TQRBandType::rbGroupHeader, QLatin1String(lv.group));
        g.Expression = expression;
        g.Height = kGroup;
        auto &gl = addLabel(g, QLatin1String(lv.group) + QStringLiteral("Label"), 0, 2, w, kGroup - 4);
        gl.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
        TQRBand &f = AddBand(TQRBandType::rbGroupFooter, QLatin1String(lv.footer));
        f.Height = kGroup;
        // Ties the footer to its header, so that the total printed there belongs to the same
        // level.
        g.FooterBand = &f;
        *groups[i] = &g;
        *footers[i] = &f;
        // The text ends exactly where the amount's cell begins, under the column of the line
        // totals.
        auto &fl = addLabel(f, QLatin1String(lv.footer) + QStringLiteral("Label"), 0, 2, leftOf(cShk, teur), kGroup - 4);
        fl.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
        auto &fa = addLabel(f, QLatin1String(lv.footer) + QStringLiteral("Total"), leftOf(cShk, teur), 2,
                            widthOf(cShk, teur), kGroup - 4);
        fa.RightToLeft = false;
        fa.Alignment = Qt::AlignRight;
        fa.KeepAlignmentWhenMirrored = true;
        fa.Frame.All(true);
        fa.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
        wholeOnOneLine(fa);
        double *total = lv.total;
        // The labels are captured by reference and filled just before the band prints, from the
        // item current at that time.
        g.BeforePrint = [this, i, caption, &gl, lv, field](TQRBand &, bool &print) {
            const auto [value, text] = caption();
            // A level the item code lacks has no heading.
            if (value.trimmed().isEmpty()) {
                print = false;
                return;
            }
            gl.Caption = LangText(QLatin1String(lv.english), QString::fromUtf8(lv.hebrew)) + value
                         + QStringLiteral(" - ") + text;
            // Room for the heading with the first line under it and the
            // lower headings, and the summary.
            double need = DetailBand1->Height + QRSubDetail1->Height + SummaryBand1->Height;
            // One group height for this heading and one for each below it. For a building (i = 1)
            // that is 3 * 20 = 60; with a line of 18, a space line of 18 and the summary's 60, the
            // heading asks for 156.
            for (int lower = i; lower < 4; ++lower)
                need += kGroup;
            NewPageIfNoRoom(this, need);
        };
        // Clears the total before the group's first line is added. The printed flag is ignored, so
        // a level whose heading was suppressed starts from zero as well.
        g.AfterPrint = [total](TQRBand &, bool) { *total = 0; };
        // Leaves out the footer under the same test as the heading, so a level with an empty value
        // has neither of them.
        f.BeforePrint = [this, caption, &fl, &fa, lv, total](TQRBand &, bool &print) {
            const auto [value, text] = caption();
            if (value.trimmed().isEmpty()) {
                print = false;
                return;
            }
            fl.Caption = LangText(QLatin1String(lv.totalEnglish), QString::fromUtf8(lv.totalHebrew)) + value
                         + QStringLiteral(" - ") + text;
            fa.Caption = FormatFloatPattern(m_dm.AmountFormat(), *total);
        };
    }

    // The item line.
    auto line = [&](TQRBand &band, const char *const fields[cCount], const QString &prefix) {
        band.Height = kLine;
        for (int c = 0; c < cCount; ++c) {
            TQRCustomLabel *cell;
            // Looks at the first character: an empty name marks a column that has no field on this
            // kind of line.
            if (*fields[c]) {
                // The prefix keeps the two kinds of line apart: the item's quantity is named "Kam"
                // and the space line's "Sp_Kam". Later FindItem() calls rely on these names.
                auto &t = band.Add<TQRDBText>(prefix + QLatin1String(fields[c]));
                t.DataField = QLatin1String(fields[c]);
                cell = &t;
            } else {
                // A blank, so that the empty cell is drawn with its frame.
                auto &l = band.Add<TQRLabel>(prefix + QStringLiteral("Empty%1").arg(c));
                l.Caption = QStringLiteral(" ");
                cell = &l;
            }
            cell->Left = leftOf(c, teur);
            cell->Width = widthOf(c, teur);
            cell->Height = kLine;
            cell->Frame.All(true);
            cell->RightToLeft = c == cTeur || c == cYm;
            // Relies on the order of Col: the numeric columns must stay last, from cKam on.
            if (c >= cKam) {
                cell->Alignment = Qt::AlignRight;
                cell->KeepAlignmentWhenMirrored = true;
            }
            // Codes and amounts print on their lines whole, in a smaller
            // font when wider than the cell (a cut price reads as another).
            if (c >= cKam || c == cSa)
                wholeOnOneLine(*cell);
        }
    };
    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    // One name per column, in the order of Col, since line() takes the place and width of a cell
    // from its position here.
    const char *const itemFields[cCount] = {"Sa", "Teur", "LookYm", "Kam", "PrcAfterHan", "Shk"};
    line(*DetailBand1, itemFields, QString());
    // Only the text is cleared, so in a print without prices the two cells keep their frames and
    // the columns stay aligned. The flag is read as each cell prints.
    for (const char *name : {"PrcAfterHan", "Shk"})
        static_cast<TQRCustomLabel *>(DetailBand1->FindItem(QLatin1String(name)))->OnPrint =
            [this](TQRCustomLabel &, QString &v) {
                if (WithoutPrices)
                    v.clear();
            };
    // The height is fitted first because both room tests below use band.Height. For a one-line
    // item without space lines, with buildings on, the test asks for 18 + 20 + 20 + 60 + 20 = 138,
    // so the last item is not parted from its totals.
    DetailBand1->BeforePrint = [this](TQRBand &band, bool &) {
        // A long description: the whole row as high as its text.
        FitRowHeight(band, *band.FindItem(QStringLiteral("Teur")), CurrentText(m_dm.Tb_KK, "Teur"), kLine);
        // Without space lines: room for the line, the lower footers and the
        // summary.
        if (!QRSubDetail1->Enabled)
            NewPageIfNoRoom(this, band.Height + QRBand1->Height + QRBand2->Height + SummaryBand1->Height
                                      + (QRGroup1->Enabled ? QRBand3->Height : 0));
        else
            NewPageIfNoRoom(this, band.Height + QRSubDetail1->Height);
    };
    // Counts only lines that were really printed. All five totals grow, even for levels that are
    // switched off, and a print without prices still sums, though its total bands are disabled.
    DetailBand1->AfterPrint = [this](TQRBand &, bool printed) {
        if (!printed)
            return;
        // A missing or null amount counts as 0. The sum uses the field's own value, not the
        // formatted text of the cell.
        const TField *shk = m_dm.Tb_KK->FindField(QStringLiteral("Shk"));
        const double v = shk && !shk->IsNull() ? shk->AsFloat() : 0;
        TotalAll += v;
        TotalSp += v;
        TotalMivne += v;
        TotalPrk += v;
        TotalTatPrk += v;
    };

    // A line per space under the item: its space, name and quantity.
    QRSubDetail1 = &AddBand(TQRBandType::rbSubDetail, QStringLiteral("QRSubDetail1"));
    QRSubDetail1->DataSource = m_spaces.get();
    const char *const spaceFields[cCount] = {"", "Sp", "LookSp", "Kam", "", ""};
    line(*QRSubDetail1, spaceFields, QStringLiteral("Sp_"));
    // The space code and its name share the description's room.
    if (auto *sp = QRSubDetail1->FindItem(QStringLiteral("Sp_Sp")); sp) {
        // line() put the name in the unit column, and it is moved here beside the code. With teur
        // = 300 the code takes 60 and the name 240, which together fill the description's width.
        auto *name = QRSubDetail1->FindItem(QStringLiteral("Sp_LookSp"));
        sp->Left = leftOf(cTeur, teur);
        sp->Width = 60;
        sp->RightToLeft = false;
        sp->Alignment = Qt::AlignLeft;
        name->Left = leftOf(cTeur, teur) + 60;
        name->Width = teur - 60;
        name->Left = leftOf(cTeur, teur) + 60;
    }
    QRSubDetail1->BeforePrint = [this](TQRBand &band, bool &) {
        NewPageIfNoRoom(this, band.Height + QRBand1->Height + QRBand2->Height + SummaryBand1->Height);
    };

    // Total, VAT and the total with VAT.
    SummaryBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    // Three rows of 18 starting at 4 end at 58, which leaves 2 below them in a band of 60.
    SummaryBand1->Height = 3 * kLine + 6;
    const char *const summaryNames[3] = {"Total", "Vat", "TotalWithVat"};
    // Each row has a label and an amount, such as "SumVatLabel" and "SumVat". The band's
    // BeforePrint finds them by these names, so the two lists must agree.
    for (int r = 0; r < 3; ++r) {
        auto &cap = addLabel(*SummaryBand1, QStringLiteral("Sum%1Label").arg(QLatin1String(summaryNames[r])),
                             leftOf(cKam, teur), 4 + r * kLine, widthOf(cKam, teur) + widthOf(cPrc, teur), kLine);
        cap.Frame.All(true);
        cap.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
        auto &amount = addLabel(*SummaryBand1, QStringLiteral("Sum%1").arg(QLatin1String(summaryNames[r])),
                                leftOf(cShk, teur), 4 + r * kLine, widthOf(cShk, teur), kLine);
        amount.RightToLeft = false;
        amount.Alignment = Qt::AlignRight;
        amount.KeepAlignmentWhenMirrored = true;
        amount.Frame.All(true);
        amount.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
        wholeOnOneLine(amount);
    }
    SummaryBand1->BeforePrint = [this](TQRBand &band, bool &) {
        const QString format = m_dm.AmountFormat();
        const TField *mam = m_dm.Tb_Tpr->Active() && !m_dm.Tb_Tpr->IsEmpty()
                                ? m_dm.Tb_Tpr->FindField(QStringLiteral("CalAhuzMam"))
                                : nullptr;
        // Taken as a percentage, and 0 when the contract has none. With a total of 200 and a rate
        // of 17 the rows show 200, 34 and 234; the last two are computed from TotalAll, not from
        // printed figures.
        const double vat = mam && !mam->IsNull() ? mam->AsFloat() : 0;
        auto set = [&band](const QString &name, const QString &text) {
            static_cast<TQRLabel *>(band.FindItem(name))->Caption = text;
        };
        set(QStringLiteral("SumTotalLabel"), LangText("Total", "סה\"כ"));
        set(QStringLiteral("SumTotal"), FormatFloatPattern(format, TotalAll));
        set(QStringLiteral("SumVatLabel"),
            LangText("VAT", "מע\"מ") + QLatin1Char(' ') + QString::number(vat) + QLatin1Char('%'));
        set(QStringLiteral("SumVat"), FormatFloatPattern(format, vat * TotalAll / 100));
        set(QStringLiteral("SumTotalWithVatLabel"), LangText("Total With VAT", "סה\"כ כולל מע\"מ"));
        set(QStringLiteral("SumTotalWithVat"), FormatFloatPattern(format, (vat + 100) * TotalAll / 100));
    };

    OnStartPage = [this](TQuickRep &) {
        // The logo is looked up once a print and drawn again on every page
        // (a bill of thousands of pages looked it up per page).
        if (!m_logoRead) {
            m_logoRead = true;
            // The count tells whether the call drew anything on this page. If it did, the last
            // primitive is copied for the following pages; if not, m_logo stays empty and later
            // pages skip it.
            const size_t before = CurrentPage() ? CurrentPage()->primitives.size() : 0;
            DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB);
            m_logo.reset();
            if (CurrentPage() && CurrentPage()->primitives.size() > before)
                m_logo = CurrentPage()->primitives.back();
        } else if (m_logo)
            AddPrimitive(*m_logo);
        // By spaces: the space of the page's first line under the caption.
        if (PrintMode == 2 && m_dm.Tb_KK->Active() && !m_dm.Tb_KK->Eof()) {
            // Built anew from the filter caption on every page; adding to the label's present text
            // would pile up the spaces of earlier pages.
            QString caption;
            m_dm.Projects->FilterCaption(caption);
            const QString sp = CurrentText(m_dm.Tb_KK, "Sp");
            aKoteret2->Caption = caption.replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n')
                                 + LangText("Space: ", "חלל: ") + sp + QLatin1Char('-') + m_dm.Spaces->GetSpaceTeur(0, sp);
            // The caption has just gained a line, so the column titles must be moved before the
            // page header is drawn.
            layoutHeader();
        }
    };
    BeforePrint = [this](TQuickRep &, bool &) {
        // An earlier print without prices may have left these bands off, so they all start on and
        // are switched off again below as needed.
        for (TQRBand *b : {QRBand1, QRBand2, QRBand3, QRBand4, SummaryBand1})
            b->Enabled = true;
        ApplyLanguage();
        SetLogoTopMargin(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB);
        const bool mivne = m_dm.GetWithMivne();
        // Header and footer go on and off together, and a level that is off gets an empty
        // expression so that it causes no breaks.
        QRGroup1->Enabled = QRBand3->Enabled = mivne;
        QRGroup1->Expression = mivne ? QStringLiteral("Tb_KK.CalMivne") : QString();
        // Space lines in mode 1, space groups in mode 2.
        QRSubDetail1->Enabled = PrintMode == 1;
        if (QRSubDetail1->Enabled)
            loadSpaceRows();
        const bool spaces = PrintMode == 2;
        QRGroup3->Enabled = QRBand4->Enabled = spaces;
        QRGroup3->Expression = spaces ? QStringLiteral("Tb_KK.Sp") : QString();
        // TotalAll has no group header to clear it, so without this a second print would add to
        // the first one's sum.
        TotalAll = TotalSp = TotalMivne = TotalPrk = TotalTatPrk = 0;
        // Makes the first page look the logo up again, as the contract may have changed since the
        // last print.
        m_logoRead = false;
        aTarHadpasa->Caption =
            LangText("Print Date: ", "תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        aKoteret1->Caption = LangText("Quantities List", "כתב כמויות");
        QString caption;
        m_dm.Projects->FilterCaption(caption);
        aKoteret2->Caption = caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        layoutHeader();
        // Comes after the mode's switches so that it overrides them: in mode 2 without prices the
        // space headings remain, but their footers do not.
        WithoutPrices = WithoutPricesCheck;
        if (WithoutPrices)
            for (TQRBand *b : {QRBand1, QRBand2, QRBand3, QRBand4, SummaryBand1})
                b->Enabled = false;
    };
    // Printing has moved Tb_KK to its end, so the window gets it back on the first item.
    AfterPrint = [this](TQuickRep &) {
        if (m_dm.Tb_KK->Active())
            m_dm.Tb_KK->First();
    };
}

// Must run after every change of aKoteret2's caption. It measures the wrapped text and places the
// titles and the band's height by it.
void TKKRep::layoutHeader()
{
    // The filter caption may run to several lines: the headings go under it.
    aKoteret2->Height = MeasureTextHeight(aKoteret2->EffectiveFont(), aKoteret2->Caption, aKoteret2->Width, true) + 2;
    // The titles never rise above their designed place. The caption starts at 46: a height of 20
    // gives 70, while a height of 50 gives 100, with the second row at 118 and a header of 138.
    const double top = qMax(kHeadTop, aKoteret2->Top + aKoteret2->Height + 4);
    for (const char *name : {"HeadSeif", "HeadKam", "HeadPrc", "HeadShk"})
        ChildBand2->FindItem(QLatin1String(name))->Top = top;
    for (const char *name : {"HeadSa", "HeadTeur", "HeadYm"})
        ChildBand2->FindItem(QLatin1String(name))->Top = top + kHead;
    PageHeaderBand1->Height = top + 2 * kHead + 2;
}

// Called at the start of each print but acts only the first time, so the report's direction and
// column titles keep the language of that print.
void TKKRep::ApplyLanguage()
{
    if (m_languageApplied)
        return;
    m_languageApplied = true;
    Font.setFamily(QStringLiteral("Tahoma"));
    if (!HebrewInterface) {
        ApplyReportLeftToRight(this);
        const std::pair<const char *, const char *> english[] = {
            {"HeadSeif", "Item"},     {"HeadSa", "Code"},   {"HeadTeur", "Description"}, {"HeadYm", "Unit"},
            {"HeadKam", "Quantity"}, {"HeadPrc", "Price"}, {"HeadShk", "Total"}};
        for (const auto &[name, text] : english)
            static_cast<TQRLabel *>(ChildBand2->FindItem(QLatin1String(name)))->Caption = QLatin1String(text);
    }
    QRShrinkControlsOnce(DetailBand1);
    QRShrinkControlsOnce(QRSubDetail1);
    // These are the tops build() gave the two title rows, 70 and 88. BeforePrint therefore calls
    // this method before layoutHeader(), which may move them.
    QRAdjustControlHeights(ChildBand2, kHeadTop);
    QRAdjustControlHeights(ChildBand2, kHeadTop + kHead);
}
