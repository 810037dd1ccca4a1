#pragma once

#include <QString>
#include <functional>

class TDM;

// "חישוב חוזר של הוצאות עפ"י משאבים" of a whole project: every contract
// (version 0) of the current project in turn, a framework contract by
// renumbering its bills, any other by recalculating its bills' expenses by
// resource and then its totals. Runs under the project's run lock (a second
// run while one goes on is refused), reports each contract before its work
// and may be cancelled between contracts; a contract that fails stops the
// run with its code in the message, the contracts before it keep their
// results.
class TProjectRecalc
{
public:
    explicit TProjectRecalc(TDM &dm);

    // Before each contract (the data module's contract is that one):
    // its position from 1, the count and its code.
    std::function<void(int position, int count, const QString &tpr)> Progress;
    // Asked between contracts; true stops the run.
    std::function<bool()> Cancelled;
    // The work on the current contract of the data module; the defaults
    // are the data module's (tests count calls).
    std::function<void()> RebuildFramework;
    std::function<void()> RecalcContract;

    // The number of contracts done.
    int Run();

private:
    TDM &m_dm;
};
