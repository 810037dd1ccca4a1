/*
 * Checks the hint window that explains the search syntax: its text, the rectangle computed for it,
 * and its life on a real form. The placement rows test HintRect() with plain numbers and open no
 * window. The last test moves the real mouse pointer, because the hint stays only while the
 * pointer is over its edit.
 */
#include "ui/controls/HelpWindow.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// The search-syntax hint beside a search edit.
class tst_HelpWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void syntaxText()
    {
        // A bare line feed between the lines would give one element, and the size check stops the
        // test before at(1) or at(2) is reached.
        const QStringList lines = GetFindSyntaxHint().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).contains(QStringLiteral("\"פטיש+ידית\"")));
        QVERIFY(lines.at(1).contains(QStringLiteral("\"אלן\".")));
        QCOMPARE(lines.at(2), QStringLiteral("לחץ על ENTER או ESC לביצוע החיפוש או ביטולו."));
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("edit");
        QTest::addColumn<bool>("above");
        QTest::addColumn<QRect>("rect");
        // Edit 100 x 20, text 200 x 45, desktop 800 wide.
        QTest::newRow("below") << QPoint(300, 100) << false << QRect(300 + 100 - 200 - 12, 120, 220, 45);
        // Starts at the edit's right end, 300 + 100 = 400. The width is the 200 of the text plus
        // 20.
        QTest::newRow("above") << QPoint(300, 100) << true << QRect(400, 85, 220, 45);
        // Starting at 650 + 100 = 750 the window would end at 970, so it is pulled back to 560 and
        // ends at 780.
        QTest::newRow("near the right edge") << QPoint(650, 100) << true << QRect(800 - 200 - 40, 85, 220, 45);
    }
    void placement()
    {
        QFETCH(QPoint, edit);
        QFETCH(bool, above);
        QFETCH(QRect, rect);
        const QRect r = HintRect(edit, QSize(100, 20), QSize(200, 45), 800, false, above);
        QCOMPARE(r, rect);
        // QRect::right() is left + width - 1, hence the + 1. The limit is 780, which the last row
        // meets exactly.
        QVERIFY(r.right() + 1 <= 800 - 20);
    }

    void followsTheMouseAndTheEdit()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *first = new QLineEdit(&form);
        auto *second = new QLineEdit(&form);
        layout->addWidget(first);
        layout->addWidget(second);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The pointer has to be on the edit before the hint is shown, or the hint could vanish
        // before it is checked.
        QCursor::setPos(first->mapToGlobal(first->rect().center()));
        ShowFindSyntaxHint(first, GetFindSyntaxHint());
        THelpWindow *hint = ShownHint();
        QVERIFY(hint && hint->isVisible());
        // The point (0, height) lies just under the edit's last pixel row, so the hint touches the
        // edit without covering it.
        QCOMPARE(hint->geometry().top(), first->mapToGlobal(QPoint(0, first->height())).y());
        // The same edit again changes nothing; another edit replaces it.
        ShowFindSyntaxHint(first, GetFindSyntaxHint());
        // Comparing pointers proves that the window was kept and not closed and rebuilt.
        QCOMPARE(ShownHint(), hint);
        ShowFindSyntaxHint(second, GetFindSyntaxHint());
        QVERIFY(ShownHint() != hint);
        QCOMPARE(ShownHint()->Edit(), static_cast<QWidget *>(second));
        // The mouse leaves the edit: gone within a second.
        QCursor::setPos(second->mapToGlobal(QPoint(-50, -50)));
        // Keeps the event loop running while it polls, so the hint can notice the pointer; 1500 ms
        // leaves slack over the promised second.
        QTRY_VERIFY_WITH_TIMEOUT(!ShownHint(), 1500);
    }
};

QTEST_MAIN(tst_HelpWindow)
#include "tst_HelpWindow.moc"
