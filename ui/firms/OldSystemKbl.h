#pragma once

#include <QString>

// The older cost-control system's supplier table KBLxxSPK, reached over
// ODBC (unixODBC through Qt's QODBC driver). The data source, its login and
// password are settings of the group "OldSystem" (Dsn, User, Password), read
// only from the shipped defaults and the administrator's system-wide
// configuration. Errors (no driver, no data source, a refused statement)
// are raised as NukError after the transaction is rolled back.

// Deletes the supplier's row by its code there and, when the firm is a
// purchasing supplier, inserts it again with the firm's name; one
// transaction.
void UpdateOldSystem(const QString &spkNuk, const QString &name, bool isSupplier);
// Deletes the supplier's row.
void DeleteFromOldSystem(const QString &spkNuk);
