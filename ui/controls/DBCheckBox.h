#pragma once

#include "FieldDataLink.h"

#include <QCheckBox>
#include <QPointer>
#include <functional>

class TDataSet;
class TDataSource;
class TField;

// A check box bound to a Boolean field of the current record. A user's
// click puts the record into edit and writes the field; the record's value
// moving the box (another row, a cancel) runs OnClick too, with byUser
// false, as the box's click does in either case. A read-only field, a
// dataset without a record to edit, or one that refuses the edit leaves the
// box as the record has it.
class TDBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString &text, QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataField(const QString &name) { m_link.SetDataField(name); }
    const QString &DataField() const { return m_link.DataField(); }
    TDataSet *DataSet() const { return m_link.DataSet(); }
    TField *Field() const { return m_link.Field(); }

    std::function<void(TDBCheckBox &, bool byUser)> OnClick;
    // Re-reads the record's value.
    void ResetToField();

protected:
    void nextCheckState() override;

private:
    TFieldDataLink m_link{this, [this] { ResetToField(); }, true};
    bool m_writing = false;
};
