#pragma once

#include "NewSa.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QWidget;
class TNukListBoxNoDb;
class TNukListBtn;

// Step 3 of the add-item wizard: the item's properties from the new-item
// defaults of its kind and the contract's kind, and for an expense
// contract its resource (the contract's own at first).
class TNewSa3 : public TNewSa
{
    Q_OBJECT
public:
    explicit TNewSa3(TDM &dm, QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
              *CheckBox5 = nullptr, *CheckBox6 = nullptr;
    QWidget *Panel2 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr;
    TNukListBtn *NukListBtn1 = nullptr;
    bool IsMeusharDefault = false;
    QString ChosenMash;
    // The resource pick list at a screen point (the sub-project window's).
    std::function<void(int x, int y, QLineEdit *box)> PickResourceAt;

    void LoadDefaults(int kind);
    void NextClick() override {}
};
