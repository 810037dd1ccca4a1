#pragma once

#include <QString>
#include <QStringList>

class TDatabase;
class TNukHttp;

// The maker's central catalogue (units, items, suppliers and the chapter /
// subject / group classification) taken from eight downloaded text files
// into the customer's tables in one transaction, and the process's HTTP
// client of the synchronisation and the price-index update.

// The process's synchronisation client (owned here); nullptr until
// CreateSyncHttp.
extern TNukHttp *SyncHttp;
void CreateSyncHttp();
// Frees the client and makes a new one.
void ResetSyncHttp();
void FreeSyncHttp();
// Called before each request of the synchronisation window; nothing to do.
void BeforeSyncRequest();
