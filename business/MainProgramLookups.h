#pragma once

#include <QDateTime>
#include <QString>

class TDatabase;
class TNukHttp;

// Look-ups of the main program's bills, budget and reports: a document's
// key in the outside document system, a supplier's payment kind, frozen
// flag, order address and contractor code, the VAT rate of a kind at a
// date, bill-system groups, project groups and spaces; the SQL form of the
// payment due date and a plain-text server mail. Missing rows give '', 0
// or false; database errors raise.

// The file name without folder and extension when the outside document
// system is on, else the path unchanged.
QString GetDocumentKey(TDatabase *database, const QString &filePath);
// The supplier's payment kind; 1 when it is 0, Null or missing.
int GetSpkSugTash(TDatabase *database, int spk);
bool IsSupplierFrozen(TDatabase *database, int spk);
// The address for orders: SpkToSpkHH's order address, else its e-mail;
// Spk's e-mail when the supplier has no SpkToSpkHH row.
QString GetSpkOrderEmail(TDatabase *database, int spk);
// The contractor code of a purchasing supplier.
QString GetSpkKblCode(TDatabase *database, int spk);
// The VAT percentage of the kind in force at the date; 0 when none (found,
// when given, tells whether the VAT table had a rate).
double GetMamRateAt(TDatabase *database, int vatKind, const QDateTime &date, bool *found = nullptr);
// The description of the expense item's bill-system group, else of the item.
QString GetMashHHTeur(TDatabase *database, const QString &mash);
// The project's group code ('' when its group is not in PrGrps) and text.
QString GetPrGroupCode(TDatabase *database, const QString &project);
QString GetPrGroupTeur(TDatabase *database, const QString &project);
QString GetSpaceTeur(TDatabase *database, const QString &project, const QString &space);
// The accounting code under which a resource of the project is shown. The
// project's accounting group is Pr.PrGrpHH. Customer 1000: the group ("5"
// when unset), the project in four digits, "-0", the resource's first
// character, "-", the resource, "-", then 2 for an internal contractor and
// 1 otherwise; 1010: the project's accounting code (else the project) "/"
// resource; 1110: group + resource; 1310: project + resource; others:
// group + resource, the resource alone without a group.
QString FormatMashHHCode(TDatabase *database, int contractor, int customer, const QString &resource,
                         const QString &project);
// The 15th of the next month, keeping the time of day.
QDateTime MidOfNextMonth(const QDateTime &date);
// SQL of the payment due date of a document date expression and a terms
// expression (days): whole 30-day blocks plus one are months from 14 days
// before the date, the rest (1 for whole blocks when Setup.TTS_FL is set,
// else 0) less one are days. The SQL twin of CalcPaymentDueDate without the
// late-date rule of customers 1000 and 1070.
QString PaymentDueDateSql(TDatabase *database, const QString &dateExpression, const QString &termsExpression);
// A server mail with no reply-to, normal priority, plain text.
void QueueServerPlainEmail(TNukHttp &http, const QString &recipients, const QString &subject, const QString &body);
