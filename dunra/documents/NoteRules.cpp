/*
 * Holds the rules of delivery notes and their lines as handlers on the data module's tables:
 * Attach hangs them on Tb_Tm2, the note being worked on, and Tb_TmDet2, its lines, and edits,
 * posts and deletes then run through them. A rule that must stop the action ends in refuse, which
 * throws; a softer one shows a message and lets the action go on. Deletes are checked twice, first
 * before the user's delete goes ahead and again inside the write's transaction with the rows
 * locked. A note is known by Pr, Spk and Tm, a line by these and Ln. Effects on the window go
 * through View, which may be null.
 */
#include "NoteRules.h"

#include "CatalogueServer.h"
#include "DM.h"
#include "DocumentClock.h"
#include "DunraUi.h"

#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "business/ProjectLookups.h"
#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QApplication>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <optional>

namespace Dunra {

namespace {

TField &F(TDataSet &ds, const char *name)
{
    return ds.FieldByName(QLatin1String(name));
}

// Answers null for a column the query does not have, so display columns that may be absent are
// reached through this and tested.
TField *FF(TDataSet &ds, const char *name)
{
    return ds.FindField(QLatin1String(name));
}

QString S(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    return f && !f->IsNull() ? f->AsString() : QString();
}

int I(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    return f && !f->IsNull() ? int(f->AsInteger()) : 0;
}

bool isBlank(TField &f)
{
    return f.IsNull() || f.AsString().trimmed().isEmpty();
}

// The first row's column "v" of a short query; invalid when no row, Null
// for a Null value.
QVariant scalar(TDatabase *db, const QString &sql, const std::function<void(TSpeedQuery &)> &bind)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    bind(*q);
    q->Open();
    if (q->Eof())
        return {};
    // A row with a Null value still counts as found.
    const QVariant v = q->FieldByName(QStringLiteral("v")).Value();
    // Null becomes an empty but valid value, so isValid() tells whether a row was found while
    // toInt() still gives 0. Callers use both: the contract checks ask for a row, the flag checks
    // for a number.
    return v.isValid() ? v : QVariant(QString());
}

} // namespace

TNoteRules::TNoteRules(TDM &dm)
    : m_dm(dm)
{
}

QDate TNoteRules::Today() const { return m_dm.Clock().Today(); }

TRemoteSqlQuery TNoteRules::RemoteQuery() const
{
    // The pointer is read once, so the function handed back stays with this server and must not
    // outlive it. Without a server the result is an empty function.
    TCatalogueServer *server = CatalogueServer;
    if (!server)
        return {};
    return [server](const QString &sql) { return server->Query(sql); };
}

void TNoteRules::refuse(const QString &text) const
{
    // Inside a write's transaction (the delete's own checks) the refusal is
    // shown after the rollback, never while the transaction holds its rows.
    if (RequireConnection(m_dm.DB).inTransaction())
        ThrowShownRefusal(text);
    // Control does not come back to the caller on either path, so code after a refuse call runs
    // only when its check passed.
    m_dm.Ui().ShowMessage(text);
    throw NukAbort();
}

bool TNoteRules::right(const char *name) const
{
    return m_dm.Ui().HasRight(m_dm.DB, QLatin1String(name));
}

bool TNoteRules::TmFromPortal() const
{
    return GetSetupValue(m_dm.DB, QStringLiteral("TmFromPortal")).toBool();
}

void TNoteRules::requireFields(TDataSet &ds, std::initializer_list<const char *> names) const
{
    // Stops at the first empty field, in the order given. A text of spaces counts as empty, while
    // a number need only be there: a Kam of 0 passes and a Null Kam does not.
    for (const char *name : names) {
        TField &f = F(ds, name);
        if (f.IsNull() || (f.DataType() == TFieldType::ftString && f.AsString().trimmed().isEmpty()))
            refuse(QStringLiteral("חלה חובת הזנה על שדה - ") + f.DisplayName());
    }
}

