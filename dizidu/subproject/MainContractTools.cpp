// The sub-project menu's contract tools carried out by the window: the
// questions and dialogs around TContractTools, and the window back on the
// contract afterwards.
#include "ContractTools.h"
#include "CostAnalysisPage.h"
#include "GeneralSelectSaForm.h"
#include "Main.h"
#include "SelectSaFrame.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SelectProject.h"
#include "core/lib/TextHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/ChangeSaCode.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "dizidu/subproject/tools/NewSa1.h"
#include "dizidu/subproject/tools/NewSa2.h"
#include "dizidu/subproject/tools/NewSa3.h"
#include "dizidu/subproject/tools/NewSa4.h"
#include "dizidu/subproject/tools/ChangeMash.h"
#include "dizidu/subproject/tools/CopyBprazToKK.h"
#include "dizidu/subproject/tools/CopyDiv.h"
#include "dizidu/subproject/tools/CopyKKToBpraz.h"
#include "dizidu/subproject/tools/CopyKam.h"
#include "dizidu/subproject/tools/Copy_KamSa.h"
#include "dizidu/subproject/tools/Copy_KamSp.h"
#include "dizidu/subproject/tools/DeleteKKForm.h"
#include "dizidu/subproject/tools/CopyMivnimAndPrk.h"
#include "dizidu/subproject/tools/CopyTpr.h"
#include "dizidu/subproject/tools/UpdateSaInfo.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/GetParam.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

namespace {

// A copy dialog made once and kept; its source boxes move the module's
// contract, so the window is brought back to its own afterwards.
template <typename Dialog>
void openCopyDialog(TMain &main)
{
    // The copy starts from the current contract, so without an open, filled contract table there
    // is nothing to open.
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The dialog is a child of the window and is found again by its type. The callbacks are
    // therefore set just once, when it is made.
    auto *dialog = main.findChild<Dialog *>();
    if (!dialog) {
        dialog = new Dialog(*DM, &main);
        // While the dialog moves the module to another contract, the window's filter lists and
        // structure controls follow it.
        dialog->SourceChanged = [&main] {
            main.RefreshFilterLists();
            main.ShowMivneControls();
        };
        dialog->AfterCopy = [&main] { main.PageControl1Change(nullptr); };
    }
    // The window's contract is noted before the dialog runs and gone back to if the dialog left
    // another one current.
    main.KeepContractAround([dialog] { dialog->exec(); });
}

// A tool inside the contract, made once and kept; editing tools first ask
// whether the contract may be edited.
template <typename Dialog>
Dialog *inContractDialog(TMain &main, bool edits)
{
    // A null result means that no contract is open; the caller must then show nothing.
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return nullptr;
    // Checked at each opening and before the dialog is looked up, because the contract may have
    // changed since the dialog was made.
    if (edits)
        DM->CheckContractEditable();
    auto *dialog = main.findChild<Dialog *>();
    if (!dialog) {
        dialog = new Dialog(*DM, &main);
        // After a run the current page is loaded again, so that it shows what the tool changed.
        dialog->AfterRun = [&main] { main.PageControl1Change(nullptr); };
    }
    return dialog;
}

} // namespace

