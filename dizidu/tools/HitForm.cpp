// The indexation summary of a project.
#include "HitForm.h"

#include "AnalysisGrid.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/PlanSettings.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Runs one statement with a query of its own. The defaults suit statements that work only on the
// session tables; a statement that names :Pr or :WorkMon needs the matching argument. The month is
// bound as midnight UTC, so the local time zone cannot move it to another day.
void run(TDatabase *db, const QString &sql, const QString &pr = QString(), const QDate &month = QDate())
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    // The text is searched first so that only parameters it really holds are bound; of the
    // statements run through here, just the one that reads the last bills has them.
    if (sql.contains(QLatin1String(":Pr")))
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (sql.contains(QLatin1String(":WorkMon")))
        q->ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(QDateTime(month, QTime(0, 0), Qt::UTC));
    q->ExecSQL();
}

} // namespace

// Builds TempHit, one row per sub-project and resource, in stages that each read what the one
// before wrote: the contract basis, the part already billed, the remainder, the index change per
// sub-project, and last the expected increase. The rows stay in the session table, where GridSql
// and TotalsSql read them, so this must run before either. The returned list names, as "Pr/Tpr",
// the sub-projects whose percentage could not be computed.
QStringList THitForm::Calculate(TDatabase *db, const QString &pr, const QDate &workMonth, bool onlyHit)
{
    CreateTempTable(db, QStringLiteral("#TempHit"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Mash varchar(6),BasisAll float,BasisBtz float,"
                                   "BasisNotar float,MddBasis int,MddBasisMon timestamp(0),MddBasisVal float,"
                                   "CurrMddVal float,HitBtz float,HitNotar float,HitAll float,AhuzHit float,LastNum int,"
                                   "IsSofi smallint,LastMon timestamp(0),LastMddTar timestamp(0),MemuzaFac float"),
                    QStringLiteral("Pr,Tpr,Mash"));
    // Holds the figures of the last bill by resource, before they are copied into TempHit.
    CreateTempTable(db, QStringLiteral("#TempHit_1"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Mash varchar(6),ForHit float,Hit float,LastNum int,"
                                   "IsSofi smallint not null default 0,LastMon timestamp(0)"),
                    QStringLiteral("Pr,Tpr,Mash"));
    // A simple index gives a sub-project one row here; a basket gives it one row per component,
    // with the weight in Ahuz.
    CreateTempTable(db, QStringLiteral("#TempBasis"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Mdd int,MddBasisMon timestamp(0),MddBasisVal float,"
                                   "CurrMddVal float,TarAverage timestamp(0),FacAverage float,Ahuz float"),
                    QStringLiteral("Pr,Tpr,Mdd"));
    // One row per index, however many sub-projects use it, so its latest value is looked up once.
    CreateTempTable(db, QStringLiteral("#TempCurr"),
                    QStringLiteral("Mdd int,FacAverage float,LastMddTar timestamp(0),TarAverage timestamp(0),"
                                   "CurrMddVal float"),
                    QStringLiteral("Mdd"));

    // The contract basis per resource, summed straight from the item rows
    // (TempHit_0) of the sub-projects it shows, the expense contracts
    // without their additions, at version 0: executed up to the month,
    // with prices after discount and resources (a charged item its charged
    // contract's). The rows carry their item's flags, so they are not
    // joined to the items again, nor written to a table of their own: a
    // project of 200 sub-projects of 2,000 items spent most of its time
    // writing, indexing and joining back 400,000 rows read once. The sum
    // adds its terms in a fixed order, whatever order the plan reads them.
    TSpQuantityOptions o;
    // These options choose the rows that reach TempHit_0. The statement below again asks for Sug
    // 2, so a change to sugList alone would not bring in other kinds.
    o.pr = pr;
    o.withResource = true;
    o.withDiscountedPrice = true;
    o.workMonth = QDateTime(workMonth, QTime(0, 0), Qt::UTC);
    o.withAdditions = false;
    o.sugList = {2};
    // This condition goes into the statement as text. With onlyHit, items whose DoHit is not 1 add
    // nothing to the basis, and the statement also drops sub-projects whose Hoz_Hit is not 1;
    // otherwise "1=1" lets every item through.
    const QString c = onlyHit ? QStringLiteral("a.DoHit=1") : QStringLiteral("1=1");
    // Each item's term is computed before the rows are grouped by resource;
    // the contract's index basis is joined to the 2,000 sums after, not to
    // the 400,000 terms. The rows keep only the columns read. The terms are
    // gathered per group by hashing, each group's few hundred then summed
    // in their fixed order: sorting all 400,000 rows by their three codes
    // through the collation, only to bring each group's terms together, was
    // a quarter of the statement's work.
    {
        // The braces limit the life of this object to the one statement that sums the basis; the
        // call has to stay inside them.
        const IndexationPlan plan(RequireConnection(db));
        // An item's term is its price after discount, less the sub-project's summed Ahuz when
        // DoHaf is 1, times the quantity. With price 200, quantity 3 and a sum of 5 that is
        // 200*95/100*3 = 570, and 600 when DoHaf is not 1. A sub-project without ctHafhatot rows
        // counts as 0, and items without a resource are left out. The column list at the end must
        // name each TempHit_0 column the statement reads.
        RunWithSpQuantities(
            db, QStringLiteral("TempHit_0"), o,
            QStringLiteral("INSERT INTO TempHit (Pr,Tpr,Mash,BasisAll,BasisBtz,BasisNotar,MddBasis,MddBasisMon,MddBasisVal,"
                           "IsSofi) SELECT g.Pr,g.Tpr,g.Mash,(SELECT ")
                + SqlSumInFixedOrder(QStringLiteral("v"))
                + QStringLiteral(" FROM unnest(g.xs) v),NULL,NULL,t.Hoz_Mdd,t.Hoz_MddTarBasis,t.Hoz_MddValBasis,"
                                 "NULL FROM (SELECT a.Pr,a.Tpr,a.Mash,array_agg(a.x) AS xs FROM (SELECT a.Pr,a.Tpr,"
                                 "a.Mash,CASE WHEN ")
                + c
                + QStringLiteral(" THEN (CASE WHEN a.DoHaf=1 THEN a.PrcAfterHan*(100-COALESCE(h.Haf,0))/100 ELSE "
                                 "a.PrcAfterHan END)*a.KamTkz ELSE 0 END AS x "
                                 "FROM TempHit_0 a INNER JOIN Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND t.Num=0) "
                                 "LEFT OUTER JOIN (SELECT Pr,Tpr,SUM(Ahuz) as Haf FROM ctHafhatot WHERE Pr=:Pr AND Num=0 "
                                 "GROUP BY Pr,Tpr) h ON (a.Pr=h.Pr AND a.Tpr=h.Tpr) WHERE a.Mash IS NOT NULL")
                + (onlyHit ? QStringLiteral(" AND t.Hoz_Hit=1") : QString()) + QStringLiteral(" AND ") + c
                // The sums are written in the order of their codes, as a
                // sorted grouping gave them: the grouping by sub-project
                // and the totals add the rows as they lie in the table.
                + QStringLiteral(" AND t.Adish=0 AND t.Sug IN (2)) a GROUP BY a.Pr,a.Tpr,a.Mash) g "
                                 "INNER JOIN Tpr t ON (g.Pr=t.Pr AND g.Tpr=t.Tpr AND t.Num=0) "
                                 "ORDER BY g.Pr,g.Tpr,g.Mash"),
            {QStringLiteral("Pr"), QStringLiteral("Tpr"), QStringLiteral("Mash"), QStringLiteral("DoHit"),
             QStringLiteral("DoHaf"), QStringLiteral("PrcAfterHan"), QStringLiteral("KamTkz")});
    }
    // What each sub-project's last bill up to the month says.
    run(db,
        QStringLiteral("INSERT INTO TempHit_1 (Pr,Tpr,Mash,Hit,LastNum,ForHit) SELECT a.Pr,a.Tpr,a.Mash,a.Hit,x.Num,"
                       "a.ForHit FROM ctHH_Mash a INNER JOIN (SELECT Pr,Tpr,MAX(Num) as Num FROM ctHH "
                       "WHERE Pr=:Pr AND WorkMon<=:WorkMon GROUP BY Pr,Tpr) x ON (a.Pr=x.Pr AND a.Tpr=x.Tpr AND a.Num=x.Num)"),
        pr, workMonth);
    // LastNum was found as the highest bill number with a work month not after the one asked for,
    // so the flag and the month here come from that same bill. A null Sofi counts as not final.
    run(db, QStringLiteral("UPDATE TempHit_1 SET IsSofi=COALESCE(h.Sofi,0),LastMon=h.WorkMon FROM ctHH h "
                           "WHERE h.Pr=TempHit_1.Pr AND h.Tpr=TempHit_1.Tpr AND h.Num=TempHit_1.LastNum"));
    // PostgreSQL's autovacuum does not reach temporary tables, so statistics are gathered here,
    // after the tables are filled and before they are joined.
    AnalyzeTempTable(db, QStringLiteral("#TempHit"));
    AnalyzeTempTable(db, QStringLiteral("#TempHit_1"));
    // Only rows already in TempHit are filled. A resource the last bill does not mention keeps
    // nulls, which the later sums read as 0.
    run(db, QStringLiteral("UPDATE TempHit SET BasisBtz=b.ForHit,HitBtz=b.Hit,LastNum=b.LastNum,IsSofi=b.IsSofi,"
                           "LastMon=b.LastMon FROM TempHit_1 b WHERE b.Pr=TempHit.Pr AND b.Tpr=TempHit.Tpr AND "
                           "b.Mash=TempHit.Mash"));
    // With 1000 in the contract and 400 billed, 600 remains; with 1200 billed the remainder is
    // -200 and is kept as it is. This has to come before the next statement, which overrides it
    // for final bills.
    run(db, QStringLiteral("UPDATE TempHit SET BasisNotar=COALESCE(BasisAll,0)-COALESCE(BasisBtz,0)"));
    // Nothing remains after a final bill.
    run(db, QStringLiteral("UPDATE TempHit SET BasisNotar=0 WHERE IsSofi=1"));

    // The basis of each sub-project's index: a simple index, or the
    // components of a basket with their weights.
    run(db, QStringLiteral("INSERT INTO TempBasis (Pr,Tpr,Mdd,MddBasisMon,MddBasisVal,TarAverage,FacAverage,Ahuz) "
                           "SELECT a.Pr,a.Tpr,a.MddBasis,MAX(a.MddBasisMon),MAX(a.MddBasisVal),MAX(b.FromTar),1,100 "
                           "FROM TempHit a INNER JOIN Mdd m ON (a.MddBasis=m.Mdd AND m.IsSal=0) "
                           "LEFT OUTER JOIN MddAverage b ON (a.MddBasis=b.Mdd AND a.MddBasisMon>=b.FromTar) "
                           "GROUP BY a.Pr,a.Tpr,a.MddBasis"));
    // The join repeats a component for each resource of the sub-project and each earlier factor
    // row. MAX folds the repeats into one value, where SUM would multiply the weight. The basis
    // value is left null for the next statement to fill, and the factor starts at 1 in case the
    // component has no row in MddAverage.
    run(db, QStringLiteral("INSERT INTO TempBasis (Pr,Tpr,Mdd,MddBasisMon,TarAverage,FacAverage,Ahuz) "
                           "SELECT a.Pr,a.Tpr,b.Mdd,MAX(a.MddBasisMon),MAX(x.FromTar),1,MAX(b.Ahuz) "
                           "FROM TempHit a INNER JOIN Mdd m ON (a.MddBasis=m.Mdd AND m.IsSal=1) "
                           "INNER JOIN MddSalDet b ON (m.Mdd=b.Sal) "
                           "LEFT OUTER JOIN MddAverage x ON (b.Mdd=x.Mdd AND a.MddBasisMon>=x.FromTar) "
                           "GROUP BY a.Pr,a.Tpr,b.Mdd"));
    // A basis value taken from the contract is kept; only empty ones are looked up, by the exact
    // basis month. Basket components always come through here, as they were inserted without a
    // value.
    run(db, QStringLiteral("UPDATE TempBasis SET MddBasisVal=v.Val FROM MddVal v WHERE TempBasis.MddBasisVal IS NULL "
                           "AND v.Mdd=TempBasis.Mdd AND v.Tar=TempBasis.MddBasisMon"));
    // TarAverage already holds the latest start date not after the basis month, so an equality
    // finds the factor in force then. Where there is none, the factor stays 1.
    run(db, QStringLiteral("UPDATE TempBasis SET FacAverage=m.Fac FROM MddAverage m WHERE m.Mdd=TempBasis.Mdd AND "
                           "m.FromTar=TempBasis.TarAverage"));
    // The latest value of each index, with the factor valid then.
    run(db, QStringLiteral("INSERT INTO TempCurr (Mdd,FacAverage) SELECT DISTINCT Mdd,1 FROM TempBasis"));
    // The latest date is taken over all of MddVal, with no limit from the work month. The next
    // three statements depend on it in turn: the value at that date, the factor period it falls
    // in, and that period's factor.
    run(db, QStringLiteral("UPDATE TempCurr SET LastMddTar=x.Tar FROM (SELECT Mdd,MAX(Tar) as Tar FROM MddVal "
                           "GROUP BY Mdd) x WHERE x.Mdd=TempCurr.Mdd"));
    run(db, QStringLiteral("UPDATE TempCurr SET CurrMddVal=v.Val FROM MddVal v WHERE v.Mdd=TempCurr.Mdd AND "
                           "v.Tar=TempCurr.LastMddTar"));
    // Picks the factor period by the date of the latest value, not by the basis month, so the two
    // sides may carry different factors.
    run(db, QStringLiteral("UPDATE TempCurr SET TarAverage=(SELECT MAX(m.FromTar) FROM MddAverage m WHERE "
                           "m.Mdd=TempCurr.Mdd AND m.FromTar<=TempCurr.LastMddTar)"));
    // Both factors are now known and the next statement can bring the values to one scale: a
    // latest value of 105 with factor 1.2, against a basis factor of 1.0, becomes 105*1.2/1.0 =
    // 126.
    run(db, QStringLiteral("UPDATE TempCurr SET FacAverage=m.Fac FROM MddAverage m WHERE m.Mdd=TempCurr.Mdd AND "
                           "m.FromTar=TempCurr.TarAverage"));
    // The latest value brought to the factor valid at the basis month.
    run(db, QStringLiteral("UPDATE TempBasis SET CurrMddVal=c.CurrMddVal*c.FacAverage/TempBasis.FacAverage "
                           "FROM TempCurr c WHERE c.Mdd=TempBasis.Mdd"));
    AnalyzeTempTable(db, QStringLiteral("#TempBasis"));

    // A basis value of 0 has no change to measure: that sub-project keeps
    // an empty percentage (and is named) instead of the whole calculation
    // failing on the division.
    QStringList marked;
    {
        auto q = NewSpeedQuery(db);
        // DISTINCT names a sub-project once even if several components of its basket have the
        // value 0. A null basis value does not match and is not listed.
        q->SQL << QStringLiteral("SELECT DISTINCT Pr,Tpr FROM TempBasis WHERE MddBasisVal=0 ORDER BY Pr,Tpr");
        for (q->Open(); !q->Eof(); q->Next())
            marked << q->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('/')
                          + q->FieldByName(QStringLiteral("Tpr")).AsString();
    }
    // Sums the weighted change of the components. With weights 60 and 40, one going from 100 to
    // 110 and the other from 200 to 210, it gives 0.10*0.6 + 0.05*0.4 = 0.08, stored as 8. One
    // component with basis 0 excludes the whole sub-project through HAVING. NULLIF is needed as
    // well, because the division is evaluated for the groups before HAVING discards them.
    run(db, QStringLiteral("UPDATE TempHit SET AhuzHit=x.FacHit*100 FROM (SELECT a.Pr,a.Tpr,"
                           "SUM((a.CurrMddVal-a.MddBasisVal)/NULLIF(a.MddBasisVal,0)*a.Ahuz/100) as FacHit "
                           "FROM TempBasis a GROUP BY a.Pr,a.Tpr HAVING SUM(CASE WHEN a.MddBasisVal=0 THEN 1 ELSE 0 END)=0) x "
                           "WHERE x.Pr=TempHit.Pr AND x.Tpr=TempHit.Tpr"));
    // The linkage share, the absorption and negative escalation.
    const QString contract = QStringLiteral(" FROM Tpr x WHERE x.Pr=TempHit.Pr AND x.Tpr=TempHit.Tpr AND x.Num=0");
    // The order of these three adjustments matters: the share first, then the absorption on what
    // is left, then the rule for negatives. A change of 8 with a share of 80 becomes 6.4.
    run(db, QStringLiteral("UPDATE TempHit SET AhuzHit=TempHit.AhuzHit*x.Hoz_AhuzHazmada/100") + contract);
    // Absorption moves the percentage towards 0 and never past it. With 2 absorbed, 6.4 becomes
    // 4.4, -6.4 becomes -4.4 and -1.5 becomes 0. An empty percentage fails both tests and stays
    // empty in the ELSE branch, so marked sub-projects are not given a number here.
    run(db, QStringLiteral("UPDATE TempHit SET AhuzHit=CASE WHEN ABS(TempHit.AhuzHit)<x.Hoz_AhuzSfiga THEN 0 "
                           "WHEN TempHit.AhuzHit>0 THEN TempHit.AhuzHit-x.Hoz_AhuzSfiga "
                           "ELSE TempHit.AhuzHit+x.Hoz_AhuzSfiga END")
                + contract + QStringLiteral(" AND x.Hoz_AhuzSfiga IS NOT NULL"));
    // Only an explicit 0 in Hoz_HitShlilit cancels a decrease; where the field is null, the
    // negative percentage stands.
    run(db, QStringLiteral("UPDATE TempHit SET AhuzHit=0") + contract
                + QStringLiteral(" AND TempHit.AhuzHit<0 AND x.Hoz_HitShlilit=0"));
    // At 4.4 percent a remainder of 600 gives 26.4. CurrMddVal is worked back from the adjusted
    // percentage, so basis 100 shows 104.4 and not the latest published value held in TempBasis.
    run(db, QStringLiteral("UPDATE TempHit SET HitNotar=BasisNotar*AhuzHit/100,CurrMddVal=MddBasisVal*(100+AhuzHit)/100"));
    // Either part may be null: no bill yet, or no percentage. COALESCE keeps the other one, so a
    // marked sub-project still shows the increase already billed.
    run(db, QStringLiteral("UPDATE TempHit SET HitAll=COALESCE(HitNotar,0)+COALESCE(HitBtz,0)"));
    return marked;
}

