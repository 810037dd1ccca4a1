#pragma once

// Answers the modal windows a GUI test meets while it drives a window: the
// login dialog by a script of passwords (the user "dana"; cancelled once the
// script runs out), message boxes and the error window read and closed, any
// other dialog rejected (but the one it spares). It polls every 10 ms while
// it lives.

#include "core/lib/Msg.h"
#include "ui/controls/Hlp.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include <functional>

class ModalDriver : public QObject
{
public:
    explicit ModalDriver(QStringList passwords = {}, bool saveMessageShots = false)
        : m_passwords(std::move(passwords)), m_saveShots(saveMessageShots)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
        m_timer.start(10);
    }
    QStringList messages;
    // Each error window's message, then " | " and its details (the raw text
    // a failing test needs to name the cause).
    QStringList errors;
    // The other dialogs it rejected, by class and title.
    QStringList rejected;
    // Answers a dialog as the user would before it is rejected: true when
    // it took the dialog (called from the event loop, the dialog open).
    std::function<bool(QDialog *)> Answer;
    // A modal window the test itself drives (a card walked inside its own
    // loop): left open.
    QWidget *Spared = nullptr;
    // Called, inside its own loop, with each other dialog met before it is
    // rejected (a walk of what a window opens); the dialog is rejected
    // afterwards when still shown.
    std::function<void(QDialog *)> OnDialog;
    // The same for a modal window that is no dialog (a table window run
    // by its own loop): closed afterwards when still shown.
    std::function<void(QWidget *)> OnWindow;
    // Called, inside its wait, with each pick list met (an entry a walk
    // pressed opened it) before it is cancelled.
    std::function<void(THlp *)> OnList;
    // While set, the one driver that answers: the others (of a walk around
    // it) leave the windows alone, a pick list the test reads included.
    inline static ModalDriver *Only = nullptr;

private:
    void poll()
    {
        if (Only && Only != this)
            return;
        // A walk presses entries that pop a menu or a pick list up in its
        // own loop: cancelled.
        if (OnDialog && !m_busy) {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menu->close();
                return;
            }
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *list = qobject_cast<THlp *>(top); list && list->IsWaiting() && list != Spared) {
                    if (OnList) {
                        m_busy = true;
                        OnList(list);
                        m_busy = false;
                    }
                    if (list->IsWaiting())
                        list->Finish(2);
                    return;
                }
        }
        if (QWidget *modal = QApplication::activeModalWidget(); OnWindow && !m_busy && modal && modal->isVisible()
                                                                && modal != Spared && !qobject_cast<QDialog *>(modal)) {
            QPointer<QWidget> window(modal);
            m_busy = true;
            OnWindow(modal);
            m_busy = false;
            if (window && window->isVisible())
                window->close();
            return;
        }
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || m_busy || w == Spared)
            return;
        if (auto *msg = qobject_cast<TMsg *>(w)) {
            messages << msg->Text();
            if (m_saveShots)
                saveShot(msg);
            msg->done(1);
        } else if (auto *err = qobject_cast<TErrorMsg *>(w)) {
            errors << err->Memo1->toPlainText() + QStringLiteral(" | ") + err->Memo2->toPlainText();
            err->done(1);
        } else if (auto *login = qobject_cast<TSecurityForm *>(w)) {
            m_busy = true;
            QTimer::singleShot(0, login, [this, login] {
                m_busy = false;
                if (m_passwords.isEmpty()) {
                    QTest::mouseClick(login->BitBtn2, Qt::LeftButton);
                    return;
                }
                login->Edit1->setText(QStringLiteral("dana"));
                login->Edit2->setText(m_passwords.takeFirst());
                QTest::mouseClick(login->BitBtn1, Qt::LeftButton);
            });
        } else if (Answer && Answer(w)) {
            return;
        } else {
            rejected << QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->windowTitle());
            QPointer<QDialog> dialog(w);
            if (OnDialog) {
                m_busy = true;
                OnDialog(w);
                m_busy = false;
            }
            if (dialog && dialog->isVisible())
                dialog->reject();
        }
    }
    // The message box as the user saw it, named after the test's data row.
    static void saveShot(QWidget *w)
    {
        const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu");
        QDir().mkpath(dir);
        QString tag = QString::fromLatin1(QTest::currentDataTag());
        tag.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
        w->grab().save(dir + QLatin1Char('/') + tag + QStringLiteral(".png"));
    }
    QTimer m_timer;
    QStringList m_passwords;
    bool m_saveShots = false;
    bool m_busy = false;
};
