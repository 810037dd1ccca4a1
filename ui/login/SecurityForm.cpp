#include "SecurityForm.h"

#include "business/CustomerNumber.h"

#include "FirstAdminForm.h"
#include "PasswordHash.h"
#include "RightsColumns.h"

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

std::unique_ptr<TSecurityForm> g_form;

const QString kSorvek = QStringLiteral("Sorvek");
const QString kSecurity = QStringLiteral("Security");
const QString kSavedPassKey = QStringLiteral("Sorvek/Pass");
const QString kCodeKey = QStringLiteral("Sorvek/CodAvMain");
const QString kRestartKey = QStringLiteral("Sorvek/Restart");

// --- Program parameters --------------------------------------------------------

QStringList programParams()
{
    return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
}

// --- Database access -------------------------------------------------------------

// Statements name central tables as dbkbl.<table>; a hosted database keeps
// them in its own schema.
QString central(const QString &sql)
{
    return AppObjectExists() && AppObject()->ConnectionStringReady ? RemoveCentralPrefixes(sql) : sql;
}

QSqlQuery run(TDatabase *db, const QString &sql, const QVariantList &values = {})
{
    return RequireConnection(db).execPrepared(central(sql), values);
}

QVariant firstValue(TDatabase *db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = run(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QString identifier(const QString &name)
{
    return QLatin1Char('"') + DoubleQuoteChars(name) + QLatin1Char('"');
}

// --- Rights loaded at login -------------------------------------------------------

using BoolField = bool TSecurityForm::*;
using IntField = int TSecurityForm::*;
using TextField = QString TSecurityForm::*;

constexpr int kKeep = -1; // superuser mode leaves the field as it is

struct LoadedRight
{
    const char *column;
    std::variant<BoolField, IntField, TextField> field;
    bool optional;
    int superValue; // flags 0/1, integers as they are, texts: 0 = empty
};

const LoadedRight kLoadedRights[] = {
    {"NID", &TSecurityForm::NID, true, kKeep},
    {"PtorLefiItemNukOnly", &TSecurityForm::PtorLefiItemNukOnly, false, 0},
    {"Zudevu", &TSecurityForm::Zudevu, false, 1},
    {"ZudevuSug", &TSecurityForm::ZudevuSug, false, 3},
    {"FullName", &TSecurityForm::FullName, false, 0},
    {"ZudevuSugHozOnly", &TSecurityForm::ZudevuSugHozOnly, true, 0},
    {"ZudevuNoPrcUpdate", &TSecurityForm::ZudevuNoPrcUpdate, true, 0},
    {"ZudevuShowPrcList", &TSecurityForm::ZudevuShowPrcList, true, 0},
    {"EishurHm", &TSecurityForm::EishurHm, true, 1},
    {"EidkunMoedTash", &TSecurityForm::EidkunMoedTash, true, 1},
    {"EidkunMam", &TSecurityForm::EidkunMam, true, 1},
    {"BackOffice", &TSecurityForm::BackOffice, false, 1},
    {"BackOfficeReadonly", &TSecurityForm::BackOfficeReadonly, false, 0},
    {"BackOfficeSug", &TSecurityForm::BackOfficeSug, false, 2},
    {"Control_Enabled", &TSecurityForm::Control_Enabled, false, 1},
    {"SpkListKind", &TSecurityForm::SpkListKind, false, 0},
    {"Dunra", &TSecurityForm::Dunra, false, 1},
    {"AllPr", &TSecurityForm::AllPr, false, 1},
    {"DatabaseName", &TSecurityForm::DatabaseName, false, kKeep},
    {"Mash", &TSecurityForm::Mash, false, 1},
    {"SlowNet", &TSecurityForm::SlowNet, false, 0},
    {"DunraSugTm", &TSecurityForm::DunraSugTm, false, 1},
    {"DunraSugHm", &TSecurityForm::DunraSugHm, false, 1},
    {"DunraSugBill", &TSecurityForm::DunraSugBill, false, 1},
    {"DunraMaavar", &TSecurityForm::DunraMaavar, false, 1},
    {"Dunra1", &TSecurityForm::Dunra1, false, 1},
    {"Dunra2", &TSecurityForm::Dunra2, false, 1},
    {"Dunra3", &TSecurityForm::Dunra3, false, 1},
    {"Dunra4", &TSecurityForm::Dunra4, false, 1},
    {"Dunra5", &TSecurityForm::Dunra5, false, 1},
    {"Dunra6", &TSecurityForm::Dunra6, false, 1},
    {"Dunra4_Stop", &TSecurityForm::Dunra4_Stop, false, 0},
    {"DunraEishurHm", &TSecurityForm::DunraEishurHm, false, 1},
    {"Contracts_ReadOnlySystem", &TSecurityForm::Contracts_ReadOnlySystem, false, 0},
    {"Contracts_HH_MoveToHH_Enabled", &TSecurityForm::Contracts_HH_MoveToHH_Enabled, false, 1},
    {"Contracts_EditHoz", &TSecurityForm::Contracts_EditHoz, false, 1},
    {"Contracts_UpdateDivOver100", &TSecurityForm::Contracts_UpdateDivOver100, false, 1},
    {"IsMenahelProj", &TSecurityForm::IsMenahelProj, false, 0},
    {"UpdateSaInManySp", &TSecurityForm::UpdateSaInManySp, false, 1},
    {"UpdateSaInDiv1", &TSecurityForm::UpdateSaInDiv1, false, 1},
    {"UpdateSaInDiv", &TSecurityForm::UpdateSaInDiv, false, 1},
    {"UpdataHagashaInfo", &TSecurityForm::UpdataHagashaInfo, false, 1},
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

QVariant flagOrNumber(const QVariant &v)
{
    return v.isNull() ? QVariant(0) : v;
}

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
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            return;
        Edit2->clear();
        try {
            SaveLogin();
        } catch (const std::exception &e) {
            AppException(CheckBox1->objectName(), e);
        }
    });

    if (!HebrewInterface)
        applyEnglishCaptions();
}

