/*
 * Builds the two lists of the approval window, bills and contracts, from SQL text assembled out of
 * the filter. RefreshLists takes the SELECT of the current mode to build, which stages the result
 * in a temporary table, opens the dataset on it and sets formats, write protection and the former
 * row. The signature helpers serve both lists because each SELECT gives the alias c to its signed
 * table, ctHH or Tpr. The SELECT text and BindFilter must see the same filter values, and
 * AddStationColumns has to run before the filter for bills to transfer can test the last station.
 */
#include "ApprovalLists.h"

#include "Bills.h"

#include "business/ApprovalEngine.h"
#include "core/data/NukDatabase.h"
#include "dizidu/contracts/ContractsUi.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

const QStringList kKeys{QStringLiteral("Pr"), QStringLiteral("Tpr"), QStringLiteral("Num")};

// The signature date of the highest signed station, else `last` (the
// bill's date, the contract's set-up date).
QString lastHatima(const QString &last)
{
    // Each pass wraps the previous text, so station 9 ends up outermost and is looked at first.
    // With stations 1 and 3 dated the result is the date of station 3.
    QString e = last;
    for (int i = 1; i <= 9; ++i)
        e = QStringLiteral("COALESCE(c.Tar_htm%1,%2)").arg(i).arg(e);
    return e;
}

// Whole days from the later of the last signature and the last refusal to
// today (day boundaries, as the old server counted them).
QString hatimaDays(const QString &l)
{
    // Without a refusal LastSeruv is null, the comparison is not true and the ELSE branch keeps
    // the signature date. Signed on the 3rd, refused on the 5th and read on the 10th gives 5.
    return QStringLiteral("CAST(LOCALTIMESTAMP AS date)-CAST(CASE WHEN %1<c.LastSeruv THEN c.LastSeruv ELSE %1 END "
                          "AS date) AS HatimaDays")
        .arg(l);
}

// One row per bill, with BtzBasis split by Sug into columns. A bill without rows here has no line
// at all and reads as null after the outer join, which is why BillsSql wraps these columns in
// COALESCE where it subtracts them.
QString rikuzSums(const QString &alias)
{
    return QStringLiteral("  (SELECT Pr,Tpr,Num,SUM(CASE WHEN Sug=1 THEN BtzBasis ELSE 0 END) AS Ragil,"
                          "SUM(CASE WHEN Sug=2 THEN BtzBasis ELSE 0 END) AS Harig,"
                          "SUM(CASE WHEN Sug=3 THEN BtzBasis ELSE 0 END) AS Tosefet,"
                          "SUM(CASE WHEN Sug=4 THEN BtzBasis ELSE 0 END) AS Dayar,"
                          "SUM(CASE WHEN Sug=5 THEN BtzBasis ELSE 0 END) AS Kizuz,"
                          "SUM(Mik) AS Mik,SUM(Eikavon) AS Eikavon,SUM(Haf) AS Haf,SUM(ForHit) AS ForHit "
                          "FROM ctHH_Mdd_Rikuz GROUP BY Pr,Tpr,Num) ")
        + alias;
}

// The same sums for one bill of the row (num: its number expression), read
// through the table's key: cheaper than summing the whole table when the
// filters leave few bills.
QString rikuzSumsOf(const QString &alias, const QString &num)
{
    // An aggregate without GROUP BY returns exactly one row even when nothing matches, so the
    // caller can join it ON (TRUE) without losing or repeating bills. LATERAL lets it read c,
    // which therefore has to stand earlier in the FROM clause. The column names must stay equal to
    // those of rikuzSums, since one SELECT list reads either form.
    return QStringLiteral("  LATERAL (SELECT SUM(CASE WHEN Sug=1 THEN BtzBasis ELSE 0 END) AS Ragil,"
                          "SUM(CASE WHEN Sug=2 THEN BtzBasis ELSE 0 END) AS Harig,"
                          "SUM(CASE WHEN Sug=3 THEN BtzBasis ELSE 0 END) AS Tosefet,"
                          "SUM(CASE WHEN Sug=4 THEN BtzBasis ELSE 0 END) AS Dayar,"
                          "SUM(CASE WHEN Sug=5 THEN BtzBasis ELSE 0 END) AS Kizuz,"
                          "SUM(Mik) AS Mik,SUM(Eikavon) AS Eikavon,SUM(Haf) AS Haf,SUM(ForHit) AS ForHit "
                          "FROM ctHH_Mdd_Rikuz r WHERE r.Pr=c.Pr AND r.Tpr=c.Tpr AND r.Num=")
        + num + QStringLiteral(") ") + alias;
}

