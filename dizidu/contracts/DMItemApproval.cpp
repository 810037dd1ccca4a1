// TDM: the sign of an item by its kind and its approval against the user's
// limit, run inside the write of the item or of its quantities per space;
// the cost-update request that follows a lost approval; the initial amounts
// of regular items; the item's audit lookups and the user's rights.
#include "DM.h"
#include "Contracts.h"

#include "ContractsUi.h"

#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/NukLib.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/login/SecurityForm.h"

#include <QSet>
#include <cmath>

namespace {

// Judges a contract item by its stored figures, records whether it is approved, and raises or
// sends the request that follows a lost approval. Items are addressed by Pr, Tpr and Sa together
// with Num=0, and itemQuery binds that key. CheckItemSignAndApproval rereads the item from the
// database, so it sees what was written rather than what the dataset holds, and leaves its result
// in CostRequestPending and CostRequestDataset. SendCostUpdateRequest takes a dataset standing on
// the item, asks the user for details and queues the mail. The rest recomputes initial amounts and
// reads limits, audit details and rights.
struct TItemKey
{
    QString pr, tpr, sa;
};

TItemKey keyOf(const TDataSet &ds)
{
    return {ds.FieldByName(QStringLiteral("Pr")).AsString(), ds.FieldByName(QStringLiteral("Tpr")).AsString(),
            ds.FieldByName(QStringLiteral("Sa")).AsString()};
}

// The statement must contain :Pr, :Tpr and :Sa. The query is returned unexecuted, so the caller
// can bind further parameters and then choose Open or ExecSQL.
std::unique_ptr<TSpeedQuery> itemQuery(TDatabase *db, const QStringList &sql, const TItemKey &k)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(k.pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(k.tpr);
    q->ParamByName(QStringLiteral("Sa")).SetAsString(k.sa);
    return q;
}

// The column names carry no table alias, so this clause suits statements on a single table, such
// as ctKK or ctKam.
const QString kItemWhere = QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0");

// Amounts compared as the server stores them: a difference below a
// millionth is none.
bool differs(double a, double b)
{
    return qAbs(a - b) > 0.000001;
}

// A double holds 15 significant digits exactly: a value with more digits
// than that, counting the decimals the contract shows, would be stored and
// shown other than it was typed or computed.
bool fitsDigits(double value, int decimals)
{
    // With 2 decimals, 9999999999999.99 scales to 999999999999999 and passes, while 10000000000000
    // scales to 1e15 and fails. Infinity and NaN fail first, and the number of decimals is held
    // between 0 and 15.
    return std::isfinite(value) && qAbs(value) * std::pow(10.0, qBound(0, decimals, 15)) < 1e15;
}

} // namespace

