/*
 * Prints the bill's items from temporary result tables, grouped by building, chapter and sub
 * chapter and, if asked for, by space, with cost totals in the group footers. The constructor
 * creates the bands, cells and print handlers once; PreparePage then chooses the SQL, opens the
 * queries, switches bands on or off and calls ApplyColumnChoice to place the cells. While
 * printing, the handlers read the current row of the query, and the space rows come from a second
 * query reopened per item. The lower part builds the sheet's title texts, which other pages can
 * use as well through FillPageTitles.
 */
#include "HHRep_Perut.h"

#include "Bills.h"
#include "BillBudgetAnswers.h"

#include "business/BoundSelect.h"
#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/Spaces.h"
#include "platform/db/Field.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportItems.h"

#include <QDate>

#include <algorithm>
#include <tuple>

namespace {

// The rows of one item per space: reopened for every item the page prints.
class TSpaceRows : public TDataSetReportSource
{
public:
    // Both queries belong to the page; this source only points to them, so it must not be used
    // after they are gone.
    TSpaceRows(TQuery *sp, TQuery *master) : TDataSetReportSource(sp), m_sp(sp), m_master(master) {}
    QString Name() const override { return QStringLiteral("QuerySp"); }
    void First() override
    {
        // The query is closed before its parameters change and opened again for the item the
        // master query stands on. The base class may go to the first row only after that, or it
        // would start on the previous item's rows.
        m_sp->Close();
        for (const char *p : {"Pr", "Tpr", "Sa"})
            m_sp->ParamByName(QLatin1String(p)).SetAsString(m_master->FieldByName(QLatin1String(p)).AsString());
        m_sp->ParamByName(QStringLiteral("Num")).SetAsInteger(m_master->FieldByName(QStringLiteral("Num")).AsInteger());
        m_sp->Open();
        TDataSetReportSource::First();
    }

private:
    TQuery *m_sp;
    TQuery *m_master;
};

// Reading order from the start edge (the right in Hebrew).
enum Col { cSug, cSa, cTeur, cYm, cOpt1, cOpt2, cOpt3, cOpt4, cOpt5, cOpt6, cKam, cBtz, cPrc, cAlut, cCount };
// All four tables are indexed by Col and have to change together with it. The names here serve
// both as the fields the cells read and, through name(), as the keys by which cells and headings
// are found.
const char *const kFields[cCount] = {"LookSug", "Sa", "Teur", "LookYm", "MiztaberKodem", "BtzHelkiKodem", "Kam",
                                     "AlutHoz", "Ahuz", "ThisMon", "Miztaber", "BtzHelki", "Prc", "Alut"};
// The description's 0 is a placeholder: ApplyColumnChoice computes its width from the space left
// over.
const double kWidths[cCount] = {40, 80, 0, 36, 62, 62, 62, 72, 56, 66, 70, 46, 76, 92};
const char *const kHebrew[cCount] = {"סוג", "קוד", "תאור", "י\"מ", "מצטבר קודם", "ביצוע חלקי קודם", "כמות\nחוזה",
                                     "עלות חוזה", "אחוז ביצוע", "כמות\nבחשבון זה", "כמות", "ב. חלקי",
                                     "מחיר\nיחידה", "עלות"};
const char *const kEnglish[cCount] = {"Type", "Code", "Description", "Unit", "Previous Aggregate", "Previous Appr %",
                                      "Contract\nQuantity", "Contract Cost", "Completion %", "This Month\nQuantity",
                                      "Quantity", "Appr %", "Unit\nPrice", "Total"};
const double kHeadTop = 18;
// The space's description on its row under the item.
const double kSpaceTeurWidth = 260;

// Cells use an empty prefix and headings "Head_", so the code column is "Sa" in a row and
// "Head_Sa" in a heading band.
QString name(const char *prefix, int c)
{
    return QLatin1String(prefix) + QLatin1String(kFields[c]);
}

// A flag counts as set only when it converts to a nonzero integer. Missing rows, NULL and text
// that is not a number all read as off.
bool on(const QVariant &v)
{
    return v.isValid() && !v.isNull() && v.toInt() != 0;
}

} // namespace

