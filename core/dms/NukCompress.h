#pragma once

#include <QByteArray>
#include <QString>

// Unpacks the zip archives the document-server client downloads. Each
// compressor has a private pair of numbered work folders under the
// client's temporary folder (made at creation, removed at destruction when
// empty) and remembers the name of the last entry it extracted, so that the
// client can tell which file an archive held.
class TNukCompress
{
public:
    TNukCompress();
    ~TNukCompress();
    TNukCompress(const TNukCompress &) = delete;
    TNukCompress &operator=(const TNukCompress &) = delete;

    // <temporary folder><program name without its first "."><n>/ and
    // <…><n+1>_Base/, from a process-wide counter.
    void MakeWorkFolders();
    // The work folder (made again when it vanished), with a trailing "/".
    QString GetWorkFolder();
    // Extracts every entry into the folder of targetPath (paths inside the
    // archive kept). An archive with an entry that would land outside that
    // folder (an absolute name, "..", a link) is refused whole, before
    // anything is written. Failures raise "<entry> - <reason>".
    void ExtractAll(const QString &targetPath, const QString &archivePath);
    // ExtractAll of the work folder's "<target's file name>.ZIP"; returns
    // that archive's path.
    QString ExtractDownloadedArchive(const QString &targetPath);

    QString LastEntryName() const { return m_lastEntryName; }
    QString ExtractionFolder() const { return m_extractionFolder; }
    QString WorkFolder() const { return m_workFolder; }
    QString BaseWorkFolder() const { return m_baseWorkFolder; }

    // An entry's name: UTF-8 when it decodes so, else DOS Hebrew.
    static QString DecodeEntryName(const QByteArray &raw);
    // Starts the work-folder numbers at 1 again (tests).
    static void ResetWorkFolderCounter();

private:
    QString m_lastEntryName;
    QString m_extractionFolder;
    QString m_workFolder;
    QString m_baseWorkFolder;
};
