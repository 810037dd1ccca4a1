// The cost-update request dialog as a user meets it: the item's remarks
// shown, typing and ticking, the one close button.
#include "dizidu/contracts/ConfirmSa.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Types text key by key as a keyboard sends it (any script, not only Latin).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace

class tst_ConfirmSa : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestAsTyped()
    {
        TConfirmSa dialog;
        TContractsUi::TCostUpdateRequest request;
        request.itemRemarks = QStringLiteral("קיים");
        QString shot;
        bool memo1Shown = false;
        bool tabbed = false;
        bool active = false;
        QTimer::singleShot(0, [&] {
            dialog.activateWindow();
            active = QTest::qWaitForWindowActive(&dialog);
            memo1Shown = dialog.Memo1->toPlainText() == QStringLiteral("קיים") && dialog.Memo1->hasFocus();
            // From the item's remarks to the approver's by Tab, as typed.
            typeText(dialog.Memo1, QStringLiteral(" נוסף"));
            QTest::keyClick(dialog.Memo1, Qt::Key_Tab);
            tabbed = dialog.focusWidget() == dialog.Memo2;
            typeText(dialog.focusWidget(), QStringLiteral("דחוף"));
            QTest::mouseClick(dialog.CheckBox2, Qt::LeftButton, {}, QPoint(dialog.CheckBox2->width() - 8, dialog.CheckBox2->height() / 2));
            const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/ConfirmSa");
            QDir().mkpath(out);
            shot = out + QStringLiteral("/confirmsa.png");
            dialog.grab().save(shot);
            QTest::mouseClick(dialog.CloseButton, Qt::LeftButton);
        });
        dialog.Ask(request);
        QVERIFY(active);
        QVERIFY(memo1Shown);
        QVERIFY(tabbed);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("אישור עדכון עלות"));
        QCOMPARE(dialog.Header->text(), QStringLiteral("בקשת עדכון עלות"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(request.itemRemarks, QStringLiteral("קיים נוסף"));
        QCOMPARE(request.approverRemarks, QStringLiteral("דחוף"));
        QVERIFY(!request.includedInBudget);
        QVERIFY(request.submittedToClient);
        // Right to left: the labels stand at the right edge above their memos.
        QVERIFY(dialog.Label1->geometry().right() > dialog.width() / 2);
        QVERIFY(dialog.Label1->geometry().bottom() <= dialog.Memo1->geometry().top());
        QVERIFY(QFile::exists(shot));

        // A second request starts from the item's remarks alone.
        TContractsUi::TCostUpdateRequest next;
        QTimer::singleShot(0, [&] { QTest::mouseClick(dialog.CloseButton, Qt::LeftButton); });
        dialog.Ask(next);
        QVERIFY(next.approverRemarks.isEmpty());
        QVERIFY(!next.submittedToClient);
    }
};

QTEST_MAIN(tst_ConfirmSa)
#include "tst_ConfirmSa.moc"
