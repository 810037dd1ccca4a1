/*
 * Lets the user place the new item under a building, chapter and sub-chapter, and settles its
 * code. Reset must prepare the step before a run; each showing then adapts the chapter to the
 * current Kind. Changes flow downwards: another building clears the chapter and sub-chapter,
 * another chapter clears the sub-chapter, and a complete set of levels makes proposeCode fill the
 * code box. Next checks the result, stores it in NewCode and loads the defaults of step 3.
 */
#include "NewSa2.h"

#include "NewSa3.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/HlpPrakim.h"
#include "platform/base/NukError.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Builds one row of label, lookup box and list button; y is relative to the parent. The button is
// returned through the reference argument, the box as the result. For the code field "Prk" the
// list shows "Prk;Teur" with widths 50 and 200.
TNukListBoxNoDb *levelBox(QWidget *parent, const char *name, TDataSet *lookup, const char *code, int y,
                          TNukListBtn *&button, const char *buttonName, const QString &label, QLabel **labelOut = nullptr)
{
    auto *text = new QLabel(label, parent);
    if (labelOut)
        *labelOut = text;
    text->setGeometry(330, y, 90, 24);
    auto *box = new TNukListBoxNoDb(parent);
    box->setObjectName(QLatin1String(name));
    box->SetLookupDataset(lookup);
    box->LookupCod = QLatin1String(code);
    box->LookupTeur = QStringLiteral("Teur");
    box->SetLookupField(QStringLiteral("Teur"));
    box->DisplayFields = QLatin1String(code) + QStringLiteral(";Teur");
    box->DisplayFieldsWidth = QStringLiteral("50;200");
    box->setGeometry(80, y, 246, 24);
    button = new TNukListBtn(parent);
    button->setObjectName(QLatin1String(buttonName));
    button->setGeometry(50, y, 25, 24);
    button->SetNukboxNoDb(box);
    return box;
}

} // namespace

TNewSa2::TNewSa2(TDM &dm, QWidget *parent) : TNewSa(dm, QStringLiteral("שלב 2: קידוד הסעיף"), parent)
{
    setObjectName(QStringLiteral("NewSa2"));
    PanelSelectMivne = new QWidget(this);
    PanelSelectMivne->setObjectName(QStringLiteral("PanelSelectMivne"));
    // The building row has its own panel so that Reset can hide label, box and button together.
    // Its controls sit at Top + 4 = 52, followed by the chapter at 92 and the sub-chapter at 132.
    PanelSelectMivne->setGeometry(0, Top, 460, 34);
    NukListBoxNoDb3 = levelBox(PanelSelectMivne, "NukListBoxNoDb3", dm.Tb_Mivnim, "Mivne", 4, NukListBtn3, "NukListBtn3",
                               QStringLiteral("מבנה"));
    NukListBoxNoDb4 = levelBox(this, "NukListBoxNoDb4", dm.Tb_Prk, "Prk", Top + 44, NukListBtn4, "NukListBtn4",
                               QStringLiteral("פרק"), &LabelPrk);
    NukListBoxNoDb5 = levelBox(this, "NukListBoxNoDb5", dm.Tb_TatPrk, "TatPrk", Top + 84, NukListBtn5, "NukListBtn5",
                               QStringLiteral("תת פרק"));
    auto *codeLabel = new QLabel(QStringLiteral("קוד סעיף"), this);
    codeLabel->setGeometry(330, Top + 134, 90, 24);
    EditCode = new QLineEdit(this);
    EditCode->setObjectName(QStringLiteral("EditCode"));
    EditCode->setLayoutDirection(Qt::LeftToRight);
    EditCode->setGeometry(80, Top + 134, 246, 24);
    NukListBoxNoDb3->OnChange = [this](TNukListBoxNoDb &) { buildingChanged(); };
    NukListBoxNoDb4->OnChange = [this](TNukListBoxNoDb &) {
        // A sub-chapter belongs to its chapter, so the old one must not survive a change of
        // chapter.
        NukListBoxNoDb5->ClearSilently();
        proposeCode();
    };
    NukListBoxNoDb5->OnChange = [this](TNukListBoxNoDb &) { proposeCode(); };
}

// An empty result is the signal that the user chooses the chapter; showEvent and
// EnsureFixedChapter both test for it. Kind 2 gives "99", while kind 1 falls to the default.
QString TNewSa2::FixedChapter(int kind)
{
    switch (kind) {
    case 2:
        return QStringLiteral("99");
    case 3:
        return QStringLiteral("98");
    case 4:
        return QStringLiteral("97");
    case 5:
        return QStringLiteral("89");
    default:
        return {};
    }
}

