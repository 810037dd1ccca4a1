/*
 * Writes single columns of the bill summary rows by updating first and inserting only when nothing
 * was updated. Each setter checks its keys, has the column name confirmed against the database's
 * catalogue, and builds one UPDATE that may run twice. The main table and the resource table
 * follow the same path, the second with Mash as an additional key.
 */
#include "ExpHH.h"

#include "BoundSelect.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

namespace {

const QString kMain = QStringLiteral("ExportHH_Main");
const QString kMash = QStringLiteral("ExportHH_Mash");

// The column as it may stand in SQL text: one of the table's own.
QString checkedColumn(TDatabase *database, const QString &table, const QString &column)
{
    // A column name cannot be a bound parameter and has to be joined into the text, so it must
    // pass this look-up first. The lower-case form returned matches how PostgreSQL folds unquoted
    // names.
    if (!ExportTableHasColumn(database, table, column))
        throw NukError(LangText(QStringLiteral("The column ") + column + QStringLiteral(" does not exist in ") + table,
                                QStringLiteral("העמודה ") + column + QStringLiteral(" אינה קיימת בטבלה ") + table));
    return column.toLower();
}

TBinds keys(const QString &pr, const QString &tpr, int num)
{
    return {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}};
}

bool emptyKey(const QString &pr, const QString &tpr)
{
    // Blanks alone count as empty. The trimming serves only this test; the keys are bound as they
    // were given.
    return pr.trimmed().isEmpty() || tpr.trimmed().isEmpty();
}

} // namespace

bool ExportTableHasColumn(TDatabase *database, const QString &table, const QString &column)
{
    return SelectFindsRow(database,
                          QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema=current_schema() "
                                         "AND table_name=lower(:T) AND column_name=lower(:C)"),
                          {{QStringLiteral("T"), table}, {QStringLiteral("C"), column}});
}

void ExportHHInsertRow(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    if (emptyKey(pr, tpr))
        return;
    ExecBound(database,
              QStringLiteral("INSERT INTO ExportHH_Main (Pr,Tpr,Num,DateCreate) VALUES (:Pr,:Tpr,:Num,LOCALTIMESTAMP)"),
              keys(pr, tpr, num));
}

void ExportHHSetValue(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &column,
                      const QVariant &value)
{
    ExportHHSetValueEx(database, pr, tpr, num, column, value, true);
}

void ExportHHSetValueEx(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &column,
                        const QVariant &value, bool insertWhenMissing)
{
    // Tested before the column name, so a call with an empty key returns quietly even when the
    // column is unknown.
    if (emptyKey(pr, tpr))
        return;
    const QString sql = QStringLiteral("UPDATE ExportHH_Main SET ") + checkedColumn(database, kMain, column)
                        + QStringLiteral("=:Val WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    TBinds binds = keys(pr, tpr, num);
    binds.emplace_back(QStringLiteral("Val"), value);
    // PostgreSQL counts matched rows even when the value stays the same, so 0 means the bill has
    // no row yet.
    if (ExecBound(database, sql, binds) > 0 || !insertWhenMissing)
        return;
    ExportHHInsertRow(database, pr, tpr, num);
    // The insert wrote only the keys and the creation time, so the same UPDATE runs again to store
    // the value. For a bill's first column the sequence is UPDATE with 0 rows, INSERT, UPDATE with
    // 1 row.
    ExecBound(database, sql, binds);
}

void ExportHHMashInsertRow(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &mash)
{
    if (emptyKey(pr, tpr) || mash.trimmed().isEmpty())
        return;
    TBinds binds = keys(pr, tpr, num);
    binds.emplace_back(QStringLiteral("Mash"), mash);
    ExecBound(database, QStringLiteral("INSERT INTO ExportHH_Mash (Pr,Tpr,Num,Mash) VALUES (:Pr,:Tpr,:Num,:Mash)"), binds);
}

void ExportHHMashSetValue(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &mash,
                          const QString &column, const QVariant &value)
{
    if (emptyKey(pr, tpr) || mash.trimmed().isEmpty())
        return;
    const QString sql = QStringLiteral("UPDATE ExportHH_Mash SET ") + checkedColumn(database, kMash, column)
                        + QStringLiteral("=:Val WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND Mash=:Mash");
    TBinds binds = keys(pr, tpr, num);
    binds.emplace_back(QStringLiteral("Mash"), mash);
    binds.emplace_back(QStringLiteral("Val"), value);
    if (ExecBound(database, sql, binds) > 0)
        return;
    // Unlike the main table's setter there is no switch against inserting: a missing resource row
    // is created here, holding only its keys until the repeated UPDATE sets the column.
    ExportHHMashInsertRow(database, pr, tpr, num, mash);
    ExecBound(database, sql, binds);
}
