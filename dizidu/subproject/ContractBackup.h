#pragma once

#include <QDate>
#include <QString>
#include <functional>

class TDM;

// Backup of the current contract into a folder of table files, and its
// restore. The folder follows one rule that the project backup shares:
// under the setup's BackupDir, "<project>_<contract>" (every "/" of the
// codes a "#") and below it today's "yyyy_mm_dd"; without BackupDir, the
// folder the user chooses + "<project>_<contract>". A code that would lead
// out of that folder (a "\", "..", nothing) is refused before any folder is
// made.
class TContractBackup
{
public:
    // "12/3", "7" → "12#3_7". Throws NukError for codes that would leave
    // the backup folder.
    static QString FolderName(const QString &project, const QString &contract);
    // The setup's backup folder ("" when none).
    static QString BackupDir(TDM &dm);
    // The folder picker: its caption and preset folder in, the chosen folder
    // out ("" when cancelled). Tests replace it; empty restores the dialog.
    using TFolderChooser = std::function<QString(const QString &caption, const QString &preset)>;
    static void SetFolderChooser(TFolderChooser chooser);
    // The backup of the current contract; false when the user stopped it.
    // A folder that holds a backup already is overwritten only when the
    // user agrees.
    static bool Backup(TDM &dm, const QDate &today);
    // The restore of the current contract from the folder the user chooses;
    // false when the user stopped it. A contract that has items is
    // replaced only when the user agrees.
    static bool Restore(TDM &dm);

    // The project's backup and restore (scope 0: every table, 2: the bills
    // system's tables) by the same rule: the folder is named after the
    // project alone ("12/3" → "12#3"); the restore asks only when the
    // project has contracts.
    static QString ProjectFolderName(const QString &project);
    static bool BackupProjectToFolder(TDM &dm, int scope, const QDate &today);
    static bool RestoreProjectFromFolder(TDM &dm, int scope);
};
