// The sub-project menu's contract backup and restore.
#include "ContractBackup.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "ui/controls/DirectoryDialog.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Holds the folder picker that SetFolderChooser stores and chooseFolder calls. It is returned by
// reference, so an assignment through it replaces the stored picker for the whole process.
TContractBackup::TFolderChooser &chooser()
{
    static TContractBackup::TFolderChooser c;
    return c;
}

QString chooseFolder(const QString &caption, const QString &preset)
{
    // An empty std::function tests as false, and then the real directory dialog runs. Both ways
    // give an empty string for a cancelled choice, which the callers test with isEmpty().
    if (chooser())
        return chooser()(caption, preset);
    TDirectoryDialog dialog;
    dialog.Caption = caption;
    dialog.SetDirectory(preset);
    return dialog.Execute() ? dialog.Directory() : QString();
}

// A path with its separators as this system writes them, no trailing one.
QString joined(const QString &folder, const QString &name)
{
    // The result has "/" throughout: "D:\bk\" and "12#3_7" give "D:/bk/12#3_7". The size test ends
    // the trimming at one character.
    QString base = QDir::fromNativeSeparators(folder);
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + name;
}

// One level made; a failure shows later, when the files are written.
void makeFolder(const QString &path)
{
    // QDir::mkdir makes the last level only, so callers make the code's folder before the dated
    // folder below it. It also returns false for a folder that exists already, which is the normal
    // case on a second backup.
    QDir().mkdir(path);
}

} // namespace

// Joins the codes with "_" and then checks the joined name. The "/" is replaced first, so "12/3"
// passes as "12#3", while "12/.." becomes "12#.." and is refused for its "..". The blank test
// looks at trimmed codes, but the name keeps any outer spaces.
QString TContractBackup::FolderName(const QString &project, const QString &contract)
{
    QString name = project + QLatin1Char('_') + contract;
    name.replace(QLatin1Char('/'), QLatin1Char('#'));
    if (project.trimmed().isEmpty() || contract.trimmed().isEmpty() || name.contains(QLatin1Char('\\'))
        || name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
        throw NukError(LangText("The project or contract code cannot name a backup folder: ",
                                "קוד הפרויקט או תת הפרויקט אינו יכול לשמש שם של מחיצת גיבוי: ")
                       + project + QStringLiteral(" / ") + contract);
    return name;
}

QString TContractBackup::BackupDir(TDM &dm)
{
    // Trimmed, so a setting of blanks counts as no backup folder in the callers' isEmpty() tests.
    return SelectString(dm.DB, QStringLiteral("SELECT BackupDir AS Result FROM Setup")).trimmed();
}

void TContractBackup::SetFolderChooser(TFolderChooser c)
{
    chooser() = std::move(c);
}

// FolderName runs before any folder is made, so a refused code throws with nothing created. False
// means that the user cancelled the folder choice or declined to overwrite; an exception is a
// separate outcome.
bool TContractBackup::Backup(TDM &dm, const QDate &today)
{
    const QString pr = CurrentText(dm.Tb_Tpr, "Pr"), tpr = CurrentText(dm.Tb_Tpr, "Tpr");
    const QString name = FolderName(pr, tpr);
    const QString backupDir = BackupDir(dm);
    QString preset;
    // The folders are made before the dialog opens, so that it can start in today's folder. They
    // stay behind, empty, when the user then cancels.
    if (!backupDir.isEmpty()) {
        preset = joined(backupDir, name);
        makeFolder(preset);
        preset = joined(preset, DateToYmdUnderscore(today));
        makeFolder(preset);
    }
    QString folder = chooseFolder(LangText("Contract backup - choose a folder", "גיבוי תת פרויקט - בחר ספריה"), preset);
    if (folder.isEmpty())
        return false;
    // With a BackupDir the chosen folder is used exactly as it is. Without one the name is added:
    // "D:/bk" becomes "D:/bk/12#3_7", with no dated level below it.
    if (backupDir.isEmpty()) {
        folder = joined(folder, name);
        makeFolder(folder);
    }
    // The items' file in any letter case: older backups name it "ctKK.TXT",
    // ours "ctkk.TXT".
    if (!QDir(folder).entryList({QStringLiteral("ctkk.txt")}, QDir::Files).isEmpty()
        && !dm.Ui().AskOkCancelDefCancel(LangText("A contract backup exists in the chosen folder. Overwrite it?",
                                                  "קיים גיבוי תת פרויקט במחיצה שנבחרה. האם לדרוס גיבוי קיים?")))
        return false;
    // The codes go in as the row holds them, with their "/"; the "#" form is for folder names
    // only.
    BackupProject(dm.DB, 1, pr, folder, tpr);
    return true;
}

// The preset ends at the contract's folder, without a date, because the user has to pick which
// day's backup to restore. The chosen folder is read as it is, with nothing added to it.
bool TContractBackup::Restore(TDM &dm)
{
    const QString pr = CurrentText(dm.Tb_Tpr, "Pr"), tpr = CurrentText(dm.Tb_Tpr, "Tpr");
    const QString name = FolderName(pr, tpr);
    const QString backupDir = BackupDir(dm);
    QString preset;
    if (!backupDir.isEmpty()) {
        preset = joined(backupDir, name);
        makeFolder(preset);
    }
    // Asked before the folder choice, so a refusal ends the restore before the picker opens. A
    // contract without items has nothing to lose here and skips the question.
    if (dm.ContractItemsExist()
        && !dm.Ui().AskOkCancelDefCancel(
            LangText("Note: the contract exists. Restoring it deletes its present data. Go on with the restore?",
                     "שים לב, תת הפרויקט קיים. שיחזור התת פרויקט ימחוק את הנתונים הקיימים. האם להמשיך בשחזור?")))
        return false;
    const QString folder =
        chooseFolder(LangText("Contract restore - choose a folder", "שיחזור תת פרויקט - בחר ספריה"), preset);
    if (folder.isEmpty())
        return false;
    RestoreProjectFromBackup(dm.DB, 1, pr, folder, tpr);
    return true;
}

// The same rule as FolderName for a single code, so "12/3" gives "12#3". A change to the refused
// characters belongs in both methods.
QString TContractBackup::ProjectFolderName(const QString &project)
{
    QString name = project;
    name.replace(QLatin1Char('/'), QLatin1Char('#'));
    if (project.trimmed().isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral(".."))
        || name.contains(QChar(0)))
        throw NukError(LangText("The project code cannot name a backup folder: ",
                                "קוד הפרויקט אינו יכול לשמש שם של מחיצת גיבוי: ")
                       + project);
    return name;
}

