// The sub-project window's side of the execution-report page: the data
// module's requests to the page (TContractsUi), passed on to TDivPage.
#include "BoqPage.h"
#include "DivPage.h"
#include "Main.h"
#include "PageControl.h"
#include "ProgressExport.h"
#include "ProgressImport.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "SubprojectPage.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/base/NukError.h"

#include "ui/controls/ImportProgress.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Projects.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QUrl>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

// Relays the data module's requests to the execution-report page, and item paging to the BoQ page
// as well; while a page does not exist, its setters do nothing and its getters give false, 0 or an
// empty string. Two menu handlers do more work of their own. N113Click imports a workbook into the
// bill after the last one, handing the chosen path to the import methods through ProgressWorkbook,
// and N194Click exports the current bill to a workbook and opens it.
void TMain::SyncBillNumberEdits()
{
    if (DivPage)
        DivPage->SyncBillNumberEdits();
}

void TMain::ShowExecutionReportLayout(bool matrix)
{
    if (DivPage)
        DivPage->ShowExecutionReportLayout(matrix);
}

bool TMain::ReportPercentOfControlQuantity()
{
    return DivPage && DivPage->CheckBox11->isChecked();
}

void TMain::SetReportGridReadOnly(bool readOnly)
{
    if (DivPage)
        DivPage->NukGrid6->ReadOnly = readOnly;
}

void TMain::ReportGridToColumn(int column)
{
    // The index may exceed what the grid now holds: with 8 columns, 7 is selected and 8 is
    // ignored.
    if (DivPage && column < DivPage->NukGrid6->ColumnCount())
        DivPage->NukGrid6->SetSelectedIndex(column);
}

void TMain::FocusReportLines()
{
    if (DivPage)
        FocusIfShown(DivPage->NukGrid9);
}

void TMain::ReportLinesGridToColumn(int column)
{
    if (DivPage && column < DivPage->NukGrid9->ColumnCount())
        DivPage->NukGrid9->SetSelectedIndex(column);
}

bool TMain::ReportTotalsShowing()
{
    return DivPage && DivPage->TotalsShowing();
}

void TMain::ShowReportTotals(const QString &thisMonth, const QString &cumulative)
{
    if (!DivPage)
        return;
    DivPage->Edit11->setText(thisMonth);
    DivPage->Edit12->setText(cumulative);
}

QString TMain::MatrixPercentText()
{
    return DivPage ? DivPage->Edit4->text() : QString();
}

// Answers 1 when the second radio item is checked, and 0 otherwise or while there is no page.
int TMain::MatrixEntryMode()
{
    return DivPage && DivPage->RadioGroup8Items[1]->isChecked() ? 1 : 0;
}

bool TMain::MatrixPercentOfControl()
{
    return DivPage && DivPage->CheckBox10->isChecked();
}

void TMain::ShowMatrixSpacePages(bool visible, int maximum)
{
    if (!DivPage)
        return;
    QSlider *bar = DivPage->TrackBar1;
    // Changing the range can move the slider: at value 7, a new maximum of 4 pulls it to 4, and
    // hiding resets it to 0. Blocking its signals keeps these moves from passing for the user's
    // own paging.
    const QSignalBlocker block(bar);
    if (!visible) {
        bar->hide();
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, maximum);
    bar->show();
}

int TMain::MatrixSpacePagePosition()
{
    if (!DivPage)
        return 0;
    QSlider *bar = DivPage->TrackBar1;
    // isHidden() is asked rather than isVisible(), which is also false when the slider merely sits
    // on a tab that is not in front; its position still counts then.
    return bar->isHidden() ? 0 : bar->value();
}

void TMain::SetMatrixSpacePagePosition(int position)
{
    if (!DivPage)
        return;
    // QSlider clamps to its range, so ShowMatrixSpacePages must have set the maximum first: with a
    // range of 0 to 4, position 9 ends as 4.
    const QSignalBlocker block(DivPage->TrackBar1);
    DivPage->TrackBar1->setValue(position);
}

int TMain::MatrixItemPageSize(TItemMatrix)
{
    // Both matrices show pages of the same size, with the same pager.
    return TDivPage::MatrixItemsPerPage;
}

int TMain::MatrixItemPagePosition(TItemMatrix matrix)
{
    // The two matrices have separate pagers on separate pages, so a missing BoQ page gives 0 even
    // when the execution page exists.
    if (matrix == TItemMatrix::Boq)
        return BoqPage ? BoqPage->TrackBar4->value() : 0;
    return DivPage ? DivPage->TrackBar3->value() : 0;
}

void TMain::SetMatrixItemPagePosition(int position, TItemMatrix matrix)
{
    // Stays null when the page that owns the chosen pager has not been made, and the call then
    // ends without effect.
    QSlider *bar = matrix == TItemMatrix::Boq ? (BoqPage ? BoqPage->TrackBar4 : nullptr)
                                              : (DivPage ? DivPage->TrackBar3 : nullptr);
    if (!bar)
        return;
    const QSignalBlocker block(bar);
    bar->setValue(position);
}

void TMain::ShowMatrixItemPages(int itemCount, int position, TItemMatrix matrix)
{
    if (matrix == TItemMatrix::Boq) {
        if (BoqPage)
            BoqPage->ShowMatrixItemPages(itemCount, position);
    } else if (DivPage) {
        DivPage->ShowMatrixItemPages(itemCount, position);
    }
}

void TMain::MatrixGridToColumn(int column)
{
    if (DivPage && column < DivPage->NukGrid3->ColumnCount())
        DivPage->NukGrid3->SetSelectedIndex(column);
}

