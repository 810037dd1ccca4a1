#include "NukInplaceEdit.h"

#include "NukGrid.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/DataSet.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

TNukInplaceEdit::TNukInplaceEdit(TNukGrid *grid)
    : QLineEdit(grid->viewport()), m_grid(grid)
{
    setFrame(false);
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

static bool goesToGrid(const QKeyEvent *e, const QLineEdit *edit)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Insert:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F9:
    case Qt::Key_F12:
        return true;
    case Qt::Key_Delete:
        return mods == Qt::ControlModifier;
    case Qt::Key_F:
        return mods == Qt::ControlModifier;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Inside the text the arrows move the caret; a whole selection or an
        // empty editor lets them move between columns.
        return edit->text().isEmpty() || edit->selectedText() == edit->text();
    default:
        return false;
    }
}

bool TNukInplaceEdit::event(QEvent *e)
{
    // Tab walks the grid's columns, not the form's controls.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TNukInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    TnukColumn *column = m_grid->SelectedColumn();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
        // A cell copied from a spreadsheet ends with a line break: paste one value.
        QString text = QApplication::clipboard()->text();
        if (text.endsWith(QLatin1String("\r\n")) || text.endsWith(QLatin1Char('\n'))) {
            text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
            QApplication::clipboard()->setText(text);
        }
    }
    if (e->key() == Qt::Key_Delete && mods == Qt::NoModifier && column && column->AllowClear) {
        clear();
        if (TField *f = column->Field(); f && f->DataSet()->IsEditing())
            f->Clear();
        return;
    }
    if (e->key() == Qt::Key_F7 && !text().isEmpty()) {
        const QString t = text();
        const QString converted = IsHebrewChar(t[0]) ? HebToEngKeys(t) : EngKeysToHeb(t);
        setText(converted);
        m_modified = true;
        if (TField *f = column ? column->Field() : nullptr; f && f->DataSet()->IsEditing())
            f->SetText(converted);
        return;
    }
    if (goesToGrid(e, this)) {
        m_grid->GridKey(e->key(), e->modifiers(), e->text());
        return;
    }
    const QString typed = e->text();
    if (!typed.isEmpty() && (typed[0] >= QLatin1Char(' ') || e->key() == Qt::Key_Backspace)) {
        if (!m_grid->GridKeyPress(e->key() == Qt::Key_Backspace ? QChar(8) : typed[0]))
            return;
    }
    QLineEdit::keyPressEvent(e);
}

void TNukInplaceEdit::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    if (e->key() == Qt::Key_Delete)
        m_grid->keyReleaseEvent(e);
}
