/*
 * Looks up index values, scales them between bases and fills the value table from the user or the
 * bureau's service. IndexLinkedAmount is the widest entry: it resolves baskets member by member
 * down to IndexValue, which reads MddVal, asks through the installed prompt when a value is
 * missing, and applies the factors from MddAverage. The automatic update goes the other way:
 * AutoUpdateIndexes fetches an answer for each index and StoreIndexAnswer writes its factors and
 * value into the same two tables. Values are found by exact date, so reader and writer must use
 * the same day and time.
 */
#include "MddLib.h"

#include "DateHelpers.h"
#include "MessageBoxes.h"
#include "MultiLanguage.h"
#include "QueryFactory.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

bool AskForMissingIndexValue = true;
bool OldSystemIndexMode = false;

namespace {

TIndexValuePrompt *g_prompt = nullptr;

// Prepares a query for one index without running it. The SQL must contain :Mdd, which is bound
// here; the caller binds the other parameters and then opens or executes it.
std::unique_ptr<TSpeedQuery> command(TDatabase *database, const QString &sql, int index)
{
    auto q = NewSpeedQuery(database);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Mdd")).SetAsInteger(index);
    return q;
}

// The text of a missing value: the index, and its month or date.
QString missingValueText(TDatabase *database, int index, const QDateTime &date)
{
    return LangText("There Is No Value In Index ", "חסר ערך מדד ") + IndexDescription(database, index)
           + (IsMonthlyIndex(database, index) ? LangText(" For Month ", " לחודש ") : LangText(" For Date ", " ליום "))
           + IndexDateText(database, index, date);
}

// The key under which the automatic update stores a month's value: the 15th at midnight. Look-ups
// compare Tar for equality, so a monthly index must be asked for with this same date; 01/03/2024
// would not find the value of 03/2024.
QDateTime midMonth(const QDate &month)
{
    return QDateTime(QDate(month.year(), month.month(), 15), QTime(0, 0));
}

} // namespace

void SetIndexValuePrompt(TIndexValuePrompt *prompt)
{
    g_prompt = prompt;
}

bool IsMonthlyIndex(TDatabase *database, int index)
{
    // Decided before the query, since in this mode the index number belongs to the older tables
    // and a row of Mdd with that number says nothing about it. Otherwise an unknown index counts
    // as not monthly.
    if (OldSystemIndexMode)
        return true;
    auto q = command(database, QStringLiteral("SELECT IsHodshi FROM Mdd WHERE Mdd=:Mdd"), index);
    q->Open();
    return !q->Eof() && q->FieldByName(QStringLiteral("IsHodshi")).AsInteger() != 0;
}

bool IsBasketIndex(TDatabase *database, int index)
{
    if (OldSystemIndexMode)
        return false;
    auto q = command(database, QStringLiteral("SELECT IsSal FROM Mdd WHERE Mdd=:Mdd"), index);
    q->Open();
    return !q->Eof() && q->FieldByName(QStringLiteral("IsSal")).AsInteger() != 0;
}

QString IndexDescription(TDatabase *database, int index)
{
    auto q = command(database,
                     OldSystemIndexMode ? QStringLiteral("SELECT Teur FROM Old_Nuk_Mdd WHERE Mdd=:Mdd")
                                        : QStringLiteral("SELECT Teur FROM Mdd WHERE Mdd=:Mdd"),
                     index);
    q->Open();
    return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Teur")).AsString();
}

QString IndexDateText(TDatabase *database, int index, const QDateTime &date)
{
    if (IsMonthlyIndex(database, index))
        return MonthYearShortStr(date);
    return date.date().toString(QStringLiteral("dd/MM/yyyy"));
}

