/*
 * Ties a control to a data source and a field name, and writes typed input so that a refusal is
 * reported after the focus has moved. The source's notices call the owner's reset, while a
 * dataset's update request runs the owner's m_update first and is aborted when that returns false.
 * WriteTypedText and WriteTypedValue share writeTyped, which turns an exception into false and
 * leaves the message and the focus to reportLater.
 */
#include "FieldDataLink.h"

#include "core/data/ErrorTranslation.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

TFieldDataLink::TFieldDataLink(QObject *owner, std::function<void()> reset, bool followState)
    : m_owner(owner), m_reset(std::move(reset)), m_followState(followState)
{
}

TFieldDataLink::~TFieldDataLink()
{
    // The connected lambdas use this link, but Qt drops them only with the owner. A link that is
    // the owner's member goes first, so they are cut here.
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
        // A notice without a field concerns the whole record; one that names another field is
        // ignored.
        m_links << QObject::connect(source, &TDataSource::dataChanged, m_owner, [this](TField *field) {
            if (!field || field == Field())
                m_reset();
        });
        m_links << QObject::connect(source, &TDataSource::dataSetChanged, m_owner, [this] { m_reset(); });
        if (m_followState)
            m_links << QObject::connect(source, &TDataSource::stateChanged, m_owner, [this] { m_reset(); });
        if (TDataSet *ds = source->DataSet())
            m_links << QObject::connect(ds, &TDataSet::updateRecordRequested, m_owner, [this] {
                if (m_update && !m_update())
                    throw NukAbort();
            });
    }
    // Runs for a null source too, so the control lets go of the old record's value.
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
    // Looked up by name on each call, so no field pointer is held across a closing or reopening of
    // the dataset; a closed one gives null.
    return ds && ds->Active() && !m_dataField.isEmpty() ? ds->FindField(m_dataField) : nullptr;
}

namespace {

// Once the focus change that left the control is over: the error window
// (none after a silent abort, whose message was shown), then the focus
// back on the control with its text selected.
void reportLater(QWidget *control, std::shared_ptr<NukError> error)
{
    QPointer<QWidget> target(control);
    // With the control as context, the timer does not fire once the control is deleted. The
    // pointer is tested again after AppException, since the control may go away while the error is
    // being shown.
    QTimer::singleShot(0, control, [target, error] {
        if (error)
            AppException(target ? target->objectName() : QString(), *error);
        if (!target || !target->isVisible() || !target->isEnabled())
            return;
        target->setFocus(Qt::OtherFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(target.data()))
            edit->selectAll();
    });
}

template <class Fn>
bool writeTyped(QWidget *control, Fn &&write)
{
    std::shared_ptr<NukError> error;
    try {
        write();
        return true;
    } catch (const NukAbort &) {
    } catch (const NukError &e) {
        // Copied because the caught exception no longer exists when the timer fires.
        error = std::make_shared<NukError>(e);
    } catch (const std::exception &e) {
        error = std::make_shared<NukError>(QString::fromUtf8(e.what()));
    }
    // Without a control there is no focus to give back, so the error is reported at once.
    if (control)
        reportLater(control, error);
    else if (error)
        AppException(QString(), *error);
    return false;
}

} // namespace

bool TFieldDataLink::WriteTypedText(TField &field, const QString &text, QWidget *control)
{
    return writeTyped(control, [&] { field.SetText(text); });
}

bool TFieldDataLink::WriteTypedValue(TField &field, const QVariant &value, QWidget *control)
{
    return writeTyped(control, [&] { field.SetValue(value); });
}
