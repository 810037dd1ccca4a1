/*
 * Answers today's date from the computer's own clock through one shared object, made on first use.
 */
#include "DocumentClock.h"

namespace Dunra {

namespace {

class TSystemClock : public TDocumentClock
{
public:
    QDate Today() const override { return QDate::currentDate(); }
};

} // namespace

const TDocumentClock &TDocumentClock::System()
{
    static const TSystemClock clock;
    return clock;
}

} // namespace Dunra