// Date selects the stored value and its own factor; rebaseDate only selects the factor to divide
// by. When both fall under the same base the factors cancel out and the stored value comes back as
// it is.
double IndexValue(TDatabase *database, int index, bool ask, const QDateTime &rebaseDate, const QDateTime &date)
{
    auto q = command(database, QStringLiteral("SELECT Val FROM MddVal WHERE Mdd=:Mdd AND Tar=:Tar"), index);
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    q->Open();
    double value;
    // A row whose Val is null counts as missing, just like no row. A stored 0 is a real value and
    // is returned without asking.
    if (q->Eof() || q->FieldByName(QStringLiteral("Val")).IsNull()) {
        if (!ask)
            throw NukError(QStringLiteral("NoMdd_") + missingValueText(database, index, date));
        // A typed value is taken as one in the base in force at date, so it is scaled below like a
        // stored one.
        value = AskIndexValue(database, index, date);
    } else {
        value = q->FieldByName(QStringLiteral("Val")).AsFloat();
    }
    // With 102 stored, factor 1.32 at date and 1.2 at rebaseDate, the result is 102 * 1.32 / 1.2 =
    // 112.2. The division is by a non-zero number because IndexFactorAt turns 0 into 1.
    return value * IndexFactorAt(database, index, date) / IndexFactorAt(database, index, rebaseDate);
}

double IndexLinkedAmount(TDatabase *database, int index, bool ask, const QDateTime &rebaseDate,
                         double basketBaseValue, const QDateTime &basketBaseDate, const QDateTime &date)
{
    // The older system's values are returned as stored: no factors, no baskets and no question to
    // the user. A missing value comes back as 0 here instead of raising an error.
    if (OldSystemIndexMode)
        return OldIndexValue(database, QString::number(index), date);
    if (!IsBasketIndex(database, index))
        return IndexValue(database, index, ask, rebaseDate, date);
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Mdd,Ahuz FROM MddSalDet WHERE Sal=:Mdd ORDER BY Mdd");
    q->ParamByName(QStringLiteral("Mdd")).SetAsInteger(index);
    q->Open();
    // The members are read out in full before the loop below, which runs further queries for each
    // of them and may come back into this function.
    QList<QPair<int, double>> members;
    while (!q->Eof()) {
        members.append({int(q->FieldByName(QStringLiteral("Mdd")).AsInteger()),
                        q->FieldByName(QStringLiteral("Ahuz")).AsFloat()});
        q->Next();
    }
    double sum = 0;
    for (const auto &[member, weight] : members) {
        // The member's amount at the basket's base date; h is the same at the wanted date. Both
        // use the same rebaseDate, so a change of base between the two dates does not show up as a
        // price change. A member that is itself a basket is resolved by the same call.
        const double g =
            IndexLinkedAmount(database, member, ask, rebaseDate, basketBaseValue, basketBaseDate, basketBaseDate);
        const double h = IndexLinkedAmount(database, member, ask, rebaseDate, basketBaseValue, basketBaseDate, date);
        // A zero base value would divide by zero: name the member instead.
        if (g == 0)
            throw NukError(LangText("The value of index ", "ערך המדד ") + IndexDescription(database, member)
                           + LangText(" at the basket's base date ", " במועד הבסיס של הסל ")
                           + IndexDateText(database, member, basketBaseDate)
                           + LangText(" is 0: the basket's change cannot be computed.", " הוא 0: לא ניתן לחשב את שינוי הסל."));
        // Weights are percentages, hence the 100. A member of weight 60 going from 100 to 110 adds
        // 0.06 and one of weight 40 going from 200 to 210 adds 0.02; a basket base value of 1000
        // then gives 1080.
        sum += weight * (h - g) / g / 100;
    }
    return basketBaseValue * (1 + sum);
}