// A code that matches no row gives an invalid value, so the name of the former code does not stay
// beside the new one.
void TNoteRules::showKeyNames(TDataSet &ds) const
{
    // The names beside the codes follow what was typed.
    if (TField *look = FF(ds, "LookPr"))
        look->SetValue(scalar(m_dm.DB, QStringLiteral("SELECT Teur AS v FROM Pr WHERE Pr=:Pr"),
                              [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Pr")).SetAsString(S(ds, "Pr")); }));
    if (TField *look = FF(ds, "LookSpk"))
        look->SetValue(scalar(m_dm.DB, QStringLiteral("SELECT Name AS v FROM Spk WHERE Spk=:Spk"),
                              [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(ds, "Spk")); }));
}

void TNoteRules::postNoteIfEditing() const
{
    if (m_dm.Tb_Tm2->IsEditing())
        m_dm.Tb_Tm2->Post();
}

void TNoteRules::Attach()
{
    // The field rules are put on in AfterOpen, so Attach has to run before the tables are first
    // opened; a table already open would lack them until its next open.
    TNukTable &tm = *m_dm.Tb_Tm2;
    tm.BeforeOpen = [this](TDataSet &ds) { Tb_Tm2BeforeOpen(ds); };
    tm.AfterOpen = [this](TDataSet &ds) {
        // The fields are made at open: their rules go on again each time.
        for (const char *key : {"Pr", "Spk", "Tm"})
            F(ds, key).OnChange = [this](TField &f) {
                // The names are written first, because Tb_Tm2TmChange may cancel the new record
                // and open another note in its place.
                showKeyNames(*f.DataSet());
                Tb_Tm2TmChange(f);
            };
        F(ds, "Spk").OnValidate = [this](TField &f) { Tb_Tm2SpkValidate(f); };
        if (TField *u = FF(ds, "Cal_UserMazin"))
            u->ReadOnly = true;
        // The dataset refuses a note without these, naming the field.
        const std::pair<const char *, const char *> required[] = {
            {"Pr", "פרויקט"}, {"Spk", "ספק"}, {"Tm", "מספר תעודה"}, {"Tar", "תאריך"}};
        for (const auto &[name, label] : required)
            F(ds, name).DisplayLabel = QString::fromUtf8(label);
    };
    tm.OnNewRecord = [this](TDataSet &ds) { Tb_Tm2NewRecord(ds); };
    // The flag is read when the event fires, not when the handler is hung, so a TRulesOff scope
    // works without touching the handlers. BeforeEdit does the same.
    tm.BeforePost = [this](TDataSet &ds) {
        if (!BeforePostOff)
            Tb_Tm2BeforePost(ds);
    };
    tm.BeforeEdit = [this](TDataSet &ds) {
        if (!BeforeEditOff)
            Tb_Tm2BeforeEdit(ds);
    };
    tm.AfterEdit = [this](TDataSet &ds) { Tb_Tm2AfterEdit(ds); };
    // Called even with BeforeDeleteOff set: the handler tests that flag itself, because it must
    // still keep the key that Tb_Tm2ApplyDelete deletes the lines by.
    tm.BeforeDelete = [this](TDataSet &ds) { Tb_Tm2BeforeDelete(ds); };
    tm.BeforeApplyDelete = [this](TQuery &) { Tb_Tm2ApplyDelete(); };
    // Cancelling a new note leaves nothing to show, so the window closes; cancelling an edit keeps
    // it open. This has to be asked before the cancel, while State still tells the two apart.
    tm.BeforeCancel = [this](TDataSet &ds) {
        if (ds.State() == TDataSetState::dsInsert && View)
            View->CloseForNoteGone();
    };
    tm.AfterDelete = [this](TDataSet &) {
        if (View)
            View->CloseForNoteGone();
    };
    // The file indicator belongs to the current note, so it follows a move to another note, an
    // undone edit and a post, including the post that attaches or unlinks a file.
    for (TDataSet::Event *e : {&tm.AfterScroll, &tm.AfterCancel, &tm.AfterPost})
        *e = [this](TDataSet &) {
            if (View)
                View->ShowFileIndicator();
        };

    // The lines pane of the notes list: its quantities and prices read as
    // the note window's lines do.
    m_dm.Tb_TmDet->AfterOpen = [](TDataSet &ds) {
        for (const char *name : {"Kam", "Prc", "tk_KamPortal"})
            if (TField *f = FF(ds, name))
                f->DisplayFormat = QStringLiteral("#,##0.000");
    };

    TNukTable &det = *m_dm.Tb_TmDet2;
    det.AfterOpen = [this](TDataSet &ds) { Tb_TmDet2AfterOpen(ds); };
    // The first line posted locks the note's header and the last one deleted frees it, so both
    // events count the lines again.
    det.AfterPost = [this](TDataSet &) { UpdateNoteHeaderLock(); };
    det.AfterDelete = [this](TDataSet &) { UpdateNoteHeaderLock(); };
    det.BeforeInsert = [this](TDataSet &ds) { Tb_TmDet2BeforeInsert(ds); };
    det.OnNewRecord = [this](TDataSet &ds) { Tb_TmDet2NewRecord(ds); };
    det.AfterInsert = [this](TDataSet &) {
        if (View)
            View->LineInserted();
        // Tb_TmDet2NewRecord sets neither Item nor Ord, so at this point LockItemTeur alone can
        // lock a column. The call also lifts the locks left by the line before.
        SetLineItemColumnsReadOnly(false);
    };
    det.AfterEdit = [this](TDataSet &) { SetLineItemColumnsReadOnly(false); };
    det.BeforeEdit = [this](TDataSet &ds) { Tb_TmDet2BeforeEdit(ds); };
    det.BeforeDelete = [this](TDataSet &ds) { Tb_TmDet2BeforeDelete(ds); };
    // Again inside the delete's transaction, with the line locked: an
    // invoice line billing it meanwhile either committed before (and is
    // counted) or waits and then finds the line gone.
    det.BeforeApplyDelete = [this](TQuery &) { CheckNoteLineNotBilled(); };
    det.BeforePost = [this](TDataSet &ds) { Tb_TmDet2BeforePost(ds); };
}

// Each member records whether this scope itself turned the flag on, and the destructor resets just
// those. If an outer scope has BeforePostOff set already, an inner one keeps post false and leaves
// the flag on when it ends, so the outer scope is not cut short. Since a destructor does the
// reset, a refusal thrown inside the scope also restores the rules.
TNoteRules::TRulesOff::TRulesOff(TNoteRules &r, bool beforeEdit, bool beforePost, bool beforeDelete)
    : rules(r), edit(beforeEdit && !r.BeforeEditOff), post(beforePost && !r.BeforePostOff),
      del(beforeDelete && !r.BeforeDeleteOff)
{
    if (edit)
        r.BeforeEditOff = true;
    if (post)
        r.BeforePostOff = true;
    if (del)
        r.BeforeDeleteOff = true;
}

TNoteRules::TRulesOff::~TRulesOff()
{
    if (edit)
        rules.BeforeEditOff = false;
    if (post)
        rules.BeforePostOff = false;
    if (del)
        rules.BeforeDeleteOff = false;
}

// ---------------------------------------------------------------- routines

void TNoteRules::CheckNoteNotFromPortal(TDataSet &note) const
{
    // NotePortalStatusOf gives -1 for a note not entered in the portal, so 0 and up means a portal
    // note. The check has no effect unless TmFromPortal is set.
    if (TmFromPortal() && NotePortalStatusOf(note) >= 0)
        refuse(QStringLiteral("תעודת משלוח מפורטל"));
}

void TNoteRules::CheckNoteNotBilled() const
{
    TDataSet &note = *m_dm.Tb_Tm2;
    // The portal check comes first, so a portal note that is also billed is refused as a portal
    // note. After it a single invoice line with the note's key is enough to hold the whole note.
    CheckNoteNotFromPortal(note);
    const int cnt = scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm"),
                           [&](TSpeedQuery &q) {
                               q.ParamByName(QStringLiteral("Pr")).SetAsString(S(note, "Pr"));
                               q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(note, "Spk"));
                               q.ParamByName(QStringLiteral("Tm")).SetAsString(S(note, "Tm"));
                           }).toInt();
    if (cnt > 0)
        refuse(QStringLiteral("תעודת המשלוח מקושרת לחשבונית."));
}

void TNoteRules::CheckNoteLineNotBilled() const
{
    // The key comes from the note and just Ln from the line. Called with no transaction open, as
    // before an edit, the lock ends with its own statement and the check is an early notice;
    // called from BeforeApplyDelete, the lock lasts until the delete is committed or rolled back.
    TDataSet &note = *m_dm.Tb_Tm2;
    TDataSet &line = *m_dm.Tb_TmDet2;
    const auto bindLine = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(S(note, "Pr"));
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(note, "Spk"));
        q.ParamByName(QStringLiteral("Tm")).SetAsString(S(note, "Tm"));
        q.ParamByName(QStringLiteral("TmLn")).SetAsInteger(I(line, "Ln"));
    };
    // The line is locked as an invoice line's write locks it; the count
    // after it sees what such a write committed.
    scalar(m_dm.DB, QStringLiteral("SELECT Ln AS v FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:TmLn FOR UPDATE"),
           bindLine);
    const int cnt =
        scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND TmLn=:TmLn"),
               bindLine)
            .toInt();
    if (cnt > 0)
        refuse(QStringLiteral("השורה מקושרת לחשבונית."));
}

void TNoteRules::CheckNoteLineDeletable() const
{
    // Deleting a line is barred for a portal note altogether, while editing one is not:
    // Tb_TmDet2BeforeEdit makes the billed check alone and then limits which columns can be
    // written.
    CheckNoteNotFromPortal(*m_dm.Tb_Tm2);
    CheckNoteLineNotBilled();
}

