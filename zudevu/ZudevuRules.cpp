/*
 * Enforces the rules of a site order line through the events of the order dataset, from the first
 * default to the clean-up after a delete. Attach wires the handlers; the field handlers keep
 * quantities, factors and descriptions in step while the user types. BeforePost refuses, numbers,
 * approves and stamps the line and queues notices, which leave only after the commit, while
 * AfterPost carries the line's supplier item and factors into the catalogue and price list.
 * Several members carry a fact from one event to a later one, so each is set afresh where its
 * sequence begins.
 */
#include "ZudevuRules.h"

#include "DM.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "business/OrderLines.h"
#include "business/OrderQuantityControl.h"
#include "business/ProjectLookups.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/Field.h"

#include <limits>

namespace Zudevu {

namespace {

TField &F(TDataSet &ds, const char *name)
{
    return ds.FieldByName(QLatin1String(name));
}

// Spaces alone count as empty, so they cannot satisfy a required field.
bool isEmptyText(TField &f)
{
    return f.IsNull() || f.AsString().trimmed().isEmpty();
}

// The fields whose change alone does not make the line changed.
const QStringList kNotChanging{QStringLiteral("Meushar"),  QStringLiteral("MeusharZiud"), QStringLiteral("LeHafaka"),
                               QStringLiteral("Dahuf"),    QStringLiteral("Rem"),         QStringLiteral("RemAtar"),
                               QStringLiteral("TarHaspaka")};

bool setupFlag(TDatabase *db, const char *column)
{
    return GetSetupValue(db, QLatin1String(column)).toBool();
}

} // namespace

TZudevuRules::TZudevuRules(TDM &dm)
    : m_dm(dm)
{
}

void TZudevuRules::Attach()
{
    // The handlers keep a bare pointer to this object, so it must live for as long as the datasets
    // can raise events.
    TZudevuQuery &q = *m_dm.Tb_Zudevu;
    q.BeforeInsert = [this](TDataSet &ds) { BeforeInsert(ds); };
    q.OnNewRecord = [this](TDataSet &ds) { NewRecord(ds); };
    q.BeforeEdit = [this](TDataSet &ds) { BeforeEdit(ds); };
    q.BeforePost = [this](TDataSet &ds) { BeforePost(ds); };
    q.AfterPost = [this](TDataSet &ds) { AfterPost(ds); };
    q.AfterCommitUpdate = [this](TQuery &ds) { AfterCommit(ds); };
    q.BeforeDelete = [this](TDataSet &ds) { BeforeDelete(ds); };
    q.AfterDelete = [this](TDataSet &ds) { AfterDelete(ds); };
    m_dm.Tb_OrderFiles->OnNewRecord = [this](TDataSet &ds) { OrderFilesNewRecord(ds); };
    attachFields();
}

// ---------------------------------------------------------------- standing

int TZudevuRules::Role() const
{
    return m_dm.Ui().ZudevuSug();
}

bool TZudevuRules::MayApprove() const
{
    // Role 2 may approve outright. For role 3 the right works in reverse: holding KanyanLeloEishur
    // takes approval away. Other roles never approve.
    const int role = Role();
    if (role == 2)
        return true;
    if (role == 3)
        return !m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("KanyanLeloEishur"));
    return false;
}

bool TZudevuRules::IsEquipmentApprover() const
{
    return m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("Zudevu_IsMeasherZiud"));
}

bool TZudevuRules::CanSetLeHafaka() const
{
    // Another right that takes away: role 3 may set the flag unless it holds NotLeHafaka.
    return Role() == 3 && !m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("NotLeHafaka"));
}

bool TZudevuRules::OrderLineChanged() const
{
    // Compares each stored field with its value before the edit, so it has to run before the post
    // makes the new values the old ones. A line whose Rem alone was edited is unchanged; Kam going
    // from 5 to 6 makes it changed. BeforePost uses the answer to withdraw approval and to decide
    // on notices.
    TDataSet &ds = *m_dm.Tb_Zudevu;
    if (ds.State() == TDataSetState::dsInsert)
        return true;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField &f = ds.Fields(i);
        if (!f.IsDataField() || kNotChanging.contains(f.FieldName(), Qt::CaseInsensitive))
            continue;
        const QVariant now = f.Value(), old = f.OldValue();
        // Null is compared separately from the value, so going from null to 0 is a change while
        // null staying null is not.
        const bool nowNull = !now.isValid() || now.isNull(), oldNull = !old.isValid() || old.isNull();
        if (nowNull != oldNull || (!nowNull && now != old))
            return true;
    }
    return false;
}

void TZudevuRules::refuse(const QString &text) const
{
    // Never returns: the exception stops the insert, edit, post or delete under way. Callers rely
    // on this and carry on below the call as if the condition had been met.
    m_dm.Ui().ShowMessage(text);
    throw NukAbort();
}

void TZudevuRules::requireValue(TField &field, bool moveCursor, bool nonZero) const
{
    // With nonZero set, a quantity or price of 0 is as missing as a null one; otherwise the text
    // must hold more than spaces.
    const bool missing = nonZero ? (field.IsNull() || field.AsFloat() == 0) : isEmptyText(field);
    if (!missing)
        return;
    if (moveCursor)
        m_dm.Ui().FocusColumn(field.FieldName());
    // The dataset's own refusal text, in the user's language.
    refuse(TranslateErrorText(QStringLiteral("Field '%1' must have a value").arg(field.DisplayName())));
}

