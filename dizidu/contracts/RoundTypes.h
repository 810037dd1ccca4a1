#pragma once

#include <QString>
#include <QVariant>

class TDatabase;
class TField;

// The approval-round type (SugSevev) a new document or contract starts with:
// the supplier's own type when round types follow the supplier, else the
// resource's, else the default type of htmSugSevev. Database errors raise.

// The setting SugSevevAlpiSpk.
bool IsSugSevevBySupplier(TDatabase *database);
// The supplier's round type when a supplier code is given (non-zero), else
// the resource's; either missing falls back to the type marked Dflt, then to
// the lowest type. Null when htmSugSevev is empty.
QVariant DefaultSugSevev(TDatabase *database, const QString &resource, int supplier);
// By supplier when the setting says so and a supplier is given, by resource
// when it does not and a resource is given; otherwise the field is left.
void SetDefaultSugSevev(TDatabase *database, TField &field, const QString &resource, int supplier);