double TNoteRules::OrderRemainingQuantity(TDataSet &line) const
{
    // The order's row repeats for every note line joined to it, so MAX takes its quantity once
    // while SUM adds the lines. An order of 100 with other lines of 30 and 20 leaves 100 - 50 =
    // 50. The line being checked is kept out by its Tm and Ln, otherwise its own stored quantity
    // would count against it when it is edited. The outer join keeps an order that has no
    // deliveries yet.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT MAX(a.Kam) AS KamMuzman,SUM(b.Kam) AS KamHitkabel FROM")
           << QStringLiteral("   Zudevu a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   TmDet b")
           << QStringLiteral("ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Ord=b.Ord AND (b.Tm<>:Tm OR b.Ln<>:Ln))")
           << QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Ord=:Ord");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(line, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(line, "Spk"));
    q->ParamByName(QStringLiteral("Tm")).SetAsString(S(line, "Tm"));
    q->ParamByName(QStringLiteral("Ln")).SetAsInteger(I(line, "Ln"));
    q->ParamByName(QStringLiteral("Ord")).SetAsInteger(I(line, "Ord"));
    q->Open();
    if (q->Eof())
        return 0;
    return q->FieldByName(QStringLiteral("KamMuzman")).AsFloat() - q->FieldByName(QStringLiteral("KamHitkabel")).AsFloat();
}

bool TNoteRules::IsItemInSupplierContract(TDataSet &line) const
{
    const auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(S(line, "Pr"));
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(line, "Spk"));
        q.ParamByName(QStringLiteral("Item")).SetAsString(S(line, "Item"));
    };
    // The contract lines of this project are tried first. HozComp is asked without a project, so
    // an item found there passes whatever the line's project is.
    if (scalar(m_dm.DB, QStringLiteral("SELECT Item AS v FROM HozPr WHERE Pr=:Pr AND Spk=:Spk AND Item=:Item LIMIT 1"), bind).isValid())
        return true;
    return scalar(m_dm.DB, QStringLiteral("SELECT Item AS v FROM HozComp WHERE Spk=:Spk AND Item=:Item LIMIT 1"), bind).isValid();
}

bool TNoteRules::IsItemInFrameworkContract(TDataSet &line) const
{
    // A framework contract counts when it is open, dated before today and not tied to another
    // company or project: a Null Hevra or Pr means no limit on that side. The date test is strict
    // and uses today rather than the note's date, so a contract dated 10 May first counts on 11
    // May.
    return scalar(m_dm.DB,
                  QStringLiteral("SELECT Item AS v FROM HozMisgeretDet WHERE Spk=:Spk AND Item=:Item AND Num IN "
                                 "(SELECT Num FROM HozMisgeret WHERE Tar< :Tar AND Spk=:Spk AND Closed=0 AND "
                                 "(Hevra IS NULL OR Hevra IN (SELECT Hevra FROM Pr WHERE Pr=:Pr)) AND (Pr IS NULL OR Pr=:Pr)) LIMIT 1"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(line, "Spk"));
                      q.ParamByName(QStringLiteral("Item")).SetAsString(S(line, "Item"));
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(S(line, "Pr"));
                      q.ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(Today(), QTime(0, 0)));
                  })
        .isValid();
}

bool TNoteRules::ItemMayGoWithoutOrder(int spk, const QString &itemNuk) const
{
    const bool allow = scalar(m_dm.DB, QStringLiteral("SELECT AllowTmWithoutOrder AS v FROM SpkToSpkHH WHERE Spk=:Spk"),
                              [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk); })
                           .toInt() != 0;
    const bool patur = scalar(m_dm.DB, QStringLiteral("SELECT PaturOrder AS v FROM ItemsNukFile WHERE Item=:Item"),
                              [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Item")).SetAsString(itemNuk); })
                           .toInt() != 0;
    // With this right the item's own exemption decides alone. For a supplier that is allowed and
    // an item that is not exempt, the answer is true without the right and false with it. A
    // supplier or item with no row counts as 0.
    if (right("PtorLefiItemNukOnly"))
        return patur;
    return allow || patur;
}

// Gives a factor to multiply by, not a percentage: a stored 0.1 becomes 1.1, so a remainder of 50
// allows up to 55. An unknown item or a Null value gives 1, which is no tolerance.
double TNoteRules::ItemQuantityTolerance(const QString &itemNuk) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT AhuzStKam AS rst FROM ItemsNukFile WHERE Item=:Item");
    q->ParamByName(QStringLiteral("Item")).SetAsString(itemNuk);
    q->Open();
    TNukVariant &rst = q->FieldByName(QStringLiteral("rst"));
    if (q->Eof() || rst.IsNull() || !rst.Value().isValid())
        return 1;
    // The stored value is already a fraction.
    return rst.AsFloat() + 1;
}

void TNoteRules::OpenProjectSpaces(const QString &project)
{
    TNukTable &sp = *m_dm.Tb_Sp;
    // Closed first so that the new project's parameter is used by a fresh query at Open.
    sp.Close();
    sp.ParamByName(QStringLiteral("Pr")).SetAsString(project);
    sp.Open();
}

void TNoteRules::LoadProjectSpaceSettings(const QString &project)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT ShowSpInHm,ForceSpInHm FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    q->Open();
    // A project that is not found turns both flags off, so the settings of the project before do
    // not linger. The window is told of ShowSpaces alone; ForceSpaces is kept for whoever reads
    // it.
    ShowSpaces = !q->Eof() && q->FieldByName(QStringLiteral("ShowSpInHm")).AsInteger() != 0;
    ForceSpaces = !q->Eof() && q->FieldByName(QStringLiteral("ForceSpInHm")).AsInteger() != 0;
    if (View)
        View->ShowSpaces(ShowSpaces);
}

TNoteRules::TItemLocks TNoteRules::LineItemLocks(TDataSet &line, bool invoice) const
{
    // A line is tied to its source by Tm on an invoice and by Ord on a note. With
    // AllowItemInfoChange off, a note line with an item but no order has its text locked and its
    // item free; once it has an order both are locked. With the setting on, neither of these
    // applies. A closed dataset locks nothing.
    TItemLocks locks;
    if (!line.Active())
        return locks;
    const bool allowChange = GetSetupValue(m_dm.DB, QStringLiteral("AllowItemInfoChange")).toBool();
    if (!S(line, "Item").trimmed().isEmpty() && !allowChange)
        locks.teur = true;
    const bool tied = invoice ? !S(line, "Tm").trimmed().isEmpty() : (FF(line, "Ord") && !F(line, "Ord").IsNull());
    if (tied && !allowChange)
        locks.item = locks.teur = true;
    // Stands apart from the two rules above: it locks the text even when AllowItemInfoChange is on
    // or the line is empty.
    if (GetSetupValue(m_dm.DB, QStringLiteral("LockItemTeur")).toBool())
        locks.teur = true;
    return locks;
}

void TNoteRules::SetLineItemColumnsReadOnly(bool invoice)
{
    // The columns reached through View are those of the note's lines, so a call for an invoice
    // changes nothing here.
    if (invoice || !View)
        return;
    const TItemLocks locks = LineItemLocks(*m_dm.Tb_TmDet2, false);
    View->SetItemColumnsReadOnly(locks.item, locks.teur);
}

int TNoteRules::NotePortalStatus(const QString &pr, int spk, const QString &tm) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT tk_Eishur_Status,tk_HuzanBaPortal FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
    q->Open();
    // -1 stands for a note that is missing or was not entered in the portal, which keeps it apart
    // from a portal note whose status is 0. The table is read, not the dataset, so changes not yet
    // posted do not show.
    if (q->Eof() || q->FieldByName(QStringLiteral("tk_HuzanBaPortal")).AsInteger() == 0)
        return -1;
    return int(q->FieldByName(QStringLiteral("tk_Eishur_Status")).AsInteger());
}

