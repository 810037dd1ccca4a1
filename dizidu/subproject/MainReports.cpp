// The sub-project menu's tables, reports and backups: the rules that enable
// its items when it opens, the print shortcuts of the tabs, the cost report
// by space and resource, the two workbooks of the cost analysis and the
// contract's backup and restore.
#include "Main.h"

#include "ContractBackup.h"
#include "CostAnalysisPage.h"
#include "CostAnalysisWorkbook.h"
#include "EstimateSummary.h"
#include "EstimateSummaryOptions.h"
#include "PageControl.h"
#include "ResourceDivision.h"
#include "BoqPage.h"
#include "BillsPage.h"
#include "DivPage.h"
#include "ComparisonPage.h"
#include "dizidu/contracts/Projects.h"

#include "business/CustomerNumber.h"
#include "dizidu/tools/BprazRepLong.h"
#include "dizidu/tools/ChaptersForm.h"
#include "dizidu/tools/ContractPrintout.h"
#include "dizidu/tools/ThumimForm.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "SubprojectPage.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/GridToExcel.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukQuickRep.h"
#include "platform/report/ReportItems.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/BillPrints.h"

#include <QCursor>
#include <QDate>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QMenuBar>

namespace {

bool frameworkContract()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return false;
    const TField *f = DM->Tb_Tpr->FindField(QStringLiteral("Misgeret"));
    return f && !f->IsNull() && f->AsInteger() != 0;
}

// A listing printed without a title on its page: the print job and the
// files kept from the preview are still named after the page and the
// contract.
void previewListingNamed(TNukGrid *grid, const QString &page)
{
    auto report = GridReport(grid, QString(), QString(), QString(), QString(), false);
    report->ReportTitle = page + QLatin1Char(' ') + CurrentText(DM->Tb_Tpr, "Pr") + QLatin1Char('-') + CurrentText(DM->Tb_Tpr, "Tpr");
    InstallNukPreview();
    report->PreviewModal();
}

} // namespace

void TMain::MakeAvailable(QAction *a)
{
    if (!a)
        return;
    a->setEnabled(true);
    a->setToolTip(QString());
    a->setProperty("notAvailable", QVariant());
}

void TMain::PrintBoqReport(int mode, bool withoutPrices)
{
    // The contract's bill of quantities and its chapters summary; from the
    // contract tab the printout keeps the contract's terms.
    if (DM)
        TContractPrintout::Instance(*DM).Preview(ContractPrintWithTerms, mode, withoutPrices);
}

void TMain::BuildReportMenus()
{
    const auto on = [this](const char *name, std::function<void()> fn) {
        QAction *a = MenuItem(QLatin1String(name));
        MakeAvailable(a);
        connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
    };
    on("N36", [this] { N36Click(); });
    on("N88", [this] { N88Click(); });
    on("N54", [this] { N54Click(); });
    on("N58", [this] { N58Click(); });
    on("N59", [this] { N59Click(); });
    on("N60", [this] { N60Click(); });
    on("N85", [this] { PrintResourceDivisionBySpaces(); });
    on("N197", [this] { N197Click(); });
    on("N198", [this] { N198Click(); });
    on("N180", [this] { N180Click(); });
    on("N75", [this] { N75Click(); });
    on("N76", [this] { N76Click(); });
    // The windows of other subsystems wait for their issues.
    const QString windowLater = LangText("This window is not available yet", "חלון זה אינו זמין עדיין");
    for (const char *name : {"N98", "N162"})
        if (QAction *a = MenuItem(QLatin1String(name)); a && a->property("notAvailable").toBool())
            a->setToolTip(windowLater);
    if (auto *reports = MainMenu1->findChild<QMenu *>(QStringLiteral("N56")))
        connect(reports, &QMenu::aboutToShow, this, [this] { N56Click(); });
    // The cost-analysis reports: short, and long with the resource and
    // parameter lines (both made once).
    if (CostAnalysisPage && CostAnalysisPage->N126 && CostAnalysisPage->N127) {
        MakeAvailable(CostAnalysisPage->N126);
        MakeAvailable(CostAnalysisPage->N127);
        connect(CostAnalysisPage->N126, &QAction::triggered, this, Guarded([this] {
                    static QPointer<TBprazRep> report;
                    if (!report)
                        report = new TBprazRep(*DM, DM);
                    report->ExcelGrid = CostAnalysisPage->NukGrid11;
                    report->PreviewModal();
                }));
        connect(CostAnalysisPage->N127, &QAction::triggered, this, Guarded([this] {
                    static QPointer<TBprazRepLong> report;
                    if (!report)
                        report = new TBprazRepLong(*DM, DM);
                    report->ExcelGrid = CostAnalysisPage->NukGrid11;
                    report->WithDetails = true;
                    report->PreviewModal();
                }));
    }
    // The cost summaries by the three prices.
    if (CostAnalysisPage) {
        for (QAction *a : {CostAnalysisPage->N181, CostAnalysisPage->N182, CostAnalysisPage->N183}) {
            if (!a)
                continue;
            MakeAvailable(a);
            connect(a, &QAction::triggered, this, Guarded([this, a] { PrintCostSummary(a); }));
        }
    }
    // The cost-analysis tab's print item of the same summary, over the
    // items the tab shows.
    if (CostAnalysisPage && CostAnalysisPage->N179) {
        MakeAvailable(CostAnalysisPage->N179);
        connect(CostAnalysisPage->N179, &QAction::triggered, this, Guarded([this] {
                    if (AskEstimateSummaryOptions())
                        ExportEstimateSummary(DM->Tb_Bpraz);
                }));
    }
}

