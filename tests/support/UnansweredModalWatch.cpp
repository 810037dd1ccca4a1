// Linked into every test (nuk_test): a modal message or question that nothing
// in the test answers would hold the test in the message's event loop until
// CTest kills it at its time-out, with no word of what the window said. Here
// a message window that stays the active modal window longer than any test
// takes to answer one ends the test at once, failing, with the window's text.
// Tests that answer their windows (ModalDriver, their own timers) do so
// within milliseconds and never meet it.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// How long a message window may wait for its answer; NUK_TEST_MODAL_SECONDS
// changes it (for a test driven by hand in a debugger).
int limitMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("NUK_TEST_MODAL_SECONDS", &ok);
    return (ok && seconds > 0 ? seconds : 10) * 1000;
}

// The system's message box, its error window and Qt's own message box: the
// windows that tell the user something or ask a question.
bool isMessage(const QWidget *w)
{
    const QByteArray name = w->metaObject()->className();
    return name == "TMsg" || name == "TErrorMsg" || w->inherits("QMessageBox");
}

// What the window says: its labels and text boxes, in order.
QString textOf(const QWidget *w)
{
    if (const auto *box = qobject_cast<const QMessageBox *>(w))
        return (box->text() + QLatin1Char('\n') + box->informativeText()).trimmed();
    QStringList parts;
    for (const QWidget *child : w->findChildren<QWidget *>()) {
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(child))
            text = label->text();
        else if (const auto *edit = qobject_cast<const QPlainTextEdit *>(child))
            text = edit->toPlainText();
        if (!text.trimmed().isEmpty())
            parts << text.trimmed();
    }
    return parts.join(QLatin1Char('\n'));
}

class TUnansweredModalWatch : public QObject
{
public:
    explicit TUnansweredModalWatch(QObject *parent) : QObject(parent), m_limitMs(limitMs())
    {
        connect(&m_timer, &QTimer::timeout, this, &TUnansweredModalWatch::poll);
        m_timer.start(100);
    }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || !isMessage(w)) {
            m_seen = nullptr;
            return;
        }
        if (w != m_seen) {
            m_seen = w;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < m_limitMs)
            return;
        const QByteArray message = QStringLiteral("A modal %1 waited %2 s for an answer nothing in the test gives. "
                                                  "It says:\n%3")
                                       .arg(QString::fromLatin1(w->metaObject()->className()))
                                       .arg(m_limitMs / 1000)
                                       .arg(textOf(w))
                                       .toUtf8();
        // The test function fails with the text, and the run ends here: the
        // code behind the window would only go on without its answer.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }

    QTimer m_timer;
    QPointer<QWidget> m_seen;
    QElapsedTimer m_since;
    const int m_limitMs;
};

void installWatch()
{
    // Tests without widgets have no modal windows to watch.
    if (QCoreApplication::instance()->inherits("QApplication"))
        new TUnansweredModalWatch(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatch)