double AskIndexValue(TDatabase *database, int index, const QDateTime &date)
{
    const QString text = missingValueText(database, index, date);
    if (!AskForMissingIndexValue) {
        ShowMsg(text + LangText(", Please contact the system administrator.", ", אנא פנה לגורם המוסמך לעדכון המדד."));
        throw NukAbort();
    }
    // Without an installed prompt the default answer stands in, which is not accepted, so the call
    // ends in the same error as a cancelled dialog.
    const TIndexValueAnswer answer = g_prompt ? g_prompt->ask(text) : TIndexValueAnswer();
    if (!answer.accepted)
        throw NukError(QStringLiteral("Index Value Required."));
    bool ok = false;
    const double value = answer.text.trimmed().toDouble(&ok);
    if (!ok)
        throw NukError(QStringLiteral("'%1' is not a valid floating point value").arg(answer.text));
    // Reached only with a number that parsed, so refused text leaves the table alone. With store
    // off the value serves this one calculation and will be asked for again.
    if (answer.store)
        SetIndexValue(database, index, value, date);
    return value;
}

// Looks for the row first and then updates or inserts, so storing the same index and date again
// replaces the value. The automatic update relies on this when it reads a month it has read
// before.
void SetIndexValue(TDatabase *database, int index, double value, const QDateTime &date)
{
    auto q = command(database, QStringLiteral("SELECT Mdd FROM MddVal WHERE Mdd=:Mdd AND Tar=:Tar"), index);
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    q->Open();
    const bool exists = !q->Eof();
    auto w = command(database,
                     exists ? QStringLiteral("UPDATE MddVal SET Val=:Val WHERE Mdd=:Mdd AND Tar=:Tar")
                            : QStringLiteral("INSERT INTO MddVal (Mdd,Tar,Val) VALUES (:Mdd,:Tar,:Val)"),
                     index);
    w->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    w->ParamByName(QStringLiteral("Val")).SetAsFloat(value);
    w->ExecSQL();
}

// Takes the latest factor starting on or before date. With 1.2 from 15/02/2019 and 1.32 from
// 15/02/2021, the date 15/01/2021 gives 1.2, 15/02/2021 itself gives 1.32, and a date in 2018
// gives 1.
double IndexFactorAt(TDatabase *database, int index, const QDateTime &date)
{
    auto q = command(database,
                     QStringLiteral("SELECT Mdd,Fac FROM MddAverage WHERE Mdd=:Mdd AND FromTar<=:Tar "
                                    "ORDER BY FromTar DESC LIMIT 1"),
                     index);
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    q->Open();
    if (q->Eof())
        return 1;
    const double factor = q->FieldByName(QStringLiteral("Fac")).AsFloat();
    return factor == 0 ? 1 : factor;
}

void AddAverageFactor(TDatabase *database, int index, const QString &baseDescription, double factor,
                      const QDateTime &from)
{
    auto q = command(database, QStringLiteral("SELECT Mdd,Fac FROM MddAverage WHERE Mdd=:Mdd AND Teur=:Teur LIMIT 1"),
                     index);
    q->ParamByName(QStringLiteral("Teur")).SetAsString(baseDescription);
    q->Open();
    // The description identifies the factor: an existing row keeps its old factor and start date
    // even when the new ones differ. To change a chain, delete the index's factors first.
    if (!q->Eof())
        return;
    auto w = command(database,
                     QStringLiteral("INSERT INTO MddAverage (Mdd,Teur,FromTar,Fac) VALUES (:Mdd,:Teur,:Tar,:Fac)"), index);
    w->ParamByName(QStringLiteral("Teur")).SetAsString(baseDescription);
    w->ParamByName(QStringLiteral("Tar")).SetAsDateTime(from);
    w->ParamByName(QStringLiteral("Fac")).SetAsFloat(factor);
    w->ExecSQL();
}

void DeleteAverageFactors(TDatabase *database, int index)
{
    command(database, QStringLiteral("DELETE FROM MddAverage WHERE Mdd=:Mdd"), index)->ExecSQL();
}

int CountAverageFactors(TDatabase *database, int index)
{
    auto q = command(database, QStringLiteral("SELECT COUNT(*) AS Cnt FROM MddAverage WHERE Mdd=:Mdd"), index);
    q->Open();
    return int(q->FieldByName(QStringLiteral("Cnt")).AsInteger());
}

