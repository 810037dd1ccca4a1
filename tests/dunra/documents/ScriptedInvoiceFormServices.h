/*
 * Records the invoice window's calls into its file, key and coding routines without touching files
 * or opening windows. Each override except UsesExportCoding first appends its own name to one
 * shared list, then runs the test's callback if there is one or returns an empty, zero or false
 * result. Tests can therefore check both which routines ran and in what order. A key change takes
 * two steps, the change itself and a returned function for the files, and each step leaves its own
 * entry.
 */
#pragma once

#include "dunra/documents/InvoiceFormServices.h"

#include <QStringList>
#include <functional>

// The invoice window's routines for tests: each call named in `calls`, and
// answered by the test's own routine where it set one (else nothing
// happens). The key change's file moves are named when they run.
class ScriptedInvoiceFormServices : public Dunra::TInvoiceFormServices
{
public:
    QStringList calls;
    // Returned by UsesExportCoding, which leaves no entry in calls.
    bool exportCoding = false;
    // Throws (after telling why) to block the invoice's approval.
    std::function<void(Dunra::TDM &)> checkNotBlocked;
    // Receives the dataset that the caller passed, so the answer can depend on its current row;
    // when unset, the folder is an empty string.
    std::function<QString(TDataSet &)> listedFileFolder;
    std::function<void(const QString &oldPr, int oldSpk, const QString &oldHm, const QString &newPr, int newSpk,
                       const QString &newHm)>
        changeKey;

    bool AttachInvoiceFile(Dunra::TDM &, const QString &) override
    {
        called("AttachInvoiceFile");
        return false;
    }
    int AttachDroppedFiles(Dunra::TDM &, const QStringList &, bool) override
    {
        called("AttachDroppedFiles");
        return 0;
    }
    void OpenInvoiceFile(Dunra::TDM &) override { called("OpenInvoiceFile"); }
    QString InvoiceFilePath(Dunra::TDM &) override
    {
        called("InvoiceFilePath");
        return {};
    }
    bool UnlinkInvoiceFile(Dunra::TDM &) override
    {
        called("UnlinkInvoiceFile");
        return false;
    }
    QString ListedFileFolder(Dunra::TDM &, TDataSet &file) override
    {
        called("ListedFileFolder");
        return listedFileFolder ? listedFileFolder(file) : QString();
    }
    void LinkDocument(Dunra::TDM &, const QString &, const QString &) override { called("LinkDocument"); }
    void AttachAdditionalFile(Dunra::TDM &, const QString &, const QString &) override
    {
        called("AttachAdditionalFile");
    }
    QString AdditionalFilePath(Dunra::TDM &) override
    {
        called("AdditionalFilePath");
        return {};
    }
    void OpenFile(Dunra::TDM &, const QString &) override { called("OpenFile"); }
    // The name is noted before changeKey runs, so the entry remains even if the callback throws;
    // in that case no file step is returned. The last argument is not passed on to the callback.
    std::function<QStringList()> ChangeInvoiceKey(Dunra::TDM &, const QString &oldPr, int oldSpk,
                                                  const QString &oldHm, const QString &newPr, int newSpk,
                                                  const QString &newHm, const QString &) override
    {
        called("ChangeInvoiceKey");
        if (changeKey)
            changeKey(oldPr, oldSpk, oldHm, newPr, newSpk, newHm);
        // MoveKeyFiles is noted only when the caller runs this function, so its place in calls
        // shows when that happened. It captures this object, which must outlive it, and returns an
        // empty list.
        return [this] {
            called("MoveKeyFiles");
            return QStringList();
        };
    }
    bool UsesExportCoding(Dunra::TDM &) override { return exportCoding; }
    void SaveExportData(Dunra::TDM &) override { called("SaveExportData"); }
    Dunra::TInvoiceCodingStatus CodingStatus(Dunra::TDM &) override
    {
        called("CodingStatus");
        return {};
    }
    // Returning normally lets the approval go on; an exception from the callback passes straight
    // to the caller, with the call already noted.
    void CheckNotBlocked(Dunra::TDM &dm) override
    {
        called("CheckNotBlocked");
        if (checkNotBlocked)
            checkNotBlocked(dm);
    }
    void ShowExportCoding(Dunra::TDM &, QWidget *) override { called("ShowExportCoding"); }
    void ShowContractorCharges(Dunra::TDM &, QWidget *) override { called("ShowContractorCharges"); }

private:
    void called(const char *routine) { calls << QLatin1String(routine); }
};
