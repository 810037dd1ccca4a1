// The invoice window's header: the work month, the dates, the key change
// (project, supplier, number) with its base data, and the payments panel.
#include "HmForm.h"
#include "GuardedAction.h"

#include "CopyOrder.h"
#include "CopyTm.h"
#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceLineRules.h"
#include "InvoiceFormServices.h"
#include "InvoicePrintRequest.h"
#include "NoteRules.h"
#include "RowValues.h"
#include "UpdateMainInfo.h"
#include "HmFrame.h"
#include "PizulHm.h"

#include "business/ApprovalEngine.h"
#include "business/ItemPrices.h"
#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/ScanForm.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/SupplierItemSearch.h"
#include "ui/reports/NukQuickRep.h"

#include <QDateTime>
#include <QCheckBox>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <cmath>

namespace Dunra {

using namespace RowValues;

// ---------------------------------------------------------------- header

void THmForm::StepWorkMonth(bool up)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    // A field can be written only while its row is being edited, so the edit is opened here. It is
    // not posted: the new month stays pending with the rest of the header.
    if (hm.State() == TDataSetState::dsBrowse)
        hm.Edit();
    TField &month = F(hm, "WorkMom");
    if (month.ReadOnly)
        return;
    QDate next;
    // An empty month starts from the month before the invoice date, whichever way the user steps:
    // 31 March 2024 less a month is 29 February, stored as 15 February. Without an invoice date it
    // is the current month, with no step back.
    if (month.IsNull()) {
        const QDate base = IsNull(hm, "Tar") ? Today() : F(hm, "Tar").AsDateTime().date().addMonths(-1);
        next = QDate(base.year(), base.month(), 15);
    } else {
        // The month is kept as its 15th day, whatever day was stored. Stepping up from 31 January
        // 2024 gives 29 February, then 15 February; stepping down from 15 January gives 15
        // December of the year before.
        const QDate d = month.AsDateTime().date().addMonths(up ? 1 : -1);
        next = QDate(d.year(), d.month(), 15);
    }
    month.SetAsDateTime(QDateTime(next, QTime(0, 0)));
}

void THmForm::ShowLineNote()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    m_dm.Notes->ShowInvoiceLineNote(S(hm, "Pr"), I(hm, "Spk"), *m_dm.Tb_HmDet2, ShowNoteForm);
}

void THmForm::pickDate(const char *field, QWidget *button)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active())
        return;
    GetDateForm()->PickDate(F(hm, field), button);
}

// Counts in the database and not in the open lines, so a line still being typed does not count.
// Failed empty or 0 is an ordinary line: of two lines with 0 and 5 one is counted, and the answer
// is true.
bool THmForm::HasExceptionalLines() const
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE Failed IS NOT NULL AND Failed<>0 AND Pr=:Pr "
                                 "AND Spk=:Spk AND Hm=:Hm"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
                      q.ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
                  })
               .toInt() > 0;
}

// Writes past Tb_Hm2, so the dataset's own edit and post events do not run and the open row shows
// the old date until it is reopened. ChangeBaseData does that after its commit.
void THmForm::UpdateInvoiceDate(const QDateTime &date)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE Hm SET Tar=:Tar WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(date);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
}

