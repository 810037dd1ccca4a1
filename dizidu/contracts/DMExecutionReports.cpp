// TDM: entering the execution report per item (Tb_Div) and per space line
// (Tb_DivDet): the rules that keep the typed values consistent, the cost of
// a row, the quantity limit before a post, the store of a row's report, the
// roll-up of a space line into its item, and the totals of the report tab.
#include "DM.h"
#include "CellValues.h"

#include "ContractsUi.h"
#include "CurrentRow.h"
#include "ItemCodes.h"
#include "KeptReportTotals.h"
#include "ReportInForce.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QRegularExpression>

#include <cmath>

namespace {


// P(x): the partial percent of a report, 100 when null.
double partialOf(const TDataSet &ds, const char *name)
{
    return TDM::ValueOr100(ds.FieldByName(QLatin1String(name)));
}

double floatOf(const TDataSet &ds, const char *name)
{
    return ds.FieldByName(QLatin1String(name)).AsFloat();
}

// The four fields whose rules follow each other.
std::vector<TField *> ruleFields(TDataSet &ds)
{
    std::vector<TField *> out;
    for (const char *n : {"MiztaberNohehi", "BtzHelkiNohehi", "ThisMon", "AhuzNohehi"})
        out.push_back(ds.FindField(QLatin1String(n)));
    return out;
}

// A value a rule computes for another field: written with the rules off, so
// it sets off no further rule, and only when it differs.
void setComputed(TDataSet &ds, const char *name, const QVariant &value)
{
    TField &f = ds.FieldByName(QLatin1String(name));
    const QVariant now = f.Value();
    if (SameNumber(value, now))
        return;
    TChangeHandlersOff off(ruleFields(ds));
    f.SetValue(value);
}

// A field cleared because the field it follows became empty: with the rules
// on, so its own rule runs as well.
void clearFollowing(TDataSet &ds, const char *name)
{
    TField &f = ds.FieldByName(QLatin1String(name));
    if (!f.IsNull())
        f.Clear();
}

// This bill's effective quantity: the current report's less the previous.
double thisMonthOf(const TDataSet &ds)
{
    return partialOf(ds, "BtzHelkiNohehi") * floatOf(ds, "MiztaberNohehi") / 100
           - partialOf(ds, "BtzHelkiKodem") * floatOf(ds, "MiztaberKodem") / 100;
}

QVariant floatParam(const TField &f)
{
    return f.IsNull() ? QVariant() : QVariant(FloatToSqlText(f.AsFloat()));
}

// The effective quantity in force (the bill's own report, else the last
// earlier one) and the previous one.
const QString kInForce = ReportQuantityInForceSql();
const QString kPrevious = ReportQuantityBeforeSql();

// Whether a condition of the report pages names a space's own columns (its
// kind, model or code: the window's space selections), which the figures
// kept per item cannot answer. The contract's key read through the space
// rows (k.Pr, k.Tpr) is the item's own.
bool namesSpaces(const QString &condition)
{
    static const QRegularExpression column(QStringLiteral("\\b([ck])\\.(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto m = column.globalMatch(condition); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        const QString name = found.captured(2);
        if (found.captured(1).compare(QLatin1String("c"), Qt::CaseInsensitive) == 0
            || (name.compare(QLatin1String("Pr"), Qt::CaseInsensitive) != 0
                && name.compare(QLatin1String("Tpr"), Qt::CaseInsensitive) != 0))
            return true;
    }
    return false;
}

} // namespace

void TDM::hookExecutionReports()
{
    for (TQuery *q : {static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_DivDet)}) {
        if (TField *f = q->FindField(QStringLiteral("BtzHelkiNohehi")))
            f->OnValidate = [this](TField &s) { Tb_DivBtzHelkiNohehiValidate(s); };
        q->OnCalcFields = [this](TDataSet &ds) { Tb_DivCalcFields(ds); };
        // Rows come from the contract's items and spaces: never added or
        // removed here.
        q->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
        q->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    }
    Tb_Div->BeforePost = [this](TDataSet &ds) { Tb_DivBeforePost(ds); };
    Tb_Div->AfterPost = [this](TDataSet &ds) { Tb_DivAfterPost(ds); };
    Tb_Div->AfterCancel = [this](TDataSet &ds) { Tb_DivAfterCancel(ds); };
    Tb_DivDet->BeforePost = [this](TDataSet &ds) { Tb_DivDetBeforePost(ds); };
    Tb_DivDet->AfterPost = [this](TDataSet &ds) { Tb_DivDetAfterPost(ds); };
    Tb_DivDet->AfterEdit = [this](TDataSet &ds) { Tb_DivDetAfterEdit(ds); };
    hookDivSp();
    Tb_SpKK->BeforePost = [this](TDataSet &ds) { Tb_SpKKBeforePost(ds); };
}

