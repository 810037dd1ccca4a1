#pragma once

#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"
#include "ui/controls/Hlp.h"

#include <functional>

class QButtonGroup;
class QGroupBox;
class QRadioButton;

// The resource pick list over the data module's Tb_Mash: a search box and a
// choice between the resources of the project's cost analyses ("מתקציב")
// and all resources ("הכל"). The search button and the choice have no
// action of their own: the opener connects them (OnFindClick,
// OnRadioClick), normally to the data module's list handlers, and may
// detach the choice's action while it sets the choice.
//
// It is the resources facet's view of the list (MashHelpList) while it
// exists. One list serves the program (Instance).
class THlpMash : public THlp, public TMashHelpListView
{
    Q_OBJECT
public:
    explicit THlpMash(QWidget *parent = nullptr);
    ~THlpMash() override;

    // The program's list, made on first use.
    static THlpMash *Instance();

    QFrame *Panel1 = nullptr;
    QFrame *Shape2 = nullptr;
    QToolButton *FilterBtn = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *FilterText = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QRadioButton *RadioItem0 = nullptr; // "מתקציב"
    QRadioButton *RadioItem1 = nullptr; // "הכל"
    // The resource last confirmed through the window's resource picker.
    QString ChosenMash;

    std::function<void()> OnFindClick;
    std::function<void()> OnRadioClick;
    // The choice's index (0 or 1); setting it runs OnRadioClick unless
    // silent.
    int RadioIndex() const;
    void SetRadioIndex(int index, bool silent);

    // The search box's keys; true when the key was used.
    bool FilterTextKeyPress(int key);

    // --- TMashHelpListView
    bool ShowsAll() const override { return RadioIndex() == 1; }
    bool SearchDown() const override;
    QString SearchText() const override;
    void FocusGrid() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QButtonGroup *m_radio = nullptr;
};
