// TEMPORARY (branch i23-advances): minimal stand-ins for the contract terms
// getters, the project column getter, the amount format and the last bill
// number, which other branches build. Remove this file (and the matching
// temporary declarations at the end of TDM's contract-terms block in DM.h)
// when those land.
#include "DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"

namespace {

// Text of a field in the current row. A missing, closed or empty dataset and an absent field all
// give an empty string, so callers need no tests of their own.
QString cur(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Returns the query already open, owned by the caller, who tests Eof where a missing row matters.
// The column goes into the SQL text because a name cannot be bound; it must be a constant of the
// code, and may be a list such as "Hoz_MamSug,Hoz_MamFac".
std::unique_ptr<TSpeedQuery> tprQuery(TDatabase *db, const QString &column, const QString &pr, const QString &tpr,
                                      int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q;
}

} // namespace

// Reads the row of the current contract that has this num. The query is a temporary that lives to
// the end of the return statement, long enough for the field to be read.
bool TDM::IsIndexLinked(int num) const
{
    return tprQuery(DB, QStringLiteral("Hoz_Hit"), cur(Tb_Tpr, "Pr"), cur(Tb_Tpr, "Tpr"), num)
        ->FieldByName(QStringLiteral("Hoz_Hit"))
        .AsBoolean();
}

QDateTime TDM::GetIndexBaseDate(int num) const
{
    return tprQuery(DB, QStringLiteral("Hoz_MddTarBasis"), cur(Tb_Tpr, "Pr"), cur(Tb_Tpr, "Tpr"), num)
        ->FieldByName(QStringLiteral("Hoz_MddTarBasis"))
        .AsDateTime();
}

double TDM::GetIndexBaseValue(int num) const
{
    return tprQuery(DB, QStringLiteral("Hoz_MddValBasis"), cur(Tb_Tpr, "Pr"), cur(Tb_Tpr, "Tpr"), num)
        ->FieldByName(QStringLiteral("Hoz_MddValBasis"))
        .AsFloat();
}

// Takes the percentage from one of two sources. A contract with Hoz_KblCode uses the AhuzMam of
// that code, as it stands. Without a code, or when the code has no row or a null AhuzMam, the rate
// comes from Mam by the contract's Hoz_MamSug and the date, times Hoz_MamFac: a rate of 18 with a
// factor of 0.5 gives 9.
double TDM::GetContractVatPct(const QString &pr, const QString &tpr, int num, const QDateTime &date) const
{
    auto k = tprQuery(DB, QStringLiteral("Hoz_KblCode"), pr, tpr, num);
    if (!k->FieldByName(QStringLiteral("Hoz_KblCode")).IsNull() && !k->Eof()) {
        auto s = NewSpeedQuery(DB);
        s->SQL << QStringLiteral("SELECT AhuzMam FROM SpkToSpkHH WHERE Spk=:Spk");
        s->ParamByName(QStringLiteral("Spk")).SetAsInteger(k->FieldByName(QStringLiteral("Hoz_KblCode")).AsInteger());
        s->Open();
        // Only null falls through to the general rate; an AhuzMam of 0 is a valid answer and is
        // returned.
        if (!s->Eof() && !s->FieldByName(QStringLiteral("AhuzMam")).IsNull())
            return s->FieldByName(QStringLiteral("AhuzMam")).AsFloat();
    }
    auto t = tprQuery(DB, QStringLiteral("Hoz_MamSug,Hoz_MamFac"), pr, tpr, num);
    // A missing factor counts as 1, which leaves the rate unchanged, while a stored 0 makes the
    // result 0.
    const double fac = t->FieldByName(QStringLiteral("Hoz_MamFac")).IsNull() || t->Eof()
                           ? 1.0
                           : t->FieldByName(QStringLiteral("Hoz_MamFac")).AsFloat();
    auto m = NewSpeedQuery(DB);
    // Picks the latest rate that starts on or before the date. With rates starting in January and
    // July, a date in May takes January's, and the starting moment itself already takes the new
    // one.
    m->SQL << QStringLiteral("SELECT Ahuz FROM Mam WHERE Sug=:Sug AND Tar<=:Tar ORDER BY Tar DESC LIMIT 1");
    m->ParamByName(QStringLiteral("Sug")).SetAsInteger(t->FieldByName(QStringLiteral("Hoz_MamSug")).AsInteger());
    m->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    m->Open();
    return m->FieldByName(QStringLiteral("Ahuz")).AsFloat() * fac;
}

// The column is spliced into the text, so it must come from the code. The alias gives the field a
// fixed name to read, whatever was selected.
QString TDM::GetPrColumn(const QString &pr, const QString &column) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT ") + column + QStringLiteral(" AS result FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->Open();
    return q->FieldByName(QStringLiteral("result")).AsString();
}

// The flag is read from the contract's row with Num 0, whichever num the caller is working on.
bool TDM::IsFrameworkContract(const QString &pr, const QString &tpr) const
{
    return tprQuery(DB, QStringLiteral("Misgeret"), pr, tpr, 0)->FieldByName(QStringLiteral("Misgeret")).AsBoolean();
}

// Sums quantity times price over the items of the current contract, each multiplied by its DoSikum
// flag, so an item with 0 there adds nothing. The arguments kind, linked and deducted count only
// while allKinds, ignoreLinkage and ignoreDeductions, respectively, are false.
double TDM::ContractItemsTotal(int num, bool allKinds, bool ignoreLinkage, bool ignoreDeductions, int kind,
                               bool linked, bool deducted) const
{
    const QString pr = cur(Tb_Tpr, "Pr"), tpr = cur(Tb_Tpr, "Tpr");
    // In a contract by spaces the quantity comes from the ctKam rows and the amount is formed per
    // space: 2 and 3 units at a price of 10 add 20 and 30.
    const bool bySpace =
        tprQuery(DB, QStringLiteral("IsSp"), pr, tpr, num)->FieldByName(QStringLiteral("IsSp")).AsBoolean();
    const QString amount = SqlAmount(bySpace ? QStringLiteral("b.Kam") : QStringLiteral("a.Kam"), QStringLiteral("a.prc"));
    QStringList sql;
    if (bySpace)
        sql << QStringLiteral("SELECT SUM(") + amount + QStringLiteral("*CAST(a.DoSikum AS int)) AS Shk FROM")
            << QStringLiteral("  ctKK a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctKam b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=b.Num)");
    else
        sql << QStringLiteral("SELECT SUM(") + amount + QStringLiteral("*CAST(a.DoSikum AS int)) AS Shk FROM ctKK a");
    // Must stay between the FROM part and the WHERE, since it appends joins to the statement.
    AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num");
    if (!allKinds)
        sql << QStringLiteral("AND a.Sug=") + QString::number(kind);
    // In a contract that is not index-linked every item counts as unlinked, whatever its DoHit
    // says. The linked total is then 0 without a query, and the unlinked total takes no filter.
    if (!ignoreLinkage) {
        if (IsIndexLinked(num))
            sql << (linked ? QStringLiteral("AND a.DoHit=1") : QStringLiteral("AND a.DoHit=0"));
        else if (linked)
            return 0;
    }
    // Unlike linkage, this goes by the item's own flag alone, with no test of the contract.
    if (!ignoreDeductions)
        sql << (deducted ? QStringLiteral("AND a.DoHaf=1") : QStringLiteral("AND a.DoHaf=0"));
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->FieldByName(QStringLiteral("Shk")).AsFloat();
}

