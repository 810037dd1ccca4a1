// The invoice window's lines: their menu, the mandatory fields, values
// copied across lines, an exceptional line approved, and lines pulled from
// delivery notes.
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

namespace Dunra {

using namespace RowValues;

// ---------------------------------------------------------------- lines

template <typename F>
void THmForm::forEachLine(F &&f)
{
    // Walks the lines in the dataset's order until f returns false, then goes back to the line the
    // user was on. f may edit and post the line it is given, but must leave it out of edit state
    // before the walk moves on.
    TNukTable &det = *m_dm.Tb_HmDet2;
    // 0 stands for no line to go back to, as when the invoice has no lines.
    const int ln = det.IsEmpty() ? 0 : I(det, "Ln");
    // Runs on every way out, also when f throws. Without it the grid would stay frozen after a
    // failed line, with the cursor wherever the walk stopped.
    struct Back {
        TNukTable &det;
        int ln;
        ~Back()
        {
            det.EnableControls();
            if (ln && det.Active())
                det.Locate(QStringLiteral("Ln"), ln);
        }
    } back{det, ln};
    det.DisableControls();
    for (det.First(); !det.Eof(); det.Next())
        if (!f(det))
            return;
}

void THmForm::makeLinesMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(LangText("Pull open orders", "משוך הזמנות פתוחות"));
    N2 = PopupMenu1->addAction(LangText("Copy the charged sub-project to all items", "העתק תת פרויקט לחיוב לכל הפריטים"));
    N3 = PopupMenu1->addAction(LangText("Copy the space to all items", "העתק חלל לכל הפריטים"));
    PopupMenu1->addSeparator();
    N5 = PopupMenu1->addAction(LangText("Update the submitted price of all items", "עדכן מחיר מוגש לכל הפריטים"));
    N6 = PopupMenu1->addAction(LangText("Update the approved price of all items", "עדכן מחיר מאושר לכל הפריטים"));
    // The order road comes with the lines' pull tools.
    connect(N1, &QAction::triggered, this, [this] { guarded(m_dm, [&] { PullOrderLines(); }); });
    // The text passed here is the name of the line field to copy. The charged sub-project and the
    // space go to all lines by one SQL update, while the two prices below go line by line to lines
    // of the same item.
    connect(N2, &QAction::triggered, this, [this] { guarded(m_dm, [&] { CopyToAllLines(QStringLiteral("TprLeHiyuv")); }); });
    connect(N3, &QAction::triggered, this, [this] { guarded(m_dm, [&] { CopyToAllLines(QStringLiteral("Sp")); }); });
    connect(N5, &QAction::triggered, this, [this] { guarded(m_dm, [&] { SetValueForSameItem(QStringLiteral("PrcMugash")); }); });
    connect(N6, &QAction::triggered, this, [this] { guarded(m_dm, [&] { SetValueForSameItem(QStringLiteral("ForcedPrc")); }); });
    // The grid sends customContextMenuRequested only under this policy. The point comes in the
    // viewport's coordinates, so it is mapped through the viewport and not through the grid, or
    // the menu would open shifted by the headers.
    NukGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NukGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(NukGrid1->viewport()->mapToGlobal(at)); });
}

bool THmForm::CheckLineMandatoryFields()
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty())
        return true;
    // The resource is demanded only when both setup values are on; one of them alone does not stop
    // the user here.
    const bool forceMash = GetSetupValue(m_dm.DB, QStringLiteral("ForceMash")).toBool() &&
                           GetSetupValue(m_dm.DB, QStringLiteral("ForceMashStopInsert")).toBool();
    // The demand for a space is set per project. If the project is not found or the value is
    // empty, toInt gives 0 and nothing is demanded.
    const bool forceSp =
        Scalar(m_dm.DB, QStringLiteral("SELECT ForceSpInHm AS v FROM Pr WHERE Pr=:Pr"), [&](TSpeedQuery &q) {
            q.ParamByName(QStringLiteral("Pr")).SetAsString(S(*m_dm.Tb_Hm2, "Pr"));
        }).toInt() != 0;
    if (!forceMash && !forceSp)
        return true;
    QString refusal;
    // The line number is carried out of the walk because forEachLine returns to the starting line
    // when it ends; the move to the faulty line has to come after that.
    int at = 0;
    forEachLine([&](TNukTable &line) {
        if (forceMash && IsNull(line, "Mash"))
            refusal = QStringLiteral("חובה להזין משאב!");
        else if (forceSp && IsNull(line, "Sp"))
            refusal = QStringLiteral("חובה להזין חלל!");
        if (!refusal.isEmpty())
            at = I(line, "Ln");
        return refusal.isEmpty();
    });
    if (refusal.isEmpty())
        return true;
    // The user is shown the line that lacks it.
    det.Locate(QStringLiteral("Ln"), at);
    m_dm.Ui().ShowMessage(refusal);
    return false;
}

