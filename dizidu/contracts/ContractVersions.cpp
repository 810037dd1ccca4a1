/*
 * Composes the text of a recursive query that steps from one version number to the next; nothing
 * is run here.
 */
#include "ContractVersions.h"

QString ContractVersionsArraySql(const QString &table, const QString &pr, const QString &tpr)
{
    const QString contract = QStringLiteral("v.Pr=%1 AND v.Tpr=%2").arg(pr, tpr);
    // Rows of versions 1, 1 and 4 give 1, 4, then NULL, as MIN finds nothing higher. The NULL ends
    // the recursion and the last WHERE drops it, so a contract without rows gives an empty array.
    return QStringLiteral("ARRAY(WITH RECURSIVE nuk_versions(Num) AS ("
                          "SELECT (SELECT MIN(v.Num) FROM %1 v WHERE %2) "
                          "UNION ALL SELECT (SELECT MIN(v.Num) FROM %1 v WHERE %2 AND v.Num>n.Num) "
                          "FROM nuk_versions n WHERE n.Num IS NOT NULL) "
                          "SELECT Num FROM nuk_versions WHERE Num IS NOT NULL)")
        .arg(table, contract);
}
