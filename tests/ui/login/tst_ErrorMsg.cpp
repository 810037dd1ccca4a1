/*
 * Checks the error window by itself (its details toggle, its size, its report by mail) and as the
 * place where the application's exceptions end up. A modal window blocks its caller in a nested
 * event loop, so a test creates a ModalCloser before the action that opens one and reads the
 * result after the action returns. The mail sender, the error showers, the exception hook and the
 * interface language are global: init() resets the first and the last, and the tests that install
 * the others clear them at their end.
 */
#include "ui/login/ErrorMsg.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/forms/ExceptionGuard.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

// Closes the next modal window when it appears and keeps its text.
struct ModalCloser
{
    // What the closed window said; for an error window it is the message and the details joined by
    // "|".
    QString text;
    // Also the mark that the work is done: while it is empty, no window has been met yet.
    QString className;
    // A member, so the polling ends with the closer and cannot touch a window opened later.
    QTimer timer;
    ModalCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            // After the first window each tick returns here. One closer handles one window, so
            // every expected window needs a new closer.
            if (!w || !w->isVisible() || !className.isEmpty())
                return;
            // Noted before the type is tested, so a modal window of another type is recorded but
            // stays open.
            className = QString::fromLatin1(w->metaObject()->className());
            if (auto *msg = qobject_cast<TMsg *>(w)) {
                text = msg->Text();
                msg->done(1);
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                text = box->text();
                box->accept();
            } else if (auto *err = qobject_cast<TErrorMsg *>(w)) {
                text = err->Memo1->toPlainText() + QLatin1Char('|') + err->Memo2->toPlainText();
                err->accept();
            }
        });
        // Repeats every 10 ms, since the window appears only after the closer was created; the
        // ticks arrive through the window's own event loop.
        timer.start(10);
    }
};

} // namespace

class tst_ErrorMsg : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void detailsToggle();
    void longTextsReadWhole();
    void sendWithoutMailService();
    void sendThroughMailService();
    void installedAsErrorShower();
    void screenshots();
};

// Qt Test runs this slot before each test function. It matters after screenshots(), which ends
// with the English interface set.
void tst_ErrorMsg::init()
{
    HebrewInterface = true;
    // An empty sender stands for "no mail service"; sendWithoutMailService() relies on it.
    TErrorMsg::SetMailSender({});
}