// Follows the steps of Backup, but takes the code from Tb_Pr and hands BackupProject an empty
// contract code. The scope passes through unchanged.
bool TContractBackup::BackupProjectToFolder(TDM &dm, int scope, const QDate &today)
{
    const QString pr = CurrentText(dm.Tb_Pr, "Pr");
    const QString name = ProjectFolderName(pr);
    const QString backupDir = BackupDir(dm);
    QString preset;
    if (!backupDir.isEmpty()) {
        preset = joined(backupDir, name);
        makeFolder(preset);
        preset = joined(preset, DateToYmdUnderscore(today));
        makeFolder(preset);
    }
    QString folder = chooseFolder(LangText("Project backup - choose a folder", "גיבוי פרויקט - בחר ספריה"), preset);
    if (folder.isEmpty())
        return false;
    if (backupDir.isEmpty()) {
        folder = joined(folder, name);
        makeFolder(folder);
    }
    if (!QDir(folder).entryList({QStringLiteral("ctkk.txt")}, QDir::Files).isEmpty()
        && !dm.Ui().AskOkCancelDefCancel(LangText("A project backup exists in the chosen folder. Overwrite it?",
                                                  "קיים גיבוי פרויקט במחיצה שנבחרה. האם לדרוס גיבוי קיים?")))
        return false;
    BackupProject(dm.DB, scope, pr, folder, QString());
    return true;
}

// The name is checked first, even when no BackupDir will use it, so a code that cannot name a
// folder stops the restore before any question.
bool TContractBackup::RestoreProjectFromFolder(TDM &dm, int scope)
{
    const QString pr = CurrentText(dm.Tb_Pr, "Pr");
    const QString name = ProjectFolderName(pr);
    // One row is enough to know that the project has contracts, hence LIMIT 1. An empty result
    // means none, and the question is skipped.
    const bool hasContracts =
        !SelectString(dm.DB, QStringLiteral("SELECT Tpr AS Result FROM Tpr WHERE Pr=") + SqlQuoted(pr) + QStringLiteral(" LIMIT 1"))
             .isEmpty();
    if (hasContracts
        && !dm.Ui().AskOkCancelDefCancel(
            LangText("Note: the project exists. Restoring it deletes its present data. Go on with the restore?",
                     "שים לב, הפרויקט קיים. שיחזור הפרויקט ימחוק את הנתונים הקיימים. האם להמשיך בשחזור?")))
        return false;
    const QString backupDir = BackupDir(dm);
    // Unlike Restore, this makes no folder; the preset is only a path for the picker to start
    // from.
    const QString preset = backupDir.isEmpty() ? QString() : joined(backupDir, name);
    const QString folder =
        chooseFolder(LangText("Project restore - choose a folder", "שיחזור פרויקט - בחר ספריה"), preset);
    if (folder.isEmpty())
        return false;
    RestoreProjectFromBackup(dm.DB, scope, pr, folder, QString());
    return true;
}
