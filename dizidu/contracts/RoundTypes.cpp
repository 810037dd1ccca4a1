/*
 * Chooses the approval-round type for a new record by trying sources in turn: the supplier's or
 * resource's own type, the marked default, then the lowest type. A setting decides whether
 * supplier or resource counts when a field is filled.
 */
#include "RoundTypes.h"

#include "business/BoundSelect.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"

bool IsSugSevevBySupplier(TDatabase *database)
{
    return GetSetupValue(database, QStringLiteral("SugSevevAlpiSpk")).toBool();
}

QVariant DefaultSugSevev(TDatabase *database, const QString &resource, int supplier)
{
    QVariant type;
    if (supplier != 0)
        type = SelectBound(database, QStringLiteral("SELECT SugSevev FROM SpkToSpkHH WHERE Spk=:Spk"),
                           QStringLiteral("SugSevev"), {{QStringLiteral("Spk"), supplier}});
    else
        type = SelectBound(database, QStringLiteral("SELECT SugSevev FROM MashMasad WHERE Mash=:Mash"),
                           QStringLiteral("SugSevev"), {{QStringLiteral("Mash"), resource}});
    // Validity is the test, not the value, so a type of 0 counts as found.
    if (type.isValid())
        return type;
    type = SelectBound(database, QStringLiteral("SELECT Sug FROM htmSugSevev WHERE Dflt=1 ORDER BY Sug LIMIT 1"),
                       QStringLiteral("Sug"));
    if (type.isValid())
        return type;
    return SelectBound(database, QStringLiteral("SELECT Sug FROM htmSugSevev ORDER BY Sug LIMIT 1"),
                       QStringLiteral("Sug"));
}

// The two keys never stand in for one another: with the setting on and supplier 0, the field stays
// as it was even when a resource is given.
void SetDefaultSugSevev(TDatabase *database, TField &field, const QString &resource, int supplier)
{
    const bool bySupplier = IsSugSevevBySupplier(database);
    if (bySupplier && supplier != 0)
        field.SetValue(DefaultSugSevev(database, QString(), supplier));
    else if (!bySupplier && !resource.isEmpty())
        field.SetValue(DefaultSugSevev(database, resource, 0));
}
