#include "DBMemo.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

void TDBMemo::SetDataSource(TDataSource *source)
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        m_links << connect(source, &TDataSource::dataChanged, this, [this](TField *field) {
            if (!field || field == Field())
                ResetToField();
        });
        m_links << connect(source, &TDataSource::dataSetChanged, this, [this] { ResetToField(); });
    }
    ResetToField();
}

void TDBMemo::SetDataField(const QString &name)
{
    m_dataField = name;
    ResetToField();
}

TDataSet *TDBMemo::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

TField *TDBMemo::Field() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() && !m_dataField.isEmpty() ? ds->FindField(m_dataField) : nullptr;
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
