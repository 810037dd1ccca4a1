#pragma once

#include <QString>
#include <QStringList>

// The database triggers of the project schema, in PL/pgSQL. Each original
// trigger on two events is two statement triggers over one function, as
// transition tables require. The acting user comes from the session values
// nuk.user_name and nuk.do_trigger; an unset value means "no stamp, no log".

// The statements creating the trigger of that name (the first of its pair)
// on its table in the schema; empty for an unknown name.
QStringList TriggerStatements(const QString &name, const QString &schema);

// The statement that cuts the level codes of every item of the schema from
// its contract version's widths, as the trigger ctKK_LevelCodes keeps them:
// the fill of a database made before the items kept them.
QString ItemLevelCodesFill(const QString &schema);

// The level codes of an item as the trigger ctKK_LevelCodes cuts them
// (SaMivne, SaPrk, SaTatPrk, comma separated) from its code sa, given the
// widths its contract version gives each level (ItemLevelWidths, read of
// the version's row as t; Null where the version has none). A writer that
// knows the widths writes the codes with the item, and the trigger finds
// nothing to write again.
QString ItemLevelCodes(const QString &sa, const QStringList &widths);
QStringList ItemLevelWidths();

// The condition, inside a statement trigger function on ctKK, under which
// the update that fired it set none of the columns any kept figure or code
// reads (the triggers ctKK_Changes mark it): its upkeep has nothing to do.
QString ItemUpdateUnwatched();

// The stamps of an update of ctKK (UserUpdated, TimeUpdated) as the trigger
// ctKK_OnUpdateNew writes them, for the SET list of an update run by the
// user (not from a trigger): a bulk update that writes them itself spares
// the trigger's call on every row, and each row comes out the same.
QString ItemUpdateStamps();

// The stamps of an insert into ctKK (UserInserted, TimeInserted, in that
// order) as the trigger ctKK_OnInsertNew writes them, for the values of an
// insert run by the user (not from a trigger): a bulk insert that writes
// them itself spares the trigger's call on every row.
QString ItemInsertStamps();
