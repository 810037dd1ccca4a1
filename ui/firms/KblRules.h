#pragma once

#include <QString>

class TDatabase;

// The rules of the contractor card and its contact persons that need no
// window: field formats, code numbering and the codes other systems get.

// Digits and '-' only, neither first nor last '-'; an empty fax is valid.
bool IsValidFax(const QString &fax);
// A user part before the first '@', a domain after it holding no further
// '@', split at its first '.' into a non-empty name and a non-empty suffix.
bool IsValidEmail(const QString &email);
// Digits, blanks and '-' only (an empty number is valid).
bool IsValidMobile(const QString &mobile);
// Payment terms (net plus days) must fall on the 2nd or 17th: TTS modulo 30
// is 2 or 17. A null TTS counts as 0 and fails.
bool IsValidPaymentTerms(const QVariant &tts);
// The vehicle-fleet system's payment code for the payment terms: 2 -> 10,
// 32 -> 1, 62 -> 2, 92 -> 3, 122 -> 4, anything else (and null) -> 0.
int VehiclePaymentCode(const QVariant &tts);
// The supplier code a firm gets when it becomes a purchasing supplier: the
// number "-9" followed by the firm's code (5123 -> -95123); 0 when the code
// is not a whole number.
int ProposedSpkCode(const QString &kbl);
// The contact person's code for the lead-registration service: "12", the
// firm's code padded with zeros to 7, the person's number padded to 4.
QString L2SCode(const QString &kbl, const QString &worker);
// The code of a new firm: the highest numeric code of companydb.Kbl plus 1,
// at least 5000.
QString NextKblCode(TDatabase *database);
// The next number of a firm's contact person: the highest numeric worker
// number of the firm plus 1, or 1.
QString NextWorkerNumber(TDatabase *database, const QString &kbl);
// The schema that holds the vehicle-fleet system's Sapak table, from the
// settings (default "tamlen"); empty when the setting is not an identifier.
QString VehicleSchema();
// The conference answer's text for 1, 2, 3, and back; any other text -> 0.
QString KenesStatusText(int status);
int KenesStatusFromText(const QString &text);

#include <QVariantList>
#include <QVariantMap>

// The first row of a select with '?' placeholders, keys lower-cased; empty
// when no row. Database errors propagate.
QVariantMap ReadFirstRow(TDatabase *database, const QString &sql, const QVariantList &values = {});
// Every row of such a select.
QList<QVariantMap> ReadRows(TDatabase *database, const QString &sql, const QVariantList &values = {});
