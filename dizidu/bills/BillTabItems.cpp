// TBills: the bills tab's further items — the bill's file link, the bills
// summary, the column chooser, the edited titles and the direct print with
// the back-to-back expense bills.
#include "Bills.h"
#include "BillControl.h"
#include "HHFWRikuz.h"
#include "HHRep_Perut.h"
#include "HH_Kotarot.h"
#include "HHctrl.h"
#include "RikuzHHRep.h"
#include "SelectHhCol.h"
#include "TofesHahanaRep.h"
#include "TofesHahanaRagilRep.h"

#include "dizidu/contracts/BillRowRewritten.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/WholeExecutionMatrix.h"

#include "business/MainProgramLookups.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukPrintSetup.h"

#include <QApplication>

namespace {

// Local to this file through the unnamed namespace. It does not return, so code after a call can
// rely on the refused condition being false.
[[noreturn]] void refuse(TContractsUi &ui, const QString &text)
{
    ui.ShowMessage(text);
    throw NukAbort();
}

} // namespace

// Asks the database for the given number, so the bill need not be the list's current row. A number
// without a stored row gives an empty string.
QString TBills::BillFileLink(int num) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Link_HH FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Link_HH")).AsString();
}

// Stores a link for the bill, and does nothing without a bill number or a path. An empty path
// therefore does not clear an existing link.
void TBills::LinkBillFile(int num, const QString &path)
{
    if (num == 0 || path.isEmpty())
        return;
    // The document's key (a link into the archive or the file's own path);
    // no file is copied.
    const QString key = GetDocumentKey(m_dm.DB, path);
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET Link_HH=:Link WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    // Only the first 200 characters of the key are stored.
    q->ParamByName(QStringLiteral("Link")).SetAsString(key.left(200));
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
    // The UPDATE went past the list's dataset, so the rewritten row is announced only once it is
    // stored.
    BillRowRewritten(m_dm, pr(), tpr(), num);
}

// Works on the open bill list itself, so a closed list prints nothing.
void TBills::PrintBillsSummary()
{
    TNukTable &hh = *m_dm.Tb_HH;
    if (!hh.Active())
        return;
    TRikuzHHRep report(m_dm, &hh);
    // The list's own page header, not the printed bill's.
    report.StandAlone = true;
    InstallNukPreview();
    report.PreviewModal();
}

// The chooser works directly on the column set of the printer's HHRep_Perut page, so its choices
// reach later printouts without being copied. FormCreate runs once, right after construction.
void TBills::ChooseBillPrintColumns()
{
    if (m_dm.IsCustomer1270() && m_dm.ContractKind(0) == 2)
        refuse(m_dm.Ui(), QStringLiteral("לא ניתן לבחור עמודות לתת פרויקט הוצאות"));
    THHctrl &printer = PrintService();
    // One chooser for the program run: the choice stays between printouts.
    if (!m_columnChooser) {
        m_columnChooser = new TSelectHhCol(m_dm.DB, printer.HHRep_Perut->Columns, QApplication::activeWindow());
        m_columnChooser->FormCreate();
    }
    Dialogs->ShowColumnChooser(*m_columnChooser);
}

// Fills four throwaway labels through the page's own title code and returns their captions. The
// override is switched off first so that the titles are computed afresh, which also means that a
// call drops titles edited earlier. Without a bill it returns four empty strings and leaves the
// override alone.
std::array<QString, 4> TBills::ComputedBillTitles()
{
    std::array<QString, 4> titles;
    THHRep_Perut &page = *PrintService().HHRep_Perut;
    if (currentBillNum() == 0)
        return titles;
    page.TitlesOverridden = false;
    TQRLabel a(nullptr), b(nullptr), c(nullptr), d(nullptr);
    page.FillPageTitles(&a, &b, &c, &d);
    return {a.Caption, b.Caption, c.Caption, d.Caption};
}

// The dialog starts from the computed titles, not from an earlier edit. Cancelling leaves the
// override off, because ComputedBillTitles has already cleared it.
void TBills::EditBillTitles()
{
    THHRep_Perut &page = *PrintService().HHRep_Perut;
    if (currentBillNum() == 0)
        return;
    std::array<QString, 4> titles = ComputedBillTitles();
    if (!Dialogs->AskBillTitles(titles))
        return;
    // Used instead of the computed titles until the bills grid moves on (or
    // the next printout has used them).
    page.OverriddenTitles = titles;
    page.TitlesOverridden = true;
    // Remembers which bill the edited titles belong to.
    m_titlesFor = currentBillNum();
}

