/*
 * Adapts a dataset to the cursor a report walks, moving the dataset's own position. With no
 * dataset or a closed one, moves do nothing and the source reads as empty and already at its end,
 * so a loop until Eof stops at once.
 */
#include "ReportDataSource.h"

#include "platform/db/DataSet.h"

QString TDataSetReportSource::Name() const
{
    return m_dataSet ? m_dataSet->Name() : QString();
}

void TDataSetReportSource::First()
{
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->First();
}

void TDataSetReportSource::Next()
{
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->Next();
}

void TDataSetReportSource::Prior()
{
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->Prior();
}

bool TDataSetReportSource::Eof() const
{
    return !m_dataSet || !m_dataSet->Active() || m_dataSet->Eof();
}

bool TDataSetReportSource::IsEmpty() const
{
    return !m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty();
}

bool TDataSetReportSource::HasField(const QString &field) const
{
    return m_dataSet && m_dataSet->FindField(field);
}

QVariant TDataSetReportSource::Value(const QString &field) const
{
    // Tested before the field lookup, so with no records even an unknown name gives an invalid
    // value.
    if (m_dataSet->IsEmpty())
        return {};
    const QVariant v = m_dataSet->FieldByName(field).Value();
    // A typed null QVariant still counts as valid in Qt, so it is swapped for a default one.
    return v.isNull() ? QVariant() : v;
}

QString TDataSetReportSource::DisplayText(const QString &field) const
{
    if (m_dataSet->IsEmpty())
        return {};
    return m_dataSet->FieldByName(field).DisplayText();
}

void TDataSetReportSource::BeginRun()
{
    if (!m_dataSet || !m_dataSet->Active())
        return;
    m_bookmark = m_dataSet->GetBookmark();
    m_dataSet->DisableControls();
}

void TDataSetReportSource::EndRun()
{
    if (!m_dataSet || !m_dataSet->Active())
        return;
    // The marked record may be gone by now; then the position stays where the walk ended. Moving
    // comes before EnableControls, while bound views are still held.
    if (m_bookmark >= 0 && m_dataSet->BookmarkValid(m_bookmark))
        m_dataSet->GotoBookmark(m_bookmark);
    m_bookmark = -1;
    m_dataSet->EnableControls();
}
