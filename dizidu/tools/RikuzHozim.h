#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class TDM;
class TNukGrid;
class TNukQuickRep;
class TQuery;

// The bills summary of the current project ("רכוז חשבונות"): one line per
// contract with its value by item kind, the last produced bill within the
// chosen work month and production date, what it paid (cumulative, or the
// difference since the last produced bill before the from-limits), its
// retention and advances, and the share of the contract used. The data
// module's GeneralQuery holds the rows.
// What the parameter dialog chose.
struct TRikuzHozimFilter
{
    // The contract kind: 0 all, 1 income, 2 outcome, 3 general.
    int kind = 2;
    // Null or MinDate: from the first; null or MaxSmallDate: to the last.
    // The production dates are the bills' own values (time included).
    QDate fromMonth, toMonth;
    QDateTime fromTar, toTar;
    bool showIdle = false;
};

class TRikuzHozim
{
public:
    using TFilter = TRikuzHozimFilter;
    // Cumulative when both from-limits stand on the first: the paid columns
    // are the to-bill's own, the actual payment with the advances.
    static bool IsCumulative(const TFilter &filter);
    // The statement (bound: :Pr, :WorkMon2, :Tar2, and :WorkMon1 / :Tar1
    // when used; the kind is bound too).
    static QStringList Sql(const TDM &dm, const TFilter &filter);
    // Opens GeneralQuery for the current project.
    static void Open(TDM &dm, const TFilter &filter);
    // The grid over GeneralQuery: titles, formats, cell texts and the band
    // of title groups; returns the list of totalled columns.
    static QString Prepare(TDM &dm, TNukGrid &grid);
    static QString Title(TDM &dm);
    // The listing (GeneralQuery open and the grid prepared); the caller
    // frees it.
    static std::unique_ptr<TNukQuickRep> BuildReport(TDM &dm, TNukGrid &grid);

    // The final-bill mark of bill num: '' when the contract has no final
    // bill (firstFinal 0), "+" when its first final bill is num or later,
    // "+k" when num is k bills after it.
    static QString FinalBillMark(int firstFinal, int num);
    // An amount longer than 9 characters drops its thousands separators.
    static QString AmountText(const QString &formatted);
};
