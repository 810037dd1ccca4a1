#pragma once

#include "core/lib/Msg.h"

#include <QApplication>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <limits>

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

    // A character that only steers the direction text is laid out in.
    static bool MarkOfDirection(QChar c)
    {
        return c.unicode() == 0x200E || c.unicode() == 0x200F || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    }
    // The text without them: what a reader of the box reads.
    static QString WithoutDirectionMarks(QString text)
    {
        text.removeIf(MarkOfDirection);
        return text;
    }

    // How a path shown in an open box reads otherwise than it is written:
    // laid out as the box lays it out, each separator stands to the right of
    // every character before it and to the left of every one after it.
    // Empty when it reads as written ("absent" when the box does not show
    // it; direction marks are not part of it).
    static QString PathOutOfOrder(const TMsg &msg, const QString &path)
    {
        for (QTextBlock block = msg.Memo1()->document()->begin(); block.isValid(); block = block.next()) {
            QString plain;
            QList<int> place; // the block position of each character of plain
            const QString text = block.text();
            for (int i = 0; i < text.size(); ++i)
                if (!MarkOfDirection(text[i])) {
                    plain += text[i];
                    place << i;
                }
            const int at = int(plain.indexOf(path));
            if (at < 0)
                continue;
            QTextLayout *layout = block.layout();
            if (!layout || layout->lineCount() == 0)
                return QStringLiteral("not laid out");
            // Where each character is drawn: its line, then its glyph's left edge.
            std::vector<std::pair<int, double>> drawn;
            for (int i = 0; i < path.size(); ++i) {
                const int pos = place[at + i];
                const QList<QGlyphRun> runs = layout->glyphRuns(pos, 1);
                drawn.push_back({layout->lineForTextPosition(pos).lineNumber(),
                               runs.isEmpty() || runs.first().positions().isEmpty() ? qQNaN()
                                                                                    : runs.first().positions().first().x()});
            }
            const auto before = [](const std::pair<int, double> &a, const std::pair<int, double> &b) {
                return a.first < b.first || (a.first == b.first && a.second < b.second);
            };
            QStringList faults;
            for (int k = 0; k < path.size(); ++k) {
                if ((path[k] != QLatin1Char('/') && path[k] != QLatin1Char('\\')) || qIsNaN(drawn[size_t(k)].second))
                    continue;
                for (int i = 0; i < path.size(); ++i) {
                    const auto &c = drawn[size_t(i)], &sep = drawn[size_t(k)];
                    if (i == k || qIsNaN(c.second) || (i < k ? before(c, sep) : before(sep, c)))
                        continue;
                    faults << QStringLiteral("'%1' (%2) on line %3 at x %4 is not %5 the separator %6 on line %7 at x %8")
                                  .arg(path[i]).arg(i).arg(c.first).arg(c.second)
                                  .arg(i < k ? QStringLiteral("before") : QStringLiteral("after"))
                                  .arg(k).arg(sep.first).arg(sep.second);
                }
            }
            return faults.join(QLatin1Char('\n'));
        }
        return QStringLiteral("absent");
    }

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