void TNewSa2::Reset()
{
    THlpPrakim *list = THlpPrakim::Instance();
    NukListBoxNoDb4->HelpForm = list;
    NukListBoxNoDb5->HelpForm = list;
    // The panel's visibility follows the same GetWithMivne() test that proposeCode and NextClick
    // use to require a building, so the user is not asked for a field that is hidden.
    PanelSelectMivne->setVisible(m_dm.GetWithMivne());
    for (TNukListBoxNoDb *box : {NukListBoxNoDb3, NukListBoxNoDb4, NukListBoxNoDb5})
        box->ClearSilently();
    EditCode->clear();
    NewCode.clear();
    m_dm.Projects->OpenMivnim(false);
    m_dm.Projects->OpenPrakim(false);
    m_dm.Projects->OpenTatPrakim(false);
}

void TNewSa2::showEvent(QShowEvent *event)
{
    // Kinds with a fixed chapter take it; the others (regular and B2B)
    // choose one.
    const bool chooses = FixedChapter(Kind ? Kind() : 1).isEmpty();
    for (QWidget *w : {static_cast<QWidget *>(NukListBoxNoDb4), static_cast<QWidget *>(NukListBtn4),
                       static_cast<QWidget *>(LabelPrk)})
        w->setEnabled(chooses);
    // Done on each showing, because the user may have gone back and picked another kind. Merely
    // showing this step can therefore add a chapter row to ctPrk.
    EnsureFixedChapter();
    TNewSa::showEvent(event);
}

void TNewSa2::buildingChanged()
{
    NukListBoxNoDb4->ClearSilently();
    NukListBoxNoDb5->ClearSilently();
    // Must follow the clearing above, which also empties a fixed chapter; this puts it back, under
    // the new building.
    EnsureFixedChapter();
    proposeCode();
}

// Leaves Tb_Prk standing on the kind's fixed chapter and the box showing it, and does nothing for
// kinds that choose their own.
void TNewSa2::EnsureFixedChapter()
{
    const QString prk = FixedChapter(Kind ? Kind() : 1);
    if (prk.isEmpty())
        return;
    TNukTable &chapters = *m_dm.Tb_Prk;
    if (!chapters.Active())
        chapters.Open();
    if (!chapters.Locate(QStringLiteral("Prk"), prk)) {
        // The new chapter takes the kind's text from step 1 as its description, and hangs under
        // the current project, sub-project and building.
        ExecBound(m_dm.DB,
                  QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES (:Pr,:Tpr,0,:Mivne,:Prk,:Teur)"),
                  {{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Pr, "Pr")},
                   {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")},
                   {QStringLiteral("Mivne"), CurrentText(m_dm.Tb_Mivnim, "Mivne")},
                   {QStringLiteral("Prk"), prk},
                   {QStringLiteral("Teur"), KindText ? KindText() : QString()}});
        // The row was written past the open dataset, which has to be reopened before Locate can
        // find it.
        chapters.Close();
        chapters.Open();
        chapters.Locate(QStringLiteral("Prk"), prk);
    }
    NukListBoxNoDb4->RefreshText();
}

// Does nothing until the required levels are all chosen; after that it replaces whatever stands in
// the code box.
void TNewSa2::proposeCode()
{
    if (NukListBoxNoDb4->text().isEmpty() || NukListBoxNoDb5->text().isEmpty()
        || (m_dm.GetWithMivne() && NukListBoxNoDb3->text().isEmpty()))
        return;
    QString code;
    try {
        // Only the output string is passed, so the levels used come from the data module's state
        // and not from this step's boxes.
        m_dm.NextItemCode(code);
    } catch (const NukAbort &) {
        // An abort here only means there is no proposal: the box keeps its text and the user can
        // type a code. Other exceptions pass through.
        return;
    }
    EditCode->setText(code.trimmed());
}

void TNewSa2::NextClick()
{
    AbortWithMsg(m_dm.GetWithMivne() && NukListBoxNoDb3->text().isEmpty(), QStringLiteral("בחר מבנה"));
    AbortWithMsg(NukListBoxNoDb4->text().isEmpty(), QStringLiteral("בחר פרק"));
    AbortWithMsg(NukListBoxNoDb5->text().isEmpty(), QStringLiteral("בחר תת פרק"));
    // A user who emptied the box gets a fresh proposal first, and is refused only if that too
    // yields nothing.
    if (EditCode->text().trimmed().isEmpty())
        proposeCode();
    const QString code = EditCode->text().trimmed();
    // A blank code, or one the contract has (in any letter case), would make
    // a second item collide with it.
    AbortWithMsg(code.isEmpty(), QStringLiteral("חובה להזין קוד סעיף"));
    // Both sides are lowered, so "a10" is refused when the contract has "A10". The code is
    // compared trimmed, just as it is stored in NewCode.
    AbortWithMsg(SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND lower(Sa)=lower(:Sa)"),
                                {{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Tpr, "Pr")},
                                 {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")},
                                 {QStringLiteral("Sa"), code}}),
                 QStringLiteral("קוד סעיף קיים בחוזה"));
    NewCode = code;
    // Runs after all checks have passed, and at every accepted Next, so changes made in step 3 are
    // replaced when the user returns here and goes on.
    if (Step3)
        Step3->LoadDefaults(Kind ? Kind() : 1);
}
