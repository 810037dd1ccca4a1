#include "ProgramParams.h"

#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QSysInfo>

namespace {

QMap<int, QString> &overrides()
{
    static QMap<int, QString> table;
    return table;
}

QString commandLineParam(int n)
{
    const QStringList args = QCoreApplication::arguments();
    return n >= 0 && n < args.size() ? args.at(n) : QString();
}

} // namespace

bool ParamGiven(int n)
{
    const QString p = commandLineParam(n);
    return (!p.isEmpty() && p != QLatin1String("*")) || !overrides().value(n).isEmpty();
}

QString ParamValue(int n)
{
    const QString o = overrides().value(n);
    return o.isEmpty() ? commandLineParam(n) : o;
}

void SetParamOverride(int n, const QString &value)
{
    if (value.isEmpty())
        overrides().remove(n);
    else
        overrides().insert(n, value);
}

void ClearParamOverrides()
{
    overrides().clear();
}

QString GetTempDir()
{
    return AddBackslash(QDir::tempPath());
}

QString AddBackslash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString WithTrailingBackslash(const QString &path)
{
    return AddBackslash(path);
}

QString ComputerName()
{
    return QSysInfo::machineHostName();
}

// The account of the running process, never an environment variable (which
// any caller can set to another user's name).
QString WinUserName()
{
    const passwd *pw = getpwuid(geteuid());
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name).left(100) : QString();
}

QString StorePathKey(const QString &path)
{
    QString key = path;
    key.replace(QLatin1Char(':'), QLatin1Char('~'));
    key.replace(QLatin1Char('\\'), QLatin1Char('$'));
    // This system's own separator too: a key is one file name in the local
    // copy folder, never a way into (or out of) other folders.
    key.replace(QLatin1Char('/'), QLatin1Char('$'));
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return key;
}
