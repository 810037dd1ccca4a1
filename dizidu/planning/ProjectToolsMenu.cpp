/*
 * Builds the tools menu once and sends its working entries through run(), which decides what
 * becomes of an exception. The two copies share one shape: a project choice, a check that both
 * codes are filled, a yes/no question, then the work in DM_tkz. The delete itself is a callback,
 * after which the menu asks the database whether the project has really gone before it reopens the
 * project table. A window callback that is not set is skipped; the payments entry alone has a
 * dialog of its own to fall back on.
 */
#include "ProjectToolsMenu.h"

#include "CopyBetweenPr.h"
#include "DM_tkz.h"
#include "MaakavHahnasot.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"

#include "business/UserSession.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/data/NukDatabase.h"
#include "platform/db/Field.h"
#include "platform/base/NukError.h"

TProjectToolsMenu::TProjectToolsMenu(TDM &dm, QWidget *parent) : QMenu(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Popup_Tools_Proj"));
    // The callback is tested when the entry is clicked, not here, so the window can set it after
    // the menu is built.
    ContractsItem = addAction(LangText("Contracts", "ניהול חוזים (מערכת חשבונות)"), this, [this] {
        run([this] {
            if (OpenContract)
                OpenContract();
        });
    });
    QMenu *copies = addMenu(LangText("Copy", "העתקות"));
    copies->setObjectName(QStringLiteral("N_Copy"));
    QMenu *items = copies->addMenu(LangText("Copy Dizidu's Items And Groups", "העתקת סעיפים וקבוצות תקציב"));
    items->setObjectName(QStringLiteral("N_CopyItems"));
    CopyWithoutEstimation = items->addAction(QStringLiteral("ללא תחשיב"), this,
                                             [this] { run([this] { CopyDiziduItemsAndGroups(false); }); });
    CopyWithEstimation = items->addAction(QStringLiteral("עם תחשיב"), this,
                                          [this] { run([this] { CopyDiziduItemsAndGroups(true); }); });
    CopyProjectItem = copies->addAction(LangText("Copy Project", "העתקת פרויקט"), this,
                                        [this] { run([this] { CopyWholeProject(); }); });
    addSeparator();
    PaymentsItem = addAction(LangText("Payments tracking", "מעקב תשלומים"), this, [this] {
        run([this] {
            if (ShowPaymentsFollowUp)
                ShowPaymentsFollowUp();
            else
                ShowMaakavHahnasot(m_dm, parentWidget());
        });
    });
    // The entry names the language it switches to.
    LanguageItem = addAction(HebrewInterface ? QStringLiteral("Change Interface To English")
                                             : QStringLiteral("החלף שפת ממשק לעברית"),
                             this, [this] {
                                 run([this] {
                                     if (SwitchLanguage)
                                         SwitchLanguage();
                                 });
                             });
    addSeparator();
    DeleteProjectItem = addAction(LangText("Delete Project", "מחק פרויקט"), this,
                                  [this] { run([this] { DeleteCurrentProject(); }); });
    addSeparator();
    CloseItem = addAction(LangText("Close", "סגור"), this, [this] { close(); });
    // Trimmed and compared without regard to case, so a padded or lower-case login name still
    // matches. This is a default that the window or a test can replace.
    MayDeleteProject = [this] {
        return m_dm.Ui().LoginUserName().trimmed().compare(QLatin1String("SYSMASTR"), Qt::CaseInsensitive) == 0;
    };
    ExecCopyDialog = [](TCopyBetweenPr &dialog) { return dialog.exec() == QDialog::Accepted; };
    // Only the superuser reaches the delete.
    // A greyed item says who may use it.
    setToolTipsVisible(true);
    // The right is asked again at each opening, because the predicate can change after
    // construction. An empty predicate counts as no.
    connect(this, &QMenu::aboutToShow, this, [this] {
        const bool may = MayDeleteProject && MayDeleteProject();
        DeleteProjectItem->setEnabled(may);
        DeleteProjectItem->setToolTip(may ? QString() : SuperUserOnlyHint());
    });
}

