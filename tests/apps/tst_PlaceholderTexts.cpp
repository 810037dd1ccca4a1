// No text of the three programs tells a user that something is not
// available yet: every source file of the programs is read for such a text
// (in a tooltip, a caption or a message shown on a click). The files of
// entries other work still builds are named below with their count; a
// name goes when its entries work, and a count that shrank fails too, so
// the list never keeps a stale entry.
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

class tst_PlaceholderTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noPlaceholderTexts()
    {
        static const QMap<QString, int> stillToBuild{
            {QStringLiteral("dizidu/planning/DiziduMain.cpp"), 1},
            {QStringLiteral("dizidu/subproject/ComparisonPage.cpp"), 1},
            {QStringLiteral("dizidu/subproject/CostAnalysisPage.cpp"), 1},
            {QStringLiteral("dizidu/subproject/FrameworkBillsPage.cpp"), 1},
            {QStringLiteral("dizidu/subproject/Main.cpp"), 1},
            {QStringLiteral("dizidu/subproject/MainMenus.cpp"), 1},
            {QStringLiteral("dizidu/subproject/MainReports.cpp"), 1},
            {QStringLiteral("dizidu/subproject/MainSystemMenus.cpp"), 1},
        };
        static const QRegularExpression placeholder(
            // The Hebrew text: its English twin stands beside it in the same call.
            QStringLiteral("זמי(?:ן|נה|נים) עדיין|לא זמין בגרסה זו"));
        const QString root = QStringLiteral(NUK_SOURCE_DIR);
        QStringList wrong;
        for (const char *folder : {"apps", "dizidu", "dunra", "zudevu", "ui", "business", "core", "platform"}) {
            QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(f.readAll());
                int count = 0;
                for (auto m = placeholder.globalMatch(text); m.hasNext(); m.next())
                    ++count;
                const QString name = path.mid(root.size() + 1);
                if (count != stillToBuild.value(name, 0))
                    wrong << QStringLiteral("%1: %2 such texts, %3 listed").arg(name).arg(count).arg(stillToBuild.value(name, 0));
            }
        }
        for (auto it = stillToBuild.begin(); it != stillToBuild.end(); ++it)
            if (!QFile::exists(root + QLatin1Char('/') + it.key()))
                wrong << it.key() + QStringLiteral(": listed but gone");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_PlaceholderTexts)
#include "tst_PlaceholderTexts.moc"
