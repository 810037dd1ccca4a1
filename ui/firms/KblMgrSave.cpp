// Saving and deleting a firm: the batch that writes the company, central and
// vehicle-fleet rows in one transaction, and what runs around it.

#include "KblMgrForm.h"

#include "FirmContacts.h"
#include "KblRules.h"
#include "OldSystemKbl.h"
#include "business/BoundSelect.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

// Missing, null, zero and non-numeric values count as off, so callers can pass a map entry without
// first checking that its key exists.
bool flag(const QVariant &v) { return v.isValid() && !v.isNull() && v.toInt() != 0; }

// A null that still carries the integer type, so a cleared code is bound as an integer null and
// not as an untyped value.
QVariant nullInt() { return QVariant(QMetaType(QMetaType::Int)); }

// The employee's user name for the user columns ('' when the card's user is
// no employee).
QString employeeUserName(TDatabase *database, const QString &user)
{
    // The name comes back from the Ovdim row and is not echoed from the argument, so the user
    // columns hold what that table holds.
    return SelectBound(database, QStringLiteral("SELECT UserName AS Result FROM companydb.Ovdim WHERE UserName=:User"),
                       QStringLiteral("Result"), {{QStringLiteral("User"), user}})
        .toString();
}

// Reads one switch from the first settings row by Num; null or 0 means off. The column name is
// joined into the SQL text, since a bound parameter cannot name a column, so callers must pass a
// fixed literal such as "UpdateKblInNuk".
bool klaliFlag(TDatabase *database, const char *column)
{
    return SelectBound(database,
                       QStringLiteral("SELECT ") + QString::fromLatin1(column)
                           + QStringLiteral(" AS Result FROM companydb.Klali ORDER BY Num LIMIT 1"),
                       QStringLiteral("Result"))
               .toInt() != 0;
}

// Closes and reopens a caller's list and puts it on the key (the last
// record when the key is null or gone).
void reopenOn(TQuery *list, const QString &keyField, const QVariant &key)
{
    // Callers may have no list open on screen, so a null list is accepted and skipped.
    if (!list)
        return;
    list->Close();
    list->Open();
    if (key.isValid() && !key.isNull())
        list->Locate(keyField, key);
    else
        list->Last();
}

// The key of the record after the current one, or null when it is the last.
QVariant nextKey(TQuery *list, const QString &keyField)
{
    // Moves the list's own cursor forward, so it has to run while the list still holds the rows
    // from before the delete. After Close and Open the position it relies on is gone. A null or
    // inactive list gives a null key, which sends reopenOn to the last record.
    if (!list || !list->Active())
        return {};
    list->Next();
    if (list->Eof())
        return {};
    return list->FieldByName(keyField).Value();
}

} // namespace

// Finds the firm that a purchasing supplier belongs to, by the link column Spk of the company
// table. A null result becomes an empty string.
QString TKblMgrForm::GetKblBySpk(TDatabase *database, int spk)
{
    return SelectBound(database, QStringLiteral("SELECT Kbl AS Result FROM companydb.Kbl WHERE Spk=:Spk"),
                       QStringLiteral("Result"), {{QStringLiteral("Spk"), spk}})
        .toString();
}

// Guards the loss of supplier status: each query looks for one row that still refers to the
// supplier code, and the result goes to AbortWithMsg as its condition. BitBtn2Click calls it when
// a saved firm stops being a supplier, CheckKblCanDelete when a firm with a supplier is deleted.
void TKblMgrForm::CheckCanDropSupplier(TDatabase *database, int spk)
{
    struct Check {
        const char *sql, *english, *hebrew;
    };
    // The table names carry no schema, so they resolve through the connection's default schema,
    // unlike the companydb tables named in full elsewhere. The last query renames its column to
    // Spk because the subcontractor code sits in Hoz_KblCode. To add a rule, add a row that uses
    // the :Spk parameter.
    static const Check checks[] = {
        {"SELECT Spk FROM Tm WHERE Spk=:Spk LIMIT 1", "There are delivery notes for this company.Must defined as supplier",
         "קיימות תעודות משלוח לספק. חייב להיות מוגדר כספק רכש."},
        {"SELECT Spk FROM Hm WHERE Spk=:Spk LIMIT 1", "There are bills for this supplier",
         "קיימות חשבוניות לספק. חייב להיות מוגדר כספק רכש."},
        {"SELECT Spk FROM Zudevu WHERE Spk=:Spk LIMIT 1", "There are orders for this supplier",
         "קיימות הזמנות לספק. חייב להיות מוגדר כספק רכש."},
        {"SELECT Hoz_KblCode AS Spk FROM Tpr WHERE Hoz_KblCode=:Spk LIMIT 1", "Defined as subcontractor in account system",
         "מוגדר כקבלן משנה במערכת חשבונות."},
    };
    for (const Check &c : checks)
        AbortWithMsg(SelectFindsRow(database, QString::fromUtf8(c.sql), {{QStringLiteral("Spk"), spk}}),
                     LangText(c.english, c.hebrew));
}

