#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <QString>

// The current row's value of a field as text: empty when the dataset is
// missing, closed or empty, when it has no such field, or when the value is
// null. The data module's facets read their master rows through this.
inline QString CurrentText(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}
