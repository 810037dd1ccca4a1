/*
 * Runs a program's login and keeps what the next start needs. Login picks at most one way in
 * (first administrator, skip machine, dialog or automatic login), then completes the session and
 * remembers the result. The dialog and the automatic login share checkEntries, which reads the two
 * edit fields, so the automatic login fills these first. SaveLogin puts the user name in the
 * settings and the password in the keyring; LoadSavedLogin and AutoLogin read them back. Login
 * must set LoginDatabase before any entry is checked against the users table.
 */
#include "SecurityForm.h"

#include "business/CustomerNumber.h"

#include "FirstAdminForm.h"
#include "PasswordHash.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/Database.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QUrl>
#include <QSqlRecord>
#include <QVBoxLayout>

#include <memory>
#include <unistd.h>
#include <variant>

TSecurityForm *SecurityForm = nullptr;

namespace {

// Owns the dialog. SecurityForm and UserSession only point to it, so both have to be cleared
// before it is destroyed.
std::unique_ptr<TSecurityForm> g_form;

const QString kSorvek = QStringLiteral("Sorvek");
const QString kSecurity = QStringLiteral("Security");
const QString kSavedPassKey = QStringLiteral("Sorvek/Pass");
const QString kCodeKey = QStringLiteral("Sorvek/CodAvMain");
// Holds a name and a password joined by the character 0x1F. KeepLoginForRestart writes it;
// AutoLogin reads and removes it.
const QString kRestartKey = QStringLiteral("Sorvek/Restart");

} // namespace

// --- The dialog ----------------------------------------------------------------------

