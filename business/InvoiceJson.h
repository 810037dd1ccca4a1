#pragma once

#include <QString>
#include <QStringList>

class TDatabase;

// An invoice as the outside invoice platform reads it, and its post there.
//
// Shape: {"hm":[{header…,"hmDetAdv":[{line…},…]}]}. The header holds the
// project's accounting code CodHH, the project company's number Cm, CodeSpk
// (the supplier's company number, else its code), Base64File (the scanned
// file) and every column of the invoice row; each line every column of the
// invoice line, KamMeushar and PrcMeushar (the forced value, else the
// smaller of the requested and the delivered value, Nulls as 0) and the
// expense item's bill-system group MashHH. Columns keep their catalogue
// spelling and table order; Null values are left out; flags are true or
// false, date-times "yyyy-MM-ddTHH:mm:ss" (with ".zzz" when the
// milliseconds are not 0), texts escaped as JSON with "/" written "\/".
// Lines are in line-number order.

// The invoice's JSON with the placeholder text Base64FileVal as the file's
// value; '' when the invoice is missing or has no lines. The supplier code
// must be a whole number (NukError otherwise).
QString BuildHmJson(TDatabase *database, const QString &project, const QString &spk, const QString &invoice);
// Posts the invoice's JSON, with the file's Base64 text (no line breaks) in
// place of the placeholder (an empty value when the file does not exist),
// to the address as UTF-8 JSON (30 s time-out) and returns the answer.
// The lines sent are appended to shownLines when given. An invoice that
// BuildHmJson cannot find, or that has no lines, raises before anything is
// sent.
QString PostHmJsonWithFile(TDatabase *database, const QString &project, const QString &spk, const QString &invoice,
                           const QString &filePath, const QString &url, QStringList *shownLines = nullptr);
