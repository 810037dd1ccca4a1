// TBills: the bill record — the bills list of the current contract with its
// this-month differences and totals strip, a new bill's defaults, the checks
// before a bill is stored, the work and index months, the bills tab's state
// and the edit guard of transferred bills.
#include "Bills.h"
#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/RoundTypes.h"

#include "business/CustomerNumber.h"
#include "business/SupplierData.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

#include <cmath>

namespace {

// The stored columns of a bill the list shows as they are (the keys, the
// months and the produced and printed flags are selected with their
// fall-backs, the hold as the list computes it).
const char *const kStoredColumns[] = {
    "Tar", "Rem", "RemForPrint", "Sofi", "StartHafakaTime", "TimeHafaka", "UserName", "TotMiztaber", "Tot",
    "Eikavon", "Mik", "Haf", "Hit", "TotTashVal", "ForHit", "Nuk_BtzBasis", "Nuk_Hit", "Nuk_AhuzHit",
    "Nuk_HozBasis", "TashBafoal", "TashBafoal_CAL", "Mam", "TTS", "TTS2", "TTS3", "TTS_Ahuz", "TTS2_Ahuz",
    "TTS3_Ahuz", "MoedTash", "MoedTash2", "MoedTash3", "MovedToHH", "Meushar", "Meushar0", "Heshbonit",
    "HeshbonitTar", "TashlumRate", "MisCheck", "TarPiraonCheck", "MisHoratTash", "OldNuk_Restored", "EikuvFinal",
    "EikuvHatima", "SugSevev", "htm1", "htm2", "htm3", "htm4", "htm5", "htm6", "htm7", "htm8", "htm9", "Tar_htm1",
    "Tar_htm2", "Tar_htm3", "Tar_htm4", "Tar_htm5", "Tar_htm6", "Tar_htm7", "Tar_htm8", "Tar_htm9", "User_htm1",
    "User_htm2", "User_htm3", "User_htm4", "User_htm5", "User_htm6", "User_htm7", "User_htm8", "User_htm9",
    "LastSeruv", "KamMeusharot", "MaslulPortal", "NiklatBaPortal", "AmountToReduce", "Archive", "Link_HH",
    "Mihtav1", "Mihtav2", "Hakzaa", "DafMovil_Rem1", "DafMovil_Rem2", "DafMovil_Rem3", "DafMovil_Rem",
    "DafMovil_Mezuraf1", "DafMovil_Mezuraf2", "DafMovil_Mezuraf3", "DafMovil_Mezuraf4"};

// The columns the totals strip sums, in its order.
const char *const kTotalColumns[] = {"NotHarig_Mon", "BtzBasisHarigWithHit_Mon", "ForHit_Mon", "Hit_Mon",
                                     "BtzBasisHarigSofi_Mon", "Mik_Mon", "Eikavon_Mon", "Haf_Mon",
                                     "TotMiztaber_Mon", "AmountToReduce", "HitkabelTotal", "Hefresh",
                                     "TashBafoal"};

// SQL for what this bill adds to a cumulative sum: `f` is the bill's own accounting rows and `g`
// those of the bill numbered one lower, as BillsSql joins them. Sums of 500 now and 300 before
// give 200. A bill with no predecessor counts its whole sum, since the missing side is taken as 0.
QString diff(const char *column)
{
    const QString c = QLatin1String(column);
    return QStringLiteral("(COALESCE(f.%1,0)-COALESCE(g.%1,0))").arg(c);
}

// The signature date of the highest signed station, else the bill's date.
QString lastHatima()
{
    // Built from the inside out: station 1 wraps the bill's date, station 2 wraps that, and
    // station 9 ends up outermost, so it is asked first. With stations 1 and 3 signed, the date of
    // station 3 is the answer even if station 1 was signed later.
    QString e = QStringLiteral("a.Tar");
    for (int i = 1; i <= 9; ++i)
        e = QStringLiteral("COALESCE(a.Tar_htm%1,%2)").arg(i).arg(e);
    return e;
}

// The per-bill sums of the accounting rows of this contract. "*" marks the
// rows not linked to an index; the index is compared as text so that the
// condition holds whether the column keeps codes as numbers or as text.
QString rikuzSums()
{
    return QStringLiteral(
        "(SELECT Pr,Tpr,Num,SUM(BtzBasis) AS BtzBasis,"
        "SUM(CASE WHEN Sug=2 AND CAST(Mdd AS varchar(10))<>'*' THEN BtzBasis ELSE 0 END) AS BtzBasisHarigWithHit,"
        "SUM(CASE WHEN Sug=2 AND CAST(Mdd AS varchar(10))='*' THEN BtzBasis ELSE 0 END) AS BtzBasisHarigSofi,"
        "SUM(CASE WHEN Sug IN (200,300) THEN BtzBasis ELSE 0 END) AS BtzBasisHiyuvim,"
        "SUM(Mik) AS Mik,SUM(Eikavon) AS Eikavon,SUM(Haf) AS Haf,SUM(ForHit) AS ForHit "
        "FROM ctHH_Mdd_Rikuz WHERE Pr=:Pr AND Tpr=:Tpr GROUP BY Pr,Tpr,Num)");
}

// Reads one column of the contract's main row, the one with Num=0. The column name goes into the
// statement as text, so pass only names fixed in the code, never input. A contract without that
// row gives an invalid value, which isSet treats like a null.
QVariant contractColumn(TDatabase *db, const QString &column, const QString &pr, const QString &tpr)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT %1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0").arg(column);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    return q->Eof() ? QVariant() : q->FieldByName(column).Value();
}

