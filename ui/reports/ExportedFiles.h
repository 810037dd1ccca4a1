#pragma once

#include <QString>
#include <functional>

class QWidget;

// Where a file the user exports (a report as PDF, a grid or report as a
// workbook) goes, and what happens to it then, as in any desktop program:
// the user is asked where to keep it, and the file kept there is opened with
// the desktop's program for it; when no program can be started the user is
// told where the file is. (A PDF made only to be attached to a mail stays in
// the private folder of the office services instead.)

// Asks where to save a new file of the extension ("pdf", "xlsx"), proposing
// the title (made file-safe; the fallback when empty) in the folder of the
// last export, else the documents folder. Returns the chosen path, with the
// extension added when the user left it out. Cancelled: a silent abort
// (NukAbort), and nothing is written. The question stands over the window
// given (the active one when none).
QString ChooseExportPath(const QString &title, const QString &fallback, const QString &extension,
                         QWidget *over = nullptr);

// A title as a file name: its first line, the characters no file name may
// hold (and control characters) blanked, blanks simplified.
QString FileSafeTitle(QString title);

// Opens the written file with the desktop's program; when none can be
// started, a message names the file's place.
void OpenExportedFile(const QString &path);

// Tests answer the question instead of the file dialog: the proposed path
// in, the chosen one out (empty: cancelled). An empty chooser restores the
// dialog.
using TExportPathChooser = std::function<QString(const QString &proposed)>;
void SetExportPathChooser(TExportPathChooser chooser);