// Both variants return the same columns under the same names, so OpenGrid can set up either with
// one table of columns. The ORDER BY has to remain the last line, because OpenGrid finds it by
// position. The project code is used only in the variant by resource.
QStringList THitForm::GridSql(const QString &pr, int grouping)
{
    // Amounts kept per resource are summed, while values that belong to the sub-project as a
    // whole, such as the index, the percentage and the last bill, are repeated on its rows and
    // taken with MAX. Grouping by Tpr alone is enough because Calculate stages a single project.
    if (grouping == 1)
        return {QStringLiteral("SELECT a.Tpr as Tpr,MAX(b.Teur) as TeurTpr,MAX(b.Hoz_KblName) as KblName,"
                               "MAX(a.LastNum) as LastNum,MAX(a.LastMon) as LastMon,")
                    + SqlMaxBit(QStringLiteral("a.IsSofi"))
                    + QStringLiteral(" as IsSofi,CAST(Null as varchar(6)) as Mash,CAST(Null as varchar(30)) as TeurMash,"
                                     "SUM(a.BasisAll) as BasisAll,MAX(a.MddBasisVal) as MddBasisVal,SUM(a.BasisBtz) as "
                                     "BasisBtz,SUM(a.HitBtz) as HitBtz,SUM(a.BasisNotar) as BasisNotar,MAX(a.CurrMddVal) "
                                     "as CurrMddVal,MAX(a.AhuzHit) as AhuzHit,SUM(a.HitNotar) as HitNotar,SUM(a.HitAll) "
                                     "as HitAll"),
                QStringLiteral("FROM TempHit a INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Num=0)"),
                QStringLiteral("GROUP BY a.Tpr"), QStringLiteral("ORDER BY a.Tpr")};
    // The description from the project's own bdgSa is preferred and MashMasad is the fallback.
    // Both are outer joins, so a resource found in neither still appears with its amounts. The
    // project code is written into the text as a quoted literal, which leaves OpenGrid no
    // parameter to bind.
    return {QStringLiteral("SELECT a.Tpr as Tpr,b.Teur as TeurTpr,b.Hoz_KblName as KblName,a.LastNum,a.LastMon,a.IsSofi,"
                           "COALESCE(c2.SaDisp,a.Mash) as Mash,COALESCE(c2.Teur,c.Teur) as TeurMash,a.BasisAll,"
                           "a.MddBasisVal,a.BasisBtz,a.HitBtz,a.BasisNotar,a.CurrMddVal,a.AhuzHit,a.HitNotar,a.HitAll"),
            QStringLiteral("FROM TempHit a INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Num=0)"),
            QStringLiteral("LEFT OUTER JOIN MashMasad c ON (a.Mash=c.Mash)"),
            QStringLiteral("LEFT OUTER JOIN bdgSa c2 ON (a.Mash=CAST(c2.Sa AS varchar(10)) AND c2.Pr=") + SqlQuoted(pr)
                + QLatin1Char(')'),
            QStringLiteral("ORDER BY a.Tpr,a.Mash")};
}

