/*
 * Keeps one firm's contact persons in a dataset and carries each change on to the supplier tables
 * and the contacts store. Bind sets the firm and opens the rows; the three buttons then insert,
 * edit or delete through that dataset, and its event hooks do the rest. On a save, beforePost
 * checks the row and fixes its ids, afterApply updates related tables, and afterCommit writes the
 * contacts. On a delete, beforeDelete clears the supplier's contact and afterDelete removes the
 * stored ones. The hooks share m_firm, m_pendingContacts and m_deleted, so their order matters.
 */
#include "HlpKblWorker.h"

#include "FirmContacts.h"
#include "HlpKblWorkerEditForm.h"
#include "KblRules.h"
#include "business/BoundSelect.h"
#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// Copies the current record into a map that stays valid when the dataset moves, closes or loses
// the row. Keys are lower case as written here, and lookups must use the same spelling.
QVariantMap recordOf(const TDataSet &ds)
{
    QVariantMap row;
    for (const char *c : {"kbl", "worker", "name", "tel", "fax", "pele", "email", "role", "telhome", "l2scode",
                          "outlookentryidfaxes", "outlookentryidmails"})
        row.insert(QString::fromLatin1(c), ds.FieldByName(QString::fromLatin1(c)).Value());
    return row;
}

QString text(const QVariantMap &row, const char *column) { return row.value(QString::fromLatin1(column)).toString().trimmed(); }

// A QPointer turns null when the widget is destroyed, so HlpKblWorker can make a new list instead
// of returning a dangling pointer.
QPointer<THlpKblWorker> theList;

} // namespace

THlpKblWorker::THlpKblWorker(QWidget *parent) : THlp(parent)
{
    setObjectName(QStringLiteral("HlpKblWorker"));
    setWindowTitle(LangText("Contact persons", "רשימת אנשי קשר"));
    auto *panel = new QFrame(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    SpeedButton1 = new QPushButton(LangText("New", "חדש"), panel);
    SpeedButton2 = new QPushButton(LangText("Update", "עדכן"), panel);
    SpeedButton3 = new QPushButton(LangText("Delete", "מחק"), panel);
    row->addWidget(SpeedButton1);
    row->addWidget(SpeedButton2);
    row->addWidget(SpeedButton3);
    row->addStretch();
    ExtraHeight = 30;
    SetTopPanel(panel);

    tb_KblWorkers = new TQuery(this);
    tb_KblWorkers->setObjectName(QStringLiteral("tb_KblWorkers"));
    tb_KblWorkers->SetSQL({QStringLiteral("SELECT * FROM companydb.KblWorkers"), QStringLiteral("WHERE kbl=:Kbl"),
                           QStringLiteral("ORDER BY name, worker")});
    tb_KblWorkers->SetTableName(QStringLiteral("companydb.KblWorkers"));
    tb_KblWorkers->UpdateKeyFields = QStringLiteral("kbl;worker");
    // A contractor's workers are shared by every project's users.
    tb_KblWorkers->UpdateWhereReadValues = true;
    tb_KblWorkers->SetManualUpdateObj(false); // posts write the table
    // KblCode is read when a record is inserted, not when the hook is set, so new persons go to
    // the firm of the latest Bind.
    tb_KblWorkers->OnNewRecord = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("kbl")).SetAsString(KblCode);
        ds.FieldByName(QStringLiteral("gift")).SetValue(0);
        ds.FieldByName(QStringLiteral("TarHakama")).SetValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
    };
    tb_KblWorkers->BeforePost = [this](TDataSet &) { beforePost(); };
    tb_KblWorkers->AfterApplyUpdate = [this](TQuery &) { afterApply(); };
    tb_KblWorkers->AfterCommitUpdate = [this](TQuery &) { afterCommit(); };
    tb_KblWorkers->BeforeApplyDelete = [this](TQuery &) { beforeDelete(); };
    tb_KblWorkers->AfterDelete = [this](TDataSet &) { afterDelete(); };

    // A fresh dialog is made for each call, so no widget state carries over from one person to the
    // next.
    Editor = [this](TQuery &persons) {
        THlpKblWorkerEditForm form(this);
        return form.Execute(persons);
    };
    // Exceptions must not leave a Qt slot, so they end here. NukAbort is dropped without a
    // message, while other exceptions show their text.
    const auto guarded = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()));
        }
    };
    connect(SpeedButton1, &QPushButton::clicked, this, [this, guarded] { guarded([this] { NewPerson(); }); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this, guarded] { guarded([this] { EditPerson(); }); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this, guarded] { guarded([this] { DeletePerson(); }); });
}

THlpKblWorker::~THlpKblWorker() = default;

void THlpKblWorker::readFirm()
{
    // m_firm is a snapshot. The save and delete hooks read it again, because the firm's chosen
    // contact may have changed since Bind.
    m_firm = ReadFirstRow(m_database, QStringLiteral("SELECT * FROM companydb.Kbl WHERE Kbl=?"), {KblCode});
}

