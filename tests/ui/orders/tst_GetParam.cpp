/*
 * Checks the modal prompt that asks for a number or a text. Each ask call blocks until its prompt
 * closes, so a PromptDriver is built first and works from a timer inside the prompt's own event
 * loop: it types, presses the buttons and collects the texts of the messages. A refused value
 * brings the prompt round again for the next input, and Cancel comes back to the test as NukAbort.
 * The number is asked for in two ways, with a database and without one, and both are held to the
 * same kind of table: condition, inputs, count of refusals, result.
 */
#include "ui/orders/GetParam.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using OrdersProgram::TGetParam;

namespace {

// Types each input in turn into the prompt and presses OK; answers the
// messages; presses Cancel once the inputs run out.
class PromptDriver : public QObject
{
public:
    explicit PromptDriver(QStringList inputs) : m_inputs(std::move(inputs))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }
    // Texts of the message boxes in the order they were answered; the tests count them as
    // refusals.
    QStringList messages;
    // Optional; runs before each input is typed and also before Cancel, so it sees the prompt as
    // the user would at that moment.
    std::function<void(TGetParam &)> onShown;

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        // While a click is queued, further ticks must do nothing, or one showing of the prompt
        // would use up two inputs.
        if (!w || !w->isVisible() || m_busy)
            return;
        if (auto *msg = qobject_cast<TMsg *>(w)) {
            messages << msg->Text();
            msg->done(1);
        } else if (auto *prompt = qobject_cast<TGetParam *>(w)) {
            // The click may open a message box of its own: it runs outside
            // this timer's call, so the timer can answer that box.
            m_busy = true;
            QTimer::singleShot(0, prompt, [this, prompt] {
                // Cleared before the click and not after it: the click may not return until a
                // message box is answered, and poll() answers nothing while the flag is set.
                m_busy = false;
                if (onShown)
                    onShown(*prompt);
                // Also reached when the last input was refused, which is how a condition that
                // accepts nothing still ends.
                if (m_inputs.isEmpty()) {
                    QTest::mouseClick(prompt->BitBtn2, Qt::LeftButton);
                    return;
                }
                prompt->Edit1->setText(m_inputs.takeFirst());
                QTest::mouseClick(prompt->BitBtn1, Qt::LeftButton);
            });
        }
    }
    QStringList m_inputs;
    QTimer m_timer;
    bool m_busy = false;
};

} // namespace

