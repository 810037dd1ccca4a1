/*
 * Holds the rights and identity of the logged-in user and answers what that user may do. A login
 * first sets LoginDatabase and UserName, then LoadRights adds missing columns and copies the
 * user's row into fields through one table of member pointers; SetSuperUserRights fills the same
 * fields from fixed values instead. Some questions are answered from those fields, so they show
 * the state at login, while HasRight, GetHHApproverLevel and GetUserValue query the row at each
 * call. SuperUserMode short-circuits the right checks before any query. SQL text passes through
 * central, so one spelling of a table name serves both kinds of database.
 */
#include "UserSession.h"

#include "CustomerNumber.h"
#include "RightsColumns.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/Database.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <variant>

TUserSession *UserSession = nullptr;

namespace {

const QString kSecurity = QStringLiteral("Security");

// --- Database access -------------------------------------------------------------

// Statements name central tables as dbkbl.<table>; a hosted database keeps
// them in its own schema.
QString central(const QString &sql)
{
    // The existence test must come first, since it guards the AppObject() call. The prefix is
    // removed only once the connection string is ready; until then the statement goes out as
    // written.
    return AppObjectExists() && AppObject()->ConnectionStringReady ? RemoveCentralPrefixes(sql) : sql;
}

QSqlQuery run(TDatabase *db, const QString &sql, const QVariantList &values = {})
{
    return RequireConnection(db).execPrepared(central(sql), values);
}

// No row and a null column both give a null QVariant, so callers cannot tell an unknown user from
// an empty value. The conversions that follow turn either into 0 or an empty string.
QVariant firstValue(TDatabase *db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = run(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

// Column names cannot be bound as parameters, so they are put into the SQL text as quoted
// identifiers, with inner quotes doubled. Quoting also makes the case of the name significant, so
// pass the catalogue's own spelling.
QString identifier(const QString &name)
{
    return QLatin1Char('"') + DoubleQuoteChars(name) + QLatin1Char('"');
}

// --- Rights loaded at login -------------------------------------------------------

using BoolField = bool TUserSession::*;
using IntField = int TUserSession::*;
using TextField = QString TUserSession::*;

constexpr int kKeep = -1; // superuser mode leaves the field as it is

// One column of the users row, the session field it fills and its value in superuser mode. The
// variant's alternative decides how the column is read: as flag, number or text.
struct LoadedRight
{
    const char *column;
    std::variant<BoolField, IntField, TextField> field;
    // True lets the column be absent, and the field then loads as 0, false or empty. False makes
    // LoadRights throw when the column is not there.
    bool optional;
    int superValue; // flags 0/1, integers as they are, texts: 0 = empty
};

// The single source for three jobs: loading at login, superuser mode and the first administrator's
// row. For example, ZudevuSug (false, 3) must exist at login, becomes 3 in superuser mode and is
// written as 3 for the first administrator. A right that restricts its holder needs 0 here, as
// BackOfficeReadonly and Dunra4_Stop have.
const LoadedRight kLoadedRights[] = {
    {"NID", &TUserSession::NID, true, kKeep},
    {"PtorLefiItemNukOnly", &TUserSession::PtorLefiItemNukOnly, false, 0},
    {"Zudevu", &TUserSession::Zudevu, false, 1},
    {"ZudevuSug", &TUserSession::ZudevuSug, false, 3},
    {"FullName", &TUserSession::FullName, false, 0},
    {"ZudevuSugHozOnly", &TUserSession::ZudevuSugHozOnly, true, 0},
    {"ZudevuNoPrcUpdate", &TUserSession::ZudevuNoPrcUpdate, true, 0},
    {"ZudevuShowPrcList", &TUserSession::ZudevuShowPrcList, true, 0},
    {"EishurHm", &TUserSession::EishurHm, true, 1},
    {"EidkunMoedTash", &TUserSession::EidkunMoedTash, true, 1},
    {"EidkunMam", &TUserSession::EidkunMam, true, 1},
    {"BackOffice", &TUserSession::BackOffice, false, 1},
    {"BackOfficeReadonly", &TUserSession::BackOfficeReadonly, false, 0},
    {"BackOfficeSug", &TUserSession::BackOfficeSug, false, 2},
    {"Control_Enabled", &TUserSession::Control_Enabled, false, 1},
    {"SpkListKind", &TUserSession::SpkListKind, false, 0},
    {"Dunra", &TUserSession::Dunra, false, 1},
    {"AllPr", &TUserSession::AllPr, false, 1},
    {"DatabaseName", &TUserSession::DatabaseName, false, kKeep},
    {"Mash", &TUserSession::Mash, false, 1},
    {"SlowNet", &TUserSession::SlowNet, false, 0},
    {"DunraSugTm", &TUserSession::DunraSugTm, false, 1},
    {"DunraSugHm", &TUserSession::DunraSugHm, false, 1},
    {"DunraSugBill", &TUserSession::DunraSugBill, false, 1},
    {"DunraMaavar", &TUserSession::DunraMaavar, false, 1},
    {"Dunra1", &TUserSession::Dunra1, false, 1},
    {"Dunra2", &TUserSession::Dunra2, false, 1},
    {"Dunra3", &TUserSession::Dunra3, false, 1},
    {"Dunra4", &TUserSession::Dunra4, false, 1},
    {"Dunra5", &TUserSession::Dunra5, false, 1},
    {"Dunra6", &TUserSession::Dunra6, false, 1},
    {"Dunra4_Stop", &TUserSession::Dunra4_Stop, false, 0},
    {"DunraEishurHm", &TUserSession::DunraEishurHm, false, 1},
    {"Contracts_ReadOnlySystem", &TUserSession::Contracts_ReadOnlySystem, false, 0},
    {"Contracts_HH_MoveToHH_Enabled", &TUserSession::Contracts_HH_MoveToHH_Enabled, false, 1},
    {"Contracts_EditHoz", &TUserSession::Contracts_EditHoz, false, 1},
    {"Contracts_UpdateDivOver100", &TUserSession::Contracts_UpdateDivOver100, false, 1},
    {"IsMenahelProj", &TUserSession::IsMenahelProj, false, 0},
    {"UpdateSaInManySp", &TUserSession::UpdateSaInManySp, false, 1},
    {"UpdateSaInDiv1", &TUserSession::UpdateSaInDiv1, false, 1},
    {"UpdateSaInDiv", &TUserSession::UpdateSaInDiv, false, 1},
    {"UpdataHagashaInfo", &TUserSession::UpdataHagashaInfo, false, 1},
};

// Columns the first administrator gets granted (1) besides the loaded
// rights; flags that restrict the user or mark a role stay 0.
const char *const kGrantedColumns[] = {
    "Dizidu_Enabled", "CanExportHH", "CancelAllHatimot", "CancelAllHatimot_Hm", "ChangeMashInHmWasMovedToHH",
    "Contracts_MaakavTash", "Contracts_UpdateSa", "EidkunMoedTashHH", "UpdateBpraz", "UpdateEikuv",
    "UpdateHozMddVal", "UpdateKamM", "UpdateMadadim", "UpdateMam", "UpdatePirteyHeshbon", "UpdatePrkPakal",
    "UpdateSaProperties", "UpdateYm", "Contracts_NegativeBill", "Contracts_UpdateStatus",
    "Contracts_UpdateStatus_Down", "ctHH_UpdateKamHozByBtz", "ctHH_UpdatePrcWithBtz", "ctHH_UpdatePrcWithBtz1",
    "DeleteHM", "DhiyatHM", "DoReHafakaToLoMeushar", "DoReHafakaToLoMeusharFW", "EditOrderHuzman",
    "HafakatTfukotRep", "HasimatEishurHM", "MeasherSa", "PrintOrderWithPrc", "tkzUpdateLinkedTpr",
    "tkzUpdateLinkedSa", "tkzUpdtLink", "UpdateDiziduTkz", "UpdateDfltSa", "UpdateSp", "UpdateSpk",
    "UpdateTableMash", "UpdateTablePr", "UpdateStatus_Meushar", "UpdateStatus_Down_Meushar", "Ziud_Enabled",
    "Contracts_Enabled", "bdgUpdateHarshaot", "ctHH_DivBtz", "ctHH_UpdateTashBafoal", "UpdateFieldMovedToHH",
    "UpdateFieldMovedToHHKizuz", "UpdateHmMovedToHH", "UpdateHmAfterEishur", "UpdatePirteyHeshbonFW",
    "UpdateSpkOrderDate",
};

// Rights that restrict their holder, and the supplier-contract join of
// order production: never granted by superuser mode.
const char *const kWithheldFromSuperUser[] = {
    "AllowHozZudevu", "Control_ReadOnlySystem", "CannotDoNewHH_1", "CannotDoNewHH_2",
    "HagblatHafaka", "NotLeHafaka", "DontHafakaForNotLeHafaka",
};

// An invalid QVariant also counts as null, so a missing row or an absent optional column becomes 0
// just like a database null.
QVariant flagOrNumber(const QVariant &v)
{
    return v.isNull() ? QVariant(0) : v;
}

} // namespace

void TUserSession::AddRightsColumns(TDatabase *database)
{
    // The condition under which central drops the prefixes also skips all schema changes here. On
    // such a database a required column that is absent therefore shows up as the exception in
    // LoadRights.
    if (AppObjectExists() && AppObject()->ConnectionStringReady)
        return;
    // The shared schema upgrade runs first; the login's own list follows it.
    UpgradeDatabaseSchema(database);
    AddRightsColumnsOn(RequireConnection(database));
}

// Needs LoginDatabase and UserName set. It overwrites the fields of kLoadedRights and the project
// data but leaves SuperUserMode alone. A user without a row ends with all these rights at 0, false
// or empty, not with an error.
void TUserSession::LoadRights()
{
    AddRightsColumns(LoginDatabase);
    QSqlQuery q = run(LoginDatabase, QStringLiteral("SELECT * FROM dbkbl.Users WHERE UserName=?"), {UserName});
    // The record describes the result's columns even when no row came back, so a missing required
    // column is detected for an unknown user too.
    const QSqlRecord record = q.record();
    const bool hasRow = q.next();
    for (const LoadedRight &r : kLoadedRights) {
        const int index = record.indexOf(QString::fromLatin1(r.column));
        if (index < 0 && !r.optional)
            throw NukError(QStringLiteral("Users: Field '%1' not found").arg(QLatin1String(r.column)));
        const QVariant v = index >= 0 && hasRow ? q.value(index) : QVariant();
        if (const auto *b = std::get_if<BoolField>(&r.field))
            this->*(*b) = flagOrNumber(v).toInt() != 0;
        else if (const auto *i = std::get_if<IntField>(&r.field))
            this->*(*i) = flagOrNumber(v).toInt();
        else
            this->*std::get<TextField>(r.field) = v.toString();
    }

    const QString superName = superUserName();
    // For these customers the SlowNet column is overridden after loading; moved above the loop,
    // this setting would be overwritten by the column's value.
    if (IsCustomer1140Or1750(LoginDatabase) && UserName != superName)
        SlowNet = true;
    // Relies on AllPr having just been loaded. ProjectFilter is a parenthesised subquery for
    // embedding in other statements, while ActiveProjectCount counts only active projects; the
    // filter itself also lets inactive ones through.
    if (AllPr) {
        ProjectFilter = QStringLiteral("(SELECT Pr FROM Pr)");
        ActiveProjectCount = firstValue(LoginDatabase, QStringLiteral("SELECT COUNT(*) AS Cnt FROM Pr WHERE Active=1")).toInt();
    } else {
        // The filter is kept as text and has no parameter list to travel with it, so the user name
        // is written in as a quoted literal and the prefixes are resolved now rather than by run.
        ProjectFilter = central(QStringLiteral("(SELECT b.Pr FROM Pr b INNER JOIN dbkbl.UsersPr a ON (a.Pr=b.Pr) "
                                               "WHERE a.UserName=%1)")
                                    .arg(SqlQuoted(UserName)));
        ActiveProjectCount = firstValue(LoginDatabase,
                                        QStringLiteral("SELECT COUNT(*) AS Cnt FROM Pr b INNER JOIN dbkbl.UsersPr a "
                                                       "ON (a.Pr=b.Pr) WHERE b.Active=1 AND a.UserName=?"),
                                        {UserName})
                                 .toInt();
    }
}

// Works without a query, from the superValue column of kLoadedRights. NID and DatabaseName keep
// their values, as do UserName and ActiveProjectCount, which this method does not touch.
void TUserSession::SetSuperUserRights()
{
    SuperUserMode = true;
    FullName.clear();
    ProjectFilter = QStringLiteral("('')");
    for (const LoadedRight &r : kLoadedRights) {
        if (r.superValue == kKeep)
            continue;
        if (const auto *b = std::get_if<BoolField>(&r.field))
            this->*(*b) = r.superValue != 0;
        else if (const auto *i = std::get_if<IntField>(&r.field))
            this->*(*i) = r.superValue;
        else
            (this->*std::get<TextField>(r.field)).clear();
    }
}

// Compares names only and is independent of SuperUserMode, which SetSuperUserRights switches on.
// The test for an empty name matters: without it, a session with no user name would equal a
// superuser name that is not configured.
bool TUserSession::IsSuperUser() const
{
    const QString superName = superUserName();
    return !superName.isEmpty() && UserName.toLower() == superName.toLower();
}

// Turns a caller's column name into a quoted identifier taken from the catalogue, or throws. The
// lookup ignores case, its keys being lower case, but the result carries the catalogue's spelling
// because quoted names are case-sensitive. The column's type is handed back when asked for.
QString TUserSession::checkedColumn(TDatabase *database, const QString &column, QString *dataType)
{
    const QHash<QString, TUsersColumn> columns = UsersColumns(RequireConnection(database));
    const auto it = columns.find(column.toLower());
    if (it == columns.end())
        throw NukError(QStringLiteral("Users: Field '%1' not found").arg(column));
    if (dataType)
        *dataType = it->dataType;
    return identifier(it->name);
}

bool TUserSession::HasRight(TDatabase *database, const QString &column)
{
    // This branch returns before the column is checked, so in superuser mode a misspelt name
    // yields true, whereas for other users it throws. A new restricting right has to be added to
    // kWithheldFromSuperUser, or the superuser will be held to have it.
    if (SuperUserMode) {
        // Superuser mode grants what a right allows, never what it takes
        // away: a "cannot" right granted would lock the administrator out
        // of bills, production or the whole database.
        for (const char *withheld : kWithheldFromSuperUser)
            if (column.compare(QLatin1String(withheld), Qt::CaseInsensitive) == 0)
                return false;
        return true;
    }
    const QString name = checkedColumn(database, column);
    const QVariant v = firstValue(database, QStringLiteral("SELECT %1 FROM dbkbl.Users WHERE UserName=?").arg(name), {UserName});
    return !v.isNull() && v.toInt() != 0;
}

// The column for the other kinds comes first in the parameter list, the one for kind 1 second.
// Both are strings, so the compiler will not notice if they are swapped.
bool TUserSession::HasRightByKind(TDatabase *database, const QString &otherKindsColumn, const QString &kind1Column,
                                   int kind)
{
    return HasRight(database, kind == 1 ? kind1Column : otherKindsColumn);
}

// Kind 2 has its own flag and every other value falls to UpdateSaInDiv1. The flags are those
// loaded at login, so a change in the users table shows only after the next LoadRights.
bool TUserSession::CanUpdateSaInDiv(int kind) const
{
    return kind == 2 ? UpdateSaInDiv : UpdateSaInDiv1;
}

// The level is a number, not a flag, which is why HasRight is not used. A null level or a missing
// row gives 0; superuser mode gives 2, the level CreateFirstAdministrator also writes.
int TUserSession::GetHHApproverLevel(TDatabase *database, int kind)
{
    if (SuperUserMode)
        return 2;
    const QString column = kind == 2 ? QStringLiteral("ctHH_MeasherLevel_Hozaot") : QStringLiteral("ctHH_MeasherLevel");
    return firstValue(database, QStringLiteral("SELECT %1 AS lvl FROM dbkbl.Users WHERE UserName=?").arg(column),
                      {UserName})
        .toInt();
}

bool TUserSession::CanUpdateHarshaot(TDatabase *database)
{
    return SuperUserMode || HasRight(database, QStringLiteral("bdgUpdateHarshaot"));
}

bool TUserSession::CanDivideBtz(TDatabase *database)
{
    return SuperUserMode || HasRight(database, QStringLiteral("ctHH_DivBtz"));
}

bool TUserSession::CanUpdateTashBafoal(TDatabase *database)
{
    return SuperUserMode || HasRight(database, QStringLiteral("ctHH_UpdateTashBafoal"));
}

QVariant TUserSession::GetUserValue(const QString &column)
{
    QString type;
    const QString name = checkedColumn(LoginDatabase, column, &type);
    const QVariant v = firstValue(LoginDatabase, QStringLiteral("SELECT %1 FROM dbkbl.Users WHERE UserName=?").arg(name),
                                  {UserName});
    // Null is returned before any conversion, so a caller can tell a preference that was never set
    // from 0 or false.
    if (v.isNull())
        return v;
    // A smallint is treated purely as a flag: 0 gives false, and 1 or 2 both give true. A column
    // that stores levels in a smallint loses them here.
    if (type == QLatin1String("smallint"))
        return v.toInt() != 0;
    if (type == QLatin1String("integer") || type == QLatin1String("bigint"))
        return v.toInt();
    if (type == QLatin1String("double precision") || type == QLatin1String("real") || type == QLatin1String("numeric"))
        return v.toDouble();
    return v;
}

// Writes the row only: a field already loaded, such as SlowNet, keeps its old value until
// LoadRights runs again, while HasRight and GetUserValue see the new one at once. Without a row
// for the user the UPDATE changes nothing and raises no error for it.
void TUserSession::SetUserValue(const QString &column, const QVariant &value)
{
    QString type;
    const QString name = checkedColumn(LoginDatabase, column, &type);
    QVariant bound = value;
    // Flags are stored as 1 and 0 in smallint columns, so a Boolean is converted before binding.
    // Other values are bound as given.
    if (type == QLatin1String("smallint") && value.typeId() == QMetaType::Bool)
        bound = value.toBool() ? 1 : 0;
    run(LoginDatabase, QStringLiteral("UPDATE dbkbl.Users SET %1=? WHERE UserName=?").arg(name), {bound, UserName});
}

// SetSuperUserRights clears FullName, so superuser mode shows the login name.
QString TUserSession::GetDisplayUserName() const
{
    return FullName.isEmpty() ? UserName : FullName;
}

// Falls back to the given name both for an unknown user and for one whose full name is null or
// empty, so the result is empty only if the argument is.
QString TUserSession::GetUserFullName(TDatabase *database, const QString &userName)
{
    const QString full =
        firstValue(database, QStringLiteral("SELECT FullName FROM dbkbl.Users WHERE UserName=?"), {userName}).toString();
    return full.isEmpty() ? userName : full;
}

QString TUserSession::GetUserTafkid(TDatabase *database, const QString &userName)
{
    return firstValue(database, QStringLiteral("SELECT Tafkid FROM dbkbl.Users WHERE UserName=?"), {userName}).toString();
}

QString TUserSession::GetUserDatabaseName() const
{
    return DatabaseName.isEmpty() ? QStringLiteral("DbKbl") : DatabaseName;
}

bool TUserSession::CanEditBackOffice() const
{
    return BackOffice && !BackOfficeReadonly;
}

// Moves the login connection to the database named in the user's row; with no name there the
// connection stays put. The rights held afterwards are still those read before the switch until
// LoadRights is called again.
void TUserSession::SwitchToUserDatabase()
{
    if (!DatabaseName.isEmpty() && LoginDatabase) {
        // Rewrites the entry in the stored parameters so that they agree with the catalog being
        // switched to. The 14 is the length of "DATABASE NAME="; the key matches in any case, and
        // no entry is added when none exists.
        for (QString &line : LoginDatabase->Params)
            if (line.left(14).toUpper() == QLatin1String("DATABASE NAME="))
                line = QStringLiteral("DATABASE NAME=") + DatabaseName;
        AppObject()->SwitchCatalog(LoginDatabase, DatabaseName);
    }
    // Runs even when no switch took place, in which case Catalog becomes the default name DbKbl.
    if (AppObjectExists())
        AppObject()->Catalog = GetUserDatabaseName();
}

void TUserSession::WriteConnectionInfo(TDatabase *database)
{
    // The fallback name is stored in the session itself, not just sent, so later lookups by
    // UserName use it too. This happens even if there turns out to be no connection.
    if (UserName.isEmpty())
        UserName = QStringLiteral("nuk");
    DbConnection *c = DatabaseConnection(database);
    if (!c)
        return;
    c->setSessionValue(QStringLiteral("nuk.user_name"), UserName.left(50));
    c->setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("1"));
}

void TUserSession::RefreshConnectionInfo()
{
    // LoginDatabase is a QPointer and reads as null once the database object is destroyed, so a
    // late call does nothing.
    if (LoginDatabase)
        WriteConnectionInfo(LoginDatabase);
}

// Interleaves the reversed customer number with the user number, customer digit first. Customer
// 1140 and user 27: the reversed customer is "0411", the user number is padded on the right to
// "2700", the mix is "02471010" and the result "0247-1010".
QString TUserSession::UserWebCode(int userNumber) const
{
    const QString customer = ReverseString(QString::number(CustomerNumber));
    QString number = QString::number(userNumber);
    while (number.size() < 4)
        number += QLatin1Char('0');
    QString mixed;
    for (int i = 0; i < number.size(); ++i) {
        // A customer number shorter than the user number simply runs out and the remaining digits
        // follow on their own; the digits of a longer one are dropped.
        if (i < customer.size())
            mixed += customer[i];
        mixed += number[i];
    }
    return mixed.left(4) + QLatin1Char('-') + mixed.mid(4);
}

QString TUserSession::CurrentUserWebCode() const
{
    return UserWebCode(NID);
}

QString TUserSession::UserNameCode() const
{
    // Shortened before quoting, so the limit counts characters of the name and the closing quote
    // cannot be cut off.
    return SqlQuoted(UserName.left(10));
}

QString TUserSession::GetEmployeeNumber()
{
    return firstValue(LoginDatabase, QStringLiteral("SELECT Oved FROM companydb.Ovdim WHERE UserName=?"), {UserName})
        .toString();
}

void TUserSession::FillParamOverrides(const QStringList &programParams, bool takeWinUser)
{
    // With several parameters, or none, they are not a link and no override is set.
    if (programParams.size() != 1)
        return;
    const QString link = programParams.first();
    const QString sep = QStringLiteral("|");
    const QString kind = GetToken(link, sep, 1);
    // A link's scheme may come in any case ("NUK1:" is "nuk1:").
    const bool nuk1 = kind.compare(QLatin1String("nuk1:"), Qt::CaseInsensitive) == 0;
    // The kind decides parameter 5 ("1" or "9") and whether a fourth field is read. For
    // "nuk2:|12|-1000|A%7CB" the overrides are 3 = "12", 4 = "-1000", 5 = "9" and 6 = "A|B".
    const bool nuk2 = kind.compare(QLatin1String("nuk2:"), Qt::CaseInsensitive) == 0;
    if (!nuk1 && !nuk2)
        return;
    SetParamOverride(1, takeWinUser ? QString() : QStringLiteral("LOGIN"));
    SetParamOverride(2, takeWinUser ? QString() : QStringLiteral("0"));
    // The mails percent-encode each field, so a '|' inside a key stays in
    // its field.
    const auto field = [&](int n) { return QUrl::fromPercentEncoding(GetToken(link, sep, n).toUtf8()); };
    SetParamOverride(3, field(2));
    SetParamOverride(4, field(3));
    SetParamOverride(5, nuk1 ? QStringLiteral("1") : QStringLiteral("9"));
    if (nuk2)
        SetParamOverride(6, field(4));
}

QString TUserSession::superUserName()
{
    return NukSettings::systemValue(kSecurity, QStringLiteral("SuperUserName")).toString();
}

bool CurrentUserIsSuperUser()
{
    // Without a session the answer is false, so code run before login can call this.
    return UserSession && UserSession->IsSuperUser();
}

QString SuperUserOnlyHint()
{
    const QString name = NukSettings::systemValue(kSecurity, QStringLiteral("SuperUserName")).toString().trimmed();
    if (name.isEmpty())
        return LangText("Only the system's built-in superuser may use this.",
                        "רק משתמש העל המובנה של המערכת רשאי להשתמש בפעולה זו.");
    // The name is filled in after the language is chosen, so both texts must contain %1.
    return LangText("Only the system's built-in superuser (%1) may use this.",
                    "רק משתמש העל המובנה של המערכת (%1) רשאי להשתמש בפעולה זו.")
        .arg(name);
}

QStringList TUserSession::ProgramParameters()
{
    // Without an application object there are no arguments to ask for, so the list is empty. The
    // first argument is the program's own path and is dropped.
    return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
}

QSqlQuery TUserSession::RunCentral(TDatabase *database, const QString &sql, const QVariantList &values)
{
    return run(database, sql, values);
}

QVariant TUserSession::FirstCentralValue(TDatabase *database, const QString &sql, const QVariantList &values)
{
    return firstValue(database, sql, values);
}

// Builds the column assignments first, then inserts the row and sets its rights in one
// transaction. The session changes only after the commit, so an exception on the way leaves it as
// it was.
void TUserSession::CreateFirstAdministrator(const QString &name, const QString &passwordHash)
{
    DbConnection &c = RequireConnection(LoginDatabase);
    const QHash<QString, TUsersColumn> columns = UsersColumns(c);
    QStringList sets;
    QVariantList values;
    // Adds an assignment and its value together, keeping placeholders and values in the same
    // order. A column the table lacks is skipped, even one LoadRights requires.
    auto grant = [&](const char *column, int value) {
        const auto it = columns.find(QString::fromLatin1(column).toLower());
        if (it == columns.end())
            return;
        sets << identifier(it->name) + QStringLiteral("=?");
        values << value;
    };
    // Rights whose superValue is 0 are written as well, so restricting flags are stored as an
    // explicit 0. No column may stand both here and in kGrantedColumns, as SQL rejects an UPDATE
    // that assigns a column twice.
    for (const LoadedRight &r : kLoadedRights)
        if (r.superValue != kKeep && !std::holds_alternative<TextField>(r.field))
            grant(r.column, r.superValue);
    for (const char *column : kGrantedColumns)
        grant(column, 1);
    // The approver levels are numbers and would get only 1 from the list above. At a later login
    // outside superuser mode the row alone decides, so it has to carry the 2.
    grant("ctHH_MeasherLevel", 2);
    grant("ctHH_MeasherLevel_Hozaot", 2);

    DbTransaction tr(c);
    c.execPrepared(central(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Pass) VALUES (?, ?)")),
                   {name, passwordHash});
    if (!sets.isEmpty()) {
        // The name belongs to the placeholder in the WHERE clause, the last one in the statement,
        // so it must be appended after all the granted values.
        values << name;
        c.execPrepared(central(QStringLiteral("UPDATE dbkbl.Users SET %1 WHERE UserName=?").arg(sets.join(QLatin1Char(',')))),
                       values);
    }
    tr.commit();

    SetSuperUserRights();
    UserName = name;
    UserCount = 1;
}
