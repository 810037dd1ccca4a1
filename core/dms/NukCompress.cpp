#include "NukCompress.h"

#include "DmsLib.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString outsideText()
{
    return LangText("The entry would be written outside the target folder", "הקובץ ייכתב מחוץ לתיקיית היעד");
}

// A descriptor closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A link met where a folder or file was opened ends as an entry outside the
// folder would.
[[noreturn]] void failAt(const QString &name)
{
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR)
        throw NukError(name + QStringLiteral(" - ") + outsideText());
    throw NukError(name + QStringLiteral(" - ") + QString::fromLocal8Bit(std::strerror(error)));
}

// Whether an existing part of base/relative is a link.
bool passesThroughLink(const QString &base, const QStringList &parts)
{
    QString at = base;
    for (const QString &part : parts) {
        at += QLatin1Char('/') + part;
        struct stat st;
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

// Opens the folders (made when missing) one below the other under dir and
// returns the innermost. Each is opened without following a link: a link
// already in the target ("x -> /elsewhere"), even one put there after the
// check before writing, would carry the content wherever it points.
int openFoldersBelow(int dir, const QStringList &folders, const QString &name)
{
    Fd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (at.get() < 0)
        failAt(name);
    for (const QString &folder : folders) {
        const QByteArray part = QFile::encodeName(folder);
        if (::mkdirat(at.get(), part.constData(), 0777) != 0 && errno != EEXIST)
            failAt(name);
        const int next = ::openat(at.get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            failAt(name);
        at.reset(next);
    }
    return at.release();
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
    // outside the folder, by its name or through a link already there,
    // refuses the whole archive.
    struct Placed { int index; QString name; QStringList parts; bool isDir; };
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
        const QStringList parts = inside ? path.mid(base.size() + 1).split(QLatin1Char('/')) : QStringList();
        if (!inside || e.isSymlink || passesThroughLink(base, parts))
            throw NukError(name + QStringLiteral(" - ") + outsideText());
        placed.append({i, name, parts, e.isDir});
    }
    QDir().mkpath(base);
    const Fd baseDir(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseDir.get() < 0)
        failAt(base);
    for (const Placed &p : std::as_const(placed)) {
        if (p.isDir) {
            const Fd made(openFoldersBelow(baseDir.get(), p.parts, p.name));
            continue;
        }
        const Fd folder(openFoldersBelow(baseDir.get(), p.parts.mid(0, p.parts.size() - 1), p.name));
        const QByteArray file = QFile::encodeName(p.parts.last());
        // Not blocking: a pipe put in the file's place fails at once.
        const int fd = ::openat(folder.get(), file.constData(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0)
            failAt(p.name);
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw NukError(p.name + QStringLiteral(" - ") + outsideText());
        }
        QFile out;
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw NukError(p.name + QStringLiteral(" - ") + out.errorString());
        }
        try {
            zip.extractTo(p.index, out);
        } catch (const NukError &e) {
            out.close();
            ::unlinkat(folder.get(), file.constData(), 0);
            // The archive's own bilingual texts in the interface's language.
            const QString text = e.message().startsWith(QLatin1String("nuk_")) ? TranslateErrorText(e.message())
                                                                               : e.message();
            throw NukError(p.name + QStringLiteral(" - ") + text);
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
