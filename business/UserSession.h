#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QSqlQuery;
class TDatabase;

// The logged-in user of one program run, without a window: the user's name
// and full name, the rights read once from the database at login, the
// superuser mode and the parameters the program was started with. The login
// dialog (TSecurityForm) fills it; the rules read it through UserSession.
// Users and rights live in the central table dbkbl.Users (one column per
// right), the projects a user may see in dbkbl.UsersPr.
//
// Column names given by callers are checked against the users table's
// catalogue before they reach SQL; every value is a bound parameter. The
// built-in superuser's name comes from the protected settings
// (NukSettings::systemValue), never from a user's own settings.
//
// Rights are enforced by the programs that ask this object, in the client.
class TUserSession
{
public:
    TUserSession() = default;
    virtual ~TUserSession() = default;
    TUserSession(const TUserSession &) = delete;
    TUserSession &operator=(const TUserSession &) = delete;

    // --- Session state --------------------------------------------------------
    bool LoggedIn = false;
    QPointer<TDatabase> LoginDatabase;
    bool SuperUserMode = false;
    int UserCount = 0;
    QString UserName;
    QString FullName;
    QString Password; // in memory only; never logged or shown
    int CustomerNumber = 0;
    QString ProjectFilter;
    int ActiveProjectCount = 0;

    // --- Rights loaded at login (named after their columns) -------------------
    int NID = 0;
    bool PtorLefiItemNukOnly = false;
    bool Zudevu = false;
    int ZudevuSug = 0;
    bool ZudevuSugHozOnly = false;
    bool ZudevuNoPrcUpdate = false;
    bool ZudevuShowPrcList = false;
    bool EishurHm = false;
    bool EidkunMoedTash = false;
    bool EidkunMam = false;
    bool BackOffice = false;
    bool BackOfficeReadonly = false;
    int BackOfficeSug = 0;
    bool Control_Enabled = false;
    int SpkListKind = 0;
    bool Dunra = false;
    bool AllPr = false;
    QString DatabaseName;
    bool Mash = false;
    bool SlowNet = false;
    int DunraSugTm = 0;
    int DunraSugHm = 0;
    int DunraSugBill = 0;
    bool DunraMaavar = false;
    bool Dunra1 = false;
    bool Dunra2 = false;
    bool Dunra3 = false;
    bool Dunra4 = false;
    bool Dunra5 = false;
    bool Dunra6 = false;
    bool Dunra4_Stop = false;
    bool DunraEishurHm = false;
    bool Contracts_ReadOnlySystem = false;
    bool Contracts_HH_MoveToHH_Enabled = false;
    bool Contracts_EditHoz = false;
    bool Contracts_UpdateDivOver100 = false;
    bool IsMenahelProj = false;
    bool UpdateSaInManySp = false;
    bool UpdateSaInDiv1 = false;
    bool UpdateSaInDiv = false;
    bool UpdataHagashaInfo = false;

    // --- Rights -------------------------------------------------------------------
    // The user name is the configured superuser's (case ignored).
    bool IsSuperUser() const;
    // In superuser mode true for every name but AllowHozZudevu and the
    // rights that restrict (Control_ReadOnlySystem, CannotDoNewHH_1/_2,
    // HagblatHafaka, NotLeHafaka, DontHafakaForNotLeHafaka); else the
    // user's flag in that column, read afresh (null or no row: false).
    // Throws for a name the users table does not have.
    bool HasRight(TDatabase *database, const QString &column);
    bool HasRightByKind(TDatabase *database, const QString &otherKindsColumn, const QString &kind1Column, int kind);
    bool CanUpdateSaInDiv(int kind) const;
    int GetHHApproverLevel(TDatabase *database, int kind);
    bool CanUpdateHarshaot(TDatabase *database);
    bool CanDivideBtz(TDatabase *database);
    bool CanUpdateTashBafoal(TDatabase *database);
    // A preference value of the user's row, typed by its column: integer,
    // float, or Boolean for a flag (smallint). Throws for an unknown column.
    QVariant GetUserValue(const QString &column);
    void SetUserValue(const QString &column, const QVariant &value);
    QString GetDisplayUserName() const;
    QString GetUserFullName(TDatabase *database, const QString &userName);
    QString GetUserTafkid(TDatabase *database, const QString &userName);
    QString GetUserDatabaseName() const;
    bool CanEditBackOffice() const;
    // Tells the database's session who acts (nuk.user_name, nuk.do_trigger
    // = 1); the connection sets them again after every reconnect.
    void WriteConnectionInfo(TDatabase *database);
    void RefreshConnectionInfo();
    QString UserWebCode(int userNumber) const;
    QString CurrentUserWebCode() const;
    QString UserNameCode() const;
    QString GetEmployeeNumber();

    // The login-time schema additions (after the shared upgrade) on the
    // database's connection.
    void AddRightsColumns(TDatabase *database);
    // The user's rights and visible projects from the users table, once per
    // login (and again after a switch to the user's own database).
    void LoadRights();
    void SetSuperUserRights();
    void SwitchToUserDatabase();
    // The first administrator of an empty users table: the row with the
    // password's hash and every right superuser mode grants, in one
    // transaction; the session then holds that user in superuser mode.
    void CreateFirstAdministrator(const QString &name, const QString &passwordHash);

    // Fills the parameter overrides from a URL-protocol link when it is the
    // only program parameter ("nuk1:|pr|tpr|…", "nuk2:|pr|spk|hm").
    static void FillParamOverrides(const QStringList &programParams, bool takeWinUser);
    // The parameters the program was started with (without its own path).
    static QStringList ProgramParameters();

protected:
    // The built-in superuser's name from the protected settings ('' = none).
    static QString superUserName();
    // A statement over the central tables (dbkbl.<table>; a hosted database
    // keeps them in its own schema) on the database's connection.
    static QSqlQuery RunCentral(TDatabase *database, const QString &sql, const QVariantList &values = {});
    static QVariant FirstCentralValue(TDatabase *database, const QString &sql, const QVariantList &values = {});

private:
    QString checkedColumn(TDatabase *database, const QString &column, QString *dataType = nullptr);
};

// The session of this program run (the login dialog's while it lives);
// null before the login object is made and in code run without a login.
extern TUserSession *UserSession;
// IsSuperUser of the program run's session.
bool CurrentUserIsSuperUser();
// The tooltip of an action only the built-in superuser may use, naming him
// (from the protected settings), in the program's language.
QString SuperUserOnlyHint();
