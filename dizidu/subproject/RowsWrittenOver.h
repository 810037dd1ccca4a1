#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class TDatabase;

// The rows of one stretch of a table's key (a bill's reports of a contract,
// a bidder's prices) written over by an import in one go. An import given
// again mostly repeats what is there: a row already as wanted is left
// alone, a row that differs is updated in place (when most differ, deleted
// and inserted anew), only a missing one is inserted, and only rows that go
// are deleted. Deleting the stretch and
// inserting it whole would write every row twice, and the inserts would
// meet the deleted rows' entries in the keys at each step. Rows are
// compared as COPY's text of their values (a number as the shortest text
// that reads back as itself, as the server gives it back), so a row left
// alone holds exactly what writing it again would have stored.
class TRowsWrittenOver
{
public:
    // table: the table written; range: its key columns fixed for the stretch
    // with their values (e.g. Pr, Tpr and Num of a bill); key: the column
    // telling the stretch's rows apart; values: the columns written.
    TRowsWrittenOver(TDatabase *database, QString table, QList<std::pair<QString, QString>> range, QString key,
                     QStringList values);

    // A row as it is to be: its key's and values' COPY text, the values tab
    // separated ("5\t\\N"), without the line's end. Given once per key.
    void Want(const QByteArray &key, const QByteArray &values);
    // Room for about rows wanted rows.
    void Reserve(qsizetype rows);
    // A key whose row, if there is one, goes (when it is not wanted).
    void Drop(const QByteArray &key);
    qsizetype Wanted() const { return m_starts.size(); }

    // Inside the caller's transaction: reads the stretch's rows and writes
    // them over. With dropOthers every row not wanted goes, else only the
    // dropped ones. With more rows changed than unchanged the changed rows
    // are deleted and inserted anew instead (with dropOthers the stretch is
    // deleted and written whole). A row another user inserted after the
    // read is met by an upsert instead of refusing the whole write. Throws
    // TStopped when BeforePiece said no (the transaction is the caller's to
    // roll back).
    void Write(bool dropOthers);

    // The new rows are sent RowsPerPiece at a time (0: at once), each piece
    // told first by the index (in the order wanted) of its first row.
    std::function<bool(qsizetype wanted)> BeforePiece;
    qsizetype RowsPerPiece = 0;
    struct TStopped
    {
    };

private:
    // What Write finds and does: rows left alone, updated, deleted and
    // inserted.
    struct TCounts
    {
        qsizetype kept = 0, updated = 0, deleted = 0, inserted = 0;
    };

    QString rangeCondition(const QString &alias) const;
    QString columnList() const;
    // The stretch's values in COPY's text, each followed by a tab.
    QByteArray rangePrefix() const;
    // The wanted row i: its line (key, tab, values) without the line's end,
    // and its key.
    QByteArrayView line(qsizetype i) const;
    QByteArrayView key(qsizetype i) const;
    // The rows (COPY text of key, values and Gone, one a line) staged
    // after the stretch's values in a session table of the written
    // columns' types.
    void stage(const QByteArray &rows);

    TDatabase *m_database;
    QString m_table, m_key;
    QList<std::pair<QString, QString>> m_range;
    QStringList m_values;
    // The wanted rows' lines one after another (a large import makes no
    // allocation per row), where each starts, and (built only when the
    // stretch has rows) the row of each key.
    QByteArray m_rows;
    QList<qsizetype> m_starts;
    QHash<QByteArrayView, qsizetype> m_index;
    QSet<QByteArray> m_dropped;
    TCounts m_counts;
};