// ---------------------------------------------------------------- field rules

void TDM::Tb_DivMiztaberNohehiChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &ahuz = ds.FieldByName(QStringLiteral("AhuzNohehi"));
    if (sender.IsNull()) {
        clearFollowing(ds, "ThisMon");
        if (!ahuz.ReadOnly)
            clearFollowing(ds, "AhuzNohehi");
    } else {
        setComputed(ds, "ThisMon", thisMonthOf(ds));
        const double kam = floatOf(ds, "Kam");
        if (kam != 0)
            setComputed(ds, "AhuzNohehi", sender.AsFloat() / kam * 100);
        else if (!ahuz.ReadOnly)
            setComputed(ds, "AhuzNohehi", QVariant());
    }
    RecalcDivCost(ds.FieldByName(QStringLiteral("MiztaberNohehi")));
}

void TDM::Tb_DivThisMonChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    if (sender.IsNull()) {
        clearFollowing(ds, "MiztaberNohehi");
        clearFollowing(ds, "BtzHelkiNohehi");
    } else {
        const double target = partialOf(ds, "BtzHelkiKodem") * floatOf(ds, "MiztaberKodem") / 100 + sender.AsFloat();
        const double partial = partialOf(ds, "BtzHelkiNohehi");
        if (target != partial * floatOf(ds, "MiztaberNohehi") / 100) {
            // A partial percent of 0 counts nothing of any quantity: no
            // cumulative quantity gives this month's.
            if (partial == 0)
                refuse(QStringLiteral("Approved Percent Must Be Bigger Than 0"),
                       QStringLiteral("אחוז מאושר חייב להיות גדול מ- 0"));
            setComputed(ds, "MiztaberNohehi", target * 100 / partial);
        }
    }
    RecalcDivCost(ds.FieldByName(QStringLiteral("MiztaberNohehi")));
}

void TDM::Tb_DivAhuzNohehiChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    if (sender.IsNull()) {
        clearFollowing(ds, "MiztaberNohehi");
    } else {
        // Always a percent of the contract quantity, whatever basis the view
        // shows.
        const double q = sender.AsFloat() * floatOf(ds, "Kam") / 100;
        const TField &nohehi = ds.FieldByName(QStringLiteral("MiztaberNohehi"));
        if (nohehi.IsNull() || q != nohehi.AsFloat()) {
            setComputed(ds, "MiztaberNohehi", q);
            setComputed(ds, "ThisMon", thisMonthOf(ds));
        }
    }
    RecalcDivCost(ds.FieldByName(QStringLiteral("MiztaberNohehi")));
}

void TDM::Tb_DivBtzHelkiNohehiValidate(TField &sender)
{
    if (sender.IsNull())
        return;
    const double v = sender.AsFloat();
    // Rounded to a whole percent, a half to the even neighbour (100.5 is 100).
    if (std::nearbyint(v) > 100)
        refuse(QStringLiteral("Approved Percent Must Be Smaller Or Equal To 100"),
               QStringLiteral("אחוז מאושר חייב להיות קטן או שווה ל- 100"));
    if (v == 0)
        refuse(QStringLiteral("Approved Percent Must Be Bigger Than 0"), QStringLiteral("אחוז מאושר חייב להיות גדול מ- 0"));
}