void TZudevuRules::refuseNegative(TField &field, bool moveCursor, bool price) const
{
    // Null and 0 both pass here; whether a value must be present at all is left to requireValue.
    if (field.IsNull() || field.AsFloat() >= 0)
        return;
    if (moveCursor)
        m_dm.Ui().FocusColumn(field.FieldName());
    if (price)
        refuse(LangText("A site order's price cannot be negative: field \"%1\".",
                        "לא ניתן להזמין במחיר שלילי: שדה \"%1\".")
                   .arg(field.DisplayName()));
    else
        refuse(LangText("A site order's quantity cannot be negative: field \"%1\".",
                        "לא ניתן להזמין כמות שלילית: שדה \"%1\".")
                   .arg(field.DisplayName()));
}

// ---------------------------------------------------------------- new line and edit

void TZudevuRules::BeforeInsert(TDataSet &ds)
{
    // Remembers Sp of the line the user stands on, for NewRecord to copy into the new one. It must
    // be read before First moves the cursor, or the top line's Sp would be copied instead.
    m_insertSp = ds.Active() && ds.RecordCount() > 0 ? F(ds, "Sp").AsString() : QString();
    if (ds.Active())
        ds.First();
}

void TZudevuRules::NewRecord(TDataSet &ds)
{
    F(ds, "Status").SetAsInteger(1);
    F(ds, "Meushar").SetAsBoolean(MayApprove());
    F(ds, "MeusharZiud").SetAsBoolean(m_dm.DefaultMeusharZiud());
    F(ds, "LeHafaka").SetAsBoolean(false);
    F(ds, "TarOrderAtar").SetAsDateTime(ServerNow(m_dm.DB));
    F(ds, "NidrashBy").SetAsString(m_dm.Ui().UserName());
    const QString project = m_dm.Ui().ChosenProject();
    // Pr is filled before Sp because the change handler of Sp looks up its description by project
    // and Sp together.
    if (!project.isEmpty())
        F(ds, "Pr").SetAsString(project);
    if (!m_insertSp.isEmpty())
        F(ds, "Sp").SetAsString(m_insertSp);
    // A new line starts as not approved for stamping purposes, so one that is approved when first
    // posted gets its approval date and approver.
    m_approvedAtEditStart = false;
    m_typedSupplierItem = false;
    F(ds, "Meushar").ReadOnly = !MayApprove();
    F(ds, "MeusharZiud").ReadOnly = !IsEquipmentApprover();
    F(ds, "LeHafaka").ReadOnly = !CanSetLeHafaka();
    F(ds, "TarEishur").ReadOnly = true;
}

void TZudevuRules::BeforeEdit(TDataSet &ds)
{
    // EditOrderHuzman opens lines up to status 2 and skips both refusals below. Without it a line
    // of status 2 is refused, and a line of status 3 is refused either way.
    const int status = int(F(ds, "Status").AsInteger());
    const bool locked = !(m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("EditOrderHuzman")) && status <= 2);
    if (locked) {
        if (status > 1)
            refuse(QStringLiteral("ניתן לעדכן הזמנות חדשות או מאושרות בלבד."));
        // Reached with a status of 1 at most. An approved line is closed to those who may not
        // approve, unless approval follows the supplier, and in either mode to role 3 holding
        // KanyanLeloEishur.
        if (F(ds, "Meushar").AsBoolean()
            && ((!m_dm.ApprovalAfterSupplierSet() && !MayApprove())
                || (Role() == 3 && m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("KanyanLeloEishur")))))
            refuse(QStringLiteral("הזמנה מאושרת לא ניתן לעדכן."));
    }
    // Kept for BeforePost, which by then sees only the edited flag and could not tell a fresh
    // approval from an old one.
    m_approvedAtEditStart = F(ds, "Meushar").AsBoolean();
    m_typedSupplierItem = false;
    F(ds, "Meushar").ReadOnly = !MayApprove();
    F(ds, "MeusharZiud").ReadOnly = !IsEquipmentApprover();
    F(ds, "LeHafaka").ReadOnly = !CanSetLeHafaka();
    F(ds, "TarEishur").ReadOnly = true;
}

// ---------------------------------------------------------------- post

