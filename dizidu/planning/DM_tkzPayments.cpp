// TDM_tkz, payments follow-up: the bills, invoices and receipts queries, the
// received total of a bill, payment kinds, the difference e-mail, document
// paths and the transfer of invoice documents to accounting.
#include "DM_tkz.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbServerSettings.h"
#include "platform/db/Field.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Runs a query that is expected to give one value and returns the named column of its first row.
// No row and a NULL column both come back as a null value, so callers cannot tell them apart.
QVariant rowValue(TDatabase *db, const QString &sql, const QString &column,
                  std::initializer_list<std::pair<const char *, QVariant>> params)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    for (const auto &[name, value] : params)
        q->ParamByName(QLatin1String(name)).SetValue(value);
    q->Open();
    return q->Eof() ? QVariant() : q->FieldByName(column).Value();
}

// Null counts as 0, which is what a SUM over no rows needs to become.
double asFloat(const QVariant &v)
{
    return v.isNull() || !v.isValid() ? 0 : v.toDouble();
}

// A column that the dataset does not have counts as 0, just as a NULL does, so the calculations
// can run on datasets with fewer columns.
double fieldFloat(TDataSet &ds, const char *name)
{
    const TField *f = ds.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsFloat() : 0;
}

void setCalc(TDataSet &ds, const char *name, double value)
{
    if (TField *f = ds.FindField(QLatin1String(name)))
        f->SetAsFloat(value);
}

// A received principal (or VAT) of the joined receipts e, split by the
// bill's rate; ELSE NULL keeps "no receipts" apart from receipts of 0.
const char kPrincipal[] = "CASE WHEN e.Sug=1 THEN e.Total WHEN e.Sug=3 THEN e.Total*100/(100+c.Mam) ELSE NULL END";
// Sug 1 is all principal, Sug 2 all VAT, and Sug 3 holds both and is split by the bill's rate. A
// Sug 3 receipt of 117 at Mam 17 gives 117*100/117 = 100 principal and 17 VAT. The two expressions
// must stay complementary, or the parts no longer add up to the receipt.
const char kVat[] = "CASE WHEN e.Sug=2 THEN e.Total WHEN e.Sug=3 THEN e.Total-(e.Total*100/(100+c.Mam)) ELSE NULL END";

// Writes the date and time as shown, without a zone, for parameters that the statement casts to
// timestamp. An invalid date gives a null string.
QString wallText(const QVariant &v)
{
    const QDateTime t = v.toDateTime();
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Keeps a NULL as NULL; a plain toString would turn it into an empty text in the target table.
QVariant textOrNull(const QVariant &v)
{
    return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toString());
}

} // namespace

// Connects the payment datasets to their handlers. A dataset or field that is absent is passed
// over, so the fields have to exist before this call. Handlers that must survive are captured and
// called from the new ones; the other events are simply replaced.
void TDM_tkz::hookPayments()
{
    TDM &dm = m_dm;
    if (dm.Tb_Hitkabel) {
        dm.Tb_Hitkabel->AfterPost = [this](TDataSet &ds) { Tb_HitkabelAfterPost(ds); };
        // A deletion changes the received total as much as a save does, so both events share one
        // handler.
        dm.Tb_Hitkabel->AfterDelete = [this](TDataSet &ds) { Tb_HitkabelAfterPost(ds); };
        if (TField *f = dm.Tb_Hitkabel->FindField(QStringLiteral("TarKabala")))
            f->OnChange = [this](TField &sender) { Tb_HitkabelTarKabalaChange(sender); };
        RequirePaymentKind(*dm.Tb_Hitkabel);
    }
    if (dm.Tb_Sugim)
        dm.Tb_Sugim->BeforeOpen = [this](TDataSet &ds) { Tb_SugimBeforeOpen(ds); };
    // Contract files are numbered per contract as they are added.
    if (dm.Tb_HozFiles)
        dm.Tb_HozFiles->OnNewRecord = [this](TDataSet &ds) { Tb_HozFilesNewRecord(ds); };
    // Deleting a level of the building structure is confirmed first (No is
    // focused); the level's own checks follow.
    const auto confirmFirst = [&dm](TQuery *level, const char *english, const char *hebrew) {
        if (!level)
            return;
        // The level's existing BeforeDelete is copied into the lambda before being replaced.
        // Answering No throws NukAbort, which stops the deletion before those checks are run.
        level->BeforeDelete = [&dm, english, hebrew, checks = level->BeforeDelete](TDataSet &ds) {
            if (!dm.Ui().AskYesNoDefNo(LangText(english, hebrew)))
                throw NukAbort();
            if (checks)
                checks(ds);
        };
    };
    confirmFirst(dm.Tb_Mivnim2, "Delete building?", "האם ברצונך למחוק את המבנה?");
    confirmFirst(dm.Tb_Prk2, "Delete Chapter?", "האם ברצונך למחוק את הפרק?");
    confirmFirst(dm.Tb_TatPrk2, "Delete sub chapter?", "האם ברצונך למחוק את תת הפרק?");
    // Captions of the views and of the resource kinds.
    const auto captions = [](TQuery *ds, std::vector<std::pair<const char *, std::pair<const char *, const char *>>> labels) {
        if (!ds)
            return;
        // The earlier AfterOpen runs first, so captions it may set are overwritten by these.
        // LangText is evaluated at each open, and so follows the language in force at that moment.
        ds->AfterOpen = [labels = std::move(labels), before = ds->AfterOpen](TDataSet &d) {
            if (before)
                before(d);
            for (const auto &[field, text] : labels)
                if (TField *f = d.FindField(QLatin1String(field)))
                    f->DisplayLabel = LangText(text.first, text.second);
        };
    };
    captions(dm.Tb_Mabatim, {{"Mabat", {"View", "מבט"}}, {"Teur", {"Description", "תאור"}}, {"LePr", {"Project", "לפרויקט"}}});
    captions(dm.Tb_MashSugim, {{"Sug", {"Type", "סוג"}}, {"Teur", {"Description", "תאור"}}});
}

