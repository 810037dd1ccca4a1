#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "platform/db/DataSource.h"

class TField;
class THlp;

// A code box bound to a field of a record. In lookup mode (the box's own
// LookupDataset, or a bound lookup field) typing matches the description and
// writes the chosen code's key fields at once; Delete clears them; Esc puts
// back the key the box held before the first typed character (each box keeps
// its own). Alt+Down or the list button drops the pick list under the box.
// A Circular box never edits its field: typing and the list move its own
// dataset to the chosen record. Without a lookup definition it is a plain
// data-aware edit that writes its text into the field when left.
class TNukListBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNukListBox(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    const QString &DataField() const { return m_dataField; }
    void SetDataField(const QString &name);
    TDataSet *DataSet() const;
    // The bound field, nullptr when the dataset is closed or lacks it.
    TField *Field() const;

    TDataSet *LookupDataset = nullptr;
    QString KeyFields;
    QString LookupKeyFields;
    QString LookupResultField;
    QString DisplayFields;
    QString DisplayFieldsWidth;
    bool ReadOnlyHelpList = false;
    bool Circular = false;
    QPointer<THlp> HelpForm;

    using Event = std::function<void(TNukListBox &)>;
    Event OnNeedHelp;
    Event BeforeDropDown;
    Event BeforeEditDataset;
    Event AfterTryingEditDataset;
    Event AfterHelpListClosed;

    // The lookup definition in force (the box's own, else the field's).
    bool LookupMode() const;
    TDataSet *EffectiveLookupDataset() const;
    QString EffectiveKeyFields() const;
    QString EffectiveLookupKeyFields() const;
    QString EffectiveResultField() const;
    // The box's own list without columns: first lookup key and result field,
    // widths "50;200".
    void DefaultDisplayFields();

    bool BoxModified() const { return m_modified; }
    void DoDropDown();
    // The text returns to the field's value.
    void ResetToField();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool fieldReadOnly() const;
    void requestEdit();
    void clearKeyFields();
    bool typeCharacter(QChar ch);
    // Writes the typed text; false when the field refused it.
    bool writeField();

    QPointer<TDataSource> m_source;
    QString m_dataField;
    bool m_modified = false;
    bool m_dataModified = false;
    QVariant m_escValue;
    QList<QMetaObject::Connection> m_links;
};
