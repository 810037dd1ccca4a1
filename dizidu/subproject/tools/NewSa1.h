#pragma once

#include "NewSa.h"

#include <QList>
#include <functional>

class QButtonGroup;
class QGroupBox;
class TNewSa2;
class TNewSa3;
class TNewSa4;

// Step 1 of the add-item wizard: the item kind, from the kinds of the
// interface language (Tb_SugSa); a contract the user may no longer edit
// offers the kinds from 2 on. Run() takes the user through the four steps.
class TNewSa1 : public TNewSa
{
    Q_OBJECT
public:
    explicit TNewSa1(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *RadioGroup1 = nullptr; // "סוג סעיף"
    QButtonGroup *RadioGroup1Items = nullptr;
    int FirstSug = 1;

    // The kinds listed again (without kind 1 when FirstSug is 2), no choice.
    void LoadItemTypes();
    // The kind of the chosen row; 0 with none.
    int SelectedSug() const;
    // The text of the chosen row as listed.
    QString SelectedText() const;
    // A click on another kind (step 2 starts again).
    std::function<void()> OnKindChanged;
    void NextClick() override;

    // Steps 1 to 4 in turn: Back returns to the step before (Back on step 1
    // ends the run), Cancel ends it; Accepted only from step 4's finish.
    int Run(TNewSa2 &step2, TNewSa3 &step3, TNewSa4 &step4);

private:
    QList<int> m_kinds;
    int m_lastKind = 0;
};