double OldIndexValue(TDatabase *database, const QString &index, const QDateTime &date)
{
    // Built without command(), which binds the index as an integer; here it is bound as text.
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Val FROM Old_Nuk_MddVal WHERE Mdd=:Mdd AND Tar=:Tar");
    q->ParamByName(QStringLiteral("Mdd")).SetAsString(index);
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    q->Open();
    return q->Eof() ? 0 : q->FieldByName(QStringLiteral("Val")).AsFloat();
}

QDate BaseDescriptionToDate(const QString &text)
{
    static const char *const months[] = {"ינואר", "פברואר", "מרץ",     "אפריל",   "מאי",    "יוני",
                                         "יולי",  "אוגוסט", "ספטמבר", "אוקטובר", "נובמבר"};
    // December is missing from the names: 12 stays when none of the eleven is found in the text.
    int month = 12;
    for (int i = 0; i < 11; ++i)
        if (text.contains(QString::fromUtf8(months[i]))) {
            month = i + 1;
            break;
        }
    // The year is made of the digits in the first word only, so numbers later in the text do not
    // disturb it. No digits, or too many for an int, give 0 and are refused below.
    QString digits;
    for (QChar c : text.trimmed().section(QLatin1Char(' '), 0, 0))
        if (c.isDigit())
            digits += c;
    const int year = digits.isEmpty() ? 0 : digits.toInt();
    const QDate first(year, month, 1);
    if (!first.isValid() || year == 0)
        throw NukError(QStringLiteral("'%1' is not a valid date").arg(text));
    // A base dated December 2022 takes effect on 15/01/2023. Being the 15th, the date equals the
    // key of that month's value, so the first value in the new base already gets the new factor.
    const QDate next = first.addMonths(1);
    return QDate(next.year(), next.month(), 15);
}

QString IndexServiceAddress()
{
    return NukSettings::value(QStringLiteral("Contracts"), QStringLiteral("PriceIndexService")).toString();
}

// Works in one of two ways. With cbsBase given, the value is taken from the previous base of that
// description and the factors are left alone. With it empty, the value is in the current base and
// the factor chain is rebuilt when it has grown.
void StoreIndexAnswer(TDatabase *database, int index, const QString &cbsBase, const QByteArray &answer,
                      const QDate &month)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError)
        throw NukError(QStringLiteral("Invalid JSON: ") + error.errorString());
    const QJsonArray months = document.object().value(QStringLiteral("month")).toArray();
    // An answer without months is no error: nothing is written and the stored values stay.
    if (months.isEmpty())
        return;
    const QJsonObject first =
        months.at(0).toObject().value(QStringLiteral("date")).toArray().at(0).toObject();
    const QJsonArray prevBase = first.value(QStringLiteral("prevBase")).toArray();
    bool found = false;
    double value = 0;
    if (!cbsBase.isEmpty()) {
        for (const QJsonValue &b : prevBase) {
            const QJsonObject o = b.toObject();
            // The description must match exactly. If no previous base matches, found stays false
            // and nothing is stored, rather than a value in another base.
            if (o.value(QStringLiteral("baseDesc")).toString() == cbsBase) {
                value = o.value(QStringLiteral("value")).toDouble();
                found = true;
            }
        }
    } else {
        const QJsonObject current = first.value(QStringLiteral("currBase")).toObject();
        value = current.value(QStringLiteral("value")).toDouble();
        found = true;
        // One factor for each previous base and one for the current one. With two previous bases
        // the chain is complete at 3 rows and is then left alone until an answer brings a third
        // previous base.
        if (CountAverageFactors(database, index) < prevBase.size() + 1) {
            // The chain from the oldest base: each older base's values times
            // the product of the chaining coefficients after it.
            DeleteAverageFactors(database, index);
            double w = 1;
            // Runs from the last entry to the first, storing each factor before multiplying in
            // that entry's own coefficient. With coefficients 1.1 and 1.2 in list order, the last
            // entry gets 1, the first 1.2 and the current base 1.32.
            for (qsizetype i = prevBase.size() - 1; i >= 0; --i) {
                const QJsonObject o = prevBase.at(i).toObject();
                const QString desc = o.value(QStringLiteral("baseDesc")).toString();
                AddAverageFactor(database, index, desc, w, QDateTime(BaseDescriptionToDate(desc), QTime(0, 0)));
                w *= o.value(QStringLiteral("coeff")).toDouble();
            }
            const QString desc = current.value(QStringLiteral("baseDesc")).toString();
            AddAverageFactor(database, index, desc, w, QDateTime(BaseDescriptionToDate(desc), QTime(0, 0)));
        }
    }
    if (found)
        SetIndexValue(database, index, value, midMonth(month));
}