void TZudevuRules::BeforePost(TDataSet &ds)
{
    TDatabase *db = m_dm.DB;
    // Drops notices left by an earlier post that never reached its commit, so they cannot go out
    // with this line.
    m_pending.clear();
    const QString pr = F(ds, "Pr").AsString();
    const bool inserting = ds.State() == TDataSetState::dsInsert;
    // A line being inserted counts as status 1 whatever its field holds, so the refusals for
    // ordered lines cannot hit it.
    const int status = inserting ? 1 : int(F(ds, "Status").AsInteger());

    // 1-5: refusals.
    if (!pr.isEmpty() && GetPrValue(db, QStringLiteral("NaulLeHithashbenut"), pr).toBool())
        refuse(QStringLiteral("הפרויקט נעול להתחשבנות."));
    if (m_dm.IsCustomer1000Or1070() && F(ds, "TarNidrash").IsNull())
        refuse(QStringLiteral("עליך לעדכן תאריך נדרש ליום ולעדכן במייל את הרכש על הפריט הנ\"ל."));
    // Either approval may be taken back only while the status is 1; after that, clearing one of
    // the flags refuses the post.
    if (!F(ds, "Meushar").AsBoolean() && status > 1)
        refuse(QStringLiteral("לא ניתן לבטל אישור הזמנה."));
    if (!F(ds, "MeusharZiud").AsBoolean() && status > 1)
        refuse(QStringLiteral("לא ניתן לבטל אישור הזמנה."));
    if (setupFlag(db, "ForceDrishaWithItemNuk") && isEmptyText(F(ds, "ItemKbl")))
        refuse(QStringLiteral("חובה להזין דרישה עם פריט נוק"));
    // Judged on the flags as the user left them, before step 8 may clear or set them.
    const bool approved = F(ds, "Meushar").AsBoolean() && F(ds, "MeusharZiud").AsBoolean();
    if (approved && setupFlag(db, "ForceMashInOrder") && isEmptyText(F(ds, "Mash")))
        refuse(QStringLiteral("חובה להזין משאב לדרישה מאושרת"));

    // 6: required values; a site order never asks for less than nothing,
    // nor at a price below nothing.
    refuseNegative(F(ds, "KamAtar"), true);
    refuseNegative(F(ds, "Kam"), false);
    refuseNegative(F(ds, "Prc"), false, true);
    // Without a supplier the line is still a bare request and needs a description, a unit and a
    // quantity. With one it is priced: Kam and Prc must be there and not 0, and the supplier's
    // description is needed too.
    if (F(ds, "Spk").IsNull()) {
        requireValue(F(ds, "ItemKblTeur"), true, false);
        requireValue(F(ds, "ItemKblYm"), true, false);
        requireValue(F(ds, "KamAtar"), true, true);
    } else {
        requireValue(F(ds, "Kam"), false, true);
        requireValue(F(ds, "Prc"), false, true);
        requireValue(F(ds, "ItemSpkTeur"), false, false);
    }
    requireValue(F(ds, "Pr"), true, false);

    // 7: the number, unique over every project, reserved for this session
    // until it is written so that two users never share one.
    if (inserting)
        F(ds, "Ord").SetAsInteger(NextFieldNumberFor(QStringLiteral("Zudevu"), QStringLiteral("Ord"), QString(),
                                                     *m_dm.Tb_Zudevu));

    // 8: approval automation.
    const bool changed = OrderLineChanged();
    TField &meushar = F(ds, "Meushar");
    TField &meusharZiud = F(ds, "MeusharZiud");
    // When approval follows the supplier, a line without a price is approved on both flags by
    // itself. Once it has a price, a change by a role other than 2 withdraws Meushar, and
    // MeusharZiud returns to its default even if nothing changed. In the other mode both flags are
    // touched only when someone who may not approve changes the line, for example raising Kam from
    // 5 to 6.
    if (m_dm.ApprovalAfterSupplierSet()) {
        if (F(ds, "Prc").IsNull()) {
            meushar.SetAsBoolean(true);
            meusharZiud.SetAsBoolean(true);
        } else {
            if (Role() != 2 && changed)
                meushar.SetAsBoolean(false);
            meusharZiud.SetAsBoolean(m_dm.DefaultMeusharZiud());
        }
    } else if (!MayApprove() && changed) {
        meushar.SetAsBoolean(false);
        meusharZiud.SetAsBoolean(m_dm.DefaultMeusharZiud());
    }

    // 9: stamps.
    const QString user = m_dm.Ui().UserName();
    // Saving an already approved line again keeps its first date and approver. They are written
    // when the date is missing or when approval was given during this edit.
    if (meushar.AsBoolean() && (F(ds, "TarEishur").IsNull() || !m_approvedAtEditStart)) {
        F(ds, "TarEishur").SetAsDateTime(ServerNow(db));
        F(ds, "MeusharBy").SetAsString(user);
    }
    if (isEmptyText(F(ds, "OrderedBy")))
        F(ds, "OrderedBy").SetAsString(user);

    // 10: the allotted quantities.
    const bool hasSpkItem = !isEmptyText(F(ds, "ItemSpk"));
    // The limits are checked in catalogue units. A supplier quantity is divided by its factor: Kam
    // 24 with FacSpkToNuk 12 gives 2. A factor of 0 leaves Kam as it is, avoiding a division by
    // zero, and a line without a supplier item uses KamAtar.
    double quantity = F(ds, "KamAtar").AsFloat();
    if (hasSpkItem) {
        const double fac = F(ds, "FacSpkToNuk").AsFloat();
        quantity = fac == 0 ? F(ds, "Kam").AsFloat() : F(ds, "Kam").AsFloat() / fac;
    }
    // The supplier order's date decides once there is one; until then the site request's date
    // stands in.
    const QDateTime date =
        F(ds, "TarOrder").IsNull() ? F(ds, "TarOrderAtar").AsDateTime() : F(ds, "TarOrder").AsDateTime();
    if (!isEmptyText(F(ds, "ItemSpkTeur")))
        requireValue(F(ds, "ItemSpkYm"), false, false);
    // Comes after step 7, so a new line too already has its Ord to pass along.
    CheckOrderQuantityLimits(db, pr, F(ds, "ItemNuk").AsString(), date, hasSpkItem, quantity,
                             int(F(ds, "Ord").AsInteger()));

    // 11: the budget link of developer projects.
    if (m_dm.IsCustomer1000Or1070() && m_dm.IsDeveloperProject(pr)) {
        // All four link fields must be filled for the link to count, and it is stamped once, with
        // the first user who saves it. An incomplete link refuses the post only when the line is
        // approved and priced; otherwise it brings a message and the post goes on. Approval here
        // is the outcome of step 8, so a line that just lost it is let through.
        if (!isEmptyText(F(ds, "ExpHoz")) && !isEmptyText(F(ds, "ExpSaif")) && !isEmptyText(F(ds, "ExpGrp"))
            && !F(ds, "ExpPr").IsNull()) {
            if (isEmptyText(F(ds, "ExpUpdatedBy"))) {
                F(ds, "ExpUpdatedBy").SetAsString(user);
                F(ds, "ExpUpdatedTar").SetAsDateTime(QDateTime(ServerNow(db).date(), QTime(0, 0)));
            }
        } else if (meushar.AsBoolean() && !F(ds, "Prc").IsNull()) {
            refuse(QStringLiteral("לא ניתן לאשר דרישה בפרויקט יזמי ללא קישור לתקציב"));
        } else {
            m_dm.Ui().ShowMessage(QStringLiteral("נדרש קישור לתקציב לצורך אישור הזמנה"));
        }
    }

    // 12: notices, sent once the line is committed.
    if (!m_dm.Ui().IsOffline() && !pr.isEmpty() && changed) {
        // Reads one address column of the project. The column name goes into the statement as
        // text, so it has to be a literal from this code. An unknown project gives an empty
        // address, and an empty address means no notice.
        auto address = [&](const char *column) {
            auto q = CreateSpeedQuery(db);
            q->SQL << QStringLiteral("SELECT %1 as Ans FROM Pr WHERE Pr=:Pr").arg(QLatin1String(column));
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
            q->Open();
            return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Ans")).AsString().trimmed();
        };
        const QString body = MailBody(F(ds, "OrderedBy").AsString());
        // One notice at most: a line without approval asks for it, an approved line not marked
        // LeHafaka goes to the other address, and an approved line with the mark sends none.
        if (!meushar.AsBoolean()) {
            const QString to = address("EishurOrderEmail");
            if (!to.isEmpty())
                m_pending.append({to, MailSubject(true), body});
        } else if (!F(ds, "LeHafaka").AsBoolean()) {
            const QString to = address("HafakaOrderEmail");
            if (!to.isEmpty())
                m_pending.append({to, MailSubject(false), body});
        }
    }
}

