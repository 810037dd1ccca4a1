/*
 * Lets the user choose a set of spaces in one of four ways and turns that choice into a
 * TSpaceChoice. Prepare comes first: it opens the two lookup lists for the current project,
 * enables or disables the frame and drops an earlier pick. From then on the radio buttons decide
 * which input is live, the picker button fills the picked codes, and OnUserAction tells the owner
 * of changes. CheckChoice and GetSpInList read the radio buttons, the current rows of the lists
 * and the stored pick.
 */
#include "SelectSpFrame.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/SelectForm.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TNukListBoxNoDb *newBox(QWidget *parent, const char *name, TNukTable *list, const QString &code)
{
    auto *box = new TNukListBoxNoDb(parent);
    box->setObjectName(QLatin1String(name));
    box->LookupCod = code;
    box->LookupTeur = QStringLiteral("Teur");
    box->DisplayFields = code + QStringLiteral(";Teur");
    box->ReadOnlyHelpList = true;
    box->SetLookupField(QStringLiteral("Teur"));
    box->SetLookupDataset(list);
    return box;
}

// The list is left closed, because the model list needs its project filter first; Prepare opens
// both.
TNukTable *newList(TDM &dm, QObject *owner, const char *name, const char *table, const char *index)
{
    auto *t = new TNukTable(owner);
    t->setObjectName(QLatin1String(name));
    t->DatabaseName = dm.DB->DatabaseName;
    t->SetTableName(QLatin1String(table));
    t->SetIndexFieldNames(QLatin1String(index));
    t->SetReadOnlySet(true);
    return t;
}

} // namespace

// Static, so one picker set here serves all frames of the program; while it is empty,
// NukListBtn4Click uses its own list.
std::function<bool(TDM &, QWidget *, QStringList &, QString &)> TSelectSpFrame::PickSpaces;

TSelectSpFrame::TSelectSpFrame(TDM &dm, QWidget *parent) : QFrame(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SelectSpFrame"));
    setLayoutDirection(Qt::RightToLeft);
    Tb_Dgamim = newList(dm, this, "Tb_Dgamim", "tkzSpDegem", "Pr;Degem");
    Tb_Sugim = newList(dm, this, "Tb_Sugim", "tkzSpSug", "Sug");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    RadioGroup2 = new QGroupBox(QStringLiteral("חללים"), this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    outer->addWidget(RadioGroup2);
    auto *grid = new QGridLayout(RadioGroup2);
    auto *group = new QButtonGroup(this);
    const char *captions[4] = {"לפי דגם", "לפי סוג", "בחירה", "כל החללים"};
    for (int i = 0; i < 4; ++i) {
        Items[i] = new QRadioButton(QString::fromUtf8(captions[i]), RadioGroup2);
        Items[i]->setObjectName(QStringLiteral("RadioGroup2_%1").arg(i));
        // The button id equals the array index, which GetSpInList casts straight to
        // TSpaceChoice::Way, so captions, ids and that enum must keep the same order.
        group->addButton(Items[i], i);
        grid->addWidget(Items[i], i, 0);
    }
    NukListBoxNoDb2 = newBox(RadioGroup2, "NukListBoxNoDb2", Tb_Dgamim, QStringLiteral("Degem"));
    NukListBoxNoDb3 = newBox(RadioGroup2, "NukListBoxNoDb3", Tb_Sugim, QStringLiteral("Sug"));
    Edit1 = new QLineEdit(RadioGroup2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setLayoutDirection(Qt::LeftToRight);
    NukListBtn2 = new TNukListBtn(RadioGroup2);
    NukListBtn3 = new TNukListBtn(RadioGroup2);
    NukListBtn4 = new TNukListBtn(RadioGroup2);
    NukListBtn2->setObjectName(QStringLiteral("NukListBtn2"));
    NukListBtn3->setObjectName(QStringLiteral("NukListBtn3"));
    NukListBtn4->setObjectName(QStringLiteral("NukListBtn4"));
    NukListBtn2->SetNukboxNoDb(NukListBoxNoDb2);
    NukListBtn3->SetNukboxNoDb(NukListBoxNoDb3);
    for (TNukListBtn *b : {NukListBtn2, NukListBtn3, NukListBtn4})
        b->setFixedWidth(25);
    grid->addWidget(NukListBoxNoDb2, 0, 1);
    grid->addWidget(NukListBtn2, 0, 2);
    grid->addWidget(NukListBoxNoDb3, 1, 1);
    grid->addWidget(NukListBtn3, 1, 2);
    grid->addWidget(Edit1, 2, 1);
    grid->addWidget(NukListBtn4, 2, 2);
    grid->setColumnStretch(1, 1);
    Items[0]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { RadioGroup2Click(); }, objectName()); });
    NukListBtn4->OnClick = [this](TNukListBtn &) { GuardedCall([this] { NukListBtn4Click(); }, objectName()); };
    const auto changed = [this](TNukListBoxNoDb &) {
        if (OnUserAction)
            GuardedCall(OnUserAction, objectName());
    };
    NukListBoxNoDb2->OnChange = changed;
    NukListBoxNoDb3->OnChange = changed;
}