THHRep_Perut::THHRep_Perut(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_Perut"), owner),
      m_query(NewQueryOnConnection(&RequireConnection(dm.DB))),
      m_querySp(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    m_query->SetName(QStringLiteral("Query"));
    m_querySp->SetName(QStringLiteral("QuerySp"));
    // The budget's warnings where the program answers them.
    if (TBillBudgetAnswers *budget = dm.Bills ? dm.Bills->Budget : nullptr) {
        // Both hooks stay empty when there is no budget object, and BillTitle tests for that
        // before calling them. They hold a plain pointer to the budget, which must outlive their
        // use.
        HasUnlinkedReportedItems = [budget](const QString &pr, const QString &tpr, int num) {
            return budget->HasUnlinkedReportedItems(pr, tpr, num);
        };
        // The keys are fetched when the question is asked, so the answer concerns the contract of
        // the bill row current at that moment.
        IsBillOverKisui = [this, budget](int n) { return budget->IsBillOverKisuiOf(pr(), tpr(), n); };
    }
    m_querySp->SQL.Assign({QStringLiteral("SELECT a.*,sp.Teur as TeurSp FROM"), QStringLiteral("   Contracts_Tmp_HH_Sp a"),
                           QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("   ctSp sp"),
                           QStringLiteral("ON (a.Pr=sp.Pr AND a.Tpr=sp.Tpr AND a.Num=sp.Num AND a.Sp=sp.Sp)"),
                           QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Sa=:Sa AND a.Num=:Num"),
                           QStringLiteral("ORDER BY a.Sp")});
    // The space rows are read again for every item: their formats (the
    // amounts' thousands separators) follow each reading.
    m_querySp->AfterOpen = [this](TDataSet &) { formatFields(*m_querySp); };
    m_spSource = std::make_unique<TSpaceRows>(m_querySp.get(), m_query.get());
    SetDataSet(m_query.get());

    TitleBand1->Height = 40;
    buildHeadings(*TitleBand1);
    ChildBand1->Height = 40;
    buildHeadings(*ChildBand1);
    // The title band never prints a sheet break of its own here: the detail
    // page follows other pages on a new sheet (see PreparePage).

    SpaceGroup = &group(QStringLiteral("SpaceGroup"), QStringLiteral("Query.SpNum"));
    // The groups are added from the outermost to the innermost and their footers further down in
    // the opposite order, so sub chapter totals close before chapter, building and space totals.
    MivneGroup = &group(QStringLiteral("MivneGroup"), QStringLiteral("Query.Mivne"));
    PrkGroup = &group(QStringLiteral("PrkGroup"), QStringLiteral("Query.Prk"));
    TatPrkGroup = &group(QStringLiteral("TatPrkGroup"), QStringLiteral("Query.TatPrk"));
    ItemBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("ItemBand"));
    ItemBand->Height = 17;
    buildRow(*ItemBand, false);
    SpaceBand = &AddBand(TQRBandType::rbSubDetail, QStringLiteral("SpaceBand"));
    SpaceBand->Height = 17;
    SpaceBand->DataSource = m_spSource.get();
    buildRow(*SpaceBand, true);
    TatPrkFooter = &footer(*TatPrkGroup, QStringLiteral("TatPrkFooter"));
    PrkFooter = &footer(*PrkGroup, QStringLiteral("PrkFooter"));
    MivneFooter = &footer(*MivneGroup, QStringLiteral("MivneFooter"));
    SpaceFooter = &footer(*SpaceGroup, QStringLiteral("SpaceFooter"));

    // These two heights are copied into the handlers below as they are now, 17 each. The group
    // heights are read at print time instead, because PreparePage changes some of them.
    const double itemH = ItemBand->Height, spaceH = SpaceBand->Height;
    // Every cell is framed by itself: the frames follow the cells when the
    // page is mirrored.
    ItemBand->BeforePrint = [this](TQRBand &band, bool &) {
        // The footers that may follow are counted in, so that the last row does not part from its
        // totals: 17 + 18 + 18 + 16 = 69 with buildings on. When space rows are printed they make
        // this test themselves, as they come after the item.
        if (!SpaceBand->Enabled)
            NewPageIfNoRoom(this, band.Height + TatPrkFooter->Height + PrkFooter->Height + MivneFooter->Height);
    };
    SpaceBand->BeforePrint = [this](TQRBand &band, bool &) {
        NewPageIfNoRoom(this, band.Height + TatPrkFooter->Height + PrkFooter->Height + MivneFooter->Height);
    };
    MivneGroup->BeforePrint = [this, itemH, spaceH](TQRBand &b, bool &) {
        // A building heading asks for room for itself, the two headings below it, three items and
        // a space row: 51 + 17 + 16 + 18 + 18 = 120. Otherwise headings could be left alone at the
        // foot of a sheet.
        NewPageIfNoRoom(this, 3 * itemH + spaceH + b.Height + PrkGroup->Height + TatPrkGroup->Height);
    };
    PrkGroup->BeforePrint = [this, itemH, spaceH](TQRBand &b, bool &) {
        NewPageIfNoRoom(this, itemH + spaceH + b.Height + TatPrkGroup->Height);
    };
    TatPrkGroup->BeforePrint = [this, itemH, spaceH](TQRBand &b, bool &) {
        NewPageIfNoRoom(this, itemH + spaceH + b.Height);
    };
    SpaceGroup->BeforePrint = [this, itemH, spaceH](TQRBand &b, bool &) {
        NewPageIfNoRoom(this, 3 * itemH + spaceH + b.Height + MivneGroup->Height + PrkGroup->Height + TatPrkGroup->Height);
    };
    PageHeader->BeforePrint = [this](TQRBand &, bool &) {
        // Grouped by spaces, the details line names the space of the sheet.
        if (GroupedBySpaces && !TitlesOverridden && m_query->Active())
            FillPageTitles(aTarHadpasa, aTarHafaka, aKoteret1, aKoteret2);
    };
    FillTitles = [this](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { FillPageTitles(a, b, c, d); };
    LogoFlag = QStringLiteral("ctHH_Logo_Perut");
    OnStartPage = [this](TQuickRep &) { DrawLogoIfOn(); };
}

THHRep_Perut::~THHRep_Perut() = default;

// The three keys are read from the current bill row at every call and not stored. Moving that row
// while the page is printing would therefore mix the titles of one bill with the rows of another.
QString THHRep_Perut::pr() const
{
    return CurrentText(DM().Tb_HH, "Pr");
}

QString THHRep_Perut::tpr() const
{
    return CurrentText(DM().Tb_HH, "Tpr");
}

int THHRep_Perut::num() const
{
    return CurrentText(DM().Tb_HH, "Num").toInt();
}

// No horizontal positions are set here. ApplyColumnChoice places the headings at each preparation,
// finding them by the names given here, and it also sets the final tops and heights.
void THHRep_Perut::buildHeadings(TQRBand &band)
{
    auto head = [&band](const QString &n, const QString &caption, double top, double height) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(n);
        l.Caption = caption;
        l.Top = top;
        l.Height = height;
        l.Alignment = Qt::AlignHCenter;
        l.RightToLeft = true;
        l.Frame.All(true);
        l.Color = Qt::lightGray;
        return l;
    };
    head(QStringLiteral("HeadSeif"), QStringLiteral("סעיף"), 0, kHeadTop);
    head(QStringLiteral("HeadMiztaber"), QStringLiteral("מצטבר"), 0, kHeadTop);
    for (int c = 0; c < cCount; ++c) {
        const bool underGroup = c == cSug || c == cSa || c == cKam || c == cBtz;
        auto &l = head(name("Head_", c), QString::fromUtf8(kHebrew[c]), underGroup ? kHeadTop : 0,
                       underGroup ? 22 : 40);
        if (!underGroup)
            l.Top = kHeadTop; // one row of frames: every cell of the lower row
        l.Height = 22;
    }
}

