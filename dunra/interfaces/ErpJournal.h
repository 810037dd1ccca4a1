#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class DbConnection;

namespace Dunra {

// One journal entry for the ERP's interface tables: the header and its
// lines in the order written (LineID 1, 2, … follows that order).
struct TErpJournalEntry {
    QString Memo;
    QString ProjectCode;
    QVariant RefDate; // the reporting period; invalid: NULL
    QDateTime DueDate, TaxDate;
    QString PMonth; // yyyyMM
    QString Reference2;
    struct TLine {
        QString AccountCode;
        double Debit = 0;
    };
    QList<TLine> Lines;
};

// Where correcting journal entries go: the ERP's interface tables
// M4U_NS_JournalEntries and M4U_NS_JournalEntryLines of the ERP database
// named by the company.
class TErpJournal
{
public:
    virtual ~TErpJournal() = default;
    // Writes the entry and its lines inside the caller's open transaction
    // and returns its EntryID. Errors propagate (the caller's transaction
    // then undoes everything).
    virtual int WriteEntry(const QString &erpDatabase, const TErpJournalEntry &entry) = 0;
};

// The journal in the same PostgreSQL database as the project: the ERP
// database name is a schema (an identifier only, else refused), written on
// the given connection, so the invoice lines, their log and the journal
// commit together. The entry number is the table's largest plus one, taken
// while the table is locked against other writers until the transaction
// ends.
std::unique_ptr<TErpJournal> NewSchemaErpJournal(DbConnection &connection);

} // namespace Dunra
