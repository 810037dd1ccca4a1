#pragma once

#include <QObject>
#include <QString>

class TDM;
class TDataSet;
class TField;

// The spaces facet of the contracts data module: the project's spaces, space
// kinds and models (Tb_Sp, Tb_SugSp, Tb_DegemSp), a contract's quantities per
// space (Tb_SpKK) and a framework contract's spaces (Tb_TprFW_Sp). The
// current project is the current row of Tb_Pr, the current contract that of
// Tb_Tpr. It works on the module's connection and datasets, whose handlers it
// hooks when the module makes it (DM->Spaces, a child of the module); windows
// are reached only through the module's TContractsUi. A refusal shows its
// message and aborts silently (NukAbort); database errors propagate.
class TSpaces : public QObject
{
public:
    explicit TSpaces(TDM &dm);

    // --- spaces and quantities per space (the current project is the
    // current row of Tb_Pr, the current contract that of Tb_Tpr)
    // Sets Tb_Sp's where-filter to the current project and, with the flag,
    // to the kind, model and space selected in the pick lists; reopens it
    // only when the filter changed.
    void FilterSpaces(bool withSelection);
    // The description of a space: of the project's list for version 0, of
    // the list frozen with bill version num otherwise; "" when none.
    QString GetSpaceTeur(int num, const QString &sp) const;
    // True when the project makes every contract a space contract.
    bool ProjectForcesSpaces(const QString &pr) const;
    // Cash-flow guard: refuses while the all-spaces row of Tb_SpWA2 is current.
    void Tb_bdgTazBeforeEdit(TDataSet &dataSet);
    void Tb_SpNewRecord(TDataSet &dataSet);
    void Tb_SpAfterPost(TDataSet &dataSet);
    void Tb_SugSpAfterPost(TDataSet &dataSet);
    void Tb_DegemSpNewRecord(TDataSet &dataSet);
    void Tb_DegemSpAfterPost(TDataSet &dataSet);
    void Tb_DegemSpWATeurGetText(TField &sender, QString &text, bool displayText);
    void Tb_SpWA2BeforeOpen(TDataSet &dataSet);
    void Tb_SpKKNewRecord(TDataSet &dataSet);
    void Tb_SpKKBeforeInsert(TDataSet &dataSet);
    void Tb_SpKKBeforeEdit(TDataSet &dataSet);
    void Tb_SpKKAfterEdit(TDataSet &dataSet);
    void Tb_SpKKBeforeDelete(TDataSet &dataSet);
    // After a space quantity is written or deleted: the item's totals, which
    // the write itself stored in the same transaction, shown in Tb_KK.
    void Tb_SpKKAfterPost(TDataSet &dataSet);
    void Tb_TprFW_SpAfterOpen(TDataSet &dataSet);
    void Tb_TprFW_SpAfterPost(TDataSet &dataSet);
    // Stores into the item row of ctKK (Num 0) the sums of its space
    // quantities (Kam and KamM, a missing sum as 0), in the caller's
    // transaction.
    void WriteItemSpaceTotals(const QString &pr, const QString &tpr, const QString &sa);

private:
    TDM &m_dm;
    void hookSpaces();
    void restrictedUserCheck();
};
