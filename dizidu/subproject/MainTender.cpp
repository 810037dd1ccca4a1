// The sub-project window's tender workbook, the bidders' prices coming back,
// the bill-of-quantities import and export entries and the contract tools
// of the sub-project menu.
#include "BidderPriceImport.h"
#include "BoqExchangeEntries.h"
#include "ComparisonPage.h"
#include "Main.h"
#include "TenderWorkbook.h"

#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "dizidu/tools/ImportPrc.h"
#include "dizidu/tools/exchange/ExportForm.h"
#include "dizidu/tools/exchange/ImportSknFile.h"
#include "dizidu/tools/exchange/SknYmForm.h"
#include "dizidu/contracts/ContractsUi.h"
#include "platform/office/OfficeFiles.h"
#include "ui/controls/ImportProgress.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include <QAction>
#include <memory>
#include <QMenu>
#include <QPushButton>

// Wires the tender, import and export items of the menu, then the two buttons of the comparison
// page. The exchange object made here is shared by the handlers that capture it and lives as long
// as they do, well after this method has returned.
void TMain::BuildTenderTools()
{
    const auto wire = [this](const QString &name, std::function<void()> fn) {
        QAction *a = MenuItem(name);
        if (!a)
            return;
        MakeAvailable(a);
        connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
    };
    wire(QStringLiteral("TenderAllItems"), [this] { ExportTenderWorkbook(true); });
    wire(QStringLiteral("TenderCurrentView"), [this] { ExportTenderWorkbook(false); });
    using Mode = TBoqExchangeEntries::ImportMode;
    // The contract tools' exchange windows; after a write the contract is
    // read again.
    const auto exchange = std::make_shared<TBoqExchangeEntries>(
        [main = QPointer<TMain>(this)](TDM &dm, Mode mode) {
            // The main window is held through a QPointer, which turns null if it is destroyed, so
            // the callback does not depend on its lifetime.
            TImportSknFile window(dm, main);
            // Ministry and NukExcel are named; any other mode falls to the cost analysis import.
            const bool wrote = mode == Mode::Ministry  ? window.ExecuteSknImport()
                               : mode == Mode::NukExcel ? window.ExecuteExcelImport()
                                                        : window.ExecuteCostAnalysisImport();
            // Reloads only after a real write, and tests the pointer again because the import
            // window may have been open for long.
            if (wrote && main)
                main->NukListBoxNoDb2Change();
        },
        [main = QPointer<TMain>(this)](TDM &dm) {
            // An export needs a current contract: the table must be open and hold a row.
            if (!dm.Tb_Tpr->Active() || dm.Tb_Tpr->IsEmpty()) {
                dm.Ui().ShowMessage(QStringLiteral("נא להגדיר תת פרויקט"));
                return;
            }
            TExportForm window(dm, main);
            window.exec();
        });
    wire(QStringLiteral("N4"), [this] {
        TSknYmForm form(*DM, this);
        form.ShowModal();
    });
    wire(QStringLiteral("N45"), [exchange] { exchange->Import(*DM, Mode::Ministry); });
    wire(QStringLiteral("N46"), [exchange] { exchange->Import(*DM, Mode::NukExcel); });
    wire(QStringLiteral("ImportBprazNuk"), [exchange] { exchange->Import(*DM, Mode::NukCostAnalysis); });
    wire(QStringLiteral("ExportSknFile"), [exchange] { exchange->Export(*DM); });
    // The page may be absent, in which case the menu items alone offer these actions.
    if (ComparisonPage && ComparisonPage->SpeedButton26) {
        QPushButton *b = ComparisonPage->SpeedButton26;
        b->setEnabled(true);
        b->setToolTip(LangText("Create File For Tender", "הפקת קובץ למכרז"));
        // The button exports all items, as TenderAllItems does; the current view is reached only
        // from the menu.
        connect(b, &QPushButton::clicked, this, Guarded([this] { ExportTenderWorkbook(true); }));
        QPushButton *import = ComparisonPage->SpeedButton27;
        import->setEnabled(true);
        import->setToolTip(LangText("Loading Prices From File", "קליטת מחירי קבלן להשוואה"));
        connect(import, &QPushButton::clicked, this, Guarded([this] { SpeedButton27Click(); }));
    }
}

void TMain::ExportTenderWorkbook(bool all)
{
    if (!DM)
        return;
    AbortWithMsg(!DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty(), LangText("Please Choose Contract", "נא להגדיר תת פרויקט"));
    // With no hook set the path stays empty, and an empty path means that nothing is exported.
    QString path = ChooseExportWorkbook ? ChooseExportWorkbook(this) : QString();
    if (path.isEmpty())
        return;
    // Only the ending .xlsx, in any case, is accepted as it stands: "bid" becomes "bid.xlsx",
    // "Bid.XLSX" is kept, and "bid.xls" becomes "bid.xls.xlsx".
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    TTenderWorkbook::Export(*DM, all, path);
    OpenWithDesktop(path);
}

QString TMain::NormalizeImportedCode(const QString &code) const
{
    if (!DM)
        return code;
    // The level widths and the code length are read from DM at each call, so the result follows
    // the current settings. Without DM the code comes back unchanged.
    return TBidderPriceImport::NormalizeCode(code, TBidderPriceImport::ShownLevelWidths(*DM), DM->GetCodeLen());
}

void TMain::SpeedButton27Click()
{
    if (!DM)
        return;
    // Created once and reused, with this window as its owner, so later runs find the dialog as the
    // last one left it.
    if (!ImportPrcForm)
        ImportPrcForm = new TImportPrc(this);
    if (ImportPrcForm->exec() != QDialog::Accepted)
        return;
    // The bidder is the current row of the contractors' list, read after the dialog is accepted
    // because the choice can change while it is open.
    const QString kbl = CurrentText(DM->Tb_pcKblList, "Kbl");
    AbortWithMsg(kbl.isEmpty(), LangText("Please Choose Contractor", "לא נבחר קבלן"));
    const QString file = ImportPrcForm->Edit1->text();
    // isFile() also refuses a folder, not just a path that does not exist.
    AbortWithMsg(file.isEmpty() || !QFileInfo(file).isFile(), LangText("File Doesn't Exist", "קובץ לא קיים"));
    TBidderPriceImport import(*DM);
    // The extension alone picks the reader, in either case: "prices.skn" goes to ImportSkn, and
    // anything else is read as a workbook.
    if (QFileInfo(file).suffix().toUpper() == QLatin1String("SKN"))
        import.ImportSkn(kbl.toInt(), file);
    else {
        // A large workbook shows the rows reached and can be stopped,
        // leaving the bidder's earlier prices as they were.
        TImportProgress wait(this);
        import.Progress = [&wait](int row, int rows) { return wait.Reached(row, rows); };
        // A negative result means the import was stopped, so the comparison is left as it is and
        // not reloaded.
        if (import.ImportWorkbook(kbl.toInt(), file) < 0)
            return;
    }
    // Closed so that the page's change handler does not go on with the rows from before the
    // import.
    DM->Tb_pcHashvaa->Close();
    if (ComparisonPage)
        ComparisonPage->PageControl4Change();
}
