#pragma once

#include <QObject>
#include <QString>

class TDM;
class TDataSet;
class TField;

// The planning facet of the contracts data module: the project's budget
// (clauses, estimate lines, their updates and changes, groups and transfers),
// the resource budget of contracts and the budget checks of bills, cash flow
// and the payments follow-up. It works on the module's connection and
// datasets; windows are reached only through the module's TContractsUi.
//
// Made by the module's construction once InstallPlanningFacet ran, as the
// module's child; DM_tkz points at it while it lives. A refusal shows its
// message and aborts silently (NukAbort); database errors propagate.
class TDM_tkz : public QObject
{
    Q_OBJECT
public:
    explicit TDM_tkz(TDM &dm);
    ~TDM_tkz() override;

    TDM &Module() const { return m_dm; }

    // --- contract rules
    // The contract kind as text: 1 income, 2 expenses, 3 general in the
    // interface language, nothing for other values; typing one of the three
    // texts stores its kind, other text leaves the value.
    static void Tb_TprSugGetText(TField &sender, QString &text, bool displayText);
    static void Tb_TprSugSetText(TField &sender, const QString &text);
    // Raising a contract to approved or signed, and lowering it from there,
    // each need their right; customers 1140 and 1750 (and 1270 for a signed
    // contract) may lower it while the contract has no bill.
    void Tb_TprStatusValidate(TField &sender);
    // A reported item's price changes only with the price right of the
    // contract's kind.
    void Tb_KKPrcValidate(TField &sender);
    // The item of the current contract stands in an execution report of a
    // bill.
    bool ItemWasReported(const QString &sa) const;
    // A notice (the operation goes on) when the current contract has a final
    // bill and bill num reports nothing.
    void WarnFinalBillIssued(int num) const;
    // The current contract has items in any version.
    bool ContractHasKKRows() const;
    // The current project has contracts.
    bool ProjectHasContracts() const;
    // The live version's status; 0 when missing or null.
    int ContractStatusOf(const QString &pr, const QString &tpr) const;
    // Customers 1000 and 1070: an expense contract that is not indifferent
    // and has no engagement type yet.
    bool NeedsPelgarHitkashrut() const;
    // The condition of the project lists: every project when finished ones
    // are shown, else the open ones.
    QString ActiveProjectsFilter() const;
    // A code acceptable to the current contract: digits only when the
    // contract asks for it (an empty code counts as digits).
    bool CheckDigitsOnlyInSa(const QString &sa) const;
    // The bill of the row (Pr, Tpr, Num) and its accounting transfer rows
    // take the flag together, or neither does.
    void SetBillMoveToHH(TDataSet &dataSet, bool flag);
    // The approved-quantities flag as text: "approved"/"unapproved" (nothing
    // without a current bill); the approved text stores true, any other
    // false.
    void Tb_HHKamMeusharotGetText(TField &sender, QString &text, bool displayText) const;
    static void Tb_HHKamMeusharotSetText(TField &sender, const QString &text);

private:
    TDM &m_dm;

    // --- contract rules
    void hookRules();
};

// The facet of the program's data module; nullptr while none exists.
extern TDM_tkz *DM_tkz;

// Makes every data module built from now on carry its planning facet.
void InstallPlanningFacet();