// Runs the supplier checks first, if there is a supplier, then looks for rows in other systems
// that refer to the firm. It is called before the delete batch is built, so a refusal leaves the
// data untouched.
void TKblMgrForm::CheckKblCanDelete(TDatabase *database, const QString &kbl, int spk, bool hasSupplier)
{
    if (hasSupplier)
        CheckCanDropSupplier(database, spk);
    struct Check {
        const char *sql, *english, *hebrew;
        // Tells which key the query uses: true binds :Spk, false binds :Kbl. It must match the
        // placeholder in the SQL text, as one parameter is bound per query.
        bool bySpk;
    };
    static const Check checks[] = {
        {"SELECT Tpr FROM Tpr WHERE Hoz_KblCode=:Spk LIMIT 1", "There are bills in Contract system. Can't delete",
         "מוגדרים חשבונות במערכת חוזים.", true},
        {"SELECT Kbl FROM zoredavov.ExpenseZudevu WHERE Kbl=:Kbl LIMIT 1",
         "There are Zudevu defined in the Expense system. Can't delete", "מוגדרים חוזים במערכת יזמות. לא ניתן למחוק", false},
        {"SELECT Kbl FROM zoredavov.ExpenseActual WHERE Kbl=:Kbl LIMIT 1",
         "There are invoice defined in the Expense system. Can't delete", "קיימות חשבוניות במערכת יזמות. לא ניתן למחוק",
         false},
        {"SELECT Kbl FROM companydb.KblWorkers WHERE Kbl=:Kbl LIMIT 1",
         "Contact persons are defined for this company. Can't delete", "מוגדרים אנשי קשר לספק. לא ניתן למחוק", false},
        {"SELECT Kbl FROM companydb.KblHitkashrut WHERE Kbl=:Kbl LIMIT 1",
         "Not possible to delete since supllier has contacts", "מוגדרות התקשרויות לקבלן. לא ניתן למחוק", false},
        {"SELECT Kbl FROM companydb.KblInPR WHERE Kbl=:Kbl LIMIT 1", "Not possible to delete since is linked with projects",
         "מקושר לפרויקטים. לא ניתן למחוק", false},
        {"SELECT KoahAdam AS Kbl FROM companydb.PoalimHozim WHERE KoahAdam=:Kbl LIMIT 1",
         "Not possible to delete since defined as manpower company in contract for workers",
         "מוגדר כחברת כ\"א בחוזי פועלים. לא ניתן למחוק", false},
        {"SELECT Kbl FROM companydb.ShelonAnsMisgeret WHERE Kbl=:Kbl LIMIT 1",
         "Not possible to delete since a question list is defined for this supplier", "מוגדר שאלון לקבלן. לא ניתן למחוק",
         false},
        {"SELECT Kbl FROM companydb.ZiudTikunim WHERE Kbl=:Kbl LIMIT 1",
         "Not possible to delete since a repair for this supplier is defined in equipment system",
         "מוגדר תיקון לקבלן במערכת ציוד. לא ניתן למחוק", false},
    };
    for (const Check &c : checks) {
        // Without a supplier row the code is looked up as 0, even if the caller passed a leftover
        // code from the firm row.
        const TBinds binds = c.bySpk ? TBinds{{QStringLiteral("Spk"), hasSupplier ? spk : 0}}
                                     : TBinds{{QStringLiteral("Kbl"), kbl}};
        AbortWithMsg(SelectFindsRow(database, QString::fromUtf8(c.sql), binds), LangText(c.english, c.hebrew));
    }
}

