// The window's services of the settings page: the page itself, the length
// edits, the resource and contractor pick lists that several pages share,
// and the data module's questions about the page.
#include "Main.h"

#include "ui/controls/HlpKablanim.h"
#include "PageControl.h"
#include "SettingsPage.h"
#include "SubprojectPage.h"

#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/tools/HlpMash.h"
#include "dizidu/tools/SelectKbl.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "dizidu/contracts/Resources.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

// Creates the page once and opens its tab to the user. The check for an existing page also keeps
// the layout step below from being added a second time.
void TMain::BuildSettingsPage()
{
    if (!DM || SettingsPage)
        return;
    SettingsPage = new TSettingsPage(*this, *TabPratim);
    TabPratim->SetAvailable();
    PageControl1->setTabToolTip(PageControl1->indexOf(TabPratim), QString());
    // A contract's settings show its kind, framework and code levels.
    ContractLayoutSteps.push_back([this] {
        // The step is stored here and run later, when the contract table may be closed and there
        // is no contract to lay the page out for.
        if (!DM->Tb_Tpr->Active())
            return;
        SettingsPage->DBRadioGroup1Click(false);
        SettingsPage->DBCheckBox9Click();
        // Comes last because it reads the level boxes' checked and enabled state as the two
        // handlers above leave it.
        RefreshLevelLengthEdits();
    });
}

// Brings the four length edits in line with their level boxes. A box that is checked but disabled
// counts as off, so its edit is disabled and takes the button colour.
void TMain::RefreshLevelLengthEdits()
{
    if (!SettingsPage)
        return;
    const std::pair<TDBCheckBox *, TNukListBox *> levels[] = {
        {SettingsPage->DBCheckBox1, SettingsPage->DBEdit1},
        {SettingsPage->DBCheckBox2, SettingsPage->DBEdit2},
        {SettingsPage->DBCheckBox3, SettingsPage->DBEdit3},
        {SettingsPage->DBCheckBox4, SettingsPage->DBEdit4},
    };
    for (const auto &[box, edit] : levels) {
        // A length is typed only while its level is on and may be changed.
        const bool on = box->isChecked() && box->isEnabled();
        edit->setEnabled(on);
        // A copy of the edit's own palette is changed and set back, so its other colours stay as
        // they are.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, on ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button));
        edit->setPalette(palette);
    }
}

// Does nothing until BuildSettingsPage has created the page.
void TMain::SetCodeFormatPanelEnabled(bool enabled)
{
    if (SettingsPage)
        SettingsPage->SetCodeLevelsEnabled(enabled);
}

// A page not built yet answers false, the same as an unchecked box.
bool TMain::FrameworkBoxChecked() { return SettingsPage && SettingsPage->DBCheckBox9->isChecked(); }

void TMain::UndoBuildingLengthEdit()
{
    if (SettingsPage)
        SettingsPage->DBEdit1->ResetToField();
}

void TMain::PickContractResource()
{
    // The contract page's resource box when the window has it, else the
    // settings page's; its own drop-down opens the resource list.
    auto *box = findChild<TNukListBox *>(QStringLiteral("NukListBox13"));
    // The search by name also gives null when a control of that name has another type; the
    // settings page's box then serves.
    if (!box && SettingsPage)
        box = SettingsPage->NukListBox3;
    if (!box)
        return;
    box->setFocus();
    box->DoDropDown();
}

