#pragma once

#include <QObject>
#include <QString>

class TDM;
class TDataSet;
class TField;

// The contractors facet of the contracts data module: the contractors list
// (Tb_Kablanim), the outside firms (Tb_Kbl) and their card, and the
// contractor of a contract. It works on the module's connection and
// datasets, whose handlers it hooks when the module makes it
// (DM->Contractors, a child of the module); windows are reached only through
// the module's TContractsUi. A refusal shows its message and aborts silently
// (NukAbort); database errors propagate.
class TContractors : public QObject
{
public:
    explicit TContractors(TDM &dm);

    // Spk read-only once the row is stored, editable while it is new.
    void Tb_KablanimAfterEdit(TDataSet &dataSet);
    void Tb_KablanimAfterInsert(TDataSet &dataSet);
    // Confirmed, then refused for a catalogue supplier (before anything is
    // counted) and for a contractor with a live contract, orders, a price
    // list, delivery notes or invoices; the satellite rows go in the
    // transaction of the record's delete.
    void Tb_KablanimBeforeDelete(TDataSet &dataSet);
    // The contractor card does the work; the dataset operation is abandoned.
    void Tb_KblBeforeEdit(TDataSet &dataSet);
    void Tb_KblBeforeInsert(TDataSet &dataSet);
    void Tb_KblBeforeDelete(TDataSet &dataSet);
    // The contractor's name and approval-round type follow the code; clearing
    // the name detaches the contractor.
    void Tb_TprHoz_KblCodeChange(TField &sender);
    void Tb_TprHoz_KblNameChange(TField &sender);
    // Informs (no abort) when the contract's contractor holds other live
    // contracts of the project. Nothing for an unknown contract or one
    // without a contractor.
    void WarnContractorOtherContracts(const QString &pr, const QString &tpr);

    // --- contractor card (DMKblCard.cpp)
    // The company list's edit, insert and delete open the card instead
    // (edit and delete on the list's current firm) and are then abandoned
    // silently (NukAbort): the card does the work and refreshes the list.
    void OpenKblCard(int action, TDataSet &kblList);
    // Installations that use the card create it at start-up.
    void CreateKblMgrFormsAtStart();

private:
    TDM &m_dm;
    void hookContractors();
};
