#pragma once

#include <QString>
#include <QVariant>

class TDataSet;

// What a report reads its records from: a cursor with names and values.
// The layout engine walks it First, Next (and Prior to look back at the last
// record of a group); past the end (Eof) it still reads the last record.
// Field names ignore case.
class TReportDataSource
{
public:
    virtual ~TReportDataSource() = default;
    // The name expressions use before a dot ("Query1.Amount").
    virtual QString Name() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual bool Eof() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool HasField(const QString &field) const = 0;
    // Null reads as an invalid QVariant; an unknown field throws NukError.
    virtual QVariant Value(const QString &field) const = 0;
    // The text the field shows (its display handler and format).
    virtual QString DisplayText(const QString &field) const = 0;
    // Called around a run, so bound views stay still while it walks.
    virtual void BeginRun() {}
    virtual void EndRun() {}
};

// The cursor over one of our datasets. It walks the dataset itself (the
// report's handlers read the current record through its fields) with its
// controls disabled during a run, and puts the position back afterwards.
class TDataSetReportSource : public TReportDataSource
{
public:
    explicit TDataSetReportSource(TDataSet *dataSet) : m_dataSet(dataSet) {}
    TDataSet *DataSet() const { return m_dataSet; }

    QString Name() const override;
    void First() override;
    void Next() override;
    void Prior() override;
    bool Eof() const override;
    bool IsEmpty() const override;
    bool HasField(const QString &field) const override;
    QVariant Value(const QString &field) const override;
    QString DisplayText(const QString &field) const override;
    void BeginRun() override;
    void EndRun() override;

private:
    TDataSet *m_dataSet;
    qint64 m_bookmark = -1;
};
