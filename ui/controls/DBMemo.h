#pragma once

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

    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }
    void SetDataField(const QString &name);
    const QString &DataField() const { return m_dataField; }
    TDataSet *DataSet() const;
    TField *Field() const;
    // Re-reads the record's text (typing not yet written stays).
    void ResetToField();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void write();

    QPointer<TDataSource> m_source;
    QString m_dataField;
    QList<QMetaObject::Connection> m_links;
    bool m_typed = false;
};
