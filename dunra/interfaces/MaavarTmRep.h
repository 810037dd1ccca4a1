#pragma once

#include "MaavarRep.h"

namespace Dunra {

// "דו\"ח ביצוע - תעודות משלוח": the delivery-note lines of the kind the
// control transfer takes (for "הכל" the unbilled remainder), by project,
// resource and the notes' month.
class TMaavarTmRep : public TMaavarRep
{
    Q_OBJECT
public:
    TMaavarTmRep(TDM &dm, TMaavarBakara &transfer, TMaavarPreRep &settings, QObject *owner = nullptr);

protected:
    TMaavarSource Source() const override;
};

} // namespace Dunra
