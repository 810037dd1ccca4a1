#pragma once

#include "FieldDataLink.h"

#include <QPlainTextEdit>
#include <QPointer>

class TDataSet;
class TDataSource;
class TField;

// A text box of several lines bound to a text field of the current record.
// What the user types is written when the box loses the focus (the record
// goes into edit first; an empty text clears the field); until then the
// record's own changes do not overwrite the typing. A read-only field, a
// dataset without a record to edit, or one that refuses the edit puts the
// record's text back.
class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);

    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataField(const QString &name) { m_link.SetDataField(name); }
    const QString &DataField() const { return m_link.DataField(); }
    TDataSet *DataSet() const { return m_link.DataSet(); }
    TField *Field() const { return m_link.Field(); }
    // Re-reads the record's text (typing not yet written stays).
    void ResetToField();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyDirection();
    // False when the field refused the text.
    bool write();

    TFieldDataLink m_link{this, [this] { ResetToField(); }, false};

    bool m_typed = false;
};