void THmForm::SetValueForSameItem(const QString &field)
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty())
        return;
    if (det.IsEditing())
        det.Post();
    // Item and value are copied out before the walk, which moves the cursor off the line they come
    // from. With items A, B, A and the cursor on the first, the third line gets its value and the
    // second stays as it is. An empty value is copied too.
    const QString item = S(det, "Item");
    const QVariant value = det.FieldByName(field).Value();
    forEachLine([&](TNukTable &line) {
        if (S(line, "Item") == item) {
            line.Edit();
            // Each line goes through the dataset, so its edit and post events run, unlike in
            // CopyToAllLines. A failing line is cancelled and ends the walk, while lines already
            // posted keep the new value.
            try {
                line.FieldByName(field).SetValue(value);
                line.Post();
            } catch (...) {
                if (line.IsEditing())
                    line.Cancel();
                throw;
            }
        }
        return true;
    });
    ShowTotals();
}

void THmForm::CopyToAllLines(const QString &field)
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty())
        return;
    // An empty value is not spread over the lines: the user is told, and NukAbort ends the action.
    if (IsNull(det, field.toLatin1().constData())) {
        m_dm.Ui().ShowMessage(field == QLatin1String("Sp") ? QStringLiteral("לא מוגדר חלל בפריט זה.")
                                                           : QStringLiteral("לא מוגדר תת פרויקט לחיוב בפריט זה."));
        throw NukAbort();
    }
    if (det.IsEditing())
        det.Post();
    // Taken before the lines are closed, so the cursor can return to the same line once they are
    // reopened.
    const int ln = I(det, "Ln");
    const QVariant value = det.FieldByName(field).Value();
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto q = NewSpeedQuery(m_dm.DB);
    // A column name cannot be a query parameter, so it is put into the text from two fixed names.
    // Any field other than "Sp" ends up as TprLeHiyuv, so a third field needs its own case here.
    // The update also skips the dataset's line events.
    q->SQL << QStringLiteral("UPDATE HmDet SET %1=:Value WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm")
                  .arg(field == QLatin1String("Sp") ? QStringLiteral("Sp") : QStringLiteral("TprLeHiyuv"));
    q->ParamByName(QStringLiteral("Value")).SetValue(value);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
    det.Close();
    det.Open();
    det.Locate(QStringLiteral("Ln"), ln);
}

void THmForm::ApproveExceptionalLine()
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!det.Active() || det.IsEmpty() || !right("DunraEishurHm"))
        return;
    // Pending typing is posted while the line's events are still attached, so it passes the normal
    // rules; they are taken off only for the approval itself.
    if (det.IsEditing())
        det.Post();
    // The line's own edit and post rules would compute the bits again.
    struct Off {
        TNukTable &det;
        TDataSet::Event be, ae, bp, ap;
        // The four handlers are copied in the initializer list, before the body clears them. The
        // destructor puts them back even if the approval or the post throws; otherwise later edits
        // of any line would run without their rules.
        explicit Off(TNukTable &d) : det(d), be(d.BeforeEdit), ae(d.AfterEdit), bp(d.BeforePost), ap(d.AfterPost)
        {
            d.BeforeEdit = d.AfterEdit = d.BeforePost = d.AfterPost = nullptr;
        }
        ~Off()
        {
            det.BeforeEdit = be;
            det.AfterEdit = ae;
            det.BeforePost = bp;
            det.AfterPost = ap;
        }
    } off(det);
    det.Edit();
    try {
        m_dm.InvoiceLines->ApproveExceptions(det);
        det.Post();
    } catch (...) {
        if (det.IsEditing())
            det.Cancel();
        throw;
    }
}