void TProjectToolsMenu::run(const std::function<void()> &fn)
{
    // The entries run from Qt signals, and an exception must not travel back through the event
    // loop. NukAbort means that the entry was abandoned, so it ends silently.
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
}

void TProjectToolsMenu::CopyDiziduItemsAndGroups(bool withEstimation)
{
    // The dialog object must outlive its own closing: the question below still reads the two
    // project names from it.
    TCopyBetweenPr dialog(m_dm, parentWidget());
    dialog.setWindowTitle(LangText("Copy Dizidu's Items And Groups", "העתקת סעיפים וקבוצות תקציב"));
    if (!ExecCopyDialog(dialog))
        return;
    const QString from = dialog.FromPr(), to = dialog.ToPr();
    if (from.isEmpty() || to.isEmpty())
        return;
    if (!m_dm.Ui().AskYesNo(LangText("Are You Sure You Want To Copy Dizidu's Items And Groups From Project ",
                                     "האם להעתיק את סעיפי וקבוצות התקציב בפרויקט ")
                            + dialog.FromTeur() + LangText(" To Project ", " לפרויקט ") + dialog.ToTeur()))
        return;
    // If the copy throws, neither the message nor the refresh below runs.
    DM_tkz->CopyDiziduItemsAndGroups(from, to, withEstimation);
    m_dm.Ui().ShowMessage(LangText("Done.", "בוצע."));
    if (RefreshProjectDizidu)
        RefreshProjectDizidu();
}

void TProjectToolsMenu::CopyWholeProject()
{
    TCopyBetweenPr dialog(m_dm, parentWidget());
    dialog.setWindowTitle(LangText("Copy Project", "העתקת פרויקט"));
    if (!ExecCopyDialog(dialog))
        return;
    const QString from = dialog.FromPr(), to = dialog.ToPr();
    if (from.isEmpty() || to.isEmpty())
        return;
    if (!m_dm.Ui().AskYesNo(LangText("Are You Sure You Want To Copy All Data From Project ",
                                     "האם להעתיק את כל המידע בפרויקט ")
                            + dialog.FromTeur() + LangText(" To Project ", " לפרויקט ") + dialog.ToTeur()))
        return;
    // The result names the tables left out, so an empty list means that nothing needs reporting.
    const QStringList skipped = DM_tkz->CopyWholeProject(from, to);
    // A table left behind is said, never passed over as success.
    if (!skipped.isEmpty())
        m_dm.Ui().ShowMessage(LangText("The project was copied without these tables:\n", "הפרויקט הועתק ללא הטבלאות:\n")
                              + skipped.join(QLatin1Char('\n')));
}

void TProjectToolsMenu::DeleteCurrentProject()
{
    // The right is checked here too, since this method is public and can be reached without the
    // greyed entry.
    if (!MayDeleteProject || !MayDeleteProject() || !DeleteProject)
        return;
    // Read before the delete, while the project is still the current row. A closed or empty table
    // gives an empty code, and then the check after the delete is skipped.
    const QString pr = m_dm.Tb_Pr->Active() && !m_dm.Tb_Pr->IsEmpty()
                           ? m_dm.Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString()
                           : QString();
    // The callback returns nothing, so its outcome is learnt by looking the project up again.
    DeleteProject();
    // Refused at one of its confirmations: the project is still there.
    if (!pr.isEmpty() && !SelectString(m_dm.DB, QStringLiteral("SELECT Pr AS Result FROM Pr WHERE Pr=") + SqlQuoted(pr)).isEmpty())
        return;
    // Reopening re-reads the project list without the deleted row, and it comes before the
    // callback that chooses a project to show.
    TNukTable &projects = *m_dm.Tb_Pr;
    projects.Close();
    projects.Open();
    // The deleted project's figures must not stay on show.
    if (ShowFirstProject)
        ShowFirstProject();
}
