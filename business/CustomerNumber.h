#pragma once

class TDatabase;

// The installation's customer number and the switches that change behaviour
// for particular customers. The number is read once per process, together
// with the customer setting SaveFilesOnCloud, and kept; -1 means "not read"
// and is also the answer when Setup.Kbl is Null or missing, in which case
// every call asks the database again.

// Setup.Kbl of the project database, else DbKbl's Setup.Kbl; -1 for Null or
// no row. A failure of the central query propagates.
int GetCustomerNumber(TDatabase *database);
// The SaveFilesOnCloud setting read with the customer number (false until
// the number was read).
bool SaveFilesOnCloud();
// Forgets the cached number and setting (tests).
void ResetCustomerNumberCache();

bool IsCustomer1490(TDatabase *database);
bool IsCustomer1000Or1070(TDatabase *database);
bool IsCustomer1140Or1750(TDatabase *database);
bool IsCustomer1310(TDatabase *database);
bool IsCustomer1380(TDatabase *database);
bool IsCustomer1200Or2250(TDatabase *database);
bool IsCustomer1110(TDatabase *database);
bool IsCustomer1170(TDatabase *database);
bool IsCustomer1270(TDatabase *database);
bool IsCustomer1830(TDatabase *database);
bool IsCustomer1590(TDatabase *database);
bool IsCustomer1320(TDatabase *database);
bool IsCode1000Or1070(int customerNumber);
bool IsCustomer1430(TDatabase *database);