void THmForm::PullDeliveryNoteLines()
{
    TNukTable &hm = *m_dm.Tb_Hm2, &det = *m_dm.Tb_HmDet2;
    // All three key parts must be filled, since they are what ties a pulled line to this invoice
    // and what the dialog is given to work with.
    if (!hm.Active() || hm.IsEmpty() || IsNull(hm, "Pr") || IsNull(hm, "Spk") || IsNull(hm, "Hm"))
        return;
    if (det.IsEditing())
        det.Post();
    TCopyTm dialog(m_dm, this);
    dialog.Pr = S(hm, "Pr");
    dialog.Spk = I(hm, "Spk");
    dialog.ShowNoteForm = ShowNoteForm;
    if (!ShowCopyTm(dialog))
        return;
    TDataSet &lines = *dialog.TmDet;
    const QList<TBookmark> notes = dialog.PickedNotes();
    // With fewer than two notes picked, the picked lines are added; with two or more, all lines of
    // those notes. A single picked line is left open for the user to finish, while three picked
    // lines are each posted, because the next one needs a new row.
    if (notes.size() < 2) {
        const QList<TBookmark> picked = dialog.PickedLines();
        for (const TBookmark &b : picked) {
            lines.GotoBookmark(b);
            AddLineFromDeliveryNote(dialog, picked.size() > 1);
        }
    } else {
        for (const TBookmark &b : notes) {
            dialog.Tm->GotoBookmark(b);
            // The note's own lines, whichever way the dialog lists them.
            const QString tm = dialog.Tm->FieldByName(QStringLiteral("Tm")).AsString();
            // The note's lines are gathered as bookmarks first, so the walk that finds them is
            // over before any line is added. Each is then made current, because
            // AddLineFromDeliveryNote reads whatever row the dialog stands on.
            QList<TBookmark> ofNote;
            for (lines.First(); !lines.Eof(); lines.Next())
                if (S(lines, "Tm") == tm)
                    ofNote << lines.GetBookmark();
            for (const TBookmark &line : ofNote) {
                lines.GotoBookmark(line);
                AddLineFromDeliveryNote(dialog, true);
            }
        }
    }
    ShowTotals();
}

void THmForm::AddLineFromDeliveryNote(TCopyTm &dialog, bool postAtOnce)
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    TDataSet &src = *dialog.TmDet;
    // A new row is appended only from browse state; a row already being entered is filled instead.
    if (det.State() == TDataSetState::dsBrowse)
        det.Append();
    try {
        if (!IsNull(src, "Tm")) {
            {
                // Note and note line together name the source, so Tm's change handler is held off
                // while only the first of the two is set.
                TChangeHandlersOff off({&F(det, "Tm")});
                F(det, "Tm").SetAsString(S(src, "Tm"));
                F(det, "TmLn").SetAsInteger(I(src, "Ln"));
            }
            {
                // Item's own change handler is held off as well, so the header's deal is copied to
                // the line by a direct call, once the item is in place.
                TChangeHandlersOff off({&F(det, "Item")});
                F(det, "Item").SetValue(F(src, "Item").Value());
                m_dm.InvoiceLines->CopyHeaderDealToLine();
            }
            for (const char *field : {"Teur", "TeurYm"})
                F(det, field).SetValue(F(src, field).Value());
            F(det, "Prc").SetValue(F(src, "Prc").Value());
            m_dm.InvoiceLines->SetLineListPrice();
            F(det, "Mash").SetValue(F(src, "Mash").Value());
            // An empty space in the note does not wipe out one the new line already has. The
            // charged sub-project below is treated the same way.
            if (!IsNull(src, "Sp"))
                F(det, "Sp").SetValue(F(src, "Sp").Value());
            for (const char *field : {"ItemNuk", "Fac"})
                F(det, field).SetValue(F(src, field).Value());
            // The quantities are not taken from the note line but worked out from the new line
            // itself, which is why its note, note line and item must be filled before this point.
            F(det, "Kam").SetAsFloat(m_dm.InvoiceLines->OpenDeliveryQuantity(det));
            F(det, "KamHuzman").SetAsFloat(m_dm.InvoiceLines->OpenOrderQuantity(det));
            if (!IsNull(src, "TprLeHiyuv"))
                F(det, "TprLeHiyuv").SetValue(F(src, "TprLeHiyuv").Value());
        }
        // The row stays in edit state, with the submitted values still required when the user
        // posts it.
        if (!postAtOnce)
            return;
        // Saved at once without the submitted values, but through the whole
        // line rules: no pulled line reaches approval without its bits.
        TField &kamMugash = F(det, "KamMugash"), &prcMugash = F(det, "PrcMugash");
        // The Required flags belong to the fields and not to this row, so they are remembered and
        // put back even if the post fails. Left off, they would let later lines through without
        // submitted values.
        const bool kamRequired = kamMugash.Required, prcRequired = prcMugash.Required;
        struct Back {
            TField &k, &p;
            bool kr, pr;
            ~Back()
            {
                k.Required = kr;
                p.Required = pr;
            }
        } back{kamMugash, prcMugash, kamRequired, prcRequired};
        kamMugash.Required = prcMugash.Required = false;
        // Lines saved in a row keep their bits without a notice each.
        m_dm.InvoiceLines->QuietNotices = true;
        struct Quiet {
            TInvoiceLineRules &rules;
            ~Quiet() { rules.QuietNotices = false; }
        } quiet{*m_dm.InvoiceLines};
        // If the post throws, both guards restore their settings before the catch block runs. The
        // unfinished row is then cancelled, while lines posted earlier in the same pull remain.
        det.Post();
    } catch (...) {
        if (det.IsEditing())
            det.Cancel();
        throw;
    }
}

} // namespace Dunra