QString TZudevuRules::MailSubject(bool approval)
{
    return approval ? QStringLiteral("דרישה חדשה לאישורך") : QStringLiteral("אישור הפקת דרישה");
}

QString TZudevuRules::MailBody(const QString &orderedBy) const
{
    return QStringLiteral("שלום,\r\rקיימת דרישה חדשה של ") + UserFullNameOrName(m_dm.DB, orderedBy)
           + QStringLiteral(" במערכת ההזמנות.\rאנא כנס למערכת על מנת לאשרה.");
}

void TZudevuRules::AfterCommit(TQuery &)
{
    sendPendingNotices();
}

void TZudevuRules::sendPendingNotices()
{
    // The list is emptied before anything is sent, so a second call during the sending finds
    // nothing and no notice goes twice.
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending &p : pending) {
        // Each notice has its own try, so one that fails does not hold back those after it.
        try {
            m_dm.Ui().QueueServerMail(p.to, p.subject, p.body);
        } catch (const std::exception &e) {
            // The line is written; a notice that cannot go is reported, not
            // raised into the post.
            m_dm.Ui().ShowError(e);
        }
    }
}

void TZudevuRules::AfterPost(TDataSet &ds)
{
    // linkToCatalogue edits and posts the same line again, which raises this event a second time;
    // the nested call leaves here and the outer one finishes the work.
    if (m_inAfterPost)
        return;
    m_inAfterPost = true;
    // Clears the flag on every way out, including an exception; otherwise later posts would skip
    // all of this work.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_inAfterPost};
    F(ds, "Meushar").ReadOnly = false;
    F(ds, "MeusharZiud").ReadOnly = false;
    linkToCatalogue(ds);
    // The flag is lowered before the call, so a failure does not bring the question back for the
    // same typing. A line linked just above has been through BeforeEdit again, which lowers the
    // flag too, so it is not offered here.
    if (m_typedSupplierItem) {
        m_typedSupplierItem = false;
        addToPriceList(ds);
    }
    // Passes the Mash quantity per requested unit: Fac 2, Kam 24 and KamAtar 12 give 2*24/12 = 4.
    // With KamAtar 0 there is nothing to divide by and the step is skipped.
    const double kamAtar = F(ds, "KamAtar").AsFloat();
    if (kamAtar != 0)
        UpdateItemsNukToMash(m_dm.DB, F(ds, "ItemNuk").AsString(), F(ds, "Mash").AsString(),
                             F(ds, "Fac").AsFloat() * F(ds, "Kam").AsFloat() / kamAtar);
}

