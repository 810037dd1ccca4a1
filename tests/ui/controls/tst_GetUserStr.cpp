/*
 * Drives the modal text question the way a user would and checks the answer, the caption, the
 * prompt and the refusal messages. Execute() holds the test until the form closes, so the typing
 * and clicking are queued on a timer beforehand and run inside the form's own event loop. What the
 * timers see is left in locals and compared after Execute() returns. Both tests work on the form
 * that GetUserStrForm() hands out, so each sets up the state it needs before opening it.
 */
#include "core/lib/MultiLanguage.h"
#include "ui/controls/GetUserStr.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// The texts of the message box that the OK click shows, if any; then it is
// closed.
QStringList closeMessage()
{
    // Stays empty when no message came up, which makes the caller's contains() check fail instead
    // of passing by accident.
    QStringList texts;
    QWidget *modal = QApplication::activeModalWidget();
    // While Execute() runs, the question form is itself modal. Without this test, done(1) below
    // would close the question as if it had been accepted.
    if (!modal || modal == GetUserStrForm())
        return texts;
    for (QObject *o : modal->findChildren<QObject *>()) {
        // Labels and buttons carry "text", text edits carry "plainText". property() gives an
        // invalid variant for a name the object lacks, so the objects need no casting.
        for (const char *p : {"text", "plainText"}) {
            const QVariant t = o->property(p);
            if (t.isValid() && !t.toString().isEmpty())
                texts << t.toString();
        }
    }
    // Ending the dialog lets the click that raised it return to the test.
    if (auto *d = qobject_cast<QDialog *>(modal))
        d->done(1);
    return texts;
}

} // namespace

// The text question: required and numeric answers, the list form.
class tst_GetUserStr : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("message");
        QTest::newRow("number") << "12.5" << true << true << "";
        // Refused although the answer is not required: the number check stands apart from the
        // required check.
        QTest::newRow("not a number") << "abc" << true << false << "חייב להזין מספר";
        QTest::newRow("comma decimal refused") << "12,5" << true << false << "חייב להזין מספר";
        QTest::newRow("empty, not required") << "" << false << false << "";
        QTest::newRow("empty, required") << "" << false << true << "חובה להזין סיבה";
        QTest::newRow("free text") << "סיבה" << false << true << "";
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, numeric);
        QFETCH(bool, required);
        QFETCH(QString, message);
        // The expected messages are the Hebrew ones.
        HebrewInterface = true;
        TGetUserStr *form = GetUserStrForm();
        QStringList shown;
        bool stillOpen = false;
        // The timers below capture this row's locals; tying them to this
        // object drops the message box's timer, which never fires when no
        // message shows, before the locals go (it once wrote into the next
        // test's stack).
        QObject rowScope;
        QTimer::singleShot(100, &rowScope, [&] {
            form->Edit1->setText(answer);
            // Queued before the click, because a message box keeps mouseClick() from returning
            // until something closes it.
            QTimer::singleShot(100, &rowScope, [&] { shown = closeMessage(); });
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
            // An accepted answer has closed the form by now. A refused one leaves it open, and
            // done(2) then ends Execute() with the 2 that is compared below.
            stillOpen = form->isVisible();
            if (stillOpen)
                form->done(2);
        });
        TGetUserStrResult result;
        form->Execute(QStringLiteral("כותרת"), QStringLiteral("הזן ערך"), result, QString(), numeric, QString(), required);
        QCOMPARE(form->Label1->text(), QStringLiteral("הזן ערך"));
        QCOMPARE(form->windowTitle(), QStringLiteral("כותרת"));
        if (message.isEmpty()) {
            QCOMPARE(result.ModalResult, 1);
            QCOMPARE(result.Text, answer);
            QVERIFY(!stillOpen);
        } else {
            QVERIFY(stillOpen);
            QCOMPARE(result.ModalResult, 2);
            QVERIFY2(shown.contains(message), qPrintable(shown.join('|')));
        }
    }

    void listAnswer()
    {
        TGetUserStr *form = GetUserStrForm();
        form->ComboBox1->clear();
        form->ComboBox1->addItems({QStringLiteral("תחנה 1"), QStringLiteral("תחנה 2")});
        // Has to be set anew before each opening that wants the list: the last check shows
        // Execute() leaves it false.
        form->UseList = true;
        QRect comboPlace, editPlace;
        QObject scope;
        QTimer::singleShot(100, &scope, [&] {
            // Read while the form is open, since its controls have their final places and
            // visibility only then.
            comboPlace = form->ComboBox1->geometry();
            editPlace = form->Edit1->geometry();
            QVERIFY(form->ComboBox1->isVisible());
            QVERIFY(!form->Edit1->isVisible());
            // Index 1 is the second entry, so the answer must be its text, "תחנה 2".
            form->ComboBox1->setCurrentIndex(1);
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        });
        TGetUserStrResult result;
        form->Execute(QStringLiteral("תחנה"), QStringLiteral("בחר תחנה"), result, QString(), false, QString(), true);
        QCOMPARE(result.ModalResult, 1);
        QCOMPARE(result.Text, QStringLiteral("תחנה 2"));
        // The list takes exactly the place of the text box it stands in for.
        QCOMPARE(comboPlace, editPlace);
        QVERIFY(!form->UseList);
    }
};

// Builds a main() with a QApplication, which the widgets need. The .moc include below is needed
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(tst_GetUserStr)
#include "tst_GetUserStr.moc"
