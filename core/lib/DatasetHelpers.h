#pragma once

#include <QString>
#include <QVariant>

class TDataSet;
class TField;
class TNukParam;

// Working with datasets by ';'-separated field lists, copying and pasting a
// record, locating a record by typed text, and opening lookup and master
// datasets. A value list is one value for one field, else a QVariantList
// with element i for field i. An unknown field name raises the dataset's
// error.

QVariant GetFieldValues(TDataSet &dataSet, const QString &fields);
void PutFieldValues(TDataSet &dataSet, const QString &fields, const QVariant &values);
// For each listed field: the element at its position of a list, or the one
// value for every field.
void SetFieldValues(TDataSet &dataSet, const QVariant &values, const QString &fields);
// ';' list of the data fields (not calculated or lookup).
QString DataFieldNames(const TDataSet &dataSet);
QVariant GetRecordValues(TDataSet &dataSet);
bool FieldValuesEqual(TDataSet &dataSet, const QString &fields, const QVariant &values);
void CopyFieldValues(TDataSet &source, TDataSet &destination, const QString &sourceFields,
                     const QString &destinationFields);
void ClearFields(TDataSet &dataSet, const QString &fields);

// Slots of the application-wide record buffer of copy and paste.
constexpr int RecordBufferSize = 51;
// Copy: the buffer holds the current record's values by field position. A
// record of more fields than the buffer holds is refused (NukError), never
// cut.
void SaveRecordValues(TDataSet &dataSet);
// Paste: when any slot up to the field count holds a value, writes every
// non-Null slot into the field of that position (the dataset must be in edit
// or insert state), each field's change handler silent meanwhile.
void RestoreRecordValues(TDataSet &dataSet);
// Empties the buffer (start of a run, tests).
void ClearRecordValues();

// Locates the first record whose field starts with the text: first a
// case-insensitive partial Locate, else a walk from the first record that
// compares case-sensitively; not found leaves the position. Returns found.
bool LocateText(TDataSet &dataSet, const QString &field, const QString &text);
// LocateText on field, else on the first of the ';' alternatives.
bool LocateTextAlt(TDataSet &dataSet, const QString &field, const QString &alternatives, const QString &text);

void OpenLookupDataSets(TDataSet &dataSet);
void CloseLookupDataSets(TDataSet &dataSet);
// Closes the lookup datasets, opens the master chain, then the field's
// lookup dataset when it is a lookup field.
void OpenMasterDataSets(TDataSet &dataSet, const QString &field);
// The parameter takes the field's type and value (Null clears it).
void AssignParamFromField(TNukParam &param, const TField &field);
// A Null field, or a text field holding '', raises "Field '<name>' must have a
// value".
void CheckFieldHasValue(const TField &field);

// The field := the work month of the text (ParseMonthText); '' clears it.
void SetFieldFromMonthText(TField &field, const QString &text);
// Six digits (ddmmyy) or eight (ddmmyyyy) set the date; a text that is not
// all digits is stored as text; other digit counts change nothing; ''
// clears the field.
void SetFieldFromDateDigits(TField &field, const QString &text);
