/*
 * Moves document files either through the ordinary file system or over HTTP, depending on one
 * process-wide switch. SetWebFileStoreMode sets that switch and the customer number used in the
 * download address and the upload form, so it has to run before a transfer. Uploads and downloads
 * both name a file by its StorePathKey, and the local copy in the FILES folder carries the same
 * key. A failed transfer reaches the caller as a NukError.
 */
#include "WebFileStore.h"

#include "MessageBoxes.h"
#include "MultiLanguage.h"
#include "ProgramParams.h"
#include "core/dms/NukHttp.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool g_on = false;
// Stays -1 until SetWebFileStoreMode runs. The number goes into the address as it stands: customer
// 7 gives ".../NukCompany/7/1/" and then the key.
int g_customer = -1;

QString storeBase()
{
    return QStringLiteral("https://")
           + NukSettings::value(QStringLiteral("WebFileStore"), QStringLiteral("Host")).toString().trimmed();
}

// The program's folder when its users may write there (a portable
// installation), else the user's own data folder.
QString localCopyFolder()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(programDir).isWritable())
        return programDir + QStringLiteral("/FILES/");
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/FILES/");
}

} // namespace

void SetWebFileStoreMode(bool on, int customerNumber)
{
    g_on = on;
    g_customer = customerNumber;
}

bool WebFileStoreOn()
{
    return g_on;
}

QString StoreDownloadUrl(const QString &path)
{
    return storeBase() + QStringLiteral("/Site.nuk_tenders/fileUploadPlans/NukCompany/") + QString::number(g_customer)
           + QStringLiteral("/1/") + StorePathKey(path);
}

QString StoreUploadUrl()
{
    return storeBase() + QStringLiteral("/Site.nuk_tenders/Handler.ashx");
}

bool StoreCopyFile(const QString &existingFile, const QString &newFile, bool failIfExists)
{
    if (g_on) {
        // A failed upload throws, so the next line is reached only after a successful one.
        // failIfExists counts only in the file branch below.
        UploadToFileStore(existingFile, newFile);
        return true;
    }
    if (QFileInfo::exists(newFile)) {
        if (failIfExists)
            return false;
        // QFile::copy does not overwrite, so an existing target has to go first.
        QFile::remove(newFile);
    }
    return QFile::copy(existingFile, newFile);
}

QString StoreLocalPath(const QString &path)
{
    if (!g_on)
        return path;
    const QString folder = localCopyFolder();
    if (!QDir().mkpath(folder)) {
        ShowMsg(QStringLiteral("לא ניתן להגדיר תיקיה ") + folder);
        throw NukAbort();
    }
    return folder + StorePathKey(path);
}

QString FetchStoreFile(const QString &path)
{
    return FetchStoreFileEx(path, false);
}

QString FetchStoreFileEx(const QString &path, bool reuseLocalCopy)
{
    if (!g_on || path.isEmpty())
        return path;
    const QString local = StoreLocalPath(path);
    // A reused copy is returned without asking the server, so a newer stored version goes
    // unnoticed; with false the file is downloaded each time.
    if (reuseLocalCopy && QFileInfo::exists(local))
        return local;
    TNukHttp client;
    client.userName.clear();
    client.password.clear();
    try {
        client.DownloadToFile(StoreDownloadUrl(path), local);
    } catch (const NukError &e) {
        // Nothing half-downloaded stays behind to be taken for the file.
        QFile::remove(local);
        // The same text covers each NukError of the download, so the message in brackets is what
        // tells the actual cause.
        throw NukError(QStringLiteral("File on Kesto server not found ") + StorePathKey(path) + QStringLiteral(" (")
                       + e.message() + QLatin1Char(')'));
    }
    return local;
}

void StoreUploadFile(const QString &path)
{
    if (g_on)
        UploadToFileStore(path, path);
}

void UploadToFileStore(const QString &localFile, const QString &storedPath)
{
    if (!g_on)
        return;
    TNukHttp client;
    client.timeout = 30000;
    client.userName.clear();
    client.password.clear();
    client.FRequest.clearFields();
    client.AddFormField(QStringLiteral("path"),
                        QStringLiteral("plans~NukCompany//") + QString::number(g_customer) + QStringLiteral("//1"));
    client.AddFormField(QStringLiteral("name"), StorePathKey(storedPath));
    bool sent = false;
    QString reason;
    try {
        sent = client.UploadFileMultipart(StoreUploadUrl(), localFile);
        // Failure arrives in two ways, a false answer here or a NukError caught below; both leave
        // sent false and end in the one throw at the end.
        if (!sent)
            reason = client.errorText.isEmpty() ? QStringLiteral("Timeout ") + QString::number(client.timeout)
                                                : client.errorText;
    } catch (const NukError &e) {
        reason = e.message();
    }
    if (!sent)
        throw NukError(LangText("The file was not saved on the web file store: ", "הקובץ לא נשמר באתר הקבצים: ")
                       + localFile + QStringLiteral(" (") + reason + QLatin1Char(')'));
}