// Saves the card in a fixed order: validate, ask about linking, check a dropped supplier, plan
// contacts, write the batch and commit, then write contacts, refresh the lists and update the old
// system. What can refuse the save comes before the transaction; what the transaction cannot undo
// comes after it.
void TKblMgrForm::BitBtn2Click()
{
    // A vehicle supplier is also a purchasing supplier, so the vehicle box ticks the supplier box.
    // This is done before the card is validated and its supplier flag is read.
    if (CheckBox1->isChecked())
        CheckIsSpkSorvek->setChecked(true);
    ValidateCard();
    const bool spkSorvek = flag(Spk.value(QStringLiteral("isspksorvek")));
    const int spkCode = Spk.value(QStringLiteral("spk")).toInt();
    // Starts as IsNewSpk and turns false when the code already belongs to a supplier and the user
    // agrees to link to it. writeBatch then updates that row instead of inserting a duplicate.
    // IsNewSpk itself stays true, which lets writeBatch still record who made the firm a supplier.
    bool insertSpk = IsNewSpk;
    if (spkSorvek && IsNewSpk) {
        if (SelectBound(m_database, QStringLiteral("SELECT Count(*) AS Result FROM dbkbl.Spk WHERE Spk=:Spk"),
                        QStringLiteral("Result"), {{QStringLiteral("Spk"), spkCode}})
                .toInt() > 0) {
            const QString name = SelectBound(m_database, QStringLiteral("SELECT Name AS Result FROM dbkbl.Spk WHERE Spk=:Spk"),
                                             QStringLiteral("Result"), {{QStringLiteral("Spk"), spkCode}})
                                     .toString();
            // Any answer but 1 ends the save by exception, before anything has been written.
            if (AskOkCancel(LangText("Do you want to link with supplier ", "האם ליצור קישור לספק רכש ") + name) != 1)
                throw NukAbort();
            insertSpk = false;
        }
    }
    // The Kbl map still holds the link as it was before this save. If the supplier flag is now off
    // on an existing firm with a link, the batch will delete that supplier, so its documents are
    // checked first.
    const QVariant oldSpk = Kbl.value(QStringLiteral("spk"));
    if (!spkSorvek && !IsNewKbl && oldSpk.isValid() && !oldSpk.isNull())
        CheckCanDropSupplier(m_database, oldSpk.toInt());

    // The contacts are written after the commit; only their entry ids go
    // into the batch, so a failed batch leaves no contact behind.
    const bool updateContacts = klaliFlag(m_database, "UpdateKblInOutlook");
    TFirmContactsPlan contacts;
    if (updateContacts)
        contacts = PlanFirmContacts(m_database, Kbl, IsNewKbl, IsExistingKbl);
    if (updateContacts) {
        // writeBatch takes these two fields from the Kbl map, so the planned ids must be in place
        // before it runs.
        Kbl.insert(QStringLiteral("outlookentryidfaxes"), contacts.FirmFaxesId);
        Kbl.insert(QStringLiteral("outlookentryidmails"), contacts.FirmMailsId);
    }

    const bool vehicle = CheckBox1->isChecked();
    {
        // Both writes share one transaction. commit is reached only when both calls return, so an
        // exception in either skips it, and also skips WriteFirmContacts and everything below.
        DbTransaction transaction(RequireConnection(m_database));
        writeBatch(insertSpk);
        if (updateContacts)
            StorePersonContactIds(m_database, contacts);
        transaction.commit();
    }
    if (updateContacts)
        WriteFirmContacts(m_database, contacts);

    const QString code = KblCode;
    // These two entries are replaced only now because writeBatch compares the previous codes with
    // the card's state to decide which supplier and vehicle rows to delete. Setting them earlier
    // would lose the old keys.
    Kbl.insert(QStringLiteral("spk"), spkSorvek ? QVariant(spkCode) : nullInt());
    Kbl.insert(QStringLiteral("rehev"), vehicle ? QVariant(Edit1->text().trimmed().toInt()) : nullInt());
    // From here the form describes a stored firm, so another save would take the UPDATE path. A
    // firm saved without a supplier counts as having a new one to create if the flag is ticked
    // later.
    IsNewKbl = false;
    IsNewSpk = !spkSorvek;
    refreshLists();

    if (klaliFlag(m_database, "UpdateKblInNuk")) {
        // The firm is already committed at this point, so a failure in the old system is reported
        // with a message and does not fail the save. The dialog still closes with result 1.
        try {
            UpdateOldSystem(Spk.value(QStringLiteral("spknuk")).toString(), Kbl.value(QStringLiteral("name")).toString(),
                            spkSorvek);
        } catch (const std::exception &) {
            ShowMsg(QStringLiteral("לא ניתן היה לעדכן את הפרטים במערת הנוק הישנה"));
        }
    }
    done(1);
}

// Reopens the caller's lists so that they read the committed rows, then puts them back on the
// saved keys. The supplier list is touched only when the card is a purchasing supplier, as
// otherwise there is no supplier key to locate.
void TKblMgrForm::refreshLists()
{
    const auto guarded = [](TQuery *list, const QString &field, const QVariant &key) {
        if (!list)
            return;
        list->Close();
        list->Open();
        list->Locate(field, key);
    };
    guarded(m_kblList, QStringLiteral("Kbl"), KblCode);
    if (flag(Spk.value(QStringLiteral("isspksorvek"))))
        guarded(m_spkList, QStringLiteral("Spk"), Spk.value(QStringLiteral("spk")));
}

