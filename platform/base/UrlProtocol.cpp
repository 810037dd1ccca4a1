/*
 * Makes a program the current user's handler for a URL scheme. Register writes a desktop entry
 * that runs the program, then names it as the scheme's default in mimeapps.list; if the entry
 * cannot be written, the list stays untouched. Running it again with the same arguments leaves the
 * same content in both files.
 */
#include "UrlProtocol.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace UrlProtocol {

// Two layers of escaping follow each other, so $ in the path comes out as \\$ and one backslash as
// four.
QString ExecQuoted(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A single % would start a field code, like the %u that Register adds.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The value escapes of every desktop-entry string come on top of the
    // Exec quoting: a backslash is written twice again.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Must follow the backslash step, which would otherwise double the backslash written here.
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return quoted;
}

QString DesktopFileName(const QString &scheme)
{
    return scheme.toLower() + QStringLiteral("-handler.desktop");
}

namespace {

bool writeFile(const QString &fileName, const QByteArray &content)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    // The target is replaced only here; an earlier write error makes commit fail and leaves the
    // old file in place.
    return file.commit();
}

// The user's mimeapps.list with the scheme's default set; the other lines
// and sections stay as they were.
QByteArray withDefault(const QByteArray &old, const QString &key, const QString &entry)
{
    QStringList lines = QString::fromUtf8(old).split(QLatin1Char('\n'));
    // The final newline of the text yields an empty last element; kept, it would add a blank line
    // at each run.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString section = QStringLiteral("[Default Applications]");
    const QString line = key + QLatin1Char('=') + entry;
    int start = lines.indexOf(section);
    if (start < 0) {
        lines << section << line;
    } else {
        int i = start + 1;
        bool done = false;
        for (; i < lines.size() && !lines[i].startsWith(QLatin1Char('[')); ++i) {
            if (lines[i].section(QLatin1Char('='), 0, 0).trimmed() == key) {
                lines[i] = line;
                done = true;
            }
        }
        // i stands at the next section's header or past the last line, so the insertion still
        // falls inside this section.
        if (!done)
            lines.insert(i, line);
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace

bool Register(const QString &scheme, const QString &title, const QString &programPath)
{
    const QString scheme_ = scheme.toLower();
    const QString appsDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/applications");
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!QDir().mkpath(appsDir) || !QDir().mkpath(configDir))
        return false;
    const QString mime = QStringLiteral("x-scheme-handler/") + scheme_;
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\n");
    entry += QStringLiteral("Name=") + title + QLatin1Char('\n');
    entry += QStringLiteral("Exec=") + ExecQuoted(programPath) + QStringLiteral(" %u\n");
    entry += QStringLiteral("NoDisplay=true\nTerminal=false\n");
    entry += QStringLiteral("MimeType=") + mime + QStringLiteral(";\n");
    if (!writeFile(appsDir + QLatin1Char('/') + DesktopFileName(scheme_), entry.toUtf8()))
        return false;
    const QString listName = configDir + QStringLiteral("/mimeapps.list");
    // Stays empty when there is no list yet; withDefault then yields just the section and its
    // line.
    QByteArray old;
    QFile list(listName);
    if (list.open(QIODevice::ReadOnly))
        old = list.readAll();
    list.close();
    return writeFile(listName, withDefault(old, mime, DesktopFileName(scheme_)));
}

} // namespace UrlProtocol
