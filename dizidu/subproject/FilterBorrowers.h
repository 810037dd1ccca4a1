#pragma once

#include <functional>

class QWidget;

// Forms that borrow the bill-of-quantities page's filter panel while they
// are the application's active window (the item picker, the quantity-detail
// form, the spaces window). A filter change of the panel is routed to the
// active borrower instead of refreshing the page. A form joins when it is
// made and leaves when it is destroyed (the registry forgets destroyed
// forms by itself).
struct TFilterBorrower
{
    enum class Kind { SelectSa, PerutKam, SpForm };
    Kind kind = Kind::SelectSa;
    // TSelectSaForm.BuildSql / TPerutKam.OpenQuery / TPerutKam.FillTempPerutKam.
    std::function<void()> BuildSql;
    std::function<void()> OpenQuery;
    std::function<void()> FillTempPerutKam;
};

void RegisterFilterBorrower(QWidget *form, TFilterBorrower borrower);
void UnregisterFilterBorrower(QWidget *form);
// The borrower that is the application's active window; nullptr when none.
const TFilterBorrower *ActiveFilterBorrower();
