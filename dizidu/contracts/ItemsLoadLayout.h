#pragma once

#include "ItemCodes.h"

// The code layout of the contract whose items the items view is loading,
// read once for the whole load: the view's calculated code parts would
// otherwise read the contract's row again for each of thousands of rows.
// Set for the scope of one load; nothing outside it.
class TItemsLoadLayout
{
public:
    explicit TItemsLoadLayout(const TItemCodeLayout &layout) : m_layout(layout), m_outer(slot()) { slot() = &m_layout; }
    ~TItemsLoadLayout() { slot() = m_outer; }
    TItemsLoadLayout(const TItemsLoadLayout &) = delete;
    TItemsLoadLayout &operator=(const TItemsLoadLayout &) = delete;

    // The layout of the load under way; null outside one.
    static const TItemCodeLayout *Current() { return slot(); }

private:
    static const TItemCodeLayout *&slot()
    {
        static const TItemCodeLayout *current = nullptr;
        return current;
    }
    TItemCodeLayout m_layout;
    const TItemCodeLayout *m_outer;
};
