/*
 * Builds and fills the summary page of a bill: a row per chapter and sub-chapter, grouped by
 * building, with contract, previous, current and cumulative amounts, percent done and balance. The
 * constructor lays out the bands once, and the handlers set there read the query and the running
 * totals at print time. PreparePage must run before each printout: it clears the totals, fills a
 * temporary table through FillRows and opens the sorted select over it through OpenRows. Detail
 * rows then add to the building and project totals, which the footer and summary bands print. The
 * object name chooses between chapter and space captions.
 */
#include "HHRep_Prakim.h"

#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

// Reading order from the start edge (the right in Hebrew).
enum Col { cCode, cTeur, cShk, cKodem, cThisMon, cAlut, cAhuz, cYitra, cCount };
// Indexed by Col, so the order must follow the enum. Each name serves both as the query field and
// as the name of the detail item that shows it. Kodem, Yitra and AhuzBtz are not columns of the
// temporary table; the select in OpenRows computes them.
const char *const kFields[cCount] = {"Prk", "TeurPrk", "Shk", "Kodem", "AlutThisMon", "Alut", "AhuzBtz", "Yitra"};
// The description's 0 is a placeholder: colWidth gives it what remains. The fixed columns take 760
// together, so a band 1000 wide leaves it 240.
const double kWidths[cCount] = {90, 0, 120, 120, 120, 120, 70, 120};
const double kHead = 18;

// Returns a column's offset from the start edge. With a band 1000 wide, Yitra starts at 880, Ahuz
// at 810 and Shk at 330, while the code stays at 0 and the description at 90.
double colLeft(double bandWidth, int c)
{
    // The amount columns from the far edge back; the description takes
    // what the code and the amounts leave.
    double x = bandWidth;
    // Takes off the columns that lie beyond c; the width of c itself comes off in the return
    // below.
    for (int k = cCount - 1; k > c; --k)
        x -= kWidths[k];
    if (c >= cShk)
        return x - kWidths[c];
    return c == cCode ? 0 : kWidths[cCode];
}

// The description runs from the end of the code column to the start of the contract column, 330 -
// 90 = 240 in a band 1000 wide, so it has no width of its own in kWidths.
double colWidth(double bandWidth, int c)
{
    if (c != cTeur)
        return kWidths[c];
    return colLeft(bandWidth, cShk) - kWidths[cCode];
}

QFont font(bool bold)
{
    return QFont(QStringLiteral("Tahoma"), 10, bold ? QFont::Bold : QFont::Normal);
}

// Makes a framed right-to-left label at the given place. The amount cells in totalsBand switch the
// direction back afterwards.
TQRLabel &cell(TQRBand &band, const QString &name, double left, double width, double top, double height)
{
    auto &l = band.Add<TQRLabel>(name);
    l.Left = left;
    l.Width = width;
    l.Top = top;
    l.Height = height;
    l.RightToLeft = true;
    l.Frame.All(true);
    return l;
}

} // namespace

THHRep_Prakim::THHRep_Prakim(TDM &dm, QObject *owner) : THHRep_Prakim(dm, QStringLiteral("HHRep_Prakim"), owner)
{
}

// The name given here becomes the object name, which build, buildHeadings, SetEnglishCaptions and
// the row font compare with HHRep_Prakim. Any other name gets the space captions and no bold rows,
// so the name must be settled before build runs.
THHRep_Prakim::THHRep_Prakim(TDM &dm, const QString &name, QObject *owner)
    : TBillReportPage(dm, name, owner), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    // The group expression "Query.Mivne" in build refers to the query by this name, so the two
    // must change together.
    m_query->SetName(QStringLiteral("Query"));
    PercentFormat = QStringLiteral("#,###");
    LogoFlag = QStringLiteral("ctHH_Logo_Prakim");
    // Stays empty until Attach connects the page to the controller's title routine.
    FillTitles = nullptr;
    build();
}

THHRep_Prakim::~THHRep_Prakim() = default;