// Collects all statements of the save in one SQL text with one shared set of named parameters, and
// sends it at the end. It opens no transaction itself: BitBtn2Click must hold one. The Kbl map
// must still carry the old spk and rehev codes, because the delete branches depend on them. A
// parameter name used by several statements has one value for all of them.
void TKblMgrForm::writeBatch(bool insertSpk)
{
    const auto k = [this](const char *c) { return Kbl.value(QString::fromLatin1(c)); };
    const auto s = [this](const char *c) { return Spk.value(QString::fromLatin1(c)); };
    const bool spkSorvek = flag(s("isspksorvek"));
    const bool vehicle = CheckBox1->isChecked();
    const QString user = employeeUserName(m_database, CardUser);
    const QString vehicleSchema = VehicleSchema();

    auto q = CreateSpeedQuery(m_database);
    // The setters differ in how they treat missing data: this one stores an empty string, boolean
    // stores false, while dateTime and nullable clear the parameter to null. Pick the one that
    // fits the column.
    const auto text = [&](const char *name, const QVariant &v) { q->ParamByName(QString::fromLatin1(name)).SetAsString(v.toString()); };
    const auto value = [&](const char *name, const QVariant &v) { q->ParamByName(QString::fromLatin1(name)).SetValue(v); };
    const auto boolean = [&](const char *name, const QVariant &v) { q->ParamByName(QString::fromLatin1(name)).SetAsBoolean(flag(v)); };
    const auto dateTime = [&](const char *name, const QVariant &v) {
        // A value that does not convert to a valid date is written as null, the same as a missing
        // one.
        if (v.isNull() || !v.toDateTime().isValid())
            q->ParamByName(QString::fromLatin1(name)).Clear();
        else
            q->ParamByName(QString::fromLatin1(name)).SetAsDateTime(v.toDateTime());
    };
    const auto nullable = [&](const char *name, const QVariant &v) {
        if (v.isNull() || v.toString().isEmpty())
            q->ParamByName(QString::fromLatin1(name)).Clear();
        else
            q->ParamByName(QString::fromLatin1(name)).SetAsString(v.toString());
    };

    // --- the firm
    for (const char *c : {"Kbl", "Name", "Owner", "Add", "City", "Mikud", "TD", "Pele", "Tel", "TelNosaf", "Fax", "FaxNosaf",
                          "www", "SivugRasham", "MisKbl", "Hp", "Rem", "HitkashrutContact", "OutlookEntryIDFaxes",
                          "OutlookEntryIDMails", "RemSorvek", "SivugRashamEishurFile"})
        text(c, Kbl.value(QString::fromLatin1(c).toLower()));
    // Overrides what the loop took from the map. KblCode is the key for the firm row, its
    // signatories and its WHERE clause, so they cannot drift apart.
    text("Kbl", KblCode);
    nullable("ContactSorvek", k("contactsorvek"));
    // The firm's address needs its own parameter name because :Email carries the supplier's
    // address in the statements further down.
    text("EmailKbl", k("email"));
    value("Sug", k("sug"));
    value("Ezor", k("ezor"));
    value("Sivug", k("sivug"));
    // An unset limit is stored as 0, not as null; the money limit below works the same way.
    value("MaxCount", k("maxcount").isNull() ? QVariant(0) : QVariant(k("maxcount").toInt()));
    value("MaxMoney", k("maxmoney").isNull() ? QVariant(0.0) : QVariant(k("maxmoney").toDouble()));
    boolean("Mumlaz", k("mumlaz"));
    boolean("Nivdak", k("nivdak"));
    for (const char *c : {"TarHakama", "TarBdika", "SivugRashamTokef", "BituahMikzoeiFromTar", "BituahMikzoeiToTar",
                          "BituahMuzarFromTar", "BituahMuzarToTar"})
        dateTime(c, Kbl.value(QString::fromLatin1(c).toLower()));
    // Writing null here cuts the firm's link to its supplier when the flag is off. Since :Spk is
    // then null for the whole batch, the delete of the old supplier uses :OldSpk.
    value("Spk", spkSorvek ? QVariant(s("spk").toInt()) : nullInt());
    value("Rehev", vehicle ? QVariant(Edit1->text().trimmed().toInt()) : nullInt());
    // Both user parameters are filled, but INSERT names UserInsert and UPDATE names UserUpdate, so
    // a later save does not replace the name of whoever created the firm.
    text("UserInsert", user);
    text("UserUpdate", user);
    if (spkSorvek)
        text("UserInsertSpk", user);
    else
        q->ParamByName(QStringLiteral("UserInsertSpk")).Clear();

    QStringList &sql = q->SQL;
    if (IsNewKbl) {
        sql << QStringLiteral(
            "INSERT INTO companydb.Kbl (Kbl,Name,Owner,Sug,Add,City,Mikud,Ezor,Tel,TelNosaf,Fax,FaxNosaf,Email,www,"
            "SivugRasham,MisKbl,Hp,Rem,MaxCount,MaxMoney,Sivug,Mumlaz,Spk,Rehev,HitkashrutContact,OutlookEntryIDFaxes,"
            "OutlookEntryIDMails,ContactSorvek,TD,Pele,RemSorvek,TarHakama,UserInsert,UserInsertSpk,SivugRashamTokef,"
            "SivugRashamEishurFile,BituahMikzoeiFromTar,BituahMikzoeiToTar,BituahMuzarFromTar,BituahMuzarToTar,Nivdak,TarBdika)")
            << QStringLiteral(
            "VALUES (:Kbl,:Name,:Owner,:Sug,:Add,:City,:Mikud,:Ezor,:Tel,:TelNosaf,:Fax,:FaxNosaf,:EmailKbl,:www,"
            ":SivugRasham,:MisKbl,:Hp,:Rem,:MaxCount,:MaxMoney,:Sivug,:Mumlaz,:Spk,:Rehev,:HitkashrutContact,"
            ":OutlookEntryIDFaxes,:OutlookEntryIDMails,:ContactSorvek,:TD,:Pele,:RemSorvek,:TarHakama,:UserInsert,"
            ":UserInsertSpk,:SivugRashamTokef,:SivugRashamEishurFile,:BituahMikzoeiFromTar,:BituahMikzoeiToTar,"
            ":BituahMuzarFromTar,:BituahMuzarToTar,:Nivdak,:TarBdika);");
    } else {
        // UserInsertSpk is added to the update only when this save turns the firm into a supplier,
        // whether the supplier row is new or linked. On later saves the column is left out and
        // keeps its first value.
        sql << QStringLiteral(
            "UPDATE companydb.Kbl SET Name=:Name,Owner=:Owner,Sug=:Sug,Add=:Add,City=:City,Mikud=:Mikud,Ezor=:Ezor,"
            "Tel=:Tel,TelNosaf=:TelNosaf,Fax=:Fax,FaxNosaf=:FaxNosaf,Email=:EmailKbl,www=:www,SivugRasham=:SivugRasham,"
            "MisKbl=:MisKbl,Hp=:Hp,Rem=:Rem,MaxCount=:MaxCount,MaxMoney=:MaxMoney,Sivug=:Sivug,Mumlaz=:Mumlaz,Spk=:Spk,"
            "Rehev=:Rehev,HitkashrutContact=:HitkashrutContact,OutlookEntryIDFaxes=:OutlookEntryIDFaxes,"
            "OutlookEntryIDMails=:OutlookEntryIDMails,ContactSorvek=:ContactSorvek,TD=:TD,Pele=:Pele,"
            "RemSorvek=:RemSorvek,TarHakama=:TarHakama,UserUpdate=:UserUpdate,SivugRashamTokef=:SivugRashamTokef,"
            "SivugRashamEishurFile=:SivugRashamEishurFile,BituahMikzoeiFromTar=:BituahMikzoeiFromTar,"
            "BituahMikzoeiToTar=:BituahMikzoeiToTar,BituahMuzarFromTar=:BituahMuzarFromTar,"
            "BituahMuzarToTar=:BituahMuzarToTar,Nivdak=:Nivdak,TarBdika=:TarBdika")
            + (IsNewSpk && spkSorvek ? QStringLiteral(",UserInsertSpk=:UserInsertSpk") : QString())
            << QStringLiteral("WHERE Kbl=:Kbl;");
    }
    // Signatories, renumbered from 1 in the card's order (newest first).
    sql << QStringLiteral("DELETE FROM companydb.Kbl_Hotmim WHERE Kbl=:Kbl;");
    // The number of rows varies, so the values go in as quoted literals rather than as parameters
    // per row; only the firm code is bound. With three signatories, Hotem becomes 1, 2 and 3. The
    // preceding DELETE frees those numbers and drops signatories removed from the card. A missing
    // date or file is written as NULL.
    for (int i = 0; i < Hotmim.size(); ++i)
        sql << QStringLiteral("INSERT INTO companydb.Kbl_Hotmim (Kbl,Hotem,Name,Tar,EishurFile) VALUES (:Kbl,")
                   + QString::number(i + 1) + QLatin1Char(',') + SqlQuoted(Hotmim[i].Name) + QLatin1Char(',')
                   + (Hotmim[i].Tar.isValid() ? SqlDateTime(Hotmim[i].Tar) : QStringLiteral("NULL")) + QLatin1Char(',')
                   + (Hotmim[i].EishurFile.isEmpty() ? QStringLiteral("NULL") : SqlQuoted(Hotmim[i].EishurFile))
                   + QStringLiteral(");");
    sql << assignmentStatements();

    // --- the purchasing supplier
    text("Addr", k("add"));
    // Address and phones of the supplier row are copied from the firm's side of the card under the
    // supplier table's column names. Name, City, TD, Mikud and Pele need no copy, since the
    // statements share the firm's parameters.
    text("Tel1", k("tel"));
    text("Fax1", k("fax"));
    text("WWW", k("www"));
    // The second phone and fax are cut to 20 characters for the supplier row, while the firm row
    // keeps them whole: a 23-character entry loses its last 3 here.
    text("Tel2", k("telnosaf").toString().left(20));
    text("Fax2", k("faxnosaf").toString().left(20));
    text("Tel3", s("tel3"));
    // Empty contact fields are stored as string nulls, not as empty strings.
    for (const char *c : {"Contact", "ContactTel", "ContactFax", "ContactPele", "Email"})
        value(c, Spk.value(QString::fromLatin1(c).toLower()).toString().isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                                                  : Spk.value(QString::fromLatin1(c).toLower()));
    text("SpkHH", s("spkhh"));
    text("SpkNuk", s("spknuk"));
    // isValid is false when the map has no such entry; a null of the right type is put in its
    // place. An entry that is present but null passes through unchanged. The three fields below
    // follow the same rule.
    value("TTS", s("tts").isValid() ? s("tts") : nullInt());
    value("SugTash", s("sugtash").isValid() ? s("sugtash") : nullInt());
    value("MasBamakor", s("masbamakor").isValid() ? s("masbamakor") : QVariant(QMetaType(QMetaType::Double)));
    value("AhuzMam", s("ahuzmam").isValid() ? s("ahuzmam") : QVariant(QMetaType(QMetaType::Double)));
    for (const char *c : {"Pnimi", "Sug_IsSpk", "Sug_IsKbl", "Mukpe", "IsPortal", "portal_only_hm", "Baayati", "Logisti",
                          "Misradi", "AllowTmWithoutOrder", "AllowHmWithoutTm"})
        boolean(c, Spk.value(QString::fromLatin1(c).toLower()));
    nullable("HP", k("hp"));
    // A portal supplier keeps the day it became one; the day is stamped the
    // first time the flag is saved on, and cleared when it goes off.
    if (flag(s("isportal")))
        dateTime("DateModifiedIsPortal", s("datemodifiedisportal").isNull() || !s("datemodifiedisportal").isValid()
                                             ? QVariant(QDateTime(QDate::currentDate(), QTime(0, 0)))
                                             : s("datemodifiedisportal"));
    else
        q->ParamByName(QStringLiteral("DateModifiedIsPortal")).Clear();
    text("MoadafUser", user);

    // Three outcomes: a supplier is inserted or updated, an earlier supplier is removed when the
    // flag went off, or nothing happens because the firm has no supplier before or after.
    if (spkSorvek) {
        if (insertSpk)
            sql << QStringLiteral(
                "INSERT INTO dbkbl.Spk (Spk,Name,Addr,City,TD,Mikud,Tel1,Tel2,Tel3,Fax1,Fax2,Pele,Contact,ContactTel,"
                "ContactFax,ContactPele,Email,WWW) VALUES (:Spk,:Name,:Addr,:City,:TD,:Mikud,:Tel1,:Tel2,:Tel3,:Fax1,:Fax2,"
                ":Pele,:Contact,:ContactTel,:ContactFax,:ContactPele,:Email,:WWW);");
        else
            sql << QStringLiteral(
                "UPDATE dbkbl.Spk SET Spk=:Spk,Name=:Name,Addr=:Addr,City=:City,TD=:TD,Mikud=:Mikud,Tel1=:Tel1,Tel2=:Tel2,"
                "Tel3=:Tel3,Fax1=:Fax1,Fax2=:Fax2,Pele=:Pele,Contact=:Contact,ContactTel=:ContactTel,"
                "ContactFax=:ContactFax,ContactPele=:ContactPele,Email=:Email,WWW=:WWW WHERE Spk=:Spk;");
        // Settings are replaced by delete and insert instead of being updated. When
        // HasOwnSupplierSettings returns false the insert is left out, and the delete alone
        // removes settings saved earlier.
        sql << QStringLiteral("DELETE FROM dbkbl.SpkToSpkhh WHERE Spk=:Spk;")
            << QStringLiteral("DELETE FROM dbkbl.SpkMoadaf WHERE Spk=:Spk;");
        if (HasOwnSupplierSettings())
            sql << QStringLiteral(
                "INSERT INTO dbkbl.SpkToSpkhh (Spk,SpkHH,SpkNuk,TTS,Pnimi,Sug_IsSpk,Sug_IsKbl,HP,SugTash,MasBamakor,"
                "AhuzMam,Contact,ContactTel,ContactFax,ContactPele,Email,IsPortal,portal_only_hm,DateModifiedIsPortal,"
                "Mukpe,Baayati,Logisti,Misradi,AllowTmWithoutOrder,AllowHmWithoutTm) VALUES (:Spk,:SpkHH,:SpkNuk,:TTS,"
                ":Pnimi,:Sug_IsSpk,:Sug_IsKbl,:HP,:SugTash,:MasBamakor,:AhuzMam,:Contact,:ContactTel,:ContactFax,"
                ":ContactPele,:Email,:IsPortal,:portal_only_hm,:DateModifiedIsPortal,:Mukpe,:Baayati,:Logisti,:Misradi,"
                ":AllowTmWithoutOrder,:AllowHmWithoutTm);");
        // The preferred-supplier table keys its rows by user as well.
        if (flag(s("moadaf")))
            sql << QStringLiteral("INSERT INTO dbkbl.SpkMoadaf (UserName,Spk) VALUES (:MoadafUser,:Spk);");
    } else if (k("spk").isValid() && !k("spk").isNull()) {
        // The code comes from the last saved state of the firm. BitBtn2Click has run
        // CheckCanDropSupplier on it for an existing firm. The settings and preferred rows are
        // deleted before the supplier they refer to.
        value("OldSpk", k("spk").toInt());
        sql << QStringLiteral("DELETE FROM dbkbl.SpkToSpkhh WHERE Spk=:OldSpk;")
            << QStringLiteral("DELETE FROM dbkbl.SpkMoadaf WHERE Spk=:OldSpk;")
            << QStringLiteral("DELETE FROM dbkbl.Spk WHERE Spk=:OldSpk;");
    }

    // --- the vehicle-fleet system
    if (vehicle || (k("rehev").isValid() && !k("rehev").isNull())) {
        // VehicleSchema returns an empty string for a name it rejects. Throwing here, before
        // ExecSQL, means that no part of the batch is sent, the firm row included.
        if (vehicleSchema.isEmpty())
            throw NukError(LangText("The vehicle-fleet schema setting is not a valid name",
                                    "שם מסד הנתונים של מערכת הרכב בהגדרות אינו תקין"));
        // A schema name cannot be a bound parameter, so it is joined into the SQL text. That is
        // why VehicleSchema checks its form first.
        const QString sapak = vehicleSchema + QStringLiteral(".Sapak");
        // With the box ticked, the row for the code in Edit1 is inserted or updated. With the box
        // off, this block is entered only because the firm had a vehicle code, and that row is
        // deleted.
        if (vehicle) {
            const int code = Edit1->text().trimmed().toInt();
            value("Kod_sapak", code);
            text("Shem_Sapak", k("name"));
            text("Ktovet_1", k("add"));
            text("Ir_1", k("city"));
            text("Mikud_1", k("mikud"));
            text("Tel_1", k("tel"));
            text("Tel_2", k("telnosaf").toString().left(20));
            text("Ple_Phon", k("pele"));
            text("Osek_Morshe_ID", k("hp"));
            value("Ish_Kesher", s("contact"));
            value("Kod_Kvutza", 1);
            value("Kod_Miyun", 0);
            value("integer_5", 1);
            text("string_1", s("spkhh"));
            text("String_3", QString::number(s("spk").toInt()));
            // The vehicle system has its own codes for payment terms, so the value is translated:
            // terms of 62 are stored as 2, and unlisted terms as 0.
            value("Kod_Tnai_Tashlum", VehiclePaymentCode(s("tts")));
            value("money_6", SelectFloat(m_database, QStringLiteral("SELECT Mam AS Result FROM dbkbl.Setup ORDER BY Num LIMIT 1")));
            // The row's existence is looked up rather than taken from IsNewKbl, because an
            // existing firm may get its vehicle row now and a new firm may use a code already in
            // the table.
            const bool exists = SelectBound(m_database,
                                            QStringLiteral("SELECT Count(*) AS Result FROM ") + sapak
                                                + QStringLiteral(" WHERE Kod_sapak=:K"),
                                            QStringLiteral("Result"), {{QStringLiteral("K"), code}})
                                    .toInt() > 0;
            // :Fax is not set in this section; both statements reuse the firm's fax from the first
            // loop. Renaming that parameter would break the vehicle row as well.
            if (!exists)
                sql << QStringLiteral("INSERT INTO ") + sapak + QStringLiteral(
                    " (Kod_sapak,Shem_Sapak,Ktovet_1,Ir_1,Mikud_1,Tel_1,Tel_2,Fax,Ple_Phon,Ish_Kesher,Osek_Morshe_ID,"
                    "Kod_Kvutza,Kod_Miyun,string_1,Kod_Tnai_Tashlum,String_3,integer_5,money_6) VALUES (:Kod_sapak,"
                    ":Shem_Sapak,:Ktovet_1,:Ir_1,:Mikud_1,:Tel_1,:Tel_2,:Fax,:Ple_Phon,:Ish_Kesher,:Osek_Morshe_ID,"
                    ":Kod_Kvutza,:Kod_Miyun,:string_1,:Kod_Tnai_Tashlum,:String_3,:integer_5,:money_6);");
            else
                sql << QStringLiteral("UPDATE ") + sapak + QStringLiteral(
                    " SET Kod_sapak=:Kod_sapak,Shem_Sapak=:Shem_Sapak,Ktovet_1=:Ktovet_1,Ir_1=:Ir_1,Mikud_1=:Mikud_1,"
                    "Tel_1=:Tel_1,Tel_2=:Tel_2,Fax=:Fax,Ple_Phon=:Ple_Phon,Ish_Kesher=:Ish_Kesher,"
                    "Osek_Morshe_ID=:Osek_Morshe_ID,Kod_Kvutza=:Kod_Kvutza,Kod_Miyun=:Kod_Miyun,string_1=:string_1,"
                    "Kod_Tnai_Tashlum=:Kod_Tnai_Tashlum,String_3=:String_3,integer_5=:integer_5,money_6=:money_6 "
                    "WHERE Kod_sapak=:Kod_sapak;");
        } else {
            // Uses the saved code, not the text in Edit1, so the row removed is the one the firm
            // was linked to.
            value("Kod_sapak", k("rehev").toInt());
            sql << QStringLiteral("DELETE FROM ") + sapak + QStringLiteral(" WHERE Kod_sapak=:Kod_sapak;");
        }
    }
    // Nothing collected above reaches the database until this call. An exception here leaves
    // through BitBtn2Click before its commit.
    q->ExecSQL();
}

