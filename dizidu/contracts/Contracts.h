#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class TDM;
class TDataSet;
class TField;
class TQuery;

// The contracts facet of the contracts data module: the contract list
// (Tb_Tpr as OpenContracts opens it, with its deduction percents, last bill
// and today's VAT), the rules of a contract's record (new-record defaults,
// code proposal and widths, guards) and the checks and writes of its save and
// delete with their follow-up steps. It works on the module's connection and
// datasets, whose handlers it hooks (DM->Contracts, a child of the module,
// made as the module hooks its project services); windows are reached only
// through the module's TContractsUi. A refusal shows its message and aborts
// silently (NukAbort); database errors propagate.
class TContracts : public QObject
{
public:
    explicit TContracts(TDM &dm);

    // --- the contract list (Tb_Tpr opened by OpenContracts) and the follow-up
    // steps of a contract's save
    // The extra condition of the last OpenContracts.
    QString ContractsFilter;
    // Reopens Tb_Tpr for the current project with the deduction percents,
    // the last bill and the final-bill mark of each contract; filter is a
    // condition on alias "a" ("a.Num=0") and must not be empty. The VAT
    // percent of today (CalAhuzMam) is read for all listed contracts at once.
    void OpenContracts(const QString &filter);
    // True when Tb_Tpr was opened by OpenContracts (its rows carry AhuzBit
    // and AhuzSherut).
    bool ContractsHaveDeductions() const;
    void CloseContractDatasets();
    // Writes the insurance (-100) and site-services (-50) deduction rows of
    // version 0 from AhuzBit and AhuzSherut of the current row: a zero or
    // empty percent removes its row. Only those two rows are touched; a
    // user's deduction with the same description stays. Joins the caller's
    // transaction (the contract row's write); errors propagate.
    void WriteContractDeductions();
    // Customer 1270: the contract's print header and items (HozPrintInfo,
    // HozPrintKK), in the caller's transaction when one is open.
    void EnableCodeFormatPanel();
    void OpenBackToBackList();
    // Today's VAT percent by contract, read for the whole list as it opens,
    // with the terms it was read for (contractor, VAT kind, factor): a row
    // whose terms were changed since is read again on its own.
    struct TVatToday
    {
        double pct = 0;
        QVariant kbl, sug, fac;
    };
    QHash<QString, TVatToday> ContractVatToday;
    void Tb_TprAfterInsert(TDataSet &dataSet);
    void Tb_TprAfterPost(TDataSet &dataSet);
    void Tb_TprAfterDelete(TDataSet &dataSet);
    void Tb_TprBeforeScroll(TDataSet &dataSet);
    void Tb_TprBeforeClose(TDataSet &dataSet);
    void Tb_TprCalcFields(TDataSet &dataSet);
    void Tb_TprSugChange(TField &sender);
    void Tb_TprTprLeTkorotGetText(TField &sender, QString &text, bool displayText);
    void Tb_TprTprLeTkorotChange(TField &sender);
    void Tb_TprPelgar_HitkashrutValidate(TField &) {}
    // Small services of the contract the steps rely on.
    void UpdateExpenseOrderHeader();
    void AskUpdateBillsContractor(int kblCode);
    void ContractTeurOf(const QString &pr, const QString &tpr, QString &text, int num) const;
    bool ContractHasNoItems() const;
    // The contractor of the contract before its edit (with the edit state
    // below).
    int KblCodeBeforeEdit = 0;

    // --- contracts: new-record defaults, code proposal, code widths, guards,
    // the checks and writes of a save, the delete
    // Kept from the start of an edit of a contract to its end; an insert
    // sets only the status (1). The resource (MashBeforeEdit) and the
    // contractor (KblCodeBeforeEdit) before the edit are kept with the item
    // rules and the contract list.
    int StatusBeforeEdit = 0;
    int TatPrkLenBeforeEdit = 0;
    int SaLenBeforeEdit = 0;
    bool IsSpBeforeEdit = false;
    // The proposal under the shown budget clause; "" when none shows.
    QString NextFreeTprCode(const QString &pr) const;
    // The status guard for any contract, by its stored status (Num 0).
    void CheckContractEditableOf(const QString &pr, const QString &tpr);
    // The project's code format (its first contract) into the dataset's fields.
    void CopyCodeFormatFromProject(TDataSet &dataSet, const QString &pr);
    int DefaultPaymentDays() const;
    int DefaultFinalPaymentDays() const;
    // "WHERE p.Pr='..' AND p.Tpr='..'" of the dataset's row (quoted values).
    QString ProjectItemWhereText(TDataSet &dataSet, const QString &prefix) const;
    // Space quantities of the current contract whose item is gone.
    void DeleteOrphanSpaceQuantities();
    void Tb_TprNewRecord(TDataSet &dataSet);
    void Tb_TprMivneLenValidate(TField &sender);
    void Tb_TprBeforeInsert(TDataSet &dataSet);
    void Tb_TprBeforeEdit(TDataSet &dataSet);
    // Runs every check of a save first; the writes it decides on run with
    // the row's own write, in its transaction (nothing is written when a
    // check refuses or the row's write fails).
    void Tb_TprBeforePost(TDataSet &dataSet);
    // The guard and counts; the cleanup runs with the row's delete in one
    // transaction; the older system is told after the commit.
    void Tb_TprBeforeDelete(TDataSet &dataSet);

private:
    friend class TDM;
    friend class TProjects;
    TDM &m_dm;
    void hookContractList();
    void contractListFollowUps(TQuery &contracts);
    QString m_contractListColumns; // the columns of Tpr the list selects
    // The fields the list's calculation reads and writes, found once.
    struct TContractCalcFields
    {
        TField *pr = nullptr, *tpr = nullptr, *vat = nullptr, *executed = nullptr, *tkz = nullptr,
               *notar = nullptr, *kbl = nullptr, *sug = nullptr, *fac = nullptr;
    } m_calcFields;
    void hookContracts();
    // The contract rules' field handlers, installed at every open.
    void hookContractFields(TDataSet &dataSet);
    // The contract save's and delete's writes, decided by their checks.
    struct TContractSavePlan;
    struct TContractDeletePlan;
    std::shared_ptr<TContractSavePlan> m_savePlan;
    std::shared_ptr<TContractDeletePlan> m_deletePlan;
    void runContractSavePlan(TQuery &dataSet);
    void runContractDeletePlan(TQuery &dataSet);
    void afterContractDeleted();
};