bool isSet(const QVariant &v)
{
    return v.isValid() && !v.isNull();
}

} // namespace

// An Eikuv of 1 wins outright. Otherwise only a final bill can be held, through its EikuvFinal,
// and a null there counts as 0. The alias is a parameter so that other statements can use the same
// rule for their own bill table.
QString TBills::EikuvSqlExpr(const QString &alias)
{
    return QStringLiteral("CAST(CASE WHEN %1.Eikuv=1 THEN 1 WHEN %1.Sofi=1 THEN COALESCE(%1.EikuvFinal,0) ELSE 0 "
                          "END AS smallint)")
        .arg(alias);
}

// Returns the statement line by line, with `Pr` and `Tpr` as its parameters. The last line is
// deliberately empty: OpenBillsDataset names it as the place of the ordering and ShowBillTotals
// removes it. Keep it last when adding joins or conditions.
QStringList TBills::BillsSql()
{
    const QString hatima = lastHatima();
    QStringList cols{QStringLiteral("COALESCE(a.Pr,m.Pr) AS Pr"), QStringLiteral("COALESCE(a.Tpr,m.Tpr) AS Tpr"),
                     QStringLiteral("COALESCE(a.Num,m.Num) AS Num"),
                     QStringLiteral("COALESCE(a.WorkMon,b.Hoz_MddTarBasis) AS WorkMon"),
                     QStringLiteral("COALESCE(a.MonHazmada,b.Hoz_MddTarBasis) AS MonHazmada"),
                     QStringLiteral("COALESCE(a.WasHufak,0) AS WasHufak"),
                     QStringLiteral("COALESCE(a.WasPrinted,0) AS WasPrinted")};
    for (const char *c : kStoredColumns)
        cols << QStringLiteral("a.") + QLatin1String(c);
    // What remains of the month's basis once its three special parts are taken out. If the basis
    // grew by 1000, of which 200, 100 and 50 belong to those parts, the result is 650.
    const QString notHarigMon = QStringLiteral("(%1-%2-%3-%4)")
                                    .arg(diff("BtzBasis"), diff("BtzBasisHarigWithHit"), diff("BtzBasisHarigSofi"),
                                         diff("BtzBasisHiyuvim"));
    // Receipts of kind 3 are brought down to their amount before VAT, while kind 1 is taken as it
    // is. With a Mam of 17, a kind 1 total of 500 and a kind 3 total of 117 make 500 + 100 = 600.
    const QString received = QStringLiteral("(e.H1+e.H3*100/(100+a.Mam))");
    // A null `a.Pr` marks a row that comes only from the advances, with no stored bill behind it.
    // Its monthly total is then the advances' sum; for a stored bill it is the cumulative total
    // less that of the previous bill. Hefresh takes the receipts off that same difference.
    cols << QStringLiteral("c.MddVal AS MddVal") << received + QStringLiteral(" AS HitkabelTotal")
         << QStringLiteral("COALESCE(a.TotMiztaber,0)-COALESCE(h.TotMiztaber,0)-COALESCE(%1,0) AS Hefresh").arg(received)
         << QStringLiteral("CASE WHEN a.Pr IS NULL THEN m.TotBasis ELSE COALESCE(a.TotMiztaber,0)-COALESCE(h.TotMiztaber,0) "
                           "END AS TotMiztaber_Mon")
         << QStringLiteral("COALESCE(a.Nuk_Hit,0)-COALESCE(h.Nuk_Hit,0) AS Hit_Mon");
    for (const char *c : {"BtzBasis", "BtzBasisHarigWithHit", "BtzBasisHarigSofi", "ForHit"})
        cols << diff(c) + QStringLiteral(" AS ") + QLatin1String(c) + QStringLiteral("_Mon");
    // These sums are shown with the sign turned, so that they read as reductions in the list and
    // in the strip: a Haf that grew by 40 appears as -40. Mik gets the same treatment below,
    // except on an advance row, where it carries the advances' sum.
    for (const char *c : {"BtzBasisHiyuvim", "Eikavon", "Haf"})
        cols << QStringLiteral("-") + diff(c) + QStringLiteral(" AS ") + QLatin1String(c) + QStringLiteral("_Mon");
    // The monthly percentage is null when its base did not change, which also keeps the division
    // from failing; 5 over a base of 200 gives 2.5. HatimaDays counts from the later of the last
    // signature and LastSeruv. With no LastSeruv the comparison is not true, so the signature date
    // is used.
    cols << QStringLiteral("CASE WHEN a.Pr IS NULL THEN m.TotBasis ELSE -%1 END AS Mik_Mon").arg(diff("Mik"))
         << QStringLiteral("CASE WHEN %1=0 THEN NULL ELSE (COALESCE(a.Nuk_Hit,0)-COALESCE(h.Nuk_Hit,0))/%1*100 END "
                           "AS AhuzHit_Mon")
                .arg(diff("ForHit"))
         << QStringLiteral("COALESCE(f.BtzBasis,0)-COALESCE(f.BtzBasisHarigWithHit,0)-COALESCE(f.BtzBasisHarigSofi,0) "
                           "AS NotHarig")
         << notHarigMon + QStringLiteral(" AS NotHarig_Mon")
         << QStringLiteral("COALESCE(a.TotMiztaber,0)-COALESCE(h.TotMiztaber,0) AS ThisMonTash")
         << hatima + QStringLiteral(" AS LastHatima")
         << QStringLiteral("CAST(LOCALTIMESTAMP AS date)-CAST(CASE WHEN %1<a.LastSeruv THEN a.LastSeruv ELSE %1 END "
                           "AS date) AS HatimaDays")
                .arg(hatima)
         << QStringLiteral("p.Teur AS TeurPr") << QStringLiteral("b.Teur AS TeurTpr")
         << QStringLiteral("b.Hoz_KblName AS Hoz_KblName") << EikuvSqlExpr(QStringLiteral("a")) + QStringLiteral(" AS Eikuv");
    // Every source is read for this contract alone: the same rows as
    // reading the whole tables and filtering the joined result.
    return {QStringLiteral("SELECT ") + cols.join(QLatin1Char(',')),
            QStringLiteral("FROM (SELECT * FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr) a"),
            QStringLiteral("LEFT OUTER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
            QStringLiteral("LEFT OUTER JOIN ctHH_Hit c ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=c.Num AND b.Hoz_Mdd=c.Mdd)"),
            QStringLiteral("LEFT OUTER JOIN ") + rikuzSums()
                + QStringLiteral(" f ON (a.Pr=f.Pr AND a.Tpr=f.Tpr AND a.Num=f.Num)"),
            QStringLiteral("LEFT OUTER JOIN ") + rikuzSums()
                + QStringLiteral(" g ON (a.Pr=g.Pr AND a.Tpr=g.Tpr AND a.Num-1=g.Num)"),
            QStringLiteral("LEFT OUTER JOIN ctHH h ON (a.Pr=h.Pr AND a.Tpr=h.Tpr AND a.Num-1=h.Num)"),
            QStringLiteral("FULL OUTER JOIN (SELECT Pr,Tpr,Num,SUM(TotBasis) AS TotBasis FROM ctMikdamot WHERE Num=0 "
                           "AND Pr=:Pr AND Tpr=:Tpr GROUP BY Pr,Tpr,Num) m ON (a.Pr=m.Pr AND a.Tpr=m.Tpr AND a.Num=m.Num)"),
            QStringLiteral("LEFT OUTER JOIN (SELECT Pr,Tpr,Num,SUM(CASE WHEN Sug=1 THEN Total ELSE 0 END) AS H1,"
                           "SUM(CASE WHEN Sug=3 THEN Total ELSE 0 END) AS H3 FROM ctHitkabel WHERE Pr=:Pr AND Tpr=:Tpr "
                           "GROUP BY Pr,Tpr,Num) e ON (a.Pr=e.Pr AND a.Tpr=e.Tpr AND a.Num=e.Num)"),
            QStringLiteral("LEFT OUTER JOIN Pr p ON (a.Pr=p.Pr)"),
            QStringLiteral("WHERE COALESCE(a.Pr,m.Pr)=:Pr AND COALESCE(a.Tpr,m.Tpr)=:Tpr"), QString()};
}

void TBills::OpenBillsDataset(TDataSource *source)
{
    TNukTable &hh = *m_dm.Tb_HH;
    // The files table is closed before the bills are replaced and opened only once the new list is
    // there, so it is not open while the bills are closed.
    m_dm.Tb_Files->Close();
    hh.Close();
    const QStringList lines = BillsSql();
    hh.ConstSQL = true;
    hh.SQL.Assign(lines);
    // The index of the empty line that ends BillsSql: twelve lines give 11. The ordering is
    // written there, so it follows the WHERE line.
    hh.OrederByLineNum = int(lines.size()) - 1;
    hh.SetTableNameForOrderBy(QStringLiteral("-1"));
    hh.Descending = true;
    hh.SetIndexFieldNames(QStringLiteral("Pr;Tpr;Num"));
    // Columns that are computed or come from the joined tables, and so have no place in a stored
    // bill. A column of that sort added to BillsSql has to be added here as well.
    hh.UnUpdatebleFields = QStringLiteral(
        "MddVal;TotMiztaber_Mon;Hit_Mon;BtzBasis_Mon;BtzBasisHarigWithHit_Mon;BtzBasisHarigSofi_Mon;Mik_Mon;"
        "Eikavon_Mon;Haf_Mon;ForHit_Mon;AhuzHit_Mon;NotHarig;NotHarig_Mon;HitkabelTotal;Hefresh;HatimaDays;"
        "LastHatima;ThisMonTash;TeurPr;TeurTpr;Hoz_KblName;Eikuv;BtzBasisHiyuvim_Mon");
    TDataSet *master = source ? source->DataSet() : nullptr;
    // The contract is taken from the source's current row at this moment. Moving to another
    // contract shows its bills only after this method runs again.
    hh.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(master, "Pr"));
    hh.ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(master, "Tpr"));
    hh.Open();
    m_dm.Tb_Files->Open();
}

