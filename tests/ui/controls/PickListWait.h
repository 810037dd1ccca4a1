#pragma once

#include "ui/controls/Hlp.h"
#include "core/lib/MultiLanguage.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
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

inline bool hasHebrewLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x05D0 && ch.unicode() <= 0x05EA; });
}

// A pick list's column whose title is not in the program's language: its
// field's own name, a Hebrew title in English, or one without a Hebrew
// letter in Hebrew.
inline bool titledAsItsField(const TnukColumn &column)
{
    const QString title = column.Caption();
    return title.compare(column.FieldName, Qt::CaseInsensitive) == 0 || hasHebrewLetter(title) != HebrewInterface;
}

// The titles of the open pick list's shown columns that titledAsItsField,
// each as "name: title"; and its caption, as "name: caption ...", when that
// is not in the program's language.
inline QStringList untitledListColumns(THlp &list, const QString &name)
{
    QStringList out;
    if (const QString caption = list.windowTitle(); !caption.isEmpty() && hasHebrewLetter(caption) != HebrewInterface)
        out << name + QStringLiteral(": caption ") + caption;
    TNukGrid *g = list.grd;
    for (int i = 0; i < g->ColumnCount(); ++i) {
        const TnukColumn &c = g->Columns(i);
        if (c.Visible && !g->isColumnHidden(i) && titledAsItsField(c))
            out << name + QStringLiteral(": ") + c.Caption();
    }
    return out;
}

// The pick lists the list boxes inside the window open on Alt+Down (each
// box shown and enabled, found by walking the window): every shown column
// not titled in the program's language (titledAsItsField), as
// "box: title"; and a fault when fewer than `least` boxes opened a list (a
// box that opens none is passed over). The boxes opened are logged.
inline QStringList untitledPickColumns(QWidget *window, int least)
{
    QStringList out;
    QStringList opened;
    for (QWidget *box : window->findChildren<QWidget *>()) {
        const QByteArray kind = box->metaObject()->className();
        if ((kind != "TNukListBoxNoDb" && kind != "TNukListBox") || !box->isVisible() || !box->isEnabled())
            continue;
        bool done = false;
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, box, &out, &done, &opened] {
            THlp *list = openList();
            if (!list)
                return;
            opened << box->objectName();
            timer->stop();
            timer->deleteLater();
            out << untitledListColumns(*list, box->objectName());
            list->Finish(2);
            done = true;
        });
        timer->start();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        if (!QTest::qWaitFor([&done] { return done; }, 500)) {
            timer->stop();
            timer->deleteLater();
        }
    }
    qInfo("pick lists opened: %s", qPrintable(opened.join(QStringLiteral(", "))));
    if (opened.size() < least)
        out << QStringLiteral("%1 boxes opened a list, %2 expected").arg(opened.size()).arg(least);
    return out;
}