void THHRep_Prakim::build()
{
    SetDataSet(m_query.get());
    const double w = BandWidth();
    // A strip of 24 for the title and two heading rows of 18, 60 in all. buildHeadings starts at
    // the same 24 on the title band, so both figures must change together.
    TitleBand1->Height = 24 + 2 * kHead;
    TitleLabel = &TitleBand1->Add<TQRLabel>(QStringLiteral("TitleLabel"));
    TitleLabel->Caption = objectName() == QLatin1String("HHRep_Prakim") ? QStringLiteral("ריכוז פרקים")
                                                                         : QStringLiteral("ריכוז חללים");
    TitleLabel->Left = 0;
    TitleLabel->Width = w;
    TitleLabel->Top = 0;
    TitleLabel->Height = 22;
    TitleLabel->RightToLeft = true;
    // The title stays at the start edge of the Hebrew page also in English.
    TitleLabel->Alignment = Qt::AlignRight;
    TitleLabel->KeepAlignmentWhenMirrored = true;
    TitleLabel->SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    buildHeadings(*TitleBand1);
    // The same headings without the title strip, hence just the two rows.
    ChildBand1->Height = 2 * kHead;
    buildHeadings(*ChildBand1);

    MivneGroup = &AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup1"));
    // A change in the building code starts a new group. This relies on OpenRows sorting by Mivne
    // first; otherwise one building would break into several groups with partial totals.
    MivneGroup->Expression = QStringLiteral("Query.Mivne");
    MivneGroup->Height = 18;
    auto &mivne = MivneGroup->Add<TQRLabel>(QStringLiteral("MivneCaption"));
    mivne.Left = 0;
    mivne.Width = 600;
    mivne.Top = 1;
    mivne.RightToLeft = true;
    mivne.SetFont(font(true));
    mivne.OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = m_query->FieldByName(QStringLiteral("Mivne")).AsString() + QStringLiteral(" - ")
            + m_query->FieldByName(QStringLiteral("TeurMivne")).AsString();
    };

    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    DetailBand->Height = 17;
    for (int c = 0; c < cCount; ++c) {
        auto &t = DetailBand->Add<TQRDBText>(QLatin1String(kFields[c]));
        t.DataField = QLatin1String(kFields[c]);
        t.Left = colLeft(w, c);
        t.Width = colWidth(w, c);
        t.Height = DetailBand->Height;
        // A long description may grow the row; the code and the amounts keep their height.
        t.AutoStretch = c == cTeur;
        t.RightToLeft = c == cTeur;
        t.Frame.All(true);
        if (c >= cShk)
            t.KeepAlignmentWhenMirrored = true, t.Alignment = Qt::AlignRight;
    }
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("Prk")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        // A sub-chapter row shows its full code.
        if (TField *sug = m_query->FindField(QStringLiteral("Sug")); sug && sug->AsInteger() == 1)
            v = m_query->FieldByName(QStringLiteral("Prk")).AsString() + QLatin1Char('.')
                + m_query->FieldByName(QStringLiteral("TatPrk")).AsString();
    };
    // Runs before each row: sets its font and makes sure of the space it needs. A row with Sug 2
    // is a chapter and prints bold on the chapters page, and a query without a Sug field has all
    // its rows treated as chapters.
    DetailBand->BeforePrint = [this](TQRBand &band, bool &) {
        TField *sug = m_query->FindField(QStringLiteral("Sug"));
        const bool chapter = !sug || sug->AsInteger() == 2;
        for (int i = 0; i < band.ItemCount(); ++i)
            band.Items(i).SetFont(font(chapter && objectName() == QLatin1String("HHRep_Prakim")));
        // Asks for room for the row plus the building footer and the summary, so that totals
        // following the row need not start a page by themselves. With a row of 17 and both totals
        // bands at 20 this asks for 57. MivneFooter is assigned later in build, which works
        // because the handler reads it at print time.
        NewPageIfNoRoom(this, band.Height + (MivneFooter->Enabled ? MivneFooter->Height : 0)
                                  + (SummaryBand ? SummaryBand->Height : 0));
    };
    DetailBand->AfterPrint = [this](TQRBand &, bool printed) {
        // A row that was not printed must not enter the totals.
        if (!printed)
            return;
        // A field that is missing or null counts as 0, so a row without these figures leaves the
        // totals unchanged.
        auto value = [this](const QString &f) {
            TField *fd = m_query->FindField(f);
            return fd && !fd->IsNull() ? fd->AsFloat() : 0.0;
        };
        // Both totals grow together from the fields named by SumShk and its siblings. Those names
        // matter: the table holds chapter and sub-chapter rows for the same money, and adding the
        // plain amounts of both kinds would count it twice.
        for (TTotals *t : {&m_group, &m_page}) {
            t->shk += value(SumShk);
            t->kodem += value(SumKodem);
            t->thisMon += value(SumThisMon);
            t->alut += value(SumAlut);
            t->yitra += value(SumYitra);
        }
    };
    MivneFooter = &totalsBand(TQRBandType::rbGroupFooter, QStringLiteral("QRBand1"), true);
    MivneGroup->FooterBand = MivneFooter;
    // Clears the building's sums once its footer is done, so the next building starts from 0. The
    // project sums in m_page carry on until resetTotals.
    MivneFooter->AfterPrint = [this](TQRBand &, bool) { m_group = {}; };
    SetSummaryBand(&totalsBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"), false));
    OnStartPage = [this](TQuickRep &) { DrawLogoIfOn(); };
}

