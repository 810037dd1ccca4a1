#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TQuery;

// count consecutive numbers of field in the table, above every stored one
// and every one another session holds through NextFieldNumber (same table,
// field and key values), held until the current transaction ends. Call it
// inside the transaction that writes them: a NextFieldNumber of another
// session meanwhile skips them, and a second reservation of the same range
// waits for this transaction. Returns the first number. (Implemented beside
// NextFieldNumber, whose reservations it shares.)
qint64 ReserveNumberRange(TQuery &dataSet, const QString &tableName, const QString &fieldName,
                          const QString &keyFields, int count);

// For each row of key values (keyFields' order; a value compares as its
// text, none may be Null), the number NextFieldNumber would hand out for a
// record with those keys: above every stored one, skipping the ones another
// session holds. Each is held until the current transaction ends, like
// ReserveNumberRange's (call it inside the transaction that writes them; a
// reservation of the same keys meanwhile waits for it). Equal rows get the
// same number. Two statements however many rows.
QList<qint64> ReserveNextNumbers(TQuery &dataSet, const QString &tableName, const QString &fieldName,
                                 const QString &keyFields, const QList<QStringList> &keyValues);