// Sums the columns of kTotalColumns over all the contract's bills and hands them to the screen as
// formatted text, in that order. Both ways of summing must give the same figures: over the open
// list where it fits, otherwise by a query built on the same statement.
void TBills::ShowBillTotals(const QString &pr, const QString &tpr)
{
    const QString format = m_dm.AmountFormat();
    QList<QPair<QString, QString>> totals;
    TNukTable &hh = *m_dm.Tb_HH;
    // The list just read for this contract holds the very rows the strip
    // sums: they are summed here rather than read a second time.
    if (hh.Active() && !hh.Filtered() && hh.ParamByName(QStringLiteral("Pr")).AsString() == pr
        && hh.ParamByName(QStringLiteral("Tpr")).AsString() == tpr && hh.FindField(QStringLiteral("NotHarig_Mon"))) {
        for (const char *c : kTotalColumns) {
            // The position is looked up once per column, so the loop over the rows need not search
            // by name for each of them.
            const int field = hh.FieldByName(QLatin1String(c)).Index();
            // A null cell adds 0, just as SUM passes over nulls in the query further down.
            double sum = 0;
            for (int row = 0; row < hh.RecordCount(); ++row)
                sum += hh.RowValue(row, field).toDouble();
            totals << qMakePair(QString::fromLatin1(c), FormatFloatPattern(format, sum));
        }
        m_dm.Ui().ShowBillTotals(totals);
        return;
    }
    QStringList sums;
    for (const char *c : kTotalColumns)
        sums << QStringLiteral("SUM(%1) AS %1").arg(QLatin1String(c));
    QStringList lines = BillsSql();
    // The statement becomes a subquery here and its order has no bearing on a sum, so the empty
    // ordering line is dropped.
    lines.removeLast();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT ") + sums.join(QLatin1Char(',')) << QStringLiteral("FROM (") << lines
           << QStringLiteral(") x");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    for (const char *c : kTotalColumns)
        totals << qMakePair(QString::fromLatin1(c),
                            FormatFloatPattern(format, q->FieldByName(QLatin1String(c)).AsFloat()));
    m_dm.Ui().ShowBillTotals(totals);
}

// ---------------------------------------------------------------- new bill

QVariant TBills::ContractSugSevev() const
{
    // A value on the contract itself settles the matter, and a stored 0 counts as a value, because
    // only null or a missing row falls through to the defaults.
    const QVariant own = contractColumn(m_dm.DB, QStringLiteral("SugSevev"), pr(), tpr());
    if (isSet(own))
        return own;
    // The contractor's own type counts only where round types follow the
    // contractor; otherwise the resource's.
    const int supplier = IsSugSevevBySupplier(m_dm.DB) ? CurrentText(m_dm.Tb_Tpr, "Hoz_KblCode").toInt() : 0;
    // A supplier of 0 tells the lookup that no contractor takes part in the choice.
    return DefaultSugSevev(m_dm.DB, CurrentText(m_dm.Tb_Tpr, "Mash"), supplier);
}

// Fills a new bill from its contract and from the bills before it. The order matters: the round
// type is set first and may be replaced by the expense system's, and Num has to be in place before
// the work month and the payment terms are derived from it.
void TBills::Tb_HHNewRecord(TDataSet &dataSet)
{
    const auto field = [&](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    field("Pr").SetAsString(pr());
    field("Tpr").SetAsString(tpr());
    field("SugSevev").SetValue(ContractSugSevev());
    const int kbl = CurrentText(m_dm.Tb_Tpr, "Hoz_KblCode").toInt();
    // A contract with no contractor code is put off the portal route without a lookup.
    field("MaslulPortal").SetAsBoolean(kbl != 0 && IsPortalSupplier(m_dm.DB, kbl));
    // A contract of the expense system takes the round type of its expense
    // group, or of its expense item where that has one.
    const QString expensePr = CurrentText(m_dm.Tb_Tpr, "ExpensePr");
    if (!expensePr.isEmpty()) {
        // Runs either of the two round type queries. The item is bound only on request, because
        // the group's statement has no such parameter. No matching row gives an invalid value,
        // which lets the choice below fall back to the group.
        const auto roundOf = [&](const QString &sql, bool withItem) {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << sql;
            q->ParamByName(QStringLiteral("Pr")).SetAsInteger(expensePr.toInt());
            q->ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(CurrentText(m_dm.Tb_Tpr, "ExpenseGrp"));
            if (withItem)
                q->ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(CurrentText(m_dm.Tb_Tpr, "ExpenseSaif"));
            q->Open();
            return q->Eof() ? QVariant() : q->FieldByName(QStringLiteral("SugSevev")).Value();
        };
        const QVariant group = roundOf(
            QStringLiteral("SELECT SugSevev FROM zoredavov.ExpenseGrpInPr WHERE Pr=:Pr AND ExpenseGrp=:ExpenseGrp"), false);
        const QVariant item = roundOf(QStringLiteral("SELECT SugSevev FROM zoredavov.ExpenseSaifInPr WHERE Pr=:Pr AND "
                                                     "ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif"),
                                      true);
        // The item goes before the group, and the outcome replaces the round type taken from the
        // contract above.
        field("SugSevev").SetValue(isSet(item) ? item : group);
    }
    auto last = NewSpeedQuery(m_dm.DB);
    // Only produced bills count. If 4 is the highest produced, the new bill is 5, even when an
    // unproduced 5 is already stored; Tb_HHBeforeInsertWrite is what stops that number from being
    // written twice.
    last->SQL << QStringLiteral("SELECT MAX(Num) AS Num FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND WasHufak=1");
    last->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    last->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    last->Open();
    const int num = int(last->FieldByName(QStringLiteral("Num")).AsInteger()) + 1;
    field("Num").SetAsInteger(num);
    field("Tar").SetAsDateTime(WallClock(QDate::currentDate()));
    field("TimeHafaka").SetAsDateTime(ServerNow(m_dm.DB, true));
    field("WasHufak").SetAsBoolean(false);
    field("UserName").SetAsString(m_dm.Ui().UserDisplayName());
    // The work month follows the previous bill's by one month. `addMonths` keeps to the end of a
    // shorter month, so 31 January leads to the last day of February. Where the previous bill has
    // no work month the field stays empty and has to be filled in before the bill is stored.
    if (num > 1) {
        const QDateTime previous = BillWorkMon(num - 1);
        if (previous.isValid())
            field("WorkMon").SetAsDateTime(WallClock(previous.date().addMonths(1)));
    }
    field("OldNuk_Restored").SetAsBoolean(false);
    const QString remarks = contractColumn(m_dm.DB, QStringLiteral("DfltRemForHH"), pr(), tpr()).toString();
    if (!remarks.isEmpty())
        field("RemForPrint").SetAsString(remarks);
    // Comes after Num is set, because the terms of a first bill can differ from those of later
    // ones.
    ApplyContractPaymentTerms(dataSet);
}

// Copies the contract's payment terms and their shares into the bill, for a new bill and again
// whenever its final mark changes. A contract without its main row leaves the bill's terms alone.
void TBills::ApplyContractPaymentTerms(TDataSet &dataSet)
{
    const bool final = dataSet.FieldByName(QStringLiteral("Sofi")).AsBoolean();
    const int num = int(dataSet.FieldByName(QStringLiteral("Num")).AsInteger());
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT * FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->Open();
    if (q->Eof())
        return;
    // The three terms differ only in the ending of their column names: TTS, TTS2 and TTS3.
    for (const QString &n : {QString(), QStringLiteral("2"), QStringLiteral("3")}) {
        const QString tts = QStringLiteral("TTS") + n;
        const QVariant share = q->FieldByName(QStringLiteral("Hoz_") + tts + QStringLiteral("_Ahuz")).Value();
        // The share decides whether the contract uses this term at all. Without one, both the term
        // and the share already on the bill are kept.
        if (!isSet(share))
            continue;
        const QVariant ordinary = q->FieldByName(QStringLiteral("Hoz_") + tts).Value();
        const QVariant first = q->FieldByName(QStringLiteral("Hoz_") + tts + QStringLiteral("_First")).Value();
        const QVariant lastTerm = q->FieldByName(QStringLiteral("Hoz_") + tts + QStringLiteral("_Last")).Value();
        QVariant term = ordinary;
        // The closing term goes before the opening one. A bill numbered 1 that is also final takes
        // the `_Last` term if there is one, else the `_First`, else the ordinary. The share is the
        // same in all three cases.
        if (final && isSet(lastTerm))
            term = lastTerm;
        else if (num == 1 && isSet(first))
            term = first;
        dataSet.FieldByName(tts).SetValue(term);
        dataSet.FieldByName(tts + QStringLiteral("_Ahuz")).SetValue(share);
    }
}

void TBills::Tb_HHSofiChange(TField &sender)
{
    // Works in both directions: taking the final mark off brings back the ordinary or first term.
    // Terms changed by hand are overwritten wherever the contract has a share for them.
    ApplyContractPaymentTerms(*sender.DataSet());
}

// ---------------------------------------------------------------- before post

void TBills::Tb_HHBeforePost(TDataSet &dataSet)
{
    const auto field = [&](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    // Shows the reason and then aborts the post. It does not return, so each check below may rely
    // on the earlier ones having passed.
    const auto refuse = [this](const QString &text) {
        m_dm.Ui().ShowMessage(text);
        throw NukAbort();
    };
    const int num = int(field("Num").AsInteger());
    // A number above 0 means the contract has a final bill; the three checks that follow do
    // nothing otherwise.
    const int firstFinal = m_dm.FirstFinalBillNum();
    const int afterFinal = GetSetupValue(m_dm.DB, QStringLiteral("HHAfterSofi")).toInt();
    // With bill 5 final, a bill 6 marked final is refused, while bill 5 itself can still be stored
    // again.
    if (field("Sofi").AsBoolean() && firstFinal > 0 && firstFinal < num)
        refuse(QStringLiteral("לא ניתן להפיק 2 חשבונות סופיים לחוזה"));
    // Under setting 2, a final bill 5 may be followed by bill 6, and bill 7 is refused. Under
    // setting 1, checked next, bill 6 is refused already. Other values set no limit here.
    if (firstFinal > 0 && afterFinal == 2 && num > firstFinal + 1)
        refuse(QStringLiteral("ניתן להפיק חשבון השלמה אחד לחשבון סופי"));
    if (firstFinal > 0 && afterFinal == 1 && num > firstFinal)
        refuse(QStringLiteral("לא ניתן להפיק חשבון לאחר חשבון סופי"));

    // The production deadline of expense contracts for users held to it.
    const QVariant deadlineSet = GetSetupValue(m_dm.DB, QStringLiteral("HagblatHafaka"));
    if (isSet(deadlineSet) && deadlineSet.toInt() != 0 && m_dm.ContractKind(0) == 2
        && m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("HagblatHafaka")) && !field("WorkMon").IsNull()) {
        // The deadline is worked out from the bill's own first payment term and its work month, so
        // changing either of them can move it.
        const int days = m_dm.ProductionDeadlineDay(int(field("TTS").AsInteger()));
        const QDateTime deadline = CalcPaymentDueDate(m_dm.DB, days, field("WorkMon").AsDateTime());
        // Only the dates are compared, so the bill can still be stored all through the last day.
        // The server's clock decides, not that of the user's machine.
        if (ServerNow(m_dm.DB).date() > deadline.date())
            refuse(QStringLiteral("תם מועד הפקת החשבון לחודש עבודה זה ") + deadline.date().toString(QStringLiteral("dd/MM/yyyy")));
    }

    // Asked for only here because the deadline check skips an empty month by itself, while the due
    // dates at the end need one.
    CheckFieldHasValue(field("WorkMon"));
    if (num > 1) {
        const QDateTime previous = BillWorkMon(num - 1);
        // The same month as the previous bill is accepted; only an earlier one is refused. A
        // previous bill with no valid work month is not compared.
        if (previous.isValid() && field("WorkMon").AsDateTime().date() < previous.date())
            refuse(LangText("Work Month Can Not Be Earlier Then Previous Bill", "חודש עבודה אינו יכול להיות קטן מחשבון קודם"));
    }
    if (m_dm.IsIndexLinked(0))
        CheckFieldHasValue(field("MonHazmada"));
    // All three shares count, including one whose term is empty. Shares of 50, 30 and 20 pass,
    // while 33.3 three times makes 99.9 and is refused.
    const double shares = field("TTS_Ahuz").AsFloat() + field("TTS2_Ahuz").AsFloat() + field("TTS3_Ahuz").AsFloat();
    // Shares that add up to 100 but for the float's noise pass; a share
    // short by a millionth of a percent does not.
    if (std::abs(shares - 100) > 1e-9)
        refuse(LangText("Total Payments Percet Must Be 100", "סה\"כ אחוז תשלומים שונה מ- 100"));
    // The due dates are worked out anew each time the bill is stored, so a date entered by hand
    // does not last. A term that was emptied also clears its date, so no old date is left behind.
    for (const QString &n : {QString(), QStringLiteral("2"), QStringLiteral("3")}) {
        TField &tts = dataSet.FieldByName(QStringLiteral("TTS") + n);
        TField &due = dataSet.FieldByName(QStringLiteral("MoedTash") + n);
        if (tts.IsNull())
            due.Clear();
        else
            due.SetAsDateTime(CalcPaymentDueDate(m_dm.DB, int(tts.AsInteger()), field("WorkMon").AsDateTime()));
    }
}

// A lock that PostgreSQL holds until the transaction ends, with no unlock call. The key is a hash
// of the schema, the table name and the contract, so additions to one contract wait for each other
// while other contracts go on. The separator keeps pairs apart that would otherwise join to the
// same text: 1 and 23 give `1|23`, 12 and 3 give `12|3`.
QString TBills::NewBillLockSql(const QString &pr, const QString &tpr)
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || '|ctHH|' || ")
           + SqlQuoted(QString(pr + QLatin1Char('|') + tpr)) + QStringLiteral(", 0))");
}

// Has to run in the same transaction as the insert that follows it. Otherwise the lock would be
// gone before the bill is written, and two users could both find the number free.
void TBills::Tb_HHBeforeInsertWrite(TQuery &row)
{
    // The key is read from the row being written rather than from the current contract, so that
    // the lock and the check apply to the very bill about to be stored.
    const QString pr = row.FieldByName(QStringLiteral("Pr")).AsString();
    const QString tpr = row.FieldByName(QStringLiteral("Tpr")).AsString();
    const int num = int(row.FieldByName(QStringLiteral("Num")).AsInteger());
    auto lock = NewSpeedQuery(m_dm.DB);
    lock->SQL << NewBillLockSql(pr, tpr);
    lock->ExecSQL();
    // Read after the lock: a bill that another user added since this one's
    // number was given is seen here, not as a duplicate key.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT UserName,TimeHafaka FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    // The number is free. The lock stays held, so no one else who takes it can add this bill
    // before the insert is done.
    if (q->Eof())
        return;
    const QString user = q->FieldByName(QStringLiteral("UserName")).AsString();
    // Shown after the rollback, never while this transaction holds the lock.
    ThrowShownRefusal(
        LangText(QStringLiteral("Bill %1 of this contract was added meanwhile by another user (%2). The new bill was "
                                "not saved; reopen the contract's bills.")
                     .arg(num)
                     .arg(user),
                 QStringLiteral("חשבון %1 של החוזה נוסף בינתיים על ידי משתמש אחר (%2). החשבון החדש לא נשמר; טען מחדש את "
                                "חשבונות החוזה.")
                     .arg(num)
                     .arg(user)));
}

// ---------------------------------------------------------------- months

namespace {

// Tells whether the bill's index is published by month. A dataset without a Num column is judged
// by the contract's number 0, and a bill with no index counts as not monthly.
bool billIndexMonthly(TDM &dm, const TDataSet &row)
{
    const TField *num = row.FindField(QStringLiteral("Num"));
    const int index = dm.GetIndexCode(num ? int(num->AsInteger()) : 0);
    return index != 0 && IsMonthlyIndex(dm.DB, index);
}

} // namespace

void TBills::Tb_HHWorkMonChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    // Clearing the work month leaves the index month and the VAT rate as they were.
    if (sender.IsNull())
        return;
    if (m_dm.IsIndexLinked(0)) {
        const QDate month = sender.AsDateTime().date();
        // The index is the last one before the work month: a month back for a monthly index, a day
        // back for others. A work month of 1 March gives 1 February in the first case and the last
        // day of February in the second.
        const QDate linkage = billIndexMonthly(m_dm, ds) ? month.addMonths(-1) : month.addDays(-1);
        ds.FieldByName(QStringLiteral("MonHazmada")).SetAsDateTime(WallClock(linkage));
    }
    // The VAT rate depends on the work month whether or not the contract is linked to an index, so
    // this stands outside the condition.
    ds.FieldByName(QStringLiteral("Mam")).SetAsFloat(m_dm.GetContractVatPct(pr(), tpr(), 0, sender.AsDateTime()));
}

