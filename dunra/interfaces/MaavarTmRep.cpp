/*
 * Supplies the delivery-note variant's title and number column, and picks its row source from the
 * transfer window.
 */
#include "MaavarTmRep.h"

#include "MaavarBakara.h"

#include <QButtonGroup>

namespace Dunra {

TMaavarTmRep::TMaavarTmRep(TDM &dm, TMaavarBakara &transfer, TMaavarPreRep &settings, QObject *owner)
    : TMaavarRep(dm, transfer, settings, QStringLiteral("דו\"ח ביצוע - תעודות משלוח"), QStringLiteral("Tm"),
                 QStringLiteral("תעודת משלוח"), owner)
{
}

TMaavarSource TMaavarTmRep::Source() const
{
    // Asked during Build(), so the choice checked then counts.
    return NoteSource(m_transfer.Kind->checkedId());
}

} // namespace Dunra
