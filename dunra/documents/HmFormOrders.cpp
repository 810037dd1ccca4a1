// The invoice window's lines pulled from supplier orders, and the
// supplier-item search of a line.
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
#include "business/CustomerNumber.h"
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

// ---------------------------------------------------------------- orders

void THmForm::PullOrderLines()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TNukTable &det = *m_dm.Tb_HmDet2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // Pending edits are posted first, so the invoice key read below is that of a stored row and
    // not of a half-typed one. A failing Post leaves the method here, before any dialog is shown.
    SaveAll();
    // Lines are refused on a closed invoice as a new line would be.
    m_dm.InvoiceLines->Tb_HmDet2BeforeInsert(det);
    // The key is copied into locals because it is used long after this point: in the dialog, in
    // the note queries and in the lines written inside the transaction.
    const QString pr = S(hm, "Pr"), number = S(hm, "Hm");
    const int spk = I(hm, "Spk");
    TCopyOrder dialog(m_dm, this);
    dialog.setWindowTitle(QStringLiteral("משיכת הזמנות לחשבונית"));
    dialog.Pr = pr;
    dialog.Spk = spk;
    if (!ShowCopyOrder(dialog))
        return;
    // The bookmarks point into the dialog's own table, Zudevu, so the dialog must stay alive until
    // the loop that gathers the lines has read them all.
    const QList<TBookmark> picked = dialog.Picked();
    if (picked.isEmpty())
        return;
    // Binds the note's key for the three queries that use it: the check for an existing note, its
    // insert, and the search for its last line. The invoice number is bound as Tm, which is what
    // ties the note to this invoice.
    const auto bindNote = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Tm")).SetAsString(number);
    };
    // The note the system makes carries the invoice's number: a note of that
    // number a user entered is not the system's to add lines to.
    auto existing = NewSpeedQuery(m_dm.DB);
    existing->SQL << QStringLiteral("SELECT UserMazin FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
    bindNote(*existing);
    existing->Open();
    // Three cases follow. With no note one is inserted below; a note whose UserMazin is "System"
    // gets more lines, so orders can be pulled into the same invoice several times; a note with
    // another UserMazin ends the pull.
    const bool noteExists = !existing->Eof();
    if (noteExists && existing->FieldByName(QStringLiteral("UserMazin")).AsString() != QLatin1String("System")) {
        m_dm.Ui().ShowMessage(QStringLiteral("קיימת תעודת משלוח מספר %1 של הספק שהוזנה ע\"י משתמש. לא ניתן למשוך "
                                             "הזמנות לחשבונית זו.")
                                  .arg(number));
        // Thrown before the transaction begins and before the table's controls are disabled, so
        // there is nothing to undo. The user has already been told why.
        throw NukAbort();
    }
    // For these customers the contract lookups further down are skipped and the line keeps the
    // order's price.
    const bool c1000 = IsCustomer1000Or1070(m_dm.DB);
    const bool fromNote = GetSetupValue(m_dm.DB, QStringLiteral("HmHagashaFromTm")).toBool();
    const QString deal = S(hm, "MisEiska");
    // The date handed to the contract price lookup: TarHazmada when the header has one, otherwise
    // the invoice's own date, Tar.
    const QDateTime priceDate = IsNull(hm, "TarHazmada") ? F(hm, "Tar").AsDateTime() : F(hm, "TarHazmada").AsDateTime();
    TNukTable &order = *dialog.Zudevu;
    const auto text = [&](const char *name) { return order.FieldByName(QLatin1String(name)).AsString(); };
    // Turns blank text into a null value, so that the column is written as NULL and not as an
    // empty string. Text that is not blank is passed on untrimmed.
    const auto orNull = [&](const char *name) {
        const QString v = text(name);
        return v.trimmed().isEmpty() ? QVariant() : QVariant(v);
    };
    // From here until the method ends, the grid does not follow each row, and the line rules are
    // told that the lines come from a system note. Follow, just below, must undo all three
    // settings.
    det.DisableControls();
    m_dm.InvoiceLines->QuietNotices = true;
    m_dm.InvoiceLines->WritingSystemNote = true;
    // Restores the flags and the controls on every way out. It is declared outside the try block,
    // so it also covers the reopening of the table in the catch block and the completion of the
    // header at the end.
    struct Follow {
        TNukTable &det;
        TInvoiceLineRules &rules;
        ~Follow()
        {
            rules.QuietNotices = false;
            rules.WritingSystemNote = false;
            det.EnableControls();
        }
    } follow{det, *m_dm.InvoiceLines};
    try {
        // The note, its lines and the invoice lines share one transaction. It is local to the try
        // block, so on an exception it is already gone when the catch block runs, and the reopened
        // table reads the state after it ended.
        DbTransaction tx(RequireConnection(m_dm.DB));
        if (!noteExists) {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar,Rem,TarInsert,UserMazin) "
                                     "VALUES (:Pr,:Spk,:Tm,:Tar,:Rem,:TarInsert,:UserMazin)");
            bindNote(*q);
            q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(F(hm, "Tar").AsDateTime());
            q->ParamByName(QStringLiteral("TarInsert")).SetAsDateTime(F(hm, "Tar").AsDateTime());
            q->ParamByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("הזנה אוטומטית ע\"י המערכת"));
            q->ParamByName(QStringLiteral("UserMazin")).SetAsString(QStringLiteral("System"));
            q->ExecSQL();
        }
        auto last = NewSpeedQuery(m_dm.DB);
        last->SQL << QStringLiteral("SELECT MAX(Ln) AS Ln FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
        bindNote(*last);
        last->Open();
        int noteLn = last->FieldByName(QStringLiteral("Ln")).AsInteger();
        // The picked lines, numbered after the note's lines.
        struct TPicked
        {
            TInvoiceLineRules::TOrderLine line;
            QVariant ord, prc, itemNukFac;
        };
        QList<TPicked> lines;
        for (const TBookmark &at : picked) {
            // Moves the dialog's table to the picked row; the text and orNull helpers read from
            // whatever row it stands on, so this must come before them.
            order.GotoBookmark(at);
            // A row without an order number is passed over before the counter is raised, so it
            // leaves no gap in the note's line numbers.
            if (order.FieldByName(QStringLiteral("Ord")).IsNull())
                continue;
            TPicked p;
            p.line.noteLn = ++noteLn;
            p.ord = order.FieldByName(QStringLiteral("Ord")).Value();
            // The order's price is kept twice: the raw value goes to the note line as it is, while
            // orderPrc is a number from which the invoice line's price starts.
            p.prc = order.FieldByName(QStringLiteral("Prc")).Value();
            p.itemNukFac = order.FieldByName(QStringLiteral("FacSpkToNuk")).Value();
            p.line.item = text("ItemSpk");
            p.line.teur = text("ItemSpkTeur");
            p.line.teurYm = text("ItemSpkYm");
            p.line.kam = order.FieldByName(QStringLiteral("KamNotar")).Value();
            p.line.mash = orNull("Mash");
            p.line.sp = orNull("Sp");
            p.line.fac = order.FieldByName(QStringLiteral("Fac")).Value();
            p.line.itemNuk = orNull("ItemNuk");
            p.line.tprLeHiyuv = orNull("TprLeHiyuv");
            p.line.orderPrc = order.FieldByName(QStringLiteral("Prc")).AsFloat();
            // IgnoreHoz may be absent from the table, so it is looked for with FindField first; a
            // missing column counts as not set.
            p.line.ignoreContract = order.FindField(QStringLiteral("IgnoreHoz"))
                                    && order.FieldByName(QStringLiteral("IgnoreHoz")).AsInteger() != 0;
            lines.append(p);
        }
        // The system's note lines, written by one statement.
        const auto writeNoteLines = [&](const QList<TPicked> &rows) {
            // Each row becomes one parenthesised tuple of literals, and all of them go into a
            // single INSERT. The values must stay in the order of the column list below: 16
            // columns, 16 values, with the constant 1 standing for BySys.
            QStringList tuples;
            for (const TPicked &p : rows) {
                const auto literal = [](const auto &set) {
                    TNukParam param(QStringLiteral("v"));
                    set(param);
                    return ParamLiteral(param);
                };
                const auto v = [&](const QVariant &value) { return literal([&](TNukParam &q) { q.SetValue(value); }); };
                const auto t = [&](const QString &value) { return literal([&](TNukParam &q) { q.SetAsString(value); }); };
                tuples << QLatin1Char('(') +
                              QStringList{t(pr), literal([&](TNukParam &q) { q.SetAsInteger(spk); }), t(number),
                                          literal([&](TNukParam &q) { q.SetAsInteger(p.line.noteLn); }), v(p.ord),
                                          t(p.line.item), t(p.line.teur), t(p.line.teurYm), v(p.line.kam),
                                          v(p.line.mash), v(p.line.fac), v(p.prc), v(p.line.itemNuk), v(p.itemNukFac),
                                          QStringLiteral("1"), v(p.line.tprLeHiyuv)}
                                  .join(QLatin1Char(',')) +
                              QLatin1Char(')');
            }
            // This happens when every picked row lacked an order number. An INSERT with nothing
            // after VALUES would be a syntax error.
            if (tuples.isEmpty())
                return;
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Ord,Item,Teur,TeurYm,Kam,Mash,Fac,Prc,ItemNuk,"
                                     "ItemNukFac,BySys,TprLeHiyuv) VALUES ")
                   << tuples.join(QLatin1Char(','));
            q->ExecSQL();
        };
        // The quick way: all note lines in one statement, then all invoice lines through the rules
        // object. The rows carry orderPrc and ignoreContract as read from the order; the price
        // choice in the loop below is not run for them.
        if (m_dm.InvoiceLines->CanWriteOrderLinesAtOnce()) {
            writeNoteLines(lines);
            QList<TInvoiceLineRules::TOrderLine> rows;
            for (const TPicked &p : std::as_const(lines))
                rows.append(p.line);
            m_dm.InvoiceLines->WriteOrderLines(rows);
            // Emptying the list makes the loop below do nothing. Without it each line would be
            // written a second time.
            lines.clear();
        }
        // Otherwise each line is saved through the dataset and its rules.
        for (const TPicked &p : std::as_const(lines)) {
            noteLn = p.line.noteLn;
            // The note line is written before the invoice line that refers to it through Tm and
            // TmLn, so it is there when Post runs.
            writeNoteLines({p});
            // The invoice line through the line rules (its bits computed as
            // for a line typed in the window).
            det.Append();
            {
                // Tm and Item are filled with their change handlers off, since the order supplies
                // the values that follow. The handlers return at the end of this block, so the
                // later fields are set under the usual rules.
                TChangeHandlersOff off({&F(det, "Tm"), &F(det, "Item")});
                F(det, "Tm").SetAsString(number);
                F(det, "TmLn").SetAsInteger(noteLn);
                F(det, "Item").SetAsString(p.line.item);
            }
            F(det, "Teur").SetAsString(p.line.teur);
            F(det, "TeurYm").SetAsString(p.line.teurYm);
            F(det, "Kam").SetValue(p.line.kam);
            F(det, "Mash").SetValue(p.line.mash);
            F(det, "Sp").SetValue(p.line.sp);
            F(det, "Fac").SetValue(p.line.fac);
            F(det, "ItemNuk").SetValue(p.line.itemNuk);
            F(det, "TprLeHiyuv").SetValue(p.line.tprLeHiyuv);
            // The order's price stands unless an agreement overrides it. The header's frame deal
            // is tried first and is also recorded on the line; only then the supplier's contract.
            // With an order price of 12.50 and a contract price of 11.80 the line gets 11.80, but
            // 12.50 if ignoreContract is set or the item is empty.
            double price = p.line.orderPrc;
            if (!p.line.ignoreContract && !c1000 && !p.line.item.isEmpty()) {
                // Both tests are given the row being edited, so the item has to be on it before
                // this point.
                if (m_dm.InvoiceLines->IsFrameDealItem(det, false, deal)) {
                    F(det, "MisEiska").SetAsString(deal);
                    price = GetFrameContractItemPrice(m_dm.DB, spk, p.line.item, deal);
                } else if (m_dm.Notes->IsItemInSupplierContract(det)) {
                    price = GetContractItemPrice(m_dm.DB, spk, p.line.item, pr, F(hm, "Tar").AsDateTime(), priceDate);
                }
            }
            F(det, "Prc").SetAsFloat(price);
            // With the setting on, the submitted price and quantity are copied from the line
            // itself; with it off, this code leaves them unfilled.
            if (fromNote) {
                F(det, "PrcMugash").SetAsFloat(price);
                F(det, "KamMugash").SetValue(F(det, "Kam").Value());
            }
            TField &kamMugash = F(det, "KamMugash"), &prcMugash = F(det, "PrcMugash");
            const bool kamRequired = kamMugash.Required, prcRequired = prcMugash.Required;
            // Puts the Required flags back after each line, even when Post throws. The fields
            // belong to the shared table, so a flag left off would also affect lines typed by
            // hand.
            struct Back {
                TField &k, &p;
                bool kr, pr;
                ~Back()
                {
                    k.Required = kr;
                    p.Required = pr;
                }
            } back{kamMugash, prcMugash, kamRequired, prcRequired};
            // The submitted fields may be empty here, and a required empty field would stop the
            // Post.
            kamMugash.Required = prcMugash.Required = false;
            det.Post();
        }
        tx.commit();
    } catch (...) {
        // Nothing of the run stays: the lines shown are the stored ones.
        if (det.IsEditing())
            det.Cancel();
        det.Close();
        det.Open();
        throw;
    }
    // Reopened to show the lines as stored, including those written at once rather than through
    // this table.
    det.Close();
    det.Open();
    if (!det.IsEmpty())
        m_dm.InvoiceLines->CompleteInvoiceHeader();
    ShowTotals();
}