void TBills::Tb_HHMonHazmadaGetText(TField &sender, QString &text, bool displayText)
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    // A monthly index shows its month and year only; for other indexes the day matters and the
    // field's own format applies. Tb_HHMonHazmadaSetText makes the same choice, and the two must
    // stay in step so that a text shown can be typed back.
    if (billIndexMonthly(m_dm, *sender.DataSet()))
        text = MonthYearShortStr(sender.Value());
    else
        text = sender.FormatValue(sender.Value(), displayText ? sender.DisplayFormat : sender.EditFormat);
}

void TBills::Tb_HHMonHazmadaSetText(TField &sender, const QString &text)
{
    if (billIndexMonthly(m_dm, *sender.DataSet()))
        SetFieldFromMonthText(sender, text);
    else
        SetFieldFromDateDigits(sender, text);
}

void TBills::Tb_HHNumGetText(TField &sender, QString &text, bool)
{
    if (sender.IsNull())
        text.clear();
    else if (sender.AsInteger() == 0)
        text = LangText("Advance", "מקדמה");
    else
        text = QString::number(sender.AsInteger());
}

// ---------------------------------------------------------------- tab state

void TBills::Tb_HHAfterOpen(TDataSet &dataSet)
{
    hookFields(dataSet);
    // The cast is not checked at run time, so this handler may be attached only to a dataset that
    // really is a TQuery.
    auto &hh = static_cast<TQuery &>(dataSet);
    // The contract is read from the list's own parameters, so ShowBillTotals can recognise the
    // open list as the one asked for and sum its rows in memory.
    ShowBillTotals(hh.ParamByName(QStringLiteral("Pr")).AsString(), hh.ParamByName(QStringLiteral("Tpr")).AsString());
    const QString amount = m_dm.AmountFormat();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        // Percentages are left out by name. AhuzHit_Mon does not contain `_Ahuz`, so it gets the
        // amount format here and its own one below.
        if (f.DataType() == TFieldType::ftFloat && !f.FieldName().contains(QLatin1String("_Ahuz"), Qt::CaseInsensitive))
            f.DisplayFormat = amount;
    }
    // Run after the loop, since the loop would overwrite these exceptions. A column the dataset
    // does not have is passed over.
    const auto format = [&](const char *name, const QString &text) {
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->DisplayFormat = text;
    };
    format("AhuzHit_Mon", QStringLiteral("#,##0.00"));
    format("MddVal", QStringLiteral("#,##0.0000"));
    format("TashlumRate", QStringLiteral("#,##0.0000"));
    // An empty text takes the amount format off again.
    format("Mam", QString());
    format("TashBafoal", QString());
    const bool income = m_dm.ContractKind(0) == 1;
    m_dm.Ui().SetBillsGridIncome(income);
    // Called directly so that the buttons also fit a list that opened empty.
    Tb_HHAfterScroll();
    // The receipts must be open before their labels are set below, because the labels belong to
    // fields of that table.
    if (!m_dm.Tb_Hitkabel->Active())
        m_dm.Tb_Hitkabel->Open();
    if (!m_dm.Tb_Sugim->Active())
        m_dm.Tb_Sugim->Open();
    if (TField *f = m_dm.Tb_Hitkabel->FindField(QStringLiteral("TarKabala")))
        f->DisplayLabel = income ? LangText("received date", "תאריך קבלה") : LangText("payment date", "תאריך תשלום");
    if (TField *f = m_dm.Tb_Hitkabel->FindField(QStringLiteral("Total"))) {
        f->DisplayLabel = income ? LangText("total received", "התקבל") : LangText("payed", "שולם");
        // A payment reads as an amount, as in the payments follow-up.
        f->DisplayFormat = QStringLiteral("#,##0.00");
    }
}

