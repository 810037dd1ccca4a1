#pragma once

#include "Hlp.h"

#include <functional>

class QToolButton;

// A pick list with a find box above its grid: the text FilterText and the
// toggle FilterBtn ("חפש"; pressed = the list is filtered by the text).
// The list itself has no search of its own: the opener, or a derived list,
// assigns OnFilter, which runs when the button is clicked. In the text,
// Enter presses the button and runs it; Escape with the button pressed
// releases it and runs it; Escape with the button released closes the list
// (EscapeClosesList), or only runs the released search.
class THlpWithFind : public THlp
{
    Q_OBJECT
public:
    explicit THlpWithFind(QWidget *parent = nullptr);

    QFrame *FindPanel = nullptr;
    QLabel *FindLabel = nullptr;
    QLineEdit *FilterText = nullptr;
    QToolButton *FilterBtn = nullptr;
    std::function<void()> OnFilter;
    bool EscapeClosesList = true;

    // Runs the search as a click of the button does.
    void FilterBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
