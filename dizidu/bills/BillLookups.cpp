// TBills: the small getters of a bill of the current contract, its
// contract and its contractor, and the amount texts in the payment
// currency that the bill pages print.
#include "Bills.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

namespace {

// Runs a query and gives one column of its first row. No row gives an invalid QVariant, which also
// counts as null, so the converters below treat a missing row and an empty column alike. Callers
// that need to tell the two apart test isValid.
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

// No row and an empty column both become 0; where that difference matters, ask for the null
// itself, as BillHasNoTashBafoal does.
double asFloat(const QVariant &v)
{
    return v.isNull() ? 0 : v.toDouble();
}

int asInt(const QVariant &v)
{
    return v.isNull() ? 0 : v.toInt();
}

// Flags are stored as numbers: anything but 0 is true, and a missing row or empty column is false.
bool asBool(const QVariant &v)
{
    return !v.isNull() && v.toInt() != 0;
}

// Without a value the result is an invalid QDateTime, which callers have to test with isValid
// before using its parts.
QDateTime asDate(const QVariant &v)
{
    return v.isNull() ? QDateTime() : ToWallClock(v.toDateTime());
}

} // namespace

// A column name cannot be a bound parameter, so it is put into the statement as text, while the
// contract and number are bound. Pass column names fixed in the code, not text from outside.
QVariant TBills::billValueOf(const QString &pr, const QString &tpr, const QString &column, int num) const
{
    return rowValue(m_dm.DB, QStringLiteral("SELECT %1 FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num").arg(column),
                    column, {{"Pr", pr}, {"Tpr", tpr}, {"Num", num}});
}

// The same read for the current contract. Each call is a query of its own against ctHH, so an edit
// of Tb_HH that is not yet posted does not show in it.
QVariant TBills::billValue(const QString &column, int num) const
{
    return billValueOf(pr(), tpr(), column, num);
}

// In this family a bill that does not exist reads as 0, false or an invalid date, without an
// error.
double TBills::BillMam(int num) const { return asFloat(billValue(QStringLiteral("Mam"), num)); }
QDateTime TBills::BillMonHazmada(int num) const { return asDate(billValue(QStringLiteral("MonHazmada"), num)); }
QDateTime TBills::BillTimeHafaka(int num) const { return asDate(billValue(QStringLiteral("TimeHafaka"), num)); }
QDateTime TBills::BillWorkMon(int num) const { return asDate(billValue(QStringLiteral("WorkMon"), num)); }
// For a contract other than the current one, as when the linked bills are deleted by the source
// bill's month.
QDateTime TBills::BillWorkMonOf(const QString &pr, const QString &tpr, int num) const
{
    return asDate(billValueOf(pr, tpr, QStringLiteral("WorkMon"), num));
}
double TBills::BillTotMiztaber(int num) const { return asFloat(billValue(QStringLiteral("TotMiztaber"), num)); }
double TBills::BillNukAhuzHit(int num) const { return asFloat(billValue(QStringLiteral("Nuk_AhuzHit"), num)); }
double TBills::BillNukBtzBasis(int num) const { return asFloat(billValue(QStringLiteral("Nuk_BtzBasis"), num)); }
double TBills::BillTashBafoal(int num) const { return asFloat(billValue(QStringLiteral("TashBafoal"), num)); }
// Tells an empty TashBafoal from an entered 0, which BillTashBafoal returns alike.
bool TBills::BillHasNoTashBafoal(int num) const { return billValue(QStringLiteral("TashBafoal"), num).isNull(); }
int TBills::BillTTS(int num) const { return asInt(billValue(QStringLiteral("TTS"), num)); }
int TBills::BillTTS2(int num) const { return asInt(billValue(QStringLiteral("TTS2"), num)); }
int TBills::BillTTS3(int num) const { return asInt(billValue(QStringLiteral("TTS3"), num)); }
// The three shares are percents, 50 for a half; WriteBillPaymentTerms divides them by 100 before
// use.
double TBills::BillTTSAhuz(int num) const { return asFloat(billValue(QStringLiteral("TTS_Ahuz"), num)); }
double TBills::BillTTS2Ahuz(int num) const { return asFloat(billValue(QStringLiteral("TTS2_Ahuz"), num)); }
double TBills::BillTTS3Ahuz(int num) const { return asFloat(billValue(QStringLiteral("TTS3_Ahuz"), num)); }
double TBills::BillTashBafoalCal(int num) const { return asFloat(billValue(QStringLiteral("TashBafoal_CAL"), num)); }
bool TBills::BillIsFinal(int num) const { return asBool(billValue(QStringLiteral("Sofi"), num)); }
bool TBills::BillMovedToHH(int num) const { return asBool(billValue(QStringLiteral("MovedToHH"), num)); }
bool TBills::BillMeushar(int num) const { return asBool(billValue(QStringLiteral("Meushar"), num)); }
bool TBills::BillMeusharOf(const QString &pr, const QString &tpr, int num) const
{
    return asBool(billValueOf(pr, tpr, QStringLiteral("Meushar"), num));
}
bool TBills::BillWasHufakOf(const QString &pr, const QString &tpr, int num) const
{
    return asBool(billValueOf(pr, tpr, QStringLiteral("WasHufak"), num));
}
// The three due dates belong to the three shares in the same order. An empty one stays invalid and
// is written to the payment row as NULL.
QDateTime TBills::BillMoedTash(int num) const { return asDate(billValue(QStringLiteral("MoedTash"), num)); }
QDateTime TBills::BillMoedTash2(int num) const { return asDate(billValue(QStringLiteral("MoedTash2"), num)); }
QDateTime TBills::BillMoedTash3(int num) const { return asDate(billValue(QStringLiteral("MoedTash3"), num)); }

