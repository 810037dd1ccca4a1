#pragma once

#include "ui/grid/GeneralTableForm.h"

#include <QString>

class QSplitter;
class TNukTable;
class TQuery;

// The project's item library ("ספריית סעיפים לפרויקט"): one row per item
// code used in any contract of the current project (version 0), with its
// largest description and unit, and IsHahnasot when an income contract uses
// it; below it the contracts that use the current code. Rows are neither
// added nor deleted here; a changed description or unit is written to that
// code in every contract of the project (version 0), and in no other
// project. The window's item code cell also opens Tb_Sa as a pick list
// (LoadItems, then LocateNearest) without showing the window.
class TPrSaListForm : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TPrSaListForm(QWidget *parent = nullptr);
    ~TPrSaListForm() override;

    // The program's library, made on first use.
    static TPrSaListForm *Instance();

    TNukTable *Tb_Sa = nullptr;
    TQuery *Tb_Tpr = nullptr; // the contracts using the current code
    QSplitter *Splitter = nullptr;
    TNukGrid *NukGrid1 = nullptr;
    TDataSource *DS2 = nullptr;

    // Reopens Tb_Sa for the current project; a contract without the item
    // level lists only codes whose building part is all zeros.
    void LoadItems();
    // The contracts using Tb_Sa's current code (follows it).
    void LoadContracts();
    // Moves Tb_Sa to the smallest code of the project not below code, else
    // to the largest not above it; stays where it is in a project without
    // items.
    void LocateNearest(const QString &code);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Refuses (named contract) when an approved or signed contract uses the
    // current code and the user may not edit such contracts.
    void checkContractsEditable();
    // The posted description and unit, to every contract of the project.
    void applyPost();
};
