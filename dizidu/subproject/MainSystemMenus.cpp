// The system and project menus of the sub-project window: the table
// windows, the repairs, the backups of the database and of a project, the
// project's copy, delete and recalculation, the advances summary.
#include "Main.h"

#include "AdvancesSummary.h"
#include "BoqPage.h"
#include "ContractBackup.h"
#include "ProjectRecalc.h"

#include "core/data/BugsLog.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/DatabaseBackup.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/MddForm.h"
#include "dizidu/contracts/PaymentsFollowUp.h"
#include "dizidu/tools/TprListInNuk.h"
#include "dizidu/tools/CopyPr.h"
#include "dizidu/tools/KablanimForm.h"
#include "dizidu/tools/MamForm.h"
#include "dizidu/tools/RikuzMashHHRep.h"
#include "dizidu/tools/PakalPrkForm.h"
#include "dizidu/tools/PrForm.h"
#include "dizidu/tools/PrSaListForm.h"
#include "dizidu/tools/RestorePr.h"
#include "dizidu/tools/RikuzHozim.h"
#include "dizidu/tools/RikuzHozimPreRep.h"
#include "dizidu/tools/SpForm.h"
#include "dizidu/tools/HarigimDflts.h"
#include "dizidu/tools/TprInPrForm.h"
#include "dizidu/tools/KeptReportTotalsCheck.h"
#include "dizidu/tools/KeptTotalsCheck.h"
#include "dizidu/tools/VersionZeroRepair.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukQuickRep.h"

#include <QApplication>
#include <QWindow>
#include <QButtonGroup>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QRadioButton>
#include <QVBoxLayout>

// Each hook, when set, takes the place of a dialog in the methods below; left empty, the method
// opens its own window. The answers follow one pattern: an empty text or a false result means the
// user cancelled, and the method then returns before it changes anything. ChooseBackupFile gets
// true for saving and false for opening, plus the preset path.
std::function<QString(QWidget *, bool, const QString &)> TMain::ChooseBackupFile;
std::function<bool(int &)> TMain::AskAdvancesSummary;
std::function<bool(TRikuzHozimFilter &)> TMain::AskProjectBillsSummary;
std::function<bool(QString &, QString &)> TMain::AskRestoreSource;
std::function<QString(const QString &)> TMain::AskProjectCode;

namespace {

// Shows a window modally until it closes.
void showModal(QWidget *window)
{
    // A plain QWidget has no exec(), so a local event loop holds the caller here until the window
    // closes, hides or is destroyed. That lets callers keep the window on their stack.
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    struct TCloseWatch : QObject
    {
        QEventLoop *loop;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close || e->type() == QEvent::Hide)
                loop->quit();
            // Returning false lets the event go on to the window; true would swallow the close and
            // leave it open.
            return false;
        }
    } watch;
    // Set before the filter is installed, since the filter uses the pointer without testing it.
    watch.loop = &loop;
    window->installEventFilter(&watch);
    // Qt applies modality when a window is shown, so this has to come before show().
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    // A window that closes itself while being shown has already called quit(), which does nothing
    // on a loop not yet running. Entering exec() after that would wait for ever.
    if (window->isVisible())
        loop.exec();
    window->removeEventFilter(&watch);
}

// The splash while a long step runs, closed however the step ends.
struct TSplashShown
{
    explicit TSplashShown(const QString &text) { ShowSplashMessage(text); }
    ~TSplashShown() { CloseSplash(); }
};

// Returns the code as text of its own, so callers can take it before a step that moves the current
// row and use it afterwards to come back.
QString currentProject()
{
    return CurrentText(DM->Tb_Pr, "Pr");
}

QString currentContract()
{
    return CurrentText(DM->Tb_Tpr, "Tpr");
}

