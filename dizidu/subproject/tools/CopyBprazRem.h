#pragma once

#include "InContractDialog.h"

// "העתקת הערות משאב לסעיפים אחרים": the remark of the current analysis line
// onto the lines of the same resource in chosen items.
class TCopyBprazRem : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TCopyBprazRem(TDM &dm, QWidget *parent = nullptr);

    // The resource and remark to copy, set by the caller.
    QString Mash, Rem;

protected:
    void Run() override;
    bool RefreshesContract() const override { return false; }
};