// Bills hold running totals, so the bill's own amount is its total less the previous one's: 1,500
// on bill 3 and 1,200 on bill 2 give 300. A missing previous bill counts as 0, so bill 1 without a
// bill 0 gives its whole total. Numbers of 0 or less have nothing subtracted.
double TBills::BillAmountThisMonth(int num) const
{
    const double amount = num <= 0 ? BillTotMiztaber(num) : BillTotMiztaber(num) - BillTotMiztaber(num - 1);
    // RoundTo takes halves away from zero, as the bill pages round.
    return RoundTo(CurrentText(m_dm.Tb_Tpr, "Rnd_Alut").toInt(), amount);
}

// MAX without GROUP BY gives one row with NULL when there is no report, which becomes 0. The extra
// condition is appended to the WHERE clause as it stands, so it must begin with AND and bring its
// values as finished SQL.
int TBills::LastReportNum(const QString &extraCondition) const
{
    return asInt(rowValue(m_dm.DB,
                          QStringLiteral("SELECT MAX(Num) AS Num FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr\n") + extraCondition,
                          QStringLiteral("Num"), {{"Pr", pr()}, {"Tpr", tpr()}}));
}

// The same for reports per space, which lie in ctDivSp; the extra condition follows the same rule.
int TBills::LastSpaceReportNum(const QString &extraCondition) const
{
    return asInt(rowValue(m_dm.DB,
                          QStringLiteral("SELECT MAX(Num) AS Num FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr\n") + extraCondition,
                          QStringLiteral("Num"), {{"Pr", pr()}, {"Tpr", tpr()}}));
}

// Framework bills are counted in ctHHFW, apart from ctHH, so this number is not to be mixed with
// an ordinary bill number.
int TBills::LastFrameworkBillNum() const
{
    return asInt(rowValue(m_dm.DB, QStringLiteral("SELECT MAX(Num) AS Num FROM ctHHFW WHERE Pr=:Pr AND Tpr=:Tpr"),
                          QStringLiteral("Num"), {{"Pr", pr()}, {"Tpr", tpr()}}));
}

// The number picks the contract's version, 0 being the live one; a version that does not exist
// gives an empty text.
QString TBills::ContractTeur(int num) const
{
    return rowValue(m_dm.DB, QStringLiteral("SELECT Teur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                    QStringLiteral("Teur"), {{"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}})
        .toString();
}

// Gives 0 both for a missing version and for one without a contractor. ContractHasContractor looks
// at the NULL itself instead.
int TBills::ContractKblCode(const QString &pr, const QString &tpr, int num) const
{
    return asInt(rowValue(m_dm.DB, QStringLiteral("SELECT Hoz_KblCode FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                          QStringLiteral("Hoz_KblCode"), {{"Pr", pr}, {"Tpr", tpr}, {"Num", num}}));
}

// Tests for a stored value, so a code of 0 counts as having a contractor, and a missing version as
// having none.
bool TBills::ContractHasContractor(int num) const
{
    return !rowValue(m_dm.DB, QStringLiteral("SELECT Hoz_KblCode FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                     QStringLiteral("Hoz_KblCode"), {{"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}})
                .isNull();
}

// A contractor named on the bill's payment rows goes before the contract's own at that version.
// MAX skips empty values and gives NULL when no row names one. Since the answer depends on
// ctHH_Tash, ask before those rows are deleted.
int TBills::BillKblCode(int num) const
{
    const QVariant framework =
        rowValue(m_dm.DB, QStringLiteral("SELECT MAX(HHFW_Kbl) AS HHFW_Kbl FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                 QStringLiteral("HHFW_Kbl"), {{"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}});
    return framework.isNull() ? ContractKblCode(pr(), tpr(), num) : framework.toInt();
}

QString TBills::CurrentBillKblName(int num) const
{
    QString name;
    m_dm.BillKblName(pr(), tpr(), name, num);
    return name;
}

// Reads the contractor off the framework bill itself; 0 when the bill is missing or names none.
int TBills::FrameworkBillKbl(int num) const
{
    return asInt(rowValue(m_dm.DB, QStringLiteral("SELECT Kbl FROM ctHHFW WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                          QStringLiteral("Kbl"), {{"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}}));
}

double TBills::FWBillAhuzMam(int num) const
{
    return asFloat(rowValue(m_dm.DB, QStringLiteral("SELECT AhuzMam FROM ctHHFW WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                            QStringLiteral("AhuzMam"), {{"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}}));
}

