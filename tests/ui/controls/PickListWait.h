#pragma once

#include "ui/controls/Hlp.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

// Tests drive an open pick list from inside its wait: these find the list
// that is waiting for an answer and act on it.

// The pick list (other than except) that waits for an answer, or nullptr.
inline THlp *openList(THlp *except = nullptr)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *h = qobject_cast<THlp *>(w);
        if (h && h != except && h->IsWaiting() && h->isVisible())
            return h;
    }
    return nullptr;
}

// Runs fn once a pick list (other than except) is open and active.
inline void whenOpen(std::function<void(THlp *)> fn, THlp *except = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, except] {
        if (THlp *h = openList(except)) {
            timer->stop();
            timer->deleteLater();
            // A list that never becomes active would take no keys: fail
            // the test and cancel the list so its opener returns.
            if (!QTest::qWaitForWindowActive(h)) {
                QTest::qFail("the pick list did not become the active window", __FILE__, __LINE__);
                h->Finish(2);
                return;
            }
            fn(h);
        }
    });
    timer->start();
}

// Every text of the pick list a box opens on Alt+Down (the Alt key's own
// press first), cell by cell; the list is closed with Escape.
inline QStringList textsListedOnAltDown(QWidget *box)
{
    QStringList listed;
    bool done = false;
    whenOpen([&](THlp *list) {
        QAbstractItemModel *model = list->grd->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int col = 0; col < model->columnCount(); ++col)
                listed << model->index(row, col).data().toString();
        QTest::keyClick(list, Qt::Key_Escape);
        done = true;
    });
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QTest::qWaitFor([&done] { return done; });
    return listed;
}