// Numbers a new file within its project and contract. The table name is compared first, without
// regard to case, because FileNum is only to be filled for rows of that table.
void TDM_tkz::Tb_HozFilesNewRecord(TDataSet &ds)
{
    auto *files = qobject_cast<TQuery *>(&ds);
    if (!files || files->TableName().compare(QLatin1String("ctHozfiles"), Qt::CaseInsensitive) != 0)
        return;
    if (TField *f = ds.FindField(QStringLiteral("FileNum")))
        f->SetAsInteger(NextFieldNumber(*files, QStringLiteral("FileNum"), QStringLiteral("Pr,Tpr")));
}

// ---------------------------------------------------------------- bills query

QStringList TDM_tkz::MaakavBillsSql(const TMaakavFilter &f)
{
    const QString principal = QLatin1String(kPrincipal), vat = QLatin1String(kVat);
    // TotMiztaber is cumulative, so a bill's own amount is its total less that of the bill before
    // it, joined as d on c.Num-1. If bill 3 stands at 500 and bill 2 at 350, bill 3 submitted 150.
    // The first bill has no predecessor and counts in full. MAX is used because the receipts join
    // repeats the same value.
    const QString mugash = QStringLiteral("MAX(COALESCE(c.TotMiztaber,0)-COALESCE(d.TotMiztaber,0))");
    QStringList sql;
    sql << QStringLiteral("SELECT c.Pr,c.Tpr,c.Num,MAX(a.Teur) AS TeurPr,MAX(b.Teur) AS TeurTpr,MAX(c.WorkMon) AS "
                          "WorkMon,MAX(c.Mam) AS Mam,")
        << mugash + QStringLiteral(" AS Mugash,MAX(c.AmountToReduce) AS AmountToReduce,")
        << QStringLiteral("MAX(f.Meushar) AS Meushar,MAX(f.MeusharVAT) AS MeusharVAT,MAX(f.Total) AS Meushar2,")
        // Future receipts are left out of the grid's received columns.
        << QStringLiteral("SUM(CASE WHEN e.Atidi=1 THEN NULL ELSE %1 END) AS Hitkabel,").arg(principal)
        << QStringLiteral("SUM(CASE WHEN e.Atidi=1 THEN NULL ELSE %1 END) AS HitkabelVAT,").arg(vat)
        << QStringLiteral("MAX(b.Hoz_KblName) AS KblName,%1 AS Eishur0,%2 AS Eishur,")
               .arg(SqlMaxBit(QStringLiteral("c.Meushar0")), SqlMaxBit(QStringLiteral("c.Meushar")))
        << QStringLiteral("MAX(b.Tkz) AS Tkz,MAX(c.Nuk_BtzBasis) AS Btz,MAX(c.MoedTash) AS MoedTash,")
        << QStringLiteral("MAX(b.OfenTash) AS OfenTash,MAX(b.TashContact) AS TashContact,")
        << QStringLiteral("%1 AS Sofi,MAX(c.TashZefi) AS TashZefi,").arg(SqlMaxBit(QStringLiteral("c.Sofi")))
        << QStringLiteral("MAX(b.Hoz_Rem) AS Hoz_Rem,MAX(b.Hithashbenot) AS Hithashbenot,MAX(b.Pelgar_Hitkashrut) AS "
                          "Hitkashrut,MAX(c.Rem) AS Rem")
        << QStringLiteral("FROM Pr a INNER JOIN Tpr b ON (a.Pr=b.Pr)")
        << QStringLiteral("INNER JOIN ctHH c ON (b.Pr=c.Pr AND b.Tpr=c.Tpr)")
        << QStringLiteral("LEFT OUTER JOIN ctHH d ON (c.Pr=d.Pr AND c.Tpr=d.Tpr AND c.Num-1=d.Num)")
        << QStringLiteral("LEFT OUTER JOIN ctHitkabel e ON (c.Pr=e.Pr AND c.Tpr=e.Tpr AND c.Num=e.Num)")
        << QStringLiteral("LEFT OUTER JOIN (SELECT a.Pr,a.Tpr,a.Num,SUM(a.Total) AS Total,SUM(a.Total*100/(100+b.Mam)) AS "
                          "Meushar,SUM(a.Total*b.Mam/(100+b.Mam)) AS MeusharVAT FROM ctMeusharNew a INNER JOIN ctHH b "
                          "ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) GROUP BY a.Pr,a.Tpr,a.Num) f")
        << QStringLiteral("ON (c.Pr=f.Pr AND c.Tpr=f.Tpr AND c.Num=f.Num)");
    // DISTINCT reduces the receipts of the chosen date to one row per bill. Several receipts on
    // that date would otherwise repeat the bill's rows and inflate the sums of e. The bill still
    // shows all its receipts, not just those of the date.
    if (f.due == TMaakavFilter::Due::Chosen)
        sql << QStringLiteral("INNER JOIN (SELECT DISTINCT Pr,Tpr,Num FROM ctHitkabel WHERE TarPiraon=:TarPiraon) w "
                              "ON (c.Pr=w.Pr AND c.Tpr=w.Tpr AND c.Num=w.Num)");
    sql << QStringLiteral("WHERE b.NoMaakavPay=0 AND b.Num=0 AND b.Adish=0 AND c.WorkMon<=:Mon2 AND c.WorkMon>=:Mon1");
    // Classes 0 and 1 are both Sug 1 and differ in Sivug; any other value selects Sug 2, whatever
    // its Sivug.
    switch (f.contractClass) {
    case 0: sql << QStringLiteral("AND b.Sug=1 AND b.Sivug=1"); break;
    case 1: sql << QStringLiteral("AND b.Sug=1 AND b.Sivug=2"); break;
    default: sql << QStringLiteral("AND b.Sug=2"); break;
    }
    // A project asked for by code is shown whether active or not; activeOnly matters only when no
    // project is named.
    if (f.pr.isEmpty()) {
        if (f.activeOnly)
            sql << QStringLiteral("AND a.Active=1");
    } else {
        sql << QStringLiteral("AND a.Pr=:Pr");
    }
    if (!f.tpr.isEmpty())
        sql << QStringLiteral("AND b.Tpr=:Tpr");
    // An absent list adds no condition. A list that is present but empty does add it, so "no kinds
    // chosen" is not the same as "no filter".
    if (f.projectKinds)
        sql << QStringLiteral("AND a.Pr IN (SELECT Pr FROM Pr WHERE CAST(Sug AS text) = ANY (CAST(:Kinds AS text[])))");
    // HAVING 1=1 lets the conditions that follow start with AND whichever of them are present.
    // They compare sums and maxima, which a WHERE could not do.
    sql << QStringLiteral("GROUP BY c.Pr,c.Tpr,c.Num") << QStringLiteral("HAVING 1=1");
    if (f.status != TMaakavFilter::Status::All) {
        // As the grid measures: against the receipts when their principal is
        // not 0 (future ones count here), else against the invoices'
        // principal and VAT; a bill with neither stays open by all it
        // submitted. Cents of float noise do not make a settled bill open.
        const QString r = QStringLiteral("SUM(%1)").arg(principal), rv = QStringLiteral("SUM(%1)").arg(vat);
        // The principal alone decides between receipts and invoices, for the VAT comparison as
        // well, just as in MaakavCalcFields. A bill with only VAT receipts is therefore measured
        // against its invoices.
        const QString useReceipts = QStringLiteral("COALESCE(%1,0)<>0").arg(r);
        // A bill passes if either its principal or its VAT difference exceeds the limit. With 1000
        // submitted, Mam 17 and receipts of 900 and 153, the differences are 100 and 17: a limit
        // of 50 keeps the bill, a limit of 100 drops it. Rounding to two decimals turns 0.004 into
        // 0, which is not above a limit of 0.
        sql << QStringLiteral("AND (round(CAST(CASE WHEN %1 THEN %2-%3 ELSE %2-COALESCE(MAX(f.Meushar),0) END AS "
                              "numeric),2) > :Hefresh")
                   .arg(useReceipts, mugash, r)
            << QStringLiteral("OR round(CAST(CASE WHEN %1 THEN %2*MAX(c.Mam)/100-COALESCE(%3,0) ELSE %2*MAX(c.Mam)/100-"
                              "COALESCE(MAX(f.MeusharVAT),0) END AS numeric),2) > :Hefresh)")
                   .arg(useReceipts, mugash, rv);
    }
    if (f.due == TMaakavFilter::Due::Month)
        sql << QStringLiteral("AND MAX(c.MoedTash)<=:MoedTash2 AND MAX(c.MoedTash)>=:MoedTash1");
    sql << QString();
    return sql;
}

