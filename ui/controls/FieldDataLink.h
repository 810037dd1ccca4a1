#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>

class QObject;
class QWidget;
class TDataSet;
class TDataSource;
class TField;

// The link of a data-aware control to one field of its data source's current
// record: it follows the source's notices and asks the control to show the
// record's value again (its reset) whenever that value may have changed.
class TFieldDataLink
{
public:
    // owner: the control, which the connections live and die with.
    // followState: also reset when the dataset's state changes (edit, post,
    // cancel), for controls that show no typing of their own.
    TFieldDataLink(QObject *owner, std::function<void()> reset, bool followState);
    ~TFieldDataLink();
    TFieldDataLink(const TFieldDataLink &) = delete;
    TFieldDataLink &operator=(const TFieldDataLink &) = delete;

    // The control's writing of its pending typing, asked for when the
    // dataset posts (VCL's UpdateData); false stops the post.
    void SetUpdateData(std::function<bool()> update) { m_update = std::move(update); }
    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }
    void SetDataField(const QString &name);
    const QString &DataField() const { return m_dataField; }
    TDataSet *DataSet() const;
    // The field of an open dataset; nullptr otherwise.
    TField *Field() const;

    // Writes the text a user typed into a bound control into the field. A
    // text the field refuses (a date that does not exist, letters in a
    // number, a validation's refusal) shows the error window with its
    // translated text; the control keeps the typed text and gets the focus
    // back, and false is returned. A silent abort has shown its own message.
    static bool WriteTypedText(TField &field, const QString &text, QWidget *control);
    // The same for a value (a memo's text, a null for an empty box).
    static bool WriteTypedValue(TField &field, const QVariant &value, QWidget *control);

private:
    void disconnectAll();

    QObject *m_owner;
    std::function<void()> m_reset;
    std::function<bool()> m_update;
    bool m_followState;
    QPointer<TDataSource> m_source;
    QString m_dataField;
    QList<QMetaObject::Connection> m_links;
};
