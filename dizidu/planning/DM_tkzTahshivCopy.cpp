// TDM_tkz, copies between projects: budget groups, clauses and their
// estimation lines, and a whole project.
#include "DM_tkz.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

namespace {

void refuseSameProject(TDM &dm, const QString &fromPr, const QString &toPr)
{
    if (fromPr.trimmed().compare(toPr.trimmed(), Qt::CaseInsensitive) != 0)
        return;
    dm.Ui().ShowMessage(LangText("The source and target projects are the same", "פרויקט המקור ופרויקט היעד זהים"));
    throw NukAbort();
}

// The table names are the program's own; they still pass the catalogue.
QString checkedTable(TDatabase *db, const QString &table)
{
    if (!TableExists(db, table))
        throw NukError(QStringLiteral("Table does not exist: ") + table);
    return table;
}

} // namespace

void TDM_tkz::CopyTableRows(const QString &table, const QString &fromPr, const QString &keyTable,
                            const QString &keyColumn, const QString &toPr)
{
    TDatabase *db = m_dm.DB;
    checkedTable(db, table);
    // The project column is replaced by name: a text search for "Pr," could
    // hit another column whose name ends in "pr".
    QStringList columns = TableColumnList(db, table).split(QLatin1Char(','));
    QStringList select = columns;
    for (QString &c : select)
        if (c.compare(QLatin1String("pr"), Qt::CaseInsensitive) == 0)
            c = QStringLiteral(":ToPr");
    auto q = NewSpeedQuery(db);
    q->SQL = {QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                  + QStringLiteral(")"),
              QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + table
                  + QStringLiteral(" WHERE Pr= :FromPr")};
    if (!keyColumn.isEmpty()) {
        const QString keys = checkedTable(db, keyTable.isEmpty() ? table : keyTable);
        const QStringList keyTableColumns = TableColumnList(db, keys).toLower().split(QLatin1Char(','));
        if (!columns.join(QLatin1Char(',')).toLower().split(QLatin1Char(',')).contains(keyColumn.toLower())
            || !keyTableColumns.contains(keyColumn.toLower()))
            throw NukError(QStringLiteral("Column does not exist: ") + keyColumn);
        q->SQL << QStringLiteral("AND ") + keyColumn + QStringLiteral(" NOT IN (SELECT ") + keyColumn
                      + QStringLiteral(" FROM ") + keys + QStringLiteral(" WHERE Pr= :ToPr AND ") + keyColumn
                      + QStringLiteral(" IS NOT NULL)");
    }
    q->ParamByName(QStringLiteral("FromPr")).SetAsString(fromPr);
    q->ParamByName(QStringLiteral("ToPr")).SetAsString(toPr);
    q->ExecSQL();
}

void TDM_tkz::CopyDiziduItemsAndGroups(const QString &fromPr, const QString &toPr, bool withEstimation)
{
    refuseSameProject(m_dm, fromPr, toPr);
    TDatabase *db = m_dm.DB;
    BeginDbTransaction(db);
    try {
        CopyTableRows(QStringLiteral("bdgGrp"), fromPr, QString(), QStringLiteral("Grp"), toPr);
        // Before the clauses: the clauses about to be copied still count as
        // missing, so their lines come along and existing clauses keep theirs.
        if (withEstimation)
            CopyTableRows(QStringLiteral("bdgTahshiv"), fromPr, QStringLiteral("bdgSa"), QStringLiteral("Sa"), toPr);
        CopyTableRows(QStringLiteral("bdgSa"), fromPr, QString(), QStringLiteral("Sa"), toPr);
        CommitDbTransaction(db);
    } catch (...) {
        RollbackDbTransaction(db);
        throw;
    }
    MarkDiziduChanged();
}

QStringList TDM_tkz::CopyWholeProject(const QString &fromPr, const QString &toPr)
{
    refuseSameProject(m_dm, fromPr, toPr);
    // One transaction inside (a table that cannot be copied is skipped under
    // its own savepoint).
    return CopyProject(m_dm.DB, fromPr, toPr);
}
