#include "NukCompress.h"

#include "DmsLib.h"
#include "core/lib/MultiLanguage.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

int g_counter = 0;

QString folderStem()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.remove(dot, 1);
    return name;
}

void makePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TNukCompress::TNukCompress()
{
    MakeWorkFolders();
}

TNukCompress::~TNukCompress()
{
    // rmdir leaves a folder that still holds files.
    QDir().rmdir(m_workFolder);
    QDir().rmdir(m_baseWorkFolder);
}

void TNukCompress::ResetWorkFolderCounter()
{
    g_counter = 0;
}

void TNukCompress::MakeWorkFolders()
{
    InitDmsTempDir();
    const QString stem = GetDmsTempDir() + folderStem();
    m_workFolder = stem + QString::number(++g_counter) + QLatin1Char('/');
    makePrivateFolder(m_workFolder);
    m_baseWorkFolder = stem + QString::number(++g_counter) + QStringLiteral("_Base/");
    makePrivateFolder(m_baseWorkFolder);
}

QString TNukCompress::GetWorkFolder()
{
    if (!QFileInfo(m_workFolder).isDir())
        MakeWorkFolders();
    return m_workFolder;
}

QString TNukCompress::DecodeEntryName(const QByteArray &raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(raw);
    if (!utf8.hasError())
        return name;
    return QString::fromUtf8(DosHebrewToUtf8(raw));
}

void TNukCompress::ExtractAll(const QString &targetPath, const QString &archivePath)
{
    m_lastEntryName.clear();
    m_extractionFolder = targetPath;
    const QString base = QDir::cleanPath(QFileInfo(targetPath).absolutePath());
    ZipArchive zip(archivePath);

    // Every entry is placed before anything is written: one that would land
    // outside the folder refuses the whole archive.
    struct Placed { int index; QString name; QString path; bool isDir; };
    QVector<Placed> placed;
    const auto &entries = zip.entries();
    for (int i = 0; i < entries.size(); ++i) {
        const ZipArchive::Entry &e = entries.at(i);
        QString name = DecodeEntryName(e.rawName);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
        const bool inside = !name.startsWith(QLatin1Char('/')) && !name.contains(QLatin1Char(':'))
                            && !name.split(QLatin1Char('/')).contains(QStringLiteral(".."))
                            && path.startsWith(base + QLatin1Char('/'));
        if (!inside || e.isSymlink)
            throw NukError(name + QStringLiteral(" - ")
                           + LangText("The entry would be written outside the target folder",
                                      "הקובץ ייכתב מחוץ לתיקיית היעד"));
        placed.append({i, name, path, e.isDir});
    }
    for (const Placed &p : std::as_const(placed)) {
        if (p.isDir) {
            QDir().mkpath(p.path);
            continue;
        }
        QDir().mkpath(QFileInfo(p.path).absolutePath());
        try {
            zip.extractTo(p.index, p.path);
        } catch (const NukError &e) {
            throw NukError(p.name + QStringLiteral(" - ") + e.message());
        }
        m_lastEntryName = p.name;
    }
}

QString TNukCompress::ExtractDownloadedArchive(const QString &targetPath)
{
    const QString archivePath = GetWorkFolder() + QFileInfo(targetPath).fileName() + QStringLiteral(".ZIP");
    ExtractAll(targetPath, archivePath);
    return archivePath;
}