int TNoteRules::NotePortalStatusOf(TDataSet &note) const
{
    return NotePortalStatus(S(note, "Pr"), I(note, "Spk"), S(note, "Tm"));
}

QString TNoteRules::NoteStatusText(int status, bool enteredInPortal, bool hasFiles, bool noteIsNull)
{
    if (noteIsNull)
        return {};
    // Asked before the status, because Tb_Tm2NewRecord stores status 1 on notes entered by hand
    // too, and that must not read as a portal approval. Past this point 1 and 2 have their own
    // texts, 0 depends on whether a file exists, and other values give an empty text.
    if (!enteredInPortal)
        return QStringLiteral("ידני");
    if (status == 1)
        return QStringLiteral("אושרה");
    if (status == 2)
        return QStringLiteral("נדחתה");
    if (status != 0)
        return {};
    return hasFiles ? QStringLiteral("טרם טופלה") : QStringLiteral("ממתין לאישור באפליקציה");
}

QString TNoteRules::NoteStatusTextOf(TDataSet &note) const
{
    // One file of the three is enough: the attached one or either of the portal's source
    // documents.
    const bool files = !S(note, "FileName2").isEmpty() || !S(note, "TM_Makor_Portal").isEmpty() ||
                       !S(note, "TK_Makor_Portal").isEmpty();
    TField *tm = FF(note, "Tm");
    return NoteStatusText(NotePortalStatusOf(note), I(note, "tk_HuzanBaPortal") != 0, files, !tm || tm->IsNull());
}

bool TNoteRules::IsNoteReceivedInPortal(const QString &pr, int spk, const QString &tm) const
{
    // Reads tk_NiklatBaPortal, a different flag from the tk_HuzanBaPortal that NotePortalStatus
    // goes by. A note that is not found answers false.
    return scalar(m_dm.DB, QStringLiteral("SELECT tk_NiklatBaPortal AS v FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
                      q.ParamByName(QStringLiteral("Tm")).SetAsString(tm);
                  })
               .toInt() != 0;
}

bool TNoteRules::IsNoteReceivedInPortalOf(TDataSet &note) const
{
    return IsNoteReceivedInPortal(S(note, "Pr"), I(note, "Spk"), S(note, "Tm"));
}

bool TNoteRules::NoteHasAllQuantities(const QString &pr, int spk, const QString &tm) const
{
    // Looks for a line that breaks the rule, so a note without lines answers true, and a quantity
    // of 0 counts as given.
    return !scalar(m_dm.DB, QStringLiteral("SELECT Tm AS v FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Kam IS NULL"),
                   [&](TSpeedQuery &q) {
                       q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                       q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
                       q.ParamByName(QStringLiteral("Tm")).SetAsString(tm);
                   })
                .isValid();
}

QString TNoteRules::FirstInvoiceOfNote(TDataSet &note) const
{
    // With no ORDER BY, a note billed on several invoices gives whichever the database returns
    // first. The join leaves out invoice lines without a header, and a note that is not billed
    // gives ''.
    return scalar(m_dm.DB,
                  QStringLiteral("SELECT a.Hm AS v FROM Hm a INNER JOIN HmDet b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm) "
                                 "WHERE b.Pr=:Pr AND b.Spk=:Spk AND b.Tm=:Tm LIMIT 1"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(S(note, "Pr"));
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(note, "Spk"));
                      q.ParamByName(QStringLiteral("Tm")).SetAsString(S(note, "Tm"));
                  })
        .toString();
}

// ---------------------------------------------------------------- the note

void TNoteRules::Tb_Tm2BeforeOpen(TDataSet &ds)
{
    auto &q = static_cast<TQuery &>(ds);
    TNukTable &list = *m_dm.Tb_Tm;
    // The list's current row decides which note opens. With no row an empty key is set and the
    // note opens empty instead of keeping the parameters of the last open.
    const bool row = list.Active() && !list.IsEmpty();
    q.ParamByName(QStringLiteral("Pr")).SetAsString(row ? S(list, "Pr") : QString());
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(row ? I(list, "Spk") : 0);
    q.ParamByName(QStringLiteral("Tm")).SetAsString(row ? S(list, "Tm") : QString());
    if (!m_dm.Tb_tk_StatusPortal->Active())
        m_dm.Tb_tk_StatusPortal->Open();
}

void TNoteRules::OpenNote(const QString &pr, int spk, const QString &tm)
{
    TNukTable &list = *m_dm.Tb_Tm;
    if (!list.Active())
        list.Open();
    // The list is moved before the note is opened because Tb_Tm2BeforeOpen takes the key from the
    // list's current row.
    list.Locate(QStringLiteral("Pr;Spk;Tm"), QVariantList{pr, spk, tm});
    TNukTable &note = *m_dm.Tb_Tm2;
    note.Close();
    note.Open();
    // A list filtered away from the note still opens the note itself.
    if (note.IsEmpty() || S(note, "Tm") != tm) {
        note.Close();
        // Tb_Tm2BeforeOpen would overwrite the three parameters with the list's row, so it is
        // taken off for this one open. Back returns it when the block ends, also when Open throws;
        // without that, later opens would no longer follow the list.
        auto before = std::move(note.BeforeOpen);
        struct Back {
            TNukTable &n;
            TDataSet::Event e;
            ~Back() { n.BeforeOpen = std::move(e); }
        } back{note, std::move(before)};
        note.BeforeOpen = nullptr;
        note.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        note.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        note.ParamByName(QStringLiteral("Tm")).SetAsString(tm);
        note.Open();
    }
}

bool TNoteRules::OpenInvoiceLineNote(const QString &pr, int spk, TDataSet &line)
{
    if (!line.Active() || line.IsEmpty())
        return false;
    const TField &number = line.FieldByName(QStringLiteral("Tm"));
    if (number.IsNull() || number.AsString().isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("The line is not linked to a delivery note.",
                                       "השורה אינה מקושרת לתעודת משלוח."));
        return false;
    }
    const QString tm = number.AsString();
    OpenNote(pr, spk, tm);
    TNukTable &note = *m_dm.Tb_Tm2;
    // OpenNote returns nothing, so whether the note was found is seen by comparing the number that
    // was opened.
    if (note.IsEmpty() || note.FieldByName(QStringLiteral("Tm")).AsString() != tm) {
        m_dm.Ui().ShowMessage(LangText("Delivery note %1 was not found.", "תעודת משלוח %1 לא נמצאה.").arg(tm));
        return false;
    }
    // OpenNote does not touch the lines, so they are opened again here to belong to the note just
    // found.
    m_dm.Tb_TmDet2->Close();
    m_dm.Tb_TmDet2->Open();
    return true;
}

void TNoteRules::ShowInvoiceLineNote(const QString &pr, int spk, TDataSet &line, const std::function<bool()> &showForm)
{
    // At this level neither the note nor a message is shown, and the note datasets stay as they
    // are.
    if (m_dm.Ui().AccessLevel(QStringLiteral("DunraSugTm")) == 3)
        return;
    // The note form shows already (the invoice was reached from it).
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TmForm") && w->isVisible())
            return;
    if (OpenInvoiceLineNote(pr, spk, line) && showForm)
        showForm();
}