// Connects the sub-project menu's items to their tools. The dialogs are not made here but at an
// item's first use, so this costs little when the window is built.
void TMain::BuildContractTools()
{
    // A menu without the named item is accepted and the tool is left out. Guarded wraps the
    // handler, since an exception must not leave a slot into Qt's event loop.
    const auto wire = [this](const char *name, std::function<void()> fn) {
        QAction *a = MenuItem(QLatin1String(name));
        if (!a)
            return;
        MakeAvailable(a);
        connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
    };
    wire("N61", [this] { N61Click(); });
    wire("N62", [this] { N62Click(); });
    wire("N63", [this] { N63Click(); });
    wire("N83", [this] { N83Click(); });
    wire("N148", [this] { N148Click(); });
    wire("N149", [this] { N149Click(); });
    wire("N49", [this] { N49Click(); });
    wire("N138", [this] { N138Click(); });
    // The copies between contracts: each dialog is made once and kept; the
    // window comes back to its own contract afterwards.
    wire("N24", [this] { openCopyDialog<TCopyTpr>(*this); });
    wire("N125", [this] { openCopyDialog<TCopyKam>(*this); });
    wire("N34", [this] {
        if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
            return;
        auto *dialog = findChild<TCopyMivnimAndPrk *>();
        // This dialog gets no callbacks and is run directly, without KeepContractAround.
        if (!dialog)
            dialog = new TCopyMivnimAndPrk(*DM, this);
        dialog->exec();
    });
    // The tools inside the contract.
    const auto open = [](QDialog *dialog) {
        // inContractDialog returns null without a contract, and this check lets its result be
        // passed on directly.
        if (dialog)
            dialog->exec();
    };
    wire("N16", [this, open] { open(inContractDialog<TCopy_KamSa>(*this, true)); });
    wire("N20", [this, open] { open(inContractDialog<TCopy_KamSp>(*this, true)); });
    wire("CopyDivItem", [this, open] { open(inContractDialog<TCopyDiv>(*this, false)); });
    wire("N65", [this, open] { open(inContractDialog<TDeleteKKForm>(*this, true)); });
    wire("N101", [this, open] { open(inContractDialog<TChangeMash>(*this, false)); });
    // Two menu items share one dialog, which differs between them just by its direction.
    for (const auto &[name, toContractor] : {std::pair{"N66", false}, std::pair{"N178", true}}) {
        // A structured binding can't portably be captured by a lambda, so its value is copied into
        // a plain variable first.
        const bool mode = toContractor;
        wire(name, [this, mode] {
            auto *dialog = inContractDialog<TCopyKKToBpraz>(*this, false);
            if (!dialog)
                return;
            // Set at each opening, because the kept dialog still holds the direction of its last
            // use.
            dialog->ToContractor = mode;
            dialog->exec();
        });
    }
    wire("N37", [this, open] {
        if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
            return;
        // Status 1 goes on to the dialog, while 2 or higher ends here with the message.
        AbortWithMsg(DM->GetContractStatus(0) > 1,
                     LangText("Price Copy Can Be Done Only In Contracts With Draft Status.",
                              "ניתן להעתיק מחירים רק בחוזה בסטטוס - הכנה."));
        open(inContractDialog<TCopyBprazToKK>(*this, false));
    });
    // The cost-analysis page's resource update and subcontractor prices,
    // also from the menu.
    wire("N122", [this] {
        if (CostAnalysisPage)
            CostAnalysisPage->N122Click();
    });
    wire("N124", [this] {
        if (CostAnalysisPage)
            CostAnalysisPage->N124Click();
    });
    // The wizard of the toolbar's button, also from the menu.
    wire("AddItemWizardItem", [this] { OpenNewItemWizard(); });
    // "עדכון כמויות בקרה" is the reports menu's quantity detail: it follows
    // that item, its state and its reason when off.
    if (QAction *n98 = MenuItem(QStringLiteral("N98")), *same = MenuItem(QStringLiteral("UpdateKamMItem")); n98 && same) {
        // The state is read once, at this moment, so N98 must have been set up before this method
        // runs. Triggering N98 itself keeps both items on one handler.
        if (n98->isEnabled()) {
            MakeAvailable(same);
            connect(same, &QAction::triggered, n98, &QAction::trigger);
        } else {
            same->setToolTip(n98->toolTip());
        }
    }
}