// Item and space rows get cells with the same names, so that ApplyColumnChoice can place both with
// one loop. A space row differs in the fields behind code and description and in the cells it
// leaves blank.
void THHRep_Perut::buildRow(TQRBand &band, bool spaceRow)
{
    for (int c = 0; c < cCount; ++c) {
        auto &t = band.Add<TQRDBText>(name("", c));
        t.DataField = QLatin1String(kFields[c]);
        t.Top = 0;
        t.Height = band.Height;
        t.AutoStretch = c == cTeur || c == cPrc;
        // Only the description wraps: a code or an amount broken at its
        // dots or commas, in a row of fixed height, would read as another;
        // it prints smaller instead when it is wider than its column.
        t.WordWrap = c == cTeur;
        t.ShrinkToFit = c != cTeur;
        t.RightToLeft = c == cTeur || c == cSug || c == cYm;
        t.Frame.All(true);
        // From the first optional column on, the cells hold figures, which stay right-aligned even
        // when the page is mirrored.
        if (c >= cOpt1)
            t.KeepAlignmentWhenMirrored = true, t.Alignment = Qt::AlignRight;
    }
    TQuery *q = spaceRow ? m_querySp.get() : m_query.get();
    // Fields are looked up at each print and not kept, because the query is reopened with
    // different SQL. A column that the current result lacks gives null, which the handlers below
    // test for.
    auto field = [q](const char *f) -> TField * { return q->FindField(QLatin1String(f)); };
    auto *sug = static_cast<TQRDBText *>(band.FindItem(QStringLiteral("LookSug")));
    auto *sa = static_cast<TQRDBText *>(band.FindItem(QStringLiteral("Sa")));
    auto *teur = static_cast<TQRDBText *>(band.FindItem(QStringLiteral("Teur")));
    if (spaceRow) {
        sa->DataField = QStringLiteral("Sp");
        teur->DataField = QStringLiteral("TeurSp");
        sug->OnPrint = [](TQRCustomLabel &, QString &v) { v.clear(); };
        static_cast<TQRDBText *>(band.FindItem(QStringLiteral("LookYm")))->OnPrint =
            [](TQRCustomLabel &, QString &v) { v.clear(); };
    } else {
        // An asterisk marks an item whose DoHit is present but off. The background is set in both
        // cases, since the same cell prints row after row and would otherwise keep the gray of an
        // earlier one.
        sug->OnPrint = [field](TQRCustomLabel &l, QString &v) {
            TField *hit = field("DoHit");
            if (hit && !on(hit->Value()))
                v += QLatin1Char('*');
            TField *charged = field("TprLeHiyuv");
            l.Color = charged && !charged->AsString().trimmed().isEmpty() ? QColor(Qt::lightGray) : QColor(Qt::white);
        };
        sa->OnPrint = [this, field](TQRCustomLabel &, QString &v) {
            const QString code = field("Sa") ? field("Sa")->AsString() : QString();
            v = code.isEmpty() ? QString() : DM().FormatItemCode(code);
        };
    }
    auto *kam = static_cast<TQRDBText *>(band.FindItem(QStringLiteral("Miztaber")));
    // Red marks a completion above 100 percent; exactly 100 stays black. Black has to be set again
    // explicitly for the rows that follow a red one.
    kam->OnPrint = [field](TQRCustomLabel &l, QString &) {
        TField *ahuz = field("Ahuz");
        l.FontColor = ahuz && !ahuz->IsNull() && ahuz->AsFloat() > 100 ? QColor(Qt::red) : QColor(Qt::black);
    };
    auto *prc = static_cast<TQRDBText *>(band.FindItem(QStringLiteral("Prc")));
    prc->OnPrint = [this, field, spaceRow](TQRCustomLabel &, QString &v) {
        if (spaceRow) {
            v.clear();
            return;
        }
        // Without a discount the formatted price stands as it is. With a price of 200 and a
        // discount of 15, IsCustomer1270 gives the net price, 85 * 200 / 100 = 170; otherwise 200
        // is printed with "(15%)" on a second line, for which the cell must be able to stretch.
        TField *han = field("AhuzHan");
        const double discount = han && !han->IsNull() ? han->AsFloat() : 0;
        if (discount == 0)
            return;
        const double price = field("Prc") ? field("Prc")->AsFloat() : 0;
        if (IsCustomer1270(DM().DB))
            v = FormatFloatPattern(DM().PriceFormat(), (100 - discount) * price / 100);
        else
            v += QStringLiteral("\n(") + FormatFloatPattern(QStringLiteral("#.####"), discount) + QStringLiteral("%)");
    };
    // The contract cost after the item's discount.
    static_cast<TQRDBText *>(band.FindItem(QStringLiteral("AlutHoz")))->OnPrint =
        [this, field](TQRCustomLabel &, QString &v) {
            // The printed value is computed here and replaces the field's own text. A price of 50,
            // a discount of 10 and a contract quantity of 20 give 90 * 50 / 100 * 20 = 900; a
            // missing column counts as 0.
            const double han = field("AhuzHan") ? field("AhuzHan")->AsFloat() : 0;
            const double prc = field("Prc") ? field("Prc")->AsFloat() : 0;
            const double kamHoz = field("Kam") ? field("Kam")->AsFloat() : 0;
            v = FormatFloatPattern(DM().AmountFormat(), (100 - han) * prc / 100 * kamHoz);
        };
    static_cast<TQRDBText *>(band.FindItem(QStringLiteral("ThisMon")))->OnPrint =
        [field](TQRCustomLabel &, QString &v) {
            TField *f = field("ThisMon");
            if (!f || f->IsNull() || f->AsFloat() == 0)
                v.clear();
        };
}