// Lays out two heading rows, the upper one for captions that span columns. It is called for two
// bands and uses the same label names in both, which lets SetEnglishCaptions change them in one
// loop.
void THHRep_Prakim::buildHeadings(TQRBand &band)
{
    const double w = BandWidth();
    const double top = band.BandType() == TQRBandType::rbTitle ? 24 : 0;
    auto head = [&](const QString &n, const QString &caption, double left, double width, double t, double h) {
        auto &l = cell(band, n, left, width, top + t, h);
        l.Caption = caption;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        return &l;
    };
    const bool chapters = objectName() == QLatin1String("HHRep_Prakim");
    head(QStringLiteral("HeadGroupCode"), chapters ? QStringLiteral("פרק") : QStringLiteral("חלל"), 0,
         colLeft(w, cShk), 0, kHead);
    head(QStringLiteral("HeadCode"), QStringLiteral("קוד"), 0, kWidths[cCode], kHead, kHead);
    head(QStringLiteral("HeadTeur"), QStringLiteral("תאור"), kWidths[cCode], colWidth(w, cTeur), kHead, kHead);
    head(QStringLiteral("HeadTotal"), QStringLiteral("סה\"כ"), colLeft(w, cShk), kWidths[cShk], 0, kHead);
    head(QStringLiteral("HeadShk"), QStringLiteral("חוזה"), colLeft(w, cShk), kWidths[cShk], kHead, kHead);
    // One caption over the previous, current and cumulative columns, 360 wide.
    head(QStringLiteral("HeadBills"), QStringLiteral("סה\"כ חשבון"), colLeft(w, cKodem),
         kWidths[cKodem] + kWidths[cThisMon] + kWidths[cAlut], 0, kHead);
    head(QStringLiteral("HeadKodem"), QStringLiteral("קודם"), colLeft(w, cKodem), kWidths[cKodem], kHead, kHead);
    head(QStringLiteral("HeadThisMon"), QStringLiteral("חשבון זה"), colLeft(w, cThisMon), kWidths[cThisMon], kHead, kHead);
    head(QStringLiteral("HeadAlut"), QStringLiteral("מצטבר"), colLeft(w, cAlut), kWidths[cAlut], kHead, kHead);
    head(QStringLiteral("HeadAhuz1"), QStringLiteral("אחוז"), colLeft(w, cAhuz), kWidths[cAhuz], 0, kHead);
    head(QStringLiteral("HeadAhuz2"), QStringLiteral("ביצוע"), colLeft(w, cAhuz), kWidths[cAhuz], kHead, kHead);
    head(QStringLiteral("HeadYitra1"), QStringLiteral("יתרת"), colLeft(w, cYitra), kWidths[cYitra], 0, kHead);
    head(QStringLiteral("HeadYitra2"), QStringLiteral("חוזה"), colLeft(w, cYitra), kWidths[cYitra], kHead, kHead);
}

