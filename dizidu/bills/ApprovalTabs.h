#pragma once

#include <QObject>
#include <QString>

class TApprovalLists;
class TDataSource;
class TNukTable;

// The tabs under the bill-approval window's list, without the window: the
// round's stations with their responsible people and its log, the bill's
// and the contract's files, and the client edition's guarantees of the
// bill's engagement. Every dataset follows the current row of the list of
// the current mode (Reopen after the row moves); the keys are bound.
//
// Bill files: with files kept as copies a chosen file is stored under its
// row number and its own extension in HHFilesDir/Pr/Tpr/Num; the source is
// removed (when the setup asks for it) only after the copy's size and
// SHA-256 match the source's. In link mode the row stores the path and a
// row's deletion never removes the user's document without a second,
// explicit question (the bills facet's rule).
class TApprovalTabs : public QObject
{
    Q_OBJECT
public:
    explicit TApprovalTabs(TApprovalLists &lists, QObject *owner = nullptr);

    TNukTable *Tb_HotmimList = nullptr; // stations of the round
    TNukTable *Tb_Log = nullptr;        // round log, newest first
    TNukTable *Tb_Files = nullptr;      // bill files (ctHHFiles)
    TNukTable *Tb_HozFiles = nullptr;   // contract files (ctHozfiles or the engagement's)
    TNukTable *Tb_Arvuyot = nullptr;    // guarantees of the engagement (1000/1070)
    TNukTable *Tb_Harigim = nullptr;    // new items of the bill (bills mode)
    TDataSource *DS_Harigim = nullptr;
    TDataSource *DS_HotmimList = nullptr, *DS_Log = nullptr, *DS_Files = nullptr, *DS_HozFiles = nullptr,
                *DS_Arvuyot = nullptr;

    // Reopens every tab dataset on the list's current row (empty when there
    // is none).
    void Reopen();
    void ReopenRound();

    // --- bill files
    // Full path of a bill-file row: the stored link, or the managed copy.
    QString BillFilePath() const;
    // Adds a row for the current bill (none on a contract row without a
    // bill) and attaches source to it; false when nothing was attached
    // (a message told why). The row is saved.
    bool AddBillFile(const QString &source, const QString &description = {});
    // Asks, then removes the row (and its managed copy).
    void DeleteBillFile();
    // Whether two files have the same size and SHA-256.
    static bool SameContents(const QString &a, const QString &b);

    // --- the default print of a double-click: "PrintHH_Dflt" of the user's
    // DMS settings ("N50" written when missing): 0 regular, 1 with
    // unreported items, 2 grouped by spaces, 3 spaces without detail, -1
    // nothing.
    static int DefaultPrintMode();
    static int PrintModeOf(const QString &value);

private:
    void openRound();
    void openFiles();
    void openGuarantees();
    // The contract's items created between the previous bill's production
    // and this bill's (none for a bill not produced).
    void openNewItems();
    TApprovalLists &m_lists;
};