// The kind radio group of the advances summary ("תתי פרויקט"): 0 all, 1
// income, 2 expenses, 3 general.
bool askAdvancesKind(QWidget *parent, int &kind)
{
    // The dialog is built in code and run modally. The caller's kind is written only on OK, so
    // after Cancel it still holds what it held before.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("AdvancesSummaryParams"));
    dialog.setWindowTitle(LangText("Advance Payments Summary", "רכוז מקדמות"));
    dialog.setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(&dialog);
    auto *box = new QGroupBox(LangText("Contracts", "תתי פרויקט"), &dialog);
    box->setObjectName(QStringLiteral("RadioGroup1"));
    auto *inner = new QVBoxLayout(box);
    auto *group = new QButtonGroup(&dialog);
    const char *const items[4][2] = {{"All", "הכל"}, {"Income", "הכנסות"}, {"Outcome", "הוצאות"}, {"General", "כללי"}};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(LangText(items[i][0], items[i][1]), box);
        // The button's id is its index in items, and that id is the kind handed back: the third
        // entry, "Outcome", gives 2. Reordering items would change the meaning of the result.
        group->addButton(b, i);
        inner->addWidget(b);
    }
    // One button is checked from the start, and an exclusive group cannot be cleared by clicking,
    // so checkedId() below does not return -1.
    group->button(0)->setChecked(true);
    layout->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(LangText("OK", "אישור"));
    buttons->button(QDialogButtonBox::Cancel)->setText(LangText("Cancel", "ביטול"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    kind = group->checkedId();
    return true;
}

} // namespace

void TMain::BuildSystemMenus()
{
    // Looks the action up by name and skips it quietly when the menu has none, so a missing item
    // does not stop the rest from being wired. Handlers go through Guarded because Qt does not
    // support exceptions that leave a slot.
    const auto on = [this](const char *name, std::function<void()> fn) {
        QAction *a = MenuItem(QLatin1String(name));
        if (!a)
            return;
        MakeAvailable(a);
        connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
    };
    // System menu.
    on("N29", [this] { N29Click(); });
    on("N26", [this] { N26Click(); });
    on("N5", [this] { N5Click(); });
    on("N10", [this] { N10Click(); });
    on("N30", [this] { N30Click(); });
    on("N142", [this] { N142Click(); });
    // The same report serves two items: true here covers all projects, false at N80 in the project
    // menu does not.
    on("N87", [this] { AdvancesSummaryReport(true); });
    on("N107", [this] { N107Click(); });
    on("N111", [this] { N111Click(); });
    on("N173", [this] { N173Click(); });
    on("N187", [this] { N187Click(); });
    on("KeptTotalsCheckItem", [] { TKeptTotalsCheck::Run(DM->DB); });
    on("KeptReportTotalsCheckItem", [] { TKeptReportTotalsCheck::Run(DM->DB); });
    on("N159", [this] { BackupDatabase(); });
    on("N160", [this] { RestoreDatabase(); });
    on("N130", [this] { N130Click(); });
    // Project menu.
    on("N25", [this] { N25Click(); });
    on("N14", [this] { N14Click(); });
    on("N119", [] { TPrSaListForm::Instance()->ShowModal(); });
    on("N80", [this] { AdvancesSummaryReport(false); });
    on("N31", [this] { N31Click(); });
    on("N12", [this] { N12Click(); });
    on("N115", [this] { BackupProjectToFolder(0); });
    on("N116", [this] { BackupProjectToFolder(2); });
    on("N117", [this] { RestoreProjectFromFolder(0); });
    on("N118", [this] { RestoreProjectFromFolder(2); });
    on("N92", [this] { N92Click(); });
    on("N100", [this] { N100Click(); });
    on("N128", [this] { N128Click(); });
    // The batch print of preparation forms (the bills part's window).
    on("N23", [this] {
        // Tested at the click and not while the menus are built, so the hook may be assigned
        // later. While it is empty the click does nothing.
        if (PrintPreparationFormsForAll)
            PrintPreparationFormsForAll(*this);
    });
    // Expenses by bookkeeping resources: of all projects (system menu) or of
    // the current one (project menu).
    on("N150", [this] { PreviewBookkeepingByResources(*DM, true, this); });
    on("N151", [this] { PreviewBookkeepingByResources(*DM, false, this); });
    // The payments follow-up, the budget part's window (without that part
    // the item stays unavailable, saying so).
    if (DM && DM->PaymentsFollowUp)
        on("N79", [this] { DM->PaymentsFollowUpService().ShowPaymentsFollowUp(this); });
    // Their windows do not exist in this system.
    for (const char *name : {"N93", "N164"})
        if (QAction *a = MenuItem(QLatin1String(name)))
            a->setVisible(false);
    // The windows of other issues: said in their tooltip.
    const QString windowLater = LangText("This window is not available yet", "חלון זה אינו זמין עדיין");
    // This has to follow the wiring above, because it reads the notAvailable property as those
    // calls left it. N79, for one, is wired only when the payments service exists, and N145 and
    // N157 are not wired in this method.
    for (const char *name : {"N145", "N79", "N157", "N23", "N31"})
        if (QAction *a = MenuItem(QLatin1String(name)); a && a->property("notAvailable").toBool())
            a->setToolTip(windowLater);
}

