// TDM: the terms of a contract at a version, read from the stored rows (never
// from the record being edited), so that a frozen version gives the terms
// that held for its bill; the item totals, VAT, bill counters and texts
// the bill code shares.
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"
#include "core/data/ConnectionSetup.h"
#include "platform/db/Field.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// These helpers turn a database NULL into a neutral value: false, 0, empty text or a null date. An
// invalid QVariant is null too, so a version without a row reads like one whose terms are all
// unset; callers that must tell the two apart have to look at the QVariant itself.
bool flag(const QVariant &v) { return !v.isNull() && v.toInt() != 0; }
int integer(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }
double number(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }
QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
QDateTime date(const QVariant &v) { return v.isNull() ? QDateTime() : v.toDateTime(); }

} // namespace

// While at least one scope is alive, tprValue keeps the contract rows it has read. Scopes may be
// nested, since a method that opens one can be called by another that already has, so they are
// counted instead of switched on and off.
TDM::TTermsScope::TTermsScope(TDM &dm)
    : m_dm(dm)
{
    ++m_dm.m_termsScopes;
}

TDM::TTermsScope::~TTermsScope()
{
    // Only the end of the outermost scope drops the rows; an inner one leaves them to its caller.
    // Until then a change written to Tpr is not seen by readings of a row already kept, so a scope
    // should not span such a write.
    if (--m_dm.m_termsScopes == 0)
        m_dm.m_termsRows.clear();
}

// Reads one column of the contract row at a version. The column name is joined into the statement
// as text and must be a plain column name written in the code; the three key values are bound.
QVariant TDM::tprValue(const QString &pr, const QString &tpr, int num, const QString &column)
{
    // Outside a scope nothing is kept and each call goes to the database, so the answer is always
    // the stored one.
    if (m_termsScopes == 0) {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->Open();
        return q->FieldByName(column).Value();
    }
    // Within one operation the row is read once per contract and version.
    const QString key = pr + QChar(0x1f) + tpr + QChar(0x1f) + QString::number(num);
    // The separator keeps the parts of the key apart, so that contract 1 with version 12 is not
    // taken for contract 11 with version 2.
    auto it = m_termsRows.find(key);
    if (it == m_termsRows.end()) {
        // The map is stored even when no row was found. A missing version is then remembered as an
        // empty row and is not queried again within the scope.
        std::map<QString, QVariant> row;
        QSqlQuery q = RequireConnection(DB).execPrepared(
            QStringLiteral("SELECT * FROM Tpr WHERE Pr=? AND Tpr=? AND Num=?"), {pr, tpr, num});
        // The whole row is taken, since an operation that opens a scope usually asks for several
        // columns. Names are stored in lower case because PostgreSQL folds unquoted names, while
        // the callers write them in mixed case.
        if (q.next()) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                row.emplace(r.fieldName(i).toLower(), q.value(i));
        }
        it = m_termsRows.emplace(key, std::move(row)).first;
    }
    // A column that is not in the row gives a null value here, while outside a scope the database
    // would reject the statement. A misspelt name can therefore pass unnoticed inside a scope and
    // read as false or 0.
    const auto v = it->second.find(column.toLower());
    return v == it->second.end() ? QVariant() : v->second;
}

// A macro and not a function because QStringLiteral needs a string literal at compile time. It
// always means the current contract; the methods ending in Of take the contract as arguments
// instead.
#define CURRENT(column, num) tprValue(currentPr(), currentTpr(), num, QStringLiteral(column))

