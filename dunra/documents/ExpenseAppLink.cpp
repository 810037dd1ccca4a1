/*
 * Shares one settings value with another program and turns a change of it, or the loss of focus,
 * into an orderly end. TakeOver writes the value and starts the timer; poll and Deactivated both
 * lead to end, which asks CloseDocument first and calls EndProgram only if the document closed.
 */
#include "ExpenseAppLink.h"

#include "platform/base/Settings.h"

#include <QSettings>

namespace Dunra {

namespace {

const char *const kGroup = "ActiveNukApp";
const char *const kKey = "AppName";

} // namespace

TExpenseAppLink::TExpenseAppLink(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_file(settingsFile)
{
    connect(&m_timer, &QTimer::timeout, this, &TExpenseAppLink::poll);
}

QString TExpenseAppLink::ActiveAppName() const
{
    if (m_file.isEmpty())
        return NukSettings::value(QLatin1String(kGroup), QLatin1String(kKey)).toString();
    // A fresh reader each time: the other program writes the file.
    QSettings s(m_file, QSettings::IniFormat);
    return s.value(QLatin1String(kKey)).toString();
}

void TExpenseAppLink::SetActiveAppName(const QString &name)
{
    if (m_file.isEmpty()) {
        NukSettings::setValue(QLatin1String(kGroup), QLatin1String(kKey), name);
        return;
    }
    QSettings s(m_file, QSettings::IniFormat);
    s.setValue(QLatin1String(kKey), name);
    s.sync();
}

void TExpenseAppLink::TakeOver(int intervalMs)
{
    SetActiveAppName(QStringLiteral("dunra"));
    m_timer.start(intervalMs);
}

void TExpenseAppLink::Stop()
{
    m_timer.stop();
}

void TExpenseAppLink::Deactivated()
{
    end();
}

void TExpenseAppLink::poll()
{
    if (ActiveAppName() == QLatin1String("expense"))
        end();
}

void TExpenseAppLink::end()
{
    // CloseDocument may let events run, so a Deactivated arriving meanwhile must not start a
    // second closing.
    if (m_ending)
        return;
    m_ending = true;
    m_timer.stop();
    // Without a CloseDocument callback the document counts as closed.
    const bool closed = !CloseDocument || CloseDocument();
    m_ending = false;
    if (!closed) {
        // The user stays on the document: the screen is ours again.
        TakeOver(m_timer.interval() > 0 ? m_timer.interval() : 500);
        return;
    }
    if (EndProgram)
        EndProgram();
}

} // namespace Dunra