// Runs the four-step wizard and adds the item it describes. Whether it is finished, cancelled or
// fails, the module's lists are opened again and the page is reloaded.
void TMain::OpenNewItemWizard()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // A project manager may add items just to contracts of kind 2.
    AbortWithMsg(DM->Ui().IsProjectManager() && DM->ContractKind(0) != 2,
                 QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
    // The four steps are made together, so the first one stands for them all in this check. They
    // belong to the window and are kept for the next run.
    if (!NewSa1) {
        NewSa1 = new TNewSa1(*DM, this);
        NewSa2 = new TNewSa2(*DM, this);
        NewSa3 = new TNewSa3(*DM, this);
        NewSa4 = new TNewSa4(*DM, this);
        // What was entered in the second step depends on the item type, so another type clears it.
        NewSa1->OnKindChanged = [this] { NewSa2->Reset(); };
        // The steps ask for the type when they need it and don't keep a copy, so they follow a
        // change in the first step.
        NewSa2->Kind = NewSa4->Kind = [this] { return NewSa1->SelectedSug(); };
        NewSa2->KindText = [this] { return NewSa1->SelectedText(); };
        NewSa2->Step3 = NewSa3;
        NewSa3->PickResourceAt = [this](int x, int y, QLineEdit *box) { PickResource(nullptr, x, y, box); };
        // Without the right the item properties keep their defaults.
        const bool properties = DM->Ui().HasRight(DM->DB, QStringLiteral("UpdateSaProperties"));
        for (QCheckBox *box : {NewSa3->CheckBox1, NewSa3->CheckBox2, NewSa3->CheckBox3, NewSa3->CheckBox4,
                               NewSa3->CheckBox5, NewSa3->CheckBox6})
            box->setEnabled(properties);
    }
    // The dialogs are kept between runs, so the types are loaded again and the second and fourth
    // steps cleared before each one.
    NewSa1->LoadItemTypes();
    NewSa2->Reset();
    NewSa4->Reset();
    const bool finished = NewSa1->Run(*NewSa2, *NewSa3, *NewSa4) == QDialog::Accepted;
    // The lists take their "all" rows back whatever the end.
    const auto restore = [this] {
        // The three level lists are reopened before the contract's tables are refreshed and the
        // page is reloaded from them.
        DM->Projects->OpenMivnim(true);
        DM->Projects->OpenPrakim(true);
        DM->Projects->OpenTatPrakim(true);
        // The code has to be handed over before the refresh that follows.
        DM->ReturnToSa = NewSa2->NewCode;
        DM->Projects->RefreshContractDatasets();
        PageControl1Change(nullptr);
    };
    if (finished) {
        TContractTools::TNewItem item;
        item.Sa = NewSa2->NewCode;
        // simplified turns line breaks and runs of blanks into single blanks, so "Steel  beam", a
        // new line and "20" become "Steel beam 20".
        item.Teur = NewSa4->Memo1->text().simplified();
        item.Ym = CurrentText(DM->Tb_Ym, "Ym");
        item.Prc = NewSa4->Price();
        item.Kam = NewSa4->Quantity();
        item.Sug = NewSa1->SelectedSug();
        item.DoHit = NewSa3->CheckBox1->isChecked();
        item.DoHan = NewSa3->CheckBox2->isChecked();
        item.DoEikavon = NewSa3->CheckBox3->isChecked();
        item.DoHaf = NewSa3->CheckBox4->isChecked();
        item.DoMik = NewSa3->CheckBox5->isChecked();
        item.DoSikum = NewSa3->CheckBox6->isChecked();
        item.IsMeushar = NewSa3->IsMeusharDefault;
        item.Mash = NewSa3->ChosenMash;
        try {
            TContractTools(*DM).AddItem(item);
        } catch (...) {
            // A failed insert must not leave the lists in the wizard's state. The error is thrown
            // on afterwards, which also skips the second restore below.
            restore();
            throw;
        }
    }
    restore();
}

void TMain::N138Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // Asked before the dialog opens, so the user doesn't fill in changes to a contract that can't
    // be edited.
    DM->CheckContractEditable();
    // The callbacks and the right are set when the dialog is made and hold for as long as it is
    // kept.
    if (!UpdateSaInfo) {
        UpdateSaInfo = new TUpdateSaInfo(*DM, this);
        UpdateSaInfo->PickResourceAt = [this](int x, int y, QLineEdit *box) { PickResource(nullptr, x, y, box); };
        UpdateSaInfo->AfterUpdate = [this] { PageControl1Change(nullptr); };
        // Without the right the item properties keep their values.
        const bool properties = DM->Ui().HasRight(DM->DB, QStringLiteral("UpdateSaProperties"));
        for (QComboBox *box : {UpdateSaInfo->ComboBox1, UpdateSaInfo->ComboBox2, UpdateSaInfo->ComboBox3,
                               UpdateSaInfo->ComboBox4, UpdateSaInfo->ComboBox5, UpdateSaInfo->ComboBox6})
            box->setEnabled(properties);
    }
    UpdateSaInfo->exec();
}

// Moves the whole window to the given contract, also after its code or project has changed in the
// database. Both tables are reopened, so rows that are new or renamed can be found.
void TMain::GoToContract(const QString &pr, const QString &tpr)
{
    // The boxes follow without running their change handlers; the contract
    // is reloaded once at the end.
    auto first = std::move(NukListBoxNoDb1->OnChange);
    auto second = std::move(NukListBoxNoDb2->OnChange);
    // Puts the two handlers back. It must run on the normal path and on the failing one, or the
    // boxes would stay deaf to the user from then on.
    const auto attach = [&] {
        NukListBoxNoDb1->OnChange = std::move(first);
        NukListBoxNoDb2->OnChange = std::move(second);
    };
    try {
        DM->Tb_Pr->Close();
        DM->Tb_Pr->Open();
        // The project is located before the contract table is reopened, so that table opens with
        // the right project current.
        DM->Tb_Pr->Locate(QStringLiteral("Pr"), pr);
        DM->Tb_Tpr->Close();
        DM->Tb_Tpr->Open();
        DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
        // The boxes don't follow the tables by themselves here, so their texts are refreshed once
        // both rows are in place.
        NukListBoxNoDb1->RefreshText();
        NukListBoxNoDb2->RefreshText();
    } catch (...) {
        attach();
        throw;
    }
    attach();
    // The one reload, run after the handlers are back in place.
    NukListBoxNoDb2Change();
}

