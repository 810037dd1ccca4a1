/*
 * Runs a pop-up list from its showing to one accept-or-drop answer. Showing arms m_open; closing
 * keys, left-button releases and Qt's own hiding all end in CloseUp, which disarms it and emits
 * ClosedUp. Other keys move the current row by prefix search or go on to QListWidget.
 */
#include "PopupListbox.h"

#include <QKeyEvent>
#include <QMouseEvent>

TPopupListbox::TPopupListbox(QWidget *parent)
    : QListWidget(parent)
{
    // A popup window: it takes the keyboard while shown, and Qt closes it
    // (a drop) at a press outside.
    setWindowFlags(Qt::Popup);
    setFrameShape(QFrame::Box);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void TPopupListbox::showEvent(QShowEvent *event)
{
    m_open = true;
    m_searchText.clear();
    QListWidget::showEvent(event);
}

void TPopupListbox::CloseUp(bool accept)
{
    if (!m_open)
        return;
    // Cleared before hide(), whose hideEvent calls CloseUp(false) again: that inner call returns
    // at the guard, so an accept is not reported as a drop first.
    m_open = false;
    hide();
    Q_EMIT ClosedUp(accept);
}

void TPopupListbox::hideEvent(QHideEvent *event)
{
    QListWidget::hideEvent(event);
    // Hidden by Qt (a press elsewhere): the choice is dropped.
    CloseUp(false);
}

void TPopupListbox::keyPressEvent(QKeyEvent *event)
{
    // Keypad arrows carry an extra modifier that would fail the exact Alt comparison below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mods == Qt::AltModifier) {
            CloseUp(true);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CloseUp(true);
        return;
    case Qt::Key_Escape:
        m_searchText.clear();
        CloseUp(false);
        return;
    case Qt::Key_Backspace:
        m_searchText.clear();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed[0] >= QLatin1Char(' ') && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!m_lastKey.isValid() || m_lastKey.elapsed() >= 2000)
            m_searchText.clear();
        // Restarted at each typed key: "a", then "b" one second later, searches "ab"; three
        // seconds later, just "b". Without a match the current row stays.
        m_lastKey.start();
        if (m_searchText.length() < 32)
            m_searchText += typed[0];
        for (int i = 0; i < count(); ++i) {
            if (item(i)->text().startsWith(m_searchText, Qt::CaseInsensitive)) {
                setCurrentRow(i);
                break;
            }
        }
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (rect().contains(mapFromGlobal(global))) {
        // A release below the last item hits nothing, and the current row is accepted.
        if (QListWidgetItem *hit = itemAt(viewport()->mapFromGlobal(global)))
            setCurrentItem(hit);
        CloseUp(true);
    } else {
        CloseUp(false);
    }
}
