/*
 * Gives a running program a session folder of its own and holds a lock file in it while the folder
 * is in use. The folder, its lock and the message callback are shared by the functions here.
 * InitAppDatabase sets the first two, so SessionFolder returns an empty string until it has run,
 * and a callback has to be installed before that call to receive the message.
 */
#include "SessionFolder.h"

#include "AppNuk.h"
#include "ConnectionSetup.h"
#include "Database.h"
#include "core/lib/MultiLanguage.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTextStream>
#include <memory>
#include <unistd.h>

namespace {

QString g_folder;
std::unique_ptr<QLockFile> g_lock;
std::function<void(const QString &)> g_shower;

const QString kLockName = QStringLiteral("session.lock");

// Each user's sessions lie in a folder of his own, as a per-user temporary
// folder would: in the shared one, another user's session folder of the same
// program (which this user may not lock) read as "already open".
QString tempDir()
{
    const QString base = QDir::tempPath() + QStringLiteral("/nuk-%1").arg(getuid());
    if (QDir().mkpath(base))
        QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return base + QLatin1Char('/');
}

} // namespace

bool FolderIsFree(const QString &folder)
{
    // A folder this process already holds counts as taken, so the answer is false without trying
    // the lock.
    if (g_lock && QDir(folder) == QDir(g_folder))
        return false;
    QLockFile lock(folder + QLatin1Char('/') + kLockName);
    // Zero turns off expiry by age, so a program that runs for days keeps its lock; a lock whose
    // process has ended can still be taken.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    return true;
}

QString SessionFolder()
{
    return g_folder;
}

void SetSessionMessageShower(std::function<void(const QString &)> shower)
{
    g_shower = std::move(shower);
}

void InitAppDatabase(TDatabase *db, const QString &title)
{
    CreateAppObject();
    TAppNuk *app = AppObject();
    const QString wanted = tempDir() + title;
    // Another title gives up the old folder and its lock. When the folder is the same apart from
    // case, it is kept and the whole block below is skipped, the .net file included.
    if (g_folder.toUpper() != wanted.toUpper()) {
        g_lock.reset();
        g_folder.clear();
    }
    if (g_folder.isEmpty()) {
        QString folder = wanted;
        QDir().mkpath(folder);
        if (!FolderIsFree(folder)) {
            const QString text = LangText("The Application Is Already Open", "היישום פתוח");
            if (g_shower)
                g_shower(text);
            else
                qWarning().noquote() << text;
            app->AlreadyOpen = true;
            // The first number whose folder does not exist is taken, whether or not the others are
            // locked: with _0 and _1 present, n ends at 2.
            int n = 0;
            while (QDir(wanted + QStringLiteral("_%1").arg(n)).exists())
                ++n;
            folder = wanted + QStringLiteral("_%1").arg(n);
            QDir().mkpath(folder);
        }
        g_lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + kLockName);
        g_lock->setStaleLockTime(0);
        g_lock->tryLock(0);
        g_folder = folder;

        // Optional network settings: line 1 a control folder, line 2 a path.
        for (const QString &dir : {QDir::currentPath(), QDir::rootPath()}) {
            QFile net(dir + QLatin1Char('/') + title + QStringLiteral(".net"));
            if (!net.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            QTextStream in(&net);
            in.readLine();
            const QString path = in.readLine().trimmed();
            if (db && !path.isEmpty()) {
                if (db->Params.isEmpty())
                    db->Params << QStringLiteral("path=") + path;
                else
                    db->Params[0] = QStringLiteral("path=") + path;
            }
            // The first file that opens ends the search, even when its second line is empty.
            break;
        }
    }
    if (!db || db->DriverName.compare(QLatin1String("STANDARD"), Qt::CaseInsensitive) == 0)
        return;
    db->SetParamValue(QStringLiteral("BLOBS TO CACHE"), QStringLiteral("-1"));
    InitDatabaseParams(db);
}
