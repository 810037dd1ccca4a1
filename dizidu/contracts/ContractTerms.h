#pragma once

#include <QString>
#include <memory>

class TDM;
class TDataSet;
class TField;
class TNukUpdateSql;

// The contract terms facet of the contracts data module: the current
// contract's advances, deductions and guarantees (Tb_Mikdamot, Tb_Hafhatot,
// Tb_Arvut), the price-index and VAT tables with the contract's index
// fields, and the contract's, bills' and budget clauses' file lists. It works
// on the module's connection and datasets, whose handlers it hooks when the
// module makes it (DM->Terms, a child of the module); windows are reached
// only through the module's TContractsUi. A refusal shows its message and
// aborts silently, leaving the row as it was; database errors propagate.
class TContractTerms : public QObject
{
public:
    explicit TContractTerms(TDM &dm);

    // --- advances, deductions and guarantees of the current contract
    // (Tb_Mikdamot, Tb_Hafhatot, Tb_Arvut). A refusal shows its message and
    // aborts silently, leaving the row as it was.
    // The advance being deleted, for the expense row removed with it.
    int DeletedAdvanceNum = 0;
    void OpenMikdamot();
    void OpenHafhatot();
    void Tb_MikdamotNewRecord(TDataSet &dataSet);
    void Tb_MikdamotBeforeInsert(TDataSet &dataSet);
    void Tb_MikdamotBeforeEdit(TDataSet &dataSet);
    void Tb_MikdamotBeforeDelete(TDataSet &dataSet);
    void Tb_MikdamotBeforePost(TDataSet &dataSet);
    // Run inside the write's transaction: the advance's expense row (and its
    // payment rows) commit or roll back with the advance itself.
    void Tb_MikdamotAfterPost(TDataSet &dataSet);
    void Tb_MikdamotAfterDelete(TDataSet &dataSet);
    void Tb_MikdamotAfterOpen(TDataSet &dataSet);
    void Tb_MikdamotTarBasisChange(TField &sender);
    void Tb_MikdamotMddValChange(TField &sender);
    void Tb_MikdamotTotChange(TField &sender);
    void Tb_MikdamotMoedTashChange(TField &sender);
    void Tb_HafhatotNewRecord(TDataSet &dataSet);
    void Tb_HafhatotBeforeInsert(TDataSet &dataSet);
    // Also the before-delete of the deductions.
    void Tb_HafhatotBeforeEdit(TDataSet &dataSet);
    // The next user deduction number of the current contract (1 + the
    // largest positive one; the insurance and site-services rows are
    // negative).
    int NextDeductionNumber() const;
    void Tb_ArvutNewRecord(TDataSet &dataSet);
    void Tb_ArvutBeforeInsert(TDataSet &dataSet);
    void Tb_ArvutFileNameGetText(TField &sender, QString &text, bool displayText);
    // Replaces the advance's row in the developer-expense database (BillNum
    // minus the advance number) for a contract linked to an expense order;
    // the row is written again only when mik is the current advance row's
    // and that row is not being deleted. Nothing for an unlinked contract.
    void ExportAdvanceToExpenses(int mik);
    // The payment rows of the current advance removed (its delete).
    void DeleteAdvancePaymentTerms();
    // Writes the deductions with a retry of the number when another user
    // took it meanwhile (owned; shared only so the header needs no type).
    std::shared_ptr<TNukUpdateSql> HafhatotUpdateObject;