TSecurityForm::~TSecurityForm() = default;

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
        if (!checkEntries(false))
            return;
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
    if (superName.isEmpty() || name.toLower() != superName.toLower())
        return false;
    // Only a hash is accepted: a password kept in clear in a settings file
    // grants nothing.
    const QString hash = NukSettings::systemValue(kSecurity, QStringLiteral("SuperUserPasswordHash")).toString();
    return PasswordHash::IsHash(hash) && PasswordHash::Matches(password, hash);
}

QString TSecurityForm::superUserName()
{
    return NukSettings::systemValue(kSecurity, QStringLiteral("SuperUserName")).toString();
}

bool TSecurityForm::checkEntries(bool trustedUser)
{
    UserName = Edit1->text();
    Password = Edit2->text();
    if (!trustedUser && builtInSuperUser(UserName, Password))
        return true;
    QSqlQuery q = run(LoginDatabase, QStringLiteral("SELECT Pass FROM dbkbl.Users WHERE UserName=?"), {UserName});
    if (!q.next()) {
        ShowMsg(LangText("Unknown User Name!", "משתמש לא רשום!"));
        return false;
    }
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
            run(LoginDatabase, QStringLiteral("UPDATE dbkbl.Users SET Pass=? WHERE UserName=?"),
                {PasswordHash::Hash(Password), UserName});
    }
    LoadRights();
    return true;
}

// --- Login -----------------------------------------------------------------------------

