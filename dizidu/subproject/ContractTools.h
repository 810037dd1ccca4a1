#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TDM;

// The contract tools of the sub-project menu that work on the current
// contract of the data module (Tb_Tpr) without a dialog of their own:
// quantities from the execution reports, deleting a bill's reports, an
// item code changed
// throughout the contract, the contract moved to another project or given
// another code, and the new item of the add-item wizard. Refusals show
// their message through the module's window and abort silently; database
// errors roll back what the operation began and go on to the caller.
class TContractTools
{
public:
    explicit TContractTools(TDM &dm);

    // Control (KamM) or contract (Kam) quantities of version 0 from the
    // cumulative executed quantities (× the approved percent when
    // approved): on ctKam per space for a contract by spaces, else on
    // ctKK. items: the item codes, empty for all; skipWithoutCompletion
    // leaves items with nothing executed as they are (else they get 0);
    // final also marks the control quantities final. A contract by spaces
    // keeps each item's ctKK.Kam the sum of its spaces.
    void UpdateControlQtyFromReports(const QStringList &items, bool approved, bool final,
                                     bool skipWithoutCompletion = false);
    void UpdateContractQtyFromReports(const QStringList &items, bool approved, bool skipWithoutCompletion = false);

    // Deletes the regular and space reports of the bill in one transaction,
    // after the question (No by default). A produced bill is refused. False
    // when refused or answered No.
    bool DeleteReportedQuantities(int bill);

    // The item code from → to in every version of the contract's items,
    // space quantities, reports, cost analysis with its log, and bid prices
    // and lists; codes typed with or without dots. Refused: a new code of
    // the wrong length or with other than digits where the contract wants
    // digits only; a duplicate description in the project rolls all back.
    void ChangeItemCode(const QString &from, const QString &to);
    // The code as stored: without dots, with the building level's zeros
    // when the contract has none.
    QString StoredItemCode(const QString &typed) const;

    // Every table with Pr and Tpr: the contract's rows to the project; one
    // transaction.
    void MoveContract(const QString &toPr);
    // Every table with Pr and Tpr, and the items, orders and document lines
    // charged to the contract (TprLeHiyuv): the contract's code to toTpr in
    // one transaction; then, when files are kept in folders, the contract's
    // folders under the contract-files and bill-files roots renamed (never
    // onto an existing folder). Returns the folders that could not be
    // renamed (the database change stands).
    QStringList ChangeContractCode(const QString &toTpr);
    // Renames a folder; tests replace it.
    static std::function<bool(const QString &from, const QString &to)> RenameFolder;

    // The wizard's new item.
    struct TNewItem
    {
        QString Sa, Teur, Ym, Mash;
        double Prc = 0;
        std::optional<double> Kam;
        int Sug = 1;
        bool DoSikum = true, DoHit = true, DoHan = true, DoEikavon = true, DoHaf = true, DoMik = true,
             IsMeushar = false;
    };
    // Inserts the new item into version 0 (a contract by spaces takes no
    // quantity); a project manager adds only to an expense contract.
    void AddItem(const TNewItem &item);

private:
    void updateFromReports(const QString &column, const QStringList &items, bool approved, bool final,
                           bool skipWithoutCompletion);

    TDM &m_dm;
};
