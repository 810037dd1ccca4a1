#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TDataSet;

namespace Dunra {

class TDM;
class TDocumentOpener;

// The signed file of a delivery note (FileName2 of Tm): attached from a file
// dialog, a scan or a drop, kept as a copy named after the note number in a
// folder per project and supplier under TmFilesDir, or in link mode as the
// source's own path (its bare name with FilesDirOfficeLight); opened and
// unlinked. The note form and the concrete bulk entry use it with their own
// note dataset. Refusals show their message through the program's ui and
// abort silently (NukAbort).
class TNoteFiles
{
public:
    explicit TNoteFiles(TDM &dm);
    ~TNoteFiles();

    // FilesDirSaveLink.
    bool LinkMode() const;
    // The note's folder with a closing '/', each level made when missing;
    // empty in link mode. Refused: no TmFilesDir, a level that cannot be
    // made, a project code that would leave the folder ("." or "..").
    QString NoteFilesFolder(TDataSet &note) const;
    // The name the copy of a source file takes: the note number with the
    // characters a file name cannot hold turned into '@', and the source's
    // extension.
    static QString CopyName(const QString &noteNumber, const QString &sourceFile);
    // Attaches the file to the note (posted first when edited): asks before
    // replacing an attached file (No keeps it). Outside link mode the file is
    // copied first; a failed copy leaves the note as it was and says so.
    // The note's edit and post rules do not stop a file (a billed note still
    // takes its signed copy). True when attached.
    bool AttachNoteFile(const QString &file, TDataSet &note);
    // Files dropped on the form are attached each in turn; on the lines grid
    // only the last one. Returns how many were attached.
    int AttachDroppedFiles(const QStringList &files, TDataSet &note, bool onGrid);
    // The attached file's full path ('' when none).
    QString NoteFilePath(TDataSet &note) const;
    // Clears the link (the note's edit rules apply) and, outside link mode,
    // deletes the copy. Asks first; true when unlinked.
    bool UnlinkNoteFile(TDataSet &note);

    // Who opens a document for the user (not owned): the note files' own
    // opening (the program's, and the desktop's) unless another is set.
    TDocumentOpener *Opener;
    // Opens the attached file, or tells that there is none.
    void OpenNoteFile(TDataSet &note);

    // A portal source document of the note (TM_Makor_Portal or
    // TK_Makor_Portal): fetched from the web file store when that is on and
    // opened with the desktop; tells when the note has none.
    void OpenPortalDocument(TDataSet &note, const QString &field);

private:
    TDM &m_dm;
    std::unique_ptr<TDocumentOpener> m_ownOpener;
};

} // namespace Dunra
