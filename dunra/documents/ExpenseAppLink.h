#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace Dunra {

// The hand-over of the screen with the customer's expenses application,
// through the value AppName of the settings group "ActiveNukApp": the
// program writes "dunra" when it takes the screen for a document the
// expenses application asked for, and ends when it reads "expense" there
// (polled every 500 ms while the document window is open) or when the user
// switches away from it.
//
// Before the program ends, the document window's closing runs
// (CloseDocument: its save or its cancel question); when the user keeps the
// window open the program stays and takes the screen again, so no typed
// input is lost.
class TExpenseAppLink : public QObject
{
    Q_OBJECT
public:
    // settingsFile: an INI file (tests); empty: the user's own settings.
    explicit TExpenseAppLink(const QString &settingsFile = {}, QObject *parent = nullptr);

    // The value as the other program last wrote it ('' when none).
    QString ActiveAppName() const;
    void SetActiveAppName(const QString &name);
    // Writes "dunra" and starts polling.
    void TakeOver(int intervalMs = 500);
    void Stop();
    bool Polling() const { return m_timer.isActive(); }
    // The user switched to another window.
    void Deactivated();

    // False when the user kept the document open (nothing ends then).
    std::function<bool()> CloseDocument;
    std::function<void()> EndProgram;

private:
    void poll();
    void end();

    QString m_file;
    QTimer m_timer;
    bool m_ending = false;
};

} // namespace Dunra