TQRBand &THHRep_Perut::group(const QString &n, const QString &fieldExpr)
{
    TQRBand &g = AddBand(TQRBandType::rbGroupHeader, n);
    g.Expression = fieldExpr;
    g.Height = 18;
    auto &l = g.Add<TQRLabel>(n + QStringLiteral("Caption"));
    l.Left = 0;
    l.Width = 700;
    l.Top = 1;
    l.RightToLeft = true;
    l.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    // Cuts off the six characters of "Query.", so "Query.Prk" leaves "Prk". An expression passed
    // to this method must start with that prefix, because the rest is used as a field name.
    const QString key = fieldExpr.mid(6);
    l.OnPrint = [this, key](TQRCustomLabel &, QString &v) {
        // The captions are read from the query's current row. The description lookups for
        // building, chapter and sub chapter take the full item code, not the group's code, while
        // the space lookup takes the space code itself.
        const QString code = m_query->FieldByName(key).AsString();
        const QString sa = m_query->FieldByName(QStringLiteral("Sa")).AsString();
        QString teur;
        if (key == QLatin1String("SpNum")) {
            teur = DM().Spaces->GetSpaceTeur(num(), code);
            v = code + QStringLiteral(" - ") + teur;
        } else if (key == QLatin1String("Mivne")) {
            DM().GetMivneTeur(sa, num(), teur);
            v = LangText("Building ", "מבנה ") + code + QStringLiteral(" - ") + teur;
        } else if (key == QLatin1String("Prk")) {
            DM().GetPrkTeur(sa, num(), teur);
            v = LangText("Chapter ", "פרק ") + code + QStringLiteral(" - ") + teur;
        } else {
            DM().GetTatPrkTeur(sa, num(), teur);
            v = LangText("Sub Chapter ", "תת פרק ") + code + QStringLiteral(" - ") + teur;
        }
    };
    return g;
}

TQRBand &THHRep_Perut::footer(TQRBand &g, const QString &n)
{
    TQRBand &f = AddBand(TQRBandType::rbGroupFooter, n);
    // Ties the footer to its group header, whose expression also supplies the key for the caption
    // below.
    g.FooterBand = &f;
    f.Height = 18;
    auto &l = f.Add<TQRLabel>(n + QStringLiteral("Caption"));
    l.Left = 0;
    l.Width = 600;
    l.Top = 1;
    l.RightToLeft = true;
    l.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    const QString key = g.Expression.mid(6);
    l.OnPrint = [this, key](TQRCustomLabel &, QString &v) {
        // The caption reads the query again, so the row current when the footer prints must still
        // belong to the group being closed.
        const QString code = m_query->FieldByName(key).AsString();
        const QString sa = m_query->FieldByName(QStringLiteral("Sa")).AsString();
        QString teur;
        if (key == QLatin1String("SpNum")) {
            v = LangText("Total For- ", "סה\"כ ל- ") + code + QStringLiteral(" - ") + DM().Spaces->GetSpaceTeur(num(), code);
        } else if (key == QLatin1String("Mivne")) {
            DM().GetMivneTeur(sa, num(), teur);
            v = LangText("Total For Building ", "סה\"כ למבנה ") + code + QStringLiteral(" - ") + teur;
        } else if (key == QLatin1String("Prk")) {
            DM().GetPrkTeur(sa, num(), teur);
            v = LangText("Total For Chapter ", "סה\"כ לפרק ") + code + QStringLiteral(" - ") + teur;
        } else {
            DM().GetTatPrkTeur(sa, num(), teur);
            v = LangText("Total For Sub Chapter ", "סה\"כ לתת פרק ") + code + QStringLiteral(" - ") + teur;
        }
    };
    auto &sum = f.Add<TQRExpr>(n + QStringLiteral("Sum"));
    // Each footer has a sum of its own, cleared once printed, so the totals of the different
    // levels run side by side and every group starts from zero.
    sum.SetExpression(QStringLiteral("SUM(Query.Alut)"));
    sum.ResetAfterPrint = true;
    // Under the cost column.
    sum.Top = 1;
    // The cost column is placed first from the far end, whichever optional columns are chosen, so
    // this fixed position stays under it.
    sum.Left = BandWidth() - kWidths[cAlut];
    sum.Width = kWidths[cAlut];
    sum.Alignment = Qt::AlignRight;
    sum.KeepAlignmentWhenMirrored = true;
    sum.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    sum.WordWrap = false;
    sum.ShrinkToFit = true;
    sum.OnPrint = [this](TQRCustomLabel &, QString &v) { v = FormatFloatPattern(DM().AmountFormat(), v.toDouble()); };
    return f;
}