// A sum without GROUP BY gives exactly one row even when TempHit is empty, with nulls in it;
// ShowTotals reads that row without testing for the end.
QStringList THitForm::TotalsSql()
{
    return {QStringLiteral("SELECT SUM(a.HitBtz) as HitBtz,SUM(a.HitNotar) as HitNotar,SUM(a.HitAll) as HitAll "
                           "FROM TempHit a")};
}

// --- the window -------------------------------------------------------------

THitForm::THitForm(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("HitForm"));
    setWindowTitle(LangText("Price Increases Summary", "ריכוז היתיקרויות"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(LangText("Work month", "חודש עבודה"), this));
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    // The month, the grouping and the check box get their starting values before their handlers
    // are attached, so building the window starts no calculation.
    NukMonth1->SetToday();
    top->addWidget(NukMonth1);
    auto *group = new QGroupBox(LangText("Group by", "הקבצה עפ\"י"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *gl = new QHBoxLayout(group);
    auto *buttons = new QButtonGroup(group);
    RadioGroup1[0] = new QRadioButton(LangText("Resource", "משאב"), group);
    RadioGroup1[1] = new QRadioButton(LangText("Contract", "תת פרויקט"), group);
    for (int i = 0; i < 2; ++i) {
        // The button ids are the grouping values GridSql expects: 0 by resource, 1 by sub-project.
        buttons->addButton(RadioGroup1[i], i);
        gl->addWidget(RadioGroup1[i]);
    }
    RadioGroup1[0]->setChecked(true);
    top->addWidget(group);
    CheckBox1 = new QCheckBox(LangText("With price increase only", "עם התיקרות בלבד"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    top->addWidget(CheckBox1);
    top->addStretch(1);
    auto *close = new QPushButton(LangText("Close", "סגור"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setAutoDefault(false);
    top->addWidget(close);
    root->addLayout(top);
    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, true, true);
    Panel3 = parts.captions;
    NukGrid1 = parts.grid;
    TotalsPanel = parts.totals;
    Query = parts.query;
    MarkedLabel = TAnalysisGrid::AddNote(this, root, QStringLiteral("MarkedLabel"));
    // The key is put together exactly as Calculate builds the entries of m_marked, project, slash,
    // sub-project; if one changes, so must the other. Selected cells are skipped so that they keep
    // the selection colour.
    NukGrid1->OnDrawColumnCell = [this](TNukGrid &g, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        // A sub-project whose basis index value is 0 is marked.
        if (Query->Active() && !Query->IsEmpty() && !(state & gdSelected)
            && m_marked.contains(CurrentText(m_dm.Tb_Tpr, "Pr") + QLatin1Char('/')
                                 + Query->FieldByName(QStringLiteral("Tpr")).AsString()))
            g.Canvas().Brush = QColor(255, 217, 198);
        g.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    NukGrid1->CustomDrawing = true;

    // The month and the check box change what TempHit contains, so both recalculate. The grouping
    // only changes how the staged rows are read, and reopening the grid is enough for it.
    NukMonth1->OnChange = [this](TNukMonth &) { GuardedCall([this] { RecalculateAndOpen(); }, objectName()); };
    connect(CheckBox1, &QCheckBox::toggled, this, Guarded([this] { RecalculateAndOpen(); }));
    // One click makes the group report two changes, the old button going off and the new one
    // coming on. Reacting only to the second avoids opening the query twice.
    connect(buttons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            GuardedCall([this] { OpenGrid(); }, objectName());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TAnalysisGrid::PrepareWindow(this);
}

void THitForm::RecalculateAndOpen()
{
    // The marked list has to be replaced before the grid is reopened, as the cell drawing looks
    // sub-projects up in it.
    m_marked = Calculate(m_dm.DB, CurrentText(m_dm.Tb_Tpr, "Pr"), NukMonth1->asDateTime(), CheckBox1->isChecked());
    MarkedLabel->setVisible(!m_marked.isEmpty());
    MarkedLabel->setText(LangText("Basis index value 0, expected increase not computed: ",
                                  "ערך מדד בסיס 0, לא חושבה התיקרות צפויה: ")
                         + m_marked.join(QStringLiteral(", ")));
    OpenGrid();
}

// Shows TempHit as it stands, without recalculating, so Calculate must have run on this connection
// first. Labels, formats and the text handler are applied after Open, when the fields of the new
// result can be looked up.
void THitForm::OpenGrid()
{
    const int grouping = RadioGroup1[1]->isChecked() ? 1 : 0;
    Query->Close();
    const QStringList sql = GridSql(CurrentText(m_dm.Tb_Tpr, "Pr"), grouping);
    Query->SetSQL(sql);
    Query->OrederByLineNum = int(sql.size()) - 1;
    Query->Open();
    struct TCol
    {
        const char *field, *english, *hebrew, *format;
        int width;
    };
    // Each name must exist in both statements of GridSql. Several labels repeat, such as "Index"
    // and "Increase"; the group captions above the grid tell them apart, which makes the order of
    // the columns part of their meaning.
    static const TCol cols[] = {
        {"Tpr", "Code", "קוד", "", 8},           {"TeurTpr", "Description", "תאור", "", 20},
        {"KblName", "Contractor", "קבלן", "", 16}, {"LastNum", "Bill", "ח\"ן", "", 5},
        {"LastMon", "Month", "חודש", "", 6},      {"IsSofi", "Final", "סופי", "", 5},
        {"Mash", "Code", "קוד", "", 8},           {"TeurMash", "Description", "תאור", "", 16},
        {"BasisAll", "For increase", "להתיקרות", "#,###", 11}, {"MddBasisVal", "Index", "מדד", "#,##0.0000", 10},
        {"BasisBtz", "For increase", "להתיקרות", "#,###", 11}, {"HitBtz", "Increase", "התיקרות", "#,###", 11},
        {"BasisNotar", "For increase", "להתיקרות", "#,###", 11}, {"CurrMddVal", "Index", "מדד", "#,##0.0000", 10},
        {"AhuzHit", "% Increase", "% התיקרות", "#,##0.0000", 10}, {"HitNotar", "Increase", "התיקרות", "#,###", 11},
        {"HitAll", "Increase", "התיקרות", "#,###", 11},
    };
    for (const TCol &c : cols) {
        TField &f = Query->FieldByName(QLatin1String(c.field));
        f.DisplayLabel = LangText(c.english, c.hebrew);
        f.DisplayFormat = QLatin1String(c.format);
        f.DisplayWidth = c.width;
    }
    // The month is empty when the sub-project has no bill up to the chosen work month.
    Query->FieldByName(QStringLiteral("LastMon")).OnGetText = [](TField &f, QString &text, bool) {
        text = f.IsNull() ? QString() : MonthYearShortStr(f.Value());
    };
    const bool byResource = grouping == 0;
    Query->FieldByName(QStringLiteral("Mash")).Visible = byResource;
    Query->FieldByName(QStringLiteral("TeurMash")).Visible = byResource;
    TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QString());
    TAnalysisGrid::ShowAsCheckBox(*NukGrid1, QStringLiteral("IsSofi"));
    // Hidden resource columns keep their places in the captions' count.
    if (!byResource) {
        NukGrid1->AddColumn(QStringLiteral("Mash"), QString(), 0);
        NukGrid1->AddColumn(QStringLiteral("TeurMash"), QString(), 0);
        // With the two added columns there are 17, so Mash stands at 15 and goes to 6. TeurMash is
        // still last, at 16, and goes to 7. Moving them in the other order would need different
        // indexes.
        NukGrid1->MoveColumn(NukGrid1->ColumnCount() - 2, 6);
        NukGrid1->MoveColumn(NukGrid1->ColumnCount() - 1, 7);
        NukGrid1->SetColumnVisible(6, false);
        NukGrid1->SetColumnVisible(7, false);
        NukGrid1->ApplyColumns();
    }
    // Six captions need seven bounds, each the first column of its group and the last one the end:
    // columns 0 to 5 are the contract, 6 and 7 the resource, 8 and 9 the contract values, 10 and
    // 11 the billed part, 12 to 15 the remainder and 16 the total. Adding or moving a column means
    // changing these numbers.
    NukGrid1->BuildSummaryPanels(
        Panel3,
        QStringList{LangText("Contract", "תת פרויקט"), LangText("Resource", "משאב"), LangText("Contract Values", "חוזה"),
                    LangText("Until now", "עד כה"), LangText("Remaining", "נותר"), LangText("Total", "סה\"כ")}
            .join(QLatin1Char(';')),
        QStringLiteral("0;6;8;10;12;16;17"));
    ShowTotals();
}

// Sums TempHit directly and not the rows of the grid, so the totals are the same under both
// groupings.
void THitForm::ShowTotals()
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = TotalsSql();
    q->Open();
    QList<QPair<QString, QString>> totals;
    for (const char *f : {"HitBtz", "HitNotar", "HitAll"}) {
        // A sum is null when no row has a value for it, and is then shown as empty text.
        const TNukVariant &v = q->FieldByName(QLatin1String(f));
        totals << qMakePair(QString::fromLatin1(f),
                            v.IsNull() ? QString() : FormatFloatPattern(QStringLiteral("#,###"), v.AsFloat()));
    }
    TotalsPanel->SetTotals(totals);
}

int THitForm::exec()
{
    // The constructor does not calculate, so this first run creates the session tables and fills
    // the grid. Each later showing recalculates too, and so follows the project that is current at
    // that moment.
    GuardedCall([this] { RecalculateAndOpen(); }, objectName());
    TAnalysisGrid::Maximize(this);
    return QDialog::exec();
}
