/*
 * Finds the customer number once and answers the customer-specific questions from the cached
 * value. The number and the cloud setting live in two process-wide variables that are filled
 * together, and the web file store is switched to the same pair at that moment. Until both could
 * be read, each call of GetCustomerNumber goes back to the database.
 */
#include "CustomerNumber.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/WebFileStore.h"
#include "platform/db/DbConnection.h"
#include "platform/base/NukError.h"

namespace {

int g_customer = -1;
bool g_saveFilesOnCloud = false;

int readNumber(TDatabase *database, const QString &sql)
{
    auto q = NewSpeedQuery(database);
    q->SQL << sql;
    q->Open();
    const TNukVariant &kbl = q->FieldByName(QStringLiteral("Kbl"));
    return kbl.IsNull() ? -1 : int(kbl.AsInteger());
}

} // namespace

int GetCustomerNumber(TDatabase *database)
{
    if (g_customer != -1)
        return g_customer;
    int number = -1;
    // Inside a transaction a failed statement would abort it: try the project
    // database's Setup under a savepoint.
    const bool inTransaction = RequireConnection(database).inTransaction();
    if (inTransaction)
        ExecSql(database, QStringLiteral("SAVEPOINT customer_number"));
    try {
        number = readNumber(database, QStringLiteral("SELECT Kbl FROM Setup"));
        if (inTransaction)
            ExecSql(database, QStringLiteral("RELEASE SAVEPOINT customer_number"));
    } catch (const NukError &) {
        // Returns the transaction to its state before the failed select; without this PostgreSQL
        // would refuse the fallback query too.
        if (inTransaction)
            ExecSql(database, QStringLiteral("ROLLBACK TO SAVEPOINT customer_number"));
        // Reached only when the first select raised; a Null Kbl there gives -1 and does not lead
        // here.
        number = readNumber(database, QStringLiteral("SELECT Kbl FROM dbkbl.Setup"));
    }
    try {
        const QVariant flag = GetSetupValue(database, QStringLiteral("SaveFilesOnCloud"));
        if (flag.isNull())
            throw NukError(QStringLiteral("SaveFilesOnCloud is Null"));
        // The number is cached only after the flag was read. If Kbl is 1310 but the flag is Null,
        // this call still returns 1310, g_customer stays -1, and the next call repeats the
        // queries.
        g_saveFilesOnCloud = flag.toBool();
        g_customer = number;
        SetWebFileStoreMode(g_saveFilesOnCloud, number);
    } catch (const NukError &) {
        // Not read yet (no such column, or Null): the next call asks again.
    }
    return number;
}

bool SaveFilesOnCloud()
{
    // Triggers no read itself, so GetCustomerNumber must have succeeded earlier for the stored
    // setting to show.
    return g_saveFilesOnCloud;
}

void ResetCustomerNumberCache()
{
    g_customer = -1;
    g_saveFilesOnCloud = false;
    SetWebFileStoreMode(false, -1);
}

// These tests read the database when nothing is cached, and may therefore raise. An unknown
// number, -1, equals none of the codes and answers false.
bool IsCustomer1490(TDatabase *d) { return GetCustomerNumber(d) == 1490; }
bool IsCustomer1000Or1070(TDatabase *d) { return IsCode1000Or1070(GetCustomerNumber(d)); }
bool IsCustomer1140Or1750(TDatabase *d) { const int n = GetCustomerNumber(d); return n == 1140 || n == 1750; }
bool IsCustomer1310(TDatabase *d) { return GetCustomerNumber(d) == 1310; }
bool IsCustomer1380(TDatabase *d) { return GetCustomerNumber(d) == 1380; }
bool IsCustomer1200Or2250(TDatabase *d) { const int n = GetCustomerNumber(d); return n == 1200 || n == 2250; }
bool IsCustomer1110(TDatabase *d) { return GetCustomerNumber(d) == 1110; }
bool IsCustomer1170(TDatabase *d) { return GetCustomerNumber(d) == 1170; }
bool IsCustomer1270(TDatabase *d) { return GetCustomerNumber(d) == 1270; }
bool IsCustomer1830(TDatabase *d) { return GetCustomerNumber(d) == 1830; }
bool IsCustomer1590(TDatabase *d) { return GetCustomerNumber(d) == 1590; }
bool IsCustomer1320(TDatabase *d) { return GetCustomerNumber(d) == 1320; }
bool IsCode1000Or1070(int n) { return n == 1000 || n == 1070; }
bool IsCustomer1430(TDatabase *d) { return GetCustomerNumber(d) == 1430; }