void TDM::CheckItemSignAndApproval(TQuery &dataSet)
{
    const TItemKey k = keyOf(dataSet);
    auto item = itemQuery(DB,
                          {QStringLiteral("SELECT Prc,Kam,Sug,AlutMeusheret,AlutMekorit,COALESCE(KamM,Kam) as KamM,"
                                          "EmailEishurWasSent,IsMeushar FROM ctKK"),
                           kItemWhere},
                          k);
    item->Open();
    if (item->Eof())
        return;
    const double prc = item->FieldByName(QStringLiteral("Prc")).AsFloat();
    double kam = item->FieldByName(QStringLiteral("Kam")).AsFloat();
    double kamM = item->FieldByName(QStringLiteral("KamM")).AsFloat();
    const int sug = int(item->FieldByName(QStringLiteral("Sug")).AsInteger());
    // The amount to compare with is the approved cost, or the initial cost when none was approved.
    // If both are null it reads as 0, and the item's whole cost then counts as an increase.
    const double approvedAmount = item->FieldByName(QStringLiteral("AlutMeusheret")).IsNull()
                                      ? item->FieldByName(QStringLiteral("AlutMekorit")).AsFloat()
                                      : item->FieldByName(QStringLiteral("AlutMeusheret")).AsFloat();
    const bool requestSent = item->FieldByName(QStringLiteral("EmailEishurWasSent")).AsInteger() == 1;
    const bool wasApproved = item->FieldByName(QStringLiteral("IsMeushar")).AsInteger() == 1;

    auto contract = NewSpeedQuery(DB);
    contract->SQL << QStringLiteral("SELECT IsSp,Status,Sug,COALESCE(Rnd_Kam,2) AS Rnd_Kam,COALESCE(Rnd_Prc,2) AS Rnd_Prc,"
                                    "COALESCE(Rnd_Alut,0) AS Rnd_Alut FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    contract->ParamByName(QStringLiteral("Pr")).SetAsString(k.pr);
    contract->ParamByName(QStringLiteral("Tpr")).SetAsString(k.tpr);
    contract->Open();
    // When the contract keeps quantities per space, the sums over ctKam replace the item's own
    // quantities. KamM falls back to Kam row by row, so spaces with and without it can be mixed in
    // one sum.
    if (contract->FieldByName(QStringLiteral("IsSp")).AsInteger() == 1) {
        auto sums = itemQuery(DB,
                              {QStringLiteral("SELECT SUM(Kam) as Kam,SUM(COALESCE(KamM,Kam)) as KamM FROM ctKam"),
                               kItemWhere},
                              k);
        sums->Open();
        kam = sums->FieldByName(QStringLiteral("Kam")).AsFloat();
        kamM = sums->FieldByName(QStringLiteral("KamM")).AsFloat();
    }

    const auto digits = [&](const char *name) { return int(contract->FieldByName(QLatin1String(name)).AsInteger()); };
    // The products are tested as well as the factors, since two values that fit can multiply to
    // one that does not: 1000000000 times 1000000000 is 1e18, past the limit even with no
    // decimals.
    if (!fitsDigits(prc, digits("Rnd_Prc")) || !fitsDigits(kam, digits("Rnd_Kam")) || !fitsDigits(kamM, digits("Rnd_Kam"))
        || !fitsDigits(kam * prc, digits("Rnd_Alut")) || !fitsDigits(kamM * prc, digits("Rnd_Alut")))
        throw NukError(QStringLiteral("NukExc_")
                       + LangText(QStringLiteral("Number too large: a quantity, price or cost holds at most 15 digits, "
                                                 "the decimals shown included."),
                                  QStringLiteral("מספר גדול מדי: כמות, מחיר או עלות מכילים עד 15 ספרות, כולל הספרות "
                                                 "אחרי הנקודה.")));
    // The sign is that of quantity times price, not of either alone: -2 times -5 gives 10 and
    // passes for kind 2, while -2 times 5 is refused. A product of 0 passes both this rule and the
    // one for kind 5.
    if (sug == 2 && kam * prc < 0)
        throw NukError(QStringLiteral("NukExc_")
                       + LangText(QStringLiteral("Exceptional item must be positive. "),
                                  QStringLiteral("סעיף חריג חייב להיות חיובי. הגדר סעיף מסוג קיזוז עבור סעיף שלילי.")));
    if (sug == 5 && kam * prc > 0)
        throw NukError(QStringLiteral("NukExc_")
                       + LangText(QStringLiteral("Offset item must be negative."), QStringLiteral("סעיף קיזוז חייב להיות שלילי.")));

    bool approved = true;
    // Approval is judged on KamM, whereas the sign rules above used Kam; the two differ when KamM
    // holds its own value.
    const double amount = kamM * prc;
    // In a contract with Status 1, or when the cost equals the approved one, the item stays
    // approved and neither the defaults nor the limit is asked.
    if (contract->FieldByName(QStringLiteral("Status")).AsInteger() != 1 && differs(amount, approvedAmount)) {
        // The defaults of the item's kind may approve it outright; otherwise the user's limit
        // decides. With 5000 approved and a limit of 1000, a cost of 5900 passes, but 6000 does
        // not, since the increase must be below the limit.
        approved = GetSaDefaults(sug, int(contract->FieldByName(QStringLiteral("Sug")).AsInteger())).IsMeushar;
        // An increase within the user's limit; a decrease always passes.
        if (!approved && GetUserAllowedSaHariga() > amount - approvedAmount)
            approved = true;
    }
    // SetItemApproved also records the user, so it runs only when the flag really changes;
    // otherwise each write would replace the name of whoever decided last. A dataset without an
    // IsMeushar field gets its flag shown through the Tb_KK row, provided that row is the same
    // item.
    if (approved != wasApproved) {
        SetItemApproved(dataSet, approved);
        // The cached rows show the flag as written, so a later write of
        // the row neither finds it changed nor writes the old one back.
        if (TField *f = dataSet.FindField(QStringLiteral("IsMeushar")))
            dataSet.StoreCurrentValue(f->Index(), approved);
        else if (Tb_KK->Active() && !Tb_KK->IsEmpty() && !Tb_KK->IsEditing()
                 && Tb_KK->FieldByName(QStringLiteral("Sa")).AsString() == k.sa)
            Tb_KK->StoreCurrentValue(Tb_KK->FieldByName(QStringLiteral("IsMeushar")).Index(), approved);
    }
    // An unapproved item raises a request unless one was already sent while it stood unapproved.
    // An item that was approved and has now lost it asks again, even if EmailEishurWasSent is
    // still 1 from an earlier round.
    CostRequestPending = !approved && !(requestSent && !wasApproved);
    // Only the address is kept, so the dataset has to live until the request has been dealt with.
    CostRequestDataset = &dataSet;
}

void TDM::SendCostUpdateRequest(TDataSet &dataSet)
{
    const TItemKey k = keyOf(dataSet);
    auto item = itemQuery(DB, {QStringLiteral("SELECT Rem,Teur FROM ctKK"), kItemWhere}, k);
    item->Open();
    TContractsUi::TCostUpdateRequest request;
    request.itemRemarks = item->FieldByName(QStringLiteral("Rem")).AsString();
    const QString itemTeur = item->FieldByName(QStringLiteral("Teur")).AsString();
    // The request goes in with the stored remarks filled in, and everything below works from its
    // contents after this call.
    m_ui.ConfirmCostUpdate(request);

    QStringList update{QStringLiteral("UPDATE ctKK SET KalulBatkziv=:KalulBatkziv,MugashLamazmin=:MugashLamazmin")};
    // Empty remarks leave the stored ones alone. The same condition guards the binding of Rem
    // below, because the parameter exists only when this piece was added.
    if (!request.itemRemarks.isEmpty())
        update[0] += QStringLiteral(",Rem=:Rem");
    update << kItemWhere;
    auto write = itemQuery(DB, update, k);
    write->ParamByName(QStringLiteral("KalulBatkziv")).SetAsInteger(request.includedInBudget ? 1 : 0);
    write->ParamByName(QStringLiteral("MugashLamazmin")).SetAsInteger(request.submittedToClient ? 1 : 0);
    if (!request.itemRemarks.isEmpty())
        write->ParamByName(QStringLiteral("Rem")).SetAsString(request.itemRemarks.left(250));
    // The two flags and the remarks are saved before the approver is looked up, so they are kept
    // even when no mail goes out.
    write->ExecSQL();
    // The cached row keeps up with the remarks written beside it.
    if (TField *rem = dataSet.FindField(QStringLiteral("Rem")); rem && !request.itemRemarks.isEmpty()
                                                                && !dataSet.IsEditing()
                                                                && rem->AsString() != request.itemRemarks.left(250))
        dataSet.StoreCurrentValue(rem->Index(), request.itemRemarks.left(250));

    QString recipients;
    GetProjectHarigEmail(dataSet, recipients);
    // Without an approver nothing is queued and the request stays unsent,
    // so the item's next change raises it again.
    if (recipients.trimmed().isEmpty())
        return;
    const QString prTeur = GetPrTeur(k.pr);
    QString tprTeur, kblName;
    Contracts->ContractTeurOf(k.pr, k.tpr, tprTeur, 0);
    BillKblName(k.pr, k.tpr, kblName, 0);
    const QString cr = QStringLiteral("\r");
    const QString subject = QStringLiteral("בקשת עדכון עלות לסעיף, פרויקט- ") + prTeur + QStringLiteral(" ,תת פרויקט- ") + tprTeur;
    // The mail carries the remarks in full, while the item's row holds their first 250 characters.
    const QString body = QStringLiteral("שלום,") + cr + cr + QStringLiteral("קיימת בקשת עדכון סעיף חדשה.") + cr + cr
                         + QStringLiteral("פרויקט:") + cr + prTeur + cr + cr + QStringLiteral("תת פרויקט:") + cr + tprTeur
                         + cr + cr + QStringLiteral("קבלן:") + cr + kblName + cr + cr + QStringLiteral("סעיף:") + cr
                         + itemTeur + cr + cr + QStringLiteral("הערות לסעיף:") + cr + request.itemRemarks + cr + cr
                         + QStringLiteral("הערות המבקש:") + cr + request.approverRemarks + cr + cr
                         + QStringLiteral("כלול בתקציב:") + YesNoHeb(request.includedInBudget) + cr + cr
                         + QStringLiteral("מוגש למזמין:") + YesNoHeb(request.submittedToClient);
    TNukHttp http;
    QueueServerEmail(http, recipients, subject, body, GetUserEmail(m_ui.CurrentUserName()), false, false);
    // Marked only once the queue took the mail: a failed request is asked
    // again at the next change.
    itemQuery(DB, {QStringLiteral("UPDATE ctKK SET EmailEishurWasSent=1"), kItemWhere}, k)->ExecSQL();
}

// A null dataset recalculates every contract; otherwise only the contract of its current row is
// touched. In both cases only items with Sug=1 and Num=0 change.
void TDM::RecalcInitialAmounts(TDataSet *dataSet)
{
    // With IsSp=1 an item is joined to its spaces and the sum runs over them: price 10 with
    // quantities 3 and 4 gives 70. Because IsSp=1 is also part of the join condition, other items
    // match no space row and are counted once, so quantity 5 at price 10 gives 50 even if ctKam
    // has rows for them.
    QStringList sql{
        QStringLiteral("UPDATE ctKK SET AlutMekorit=x.Alut"), QStringLiteral("FROM"),
        QStringLiteral("(SELECT k.Pr,k.Tpr,k.Num,k.Sa,SUM(CASE WHEN t.IsSp=1 THEN k_sp.Kam ELSE k.Kam END * k.Prc) as "
                       "Alut FROM"),
        QStringLiteral("   Tpr t"), QStringLiteral("INNER JOIN"), QStringLiteral("   ctKK k"),
        QStringLiteral("ON (k.Pr=t.Pr AND k.Tpr=t.Tpr AND k.Num=t.Num)"), QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("   ctKam k_sp"),
        QStringLiteral("ON (t.IsSp=1 AND k_sp.Pr=t.Pr AND k_sp.Tpr=t.Tpr AND k_sp.Num=t.Num AND k_sp.Sa=k.Sa)"),
        QStringLiteral("GROUP BY k.Pr,k.Tpr,k.Num,k.Sa) x"),
        QStringLiteral("WHERE ctKK.Pr=x.Pr AND ctKK.Tpr=x.Tpr AND ctKK.Num=x.Num AND ctKK.Sa=x.Sa"),
        QStringLiteral("AND ctKK.Num=0 AND ctKK.Sug=1")};
    if (dataSet)
        sql << QStringLiteral("AND ctKK.Pr=:Pr AND ctKK.Tpr=:Tpr");
    // The transaction has to be open before the setting below: the last argument of set_config
    // makes it local to the transaction, so outside one it would be gone before the update ran.
    DbTransaction transaction(RequireConnection(DB));
    // A bulk fix: the items keep the stamps of their last user.
    ExecSql(DB, QStringLiteral("SELECT set_config('nuk.do_trigger','0',true)"));
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    if (dataSet) {
        q->ParamByName(QStringLiteral("Pr")).SetAsString(dataSet->FieldByName(QStringLiteral("Pr")).AsString());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(dataSet->FieldByName(QStringLiteral("Tpr")).AsString());
    }
    q->ExecSQL();
    // Switched back before the commit, so that anything else run in the same transaction is
    // treated normally.
    ExecSql(DB, QStringLiteral("SELECT set_config('nuk.do_trigger','1',true)"));
    transaction.commit();
}

// The limit is read from the table at each call, so a change to it counts from the very next
// check.
double TDM::GetUserAllowedSaHariga() const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT AllowedSaHariga FROM dbkbl.Users WHERE UserName=:User");
    q->ParamByName(QStringLiteral("User")).SetAsString(m_ui.CurrentUserName());
    q->Open();
    return q->FieldByName(QStringLiteral("AllowedSaHariga")).AsFloat();
}