// Deletes a firm with its supplier and vehicle rows. Everything needed later is read first, the
// checks run next, and one transaction does the deletes. The lists, the old system and the
// contacts follow after the commit, using the values read at the start.
void TKblMgrForm::DeleteKbl(TDatabase *database, const QString &code, TQuery *spkList, TQuery *kblList)
{
    if (code.trimmed().isEmpty())
        return;
    if (AskOkCancelDefCancel(LangText("Are you sure you want to delete this supplier from all systems?",
                                      "האם ברצונך למחוק ספק זה מכל המערכות?"))
        != 1)
        return;
    const QVariantMap firm = ReadFirstRow(database,
        QStringLiteral("SELECT Spk,Rehev,OutlookEntryIDFaxes,OutlookEntryIDMails FROM companydb.Kbl WHERE Kbl=?"), {code});
    // The firm is no longer in the table, for example because another user deleted it, so there is
    // nothing to do and no message is shown.
    if (firm.isEmpty())
        return;
    const QVariant rehev = firm.value(QStringLiteral("rehev"));
    const bool hasVehicle = rehev.isValid() && !rehev.isNull();
    const QVariant spkValue = firm.value(QStringLiteral("spk"));
    const int spk = spkValue.isNull() ? 0 : spkValue.toInt();
    // Needs both a code in the firm row and a supplier row with that code. If the firm says 815
    // but there is no supplier 815, this is false, and the supplier checks and deletes are
    // skipped.
    const bool hasSupplier = !spkValue.isNull()
        && SelectFindsRow(database, QStringLiteral("SELECT Spk FROM dbkbl.Spk WHERE Spk=:Spk"), {{QStringLiteral("Spk"), spk}});
    // Must be read before the batch, which deletes the settings row that holds this code.
    const QString oldSystemCode = hasSupplier
        ? SelectBound(database, QStringLiteral("SELECT SpkNuk AS Result FROM dbkbl.SpkToSpkhh WHERE Spk=:Spk"),
                      QStringLiteral("Result"), {{QStringLiteral("Spk"), spk}})
              .toString()
        : QString();

    CheckKblCanDelete(database, code, spk, hasSupplier);

    auto q = CreateSpeedQuery(database);
    q->ParamByName(QStringLiteral("Kbl")).SetAsString(code);
    q->ParamByName(QStringLiteral("Spk")).SetValue(spk);
    // Estimates and diary entries go together with the firm. Contact persons, project links and
    // the like are not deleted here; CheckKblCanDelete looks for them beforehand.
    q->SQL << QStringLiteral("DELETE FROM companydb.Kbl WHERE Kbl=:Kbl;")
           << QStringLiteral("DELETE FROM companydb.KblEstimation WHERE Kbl=:Kbl;")
           << QStringLiteral("DELETE FROM companydb.KblDiary WHERE Kbl=:Kbl;");
    if (hasSupplier)
        q->SQL << QStringLiteral("DELETE FROM dbkbl.SpkToSpkhh WHERE Spk=:Spk;")
               << QStringLiteral("DELETE FROM dbkbl.SpkMoadaf WHERE Spk=:Spk;")
               << QStringLiteral("DELETE FROM dbkbl.Spk WHERE Spk=:Spk;");
    if (hasVehicle) {
        const QString schema = VehicleSchema();
        // Thrown before the transaction starts, so a bad schema setting leaves the firm complete
        // instead of deleting it without its vehicle row.
        if (schema.isEmpty())
            throw NukError(LangText("The vehicle-fleet schema setting is not a valid name",
                                    "שם מסד הנתונים של מערכת הרכב בהגדרות אינו תקין"));
        q->ParamByName(QStringLiteral("Kod_sapak")).SetValue(rehev.toInt());
        q->SQL << QStringLiteral("DELETE FROM ") + schema + QStringLiteral(".Sapak WHERE Kod_sapak=:Kod_sapak;");
    }
    {
        // An exception from ExecSQL skips the commit and also the list, old-system and contact
        // steps below.
        DbTransaction transaction(RequireConnection(database));
        q->ExecSQL();
        transaction.commit();
    }

    // The list still shows the rows from before the delete, with its cursor assumed to be on the
    // deleted firm, so the next key is taken before reopenOn closes it. If the deleted firm was
    // last, the key is null and the list ends up on its new last record.
    const QVariant nextFirm = nextKey(kblList, QStringLiteral("Kbl"));
    reopenOn(kblList, QStringLiteral("Kbl"), nextFirm);
    // The inner call runs before the body of reopenOn, so the next supplier's key is read while
    // the old rows are still loaded.
    if (hasSupplier)
        reopenOn(spkList, QStringLiteral("Spk"), nextKey(spkList, QStringLiteral("Spk")));

    // Runs after the commit, so an exception here would not bring the firm back. An empty code
    // means that there was no supplier or no old-system code to delete.
    if (!oldSystemCode.isEmpty())
        DeleteFromOldSystem(oldSystemCode);
    // The entry ids come from the map read at the start, as the firm row that held them is gone by
    // now.
    if (klaliFlag(database, "UpdateKblInOutlook"))
        DeleteFirmContacts(firm.value(QStringLiteral("outlookentryidfaxes")).toString(),
                           firm.value(QStringLiteral("outlookentryidmails")).toString());
}
