/*
 * Brings the listed program files up to date from the document server, one after another.
 * UpdateProgramFiles takes each name through download, checksum comparison, unpacking into a
 * staging folder and the swap into the program folder. A check that fails before the swap tells
 * the user and ends the whole run, so later names are not tried, while files already replaced stay
 * replaced. A name with no file in the program folder is passed over.
 */
#include "ProgramUpdate.h"

#include "MessageBoxes.h"
#include "MultiLanguage.h"
#include "Splash.h"
#include "core/dms/DmsLib.h"
#include "core/dms/NukCompress.h"
#include "core/dms/NukHttp.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// An unreadable file gives '', which the caller must not take for a match. The digits come out in
// lower case, as listedChecksum's do.
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// The listed checksum: the first 64 hexadecimal digits of the answer.
QString listedChecksum(TNukHttp &client, const QString &url)
{
    try {
        const QString answer = client.GetTextEx(url + QStringLiteral(".sha256"), true).trimmed();
        // The \b refuses a longer run of digits or letters, while a file name after a blank is
        // allowed.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^([0-9A-Fa-f]{64})\\b")).match(answer);
        return m.hasMatch() ? m.captured(1).toLower() : QString();
    } catch (const NukError &) {
        // A failed request counts as no checksum listed, so the update is refused rather than
        // ended by an exception.
        return QString();
    }
}

void tellUpdateExists(const QString &name)
{
    CloseSplash();
    ShowMsg(LangText("A newer version of %1 is on the server, but it could not be verified, so nothing was "
                     "installed. Please ask your system administrator to install it.",
                     "גרסה חדשה של %1 נמצאת בשרת, אך לא ניתן היה לאמת אותה ולכן לא הותקנה. "
                     "נא לפנות למנהל המערכת להתקנתה.")
                .arg(name));
}

// The running file moves aside so the new one can take its name.
void moveAside(const QString &folder, const QString &name)
{
    QString old = name + QStringLiteral("_OLD");
    ShowSplash(QStringLiteral("DeleteFile ") + old);
    QFile::remove(folder + old);
    ShowSplash(QStringLiteral("AssignFile ") + old);
    ShowSplash(QStringLiteral("Rename ") + old);
    // QFile::rename does not overwrite an existing file, hence the removal above. If it still
    // fails, one name with a random number from 0 to 999 is tried, such as "name_417"; when that
    // fails too, the error leaves the file under its own name.
    if (QFile::rename(folder + name, folder + old))
        return;
    old = name + QLatin1Char('_') + QString::number(QRandomGenerator::global()->bounded(1000));
    if (!QFile::rename(folder + name, folder + old))
        throw NukError(LangText("Cannot rename the file ", "לא ניתן לשנות את שם הקובץ ") + folder + name);
}

} // namespace

QStringList UpdatableProgramFiles()
{
    return NukSettings::value(QStringLiteral("Update"), QStringLiteral("ProgramFiles"))
        .toString()
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void UpdateProgramFiles()
{
    TNukHttp client;
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    for (const QString &name : UpdatableProgramFiles()) {
        if (!QFileInfo(folder + name).isFile())
            continue;
        const QString url = client.FUploadUrl + QStringLiteral("/1092/1092_1_") + name;
        ShowSplash(QStringLiteral("DownloadFile ") + name);
        if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            tellUpdateExists(name);
            return;
        }
        const QString expected = listedChecksum(client, url);
        // The archive and its content wait in the client's private work
        // folder until they are verified.
        const QString staging = client.Compress().GetWorkFolder();
        const QString archive = client.DownloadServerFileEx(url, staging + name + QStringLiteral(".zip"), false);
        // The empty test is needed because an unreadable archive also yields '', and two empty
        // texts would compare equal.
        if (expected.isEmpty() || sha256Of(archive) != expected) {
            QFile::remove(archive);
            tellUpdateExists(name);
            return;
        }
        const QString unpacked = staging + QStringLiteral("new/") + name;
        QDir().mkpath(staging + QStringLiteral("new"));
        client.Compress().ExtractAll(unpacked, archive);
        QFile::remove(archive);
        const QString extracted = staging + QStringLiteral("new/") + client.Compress().LastEntryName();
        if (client.Compress().LastEntryName().isEmpty() || !QFileInfo(extracted).isFile()) {
            tellUpdateExists(name);
            return;
        }
        // From here the program folder changes; each earlier return leaves this name's file as it
        // was.
        moveAside(folder, name);
        // Same file system or not, copy then remove keeps the new file whole.
        if (!QFile::rename(extracted, folder + name)) {
            QFile::copy(extracted, folder + name);
            QFile::remove(extracted);
        }
        // Adds the execute rights to those the new file already has, since an unpacked file may
        // come without them and could then not be started.
        QFile::setPermissions(folder + name, QFile::permissions(folder + name) | QFileDevice::ExeOwner
                                                 | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        QDir(staging + QStringLiteral("new")).removeRecursively();
        CloseSplash();
    }
}