void TMain::ReloadProjects(const QString &pr, const QString &tpr)
{
    GoToContract(pr, tpr);
}

// ---------------------------------------------------------------- system menu

namespace {
// The one pending refresh of the window for when the user comes back to it
// from the approval window.
QMetaObject::Connection g_refreshOnReturn;
} // namespace

void TMain::N147Click()
{
    // The approval window lists totals by resource: stale ones first.
    if (DM->TotalsStale)
        DM->UpdateTotHozMeudkan();
    // Without the hook there is no window to open, and no return to wait for; the stale totals
    // have been brought up to date all the same.
    if (!ShowBillApproval)
        return;
    ShowBillApproval();
    // What was approved there (the bills' state, their approvals) shows
    // here, and is printed with the next bill, once the user is back: the
    // window reloads as its "רענן נתונים" does.
    QObject::disconnect(g_refreshOnReturn);
    // Waits for the first time the focus comes back to this window. Dropping the earlier
    // connection first means that opening the approval window twice in a row still leads to one
    // reload.
    g_refreshOnReturn = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        // The signal carries null when the focus leaves the program, and other windows of the
        // program raise it too; neither counts as coming back.
        if (!focused || focused != window()->windowHandle())
            return;
        // Disconnected before the reload, since a message or window shown during the reload would
        // move the focus and start it again.
        QObject::disconnect(g_refreshOnReturn);
        GuardedCall([this] { SpeedButton53Click(); }, objectName());
    });
}

void TMain::N29Click()
{
    // Remembered before the form opens, because browsing in it can move the current project and
    // contract.
    const QString pr = currentProject(), tpr = currentContract();
    QString targetPr, targetTpr;
    {
        TKablanimForm form(*DM, this);
        form.setWindowTitle(LangText("Contractors List", "רשימת קבלנים"));
        form.DS->SetDataSet(DM->Tb_Kablanim);
        // Only records the choice. The move itself waits until the form is gone, so the main
        // window does not reload underneath it.
        form.GoToContract = [&](const QString &p, const QString &t) {
            targetPr = p;
            targetTpr = t;
        };
        form.ShowModal();
        form.Tb_Tpr->Close();
    }
    // Comes after the form's block, because the form's data source is attached to this table while
    // it lives.
    DM->Tb_Kablanim->Close();
    // Three outcomes: a contract picked in the form wins; with no pick, a position that has moved
    // is put back; otherwise nothing is reloaded. For example, opened on P1/10 and closed without
    // a pick while standing on P2/20, the window returns to P1/10.
    if (!targetPr.isEmpty())
        GoToContract(targetPr, targetTpr);
    else if (pr != currentProject() || tpr != currentContract())
        GoToContract(pr, tpr);
}

void TMain::N26Click()
{
    {
        TPrForm form(*DM, this);
        form.ShowModal();
    }
    // Done once the form has closed, so that the box shows the text as edited there.
    NukListBoxNoDb1->RefreshText();
}

void TMain::N5Click()
{
    TMddForm form(*DM, this);
    // The form lives on this stack frame, so it must be run by a call that returns only after it
    // closes.
    showModal(&form);
}

void TMain::N10Click()
{
    TMamForm form(*DM, this);
    form.ShowModal();
}

void TMain::N30Click()
{
    TPakalPrkForm form(*DM, this);
    form.ShowModal();
}

