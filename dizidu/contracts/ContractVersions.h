#pragma once

#include <QString>

// The version numbers (Num) that one contract's rows hold in a versioned
// table, as an array expression for "Num = ANY (...)": a statement that
// goes over every version of an item then probes the table's key
// (Pr,Tpr,Num,...) once per version instead of reading the contract's
// whole key range for each item. The numbers are found by one probe of the
// key per version (the next number above the last one found), never by
// reading the contract's rows, and they are exactly the numbers the rows
// hold in the statement's snapshot. pr and tpr are SQL expressions of the
// contract's key (parameters or quoted literals); table is the program's
// own table name.
QString ContractVersionsArraySql(const QString &table, const QString &pr, const QString &tpr);