bool TDM::IsSpaceContract(int num) { return flag(CURRENT("IsSp", num)); }
// Tests for NULL and not for zero, so a stored contractor code of 0 still counts as a contractor.
bool TDM::ContractHasNoContractor(int num) { return CURRENT("Hoz_KblCode", num).isNull(); }
bool TDM::IsIndexLinked(int num) { return flag(CURRENT("Hoz_Hit", num)); }
int TDM::ContractKind(int num) { return integer(CURRENT("Sug", num)); }
int TDM::GetContractStatus(int num) { return integer(CURRENT("Status", num)); }
QDateTime TDM::GetIndexBaseDate(int num) { return date(CURRENT("Hoz_MddTarBasis", num)); }
QDateTime TDM::GetSigningDate(int num) { return date(CURRENT("Hoz_TarHatima", num)); }
QString TDM::GetContractMash(int num) { return text(CURRENT("Mash", num)); }
double TDM::GetRetentionPct(int num) { return number(CURRENT("Hoz_Eikavon", num)); }
double TDM::GetAdvanceReturnPct(int num) { return number(CURRENT("Hoz_Mik", num)); }
double TDM::GetIndexLinkagePct(int num) { return number(CURRENT("Hoz_AhuzHazmada", num)); }
double TDM::GetIndexAbsorptionPct(int num) { return number(CURRENT("Hoz_AhuzSfiga", num)); }
bool TDM::IsNegativeIndexation(int num) { return flag(CURRENT("Hoz_HitShlilit", num)); }
bool TDM::IgnoresAbsorptionInNegative(int num) { return flag(CURRENT("Hoz_IgnoreAhuzSfigaInHitShlilit", num)); }
bool TDM::IsAdish(int num) { return flag(CURRENT("Adish", num)); }
bool TDM::IsPriceOffer(int num) { return flag(CURRENT("IsHazaa", num)); }

#undef CURRENT

// The contract row the user stands on (Tb_Tpr as loaded, not the stored
// version) is a space contract.
bool TDM::IsSpaceContract() const
{
    // A closed or empty Tb_Tpr, or one opened without the column, counts as an ordinary contract.
    // The overload that takes a version can give another answer while the row is being edited,
    // because it reads what is stored.
    const TField *f = Tb_Tpr->Active() && !Tb_Tpr->IsEmpty() ? Tb_Tpr->FindField(QStringLiteral("IsSp")) : nullptr;
    return f && f->AsBoolean();
}

bool TDM::IsSpaceContractOf(const QString &pr, const QString &tpr, int num)
{
    return flag(tprValue(pr, tpr, num, QStringLiteral("IsSp")));
}

// Read at version 0 whatever bill the caller is working on, unlike the space setting, which is
// taken per version.
bool TDM::IsFrameworkContract(const QString &pr, const QString &tpr)
{
    return flag(tprValue(pr, tpr, 0, QStringLiteral("Misgeret")));
}

int TDM::GetRndPrcOf(const QString &pr, const QString &tpr, int num)
{
    return integer(tprValue(pr, tpr, num, QStringLiteral("Rnd_Prc")));
}

int TDM::GetRndKamOf(const QString &pr, const QString &tpr, int num)
{
    return integer(tprValue(pr, tpr, num, QStringLiteral("Rnd_Kam")));
}

// Takes the version first, unlike its neighbours, which end with it. Keep this in mind when
// changing a call from one to another.
int TDM::ContractKindOf(int num, const QString &pr, const QString &tpr)
{
    return integer(tprValue(pr, tpr, num, QStringLiteral("Sug")));
}

int TDM::GetIndexCode(int num)
{
    const QString pr = currentPr(), tpr = currentTpr();
    // Pr serves as a probe for the row: it is part of the WHERE clause, so it can be NULL only
    // when no row was found. A version that exists but has no index therefore gives 0 and does not
    // fall back. The fallback ends after one step, since it is not taken for version 0.
    QVariant row, code;
    // This branch needs a cast in the SELECT list, which tprValue cannot give, so it runs its own
    // query and stays outside the kept rows.
    if (OldSystemIndexMode) {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT Pr,CAST(OldNuk_Mdd AS integer) AS Hoz_Mdd FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr "
                                 "AND Num=:Num");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->Open();
        row = q->FieldByName(QStringLiteral("Pr")).Value();
        code = q->FieldByName(QStringLiteral("Hoz_Mdd")).Value();
    } else {
        row = tprValue(pr, tpr, num, QStringLiteral("Pr"));
        code = tprValue(pr, tpr, num, QStringLiteral("Hoz_Mdd"));
    }
    // A version without its own row (frozen before the column was kept)
    // takes the live contract's index.
    if (row.isNull() && num != 0)
        return GetIndexCode(0);
    return integer(code);
}

// Has no fallback to the live contract, unlike GetIndexCode: a version without a row gives 0 here.
double TDM::GetIndexBaseValue(int num)
{
    return number(tprValue(currentPr(), currentTpr(), num,
                           OldSystemIndexMode ? QStringLiteral("OldNuk_MddVal") : QStringLiteral("Hoz_MddValBasis")));
}

