/*
 * Lets the user choose one folder in Qt's own file dialog. Execute keeps the choice as the
 * starting folder of its next call; a cancel leaves the former one in place.
 */
#include "DirectoryDialog.h"

#include <QFileDialog>

QString BrowseForFolder(const QString &title, const QString &initialFolder, bool allowNewFolders, QWidget *parent)
{
    QFileDialog dialog(parent, title, initialFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // In Qt's own dialog ReadOnly switches off making new folders.
    dialog.setOption(QFileDialog::ReadOnly, !allowNewFolders);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool TDirectoryDialog::Execute(QWidget *parent)
{
    const QString folder = BrowseForFolder(Caption, m_directory, true, parent);
    if (!folder.isEmpty())
        m_directory = folder;
    return !folder.isEmpty();
}
