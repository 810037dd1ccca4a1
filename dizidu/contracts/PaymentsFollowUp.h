#pragma once

class QWidget;

// The payments follow-up window, opened from the sub-project window's system
// menu. It is the budget module's window: the planning facet answers it
// (TDM::PaymentsFollowUp).
class TPaymentsFollowUp
{
public:
    virtual ~TPaymentsFollowUp() = default;
    // The window, maximised and modal, on the module's connection, over the
    // window that asks (a modal window blocks any other).
    virtual void ShowPaymentsFollowUp(QWidget *parent) = 0;
};