// Adds up the amount columns over all rows and derives two more totals. Rows are read by number,
// so the dataset's current row does not move. A closed dataset or a missing column gives 0 and not
// a shorter list.
QList<QPair<QString, double>> TDM_tkz::MaakavTotals(const TDataSet &bills)
{
    QList<QPair<QString, double>> totals;
    for (const char *name : {"Mugash", "AmountToReduce", "Meushar", "MeusharVAT", "Meushar2", "Hitkabel", "HitkabelVAT"}) {
        const TField *f = bills.Active() ? bills.FindField(QLatin1String(name)) : nullptr;
        double sum = 0;
        for (int row = 0; f && row < bills.RecordCount(); ++row) {
            const QVariant v = bills.RowValue(row, f->Index());
            if (v.isValid() && !v.isNull())
                sum += v.toDouble();
        }
        totals << qMakePair(f ? f->FieldName() : QLatin1String(name), sum);
    }
    // The positions follow the name list above: 0 is Mugash, 1 AmountToReduce and 5 Hitkabel.
    // Reordering that list would silently change these results. Totals of 1000, 100 and 600 give
    // TotExpected 900 and Hefresh 400.
    totals << qMakePair(QStringLiteral("TotExpected"), totals[0].second - totals[1].second)
           << qMakePair(QStringLiteral("Hefresh"), totals[0].second - totals[5].second);
    return totals;
}

// Binds the values for a statement from MaakavBillsSql. FindParam is used throughout because a
// parameter exists only when its condition was added; a missing one is passed over.
void TDM_tkz::SetMaakavParams(TQuery &q, const TMaakavFilter &f)
{
    const auto date = [&](const char *name, const QDate &d) {
        if (TNukParam *p = q.Params().FindParam(QLatin1String(name)))
            p->SetAsDateTime(QDateTime(d, QTime(0, 0)));
    };
    date("Mon1", f.mon1);
    date("Mon2", f.mon2);
    if (TNukParam *p = q.Params().FindParam(QStringLiteral("Pr")))
        p->SetAsString(f.pr);
    if (TNukParam *p = q.Params().FindParam(QStringLiteral("Tpr")))
        p->SetAsString(f.tpr);
    // The given difference is the limit only under the Difference status. Other statuses that
    // carry the condition use 0, so that any open cent counts.
    if (TNukParam *p = q.Params().FindParam(QStringLiteral("Hefresh")))
        p->SetAsFloat(f.status == TMaakavFilter::Status::Difference ? f.difference : 0);
    // Any day of the due month will do, as it is widened here to the month's first and last day.
    date("MoedTash1", FirstDayOfMonth(f.dueMonth));
    date("MoedTash2", LastDayOfMonth(f.dueMonth));
    if (TNukParam *p = q.Params().FindParam(QStringLiteral("TarPiraon")))
        p->SetAsDateTime(f.dueDate);
    if (TNukParam *p = q.Params().FindParam(QStringLiteral("Kinds"))) {
        QStringList kinds;
        for (int k : f.projectKinds.value_or(QList<int>{}))
            kinds << QString::number(k);
        p->SetAsString(SqlTextArray(kinds));
    }
}