    // --- price-index and VAT tables, and the contract's index fields
    void Tb_MddNewRecord(TDataSet &dataSet);
    void Tb_MddValNewRecord(TDataSet &dataSet);
    void Tb_MddAverageNewRecord(TDataSet &dataSet);
    void Tb_MddAverageBeforePost(TDataSet &dataSet);
    void Tb_MddSalDetMddChange(TField &sender);
    void Tb_SugMamBeforeOpen(TDataSet &dataSet);
    void Tb_MamNewRecord(TDataSet &dataSet);
    // Also the after-delete: both VAT lists reopened on the same rows, so
    // today's percent of the kind follows.
    void Tb_MamAfterPost(TDataSet &dataSet);
    // Base month (or date) of the contract, also of an advance's TarBasis:
    // "m/yy" under a monthly index, else the date; typed as a month or as
    // date digits accordingly.
    void Tb_TprHoz_MddTarBasisGetText(TField &sender, QString &text, bool displayText);
    void Tb_TprHoz_MddTarBasisSetText(TField &sender, const QString &text);
    void Tb_TprHoz_MddChange(TField &sender);
    void Tb_TprHoz_MddTarBasisChange(TField &sender);
    // Bill work months shown "m/yy" and typed as a month; bill dates typed
    // as six or eight digits.
    void Tb_HHWorkMonGetText(TField &sender, QString &text, bool displayText);
    void Tb_HHWorkMonSetText(TField &sender, const QString &text);
    void Tb_HHTarSetText(TField &sender, const QString &text);
    // The captions that name the contract's base and the bills' linkage as a
    // month (monthly index) or as a date.
    void ApplyIndexKindCaptions(bool monthlyIndex);

    // --- contract files, bill files and budget-clause files
    // Binds Tb_HozFiles to the contract's files (re-applying the checklist
    // of expected documents while the contract is unsigned), or for
    // customers 1000 and 1070 to the engagement's files; opens Tb_HHFiles.
    void OpenHozFiles();
    void OpenBillFileKinds();
    void Tb_bdgSaFilesNewRecord(TDataSet &dataSet);
    void Tb_bdgSaFilesBeforeInsert(TDataSet &dataSet);

    // --- contract files and guarantees: where a stored file lies
    // (DMFilePaths.cpp)
    // The root folders of contract files (Setup.HozFilesDir) and of
    // guarantees (Arvut_FilesDir), as set; "" when not set.
    QString ContractFilesRoot() const;
    QString GuaranteeFilesRoot() const;
    // Files are kept as links (FilesDirSaveLink): the stored value is the
    // document itself.
    bool FilesKeptAsLinks() const;
    // The full name of a stored contract file of the current contract: the
    // stored value itself in link mode, else root/Pr/Tpr/name with each
    // folder name made file-safe.
    QString GetFullHozFileName(const QString &storedName) const;
    // The same for the current guarantee row of the dataset ("" without a
    // file).
    void GetFullArvutFileName(TDataSet &dataSet, QString &path) const;
    // root/folders.../name for a file the system keeps under one of its
    // root folders. The stored name comes from outside: one that is
    // absolute (also "D:\\…"), names a parent folder ("..") or otherwise
    // leads out of the root is refused with an error; "\\" counts as "/".
    static QString ManagedFilePath(const QString &root, const QStringList &folders, const QString &name);
    // --- the price-index list (DMIndexLocks.cpp): the kind and frequency of
    // an index in use (values, basket members, or itself a member) are
    // read-only when its row is edited; a new row has both editable.
    bool IndexHasValuesOrMembers();
    bool IndexIsBasketMember();
    void Tb_MddAfterInsert(TDataSet &dataSet);
    void Tb_MddAfterEdit(TDataSet &dataSet);
    // A new member belongs to the index whose values are shown.
    void Tb_MddSalDetNewRecord(TDataSet &dataSet);
    // The month or date display of the index values (Tb_MddVal.Tar) and
    // averages (Tb_MddAverage.FromTar): monthly, shown as "m/yy" and typed
    // as a month (day 15), labelled "Month" / "From Month"; otherwise
    // dates, typed as six or eight digits, labelled "Date" / "From Date".
    void SetMddDateCaptions(bool monthly);
    // After scroll and cancel of Tb_Mdd: the display of the current
    // index's frequency (none current: dates).
    void Tb_MddAfterScroll(TDataSet &dataSet);
    // After a post: the display of the posted index's frequency.
    void Tb_MddAfterPost(TDataSet &dataSet);
    // OnChange of Tb_Mdd.IsSal: as after scroll.
    void Tb_MddIsSalChange(TField &sender);

private:
    TDM &m_dm;
    void hookContractTermsFacet();
    void hookIndexTables();
    void hookContractFiles();
    bool m_advanceDeleting = false;
};
