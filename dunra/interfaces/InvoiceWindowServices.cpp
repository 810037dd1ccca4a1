/*
 * Serves the invoice window by building a helper for the single call, handing it the data module
 * and, for the file routines, the current row of Tb_Hm2 or Tb_Hm_Files, and returning its answer.
 * Nothing is remembered between calls except the two optional window hooks. The key change
 * differs: its helper lives on inside the returned function, because the files may move only after
 * the caller has committed the rows.
 */
#include "InvoiceWindowServices.h"

#include "ExportHiuvim.h"
#include "ExportHiuvimForm.h"
#include "ExportHm.h"
#include "ExportHmForm.h"
#include "InvoiceFiles.h"
#include "InvoiceKeyChange.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DocumentOpener.h"
#include "dunra/documents/NoteFiles.h"
#include "dunra/documents/DunraUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <memory>

namespace Dunra {

bool TInvoiceWindowServices::AttachInvoiceFile(TDM &dm, const QString &file)
{
    return TInvoiceFiles(dm).AttachInvoiceFile(file, *dm.Tb_Hm2);
}

int TInvoiceWindowServices::AttachDroppedFiles(TDM &dm, const QStringList &list, bool onGrid)
{
    return TInvoiceFiles(dm).AttachDroppedFiles(list, *dm.Tb_Hm2, onGrid);
}

void TInvoiceWindowServices::OpenInvoiceFile(TDM &dm)
{
    TInvoiceFiles(dm).OpenInvoiceFile(*dm.Tb_Hm2);
}

QString TInvoiceWindowServices::InvoiceFilePath(TDM &dm)
{
    return TInvoiceFiles(dm).InvoiceFilePath(*dm.Tb_Hm2);
}

QString TInvoiceWindowServices::ListedFileFolder(TDM &dm, TDataSet &file)
{
    return TInvoiceFiles(dm).ListedFileFolder(file);
}

void TInvoiceWindowServices::LinkDocument(TDM &dm, const QString &field, const QString &path)
{
    TInvoiceFiles(dm).LinkDocument(*dm.Tb_Hm2, field, path);
}

void TInvoiceWindowServices::AttachAdditionalFile(TDM &dm, const QString &file, const QString &teur)
{
    TInvoiceFiles(dm).AttachAdditionalFile(*dm.Tb_Hm_Files, file, teur);
}

QString TInvoiceWindowServices::AdditionalFilePath(TDM &dm)
{
    TDataSet &row = *dm.Tb_Hm_Files;
    // A closed or empty table gives an empty name, and with it an empty path, so no field is read
    // without a current row.
    const QString name = row.Active() && !row.IsEmpty() ? row.FieldByName(QStringLiteral("FileName")).AsString() : QString();
    if (name.isEmpty())
        return {};
    TInvoiceFiles f(dm);
    // In link mode, or when the stored name holds a slash, the name already is the path: "a/b.pdf"
    // comes back unchanged. A plain "b.pdf" gets the invoice's folder put in front, with no
    // separator added here.
    if (f.LinkMode() || name.contains(QLatin1Char('/')))
        return name;
    return f.AdditionalFilesFolder(row.FieldByName(QStringLiteral("Pr")).AsString(),
                                   int(row.FieldByName(QStringLiteral("Spk")).AsInteger()),
                                   row.FieldByName(QStringLiteral("Hm")).AsString())
           + name;
}

void TInvoiceWindowServices::OpenFile(TDM &dm, const QString &path)
{
    dm.NoteFiles->Opener->OpenDocument(path);
}

bool TInvoiceWindowServices::UnlinkInvoiceFile(TDM &dm)
{
    return TInvoiceFiles(dm).UnlinkInvoiceFile(*dm.Tb_Hm2);
}

std::function<QStringList()> TInvoiceWindowServices::ChangeInvoiceKey(TDM &dm, const QString &oldPr, int oldSpk,
                                                                      const QString &oldHm, const QString &newPr,
                                                                      int newSpk, const QString &newHm,
                                                                      const QString &fileName2)
{
    // Shared ownership keeps the planned file moves alive after this method returns; std::function
    // also needs a copyable capture, which a unique_ptr is not.
    auto change = std::make_shared<TInvoiceKeyChange>(dm);
    // Must be set before ChangeRows, which otherwise skips the contractor rules. It holds dm by
    // reference, so dm has to outlive the returned function.
    change->IsNotContractorProject = [&dm](const QString &pr) {
        return TExpenseInfoForm::IsNotContractorProject(dm.DB, pr);
    };
    change->ChangeRows(TInvoiceKey{oldPr, oldSpk, oldHm}, TInvoiceKey{newPr, newSpk, newHm}, fileName2);
    // The caller runs this after its commit. After a rollback it just drops the function, and no
    // file is touched.
    return [change] { return change->MoveFiles(); };
}

bool TInvoiceWindowServices::UsesExportCoding(TDM &dm)
{
    return IsCustomer1140Or1750(dm.DB) || IsCustomer1310(dm.DB);
}

void TInvoiceWindowServices::SaveExportData(TDM &dm)
{
    TExportHm(dm).SaveExportData();
}

TInvoiceCodingStatus TInvoiceWindowServices::CodingStatus(TDM &dm)
{
    const TExportStatus s = TExportHm(dm).Status();
    return TInvoiceCodingStatus{s.Ok, s.Text, s.Color, s.ChargesEnabled};
}

void TInvoiceWindowServices::CheckNotBlocked(TDM &dm)
{
    TExportHm(dm).CheckNotBlocked();
}

void TInvoiceWindowServices::ShowExportCoding(TDM &dm, QWidget *parent)
{
    TExportHm coding(dm);
    TExportHmForm form(dm, coding, parent);
    form.FormShow();
    if (ShowCodingForm)
        ShowCodingForm(form);
    else
        form.exec();
}

void TInvoiceWindowServices::ShowContractorCharges(TDM &dm, QWidget *parent)
{
    // Each object is passed to the next, so this order matters: on leaving, the form is destroyed
    // first and the coding last.
    TExportHm coding(dm);
    TExportHiuvim charges(dm, coding);
    TExportHiuvimForm form(dm, charges, parent);
    // An uncoded invoice is refused before the window shows.
    form.FormShow();
    if (ShowChargesForm)
        ShowChargesForm(form);
    else
        form.exec();
}

} // namespace Dunra