// Builds either the building footer or the project summary; group selects the caption and which
// set of sums the cells read. The bands share the detail row's column positions, so the totals
// line up under their amounts.
TQRBand &THHRep_Prakim::totalsBand(TQRBandType type, const QString &name, bool group)
{
    TQRBand &b = AddBand(type, name);
    b.Height = 20;
    const double w = BandWidth();
    // SetEnglishCaptions finds the summary's caption by this composed name, the band name plus
    // "Caption".
    auto &caption = b.Add<TQRLabel>(name + QStringLiteral("Caption"));
    caption.Left = 0;
    caption.Width = colLeft(w, cShk);
    caption.Top = 1;
    caption.Height = 18;
    caption.RightToLeft = true;
    caption.SetFont(font(true));
    if (group)
        caption.OnPrint = [this](TQRCustomLabel &, QString &v) {
            // The language is chosen at print time, so SetEnglishCaptions does not need to touch
            // the building footer.
            v = LangText("Total For Building ", "סה\"כ למבנה ") + m_query->FieldByName(QStringLiteral("Mivne")).AsString()
                + QLatin1Char('-') + m_query->FieldByName(QStringLiteral("TeurMivne")).AsString();
        };
    else
        caption.Caption = QStringLiteral("סה\"כ לפרויקט");
    // The cells keep a pointer to the member rather than a copy of the sums, because the sums are
    // still empty while the band is being built.
    TTotals *t = group ? &m_group : &m_page;
    auto amount = [this](double v) { return FormatFloatPattern(DM().AmountFormat(), v); };
    // The percent is worked out from the totals, not from the rows' percents: 500 executed of 2000
    // gives 25, whatever the single rows show.
    const std::pair<int, std::function<QString()>> totals[] = {
        {cShk, [=] { return amount(t->shk); }},
        {cKodem, [=] { return amount(t->kodem); }},
        {cThisMon, [=] { return amount(t->thisMon); }},
        {cAlut, [=] { return amount(t->alut); }},
        // No percent over a contract amount of 0.
        {cAhuz, [this, t] { return t->shk == 0 ? QString() : FormatFloatPattern(PercentFormat, t->alut / t->shk * 100); }},
        {cYitra, [=] { return amount(t->yitra); }},
    };
    for (const auto &[c, textOf] : totals) {
        auto &l = cell(b, name + QLatin1String(kFields[c]), colLeft(w, c), kWidths[c], 0, b.Height);
        l.RightToLeft = false;
        l.Alignment = Qt::AlignRight;
        l.KeepAlignmentWhenMirrored = true;
        l.SetFont(font(true));
        // The init capture copies the function into the handler, since the loop variable is gone
        // by print time. It also gives the structured binding a plain name, as C++17 does not
        // allow capturing one directly.
        l.OnPrint = [text = textOf](TQRCustomLabel &, QString &v) { v = text(); };
    }
    return b;
}

// Replaces the Hebrew captions set by build. The lookups are used without a null check, so each
// name here must match an item made by buildHeadings or totalsBand.
void THHRep_Prakim::SetEnglishCaptions()
{
    TitleLabel->Caption = objectName() == QLatin1String("HHRep_Prakim") ? QStringLiteral("Chapters Summary")
                                                                        : QStringLiteral("Spaces Summary");
    for (TQRBand *b : {TitleBand1, ChildBand1}) {
        auto set = [b](const char *n, const char *text) {
            static_cast<TQRLabel *>(b->FindItem(QLatin1String(n)))->Caption = QLatin1String(text);
        };
        set("HeadGroupCode", objectName() == QLatin1String("HHRep_Prakim") ? "Chapter" : "Space");
        set("HeadCode", "Code");
        set("HeadTeur", "Description");
        set("HeadTotal", "Total");
        set("HeadShk", "Contract");
        set("HeadThisMon", "This Mon");
        set("HeadAlut", "Aggregate");
    }
    static_cast<TQRLabel *>(SummaryBand->FindItem(SummaryBand->Name + QStringLiteral("Caption")))->Caption =
        QStringLiteral("Total For Project");
}

// Takes the contract's key from the current row of Tb_HH. FillRows binds these values to both
// inserts, so it calls this first, and the row must already be on the bill being printed.
void THHRep_Prakim::keys()
{
    m_pr = CurrentText(DM().Tb_HH, "Pr");
    m_tpr = CurrentText(DM().Tb_HH, "Tpr");
    m_num = CurrentText(DM().Tb_HH, "Num").toInt();
}