void TNoteRules::Tb_Tm2NewRecord(TDataSet &ds)
{
    // Tb_Tm2AfterEdit may have left the key fields read-only for an earlier note with lines; a new
    // note needs them open.
    for (const char *key : {"Pr", "Spk", "Tm"})
        F(ds, key).ReadOnly = false;
    // The preset codes were not typed by the user, so they must not start the duplicate check of
    // Tb_Tm2TmChange. The handlers stay off until this function ends.
    TChangeHandlersOff off({FF(ds, "Pr"), FF(ds, "Spk"), FF(ds, "Tm")});
    TNukTable &pr = *m_dm.Tb_Pr, &spk = *m_dm.Tb_Spk;
    if (pr.Active() && !pr.IsEmpty() && !S(pr, "Pr").isEmpty())
        F(ds, "Pr").SetAsString(S(pr, "Pr"));
    if (spk.Active() && !spk.IsEmpty() && !F(spk, "Spk").IsNull())
        F(ds, "Spk").SetAsInteger(I(spk, "Spk"));
    const QDateTime today(Today(), QTime(0, 0));
    F(ds, "TarInsert").SetAsDateTime(today);
    const QString user = m_dm.Ui().UserName();
    F(ds, "UserMazin").SetAsString(user);
    if (TField *u = FF(ds, "Cal_UserMazin")) {
        // A user without a stored full name is shown by the user name, so the field is not left
        // blank.
        const QString full = GetUserFullName(m_dm.DB, user);
        u->SetAsString(full.isEmpty() ? user : full);
    }
    // 1 is the value NoteStatusText reads as approved: a note entered here needs no approval step
    // and carries today as its approval date.
    F(ds, "tk_Eishur_Status").SetAsInteger(1);
    F(ds, "tk_Eishur_Tar").SetAsDateTime(today);
}

void TNoteRules::Tb_Tm2TmChange(TField &field)
{
    TDataSet &ds = *field.DataSet();
    // The number is checked while a note is being created. In an existing note the same query
    // would find the note itself and report it as its own duplicate.
    if (ds.State() != TDataSetState::dsInsert)
        return;
    TField &pr = F(ds, "Pr"), &spk = F(ds, "Spk"), &tm = F(ds, "Tm");
    if (!isBlank(pr) && !spk.IsNull() && !isBlank(tm)) {
        const int cnt = scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm"),
                               [&](TSpeedQuery &q) {
                                   q.ParamByName(QStringLiteral("Pr")).SetAsString(pr.AsString());
                                   q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk.AsInteger());
                                   q.ParamByName(QStringLiteral("Tm")).SetAsString(tm.AsString());
                               })
                            .toInt();
        if (cnt > 0) {
            if (m_dm.Ui().AskOkCancel(QStringLiteral("תעודת משלוח קיימת. האם ברצונך להציג את התעודה הקיימת?"), false)) {
                // Copied before the cancel, since the fields belong to the record that Cancel
                // discards.
                const QString p = pr.AsString(), t = tm.AsString();
                const int s = int(spk.AsInteger());
                ds.Cancel();
                OpenNote(p, s, t);
            } else {
                // The number is cleared with its handler off, so clearing it does not run this
                // function again.
                TChangeHandlersOff off({&tm});
                tm.Clear();
                if (View)
                    View->FocusNumber();
            }
            return;
        }
    }
    // Reached when the full key is free or the project is still blank. The same supplier and
    // number in another project is allowed and merely reported: with note 100 of supplier 7 in one
    // project, typing 100 for supplier 7 in a second one shows that project and date and lets the
    // user go on.
    if (!spk.IsNull() && !isBlank(tm)) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT a.Tar,b.Teur AS TeurPr FROM Tm a LEFT OUTER JOIN Pr b ON (a.Pr=b.Pr) "
                                 "WHERE a.Spk=:Spk AND a.Tm=:Tm LIMIT 1");
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk.AsInteger());
        q->ParamByName(QStringLiteral("Tm")).SetAsString(tm.AsString());
        q->Open();
        if (!q->Eof())
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, קיימת תעודת משלוח עם מספר זהה בפרויקט ") +
                                  q->FieldByName(QStringLiteral("TeurPr")).AsString() + QStringLiteral(" מיום ") +
                                  QLocale().toString(q->FieldByName(QStringLiteral("Tar")).AsDateTime().date(),
                                                     QStringLiteral("dd/MM/yyyy")));
    }
}

void TNoteRules::Tb_Tm2SpkValidate(TField &field)
{
    if (field.IsNull())
        return;
    const int spk = int(field.AsInteger());
    // A frozen supplier is refused outright, while a portal supplier below is a question that the
    // user may answer with OK to continue. An empty supplier passes here and is caught at the
    // post.
    if (IsSupplierFrozen(m_dm.DB, spk))
        refuse(QStringLiteral("ספק מוקפא. לא ניתן להזין תעודות משלוח."));
    if (IsPortalSupplier(m_dm.DB, spk) &&
        !m_dm.Ui().AskOkCancel(
            QStringLiteral("הספק הינו ספק פורטל, אין צורך להזין תעודה זו. האם תרצה להזין למרות זאת?"), false))
        throw NukAbort();
}

void TNoteRules::Tb_Tm2BeforePost(TDataSet &ds)
{
    // Runs first so that the checks below have a project and a date to work on. A note dated today
    // passes and one dated tomorrow is refused.
    requireFields(ds, {"Pr", "Spk", "Tm", "Tar"});
    TField &tar = F(ds, "Tar");
    if (!tar.IsNull() && tar.AsDateTime().date() > Today())
        refuse(QStringLiteral("לא ניתן להזין תאריך תעודת משלוח עתידי."));
    const QString pr = S(ds, "Pr");
    CheckProjectActive(m_dm.DB, pr);
    if (!pr.isEmpty() && GetPrValue(m_dm.DB, QStringLiteral("NaulLeHithashbenut"), pr).toBool())
        refuse(QStringLiteral("הפרויקט נעול להתחשבנות."));
}

void TNoteRules::Tb_Tm2BeforeEdit(TDataSet &)
{
    CheckNoteNotBilled();
}

void TNoteRules::Tb_Tm2AfterEdit(TDataSet &ds)
{
    // The lines carry their own copies of Pr, Spk and Tm, so changing the header's key would part
    // it from them. With lines present the key is changed through MoveNote, which updates both.
    const bool hasLines = m_dm.Tb_TmDet2->Active() && !m_dm.Tb_TmDet2->IsEmpty();
    for (const char *key : {"Pr", "Spk", "Tm"})
        F(ds, key).ReadOnly = hasLines;
}

void TNoteRules::Tb_Tm2BeforeDelete(TDataSet &ds)
{
    if (!BeforeDeleteOff) {
        // Checked before the question, so the user is not asked to confirm a delete that would be
        // refused.
        CheckNoteNotBilled();
        if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם ברצונך למחוק את תעודת המשלוח וכל פריטיה?"), true))
            throw NukAbort();
    }
    // The lines are deleted later, by Tb_Tm2ApplyDelete inside the write, and this is the key it
    // uses. It is kept even when the checks are off.
    m_delPr = S(ds, "Pr");
    m_delSpk = I(ds, "Spk");
    m_delTm = S(ds, "Tm");
}

