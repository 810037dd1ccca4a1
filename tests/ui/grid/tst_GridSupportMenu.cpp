// The grid menu's support items, as a user sees them in both languages.
#include "ui/grid/GridSupportMenu.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QtTest>

// Checks the support entries that AddSupportMenu puts into a menu, first on a bare QMenu in each
// language, then at the end of a real grid's context menu. Both tests flatten the actions through
// captions(), so one list comparison covers text, order and separators. Qt Test runs items() once
// per row of items_data(). The Hebrew run also shows the menu and saves a picture of it.
class TestGridSupportMenu : public QObject
{
    Q_OBJECT

    static QStringList captions(const QList<QAction *> &actions)
    {
        QStringList list;
        for (QAction *a : actions)
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    }

private Q_SLOTS:
    void items_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("English") << true
                                 << QStringList{QStringLiteral("Support"), QStringLiteral("עדכון יישומים"),
                                                QStringLiteral("Send Email to Nuk Systems"), QStringLiteral("-"),
                                                QStringLiteral("Remote Connection"), QStringLiteral("Application font"),
                                                QStringLiteral("Open ticket")};
        QTest::newRow("Hebrew") << false
                                << QStringList{QStringLiteral("קישורים"), QStringLiteral("עדכון יישומים"),
                                               QStringLiteral("שלח אימייל לנוק מערכות"), QStringLiteral("-"),
                                               QStringLiteral("התחברות מרחוק"), QStringLiteral("פונט יישום"),
                                               QStringLiteral("תמיכה ושרות")};
    }

    void items()
    {
        QFETCH(bool, english);
        QFETCH(QStringList, expected);
        // Declared before the menu, its child: locals are destroyed in reverse order, so the menu
        // detaches itself first. The other way round, the window would delete an object on the
        // stack.
        QWidget window;
        QMenu menu(&window);
        QMenu *links = AddSupportMenu(&menu, &window, english);
        QCOMPARE(captions(menu.actions()), expected);
        QCOMPARE(captions(links->actions()), QStringList{QStringLiteral("Microsoft Office Database Engine Redistributable")});
        if (!english) {
            menu.setLayoutDirection(Qt::RightToLeft);
            // popup() returns at once, where exec() would block the test until the menu closed.
            menu.popup(QPoint(300, 100));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/grid");
            // save() does not create directories, so the path must exist first.
            QDir().mkpath(out);
            QVERIFY(menu.grab().save(out + QStringLiteral("/support-menu-he.png")));
            // Right to left: the submenu's arrow side is the left.
            QVERIFY(menu.actionGeometry(links->menuAction()).width() > 0);
            menu.hide();
        }
    }

    // Every grid's menu ends with them, after a separator.
    void gridMenuEndsWithSupport()
    {
        TNukGrid grid;
        grid.BuildContextMenu();
        QVERIFY(grid.ContextMenu());
        const QStringList all = captions(grid.ContextMenu()->actions());
        const int at = all.indexOf(QRegularExpression(QStringLiteral("^(Support|קישורים)$")));
        // indexOf() gives -1 when neither caption is found; 0 would leave no entry before it for
        // the next check.
        QVERIFY(at > 0);
        QCOMPARE(all.at(at - 1), QStringLiteral("-"));
        // Six items and their inner separator, with nothing after them: in a menu of 20 entries
        // the first would stand at 13.
        QCOMPARE(all.size() - at, 7);
    }
};

QTEST_MAIN(TestGridSupportMenu)
#include "tst_GridSupportMenu.moc"
