#pragma once

#include "InContractDialog.h"

class TNukListBoxNoDb;

// "החלפת משאב בניתוח עלויות": one resource replaced by another in the
// analyses of chosen items; where an item has both, the replaced line's
// cost becomes extra quantity of the other at its price.
class TChangeMash : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TChangeMash(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // from
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // to
    QString FromMash, ToMash;

    void NukListBoxNoDb1Change();
    void NukListBoxNoDb2Change();

protected:
    void FormShow() override;
    void Run() override;
};

// A pick box over the data module's resource list.
TNukListBoxNoDb *NewMashBox(TDM &dm, QWidget *parent, const char *name);
// Its "..." button, opening the box's list.
QPushButton *NewMashButton(TNukListBoxNoDb *box, QWidget *parent);
