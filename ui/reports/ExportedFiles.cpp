/*
 * Decides where an exported file is saved and opens it afterwards. ChooseExportPath cleans the
 * title, picks a starting folder, asks through the dialog or an installed chooser, and remembers
 * the folder of the answer for the next export. OpenExportedFile is meant to come after the file
 * is written and closed, since it hands the path to the desktop.
 */
#include "ExportedFiles.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/office/OfficeFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

TExportPathChooser &chooser()
{
    // Empty until SetExportPathChooser fills it, and an empty function means the dialog is used.
    static TExportPathChooser fn;
    return fn;
}

// The folder of the last export in this run of the program.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

QString askWithDialog(const QString &proposed, const QString &extension, QWidget *over)
{
    const QString filter = extension == QLatin1String("pdf")
                               ? LangText("PDF files (*.pdf)", "קבצי PDF (*.pdf)")
                               : LangText("Excel workbooks (*.xlsx)", "חוברות אקסל (*.xlsx)");
    return QFileDialog::getSaveFileName(over ? over : QApplication::activeWindow(), LangText("Save As", "שמירה בשם"),
                                        proposed, filter);
}

} // namespace

QString FileSafeTitle(QString title)
{
    // Leading line breaks are skipped, so "\r\nBill 12/3: A" gives "Bill 12 3 A". A title made up
    // of unsafe characters comes out empty, and the caller then uses its fallback.
    title = title.section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0, QString::SectionSkipEmpty);
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    title.replace(unsafe, QStringLiteral(" "));
    return title.simplified();
}

QString ChooseExportPath(const QString &title, const QString &fallback, const QString &extension, QWidget *over)
{
    QString name = FileSafeTitle(title);
    if (name.isEmpty())
        name = fallback;
    QString folder = lastFolder();
    // The remembered folder is checked again each time, as it may have been removed or unplugged
    // since the last export.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(name + QLatin1Char('.') + extension);
    QString chosen = chooser() ? chooser()(proposed) : askWithDialog(proposed, extension, over);
    if (chosen.isEmpty())
        throw NukAbort();
    // The last suffix is what counts: "Bill 1.5" becomes "Bill 1.5.xlsx", while "Bill.XLSX" is
    // kept as it is.
    if (QFileInfo(chosen).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        chosen += QLatin1Char('.') + extension;
    // Reached after an accepted answer, so cancelling leaves the remembered folder unchanged.
    lastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

void OpenExportedFile(const QString &path)
{
    if (OpenWithDesktop(path))
        return;
    ShowMsg(LangText("The file was saved; no program that opens it could be started:",
                     "הקובץ נשמר; לא נמצאה תוכנה שפותחת אותו:")
            + QLatin1Char('\r') + IsolatePath(QDir::toNativeSeparators(path)));
}

void SetExportPathChooser(TExportPathChooser fn)
{
    chooser() = std::move(fn);
}