// Shows the shared resource list and always ends by throwing NukAbort, after a choice as well as
// after a cancel, so no statement after the call runs in the caller. Both dataSet and box may be
// null: without a dataset the list gets no field name to work on, and without a box the chosen
// text is not shown anywhere.
void TMain::PickResource(TDataSet *dataSet, int x, int y, QLineEdit *box)
{
    THlpMash *list = THlpMash::Instance();
    // The handlers are connected again also when the preparation fails.
    struct Reconnect
    {
        THlpMash *list;
        ~Reconnect()
        {
            list->OnRadioClick = [] { DM->Resources->HlpMashRadioClick(); };
            list->OnFindClick = [] { DM->Resources->HlpMashFindClick(); };
        }
    };
    {
        Reconnect reconnect{list};
        // Keeps the radio change below from running its handler; the guard's destructor sets both
        // handlers again at the end of this block.
        list->OnRadioClick = nullptr;
        list->RadioGroup1->setVisible(!YazamSysMode);
        {
            const QSignalBlocker block(list->FilterBtn);
            list->FilterBtn->setChecked(false);
        }
        list->SetRadioIndex(1, true);
    }
    // Runs once, after the filter button and the radio choice have been reset and the handlers are
    // back.
    DM->Resources->FilterMashHelpList();
    QString mash;
    if (dataSet && dataSet->Active() && !dataSet->IsEmpty()) {
        if (TField *f = dataSet->FindField(QStringLiteral("Mash")))
            mash = f->AsString();
    }
    // The row's own resource comes first, then the last one chosen from the list. With no dataset
    // and a last choice of "120", mash goes from empty to "120" and the list opens on it; with
    // neither, the table is not moved.
    if (mash.isEmpty())
        mash = list->ChosenMash;
    if (!mash.isEmpty())
        DM->Tb_Mash->Locate(QStringLiteral("Mash"), mash);
    list->setWindowTitle(THlp::ListTitle());
    // The list stands on the resource found above, not on the row's.
    list->ShowHelpList(dataSet, *DM->Tb_Mash, dataSet ? QStringLiteral("Mash") : QString(), QStringLiteral("Mash"),
                       QStringLiteral("Mash;Teur;LookYm"), QStringLiteral("50;200;50"), x, y, false);
    if (list->LastResult == 1) {
        // Remembered as the starting point of the next pick. The chosen row is read before
        // OpenMashTable below, which could move the table off it.
        list->ChosenMash = CurrentText(DM->Tb_Mash, "Mash");
        if (box)
            box->setText(CurrentText(DM->Tb_Mash, "Teur"));
    }
    DM->Resources->OpenMashTable();
    throw NukAbort();
}

// Reads the contractors again with a fresh condition. The whole condition stands on one line that
// replaces the previous one, so repeated searches do not pile up, and with the button unchecked
// only the contractor test remains.
void TMain::hlpKablanimFilterBtnClick()
{
    ThlpKablanim *list = ThlpKablanim::Instance();
    TNukTable *kablanim = DM->Tb_Kablanim;
    kablanim->Close();
    QStringList lines = kablanim->SQL.Lines();
    const int where = FindWhereLine(lines);
    QString line = QStringLiteral("WHERE b.Sug_IsKbl=1");
    QList<QPair<QString, QString>> params;
    if (list->FilterBtn->isChecked()) {
        // The words are parameters of the statement, never its text; the
        // code is a number, searched as the text it shows.
        const QString text = list->FilterText->text();
        QStringList conditions;
        // Each field has its own parameter prefix, as all four conditions add to the same params
        // list and end up in one statement.
        const std::pair<const char *, const char *> fields[] = {
            {"a.Name", "KblName"}, {"CAST(a.Spk AS varchar(20))", "KblSpk"}, {"b.SpkHH", "KblSpkHH"}, {"b.Hp", "KblHp"}};
        for (const auto &[field, prefix] : fields)
            conditions << BuildSearchConditionBound(QLatin1String(field), text, QLatin1String(prefix), params);
        // The brackets matter because AND binds tighter than OR: without them a row matching only
        // on b.Hp would pass without being a contractor.
        line += QStringLiteral(" AND (") + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (where >= 0)
        lines[where] = line;
    kablanim->SetSQL(lines);
    // Parameters are looked up by name in the new statement, so they are filled after SetSQL and
    // before Open.
    for (const auto &[name, pattern] : params)
        kablanim->ParamByName(name).SetAsString(pattern);
    kablanim->Open();
}

void TMain::PickContractor(int x, int y)
{
    ThlpKablanim *list = ThlpKablanim::Instance();
    {
        // Unchecking the button must not start a search of its own; the direct call below reads
        // the contractors once, with the filter already off.
        const QSignalBlocker block(list->FilterBtn);
        list->FilterText->clear();
        list->FilterBtn->setChecked(false);
    }
    list->OnFilter = [this] { hlpKablanimFilterBtnClick(); };
    hlpKablanimFilterBtnClick();
    list->setWindowTitle(THlp::ListTitle());
    list->ShowHelpList(DM->Tb_Tpr, *DM->Tb_Kablanim, QStringLiteral("Hoz_KblCode"), QStringLiteral("Spk"),
                       QStringLiteral("Spk;Name;Hp;SpkHH"), QStringLiteral("80;150;80;80"), x, y, false);
}

void TMain::SelectContractorByCompanyNumber(QWidget *anchor)
{
    TSelectKbl *dialog = TSelectKbl::Instance();
    // Sizes the dialog before its width is used. With the anchor's left edge at 900 and a width of
    // 300 the dialog goes to 600, so it ends where the anchor begins, with their tops level.
    dialog->adjustSize();
    const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
    dialog->move(corner.x() - dialog->width(), corner.y());
    dialog->exec();
}
