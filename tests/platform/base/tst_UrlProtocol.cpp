// The per-user URL protocol on a freedesktop system: the desktop entry's
// Exec line gives the program's path back unchanged, however odd the path,
// and the user's default handlers keep their other entries.
#include "platform/base/UrlProtocol.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads an Exec value the way a desktop environment does: the string
// escapes of desktop-entry values first, then the quoting of arguments.
QStringList execArguments(const QString &value)
{
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape, so it falls to the other branch
        // and stays as it is.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            // Two backslashes become one here, and that one may then serve as an escape in the
            // quoting pass below. A literal backslash in the path therefore has to be written four
            // times in the file.
            const QChar next = value[++i];
            text += next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                    : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                                               : next;
        } else {
            text += value[i];
        }
    }
    // Then the field codes: "%%" is a percent sign, inside quotes too.
    text.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QStringList args;
    QString current;
    // "any" remembers that quotes were opened, so an empty pair of quotes still yields an empty
    // argument.
    bool quoted = false, any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Only inside quotes does a backslash take the next character as it stands; outside
            // them it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = any = true;
        } else if (c == QLatin1Char(' ')) {
            // Several blanks in a row end one argument and add no empty ones.
            if (any || !current.isEmpty())
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    // The last argument has no blank after it to end it.
    if (any || !current.isEmpty())
        args << current;
    return args;
}

QString readFile(const QString &name)
{
    // A file that cannot be opened reads as empty text, so the callers fail on its missing
    // content.
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class tst_UrlProtocol : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void init()
    {
        // Both variables have to be set before Register runs, since the checks read its results
        // from under this temporary directory.
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8());
    }

    void execGivesThePathBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/opt/nuk/Dizidu");
        QTest::newRow("blank and quote") << QStringLiteral("/home/dana/My \"Nuk\" apps/Dizidu");
        QTest::newRow("shell characters") << QStringLiteral("/tmp/a$b`c\\d 100%/Dizidu");
        QTest::newRow("Hebrew") << QStringLiteral("/home/דנה/תוכנות/Dizidu");
    }
    void execGivesThePathBack()
    {
        QFETCH(QString, path);
        QVERIFY(UrlProtocol::Register(QStringLiteral("nuk1"), QStringLiteral("URL:Nuk1 Protocol"), path));
        const QString entry = readFile(m_home.path() + QStringLiteral("/data/applications/")
                                       + UrlProtocol::DesktopFileName(QStringLiteral("nuk1")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/nuk1;\n")));
        // The leading newline keeps a key that merely ends in Exec, such as TryExec, from
        // matching; the value runs to the end of its line.
        const QString exec = entry.section(QStringLiteral("\nExec="), 1).section(QLatin1Char('\n'), 0, 0);
        // A path with blanks must come back as one argument, and "%u" must stand as an argument of
        // its own.
        QCOMPARE(execArguments(exec), (QStringList{path, QStringLiteral("%u")}));
    }

    void defaultKeepsOtherHandlers()
    {
        // The temporary directory starts without this folder, and opening the file for writing
        // would not create it.
        QDir().mkpath(m_home.path() + QStringLiteral("/config"));
        const QString list = m_home.path() + QStringLiteral("/config/mimeapps.list");
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                "x-scheme-handler/nuk1=old.desktop\nx-scheme-handler/http=browser.desktop\n");
        // Closing flushes the text to disk before Register works on the file.
        f.close();
        // Registered at every start: the second run changes nothing more.
        for (int run = 0; run < 2; ++run)
            QVERIFY(UrlProtocol::Register(QStringLiteral("nuk1"), QStringLiteral("URL:Nuk1 Protocol"),
                                          QStringLiteral("/opt/Dizidu")));
        const QString text = readFile(list);
        // A count of one shows both that old.desktop was replaced and that the second run added no
        // further line.
        QCOMPARE(text.count(QStringLiteral("x-scheme-handler/nuk1=")), 1);
        QVERIFY(text.contains(QStringLiteral("x-scheme-handler/nuk1=nuk1-handler.desktop\n")));
        QVERIFY(text.contains(QStringLiteral("x-scheme-handler/http=browser.desktop\n")));
        QVERIFY(text.contains(QStringLiteral("text/plain=editor.desktop;\n")));
    }
};

QTEST_GUILESS_MAIN(tst_UrlProtocol)
#include "tst_UrlProtocol.moc"