void TZudevuRules::linkToCatalogue(TDataSet &ds)
{
    const QString itemNuk = F(ds, "ItemNuk").AsString(), itemKbl = F(ds, "ItemKbl").AsString();
    // A line that already has an ItemNuk is left alone, except for customer 1170, where one that
    // differs from ItemKbl is linked anew.
    const bool considered =
        itemNuk.isEmpty() || (IsCustomer1170(m_dm.DB) && itemNuk != itemKbl);
    if (!considered || isEmptyText(F(ds, "ItemSpk")) || F(ds, "Spk").IsNull() || !m_dm.IsCatalogueItem(itemKbl))
        return;
    // Setting 2 links without asking, 3 links if the user agrees, and any other value does
    // nothing.
    const int setting = GetSetupValue(m_dm.DB, QStringLiteral("ItemSpkToItemNuk")).toInt();
    if (setting != 2
        && !(setting == 3 && m_dm.Ui().AskOkCancel(QStringLiteral("האם לקשר את פריט הספק לפריט נוק?"), false)))
        return;
    // A line asked for in no quantity links with factor 1.
    const double kamAtar = F(ds, "KamAtar").AsFloat();
    // Supplier units per requested unit: Kam 24 for KamAtar 12 gives 2.
    const double fac = kamAtar == 0 ? 1 : F(ds, "Kam").AsFloat() / kamAtar;
    SaveItemSpkToItemNuk(m_dm.DB, int(F(ds, "Spk").AsInteger()), F(ds, "ItemSpk").AsString(), itemKbl,
                         F(ds, "ItemSpkTeur").AsString(), F(ds, "ItemSpkYm").AsString(), fac, false);
    // The line takes the item through a full second edit and post, so BeforeEdit and BeforePost
    // apply their rules again and may still refuse it. Setting ItemNuk also runs its change
    // handler, which puts MeusharZiud back to its default.
    ds.Edit();
    F(ds, "ItemNuk").SetAsString(itemKbl);
    ds.Post();
}

void TZudevuRules::addToPriceList(TDataSet &ds)
{
    TDatabase *db = m_dm.DB;
    const int spk = int(F(ds, "Spk").AsInteger());
    const QString itemSpk = F(ds, "ItemSpk").AsString();
    // The price list's own code is local ("-"); the line keeps what was typed.
    // A typed code is looked for as typed and as the list would keep it, in
    // any letter case: the list holds one item per code.
    const QString prefixed = itemSpk.startsWith(QLatin1Char('-')) ? itemSpk : QLatin1Char('-') + itemSpk;
    // Typing AB1 looks for both AB1 and -AB1. Without a typed code there is nothing to look for,
    // and a new local code is made further down.
    const QStringList codes = itemSpk.isEmpty() ? QStringList() : QStringList{itemSpk, prefixed};
    // This first look spares the user a pointless question. It is repeated under the lock, because
    // another user may add the item while the question is open.
    if (!codes.isEmpty() && keptAlready(spk, codes))
        return;
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם להוסיף את פריט הספק למחירון הספק?"), false))
        return;
    // A new unit and the new item are written in this one transaction, so a failure rolls back
    // both before the exception goes on to the caller.
    BeginDbTransaction(db);
    try {
        const QString code = itemSpk.isEmpty() ? NewLocalSpkItemCode(db, spk) : prefixed;
        // Two users adding "-ab1" and "-AB1" at once: the second waits here
        // and then finds the first one's item.
        ExecSql(db, SupplierItemLockSql(spk, code));
        // Nothing written when kept meanwhile; the commit ends the lock (or
        // leaves it to the line's own transaction).
        if (codes.isEmpty() || !keptAlready(spk, codes))
            writePriceListItem(ds, spk, code);
        CommitDbTransaction(db);
    } catch (...) {
        RollbackDbTransaction(db);
        throw;
    }
}

bool TZudevuRules::keptAlready(int spk, const QStringList &codes) const
{
    // True tells the caller to add nothing. The user gets a message only when the code found
    // differs from those looked for, as when -ab1 was typed and -AB1 is held.
    const QString kept = SupplierItemKept(m_dm.DB, spk, codes);
    if (kept.isEmpty())
        return false;
    // Kept as given: nothing to add, nothing to say (as before).
    if (codes.contains(kept))
        return true;
    // These two characters isolate the code's reading direction, so a code with Latin letters,
    // digits or a leading dash is not reordered inside the Hebrew sentence.
    const QString code = QChar(0x2066) + kept + QChar(0x2069);
    m_dm.Ui().ShowMessage(
        LangText(QStringLiteral("The supplier's price list already holds item ") + kept
                     + QStringLiteral(" (the same code in other letter case); the item was not added again."),
                 QStringLiteral("במחירון הספק כבר קיים פריט ") + code
                     + QStringLiteral(" (אותו קוד באותיות גדולות או קטנות אחרות); הפריט לא נוסף שוב.")));
    return true;
}