void TMain::N9Click()
{
    if (auto *reports = MainMenu1->findChild<QMenu *>(QStringLiteral("N56")))
        reports->menuAction()->setEnabled(!frameworkContract());
    if (QAction *n59 = MenuItem(QStringLiteral("N59")))
        n59->setEnabled(DM && DM->IsSpaceContract(0));
    if (QAction *n194 = MenuItem(QStringLiteral("N194")))
        n194->setEnabled(PageControl1->ActivePage() == TabHH);
}

void TMain::N56Click()
{
    // Nothing shows the item again once hidden, as the customer's setting
    // never changes while the program runs.
    if (DM && IsCustomer1590(DM->DB))
        if (QAction *n180 = MenuItem(QStringLiteral("N180")))
            n180->setVisible(false);
}

void TMain::N36Click()
{
    {
        TChaptersForm form(*DM, this);
        form.ShowModal();
    }
    // The structure may have changed under the active page.
    PageControl1Change(nullptr);
}

void TMain::N88Click()
{
    TThumimForm form(*DM, this);
    form.ShowModal();
}

void TMain::N54Click()
{
    showPrintPages(TabKK, PageControlKK, TabKK_Ragil);
}

void TMain::showPrintPages(QWidget *page, TPageControl *views, QWidget *view)
{
    // The pages open as a click on their tabs opens them: a page switched
    // to silently shows no items (its data are read on the switch) and
    // its print has nothing to print. A switch refused (an edit that
    // cannot be left) prints nothing.
    // A view that stands on the main pages itself (no spaces) is the page.
    QWidget *shown = view && PageControl1->indexOf(view) >= 0 ? view : page;
    PageControl1->SetActivePage(shown);
    if (PageControl1->ActivePage() != shown)
        return;
    if (shown == page && views && view) {
        views->SetActivePage(view);
        if (views->ActivePage() != view)
            return;
    }
    SpeedButton9Click();
}

void TMain::N58Click()
{
    showPrintPages(TabDiv, PageControlDiv, TabDiv_Ragil);
}

void TMain::N59Click()
{
    // The menu offers it for a contract by spaces only (N9Click); the item
    // run by any other way on another contract has no matrix to print.
    if (!DM || !DM->IsSpaceContract(0))
        return;
    showPrintPages(TabDiv, PageControlDiv, TabDiv_Sp);
}

void TMain::N60Click()
{
    showPrintPages(TabHoz, nullptr, nullptr);
}

bool TMain::ActivePageHasPrint() const
{
    QWidget *page = PageControl1 ? PageControl1->ActivePage() : nullptr;
    if (!page || page == TabPratim || page == Tab_B2B)
        return false;
    // The named item lists of the comparison have no print of their own.
    if (page == TabHashvaa && ComparisonPage && ComparisonPage->PageControl4
        && ComparisonPage->PageControl4->ActivePage() == ComparisonPage->ReshimotSaTab)
        return false;
    return true;
}

void TMain::UpdatePrintButton()
{
    if (SpeedButton9)
        SpeedButton9->setVisible(ActivePageHasPrint());
}

