/*
 * Compares budget, use and income for each resource of one supplier invoice or one contract, in a
 * grid with grouped headings. LoadControlData stores the keys and then fills temporary tables in a
 * fixed order: the items concerned, their quantities, and the use of each resource. One final
 * query joins them, and opening it runs QueryAfterOpen, which sets formats, titles and bands. The
 * stored keys are shared: exec binds them to each statement, and the mode and saved month decide
 * both the SQL and the headings, so they must be set before the query opens.
 */
#include "BakaraForTpr.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QVBoxLayout>

namespace {

// The quantity of an invoice line: the forced one, else the smaller of
// approved and submitted; the same for its price.
const QString kLineKam = QStringLiteral("COALESCE(a.ForcedKam,CASE WHEN COALESCE(a.Kam,0)<COALESCE(a.KamMugash,0) "
                                        "THEN COALESCE(a.Kam,0) ELSE COALESCE(a.KamMugash,0) END)");
// With no forced price, 12 approved and 10 submitted give 10. A missing value counts as 0, so a
// line with only one of the two gets price 0. Quantity and price are chosen separately: forcing
// one does not force the other.
const QString kLinePrc = QStringLiteral("COALESCE(a.ForcedPrc,CASE WHEN COALESCE(a.Prc,0)<COALESCE(a.PrcMugash,0) "
                                        "THEN COALESCE(a.Prc,0) ELSE COALESCE(a.PrcMugash,0) END)");

// Has BakaraForTprKam built for the items in BakaraForTprFl, joined as fl, so that table must be
// filled before this runs. Any other builder put in its place has to leave a BakaraForTprKam with
// the columns read later, among them Tot1, KamBtz, KamTkz, KamMekori and PrcAfterHan.
void defaultBuilder(TDatabase *db, const QString &pr, const QDateTime &mon)
{
    TSpQuantityOptions o;
    o.pr = pr;
    o.joinFilter = QStringLiteral("BakaraForTprFl fl");
    // The same kinds that the final query accepts in its condition on t.Sug.
    o.sugList = {1, 3};
    o.withDiscountedPrice = true;
    o.workMonth = mon;
    BuildSaQuantityTableDefault(db, QStringLiteral("BakaraForTprKam"), QStringLiteral("CalBakaraForTprKam"), o);
}

} // namespace

