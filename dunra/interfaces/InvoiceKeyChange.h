#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;

namespace Dunra {

class TDM;

// The key of a supplier invoice.
struct TInvoiceKey
{
    QString Pr;
    int Spk = 0;
    QString Hm;
};

// Moves a supplier invoice to another project, supplier and/or number: the
// row copied under the new key by column names, its lines, additional
// files, approval and change logs (with one more HmLog row recording the
// previous key and the totals before the move) and, when the project or
// supplier changes, the delivery notes it bills; all in one transaction.
// The files follow only after the commit (the invoice file renamed to the
// new number, the additional files copied into the new number's folder, the
// notes' signed files moved), so a rolled-back change leaves every file
// where it was; a file that was missing or could not be moved is listed in
// the result, never skipped silently. A key part that would leave its
// folder ("." or "..") is refused before anything changes.
//
// Refusals show their message through the program's ui and abort silently
// (NukAbort); database errors roll back and propagate.
class TInvoiceKeyChange
{
public:
    explicit TInvoiceKeyChange(TDM &dm);

    // The new name of the invoice file: the new number cleaned for a file
    // name with the current file's extension ('' when there is no file).
    static QString NewFileName(const QString &newHm, const QString &fileName2);

    // Runs the change; returns the file moves that did not happen (each
    // "source -> target: reason"), empty when every file followed.
    QStringList ChangeInvoiceKey(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2);
    // The same in two steps, for a caller whose own transaction holds the
    // change together with other writes: the rows (in that transaction, or
    // one of their own), then, after the caller committed, the files.
    void ChangeRows(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2);
    QStringList MoveFiles();

    // Whether a project is not a contractor project (the expense panel
    // installs it; none: the contractor rules of customers 1000 and 1070
    // are not applied).
    std::function<bool(const QString &pr)> IsNotContractorProject;
    // Runs inside the transaction after the rows moved (tests inject a
    // failure there).
    std::function<void()> AfterRowsMoved;

private:
    struct TFileMove
    {
        QString From;
        QString To;
        bool Move = true; // else a copy that keeps the source
    };
    void steps(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2);
    void moveDeliveryNote(const TInvoiceKey &from, const TInvoiceKey &to, const QString &tm);
    void moveInvoiceLog(const TInvoiceKey &from, const TInvoiceKey &to);
    void moveInvoiceRecord(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2);
    void planInvoiceFiles(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2);
    void clearInvoiceExpenseLink(const TInvoiceKey &key);
    QString supplierFolder(const QString &setting, const QString &pr, int spk) const;
    QString copySelect(const QString &table, const QStringList &keys, const QString &fileName2) const;
    QStringList runFileMoves();

    TDM &m_dm;
    QList<TFileMove> m_moves;
};

} // namespace Dunra
