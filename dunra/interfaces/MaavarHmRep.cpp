/*
 * Hands the base report its title, number column and caption; grouping and query come from
 * TMaavarRep.
 */
#include "MaavarHmRep.h"

namespace Dunra {

TMaavarHmRep::TMaavarHmRep(TDM &dm, TMaavarBakara &transfer, TMaavarPreRep &settings, QObject *owner)
    : TMaavarRep(dm, transfer, settings, QStringLiteral("דו\"ח ביצוע - חשבוניות"), QStringLiteral("Hm"),
                 QStringLiteral("חשבונית"), owner)
{
}

} // namespace Dunra