void AutoUpdateIndexes(TDatabase *database, TIndexServiceClient &client, QStringList *log, bool onlyWhenDue,
                       const QDate &month)
{
    auto setup = NewSpeedQuery(database);
    setup->SQL << QStringLiteral("SELECT AutoMdd,AutoMdd_Bnia,AutoMdd_Zarhan,AutoMdd_BniaMM,AutoMdd_LastUpdate FROM Setup");
    setup->Open();
    // A call with onlyWhenDue false skips both the switch and the date, so it can be repeated on
    // the same day. This function does not mark the day; that is left to SetAutoMddLastUpdate
    // after the last month.
    if (onlyWhenDue) {
        if (setup->Eof() || setup->FieldByName(QStringLiteral("AutoMdd")).AsInteger() == 0)
            return;
        TNukVariant &last = setup->FieldByName(QStringLiteral("AutoMdd_LastUpdate"));
        if (!last.IsNull() && last.AsDateTime().date() == QDate::currentDate())
            return;
    }
    const QString period = month.toString(QStringLiteral("MM-yyyy"));
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Mdd,Teur,Cbs_Code,Cbs_Base FROM Mdd WHERE Cbs_Code IS NOT NULL ORDER BY Mdd");
    q->Open();
    struct Row { int mdd; QString teur, code, base; };
    QList<Row> rows;
    while (!q->Eof()) {
        rows.append({int(q->FieldByName(QStringLiteral("Mdd")).AsInteger()),
                     q->FieldByName(QStringLiteral("Teur")).AsString(),
                     q->FieldByName(QStringLiteral("Cbs_Code")).AsString(),
                     q->FieldByName(QStringLiteral("Cbs_Base")).AsString()});
        q->Next();
    }
    for (const Row &row : rows) {
        // Declared outside the try so that the handler can log what the service sent when storing
        // it fails. It is still empty when the request itself failed.
        QByteArray answer;
        try {
            // The code goes into the address encoded, never as raw text.
            const QString url = IndexServiceAddress() + QStringLiteral("/index/data/price?id=")
                                + QString::fromLatin1(QUrl::toPercentEncoding(row.code))
                                + QStringLiteral("&format=json&download=false&last=2&coef=true&startPeriod=")
                                + period + QStringLiteral("&endPeriod=") + period;
            answer = client.GetText(url);
            // Trimmed so that a base of blanks counts as none and selects the current base.
            StoreIndexAnswer(database, row.mdd, row.base.trimmed(), answer, month);
            if (log)
                log->append(row.teur + QStringLiteral("- עודכן"));
        } catch (const std::exception &e) {
            if (log) {
                const auto *nuk = dynamic_cast<const NukError *>(&e);
                log->append(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
                log->append(nuk ? nuk->message() : QString::fromUtf8(e.what()));
                log->append(QString::fromUtf8(answer));
            }
        }
    }
}

// Stores the date on which AutoUpdateIndexes, when asked to run only if due, returns early.
void SetAutoMddLastUpdate(TDatabase *database)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("UPDATE Setup SET AutoMdd_LastUpdate=:Tar");
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    q->ExecSQL();
}
