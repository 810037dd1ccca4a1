#pragma once

#include <QObject>
#include <QString>

class TNukTable;

// The project's item library: one row per item code used in any contract
// of the current project (version 0), with its largest description and
// unit, and IsHahnasot when an income contract uses it. The window's item
// code cell opens it as a pick list (LoadItems, then LocateNearest). The
// library's own window (editing descriptions for the whole project) is not
// built here.
class TPrSaListForm : public QObject
{
    Q_OBJECT
public:
    explicit TPrSaListForm(QObject *parent = nullptr);

    // The program's library, made on first use.
    static TPrSaListForm *Instance();

    TNukTable *Tb_Sa = nullptr;

    // Reopens Tb_Sa for the current project; a contract without the item
    // level lists only codes whose building part is all zeros.
    void LoadItems();
    // Moves Tb_Sa to the smallest code of the project not below code, else
    // to the largest not above it; stays where it is in a project without
    // items.
    void LocateNearest(const QString &code);
};
