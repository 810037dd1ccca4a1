/*
 * Serves dataset rows to a report and adds three computed fields, each a part of the row's Sa
 * code. A computed name is matched first and hides a dataset field of the same name; other names
 * go to the base source. The remaining code refreshes a query before its lines are walked and fits
 * a row's height to its text.
 */
#include "ItemCodeSource.h"

#include "core/data/Query.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/QuickRep.h"

TItemCodeSource::TItemCodeSource(TDM &dm, TDataSet *items, const QString &name)
    : TDataSetReportSource(items), m_dm(dm), m_name(name)
{
}

// The index picks the splitter in Value, so change both together; -1 means an ordinary field.
int TItemCodeSource::part(const QString &field)
{
    if (field.compare(QLatin1String("CalMivne"), Qt::CaseInsensitive) == 0)
        return 0;
    if (field.compare(QLatin1String("CalPrk"), Qt::CaseInsensitive) == 0)
        return 1;
    if (field.compare(QLatin1String("CalTatPrk"), Qt::CaseInsensitive) == 0)
        return 2;
    return -1;
}

bool TItemCodeSource::HasField(const QString &field) const
{
    return part(field) >= 0 || TDataSetReportSource::HasField(field);
}

QVariant TItemCodeSource::Value(const QString &field) const
{
    const int p = part(field);
    if (p < 0)
        return TDataSetReportSource::Value(field);
    const QString sa = DataSet()->FieldByName(QStringLiteral("Sa")).AsString();
    return p == 0 ? m_dm.CodeMivnePart(sa) : p == 1 ? m_dm.CodePrkPart(sa) : m_dm.CodeTatPrkPart(sa);
}

QString TItemCodeSource::DisplayText(const QString &field) const
{
    return part(field) >= 0 ? Value(field).toString() : TDataSetReportSource::DisplayText(field);
}

void TFollowingLines::First()
{
    // Parameters are refreshed before moving to the first row; a closed query or another dataset
    // type skips this.
    if (auto *q = qobject_cast<TQuery *>(DataSet()); q && q->Active())
        q->RefreshParams();
    TDataSetReportSource::First();
}

void FitRowHeight(TQRBand &band, const TQRPrintable &cell, const QString &text, double minHeight)
{
    const double textHeight = TQuickRep::MeasureTextHeight(cell.EffectiveFont(), text, cell.Width, true) + 2;
    // With minHeight 20, text measuring 33 gives 35, and text measuring 15 stays at 20.
    const double height = qMax(minHeight, textHeight);
    band.Height = height;
    for (int i = 0; i < band.ItemCount(); ++i)
        band.Items(i).Height = height;
}
