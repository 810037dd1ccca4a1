#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;

namespace Dunra {

class TDM;

// The files of a supplier invoice: its invoice file (FileName2 of Hm), kept
// as a copy named after the invoice number in a folder per project and
// supplier under HmFilesDir (a replaced one stays beside it under a
// time-stamped name), its two linked documents (FileName, FileNameNosaf,
// chosen inside DocDir), and its additional files (Hm_Files) in a folder per
// invoice. In link mode (FilesDirSaveLink) the source's own path is stored
// (its bare name with FilesDirOfficeLight) and no folder is made or copied
// into. Used by the invoice form with the data module's Tb_Hm2 and
// Tb_Hm_Files, headless; a file is opened through the data module's
// document opener (TNoteFiles::Opener). Refusals show their message through the program's
// ui and abort silently (NukAbort).
class TInvoiceFiles
{
public:
    explicit TInvoiceFiles(TDM &dm);

    bool LinkMode() const;
    // The invoice folder of (pr, spk) with a closing '/', each level made
    // when missing; empty in link mode. Refused: no HmFilesDir, a level that
    // cannot be made, a key part that would leave the folder ("." or "..").
    QString InvoiceFolder(const QString &pr, int spk) const;
    QString InvoiceFolderOf(TDataSet &invoice) const;
    // The additional-files folder of an invoice (…/Pr/Spk/Hm/).
    QString AdditionalFilesFolder(const QString &pr, int spk, const QString &hm) const;
    // The folder of a row of the invoices list's files tab by its kind: the
    // invoice file (1), the expense order's files (the company's
    // ExpenseOrderFilesDir/ExpensePr/ExpenseGrp/ExpenseSaif/ExpenseorderNum/
    // of the list's invoice, 4), the order's files (OrderFilesDir/Ord/, 5), the
    // additional files (6), the supplier's files (SpkFilesDir/Spk/, 11); ''
    // for other kinds. A missing root setting is refused with its message.
    QString ListedFileFolder(TDataSet &file) const;
    // The invoice number cleaned for a file name with the source's extension.
    static QString CopyName(const QString &invoiceNumber, const QString &sourceFile);

    // Attaches the file as the invoice file (a pending change posted first):
    // asks before replacing (No keeps it) and keeps the replaced copy under
    // a stamped name. Outside link mode the copy is made before the name is
    // saved; a copy that did not happen leaves the invoice as it was and
    // says "הקובץ לא נשמר. נסה שנית.". True when attached.
    bool AttachInvoiceFile(const QString &file, TDataSet &invoice);
    // Files dropped on the form are attached each in turn; on the lines grid
    // only the last one. Returns how many were attached.
    int AttachDroppedFiles(const QStringList &files, TDataSet &invoice, bool onGrid);
    // The invoice file's full path ('' when none).
    QString InvoiceFilePath(TDataSet &invoice) const;
    // Asks, clears FileName2 and, outside link mode, deletes the copy.
    bool UnlinkInvoiceFile(TDataSet &invoice);
    void OpenInvoiceFile(TDataSet &invoice);

    // Links a document (FileName or FileNameNosaf) chosen inside DocDir;
    // outside it: "חובה לבחור קובץ בתיקיה: " + the folder.
    void LinkDocument(TDataSet &invoice, const QString &field, const QString &path);

    // Attaches a file to the additional-files row being entered (Hm_Files):
    // its description, then a copy named after the row number (or the link).
    void AttachAdditionalFile(TDataSet &filesRow, const QString &file, const QString &typedTeur);

    // The old invoice files (Hm_Files rows "קובץ חשבונית ישן", Mis 1) of
    // invoices whose number holds a character a file name cannot: each one,
    // kept in its invoice folder under the cleaned number, is copied into the
    // invoice's additional-files folder under the row's file name, never over
    // a file already there (one moved before is left as it is). Only project
    // "999" when asked. `done` hears each row that went through; a row that
    // fails (its source missing, its name or key leaving the folder, a copy
    // that did not happen) adds "נכשל - …" and its reason to the returned
    // lines and the run goes on. Refused as a whole (message, silent abort)
    // without a files folder or in link mode, where invoices have no folders.
    QStringList MoveOldInvoiceFiles(bool onlyProject999,
                                    const std::function<void(const QString &)> &done = {});

    // A file of a drop that is not on a disk (a mail's attachment) written
    // to the temporary folder under its own name cleaned to one plain file
    // name; '' when nothing is left of the name or it cannot be written.
    static QString SaveDroppedFile(const QString &name, const QByteArray &data);

    // The clock of the stamp of a replaced file (tests move it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

private:
    QString root() const;
    TDM &m_dm;
};

} // namespace Dunra