TSecurityForm::TSecurityForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SecurityForm"));
    setWindowTitle(QStringLiteral("נוק מערכות"));
    setLayoutDirection(Qt::RightToLeft);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Label1 = new QLabel(QStringLiteral("שם משתמש"), Bevel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(Bevel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(QStringLiteral("סיסמה"), Bevel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(Bevel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    CheckBox1 = new QCheckBox(QStringLiteral("שמור סיסמה"), Bevel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Keeping the password is the user's choice, never the default.
    CheckBox1->setChecked(false);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);

    auto *grid = new QGridLayout(Bevel1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(CheckBox1, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Bevel1);
    top->addLayout(buttons);
    setMinimumWidth(320);

    // Enter in the name moves on to the password instead of pressing OK.
    Edit1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TSecurityForm::okClicked);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Unticking forgets the saved password at once, not at the next OK: with the field empty and
    // the box off, SaveLogin removes it from the keyring, unless the name is the superuser's. Code
    // that changes the box later blocks its signals, because this handler would wipe the password
    // field.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            return;
        Edit2->clear();
        try {
            // SaveLogin may query the database, and an exception must not leave a slot, so it is
            // shown here.
            SaveLogin();
        } catch (const std::exception &e) {
            AppException(CheckBox1->objectName(), e);
        }
    });

    if (!HebrewInterface)
        applyEnglishCaptions();
}

TSecurityForm::~TSecurityForm() = default;

// Replaces the Hebrew captions and the direction that the constructor has set; a new caption there
// needs its English text here. The box's caption is set once more in showEvent.
void TSecurityForm::applyEnglishCaptions()
{
    setWindowTitle(QStringLiteral("Nuk Systems"));
    Label1->setText(QStringLiteral("User Name"));
    Label2->setText(QStringLiteral("Password"));
    CheckBox1->setText(QStringLiteral("Save password"));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
    setLayoutDirection(Qt::LeftToRight);
}

// Returning true swallows the key, so the default OK button never sees it. Return and the keypad's
// Enter are two different keys in Qt, hence both tests.
bool TSecurityForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Edit2->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSecurityForm::showEvent(QShowEvent *event)
{
    // AutoLogin sets the flag before it falls back to the dialog, so that the name and password it
    // has filled in are not replaced by the saved login. The flag counts for one showing only.
    if (!m_keepEntries)
        LoadSavedLogin();
    m_keepEntries = false;
    const bool disabled = NukSettings::value(kSorvek, QStringLiteral("SavedPasswordDisabled"), false).toBool();
    CheckBox1->setVisible(!disabled);
    // Without a keyring nothing can keep the password: the box says why
    // instead of a warning at every login.
    const bool keyring = SecretStore::instance().available();
    const QString save = LangText("Save password", "שמור סיסמה");
    const QString why = LangText("No keyring on this desktop to keep it in", "אין במחשב זה מאגר סיסמאות לשמירתה");
    CheckBox1->setEnabled(keyring);
    CheckBox1->setText(keyring ? save : save + QStringLiteral(" (") + LangText("no keyring", "אין מאגר סיסמאות") + QLatin1Char(')'));
    CheckBox1->setToolTip(keyring ? QString() : why);
    adjustSize();
    if (!keyring) {
        // Without the blocker, unticking would run the toggled handler, which clears the password
        // field and saves the login.
        const QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(false);
    }
    QDialog::showEvent(event);
    if (Edit1->text().isEmpty())
        Edit1->setFocus();
    else
        Edit2->setFocus();
}

bool TSecurityForm::showDialog()
{
    return exec() == QDialog::Accepted;
}

void TSecurityForm::okClicked()
{
    // A database error is shown and the dialog stays open for another try.
    try {
        // A false result has already shown its own message, so the dialog just stays open.
        if (!checkEntries(false))
            return;
        // Tested with the values checkEntries has just set. SaveLogin has its own test, by name
        // alone, for its other callers.
        if (!builtInSuperUser(UserName, Password))
            SaveLogin();
    } catch (const std::exception &e) {
        AppException(BitBtn1->objectName(), e);
        return;
    }
    accept();
}

bool TSecurityForm::builtInSuperUser(const QString &name, const QString &password) const
{
    const QString superName = superUserName();
    // An empty configured name means there is no built-in superuser; without the first test an
    // empty entry would equal it.
    if (superName.isEmpty() || name.toLower() != superName.toLower())
        return false;
    // Only a hash is accepted: a password kept in clear in a settings file
    // grants nothing.
    const QString hash = NukSettings::systemValue(kSecurity, QStringLiteral("SuperUserPasswordHash")).toString();
    return PasswordHash::IsHash(hash) && PasswordHash::Matches(password, hash);
}


// Copies the edit fields into the session and proves them: first as the built-in superuser, who
// needs no row in Users, then against the row of that name. A trusted user skips the password
// test, but the row must exist. UserName and Password are set even when the check then fails,
// which is why Login clears them. Database errors pass to the caller.
bool TSecurityForm::checkEntries(bool trustedUser)
{
    UserName = Edit1->text();
    Password = Edit2->text();
    if (!trustedUser && builtInSuperUser(UserName, Password))
        return true;
    // A user name is one name in any letter case (as the built-in
    // superuser's is): the stored spelling is the session's, its rights
    // and stamps read by it; the exact spelling wins should two differ only
    // in case.
    QSqlQuery q = RunCentral(LoginDatabase,
                             QStringLiteral("SELECT Pass, UserName FROM dbkbl.Users WHERE lower(UserName)=lower(?) "
                                            "ORDER BY CASE WHEN UserName=? THEN 0 ELSE 1 END LIMIT 1"),
                             {UserName, UserName});
    if (!q.next()) {
        ShowMsg(LangText("Unknown User Name!", "משתמש לא רשום!"));
        return false;
    }
    // With rows Dana and DANA, typing DANA sorts its own row as 0 and the other as 1, so its own
    // is read. With Dana alone, typing dana finds that row, and UserName becomes Dana here, the
    // spelling the UPDATE below has to match.
    UserName = q.value(1).toString();
    if (!trustedUser) {
        const QString stored = q.value(0).toString();
        if (!PasswordHash::Matches(Password, stored)) {
            ShowMsg(LangText("Wrong Password!", "סיסמה שגויה!"));
            Edit2->selectAll();
            Edit2->setFocus();
            return false;
        }
        // A password an older installation kept in clear is replaced by its
        // hash at the first login that proves it.
        if (!PasswordHash::IsHash(stored))
            RunCentral(LoginDatabase, QStringLiteral("UPDATE dbkbl.Users SET Pass=? WHERE UserName=?"),
                {PasswordHash::Hash(Password), UserName});
    }
    LoadRights();
    return true;
}

// --- Login -----------------------------------------------------------------------------

bool TSecurityForm::Login(TDatabase *database)
{
    // LoggedIn says that a login has run, not that it succeeded: it is set at the end in both
    // cases and m_result holds the answer. An exception on the way leaves it unset, so the next
    // call starts over.
    if (LoggedIn)
        return m_result;
    SuperUserMode = false;
    // Set before the steps below because setupValue, checkEntries and AutoLogin work on this
    // member, not on the parameter.
    LoginDatabase = database;

    UserCount = FirstCentralValue(database, QStringLiteral("SELECT Count(*) AS Cnt FROM dbkbl.Users")).toInt();

    DbConnection &c = RequireConnection(database);
    const QString setup = ProjectSchemaName(c) + QStringLiteral(".Setup");
    // The column may be absent, so it is added before the SELECT that reads it. At later logins
    // the statement changes nothing, and the default 0 leaves the operating system's account
    // unused.
    c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS TakeWinUser smallint NOT NULL DEFAULT 0").arg(setup));
    const bool takeWinUser = FirstCentralValue(database, QStringLiteral("SELECT TakeWinUser FROM %1").arg(setup)).toInt() == 1;

    FillParamOverrides(ProgramParameters(), takeWinUser);

    bool result = false;
    const QString noLoginComputer = NukSettings::systemValue(kSecurity, QStringLiteral("NoLoginComputer")).toString();
    // The first case that fits wins. An already open program fails without asking, and an empty
    // users table comes before the skip machine. Unless TakeWinUser is set, an automatic login
    // needs both the first and the second parameter: "dana x" reaches AutoLogin, "dana" alone
    // opens the dialog, and so does "login x", since LOGIN in any letter case asks for it.
    if (AppObjectExists() && AppObject()->AlreadyOpen) {
        result = false;
    } else if (UserCount <= 0) {
        AddRightsColumns(database);
        result = firstStart();
    } else if (!noLoginComputer.isEmpty() && ComputerName() == noLoginComputer) {
        AddRightsColumns(database);
        SetSuperUserRights();
        SaveLogin();
        UserName = setupValue(QStringLiteral("Contact"));
        result = true;
    } else if (!takeWinUser && (!ParamGiven(1) || !ParamGiven(2))) {
        result = showDialog();
    } else if (ParamValue(1).toUpper() == QLatin1String("LOGIN")) {
        result = showDialog();
    } else {
        result = AutoLogin();
    }
    // A failed login holds no user: nothing may be asked or stamped in the
    // name of a user whose password was not proved.
    if (!result) {
        UserName.clear();
        Password.clear();
    }

    // For the built-in superuser checkEntries returns before it loads rights, so that is done
    // here. SetSuperUserRights comes second to have the last word.
    if (IsSuperUser()) {
        LoadRights();
        SetSuperUserRights();
    }
    // These steps run after a failed login too. The columns are added again after the switch,
    // because the first call came before SwitchToUserDatabase.
    AddRightsColumns(database);
    SwitchToUserDatabase();
    if (!DatabaseName.isEmpty())
        AddRightsColumns(database);
    CustomerNumber = GetCustomerNumber(database);
    RefreshConnectionInfo();
    LoggedIn = true;
    m_result = result;
    return result;
}

// Creates the first administrator and counts as a login without a further check, since the
// password has just been chosen. Only its hash goes to CreateFirstAdministrator; the clear text
// stays in the session's Password, where KeepLoginForRestart finds it. Cancelling creates nothing
// and the login fails.
bool TSecurityForm::firstStart()
{
    TFirstAdminForm form;
    form.Edit1->setText(setupValue(QStringLiteral("Contact")));
    if (form.exec() != QDialog::Accepted)
        return false;
    const QString name = form.Edit1->text().trimmed();
    const QString password = form.Edit2->text();

    CreateFirstAdministrator(name, PasswordHash::Hash(password));
    Password = password;
    // SaveLogin reads these fields, not the session. The empty Edit2 makes it keep the name but no
    // password, as this user was not asked about saving one.
    Edit1->setText(name);
    Edit2->clear();
    SaveLogin();
    return true;
}

// Gathers a name and password without asking, puts them in the edit fields and lets checkEntries
// prove them. Whatever is missing or refused ends in the dialog, which then opens with the
// gathered entries. Only a NukError is turned into that fallback; other exceptions leave the
// method.
bool TSecurityForm::AutoLogin()
{
    bool trusted = false;
    try {
        QString user;
        QString password;
        if ((!ParamValue(1).isEmpty() || !ParamValue(2).isEmpty()) && ParamValue(5) != QLatin1String("1")) {
            user = ParamValue(1);
            // For these customers the first parameter may be an Oved value from companydb.Ovdim,
            // and the UserName of that row takes its place. With no row, or an empty UserName
            // there, the parameter itself stays the name.
            if (IsCustomer1000Or1070(LoginDatabase)) {
                const QVariant byEmployee = FirstCentralValue(
                    LoginDatabase, QStringLiteral("SELECT UserName FROM companydb.Ovdim WHERE Oved=?"), {user});
                if (!byEmployee.toString().isEmpty())
                    user = byEmployee.toString();
            }
            // The password never comes from the command line: a restart's
            // one-time secret, else the saved login of the same user.
            const QString restart = SecretStore::instance().read(kRestartKey).value_or(QString());
            if (!restart.isEmpty()) {
                // Removed before the name is compared, so the secret serves a single start even if
                // it belongs to another user.
                SecretStore::instance().remove(kRestartKey);
                // The name is the part before the first 0x1F and must match exactly, letter case
                // included. The password is all the rest, so one that contains this character
                // still comes back whole.
                if (restart.section(QChar(0x1f), 0, 0) == user)
                    password = restart.section(QChar(0x1f), 1);
            }
            // The saved password belongs to the name saved with it, so it is used only when that
            // is the user asked for.
            if (password.isEmpty() && NukSettings::value(kSorvek, QStringLiteral("UserName")).toString() == user)
                password = SecretStore::instance().read(kSavedPassKey).value_or(QString());
        } else {
            // The customer's setting trusts the operating system's account.
            const QString os = WinUserName();
            user = FirstCentralValue(LoginDatabase, QStringLiteral("SELECT UserName FROM dbkbl.Users WHERE UserName=?"), {os})
                       .toString();
            // An account without a row still fills the name field: checkEntries then refuses it
            // and the dialog opens showing it.
            if (user.isEmpty())
                user = os;
            trusted = true;
        }
        Edit1->setText(user);
        Edit2->setText(password);
        UserName = user;
        Password = password;
        // Without trust or a password there is nothing to prove, so the dialog opens at once
        // instead of after a wrong password message.
        if ((trusted || !password.isEmpty()) && checkEntries(trusted))
            return true;
    } catch (const NukError &) {
        // A database error falls back to the dialog, as a refused entry does.
    }
    m_keepEntries = true;
    return showDialog();
}


// --- Rights ------------------------------------------------------------------------------





















// --- Session values for triggers ------------------------------------------------------------



// --- Saved login ----------------------------------------------------------------------------

QString TSecurityForm::setupValue(const QString &column)
{
    // Reads one value from the setup tables. setup_ext1 is asked before setup, and the first table
    // that has the column answers, even with an empty value; if neither has it, the result is
    // empty. The column name becomes part of the SQL text and is not a bound value, so pass only
    // fixed names, as the callers here do.
    DbConnection &c = RequireConnection(LoginDatabase);
    const QString schema = ProjectSchemaName(c);
    for (const QString &table : {QStringLiteral("setup_ext1"), QStringLiteral("setup")}) {
        // The catalogue is asked first because selecting a column the table lacks would be an
        // error. The name is looked up in lower case, Contact as contact.
        const bool has = c.execPrepared(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema=? "
                                                       "AND table_name=? AND column_name=?"),
                                        {schema, table, column.toLower()})
                             .next();
        if (has)
            return FirstCentralValue(LoginDatabase, QStringLiteral("SELECT %1 FROM %2.%3").arg(column.toLower(), schema, table))
                .toString();
    }
    return QString();
}

