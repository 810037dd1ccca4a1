#pragma once

#include <QString>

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
