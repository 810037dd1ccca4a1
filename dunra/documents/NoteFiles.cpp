/*
 * Ties one file to a delivery note: FileName2 holds a bare name or a path, and outside link mode
 * the folder is worked out again from the setup and the note's codes whenever it is needed.
 * Attaching puts the file in place before the field is written, and unlinking clears the field
 * before the file is removed, so a failed post does not cost the file. Refusals throw, so callers
 * need no result to check for them.
 */
#include "NoteFiles.h"

#include "DM.h"
#include "DocumentOpener.h"
#include "DunraUi.h"
#include "NoteRules.h"

#include "business/CustomerNumber.h"
#include "business/ServerServices.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace Dunra {

namespace {

QString text(TDataSet &ds, const char *name)
{
    TField *f = ds.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Does not return: the message is shown and NukAbort thrown, so the code after a call can rely on
// the refused case being out.
void refuse(TDM &dm, const QString &message)
{
    dm.Ui().ShowMessage(message);
    throw NukAbort();
}

// A folder level made of a stored code must stay a level: "." and ".." (or
// nothing) would put the file elsewhere.
bool isPlainLevel(const QString &level)
{
    return !level.trimmed().isEmpty() && level != QLatin1String(".") && level != QLatin1String("..");
}

// The program's own opening of a document, and the desktop's.
class TProgramOpener : public TDocumentOpener
{
public:
    explicit TProgramOpener(TDM &dm) : m_dm(dm) {}
    void OpenDocument(const QString &path) override
    {
        OpenDocumentFile(m_dm.DB, nullptr, path, QString(), QString());
    }
    // A local file, never a command: the desktop picks the program.
    void OpenWithDesktop(const QString &path) override { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

private:
    TDM &m_dm;
};

} // namespace

TNoteFiles::TNoteFiles(TDM &dm)
    : m_dm(dm), m_ownOpener(std::make_unique<TProgramOpener>(dm))
{
    Opener = m_ownOpener.get();
}

TNoteFiles::~TNoteFiles() = default;

bool TNoteFiles::LinkMode() const
{
    return GetSetupValue(m_dm.DB, QStringLiteral("FilesDirSaveLink")).toBool();
}

QString TNoteFiles::NoteFilesFolder(TDataSet &note) const
{
    if (LinkMode())
        return {};
    QString root = GetSetupValue(m_dm.DB, QStringLiteral("TmFilesDir")).toString().trimmed();
    if (root.isEmpty())
        refuse(m_dm, QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי חשבונות."));
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString pr = SafeFileName(text(note, "Pr"));
    const QString spk = text(note, "Spk");
    if (!isPlainLevel(pr) || !isPlainLevel(spk))
        refuse(m_dm, LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + pr + QLatin1Char('/') + spk);
    GetCustomerNumber(m_dm.DB); // reads the cloud setting with it
    const bool cloud = SaveFilesOnCloud();
    // The first pass has an empty level and so deals with the root itself. With root D:/Tm/, Pr 12
    // and Spk 7 the passes check D:/Tm/, D:/Tm/12/ and D:/Tm/12/7/. With cloud files no folder is
    // made on disk.
    QString folder = root;
    for (const QString &level : {QString(), pr, spk}) {
        if (!level.isEmpty())
            folder += level + QLatin1Char('/');
        if (!cloud && !QDir(folder).exists() && !QDir().mkpath(folder))
            refuse(m_dm, QStringLiteral("לא ניתן להגדיר תיקיה ") + folder);
    }
    return folder;
}

QString TNoteFiles::CopyName(const QString &noteNumber, const QString &sourceFile)
{
    // The text after the last dot counts: note 4711 with scan.v2.pdf gives 4711.pdf, and a source
    // without an extension gives plain 4711.
    const QString suffix = QFileInfo(sourceFile).suffix();
    return SafeFileName(noteNumber) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool TNoteFiles::AttachNoteFile(const QString &file, TDataSet &note)
{
    // A pending edit is posted here under the note's usual rules, so that only FileName2 is
    // written while they are off further down.
    if (note.IsEditing())
        note.Post();
    if (text(note, "Pr").isEmpty())
        refuse(m_dm, QStringLiteral("לא מוגדרת תעודת משלוח"));
    if (!text(note, "FileName2").isEmpty() &&
        !m_dm.Ui().AskYesNoDefNo(QStringLiteral("קיים קובץ משויך. האם הנך בטוח שברצונך לשייך קובץ זה?")))
        throw NukAbort();

    QString stored;
    if (LinkMode()) {
        stored = GetSetupValue(m_dm.DB, QStringLiteral("FilesDirOfficeLight")).toBool() ? QFileInfo(file).fileName()
                                                                                           : QFileInfo(file).absoluteFilePath();
        // A link cut to the column's width would name another file.
        const int width = note.FieldByName(QStringLiteral("FileName2")).Size();
        // A width of 0 means that the column sets no limit.
        if (width > 0 && stored.size() > width)
            refuse(m_dm, LangText("The file's path is too long to be linked (at most %1 characters): ",
                                  "נתיב הקובץ ארוך מדי לקישור (עד %1 תווים): ")
                                 .arg(width) +
                             stored);
    } else {
        stored = CopyName(text(note, "Tm"), file);
        if (!isPlainLevel(stored))
            refuse(m_dm, LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + stored);
        const QString target = NoteFilesFolder(note) + stored;
        // The copy comes first: a note never names a file its folder lacks.
        bool copied = false;
        if (WebFileStoreOn()) {
            copied = StoreCopyFile(file, target, false);
        } else {
            // QFile::copy does not overwrite, so an earlier copy of the same name has to go first.
            if (QFileInfo(target).isFile())
                QFile::remove(target);
            copied = QFile::copy(file, target);
        }
        if (!copied)
            refuse(m_dm, LangText("The file was not copied to ", "הקובץ לא הועתק אל ") + target);
        // The source is deleted when the setup asks for it and the copy is known to exist: on disk
        // by looking for it, in the web store by the success reported above.
        if (GetSetupValue(m_dm.DB, QStringLiteral("DelTmFilesAfterCopy")).toBool() &&
            (WebFileStoreOn() || QFileInfo::exists(target)))
            QFile::remove(file);
    }

    TNoteRules &rules = *m_dm.Notes;
    // Lasts to the end of the function and so covers both the Edit and the Post below; the delete
    // rules stay on.
    TNoteRules::TRulesOff off(rules, true, true, false);
    note.Edit();
    note.FieldByName(QStringLiteral("FileName2")).SetAsString(stored);
    note.Post();
    return true;
}

int TNoteFiles::AttachDroppedFiles(const QStringList &files, TDataSet &note, bool onGrid)
{
    QStringList take = files;
    if (onGrid && !take.isEmpty())
        take = {take.last()};
    int attached = 0;
    for (const QString &file : take) {
        // A longer path is passed over without a message and is not counted as attached.
        if (file.size() > 255)
            continue;
        try {
            if (AttachNoteFile(file, note))
                ++attached;
        } catch (const NukAbort &) {
            // A refused file (No to the replacement) leaves the next ones.
        }
    }
    if (m_dm.Notes->View)
        m_dm.Notes->View->ShowFileIndicator();
    return attached;
}

QString TNoteFiles::NoteFilePath(TDataSet &note) const
{
    // Outside link mode the path comes from NoteFilesFolder, so merely asking for it can make the
    // folders, or refuse with a message.
    const QString name = text(note, "FileName2");
    if (name.isEmpty())
        return {};
    if (LinkMode())
        return name;
    return NoteFilesFolder(note) + name;
}

void TNoteFiles::OpenNoteFile(TDataSet &note)
{
    if (text(note, "FileName2").isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
        return;
    }
    Opener->OpenDocument(NoteFilePath(note));
}

void TNoteFiles::OpenPortalDocument(TDataSet &note, const QString &field)
{
    // A closed dataset, an absent field and an empty field all end in the same message.
    TField *f = note.Active() ? note.FindField(field) : nullptr;
    const QString stored = f ? f->AsString().trimmed() : QString();
    if (stored.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
        return;
    }
    Opener->OpenWithDesktop(WebFileStoreOn() ? FetchStoreFile(stored) : stored);
}

bool TNoteFiles::UnlinkNoteFile(TDataSet &note)
{
    if (text(note, "FileName2").isEmpty())
        return false;
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם למחוק קובץ מקושר?"), false))
        return false;
    // Taken before the field is cleared, since it is built from FileName2. In link mode it stays
    // empty, which keeps the user's own file from being deleted below.
    const QString path = LinkMode() ? QString() : NoteFilePath(note);
    note.Edit();
    note.FieldByName(QStringLiteral("FileName2")).Clear();
    note.Post();
    if (!path.isEmpty() && QFileInfo(path).isFile())
        QFile::remove(path);
    return true;
}

} // namespace Dunra