// Sets the buttons of the bills tab for the current row. With no row all the flags are false and
// the number is 0, which leaves producing and deleting off.
void TBills::Tb_HHAfterScroll()
{
    TNukTable &hh = *m_dm.Tb_HH;
    const bool row = hh.Active() && !hh.IsEmpty();
    // A missing column or a null reads as false, so a flag never filled in counts as not set.
    const auto flag = [&](const char *name) {
        const TField *f = row ? hh.FindField(QLatin1String(name)) : nullptr;
        return f && !f->IsNull() && f->AsBoolean();
    };
    const int num = row ? int(hh.FieldByName(QStringLiteral("Num")).AsInteger()) : 0;
    // An empty list has number 0 and so also drops the edited titles of the bill shown before.
    const int lastNum = m_dm.LastBillNum();
    // Titles edited for one bill are not printed on another.
    if (m_titlesFor != 0 && m_titlesFor != num) {
        m_titlesFor = 0;
        // Titles are edited only through the printer, which may have gone
        // with the approval window since.
        if (Printer)
            Printer->HHRep_Perut->TitlesOverridden = false;
    }
    // Only the contract's last bill can be produced or deleted, because each bill's monthly
    // figures are the difference from the one before it.
    const bool last = row && lastNum == num && lastNum > 0;
    const bool produced = flag("WasHufak");
    const bool moved = flag("MovedToHH");
    // A bill passed on to accounting counts as approved even if neither approval mark is set.
    const bool approved = moved || flag("Meushar") || flag("Meushar0");
    TContractsUi::TBillsTabState state;
    state.printItemsEnabled = produced;
    state.produceCaption = produced ? LangText(QStringLiteral("Recalculate\r"), QStringLiteral("הפקה\rחוזרת"))
                                    : LangText("Calculate", "הפקה");
    // Only a last bill that is both approved and already produced needs the special right;
    // approved but not yet produced, it can be produced by anyone allowed to create bills.
    state.produceEnabled =
        last && (!(approved && produced) || m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("DoReHafakaToLoMeushar")));
    // The right plays no part in deleting: a bill both approved and produced cannot be deleted
    // even by a user who may recalculate it.
    state.deleteEnabled = last && (!approved || !produced);
    // Has to follow the general rules, since it takes back what they allowed, the special right
    // included.
    if (moved && IsCustomer1830(m_dm.DB))
        state.produceEnabled = state.deleteEnabled = false;
    state.newEnabled = !m_dm.UserCannotCreateBills();
    // A user who may not create bills may not recalculate one either, but deleting is left as
    // decided above.
    if (!state.newEnabled)
        state.produceEnabled = false;
    m_dm.Ui().ApplyBillsTabState(state);
}

// ---------------------------------------------------------------- edit guard

void TBills::Tb_HHBeforeEdit(TDataSet &dataSet)
{
    // The right that allows recalculating an approved bill also opens a transferred one for
    // editing, except where IsCustomer1830 holds. There a transferred bill stays closed to
    // everyone, in line with the buttons Tb_HHAfterScroll turns off.
    if (m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("DoReHafakaToLoMeushar")) && !IsCustomer1830(m_dm.DB))
        return;
    const TField *moved = dataSet.FindField(QStringLiteral("MovedToHH"));
    if (moved && !moved->IsNull() && moved->AsBoolean()) {
        m_dm.Ui().ShowMessage(LangText("Transferred To Accounting.", "הועבר לתשלום. לא ניתן לעדכן."));
        // The abort keeps the dataset from entering edit mode; the message alone would not stop
        // it.
        throw NukAbort();
    }
}

// Any edit takes the restored mark off the bill. This is done once editing has begun, so the
// change is stored or cancelled together with the user's own.
void TBills::Tb_HHAfterEdit(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("OldNuk_Restored")))
        f->SetAsBoolean(false);
}