// Works from the edit fields and the box, not from UserName and Password. An unticked box or an
// empty password removes a password kept earlier. With the built-in superuser's name nothing is
// written or removed, so the login saved before stays.
void TSecurityForm::SaveLogin()
{
    const QString superName = superUserName();
    if (!superName.isEmpty() && Edit1->text().toLower() == superName.toLower())
        return;
    SecretStore &secrets = SecretStore::instance();
    const QString password = CheckBox1->isChecked() ? Edit2->text() : QString();
    NukSettings::setValue(kSorvek, QStringLiteral("UserName"), Edit1->text());
    if (password.isEmpty()) {
        secrets.remove(kSavedPassKey);
    } else if (secrets.write(kSavedPassKey, password)) {
        // Ends an earlier refusal, which LoadSavedLogin would otherwise go on reading.
        NukSettings::setValue(kSorvek, QStringLiteral("KeyringRefused"), false);
    } else {
        // Without a keyring (a session with no secret service) the password
        // cannot be kept: say so, and leave the box unticked rather than let
        // the user believe the next start will find it.
        {
            const QSignalBlocker quiet(CheckBox1);
            CheckBox1->setChecked(false);
        }
        // The next login starts unticked instead of telling it again.
        NukSettings::setValue(kSorvek, QStringLiteral("KeyringRefused"), true);
        ShowMsg(LangText("The password could not be kept in the system's keyring.",
                         "לא ניתן לשמור את הסיסמה במאגר הסיסמאות של המערכת."));
    }
    // setupValue needs a connection, so with no database set it is not called and the code is
    // empty.
    const QString code = LoginDatabase ? setupValue(QStringLiteral("CodAvtaha")) : QString();
    secrets.write(kCodeKey, code);
    try {
        const QString company = setupValue(QStringLiteral("Name"));
        // For a company named Alfa the keyring entries are Sorvek/CodAv/Alfa/Main and
        // Sorvek/CodAv/Alfa/Pass, and the name goes to CodAv/Alfa/UserName in the settings section
        // Sorvek.
        const QString key = QStringLiteral("Sorvek/CodAv/") + company;
        secrets.write(key + QStringLiteral("/Main"), code);
        NukSettings::setValue(kSorvek, QStringLiteral("CodAv/") + company + QStringLiteral("/UserName"), Edit1->text());
        if (password.isEmpty())
            secrets.remove(key + QStringLiteral("/Pass"));
        else
            secrets.write(key + QStringLiteral("/Pass"), password);
    } catch (const std::exception &) {
        // The per-company copy is a convenience; the main one is written.
    }
}