void THlpKblWorker::Bind(TDatabase *database, const QString &kbl, TDataSet *refresh)
{
    m_database = database;
    KblCode = kbl.trimmed();
    RefreshDataSet = refresh;
    // The query is closed before its session, database and firm parameter change, then opened on
    // the new ones.
    tb_KblWorkers->Close();
    tb_KblWorkers->SessionName = database->SessionName;
    tb_KblWorkers->DatabaseName = database->DatabaseName;
    tb_KblWorkers->ParamByName(QStringLiteral("Kbl")).SetAsString(KblCode);
    tb_KblWorkers->Open();
    readFirm();
}

int THlpKblWorker::ShowContactList(TDatabase *database, const QString &kbl, TDataSet *refresh, int x, int y,
                                   const QString &targetFields, TDataSet *target)
{
    Bind(database, kbl, refresh);
    ShowHelpList(target, *tb_KblWorkers, targetFields, QStringLiteral("Kbl;Worker"), QStringLiteral("Worker;Name"),
                 QStringLiteral("50;200"), x, y, false);
    // The proposals are cleared after the list has closed, because NewPerson reads them while it
    // is open. Without this they would be offered for the next firm.
    ProposedName.clear();
    ProposedTel.clear();
    ProposedFax.clear();
    ProposedPele.clear();
    return LastResult;
}

void THlpKblWorker::NewPerson()
{
    tb_KblWorkers->Insert();
    // The name decides: a proposed phone or fax without a name is ignored.
    if (!ProposedName.isEmpty()) {
        tb_KblWorkers->FieldByName(QStringLiteral("name")).SetAsString(ProposedName);
        tb_KblWorkers->FieldByName(QStringLiteral("fax")).SetAsString(ProposedFax);
        tb_KblWorkers->FieldByName(QStringLiteral("tel")).SetAsString(ProposedTel);
        tb_KblWorkers->FieldByName(QStringLiteral("pele")).SetAsString(ProposedPele);
    }
    // The dialog's Cancel button has already cancelled the record, which is then back in browse
    // state. Closing the window by other means leaves it in insert state, and this cancels it.
    if (Editor(*tb_KblWorkers) != 1 && tb_KblWorkers->State() != TDataSetState::dsBrowse)
        tb_KblWorkers->Cancel();
}

void THlpKblWorker::EditPerson()
{
    if (tb_KblWorkers->RecordCount() == 0)
        return;
    tb_KblWorkers->Edit();
    if (Editor(*tb_KblWorkers) != 1 && tb_KblWorkers->State() != TDataSetState::dsBrowse)
        tb_KblWorkers->Cancel();
}

void THlpKblWorker::DeletePerson()
{
    if (tb_KblWorkers->RecordCount() == 0)
        return;
    // The row is copied before Delete, because afterwards its entry ids can no longer be read from
    // the dataset.
    m_deleted = recordOf(*tb_KblWorkers);
    tb_KblWorkers->Delete();
}

void THlpKblWorker::beforePost()
{
    // The checks run before the row is written. One that aborts leaves the record in insert or
    // edit state, so the edit form can stay open with the entries.
    TQuery &ds = *tb_KblWorkers;
    const auto field = [&](const char *name) -> TField & { return ds.FieldByName(QString::fromLatin1(name)); };
    AbortWithMsg(field("name").AsString().trimmed().isEmpty(), QStringLiteral("חובה להזין שם עובד"));
    if (field("kbl").AsString().trimmed().isEmpty())
        field("kbl").SetAsString(QStringLiteral("9999"));
    // The number depends on the firm code, so it is taken after a blank code has been replaced by
    // 9999. Existing persons keep theirs. An insert refused by a later check gets its number
    // afresh at the next attempt.
    if (ds.State() == TDataSetState::dsInsert)
        field("worker").SetAsString(NextWorkerNumber(m_database, field("kbl").AsString()));
    AbortWithMsg(!IsValidFax(field("fax").AsString()), QStringLiteral("פקס שגוי"));
    // A null flag counts as 0, so the mobile number is required just for persons with the flag
    // set.
    AbortWithMsg(field("Kohavit08").Value().toInt() != 0 && field("pele").AsString().trimmed().isEmpty(),
                 QStringLiteral("לא הוזן מספר טלפון נייד"));
    AbortWithMsg(!IsValidMobile(field("pele").AsString()), QStringLiteral("יש להזין ספרות בלבד במספר טלפון נייד"));
    // The person's contacts: kept ids where the store still has them, new
    // ones otherwise; the files are written once the person is saved.
    QVariantMap person = recordOf(ds);
    for (const char *c : {"outlookentryidfaxes", "outlookentryidmails"}) {
        const QString folder = QLatin1String(c) == QLatin1String("outlookentryidfaxes") ? QStringLiteral("Faxes")
                                                                                         : QStringLiteral("Mails");
        const QString id = text(person, c);
        // An empty id gets a new one, and so does an id whose contact has gone from the store. The
        // ids are set before the post so that they are saved with the row.
        if (id.isEmpty() || !FirmContactsStore().GetContact(folder, id))
            field(c).SetAsString(TContactsStore::NewEntryId());
    }
    // The record is read again because the copy above still holds the old ids. Both later save
    // hooks work from this map.
    m_pendingContacts = recordOf(ds);
}