// Prints the current bill and then, for a back-to-back contract, each expense bill it took. The
// contract and bill lists move during the run and are brought back at the end.
void TBills::PrintCurrentBillDirect()
{
    // The program's dialogs print through the bills' printer.
    PrintService();
    const int num = currentBillNum();
    if (num == 0)
        return;
    if (!Dialogs->AskPrintSetup())
        throw NukAbort();
    TNukTable &tpr = *m_dm.Tb_Tpr;
    // Copied now because the contract table moves below, and these keys are needed for the query
    // and the way back.
    const QString p = pr(), t = tpr.FieldByName(QStringLiteral("Tpr")).AsString();
    Dialogs->PrintToPrinter();
    if (!IsContractB2B())
        return;
    // The expense contracts' bills that this bill took, each printed the
    // same way on its own contract; then back to this contract and bill.
    QList<QPair<QString, int>> taken;
    {
        // The whole list is read and the query released before printing starts to move the
        // contract table.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT b.Tpr,b.Num FROM ctB2BHH a INNER JOIN ctHH b ON (a.Pr=b.Pr AND a.TprKbl=b.Tpr AND "
                                 "a.NumKbl=b.Num)")
               << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num ORDER BY b.Tpr,b.Num");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(p);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(t);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->Open();
        for (; !q->Eof(); q->Next())
            taken.append({q->FieldByName(QStringLiteral("Tpr")).AsString(), int(q->FieldByName(QStringLiteral("Num")).AsInteger())});
    }
    // The order matters: the contract first, then its bills, then the bill. Without reopening, the
    // number would be looked up among the previous contract's bills.
    const auto locate = [this, &tpr](const QString &contract, int bill) {
        if (!tpr.Locate(QStringLiteral("Tpr"), contract))
            return false;
        OpenBillsDataset(m_dm.Ds_Tpr);
        return m_dm.Tb_HH->Locate(QStringLiteral("Num"), bill);
    };
    // The destructor makes the way back run after the last bill and also when printing throws. It
    // is declared after the lambda and keys it uses, so they are still alive when it runs.
    struct TBack
    {
        std::function<void()> run;
        ~TBack() { run(); }
    } back{[&] {
        locate(t, num);
        Tb_HHAfterScroll();
        Q_EMIT ContractReturned();
    }};
    for (const auto &[contract, bill] : taken)
        if (locate(contract, bill))
            Dialogs->PrintToPrinter();
}

// A closed or empty contract table, a missing field and a null all count as not back-to-back.
bool TBills::IsContractB2B() const
{
    const TField *f = m_dm.Tb_Tpr->Active() && !m_dm.Tb_Tpr->IsEmpty() ? m_dm.Tb_Tpr->FindField(QStringLiteral("B2B"))
                                                                     : nullptr;
    return f && !f->IsNull() && f->AsBoolean();
}

// Moves the shared files table between the contract's bills and the framework bills. It is closed
// before its master changes and reopened only if the new master's list is open. When the master is
// already right, nothing is touched.
void TBills::ShowBillFiles(bool framework)
{
    TNukTable &files = *m_dm.Tb_Files;
    TDataSource *master = framework ? m_dm.Ds_HHFW : m_dm.Ds_HH;
    if (files.MasterSource() == master)
        return;
    files.Close();
    files.SetMasterSource(master);
    TDataSet *bills = framework ? static_cast<TDataSet *>(m_dm.Tb_HHFW) : static_cast<TDataSet *>(m_dm.Tb_HH);
    if (bills->Active())
        files.Open();
}

void TBills::PrintFrameworkContractorsSummary()
{
    THHFWRikuz summary(m_dm, QApplication::activeWindow());
    summary.exec();
}

QString TBills::CurrentBillFileLink() const
{
    return BillFileLink(currentBillNum());
}

void TBills::LinkCurrentBillFile(const QString &path)
{
    LinkBillFile(currentBillNum(), path);
}

// With no bill in the list, the tab gets the contract's own keys and bill number 0. Otherwise all
// three keys come from the bill row, so they belong together.
void TBills::ShowBillControlTab(QWidget *tab)
{
    const bool bill = m_dm.Tb_HH->Active() && !m_dm.Tb_HH->IsEmpty();
    ShowBillControl(m_dm, tab, bill ? CurrentText(m_dm.Tb_HH, "Pr") : CurrentText(m_dm.Tb_Tpr, "Pr"),
                    bill ? CurrentText(m_dm.Tb_HH, "Tpr") : CurrentText(m_dm.Tb_Tpr, "Tpr"),
                    bill ? currentBillNum() : 0);
}

// Needs an open matrix. The matrix is refreshed twice, once whole for the report and once more for
// the screen after the report has closed.
void TBills::PrintPreparationForm(int spaceColumns, const QString &billNumber)
{
    TDataSet *matrix = m_dm.Tb_DivSp;
    if (!matrix || !matrix->Active())
        return;
    // The matrix returns to its row afterwards.
    const QString sa = matrix->IsEmpty() ? QString() : matrix->FieldByName(QStringLiteral("Sa")).AsString();
    {
        // The form lists every item, not the page of items shown: the
        // matrix is built whole for it, and the page again after.
        const TWholeExecutionMatrix whole(m_dm);
        // Must run while the whole-matrix object is alive. That object ends with this block, so
        // the refresh after it builds the page again.
        m_dm.RefreshDivSp();
        TTofesHahanaRep report(m_dm, matrix);
        report.SpaceColumns = spaceColumns;
        report.BillNumber = billNumber;
        InstallNukPreview();
        report.PreviewModal();
    }
    // Set before the refresh, so that the rebuild can already know which item to return to. An
    // empty matrix has no item, and both return steps are skipped.
    if (!sa.isEmpty())
        m_dm.ReturnToSa = sa;
    m_dm.RefreshDivSp();
    if (!sa.isEmpty())
        matrix->Locate(QStringLiteral("Sa"), sa);
}

// The report takes its data from the data module, so the item table is only checked for being open
// and is not passed on.
void TBills::PrintRegularPreparationForm(const QString &billNumber)
{
    TDataSet *div = m_dm.Tb_Div;
    if (!div || !div->Active())
        return;
    TTofesHahanaRagilRep report(m_dm);
    report.BillNumber = billNumber;
    InstallNukPreview();
    report.PreviewModal();
}