bool TDM::IsUserHarigaUnlimited() const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT AllowedSaHariga FROM dbkbl.Users WHERE username=:User");
    q->ParamByName(QStringLiteral("User")).SetAsString(m_ui.CurrentUserName());
    q->Open();
    // Null is what marks a user without a limit; a stored 0 is a real limit.
    return q->FieldByName(QStringLiteral("AllowedSaHariga")).IsNull();
}

QString TDM::GetUserEmail(const QString &user) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Email FROM dbkbl.Users WHERE UserName=:User");
    q->ParamByName(QStringLiteral("User")).SetAsString(user);
    q->Open();
    return q->FieldByName(QStringLiteral("Email")).AsString();
}

// The current user is recorded when approval is withdrawn as well as when it is given. Only the
// table is written, and bringing cached rows up to date is left to the caller.
void TDM::SetItemApproved(TDataSet &dataSet, bool approved)
{
    auto q = itemQuery(DB, {QStringLiteral("UPDATE ctKK SET IsMeushar=:IsMeushar,EishurSaUser=:EishurSaUser"), kItemWhere},
                       keyOf(dataSet));
    q->ParamByName(QStringLiteral("IsMeushar")).SetAsInteger(approved ? 1 : 0);
    q->ParamByName(QStringLiteral("EishurSaUser")).SetAsString(m_ui.CurrentUserName());
    q->ExecSQL();
}