void TNoteRules::Tb_Tm2ApplyDelete()
{
    // Inside the header's own write transaction: a header that cannot be
    // deleted keeps its lines. The lines are locked first, as an invoice
    // line's write locks the line it bills, and the note is checked again:
    // a line billed meanwhile keeps the note.
    auto lock = NewSpeedQuery(m_dm.DB);
    lock->SQL << QStringLiteral("SELECT Ln FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm FOR UPDATE");
    lock->ParamByName(QStringLiteral("Pr")).SetAsString(m_delPr);
    lock->ParamByName(QStringLiteral("Spk")).SetAsInteger(m_delSpk);
    lock->ParamByName(QStringLiteral("Tm")).SetAsString(m_delTm);
    lock->Open();
    // A refusal here is raised inside the transaction, so refuse takes its ThrowShownRefusal path,
    // and neither the lines nor the header are deleted.
    if (!BeforeDeleteOff)
        CheckNoteNotBilled();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(m_delPr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(m_delSpk);
    q->ParamByName(QStringLiteral("Tm")).SetAsString(m_delTm);
    q->ExecSQL();
}

QString TNoteRules::NoteWriteRefusal(const QString &pr, int spk, const QString &tm, const QDate &tar) const
{
    // A batch of one, so a single note and a list are judged by the same rules. An empty text
    // means that the note may be written.
    return NoteWriteRefusals(spk, {{pr, tm, tar}}).value(0);
}

QStringList TNoteRules::NoteWriteRefusals(int spk, const QList<TNoteWrite> &notes) const
{
    // The answers come back one for each note, in the order given, with '' for a note that may be
    // written. Nothing is shown or thrown for a refused note, so a caller can report many at once;
    // the texts are made here and not by the handlers of the note's dataset.
    const auto projectRefusal = [&](const QString &pr) -> QString {
        const QVariant active = scalar(m_dm.DB, QStringLiteral("SELECT Active AS v FROM Pr WHERE Pr=:Pr"),
                                       [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Pr")).SetAsString(pr); });
        // A project that does not exist gives an invalid value and is refused like an inactive
        // one; a Null Active reads as 0 and is refused as well.
        if (!active.isValid() || active.toInt() == 0)
            return QStringLiteral("פרויקט לא פעיל") + QStringLiteral(" - ") + pr;
        if (GetPrValue(m_dm.DB, QStringLiteral("NaulLeHithashbenut"), pr).toBool())
            return QStringLiteral("הפרויקט נעול להתחשבנות.");
        if (!m_dm.Ui().SeesAllProjects() &&
            !scalar(m_dm.DB, QStringLiteral("SELECT Pr AS v FROM dbkbl.UsersPr WHERE UserName=:UserName AND Pr=:Pr"),
                    [&](TSpeedQuery &q) {
                        q.ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
                        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                    })
                 .isValid())
            return QStringLiteral("אין לך הרשאה לפרויקט ") + pr;
        return {};
    };
    // The zero character between the parts keeps keys apart that would otherwise run together:
    // project 1 with note 23 and project 12 with note 3 would both be 123. Database text cannot
    // hold that character itself.
    const auto key = [](const QString &pr, const QString &tm) -> QString { return pr + QChar(0) + tm; };
    // The existing notes among them: billed ones, and their portal and
    // approval states.
    QStringList prs, tms;
    for (const TNoteWrite &n : notes) {
        prs << n.Pr;
        tms << n.Tm;
    }
    // The two arrays are unnested side by side, so the first project goes with the first number
    // and so on, and one query answers for the whole list. The order of prs and tms must therefore
    // match. The supplier is the same for all of them.
    const auto existing = [&](const QString &select, const QString &table) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << select + QStringLiteral(" FROM ") + table
                      + QStringLiteral(" t INNER JOIN unnest(CAST(:Prs AS text[]),CAST(:Tms AS text[])) k(Pr,Tm) ON "
                                       "(t.Pr=k.Pr AND t.Tm=k.Tm) WHERE t.Spk=:Spk");
        q->ParamByName(QStringLiteral("Prs")).SetAsString(SqlTextArray(prs));
        q->ParamByName(QStringLiteral("Tms")).SetAsString(SqlTextArray(tms));
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->Open();
        return q;
    };
    QSet<QString> billed;
    QHash<QString, int> states;
    if (!notes.isEmpty()) {
        for (auto q = existing(QStringLiteral("SELECT DISTINCT t.Pr,t.Tm"), QStringLiteral("HmDet")); !q->Eof(); q->Next())
            billed.insert(key(q->FieldByName(QStringLiteral("Pr")).AsString(), q->FieldByName(QStringLiteral("Tm")).AsString()));
        // Two columns packed into one number: the tens tell that the note was entered in the
        // portal and the units hold its status. 12 is a portal note with status 2, and 1 is a note
        // entered by hand with status 1. The tests further down read it that way, with 10 and up
        // for portal notes.
        for (auto q = existing(QStringLiteral("SELECT t.Pr,t.Tm,CAST(COALESCE(t.tk_HuzanBaPortal,0)*10+"
                                              "COALESCE(t.tk_Eishur_Status,0) AS integer) AS v"),
                               QStringLiteral("Tm"));
             !q->Eof(); q->Next())
            states.insert(key(q->FieldByName(QStringLiteral("Pr")).AsString(), q->FieldByName(QStringLiteral("Tm")).AsString()),
                          int(q->FieldByName(QStringLiteral("v")).AsInteger()));
    }
    QHash<QString, QString> projects;
    // Stays unset until a note passes the project and date checks, so the supplier is looked up at
    // most once, and not at all when the earlier checks refuse every note.
    std::optional<bool> frozen;
    QStringList refusals;
    for (const TNoteWrite &n : notes) {
        if (!projects.contains(n.Pr))
            projects.insert(n.Pr, projectRefusal(n.Pr));
        // The first reason found is the one reported: project, date, frozen supplier, invoice,
        // portal, approval. Each later test runs only while the text is still empty. A note
        // without a valid date skips the date test.
        QString refusal = projects.value(n.Pr);
        if (refusal.isEmpty() && n.Tar.isValid() && n.Tar > Today())
            refusal = QStringLiteral("לא ניתן להזין תאריך תעודת משלוח עתידי.");
        if (refusal.isEmpty()) {
            if (!frozen)
                frozen = IsSupplierFrozen(m_dm.DB, spk);
            if (*frozen)
                refusal = QStringLiteral("ספק מוקפא. לא ניתן להזין תעודות משלוח.");
        }
        const QString k = key(n.Pr, n.Tm);
        if (refusal.isEmpty() && billed.contains(k))
            refusal = QStringLiteral("לא ניתן לבצע את הפעולה. תעודת המשלוח מקושרת לחשבונית.");
        // Unlike CheckNoteNotFromPortal, this does not ask the TmFromPortal setting: an existing
        // portal note is refused either way.
        if (refusal.isEmpty() && states.contains(k) && states.value(k) >= 10)
            refusal = QStringLiteral("תעודת משלוח מפורטל");
        if (refusal.isEmpty() && states.contains(k) && states.value(k) == 1)
            refusal = QStringLiteral("תעודת משלוח אושרה");
        refusals << refusal;
    }
    return refusals;
}

bool TNoteRules::MoveNote(const QString &toPr, int toSpk, const QString &toTm)
{
    TNukTable &note = *m_dm.Tb_Tm2;
    CheckNoteNotBilled();
    // Pending changes are saved first, because the move copies the row from the table and would
    // miss them. The old key is read after that, as it was stored.
    postNoteIfEditing();
    const QString pr = S(note, "Pr"), tm = S(note, "Tm");
    const int spk = I(note, "Spk");
    if (pr == toPr && spk == toSpk && tm == toTm)
        return false;
    // The key columns are replaced by name, wherever the table has them.
    const QStringList columns = TableColumnList(m_dm.DB, QStringLiteral("Tm")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList select;
    for (const QString &raw : columns) {
        const QString c = raw.trimmed();
        // The quotes are dropped just for the comparison; the name goes into the statement as the
        // list gave it. The columns Pr,Spk,Tm,Tar become :ToPr,:ToSpk,:ToTm,Tar, so the other
        // columns are copied unchanged and a column added to the table later is carried along.
        const QString bare = QString(c).remove(QLatin1Char('"'));
        if (bare.compare(QLatin1String("Pr"), Qt::CaseInsensitive) == 0)
            select << QStringLiteral(":ToPr");
        else if (bare.compare(QLatin1String("Spk"), Qt::CaseInsensitive) == 0)
            select << QStringLiteral(":ToSpk");
        else if (bare.compare(QLatin1String("Tm"), Qt::CaseInsensitive) == 0)
            select << QStringLiteral(":ToTm");
        else
            select << c;
    }
    {
        // The new header is inserted first, then the lines are moved to it, and the old header
        // goes last, so the lines have a header at each step. The three statements share one
        // transaction: without the commit the note stays whole under its old key.
        DbTransaction transaction(RequireConnection(m_dm.DB));
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO Tm (") + columns.join(QLatin1Char(',')) + QLatin1Char(')')
               << QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) +
                      QStringLiteral(" FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm;")
               << QStringLiteral("UPDATE TmDet SET Pr=:ToPr,Spk=:ToSpk,Tm=:ToTm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm;")
               << QStringLiteral("DELETE FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
        q->ParamByName(QStringLiteral("ToPr")).SetAsString(toPr);
        q->ParamByName(QStringLiteral("ToSpk")).SetAsInteger(toSpk);
        q->ParamByName(QStringLiteral("ToTm")).SetAsString(toTm);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
        q->ExecSQL();
        transaction.commit();
    }
    // The list still holds the old key, so it is read again before OpenNote looks for the new one
    // in it.
    m_dm.Tb_Tm->Close();
    m_dm.Tb_Tm->Open();
    OpenNote(toPr, toSpk, toTm);
    if (m_dm.Tb_TmDet2->Active()) {
        m_dm.Tb_TmDet2->Close();
        m_dm.Tb_TmDet2->Open();
    }
    return true;
}

// ---------------------------------------------------------------- the lines

void TNoteRules::Tb_TmDet2AfterOpen(TDataSet &ds)
{
    const std::pair<const char *, const char *> required[] = {{"Teur", "תאור"}, {"TeurYm", "יחידה"}, {"Kam", "כמות"}};
    for (const auto &[name, label] : required)
        F(ds, name).DisplayLabel = QString::fromUtf8(label);
    // A quantity reads with its thousands, in the grid and on the printout.
    F(ds, "Kam").DisplayFormat = QStringLiteral("#,##0.000");
    // Code that sets one of these fields runs its handler as well: Tb_TmDet2ItemChange writes
    // Mash, for example, and so starts Tb_TmDet2MashChange.
    F(ds, "Item").OnChange = [this](TField &f) { Tb_TmDet2ItemChange(f); };
    F(ds, "Mash").OnChange = [this](TField &f) { Tb_TmDet2MashChange(f); };
    F(ds, "Ord").OnChange = [this](TField &) { SetLineItemColumnsReadOnly(false); };
    F(ds, "TprLeHiyuv").OnChange = [this](TField &f) { Tb_TmDet2TprLeHiyuvChange(f); };
    F(ds, "Sp").OnChange = [this](TField &f) { Tb_TmDet2SpChange(f); };
    if (TField *t = FF(ds, "TeurTprLeHiyuv")) {
        // Changes what is displayed and not the stored value: a text of Concrete with a second
        // name of B reads as Concrete- B, and without a second name the text stands alone.
        t->OnGetText = [](TField &f, QString &text, bool) {
            text = f.AsString();
            TField *kbl = f.DataSet()->FindField(QStringLiteral("KblNameTprLeHiyuv"));
            if (kbl && !kbl->AsString().isEmpty())
                text += QStringLiteral("- ") + kbl->AsString();
        };
    }
    // The space's name is chosen from the project's spaces (its pick list
    // writes Sp), never typed as text.
    for (const char *name : {"TeurTprLeHiyuv", "KblNameTprLeHiyuv", "TeurHeder", "Ln"})
        if (TField *f = FF(ds, name))
            f->ReadOnly = true;
    // Opening posts and deletes nothing, so the lock is set here for the lines just read; later
    // changes reach it through AfterPost and AfterDelete.
    UpdateNoteHeaderLock();
    LoadProjectSpaceSettings(S(*m_dm.Tb_Tm2, "Pr"));
}

void TNoteRules::UpdateNoteHeaderLock()
{
    if (View)
        View->SetHeaderLocked(m_dm.Tb_TmDet2->Active() && !m_dm.Tb_TmDet2->IsEmpty());
}

void TNoteRules::Tb_TmDet2BeforeInsert(TDataSet &)
{
    // The note is saved before its first line, so the line does not refer to a note the table
    // lacks. If the note's post is refused, the exception stops the insert too.
    postNoteIfEditing();
}

void TNoteRules::Tb_TmDet2NewRecord(TDataSet &ds)
{
    TDataSet &note = *m_dm.Tb_Tm2;
    F(ds, "Pr").SetAsString(S(note, "Pr"));
    F(ds, "Spk").SetAsInteger(I(note, "Spk"));
    F(ds, "Tm").SetAsString(S(note, "Tm"));
    // Lines are numbered within Pr, Spk and Tm, which is why those three are filled in first.
    F(ds, "Ln").SetAsInteger(NextFieldNumberFor(QStringLiteral("TmDet"), QStringLiteral("Ln"), QStringLiteral("Pr,Spk,Tm"),
                                                static_cast<TQuery &>(ds)));
}

void TNoteRules::Tb_TmDet2ItemChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    // Clearing the item leaves the text, unit and price as they were; just the column locks are
    // worked out again.
    if (!isBlank(field)) {
        TDataSet &note = *m_dm.Tb_Tm2;
        TItemSpkData data;
        const TRemoteSqlQuery remote = RemoteQuery();
        // The supplier comes from the line, the project and date from the note, so the price asked
        // for is that of the note's date and not today's. The answer replaces any text, unit and
        // price typed before.
        GetItemSpkData(m_dm.DB, remote, field.AsString(), I(line, "Spk"), GetCustomerNumber(m_dm.DB), S(note, "Pr"),
                       F(note, "Tar").AsDateTime(), data);
        F(line, "Teur").SetAsString(data.Teur);
        F(line, "TeurYm").SetAsString(data.TeurYm);
        F(line, "Prc").SetAsFloat(data.Prc);
        F(line, "ItemNuk").SetAsString(data.ItemNuk);
        F(line, "ItemNukFac").SetAsFloat(data.Fac);
        if (!data.Mash.isEmpty()) {
            // Mash goes before Fac: setting it runs Tb_TmDet2MashChange, which may put 0 in Fac,
            // and the item's own factor then takes its place. When the item brings no Mash, the
            // line keeps both values it had.
            F(line, "Mash").SetAsString(data.Mash);
            F(line, "Fac").SetAsFloat(data.MashFac);
        }
        // The notice is taken only when the catalogue did not answer. The line has been filled by
        // then, so this informs the user and undoes nothing.
        if (const QString notice = data.CatalogueUnanswered ? TakeMakerServerNotice() : QString(); !notice.isEmpty())
            m_dm.Ui().ShowMessage(notice);
    }
    SetLineItemColumnsReadOnly(false);
}

void TNoteRules::Tb_TmDet2MashChange(TField &field)
{
    if (isBlank(field))
        return;
    TDataSet &line = *field.DataSet();
    const QString unit = GetMashUnitTeur(m_dm.DB, field.AsString()).trimmed();
    if (TField *look = FF(line, "LookMash"))
        look->SetAsString(GetMashTeur(m_dm.DB, field.AsString()));
    if (TField *look = FF(line, "LookMashYm"))
        look->SetAsString(unit);
    // A unit of shekels, in either spelling, sets the factor to 0. The unit was trimmed above so
    // that a padded value still matches.
    if (unit == QStringLiteral("ש\"ח") || unit == QStringLiteral("₪"))
        F(line, "Fac").SetAsFloat(0);
}

void TNoteRules::Tb_TmDet2TprLeHiyuvChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    TField *teur = FF(line, "TeurTprLeHiyuv"), *kbl = FF(line, "KblNameTprLeHiyuv");
    if (!teur || !kbl)
        return;
    if (isBlank(field)) {
        teur->Clear();
        kbl->Clear();
        return;
    }
    auto q = NewSpeedQuery(m_dm.DB);
    // A code can have several rows in Tpr; the one with Num 0 supplies the names. If there is
    // none, both are blanked below, so the names of an earlier code do not remain.
    q->SQL << QStringLiteral("SELECT Teur,Hoz_KblName FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(line, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(field.AsString());
    q->Open();
    teur->SetValue(q->Eof() ? QVariant() : q->FieldByName(QStringLiteral("Teur")).Value());
    kbl->SetValue(q->Eof() ? QVariant() : q->FieldByName(QStringLiteral("Hoz_KblName")).Value());
}

void TNoteRules::Tb_TmDet2SpChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    TField *teur = FF(line, "TeurSp");
    if (!teur)
        return;
    if (isBlank(field)) {
        teur->Clear();
        return;
    }
    // The code is looked up within the line's project, so the same Sp can have another name
    // elsewhere. An unknown code leaves the name empty.
    teur->SetValue(scalar(m_dm.DB, QStringLiteral("SELECT Teur AS v FROM tkzSp WHERE Pr=:Pr AND Sp=:Sp"), [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(S(line, "Pr"));
        q.ParamByName(QStringLiteral("Sp")).SetAsString(field.AsString());
    }));
}

void TNoteRules::Tb_TmDet2BeforeEdit(TDataSet &ds)
{
    // The note's own pending edit is saved before the line is opened, and a refusal of that post
    // also stops the line's edit.
    postNoteIfEditing();
    CheckNoteLineNotBilled();
    if (!TmFromPortal())
        return;
    TDataSet &note = *m_dm.Tb_Tm2;
    const int status = NotePortalStatusOf(note);
    if (status < 0)
        return;
    auto &q = static_cast<TQuery &>(ds);
    // The present read-only states are saved before all fields are locked; the other way round
    // there would be nothing but locked states to go back to.
    q.SaveFieldsReadOnly();
    q.SetAllFieldsReadOnly();
    // These three can be changed on any portal note whose line is not billed. At status 0, still
    // undecided, the quantity, the stock mark and the charge section are opened as well; at 1 or 2
    // the user is told that nothing but these may be updated.
    QList<const char *> writable{"Mash", "LookMash", "Fac"};
    if (status > 0)
        m_dm.Ui().ShowMessage(QStringLiteral("תעודת משלוח ") + NoteStatusTextOf(note) +
                              QStringLiteral(" ניתן לעדכן רק פרטי משאב"));
    else
        writable << "Kam" << "NirshamBaMelay" << "TprLeHiyuv" << "TeurTprLeHiyuv";
    for (const char *name : writable)
        if (TField *f = FF(ds, name))
            f->ReadOnly = false;
}

void TNoteRules::Tb_TmDet2BeforeDelete(TDataSet &)
{
    CheckNoteLineDeletable();
}

void TNoteRules::Tb_TmDet2BeforePost(TDataSet &ds)
{
    requireFields(ds, {"Teur", "TeurYm", "Kam"});
    TField &ord = F(ds, "Ord");
    bool skipContract = false;
    // A line without an order is reported but still posted. The contract message after it is meant
    // for items that may go without an order, so it is skipped once this one was shown. A user
    // with the right Dunra1 passes here and still meets the contract check, unless Dunra3 is held
    // too.
    if (ord.IsNull() && !right("Dunra1") && !ItemMayGoWithoutOrder(I(ds, "Spk"), S(ds, "ItemNuk"))) {
        m_dm.Ui().ShowMessage(QStringLiteral("שים לב, פריט זה חייב הזמנה."));
        skipContract = true;
    }
    if (ord.IsNull() && !skipContract && !right("Dunra3") && !IsItemInSupplierContract(ds) && !IsItemInFrameworkContract(ds))
        m_dm.Ui().ShowMessage(QStringLiteral("שים לב, פריט פטור הזמנה חייב להיות מחוזה."));
    const double kam = F(ds, "Kam").AsFloat();
    // The tolerance is applied to what remains, not to the whole order. With 100 ordered, 60 on
    // other lines and a stored tolerance of 0.1, the limit is 40 * 1.1 = 44: a quantity of 44
    // passes quietly and 45 brings the message, though the line is still posted.
    if (!ord.IsNull() && !right("Dunra5") && kam > OrderRemainingQuantity(ds) * ItemQuantityTolerance(S(ds, "ItemNuk")))
        m_dm.Ui().ShowMessage(QStringLiteral("הכמות בתעודה גדולה מהכמות בהזמנה."));
    TField &portal = F(ds, "tk_KamPortal");
    // The messages above let the line through; this one stops the post. The quantity may be
    // lowered from the one given in the portal or left equal to it, and a line without a portal
    // quantity has no such limit.
    if (!portal.IsNull() && kam > portal.AsFloat())
        refuse(QStringLiteral("לא ניתן לאשר כמות הגדולה מהכמות המוגשת."));
}

} // namespace Dunra
