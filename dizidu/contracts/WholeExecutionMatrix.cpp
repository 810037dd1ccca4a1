#include "WholeExecutionMatrix.h"

#include <QHash>

namespace {

// Per data module, how many are alive (they may nest).
QHash<const TDM *, int> &alive()
{
    static QHash<const TDM *, int> counts;
    return counts;
}

} // namespace

TWholeExecutionMatrix::TWholeExecutionMatrix(const TDM &dm)
    : m_dm(dm)
{
    ++alive()[&m_dm];
}

TWholeExecutionMatrix::~TWholeExecutionMatrix()
{
    if (--alive()[&m_dm] <= 0)
        alive().remove(&m_dm);
}

bool TWholeExecutionMatrix::IsOn(const TDM &dm)
{
    return alive().value(&dm) > 0;
}
