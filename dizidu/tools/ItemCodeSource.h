#pragma once

#include "platform/report/ReportDataSource.h"

class TDM;

// The items of a contract as a report reads them: the dataset's rows with
// the code parts of each item code (CalMivne, CalPrk, CalTatPrk), cut by
// the contract's layout, as the group keys; Name is the name the group
// expressions use ("Tb_KK.CalPrk").
class TItemCodeSource : public TDataSetReportSource
{
public:
    TItemCodeSource(TDM &dm, TDataSet *items, const QString &name);
    QString Name() const override { return m_name; }
    bool HasField(const QString &field) const override;
    QVariant Value(const QString &field) const override;
    QString DisplayText(const QString &field) const override;

private:
    static int part(const QString &field);
    TDM &m_dm;
    QString m_name;
};

// The lines under the item a report stands on (a detail dataset of the
// item's): they follow their item only while the item's controls are on,
// and a run holds them off, so they are brought to the item each time.
class TFollowingLines : public TDataSetReportSource
{
public:
    using TDataSetReportSource::TDataSetReportSource;
    void First() override;
};

class TQRBand;
class TQRPrintable;

// Makes a ruled row as high as the text of its tallest cell (a long
// description, a remark under a name): the band and every cell of it take
// that height, so the row's cells stay one even row. Called before the band
// prints; minHeight is the designed height.
void FitRowHeight(TQRBand &band, const TQRPrintable &cell, const QString &text, double minHeight);
