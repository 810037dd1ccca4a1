// A stretch of a table's rows written over by an import.
#include "RowsWrittenOver.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"

#include <algorithm>
#include <vector>

namespace {

const QString kStaged = QStringLiteral("RowsWrittenOver");
// Staged rows beyond which the join is planned on the staged table's
// statistics.
constexpr qsizetype kAnalyzedFrom = 1000;

} // namespace

TRowsWrittenOver::TRowsWrittenOver(TDatabase *database, QString table, QList<std::pair<QString, QString>> range,
                                   QString key, QStringList values)
    : m_database(database), m_table(std::move(table)), m_key(std::move(key)), m_range(std::move(range)),
      m_values(std::move(values))
{
}

void TRowsWrittenOver::Reserve(qsizetype rows)
{
    m_starts.reserve(rows);
}

void TRowsWrittenOver::Want(const QByteArray &key, const QByteArray &values)
{
    m_starts << m_rows.size();
    m_rows += key;
    m_rows += '\t';
    m_rows += values;
    m_rows += '\n';
}

QByteArrayView TRowsWrittenOver::line(qsizetype i) const
{
    const qsizetype end = i + 1 < m_starts.size() ? m_starts.at(i + 1) : m_rows.size();
    return QByteArrayView(m_rows).sliced(m_starts.at(i), end - m_starts.at(i) - 1);
}

QByteArrayView TRowsWrittenOver::key(qsizetype i) const
{
    // A key's COPY text has its tabs escaped: the first tab ends it.
    const QByteArrayView whole = line(i);
    return whole.first(whole.indexOf('\t'));
}

void TRowsWrittenOver::Drop(const QByteArray &key)
{
    m_dropped.insert(key);
}

QString TRowsWrittenOver::rangeCondition(const QString &alias) const
{
    QStringList parts;
    for (const auto &[column, value] : m_range)
        parts << alias + QLatin1Char('.') + column + QLatin1Char('=') + SqlQuoted(value);
    return parts.join(QStringLiteral(" AND "));
}

QString TRowsWrittenOver::columnList() const
{
    QStringList columns;
    for (const auto &range : m_range)
        columns << range.first;
    return columns.join(QLatin1Char(',')) + QLatin1Char(',') + m_key + QLatin1Char(',') + m_values.join(QLatin1Char(','));
}

QByteArray TRowsWrittenOver::rangePrefix() const
{
    QByteArray prefix;
    for (const auto &range : m_range) {
        PgCopy::AppendText(prefix, range.second);
        prefix += '\t';
    }
    return prefix;
}

void TRowsWrittenOver::stage(const QByteArray &rows)
{
    DropTempTable(m_database, kStaged);
    // The written columns' own types, whatever the table gives them.
    ExecSql(m_database, QStringLiteral("CREATE TEMP TABLE ") + kStaged + QStringLiteral(" AS SELECT ") + columnList()
                            + QStringLiteral(",true AS Gone FROM ") + m_table + QStringLiteral(" WITH NO DATA"));
    const QByteArray prefix = rangePrefix();
    qsizetype from = 0;
    PgCopy::In(RequireConnection(m_database),
               QStringLiteral("COPY ") + kStaged + QStringLiteral(" (") + columnList() + QStringLiteral(",Gone) FROM STDIN"),
               [&](QByteArray &piece) {
                   // A piece of whole rows, each after the stretch's values.
                   piece.clear();
                   while (from < rows.size() && piece.size() < 256 * 1024) {
                       const qsizetype end = rows.indexOf('\n', from) + 1;
                       piece += prefix;
                       piece += QByteArrayView(rows).sliced(from, end - from);
                       from = end;
                   }
                   return from < rows.size();
               });
    if (rows.count('\n') >= kAnalyzedFrom)
        AnalyzeTempTable(m_database, kStaged, m_key + QStringLiteral(",Gone"));
}