void TMain::SpeedButton9Click()
{
    QWidget *page = PageControl1->ActivePage();
    if ((page == TabKK || page == TabKK_Ragil) && BoqPage && BoqPage->Print_KK) {
        ContractPrintWithTerms = false;
        BoqPage->Print_KK->popup(QCursor::pos());
    } else if (page == TabHH && BillsPage && BillsPage->PrintMenu)
        BillsPage->PrintMenu->popup(QCursor::pos());
    else if (page == TabDiv && PageControlDiv->ActivePage() == TabDiv_Sp && DivPage && DM->BillPrints) {
        // The form of the bill being reported, over the matrix as shown.
        const int num = DivPage->Edit3->text().toInt();
        DM->WarnFinalBillIssued(num);
        DM->BillPrints->PrintPreparationForm(DivPage->NukGrid3->ColumnCount(), DivPage->Edit3->text());
    }
    else if (IsDivRagilActive() && DivPage && PreviewRegularPreparationForm)
        // The regular form of the bill being reported.
        PreviewRegularPreparationForm(DivPage->Edit1->text());
    else if (page == TabHoz) {
        // The contract document, its bill of quantities, the approvals page
        // and the chapters summary; a contract by spaces asks how its bill
        // of quantities prints, as the BoQ tab's print does.
        ContractPrintWithTerms = true;
        if (DM->IsSpaceContract() && BoqPage && BoqPage->Print_KK)
            BoqPage->Print_KK->popup(QCursor::pos());
        else
            TContractPrintout::Instance(*DM).Preview(true, 0, BoqPage && BoqPage->N174 && BoqPage->N174->isChecked());
    } else if (page == TabBpraz && CostAnalysisPage && CostAnalysisPage->PageTahshiv) {
        QWidget *inner = CostAnalysisPage->PageTahshiv->ActivePage();
        if (inner == CostAnalysisPage->TabNituah)
            CostAnalysisPage->Print_Bpraz->popup(QCursor::pos());
        else if (inner == CostAnalysisPage->TabTkzMash && CostAnalysisPage->NukGrid24) {
            QString filter;
            DM->Projects->FilterCaption(filter);
            PreviewGridReport(CostAnalysisPage->NukGrid24, LangText("Resources Dizidu", "תקציב משאבים"), filter,
                              QStringLiteral("7;10"), QString(), false, false);
        }
    } else if (page == TabHashvaa && ComparisonPage && ComparisonPage->PageControl4) {
        QWidget *inner = ComparisonPage->PageControl4->ActivePage();
        if (inner == ComparisonPage->TabHashvaaKblList)
            previewListingNamed(ComparisonPage->NukGrid21, LangText("Contractors List", "רשימת קבלנים"));
        else if (inner == ComparisonPage->TabHashvaaPrc)
            previewListingNamed(ComparisonPage->NukGrid22, LangText("Prices", "הזנת מחירים"));
        else if (inner == ComparisonPage->TabHashvaaComparison && ComparisonPage->Print_Hashvaa)
            ComparisonPage->Print_Hashvaa->popup(QCursor::pos());
    } else if (page == TabHeshMisgeret && NukGrid20)
        previewListingNamed(NukGrid20, LangText("Framework Bills", "חשבונות מסגרת"));
}

void TMain::PrintResourceDivisionBySpaces()
{
    // The grid is never shown: a panel without a parent holds it; all of it
    // goes at the end, also when a step fails.
    auto panel = std::make_unique<QFrame>();
    auto *grid = new TNukGrid(panel.get());
    const TResourceDivision::TLayout layout = TResourceDivision::Prepare(*DM, *grid);
    struct TClose
    {
        TDataSet *ds;
        ~TClose() { ds->Close(); }
    } close{DM->GeneralQuery};
    PreviewGridReport(grid, TResourceDivision::Title(), TResourceDivision::Subtitle(*DM), layout.totals, QString(), true,
                      false);
}

bool TMain::AskEstimateSummaryOptions()
{
    if (AskEstimateSummary)
        return AskEstimateSummary();
    TEstimateSummaryOptions dialog(this);
    return dialog.exec() == QDialog::Accepted;
}

TDataSet *TMain::EstimateSummaryFilter() const
{
    return PageControl1->ActivePage() == TabBpraz ? DM->Tb_Bpraz : nullptr;
}

void TMain::N197Click()
{
    if (AskEstimateSummaryOptions())
        ExportEstimateSummary(nullptr);
}