int TSelectSpFrame::ItemIndex() const
{
    for (int i = 0; i < 4; ++i)
        if (Items[i]->isChecked())
            return i;
    // No button checked counts as the first way, by model.
    return 0;
}

// The index must be 0 to 3, since it is used unchecked on Items. setChecked alone does not emit
// idClicked, so the click handler is called directly to switch the inputs and drop the old pick.
void TSelectSpFrame::SetItemIndex(int index)
{
    Items[index]->setChecked(true);
    RadioGroup2Click();
}

// Call it again after the current project or contract changes: the model list is filtered by
// project with a bound parameter, and the enabled state depends on the contract. The kinds list
// has no project filter.
void TSelectSpFrame::Prepare()
{
    Tb_Dgamim->Close();
    Tb_Sugim->Close();
    Tb_Dgamim->SetWhereFilter(QStringLiteral("Pr=:Pr"));
    Tb_Dgamim->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    Tb_Dgamim->Open();
    Tb_Sugim->Open();
    NukListBoxNoDb2->RefreshText();
    NukListBoxNoDb3->RefreshText();
    // An open, non-empty contract table is tested first, so IsSpaceContract is asked only when
    // there is a current contract.
    const bool bySpaces = m_dm.Tb_Tpr->Active() && !m_dm.Tb_Tpr->IsEmpty() && m_dm.IsSpaceContract(0);
    if (bySpaces) {
        setEnabled(true);
        SetChildrenEnabled(RadioGroup2, true);
        // Runs after SetChildrenEnabled, which switches the whole group on; this call narrows it
        // to the inputs of the chosen way. It also notifies OnUserAction.
        RadioGroup2Click();
    } else {
        SetChildrenEnabled(RadioGroup2, false);
        setEnabled(false);
    }
    // Repeated for the disabled case, where RadioGroup2Click was not run and an old pick would
    // otherwise survive.
    ChosenSpaces = QStringLiteral("()");
    ChosenList.clear();
    Edit1->clear();
    SingleSpaceChosen = false;
}

// The inputs are switched off first and then the chosen way's pair is switched on; item 3, all
// spaces, leaves the three pairs off. A click, even on the way already chosen, discards the pick.
void TSelectSpFrame::RadioGroup2Click()
{
    const int item = ItemIndex();
    for (QWidget *w : {static_cast<QWidget *>(NukListBoxNoDb2), static_cast<QWidget *>(NukListBoxNoDb3),
                       static_cast<QWidget *>(Edit1)})
        SetControlEnabled(w, false);
    for (TNukListBtn *b : {NukListBtn2, NukListBtn3, NukListBtn4})
        b->setEnabled(false);
    if (item == 0) {
        SetControlEnabled(NukListBoxNoDb2, true);
        NukListBtn2->setEnabled(true);
    } else if (item == 1) {
        SetControlEnabled(NukListBoxNoDb3, true);
        NukListBtn3->setEnabled(true);
    } else if (item == 2) {
        SetControlEnabled(Edit1, true);
        NukListBtn4->setEnabled(true);
    }
    ChosenSpaces = QStringLiteral("()");
    ChosenList.clear();
    Edit1->clear();
    SingleSpaceChosen = false;
    if (OnUserAction)
        OnUserAction();
}