void TZudevuRules::writePriceListItem(TDataSet &ds, int spk, const QString &code)
{
    TDatabase *db = m_dm.DB;
    const QString unitText = F(ds, "ItemSpkYm").AsString();
    auto u = CreateSpeedQuery(db);
    u->SQL << QStringLiteral("SELECT Ym FROM YmSpk WHERE Teur=:Teur AND Spk=:Spk");
    u->ParamByName(QStringLiteral("Teur")).SetAsString(unitText);
    u->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    u->Open();
    // 0 stands for no usable unit: the text is unknown for this supplier, or its code is not a
    // number. Either way a new unit is made below.
    int unit = u->Eof() ? 0 : u->FieldByName(QStringLiteral("Ym")).AsString().toInt();
    if (unit == 0) {
        auto m = CreateSpeedQuery(db);
        // Ym is stored as text; the pattern keeps codes that are not whole numbers away from the
        // cast, which would fail on them.
        m->SQL << QStringLiteral("SELECT MIN(CAST(Ym AS integer)) as Ym FROM YmSpk WHERE Spk=:Spk "
                                 "AND Ym ~ '^-?[0-9]+$'");
        m->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        m->Open();
        const int min = int(m->FieldByName(QStringLiteral("Ym")).AsInteger());
        // New units get negative numbers below the supplier's lowest: -3 leads to -4, and 5 leads
        // to 4 and then -4. A lowest of 1 goes straight to -1, because 0 is taken to mean not
        // found.
        unit = min == 1 ? -1 : min - 1;
        if (unit > 0)
            unit = -unit;
        auto i = CreateSpeedQuery(db);
        i->SQL << QStringLiteral("INSERT INTO YmSpk (Spk,Ym,Teur) VALUES (:Spk,:Ym,:Teur)");
        i->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        i->ParamByName(QStringLiteral("Ym")).SetAsString(QString::number(unit));
        i->ParamByName(QStringLiteral("Teur")).SetAsString(unitText);
        i->ExecSQL();
    }
    const double kamAtar = F(ds, "KamAtar").AsFloat();
    const double fac = kamAtar == 0 ? 1 : F(ds, "Kam").AsFloat() / kamAtar;
    auto ins = CreateSpeedQuery(db);
    ins->SQL << QStringLiteral("INSERT INTO ItemsSpk (Spk,Item,Teur,Ym,Prc,ItemNuk,Fac) "
                               "VALUES (:Spk,:Item,:Teur,:Ym,:Prc,:ItemNuk,:Fac)");
    ins->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    ins->ParamByName(QStringLiteral("Item")).SetAsString(code);
    ins->ParamByName(QStringLiteral("Teur")).SetAsString(F(ds, "ItemSpkTeur").AsString());
    ins->ParamByName(QStringLiteral("Ym")).SetAsString(QString::number(unit));
    // Price and catalogue item are passed on as raw values, so a null stays null instead of
    // becoming 0 or an empty text.
    ins->ParamByName(QStringLiteral("Prc")).SetValue(F(ds, "Prc").Value());
    ins->ParamByName(QStringLiteral("ItemNuk")).SetValue(F(ds, "ItemNuk").Value());
    ins->ParamByName(QStringLiteral("Fac")).SetAsFloat(fac);
    ins->ExecSQL();
}

// ---------------------------------------------------------------- delete

void TZudevuRules::BeforeDelete(TDataSet &ds)
{
    // Lowered first, so a delete that was begun and then failed cannot make a later one remove a
    // supplier order.
    m_deletedOrdered = false;
    const int status = int(F(ds, "Status").AsInteger());
    // Role 3 may also delete a line already ordered, after a sharper warning, but not one beyond
    // status 2. All other roles, and everyone at customers 1000 and 1070, can delete only up to
    // status 1.
    if (Role() == 3 && !m_dm.IsCustomer1000Or1070()) {
        if (status == 2) {
            if (!m_dm.Ui().AskOkCancel(QStringLiteral("שים לב, הפריט הוזמן מהספק! האם למחוק את הפריט למרות זאת?"), true))
                throw NukAbort();
            // The keys are copied now because AfterDelete runs when the line is gone and can no
            // longer be read.
            m_deletedOrdered = true;
            m_deletedPr = F(ds, "Pr").AsString();
            m_deletedSpk = int(F(ds, "Spk").AsInteger());
            m_deletedSpkOrder = int(F(ds, "SpkOrder").AsInteger());
        } else if (status > 2) {
            refuse(QStringLiteral("הפריט התקבל לא ניתן לבצע מחיקה יש ליצור קשר עם מח' רכש."));
        } else if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם למחוק הזמנה?"), false)) {
            throw NukAbort();
        }
        return;
    }
    if (status > 1)
        refuse(QStringLiteral("הפריט הוזמן לא ניתן לבצע מחיקה יש ליצור קשר עם מח' רכש."));
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם למחוק הזמנה?"), false))
        throw NukAbort();
}