namespace {

// Finds the newest version up to num that was linked to the given index. If versions 1 and 2 used
// index 7 and version 3 another one, asking for index 7 at version 3 takes the value from version
// 2. Version 0 sorts last, so the live row is used only when no frozen version in range matches;
// for num 0 it is the only candidate.
QVariant latestForIndex(TDatabase *db, const QString &column, const QString &indexColumn, const QString &pr,
                        const QString &tpr, int mdd, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT ") + column + QStringLiteral(" AS Result FROM Tpr WHERE ") + indexColumn
                  + QStringLiteral("=:Mdd AND Pr=:Pr AND Tpr=:Tpr AND Num<=:Num ORDER BY Num DESC LIMIT 1");
    q->ParamByName(QStringLiteral("Mdd")).SetAsInteger(mdd);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).Value();
}

} // namespace

double TDM::GetIndexBaseValueFor(int mdd, int num)
{
    // The value column and the index column change together, because a code from one set of
    // columns must not be matched with a base value from the other.
    return OldSystemIndexMode
               ? number(latestForIndex(DB, QStringLiteral("OldNuk_MddVal"), QStringLiteral("OldNuk_Mdd"), currentPr(),
                                       currentTpr(), mdd, num))
               : number(latestForIndex(DB, QStringLiteral("Hoz_MddValBasis"), QStringLiteral("Hoz_Mdd"), currentPr(),
                                       currentTpr(), mdd, num));
}

QDateTime TDM::GetIndexBaseDateFor(int mdd, int num)
{
    // A null date means that no version up to num was linked to this index.
    return date(latestForIndex(DB, QStringLiteral("Hoz_MddTarBasis"), QStringLiteral("Hoz_Mdd"), currentPr(),
                               currentTpr(), mdd, num));
}

namespace {

// The statement must contain Pr, Tpr and Num as parameters, since all three are bound every time,
// and must return a field called column. Mik is bound only when passed, so it has to be given
// exactly when the statement mentions it.
QVariant contractValue(TDatabase *db, const QString &sql, const QString &pr, const QString &tpr, int num,
                       const char *column, std::optional<int> mik = std::nullopt)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    if (mik)
        q->ParamByName(QStringLiteral("Mik")).SetAsInteger(*mik);
    q->Open();
    return q->FieldByName(QLatin1String(column)).Value();
}

} // namespace

double TDM::GetAdvancesBasisTotal(int num)
{
    // A sum over no rows is NULL in SQL, so a version without advances comes out as 0; the same
    // holds for the other sums read this way.
    return number(contractValue(DB, QStringLiteral("SELECT SUM(TotBasis) AS Tot FROM ctMikdamot WHERE Pr=:Pr AND "
                                                   "Tpr=:Tpr AND Num=:Num"),
                                currentPr(), currentTpr(), num, "Tot"));
}

double TDM::GetAdvancesTotal(int num)
{
    return number(contractValue(DB, QStringLiteral("SELECT SUM(Tot) AS Tot FROM ctMikdamot WHERE Pr=:Pr AND Tpr=:Tpr "
                                                   "AND Num=:Num"),
                                currentPr(), currentTpr(), num, "Tot"));
}