void THmForm::ChangeBaseData()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // The check and the post of pending edits come before the dialog, so the old key and date are
    // taken from a row that is already stored.
    m_dm.Invoices->CheckInvoiceEditable(true);
    if (hm.IsEditing())
        hm.Post();
    TUpdateMainInfo dialog(m_dm.Tb_Pr2, m_dm.Tb_Spk2, this);
    // The old key is kept in copies because it is needed after the dialog has changed its own
    // values, both to find the stored invoice and to see what changed.
    const QString oldPr = S(hm, "Pr"), oldHm = S(hm, "Hm");
    const int oldSpk = I(hm, "Spk");
    dialog.Pr = oldPr;
    dialog.Spk = oldSpk;
    dialog.Num = oldHm;
    dialog.ShowDate = true;
    dialog.Date = F(hm, "Tar").AsDateTime();
    const QDateTime oldTar = dialog.Date;
    if (!ShowUpdateMainInfo(dialog))
        return;
    // A date alone is not applied: the date box goes with a key change.
    if (dialog.Pr == oldPr && dialog.Spk == oldSpk && dialog.Num == oldHm)
        return;
    const int oldSevev = I(hm, "SugSevev");
    // Declared outside the transaction's block because it is filled inside and run after the
    // commit.
    std::function<QStringList()> moveFiles;
    {
        // The date and the key change together or not at all.
        DbTransaction tx(RequireConnection(m_dm.DB));
        // The date goes first, while the invoice still has the old key: UpdateInvoiceDate finds it
        // by the key in Tb_Hm2, which would match nothing after ChangeInvoiceKey. Only the day is
        // compared, so a different hour on the same day is no change.
        if (dialog.Date.isValid() && dialog.Date.date() != oldTar.date())
            UpdateInvoiceDate(dialog.Date);
        moveFiles = m_formServices.ChangeInvoiceKey(m_dm, oldPr, oldSpk, oldHm, dialog.Pr, dialog.Spk, dialog.Num,
                                                    S(hm, "FileName2"));
        tx.commit();
    }
    m_changed = true;
    // The files follow only the committed change; what did not move is
    // told, never skipped silently.
    if (moveFiles) {
        const QStringList problems = moveFiles();
        if (!problems.isEmpty())
            m_dm.Ui().ShowMessage(LangText("These files were not moved:\n", "הקבצים הבאים לא הועברו:\n")
                                  + problems.join(QLatin1Char('\n')));
    }
    hm.Close();
    hm.Open();
    const QVariantList key{dialog.Pr, dialog.Spk, dialog.Num};
    // The open set may not include the invoice under its new key, so it is then opened by itself.
    // If even that does not find it, there is nothing left to show and the window closes.
    if (!hm.Locate(QStringLiteral("Pr;Spk;Hm"), key)) {
        m_dm.Invoices->OpenSingleInvoice(dialog.Pr, dialog.Spk, dialog.Num);
        if (!hm.Locate(QStringLiteral("Pr;Spk;Hm"), key)) {
            CloseForInvoiceGone();
            return;
        }
    }
    // Where the supplier decides the approval round, a new supplier may call for a different one.
    // The value read before the key change is compared with the supplier's default, and the user
    // is asked only if they differ; declining keeps the old round.
    if (dialog.Spk != oldSpk && m_dm.Approval->IsSugSevevBySupplier()) {
        const int supplierSevev = m_dm.Approval->DefaultSugSevev(QString(), dialog.Spk);
        if (supplierSevev != oldSevev &&
            m_dm.Ui().AskOkCancel(QStringLiteral("סוג הסבב המוגדר כעת אינו תואם לסוג הסבב שנקבע לספק/קבלן. האם להחליף "
                                                 "לסוג הסבב שנקבע לספק/קבלן?"),
                                  false)) {
            TInvoiceRules::TRulesOff off(*m_dm.Invoices);
            hm.Edit();
            F(hm, "SugSevev").SetAsInteger(supplierSevev);
            hm.Post();
        }
    }
}

// ---------------------------------------------------------------- payments

void THmForm::ShowPaymentsPanel(bool show)
{
    // Both tables are read afresh each time the panel is shown, so it does not show rows from an
    // earlier opening. Hiding it leaves them open.
    if (show) {
        m_dm.Tb_Sugim->Close();
        m_dm.Tb_Sugim->Open();
        m_dm.Tb_Hm_Hitkabel->Close();
        m_dm.Tb_Hm_Hitkabel->Open();
    }
    PaymentsPanel->setVisible(show);
}

} // namespace Dunra
