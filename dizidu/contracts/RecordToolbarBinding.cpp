// TRecordToolbarBinding: the window's record toolbar following the bound data
// source.
#include "RecordToolbarBinding.h"

#include "DM.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

#include <utility>

TRecordToolbarBinding::TRecordToolbarBinding(TDM &dm)
    : QObject(&dm)
{
    setObjectName(QStringLiteral("RecordToolbar"));
}

void TRecordToolbarBinding::BindToolbar(TDataSource *source, bool canUpdate, bool canInsert, bool canDelete)
{
    // A pending edit keeps the toolbar, its Save and Cancel shown, until it
    // is saved or cancelled: only then does the control that has the focus
    // by now get the toolbar.
    TDataSet *pending = ToolbarSource && ToolbarSource->DataSet() && ToolbarSource->DataSet()->IsEditing()
                            ? ToolbarSource->DataSet()
                            : nullptr;
    if (pending && source != ToolbarSource) {
        m_deferredToolbar = {source, canUpdate, canInsert, canDelete, true};
        return;
    }
    m_deferredToolbar = {};
    if (ToolbarSource)
        disconnect(m_toolbarLink);
    ToolbarCanUpdate = canUpdate;
    ToolbarCanInsert = canInsert;
    ToolbarCanDelete = canDelete;
    ToolbarSource = source;
    if (source) {
        m_toolbarLink = connect(source, &TDataSource::stateChanged, this, [this, source] { ToolbarStateChange(source); });
        ToolbarStateChange(source);
    } else if (m_toolbar) {
        using A = TRecordToolbar::Action;
        for (A a : {A::New, A::Update, A::Delete})
            m_toolbar->SetActionState(a, true, false);
        for (A a : {A::Save, A::Cancel})
            m_toolbar->SetActionState(a, false, false);
    }
}

void TRecordToolbarBinding::ToolbarStateChange(TDataSource *source)
{
    if (m_deferredToolbar.waiting && !(source && source->DataSet() && source->DataSet()->IsEditing())) {
        const TDeferredToolbar next = std::exchange(m_deferredToolbar, {});
        BindToolbar(next.source, next.canUpdate, next.canInsert, next.canDelete);
        return;
    }
    if (!m_toolbar)
        return;
    using A = TRecordToolbar::Action;
    const TDataSet *ds = source ? source->DataSet() : nullptr;
    const bool browse = ds && ds->State() == TDataSetState::dsBrowse;
    // A closed dataset (no contract chosen yet) has nothing to save: its
    // record buttons show, disabled.
    const bool editing = ds && ds->Active() && !browse;
    // A withheld permission keeps its button disabled, visible in browse.
    m_toolbar->SetActionState(A::New, !editing, browse && ToolbarCanInsert);
    m_toolbar->SetActionState(A::Update, !editing, browse && ToolbarCanUpdate);
    m_toolbar->SetActionState(A::Delete, !editing, browse && ToolbarCanDelete);
    m_toolbar->SetActionState(A::Save, editing, editing);
    m_toolbar->SetActionState(A::Cancel, editing, editing);
}