void tst_ErrorMsg::detailsToggle()
{
    TErrorMsg w;
    w.Memo2->setPlainText(QStringLiteral("a long technical text"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("הודעה"));
    QVERIFY(!w.SpeedButton2->isVisible());
    QVERIFY(!w.Memo2->isVisible());
    // The height without details, to which the second click must return the window exactly.
    const int shortHeight = w.height();
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    QVERIFY(w.SpeedButton2->isVisible());
    QVERIFY(w.Memo2->isVisible());
    QVERIFY(w.height() > shortHeight);
    QCOMPARE(w.SpeedButton2->text(), QStringLiteral("שלח הודעה לנוק מערכות"));
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    QVERIFY(!w.Memo2->isVisible());
    QCOMPARE(w.height(), shortHeight);
}

// A message of a few lines (the catalogue's connection failure with its
// cause) and its details read whole, without scrolling, at a width that
// keeps a line of words, and the window stays on a 768-pixel screen.
void tst_ErrorMsg::longTextsReadWhole()
{
    TErrorMsg w;
    w.Memo1->setPlainText(QStringLiteral("לא קיים חיבור לשרת נוק.\nשים לב, אם ברצונוך לעבוד באופן לא מקוון ניתן "
                                         "להגדיר זאת במסך הראשי בתפריט קובץ - עבודה לא מקווננת\n"
                                         "Could not connect to the server 127.0.0.1:1 (connection refused) after "
                                         "two tries of five seconds each"));
    QStringList details;
    for (int i = 1; i <= 8; ++i)
        details << QStringLiteral("line %1 of the technical details").arg(i);
    w.Memo2->setPlainText(details.join(QLatin1Char('\n')));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    QVERIFY(w.Memo2->isVisible());
    // A scroll bar maximum of 0 means that the whole text fits. The retry gives the layout time to
    // settle after the details open.
    QTRY_COMPARE(w.Memo2->verticalScrollBar()->maximum(), 0);
    QCOMPARE(w.Memo1->verticalScrollBar()->maximum(), 0);
    QVERIFY2(w.Memo1->width() >= 400, qPrintable(QString::number(w.Memo1->width())));
    // The frame geometry counts the title bar and borders, which take screen height too.
    QVERIFY2(w.frameGeometry().height() <= 768, qPrintable(QString::number(w.frameGeometry().height())));
    // A short message keeps a small box.
    TErrorMsg small;
    small.Memo1->setPlainText(QStringLiteral("לא ניתן לבצע את הפעולה."));
    small.show();
    QVERIFY(QTest::qWaitForWindowExposed(&small));
    QVERIFY(small.height() < 200);
}

void tst_ErrorMsg::sendWithoutMailService()
{
    TErrorMsg w;
    w.show();
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    // Must exist before the click: the click returns only after the message has been closed.
    ModalCloser closer;
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    QCOMPARE(closer.text, QStringLiteral("הדואר אינו מוגדר."));
    QVERIFY(w.isVisible());
}

void tst_ErrorMsg::sendThroughMailService()
{
    // The address that has to arrive as the third argument of the sender.
    NukSettings::setValue(QStringLiteral("Support"), QStringLiteral("Mailbox"), QStringLiteral("support@example.org"));
    QStringList sent;
    // Records the four arguments in a local list by reference, so this sender must be replaced
    // before the function ends, as happens below.
    TErrorMsg::SetMailSender([&](const QString &subject, const QString &body, const QString &to, const QString &att) {
        sent << subject << body << to << att;
    });
    // The display name is expected at the end of the subject.
    QApplication::setApplicationDisplayName(QStringLiteral("Dizidu"));
    TErrorMsg w;
    w.Memo2->setPlainText(QStringLiteral("details\nline 2"));
    w.show();
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    ModalCloser closer;
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    // Subject, body, address and attachment in one comparison: the body is the text of the
    // details, and the attachment is empty.
    QCOMPARE(sent, (QStringList{QStringLiteral("הודעת שגיאה Dizidu"), QStringLiteral("details\nline 2"),
                                QStringLiteral("support@example.org"), QString()}));
    QCOMPARE(closer.text, QStringLiteral("הודעה נשלחה לנוק מערכות."));
    QVERIFY(!w.isVisible());

    // A failing service leaves the window open and tells the failure.
    TErrorMsg::SetMailSender([](const QString &, const QString &, const QString &, const QString &) {
        throw NukError(QStringLiteral("SMTP refused"));
    });
    // Takes the failure without opening a window, so no ModalCloser is needed for this click.
    SetErrorShower([](const QString &m, const QString &d) { QVERIFY(d.contains(QStringLiteral("SMTP refused"))); Q_UNUSED(m); });
    TErrorMsg w2;
    w2.show();
    QTest::mouseClick(w2.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(w2.SpeedButton2, Qt::LeftButton);
    QVERIFY(w2.isVisible());
    // The shower and the setting outlive this function, so both are taken back for the tests that
    // follow.
    SetErrorShower({});
    NukSettings::remove(QStringLiteral("Support"), QStringLiteral("Mailbox"));
}

void tst_ErrorMsg::installedAsErrorShower()
{
    InstallErrorMsg();
    InstallMessageBoxes();
    // A refusal of the user's input is a plain message to read: no restart,
    // no report to the maker, no details.
    for (const char *input : {"nuk_Code exists_הקוד קיים", "'abc' is not a valid floating point value",
                              "Field 'Tpr' must have a value", "NUK_SHOW_MSGחלה חובת הזנה על שדה - חלל"}) {
        // A new closer for each input, as a used one closes nothing more.
        ModalCloser closer;
        AppException(QStringLiteral("DBEdit20"), NukError(QString::fromUtf8(input)));
        QCOMPARE(closer.className, QStringLiteral("TMsg"));
        // The expected text is computed by the same translation, so this checks which window is
        // used and that the text passes through it, not the wording.
        QCOMPARE(closer.text, TranslateErrorText(QString::fromUtf8(input)));
    }
    // A fault keeps the error window, its details without the marker.
    ModalCloser closer;
    AppException(QStringLiteral("Tb_Tpr"), NukError(QStringLiteral("server closed the connection"), QStringLiteral("08006")));
    QCOMPARE(closer.className, QStringLiteral("TErrorMsg"));
    // Left of the bar is the translated message, right of it the original text and, on a line of
    // its own, the name given to AppException(). The code "08006" appears in neither.
    QCOMPARE(closer.text, QStringLiteral("לא קיים חיבור לבסיס הנתונים.|server closed the connection\nName:Tb_Tpr"));
    // An error leaving a button's handler reaches the same window, named
    // after the button.
    QPushButton button;
    // Set before the connection, because Guarded() is given the name as it is at that moment.
    button.setObjectName(QStringLiteral("NukListBtn2"));
    // Guarded() catches what the handler throws; an exception must not pass through Qt's signal
    // delivery, which does not support it.
    QObject::connect(&button, &QPushButton::clicked, &button, Guarded([] {
                         throw NukError(QStringLiteral("missing FROM-clause entry for table \"ctmivnim\""));
                     }, button.objectName()));
    button.show();
    ModalCloser fromHandler;
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(fromHandler.className, QStringLiteral("TErrorMsg"));
    QCOMPARE(fromHandler.text, QStringLiteral("לא ניתן לבצע את הפעולה.|missing FROM-clause entry for table "
                                              "\"ctmivnim\"\nName:NukListBtn2"));
    // All three are global and would otherwise send the errors of later tests to these windows.
    SetErrorShower({});
    SetInputErrorShower({});
    SetExceptionHook({});
}

void tst_ErrorMsg::screenshots()
{
    // The pictures go to the directory named by the environment variable, or to the temporary
    // directory when it is not set.
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/login");
    QDir().mkpath(dir);
    for (const bool hebrew : {true, false}) {
        HebrewInterface = hebrew;
        const QString raw = QStringLiteral("nuk_Update failed, Rows Affected: 0_הרשומה עודכנה ע\"י משתמש אחר");
        TErrorMsg w;
        w.Memo1->setPlainText(TranslateErrorText(raw));
        // The details come with carriage returns, which are turned into line feeds before they go
        // into the memo.
        w.Memo2->setPlainText(ErrorDetails(raw, QStringLiteral("Tb_Tpr")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
        // The window stays Hebrew and right to left in both interfaces.
        QCOMPARE(w.layoutDirection(), Qt::RightToLeft);
        // The details are technical text and read left to right inside the right-to-left window.
        QCOMPARE(w.Memo2->layoutDirection(), Qt::LeftToRight);
        // save() returns false when the picture cannot be written, so a directory that could not
        // be made fails the test here.
        QVERIFY(w.grab().save(dir + (hebrew ? QStringLiteral("/error_he.png") : QStringLiteral("/error_en.png"))));
    }
}

QTEST_MAIN(tst_ErrorMsg)
#include "tst_ErrorMsg.moc"
