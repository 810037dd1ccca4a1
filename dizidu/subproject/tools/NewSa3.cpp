/*
 * Shows the new item's properties as six check boxes and, for one kind of contract, a resource.
 * LoadDefaults must run before the step is shown, since it sets the boxes, decides whether the
 * resource panel is visible and sets ChosenMash. The resource code is taken from the current row
 * of Tb_Mash, so the dataset's position and the box's text have to move together.
 */
#include "NewSa3.h"

#include "core/data/NukTable.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QCheckBox>
#include <QLabel>

TNewSa3::TNewSa3(TDM &dm, QWidget *parent) : TNewSa(dm, QStringLiteral("שלב 3 : מאפיינים"), parent)
{
    setObjectName(QStringLiteral("NewSa3"));
    const char *texts[] = {"כולל התיקרות", "כולל הנחות", "כולל עכבון", "כולל הפחתות", "כולל מקדמות", "לסיכום"};
    // Runs parallel to texts, and LoadDefaults assigns the defaults in the same order; a change
    // here must be made in all three places.
    QCheckBox **boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6};
    for (int i = 0; i < 6; ++i) {
        *boxes[i] = new QCheckBox(QString::fromUtf8(texts[i]), this);
        (*boxes[i])->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        (*boxes[i])->setGeometry(240 - (i / 3) * 200, Top + (i % 3) * 30, 190, 24);
    }
    // The boxes fill two columns of three: index 4 lands at x = 240 - 200 = 40, y = Top + 30. The
    // lowest ends at Top + 84, above this panel.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, Top + 110, 460, 34);
    auto *label = new QLabel(QStringLiteral("בחר משאב"), Panel2);
    label->setGeometry(330, 4, 90, 24);
    NukListBoxNoDb1 = new TNukListBoxNoDb(Panel2);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->SetLookupDataset(dm.Tb_Mash);
    NukListBoxNoDb1->LookupCod = QStringLiteral("Mash");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb1->DisplayFields = QStringLiteral("Mash;Teur;LookYm");
    NukListBoxNoDb1->DisplayFieldsWidth = QStringLiteral("50;200;50");
    NukListBoxNoDb1->setGeometry(80, 4, 246, 24);
    NukListBtn1 = new TNukListBtn(Panel2);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setGeometry(50, 4, 25, 24);
    // The box holds the description, so the code is read from the lookup dataset's current row.
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) { ChosenMash = CurrentText(m_dm.Tb_Mash, "Mash"); };
    NukListBtn1->OnClick = [this](TNukListBtn &b) {
        if (!PickResourceAt)
            return;
        // The button's lower left corner in screen coordinates, so that the list opens right below
        // it.
        const QPoint at = b.mapToGlobal(QPoint(0, b.height()));
        PickResourceAt(at.x(), at.y(), NukListBoxNoDb1);
    };
}

void TNewSa3::LoadDefaults(int kind)
{
    const int contractKind = m_dm.ContractKind(0);
    const TDM::TSaDefaults d = m_dm.GetSaDefaults(kind, contractKind);
    CheckBox1->setChecked(d.DoHit);
    CheckBox2->setChecked(d.DoHan);
    CheckBox3->setChecked(d.DoEikavon);
    CheckBox4->setChecked(d.DoHaf);
    CheckBox5->setChecked(d.DoMik);
    CheckBox6->setChecked(d.DoSikum);
    // This default has no check box in the step and is only kept in the field.
    IsMeusharDefault = d.IsMeushar;
    // Other contract kinds take no resource; clearing ChosenMash keeps one from an earlier run
    // from staying behind.
    if (contractKind != 2) {
        Panel2->hide();
        ChosenMash.clear();
        return;
    }
    Panel2->show();
    TNukTable &resources = *m_dm.Tb_Mash;
    if (!resources.Active())
        resources.Open();
    // Starts on the contract's own resource. The position must be set before ChosenMash and the
    // box's text are read from it.
    resources.Locate(QStringLiteral("Mash"), CurrentText(m_dm.Tb_Tpr, "Mash"));
    ChosenMash = CurrentText(m_dm.Tb_Mash, "Mash");
    NukListBoxNoDb1->RefreshText();
}