void TDM::GetProjectHarigEmail(TDataSet &dataSet, QString &text) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT EishurHarigEmail FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(dataSet.FieldByName(QStringLiteral("Pr")).AsString());
    q->Open();
    // An empty address is a valid answer: SendCostUpdateRequest takes it to mean that there is no
    // approver.
    text = q->FieldByName(QStringLiteral("EishurHarigEmail")).AsString();
}

namespace {

// The column name becomes part of the statement text, so it must be a fixed name from the code, as
// in the three callers below, and never user input.
QString auditUser(TDatabase *db, const TDataSet &ds, const char *column)
{
    auto q = itemQuery(db, {QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" as Ans FROM ctKK"), kItemWhere},
                       keyOf(ds));
    q->Open();
    const QString user = q->FieldByName(QStringLiteral("Ans")).AsString();
    // Without a SecurityForm the login name is returned in place of the full name.
    return SecurityForm ? SecurityForm->GetUserFullName(db, user) : user;
}

} // namespace

void TDM::GetItemApprovedBy(TDataSet &ds, QString &text) const { text = auditUser(DB, ds, "IsMeusharBy"); }
void TDM::GetItemInsertedBy(TDataSet &ds, QString &text) const { text = auditUser(DB, ds, "UserInserted"); }
void TDM::GetItemUpdatedBy(TDataSet &ds, QString &text) const { text = auditUser(DB, ds, "UserUpdated"); }

