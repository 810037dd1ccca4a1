#pragma once

#include "Field.h"

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

// Takes the OnChange handlers off a set of fields for the guard's scope and
// puts them back when it ends, also while an exception unwinds. A rule that
// writes one field from another uses it so its own write runs no further
// rule. Guards nest: an inner guard finds the handlers already off and
// leaves them off, and only the outermost one restores them. Fields that are
// nullptr are skipped; the fields must outlive the guard.
class TChangeHandlersOff
{
public:
    explicit TChangeHandlersOff(std::initializer_list<TField *> fields) { take(fields); }
    explicit TChangeHandlersOff(const std::vector<TField *> &fields) { take(fields); }
    ~TChangeHandlersOff()
    {
        for (auto &[field, handler] : m_taken)
            field->OnChange = std::move(handler);
    }
    TChangeHandlersOff(const TChangeHandlersOff &) = delete;
    TChangeHandlersOff &operator=(const TChangeHandlersOff &) = delete;

private:
    template <typename List>
    void take(const List &fields)
    {
        for (TField *f : fields) {
            if (!f)
                continue;
            m_taken.emplace_back(f, std::move(f->OnChange));
            f->OnChange = nullptr;
        }
    }
    std::vector<std::pair<TField *, std::function<void(TField &)>>> m_taken;
};