class tst_GetParam : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InstallMessageBoxes(); }

    // The number is read here and bound; what is not a number never
    // reaches the database.
    void askNumber_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<double>("result");
        QTest::newRow("negative refused, then positive") << ">0" << QStringList{"-1", "2.5"} << 1 << 2.5;
        // Both statements are refused, then " 3 " is taken as 3, so blanks around a number do no
        // harm.
        QTest::newRow("SQL in the input refused unsent")
            << ">0"
            << QStringList{"1>0 THEN 1 ELSE 0 END AS smallint) AS Result; DROP TABLE nuk.Probe; SELECT CAST(CASE WHEN 1",
                           "1);DROP TABLE nuk.Probe;--", " 3 "}
            << 2 << 3.0;
        // 5 is refused once, the inputs run out, Cancel follows and the result keeps its starting
        // -1.
        QTest::newRow("a condition the server cannot read") << "BETWEEN" << QStringList{"5"} << 1 << -1.0;
        QTest::newRow("no condition: any number") << "" << QStringList{"abc", "-7"} << 1 << -7.0;
    }
    void askNumber()
    {
        QFETCH(QString, condition);
        QFETCH(QStringList, inputs);
        QFETCH(int, refusals);
        QFETCH(double, result);
        TestDatabase db;
        // The table that the hostile inputs try to drop; its survival is checked at the end.
        db.exec(QStringLiteral("CREATE TABLE nuk.Probe (x integer)"));
        TGetParam form;
        PromptDriver driver(inputs);
        QString heading;
        driver.onShown = [&](TGetParam &p) { heading = p.Label1->text(); };
        // Stays -1 when the call is abandoned, since the throw skips the assignment.
        double got = -1;
        try {
            got = form.AskNumber(QStringLiteral("גובה"), db.descriptor(), condition, QStringLiteral("ערך לא חוקי"));
        } catch (const NukAbort &) {
        }
        QCOMPARE(got, result);
        QCOMPARE(heading, QStringLiteral("גובה"));
        QCOMPARE(driver.messages.size(), refusals);
        // Without a condition the refusal is for text that is not a number, and its wording is
        // left unchecked.
        if (!condition.isEmpty())
            QCOMPARE(driver.messages.value(0), QStringLiteral("ערך לא חוקי"));
        // to_regclass gives NULL for a missing table instead of an error, and the unquoted name
        // Probe was stored in lower case.
        QVERIFY(db.value(QStringLiteral("SELECT to_regclass('nuk.probe') IS NOT NULL")).toBool());
        // The settings of the validation stay for the caller.
        QCOMPARE(form.ValidationCondition, condition);
    }

    // Checked in the program: no database at all; a condition it cannot
    // read refuses every value until Cancel.
    void askNumberChecked_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<double>("result");
        QTest::newRow("> 0 refuses 0, takes 5") << "> 0" << QStringList{"0", "5"} << 1 << 5.0;
        // 11 is refused and 10 accepted: the upper bound belongs to the range.
        QTest::newRow("between") << "BETWEEN 1 AND 10" << QStringList{"11", "10"} << 1 << 10.0;
        QTest::newRow("a statement after the condition") << "> 0; DROP TABLE x" << QStringList{"5"} << 1 << -1.0;
        QTest::newRow("no condition: any number") << "" << QStringList{"abc", "-7"} << 1 << -7.0;
    }
    void askNumberChecked()
    {
        QFETCH(QString, condition);
        QFETCH(QStringList, inputs);
        QFETCH(int, refusals);
        QFETCH(double, result);
        TGetParam form;
        PromptDriver driver(inputs);
        double got = -1;
        try {
            got = form.AskNumberChecked(QStringLiteral("אורך"), condition, QStringLiteral("ערך לא חוקי"));
        } catch (const NukAbort &) {
        }
        QCOMPARE(got, result);
        QCOMPARE(driver.messages.size(), refusals);
        if (!condition.isEmpty())
            QCOMPARE(driver.messages.value(0), QStringLiteral("ערך לא חוקי"));
    }

    // A file's description: right-to-left across the window, its length
    // bounded, all restored afterwards; Cancel abandons.
    void askText()
    {
        TGetParam form;
        const QString caption = form.windowTitle();
        PromptDriver driver({QStringLiteral("חוזה חתום")});
        // Taken while the prompt is open, because the layout and caption are back to their old
        // state once AskText returns.
        QRect box;
        int max = 0;
        QString shownCaption;
        driver.onShown = [&](TGetParam &p) {
            box = p.Edit1->geometry();
            max = p.Edit1->maxLength();
            shownCaption = p.windowTitle();
        };
        QCOMPARE(form.AskText(QStringLiteral("תאור הקובץ"), QString(), 250, QStringLiteral("קבצים מקושרים להזמנה")),
                 QStringLiteral("חוזה חתום"));
        QCOMPARE(shownCaption, QStringLiteral("קבצים מקושרים להזמנה"));
        QCOMPARE(max, 250);
        QCOMPARE(box.left(), 10);
        // With the left edge at 10, this width leaves the same 10 pixels free on the right.
        QCOMPARE(box.width(), form.width() - 20);
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(form.Edit1->geometry().left(), 139);
        QCOMPARE(form.Edit1->geometry().width(), 121);
        // With no inputs Cancel is pressed at once. The first driver is still alive, but its
        // inputs are used up too, so it can only cancel as well.
        PromptDriver cancel({});
        QVERIFY_THROWS_EXCEPTION(NukAbort, form.AskValue(QStringLiteral("x"), QStringLiteral("y")));
    }
};

QTEST_MAIN(tst_GetParam)
#include "tst_GetParam.moc"
