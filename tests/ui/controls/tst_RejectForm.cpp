/*
 * Presses the refusal form's confirm button from a timer while exec() blocks, and checks whether
 * the form closed or stayed open for want of a reason.
 */
#include "core/lib/MultiLanguage.h"
#include "ui/controls/RejectForm.h"

#include <QApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The refusal reason: required or not, and the station choice hidden again.
class tst_RejectForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reason_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("not required, empty") << false << "" << true;
        QTest::newRow("required, empty") << true << "" << false;
        QTest::newRow("required, given") << true << "מחיר שגוי" << true;
    }
    void reason()
    {
        QFETCH(bool, required);
        QFETCH(QString, reason);
        QFETCH(bool, accepted);
        HebrewInterface = true;
        // RejectForm() returns the same form on each call, which the comparison in the timer
        // relies on, so every row sets the flag and the text again.
        TRejectForm *form = RejectForm();
        form->ReasonRequired = required;
        // Shown on purpose, so the last check proves that running the form hid it.
        form->Panel2->show();
        bool stillOpen = false;
        QTimer::singleShot(100, [&] {
            form->Memo1->setPlainText(reason);
            // Started before the click, because a refusal may open a modal message that blocks
            // inside it; this closes that message.
            QTimer::singleShot(100, [] {
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && d != RejectForm())
                    d->done(1);
            });
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
            stillOpen = form->isVisible();
            // Ends a form that refused, with 2 to tell it from the 1 of a confirmation.
            if (stillOpen)
                form->done(2);
        });
        const int result = form->exec();
        QCOMPARE(result, accepted ? 1 : 2);
        QCOMPARE(stillOpen, !accepted);
        QVERIFY(!form->Panel2->isVisible());
    }
};

QTEST_MAIN(tst_RejectForm)
#include "tst_RejectForm.moc"
