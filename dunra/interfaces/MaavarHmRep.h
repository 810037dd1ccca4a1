#pragma once

#include "MaavarRep.h"

namespace Dunra {

// "דו\"ח ביצוע - חשבוניות": the invoice lines the control transfer takes,
// with their billed quantity and price, by project, resource and the
// invoices' work month.
class TMaavarHmRep : public TMaavarRep
{
    Q_OBJECT
public:
    TMaavarHmRep(TDM &dm, TMaavarBakara &transfer, TMaavarPreRep &settings, QObject *owner = nullptr);

protected:
    TMaavarSource Source() const override { return TMaavarSource::Invoices; }
};

} // namespace Dunra