bool TSecurityForm::Login(TDatabase *database)
{
    if (LoggedIn)
        return m_result;
    SuperUserMode = false;
    LoginDatabase = database;

    UserCount = firstValue(database, QStringLiteral("SELECT Count(*) AS Cnt FROM dbkbl.Users")).toInt();

    DbConnection &c = RequireConnection(database);
    const QString setup = ProjectSchemaName(c) + QStringLiteral(".Setup");
    c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS TakeWinUser smallint NOT NULL DEFAULT 0").arg(setup));
    const bool takeWinUser = firstValue(database, QStringLiteral("SELECT TakeWinUser FROM %1").arg(setup)).toInt() == 1;

    FillParamOverrides(programParams(), takeWinUser);

    bool result = false;
    const QString noLoginComputer = NukSettings::systemValue(kSecurity, QStringLiteral("NoLoginComputer")).toString();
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

    if (IsSuperUser()) {
        LoadRights();
        SetSuperUserRights();
    }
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

bool TSecurityForm::firstStart()
{
    TFirstAdminForm form;
    form.Edit1->setText(setupValue(QStringLiteral("Contact")));
    if (form.exec() != QDialog::Accepted)
        return false;
    const QString name = form.Edit1->text().trimmed();
    const QString password = form.Edit2->text();

    DbConnection &c = RequireConnection(LoginDatabase);
    const QHash<QString, TUsersColumn> columns = UsersColumns(c);
    QStringList sets;
    QVariantList values;
    auto grant = [&](const char *column, int value) {
        const auto it = columns.find(QString::fromLatin1(column).toLower());
        if (it == columns.end())
            return;
        sets << identifier(it->name) + QStringLiteral("=?");
        values << value;
    };
    for (const LoadedRight &r : kLoadedRights)
        if (r.superValue != kKeep && !std::holds_alternative<TextField>(r.field))
            grant(r.column, r.superValue);
    for (const char *column : kGrantedColumns)
        grant(column, 1);
    grant("ctHH_MeasherLevel", 2);
    grant("ctHH_MeasherLevel_Hozaot", 2);

    DbTransaction tr(c);
    c.execPrepared(central(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Pass) VALUES (?, ?)")),
                   {name, PasswordHash::Hash(password)});
    if (!sets.isEmpty()) {
        values << name;
        c.execPrepared(central(QStringLiteral("UPDATE dbkbl.Users SET %1 WHERE UserName=?").arg(sets.join(QLatin1Char(',')))),
                       values);
    }
    tr.commit();

    SetSuperUserRights();
    Edit1->setText(name);
    Edit2->clear();
    SaveLogin();
    UserName = name;
    Password = password;
    UserCount = 1;
    return true;
}

bool TSecurityForm::AutoLogin()
{
    bool trusted = false;
    try {
        QString user;
        QString password;
        if ((!ParamValue(1).isEmpty() || !ParamValue(2).isEmpty()) && ParamValue(5) != QLatin1String("1")) {
            user = ParamValue(1);
            if (IsCustomer1000Or1070(LoginDatabase)) {
                const QVariant byEmployee = firstValue(
                    LoginDatabase, QStringLiteral("SELECT UserName FROM companydb.Ovdim WHERE Oved=?"), {user});
                if (!byEmployee.toString().isEmpty())
                    user = byEmployee.toString();
            }
            // The password never comes from the command line: a restart's
            // one-time secret, else the saved login of the same user.
            const QString restart = SecretStore::instance().read(kRestartKey).value_or(QString());
            if (!restart.isEmpty()) {
                SecretStore::instance().remove(kRestartKey);
                if (restart.section(QChar(0x1f), 0, 0) == user)
                    password = restart.section(QChar(0x1f), 1);
            }
            if (password.isEmpty() && NukSettings::value(kSorvek, QStringLiteral("UserName")).toString() == user)
                password = SecretStore::instance().read(kSavedPassKey).value_or(QString());
        } else {
            // The customer's setting trusts the operating system's account.
            const QString os = WinUserName();
            user = firstValue(LoginDatabase, QStringLiteral("SELECT UserName FROM dbkbl.Users WHERE UserName=?"), {os})
                       .toString();
            if (user.isEmpty())
                user = os;
            trusted = true;
        }
        Edit1->setText(user);
        Edit2->setText(password);
        UserName = user;
        Password = password;
        if ((trusted || !password.isEmpty()) && checkEntries(trusted))
            return true;
    } catch (const NukError &) {
        // A database error falls back to the dialog, as a refused entry does.
    }
    m_keepEntries = true;
    return showDialog();
}

void TSecurityForm::FillParamOverrides(const QStringList &programParams, bool takeWinUser)
{
    if (programParams.size() != 1)
        return;
    const QString link = programParams.first();
    const QString sep = QStringLiteral("|");
    const QString kind = GetToken(link, sep, 1);
    // A link's scheme may come in any case ("NUK1:" is "nuk1:").
    const bool nuk1 = kind.compare(QLatin1String("nuk1:"), Qt::CaseInsensitive) == 0;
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

// --- Rights ------------------------------------------------------------------------------

void TSecurityForm::AddRightsColumns(TDatabase *database)
{
    if (AppObjectExists() && AppObject()->ConnectionStringReady)
        return;
    // The shared schema upgrade runs first; the login's own list follows it.
    UpgradeDatabaseSchema(database);
    AddRightsColumnsOn(RequireConnection(database));
}

void TSecurityForm::LoadRights()
{
    AddRightsColumns(LoginDatabase);
    QSqlQuery q = run(LoginDatabase, QStringLiteral("SELECT * FROM dbkbl.Users WHERE UserName=?"), {UserName});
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
    if (IsCustomer1140Or1750(LoginDatabase) && UserName != superName)
        SlowNet = true;
    if (AllPr) {
        ProjectFilter = QStringLiteral("(SELECT Pr FROM Pr)");
        ActiveProjectCount = firstValue(LoginDatabase, QStringLiteral("SELECT COUNT(*) AS Cnt FROM Pr WHERE Active=1")).toInt();
    } else {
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

void TSecurityForm::SetSuperUserRights()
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

bool TSecurityForm::IsSuperUser() const
{
    const QString superName = superUserName();
    return !superName.isEmpty() && UserName.toLower() == superName.toLower();
}

QString TSecurityForm::checkedColumn(TDatabase *database, const QString &column, QString *dataType)
{
    const QHash<QString, TUsersColumn> columns = UsersColumns(RequireConnection(database));
    const auto it = columns.find(column.toLower());
    if (it == columns.end())
        throw NukError(QStringLiteral("Users: Field '%1' not found").arg(column));
    if (dataType)
        *dataType = it->dataType;
    return identifier(it->name);
}

bool TSecurityForm::HasRight(TDatabase *database, const QString &column)
{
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

bool TSecurityForm::HasRightByKind(TDatabase *database, const QString &otherKindsColumn, const QString &kind1Column,
                                   int kind)
{
    return HasRight(database, kind == 1 ? kind1Column : otherKindsColumn);
}

bool TSecurityForm::CanUpdateSaInDiv(int kind) const
{
    return kind == 2 ? UpdateSaInDiv : UpdateSaInDiv1;
}

int TSecurityForm::GetHHApproverLevel(TDatabase *database, int kind)
{
    if (SuperUserMode)
        return 2;
    const QString column = kind == 2 ? QStringLiteral("ctHH_MeasherLevel_Hozaot") : QStringLiteral("ctHH_MeasherLevel");
    return firstValue(database, QStringLiteral("SELECT %1 AS lvl FROM dbkbl.Users WHERE UserName=?").arg(column),
                      {UserName})
        .toInt();
}

bool TSecurityForm::CanUpdateHarshaot(TDatabase *database)
{
    return SuperUserMode || HasRight(database, QStringLiteral("bdgUpdateHarshaot"));
}

bool TSecurityForm::CanDivideBtz(TDatabase *database)
{
    return SuperUserMode || HasRight(database, QStringLiteral("ctHH_DivBtz"));
}

bool TSecurityForm::CanUpdateTashBafoal(TDatabase *database)
{
    return SuperUserMode || HasRight(database, QStringLiteral("ctHH_UpdateTashBafoal"));
}

QVariant TSecurityForm::GetUserValue(const QString &column)
{
    QString type;
    const QString name = checkedColumn(LoginDatabase, column, &type);
    const QVariant v = firstValue(LoginDatabase, QStringLiteral("SELECT %1 FROM dbkbl.Users WHERE UserName=?").arg(name),
                                  {UserName});
    if (v.isNull())
        return v;
    if (type == QLatin1String("smallint"))
        return v.toInt() != 0;
    if (type == QLatin1String("integer") || type == QLatin1String("bigint"))
        return v.toInt();
    if (type == QLatin1String("double precision") || type == QLatin1String("real") || type == QLatin1String("numeric"))
        return v.toDouble();
    return v;
}

void TSecurityForm::SetUserValue(const QString &column, const QVariant &value)
{
    QString type;
    const QString name = checkedColumn(LoginDatabase, column, &type);
    QVariant bound = value;
    if (type == QLatin1String("smallint") && value.typeId() == QMetaType::Bool)
        bound = value.toBool() ? 1 : 0;
    run(LoginDatabase, QStringLiteral("UPDATE dbkbl.Users SET %1=? WHERE UserName=?").arg(name), {bound, UserName});
}

QString TSecurityForm::GetDisplayUserName() const
{
    return FullName.isEmpty() ? UserName : FullName;
}

QString TSecurityForm::GetUserFullName(TDatabase *database, const QString &userName)
{
    const QString full =
        firstValue(database, QStringLiteral("SELECT FullName FROM dbkbl.Users WHERE UserName=?"), {userName}).toString();
    return full.isEmpty() ? userName : full;
}

QString TSecurityForm::GetUserTafkid(TDatabase *database, const QString &userName)
{
    return firstValue(database, QStringLiteral("SELECT Tafkid FROM dbkbl.Users WHERE UserName=?"), {userName}).toString();
}

QString TSecurityForm::GetUserDatabaseName() const
{
    return DatabaseName.isEmpty() ? QStringLiteral("DbKbl") : DatabaseName;
}

bool TSecurityForm::CanEditBackOffice() const
{
    return BackOffice && !BackOfficeReadonly;
}

void TSecurityForm::SwitchToUserDatabase()
{
    if (!DatabaseName.isEmpty() && LoginDatabase) {
        for (QString &line : LoginDatabase->Params)
            if (line.left(14).toUpper() == QLatin1String("DATABASE NAME="))
                line = QStringLiteral("DATABASE NAME=") + DatabaseName;
        AppObject()->SwitchCatalog(LoginDatabase, DatabaseName);
    }
    if (AppObjectExists())
        AppObject()->Catalog = GetUserDatabaseName();
}

// --- Session values for triggers ------------------------------------------------------------

void TSecurityForm::WriteConnectionInfo(TDatabase *database)
{
    if (UserName.isEmpty())
        UserName = QStringLiteral("nuk");
    DbConnection *c = DatabaseConnection(database);
    if (!c)
        return;
    c->setSessionValue(QStringLiteral("nuk.user_name"), UserName.left(50));
    c->setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("1"));
}

void TSecurityForm::RefreshConnectionInfo()
{
    if (LoginDatabase)
        WriteConnectionInfo(LoginDatabase);
}

// --- Saved login ----------------------------------------------------------------------------

QString TSecurityForm::setupValue(const QString &column)
{
    DbConnection &c = RequireConnection(LoginDatabase);
    const QString schema = ProjectSchemaName(c);
    for (const QString &table : {QStringLiteral("setup_ext1"), QStringLiteral("setup")}) {
        const bool has = c.execPrepared(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema=? "
                                                       "AND table_name=? AND column_name=?"),
                                        {schema, table, column.toLower()})
                             .next();
        if (has)
            return firstValue(LoginDatabase, QStringLiteral("SELECT %1 FROM %2.%3").arg(column.toLower(), schema, table))
                .toString();
    }
    return QString();
}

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
    const QString code = LoginDatabase ? setupValue(QStringLiteral("CodAvtaha")) : QString();
    secrets.write(kCodeKey, code);
    try {
        const QString company = setupValue(QStringLiteral("Name"));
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

void TSecurityForm::LoadSavedLogin()
{
    Edit1->setText(NukSettings::value(kSorvek, QStringLiteral("UserName")).toString());
    if (NukSettings::value(kSorvek, QStringLiteral("KeyringRefused"), false).toBool()) {
        const QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(false);
    }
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
    if (!Password.isEmpty())
        SecretStore::instance().write(kRestartKey, UserName + QChar(0x1f) + Password);
}

// --- Codes ---------------------------------------------------------------------------------------

QString TSecurityForm::UserWebCode(int userNumber) const
{
    const QString customer = ReverseString(QString::number(CustomerNumber));
    QString number = QString::number(userNumber);
    while (number.size() < 4)
        number += QLatin1Char('0');
    QString mixed;
    for (int i = 0; i < number.size(); ++i) {
        if (i < customer.size())
            mixed += customer[i];
        mixed += number[i];
    }
    return mixed.left(4) + QLatin1Char('-') + mixed.mid(4);
}

QString TSecurityForm::CurrentUserWebCode() const
{
    return UserWebCode(NID);
}

QString TSecurityForm::UserNameCode() const
{
    return SqlQuoted(UserName.left(10));
}

QString TSecurityForm::GetEmployeeNumber()
{
    return firstValue(LoginDatabase, QStringLiteral("SELECT Oved FROM companydb.Ovdim WHERE UserName=?"), {UserName})
        .toString();
}

// --- The global instance ------------------------------------------------------------------------

void CreateSecurityForm()
{
    SecurityForm = nullptr;
    g_form = std::make_unique<TSecurityForm>();
    SecurityForm = g_form.get();
}

void DestroySecurityForm()
{
    SecurityForm = nullptr;
    g_form.reset();
}

bool CurrentUserIsSuperUser()
{
    return SecurityForm && SecurityForm->IsSuperUser();
}
