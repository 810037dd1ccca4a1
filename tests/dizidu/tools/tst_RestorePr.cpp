// The project-restore prompt: OK with a field empty says so and stays
// open; Cancel closes with nothing; both filled close with OK.
#include "dizidu/tools/RestorePr.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives one dialog through two modal runs, first refused and cancelled, then accepted, with input
// queued ahead of each exec() because that call blocks until the dialog closes.
class tst_RestorePr : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bothFieldsRequired()
    {
        InstallMessageBoxes();
        QStringList messages;
        QTimer answer;
        // Polls while nested event loops run, since a modal message would otherwise hold up the
        // click that raised it; the text is recorded before the box is closed.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget()); msg && msg->isVisible()) {
                messages << msg->Text();
                msg->done(1);
            }
        });
        answer.start(10);
        TRestorePr dialog;
        bool openAfterRefusal = false;
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(dialog.Edit1, QStringLiteral("12"));
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            // Sampled before Cancel, because the dialog is hidden by the time exec() returns.
            openAfterRefusal = dialog.isVisible();
            QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(openAfterRefusal);
        // Comparing the whole list also fails on a second message, such as one raised by Cancel.
        QCOMPARE(messages, QStringList{QStringLiteral("לא הוזנו כל הנתונים")});
        // Edit1 still holds "12" from the first run, so typing only Edit2 gives "12/old_db" below.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(dialog.Edit2, QStringLiteral("old_db"));
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.Edit1->text() + QLatin1Char('/') + dialog.Edit2->text(), QStringLiteral("12/old_db"));
    }
};

QTEST_MAIN(tst_RestorePr)
#include "tst_RestorePr.moc"
