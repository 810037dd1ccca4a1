#pragma once

#include <QApplication>

// The application object of every program: its notify is the one place
// where an exception thrown by an event handler stops (see ExceptionGuard).
class TNukApplication : public QApplication
{
    Q_OBJECT
public:
    TNukApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
