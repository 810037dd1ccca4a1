#include "DBMemo.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

#include <QKeyEvent>
#include <QTextDocument>
#include <QTextOption>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    applyDirection();
    // A post while the memo still has the focus takes its typing first.
    m_link.SetUpdateData([this] {
        if (!m_typed)
            return true;
        m_typed = false;
        return write();
    });
}

void TDBMemo::applyDirection()
{
    // Lines read from the side of the interface: a Hebrew memo from the
    // right, as its labels do.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(layoutDirection());
    option.setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    document()->setDefaultTextOption(option);
}

void TDBMemo::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyDirection();
}

void TDBMemo::ResetToField()
{
    if (m_typed)
        return;
    TField *f = Field();
    const QString text = f ? f->AsString() : QString();
    if (toPlainText() != text)
        setPlainText(text);
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    const QString before = toPlainText();
    QPlainTextEdit::keyPressEvent(event);
    if (toPlainText() != before)
        m_typed = true;
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (!m_typed)
        return;
    m_typed = false;
    write();
}

bool TDBMemo::write()
{
    TDataSet *ds = DataSet();
    TField *f = Field();
    const QString text = toPlainText();
    if (ds && f && !f->ReadOnly && (!ds->IsEmpty() || ds->IsEditing())) {
        if (!GuardedCall([&] {
                if (!ds->IsEditing())
                    ds->Edit();
            }, objectName())) {
            ResetToField();
            return true;
        }
        // A refused text stays in the box, which keeps the focus.
        if (!TFieldDataLink::WriteTypedValue(*f, text.isEmpty() ? QVariant() : QVariant(text), this)) {
            m_typed = true;
            return false;
        }
    }
    ResetToField();
    return true;
}
