#include "DBMemo.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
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

void TDBMemo::write()
{
    TDataSet *ds = DataSet();
    TField *f = Field();
    const QString text = toPlainText();
    if (ds && f && !f->ReadOnly && (!ds->IsEmpty() || ds->IsEditing())) {
        GuardedCall([&] {
            if (!ds->IsEditing())
                ds->Edit();
            f->SetValue(text.isEmpty() ? QVariant() : QVariant(text));
        }, objectName());
    }
    ResetToField();
}
