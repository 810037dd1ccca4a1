#pragma once

#include <QDate>
#include <QString>

class TDatabase;

namespace Dunra {

// The stock counts of the equipment system that some customers keep in the
// project database (zdItems, zdSfira, zdNiyudim, zdNiyudimDet).

// The equipment tables hold an item (false when they are missing).
bool HasEquipmentSystem(TDatabase *database);
// The session table (name, '' for "TmpMelayZiud") of every site's and
// item's stock at the date: the last count up to the date plus the
// movements in and out dated from that count's day up to the date; a site
// without a count starts from 0.
void BuildEquipmentStockSnapshot(TDatabase *database, const QString &name, const QDate &date);
// The stock of an item at a site in the snapshot; 0 when none.
double EquipmentStockOf(TDatabase *database, const QString &site, const QString &item, const QString &name = {});
// The date a note's count is written for: the last day of the month before
// the note's month.
QDate EquipmentCountDate(const QDate &noteDate);

} // namespace Dunra
