#include "DBCheckBox.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

#include <QSignalBlocker>

TDBCheckBox::TDBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
}

void TDBCheckBox::ResetToField()
{
    if (m_writing)
        return;
    TField *field = Field();
    const bool value = field && !field->IsNull() && field->AsBoolean();
    if (value == isChecked())
        return;
    {
        const QSignalBlocker block(this);
        setChecked(value);
    }
    if (OnClick)
        GuardedCall([this] { OnClick(*this, false); }, objectName());
}

void TDBCheckBox::nextCheckState()
{
    TDataSet *ds = DataSet();
    TField *field = Field();
    // An empty dataset has no record to write into (an edit there would
    // start a new row).
    if (!ds || !field || field->ReadOnly || (ds->IsEmpty() && !ds->IsEditing()))
        return;
    const bool value = !isChecked();
    bool written = false;
    GuardedCall([&] {
        if (!ds->IsEditing())
            ds->Edit();
        // The record's own notices of this write are not a second click.
        m_writing = true;
        struct Reset { bool &flag; ~Reset() { flag = false; } } reset{m_writing};
        field->SetAsBoolean(value);
        written = true;
    }, objectName());
    if (!written)
        return;
    {
        const QSignalBlocker block(this);
        setChecked(value);
    }
    if (OnClick)
        GuardedCall([this] { OnClick(*this, true); }, objectName());
}
