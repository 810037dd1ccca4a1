#pragma once

#include <QString>
#include <functional>
#include <optional>

class TDatabase;
class TDataSet;
class TField;
class TQuery;

// The rules that the supplier datasets of the three programs share (a
// query over Spk joined with SpkToSpkHH, writing Spk only). Local suppliers
// have negative codes from -1000 downward; suppliers from the maker's
// catalogue (positive codes) may be edited but the next synchronisation
// overwrites them; customers 1000 and 1070 neither edit nor delete
// suppliers here; a supplier is deleted only when nothing refers to it; a
// changed code of an existing supplier moves all its documents and price
// data to the new code.
//
// Refusals show their message and abort silently (NukAbort), leaving the
// dataset in its state. The writes a rule asks for (the code move, the
// removal of a deleted supplier's satellite rows) run inside the dataset's
// own write of the record, in its transaction: a failed write leaves none
// of them done.

// The SpkToSpkHH columns of the supplier dataset, never written through it
// and never prefixed in its ORDER BY.
QString SpkDatasetFixedFields();

// Before open: the fixed fields as the non-updatable and the ORDER BY
// exception fields, with no table name for the exceptions.
void SetSpkDatasetFixedFields(TDatabase *database, TQuery &dataSet);
// New record: Spk := NextLocalSpkCode.
void AssignNewLocalSpkCode(TDatabase *database, TDataSet &dataSet);
// After insert / after edit: Spk editable only while a new record is made.
void UnlockSpkField(TDatabase *database, TDataSet &dataSet);
void LockSpkField(TDatabase *database, TDataSet &dataSet);

// Chooses a contractor from the contractor pick list; its displayed value,
// or nothing when the list was cancelled.
using TContractorChooser = std::function<std::optional<QString>(TDatabase *)>;
// The chooser the program installs (the shared contractor pick list,
// ui/controls/ContractorPickList.h); an empty one removes it.
void InstallContractorChooser(TContractorChooser chooser);
// Before insert, customers 1000 and 1070 only: a contractor chosen from the
// list (the given chooser, else the installed one; none at all is refused
// with a message) may be defined as a purchasing supplier instead; Yes to
// that question abandons the insert.
void AskDefinePurchasingSupplier(TDatabase *database, const TContractorChooser &chooser = {});
// Before edit: customers 1000 and 1070 abandon at once; a catalogue
// supplier gets the synchronisation notice.
void CheckSpkEditAllowed(TDatabase *database, TDataSet &dataSet);
// Before post: local codes negative, the company number not another
// supplier's, a name for a new supplier; a changed code is refused when
// the new code exists, else confirmed and the move of the old code's
// documents joins the write of the record.
void CheckSpkBeforePost(TDatabase *database, TQuery &dataSet);
// An editable supplier code above 0 is refused.
void CheckLocalSpkNegative(TDatabase *database, const TField &spk);
// Before delete: confirmed; refused for customers 1000 and 1070 and for a
// supplier with orders, a price list, delivery notes, invoices or a
// contract; the satellite rows (SpkToSpkHH, SpkMoadaf, YmSpk, SpkFiles,
// SpkHavarotInfo) go with the record's delete.
void CheckSpkCanDelete(TDatabase *database, TQuery &dataSet);

// The code for a new local supplier: one below the lowest code when that is
// below -999, else -1000.
int NextLocalSpkCode(TDatabase *database);
// Moves the supplier's orders, delivery notes, invoices, bills and price
// data, and every further row that holds its code, from the old code to the
// new one in one transaction (joining the caller's when one is open);
// order numbers of the old code follow the last order number of the new
// one. A delivery note, invoice or supplier bill number that both codes
// have in one project is shown and the move is abandoned (NukAbort) before
// anything is written. A database error rolls the whole move back and
// raises. The supplier's own row is left to the caller's post.
void MoveSpkDocuments(TDatabase *database, int oldCode, int newCode);
