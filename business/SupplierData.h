#pragma once

#include <QDateTime>
#include <QString>

class TDatabase;

// Read services over a supplier's master row (Spk), the customer's
// accounting and contact data (SpkToSpkHH), per-company codes
// (SpkHavarotInfo) and preferred suppliers (SpkMoadaf), with the accounting
// code of an invoice line, the VAT rate of a document and its payment due
// date. Missing rows are no error: they give '', 0 or false. Database errors
// raise to the caller.

// The supplier's name; for customer 1270 from the central supplier index of
// the default company.
QString GetSpkName(TDatabase *database, int spk);
// The supplier's company number (customer 1270: from the central index).
QString GetSpkCompanyNumber(TDatabase *database, int spk);
// Accounting code for the project's company, else the supplier's, else the
// supplier code as text.
QString GetSpkHHCode(TDatabase *database, int spk, const QString &project);
// The code in the maker's system, else the supplier code as text.
QString GetSpkNukCode(TDatabase *database, int spk);
int GetSpkPaymentTerms(TDatabase *database, int spk);
// The payment terms in days as printed; '' for a supplier without terms (a
// printout then leaves the whole terms line out).
QString GetSpkPaymentTermsText(TDatabase *database, int spk);
bool IsPortalSupplier(TDatabase *database, int spk);
bool IsSupplierContractor(TDatabase *database, int spk);
// Contact data from SpkToSpkHH when the supplier has a row there (even when
// the value is empty), else from Spk.
QString GetSpkEmail(TDatabase *database, int spk);
QString GetSpkContact(TDatabase *database, int spk);
QString GetSpkContactTel(TDatabase *database, int spk);
QString GetSpkContactMobile(TDatabase *database, int spk);
// SpkToSpkHH's fax when not empty, else Spk's contact fax, else its Fax1.
QString GetSpkContactFax(TDatabase *database, int spk);
// "(c1,c2,…)" of the preferred suppliers, "(Null)" when there are none, so
// that callers can always write "Spk IN " + the list.
QString GetPreferredSpkList(TDatabase *database);
// The supplier's VAT rate, else the rate of that kind in force at the date,
// else Setup's, else 17. fromFallback, when given, tells whether neither the
// supplier nor the VAT table had a rate (Setup's or 17 was taken).
double GetSpkMamRate(TDatabase *database, int spk, int vatKind, const QDateTime &date, bool *fromFallback = nullptr);
// The project's accounting code, else the project code.
QString GetPrCodHH(TDatabase *database, const QString &project);
// The project's accounting group ('' when none).
QString GetPrGrpHH(TDatabase *database, const QString &project);
// The accounting code of an invoice line's expense code, by customer.
QString BuildSpkAccountCode(TDatabase *database, int spk, int customerNumber, const QString &expenseCode,
                            const QString &project);
// CalcPaymentDueDate with the supplier's payment terms.
QDateTime GetSpkPaymentDueDate(TDatabase *database, int spk, const QDateTime &documentDate);
bool IsTTSFirstDay(TDatabase *database);
// The document date's payment due date for terms in days: whole 30-day
// blocks are months counted from the 14 days before the document date (the
// day clamped to shorter months, the time of day kept), the rest are days.
// Customers 1000 and 1070: a due date already passed moves to the next
// payment day (the 17th or the 2nd) after the server's date.
QDateTime CalcPaymentDueDate(TDatabase *database, int terms, const QDateTime &documentDate);
// The payment day after a date: days 1 to 8 the 17th of its month, days 9
// to 23 the 2nd of the next month, later days the 17th of the next month.
QDate NextPaymentDay(const QDate &date);
