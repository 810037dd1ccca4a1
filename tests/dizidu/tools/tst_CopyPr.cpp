// The project-code prompt: emptied at every showing; the structure fix's
// title while it shows, its own title afterwards.
#include "dizidu/tools/CopyPr.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Opens one dialog object twice, first through ExecTitled and then through exec, and compares what
// each showing displayed. A zero-delay timer armed before each blocking call plays the user from
// inside the dialog's own event loop, noting the title and pressing a button that ends the call.
class tst_CopyPr : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titleAndEmptyBox()
    {
        TCopyPr dialog;
        QString shownTitle, shownText;
        QTimer::singleShot(0, &dialog, [&] {
            shownTitle = dialog.windowTitle();
            QTest::keyClicks(dialog.Edit1, QStringLiteral("77"));
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(dialog.ExecTitled(QStringLiteral("עדכון מבנה פרויקט")), int(QDialog::Accepted));
        QCOMPARE(shownTitle, QStringLiteral("עדכון מבנה פרויקט"));
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("77"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("העתקת פרויקט"));
        // The box still holds 77 from the first run, so an empty text here proves that showing the
        // dialog clears it.
        QTimer::singleShot(0, &dialog, [&] {
            shownTitle = dialog.windowTitle();
            shownText = dialog.Edit1->text();
            QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(shownTitle, QStringLiteral("העתקת פרויקט"));
        QCOMPARE(shownText, QString());
    }
};

QTEST_MAIN(tst_CopyPr)
#include "tst_CopyPr.moc"
