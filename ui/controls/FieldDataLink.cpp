#include "FieldDataLink.h"

#include "platform/db/DataSource.h"

TFieldDataLink::TFieldDataLink(QObject *owner, std::function<void()> reset, bool followState)
    : m_owner(owner), m_reset(std::move(reset)), m_followState(followState)
{
}

TFieldDataLink::~TFieldDataLink()
{
    disconnectAll();
}

void TFieldDataLink::disconnectAll()
{
    for (const auto &c : std::as_const(m_links))
        QObject::disconnect(c);
    m_links.clear();
}

void TFieldDataLink::SetDataSource(TDataSource *source)
{
    disconnectAll();
    m_source = source;
    if (source) {
        m_links << QObject::connect(source, &TDataSource::dataChanged, m_owner, [this](TField *field) {
            if (!field || field == Field())
                m_reset();
        });
        m_links << QObject::connect(source, &TDataSource::dataSetChanged, m_owner, [this] { m_reset(); });
        if (m_followState)
            m_links << QObject::connect(source, &TDataSource::stateChanged, m_owner, [this] { m_reset(); });
    }
    m_reset();
}

void TFieldDataLink::SetDataField(const QString &name)
{
    m_dataField = name;
    m_reset();
}

TDataSet *TFieldDataLink::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

TField *TFieldDataLink::Field() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() && !m_dataField.isEmpty() ? ds->FindField(m_dataField) : nullptr;
}