namespace {

// The tool's own check boxes under the dialog's item frame, one under the
// other.
QCheckBox *addCheckBox(TGeneralSelectSaForm &form, const QString &text, bool checked, int index)
{
    auto *box = new QCheckBox(text, &form);
    box->setChecked(checked);
    const QRect frame = form.GroupBox1->geometry();
    // With the frame's bottom at 300 the boxes start at 306, 330 and 354. Each is 22 high in a
    // step of 24, which leaves 2 pixels between them. The index must be different for each box of
    // a form.
    box->setGeometry(frame.left(), frame.bottom() + 6 + index * 24, frame.width(), 22);
    return box;
}

// The chosen items (empty: all), or a refusal when none was chosen.
QStringList chosenItems(TGeneralSelectSaForm &form)
{
    // The refusal has to come first: an empty list means all items to the callers, so an empty
    // choice let through would change the whole contract.
    AbortWithMsg(form.SaFrame->NothingChosen(), LangText("No items were chosen", "לא נבחרו סעיפים"));
    return form.SaFrame->AllSelected() ? QStringList() : form.SaFrame->ChosenList;
}

} // namespace

// Sets the control quantities from the reported work. The right is checked before the dialog is
// shown, and nothing is written until it has been accepted with at least one item chosen.
void TMain::N61Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    AbortWithMsg(!DM->Ui().HasRight(DM->DB, QStringLiteral("UpdateKamM")),
                 LangText("You don't have permission", "אין לך הרשאה לעדכון כמויות בקרה"));
    // The form lives for this one call, so the check boxes start from the states given here each
    // time and are read before it goes.
    TGeneralSelectSaForm form(*DM, this);
    form.setWindowTitle(LangText("Setting Dizidu Quantities", "עדכון כמויות בקרה עפ\"י ביצוע"));
    QCheckBox *ignore = addCheckBox(form, LangText("Ignore items without completion", "התעלם מסעיפים ללא ביצוע"), false, 0);
    QCheckBox *final = addCheckBox(form, LangText("Mark Final Quantities", "סמן כמויות סופיות"), false, 1);
    QCheckBox *approved = addCheckBox(form, LangText("Consider Approved Percent", "התחשב באחוז מאושר"), true, 2);
    // An optional hook that receives the form with its boxes in place, just before it runs.
    if (SelectItemsShown)
        SelectItemsShown(form);
    if (form.exec() != QDialog::Accepted)
        return;
    const QStringList items = chosenItems(form);
    // The boxes are passed in the order approved, final, ignore, which isn't the order in which
    // they are shown.
    TContractTools(*DM).UpdateControlQtyFromReports(items, approved->isChecked(), final->isChecked(),
                                                   ignore->isChecked());
    ShowMsg(LangText("Done.", "בוצע"));
}

// The counterpart of N61Click for the contract quantities. Besides a right of its own it requires
// an editable contract, because it changes the contract itself.
void TMain::N62Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    DM->CheckContractEditable();
    AbortWithMsg(!DM->Ui().HasRight(DM->DB, QStringLiteral("ctHH_UpdateKamHozByBtz")),
                 LangText("Please Contact Your System Administrator For Permission.",
                          "פנה למנהל המערכת לקבלת הרשאה מתאימה (עדכון כמויות חוזה עפ\"י דיווח)"));
    TGeneralSelectSaForm form(*DM, this);
    form.setWindowTitle(LangText("Setting Dizidu Quantities", "עדכון כמויות חוזה עפ\"י ביצוע"));
    QCheckBox *approved = addCheckBox(form, LangText("Consider Approved Percent", "התחשב באחוז מאושר"), true, 0);
    if (SelectItemsShown)
        SelectItemsShown(form);
    if (form.exec() != QDialog::Accepted)
        return;
    const QStringList items = chosenItems(form);
    TContractTools(*DM).UpdateContractQtyFromReports(items, approved->isChecked());
    ShowMsg(LangText("Done.", "בוצע"));
}

void TMain::KeepContractAround(const std::function<void()> &dialog)
{
    // The contract is remembered by its codes, which still hold after the dialog has closed and
    // reopened the tables. If both are unchanged afterwards, the reload is saved.
    const QString pr = CurrentText(DM->Tb_Pr, "Pr"), tpr = CurrentText(DM->Tb_Tpr, "Tpr");
    dialog();
    // A copy dialog may leave the data module on the contract it copied to.
    if (CurrentText(DM->Tb_Pr, "Pr") != pr || CurrentText(DM->Tb_Tpr, "Tpr") != tpr)
        GoToContract(pr, tpr);
}