// Must run again after any change to Columns, as the positions of the unit and description depend
// on it. With a band 1000 wide and only the last optional column chosen, the cumulative columns
// start at 1000 - 92 - 76 - 46 - 70 = 716, that column at 650, the unit at 614, and the
// description runs from 120 to 614.
void THHRep_Perut::ApplyColumnChoice()
{
    const double w = BandWidth();
    // From the far end: cost, price, the two cumulative columns, then the
    // chosen optional columns towards the description, the unit, and the
    // description takes what is left after kind and code.
    double x = w;
    // Moves one column in the heading bands and the row bands together, which keeps them aligned.
    // A band without an item of that name is passed over.
    auto place = [this](int c, double left, double width, bool enabled) {
        for (TQRBand *b : {TitleBand1, ChildBand1, ItemBand, SpaceBand}) {
            const QString n = b == TitleBand1 || b == ChildBand1 ? name("Head_", c) : name("", c);
            if (TQRPrintable *i = b->FindItem(n)) {
                i->Left = left;
                i->Width = width;
                i->Enabled = enabled;
            }
        }
    };
    for (int c : {cAlut, cPrc, cBtz, cKam}) {
        x -= kWidths[c];
        place(c, x, kWidths[c], true);
    }
    // Kept for the joint heading over the two cumulative columns, since x moves on from here.
    const double cumulativeLeft = x;
    // Columns[0] stands for the first optional column. One that is not chosen is disabled and
    // takes no width, so its neighbours close up.
    for (int c = cOpt6; c >= cOpt1; --c) {
        const bool chosen = Columns[size_t(c - cOpt1)];
        if (chosen)
            x -= kWidths[c];
        place(c, x, kWidths[c], chosen);
    }
    x -= kWidths[cYm];
    place(cYm, x, kWidths[cYm], true);
    place(cSug, 0, kWidths[cSug], true);
    place(cSa, kWidths[cSug], kWidths[cSa], true);
    const double teurLeft = kWidths[cSug] + kWidths[cSa];
    place(cTeur, teurLeft, x - teurLeft, true);
    // A space row stands indented under its item: the space's description
    // ends where the unit column ends, the space code just before it, and
    // the empty cell from there back to the kind cell's edge.
    const double unitEnd = x + kWidths[cYm];
    // At most 260, and less when many columns are chosen, so that the space code never starts
    // before the end of the kind column. In the example above the unit ends at 650: the
    // description gets 260 from 390 on, the code starts at 310 and the empty cell fills 0 to 310.
    const double spTeurWidth = std::min(kSpaceTeurWidth, unitEnd - kWidths[cSug] - kWidths[cSa]);
    const double spCodeLeft = unitEnd - spTeurWidth - kWidths[cSa];
    // This overrides what place() has just set for the space band, so it has to come after those
    // calls.
    for (auto [c, left, width] : {std::tuple{int(cTeur), unitEnd - spTeurWidth, spTeurWidth},
                                  std::tuple{int(cSa), spCodeLeft, kWidths[cSa]},
                                  std::tuple{int(cSug), 0.0, spCodeLeft}}) {
        TQRPrintable *i = SpaceBand->FindItem(name("", c));
        i->Left = left;
        i->Width = width;
    }
    // The space's description covers the unit column on this row. place() switches the cell on at
    // each run, so it must be switched off again here.
    SpaceBand->FindItem(name("", cYm))->Enabled = false;
    for (TQRBand *b : {TitleBand1, ChildBand1}) {
        if (TQRPrintable *seif = b->FindItem(QStringLiteral("HeadSeif"))) {
            seif->Left = 0;
            seif->Width = teurLeft;
        }
        if (TQRPrintable *cum = b->FindItem(QStringLiteral("HeadMiztaber"))) {
            cum->Left = cumulativeLeft;
            cum->Width = kWidths[cKam] + kWidths[cBtz];
        }
        // Headings that are not under a group span both rows.
        for (int c = 0; c < cCount; ++c) {
            TQRPrintable *h = b->FindItem(name("Head_", c));
            const bool underGroup = c == cSug || c == cSa || c == cKam || c == cBtz;
            // The two rows are 18 and 22 high. A heading under a joint one takes the lower row;
            // the others start at the top and take 40.
            h->Top = underGroup ? kHeadTop : 0;
            h->Height = underGroup ? 22 : 40;
        }
    }
}

