/*
 * Lists the item kinds as radio buttons and runs the wizard's four steps in a loop. LoadItemTypes
 * fills the buttons and m_kinds side by side, so a button's id is the index of its kind;
 * SelectedSug relies on that match. OnKindChanged tells the listener when the choice is reset or
 * moves to another kind.
 */
#include "NewSa1.h"

#include "NewSa2.h"
#include "NewSa3.h"
#include "NewSa4.h"

#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TNewSa1::TNewSa1(TDM &dm, QWidget *parent) : TNewSa(dm, QStringLiteral("שלב 1: בחירת סוג סעיף"), parent)
{
    setObjectName(QStringLiteral("NewSa1"));
    RadioGroup1 = new QGroupBox(QStringLiteral("סוג סעיף"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(100, Top, 260, 230);
    new QVBoxLayout(RadioGroup1);
    RadioGroup1Items = new QButtonGroup(this);
    // Only another kind starts step 2 again.
    connect(RadioGroup1Items, &QButtonGroup::idClicked, this, [this] {
        // idClicked also fires for a click on the button already chosen, so without this test such
        // a click would report a change.
        if (SelectedSug() == m_lastKind)
            return;
        m_lastKind = SelectedSug();
        if (OnKindChanged)
            OnKindChanged();
    });
}

// May be called repeatedly: the old buttons go first, then the dataset is read again from its
// first row.
void TNewSa1::LoadItemTypes()
{
    FirstSug = m_dm.IsContractOpen() ? 1 : 2;
    for (QAbstractButton *b : RadioGroup1Items->buttons()) {
        RadioGroup1Items->removeButton(b);
        delete b;
    }
    m_kinds.clear();
    // 0 stands for no kind, so the first click after loading counts as a change.
    m_lastKind = 0;
    TDataSet &kinds = *m_dm.Tb_SugSa;
    if (!kinds.Active())
        kinds.Open();
    for (kinds.First(); !kinds.Eof(); kinds.Next()) {
        const TField &sug = kinds.FieldByName(QStringLiteral("Sug"));
        if (sug.IsNull() || (FirstSug == 2 && sug.AsInteger() == 1))
            continue;
        auto *b = new QRadioButton(kinds.FieldByName(QStringLiteral("Teur")).AsString(), RadioGroup1);
        b->setObjectName(QStringLiteral("RadioGroup1_%1").arg(m_kinds.size()));
        RadioGroup1->layout()->addWidget(b);
        // The id is taken before the kind is appended, so it equals the kind's index. With
        // FirstSug 2 and rows 1, 2, 3, kind 1 is skipped and kind 2 gets id 0.
        RadioGroup1Items->addButton(b, int(m_kinds.size()));
        m_kinds << int(sug.AsInteger());
    }
    if (OnKindChanged)
        OnKindChanged();
}

int TNewSa1::SelectedSug() const
{
    // checkedId() is -1 when nothing is checked, which becomes kind 0 and is refused by NextClick.
    const int i = RadioGroup1Items->checkedId();
    return i < 0 ? 0 : m_kinds.value(i);
}

QString TNewSa1::SelectedText() const
{
    const QAbstractButton *b = RadioGroup1Items->checkedButton();
    return b ? b->text() : QString();
}

void TNewSa1::NextClick()
{
    AbortWithMsg(SelectedSug() == 0, QStringLiteral("בחר סוג סעיף"));
}

// Index 0 is this step and 3 the last. The results Accepted, Accepted, Back lead through 0, 1, 2
// and back to 1. The step objects live through the whole loop, and each exec() shows the same one
// again.
int TNewSa1::Run(TNewSa2 &step2, TNewSa3 &step3, TNewSa4 &step4)
{
    TNewSa *steps[] = {this, &step2, &step3, &step4};
    int step = 0;
    while (true) {
        const int result = steps[step]->exec();
        if (result == Accepted) {
            if (step == 3)
                return Accepted;
            ++step;
        } else if (result == Back && step > 0) {
            --step;
        } else {
            // Reached by Cancel, by closing the window, and by Back on the first step.
            return Rejected;
        }
    }
}
