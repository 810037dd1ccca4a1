// The remark prompt as a user meets it: an empty required reason is
// refused and the prompt stays; a long text is cut to its column; Cancel
// hands back nothing.
#include "ui/controls/GetUserRem.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/Msg.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Execute() holds the test until the prompt closes, so the user's part is queued on timers
// beforehand: one types and clicks, another closes the message boxes that come up meanwhile.
class tst_GetUserRem : public QObject
{
    Q_OBJECT
    // Answers every message box the prompt shows, keeping its text.
    void answerMessages(QTimer &timer, QStringList &seen)
    {
        // The timer fires inside the message box's own event loop, so the click that raised the
        // box can return. seen is held by reference and must live as long as the timer runs.
        connect(&timer, &QTimer::timeout, this, [&seen] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                seen << msg->Text();
                msg->done(1);
            }
        });
        timer.start(10);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected notices and titles are the Hebrew ones.
        HebrewInterface = true;
        InstallMessageBoxes();
    }

    void execute_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        // 1 is OK, 2 is Cancel.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("reason typed") << true << 0 << "Late delivery" << false << 1 << "Late delivery" << QStringList();
        // OK on the empty memo is refused with one message and the prompt stays; Cancel then gives
        // 2 and leaves the caller's text alone.
        QTest::newRow("required and empty: refused, then cancelled")
            << true << 0 << "" << true << 2 << "unchanged" << QStringList{QStringLiteral("חובה להזין סיבה")};
        QTest::newRow("not required, empty") << false << 0 << "" << false << 1 << "" << QStringList();
        const QString cut = QStringLiteral("ניתן להזין עד 5 תוים");
        // Eight keys with a maximum of 5: the 6th, 7th and 8th each go over, are cut back to
        // "abcde" and bring a notice, so three in all.
        QTest::newRow("cut to its column, with the notice")
            << true << 5 << "abcdefgh" << false << 1 << "abcde" << QStringList{cut, cut, cut};
    }
    void execute()
    {
        QFETCH(bool, required);
        QFETCH(int, maxLength);
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(int, answer);
        QFETCH(QString, result);
        QFETCH(QStringList, messages);

        TGetUserRem form;
        QStringList seen;
        // Answers the message box a refusal shows.
        QTimer messages_;
        connect(&messages_, &QTimer::timeout, this, [&] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                seen << msg->Text();
                msg->done(1);
            }
        });
        messages_.start(10);
        bool typedIntoMemo = false;
        // Due at once, but it runs only when Execute() starts its event loop.
        QTimer::singleShot(0, &form, [&] {
            QTest::qWaitForWindowExposed(&form);
            // The keys go to whatever has the focus, not straight to Memo1, so typedIntoMemo shows
            // that the prompt opens ready for typing.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            typedIntoMemo = target == form.Memo1 || target == form.Memo1->viewport();
            QTest::keyClicks(target, typed);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            // Still visible only when the first OK was refused; the second click then ends the
            // prompt.
            if (form.isVisible())
                QTest::mouseClick(cancel ? form.BitBtn2 : form.BitBtn1, Qt::LeftButton);
        });
        // A marker: it comes back as it was only if Execute() does not write to it on Cancel.
        QString out = QStringLiteral("unchanged");
        QCOMPARE(form.Execute(QStringLiteral("סיבה"), QStringLiteral("הזן סיבה"), out, maxLength, QString(), required),
                 answer);
        QVERIFY(typedIntoMemo);
        QCOMPARE(out, result);
        QCOMPARE(seen, messages);
        QCOMPARE(form.windowTitle(), QStringLiteral("סיבה"));
    }

    // The request both programs ask with: Cancel gives 2 with the memo's
    // text; a paste over the maximum is cut once, with the notice; 0 never
    // cuts.
    void request_data()
    {
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("notices");
        // Nine characters arrive as one change, so they are cut to four with one notice, unlike
        // typing, which brings one for each key over the maximum.
        QTest::newRow("pasted over the maximum") << 4 << "123456789" << "1234" << 1;
        QTest::newRow("no maximum") << 0 << QString(300, QLatin1Char('x')) << QString(300, QLatin1Char('x')) << 0;
    }
    void request()
    {
        QFETCH(int, maxLength);
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        QFETCH(int, notices);
        TGetUserRem form;
        QStringList seen;
        QTimer messages_;
        answerMessages(messages_, seen);
        QTimer::singleShot(0, &form, [&] {
            QTest::qWaitForWindowExposed(&form);
            // Inserts the text in a single step, as a paste does.
            form.Memo1->insertPlainText(pasted);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        TUserRemRequest request;
        request.Caption = QStringLiteral("עדכון הערות");
        request.Prompt = QStringLiteral("הזן הערות");
        request.Required = true;
        request.MaxLength = maxLength;
        // This form of Execute() returns the memo's text even on Cancel, where the one with the
        // text parameter leaves it unchanged; callers must look at Result before using Text.
        const TUserRemAnswer answer = form.Execute(request);
        QCOMPARE(answer.Result, 2);
        QCOMPARE(answer.Text, text);
        QCOMPARE(seen.size(), notices);
    }
};

QTEST_MAIN(tst_GetUserRem)
#include "tst_GetUserRem.moc"
