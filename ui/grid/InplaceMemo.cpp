/*
 * A memo field is edited here in a text box that stands over a grid cell: Bind loads the field's
 * text, Commit writes it back, and losing the focus commits, unbinds and hides the box. The box
 * has two looks. Without the edit look it acts as a selected cell, so arrows walk the grid and
 * typing replaces the text; with it the arrows move the cursor inside the text. The document's
 * modified flag decides whether there is anything to write or to take back.
 */
#include "InplaceMemo.h"

#include "NukGrid.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/DataSet.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

TInplaceMemo::TInplaceMemo(TNukGrid *grid)
    : QPlainTextEdit(grid->parentWidget()), m_grid(grid)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(false);
    hide();
}

void TInplaceMemo::Bind(TField *field, bool readOnly)
{
    m_field = field;
    setReadOnly(readOnly);
    m_loading = true;
    setPlainText(field ? field->AsString() : QString());
    // Commit and Esc test this flag, so a text that was only loaded must count as untouched.
    document()->setModified(false);
    m_loading = false;
}

void TInplaceMemo::Unbind()
{
    m_field = nullptr;
}

void TInplaceMemo::Commit()
{
    // A text typed while the dataset is not editing stays in the box, still marked as modified.
    if (!m_field || !document()->isModified() || !m_field->DataSet()->IsEditing())
        return;
    m_field->SetAsString(toPlainText());
    document()->setModified(false);
}

void TInplaceMemo::SetEditLook(bool on)
{
    m_editLook = on;
    QPalette p = palette();
    p.setColor(QPalette::Base, on ? QColor(Qt::white) : QColor(0, 0, 0x80));
    p.setColor(QPalette::Text, on ? QColor(Qt::black) : QColor(Qt::white));
    setPalette(p);
    // With all the text selected, the next typed character replaces the whole value.
    if (!on)
        selectAll();
}

void TInplaceMemo::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (m_grid->OnInPlaceMemoKeyDown) {
        m_grid->OnInPlaceMemoKeyDown(*m_grid, key, mods);
        // The handler gets the key by reference and swallows it by setting it to 0.
        if (key == 0)
            return;
    }
    switch (key) {
    case Qt::Key_Escape:
        // Esc works in two steps: the first press restores the entry text, and a press with
        // nothing modified cancels the record's edit.
        if (document()->isModified()) {
            m_loading = true;
            setPlainText(m_entryText);
            document()->setModified(false);
            m_loading = false;
            SetEditLook(m_grid->ShowEditorOnEdit);
        } else if (m_field && m_field->DataSet()->IsEditing()) {
            m_field->DataSet()->Cancel();
        }
        return;
    case Qt::Key_Insert:
        Commit();
        // Posting comes after Commit, or the record would be saved without the text just typed.
        m_grid->CheckAndPost(m_field ? m_field->DataSet() : m_grid->DataSet());
        return;
    case Qt::Key_F2:
    case Qt::Key_F3:
        SetEditLook(true);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!m_editLook) {
            Commit();
            m_grid->setFocus();
            m_grid->GridKey(key, mods, QString());
            return;
        }
        break;
    case Qt::Key_V:
        if (mods == Qt::ControlModifier && m_field && m_field->FieldName().toLower().contains(QLatin1String("email"))) {
            // The clipboard itself is cleaned, and the base class then does the paste from it.
            const QString clip = QApplication::clipboard()->text();
            if (clip.contains(QLatin1Char('@')))
                QApplication::clipboard()->setText(CleanEmailList(clip));
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (mods & Qt::AltModifier && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
            // Alt+Enter is the one way to break a line.
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        Commit();
        // The keyboard walks on: the next cell opens with its text selected.
        m_grid->m_editInPlace = false;
        if (mods & Qt::ShiftModifier || key == Qt::Key_Backtab) {
            m_grid->setFocus();
            m_grid->SetSelectedIndex(m_grid->PriorVisibleColumn(m_grid->SelectedIndex(), true));
        } else {
            m_grid->setFocus();
            m_grid->AdvancePastColumn();
        }
        return;
    default:
        break;
    }
    // The look changes before the base class handles the character; the selection is kept, so the
    // character replaces it.
    if (!m_editLook && !e->text().isEmpty() && e->text()[0] >= QLatin1Char(' '))
        SetEditLook(true);
    QPlainTextEdit::keyPressEvent(e);
}

void TInplaceMemo::keyReleaseEvent(QKeyEvent *e)
{
    QPlainTextEdit::keyReleaseEvent(e);
    if (m_grid->OnKeyUp) {
        int key = e->key();
        m_grid->OnKeyUp(*m_grid, key, e->modifiers());
    }
}

void TInplaceMemo::focusInEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusInEvent(e);
    if (m_grid->OnEnterInPlaceMemo)
        m_grid->OnEnterInPlaceMemo(this);
    // Taken after the handler, so that a text the handler puts in is what Esc goes back to.
    m_entryText = toPlainText();
}

void TInplaceMemo::focusOutEvent(QFocusEvent *e)
{
    // Commit needs the bound field, so it must come before Unbind.
    Commit();
    QPlainTextEdit::focusOutEvent(e);
    hide();
    m_grid->m_selectAll = false;
    Unbind();
    m_grid->HideEditor();
}

void TInplaceMemo::mousePressEvent(QMouseEvent *e)
{
    if (!m_editLook)
        SetEditLook(true);
    QPlainTextEdit::mousePressEvent(e);
}