// The query selects the constant 1, so a valid value means that a row exists, whatever it holds.
bool TBills::HasSupplierInvoices(int spk, const QString &pr) const
{
    return rowValue(m_dm.DB, QStringLiteral("SELECT 1 AS Found FROM Hm WHERE Pr=:Pr AND Spk=:Spk LIMIT 1"),
                    QStringLiteral("Found"), {{"Pr", pr}, {"Spk", spk}})
        .isValid();
}

// The inner query finds each contract's highest bill number and the join takes that bill's
// Nuk_Hit. The sum over no rows is NULL, so a contract without bills gives 0.
double TBills::LastBillNukHit(const QString &pr, const QString &tpr) const
{
    return asFloat(rowValue(m_dm.DB,
                            QStringLiteral("SELECT SUM(h.Nuk_Hit) AS Tot FROM Tpr a "
                                           "INNER JOIN (SELECT Pr,Tpr,MAX(Num) AS Num FROM ctHH GROUP BY Pr,Tpr) h0 "
                                           "ON (a.Pr=h0.Pr AND a.Tpr=h0.Tpr) "
                                           "INNER JOIN ctHH h ON (a.Pr=h.Pr AND a.Tpr=h.Tpr AND h0.Num=h.Num) "
                                           "WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0"),
                            QStringLiteral("Tot"), {{"Pr", pr}, {"Tpr", tpr}}));
}

// The name stored on the bill is used, not that of the user now at work; a missing bill passes an
// empty name on.
QString TBills::BillProducerFullName(int num) const
{
    return m_dm.Ui().UserFullName(m_dm.DB, billValue(QStringLiteral("UserName"), num).toString());
}

QString TBills::BillProducerTitle(int num) const
{
    return m_dm.Ui().UserTitle(m_dm.DB, billValue(QStringLiteral("UserName"), num).toString());
}

// A code that is not in Matbeot gives an empty text, which leaves the amount printed without a
// currency name.
QString TBills::CurrencyName(int code) const
{
    return rowValue(m_dm.DB, QStringLiteral("SELECT Teur FROM Matbeot WHERE Matbea=:Matbea"), QStringLiteral("Teur"),
                    {{"Matbea", code}})
        .toString();
}

// ---------------------------------------------------------------- payment texts

QString TBills::rateText(const QVariant &rate, double amount, int version) const
{
    const QString format = m_dm.AmountFormat();
    const QString plain = FormatFloatPattern(format, amount);
    // No rate, or a rate of 0 (which would divide by zero): the amount as it
    // stands.
    if (rate.isNull() || rate.toDouble() == 0)
        return plain;
    // The rate counts units of the contract's currency for one unit of the payment currency, so
    // the amount is divided by it: 3,700 at a rate of 3.7 is 1,000 to pay.
    const double r = rate.toDouble();
    auto q = NewSpeedQuery(m_dm.DB);
    // Both currencies are read from the contract version the document belongs to, since a later
    // version may name others.
    q->SQL << QStringLiteral("SELECT Hoz_Matbea,Hoz_Matbea_Tashlum FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(version);
    q->Open();
    const int currency = int(q->FieldByName(QStringLiteral("Hoz_Matbea")).AsInteger());
    const int payment = int(q->FieldByName(QStringLiteral("Hoz_Matbea_Tashlum")).AsInteger());
    // The rate is printed with up to 15 significant digits and no padding, so 3.7 appears as 3.7
    // rather than in the format of the amounts.
    return plain + QLatin1Char(' ') + CurrencyName(currency)
           + LangText(", According To Current Rate ", ", לפי שער של ") + QString::number(r, 'g', 15)
           + LangText(" Total Payment - ", " סה\"כ לתשלום - ") + FormatFloatPattern(format, amount / r)
           + QLatin1Char(' ') + CurrencyName(payment);
}

// The bill number is passed twice, as the bill whose rate applies and as the contract version
// whose currencies are named.
QString TBills::PaymentAmountText(int num, double amount) const
{
    return rateText(billValue(QStringLiteral("TashlumRate"), num), amount, num);
}

// Differs in taking the rate from the framework bill in ctHHFW; the version again follows the
// number.
QString TBills::FWPaymentAmountText(int num, double amount) const
{
    return rateText(rowValue(m_dm.DB, QStringLiteral("SELECT TashlumRate FROM ctHHFW WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                             QStringLiteral("TashlumRate"), {{"Pr", pr()}, {"Tpr", tpr()}, {"Num", num}}),
                    amount, num);
}

// An advance hangs on the live contract, so its rate is read with Num=0 and the currencies from
// version 0.
QString TBills::AdvancePaymentAmountText(int mik, double amount) const
{
    return rateText(rowValue(m_dm.DB,
                             QStringLiteral("SELECT TashlumRate FROM ctMikdamot WHERE Pr=:Pr AND Tpr=:Tpr AND Mik=:Mik AND Num=0"),
                             QStringLiteral("TashlumRate"), {{"Pr", pr()}, {"Tpr", tpr()}, {"Mik", mik}}),
                    amount, 0);
}
