// The sub-project window's side of the execution-report page: the data
// module's requests to the page (TContractsUi), passed on to TDivPage.
#include "DivPage.h"
#include "Main.h"

#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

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
    return bar->isHidden() ? 0 : bar->value();
}

void TMain::SetMatrixSpacePagePosition(int position)
{
    if (!DivPage)
        return;
    const QSignalBlocker block(DivPage->TrackBar1);
    DivPage->TrackBar1->setValue(position);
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
    if (CollectedMessages) {
        CollectedMessages->append(text);
        return;
    }
    TContractsDialogs::ShowMessage(text);
}