// Fills the edit fields from what SaveLogin kept. The refusal is applied first and the keyring
// read after it, so a password that is found there ticks the box again.
void TSecurityForm::LoadSavedLogin()
{
    Edit1->setText(NukSettings::value(kSorvek, QStringLiteral("UserName")).toString());
    if (NukSettings::value(kSorvek, QStringLiteral("KeyringRefused"), false).toBool()) {
        const QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(false);
    }
    // With saving disabled the keyring is not asked here, and the user has to type the password
    // even if one was kept earlier.
    if (NukSettings::value(kSorvek, QStringLiteral("SavedPasswordDisabled"), false).toBool()) {
        Edit2->clear();
    } else {
        Edit2->setText(SecretStore::instance().read(kSavedPassKey).value_or(QString()));
        // A password kept at an earlier login was the user's choice: the box
        // stays ticked for it.
        if (!Edit2->text().isEmpty()) {
            const QSignalBlocker quiet(CheckBox1);
            CheckBox1->setChecked(true);
        }
    }
}

void TSecurityForm::KeepLoginForRestart() const
{
    // Password is empty after a failed login or one trusted through the operating system's
    // account, and then nothing is written. Otherwise the name must come first, as AutoLogin
    // splits at the first 0x1F.
    if (!Password.isEmpty())
        SecretStore::instance().write(kRestartKey, UserName + QChar(0x1f) + Password);
}

// --- Codes ---------------------------------------------------------------------------------------





// --- The global instance ------------------------------------------------------------------------

void CreateSecurityForm()
{
    // Cleared first because the assignment to g_form builds the new dialog and then destroys the
    // former one; neither pointer may lead to it by then.
    SecurityForm = nullptr;
    UserSession = nullptr;
    g_form = std::make_unique<TSecurityForm>();
    SecurityForm = g_form.get();
    UserSession = SecurityForm;
}

// Clears the pointers before the object goes. A second call does nothing, as the reset of an empty
// pointer has no effect. Call it while the QApplication still exists: g_form is static and would
// otherwise destroy its widget only at program exit.
void DestroySecurityForm()
{
    SecurityForm = nullptr;
    UserSession = nullptr;
    g_form.reset();
}