// The captions are replaced in both heading bands; the lookups rely on buildHeadings having
// created every heading under its name.
void THHRep_Perut::SetEnglishCaptions()
{
    for (TQRBand *b : {TitleBand1, ChildBand1}) {
        for (int c = 0; c < cCount; ++c)
            static_cast<TQRLabel *>(b->FindItem(name("Head_", c)))->Caption = QLatin1String(kEnglish[c]);
        static_cast<TQRLabel *>(b->FindItem(QStringLiteral("HeadSeif")))->Caption = QStringLiteral("Item");
        static_cast<TQRLabel *>(b->FindItem(QStringLiteral("HeadMiztaber")))->Caption = QStringLiteral("Aggregate");
    }
}

// Has to be called after a query is opened, since it works on the fields of the result. Names that
// a result lacks are skipped, so one list serves both queries. Quantities get their text from a
// handler, the rest use a display format.
void THHRep_Perut::formatFields(TQuery &query)
{
    for (const char *f : {"Kam", "KamM", "Miztaber", "MiztaberKodem", "ThisMon"})
        if (TField *fd = query.FindField(QLatin1String(f)))
            fd->OnGetText = [this](TField &s, QString &t, bool d) { DM().Tb_KKKamGetText(s, t, d); };
    for (const char *f : {"Prc"})
        if (TField *fd = query.FindField(QLatin1String(f)))
            fd->DisplayFormat = DM().PriceFormat();
    for (const char *f : {"Alut", "AlutThisMon"})
        if (TField *fd = query.FindField(QLatin1String(f)))
            fd->DisplayFormat = DM().AmountFormat();
    for (const char *f : {"Ahuz", "BtzHelki", "BtzHelkiKodem"})
        if (TField *fd = query.FindField(QLatin1String(f)))
            fd->DisplayFormat = DM().PercentFormat();
}

void THHRep_Perut::PreparePage()
{
    // The detail page starts a sheet of its own when other pages come first.
    TitleBreak = IsCustomer1270(DM().DB) || GetSetupValue(DM().DB, QStringLiteral("SikumOnFirstPage")).toBool()
                     ? TTitleBreak::NewSheet
                     : TTitleBreak::Continue;
    const int n = num();
    // Both queries are closed before the temporary space table is filled again and before the SQL
    // changes.
    m_query->Close();
    m_querySp->Close();
    m_spaceContract = DM().IsSpaceContract(n);
    // The temporary table must be filled before the query that reads it is opened. Sorting by
    // space first keeps the rows of a space together, without which SpaceGroup would open several
    // times for one space. SpNum exists only in this SQL; the other branch leaves that group
    // disabled.
    if (GroupedBySpaces) {
        DM().FillBillSpacesTemp(n);
        m_query->SQL.Assign({QStringLiteral("SELECT a.*,a.Sp as SpNum,sp.Teur as TeurSp FROM"),
                             QStringLiteral("   Contracts_Tmp_HH_Sp a"), QStringLiteral("LEFT OUTER JOIN"),
                             QStringLiteral("   ctSp sp"),
                             QStringLiteral("ON (a.Pr=sp.Pr AND a.Tpr=sp.Tpr AND a.Num=sp.Num AND a.Sp=sp.Sp)"),
                             QStringLiteral("WHERE COALESCE(a.AlutThisMon,0)<>0 OR COALESCE(a.Alut,0)<>0"),
                             QStringLiteral("ORDER BY a.Sp,a.Sa")});
        m_query->Open();
        // The rows are already one per item and space, so space rows beneath them would repeat
        // them.
        SpaceBand->Enabled = false;
    } else {
        QStringList sql{QStringLiteral("SELECT * FROM Contracts_Tmp_HH_SaList")};
        // Either figure is enough to keep an item: with 5 reported before and -5 in this bill the
        // cumulative quantity is 0, yet the item is printed. NULL counts as 0.
        if (!WithUnreportedItems)
            sql << QStringLiteral("WHERE COALESCE(Miztaber,0)<>0 OR COALESCE(ThisMon,0)<>0");
        sql << QStringLiteral("ORDER BY Sa");
        m_query->SQL.Assign(sql);
        m_query->Open();
        // Space rows need both a contract with spaces and ShowSpaceRows; the temporary table is
        // filled for such a contract in either case.
        if (m_spaceContract) {
            DM().FillBillSpacesTemp(n);
            SpaceBand->Enabled = ShowSpaceRows;
        } else {
            SpaceBand->Enabled = false;
        }
    }
    formatFields(*m_query);
    // Opens the space query once for this bill; during the print the row source closes it and
    // reopens it with the keys of each item.
    if (SpaceBand->Enabled) {
        m_querySp->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        m_querySp->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        m_querySp->ParamByName(QStringLiteral("Sa")).SetAsString(QString());
        m_querySp->ParamByName(QStringLiteral("Num")).SetAsInteger(n);
        m_querySp->Open();
        formatFields(*m_querySp);
    }
    // A disabled band is also cut off from its source, so the space query is not run for the
    // items.
    SpaceBand->DataSource = SpaceBand->Enabled ? m_spSource.get() : nullptr;
    const bool withMivne = DM().GetWithMivne();
    MivneGroup->Enabled = MivneFooter->Enabled = withMivne;
    // The height goes to 0 together with the switch, because the tests for room on the sheet add
    // up band heights without asking whether a band is enabled.
    MivneGroup->Height = MivneFooter->Height = withMivne ? 16 : 0;
    SpaceGroup->Enabled = SpaceFooter->Enabled = GroupedBySpaces;
    SpaceGroup->Height = SpaceFooter->Height = GroupedBySpaces ? 16 : 0;
    // Runs at each preparation, so a changed choice of columns takes effect the next time the page
    // is prepared.
    ApplyColumnChoice();
}