void TDM::RecalcDivCost(TField &miztaberNohehi)
{
    TDataSet &ds = *miztaberNohehi.DataSet();
    const double before = partialOf(ds, "BtzHelkiKodem") * floatOf(ds, "MiztaberKodem") / 100;
    const double now =
        miztaberNohehi.IsNull() ? before : partialOf(ds, "BtzHelkiNohehi") * miztaberNohehi.AsFloat() / 100;
    // Not rounded: the bill rounds its amounts.
    const double cost = now * floatOf(ds, "PrcWithHan");
    ds.FieldByName(QStringLiteral("AlutBtz")).SetAsFloat(cost);
    ds.FieldByName(QStringLiteral("AlutBtzThisMon")).SetAsFloat(cost - before * floatOf(ds, "PrevPrcWithHan"));
}

void TDM::Tb_DivCalcFields(TDataSet &ds)
{
    const auto effective = [&](const char *name, const char *percent, const char *partial) {
        TField *f = ds.FindField(QLatin1String(name));
        if (!f || f->FieldKind() != TFieldKind::fkCalculated)
            return;
        const TField &p = ds.FieldByName(QLatin1String(percent));
        f->SetValue(p.IsNull() ? QVariant() : QVariant(p.AsFloat() * partialOf(ds, partial) / 100));
    };
    effective("Cal_AhuzBtzNohehi", "AhuzNohehi", "BtzHelkiNohehi");
    effective("Cal_AhuzBtzKodem", "AhuzKodem", "BtzHelkiKodem");
    const QString sa = ds.FieldByName(QStringLiteral("Sa")).AsString();
    const TItemCodeLayout layout = CodeLayout();
    const auto level = [&](const char *name, QString (*part)(const TItemCodeLayout &, const QString &)) {
        TField *f = ds.FindField(QLatin1String(name));
        if (f && f->FieldKind() == TFieldKind::fkCalculated)
            f->SetAsString(part(layout, sa));
    };
    level("CalMivne", &::CodeMivnePart);
    level("CalPrk", &::CodePrkPart);
    level("CalTatPrk", &::CodeTatPrkPart);
}

void TDM::Tb_DivDetAfterEdit(TDataSet &dataSet)
{
    m_ui.ReportLinesGridToColumn(7);
    dataSet.FieldByName(QStringLiteral("AhuzNohehi")).ReadOnly = floatOf(dataSet, "Kam") == 0;
}

void TDM::Tb_DivAfterCancel(TDataSet &)
{
    // Every post stores its row at once, so a pending line is one whose
    // store did not happen: the item rows' cached changes go with it.
    if (Tb_DivDet->UpdatesPending())
        Tb_Div->CancelChanges();
}

// ---------------------------------------------------------------- storing

namespace {

struct TRowKey
{
    QString pr, tpr, sa, sp;
    int num = 0;
};

TRowKey keyOf(const TDataSet &row, bool space)
{
    const auto text = [&](const char *n) { return row.FieldByName(QLatin1String(n)).AsString(); };
    return {text("Pr"), text("Tpr"), text("Sa"), space ? text("Sp") : QString(),
            int(row.FieldByName(QStringLiteral("Num")).AsInteger())};
}

} // namespace

void TDM::Tb_DivBeforePost(TDataSet &dataSet)
{
    const TRowKey key = keyOf(dataSet, false);
    const TField &kamM = dataSet.FieldByName(QStringLiteral("KamM"));
    if (IsBelowReportedQuantity(key.sa, QString(), key.num, false, floatOf(dataSet, "MiztaberNohehi"), kamM.IsNull(),
                                kamM.AsFloat(), floatOf(dataSet, "Kam"))) {
        const QString basis = DivOver100BasisText();
        refuse(QStringLiteral("Reported Qty Is Bigger Than ") + basis + QStringLiteral(" Qty"),
               QStringLiteral("כמות דיווח גדולה מכמות ") + basis);
    }
    storeDivRow(dataSet, false);
}

void TDM::Tb_DivDetBeforePost(TDataSet &dataSet)
{
    // A space line is checked against its own space's reports.
    const TRowKey key = keyOf(dataSet, true);
    const TField &kamM = dataSet.FieldByName(QStringLiteral("KamM"));
    if (IsBelowReportedQuantity(key.sa, key.sp, key.num, false, floatOf(dataSet, "MiztaberNohehi"), kamM.IsNull(),
                                kamM.AsFloat(), floatOf(dataSet, "Kam"))) {
        const QString basis = DivOver100BasisText();
        refuse(QStringLiteral("Reported Qty Is Bigger Than ") + basis + QStringLiteral(" Qty"),
               QStringLiteral("כמות דיווח גדולה מכמות ") + basis);
    }
    storeDivRow(dataSet, true);
}

