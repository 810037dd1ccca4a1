#pragma once

// The reports in force per cell as the production read them before it chose
// by the number of bills: every earlier report of the contract sorted by
// cell, its newest kept. A captured production's statements with that
// reading put back, to replay beside the statements as captured (old and new
// interleaved in one process, on one session).
#include "StatementReplay.h"

#include <QRegularExpression>
#include <QVariant>

namespace old_reports {

// The value of a statement's term as sent: a placeholder or a literal.
inline const QString kValue = QStringLiteral("(\\?|'[^']*'|[0-9]+)");

// The one contract's key in the one pass: placeholders (their values put in
// at the place) when the statement was sent with values, else literals.
struct Key
{
    QString sql, pr, tpr;
    QVariantList &values;
    QString text(const QString &v) const
    {
        return values.isEmpty() ? QLatin1Char('\'') + v + QLatin1Char('\'') : QStringLiteral("?");
    }
    void insertAt(qsizetype at) const
    {
        if (values.isEmpty())
            return;
        const int before = int(sql.left(at).count(QLatin1Char('?')));
        values.insert(before, QVariant(tpr));
        values.insert(before, QVariant(pr));
    }
};

// The staged items' table of cells as read from the newest reports kept of
// each cell (keptCells matched m in sql) put back as it was read before,
// the earlier reports joined by earlier (%1 Pr, %2 Tpr, %3 the bill) after
// the bill's own report; extra is how many of the contract's values
// (Pr, Tpr, bill; from the end) earlier sends again before them.
inline void PutBackCells(QString &sql, QVariantList &values, const QRegularExpressionMatch &m, const QString &earlier,
                         int extra)
{
    const QString cells =
        QStringLiteral("WITH nuk_cells AS MATERIALIZED (SELECT k.Sa,k.Sp,k.Kam,k.KamM,CASE WHEN d.Sa IS NOT NULL "
                       "THEN d.Kam ELSE p.Kam END AS b3Kam,CASE WHEN d.Sa IS NOT NULL THEN d.BtzHelki ELSE "
                       "p.BtzHelki END AS b3BtzHelki,p.Kam AS b2Kam,p.BtzHelki AS b2BtzHelki FROM ctKam k "
                       "LEFT OUTER JOIN ctDivSp d ON (d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Num=k.Num AND d.Sa=k.Sa AND "
                       "d.Sp=k.Sp) ")
        + earlier + QStringLiteral("WHERE k.Pr=%1 AND k.Tpr=%2 AND k.Num=CAST(%3 AS integer))");
    if (!values.isEmpty()) {
        const int before = int(sql.left(m.capturedStart()).count(QLatin1Char('?')));
        for (int i = 0; i < extra; ++i)
            values.insert(before, values.at(before + 2));
    }
    sql.replace(m.capturedStart(), m.capturedLength(), cells.arg(m.captured(1), m.captured(2), m.captured(3)));
}

// The statements with every per-cell look-up of the one contract pr, tpr
// read in the one pass instead, and without the counts (of bills, of
// reports) that chose between them; swapped counts the statements changed.
// With lookUpPerCell, only the readings from the newest reports kept per
// cell are swapped: the staged items' for the look-up per cell it replaced,
// the quantity table's for its one pass backwards.
// The per-space quantity table of one contract read from the newest
// reports kept of each cell put back as the one pass backwards over every
// report it read before; the limit's value is sent once instead of three
// times.
inline bool PutBackQuantityPass(QString &sql, QVariantList &values)
{
    static const QRegularExpression kept(
        QStringLiteral("LEFT OUTER JOIN \\(SELECT c\\.Pr,c\\.Tpr,c\\.Sa,c\\.Sp,CASE .*? FROM \\(SELECT array_agg\\(b\\.Num\\) "
                       "AS n FROM ctHH b WHERE b\\.Pr=")
        + kValue + QStringLiteral(" AND b\\.Tpr=") + kValue + QStringLiteral(" AND (1=1|b\\.Num<=") + kValue
        + QStringLiteral("|b\\.WorkMon<=") + kValue
        + QStringLiteral(")\\) q CROSS JOIN ctDivSpLast c WHERE c\\.Pr=") + kValue + QStringLiteral(" AND c\\.Tpr=")
        + kValue
        + QStringLiteral("\\) ds ON \\(t\\.IsSp=1 AND ds\\.Pr=k\\.Pr AND ds\\.Tpr=k\\.Tpr AND ds\\.Sa=k\\.Sa AND "
                         "ds\\.Sp=k_sp\\.Sp\\)"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = kept.match(sql);
    if (!m.hasMatch())
        return false;
    if (!values.isEmpty()) {
        // Sent: the limit of each of the two look-ups past the kept three,
        // b.Pr, b.Tpr, the limit, c.Pr, c.Tpr; kept: the last three.
        const int before = int(sql.left(m.capturedStart()).count(QLatin1Char('?')));
        const int drop = m.captured(3).contains(QLatin1Char('?')) ? 4 : 2;
        for (int i = 0; i < drop; ++i)
            values.removeAt(before);
    }
    sql.replace(m.capturedStart(), m.capturedLength(),
                QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT ON (d.Pr,d.Tpr,d.Sa,d.Sp) d.Pr,d.Tpr,d.Sa,d.Sp,d.Kam,"
                               "d.BtzHelki FROM ctDivSp d INNER JOIN ctHH b ON (b.Pr=d.Pr AND b.Tpr=d.Tpr AND b.Num=d.Num) "
                               "WHERE %1 AND d.Pr=%2 AND d.Tpr=%3 ORDER BY d.Pr DESC,d.Tpr DESC,d.Sa DESC,d.Sp DESC,"
                               "d.Num DESC) ds ON (t.IsSp=1 AND ds.Pr=k.Pr AND ds.Tpr=k.Tpr AND ds.Sa=k.Sa AND "
                               "ds.Sp=k_sp.Sp)")
                    .arg(m.captured(3), m.captured(6), m.captured(7)));
    return true;
}

inline Statements WithOnePass(const Statements &statements, const QString &pr, const QString &tpr, int *swapped = nullptr,
                              bool lookUpPerCell = false)
{
    static const QRegularExpression cells(
        QStringLiteral("LEFT OUTER JOIN LATERAL \\(SELECT r\\.Kam,r\\.BtzHelki FROM ctDivSp r WHERE r\\.Pr=k\\.Pr AND "
                       "r\\.Tpr=k\\.Tpr AND r\\.Sa=k\\.Sa AND r\\.Sp=k\\.Sp AND r\\.Num<CAST\\(")
        + kValue + QStringLiteral(" AS integer\\) ORDER BY r\\.Num DESC LIMIT 1\\) p ON \\(TRUE\\) "));
    static const QRegularExpression quantities(
        QStringLiteral("LEFT OUTER JOIN LATERAL \\(SELECT d\\.Kam,d\\.BtzHelki FROM ctDivSp d INNER JOIN ctHH b ON "
                       "\\(b\\.Pr=d\\.Pr AND b\\.Tpr=d\\.Tpr AND b\\.Num=d\\.Num\\) WHERE d\\.Pr=k\\.Pr AND "
                       "d\\.Tpr=k\\.Tpr AND d\\.Sa=k\\.Sa AND d\\.Sp=k_sp\\.Sp AND (1=1|b\\.Num<=")
        + kValue + QStringLiteral("|b\\.WorkMon<=") + kValue
        + QStringLiteral(") ORDER BY d\\.Num DESC LIMIT 1\\) ds ON \\(t\\.IsSp=1\\)"));
    static const QRegularExpression keptCells(
        QStringLiteral("WITH nuk_cells AS MATERIALIZED \\((?:SELECT \\* FROM \\()?SELECT k\\.Sa,k\\.Sp,k\\.Kam,k\\.KamM,"
                       "CASE WHEN CASE WHEN c\\.Num3.*?ctDivSpLast c .*?WHERE k\\.Pr=")
        + kValue + QStringLiteral(" AND k\\.Tpr=") + kValue + QStringLiteral(" AND k\\.Num=CAST\\(") + kValue
        + QStringLiteral(" AS integer\\)(?: OFFSET 0\\) k ORDER BY k\\.Sa,k\\.Sp)?\\)"));
    Statements out;
    int changed = 0;
    for (auto [sql, values] : statements) {
        if (lookUpPerCell) {
            if (const auto m = keptCells.match(sql); m.hasMatch()) {
                PutBackCells(sql, values, m,
                             QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT r.Kam,r.BtzHelki FROM ctDivSp r WHERE "
                                            "r.Pr=k.Pr AND r.Tpr=k.Tpr AND r.Sa=k.Sa AND r.Sp=k.Sp AND r.Num<CAST(%3 AS "
                                            "integer) ORDER BY r.Num DESC LIMIT 1) p ON (TRUE) "),
                             1);
                ++changed;
            }
            if (PutBackQuantityPass(sql, values))
                ++changed;
            out.append({sql, values});
            continue;
        }
        if (sql.startsWith(QLatin1String("SELECT CASE WHEN (SELECT COUNT(*) FROM ctHH b WHERE b.Pr="))
            || sql.startsWith(QLatin1String("SELECT CASE WHEN (SELECT COUNT(*) FROM ctDivSp WHERE Pr=")))
            continue;
        if (const auto m = cells.match(sql); m.hasMatch()) {
            const Key key{sql, pr, tpr, values};
            const QString before =
                QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT ON (r.Sa,r.Sp) r.Sa,r.Sp,r.Kam,r.BtzHelki FROM ctDivSp r "
                               "WHERE r.Pr=%1 AND r.Tpr=%2 AND r.Num<CAST(%3 AS integer) ORDER BY r.Sa,r.Sp,r.Num DESC) p "
                               "ON (p.Sa=k.Sa AND p.Sp=k.Sp) ")
                    .arg(key.text(pr), key.text(tpr), m.captured(1));
            key.insertAt(m.capturedStart());
            sql.replace(m.capturedStart(), m.capturedLength(), before);
            ++changed;
        }
        // The cells' reports from the newest kept of each cell: the whole
        // table of cells read with the one pass instead, its contract and
        // bill sent again for the pass.
        if (const auto m = keptCells.match(sql); m.hasMatch()) {
            PutBackCells(sql, values, m,
                         QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT ON (r.Sa,r.Sp) r.Sa,r.Sp,r.Kam,r.BtzHelki FROM "
                                        "ctDivSp r WHERE r.Pr=%1 AND r.Tpr=%2 AND r.Num<CAST(%3 AS integer) ORDER BY "
                                        "r.Sa,r.Sp,r.Num DESC) p ON (p.Sa=k.Sa AND p.Sp=k.Sp) "),
                         3);
            ++changed;
        }
        // The one contract's table only (its contract named): among all
        // contracts each cell was looked up before as well.
        if (const auto m = quantities.match(sql); m.hasMatch() && sql.contains(QLatin1String("AND t.Tpr="))) {
            const Key key{sql, pr, tpr, values};
            const QString before =
                QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT ON (d.Pr,d.Tpr,d.Sa,d.Sp) d.Pr,d.Tpr,d.Sa,d.Sp,d.Kam,"
                               "d.BtzHelki FROM ctDivSp d INNER JOIN ctHH b ON (b.Pr=d.Pr AND b.Tpr=d.Tpr AND "
                               "b.Num=d.Num) WHERE %1 AND d.Pr=%2 AND d.Tpr=%3 ORDER BY d.Pr,d.Tpr,d.Sa,d.Sp,d.Num DESC) ds "
                               "ON (t.IsSp=1 AND ds.Pr=k.Pr AND ds.Tpr=k.Tpr AND ds.Sa=k.Sa AND ds.Sp=k_sp.Sp)")
                    .arg(m.captured(1), key.text(pr), key.text(tpr));
            // Pr and Tpr come after the limit's own value.
            key.insertAt(m.capturedEnd(1));
            sql.replace(m.capturedStart(), m.capturedLength(), before);
            ++changed;
        }
        if (PutBackQuantityPass(sql, values))
            ++changed;
        // The one pass in the key's order backwards, as sorted before.
        static const QString backwards = QStringLiteral("ORDER BY d.Pr DESC,d.Tpr DESC,d.Sa DESC,d.Sp DESC,d.Num DESC) ds");
        if (sql.contains(backwards)) {
            sql.replace(backwards, QStringLiteral("ORDER BY d.Pr,d.Tpr,d.Sa,d.Sp,d.Num DESC) ds"));
            ++changed;
        }
        out.append({sql, values});
    }
    if (swapped)
        *swapped = changed;
    return out;
}

} // namespace old_reports