void TMain::N142Click()
{
    // The right is asked of the window's rights context when there is one, and of the database
    // otherwise. It is checked before the form is built, so a refused user does not see the window
    // at all.
    const bool allowed =
        m_rightsContext ? m_rightsContext->HasRight(QStringLiteral("UpdateDfltSa")) : HasRight(DM->DB, QStringLiteral("UpdateDfltSa"));
    AbortWithMsg(!allowed, LangText("Access Forbidden. Please Contact Your System Administrator.",
                                    "הגישה אסורה. פנה למנהל המערכת לקבלת אישור כניסה."));
    THarigimDflts form(*DM, this);
    form.ShowModal();
}

void TMain::N130Click()
{
    BugsLog()->exec();
}

void TMain::N107Click()
{
    // A notice and not a question: whatever the user thinks of it, the same import window as N12's
    // opens next.
    ShowMsg(QStringLiteral("שים לב, יש לבצע ייבוא פרויקטים רק לפרויקטים אשר אינם מוגדרים במערכת החדשה!!!"));
    N12Click();
}

void TMain::N111Click()
{
    ShowMsg(QStringLiteral("שים לב, הפעולה מוחקת את הפרויקט ומשחזרת מבסיס נתונים אחר!!!"));
    QString project, schema;
    if (AskRestoreSource) {
        if (!AskRestoreSource(project, schema))
            return;
    } else {
        TRestorePr dialog(this);
        // The databases a project can come from.
        const QStringList schemas = RestoreSourceSchemas(DM->DB);
        auto *completer = new QCompleter(schemas, dialog.Edit2);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // The popup lists the whole set of source databases whatever has been typed, so the user
        // can pick without knowing a name.
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        dialog.Edit2->setCompleter(completer);
        dialog.Edit2->setToolTip(schemas.join(QLatin1Char('\n')));
        // With a single possible source there is nothing to choose, so it is filled in.
        if (schemas.size() == 1)
            dialog.Edit2->setText(schemas.first());
        if (dialog.exec() != QDialog::Accepted)
            return;
        project = dialog.Edit1->text().trimmed();
        schema = dialog.Edit2->text().trimmed();
    }
    ReplaceProjectFromDb(DM->DB, project, schema);
    ShowMsg(LangText("Done.", "בוצע."));
    // No contract is passed, because the project that came back may not hold the contract that was
    // on screen before.
    ReloadProjects(project, QString());
}

void TMain::N173Click()
{
    QString code;
    if (AskProjectCode) {
        code = AskProjectCode(QStringLiteral("עדכון מבנה פרויקט"));
    } else {
        TCopyPr dialog(this);
        // ExecTitled gives the dialog its own caption back in every case.
        if (dialog.ExecTitled(QStringLiteral("עדכון מבנה פרויקט")) == QDialog::Accepted)
            code = dialog.Edit1->text().trimmed();
    }
    // Cancelling the dialog and accepting it with nothing but blanks both arrive here as an empty
    // code, and neither starts a repair.
    if (code.isEmpty())
        return;
    RepairProjectCode(DM->DB, code);
}

void TMain::N187Click()
{
    TVersionZeroRepair::Run(DM->DB);
}

// A bare file name is offered in the user's home folder, not wherever the
// program was started.
static QString backupPreset()
{
    const QString last = TDatabaseBackup::LastFile();
    // For example, a last file of "nuk.bak" is offered as that name inside the home folder, while
    // a full path is offered unchanged.
    return QFileInfo(last).isRelative() ? QDir::home().filePath(last) : last;
}

void TMain::BackupDatabase()
{
    const QString preset = backupPreset();
    const QString file = ChooseBackupFile ? ChooseBackupFile(this, true, preset)
                                          : QFileDialog::getSaveFileName(this, LangText("Backup", "גיבוי"), preset);
    if (file.isEmpty())
        return;
    // Remembered before the backup runs, so a failed attempt offers the same file the next time.
    TDatabaseBackup::SetLastFile(file);
    {
        // The block ends the splash before the closing message appears, and also when the backup
        // throws.
        TSplashShown splash(LangText("Backing up the database...", "מגבה את בסיס הנתונים..."));
        TDatabaseBackup::Backup(DM->DB, file);
    }
    ShowMsg(QStringLiteral("בוצע"));
}