void TRowsWrittenOver::Write(bool dropOthers)
{
    m_counts = {};
    DbConnection &c = RequireConnection(m_database);
    // The stretch as it is, each row as its key's text, a tab and its values'
    // text: compared with the wanted rows as they stand.
    QByteArray staged;
    std::vector<bool> met(size_t(m_starts.size()), false);
    QList<qsizetype> changed;
    const auto gone = [&](QByteArrayView key) {
        // The values are not read for a row that goes.
        staged += key;
        for (qsizetype v = 0; v < m_values.size(); ++v)
            staged += "\t\\N";
        staged += "\tt\n";
    };
    PgCopy::Out(c,
                QStringLiteral("COPY (SELECT ") + m_key + QLatin1Char(',') + m_values.join(QLatin1Char(','))
                    + QStringLiteral(" FROM ") + m_table + QStringLiteral(" a WHERE ") + rangeCondition(QStringLiteral("a"))
                    + QStringLiteral(") TO STDOUT"),
                [&](const char *data, int size) {
                    // The wanted rows are looked up by key only when the
                    // stretch has rows (a first import has none).
                    if (m_index.isEmpty() && !m_starts.isEmpty()) {
                        m_index.reserve(m_starts.size());
                        for (qsizetype i = 0; i < m_starts.size(); ++i)
                            m_index.insert(key(i), i);
                    }
                    const QByteArrayView read = QByteArrayView(data, size).chopped(1);
                    const QByteArrayView readKey = read.first(read.indexOf('\t'));
                    const auto wanted = m_index.constFind(readKey);
                    if (wanted != m_index.cend()) {
                        met[size_t(*wanted)] = true;
                        if (read == line(*wanted)) {
                            ++m_counts.kept;
                            return;
                        }
                        ++m_counts.updated;
                        changed << *wanted;
                    } else if (dropOthers || m_dropped.contains(readKey.toByteArray())) {
                        ++m_counts.deleted;
                        gone(readKey);
                    }
                });
    // Mostly changed: deleting the changed rows and inserting them anew
    // costs less than updating most of the stretch row by row (a row
    // updated is written again with both its keys all the same).
    if (m_counts.updated > m_counts.kept) {
        if (dropOthers) {
            // Nothing of the stretch stays but what is wanted: it is
            // deleted by its key and written whole.
            ExecSql(m_database, QStringLiteral("DELETE FROM ") + m_table + QStringLiteral(" a WHERE ")
                                    + rangeCondition(QStringLiteral("a")));
            m_counts.deleted += m_counts.kept + m_counts.updated;
            m_counts.kept = 0;
            std::fill(met.begin(), met.end(), false);
            staged.clear();
        } else {
            for (const qsizetype i : std::as_const(changed)) {
                met[size_t(i)] = false;
                gone(key(i));
            }
            m_counts.deleted += m_counts.updated;
        }
        m_counts.updated = 0;
        changed.clear();
    }
    for (const qsizetype i : std::as_const(changed)) {
        staged += line(i);
        staged += "\tf\n";
    }
    changed.clear();
    if (!staged.isEmpty()) {
        stage(staged);
        staged.clear();
        const QString match = QStringLiteral(" AND ") + rangeCondition(QStringLiteral("t")) + QStringLiteral(" AND t.")
                              + m_key + QStringLiteral("=s.") + m_key;
        if (m_counts.deleted > 0)
            ExecSql(m_database, QStringLiteral("DELETE FROM ") + m_table + QStringLiteral(" t USING ") + kStaged
                                    + QStringLiteral(" s WHERE s.Gone") + match);
        if (m_counts.updated > 0) {
            QStringList set;
            for (const QString &v : m_values)
                set << v + QStringLiteral("=s.") + v;
            ExecSql(m_database, QStringLiteral("UPDATE ") + m_table + QStringLiteral(" t SET ")
                                    + set.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + kStaged
                                    + QStringLiteral(" s WHERE NOT s.Gone") + match);
        }
    }
    // The rows not there yet, in the order given.
    QList<qsizetype> fresh;
    for (qsizetype i = 0; i < m_starts.size(); ++i)
        if (!met[size_t(i)])
            fresh << i;
    m_counts.inserted = fresh.size();
    if (fresh.isEmpty())
        return;
    const QByteArray prefix = rangePrefix();
    ExecSql(m_database, QStringLiteral("SAVEPOINT rows_written_over"));
    try {
        qsizetype next = 0;
        PgCopy::In(c, QStringLiteral("COPY ") + m_table + QStringLiteral(" (") + columnList() + QStringLiteral(") FROM STDIN"),
                   [&](QByteArray &piece) {
                       piece.clear();
                       if (BeforePiece && !BeforePiece(fresh.at(next)))
                           throw TStopped{};
                       const qsizetype end = RowsPerPiece > 0 ? qMin(fresh.size(), next + RowsPerPiece) : fresh.size();
                       for (; next < end; ++next) {
                           piece += prefix;
                           piece += line(fresh.at(next));
                           piece += '\n';
                       }
                       return next < fresh.size();
                   });
        ExecSql(m_database, QStringLiteral("RELEASE SAVEPOINT rows_written_over"));
        return;
    } catch (const NukError &e) {
        if (e.sqlState() != QLatin1String("23505"))
            throw;
    }
    // Another user wrote a row of one of these keys since the read (and
    // committed it): the import's value replaces it, as it replaces the
    // rows read.
    ExecSql(m_database, QStringLiteral("ROLLBACK TO SAVEPOINT rows_written_over"));
    QByteArray rows;
    for (const qsizetype i : std::as_const(fresh)) {
        rows += line(i);
        rows += "\tf\n";
    }
    stage(rows);
    QStringList keyColumns, set;
    for (const auto &range : m_range)
        keyColumns << range.first;
    for (const QString &v : m_values)
        set << v + QStringLiteral("=EXCLUDED.") + v;
    ExecSql(m_database, QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (") + columnList()
                            + QStringLiteral(") SELECT ") + columnList() + QStringLiteral(" FROM ") + kStaged
                            + QStringLiteral(" ON CONFLICT (") + keyColumns.join(QLatin1Char(',')) + QLatin1Char(',') + m_key
                            + QStringLiteral(") DO UPDATE SET ") + set.join(QLatin1Char(',')));
}
