#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class TDataSet;

namespace Dunra {

class TDM;

// What the invoice window shows of the invoice's coding for the outside
// budget system.
struct TInvoiceCodingStatus
{
    bool Ok = false;
    QString Text;
    QColor Color;
    bool ChargesEnabled = false;
};

// The invoice window's routines that live with the program's interfaces
// (files, key change, export coding and contractor charges), which the
// documents subsystem cannot link. The invoice window and the main window
// (for its invoices list) are given one at construction: the program's own
// (TInvoiceWindowServices in the interfaces); a test gives its own answers.
// Every routine works on the data module's current invoice
// (Tb_Hm2). Refusals show their message and abort silently (NukAbort).
class TInvoiceFormServices
{
public:
    virtual ~TInvoiceFormServices() = default;

    // --- invoice files
    // Attaches the file as the invoice file; true when attached.
    virtual bool AttachInvoiceFile(TDM &dm, const QString &file) = 0;
    // Files dropped on the window (each in turn) or on the lines grid (the
    // last one); how many were attached.
    virtual int AttachDroppedFiles(TDM &dm, const QStringList &files, bool onGrid) = 0;
    virtual void OpenInvoiceFile(TDM &dm) = 0;
    // The full path of the invoice file ('' when none), which the invoices
    // list posts to the invoice platform.
    virtual QString InvoiceFilePath(TDM &dm) = 0;
    // Asks, clears the invoice file and (outside link mode) deletes it.
    virtual bool UnlinkInvoiceFile(TDM &dm) = 0;
    // The folder (with its closing '/') of a row of the invoices list's files
    // tab (Tb_Files: Pr, Spk, Sug, FileName2, Ord) by its kind: the invoice
    // file (1), the expense order's files (4), the order's files (5), the
    // additional files (6), the supplier's files (11); '' for other kinds.
    // A missing root folder is refused with its message.
    virtual QString ListedFileFolder(TDM &, TDataSet &) { return {}; }
    // Links a document chosen inside DocDir into FileName or FileNameNosaf
    // of the invoice (refused outside it).
    virtual void LinkDocument(TDM &, const QString & /*field*/, const QString & /*path*/) {}
    // Attaches a file to the additional-files row being entered (Tb_Hm_Files)
    // with the description typed for it.
    virtual void AttachAdditionalFile(TDM &, const QString & /*file*/, const QString & /*teur*/) {}
    // The full path of the current additional file ('' when it has none).
    virtual QString AdditionalFilePath(TDM &) { return {}; }
    // Opens a file with the desktop.
    virtual void OpenFile(TDM &, const QString & /*path*/) {}

    // --- key change
    // Moves the invoice's rows to the new key inside the caller's
    // transaction (or one of its own) and returns the file moves, to be run
    // only after the commit; they return the moves that did not happen.
    virtual std::function<QStringList()> ChangeInvoiceKey(TDM &dm, const QString &oldPr, int oldSpk,
                                                          const QString &oldHm, const QString &newPr, int newSpk,
                                                          const QString &newHm, const QString &fileName2) = 0;

    // --- export coding (customers 1140, 1750 and 1310)
    virtual bool UsesExportCoding(TDM &dm) = 0;
    // Refreshes the invoice's export row after a save of it or its lines.
    virtual void SaveExportData(TDM &dm) = 0;
    virtual TInvoiceCodingStatus CodingStatus(TDM &dm) = 0;
    // Aborts with the reason when the invoice is blocked for approval.
    virtual void CheckNotBlocked(TDM &dm) = 0;
    // The coding window and the contractor charges window, modal.
    virtual void ShowExportCoding(TDM &dm, QWidget *parent) = 0;
    virtual void ShowContractorCharges(TDM &dm, QWidget *parent) = 0;
};

} // namespace Dunra