void TMain::N63Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // Without a selected bill, the one after the last is meant: with 7 bills so far that is number
    // 8.
    const int bill = SelectedBill > 0 ? SelectedBill : DM->LastBillNum() + 1;
    // A false result ends the tool quietly, with no message and no reload.
    if (!TContractTools(*DM).DeleteReportedQuantities(bill))
        return;
    ShowMsg(LangText("Done.", "בוצע."));
    DM->Projects->RefreshContractDatasets();
    PageControl1Change(nullptr);
}

void TMain::N83Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // Every bill in one transaction, then the contract's updated totals.
    DM->RecalcAllExpensesByResources();
}

void TMain::RecalcBillExpensesByResource(int n)
{
    DM->RecalcExpensesByResources(n);
}

void TMain::N148Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // An unset chooser counts like a cancelled choice, as both give an empty project.
    const QString to = ChooseTargetProject ? ChooseTargetProject(DM->DB) : QString();
    // Both codes are read before the move, while the contract is still the current row; the
    // contract code is needed again to find it in the new project.
    const QString pr = CurrentText(DM->Tb_Tpr, "Pr"), tpr = CurrentText(DM->Tb_Tpr, "Tpr");
    // Choosing the project the contract is already in changes nothing, so it ends here too.
    if (to.isEmpty() || to == pr)
        return;
    TContractTools(*DM).MoveContract(to);
    GoToContract(to, tpr);
}

void TMain::N149Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // Trimming makes an answer of blanks equal to a cancelled prompt, and keeps stray blanks out
    // of the new code.
    const QString to = (AskNewContractCode ? AskNewContractCode(this) : QString()).trimmed();
    if (to.isEmpty())
        return;
    // Read before the change, since GoToContract needs the project together with the new code.
    const QString pr = CurrentText(DM->Tb_Tpr, "Pr");
    const QStringList failed = TContractTools(*DM).ChangeContractCode(to);
    // The window goes to the renamed contract first, so the message about folders appears over the
    // current state.
    GoToContract(pr, to);
    // The database has the new code: the user learns which folders still
    // carry the old one.
    QStringList shown;
    for (const QString &folder : failed)
        shown << IsolatePath(folder);
    if (!failed.isEmpty())
        ShowMsg(LangText("The contract code was changed, but these folders could not be renamed:\n",
                         "קוד תת הפרויקט שונה, אך לא ניתן היה לשנות את שם התיקיות:\n")
                + shown.join(QLatin1Char('\n')));
}

// Changes the code of an item in whichever grid has the focus. The tool ends quietly unless that
// grid's data has an Sa field.
void TMain::N49Click()
{
    if (!DM)
        return;
    auto *grid = qobject_cast<TNukGrid *>(QApplication::focusWidget());
    TDataSet *items = grid ? grid->DataSet() : nullptr;
    if (!items || !items->FindField(QStringLiteral("Sa")))
        return;
    // The handler that precedes an ordinary edit is called directly, so an exception from it stops
    // the change before the dialog opens.
    DM->Tb_KKBeforeEdit(*items);
    TChangeSaCode dialog(this);
    // An empty code is shown as it is and not sent through the formatter.
    dialog.SetShownCode(CurrentText(items, "Sa").isEmpty() ? QString() : DM->FormatItemCode(CurrentText(items, "Sa")));
    if (ChangeSaCodeShown)
        ChangeSaCodeShown(dialog);
    // Cancelling throws an abort instead of returning, so a caller learns that no code was
    // changed.
    if (dialog.exec() != QDialog::Accepted)
        throw NukAbort();
    TContractTools(*DM).ChangeItemCode(dialog.Edit1->text(), dialog.Edit2->text());
    // The contract is loaded again, as other tables and pages may show the old code.
    NukListBoxNoDb2Change();
}

// The two questions to the user are replaceable functions. These are their defaults, and N148Click
// and N149Click take an empty answer as a cancel.
std::function<QString(TDatabase *)> TMain::ChooseTargetProject = [](TDatabase *db) { return SelectProject(db); };
std::function<QString(QWidget *)> TMain::AskNewContractCode = [](QWidget *parent) {
    OrdersProgram::TGetParam prompt(parent);
    return prompt.AskValue(QStringLiteral("הזן מספר תת פרויקט חדש"), QString());
};
// Both hooks are empty until something sets them, so callers test them before the call.
std::function<void(TChangeSaCode &)> TMain::ChangeSaCodeShown;
std::function<void(TGeneralSelectSaForm &)> TMain::SelectItemsShown;
