/*
 * Prepares files for other programs and opens them. A caller gets a private folder, reserves a
 * file name in it, fills that file and then has the desktop open it. The one piece of shared state
 * is the replaceable opener, which takes the desktop's place while it is set.
 */
#include "OfficeFiles.h"

#include "platform/base/NukError.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

TDocumentOpener &opener()
{
    static TDocumentOpener fn;
    return fn;
}

} // namespace

QString PrivateOfficeFolder(const QString &sub)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString folder = QDir(base).filePath(sub);
    if (!QDir().mkpath(folder))
        throw NukError(QStringLiteral("Cannot create the folder ") + folder);
    // Only the last level is narrowed; parent folders that mkpath had to create keep their default
    // permissions.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString FirstWritableFileName(const QString &folder, const QString &base, const QString &extension)
{
    for (int i = 0; i < 100; ++i) {
        const QString name = base + (i == 0 ? QString() : QString::number(i)) + QLatin1Char('.') + extension;
        const QString path = QDir(folder).filePath(name);
        // An older file of that name is replaced (a program showing it keeps
        // its own copy); the new one is created afresh, so nothing planted
        // in the folder (a link) is written through.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            QFile::remove(path);
        QFile file(path);
        // NewOnly fails if the name is still taken, for instance when the old file could not be
        // removed, and the loop tries the next number. The empty file left behind reserves the
        // name for the caller.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
    }
    throw NukError(QStringLiteral("No free file name for ") + base + QLatin1Char('.') + extension + QStringLiteral(" in ")
                   + folder);
}

bool OpenWithDesktop(const QString &path)
{
    if (opener()) {
        opener()(path);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void SetDocumentOpener(TDocumentOpener fn)
{
    opener() = std::move(fn);
}
