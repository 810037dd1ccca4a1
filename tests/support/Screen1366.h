#pragma once

// Included by a GUI test whose windows must fit a small screen: before the
// test's application object exists, the offscreen platform is given one
// screen of 1366×768, the smallest the programs are used on.

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace {

struct TScreen1366
{
    TScreen1366()
    {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (!platform.startsWith("offscreen") || platform.contains("configfile"))
            return;
        const QString path = QDir::temp().filePath(QStringLiteral("screen-1366x768.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
                      "screens": [{"name": "small", "x": 0, "y": 0, "width": 1366, "height": 768,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }
};

const TScreen1366 screen1366;

} // namespace
