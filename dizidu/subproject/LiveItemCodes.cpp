/*
 * Loads a contract's item codes through a COPY into one byte buffer with parallel lists of start
 * and end offsets, then answers lookups on them. The constructor appends each field and sorts the
 * offsets if the rows came out of order. IndexOf tries the place after its last hit first and
 * falls back to a binary search.
 */
#include "LiveItemCodes.h"

#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"

#include <algorithm>
#include <numeric>
#include <vector>

TLiveItemCodes::TLiveItemCodes(DbConnection &connection, const QString &pr, const QString &tpr)
{
    PgCopy::Out(connection,
                QStringLiteral("COPY (SELECT Sa FROM ctKK WHERE Pr=%1 AND Tpr=%2 AND Num=0) TO STDOUT")
                    .arg(SqlQuoted(pr), SqlQuoted(tpr)),
                [&](const char *data, int size) {
                    // The size counts the line's closing newline, which is not part of the code.
                    const QByteArrayView field(data, size - 1);
                    m_starts << m_codes.size();
                    // A code with COPY's escapes in it is held as its text.
                    if (field.contains('\\'))
                        m_codes += PgCopy::FieldText(field.toByteArray()).toUtf8();
                    else
                        m_codes += field;
                    m_ends << m_codes.size();
                });
    // The copy gives them in the order the rows lie in; most often that is
    // their order already.
    const auto before = [&](qsizetype a, qsizetype b) {
        return QByteArrayView(m_codes).sliced(m_starts.at(a), m_ends.at(a) - m_starts.at(a))
               < QByteArrayView(m_codes).sliced(m_starts.at(b), m_ends.at(b) - m_starts.at(b));
    };
    std::vector<qsizetype> order(size_t(m_starts.size()));
    std::iota(order.begin(), order.end(), 0);
    // Only the offsets are permuted: for the codes B and A, starts 0, 1 become 1, 0 while the
    // buffer stays BA.
    if (!std::is_sorted(order.begin(), order.end(), before)) {
        std::sort(order.begin(), order.end(), before);
        QList<qsizetype> starts, ends;
        starts.reserve(m_starts.size());
        ends.reserve(m_ends.size());
        for (const qsizetype i : order) {
            starts << m_starts.at(i);
            ends << m_ends.at(i);
        }
        m_starts = std::move(starts);
        m_ends = std::move(ends);
    }
}

QByteArrayView TLiveItemCodes::code(qsizetype i) const
{
    return QByteArrayView(m_codes).sliced(m_starts.at(i), m_ends.at(i) - m_starts.at(i));
}

qsizetype TLiveItemCodes::IndexOf(QByteArrayView wanted) const
{
    if (m_next < m_starts.size() && code(m_next) == wanted)
        return m_next++;
    qsizetype low = 0, high = m_starts.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (code(middle) < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    // low is now the first place whose code is not below the wanted one. A miss leaves m_next as
    // it was.
    if (low == m_starts.size() || code(low) != wanted)
        return -1;
    m_next = low + 1;
    return low;
}
