#pragma once

#include "dunra/documents/InvoiceFormServices.h"

namespace Dunra {

class TExportHiuvimForm;
class TExportHmForm;

// The invoice window's routines of the interfaces: the invoice files
// (TInvoiceFiles), the key change (TInvoiceKeyChange), the export coding
// (TExportHm) and the contractor charges (TExportHiuvim), each made for the
// call on the data module's current invoice. Files open through the data
// module's document opener (TNoteFiles::Opener).
class TInvoiceWindowServices : public TInvoiceFormServices
{
public:
    bool AttachInvoiceFile(TDM &dm, const QString &file) override;
    int AttachDroppedFiles(TDM &dm, const QStringList &files, bool onGrid) override;
    void OpenInvoiceFile(TDM &dm) override;
    QString InvoiceFilePath(TDM &dm) override;
    bool UnlinkInvoiceFile(TDM &dm) override;
    QString ListedFileFolder(TDM &dm, TDataSet &file) override;
    void LinkDocument(TDM &dm, const QString &field, const QString &path) override;
    void AttachAdditionalFile(TDM &dm, const QString &file, const QString &teur) override;
    QString AdditionalFilePath(TDM &dm) override;
    void OpenFile(TDM &dm, const QString &path) override;
    std::function<QStringList()> ChangeInvoiceKey(TDM &dm, const QString &oldPr, int oldSpk, const QString &oldHm,
                                                  const QString &newPr, int newSpk, const QString &newHm,
                                                  const QString &fileName2) override;
    bool UsesExportCoding(TDM &dm) override;
    void SaveExportData(TDM &dm) override;
    TInvoiceCodingStatus CodingStatus(TDM &dm) override;
    void CheckNotBlocked(TDM &dm) override;
    void ShowExportCoding(TDM &dm, QWidget *parent) override;
    void ShowContractorCharges(TDM &dm, QWidget *parent) override;

    // The coding and charges windows shown (tests drive them; none: modal).
    std::function<void(TExportHmForm &)> ShowCodingForm;
    std::function<void(TExportHiuvimForm &)> ShowChargesForm;
};

} // namespace Dunra