QString signatureColumns()
{
    QStringList cols;
    for (int n = 1; n <= 9; ++n)
        cols << QStringLiteral("c.htm%1").arg(n);
    for (int n = 1; n <= 9; ++n)
        cols << QStringLiteral("c.Tar_htm%1").arg(n);
    for (int n = 1; n <= 9; ++n)
        cols << QStringLiteral("c.User_htm%1").arg(n);
    return cols.join(QLatin1Char(','));
}

// The responsible user's row of the round (user names compared without
// case, as the login compares them): all ten names, or the first three.
QString responsibleCondition(bool firstThree)
{
    QStringList names;
    // The first column is UserName without a number, the following ones UserName2 to UserName10.
    // The brackets keep the OR chain whole when it is joined to other tests with AND.
    const int last = firstThree ? 3 : 10;
    for (int n = 1; n <= last; ++n)
        names << QStringLiteral("lower(h.UserName%1)=lower(:UserName)").arg(n == 1 ? QString() : QString::number(n));
    return QLatin1Char('(') + names.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The user's station of the row has not signed, and the one before it has
// (station 1 always qualifies).
QString waitingCondition()
{
    // Two CASE expressions pick the signature by the row's station: station 3 needs htm3 to be 0
    // or null and htm2 to be nonzero. A station outside 1 to 9 matches no WHEN, so the second test
    // reads 0<>0 and the condition is false.
    QString own = QStringLiteral("COALESCE(CASE");
    QString before = QStringLiteral("COALESCE(CASE WHEN h.Tahana=1 THEN 1");
    for (int n = 1; n <= 9; ++n)
        own += QStringLiteral(" WHEN h.Tahana=%1 THEN c.htm%1").arg(n);
    for (int n = 2; n <= 9; ++n)
        before += QStringLiteral(" WHEN h.Tahana=%1 THEN c.htm%2").arg(n).arg(n - 1);
    return own + QStringLiteral(" END,0)=0 AND ") + before + QStringLiteral(" END,0)<>0");
}

// The columns the approval rounds write on a list row.
bool isWritten(const QString &field)
{
    // Both tests ignore case because PostgreSQL returns unquoted column names in lower case. The
    // digit class stops at 9, the highest station the SQL here handles.
    static const QRegularExpression station(QStringLiteral("^(htm|tar_htm|user_htm)[1-9]$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QStringList others{QStringLiteral("pr"),         QStringLiteral("tpr"),      QStringLiteral("num"),
                                    QStringLiteral("lastseruv"),  QStringLiteral("meushar"),  QStringLiteral("meushar0"),
                                    QStringLiteral("eikuvhatima"), QStringLiteral("status"), QStringLiteral("sugsevev")};
    return station.match(field).hasMatch() || others.contains(field.toLower());
}

QDateTime at(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

} // namespace

TApprovalLists::TApprovalLists(TDM &dm, TApprovalEngine &engine, QObject *owner)
    : QObject(owner), m_dm(dm), m_engine(engine)
{
    // The table named here is the one edits are written to, by the three key fields, while the
    // rows come from the staged table that build selects from.
    auto make = [&](const QString &name, const QString &table) {
        auto *t = NewNukTable(dm.DB);
        t->setParent(this);
        t->setObjectName(name);
        t->ConstSQL = true;
        t->SetTableName(table);
        t->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num");
        return t;
    };
    Query = make(QStringLiteral("Query"), QStringLiteral("ctHH"));
    QueryHoz = make(QStringLiteral("QueryHoz"), QStringLiteral("Tpr"));
    DS = new TDataSource(this, Query);
    DS_HOZ = new TDataSource(this, QueryHoz);
}

TApprovalLists::~TApprovalLists() = default;

void TApprovalLists::SetMode(TMode mode)
{
    // Changing the mode rebuilds nothing: the caller has to refresh afterwards. A choice dropped
    // here is not restored on the way back to bills.
    m_mode = mode;
    m_engine.SetCurrentObjectKind(mode == Bills ? TApprovalEngine::kBill : TApprovalEngine::kContract);
    if (mode == Contracts && Filter.signatures == TApprovalFilter::ToTransfer)
        Filter.signatures = TApprovalFilter::All;
}

TNukTable *TApprovalLists::CurrentDataset() const
{
    return m_mode == Bills ? Query : QueryHoz;
}

namespace {
// An invalid value stands for a closed or empty list and for a column the list does not have. The
// readers below turn it into an empty text, 0 or false.
QVariant current(const TNukTable *list, const QString &field)
{
    if (!list->Active() || list->IsEmpty())
        return {};
    const TField *f = list->FindField(field);
    return f ? f->Value() : QVariant();
}
} // namespace

QString TApprovalLists::CurrentPr() const
{
    return current(CurrentDataset(), QStringLiteral("Pr")).toString();
}

QString TApprovalLists::CurrentTpr() const
{
    return current(CurrentDataset(), QStringLiteral("Tpr")).toString();
}

int TApprovalLists::CurrentNum() const
{
    return m_mode == Bills ? current(Query, QStringLiteral("Num")).toInt() : 0;
}

bool TApprovalLists::IsPortalReceived() const
{
    return m_mode == Bills && current(Query, QStringLiteral("NiklatBaPortal")).toInt() == 1;
}

bool TApprovalLists::IsHeld() const
{
    return m_mode == Bills && current(Query, QStringLiteral("Eikuv")).toInt() == 1;
}

QString TApprovalLists::billCondition() const
{
    // Cuts the fixed start off the text of signatureCondition, so the prefix has to match what
    // that method writes exactly. If they drift apart the list stays correct, but BillsSql no
    // longer narrows the bills early. What remains may use only the alias c, since it also runs
    // inside a subquery over ctHH.
    const QString where = signatureCondition(true);
    const QString prefix = QStringLiteral("WHERE b.Num=0 AND ");
    return where.startsWith(prefix) ? where.mid(prefix.size()) : QString();
}

QString TApprovalLists::signatureCondition(bool bills) const
{
    // Num=0 picks the contract's own row of Tpr, which has the alias b beside the bills and c in
    // the contracts list.
    const QString num = bills ? QStringLiteral("b.Num=0") : QStringLiteral("c.Num=0");
    const int s = Filter.signatures;
    if (s == TApprovalFilter::ToTransfer && bills) {
        // The last station has signed. Without stations the bill's own
        // approval stands in for it (there is no station column to test).
        const int n = m_engine.BillStationCount();
        // With 4 stations the test is c.htm4>0. The count is the one AddStationColumns puts into
        // the engine.
        const QString signedCond = n >= 1 && n <= 9 ? QStringLiteral("c.htm%1>0").arg(n) : QStringLiteral("c.Meushar=1");
        return QStringLiteral("WHERE ") + num + QStringLiteral(" AND ") + signedCond + QStringLiteral(" AND c.MovedToHH=0");
    }
    // The choice of bills to transfer also ends here in contracts mode and then lists the same
    // rows as "all".
    if (s != TApprovalFilter::Mine && s != TApprovalFilter::Waiting)
        return QStringLiteral("WHERE ") + num;
    const bool waiting = s == TApprovalFilter::Waiting;
    // One EXISTS, never or-ed with another condition, so the server can
    // join the user's responsibility rows once instead of probing them
    // for every bill.
    QString exists = QStringLiteral("EXISTS (SELECT 1 FROM htmAhraiHH h WHERE c.Pr=h.Pr AND c.SugSevev=h.Sug AND ")
        + responsibleCondition(waiting && Filter.ignoreResponsible4to10);
    if (waiting && bills)
        // A held bill waits for every responsible person of its round.
        exists += QStringLiteral(" AND ((") + waitingCondition() + QStringLiteral(") OR ")
            + TBills::EikuvSqlExpr(QStringLiteral("c")) + QStringLiteral("=1)");
    else if (waiting)
        exists += QStringLiteral(" AND ") + waitingCondition();
    exists += QLatin1Char(')');
    QString where = QStringLiteral("WHERE ") + num;
    // A row whose bill is null fails this test, so contracts without a bill show up only under
    // "all", whatever allContracts says.
    if (bills)
        where += QStringLiteral(" AND c.MovedToHH=0");
    return where + QStringLiteral(" AND ") + exists;
}

QStringList TApprovalLists::BillsSql() const
{
    const bool client = m_dm.IsCustomer1000Or1070();
    const QString l = lastHatima(QStringLiteral("c.Tar"));
    const QString billFilter = billCondition();
    QStringList s;
    // ThisMonTash and the columns ending in _Mon are this bill's running figure less that of the
    // bill numbered one lower; without one, COALESCE makes it 0 and the whole figure is shown. The
    // contractor's name comes from fw, else from the Tpr row with the bill's number, else from the
    // contract itself. AhuzBtz is null when Nuk_HozBasis is 0 or null, which avoids a division by
    // zero. SofiStr marks the bills from the first one with Sofi=1 onward: if that is bill 5, it
    // shows + and bill 7 shows +2.
    s << QStringLiteral("SELECT a.Pr AS Pr,a.Teur AS TeurPr,b.Tpr AS Tpr,b.Teur AS TeurTpr,"
                        "COALESCE(COALESCE(fw.KblName,d.Hoz_KblName),b.Hoz_KblName) AS Hoz_KblName,")
      << QStringLiteral("c.Num AS Num,c.Sofi AS Sofi,c.WorkMon AS WorkMon,c.MoedTash AS MoedTash,"
                        "c.Nuk_HozBasis AS Tkz,c.Nuk_BtzBasis AS TotMiztaber,")
      << QStringLiteral("CASE WHEN COALESCE(c.Nuk_HozBasis,0)=0 THEN NULL ELSE c.Nuk_BtzBasis/c.Nuk_HozBasis*100 END "
                        "AS AhuzBtz,")
      << QStringLiteral("COALESCE(c.TotMiztaber,0)-COALESCE(e.TotMiztaber,0) AS ThisMonTash,")
      << signatureColumns() + QStringLiteral(",c.LastSeruv AS LastSeruv,")
      << l + QStringLiteral(" AS LastHatima,") << hatimaDays(l) + QLatin1Char(',')
      << QStringLiteral("c.Meushar AS Meushar,c.Meushar0 AS Meushar0,c.MovedToHH AS MovedToHH,")
      << QStringLiteral("f.Ragil AS Ragil,f.Harig AS Harig,f.Tosefet AS Tosefet,f.Dayar AS Dayar,f.Kizuz AS Kizuz,");
    QStringList mon;
    for (const char *c : {"Ragil", "Harig", "Tosefet", "Dayar", "Kizuz"})
        mon << QStringLiteral("COALESCE(f.%1,0)-COALESCE(g.%1,0) AS %1_Mon").arg(QLatin1String(c));
    // Mik, Eikavon and Haf are negated after the subtraction: a rise from 100 to 150 is listed as
    // -50.
    s << mon.join(QLatin1Char(',')) + QLatin1Char(',')
      << QStringLiteral("COALESCE(c.Nuk_Hit,0)-COALESCE(e.Nuk_Hit,0) AS Hit_Mon,")
      << QStringLiteral("-(COALESCE(f.Mik,0)-COALESCE(g.Mik,0)) AS Mik_Mon,"
                        "-(COALESCE(f.Eikavon,0)-COALESCE(g.Eikavon,0)) AS Eikavon_Mon,"
                        "-(COALESCE(f.Haf,0)-COALESCE(g.Haf,0)) AS Haf_Mon,")
      << QStringLiteral("c.TimeHafaka AS TimeHafaka,COALESCE(e.TimeHafaka,TIMESTAMP '1900-01-01') AS PrevTimeHafaka,")
      << TBills::EikuvSqlExpr(QStringLiteral("c")) + QStringLiteral(" AS Eikuv,")
      << QStringLiteral("b.Pelgar_Hitkashrut AS Hitkashrut,c.SugSevev AS SugSevev,s.Teur AS TeurSugSevev,")
      // The engagement's remarks of the client edition (its column is Rem).
      << (client ? QStringLiteral("CAST(hi.Rem AS varchar(100)) AS Remarks,")
                 : QStringLiteral("CAST(NULL AS varchar(100)) AS Remarks,"))
      << QStringLiteral("b.ExpensePr AS ExpensePr,b.ExpenseGrp AS ExpenseGrp,b.ExpenseSaif AS ExpenseSaif,"
                        "b.ExpenseOrderNum AS ExpenseOrderNum,")
      << QStringLiteral("c.Mam AS AhuzMam,c.MoedTash2 AS MoedTash2,c.MoedTash3 AS MoedTash3,c.Mihtav1 AS Mihtav1,"
                        "c.Mihtav2 AS Mihtav2,b.Hithashbenot AS Hithashbenot,")
      << QStringLiteral("CAST(CASE WHEN sf.SofiNum=c.Num THEN '+' WHEN sf.SofiNum<c.Num THEN "
                        "'+'||CAST(c.Num-sf.SofiNum AS varchar(9)) ELSE NULL END AS varchar(10)) AS SofiStr,")
      << QStringLiteral("COALESCE(mk.TotMik,0)+COALESCE(c.TotMiztaber,0)-COALESCE(c.Nuk_Hit,0) AS MiztaberMehushav,")
      << QStringLiteral("c.MaslulPortal AS MaslulPortal,c.NiklatBaPortal AS NiklatBaPortal,c.Rem AS Rem,"
                        "c.RemForPrint AS RemForPrint,c.EikuvHatima AS EikuvHatima")
      << QStringLiteral("FROM") << QStringLiteral("  (SELECT * FROM Pr WHERE ") + m_dm.Projects->ProjectFilter() + QStringLiteral(") a")
      << QStringLiteral("INNER JOIN") << QStringLiteral("  Tpr b") << QStringLiteral("ON (a.Pr=b.Pr)")
      << QStringLiteral("LEFT OUTER JOIN")
      // The signature filter is a condition on the bill alone: it is applied
      // to the bills first as well (the WHERE below still holds it), so the
      // joins that follow see only the bills that stay.
      << (billFilter.isEmpty() ? QStringLiteral("  ctHH c")
                               : QStringLiteral("  (SELECT * FROM ctHH c WHERE ") + billFilter + QStringLiteral(") c"))
      << QStringLiteral("ON (b.Pr=c.Pr AND b.Tpr=c.Tpr AND c.WorkMon>=:Mon1 AND c.WorkMon<=:Mon2)")
      << QStringLiteral("LEFT OUTER JOIN")
      << QStringLiteral("  (SELECT Pr,Tpr,MIN(Num) AS SofiNum FROM ctHH WHERE Sofi=1 GROUP BY Pr,Tpr) sf")
      << QStringLiteral("ON (b.Pr=sf.Pr AND b.Tpr=sf.Tpr AND c.Num>=sf.SofiNum)") << QStringLiteral("LEFT OUTER JOIN")
      << QStringLiteral("  (SELECT Pr,Tpr,Num,SUM(TotBasis) AS TotMik FROM ctMikdamot GROUP BY Pr,Tpr,Num) mk")
      << QStringLiteral("ON (c.Pr=mk.Pr AND c.Tpr=mk.Tpr AND c.Num=mk.Num)") << QStringLiteral("LEFT OUTER JOIN")
      << QStringLiteral("  Tpr d") << QStringLiteral("ON (c.Pr=d.Pr AND c.Tpr=d.Tpr AND c.Num=d.Num)")
      << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHHFW fw")
      << QStringLiteral("ON (c.Pr=fw.Pr AND c.Tpr=fw.Tpr AND c.Num=fw.Num)") << QStringLiteral("LEFT OUTER JOIN")
      << QStringLiteral("  ctHH e") << QStringLiteral("ON (c.Pr=e.Pr AND c.Tpr=e.Tpr AND c.Num-1=e.Num)")
      << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  htmSugSevev s") << QStringLiteral("ON (c.SugSevev=s.Sug)")
      << QStringLiteral("LEFT OUTER JOIN");
    // Without a bill filter the sums are grouped once for the whole table and joined by key. With
    // one, the lateral form looks up just the bills that stay.
    if (billFilter.isEmpty())
        s << rikuzSums(QStringLiteral("f")) << QStringLiteral("ON (c.Pr=f.Pr AND c.Tpr=f.Tpr AND c.Num=f.Num)")
          << QStringLiteral("LEFT OUTER JOIN") << rikuzSums(QStringLiteral("g"))
          << QStringLiteral("ON (c.Pr=g.Pr AND c.Tpr=g.Tpr AND c.Num-1=g.Num)");
    else
        s << rikuzSumsOf(QStringLiteral("f"), QStringLiteral("c.Num")) << QStringLiteral("ON (TRUE)")
          << QStringLiteral("LEFT OUTER JOIN") << rikuzSumsOf(QStringLiteral("g"), QStringLiteral("c.Num-1"))
          << QStringLiteral("ON (TRUE)");
    // The Remarks column reads hi under the same flag, so that column and this join have to change
    // together.
    if (client)
        s << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral(" companydb.KblHitkashrut hi")
          << QStringLiteral("ON (b.Pelgar_Hitkashrut=hi.Hitkashrut)");
    // The WHERE clause starts here. Joins have to be added above this point, and each later
    // condition begins with AND.
    s << signatureCondition(true);
    // A plain integer, so it is written into the text. The other values become parameters, which
    // BindFilter must set under the same tests as are used here.
    if (Filter.sug > 0)
        s << QStringLiteral("AND b.Sug=%1").arg(Filter.sug);
    if (!Filter.pr.isEmpty())
        s << QStringLiteral("AND a.Pr=:Pr");
    if (!Filter.tpr.isEmpty())
        s << QStringLiteral("AND b.Tpr=:Tpr");
    // Any one of the three payment dates may fall in the range. The comparisons are strict because
    // BindFilter sends the day before the range and the day after it.
    if (!Filter.allPaymentDates)
        s << QStringLiteral("AND  (") << QStringLiteral("          (c.MoedTash>:MoedTash1 AND c.MoedTash<:MoedTash2)")
          << QStringLiteral("       OR (c.MoedTash2>:MoedTash1 AND c.MoedTash2<:MoedTash2)")
          << QStringLiteral("       OR (c.MoedTash3>:MoedTash1 AND c.MoedTash3<:MoedTash2)") << QStringLiteral("      )");
    // The work-month range sits in the ON clause, so a contract with no bill in it survives as a
    // row with a null bill; this condition removes it.
    if (!Filter.allContracts)
        s << QStringLiteral("AND c.Pr IS NOT NULL");
    if (Filter.hideAdish)
        s << QStringLiteral("AND b.Adish=0");
    // Same order of precedence as the Hoz_KblName column, so the filter agrees with the contractor
    // shown.
    if (Filter.spk.isValid() && !Filter.spk.isNull())
        s << QStringLiteral("AND COALESCE(COALESCE(fw.Kbl,d.Hoz_KblCode),b.Hoz_KblCode)=:Spk");
    return s;
}

QStringList TApprovalLists::ContractsSql() const
{
    // Here c is the Tpr row, not a bill, and TarHakama stands in when no station is dated.
    const QString l = lastHatima(QStringLiteral("c.TarHakama"));
    QStringList s;
    // AhuzBit and AhuzSherut come from two joins of ctHafhatot, told apart by the Haf code. The
    // signature test ends the statement with its WHERE clause, so the conditions added below start
    // with AND. The work-month and payment-date filters do not affect this list.
    s << QStringLiteral("SELECT a.Pr AS Pr,a.Teur AS TeurPr,c.Tpr AS Tpr,c.Teur AS TeurTpr,c.Hoz_KblName AS Hoz_KblName,"
                        "c.Hoz_KblCode AS Hoz_KblCode,")
      << signatureColumns() + QStringLiteral(",c.LastSeruv AS LastSeruv,") << l + QStringLiteral(" AS LastHatima,")
      << hatimaDays(l) + QLatin1Char(',')
      << QStringLiteral("mk.TotMik AS TotMik,c.SugSevev AS SugSevev,s.Teur AS TeurSugSevev,c.EikuvHatima AS EikuvHatima,"
                        "c.Num AS Num,c.Hithashbenot AS Hithashbenot,c.Tkz AS Tkz,c.Status AS Status,")
      << QStringLiteral("c.Hoz_Hit AS Hoz_Hit,c.Hoz_Mdd AS Hoz_Mdd,c.Hoz_MddTarBasis AS Hoz_MddTarBasis,"
                        "c.Hoz_MddValBasis AS Hoz_MddValBasis,c.Hoz_AhuzHazmada AS Hoz_AhuzHazmada,"
                        "c.Hoz_AhuzSfiga AS Hoz_AhuzSfiga,c.Hoz_HitShlilit AS Hoz_HitShlilit,")
      << QStringLiteral("c.Hoz_IgnoreAhuzSfigaInHitShlilit AS Hoz_IgnoreAhuzSfigaInHitShlilit,c.Hoz_Mik AS Hoz_Mik,"
                        "c.Hoz_Eikavon AS Hoz_Eikavon,h1.Ahuz AS AhuzBit,h2.Ahuz AS AhuzSherut")
      << QStringLiteral("FROM") << QStringLiteral("  (SELECT * FROM Pr WHERE ") + m_dm.Projects->ProjectFilter() + QStringLiteral(") a")
      << QStringLiteral("INNER JOIN") << QStringLiteral("  Tpr c") << QStringLiteral("ON (a.Pr=c.Pr)")
      << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHafhatot h1")
      << QStringLiteral("ON (c.Pr=h1.Pr AND c.Tpr=h1.Tpr AND c.Num=h1.Num AND h1.Haf=-100)")
      << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHafhatot h2")
      << QStringLiteral("ON (h2.Pr=c.Pr AND c.Tpr=h2.Tpr AND c.Num=h2.Num AND h2.Haf=-50)")
      << QStringLiteral("LEFT OUTER JOIN")
      << QStringLiteral("  (SELECT Pr,Tpr,Num,SUM(TotBasis) AS TotMik FROM ctMikdamot GROUP BY Pr,Tpr,Num) mk")
      << QStringLiteral("ON (c.Pr=mk.Pr AND c.Tpr=mk.Tpr AND c.Num=mk.Num)") << QStringLiteral("LEFT OUTER JOIN")
      << QStringLiteral("  htmSugSevev s") << QStringLiteral("ON (c.SugSevev=s.Sug)") << signatureCondition(false);
    if (Filter.sug > 0)
        s << QStringLiteral("AND c.Sug=%1").arg(Filter.sug);
    if (!Filter.pr.isEmpty())
        s << QStringLiteral("AND c.Pr=:Pr");
    if (!Filter.tpr.isEmpty())
        s << QStringLiteral("AND c.Tpr=:Tpr");
    if (!Filter.allContracts)
        s << QStringLiteral("AND c.Pr IS NOT NULL");
    if (Filter.hideAdish)
        s << QStringLiteral("AND c.Adish=0");
    if (Filter.spk.isValid() && !Filter.spk.isNull())
        s << QStringLiteral("AND c.Hoz_KblCode=:Spk");
    return s;
}

void TApprovalLists::BindFilter(TSpeedQuery &q) const
{
    // A half-filled range counts as no range. :Mon1 and :Mon2 stand in the bills SELECT in every
    // case, so the widest bounds are sent instead of leaving them unset.
    const bool range = !Filter.allWorkMonths && Filter.workMonthFrom.isValid() && Filter.workMonthTo.isValid();
    q.ParamByName(QStringLiteral("Mon1")).SetAsDateTime(at(range ? Filter.workMonthFrom : MinDate()));
    q.ParamByName(QStringLiteral("Mon2")).SetAsDateTime(at(range ? Filter.workMonthTo : MaxSmallDate()));
    if (!Filter.allPaymentDates) {
        // Whole months are taken: from 10 March to 5 April sends the last day of February and 1
        // May, and the strict comparisons then admit 1 March to 30 April.
        q.ParamByName(QStringLiteral("MoedTash1")).SetAsDateTime(at(FirstDayOfMonth(Filter.paymentFrom).addDays(-1)));
        q.ParamByName(QStringLiteral("MoedTash2")).SetAsDateTime(at(LastDayOfMonth(Filter.paymentTo).addDays(1)));
    }
    q.ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().LoginUserName());
    if (!Filter.pr.isEmpty())
        q.ParamByName(QStringLiteral("Pr")).SetAsString(Filter.pr);
    if (!Filter.tpr.isEmpty())
        q.ParamByName(QStringLiteral("Tpr")).SetAsString(Filter.tpr);
    if (Filter.spk.isValid() && !Filter.spk.isNull())
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(Filter.spk.toLongLong());
    m_dm.Projects->BindProjectFilter(q.Parameters);
}

// The order matters: remember the row, close the dataset, restage the table, open, then set up the
// fields of the new result.
void TApprovalLists::build(TNukTable &list, const QStringList &sql, const QString &table)
{
    // The row to return to.
    QVariantList key;
    if (list.Active() && !list.IsEmpty())
        for (const QString &k : kKeys)
            key << list.FieldByName(k).Value();
    list.Close();
    auto q = NewSpeedQuery(m_dm.DB);
    // The pg_temp prefix limits the drop to the session's own table, so a permanent table of the
    // same name is untouched. A temporary table is visible only to its connection, so this command
    // and the dataset must both use m_dm.DB. ANALYZE is explicit because autovacuum does not reach
    // temporary tables.
    q->SQL << QStringLiteral("DROP TABLE IF EXISTS pg_temp.") + table + QLatin1Char(';')
           << QStringLiteral("CREATE TEMP TABLE ") + table + QStringLiteral(" AS") << sql << QStringLiteral(";")
           // A contract without a bill in the range has no bill number: the
           // key allows it (nulls are distinct), a second bill row does not.
           << QStringLiteral("CREATE UNIQUE INDEX ") + table + QStringLiteral("_key ON ") + table
                  + QStringLiteral(" (Pr,Tpr,Num);")
           << QStringLiteral("ANALYZE pg_temp.") + table;
    BindFilter(*q);
    q->ExecSQL();
    // PostgreSQL looks in the temporary schema first, so the bare name finds the staged table.
    list.SetSQL({QStringLiteral("SELECT * FROM ") + table, QStringLiteral("ORDER BY Pr,Tpr,Num NULLS FIRST")});
    list.SetTableNameForOrderBy(QStringLiteral("-1"));
    list.Open();
    // The round's writes go back to the bill or contract row; every other
    // column is the list's own (TotMiztaber here is the execution in base
    // values, not the bill's stored total) and is never written.
    QStringList fixed;
    // Whatever isWritten does not name is excluded from updates, so a column added to the SELECT
    // is protected by default.
    for (int i = 0; i < list.FieldCount(); ++i) {
        const QString name = list.Fields(i).FieldName();
        if (!isWritten(name))
            fixed << name;
    }
    list.UnUpdatebleFields = fixed.join(QLatin1Char(';'));
    // Every amount in whole units; the percent of execution with one decimal.
    for (int i = 0; i < list.FieldCount(); ++i) {
        TField &f = list.Fields(i);
        if (f.DataType() == TFieldType::ftFloat)
            f.DisplayFormat = QStringLiteral("#,###");
    }
    // Has to come after the loop, which gives floating-point columns the whole-unit format.
    if (TField *f = list.FindField(QStringLiteral("AhuzBtz")))
        f->DisplayFormat = QStringLiteral("#,##0.0");
    if (TField *f = list.FindField(QStringLiteral("MoedTash"))) {
        // A payment in instalments shows a star beside its first date.
        f->OnGetText = [&list](TField &sender, QString &text, bool) {
            // The other two dates are looked up on each call, so the star follows the row being
            // shown.
            text = sender.IsNull() ? QString() : sender.AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
            const TField *t2 = list.FindField(QStringLiteral("MoedTash2"));
            const TField *t3 = list.FindField(QStringLiteral("MoedTash3"));
            if (!text.isEmpty() && ((t2 && !t2->IsNull()) || (t3 && !t3->IsNull())))
                text += QLatin1Char('*');
        };
    }
    if (TField *f = list.FindField(QStringLiteral("WorkMon")))
        f->OnGetText = [](TField &sender, QString &text, bool) {
            // March 2024 is shown as 3/24.
            text = sender.IsNull() ? QString() : sender.AsDateTime().date().toString(QStringLiteral("M/yy"));
        };
    TApprovalEngine::HookSignatureColumnsText(list);
    if (!key.isEmpty())
        list.Locate(QStringLiteral("Pr;Tpr;Num"), QVariant(key));
}

void TApprovalLists::BuildBillsQuery()
{
    // The two lists use different table names, so both can be staged in the one connection at the
    // same time.
    build(*Query, BillsSql(), QStringLiteral("query"));
}

void TApprovalLists::BuildContractsQuery()
{
    build(*QueryHoz, ContractsSql(), QStringLiteral("queryhoz"));
}

void TApprovalLists::RefreshLists()
{
    // Only the current mode's list is rebuilt; the other keeps the rows of its last build.
    if (m_mode == Bills)
        BuildBillsQuery();
    else
        BuildContractsQuery();
}

void TApprovalLists::AddStationColumns()
{
    // COALESCE gives 0 when no station is defined, and signatureCondition then falls back to the
    // bill's Meushar. The column texts are hooked by build.
    m_engine.SetBillStationCount(
        int(SelectInteger(m_dm.DB, QStringLiteral("SELECT COALESCE(MAX(Tahana),0) AS Result FROM htmTahanotHH"))));
}

QList<QPair<int, QString>> TApprovalLists::Stations() const
{
    QList<QPair<int, QString>> out;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Tahana,Teur FROM htmTahanotHH ORDER BY Tahana");
    q->Open();
    while (!q->Eof()) {
        out << qMakePair(int(q->FieldByName(QStringLiteral("Tahana")).AsInteger()),
                         q->FieldByName(QStringLiteral("Teur")).AsString());
        q->Next();
    }
    return out;
}