void TDM::storeDivRow(TDataSet &row, bool space)
{
    const TRowKey key = keyOf(row, space);
    const TField &kam = row.FieldByName(QStringLiteral("MiztaberNohehi"));
    const TField &partial = row.FieldByName(QStringLiteral("BtzHelkiNohehi"));
    // A row that showed no report of the bill and is posted without one
    // removes nothing: a report saved meanwhile (in the other view, by
    // another user) is not the user's to delete unseen.
    if (kam.IsNull() && kam.OldValue().isNull())
        return;
    DbConnection &c = RequireConnection(DB);
    // The bill's own report is replaced as a whole; an empty cumulative
    // quantity leaves the bill without one, and the earlier report is in
    // force again.
    DbTransaction t(c);
    if (space) {
        c.execParams(QStringLiteral("DELETE FROM ctDivSp WHERE Pr=? AND Tpr=? AND Sp=? AND Sa=? AND Num=?"),
                     {key.pr, key.tpr, key.sp, key.sa, key.num});
        if (!kam.IsNull())
            c.execParams(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Sp,Sa,Num,Kam,BtzHelki) VALUES (?,?,?,?,?,"
                                        "CAST(? AS double precision),CAST(? AS double precision))"),
                         {key.pr, key.tpr, key.sp, key.sa, key.num, floatParam(kam), floatParam(partial)});
    } else {
        c.execParams(QStringLiteral("DELETE FROM ctDiv WHERE Pr=? AND Tpr=? AND Sa=? AND Num=?"),
                     {key.pr, key.tpr, key.sa, key.num});
        if (!kam.IsNull())
            c.execParams(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Sa,Num,Kam,BtzHelki) VALUES (?,?,?,?,"
                                        "CAST(? AS double precision),CAST(? AS double precision))"),
                         {key.pr, key.tpr, key.sa, key.num, floatParam(kam), floatParam(partial)});
    }
    t.commit();
}

void TDM::Tb_DivAfterPost(TDataSet &dataSet)
{
    // Stored before the post: nothing is left pending.
    dataSet.AcceptChanges();
    ExecutionTotalsKey.clear();
    ShowDivTotals(DivFilter, m_ui.ReportBillNumber());
}

void TDM::Tb_DivDetAfterPost(TDataSet &dataSet)
{
    dataSet.AcceptChanges();
    rollUpSpaceLine(dataSet);
    ExecutionTotalsKey.clear();
    ShowDivTotals(DivFilter, m_ui.ReportBillNumber());
    // The matrix is built again when next shown.
    Tb_DivSp->Close();
}