// Works out the columns that the query does not return. With Mugash 1000, Mam 17, no receipts,
// Meushar 800 and MeusharVAT 136, Hefresh is 200 and HefreshVAT is 170-136 = 34. As soon as the
// received principal is not 0, both are measured against the receipts instead.
void TDM_tkz::MaakavCalcFields(TDataSet &ds)
{
    const double mugash = fieldFloat(ds, "Mugash"), mam = fieldFloat(ds, "Mam"),
                 hitkabel = fieldFloat(ds, "Hitkabel");
    setCalc(ds, "TotExpected", mugash - fieldFloat(ds, "AmountToReduce"));
    if (hitkabel != 0) {
        setCalc(ds, "Hefresh", mugash - hitkabel);
        setCalc(ds, "HefreshVAT", mam * mugash / 100 - fieldFloat(ds, "HitkabelVAT"));
    } else {
        setCalc(ds, "Hefresh", mugash - fieldFloat(ds, "Meushar"));
        setCalc(ds, "HefreshVAT", mam * mugash / 100 - fieldFloat(ds, "MeusharVAT"));
    }
}

// Declares the fields by hand so that the calculated ones can stand beside those of the query. The
// names have to match the column aliases in MaakavBillsSql; a column added there needs an entry
// here.
void TDM_tkz::DeclareMaakavFields(TDataSet &hh)
{
    using F = TFieldType;
    const std::pair<const char *, F> fields[] = {
        {"Pr", F::ftString}, {"Tpr", F::ftString}, {"Num", F::ftInteger}, {"TeurPr", F::ftString},
        {"TeurTpr", F::ftString}, {"WorkMon", F::ftDateTime}, {"Mam", F::ftFloat}, {"Mugash", F::ftFloat},
        {"AmountToReduce", F::ftFloat}, {"Meushar", F::ftFloat}, {"MeusharVAT", F::ftFloat}, {"Meushar2", F::ftFloat},
        {"Hitkabel", F::ftFloat}, {"HitkabelVAT", F::ftFloat}, {"KblName", F::ftString}, {"Eishur0", F::ftBoolean},
        {"Eishur", F::ftBoolean}, {"Tkz", F::ftFloat}, {"Btz", F::ftFloat}, {"MoedTash", F::ftDateTime},
        {"OfenTash", F::ftInteger}, {"TashContact", F::ftString}, {"Sofi", F::ftBoolean}, {"TashZefi", F::ftDateTime},
        {"Hoz_Rem", F::ftString}, {"Hithashbenot", F::ftInteger}, {"Hitkashrut", F::ftInteger}, {"Rem", F::ftString},
    };
    for (const auto &[name, type] : fields) {
        TField &f = hh.AddField(QLatin1String(name), type, type == F::ftString ? 500 : 0);
        const QString n = QLatin1String(name);
        // Three columns of the bill can be edited: AmountToReduce, TashZefi and Rem. The rest are
        // sums or come from other tables and stay read-only.
        f.ReadOnly = n != QLatin1String("AmountToReduce") && n != QLatin1String("TashZefi") && n != QLatin1String("Rem");
        if (type == F::ftFloat)
            f.DisplayFormat = QStringLiteral("#,###");
    }
    for (const char *name : {"Hefresh", "HefreshVAT", "TotExpected"}) {
        TField &f = hh.AddField(QLatin1String(name), F::ftFloat, 0, TFieldKind::fkCalculated);
        f.DisplayFormat = QStringLiteral("#,###");
        f.ReadOnly = true;
    }
    hh.FieldByName(QStringLiteral("WorkMon")).OnGetText = [](TField &f, QString &text, bool) {
        text = MonthYearShortStr(f.Value());
    };
    hh.FieldByName(QStringLiteral("MoedTash")).DisplayFormat = QStringLiteral("dd/mm/yy");
    hh.FieldByName(QStringLiteral("TashZefi")).DisplayFormat = QStringLiteral("dd/mm/yy");
    // Only the codes 1 and 2 have a text; NULL and any other code show as empty.
    hh.FieldByName(QStringLiteral("Hithashbenot")).OnGetText = [](TField &f, QString &text, bool) {
        const int v = f.IsNull() ? 0 : int(f.AsInteger());
        text = v == 1 ? LangText("Flat rate", "פאושלי") : v == 2 ? LangText("Quantitative", "כמותי") : QString();
    };
    hh.OnCalcFields = [](TDataSet &ds) { MaakavCalcFields(ds); };
}

// ---------------------------------------------------------------- sums of a bill

double TDM_tkz::HitkabelTotal(const QString &pr, const QString &tpr, int num) const
{
    return asFloat(rowValue(m_dm.DB,
                            QStringLiteral("SELECT SUM(CASE WHEN e.Sug=1 THEN e.Total WHEN e.Sug=3 THEN "
                                           "e.Total*100/(100+c.Mam) ELSE 0 END) AS Hitkabel FROM ctHitkabel e "
                                           "INNER JOIN ctHH c ON (e.Pr=c.Pr AND e.Tpr=c.Tpr AND e.Num=c.Num) "
                                           "WHERE e.Pr=:Pr AND e.Tpr=:Tpr AND e.Num=:Num"),
                            QStringLiteral("Hitkabel"), {{"Pr", pr}, {"Tpr", tpr}, {"Num", num}}));
}

