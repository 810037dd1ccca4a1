#pragma once

#include "ItemCodes.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

// The code layout of the contract whose items the items view is loading,
// read once for the whole load: the view's calculated code parts would
// otherwise read the contract's row again for each of thousands of rows.
// Set for the scope of one load; nothing outside it.
class TItemsLoadLayout
{
public:
    explicit TItemsLoadLayout(const TItemCodeLayout &layout) : m_layout(layout), m_outer(slot()) { slot() = this; }
    ~TItemsLoadLayout() { slot() = m_outer; }
    TItemsLoadLayout(const TItemsLoadLayout &) = delete;
    TItemsLoadLayout &operator=(const TItemsLoadLayout &) = delete;

    // The load under way; null outside one.
    static TItemsLoadLayout *Current() { return slot(); }
    const TItemCodeLayout &Layout() const { return m_layout; }
    // A field of the loading dataset, looked up once for the whole load.
    TField &Field(TDataSet &ds, int slotIndex, const QString &name)
    {
        TField *&f = m_fields[slotIndex];
        if (!f)
            f = &ds.FieldByName(name);
        return *f;
    }

private:
    static TItemsLoadLayout *&slot()
    {
        static TItemsLoadLayout *current = nullptr;
        return current;
    }
    TItemCodeLayout m_layout;
    TItemsLoadLayout *m_outer;
    TField *m_fields[4] = {};
};
