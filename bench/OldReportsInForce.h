#pragma once

// The reports in force per cell as the production read them before it chose
// by the number of bills: every earlier report of the contract sorted by
// cell, its newest kept. A captured production's statements with that
// reading put back, to replay beside the statements as captured (old and new
// interleaved in one process, on one session).
#include "StatementReplay.h"

#include <QVariant>

namespace old_reports {

struct Swap
{
    const char *now;    // the per-cell look-up as the module sends it
    const char *before; // the one pass it replaced
    int valuesAfter;    // where the one pass takes Pr and Tpr: after this many of the look-up's values
};

// The staged items' cells, then the per-space quantity table.
inline const Swap kSwaps[] = {
    {"LEFT OUTER JOIN LATERAL (SELECT r.Kam,r.BtzHelki FROM ctDivSp r WHERE r.Pr=k.Pr AND r.Tpr=k.Tpr AND r.Sa=k.Sa AND "
     "r.Sp=k.Sp AND r.Num<CAST(? AS integer) ORDER BY r.Num DESC LIMIT 1) p ON (TRUE) ",
     "LEFT OUTER JOIN (SELECT DISTINCT ON (r.Sa,r.Sp) r.Sa,r.Sp,r.Kam,r.BtzHelki FROM ctDivSp r WHERE r.Pr=? AND r.Tpr=? "
     "AND r.Num<CAST(? AS integer) ORDER BY r.Sa,r.Sp,r.Num DESC) p ON (p.Sa=k.Sa AND p.Sp=k.Sp) ",
     0},
    {"LEFT OUTER JOIN LATERAL (SELECT d.Kam,d.BtzHelki FROM ctDivSp d INNER JOIN ctHH b ON (b.Pr=d.Pr AND b.Tpr=d.Tpr AND "
     "b.Num=d.Num) WHERE d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Sa=k.Sa AND d.Sp=k_sp.Sp AND b.Num<=? ORDER BY d.Num DESC LIMIT 1) "
     "ds ON (t.IsSp=1)",
     "LEFT OUTER JOIN (SELECT DISTINCT ON (d.Pr,d.Tpr,d.Sa,d.Sp) d.Pr,d.Tpr,d.Sa,d.Sp,d.Kam,d.BtzHelki FROM ctDivSp d "
     "INNER JOIN ctHH b ON (b.Pr=d.Pr AND b.Tpr=d.Tpr AND b.Num=d.Num) WHERE b.Num<=? AND d.Pr=? AND d.Tpr=? ORDER BY "
     "d.Pr,d.Tpr,d.Sa,d.Sp,d.Num DESC) ds ON (t.IsSp=1 AND ds.Pr=k.Pr AND ds.Tpr=k.Tpr AND ds.Sa=k.Sa AND ds.Sp=k_sp.Sp)",
     1},
};

// The statements with every per-cell look-up of the contract pr, tpr read in
// the one pass instead; swapped counts the statements changed.
inline Statements WithOnePass(const Statements &statements, const QString &pr, const QString &tpr, int *swapped = nullptr)
{
    Statements out;
    int changed = 0;
    for (auto [sql, values] : statements) {
        for (const Swap &s : kSwaps) {
            const QString now = QLatin1String(s.now);
            const qsizetype at = sql.indexOf(now);
            if (at < 0)
                continue;
            const int before = int(sql.left(at).count(QLatin1Char('?')));
            sql.replace(at, now.size(), QLatin1String(s.before));
            values.insert(before + s.valuesAfter, QVariant(tpr));
            values.insert(before + s.valuesAfter, QVariant(pr));
            ++changed;
        }
        out.append({sql, values});
    }
    if (swapped)
        *swapped = changed;
    return out;
}

} // namespace old_reports
