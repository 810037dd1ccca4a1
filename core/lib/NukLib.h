#pragma once

#include <QDate>
#include <QString>

class QSqlDatabase;
class TDatabase;

// The link to the older cost-control database (an ODBC data source): calls
// of its SQL functions, the driver of a data source, index numbers between
// the two systems, and month texts in the forms the two systems exchange
// ("m/yy", "mm.yy", yymm).

// The old database's schema that holds the one-row table Dumy.
extern QString OldSystemSchema;

// The value of a call of an old-system function, as text, evaluated through
// Dumy on the old database (an open QODBC connection). An argument written
// as two double quotes ("") is sent as NULL. The expression is run as it
// stands: callers build its arguments with the literal helpers. A failed
// call raises the driver's error; it is never sent a second time.
QString EvalSqlExpr(const QSqlDatabase &database, const QString &expression);
// The expression with every empty argument ("") as NULL.
QString EmptyArgumentsToNull(const QString &expression);

// The driver registered for a data source: the user's odbc.ini first
// ($ODBCINI, else ~/.odbc.ini), then the system's ($ODBCSYSINI/odbc.ini, else
// /etc/odbc.ini); "InterSystems Cache ODBC" when neither names one.
QString OdbcDriverOfDsn(const QString &dsn);

// The index number of the other system (companydb.Mdd pairs); the number
// itself when it has no pair.
int KblMddToNukMdd(int oldIndex, TDatabase *database);
int NukMddToKblMdd(int index, TDatabase *database);

// "3/07", "3.2007" → "03.07".
QString NormalizeMonthText(const QString &text);
// "11/24" → "2411".
QString MonthTextToYymm(const QString &text);
// "2411" → "11.24".
QString YymmToMonthText(const QString &yymm);
// The month as its work date (the 15th).
QDate YymmToMonthDate(const QString &yymm);
QDate MonthTextToDate(const QString &text);
// The date as "mm.yy".
QString DateToMonthText(const QDate &date);
// "כן" or "לא".
QString YesNoHeb(bool flag);