// Gives principal and VAT in one read with the same split as HitkabelTotal, so the first member
// equals that function's result for the same bill. A Sug 3 receipt of 118 at Mam 18 adds 100 and
// 18.
TDM_tkz::TReceiptSums TDM_tkz::ReceiptSums(const QString &pr, const QString &tpr, int num) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT SUM(CASE WHEN e.Sug=1 THEN e.Total WHEN e.Sug=3 THEN e.Total*100/(100+c.Mam) ELSE 0 "
                             "END) AS Hitkabel,SUM(CASE WHEN e.Sug=2 THEN e.Total WHEN e.Sug=3 THEN "
                             "e.Total-(e.Total*100/(100+c.Mam)) ELSE 0 END) AS HitkabelVAT FROM ctHitkabel e INNER JOIN "
                             "ctHH c ON (e.Pr=c.Pr AND e.Tpr=c.Tpr AND e.Num=c.Num) WHERE e.Pr=:Pr AND e.Tpr=:Tpr AND "
                             "e.Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    if (q->Eof())
        return {};
    return {asFloat(q->FieldByName(QStringLiteral("Hitkabel")).Value()),
            asFloat(q->FieldByName(QStringLiteral("HitkabelVAT")).Value())};
}

TDM_tkz::TInvoiceSums TDM_tkz::InvoiceSums(const QString &pr, const QString &tpr, int num) const
{
    // The rate of the contract's VAT kind in force at each document's date.
    auto q = NewSpeedQuery(m_dm.DB);
    // The lateral join picks, for each document, the latest rate that began on or before its date.
    // If the rate went from 17 to 18, a document of 117 dated before the change is still split
    // into 100 and 17. It is an outer join, so a document with no rate found still counts in
    // Total, though it adds nothing to the two parts.
    q->SQL << QStringLiteral("SELECT SUM(a.Total) AS Total,SUM(a.Total*100/(100+r.Ahuz)) AS Meushar,"
                             "SUM(a.Total*r.Ahuz/(100+r.Ahuz)) AS MeusharVAT FROM ctMeusharNew a "
                             "INNER JOIN Tpr t ON (t.Pr=a.Pr AND t.Tpr=a.Tpr AND t.Num=0) "
                             "LEFT JOIN LATERAL (SELECT m.Ahuz FROM Mam m WHERE m.Sug=COALESCE(t.Hoz_MamSug,1) AND "
                             "m.Tar<=a.Tar ORDER BY m.Tar DESC LIMIT 1) r ON (true) "
                             "WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    if (q->Eof())
        return {};
    // The values are returned as principal, VAT, total, which is not the order of the SELECT list.
    return {asFloat(q->FieldByName(QStringLiteral("Meushar")).Value()),
            asFloat(q->FieldByName(QStringLiteral("MeusharVAT")).Value()),
            asFloat(q->FieldByName(QStringLiteral("Total")).Value())};
}

// Fills a new invoice row for one bill. Its document number is one above the highest purely
// numeric Hm of that bill: "7", "12" and "A3" give 13, and a bill with none gives 1. The pattern
// admits at most 18 digits, so the cast to bigint cannot overflow.
void TDM_tkz::InvoiceNewRecord(TDataSet &inv, const QString &pr, const QString &tpr, int num,
                               const QDateTime &workMonth, const QString &teurTpr, const QString &teurPr)
{
    // Columns that the dataset lacks are skipped, so the same defaults serve invoice lists with
    // different sets of columns.
    const auto set = [&](const char *name, const QVariant &v) {
        if (TField *f = inv.FindField(QLatin1String(name)))
            f->SetValue(v);
    };
    set("Pr", pr);
    set("Tpr", tpr);
    set("Num", num);
    // The next whole number after the bill's highest numeric document number.
    const qint64 next = SelectInteger(
        m_dm.DB, QStringLiteral("SELECT COALESCE(MAX(CAST(Hm AS bigint)),0)+1 AS Result FROM ctMeusharNew WHERE Pr=%1 "
                                "AND Tpr=%2 AND Num=%3 AND Hm ~ '^[0-9]{1,18}$'")
                     .arg(SqlQuoted(pr), SqlQuoted(tpr))
                     .arg(num));
    set("Hm", QString::number(next));
    // The row is written whole on every later save: its flags start at the
    // table's default rather than empty.
    for (const char *flag : {"MoveToHH", "MovedToHH"})
        if (TField *f = inv.FindField(QLatin1String(flag)); f && f->IsNull())
            f->SetValue(0);
    // The accounting card, the customer's details and the remark are filled in for these customers
    // only; others keep the defaults set so far.
    if (!m_dm.IsCustomer1000Or1070())
        return;
    set("CodKartis", SelectString(m_dm.DB, QStringLiteral("SELECT CodKartis AS Result FROM Pr WHERE Pr=") + SqlQuoted(pr)));
    // The common tail of two queries, leading from the project to the contact row named by its
    // Yazam. Name and number are then read from that same row.
    const QString developer = QStringLiteral(" FROM companydb.Pr a INNER JOIN companydb.Kbl b ON (a.Yazam=b.Kbl) WHERE a.Pr=")
                              + SqlQuoted(pr);
    set("CustomerName", SelectString(m_dm.DB, QStringLiteral("SELECT b.Name AS Result") + developer));
    set("HP", SelectString(m_dm.DB, QStringLiteral("SELECT b.Hp AS Result") + developer));
    set("Rem", QString(QStringLiteral("ח\"ח ") + QString::number(num) + QLatin1Char(' ') + MonthYearShortStr(workMonth)
                       + QLatin1Char(' ') + teurTpr + QLatin1Char(' ') + teurPr));
}

// To be called before a change to an invoice. A document already marked as moved is refused with a
// message, since the accounting side holds its own copy of it. A missing or NULL flag counts as
// not moved.
void TDM_tkz::CheckInvoiceNotMoved(TDataSet &inv)
{
    const TField *f = inv.FindField(QStringLiteral("MovedToHH"));
    AbortWithMsg(f && !f->IsNull() && f->AsBoolean(), QStringLiteral("הועבר להנהח\"ש"));
}

// ---------------------------------------------------------------- the module's receipts

void TDM_tkz::Tb_HitkabelAfterPost(TDataSet &ds)
{
    TNukTable *hh = m_dm.Tb_HH;
    if (!hh || !hh->Active() || hh->IsEmpty())
        return;
    const QString pr = hh->FieldByName(QStringLiteral("Pr")).AsString(),
                  tpr = hh->FieldByName(QStringLiteral("Tpr")).AsString();
    const int num = int(hh->FieldByName(QStringLiteral("Num")).AsInteger());
    // The current receipt is remembered before the bill's row is touched, and found again at the
    // end, in case the refresh moves the receipts list. After a deletion this is whichever row has
    // become current.
    const TField *tash = ds.FindField(QStringLiteral("TashNum"));
    const QString tashNum = tash && ds.Active() && !ds.IsEmpty() ? tash->AsString() : QString();
    const double total = HitkabelTotal(pr, tpr, num);
    // The bill's received total is read from its receipts, never stored:
    // the row shows the new sum (and what is still open) without a write.
    if (TField *f = hh->FindField(QStringLiteral("HitkabelTotal")))
        hh->StoreCurrentValue(f->Index(), total);
    // What is still open is the bill's ThisMonTash less the receipts: 1000 and 600 leave 400.
    // Without a ThisMonTash column the subtraction would start from 0, so Hefresh is then left
    // alone.
    if (TField *f = hh->FindField(QStringLiteral("Hefresh")); f && hh->FindField(QStringLiteral("ThisMonTash")))
        hh->StoreCurrentValue(f->Index(), fieldFloat(*hh, "ThisMonTash") - total);
    if (!tashNum.isEmpty() && ds.Active())
        ds.Locate(QStringLiteral("TashNum"), tashNum);
}

void TDM_tkz::RequirePaymentKind(TDataSet &receipts)
{
    // A receipt counts towards its bill by its kind (principal, VAT or
    // both); one without a kind would be written and never counted, so the
    // bill would stay unpaid without a word.
    if (TField *f = receipts.FindField(QStringLiteral("Sug"))) {
        f->Required = true;
        f->DisplayLabel = LangText("Payment type", "סוג תשלום");
    }
}

// The receipt date is offered as the payment date only while that one is empty, so a date the user
// has entered is not overwritten.
void TDM_tkz::Tb_HitkabelTarKabalaChange(TField &sender)
{
    TField *due = sender.DataSet() ? sender.DataSet()->FindField(QStringLiteral("TarPiraon")) : nullptr;
    if (due && due->IsNull())
        due->SetValue(sender.Value());
}

// The names of the payment kinds are parameters of the query itself, so they have to be bound
// before it opens. A change of language shows up at the next open.
void TDM_tkz::Tb_SugimBeforeOpen(TDataSet &ds)
{
    auto *q = qobject_cast<TQuery *>(&ds);
    if (!q)
        return;
    q->ParamByName(QStringLiteral("Keren")).SetAsString(LangText("Principal", "קרן"));
    q->ParamByName(QStringLiteral("Mam")).SetAsString(LangText("VAT", "מע\"מ"));
    q->ParamByName(QStringLiteral("Keren2")).SetAsString(LangText("Principal+VAT", "קרן+מע\"מ"));
}

// Returns a null string when no contact of the company database has this supplier number.
QString TDM_tkz::CompanyKblOfSpk(int spk) const
{
    const QVariant v = rowValue(m_dm.DB, QStringLiteral("SELECT Kbl FROM companydb.Kbl WHERE Spk=:Spk"),
                                QStringLiteral("Kbl"), {{"Spk", spk}});
    return v.isNull() ? QString() : v.toString();
}

QString TDM_tkz::CurrencyName(int code) const
{
    return m_bills.CurrencyName(code);
}

// ---------------------------------------------------------------- e-mail and documents

QString TDM_tkz::DifferenceMailSubject(const QString &teurTpr, const QString &teurPr, const QVariant &workMonth)
{
    return QStringLiteral("הפרשים בין חשבון מוגש לתשלום בפועל בחוזה ") + teurTpr + QStringLiteral(", פרויקט-") + teurPr
           + QStringLiteral(" חודש ביצוע ") + MonthYearShortStr(workMonth);
}

QString TDM_tkz::DifferenceMailBody(double difference)
{
    // "#,###": no digits at all for a zero difference.
    const QString amount = FormatFloatPattern(QStringLiteral("#,###"), difference);
    const QStringList lines{QStringLiteral("<html>"),
                            QStringLiteral("<head>"),
                            // The mail goes out in UTF-8: a page claiming another
                            // code page would show its Hebrew garbled.
                            QStringLiteral("<META content=\"text/html; charset=utf-8\" http-equiv=Content-Type>"),
                            QStringLiteral("<body dir=\"rtl\">"),
                            QStringLiteral("שים לב!"),
                            QStringLiteral("ישנו הפרש של ") + amount.toHtmlEscaped()
                                + QStringLiteral(" ₪  בין החשבון המוגש לתשלום שהתקבל בהנה\"ח."),
                            QStringLiteral("אנא בדוק את ההפרש ועדכן את החשבון במערכת."),
                            QString(),
                            QStringLiteral("תודה,"),
                            QStringLiteral("</body>"),
                            QStringLiteral("</html>")};
    // Every line is preceded by a carriage return, the first included. In HTML it counts only as
    // white space.
    QString body;
    for (const QString &line : lines)
        body += QLatin1Char('\r') + line;
    return body;
}

// Where files are kept as links the stored path is already complete. Otherwise the folder depends
// on the kind: bills (1) lie under project, contract and bill number, anything else under project
// and contract. The codes become folder names, hence SafeFileName around each of them.
QString TDM_tkz::BillDocumentPath(int kind, const QString &path, const QString &pr, const QString &tpr, int num) const
{
    if (m_dm.Terms->FilesKeptAsLinks())
        return path;
    if (kind == 1)
        return TContractTerms::ManagedFilePath(GetSetupValue(m_dm.DB, QStringLiteral("HHFilesDir")).toString().trimmed(),
                                    {SafeFileName(pr), SafeFileName(tpr), QString::number(num)}, path);
    return TContractTerms::ManagedFilePath(GetSetupValue(m_dm.DB, QStringLiteral("HozFilesDir")).toString().trimmed(),
                                {SafeFileName(pr), SafeFileName(tpr)}, path);
}

// ---------------------------------------------------------------- transfer to accounting

QString TDM_tkz::AccountingAccount(const QString &pr, const QString &tpr, bool yazami)
{
    return QStringLiteral("40") + pr.rightJustified(3, QLatin1Char('0'))
           + (yazami ? QStringLiteral("-41") : QStringLiteral("-42")) + QStringLiteral("-1")
           + tpr.rightJustified(5, QLatin1Char('0')) + QStringLiteral("-1");
}

namespace {

// The accounting system's database: where it is and who logs in come from
// the administrator's configuration (group "Accounting"), the password from
// the keyring; no built-in account.
std::unique_ptr<DbConnection> openAccountingConnection()
{
    const QString group = QStringLiteral("Accounting");
    // Our own server's settings serve as defaults for host, port and user. The database has no
    // default: without one the function throws before it tries to connect.
    const DbServerSettings own = DbServerSettings::load();
    const QString host = NukSettings::systemValue(group, QStringLiteral("Host"), own.host).toString();
    const int port = NukSettings::systemValue(group, QStringLiteral("Port"), own.port).toInt();
    const QString database = NukSettings::systemValue(group, QStringLiteral("Database")).toString().trimmed();
    const QString user = NukSettings::systemValue(group, QStringLiteral("User"), own.user).toString().trimmed();
    if (database.isEmpty())
        throw NukError(LangText("The accounting database is not set up.", "בסיס הנתונים של הנהלת החשבונות אינו מוגדר."));
    auto c = std::make_unique<DbConnection>(QStringLiteral("SapServer"));
    QStringList parts{QStringLiteral("Provider=QPSQL"), QStringLiteral("Data Source=") + host,
                      QStringLiteral("Port=") + QString::number(port), QStringLiteral("Database=") + database,
                      QStringLiteral("initial catalog=public"), QStringLiteral("User Id=") + user};
    // The SSL mode is passed only for a network host. A host starting with a slash is a local
    // socket directory in PostgreSQL, where SSL does not apply.
    if (!host.isEmpty() && !host.startsWith(QLatin1Char('/')) && !own.sslMode.isEmpty())
        parts << QStringLiteral("SslMode=") + own.sslMode;
    c->setConnectionString(parts.join(QLatin1Char(';')));
    // The keyring entry is found by user and database together, so changing either setting calls
    // for an entry under the new name. With none stored the password is empty and the server
    // decides whether to admit the login.
    c->setPassword(SecretStore::instance()
                       .read(QStringLiteral("Accounting/") + user + QLatin1Char('@') + database)
                       .value_or(QString()));
    c->open();
    return c;
}

} // namespace

// Copies the marked invoices to the accounting database and marks them as moved here, as one
// batch. Each invoice gets an entry number from its company's counter, a header and one line
// there, and its flag here. An error before the commits leaves neither side changed. The result is
// the number of invoices transferred.
int TDM_tkz::TransferInvoicesToAccounting()
{
    DbConnection &ours = RequireConnection(m_dm.DB);
    // Every marked document; one without a company or database is reported,
    // never skipped.
    QSqlQuery src = ours.exec(QStringLiteral(
        "SELECT a.Pr,a.Tpr,a.Num,a.Hm,a.CustomerName,a.Tar,a.TarMas,a.TarEreh,a.Rem,a.Total,a.CodKartis,a.HP,"
        "c.WorkMon,c.Mam,p.Teur AS TeurPr,p.Comp,COALESCE(p.Yazami,0) AS Yazami,m.SAP_DB "
        "FROM ctMeusharNew a INNER JOIN ctHH c ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=c.Num) "
        "LEFT OUTER JOIN companydb.Pr p ON (a.Pr=p.Pr) LEFT OUTER JOIN companydb.Comp m ON (p.Comp=m.Comp) "
        "WHERE a.MovedToHH=0 AND a.MoveToHH=1 ORDER BY a.Pr,a.Tpr,a.Num,a.Hm"));
    // The rows are read to the end before anything is written, because the loop below runs further
    // statements on the same connection and changes the very table being read.
    std::vector<QSqlRecord> rows;
    while (src.next())
        rows.push_back(src.record());
    // Returns before connecting, so an accounting database that is not set up is no error as long
    // as nothing is waiting.
    if (rows.empty())
        return 0;

    std::unique_ptr<DbConnection> sap = openAccountingConnection();
    QStringList written; // entries the accounting side holds once it commits
    {
        // Two separate transactions, one for each database; no shared commit covers both. Throwing
        // from the loop leaves both uncommitted, including the invoices already handled.
        DbTransaction ourTx(ours);
        DbTransaction sapTx(*sap);
        for (const QSqlRecord &r : rows) {
            const auto v = [&](const char *name) { return r.value(QLatin1String(name)); };
            const QString pr = v("Pr").toString(), tpr = v("Tpr").toString();
            const QString sapDb = v("SAP_DB").toString().trimmed();
            if (sapDb.isEmpty() || v("Comp").isNull())
                throw NukError(LangText(QStringLiteral("No database is defined for updating project %1.").arg(pr),
                                        QStringLiteral("לפרויקט %1 לא מוגדר בסיס נתונים לעדכון.").arg(pr)));
            // The database name becomes a schema name in SQL: an identifier only.
            static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
            // A name cannot be bound as a parameter, so the pattern limits what may enter the SQL
            // text: a letter or underscore, then up to 62 letters, digits or underscores. That
            // makes 63 characters at most, PostgreSQL's limit for an identifier.
            if (!ident.match(sapDb).hasMatch())
                throw NukError(LangText(QStringLiteral("Invalid accounting database name: %1").arg(sapDb),
                                        QStringLiteral("שם בסיס נתונים שגוי להנהלת חשבונות: %1").arg(sapDb)));
            // The company's counter stays locked by our transaction until it commits.
            const QVariantList comp{v("Comp")};
            QSqlQuery last = ours.execPrepared(
                QStringLiteral("SELECT SAP_LastEntry FROM companydb.Comp WHERE Comp=? FOR UPDATE"), comp);
            // A company without a counter yet starts at 1. Two invoices of one company in the same
            // batch get successive numbers, because the second SELECT sees our own uncommitted
            // update: from 41 they become 42 and 43.
            const int entry = (last.next() ? last.value(0).toInt() : 0) + 1;
            ours.execParams(QStringLiteral("UPDATE companydb.Comp SET SAP_LastEntry=? WHERE Comp=?"),
                            {entry, v("Comp")});
            const QString padded = pr.rightJustified(3, QLatin1Char('0'));
            const QString rem = v("Rem").toString();
            const QDateTime tar = v("Tar").toDateTime(), month = v("WorkMon").toDateTime();
            const QString docs = sapDb + QStringLiteral(".M4U_NS_Documents"),
                          lines = sapDb + QStringLiteral(".M4U_NS_DocumentLines");
            // Only the table name is put into the text; the values are bound by position, so their
            // list must keep the order of the question marks. Missing values are passed as NULL,
            // not as empty text, and the remark and project name are cut to 50 and 20 characters.
            sap->execParams(
                QStringLiteral("INSERT INTO %1 (EntryID,ObjectType,Action,IsDraft,CardCode,CardName,DocDate,DocDueDate,"
                               "TaxDate,Series,PrjCode,docSum,JrnlMemo,LinesType,AutoPrint,AutoSend,TransferStatus,"
                               "U_Projects,U_ProjName,U_PartInv,U_PMonth,U_PMnthN,u_Pclass,TradeLicenceNumber) VALUES "
                               "(?,13,'A',0,?,?,CAST(? AS timestamp),CAST(? AS timestamp),CAST(? AS timestamp),?,?,?,?,"
                               "'S',0,0,-1,?,?,?,?,?,'420',?)")
                    .arg(docs),
                {entry, textOrNull(v("CodKartis")), textOrNull(v("CustomerName")),
                 v("TarMas").isNull() ? QVariant() : QVariant(wallText(v("TarMas"))),
                 v("TarEreh").isNull() ? QVariant() : QVariant(wallText(v("TarEreh"))),
                 tar.isValid() ? QVariant(wallText(tar)) : QVariant(),
                 tar.isValid() ? QVariant(tar.toString(QStringLiteral("yyyy"))) : QVariant(), padded, v("Total"),
                 v("Rem").isNull() ? QVariant() : QVariant(rem.left(50)), padded,
                 v("TeurPr").isNull() ? QVariant() : QVariant(v("TeurPr").toString().left(20)), v("Num"),
                 month.isValid() ? QVariant(month.toString(QStringLiteral("yyyyMM"))) : QVariant(),
                 month.isValid() ? QVariant(month.toString(QStringLiteral("MM/yy"))) : QVariant(),
                 textOrNull(v("HP"))});
            const double mam = v("Mam").toDouble();
            const QVariant total = v("Total");
            // The invoice total includes VAT, so the net price is worked back with the bill's
            // rate: 117 at Mam 17 gives 117/117*100 = 100. PriceAfVat receives the total itself.
            // The EntryID ties this line to the header above.
            sap->execParams(QStringLiteral("INSERT INTO %1 (EntryID,LineID,ItemDesc,Price,PriceAfVat,AcctCode,CloseLine) "
                                           "VALUES (?,1,?,?,?,?,0)")
                                .arg(lines),
                            {entry, textOrNull(v("Rem")),
                             total.isNull() ? QVariant() : QVariant(total.toDouble() / (mam + 100) * 100), total,
                             AccountingAccount(pr, tpr, v("Yazami").toInt() != 0)});
            // The conditions from the first SELECT are repeated, since the document may have
            // changed after it was read. If another user moved or unmarked it meanwhile, no row is
            // affected and the exception keeps the whole batch from being committed.
            const DbConnection::CommandResult moved = ours.execParams(
                QStringLiteral("UPDATE ctMeusharNew SET MovedToHH=1, EntryID=? WHERE Pr=? AND Tpr=? AND Num=? AND Hm=? "
                               "AND MovedToHH=0 AND MoveToHH=1"),
                {entry, pr, tpr, v("Num"), v("Hm")});
            if (moved.rowsAffected == 0)
                throw NukError(LangText("Another user has updated the same record. Refresh the data and try again.",
                                        "קיים משתמש נוסף אשר עדכן רשומה זהה. רענן את הנתונים ונסה שנית."));
            // Entry number and database name are kept together, since different companies may use
            // the same number in different databases.
            written << QString::number(entry) + QLatin1Char('/') + sapDb;
        }
        // The accounting side first: once it holds the entries, a failure of
        // ours can only leave them there, and the user is told which.
        sapTx.commit();
        // Only our own commit and the step before it are caught here. By now the accounting side
        // has committed, so the message names the entries it holds; a failure of its commit passes
        // on unchanged, with our side still uncommitted.
        try {
            Dialogs->BetweenTransferCommits();
            ourTx.commit();
        } catch (const std::exception &e) {
            const QString why = QString::fromUtf8(e.what());
            throw NukError(
                LangText(QStringLiteral("The accounting system received entries %1, but marking the documents as moved "
                                        "failed: %2")
                             .arg(written.join(QStringLiteral(", ")), why),
                         QStringLiteral("הנהלת החשבונות קיבלה את התנועות %1, אך סימון המסמכים כמועברים נכשל: %2")
                             .arg(written.join(QStringLiteral(", ")), why)));
        }
    }
    return int(rows.size());
}
