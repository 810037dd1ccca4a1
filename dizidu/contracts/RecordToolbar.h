#pragma once

// The record toolbar of the window the user works in: five actions that act
// on the dataset of the bound data source. The window supplies it.
class TRecordToolbar
{
public:
    enum class Action { New, Update, Delete, Save, Cancel };
    virtual ~TRecordToolbar() = default;
    virtual void SetActionState(Action action, bool visible, bool enabled) = 0;
};
