#pragma once

#include "SknFile.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class TDM;

// A bill of quantities entering the current contract (version 0 of the data
// module's Tb_Tpr row): read from an exchange file (.skn) or from a workbook
// in the system's own layout, staged in memory record by record, then put
// into the session tables ImpMivnim, ImpPrk, ImpTatPrk, ImpKK, ImpKam and
// ImpSp in one copy each, and written into the contract in one transaction
// (or into a new bill's quantities). Every refusal names the line or cell
// and leaves the contract as it was.
class TBoqImport
{
public:
    explicit TBoqImport(TDM &dm);

    enum ItemOption { DeleteAll = 0, AddAndUpdate = 1, AddNewOnly = 2 };

    // The window's choices.
    QString FileName;
    bool ExcelMode = false;
    int ItemOptionIndex = AddNewOnly;
    bool QtyToSpaces = false;    // quantities go to the spaces
    bool MergeBuildings = false; // every building part becomes zeros
    bool UniqueCodes = false;    // renumber codes that clash in the project
    int BillNum = 0;             // > 0: into that bill's quantities
    TSknEncoding Encoding = TSknEncoding::SevenBit;

    // The code widths a .skn file asks for (sub-chapter, item); set by the
    // code-width check and written with the import, inside its transaction.
    std::optional<QPair<int, int>> PendingWidths;
    // The widths records are read with: the contract's, or the pending ones.
    TSknLayout Layout() const;
    // A code as the user reads it, in those widths.
    QString FormatCode(const QString &code) const;

    // One record to stage (from either source): code parts, the building
    // as read (the space), numbers, unit already mapped.
    struct TRecord
    {
        QString B, P, T, S, Sp;
        QString Unit;
        double Quantity = 0;
        double Price = 0;
        QString Description;
        QString Remark;
        QString NotSummed;
    };

    // Reads the file named in FileName into the session tables (the first
    // 200 records of a .skn file with sample). Refuses a missing file
    // ("File Does Not Exist."), a bad workbook, a code of the wrong width,
    // a value that is no number, each naming the line or cell.
    void ReadSourceFile(bool sample);
    void StageRecord(const TRecord &record);
    // Trims the staged texts and empties blank remarks.
    void TidyStagedTexts();
    // Writes the staged rows into the contract by the item option, in one
    // transaction with the pending widths, the renumbering, the building
    // level and the project's duplicate check. Option 0 is refused while
    // a bill reports the contract's items. Returns whether the building
    // level was turned on (the window tells).
    bool ApplyImport();
    // Inside ApplyImport's transaction.
    void MakeCodesUnique();
    // Replaces bill BillNum's quantities of the contract's items by the
    // staged ones, in one transaction.
    void ImportIntoBill();
    // Inside ApplyImport's transaction: true when it turned the building
    // level on.
    bool SwitchOnBuildingLevel();

    // The code-width check of a .skn file against the contract: the longest
    // line against C+173. Sets PendingWidths (told by "notice") for a
    // contract without items outside a project item list, unless the
    // import goes into a bill (BillNum), then asks (through ask,
    // OK/Cancel) when the widths still differ. False when the user
    // declined.
    bool CheckSknCodeFormat(const std::function<void(const QString &)> &notice,
                            const std::function<bool(const QString &)> &ask);

    // The cost analysis of a workbook (item, resource, quantity per unit,
    // waste percent, price) into ctBpraz, in one transaction; every row is
    // checked before the first is written. Returns the rows written.
    int ImportCostAnalysis();

    // The staged items (code, description) in reading order, and the
    // longest description's code, for the choice of encoding.
    int StagedItemCount() const { return int(m_itemOrder.size()); }
    QString LongestDescription(QString *code = nullptr) const;
    // The statement that makes writes into one contract's bill of quantities
    // and cost analysis wait for each other: each import takes it first in
    // its transaction, so the second reads what the first wrote.
    static QString ContractLockSql(const QString &pr, const QString &tpr);
    // The .skn unit map (SknYm to NukYm), read once per import.
    static QHash<QString, QString> ReadUnitMap(TDM &dm);

private:
    struct TItem
    {
        QString Teur, Ym, Sp, Rem;
        std::optional<double> Kam;
        double Prc = 0;
        bool DoSikum = true;
    };
    void clearStage();
    void readSkn(bool sample);
    void readExcel();
    void writeStage();
    bool contractHasItems() const;
    QString pr() const;
    QString tpr() const;

    TDM &m_dm;
    QHash<QString, TItem> m_items;
    QStringList m_itemOrder;
    QHash<QPair<QString, QString>, double> m_kam;
    QList<QPair<QString, QString>> m_kamOrder;
    QHash<QString, QString> m_mivnim;
    // Keys of chapters and sub-chapters: the parts joined by a unit separator.
    QHash<QString, QString> m_prk;
    QHash<QString, QString> m_tatPrk;
    QHash<QString, QString> m_sp;
    QString m_previousCode;
    bool m_headerRow = false;
};
