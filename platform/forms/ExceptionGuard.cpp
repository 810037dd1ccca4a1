/*
 * Routes exceptions to one place. GuardedCall turns a throw into false and passes the error to
 * HandleException, which stays silent for NukAbort and otherwise calls the installed hook or logs.
 */
#include "ExceptionGuard.h"

#include "platform/base/NukError.h"

#include <QDebug>

namespace {
ExceptionHook g_hook;
}

void SetExceptionHook(ExceptionHook hook)
{
    // An empty hook brings back the logging.
    g_hook = std::move(hook);
}

void HandleException(const QString &senderName, const std::exception &error)
{
    if (dynamic_cast<const NukAbort *>(&error))
        return;
    try {
        if (g_hook) {
            g_hook(senderName, error);
            return;
        }
        qWarning().noquote() << "Unhandled error" << senderName << QString::fromUtf8(error.what());
    } catch (...) {
        // The handler itself failed: nothing may leave a catch point.
        qWarning().noquote() << "The error handler failed on" << QString::fromUtf8(error.what());
    }
}

bool GuardedCall(const std::function<void()> &fn, const QString &senderName)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        HandleException(senderName, e);
    } catch (...) {
        // Something thrown that is no std::exception is wrapped, so the hook needs only one
        // signature.
        HandleException(senderName, std::runtime_error("Unknown error"));
    }
    return false;
}