// Lets the user search for a supplier item and copies the chosen one to the current line. Returns
// true when an item was taken; the line is then left in edit state, to be posted by a later save.
bool THmForm::PickSupplierItem()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TNukTable &line = *m_dm.Tb_HmDet2;
    OrdersProgram::TSupplierItemQuery query;
    query.Spk = I(hm, "Spk");
    query.Pr = S(hm, "Pr");
    // The search is given the current line's item, or an empty string when there is no line.
    query.ItemSpk = line.Active() && !line.IsEmpty() ? S(line, "Item") : QString();
    query.Offline = m_dm.LocalSys;
    m_search.BindDatabase(m_dm.DB);
    OrdersProgram::TSupplierItemRow row;
    // A result without an item or a supplier counts as no choice. The line has not been touched
    // yet, so a cancelled search changes nothing.
    if (!m_search.Execute(query, row) || row.Item.isEmpty() || row.Spk == 0)
        return false;
    // A line already being edited is kept as it is, with what was typed in it. Otherwise the
    // current line is opened, or a first one is inserted when the invoice has none.
    if (!line.IsEditing()) {
        if (line.IsEmpty())
            line.Insert();
        else
            line.Edit();
    }
    {
        // The search's data, not the item rule's; the header's deal follows.
        TChangeHandlersOff off({&F(line, "Item")});
        F(line, "Item").SetAsString(row.Item);
        m_dm.InvoiceLines->CopyHeaderDealToLine();
    }
    F(line, "Teur").SetAsString(row.Teur);
    F(line, "TeurYm").SetAsString(row.TeurYm);
    F(line, "Spk").SetAsInteger(row.Spk);
    F(line, "Prc").SetAsFloat(row.PrcAfterHan);
    F(line, "ItemNuk").SetAsString(row.ItemNuk);
    m_dm.Notes->SetLineItemColumnsReadOnly(true);
    m_dm.InvoiceLines->SetLineListPrice();
    TMashData mash;
    GetItemMashData(m_dm.DB, row.ItemNuk, row.Item, row.Fac, row.Spk, mash);
    // When the lookup finds no Mash for the item, the line keeps the Mash and Fac it had.
    if (!mash.Mash.isEmpty()) {
        F(line, "Mash").SetAsString(mash.Mash);
        F(line, "Fac").SetAsFloat(mash.Fac);
    }
    return true;
}

} // namespace Dunra
