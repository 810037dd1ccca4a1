/*
 * Wraps Qt's event delivery so that an exception from a handler goes to HandleException under the
 * receiver's object name, and the event then counts as not handled.
 */
#include "NukApplication.h"

#include "ExceptionGuard.h"

#include <stdexcept>

TNukApplication::TNukApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TNukApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(receiver ? receiver->objectName() : QString(), e);
    } catch (...) {
        HandleException(receiver ? receiver->objectName() : QString(), std::runtime_error("Unknown error"));
    }
    return false;
}