// ------------------------------------------------------------ page titles

QString THHRep_Perut::ContractorLine()
{
    // A contract with a contractor gives code, name and, if there is one, the company number;
    // without a contractor only the name is returned.
    const int n = num();
    TBills &bills = *DM().Bills;
    if (bills.ContractHasContractor(n)) {
        const int kbl = bills.BillKblCode(n);
        QString line = GetSpkHHCode(DM().DB, kbl, pr()) + QStringLiteral(" - ") + bills.CurrentBillKblName(n);
        const QString company = GetSpkCompanyNumber(DM().DB, kbl);
        if (!company.isEmpty())
            line += LangText(", L.D- ", ", ע.מ- ") + company;
        return line;
    }
    return bills.CurrentBillKblName(n);
}

// Builds the basic title from bill kind, number and month, then puts warnings in front of it one
// after another. The order of the tests is therefore visible in print: the last warning that
// applies stands first.
QString THHRep_Perut::BillTitle()
{
    TDatabase *db = DM().DB;
    const QString p = pr(), t = tpr();
    const int n = num();
    const TBinds key{{QStringLiteral("Pr"), p}, {QStringLiteral("Tpr"), t}, {QStringLiteral("Num"), n}};
    auto billValue = [&](const char *column) {
        return SelectBound(db, QStringLiteral("SELECT ") + QLatin1String(column)
                                   + QStringLiteral(" AS Result FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                           QStringLiteral("Result"), key);
    };
    const bool final = on(billValue("Sofi"));
    // A bill marked final is named so whatever its number. Otherwise, with the first final bill at
    // 5, bill 6 is "Final + 1 (Completion)", bill 8 is "Final + 3" and bill 3 is "Partial"; when f
    // is below 1 the bill is partial too.
    const int f = DM().FirstFinalBillNum();
    QString kind;
    if (final)
        kind = QStringLiteral("**") + LangText("Final", "סופי") + QStringLiteral("**");
    else if (n > 1 && n == f + 1 && f > 0)
        kind = LangText("Final + 1 (Completion)", "סופי + 1 (השלמה)");
    else if (n < 2 || f < 1)
        kind = LangText("Partial", "חלקי");
    else if (f < n)
        kind = LangText("Final + ", "סופי + ") + QString::number(n - f);
    else
        kind = LangText("Partial", "חלקי");
    QString mark;
    // Origin or copy depends on WasPrinted as it stands now, so that flag must not be set before
    // the titles of the first printout have been built.
    if (GetSetupValue(db, QStringLiteral("MarkIsMakor")).toBool()) {
        if (on(billValue("WasPrinted")))
            mark = QStringLiteral(" - ")
                   + LangText(QStringLiteral("Copy"), IsCustomer1380(db) ? QStringLiteral("העתק * טיוטה לעיון בלבד *")
                                                                         : QStringLiteral("העתק"));
        else
            mark = QStringLiteral(" - ") + LangText("Origin", "מקור");
    }
    const QString month = MonthYearShortStr(billValue("WorkMon"));
    QString title;
    if (HebrewInterface)
        title = QStringLiteral("חשבון ") + kind + QStringLiteral(" מס' ") + QString::number(n)
                + QStringLiteral(" לחודש ביצוע ") + month + mark;
    else
        title = kind + QStringLiteral(" Bill Number ") + QString::number(n) + QStringLiteral(" For Month ") + month + mark;
    // Captures the title by reference and changes it in place; each call goes before the text of
    // the earlier ones.
    auto prefix = [&title](const QString &text) { title = text + title; };
    if (DM().IsAdish(n))
        prefix(LangText("*** Frozen, Not For Payment ***", "*** לא לתשלום ***"));
    // The quotation title replaces everything built so far, including the kind, the month and the
    // frozen warning. Warnings tested after this point can still be put before it.
    if (DM().IsPriceOffer(n))
        title = LangText("Quotation  Number ", "הצעת מחיר מס' ") + QString::number(n);
    // A contract with a nonzero NegativeBill is allowed a total below zero without this warning.
    if (DM().Bills->BillAmountThisMonth(n) < 0 && CurrentText(DM().Tb_Tpr, "NegativeBill").toInt() == 0)
        prefix(LangText("*** Total Payment Is Less Than Zero - Not For Payment ***",
                        "חשבון במינוס, יש לאפס אותו ולקזז את ההפרש מהפרויקט! "));
    // An empty hook counts as no, so without hooks the approval warning below depends on the
    // setup, the bill and the contract alone.
    const bool autoPdf = IsAutoPdfSave && IsAutoPdfSave();
    const bool signedAll = IsFullySigned && IsFullySigned();
    // The conditions must hold together: one of them failing, for example the bill having Meushar
    // set, is enough to leave the warning out.
    if (!autoPdf && !signedAll && GetSetupValue(db, QStringLiteral("ctForceEishurHH")).toBool()
        && !on(billValue("Meushar")) && DM().ContractKind(n) == 2 && !IsCustomer1270(db))
        prefix(LangText("*** Bill Was Not Approved - Not For Payment ***", "*** חשבון לא מאושר - לא לתשלום ***"));
    // The bill's keys are bound, never pasted into the text.
    const bool held = on(billValue("Eikuv")) || (final && on(billValue("EikuvFinal")));
    // Eikuv holds back any bill, EikuvFinal only one that is marked final.
    if (held)
        prefix(LangText("*** Payments Are Retarded - Not For Payment ***", "*** קבלן מעוכב תשלום - לא לתשלום ***"));
    if (IsCustomer1000Or1070(db)) {
        // At most one of the two budget warnings is given. Unlinked items come first, and the
        // budget overrun is asked about only when that answer is no or its hook is empty.
        if (HasUnlinkedReportedItems && HasUnlinkedReportedItems(p, t, n))
            prefix(LangText("*** Some items are not linked to budget - Not For Payment ***",
                            "*** קיימים סעיפים לא מקושרים לתקציב - לא לתשלום ***"));
        else if (IsBillOverKisui && IsBillOverKisui(n))
            prefix(LangText("*** Some budget items are over covered - Not For Payment ***",
                            "*** חוזה חורג מהתקציב - לא לתשלום ***"));
    }
    return title;
}

void THHRep_Perut::FillPageTitles(TQRLabel *printDate, TQRLabel *produced, TQRLabel *title, TQRLabel *details)
{
    // Overridden titles are copied as they are, in the order print date, production, title,
    // details, and nothing is read from the database.
    if (TitlesOverridden) {
        printDate->Caption = OverriddenTitles[0];
        produced->Caption = OverriddenTitles[1];
        title->Caption = OverriddenTitles[2];
        details->Caption = OverriddenTitles[3];
        return;
    }
    TDatabase *db = DM().DB;
    const int n = num();
    const TBinds key{{QStringLiteral("Pr"), pr()}, {QStringLiteral("Tpr"), tpr()}, {QStringLiteral("Num"), n}};
    const QString dateTime = QStringLiteral("dd/MM/yyyy HH:mm");
    printDate->Caption = IsCustomer1270(db) ? QStringLiteral(" ")
                                            : LangText("Print Date: ", "תאריך הדפסה: ")
                                                  + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    // With at least one row in Users the line names the producer and takes TimeHafaka; with none
    // it shows Tar and no name. A missing date gives an empty text after the caption.
    if (SelectFindsRow(db, QStringLiteral("SELECT 1 FROM Users LIMIT 1"))) {
        const QDateTime at = SelectBound(db, QStringLiteral("SELECT TimeHafaka FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                                         QStringLiteral("TimeHafaka"), key)
                                 .toDateTime();
        produced->Caption = LangText("Calculated By ", "הופק ע\"י ") + DM().Bills->BillProducerFullName(n) + QStringLiteral(" ")
                            + LangText("On: ", "בתאריך: ") + at.toString(dateTime);
    } else {
        const QDateTime at = SelectBound(db, QStringLiteral("SELECT Tar FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                                         QStringLiteral("Tar"), key)
                                 .toDateTime();
        produced->Caption = LangText("Calculated On: ", "הופק בתאריך: ") + at.toString(dateTime);
    }
    title->Caption = BillTitle();
    details->Width = PageHeader->Report() ? BandWidth() : details->Width;
    // The details are one caption whose lines are separated by carriage returns: contractor,
    // project and contract. The project's group is added in brackets only when it has a code.
    QString lines = LangText("Contractor: ", "קבלן: ") + ContractorLine() + QLatin1Char('\r')
                    + LangText("Project: ", "פרויקט: ") + pr() + QLatin1Char('-')
                    + SelectBound(db, QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr"), QStringLiteral("Teur"),
                                  {{QStringLiteral("Pr"), pr()}})
                          .toString();
    const QString group = GetPrGroupCode(db, pr());
    if (!group.isEmpty())
        lines += QStringLiteral(" (") + LangText("Group: ", "פרויקט על: ") + group + QLatin1Char('-')
                 + GetPrGroupTeur(db, pr()) + QLatin1Char(')');
    lines += QLatin1Char('\r') + LangText("Contract: ", "תת פרויקט: ") + tpr() + QLatin1Char('-')
                    + DM().Bills->ContractTeur(n);
    // SpNum is a column of the grouped SQL only, and its value is that of the current row. The
    // query must be open and have rows, which is why the page header fills these titles again
    // while printing.
    if (GroupedBySpaces && m_query->Active() && !m_query->IsEmpty()) {
        const QString sp = m_query->FieldByName(QStringLiteral("SpNum")).AsString();
        lines += LangText(", Space: ", ", חלל: ") + sp + QLatin1Char('-') + DM().Spaces->GetSpaceTeur(n, sp);
    }
    details->Caption = lines;
}
