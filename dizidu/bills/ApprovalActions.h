#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

class TApprovalLists;
class TDatabase;

// What the bill-approval window does to its rows, without the window: the
// window's own checks before the approval engine signs, holds, refuses or
// cancels a round; cancelling a payment hold; the transfer to accounting;
// mailing approved bills; the quality-control file; and the superuser's
// repair tools. Messages and questions go through the engine's TApprovalUi.
//
// A refused check shows its message and aborts silently (NukAbort): with
// several rows the rows after it are not processed, the ones before stay
// done (each row is its own transaction in the engine). Database errors
// propagate after the transaction they ran in was rolled back.
class TApprovalActions
{
public:
    explicit TApprovalActions(TApprovalLists &lists);

    // --- slots the program fills
    // The contractor's documents check (licence, insurance, guarantees);
    // may abort. Default: the shared business library's check with its
    // messages shown.
    std::function<void(const QString &pr, const QString &tpr)> ContractorDocumentsCheck;
    // The budget module's checks of customers 1000 and 1070 before an
    // approval: items linked to the budget (aborts with its own message),
    // then the first item of the contract over its budget ('' when none).
    // Not installed: those customers' approvals stop with a message rather
    // than going on unchecked.
    std::function<QString(const QString &pr, const QString &tpr, int num)> FindOverBudgetItem;
    // The reason of a transfer to accounting or its undoing; false when the
    // user cancels.
    std::function<bool(QString &reason)> AskTransferReason;
    // Opens a file the way the shell opens a document.
    std::function<void(const QString &path)> OpenDocument;

    // --- the round (current row, or each of keys (Pr, Tpr, Num) in turn)
    void SignSelectedRows(const QList<QVariantList> &keys, bool hold);
    void CheckAndSign(bool hold);
    void Refuse();
    void CancelRound();

    // --- the bill row
    // Clears the bill's payment holds (Eikuv, EikuvFinal) and logs it in the
    // round log, in one transaction; the list returns to the bill.
    void CancelHold();
    // Moves the bill to accounting or takes it back, with the reason
    // logged, in one transaction; the list returns to the bill.
    void TransferToAccounting();
    void MailApprovedBills(const QList<QVariantList> &keys);
    // The project's quality-control file, opened as a document; none: a
    // message.
    void OpenQualityControlFile();

    // --- the superuser's tools (refused for anyone else). Each asks first,
    // runs in one transaction and writes one row of htmToolsLog; the
    // result is the number of rows changed (-1 when not confirmed).
    int ResetOldFormatSignatures();     // approved bills of the old format
    int ResetAllSignaturesAndTransfer(); // every bill and payment row
    int SetRoundType1();                 // bills, invoices, contracts without one
    int SignContractsWithBills();        // contracts that have bills
    // Rows of the tools' log, oldest first: "tool/rows/user".
    static QStringList ToolsLog(TDatabase *database);

private:
    void locate(const QVariantList &key);
    void portalCheck();
    void reopenCurrent();
    int runTool(const QString &tool, const QStringList &statements, int countedStatement);
    TApprovalLists &m_lists;
};