QDateTime TDM::GetAdvancePayDate(int num, int mik)
{
    // An unknown advance and one without a date both give a null date.
    return date(contractValue(DB, QStringLiteral("SELECT MoedTash FROM ctMikdamot WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                                 "Num=:Num AND Mik=:Mik"),
                              currentPr(), currentTpr(), num, "MoedTash", mik));
}

QDateTime TDM::GetAdvanceBaseDate(int num, int mik)
{
    return date(contractValue(DB, QStringLiteral("SELECT TarBasis FROM ctMikdamot WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                                 "Num=:Num AND Mik=:Mik"),
                              currentPr(), currentTpr(), num, "TarBasis", mik));
}

double TDM::GetDeductionsPct(int num)
{
    // The percentages of the separate deductions are simply added: 2 and 1.5 give 3.5.
    return number(contractValue(DB, QStringLiteral("SELECT SUM(Ahuz) AS Ahuz FROM ctHafhatot WHERE Pr=:Pr AND "
                                                   "Tpr=:Tpr AND Num=:Num"),
                                currentPr(), currentTpr(), num, "Ahuz"));
}

// Each ignore flag switches off the argument it belongs to: kind counts only without allKinds,
// linked only without ignoreLinkage, deducted only without ignoreDeductions.
double TDM::ContractItemsTotalOf(const QString &pr, const QString &tpr, int num, bool allKinds, bool ignoreLinkage,
                                 bool ignoreDeductions, int kind, bool linked, bool deducted)
{
    // The space setting and the linkage setting sit in the same contract row, so the scope saves
    // the second query.
    const TTermsScope terms(*this);
    const bool bySpace = IsSpaceContractOf(pr, tpr, num);
    QStringList sql;
    sql << QStringLiteral("SELECT SUM(") + SqlAmount(bySpace ? QStringLiteral("b.Kam") : QStringLiteral("a.Kam"),
                                                     QStringLiteral("a.prc"))
               + QStringLiteral("*CAST(a.DoSikum AS integer)) AS Shk FROM");
    sql << QStringLiteral("  ctKK a");
    // Outer join, so an item without space quantities stays in the set with a NULL quantity and
    // adds nothing to the sum.
    if (bySpace)
        sql << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctKam b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=b.Num)");
    AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num");
    if (!allKinds)
        sql << QStringLiteral("AND a.Sug=") + QString::number(kind);
    // DoHit is consulted only when the contract itself is linked. Otherwise all its items count as
    // unlinked whatever their own mark says: asking for the unlinked part gives the full total and
    // asking for the linked part gives 0, so the two parts do not overlap.
    if (!ignoreLinkage) {
        if (flag(tprValue(pr, tpr, num, QStringLiteral("Hoz_Hit"))))
            sql << (linked ? QStringLiteral("AND a.DoHit=1") : QStringLiteral("AND a.DoHit=0"));
        else if (linked)
            return 0; // an unlinked contract has no linked items
    }
    if (!ignoreDeductions)
        sql << (deducted ? QStringLiteral("AND a.DoHaf=1") : QStringLiteral("AND a.DoHaf=0"));
    // With no matching items the sum is NULL and the result is 0.
    return number(contractValue(DB, sql.join(QLatin1Char('\n')), pr, tpr, num, "Shk"));
}

double TDM::ContractItemsTotal(int num, bool allKinds, bool ignoreLinkage, bool ignoreDeductions, int kind, bool linked,
                               bool deducted)
{
    return ContractItemsTotalOf(currentPr(), currentTpr(), num, allKinds, ignoreLinkage, ignoreDeductions, kind, linked,
                                deducted);
}

// The current contract's items at version 0, priced quantity (by space in a
// space contract) summed over the items that count in the total.
double TDM::ContractItemsTotal() const
{
    // The space quantities of an item are added up before SqlAmount prices them, while
    // ContractItemsTotalOf prices each space row on its own. The contract comes from the loaded
    // row of Tb_Tpr.
    const QString quantity = IsSpaceContract()
                                 ? QStringLiteral("(SELECT SUM(b.Kam) FROM ctKam b WHERE b.Pr=a.Pr AND b.Tpr=a.Tpr "
                                                  "AND b.Num=a.Num AND b.Sa=a.Sa)")
                                 : QStringLiteral("a.Kam");
    QStringList sql{QStringLiteral("SELECT SUM(") + SqlAmount(quantity, QStringLiteral("a.Prc"))
                    + QStringLiteral("*CAST(a.DoSikum AS integer)) AS Result FROM ctKK a")};
    AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Num=0 AND a.Pr=") + SqlQuoted(CurrentText(Tb_Tpr, "Pr")) + QStringLiteral(" AND a.Tpr=")
               + SqlQuoted(CurrentText(Tb_Tpr, "Tpr"));
    return SelectFloat(DB, sql.join(QLatin1Char('\n')));
}

double TDM::ContractTotalOf(const QString &pr, const QString &tpr)
{
    // Version 0 with all three filters off, so every kind of item is included, linked or not and
    // deducted or not.
    return ContractItemsTotalOf(pr, tpr, 0, true, true, true);
}

double TDM::GetContractVatPct(const QString &pr, const QString &tpr, int num, const QDateTime &date)
{
    // Up to three columns of the same contract row are read below, and the scope makes that one
    // query.
    const TTermsScope terms(*this);
    const QVariant kbl = tprValue(pr, tpr, num, QStringLiteral("Hoz_KblCode"));
    if (!kbl.isNull()) {
        // The contractor's own VAT percent, 0 included, wins.
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT AhuzMam FROM SpkToSpkHH WHERE Spk=:Spk ORDER BY Spk LIMIT 1");
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(kbl.toLongLong());
        q->Open();
        const QVariant own = q->FieldByName(QStringLiteral("AhuzMam")).Value();
        if (!own.isNull())
            return own.toDouble();
    }
    // The factor scales the general rate only; a contractor's own percentage has already been
    // returned unscaled. A general rate of 20 with factor 0.5 gives 10. A missing factor counts as
    // 1, but a stored 0 is kept and gives 0.
    const QVariant fac = tprValue(pr, tpr, num, QStringLiteral("Hoz_MamFac"));
    auto q = NewSpeedQuery(DB);
    // Takes the rate in force on the date: the latest one that started on or before it. With rates
    // starting on day 10 and day 50, day 30 gets the first and day 50 already the second.
    q->SQL << QStringLiteral("SELECT Ahuz FROM Mam WHERE Sug=:Sug AND Tar<=:Tar ORDER BY Tar DESC LIMIT 1");
    q->ParamByName(QStringLiteral("Sug")).SetAsInteger(integer(tprValue(pr, tpr, num, QStringLiteral("Hoz_MamSug"))));
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    q->Open();
    return q->FieldByName(QStringLiteral("Ahuz")).AsFloat() * (fac.isNull() ? 1.0 : fac.toDouble());
}

int TDM::FirstFinalBillNumOf(const QString &pr, const QString &tpr)
{
    auto q = NewSpeedQuery(DB);
    // The lowest number is taken when several bills are marked as final.
    q->SQL << QStringLiteral("SELECT Num FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Sofi=1 ORDER BY Num LIMIT 1");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    return int(q->FieldByName(QStringLiteral("Num")).AsInteger());
}

int TDM::FirstFinalBillNum()
{
    return FirstFinalBillNumOf(currentPr(), currentTpr());
}

int TDM::BillPaymentOrderNum(int bill)
{
    // A result of 0 stands both for a bill without a payment order and for a bill that does not
    // exist.
    return integer(contractValue(DB, QStringLiteral("SELECT MisHoratTash FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                                    "Num=:Num"),
                                 currentPr(), currentTpr(), bill, "MisHoratTash"));
}

// The number returned is the one after the increase: a stored 41 is raised to 42 and 42 is handed
// out, and an empty counter starts at 1. The update has no WHERE clause, so it counts on Setup
// having a single row.
int TDM::NextInvoiceNumber()
{
    // One statement takes the number: two sessions at the same moment
    // never receive the same one.
    return int(SelectInteger(DB, QStringLiteral("UPDATE Setup SET InvoiveNum=COALESCE(InvoiveNum,0)+1 "
                                                "RETURNING InvoiveNum AS Result")));
}

// Payment terms shorter than the limit use the second deadline. With a limit of 45, terms of 30
// days take HagblatHafaka2, while 45 days and more take HagblatHafaka. A limit that is empty or 0
// turns the distinction off.
int TDM::ProductionDeadlineDay(int paymentDays)
{
    const QVariant limit = GetSetupValue(DB, QStringLiteral("HagblatHafakaFor"));
    if (!limit.isNull() && limit.toInt() != 0 && paymentDays < limit.toInt())
        return integer(GetSetupValue(DB, QStringLiteral("HagblatHafaka2")));
    return integer(GetSetupValue(DB, QStringLiteral("HagblatHafaka")));
}

// Works on the record the given dataset stands on: its Mash is looked up as the Sa of bdgSa within
// the same Pr.
int TDM::GetYazamSugSevev(TDataSet &dataSet)
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT SugSevev FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(dataSet.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Sa")).SetAsString(dataSet.FieldByName(QStringLiteral("Mash")).AsString());
    q->Open();
    return int(q->FieldByName(QStringLiteral("SugSevev")).AsInteger());
}

// Gives an SQL expression and not a text: the query that uses it must supply Teur and Hoz_KblName
// under the alias h5. Each part is cut to 24 characters, so the caption has at most 50 with the
// separator. A NULL in either part makes the whole caption NULL, as || does in PostgreSQL.
QString TDM::SqlContractCaption()
{
    return QStringLiteral("LEFT(h5.Teur,24)||'- '||LEFT(h5.Hoz_KblName,24)");
}