void TMain::RestoreDatabase()
{
    // Anything but 1 counts as a refusal, so closing the question leaves the data alone. Both
    // questions default to No.
    if (AskYesNoDefNo(QStringLiteral("שים לב, הפעולה מוחקת את כל נתוני המערכת ומשחזרת את הנתונים מקובץ הגיבוי. האם "
                                     "להמשיך בפעולה?"))
        != 1)
        return;
    if (AskYesNoDefNo(QStringLiteral("על מנת לבצע שיחזור יש לנתק את כל המשתמשים במערכת. האם להמשיך בפעולה?")) != 1)
        return;
    // Refused before anything is closed while others work on the database.
    AbortWithMsg(TDatabaseBackup::OtherSessions(DM->DB) > 0,
                 LangText("Other users are connected to the database. Disconnect them before restoring.",
                          "משתמשים אחרים מחוברים לבסיס הנתונים. יש לנתק אותם לפני השיחזור."));
    const QString preset = backupPreset();
    const QString file = ChooseBackupFile ? ChooseBackupFile(this, false, preset)
                                          : QFileDialog::getOpenFileName(this, LangText("Restore", "שיחזור"), preset);
    if (file.isEmpty())
        return;
    TDatabaseBackup::SetLastFile(file);
    // Finds the datasets at any depth below DM and closes them, since the rows they hold belong to
    // the data about to be replaced. Nothing in this method opens them again.
    for (TDataSet *ds : DM->findChildren<TDataSet *>())
        ds->Close();
    {
        TSplashShown splash(LangText("Restoring the database...", "משחזר את בסיס הנתונים..."));
        TDatabaseBackup::Restore(DM->DB, file);
    }
    ShowMsg(QStringLiteral("בוצע"));
    ShowMsg(QStringLiteral("השיחזר דורש איתחול מערכת."));
    // The datasets stay closed after a restore, so the window cannot go on working. It closes
    // here, and the application loop is ended too when this program runs one.
    close();
    if (RunsMessageLoop)
        QApplication::exit(0);
}

// ---------------------------------------------------------------- project menu

void TMain::N25Click()
{
    {
        TTprInPrForm form(*DM, this);
        form.ShowModal();
    }
    RefreshContractBoxText();
}

void TMain::N14Click()
{
    // The form borrows two labels and two list boxes from the BOQ page instead of having its own,
    // so a choice made in them is the page's choice as well. Without that page nothing is lent and
    // the form opens with its own controls.
    QList<QWidget *> lent;
    QWidget *home = BoqPage ? BoqPage->Panel7 : nullptr;
    {
        TSpForm form(*DM, this);
        if (home) {
            for (const char *name : {"Label44", "NukListBoxNoDb7", "Label115", "NukListBoxNoDb12"})
                if (auto *w = home->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
                    lent << w;
        }
        // The cast is unchecked: Panel2, and Panel7 further down, must keep a horizontal box
        // layout.
        auto *row = static_cast<QHBoxLayout *>(form.Panel2->layout());
        QList<int> places;
        auto *homeLayout = home ? static_cast<QHBoxLayout *>(home->layout()) : nullptr;
        // All places are read before the first widget moves, because taking one out shifts those
        // after it. With widgets at 0, 1, 2 and 3, reading after the first move would give 0 for
        // the second.
        for (QWidget *w : lent)
            places << (homeLayout ? homeLayout->indexOf(w) : -1);
        int at = 0;
        for (QWidget *w : lent) {
            // A new parent takes the widget out of its old layout and hides it, hence the insert
            // and the show() that follow.
            w->setParent(form.Panel2);
            row->insertWidget(at++, w);
            w->show();
        }
        // Always given back, also when the window fails.
        struct TReturn
        {
            // Declared after the form, so it is destroyed first: the widgets go home before the
            // form deletes its children. In the other order the page would lose its controls.
            QList<QWidget *> &widgets;
            QList<int> &places;
            QWidget *home;
            QHBoxLayout *layout;
            ~TReturn()
            {
                // Goes through the list in the order of lending, so each place counts the widgets
                // already returned: for places 2 and 3, the first goes in at 2 and the second then
                // fits at 3. A place of -1, a widget outside the layout, goes to the end.
                for (int i = 0; i < widgets.size(); ++i) {
                    widgets[i]->setParent(home);
                    if (layout)
                        layout->insertWidget(places[i] < 0 ? layout->count() : places[i], widgets[i]);
                    widgets[i]->show();
                }
            }
        } giveBack{lent, places, home, homeLayout};
        form.ShowModal();
    }
    // The borrowed boxes may have been changed inside the form, so the page runs its own change
    // handler to catch up.
    if (BoqPage)
        BoqPage->NukListBoxNoDb7Change();
}

void TMain::N12Click()
{
    // The import needs the name of the old system's database from Setup. If it is missing or
    // blank, the user is told and no window opens.
    const QString name = SelectString(DM->DB, QStringLiteral("SELECT NukDataBaseName AS Result FROM dbkbl.Setup"));
    if (name.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("לא מוגדרת מערכת נוק ישנה"));
        return;
    }
    TTprListInNuk form(*DM, this);
    // Runs this window's own change handler after an import, so that what came in shows here too.
    form.AfterImport = [this] { NukListBoxNoDb1Change(); };
    form.ShowModal();
}

