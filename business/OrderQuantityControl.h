#pragma once

#include <QDateTime>
#include <QString>

class TDatabase;

// The orders program's control of what a site orders against the
// quantities allotted to the project per item and per item group (Bakara,
// by month in BakaraMon): in total, cumulatively up to the current work
// month, and in the current work month. Used quantities are the delivered
// ones plus the orders not yet delivered and not older than Setup's
// BakaraTakeZudevu days (1 when Null or when the database has no such
// setting), in main-item units.

// The derived table "BakaraBafoal" (Tar, ItemNuk, Kam) of the used
// quantities of an item or a group of the project; values are quoted
// literals.
QString BakaraActualSql(TDatabase *database, const QString &project, const QString &key, bool isGroup);
// Checks the item's allotment, then its group's. Each exceeding allotment
// is shown; in blocking mode (1) the save is abandoned silently (NukAbort)
// right after the first message; modes 0 and 2 only warn, 3 and above
// check nothing. The line's stored quantity is replaced by the new one.
void CheckOrderQuantityLimits(TDatabase *database, const QString &project, const QString &itemNuk,
                              const QDateTime &orderDate, bool supplierOrder, double newQuantity, int orderLine);