void TMain::N198Click()
{
    if (AskEstimateSummaryOptions())
        ExportEstimateSummary(EstimateSummaryFilter());
}

QString TMain::ExportEstimateSummary(TDataSet *filter)
{
    std::optional<QStringList> items;
    if (filter) {
        // The items the filtered view shows, as they stand.
        QStringList codes;
        if (filter->Active()) {
            const int sa = filter->FieldByName(QStringLiteral("Sa")).Index();
            for (int row = 0; row < filter->RecordCount(); ++row)
                codes << filter->RowValue(row, sa).toString();
        }
        items = codes;
    }
    const QString path = ChooseExportPath(LangText("Estimation Summary", "רכוז תחשיב"), QStringLiteral("NukExcel"),
                                          QStringLiteral("xlsx"), this);
    TEstimateSummary::Write(*DM, items, TEstimateSummary::AreaFText(), TEstimateSummary::AreaMText(), path);
    OpenExportedFile(path);
    return path;
}

void TMain::N180Click()
{
    std::unique_ptr<TGetQuery> query = TCostAnalysisWorkbook::Query(*DM);
    QueryToExcel(query.get(), LangText("Cost Analysis ", "ניתוח עלויות ") + CurrentText(DM->Tb_Tpr, "Pr") + QLatin1Char('-')
                                  + CurrentText(DM->Tb_Tpr, "Tpr"));
}

void TMain::N75Click()
{
    TContractBackup::Backup(*DM, QDate::currentDate());
}

void TMain::N76Click()
{
    // The window shows the restored contract: rows it kept from before
    // could be posted back over the restore by the next edit.
    if (TContractBackup::Restore(*DM))
        NukListBoxNoDb2Change();
}

namespace {

// The first occurrence of from (any case) in the text of the lines becomes
// to; the lines keep their count.
void replaceFirst(QStringList &lines, const QString &from, const QString &to)
{
    for (QString &line : lines) {
        const qsizetype at = line.indexOf(from, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            line.replace(at, from.size(), to);
            return;
        }
    }
}

} // namespace

void TMain::PrintCostSummary(QAction *item)
{
    if (!DM || !CostAnalysisPage || !item)
        return;
    // The columns the report reads as the price and the cost trade places
    // with those of the chosen price for the print.
    QString price, cost;
    if (item == CostAnalysisPage->N182) {
        price = QStringLiteral("PrcWithFac");
        cost = QStringLiteral("AlutWithFac");
    } else if (item == CostAnalysisPage->N183) {
        price = QStringLiteral("BprazForcedPrc");
        cost = QStringLiteral("ForcedAlut");
    }
    TQuery *items = DM->Tb_Bpraz;
    // Asked for before the cost-analysis tab has read its items: read them
    // as the tab does, so the price columns have a statement to trade in.
    if (!items->Active())
        DM->Analyses->OpenBpraz(true);
    const auto as = [](const QString &name) -> QString { return QStringLiteral("as ") + name; };
    if (!price.isEmpty()) {
        QStringList lines = items->SQL.Lines();
        replaceFirst(lines, as(QStringLiteral("PrcBp")), as(QStringLiteral("Dumy1")));
        replaceFirst(lines, as(QStringLiteral("AlutBp")), as(QStringLiteral("Dumy2")));
        replaceFirst(lines, as(price), as(QStringLiteral("PrcBp")));
        replaceFirst(lines, as(cost), as(QStringLiteral("AlutBp")));
        replaceFirst(lines, as(QStringLiteral("Dumy1")), as(price));
        replaceFirst(lines, as(QStringLiteral("Dumy2")), as(cost));
        items->Close();
        items->SQL.Assign(lines);
        items->Open();
    }
    static QPointer<TBprazRepLong> report;
    if (!report)
        report = new TBprazRepLong(*DM, DM);
    report->ExcelGrid = CostAnalysisPage->NukGrid11;
    report->WithDetails = false;
    const QString title = report->aKoteret1->Caption;
    // The title, and the columns of the analysis, come back also when the
    // preview fails.
    const bool reopen = !price.isEmpty();
    const auto restore = [&] {
        if (report)
            report->aKoteret1->Caption = title;
        if (reopen) {
            items->Close();
            DM->Analyses->OpenBpraz(true);
        }
    };
    report->aKoteret1->Caption = title + QLatin1Char(' ') + item->text();
    try {
        if (PreviewCostSummary)
            PreviewCostSummary(*report);
        else
            report->PreviewModal();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
