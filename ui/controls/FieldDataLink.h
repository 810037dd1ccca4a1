#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>

class QObject;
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

    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }
    void SetDataField(const QString &name);
    const QString &DataField() const { return m_dataField; }
    TDataSet *DataSet() const;
    // The field of an open dataset; nullptr otherwise.
    TField *Field() const;

private:
    void disconnectAll();

    QObject *m_owner;
    std::function<void()> m_reset;
    bool m_followState;
    QPointer<TDataSource> m_source;
    QString m_dataField;
    QList<QMetaObject::Connection> m_links;
};