void TZudevuRules::AfterDelete(TDataSet &)
{
    if (!m_deletedOrdered)
        return;
    m_deletedOrdered = false;
    auto bind = [this](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(m_deletedPr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(m_deletedSpk);
        q.ParamByName(QStringLiteral("SpkOrder")).SetAsInteger(m_deletedSpkOrder);
    };
    // Runs after the line is deleted, so the line does not count itself. If two lines share a
    // supplier order, deleting the first keeps the order and deleting the second removes it.
    auto d = CreateSpeedQuery(m_dm.DB);
    // One statement: the order goes only when no line points at it any more.
    d->SQL << QStringLiteral("DELETE FROM SpkZudevu WHERE Pr=:Pr AND Spk=:Spk AND Num=:SpkOrder AND NOT EXISTS "
                             "(SELECT 1 FROM Zudevu WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:SpkOrder)");
    bind(*d);
    d->ExecSQL();
}

void TZudevuRules::OrderFilesNewRecord(TDataSet &ds)
{
    F(ds, "Num").SetAsInteger(NextFieldNumber(*m_dm.Tb_OrderFiles, QStringLiteral("Num"), QStringLiteral("Ord")));
    F(ds, "Pnimi").SetAsBoolean(true);
}

// ---------------------------------------------------------------- field cascades

void TZudevuRules::attachFields()
{
    TZudevuQuery &q = *m_dm.Tb_Zudevu;
    auto field = [&q](const char *name) -> TField & { return q.FieldByName(QLatin1String(name)); };
    // A change flows from KamAtar to Kam and on to KamMash, while Fac and KamMash each recompute
    // the other. The handlers switch off those of the fields they write wherever the two would
    // otherwise keep setting each other.
    TField &kamAtar = field("KamAtar"), &kam = field("Kam"), &kamMash = field("KamMash"), &fac = field("Fac");

    kamAtar.OnChange = [this, &kam](TField &f) {
        TDataSet &ds = *f.DataSet();
        // The supplier factor applies only if it is set and not 0, FacItemKblToNuk is null and the
        // supplier's item is not the site's own. KamAtar 2 with factor 12 then gives Kam 24; in
        // other cases Kam simply equals KamAtar.
        double factor = 1;
        if (!F(ds, "FacSpkToNuk").IsNull() && F(ds, "FacSpkToNuk").AsFloat() != 0
            && F(ds, "FacItemKblToNuk").IsNull() && !m_dm.SpkItemSameAsSiteItem())
            factor = F(ds, "FacSpkToNuk").AsFloat();
        // Kam's own handler is left on here, so this assignment also carries the new quantity on
        // to KamMash.
        kam.SetAsFloat(f.AsFloat() * factor);
    };
    kam.OnChange = [this, &fac, &kamMash](TField &f) {
        TDataSet &ds = *f.DataSet();
        TMashData mash;
        const double spkFac = F(ds, "FacSpkToNuk").IsNull() ? 1 : F(ds, "FacSpkToNuk").AsFloat();
        GetItemMashData(m_dm.DB, F(ds, "ItemNuk").AsString(), F(ds, "ItemSpk").AsString(), spkFac,
                        int(F(ds, "Spk").AsInteger()), mash);
        TChangeHandlersOff off{&fac, &kamMash};
        // The item's stored factor replaces Fac only when it belongs to the Mash chosen on this
        // line; for another Mash the factor already there stays.
        if (!mash.Mash.isEmpty() && mash.Mash == F(ds, "Mash").AsString())
            fac.SetAsFloat(mash.Fac);
        // Kam 24 with Fac 0.5 gives KamMash 12. A Kam of 0 or a null Fac leaves KamMash untouched.
        if (f.AsFloat() != 0 && !fac.IsNull())
            kamMash.SetAsFloat(f.AsFloat() * fac.AsFloat());
    };
    kamMash.OnChange = [&fac, &kam](TField &f) {
        // The reverse direction: KamMash 12 over Kam 24 gives Fac 0.5. With Kam 0 the factor is
        // kept, as there is nothing to divide by.
        if (kam.AsFloat() != 0) {
            TChangeHandlersOff off{&fac};
            fac.SetAsFloat(f.AsFloat() / kam.AsFloat());
        }
    };
    fac.OnChange = [&kamMash, &kam](TField &f) {
        TChangeHandlersOff off{&kamMash};
        kamMash.SetAsFloat(kam.AsFloat() * f.AsFloat());
    };
    field("Prc").OnValidate = [this](TField &f) {
        // Validation comes before the value is accepted, so the exception from refuse keeps the
        // contract price in place.
        if (m_dm.ItemInContract() || m_dm.ItemInOpenFrameworkContract())
            refuse(QStringLiteral("לא ניתן לשנות מחיר לפריט בחוזה"));
        if (m_dm.ItemInSpkPriceList()
            && m_dm.Ui().AskYesNoDefNo(QStringLiteral("האם ברצונך לעדכן מחיר זה גם במחירון הספק?"))) {
            // The price list is updated here, at validation, and not when the line is posted.
            TDataSet &ds = *f.DataSet();
            auto u = CreateSpeedQuery(m_dm.DB);
            u->SQL << QStringLiteral("UPDATE ItemsSpk SET Prc=:Prc WHERE Spk=:Spk AND Item=:Item");
            u->ParamByName(QStringLiteral("Prc")).SetValue(f.Value());
            u->ParamByName(QStringLiteral("Spk")).SetValue(F(ds, "Spk").Value());
            u->ParamByName(QStringLiteral("Item")).SetAsString(F(ds, "ItemSpk").AsString());
            u->ExecSQL();
        }
    };
    field("ItemSpk").OnChange = [this](TField &f) {
        TDataSet &ds = *f.DataSet();
        const bool contract = m_dm.ItemInContract() || m_dm.ItemInOpenFrameworkContract();
        // An item under contract sets the flag even for a user holding NotLeHafaka; for other
        // items that right leaves it false.
        F(ds, "LeHafaka").SetAsBoolean(contract || !m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("NotLeHafaka")));
        F(ds, "LeHafaka").ReadOnly = !CanSetLeHafaka();
        F(ds, "ItemSpkBy").SetAsString(m_dm.Ui().UserName());
    };
    field("ItemSpkTeur").OnChange = [this](TField &f) {
        TDataSet &ds = *f.DataSet();
        // Only the first supplier description sets the date; later changes to the text keep it.
        if (!isEmptyText(f) && F(ds, "TarKishur").IsNull())
            F(ds, "TarKishur").SetAsDateTime(QDateTime(ServerNow(m_dm.DB).date(), QTime(0, 0)));
    };
    field("Sp").OnChange = [this](TField &f) {
        TDataSet &ds = *f.DataSet();
        if (isEmptyText(f)) {
            F(ds, "TeurSp").Clear();
            return;
        }
        auto s = CreateSpeedQuery(m_dm.DB);
        s->SQL << QStringLiteral("SELECT Teur FROM tkzSp WHERE Pr=:Pr AND Sp=:Sp");
        s->ParamByName(QStringLiteral("Pr")).SetAsString(F(ds, "Pr").AsString());
        s->ParamByName(QStringLiteral("Sp")).SetAsString(f.AsString());
        s->Open();
        // An Sp unknown in this project leaves the description null, so the text of the previous
        // one does not linger.
        F(ds, "TeurSp").SetValue(s->Eof() ? QVariant() : s->FieldByName(QStringLiteral("Teur")).Value());
    };
    field("TprLeHiyuv").OnChange = [this](TField &f) {
        TDataSet &ds = *f.DataSet();
        if (isEmptyText(f)) {
            F(ds, "TeurTprLeHiyuv").Clear();
            return;
        }
        F(ds, "TeurTprLeHiyuv").SetAsString(m_dm.Ui().ChargedContractText(ds));
        m_dm.Ui().WarnFinalBill(ds);
    };
    field("ItemKbl").OnChange = [this](TField &f) {
        TDataSet &ds = *f.DataSet();
        const TItemKbl item = m_dm.Ui().LookupItem(f.AsString(), F(ds, "Pr").AsString());
        if (!item.IsEmpty) {
            m_dm.Ui().ApplyCatalogueItem(item);
        } else {
            // The handler of ItemKblTeur marks the line as free text. It is switched off here
            // because clearing the description is not yet the user typing one; the cursor then
            // moves there for that.
            TChangeHandlersOff off{&F(ds, "ItemKblTeur")};
            F(ds, "ItemKblTeur").Clear();
            m_dm.Ui().FocusColumn(QStringLiteral("ItemKblTeur"));
        }
    };
    field("ItemKblTeur").OnChange = [this](TField &) { m_dm.Ui().MarkFreeTextItem(); };
    // Shared by Pr and ItemNuk, since the figures below depend on the two together and either may
    // be changed first.
    auto projectOrItem = [this](TField &f) {
        TDataSet &ds = *f.DataSet();
        const QString item = F(ds, "ItemNuk").AsString(), pr = F(ds, "Pr").AsString();
        if (!item.isEmpty())
            m_dm.ShowItemSelectRemark(item);
        // A new project or item puts the equipment approval back to its default, whatever was set
        // before.
        F(ds, "MeusharZiud").SetAsBoolean(m_dm.DefaultMeusharZiud());
        if (item.isEmpty() || pr.isEmpty()) {
            F(ds, "MiztaberHuzman").Clear();
            F(ds, "LastTarOrderAtar").Clear();
            return;
        }
        auto s = CreateSpeedQuery(m_dm.DB);
        s->SQL << QStringLiteral("SELECT SUM(KamAtar) as KamAtar,MAX(TarOrderAtar) as TarOrderAtar FROM Zudevu "
                                 "WHERE Pr=:Pr AND ItemNuk=:ItemNuk AND Ord<:Ord");
        s->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        s->ParamByName(QStringLiteral("ItemNuk")).SetAsString(item);
        // A new line has no number yet: every earlier line counts.
        s->ParamByName(QStringLiteral("Ord")).SetAsInteger(F(ds, "Ord").IsNull() ? std::numeric_limits<int>::max()
                                                                                 : F(ds, "Ord").AsInteger());
        s->Open();
        F(ds, "MiztaberHuzman").SetValue(s->FieldByName(QStringLiteral("KamAtar")).Value());
        F(ds, "LastTarOrderAtar").SetValue(s->FieldByName(QStringLiteral("TarOrderAtar")).Value());
        auto sla = CreateSpeedQuery(m_dm.DB);
        sla->SQL << QStringLiteral("SELECT sla FROM ItemsNukFile WHERE Item=:ItemNuk");
        sla->ParamByName(QStringLiteral("ItemNuk")).SetAsString(item);
        sla->Open();
        // The needed-by date becomes the server's today plus the item's sla in whole days, so 3.7
        // adds 3. An item without an sla leaves the date as it was.
        if (!sla->Eof() && !sla->FieldByName(QStringLiteral("sla")).IsNull())
            F(ds, "TarNidrash").SetAsDateTime(QDateTime(
                ServerNow(m_dm.DB).date().addDays(qint64(sla->FieldByName(QStringLiteral("sla")).AsFloat())), QTime(0, 0)));
    };
    field("Pr").OnChange = projectOrItem;
    field("ItemNuk").OnChange = projectOrItem;
}

} // namespace Zudevu