QDateTime TDM::GetItemTimeInserted(TDataSet &ds) const
{
    auto q = itemQuery(DB, {QStringLiteral("SELECT TimeInserted as Ans FROM ctKK"), kItemWhere}, keyOf(ds));
    q->Open();
    return q->FieldByName(QStringLiteral("Ans")).AsDateTime();
}

// Builds a condition on the contract alias given, with one OR branch for each right held. For
// alias t and only Tpr_Hozaot it amounts to ((1=2) OR (t.Sug=2)). The outer brackets let a caller
// join it to other conditions with AND.
QString TDM::SqlContractKindsOfUser(const QString &a)
{
    if (CurrentUserIsSuperUser())
        return QStringLiteral("((1=1))");
    // The false start gives each branch something to attach its OR to, and a user with none of the
    // rights gets a condition that matches no contract.
    QString sql = QStringLiteral("((1=2) ");
    // A null Sivug counts as 1 here, so such contracts come under this right and not under
    // Tpr_HahnasotShinuyim.
    if (UserRight(QStringLiteral("Tpr_HahnasotYazam")))
        sql += QStringLiteral(" OR (") + a + QStringLiteral(".Sug=1 AND COALESCE(") + a + QStringLiteral(".Sivug,1)=1)");
    if (UserRight(QStringLiteral("Tpr_HahnasotShinuyim")))
        sql += QStringLiteral(" OR (") + a + QStringLiteral(".Sug=1 AND ") + a + QStringLiteral(".Sivug=2)");
    if (UserRight(QStringLiteral("Tpr_Hozaot")))
        sql += QStringLiteral(" OR (") + a + QStringLiteral(".Sug=2)");
    if (UserRight(QStringLiteral("Tpr_Klali")))
        sql += QStringLiteral(" OR (") + a + QStringLiteral(".Sug=3)");
    return sql + QLatin1Char(')');
}

bool TDM::UserRight(const QString &column)
{
    // The column name reaches the users table's statement: only the rights
    // that the contract rules read are asked.
    static const QSet<QString> rights{
        QStringLiteral("meashersa"),          QStringLiteral("tpr_hahnasotyazam"),  QStringLiteral("tpr_hahnasotshinuyim"),
        QStringLiteral("tpr_hozaot"),         QStringLiteral("tpr_klali"),          QStringLiteral("ismenahelproj"),
        QStringLiteral("contracts_edithoz"),  QStringLiteral("updatesainmanysp"),   QStringLiteral("updatesaindiv"),
        QStringLiteral("updatesaindiv1"),     QStringLiteral("contracts_updatedivover100")};
    // Names are compared in lower case, so Tpr_Hozaot matches its entry, and a new right has to be
    // added to the set in lower case. The test comes before the super user's shortcut, so a
    // misspelt name fails for everyone and not just for ordinary users.
    if (!rights.contains(column.toLower()))
        throw NukError(QStringLiteral("Unknown user right: ") + column);
    return CurrentUserIsSuperUser() || m_ui.HasRight(DB, column);
}
