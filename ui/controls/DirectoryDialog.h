#pragma once

#include <QString>

class QWidget;

// Lets the user pick a folder through the system's folder browser.
class TDirectoryDialog
{
public:
    QString Caption = QStringLiteral("בחירת ספרייה");
    QString Directory() const { return m_directory; }
    void SetDirectory(const QString &folder) { m_directory = folder; }
    // Opens the browser on Directory; a choice becomes Directory. True when
    // a folder was chosen.
    bool Execute(QWidget *parent = nullptr);

private:
    QString m_directory;
};

// The folder browser: the title as prompt, the initial folder selected; an
// empty text when cancelled. New folders can be made only when allowed.
QString BrowseForFolder(const QString &title, const QString &initialFolder, bool allowNewFolders,
                        QWidget *parent = nullptr);
