/*
 * Relays one dataset's signals to listeners and hands master changes on to detail datasets.
 * SetDataSet enters this object in the dataset's m_sources and connects its signals, after undoing
 * both for the previous dataset. Signals travel over those connections, while masterChanged calls
 * the details directly; m_enabled gates both paths.
 */
#include "DataSource.h"

#include "DataSet.h"

TDataSource::TDataSource(QObject *owner, TDataSet *dataSet)
    : QObject(owner)
{
    SetDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
}

void TDataSource::addDetail(TDataSet *detail)
{
    m_details.emplace_back(detail);
}

void TDataSource::removeDetail(TDataSet *detail)
{
    // Also sweeps out entries whose dataset has been destroyed, and removes repeats, since
    // addDetail doesn't check for them.
    std::erase_if(m_details, [detail](const QPointer<TDataSet> &d) { return !d || d == detail; });
}

void TDataSource::masterChanged()
{
    if (!m_enabled)
        return;
    // Iterates over a copy, as a detail's MasterChanged may add or remove details and invalidate
    // the loop.
    const auto details = m_details;
    for (const auto &d : details) {
        if (d)
            d->MasterChanged();
    }
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        std::erase_if(m_dataSet->m_sources, [this](const QPointer<TDataSource> &s) { return !s || s == this; });
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        dataSet->m_sources.emplace_back(this);
        // Tests m_enabled at each signal, so SetEnabled needn't reconnect; notices arriving while
        // off are dropped, not queued.
        auto whenOn = [this](auto fn) { return [this, fn](auto... args) { if (m_enabled) fn(args...); }; };
        m_links << connect(dataSet, &TDataSet::dataSetChanged, this, whenOn([this] {
                               Q_EMIT dataSetChanged();
                               Q_EMIT dataChanged(nullptr);
                           }));
        m_links << connect(dataSet, &TDataSet::scrolled, this, whenOn([this] { Q_EMIT dataChanged(nullptr); }));
        m_links << connect(dataSet, &TDataSet::rowChanged, this, whenOn([this](int row) {
                               // With row 5 current, a change to row 3 is not passed on.
                               if (m_dataSet && row == m_dataSet->CurrentRow())
                                   Q_EMIT dataChanged(nullptr);
                           }));
        m_links << connect(dataSet, &TDataSet::fieldChanged, this,
                           whenOn([this](TField *f) { Q_EMIT dataChanged(f); }));
        m_links << connect(dataSet, &TDataSet::stateChanged, this, whenOn([this] { Q_EMIT stateChanged(); }));
        m_links << connect(dataSet, &QObject::destroyed, this, [this] { SetDataSet(nullptr); });
    }
    Q_EMIT dataSetChanged();
}

void TDataSource::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    // Sent when switching off too, and it bypasses whenOn.
    Q_EMIT dataSetChanged();
}
