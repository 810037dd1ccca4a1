#pragma once

#include "core/lib/Msg.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

// While it lives, answers every message form that opens: records its text
// and runs the answer on it (by default: Enter on the focused button).
class MessageCatcher
{
public:
    explicit MessageCatcher(std::function<void(TMsg *)> answer = {}) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenMessage(); });
        m_timer.start();
    }

    QStringList texts;

private:
    void answerOpenMessage()
    {
        auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget());
        if (!msg || msg->property("answered").toBool())
            return;
        msg->setProperty("answered", true);
        texts << msg->Text();
        if (m_answer) {
            m_answer(msg);
        } else {
            QWidget *target = msg->focusWidget() ? msg->focusWidget() : msg;
            QTest::keyClick(target, Qt::Key_Return);
        }
    }

    std::function<void(TMsg *)> m_answer;
    QTimer m_timer;
};