void TMain::AdvancesSummaryReport(bool allProjects)
{
    int kind = 0;
    const bool ok = AskAdvancesSummary ? AskAdvancesSummary(kind) : askAdvancesKind(this, kind);
    if (!ok)
        return;
    TAdvancesSummary::Open(*DM, allProjects, kind);
    // The grid is never shown; it, the report and the query's rows go at
    // the end, also when a step fails.
    auto panel = std::make_unique<QFrame>();
    // The frame is the grid's Qt parent and deletes it, so the grid needs no delete of its own.
    auto *grid = new TNukGrid(panel.get());
    struct TClose
    {
        TDataSet *ds;
        ~TClose() { ds->Close(); }
    } closeQuery{DM->GeneralQuery};
    // Declared last and so destroyed first: the report goes before the query is closed and before
    // the grid it was built on is deleted. Keep this order of declarations.
    std::unique_ptr<TNukQuickRep> report = TAdvancesSummary::BuildReport(*DM, *grid, allProjects);
    InstallNukPreview();
    report->PreviewModal();
}

void TMain::BackupProjectToFolder(int scope)
{
    TContractBackup::BackupProjectToFolder(*DM, scope, QDate::currentDate());
}

void TMain::RestoreProjectFromFolder(int scope)
{
    // Taken before the restore, which may move or reload the tables. The window is reloaded only
    // when the restore reports true.
    const QString pr = currentProject(), tpr = currentContract();
    if (TContractBackup::RestoreProjectFromFolder(*DM, scope))
        // The window shows what came back, not rows it kept from before.
        ReloadProjects(pr, tpr);
}

