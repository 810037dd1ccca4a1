#pragma once

#include "RecordToolbar.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class TDM;
class TDataSource;

// The record toolbar of the window the user works in, bound to one data
// source at a time: its five actions shown and enabled from the state of
// that source's dataset and the rights the binding was given. The data
// module owns it (DM->Toolbar, a child of the module).
class TRecordToolbarBinding : public QObject
{
public:
    explicit TRecordToolbarBinding(TDM &dm);

    // The toolbar that BindToolbar drives (not owned; may be nullptr).
    void SetRecordToolbar(TRecordToolbar *toolbar) { m_toolbar = toolbar; }
    TDataSource *ToolbarSource = nullptr; // not owned
    bool ToolbarCanUpdate = true;
    bool ToolbarCanInsert = true;
    bool ToolbarCanDelete = true;
    // Binds the toolbar to the source (nullptr: unbinds, all five disabled).
    // While the bound dataset is being edited or inserted the binding stays
    // (Save and Cancel shown); the last binding asked for meanwhile follows
    // once that edit is posted or cancelled.
    void BindToolbar(TDataSource *source, bool canUpdate, bool canInsert, bool canDelete);
    void ToolbarStateChange(TDataSource *source);

private:
    TRecordToolbar *m_toolbar = nullptr;
    QMetaObject::Connection m_toolbarLink;
    // The binding asked for while the bound dataset was being edited.
    struct TDeferredToolbar
    {
        QPointer<TDataSource> source;
        bool canUpdate = true, canInsert = true, canDelete = true;
        bool waiting = false;
    } m_deferredToolbar;
};
