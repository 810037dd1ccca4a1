// What the tests of the sub-project's tool dialogs share: the program's
// messages answered while a dialog runs, a step run on a dialog once it is
// shown, a target contract chosen in its frame, and whether a window fits
// the screen.
#pragma once

#include "core/data/NukTable.h"
#include "core/lib/Msg.h"
#include "dizidu/tools/SelectToTprFrame.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QApplication>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

namespace ToolDialogs {

// Answers the program's messages while a dialog runs.
class MessageCatcher : public QObject
{
public:
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                messages << msg->Text();
                msg->done(1);
            }
        });
        m_timer.start(10);
    }
    QStringList messages;

private:
    QTimer m_timer;
};

// Runs fn on the dialog of that type once it shows modally.
template <typename Dialog>
inline void whenShown(const std::function<void(Dialog &)> &fn)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        timer->stop();
        timer->deleteLater();
        (void)QTest::qWaitForWindowExposed(d);
        fn(*d);
        // Whatever happened, the dialog does not stay up.
        if (d->isVisible())
            d->reject();
    });
    timer->start(10);
}

inline void chooseTarget(TSelectToTprFrame &frame, const QString &tpr)
{
    frame.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
    frame.NukListBoxNoDb2->RefreshText();
    frame.NukListBoxNoDb2Change();
}

inline bool fitsTheScreen(QWidget &w)
{
    return w.screen()->availableGeometry().contains(w.frameGeometry());
}

} // namespace ToolDialogs
