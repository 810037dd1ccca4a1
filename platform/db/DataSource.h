#pragma once

#include "DataSet.h"

#include <QObject>
#include <QPointer>
#include <vector>

// Links a dataset to the views that show it and to the detail datasets that
// follow it. It forwards the dataset's notices while Enabled; it owns nothing.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr, TDataSet *dataSet = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);

Q_SIGNALS:
    // The dataset was replaced, opened, closed or changed as a whole.
    void dataSetChanged();
    // The current record moved or its values changed (field: which one, or
    // nullptr for the whole record). Detail datasets follow this.
    void dataChanged(TField *field);
    void stateChanged();

private:
    friend class TDataSet;
    void addDetail(TDataSet *detail);
    void removeDetail(TDataSet *detail);
    // The master moved or changed: every detail checks its keys.
    void masterChanged();

    QPointer<TDataSet> m_dataSet;
    std::vector<QPointer<TDataSet>> m_details;
    bool m_enabled = true;
    QList<QMetaObject::Connection> m_links;
};
