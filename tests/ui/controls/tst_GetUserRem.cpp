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

class tst_GetUserRem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        InstallMessageBoxes();
    }

    void execute_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("reason typed") << true << 0 << "Late delivery" << false << 1 << "Late delivery" << QStringList();
        QTest::newRow("required and empty: refused, then cancelled")
            << true << 0 << "" << true << 2 << "unchanged" << QStringList{QStringLiteral("חובה להזין סיבה")};
        QTest::newRow("not required, empty") << false << 0 << "" << false << 1 << "" << QStringList();
        QTest::newRow("cut to its column") << true << 5 << "abcdefgh" << false << 1 << "abcde" << QStringList();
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
        QTimer::singleShot(0, &form, [&] {
            QTest::qWaitForWindowExposed(&form);
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            typedIntoMemo = target == form.Memo1 || target == form.Memo1->viewport();
            QTest::keyClicks(target, typed);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            if (form.isVisible())
                QTest::mouseClick(cancel ? form.BitBtn2 : form.BitBtn1, Qt::LeftButton);
        });
        QString out = QStringLiteral("unchanged");
        QCOMPARE(form.Execute(QStringLiteral("סיבה"), QStringLiteral("הזן סיבה"), out, maxLength, QString(), required),
                 answer);
        QVERIFY(typedIntoMemo);
        QCOMPARE(out, result);
        QCOMPARE(seen, messages);
        QCOMPARE(form.windowTitle(), QStringLiteral("סיבה"));
    }
};

QTEST_MAIN(tst_GetUserRem)
#include "tst_GetUserRem.moc"
