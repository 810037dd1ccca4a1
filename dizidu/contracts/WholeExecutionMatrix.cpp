/*
 * Counts the live objects per data module and matrix in one static table; a matrix is whole while
 * its count is above zero, so nested objects end correctly in any order.
 */
#include "WholeExecutionMatrix.h"

#include <QHash>
#include <QPair>

namespace {

// Per data module and matrix, how many are alive (they may nest).
using Key = QPair<const TDM *, int>;

QHash<Key, int> &alive()
{
    static QHash<Key, int> counts;
    return counts;
}

Key keyOf(const TDM &dm, TItemMatrix matrix)
{
    return {&dm, int(matrix)};
}

} // namespace

TWholeExecutionMatrix::TWholeExecutionMatrix(const TDM &dm, TItemMatrix matrix)
    : m_dm(dm)
    , m_matrix(matrix)
{
    ++alive()[keyOf(m_dm, m_matrix)];
}

TWholeExecutionMatrix::~TWholeExecutionMatrix()
{
    const Key key = keyOf(m_dm, m_matrix);
    // Removing the spent entry keeps no module's address behind.
    if (--alive()[key] <= 0)
        alive().remove(key);
}

bool TWholeExecutionMatrix::IsOn(const TDM &dm, TItemMatrix matrix)
{
    return alive().value(keyOf(dm, matrix)) > 0;
}
