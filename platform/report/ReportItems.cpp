/*
 * Resolves an item's font through its band and report, and finds a band's item by name.
 */
#include "ReportItems.h"

#include "QRBand.h"
#include "QuickRep.h"

QFont TQRPrintable::EffectiveFont() const
{
    // Without a band or report, the item's own Font serves.
    if (ParentFont && m_band && m_band->Report())
        return m_band->Report()->Font;
    return Font;
}

TQRPrintable *TQRBand::FindItem(const QString &name) const
{
    for (const auto &item : m_items)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}