// Fills the temporary table in two steps: one row per sub-chapter (Sug 1), then one per chapter
// (Sug 2) summed from the first. The executed amounts come from Contracts_Tmp_HH_SaList, which
// this method reads but does not fill, so it must hold the bill's items beforehand.
void THHRep_Prakim::FillRows()
{
    keys();
    TDM &dm = DM();
    CreateTempTable(dm.DB, QStringLiteral("TmpRikuzPrakim"),
                    QStringLiteral("Mivne varchar(10),TeurMivne varchar(50),Prk varchar(10),TeurPrk varchar(50),"
                                   "TatPrk varchar(10),Sug int,Shk float,Alut float,AlutThisMon float,ShkPrk float,"
                                   "AlutPrk float,AlutThisMonPrk float,YitraPrk float,KodemPrk float"),
                    QStringLiteral("Mivne,Prk,TatPrk,Sug"));
    const QString sa = QStringLiteral("a.Sa");
    const QString mivne = dm.SqlMivnePart(sa), prk = dm.SqlPrkPart(sa), tatPrk = dm.SqlTatPrkPart(sa);
    // A contract handled by spaces counts the quantities per space.
    const bool bySpace = dm.IsSpaceContract(m_num);
    // In a space contract the join to ctKam below gives one row per space of an item, so the
    // quantity must come from there; the item's own a.Kam would be counted once for each space.
    const QString kam = bySpace ? QStringLiteral("b.Kam") : QStringLiteral("a.Kam");
    // The contract side leads the outer joins, so a sub-chapter with nothing executed still gets a
    // row, with null executed amounts. An item whose DoSikum is 0 adds nothing to the contract
    // amount. Aliases a and b mean ctKK and ctKam inside the first subselect, but the executed
    // sums and ctTatPrk outside it. In these rows TeurPrk holds the sub-chapter's description.
    QStringList sql{
        QStringLiteral("INSERT INTO TmpRikuzPrakim (Mivne,TeurMivne,Prk,TeurPrk,TatPrk,Sug,Shk,Alut,AlutThisMon)"),
        QStringLiteral("SELECT k.Mivne,c.Teur as TeurMivne,k.Prk,b.Teur as TeurPrk,k.TatPrk,1,k.Shk as Shk,a.Alut as Alut,"
                       "a.AlutThisMon as AlutThisMon FROM"),
        QStringLiteral("  (SELECT ") + mivne + QStringLiteral(" as Mivne,") + prk + QStringLiteral(" as Prk,") + tatPrk
            + QStringLiteral(" as TatPrk,SUM(") + dm.SqlAmount(kam, QStringLiteral("a.prc"))
            + QStringLiteral("*CAST(a.DoSikum as int)) as Shk FROM ctKK a")};
    if (bySpace)
        sql << QStringLiteral(" INNER JOIN ctKam b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)");
    // The level joins extend the FROM clause, so they must be added before the WHERE below.
    dm.AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num GROUP BY ") + mivne + QLatin1Char(',') + prk
               + QLatin1Char(',') + tatPrk + QStringLiteral(" ) k")
        << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  (SELECT Mivne,Prk,TatPrk,SUM(Alut) as Alut,SUM(AlutThisMon) as AlutThisMon FROM "
                          "Contracts_Tmp_HH_SaList WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num GROUP BY Pr,Mivne,Prk,TatPrk) a")
        << QStringLiteral("ON (a.Mivne=k.Mivne AND a.Prk=k.Prk AND a.TatPrk=k.TatPrk)")
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctTatPrk b")
        << QStringLiteral("ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=:Num AND b.Mivne=k.Mivne AND b.Prk=k.Prk AND "
                          "b.TatPrk=k.TatPrk)")
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctMivnim  c")
        << QStringLiteral("ON (c.Pr=:Pr AND c.Tpr=:Tpr AND c.Num=:Num AND c.Mivne=k.Mivne)");
    // Binds the same three key values for both inserts, so each text passed in has to use :Pr,
    // :Tpr and :Num.
    auto run = [&](const QStringList &text) {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL = text;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(m_pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(m_tpr);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(m_num);
        q->ExecSQL();
    };
    run(sql);
    // Must follow the first insert, whose rows it sums. The Prk-suffixed amounts are set just here
    // and stay null in sub-chapter rows, so summing them counts each chapter once. The COALESCE
    // calls keep unexecuted sub-chapters in the balance: contract 100 and 50 with executed 40 and
    // null give 60 + 50 = 110, where a bare subtraction would lose the 50. MAX picks one
    // description, since descriptions are not grouping keys.
    run({QStringLiteral("INSERT INTO TmpRikuzPrakim (Mivne,TeurMivne,Prk,TeurPrk,TatPrk,Sug,Shk,Alut,AlutThisMon,ShkPrk,AlutPrk,"
                        "AlutThisMonPrk,YitraPrk,KodemPrk)"),
         QStringLiteral("SELECT a.Mivne,MAX(a.TeurMivne),a.Prk,MAX(b.Teur),'*',2,SUM(a.Shk),SUM(a.Alut),SUM(a.AlutThisMon),"
                        "SUM(a.Shk),SUM(a.Alut),SUM(a.AlutThisMon),SUM(COALESCE(a.Shk,0)-COALESCE(a.Alut,0)),"
                        "SUM(COALESCE(a.Alut,0)-COALESCE(a.AlutThisMon,0)) FROM"),
         QStringLiteral("  TmpRikuzPrakim a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctPrk b"),
         QStringLiteral("ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=:Num AND b.Mivne=a.Mivne AND b.Prk=a.Prk)"),
         QStringLiteral("GROUP BY a.Mivne,a.Prk")});
}

// Opens the printed rows from the temporary table, leaving out those whose contract, cumulative
// and current amounts are all 0 or null. Work executed over a contract amount of 0 stays, with a
// negative balance and an empty percent.
void THHRep_Prakim::OpenRows()
{
    m_query->Close();
    // A chapter row comes before its sub-chapters by an explicit key, never
    // by where the server's collation puts its '*'. The executed amounts
    // read a missing figure as 0; no percent over a contract amount of 0.
    m_query->SQL.Assign(
        {QStringLiteral("SELECT *,COALESCE(Alut,0)-COALESCE(AlutThisMon,0) as Kodem,COALESCE(Shk,0)-COALESCE(Alut,0) as Yitra,"
                        "CASE WHEN COALESCE(Shk,0)<>0 THEN COALESCE(Alut,0)/Shk*100 END as AhuzBtz"),
         QStringLiteral("FROM TmpRikuzPrakim WHERE NOT (COALESCE(Shk,0)=0 AND COALESCE(Alut,0)=0 AND COALESCE(AlutThisMon,0)=0)"),
         QStringLiteral("ORDER BY Mivne COLLATE \"C\",Prk COLLATE \"C\",Sug DESC,TatPrk COLLATE \"C\"")});
    m_query->Open();
    // Comes after Open, when the result's fields can be looked up by name.
    formatFields();
}

// Looks each field up leniently, so a result lacking some of these columns is still formatted.
// AhuzBtz gets the percent format, which the totals' percent cells share.
void THHRep_Prakim::formatFields()
{
    const QString amount = DM().AmountFormat();
    for (const char *f : {"Shk", "Alut", "AlutThisMon", "ShkPrk", "AlutPrk", "AlutThisMonPrk", "Kodem", "Yitra"})
        if (TField *fd = m_query->FindField(QLatin1String(f)))
            fd->DisplayFormat = amount;
    if (TField *fd = m_query->FindField(QStringLiteral("AhuzBtz")))
        fd->DisplayFormat = PercentFormat;
}

void THHRep_Prakim::resetTotals()
{
    m_group = m_page = {};
}

// Order matters here: sums left from an earlier printout go first, and the table must be filled
// before OpenRows selects from it.
void THHRep_Prakim::PreparePage()
{
    resetTotals();
    const bool withMivne = DM().GetWithMivne();
    // Without buildings both bands are switched off and shrunk to 0. The heights are set again on
    // each run, because an earlier printout may have left them at 0.
    MivneGroup->Enabled = MivneFooter->Enabled = withMivne;
    MivneGroup->Height = withMivne ? 18 : 0;
    MivneFooter->Height = withMivne ? 20 : 0;
    FillRows();
    OpenRows();
}

// Connects the page to its controller. The handler keeps a reference to ctrl, which must therefore
// outlive any use of FillTitles. HHRep_Perut is looked up when the titles are filled, so it need
// not be set yet at this point.
void THHRep_Prakim::Attach(THHctrl &ctrl)
{
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
}