void TMain::SetUpReportMatrix(TDataSet &matrix, const QStringList &captions, const QString &positions,
                              bool rebuildPanels)
{
    if (DivPage)
        DivPage->SetUpReportMatrix(matrix, captions, positions, rebuildPanels);
}

void TMain::ShowMessage(const QString &text)
{
    // While a collecting list is set, texts are appended to it in order and no dialog interrupts
    // the running work.
    if (CollectedMessages) {
        CollectedMessages->append(text);
        return;
    }
    // The qualified name is needed: a plain ShowMessage here would call this method again without
    // end.
    TContractsDialogs::ShowMessage(text);
}

// ---------------------------------------------------------------- progress import

std::function<QString(QWidget *)> TMain::ChooseProgressWorkbook = [](QWidget *parent) {
    return QFileDialog::getOpenFileName(parent, LangText("Open", "פתיחה"), QString(),
                                        QStringLiteral("Excel files (*.xls *.XLS *.xlsx *.XLSX)"));
};

void TMain::N113Click()
{
    // Needs an open contract table with a current row, since the contract decides both the layout
    // and the import used.
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    const bool spaces = DM->IsSpaceContract();
    if (!IsDivRagilActive() && !IsDivSpActive()) {
        // With neither report page in front, the one fitting the contract is chosen: the matrix
        // for a space contract, the plain list otherwise. The switch is silent, so the page-change
        // handler is called by hand afterwards.
        ShowExecutionReportLayout(spaces);
        PageControl1->SetActivePageSilently(spaces ? static_cast<QWidget *>(TabDiv) : TabDiv_Ragil);
        PageControl1Change(nullptr);
    }
    // Who may not enter reports may not import them either.
    AbortWithMsg(DM->Tb_Div->ReadOnlySet() || DM->DB->ReadOnly || ReadOnlySystem(),
                 LangText("You are not allowed to update progress reports.", "אין לך הרשאה לעדכן דיווח ביצוע."));
    // The report goes to the bill not yet issued: after bill 7 this is 8. The import methods work
    // out the same number again, so the last bill must not change between the question and the
    // import.
    const int bill = DM->LastBillNum() + 1;
    const QString tpr = CurrentText(DM->Tb_Tpr, "Tpr");
    if (!AskYesNo(LangText(QStringLiteral("Import Excel file into progress Report number %1 in contract- %2").arg(bill).arg(tpr),
                           QStringLiteral("האם ברצונך לקלוט דיווח מקובץ אקסל לחשבון %1 (הדיווח שלאחר החשבון האחרון שהופק) "
                                          "בתת פרויקט %2")
                               .arg(bill)
                               .arg(tpr))))
        return;
    // Calling an empty std::function would throw, so it is tested first. No chooser and a
    // cancelled dialog both give an empty path, which ends the import before anything is read.
    ProgressWorkbook = ChooseProgressWorkbook ? ChooseProgressWorkbook(this) : QString();
    if (ProgressWorkbook.isEmpty())
        return;
    if (spaces)
        ImportProgressBySpaces();
    else
        ImportProgressByItems();
    // The page shows the bill's report as now stored, and its totals sum
    // it again.
    DM->ExecutionTotalsKey.clear();
    DM->Projects->RefreshContractDatasets();
    PageControl1Change(nullptr);
}

void TMain::ImportProgressBySpaces()
{
    // Progress is attached before ReadWorkbook so that reading can already report its rows; the
    // answer of Reached goes back to the importer as the callback's result.
    TProgressImport import(*DM);
    // A large workbook shows the rows reached and can be stopped, leaving
    // the bill's report as it was.
    TImportProgress wait(this);
    import.Progress = [&wait](int row, int rows) { return wait.Reached(row, rows); };
    import.ReadWorkbook(ProgressWorkbook);
    import.ImportBySpaces(DM->LastBillNum() + 1);
}

// Counterpart of ImportProgressBySpaces for contracts without spaces; ProgressWorkbook must
// already hold the chosen path.
void TMain::ImportProgressByItems()
{
    TProgressImport import(*DM);
    TImportProgress wait(this);
    import.Progress = [&wait](int row, int rows) { return wait.Reached(row, rows); };
    import.ReadWorkbook(ProgressWorkbook);
    import.ImportByItems(DM->LastBillNum() + 1);
}

// ---------------------------------------------------------------- defence-ministry export

std::function<QString(QWidget *)> TMain::ChooseExportWorkbook = [](QWidget *parent) {
    return QFileDialog::getSaveFileName(parent, LangText("Save As", "שמירה בשם"), QString(),
                                        QStringLiteral("Excel files (*.xlsx)"));
};

void TMain::N194Click()
{
    if (!DM)
        return;
    TDataSet *bills = DM->Tb_HH;
    // The bill number is read from the current row below, so the list must be open and not empty.
    AbortWithMsg(!bills->Active() || bills->IsEmpty(), LangText("Choose a bill", "בחר חשבון"));
    const int bill = int(bills->FieldByName(QStringLiteral("Num")).AsInteger());
    QString path = ChooseExportWorkbook ? ChooseExportWorkbook(this) : QString();
    if (path.isEmpty())
        return;
    // The test ignores case: "report" becomes "report.xlsx", while "report.XLSX" is kept as typed.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    TProgressExport::Write(*DM, bill, path);
    // Comes after Write, as the desktop opens the finished file; fromLocalFile keeps a drive
    // letter from being read as a URL scheme.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
