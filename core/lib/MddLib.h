#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TDatabase;

// Price-index look-ups of Dizidu: index values by month or date expressed
// in the base in force at a rebase date, amounts linked to an index or a
// basket of indexes, the base-change factors, and the automatic update of
// index values from the statistics bureau's price-index service.

// Per program run. False when the user may not change indexes: a missing
// value then only produces a message.
extern bool AskForMissingIndexValue;
// While a bill of the older system is printed or imported: every look-up
// reads Old_Nuk_Mdd and Old_Nuk_MddVal.
extern bool OldSystemIndexMode;

// What the user answered in the missing-value dialog.
struct TIndexValueAnswer
{
    bool accepted = false;
    QString text;        // the value as typed
    bool store = true;   // keep it in the index table
};
// The dialog that asks for a missing value; the UI installs it (TGetMddValForm).
class TIndexValuePrompt
{
public:
    virtual ~TIndexValuePrompt() = default;
    virtual TIndexValueAnswer ask(const QString &text) = 0;
};
// Not owned; nullptr removes it (a missing value is then refused as Cancel).
void SetIndexValuePrompt(TIndexValuePrompt *prompt);

bool IsMonthlyIndex(TDatabase *database, int index);
bool IsBasketIndex(TDatabase *database, int index);
// '' when the index is unknown.
QString IndexDescription(TDatabase *database, int index);
// "m/yy" for a monthly index, else the date as dd/mm/yyyy.
QString IndexDateText(TDatabase *database, int index, const QDateTime &date);

// The value at date, times the base factor at date over the factor at
// rebaseDate. A missing value raises "NoMdd_" + the text, or asks (ask).
double IndexValue(TDatabase *database, int index, bool ask, const QDateTime &rebaseDate, const QDateTime &date);
// IndexValue, or for a basket the base value times one plus the weighted
// change of its members between the base date and date. A member whose
// value at the base date is 0 raises a clear error.
double IndexLinkedAmount(TDatabase *database, int index, bool ask, const QDateTime &rebaseDate,
                         double basketBaseValue, const QDateTime &basketBaseDate, const QDateTime &date);
// Asks the user (or, when not allowed, shows why and aborts silently).
double AskIndexValue(TDatabase *database, int index, const QDateTime &date);
void SetIndexValue(TDatabase *database, int index, double value, const QDateTime &date);
// The factor of the base in force at date; 1 when none or 0.
double IndexFactorAt(TDatabase *database, int index, const QDateTime &date);
// Nothing when a factor of that description exists.
void AddAverageFactor(TDatabase *database, int index, const QString &baseDescription, double factor,
                      const QDateTime &from);
void DeleteAverageFactors(TDatabase *database, int index);
int CountAverageFactors(TDatabase *database, int index);
// 0 when there is no value.
double OldIndexValue(TDatabase *database, const QString &index, const QDateTime &date);
// The 15th of the month after the base's month ("2023 ינואר" → 15/02/2023);
// throws when the year is no valid year.
QDate BaseDescriptionToDate(const QString &text);

// The HTTP GET the automatic update needs (the program's HTTP client).
class TIndexServiceClient
{
public:
    virtual ~TIndexServiceClient() = default;
    // The answer's body; throws on failure.
    virtual QByteArray GetText(const QString &url) = 0;
};
// The service's address (scheme and host), a setting.
QString IndexServiceAddress();
// Reads the month's value of every index with a bureau code; each index's
// failure goes to the log (when given) and the next one is read.
void AutoUpdateIndexes(TDatabase *database, TIndexServiceClient &client, QStringList *log, bool onlyWhenDue,
                       const QDate &month);
// Stores one index's answer (the service's JSON) for month; throws when the
// answer cannot be used.
void StoreIndexAnswer(TDatabase *database, int index, const QString &cbsBase, const QByteArray &answer,
                      const QDate &month);
void SetAutoMddLastUpdate(TDatabase *database);
