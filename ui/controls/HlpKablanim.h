#pragma once

#include "ui/controls/HlpWithFind.h"

// The contractor pick list with a find box. It has no search of its own:
// the window that opens it assigns OnFilter (for example the contract
// windows filter the contractors on name, code, accounting code and company
// number). In the find box Enter presses the search button and runs it;
// Escape releases it and runs it, and never closes the list.
class ThlpKablanim : public THlpWithFind
{
    Q_OBJECT
public:
    explicit ThlpKablanim(QWidget *parent = nullptr);

    // The program's list, made on first use.
    static ThlpKablanim *Instance();

    // The find box's keys; true when the key was used (and swallowed).
    bool FilterTextKeyPress(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