TBakaraForTpr::TBakaraForTpr(TDatabase *database, QWidget *parent) : QWidget(parent), m_db(database)
{
    setObjectName(QStringLiteral("BakaraForTpr"));
    QuantityTableBuilder = defaultBuilder;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->ReadOnly = true;
    layout->addWidget(Panel1);
    layout->addWidget(NukGrid1, 1);
    Query = NewNukTable(m_db);
    // As a child of the widget the query is destroyed with it, which also keeps the pointer
    // captured by AfterOpen valid.
    Query->setParent(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->ConstSQL = true;
    Query->SetReadOnlySet(true);
    Query->AfterOpen = [this](TDataSet &) { QueryAfterOpen(); };
    DS = new TDataSource(this, Query);
    NukGrid1->SetDataSource(DS);
    SetFormGridColors(this);
}

TBakaraForTpr::~TBakaraForTpr() = default;

// Runs one statement with all six stored keys set by name, although a statement may use just some
// of them. A new statement can thus use any of these names without binding code of its own.
void TBakaraForTpr::exec(const QStringList &sql)
{
    auto q = NewSpeedQuery(m_db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(m_pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(m_tpr);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(m_hm);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(m_spk);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(m_num);
    // An invalid month is bound as NULL. A comparison with NULL is not true in SQL, so the
    // conditions on WorkMom then match no invoice.
    if (m_mon.isValid())
        q->ParamByName(QStringLiteral("Mon")).SetAsDateTime(m_mon);
    else
        q->ParamByName(QStringLiteral("Mon")).Clear();
    q->ExecSQL();
}

// Rebuilds everything for new keys. A non-empty hm selects the invoice mode, where hm and spk name
// the invoice; otherwise tpr names the contract and num its bill. The steps depend on each other
// and cannot be reordered freely.
void TBakaraForTpr::LoadControlData(const QString &pr, const QString &tpr, const QString &hm, int spk,
                                    const QDateTime &mon, int num)
{
    m_pr = pr;
    m_tpr = tpr;
    m_hm = hm;
    m_spk = spk;
    m_mon = mon;
    m_num = num;
    m_invoiceMode = !hm.isEmpty();
    // The old result is closed before the temporary tables behind it are replaced.
    Query->Close();

    // The items whose breakdown uses a resource of the invoice or of the
    // contract.
    CreateTempTable(m_db, QStringLiteral("BakaraForTprFl"), QStringLiteral("Pr varchar(10), Tpr varchar(10), Sa varchar(15)"),
                    QStringLiteral("Pr,Tpr,Sa"));
    // Both forms look through the whole project's breakdown, not just one contract. DISTINCT keeps
    // a single row for an item that matches through several resources.
    if (m_invoiceMode)
        exec({QStringLiteral("INSERT INTO BakaraForTprFl (Pr,Tpr,Sa)"),
              QStringLiteral("SELECT DISTINCT a.Pr,a.Tpr,a.Sa FROM ctBpraz a INNER JOIN HmDet b ON (a.Mash=b.Mash)"),
              QStringLiteral("WHERE b.Pr=:Pr AND b.Spk=:Spk AND b.Hm=:Hm AND a.Pr=:Pr")});
    else
        exec({QStringLiteral("INSERT INTO BakaraForTprFl (Pr,Tpr,Sa)"),
              QStringLiteral("SELECT DISTINCT a.Pr,a.Tpr,a.Sa FROM ctBpraz a INNER JOIN Tpr_Mash b ON (a.Mash=b.Mash)"),
              QStringLiteral("WHERE b.Pr=:Pr AND b.Tpr=:Tpr AND a.Pr=:Pr")});
    AnalyzeTempTable(m_db, QStringLiteral("BakaraForTprFl"));
    // Has to follow the filling of BakaraForTprFl, which the default builder joins to limit the
    // items.
    QuantityTableBuilder(m_db, pr, mon);

    {
        auto q = NewSpeedQuery(m_db);
        q->SQL << QStringLiteral("SELECT MAX(Mon) as Result FROM ControlRep_SavedInfo WHERE Pr=:Pr");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->Open();
        // MAX without GROUP BY returns one row even when nothing is saved, so the NULL test is the
        // one that detects this. The latest saved month is taken whatever mon is. An invalid
        // m_savedMonth makes the final query compute the budget figures itself.
        m_savedMonth = q->Eof() || q->FieldByName(QStringLiteral("Result")).IsNull()
                           ? QDateTime()
                           : q->FieldByName(QStringLiteral("Result")).AsDateTime();
    }
    // Holds one row for each resource, and these rows decide which resources the grid lists.
    // Columns starting with K_ are quantities, the other Nizul columns are money. What no later
    // step fills stays NULL, which is why the additions below use COALESCE.
    CreateTempTable(m_db, QStringLiteral("TmpNizul"),
                    QStringLiteral("Mash varchar(6), Nizul_Adko_All double precision, Nizul_Adko_CurrHoz double precision, "
                                   "Nizul_ThisMon_CurrHoz double precision, K_Nizul_Adko_All double precision, "
                                   "K_Nizul_Adko_CurrHoz double precision, K_Nizul_ThisMon_CurrHoz double precision, "
                                   "TotHoz double precision, CurrHoz double precision, TotHozWithoutCurr double precision"),
                    QStringLiteral("Mash"));
    // The cost of one unit of each item by its breakdown.
    exec({QStringLiteral("UPDATE BakaraForTprKam SET Tot1=x.TotForSa"), QStringLiteral("FROM"),
          QStringLiteral("(SELECT a.Pr,a.Tpr,a.Sa,SUM(z.Kam*z.Prc) as TotForSa FROM BakaraForTprKam a INNER JOIN ctBpraz z "
                         "ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa) GROUP BY a.Pr,a.Tpr,a.Sa) x"),
          QStringLiteral("WHERE BakaraForTprKam.Pr=x.Pr AND BakaraForTprKam.Tpr=x.Tpr AND BakaraForTprKam.Sa=x.Sa")});
    // Takes the contract's own resources with bill Num as a1 and the bill before it as a2. The
    // current month is the difference: totals of 500 on bill 4 and 420 on bill 3 give 80, and a
    // first bill counts in full because the missing a2 becomes 0.
    if (!m_invoiceMode)
        exec({QStringLiteral("INSERT INTO TmpNizul (Mash,Nizul_Adko_CurrHoz,Nizul_ThisMon_CurrHoz,K_Nizul_Adko_CurrHoz,"
                             "K_Nizul_ThisMon_CurrHoz)"),
              QStringLiteral("SELECT f.Mash,a1.Tot,COALESCE(a1.Tot,0)-COALESCE(a2.Tot,0)"),
              QStringLiteral("             ,a1.KamBtz,COALESCE(a1.KamBtz,0)-COALESCE(a2.KamBtz,0)"),
              QStringLiteral("FROM Tpr_Mash f"),
              QStringLiteral("LEFT OUTER JOIN ctHH_Mash a1 ON (a1.Pr=f.Pr AND a1.Tpr=f.Tpr AND a1.Mash=f.Mash AND a1.Num=:Num)"),
              QStringLiteral("LEFT OUTER JOIN ctHH_Mash a2 ON (a1.Pr=a2.Pr AND a1.Tpr=a2.Tpr AND a1.Mash=a2.Mash "
                             "AND a1.Num=a2.Num+1)"),
              QStringLiteral("WHERE f.Pr=:Pr AND f.Tpr=:Tpr")});
    // Adds resources that the supplier invoiced but that are not listed yet; in invoice mode the
    // table is still empty, so these are all its rows. NOT IN keeps one row for each resource,
    // since a second one would double the sums of the final join. A NULL resource could not be
    // joined to anything.
    exec({QStringLiteral("INSERT INTO TmpNizul (Mash)"), QStringLiteral("SELECT DISTINCT a.Mash FROM HmDet a"),
          QStringLiteral("INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
          m_invoiceMode ? QStringLiteral("WHERE a.Pr=:Pr AND b.Hm=:Hm") : QStringLiteral("WHERE a.Pr=:Pr AND b.WorkMom<=:Mon"),
          QStringLiteral("AND a.Spk=:Spk"), QStringLiteral("AND a.Mash NOT IN (SELECT Mash FROM TmpNizul) "),
          QStringLiteral("AND a.Mash IS NOT NULL ")});
    // The project's expense contracts: used at their last bill, and
    // contracted.
    exec({QStringLiteral("UPDATE TmpNizul SET Nizul_Adko_All=x.Tot,K_Nizul_Adko_All=x.KamBtz FROM"),
          QStringLiteral("(SELECT a.Mash,SUM(a.Tot) as Tot,SUM(a.KamBtz) as KamBtz FROM ctHH_Mash a"),
          QStringLiteral(" INNER JOIN (SELECT Pr,Tpr,MAX(Num) as Num FROM ctHH WHERE Pr=:Pr GROUP BY Pr,Tpr) l"),
          QStringLiteral(" ON (a.Pr=l.Pr AND a.Tpr=l.Tpr AND a.Num=l.Num)"),
          QStringLiteral(" INNER JOIN Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr)"),
          QStringLiteral(" WHERE t.Pr=:Pr AND t.Num=0 AND t.Adish=0 AND t.Sug IN (2) "),
          QStringLiteral(" GROUP BY a.Mash) x"), QStringLiteral("WHERE TmpNizul.Mash=x.Mash")});
    // Contracted amounts for the whole project and for this contract: 100 here and 250 in other
    // contracts give CurrHoz 100, TotHoz 350 and TotHozWithoutCurr 250. Resources without such a
    // contract keep NULL.
    exec({QStringLiteral("UPDATE TmpNizul SET TotHoz=x.TotHoz, CurrHoz=x.CurrHoz, "
                         "TotHozWithoutCurr=COALESCE(x.TotHoz,0)-COALESCE(x.CurrHoz,0) FROM"),
          QStringLiteral("(SELECT a1.Mash,SUM(a1.Tkz) as TotHoz,SUM(CASE WHEN t.Tpr=:Tpr THEN a1.Tkz ELSE 0 END) as CurrHoz "
                         "FROM Tpr_Mash a1"),
          QStringLiteral(" INNER JOIN Tpr t ON (a1.Pr=t.Pr AND a1.Tpr=t.Tpr)"),
          QStringLiteral(" WHERE t.Pr=:Pr AND t.Num=0 AND t.Adish=0 AND t.Sug IN (2) "),
          QStringLiteral(" GROUP BY a1.Mash) x"), QStringLiteral("WHERE TmpNizul.Mash=x.Mash")});
    // The supplier invoices of the project up to the month.
    const QString fac = kLineKam + QStringLiteral("*COALESCE(a.Fac,1)");
    // The factor Fac enters the quantity but not the cost: a line of 3 with Fac 10 and price 20
    // adds 30 to the quantity and 60 to the cost.
    const QString cost = kLineKam + QStringLiteral("*") + kLinePrc;
    // Adds to what the contract steps left, so it must come after them: the update of
    // Nizul_Adko_All above assigns and would wipe out the invoices. The CASE sums have no ELSE and
    // give NULL when no line matches, hence the COALESCE around each. The supplier's invoices go
    // into the CurrHoz columns, and those whose work month equals Mon also into the ThisMon ones.
    exec({QStringLiteral("UPDATE TmpNizul SET"),
          QStringLiteral(" Nizul_Adko_All=COALESCE(Nizul_Adko_All,0)+COALESCE(x.Alut,0),"),
          QStringLiteral(" K_Nizul_Adko_All=COALESCE(K_Nizul_Adko_All,0)+COALESCE(x.Kam,0),"),
          QStringLiteral(" Nizul_Adko_CurrHoz=COALESCE(Nizul_Adko_CurrHoz,0)+COALESCE(x.AlutForSpk,0),"),
          QStringLiteral(" K_Nizul_Adko_CurrHoz=COALESCE(K_Nizul_Adko_CurrHoz,0)+COALESCE(x.KamForSpk,0),"),
          QStringLiteral(" Nizul_ThisMon_CurrHoz=COALESCE(Nizul_ThisMon_CurrHoz,0)+COALESCE(x.AlutForMon,0),"),
          QStringLiteral(" K_Nizul_ThisMon_CurrHoz=COALESCE(K_Nizul_ThisMon_CurrHoz,0)+COALESCE(x.KamForMon,0)"),
          QStringLiteral("FROM (SELECT a.Mash,SUM(") + fac + QStringLiteral(") as Kam,SUM(") + cost + QStringLiteral(") as Alut,"),
          QStringLiteral(" SUM(CASE WHEN a.Spk=:Spk THEN ") + fac + QStringLiteral(" END) as KamForSpk,"),
          QStringLiteral(" SUM(CASE WHEN a.Spk=:Spk THEN ") + cost + QStringLiteral(" END) as AlutForSpk,"),
          QStringLiteral(" SUM(CASE WHEN a.Spk=:Spk AND b.WorkMom=:Mon THEN ") + fac + QStringLiteral(" END) as KamForMon,"),
          QStringLiteral(" SUM(CASE WHEN a.Spk=:Spk AND b.WorkMom=:Mon THEN ") + cost + QStringLiteral(" END) as AlutForMon"),
          QStringLiteral(" FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
          QStringLiteral(" WHERE a.Pr=:Pr AND b.WorkMom<=:Mon"), QStringLiteral(" GROUP BY a.Mash) x"),
          QStringLiteral("WHERE TmpNizul.Mash=x.Mash")});
    AnalyzeTempTable(m_db, QStringLiteral("TmpNizul"));

    // With a saved month the original, updated and actual budgets come from ControlRep_SavedInfo;
    // otherwise they are computed from the item quantities.
    const bool saved = m_savedMonth.isValid();
    // Quantity and price each fall back to the original breakdown value on their own, so an
    // updated price also works with an unchanged quantity.
    const QString updatedKam = QStringLiteral("COALESCE(z.UpdatedKam,z.Kam)");
    const QString updatedCost = updatedKam + QStringLiteral("*COALESCE(z.UpdatedPrc,z.Prc)");
    // The expression serves both as a column and as the divisor of the percentage: 30 used of 40
    // allotted gives 75, and an allotment of zero or NULL gives NULL instead of a division error.
    const QString kAllotment = QStringLiteral("SUM(a.KamBtz*") + updatedKam + QLatin1Char(')');
    const QString allotment = QStringLiteral("SUM(a.KamBtz*") + updatedCost + QLatin1Char(')');
    // Values from f and sv repeat on each item row of a resource, so MAX takes them once where SUM
    // would count them once per item. Income is split by the resource's share in the item's unit
    // cost: 10 units at 50, with 8 of a unit cost of 40, give 10*50*8/40 = 100. The column order
    // here is what the band positions in QueryAfterOpen count on.
    QStringList sql{
        QStringLiteral("SELECT f.Mash,MAX(mm.Teur) as TeurMash,MAX(y.Teur) as TeurYm,"),
        (saved ? QStringLiteral("MAX(sv.Mekori)") : QStringLiteral("SUM(a.KamMekori*z.Kam*z.Prc)"))
            + QStringLiteral(" as TkzMekori_All,"),
        (saved ? QStringLiteral("MAX(sv.Meudkan)") : QStringLiteral("SUM(a.KamTkz*z.Kam*z.Prc)"))
            + QStringLiteral(" as Tkz_All,"),
        (saved ? QStringLiteral("MAX(sv.Bafoal)") : QStringLiteral("SUM(a.KamTkz*") + updatedCost + QLatin1Char(')'))
            + QStringLiteral(" as Bafoal_All,"),
        kAllotment + QStringLiteral(" as K_UpdatedTkz_Adko,"),
        QStringLiteral("MAX(f.K_Nizul_Adko_CurrHoz) as K_Nizul_Adko_CurrHoz,MAX(f.K_Nizul_Adko_All) as K_Nizul_Adko_All,"),
        QStringLiteral("CASE WHEN COALESCE(") + kAllotment + QStringLiteral(",0)<>0 THEN MAX(f.K_Nizul_Adko_All)/")
            + kAllotment + QStringLiteral("*100 ELSE NULL END as K_NizulVsTkz,"),
        QStringLiteral("SUM(a.KamBtz*a.PrcAfterHan* CASE WHEN t.Sug=1 AND a.Tot1<>0 THEN (z.Kam*z.Prc)/a.Tot1 "
                       "ELSE NULL END) as Income_AdKo,"),
        allotment + QStringLiteral(" as UpdatedTkz_Adko,"),
        QStringLiteral("MAX(f.Nizul_Adko_CurrHoz) as Nizul_Adko_CurrHoz,MAX(f.Nizul_Adko_All) as Nizul_Adko_All,"),
        QStringLiteral("CASE WHEN COALESCE(") + allotment + QStringLiteral(",0)<>0 THEN MAX(f.Nizul_Adko_All)/")
            + allotment + QStringLiteral("*100 ELSE NULL END as NizulVsTkz,"),
        QStringLiteral("MAX(f.Nizul_ThisMon_CurrHoz) as Nizul_ThisMon_CurrHoz")};
    // These four columns are added at the end so that the positions before them are the same in
    // both modes. Stia is NULL for a resource without a saved Bafoal.
    if (!m_invoiceMode)
        sql << QStringLiteral(",MAX(f.CurrHoz) as CurrHoz,MAX(f.TotHozWithoutCurr) as TotHozWithoutCurr,"
                              "MAX(f.TotHoz) as TotHoz,MAX(f.TotHoz)-MAX(sv.Bafoal) as Stia");
    // The right join keeps each resource of TmpNizul, even one that no budget item uses. The
    // conditions on t belong in its ON clause: in a WHERE they would drop those resources.
    sql << QStringLiteral("FROM BakaraForTprKam a")
        << QStringLiteral("INNER JOIN ctBpraz z ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)")
        << QStringLiteral("INNER JOIN Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr)")
        << QStringLiteral("RIGHT OUTER JOIN TmpNizul f ON (z.Mash=f.Mash AND t.Num=0 AND t.Adish=0 AND t.Sug IN (1,3))")
        << QStringLiteral("LEFT OUTER JOIN (SELECT Mash,SUM(TkzMekori_All_Alut) as Mekori,SUM(Tkz_All_Alut) as Meudkan,"
                          "SUM(Total_Alut) as Bafoal FROM ControlRep_SavedInfo WHERE Pr=:Pr AND Mon=:SavedMon "
                          "GROUP BY Mash) sv")
        << QStringLiteral("ON (f.Mash=sv.Mash)") << QStringLiteral("LEFT OUTER JOIN MashMasad mm ON (f.Mash=mm.Mash)")
        << QStringLiteral("LEFT OUTER JOIN YmMasad y ON (mm.Ym=y.Ym)") << QStringLiteral("GROUP BY f.Mash")
        << QStringLiteral("ORDER BY f.Mash");
    Query->SQL.Assign(sql);
    Query->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    // The SQL names SavedMon in both cases. Bound as NULL it matches no saved row, so the sv
    // columns come out NULL.
    if (saved)
        Query->ParamByName(QStringLiteral("SavedMon")).SetAsDateTime(m_savedMonth);
    else
        Query->ParamByName(QStringLiteral("SavedMon")).Clear();
    Query->Open();
}

// Runs on each open of the query and sets up the columns anew, using the mode and saved month that
// LoadControlData has stored by then.
void TBakaraForTpr::QueryAfterOpen()
{
    NukGrid1->SaveOrgState();
    const auto field = [&](const char *name) { return Query->FindField(QLatin1String(name)); };
    if (TField *f = field("Mash"))
        f->DisplayLabel = QStringLiteral("משאב");
    if (TField *f = field("TeurMash")) {
        f->DisplayLabel = QStringLiteral("תאור");
        f->DisplayWidth = 30;
    }
    // Each floating-point column is shown in whole numbers, percentages included: 74.6 appears as
    // 75. The values themselves are not rounded.
    for (int i = 0; i < Query->FieldCount(); ++i) {
        TField &f = Query->Fields(i);
        if (f.DataType() == TFieldType::ftFloat) {
            f.DisplayFormat = QStringLiteral("#,##0");
            f.DisplayWidth = 16;
        }
    }
    // The saved month, if there is one, becomes part of the title, as in "Actual 3/2024".
    const QString bafoal = LangText(QStringLiteral("Actual"), QStringLiteral("בפועל"))
                           + (m_savedMonth.isValid() ? QLatin1Char(' ') + m_savedMonth.toString(QStringLiteral("M/yyyy"))
                                                     : QString());
    struct Caption
    {
        const char *field, *english, *hebrew;
    };
    // Several titles occur twice, such as those for the allotment in quantity and in cost; the
    // band above the columns tells them apart. The fields from CurrHoz to Stia are selected in
    // contract mode only.
    static const Caption captions[] = {
        {"Mash", "Code", "קוד"},
        {"TeurMash", "Description", "תאור"},
        {"TeurYm", "Unit", "יח'"},
        {"TkzMekori_All", "Original", "מקורי"},
        {"Tkz_All", "Updated", "מעודכן"},
        {"K_UpdatedTkz_Adko", "Updated", "הקצבה"},
        {"K_Nizul_Adko_CurrHoz", "Completion", "ניצול בחוזה"},
        {"K_Nizul_Adko_All", "Dizidu", "ניצול בפרויקט"},
        {"K_NizulVsTkz", "% From Dizidu", "% מהקצבה"},
        {"Income_AdKo", "Contract", "הכנסה"},
        {"UpdatedTkz_Adko", "Updated", "הקצבה"},
        {"Nizul_Adko_CurrHoz", "Completion", "ניצול בחוזה"},
        {"Nizul_Adko_All", "Dizidu", "ניצול בפרויקט"},
        {"NizulVsTkz", "% From Dizidu", "% מהקצבה"},
        {"Nizul_ThisMon_CurrHoz", "Contract", "בחוזה"},
        {"CurrHoz", "Current", "נוכחי"},
        {"TotHozWithoutCurr", "Others", "נוספים"},
        {"TotHoz", "Total", "סה\"כ"},
        {"Stia", "Diff", "סטייה"},
    };
    for (const Caption &c : captions)
        SetGridColumnTitle(*NukGrid1, QLatin1String(c.field), LangText(c.english, c.hebrew));
    SetGridColumnTitle(*NukGrid1, QStringLiteral("Bafoal_All"), bafoal);
    QStringList groups{LangText("Item", "משאב"), LangText("Dizidu", "תקציב"),
                       LangText("Current Quantities", "כמויות עד כה"), LangText("Current costs", "עלויות עד כה"),
                       LangText("Curr Mon", "החודש")};
    // Column positions counted from 0 in the final SELECT: each band runs from its number up to
    // the next, and the last number is the end. The first band covers columns 0 to 2 and the fifth
    // only column 15. In contract mode a sixth band covers 16 to 19, so 20 is added as the new
    // end. A column added to the SELECT shifts these numbers.
    QString starts = QStringLiteral("0;3;6;10;15;16");
    if (!m_invoiceMode) {
        groups << LangText("Contracts", "חוזים חתומים");
        starts += QStringLiteral(";20");
    }
    NukGrid1->BuildSummaryPanels(Panel1, groups.join(QLatin1Char(';')), starts);
    NukGrid1->LoadUserLayout();
}