void TMain::N92Click()
{
    const QString pr = currentProject(), tpr = currentContract();
    TProjectRecalc recalc(*DM);
    // The range of 0 to 1 is a placeholder until the first Progress call brings the real count.
    QProgressDialog progress(LangText("Recalculating…", "מחשב…"), LangText("Cancel", "ביטול"), 0, 1, this);
    progress.setObjectName(QStringLiteral("RecalcProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the dialog at once; by default Qt holds it back for some seconds.
    progress.setMinimumDuration(0);
    recalc.Progress = [&](int position, int count, const QString &contract) {
        progress.setMaximum(count);
        // Position counts from 1 and the bar shows finished contracts: on contract 3 of 10 it
        // stands at 2 while the label says (3/10). This also keeps the bar below its maximum,
        // where the dialog would close by itself, while the last contract is being worked on.
        progress.setValue(position - 1);
        progress.setLabelText(LangText("Contract ", "תת פרויקט ") + contract + QStringLiteral(" (")
                              + QString::number(position) + QStringLiteral("/") + QString::number(count)
                              + QLatin1Char(')'));
        NukListBoxNoDb2->RefreshText();
        // The calculation runs on the window's own thread, so nothing is repainted unless events
        // are handled here.
        QApplication::processEvents();
    };
    recalc.Cancelled = [&] {
        // A click on Cancel is still waiting in the queue at this point; it has to be handled
        // before wasCanceled() can report it.
        QApplication::processEvents();
        return progress.wasCanceled();
    };
    // Runs on a normal end, on a cancel and on an error alike. The catch-all is needed because an
    // exception leaving a destructor ends the program.
    struct TBack
    {
        TMain *main;
        QString pr, tpr;
        ~TBack()
        {
            // Back on the contract the window showed, whatever happened.
            try {
                main->ReloadProjects(pr, tpr);
            } catch (...) {
            }
        }
    } back{this, pr, tpr};
    recalc.Run();
    // Reaching the maximum makes the progress dialog close itself.
    progress.setValue(progress.maximum());
}

void TMain::N100Click()
{
    if (AskYesNoDefNo(QStringLiteral("שים לב!!! הפעולה תמחוק את הפרויקט ואת כל הנתונים הקשורים אליו. האם ברצונך להמשיך?"))
        != 1)
        return;
    // The second question shows the project's Teur text, so the user can see which row is about to
    // go.
    if (AskYesNoDefNo(QStringLiteral("האם אתה בטוח שברצונך למחוק את פרויקט ") + CurrentText(DM->Tb_Pr, "Teur")
                      + QStringLiteral(" ?"))
        != 1)
        return;
    DeleteProjectData(DM->DB, 0, currentProject(), QString());
    // The deleted project is no longer there to show.
    OpenStartProject();
}

void TMain::N128Click()
{
    QString target;
    if (AskProjectCode) {
        target = AskProjectCode(QStringLiteral("העתקת פרויקט"));
    } else {
        TCopyPr dialog(this);
        if (dialog.exec() == QDialog::Accepted)
            target = dialog.Edit1->text().trimmed();
    }
    if (target.isEmpty())
        return;
    const QString source = currentProject();
    // The copy is made only into an unused code: a row found here stops it before anything is
    // written. The code was typed by the user, so it goes into the statement through SqlQuoted.
    AbortWithMsg(!SelectString(DM->DB, QStringLiteral("SELECT Pr AS Result FROM Pr WHERE Pr=") + SqlQuoted(target)).isEmpty(),
                 QStringLiteral("הפרויקט ") + target + QStringLiteral(" קיים. לא ניתן להעתיק"));
    // Returns the tables that were left out. An empty list means a full copy, and otherwise the
    // user gets their names, one on each line.
    const QStringList skipped = CopyProject(DM->DB, source, target);
    if (!skipped.isEmpty())
        ShowLongMsg(LangText("The project was copied without these tables:\n", "הפרויקט הועתק ללא הטבלאות:\n")
                    + skipped.join(QLatin1Char('\n')));
    else
        ShowMsg(LangText("Done.", "בוצע."));
    // The window stays on the source project; the reload is there so that the new one can show up.
    ReloadProjects(source, currentContract());
}

void TMain::N31Click()
{
    TRikuzHozimFilter filter;
    if (AskProjectBillsSummary) {
        if (!AskProjectBillsSummary(filter))
            return;
    } else {
        TRikuzHozimPreRep dialog(*DM, this);
        // The dialog's caption is the menu entry's.
        if (QAction *item = MenuItem(QStringLiteral("N31")))
            dialog.setWindowTitle(item->text().remove(QLatin1Char('&')));
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Copied out while the dialog still exists, as it is gone at the end of this block.
        filter = dialog.Filter();
    }
    TRikuzHozim::Open(*DM, filter);
    // The grid is never shown; it, the report and the query's rows go at
    // the end, also when a step fails.
    auto panel = std::make_unique<QFrame>();
    auto *grid = new TNukGrid(panel.get());
    struct TClose
    {
        TDataSet *ds;
        ~TClose() { ds->Close(); }
    } closeQuery{DM->GeneralQuery};
    // The same order of declarations as in the advances report: report, query, then grid go away
    // in that order.
    std::unique_ptr<TNukQuickRep> report = TRikuzHozim::BuildReport(*DM, *grid);
    InstallNukPreview();
    report->PreviewModal();
}

// An empty std::function throws when called, so test it before each call, as the N23 handler does
// with the one below.
std::function<void(const QString &)> TMain::PreviewRegularPreparationForm;
std::function<void(TMain &)> TMain::PrintPreparationFormsForAll;
