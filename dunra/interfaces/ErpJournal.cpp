/*
 * Writes a journal entry as one header row and numbered line rows into tables of a PostgreSQL
 * schema named by the caller. The schema name is checked first, then the header table is locked,
 * the next number taken, and the header and lines inserted. It neither begins nor commits a
 * transaction: the caller must have one open, which also holds the lock until it ends.
 */
#include "ErpJournal.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QRegularExpression>

namespace Dunra {

namespace {

// An invalid date becomes a null QVariant, so NULL is stored. Otherwise the inserts cast the text
// back to a timestamp, without fractions of a second.
QVariant wall(const QDateTime &d)
{
    // Wall-clock text: the value is stored as typed, with no zone.
    return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}

// Keeps a reference to the connection, which must outlive the journal.
class TSchemaErpJournal : public TErpJournal
{
public:
    explicit TSchemaErpJournal(DbConnection &c) : m_c(c) {}

    int WriteEntry(const QString &erpDatabase, const TErpJournalEntry &entry) override
    {
        // A schema name cannot be a bound parameter, so it is spliced into the SQL and must be a
        // plain identifier of 1 to 63 characters. Unquoted, it is folded to lower case by
        // PostgreSQL: Sap means schema sap.
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
        const QString db = erpDatabase.trimmed();
        if (!ident.match(db).hasMatch())
            throw NukError(LangText(QStringLiteral("Invalid ERP database name: %1").arg(db),
                                    QStringLiteral("שם בסיס נתונים שגוי של מערכת ה-ERP: %1").arg(db)));
        const QString entries = db + QStringLiteral(".M4U_NS_JournalEntries"),
                      lines = db + QStringLiteral(".M4U_NS_JournalEntryLines");
        // Two writers never take the same number: the second waits here
        // until the first commits or rolls back.
        m_c.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(entries));
        // Must follow the lock, or two writers could read the same maximum. An empty table gives
        // 1; a largest number of 41 gives 42.
        const DbConnection::CommandResult last =
            m_c.execParams(QStringLiteral("SELECT COALESCE(MAX(EntryID),0)+1 FROM %1").arg(entries), {});
        const int id = last.firstRow.value(0).toInt();
        const QVariant refDate = entry.RefDate.isValid() && !entry.RefDate.isNull()
                                     ? wall(entry.RefDate.toDateTime())
                                     : QVariant();
        m_c.execParams(QStringLiteral("INSERT INTO %1 (EntryID,Memo,ProjectCode,RefDate,DueDate,TaxDate,AutoLookupAccounts,"
                                      "ResultObjectNumber,TransferStatus,U_PMonth,U_Project,Reference2) VALUES "
                                      "(?,?,?,CAST(? AS timestamp),CAST(? AS timestamp),CAST(? AS timestamp),0,0,-1,?,?,?)")
                           .arg(entries),
                       {id, entry.Memo, entry.ProjectCode, refDate, wall(entry.DueDate), wall(entry.TaxDate), entry.PMonth,
                        entry.ProjectCode, entry.Reference2});
        // Incremented before use, so the lines get 1, 2, 3 in list order. The comparison of Debit
        // with 0 turns a negative zero into a plain 0.
        int lineId = 0;
        for (const TErpJournalEntry::TLine &l : entry.Lines)
            m_c.execParams(QStringLiteral("INSERT INTO %1 (EntryID,LineID,AccountCode,Debit,LineMemo,ProjectCode,RefDate,"
                                          "DueDate,TaxDate,Reference2) VALUES (?,?,?,CAST(? AS double precision),?,?,"
                                          "CAST(? AS timestamp),CAST(? AS timestamp),CAST(? AS timestamp),?)")
                               .arg(lines),
                           {id, ++lineId, l.AccountCode, l.Debit == 0 ? 0.0 : l.Debit, entry.Memo, entry.ProjectCode, refDate,
                            wall(entry.DueDate), wall(entry.TaxDate), entry.Reference2},
                           DbConnection::StatementUse::Repeated);
        return id;
    }

private:
    DbConnection &m_c;
};

} // namespace

// The connection is borrowed, not owned.
std::unique_ptr<TErpJournal> NewSchemaErpJournal(DbConnection &connection)
{
    return std::make_unique<TSchemaErpJournal>(connection);
}

} // namespace Dunra
