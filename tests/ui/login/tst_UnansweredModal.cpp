// A message window that nothing in a test answers ends the test at once with
// the window's text (tests/support/UnansweredModalWatch.cpp), instead of
// holding it until CTest's time-out. Each case leaves its window unanswered:
// CTest passes the run when its output holds the window's text (see
// CMakeLists.txt); without the watch the run would hang and time out.

#include "ui/login/ErrorMsg.h"

#include "core/lib/MessageBoxes.h"

#include <QTest>

class tst_UnansweredModal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The start-up's error window when the database cannot be reached.
    void errorWindow()
    {
        ShowErrorMsg(QStringLiteral("No connection to the database server"),
                     QStringLiteral("connection to server on socket failed: No such file or directory"));
        QFAIL("the error window came back without an answer");
    }
    // A yes/no question.
    void question()
    {
        AskYesNo(QStringLiteral("Delete the contract?"));
        QFAIL("the question came back without an answer");
    }
};

QTEST_MAIN(tst_UnansweredModal)
#include "tst_UnansweredModal.moc"