void TDM::rollUpSpaceLine(TDataSet &line)
{
    const TRowKey key = keyOf(line, true);
    const int bill = key.num;
    const int last = LastBillNum();
    const int prevNum = bill > last + 1 ? 0 : bill - 1;
    const QString basis =
        m_ui.ReportPercentOfControlQuantity() ? QStringLiteral("COALESCE(k.KamM,k.Kam)") : QStringLiteral("k.Kam");
    QStringList sql{
        QStringLiteral("SELECT SUM(COALESCE(b3.Kam,b2.Kam)) AS Cum,SUM(CASE WHEN b3.Kam Is Null THEN "
                       "b2.Kam*COALESCE(b2.BtzHelki,100)/100 ELSE b3.Kam*COALESCE(b3.BtzHelki,100)/100 END) AS Eff"),
        QStringLiteral("  ,SUM(CASE WHEN b3.Kam Is Null THEN Null ELSE b3.Kam*COALESCE(b3.BtzHelki,100)/100"
                       "-COALESCE(b2.Kam,0)*COALESCE(b2.BtzHelki,100)/100 END) AS ThisMon"),
        QStringLiteral("  ,SUM(") + basis + QStringLiteral(") AS Basis"),
        QStringLiteral("  ,SUM(") + SqlAmount(kInForce, QStringLiteral("a.prc")) + QStringLiteral(") AS AlutBtz"),
        QStringLiteral("  ,COALESCE(SUM(") + SqlAmount(kInForce, QStringLiteral("a.prc"))
            + QStringLiteral("),0)-COALESCE(SUM(") + SqlAmount(kPrevious, QStringLiteral("a2.prc"), QStringLiteral("h2"))
            + QStringLiteral("),0) AS AlutBtzThisMon"),
        QStringLiteral("FROM"),
        QStringLiteral("   ctKK a"),
        QStringLiteral("INNER JOIN"),
        QStringLiteral("   ctKam k"),
        QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)"),
        QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("   ctKK a2"),
        QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)")};
    sql << ReportInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                             {QStringLiteral("ctDivSp"), QStringLiteral("b2"), QStringLiteral("a.Pr"),
                              QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QStringLiteral("k.Sp"),
                              QStringLiteral("<:B")})
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   ctDivSp b3")
        << QStringLiteral("ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND k.Sp=b3.Sp AND b3.Num=:B)");
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    AddDiscountJoins(sql, QStringLiteral("a2"), QStringLiteral("h2"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Sa=:Sa AND a.Num=0");
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(key.pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(key.tpr);
    q->ParamByName(QStringLiteral("Sa")).SetAsString(key.sa);
    q->ParamByName(QStringLiteral("B")).SetAsInteger(bill);
    q->ParamByName(QStringLiteral("PrevNum")).SetAsInteger(prevNum);
    q->Open();
    const auto value = [&](const char *name) -> QVariant {
        TNukVariant &v = q->FieldByName(QLatin1String(name));
        return v.IsNull() ? QVariant() : QVariant(v.AsFloat());
    };
    const QVariant cum = value("Cum");
    const QVariant eff = value("Eff");
    const QVariant basisSum = value("Basis");
    QVariant partial;
    if (!IsNullValue(cum) && cum.toDouble() != 0) {
        const double p = eff.toDouble() / cum.toDouble() * 100;
        if (p != 100)
            partial = p;
    }
    QVariant percent;
    if (!IsNullValue(cum) && !IsNullValue(basisSum) && basisSum.toDouble() != 0)
        percent = cum.toDouble() / basisSum.toDouble() * 100;

    // The item's row shows the sums as if it had been read again; no rule
    // or store runs for it (a space contract stores nothing in ctDiv).
    if (!Tb_Div->Active() || Tb_Div->IsEditing())
        return;
    if (Tb_Div->FieldByName(QStringLiteral("Sa")).AsString() != key.sa
        && !Tb_Div->Locate(QStringLiteral("Sa"), key.sa))
        return;
    const auto store = [&](const char *name, const QVariant &v) {
        if (TField *f = Tb_Div->FindField(QLatin1String(name)))
            Tb_Div->StoreCurrentValue(f->Index(), v);
    };
    store("MiztaberNohehi", cum);
    store("BtzHelkiNohehi", partial);
    store("ThisMon", value("ThisMon"));
    store("AhuzNohehi", percent);
    store("AlutBtz", value("AlutBtz"));
    store("AlutBtzThisMon", value("AlutBtzThisMon"));
}

// ---------------------------------------------------------------- per-space table and totals

void TDM::BuildDivSpReportTable(const QString &name, int bill)
{
    CreateTempTable(DB, name,
                    QStringLiteral("Pr varchar(10), Tpr varchar(10), Sa varchar(15), Sp varchar(10), Num int, b2Kam float, "
                                   "b2BtzHelki float, b3Kam float, b3BtzHelki float,b2Sp varchar(10),b3Sp varchar(10) "),
                    QStringLiteral("Pr,Tpr,Sa,Sp"));
    const QString b = QString::number(bill);
    const auto run = [&](const QString &sql) {
        auto q = NewSpeedQuery(DB);
        q->SQL << sql;
        if (sql.contains(QLatin1String(":Pr"))) {
            q->ParamByName(QStringLiteral("Pr")).SetAsString(currentPr());
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(currentTpr());
        }
        q->ExecSQL();
    };
    run(QStringLiteral("INSERT INTO ") + name
        + QStringLiteral(" (Pr,Tpr,Sa,Sp,Num) SELECT Pr,Tpr,Sa,Sp,MAX(Num) as Num FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr "
                         "AND Num<")
        + b + QStringLiteral(" GROUP BY Pr,Tpr,Sa,Sp"));
    run(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET b2Kam=d.Kam, b2BtzHelki=d.BtzHelki, b2Sp=d.Sp FROM ctDivSp d ")
        + QStringLiteral("WHERE d.Pr=") + name + QStringLiteral(".Pr AND d.Tpr=") + name + QStringLiteral(".Tpr AND d.Sa=")
        + name + QStringLiteral(".Sa AND d.Sp=") + name + QStringLiteral(".Sp AND d.Num=") + name + QStringLiteral(".Num"));
    run(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET b3Kam=d.Kam, b3BtzHelki=d.BtzHelki, b3Sp=d.Sp FROM ctDivSp d ")
        + QStringLiteral("WHERE d.Pr=") + name + QStringLiteral(".Pr AND d.Tpr=") + name + QStringLiteral(".Tpr AND d.Sa=")
        + name + QStringLiteral(".Sa AND d.Sp=") + name + QStringLiteral(".Sp AND d.Num=") + b);
    run(QStringLiteral("INSERT INTO ") + name
        + QStringLiteral(" (Pr,Tpr,Sa,Sp,Num,b3Sp,b3Kam,b3BtzHelki) SELECT d.Pr,d.Tpr,d.Sa,d.Sp,d.Num,d.Sp,d.Kam,"
                         "d.BtzHelki FROM ctDivSp d LEFT OUTER JOIN ")
        + name + QStringLiteral(" x ON (d.Pr=x.Pr AND d.Tpr=x.Tpr AND d.Sa=x.Sa AND d.Sp=x.Sp) WHERE d.Pr=:Pr AND "
                                "d.Tpr=:Tpr AND d.Num=")
        + b + QStringLiteral(" AND x.Pr IS NULL"));
    AnalyzeTempTable(DB, name);
}

void TDM::ShowDivTotals(const QString &key, int bill)
{
    if (!m_ui.ReportTotalsShowing() || key.isEmpty())
        return;
    // The bill is part of what was summed: every bill beyond the last one
    // reads the live contract, and the same condition would else stand for
    // all of them.
    const QString totalsKey = key + QLatin1Char('|') + QString::number(bill);
    if (totalsKey == ExecutionTotalsKey)
        return;
    ExecutionTotalsKey = totalsKey;
    const int last = LastBillNum();
    const int prevNum = last + 1 < bill ? 0 : bill - 1;
    const int version = bill > last ? 0 : bill;
    const bool bySpace = IsSpaceContract(0);

    QStringList sql;
    if (bySpace && bill == last + 1 && !namesSpaces(key)) {
        // The next bill's figures are kept per item (KeptReportTotals.h). The
        // previous amount is kept at the live prices: where the previous
        // version prices the item otherwise, it is summed over the item's
        // space rows at that version's price, as below; an item missing from
        // that version adds nothing to it.
        const QString priceNow = SqlPriceAfterDiscount(QStringLiteral("a.prc"));
        const QString pricePrev = SqlPriceAfterDiscount(QStringLiteral("a2.prc"), QStringLiteral("h2"));
        QStringList previous{QStringLiteral("(SELECT SUM(") + SqlAmount(kPrevious, QStringLiteral("a2.prc"), QStringLiteral("h2"))
                             + QStringLiteral(") FROM ctKam k")};
        previous << ReportInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                                      {QStringLiteral("ctDivSp"), QStringLiteral("b2"), QStringLiteral("a.Pr"),
                                       QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QStringLiteral("k.Sp"),
                                       QStringLiteral("<:B")})
                 << QStringLiteral("WHERE k.Pr=a.Pr AND k.Tpr=a.Tpr AND k.Num=a.Num AND k.Sa=a.Sa)");
        sql << QStringLiteral("SELECT SUM(t.AlutBtz) AS AlutBtz,COALESCE(SUM(CASE WHEN a2.Pr IS NULL THEN NULL WHEN (")
                   + priceNow + QStringLiteral(") IS NOT DISTINCT FROM (") + pricePrev
                   + QStringLiteral(") AND h4.Hoz_AlutEigul IS NOT DISTINCT FROM h24.Hoz_AlutEigul THEN t.AlutBtzPrev ELSE ")
                   + previous.join(QLatin1Char(' ')) + QStringLiteral(" END),0) AS AlutBtzPrev")
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << QStringLiteral("INNER JOIN")
            << QStringLiteral("   ctDivTot t")
            << QStringLiteral("ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND a.Sa=t.Sa AND t.Num=:B)")
            // The matrix's condition names the contract through the space
            // rows: the item's own key.
            << QStringLiteral("CROSS JOIN LATERAL (SELECT a.Pr,a.Tpr) k") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctKK a2")
            << QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)");
    } else if (bySpace) {
        // The reports in force per item and space through the report key's
        // index, as the views read them.
        sql << QStringLiteral("SELECT SUM(") + SqlAmount(kInForce, QStringLiteral("a.prc"))
                   + QStringLiteral(") AS AlutBtz,COALESCE(SUM(")
                   + SqlAmount(kPrevious, QStringLiteral("a2.prc"), QStringLiteral("h2"))
                   + QStringLiteral("),0) AS AlutBtzPrev")
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctKK a2")
            << QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)")
            << QStringLiteral("INNER JOIN") << QStringLiteral("   ctKam k")
            << QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)")
            // While the cells have only a few reports before the bill, the
            // contract's reports are read in one pass, as the matrix reads
            // them; later, each cell's through the report key's index.
            << (bill - 1 <= kReportBillsReadInOnePass
                    ? ReportInForceOfContractJoin(QStringLiteral("LEFT OUTER JOIN"),
                                                  {QStringLiteral("ctDivSp"), QStringLiteral("b2"), SqlQuoted(currentPr()),
                                                   SqlQuoted(currentTpr()), QStringLiteral("a.Sa"), QStringLiteral("k.Sp"),
                                                   QStringLiteral("<") + QString::number(bill)})
                    : ReportInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                                        {QStringLiteral("ctDivSp"), QStringLiteral("b2"), QStringLiteral("a.Pr"),
                                         QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QStringLiteral("k.Sp"),
                                         QStringLiteral("<:B")}))
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   ctDivSp b3")
            << QStringLiteral("ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND k.Sp=b3.Sp AND b3.Num=:B)");
    } else {
        sql << QStringLiteral("SELECT SUM(") + SqlAmount(kInForce, QStringLiteral("a.prc"))
                   + QStringLiteral(") AS AlutBtz,COALESCE(SUM(")
                   + SqlAmount(kPrevious, QStringLiteral("a2.prc"), QStringLiteral("h2"))
                   + QStringLiteral("),0) AS AlutBtzPrev")
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctKK a2")
            << QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)")
            << ReportInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                                 {QStringLiteral("ctDiv"), QStringLiteral("b2"), QStringLiteral("a.Pr"),
                                  QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QString(), QStringLiteral("<:B")})
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   ctDiv b3")
            << QStringLiteral("ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND b3.Num=:B)");
    }
    // The lookups the window's conditions may name.
    sql << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)")
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctSugSa s")
        << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode()) + QLatin1Char(')')
        << QStringLiteral("LEFT OUTER JOIN");
    AddMashJoin(sql);
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    AddDiscountJoins(sql, QStringLiteral("a2"), QStringLiteral("h2"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("WHERE ") + key;
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(currentPr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(currentTpr());
    q->ParamByName(QStringLiteral("Ver")).SetAsInteger(version);
    q->ParamByName(QStringLiteral("B")).SetAsInteger(bill);
    q->ParamByName(QStringLiteral("PrevNum")).SetAsInteger(prevNum);
    q->Open();
    const double now = q->FieldByName(QStringLiteral("AlutBtz")).AsFloat();
    const double prev = q->FieldByName(QStringLiteral("AlutBtzPrev")).AsFloat();
    const QString format = AmountFormat();
    m_ui.ShowReportTotals(FormatFloatPattern(format, now - prev), FormatFloatPattern(format, now));
}
