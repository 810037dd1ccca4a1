#pragma once

#include <QDate>

namespace Dunra {

// The day the rules of notes, invoices and bills count as today (a new
// row's date, the future-date and age checks, the default work month). The
// data module is given one at construction: the computer's own date
// (System) in the program, a fixed day in tests.
class TDocumentClock
{
public:
    virtual ~TDocumentClock() = default;
    virtual QDate Today() const = 0;
    // The computer's own date.
    static const TDocumentClock &System();
};

} // namespace Dunra
