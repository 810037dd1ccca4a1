#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TDatabase;

// The login dialog and, for the rest of the session, the holder of the
// logged-in user and of that user's rights. Users and rights live in the
// central table dbkbl.Users (one column per right), the projects a user may
// see in dbkbl.UsersPr.
//
// Passwords in Users.Pass are salted hashes (PasswordHash); a row still
// holding a clear password is accepted once and rewritten. The saved login's
// password and the security code live in the keyring (SecretStore), never in
// settings; automatic logins take the user from the program parameters and
// the password from the keyring or the dialog, never from the command line.
// Column names given by callers are checked against the users table's
// catalogue before they reach SQL; every value is a bound parameter.
//
// The built-in superuser (name and salted password hash) and the skip
// machine come from the protected settings (NukSettings::systemValue): the
// shipped defaults and the administrator's system-wide configuration, never
// a user's own settings.
//
// Rights are enforced by the programs that ask this object, in the client.
class TSecurityForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSecurityForm(QWidget *parent = nullptr);
    ~TSecurityForm() override;

    QLabel *Label1;
    QLineEdit *Edit1; // user name
    QLabel *Label2;
    QLineEdit *Edit2; // password
    QCheckBox *CheckBox1; // save password
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel
    QFrame *Bevel1;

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

    // --- Operations -------------------------------------------------------------
    // The whole login; true when a user is logged in. A second call returns
    // the first call's result without any work (also a cancelled dialog's).
    bool Login(TDatabase *database);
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
    void LoadRights();
    void SetSuperUserRights();
    void SwitchToUserDatabase();
    void SaveLogin();
    void LoadSavedLogin();
    bool AutoLogin();

    // Fills the parameter overrides from a URL-protocol link when it is the
    // only program parameter ("nuk1:|pr|tpr|…", "nuk2:|pr|spk|hm").
    static void FillParamOverrides(const QStringList &programParams, bool takeWinUser);
    // The account name of the operating-system user running the program.
    // Keeps the password of this login for one restart of the program (in
    // the keyring), so the new instance logs in without the dialog.
    void KeepLoginForRestart() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool showDialog();
    // Validates Edit1/Edit2 as the OK button does; false after a message.
    bool checkEntries(bool trustedUser);
    void okClicked();
    bool firstStart();
    void applyEnglishCaptions();
    bool builtInSuperUser(const QString &name, const QString &password) const;
    // The built-in superuser's name from the protected settings ('' = none).
    static QString superUserName();
    QString checkedColumn(TDatabase *database, const QString &column, QString *dataType = nullptr);
    QString setupValue(const QString &column);

    bool m_result = false;
    bool m_keepEntries = false;
};

// The program's one login object; CreateSecurityForm makes it (a new one
// each call), DestroySecurityForm ends it.
extern TSecurityForm *SecurityForm;
void CreateSecurityForm();
void DestroySecurityForm();
// IsSuperUser of the global instance.
bool CurrentUserIsSuperUser();