void THlpKblWorker::afterApply()
{
    const QVariantMap &p = m_pendingContacts;
    // The firm is read afresh here, and afterCommit builds the contacts from the same m_firm.
    readFirm();
    const QVariant spk = m_firm.value(QStringLiteral("spk"));
    // The blank test keeps a firm without a chosen contact from matching a blank worker. For
    // example, with contactsorvek 3, worker 3 and spk 120, the person's details go to the rows
    // with Spk 120 in both tables; worker 4 changes neither.
    if (!text(m_firm, "contactsorvek").isEmpty() && text(m_firm, "contactsorvek") == text(p, "worker") && !spk.isNull()) {
        const TBinds binds{{QStringLiteral("Spk"), spk.toInt()},
                           {QStringLiteral("Contact"), p.value(QStringLiteral("name"))},
                           {QStringLiteral("ContactTel"), p.value(QStringLiteral("tel"))},
                           {QStringLiteral("ContactFax"), p.value(QStringLiteral("fax"))},
                           {QStringLiteral("ContactPele"), p.value(QStringLiteral("pele"))},
                           {QStringLiteral("Email"), p.value(QStringLiteral("email"))}};
        ExecBound(m_database,
                  QStringLiteral("UPDATE dbkbl.Spk SET Contact=:Contact,ContactTel=:ContactTel,ContactFax=:ContactFax,"
                                 "ContactPele=:ContactPele,Email=:Email WHERE Spk=:Spk;"
                                 "UPDATE dbkbl.SpkToSpkhh SET Contact=:Contact,ContactTel=:ContactTel,"
                                 "ContactFax=:ContactFax,ContactPele=:ContactPele,Email=:Email WHERE Spk=:Spk"),
                  binds);
    }
    // The lead-registration code, once, for a person with an e-mail.
    const QVariantMap stored = ReadFirstRow(m_database,
        QStringLiteral("SELECT * FROM companydb.KblWorkers WHERE Kbl=? AND Worker=?"), {text(p, "kbl"), text(p, "worker")});
    // The stored row is tested, not the pending map. A code already present is kept, so later
    // saves do not replace it.
    if (!text(stored, "email").isEmpty() && text(stored, "l2scode").isEmpty())
        ExecBound(m_database, QStringLiteral("UPDATE companydb.KblWorkers SET L2Scode=:L2Scode WHERE Kbl=:Kbl AND Worker=:Worker"),
                  {{QStringLiteral("L2Scode"), L2SCode(text(p, "kbl"), text(p, "worker"))},
                   {QStringLiteral("Kbl"), text(p, "kbl")},
                   {QStringLiteral("Worker"), text(p, "worker")}});
}

void THlpKblWorker::afterCommit()
{
    // The store takes no part in the database transaction. Writing after the commit means a save
    // that is rolled back leaves no contact changed.
    QVariantMap person = m_pendingContacts;
    FirmContactsStore().SaveContact(QStringLiteral("Faxes"), text(person, "outlookentryidfaxes"),
                                    WorkerContact(m_firm, person, true));
    FirmContactsStore().SaveContact(QStringLiteral("Mails"), text(person, "outlookentryidmails"),
                                    WorkerContact(m_firm, person, false));
    // The caller's dataset is reopened to show the committed values. The QPointer is null if that
    // dataset has been destroyed meanwhile.
    if (RefreshDataSet) {
        RefreshDataSet->Close();
        RefreshDataSet->Open();
    }
}

void THlpKblWorker::beforeDelete()
{
    // DeletePerson has normally taken this copy already; a delete started directly on the dataset
    // gets it here.
    if (m_deleted.isEmpty())
        m_deleted = recordOf(*tb_KblWorkers);
    readFirm();
    const QVariant spk = m_firm.value(QStringLiteral("spk"));
    if (!text(m_firm, "contactsorvek").isEmpty() && text(m_firm, "contactsorvek") == text(m_deleted, "worker")
        && !spk.isNull())
        ExecBound(m_database,
                  QStringLiteral("UPDATE dbkbl.Spk SET Contact=NULL,ContactTel=NULL,ContactFax=NULL,ContactPele=NULL "
                                 "WHERE Spk=:Spk"),
                  {{QStringLiteral("Spk"), spk.toInt()}});
}

void THlpKblWorker::afterDelete()
{
    // The contacts go after the row has been deleted, using the ids from the copy.
    DeleteFirmContacts(text(m_deleted, "outlookentryidfaxes"), text(m_deleted, "outlookentryidmails"));
    // Emptying the copy makes beforeDelete take a new one next time, instead of reusing this
    // person's.
    m_deleted.clear();
    if (RefreshDataSet) {
        RefreshDataSet->Close();
        RefreshDataSet->Open();
    }
}

THlpKblWorker *HlpKblWorker()
{
    // The list has no parent widget, so closing or destroying a caller's window does not destroy
    // it.
    if (!theList)
        theList = new THlpKblWorker;
    return theList;
}