void TSelectSpFrame::NukListBtn4Click()
{
    QStringList picked;
    QString shown;
    // A picker closed without a choice leaves the spaces as they were.
    if (PickSpaces) {
        if (!PickSpaces(m_dm, window(), picked, shown))
            return;
    } else {
        TSelectForm picker(m_dm.DB, window());
        picker.setWindowTitle(LangText("Select Spaces", "בחירת חללים"));
        picker.Tb->SQL.Assign({QStringLiteral("SELECT Sp,Teur FROM tkzSp WHERE Pr=:Pr ORDER BY Sp")});
        picker.Tb->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
        picker.Tb->SetResultColumnLabel(QStringLiteral("Sp"), LangText("Space", "חלל"));
        picker.Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
        if (!picker.Execute(QStringLiteral("Sp"), true))
            return;
        picked = picker.Result;
        shown = picker.ResultList;
    }
    ChosenList = picked;
    // An accepted but empty pick gets ('') rather than (), so GetSpInList still reports that the
    // picker ran and CheckChoice accepts it.
    ChosenSpaces = picked.isEmpty() ? QStringLiteral("('')") : shown;
    // The box names the spaces as the user reads them; the list of quoted
    // codes stays for the statements.
    Edit1->setText(picked.join(QStringLiteral(", ")));
    // Picking A1 and B2 gives the text "A1, B2" and false here; picking A1 alone gives true.
    SingleSpaceChosen = picked.size() == 1;
    if (OnUserAction)
        OnUserAction();
}

TSpaceChoice TSelectSpFrame::GetSpInList() const
{
    TSpaceChoice c;
    c.way = TSpaceChoice::Way(ItemIndex());
    c.pr = CurrentText(m_dm.Tb_Pr, "Pr");
    // The code stays null when the list has no current code, which CheckChoice takes as nothing
    // chosen.
    if (c.way == TSpaceChoice::ByModel && !CurrentText(Tb_Dgamim, "Degem").isEmpty())
        c.code = CurrentText(Tb_Dgamim, "Degem").toInt();
    if (c.way == TSpaceChoice::ByKind && !CurrentText(Tb_Sugim, "Sug").isEmpty())
        c.code = CurrentText(Tb_Sugim, "Sug").toInt();
    c.picked = ChosenList;
    c.pickerRun = ChosenSpaces != QLatin1String("()");
    return c;
}

// Returns normally only for a complete choice; all spaces always passes, and an empty pick passes
// once the picker has run. The refuse helper throws after its message, so at most one message
// appears.
void TSelectSpFrame::CheckChoice() const
{
    const TSpaceChoice c = GetSpInList();
    const auto refuse = [this](const char *hebrew) {
        m_dm.Ui().ShowMessage(LangText(QStringLiteral("Please select source space"), QString::fromUtf8(hebrew)));
        throw NukAbort();
    };
    if (c.way == TSpaceChoice::ByModel && c.code.isNull())
        refuse("לא נבחר דגם חלל");
    if (c.way == TSpaceChoice::ByKind && c.code.isNull())
        refuse("לא נבחר סוג חלל");
    if (c.way == TSpaceChoice::Picked && !c.pickerRun)
        refuse("לא נבחר חלל מקור");
}

void TSelectSpFrame::SetEnglishCaptions()
{
    RadioGroup2->setTitle(QStringLiteral("Spaces"));
    const char *captions[4] = {"By Model", "By Type", "Select...", "All"};
    for (int i = 0; i < 4; ++i)
        Items[i]->setText(QLatin1String(captions[i]));
    setLayoutDirection(Qt::LeftToRight);
}
