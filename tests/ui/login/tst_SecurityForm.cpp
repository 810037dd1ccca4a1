/*
 * Drives the login of TSecurityForm from end to end against a test database: the dialog, the first
 * start, saved and restarted logins, the superuser, and the rights read afterwards. Login blocks
 * while a dialog is open, so each case first queues its answers in a ModalDriver, whose timer acts
 * from inside the dialog's event loop. The form, the parameter overrides, the settings and the
 * secret store are shared by the process; init and cleanup reset most of them around each case or
 * data row. A form keeps the result of its first Login, so a case that plays the next program
 * start destroys the form and creates another.
 */
#include "ui/login/ErrorMsg.h"
#include "ui/login/FirstAdminForm.h"
#include "ui/login/PasswordHash.h"
#include "business/RightsColumns.h"
#include "ui/login/SecurityForm.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScopeGuard>
#include <deque>
#include <functional>

namespace {

// Answers the modal windows a login opens, from a test's script. Message
// boxes are always read and closed; the script's steps answer the login and
// first-start dialogs in order. A window no step expects is closed after a
// while, so a wrong path fails instead of hanging.
class ModalDriver : public QObject
{
public:
    using Step = std::function<void(QDialog *)>;

    // Looks for a modal window every 10 ms. The driver must exist before Login is called, because
    // the calling test gets no control back until the dialog has closed.
    ModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
        m_timer.start(10);
    }
    // The class name is what poll compares with the window on screen. Steps are used strictly in
    // the order they were queued, whichever of the two methods queued them.
    void expectLogin(Step s) { m_steps.push_back({QStringLiteral("TSecurityForm"), std::move(s)}); }
    void expectFirstAdmin(Step s) { m_steps.push_back({QStringLiteral("TFirstAdminForm"), std::move(s)}); }
    // True once each queued step has met its window. A step leaves the queue before it runs, so
    // this tells that the dialog appeared, not that the step got to its end.
    bool allDone() const { return m_steps.empty(); }

    // Texts of the message boxes, in the order they were shown.
    QStringList messages;
    // Class names of the windows that had to be closed because no step fitted them.
    QStringList unexpected;

private:
    struct Entry {
        QString className;
        Step step;
    };

    // Handles at most one window in a tick. A message box is closed at once, a dialog that fits
    // the first queued step gets that step, and anything else is counted until it has stayed too
    // long.
    void poll()
    {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        // Comes before the steps are looked at, so a box on top of the login dialog uses up no
        // step. Its text is read before done closes it.
        if (auto *msg = qobject_cast<TMsg *>(w)) {
            messages << msg->Text();
            msg->done(1);
            return;
        }
        // Only the first entry is compared. A dialog that belongs to a later step counts as
        // unexpected until the earlier steps are used up.
        if (!m_steps.empty() && m_steps.front().className == QLatin1String(w->metaObject()->className())) {
            // The entry leaves the queue before its step runs, because poll is called again during
            // the step when that opens a message box, and must then see the next entry. Passing
            // the dialog as the timer's context drops the call if the dialog is destroyed first.
            Entry e = std::move(m_steps.front());
            m_steps.pop_front();
            m_idle = 0;
            // Run outside this timer's slot: a message box the step opens
            // must find the timer free to answer it.
            QTimer::singleShot(0, w, [step = std::move(e.step), w] { step(w); });
            return;
        }
        // The 101st tick without a fitting step closes the window, which at 10 ms a tick is after
        // about one second.
        if (++m_idle > 100) {
            unexpected << QString::fromLatin1(w->metaObject()->className());
            m_idle = 0;
            w->reject();
        }
    }

    QTimer m_timer;
    std::deque<Entry> m_steps;
    // Ticks spent on a window that no step fits. It starts again when a step is handed out or a
    // window is closed.
    int m_idle = 0;
};

// The returned step runs later, inside the dialog, so it holds copies of both strings. The cast
// relies on poll having matched the class name. Clicking the real button takes the same path as a
// user's login.
ModalDriver::Step typeAndOk(const QString &user, const QString &password)
{
    return [=](QDialog *d) {
        auto *f = static_cast<TSecurityForm *>(d);
        f->Edit1->setText(user);
        f->Edit2->setText(password);
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
    };
}

// As typeAndOk, with "save password" ticked first (it starts unticked).
ModalDriver::Step saveAndOk(const QString &user, const QString &password)
{
    return [=](QDialog *d) {
        auto *f = static_cast<TSecurityForm *>(d);
        // A failed check inside a step returns only from the step and not from the test. The
        // dialog then stays open until another step fits it or the driver closes it as unexpected.
        QVERIFY(!f->CheckBox1->isChecked());
        // Ticked before typeAndOk runs, because its click already submits the dialog.
        f->CheckBox1->setChecked(true);
        typeAndOk(user, password)(d);
    };
}

// Ends a dialog that is still open. A refused login needs this as its last step, since Login does
// not return before the dialog closes.
ModalDriver::Step cancel()
{
    return [](QDialog *d) { QTest::mouseClick(static_cast<TSecurityForm *>(d)->BitBtn2, Qt::LeftButton); };
}

// Columns added as smallint with 0 for existing rows. The form reads such a column as a yes or no
// value, as rightsByColumnName shows.
const char *const kFlagRights[] = {
    "PtorLefiItemNukOnly", "Zudevu", "ZudevuSugHozOnly", "ZudevuNoPrcUpdate", "ZudevuShowPrcList", "EishurHm",
    "EidkunMoedTash", "EidkunMam", "BackOffice", "BackOfficeReadonly", "Control_Enabled", "Dunra", "AllPr", "Mash",
    "SlowNet", "DunraMaavar", "Dunra1", "Dunra2", "Dunra3", "Dunra4", "Dunra5", "Dunra6", "Dunra4_Stop",
    "DunraEishurHm", "Contracts_ReadOnlySystem", "Contracts_HH_MoveToHH_Enabled", "Contracts_EditHoz",
    "Contracts_UpdateDivOver100", "IsMenahelProj", "UpdateSaInManySp", "UpdateSaInDiv1", "UpdateSaInDiv",
    "UpdataHagashaInfo", "UpdateSpk", "AllowHozZudevu", "CanExportHH", "bdgUpdateHarshaot", "OnlyUpdated"};
// Columns that hold a number and not a flag. They are added as nullable integers without a
// default, so a user for whom nothing was set has NULL.
const char *const kIntegerRights[] = {"NID", "ZudevuSug", "BackOfficeSug", "SpkListKind", "DunraSugTm",
                                      "DunraSugHm", "DunraSugBill", "ctHH_MeasherLevel", "OnlyUpdatedTkufa"};

// Gives the users table every column the login reads, where the schema lacks
// one, and a setup row to hold the take-Windows-user flag.
void prepareDatabase(TestDatabase &db)
{
    // One look-up of the users table's columns (the template usually has
    // them all) instead of one per column.
    QStringList have;
    // The query lives in the loop header, so it is gone before the ALTER statements below change
    // the same table.
    for (QSqlQuery q = db.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                              "table_schema='dbkbl' AND table_name='users'"));
         q.next();)
        have << q.value(0).toString();
    // The catalog holds unquoted names in lower case, so "FullName" has to be looked up as
    // "fullname".
    auto missing = [&](const char *column) { return !have.contains(QString::fromLatin1(column).toLower()); };
    for (const char *c : kFlagRights)
        if (missing(c))
            db.exec(QStringLiteral("ALTER TABLE dbkbl.users ADD COLUMN %1 smallint NOT NULL DEFAULT 0").arg(QLatin1String(c)));
    for (const char *c : kIntegerRights)
        if (missing(c))
            db.exec(QStringLiteral("ALTER TABLE dbkbl.users ADD COLUMN %1 integer").arg(QLatin1String(c)));
    for (const char *c : {"FullName", "DatabaseName", "Tafkid"})
        if (missing(c))
            db.exec(QStringLiteral("ALTER TABLE dbkbl.users ADD COLUMN %1 varchar(50)").arg(QLatin1String(c)));
    // Looked up on its own because it belongs to nuk.pr and not to the users table. Projects
    // already in the table get 1.
    if (db.value(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='nuk' "
                                "AND table_name='pr' AND column_name='active'"))
            .toInt()
        == 0)
        db.exec(QStringLiteral("ALTER TABLE nuk.pr ADD COLUMN Active smallint NOT NULL DEFAULT 1"));
    // The cases that switch on TakeWinUser do so with an UPDATE, which would change nothing in an
    // empty table.
    if (db.value(QStringLiteral("SELECT count(*) FROM nuk.setup")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO nuk.setup (Num) VALUES (1)"));
}

// Stores the password text exactly as given, so the caller decides between a hash and a clear
// password. The full name, AllPr=1, UpdateSpk=1 and ZudevuSug=2 are values that later checks
// expect to find in the form. All arguments become part of the SQL text, so a name or password
// must not contain a single quote.
void addUser(TestDatabase &db, const QString &name, const QString &storedPass, const QString &extra = {})
{
    db.exec(QStringLiteral("INSERT INTO dbkbl.users (UserName, Pass, FullName, AllPr, UpdateSpk, ZudevuSug) "
                           "VALUES ('%1', '%2', 'Dana Levi', 1, 1, 2)")
                .arg(name, storedPass));
    // Runs after the insert so that it can also replace the values set there; rightsByColumnName
    // turns AllPr back to 0 this way.
    if (!extra.isEmpty())
        db.exec(QStringLiteral("UPDATE dbkbl.users SET %1 WHERE UserName='%2'").arg(extra, name));
}

// Uses the folder from NUK_TEST_OUT, or the temporary folder if the variable is not set. The
// subfolder is created with its missing parents, and one that already exists is kept.
QString outFolder()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/login");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// Qt Test calls init and cleanup around each function and around each data row, so every row
// begins with a new form.
class tst_SecurityForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dialogLogin_data();
    void dialogLogin();
    void clearPasswordIsRewrittenAsHash();
    void secondLoginReturnsFirstResult();
    void firstStartCreatesAdministrator();
    void firstAdministratorHoldsEveryWideningRight();
    void takeWinUserLogsInOsUser();
    void takeWinUserUnknownFallsBackToDialog();
    void linksFillOverrides_data();
    void linksFillOverrides();
    void superUserRights();
    void rightsByColumnName();
    void savedLoginGoesToKeyring();
    void keyringRefusingThePasswordIsTold();
    void withoutKeyringTheBoxSaysWhy();
    void autoLoginTakesPasswordFromKeyringOrDialog();
    void restartLogsInWithoutDialog();
    void sessionStampsUser();
    void userSettingsGrantNothing_data();
    void userSettingsGrantNothing();
    void systemSettingsSetTheSuperUser();
    void schemaNameIsChecked();
    void screenshots();

private:
    // Stands in for the system-wide configuration folder and is removed together with this object,
    // so it lasts for all the cases.
    QTemporaryDir m_systemConfig;
    void writeSystemSecurity(const QMap<QString, QString> &values);
};

void tst_SecurityForm::initTestCase()
{
    // Quick hashes for the users each row makes; the shipped superuser's
    // full-strength hash is still checked at its own count.
    PasswordHash::SetTestIterations(1000);
    // The administrator's configuration of this run: an empty folder in
    // place of /etc/xdg, filled by the tests that need it.
    QVERIFY(m_systemConfig.isValid());
    // The path applies only to QSettings objects made afterwards, so it is set here, before the
    // first form or test opens the system settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_systemConfig.path());
}

// Replaces the whole Security file of the system scope instead of adding to it. Keys from an
// earlier call disappear, and an empty map leaves no setting behind, which is how cleanup uses it.
void tst_SecurityForm::writeSystemSecurity(const QMap<QString, QString> &values)
{
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Nuk Systems"),
                     QStringLiteral("Security"));
    system.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        system.setValue(it.key(), it.value());
    // Writes the values out now, so that a QSettings object opened later by the login reads the
    // new ones. The status is worth checking only after this.
    system.sync();
    QCOMPARE(system.status(), QSettings::NoError);
}

void tst_SecurityForm::init()
{
    // The expected messages are Hebrew, and the screenshot case leaves this global on English.
    HebrewInterface = true;
    // Overrides set by a link or an automatic login stay in the process and would give the next
    // case a user name it does not expect.
    ClearParamOverrides();
    // A user name saved by an earlier login would already be filled in when the next dialog opens.
    NukSettings::remove(QStringLiteral("Sorvek"), QStringLiteral("UserName"));
    // Created last, when the language, the overrides and the saved name are back at their starting
    // state.
    CreateSecurityForm();
}

// Qt Test also calls this after a failed case, so a superuser or skip machine set up by that case
// does not carry over into the next one.
void tst_SecurityForm::cleanup()
{
    DestroySecurityForm();
    writeSystemSecurity({});
    // These keys are in the user's own settings, which clearing the system file does not touch;
    // userSettingsGrantNothing writes them.
    for (const char *key : {"NoLoginComputer", "SuperUserName", "SuperUserPassword", "SuperUserPasswordHash"})
        NukSettings::remove(QStringLiteral("Security"), QString::fromLatin1(key));
}

void tst_SecurityForm::dialogLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("message");
    QTest::newRow("right password") << "dana" << "Pa55 word" << true << "";
    QTest::newRow("password in other case") << "dana" << "PA55 WORD" << false << "סיסמה שגויה!";
    QTest::newRow("wrong password") << "dana" << "nope" << false << "סיסמה שגויה!";
    // Case is ignored in the user name but not in the password, as the second row shows.
    QTest::newRow("name in other case") << "DANA" << "Pa55 word" << true << "";
    QTest::newRow("unknown user") << "nobody" << "Pa55 word" << false << "משתמש לא רשום!";
    // The name has to be looked up as plain text, quotes included, and is then simply an unknown
    // user.
    QTest::newRow("quote in name") << "x' OR '1'='1" << "Pa55 word" << false << "משתמש לא רשום!";
    QTest::newRow("built-in superuser") << "SysMastr" << "qm407958" << true << "";
    // The message is the one for an unknown name and not the one for a wrong password.
    QTest::newRow("superuser password in other case") << "sysmastr" << "QM407958" << false << "משתמש לא רשום!";
}

// Plays one dialog login and compares the result, the messages and, for the table's user, the
// values loaded into the form.
void tst_SecurityForm::dialogLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, loggedIn);
    QFETCH(QString, message);
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("Pa55 word")));

    ModalDriver driver;
    driver.expectLogin(typeAndOk(user, password));
    if (!loggedIn)
        driver.expectLogin(cancel()); // the dialog stays open after the message
    // Returns only when the dialog has closed; the queued steps run while this call is waiting.
    const bool result = SecurityForm->Login(db.descriptor());
    QCOMPARE(result, loggedIn);
    QVERIFY(driver.allDone());
    QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
    // An empty message column stands for no message box at all, not for a box with empty text.
    QCOMPARE(driver.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // The superuser also logs in but has no row in the table, so the values from addUser are
    // expected for dana only.
    if (loggedIn && user.toLower() == QLatin1String("dana")) {
        // The stored spelling, whatever the case typed.
        QCOMPARE(SecurityForm->UserName, QStringLiteral("dana"));
        QCOMPARE(SecurityForm->FullName, QStringLiteral("Dana Levi"));
        QCOMPARE(SecurityForm->ZudevuSug, 2);
        QVERIFY(SecurityForm->AllPr);
        QVERIFY(!SecurityForm->SuperUserMode);
        // With AllPr=1 the filter is a subquery over the whole project table instead of a list of
        // the user's own projects.
        QCOMPARE(SecurityForm->ProjectFilter, QStringLiteral("(SELECT Pr FROM Pr)"));
    }
    if (!loggedIn) // a refused login holds no user; triggers see the neutral name
        QCOMPARE(SecurityForm->UserName, QStringLiteral("nuk"));
}

// A row that still holds a clear password accepts it, and the same login replaces it with a hash.
void tst_SecurityForm::clearPasswordIsRewrittenAsHash()
{
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), QStringLiteral("Old1"));
    ModalDriver driver;
    driver.expectLogin(typeAndOk(QStringLiteral("dana"), QStringLiteral("Old1")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    const QString stored = db.value(QStringLiteral("SELECT Pass FROM dbkbl.users WHERE UserName='dana'")).toString();
    // Needed beside the match below, because a row still holding the clear text would match as
    // well.
    QVERIFY(PasswordHash::IsHash(stored));
    QVERIFY(PasswordHash::Matches(QStringLiteral("Old1"), stored));
}

void tst_SecurityForm::secondLoginReturnsFirstResult()
{
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    ModalDriver driver;
    // One step only. If the second call opened a dialog, no step would fit it and the driver would
    // record it as unexpected.
    driver.expectLogin(cancel());
    QVERIFY(!SecurityForm->Login(db.descriptor()));
    // LoggedIn tells that a login has been gone through, not that it succeeded: it is true here
    // after a cancelled one.
    QVERIFY(SecurityForm->LoggedIn);
    // No dialog opens again, and the cancelled login stays a failure.
    QVERIFY(!SecurityForm->Login(db.descriptor()));
    QVERIFY(driver.unexpected.isEmpty());
}

void tst_SecurityForm::firstStartCreatesAdministrator()
{
    TestDatabase db;
    prepareDatabase(db);
    // An empty users table is what makes Login open the first-start form instead of the login
    // dialog.
    db.exec(QStringLiteral("DELETE FROM dbkbl.users"));
    ModalDriver driver;
    driver.expectFirstAdmin([](QDialog *d) {
        auto *f = static_cast<TFirstAdminForm *>(d);
        f->Edit1->setText(QStringLiteral("admin"));
        f->Edit2->setText(QStringLiteral("S3cret!"));
        f->Edit3->setText(QStringLiteral("other"));
        // This click returns only after the driver has closed the message box. The form is still
        // open then, so the same step can correct the entry and click again.
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton); // refused: the passwords differ
        f->Edit3->setText(QStringLiteral("S3cret!"));
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
    });
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QCOMPARE(driver.messages, QStringList{QStringLiteral("הסיסמאות אינן זהות.")});
    QCOMPARE(SecurityForm->UserName, QStringLiteral("admin"));
    // The first session runs in superuser mode. Later logins of the same user take their rights
    // from the row, so the values stored there are checked too.
    QVERIFY(SecurityForm->SuperUserMode);
    const QString stored = db.value(QStringLiteral("SELECT Pass FROM dbkbl.users WHERE UserName='admin'")).toString();
    QVERIFY(PasswordHash::Matches(QStringLiteral("S3cret!"), stored));
    QCOMPARE(db.value(QStringLiteral("SELECT UpdateSpk FROM dbkbl.users WHERE UserName='admin'")).toInt(), 1);
    // The stored kind is 3, the same value superUserRights expects for the built-in superuser.
    QCOMPARE(db.value(QStringLiteral("SELECT ZudevuSug FROM dbkbl.users WHERE UserName='admin'")).toInt(), 3);
    QCOMPARE(db.value(QStringLiteral("SELECT AllowHozZudevu FROM dbkbl.users WHERE UserName='admin'")).toInt(), 0);
    // The first session's administrator may produce bills of every kind.
    QVERIFY(!SecurityForm->HasRight(db.descriptor(), QStringLiteral("CannotDoNewHH_1")));
    QVERIFY(!SecurityForm->HasRight(db.descriptor(), QStringLiteral("CannotDoNewHH_2")));

    // The next start logs the administrator in through the dialog.
    DestroySecurityForm();
    // A new form is needed, as the old one would return the result of its first login without
    // opening a dialog.
    CreateSecurityForm();
    ModalDriver again;
    again.expectLogin(typeAndOk(QStringLiteral("admin"), QStringLiteral("S3cret!")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QVERIFY(SecurityForm->HasRight(db.descriptor(), QStringLiteral("UpdateSpk")));
}

// Every flag of the users table either widens what its user may do, and the
// first administrator holds it (or the administrator, logged in normally on
// the next start, meets a disabled button), or restricts the user, marks a
// role, keeps a preference or belongs to no program of the suite. A flag
// added to the schema must be placed on one side.
void tst_SecurityForm::firstAdministratorHoldsEveryWideningRight()
{
    // The flags that must be 0 in the administrator's row. Any smallint column of the table that
    // is not named here is expected to be 1, so a new restriction, role or preference has to be
    // added to this list.
    const QStringList notGranted = {
        // Restrictions
        QStringLiteral("BackOfficeReadonly"), QStringLiteral("Contracts_ReadOnlySystem"),
        QStringLiteral("Control_ReadOnlySystem"), QStringLiteral("Dunra4_Stop"), QStringLiteral("PtorLefiItemNukOnly"),
        QStringLiteral("ZudevuSugHozOnly"), QStringLiteral("ZudevuNoPrcUpdate"), QStringLiteral("CannotDoNewHH_1"),
        QStringLiteral("CannotDoNewHH_2"), QStringLiteral("DontHafakaForNotLeHafaka"), QStringLiteral("KanyanLeloEishur"),
        QStringLiteral("HagblatHafaka"), QStringLiteral("OnlyUpdated"), QStringLiteral("OnlyUpdatedLocal"),
        // Roles
        QStringLiteral("IsMenahelProj"), QStringLiteral("NotLeHafaka"), QStringLiteral("AllowHozZudevu"),
        QStringLiteral("Zudevu_IsMeasherZiud"), QStringLiteral("ZudevuShowPrcList"), QStringLiteral("tkzBackOffice"),
        // Preferences
        QStringLiteral("SlowNet"), QStringLiteral("EmailOnEishurSevev"), QStringLiteral("EmailOnEishurSevevHH"),
        // Read by none of the three programs
        QStringLiteral("Matrix_Enabled"), QStringLiteral("mtxWithoutEishurHarig"), QStringLiteral("mtxChangePrc"),
        QStringLiteral("mtxDeleteOrder"), QStringLiteral("AllMihrazim"), QStringLiteral("TakzivSql"),
        QStringLiteral("MimshakToHH"), QStringLiteral("MimshakToHHDoHesh"), QStringLiteral("MimshakToHHDoTash"),
        QStringLiteral("MimshakToHHDoDontMove"),
    };
    TestDatabase db;
    prepareDatabase(db);
    db.exec(QStringLiteral("DELETE FROM dbkbl.users"));
    ModalDriver driver;
    driver.expectFirstAdmin([](QDialog *d) {
        auto *f = static_cast<TFirstAdminForm *>(d);
        f->Edit1->setText(QStringLiteral("admin"));
        f->Edit2->setText(QStringLiteral("S3cret!"));
        f->Edit3->setText(QStringLiteral("S3cret!"));
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
    });
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QStringList flags;
    // The flags are recognised by their type, so a smallint column added to the schema is checked
    // without a change to this query.
    for (QSqlQuery q = db.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                              "table_schema='dbkbl' AND table_name='users' AND data_type='smallint' "
                                              "ORDER BY column_name"));
         q.next();)
        flags << q.value(0).toString();
    // Guards against an empty or wrong column list, with which the loop below would find nothing
    // to object to.
    QVERIFY(flags.contains(QStringLiteral("updatefieldmovedtohh")));
    QStringList wrong;
    for (const QString &flag : flags) {
        // Catalog names are in lower case, so the comparison ignores case: slownet is found as
        // SlowNet and must be 0, while updatespk is not in the list and must be 1.
        const bool granted = !notGranted.contains(flag, Qt::CaseInsensitive);
        const int held = db.value(QStringLiteral("SELECT %1 FROM dbkbl.users WHERE UserName='admin'").arg(flag)).toInt();
        // Collects every mismatch, for example "slownet=1", so one run names all the columns that
        // were put on the wrong side.
        if (held != (granted ? 1 : 0))
            wrong << QStringLiteral("%1=%2").arg(flag).arg(held);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));

    // Logged in normally, the administrator may mark an invoice moved to
    // accounting or to payment.
    DestroySecurityForm();
    CreateSecurityForm();
    ModalDriver again;
    again.expectLogin(typeAndOk(QStringLiteral("admin"), QStringLiteral("S3cret!")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    // Makes the checks below meaningful: in superuser mode HasRight grants even names that are no
    // column, so only a normal login shows what the row really holds.
    QVERIFY(!SecurityForm->SuperUserMode);
    for (const char *right : {"UpdateFieldMovedToHH", "UpdateFieldMovedToHHKizuz", "UpdateHmMovedToHH"})
        QVERIFY2(SecurityForm->HasRight(db.descriptor(), QLatin1String(right)), right);
}

// With TakeWinUser set, a user row named like the operating-system account is enough, and no
// dialog or password is involved.
void tst_SecurityForm::takeWinUserLogsInOsUser()
{
    TestDatabase db;
    prepareDatabase(db);
    // The schema may already have this column, hence IF NOT EXISTS.
    db.exec(QStringLiteral("ALTER TABLE nuk.setup ADD COLUMN IF NOT EXISTS TakeWinUser smallint NOT NULL DEFAULT 0"));
    db.exec(QStringLiteral("UPDATE nuk.setup SET TakeWinUser=1"));
    const QString os = WinUserName();
    QVERIFY(!os.isEmpty());
    addUser(db, os, PasswordHash::Hash(QStringLiteral("unused")));
    ModalDriver driver; // no step: no window may open
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QVERIFY(driver.unexpected.isEmpty());
    QVERIFY(driver.messages.isEmpty());
    QCOMPARE(SecurityForm->UserName, os);
    // The value 2 comes from the row made by addUser, so the rights were loaded along with the
    // name.
    QCOMPARE(SecurityForm->ZudevuSug, 2);
}

// Covers an operating-system account without a row in the users table. The case relies on the
// account that runs the tests not being called dana.
void tst_SecurityForm::takeWinUserUnknownFallsBackToDialog()
{
    TestDatabase db;
    prepareDatabase(db);
    db.exec(QStringLiteral("ALTER TABLE nuk.setup ADD COLUMN IF NOT EXISTS TakeWinUser smallint NOT NULL DEFAULT 0"));
    db.exec(QStringLiteral("UPDATE nuk.setup SET TakeWinUser=1"));
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    // An environment variable naming a known user changes nothing.
    qputenv("USER", "dana");
    // Both common variables are set to a name that does exist. If the login took the name from
    // either of them, it would succeed without the dialog and without the message checked below.
    qputenv("USERNAME", "dana");
    ModalDriver driver;
    driver.expectLogin([](QDialog *d) {
        // The operating-system name is offered; the user corrects it.
        QCOMPARE(static_cast<TSecurityForm *>(d)->Edit1->text(), WinUserName());
        typeAndOk(QStringLiteral("dana"), QStringLiteral("pw"))(d);
    });
    QVERIFY(SecurityForm->Login(db.descriptor()));
    // The one message comes from the attempt with the operating-system name; the corrected entry
    // then succeeds without another.
    QCOMPARE(driver.messages, QStringList{QStringLiteral("משתמש לא רשום!")});
    QCOMPARE(SecurityForm->UserName, QStringLiteral("dana"));
}

// The expected lists give parameters 1 to 6 after the link has been taken apart. The first two
// concern the login, the next three hold the link's first two fields and a number that depends on
// the scheme, and the sixth takes the invoice.
void tst_SecurityForm::linksFillOverrides_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("takeWinUser");
    QTest::addColumn<QStringList>("expected");
    // Fields 12 and 34 go to places 3 and 4, and place 5 gets 1 for this scheme. The last field,
    // 5, shows up nowhere.
    QTest::newRow("nuk1") << QStringList{"nuk1:|12|34|5"} << false
                          << QStringList{"LOGIN", "0", "12", "34", "1", ""};
    // When the operating-system user logs in, places 1 and 2 stay empty, while the link's own
    // fields are filled as before.
    QTest::newRow("nuk1, Windows user") << QStringList{"nuk1:|12|34|5"} << true
                                        << QStringList{"", "", "12", "34", "1", ""};
    // This scheme puts 9 in place 5 and passes its third field on as place 6.
    QTest::newRow("nuk2") << QStringList{"nuk2:|100|2040|H-77"} << false
                          << QStringList{"LOGIN", "0", "100", "2040", "9", "H-77"};
    QTest::newRow("nuk2 without invoice") << QStringList{"nuk2:|100|2040"} << false
                                          << QStringList{"LOGIN", "0", "100", "2040", "9", ""};
    QTest::newRow("the scheme in capitals") << QStringList{"NUK1:|12|34"} << false
                                            << QStringList{"LOGIN", "0", "12", "34", "1", ""};
    QTest::newRow("the scheme in mixed case") << QStringList{"Nuk2:|100|2040|H-77"} << false
                                              << QStringList{"LOGIN", "0", "100", "2040", "9", "H-77"};
    // The link is split before its fields are decoded. "A%7C1" therefore stays one field and
    // becomes "A|1"; decoding first would turn it into two.
    QTest::newRow("percent-encoded fields") << QStringList{"nuk1:|A%7C1|%D7%91%201|3"} << false
                                            << QStringList{"LOGIN", "0", "A|1", "ב 1", "1", ""};
    QTest::newRow("another scheme is no link") << QStringList{"nuk3:|12|34"} << false
                                               << QStringList{"", "", "", "", "", ""};
    // A link counts only when it is the sole parameter.
    QTest::newRow("two parameters are no link") << QStringList{"nuk1:|12|34", "x"} << false
                                                << QStringList{"", "", "", "", "", ""};
    QTest::newRow("a user name is no link") << QStringList{"dana"} << false << QStringList{"", "", "", "", "", ""};
}

void tst_SecurityForm::linksFillOverrides()
{
    QFETCH(QStringList, params);
    QFETCH(bool, takeWinUser);
    QFETCH(QStringList, expected);
    // Writes the process-wide overrides that ParamValue reads below. The function is static, so
    // neither the current form nor a database takes part.
    TSecurityForm::FillParamOverrides(params, takeWinUser);
    QStringList got;
    for (int n = 1; n <= 6; ++n)
        got << ParamValue(n);
    QCOMPARE(got, expected);
}

void tst_SecurityForm::superUserRights()
{
    TestDatabase db;
    prepareDatabase(db);
    // The superuser does not use this row, but with an empty users table the login would take the
    // first-start path.
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    ModalDriver driver;
    driver.expectLogin(typeAndOk(QStringLiteral("sysmastr"), QStringLiteral("qm407958")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QVERIFY(SecurityForm->IsSuperUser());
    QVERIFY(CurrentUserIsSuperUser());
    QVERIFY(SecurityForm->SuperUserMode);
    TDatabase *d = db.descriptor();
    QVERIFY(SecurityForm->HasRight(d, QStringLiteral("UpdateSpk")));
    // The superuser's rights are not looked up as columns, so even a name that does not exist is
    // granted. For an ordinary user the same kind of name raises an error, as rightsByColumnName
    // shows.
    QVERIFY(SecurityForm->HasRight(d, QStringLiteral("NoSuchColumnAtAll")));
    QVERIFY(!SecurityForm->HasRight(d, QStringLiteral("AllowHozZudevu")));
    QVERIFY(!SecurityForm->HasRight(d, QStringLiteral("Control_ReadOnlySystem")));
    // Rights that restrict their holder are never granted.
    for (const char *restricting :
         {"CannotDoNewHH_1", "cannotdonewhh_2", "HagblatHafaka", "NotLeHafaka", "DontHafakaForNotLeHafaka"})
        QVERIFY2(!SecurityForm->HasRight(d, QLatin1String(restricting)), restricting);
    // The approver level is fixed at 2 for the superuser; an ordinary user's level comes from the
    // row.
    QCOMPARE(SecurityForm->GetHHApproverLevel(d, 1), 2);
    QVERIFY(SecurityForm->CanUpdateHarshaot(d));
    QCOMPARE(SecurityForm->ZudevuSug, 3);
    QCOMPARE(SecurityForm->BackOfficeSug, 2);
    QVERIFY(SecurityForm->Dunra4 && !SecurityForm->Dunra4_Stop && !SecurityForm->SlowNet);
    QCOMPARE(SecurityForm->ProjectFilter, QStringLiteral("('')"));
    // Nothing of the built-in login is saved.
    QVERIFY(NukSettings::value(QStringLiteral("Sorvek"), QStringLiteral("UserName")).toString().isEmpty());
    QVERIFY(!SecurityForm->isVisible());
}

void tst_SecurityForm::rightsByColumnName()
{
    TestDatabase db;
    prepareDatabase(db);
    // These values override the ones from addUser. UpdateSpk stays 1 and CanExportHH becomes 0,
    // which gives the checks below one granted and one refused right.
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")),
            QStringLiteral("CanExportHH=0, AllPr=0, OnlyUpdatedTkufa=7, OnlyUpdated=1, ctHH_MeasherLevel=1"));
    ModalDriver driver;
    driver.expectLogin(typeAndOk(QStringLiteral("dana"), QStringLiteral("pw")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    TDatabase *d = db.descriptor();
    QVERIFY(SecurityForm->HasRight(d, QStringLiteral("UpdateSpk")));
    QVERIFY(SecurityForm->HasRight(d, QStringLiteral("updatespk")));
    QVERIFY(!SecurityForm->HasRight(d, QStringLiteral("CanExportHH")));
    // Kind 1 is answered by the second column, UpdateSpk=1, although the first is 0. Kind 2 is
    // not, and gives false.
    QVERIFY(SecurityForm->HasRightByKind(d, QStringLiteral("CanExportHH"), QStringLiteral("UpdateSpk"), 1));
    QVERIFY(!SecurityForm->HasRightByKind(d, QStringLiteral("CanExportHH"), QStringLiteral("UpdateSpk"), 2));
    QCOMPARE(SecurityForm->GetHHApproverLevel(d, 1), 1);
    // Names that are no column of the users table never reach SQL.
    for (const QString &bad : {QStringLiteral("NoSuchRight"), QStringLiteral("UpdateSpk FROM pg_user --"),
                               QStringLiteral("UpdateSpk; DROP TABLE dbkbl.users")}) {
        // Reading and writing by column name have to apply the same check, so each bad name goes
        // through all three entry points.
        QVERIFY_THROWS_EXCEPTION(NukError, SecurityForm->HasRight(d, bad));
        QVERIFY_THROWS_EXCEPTION(NukError, SecurityForm->GetUserValue(bad));
        QVERIFY_THROWS_EXCEPTION(NukError, SecurityForm->SetUserValue(bad, 1));
    }
    // The table still exists and still holds its single row after the refused names.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM dbkbl.users")).toInt(), 1);

    const QVariant months = SecurityForm->GetUserValue(QStringLiteral("OnlyUpdatedTkufa"));
    // The type of the variant follows the column: an integer column gives a number and a smallint
    // flag gives a bool. Callers can therefore tell 7 months from a switched-on flag.
    QCOMPARE(months.typeId(), int(QMetaType::Int));
    QCOMPARE(months.toInt(), 7);
    const QVariant flag = SecurityForm->GetUserValue(QStringLiteral("OnlyUpdated"));
    QCOMPARE(flag.typeId(), int(QMetaType::Bool));
    QCOMPARE(flag.toBool(), true);
    SecurityForm->SetUserValue(QStringLiteral("OnlyUpdated"), false);
    SecurityForm->SetUserValue(QStringLiteral("OnlyUpdatedTkufa"), 24);
    // The text holds single quotes and must come back unchanged below, so it has to reach the
    // database as a value.
    SecurityForm->SetUserValue(QStringLiteral("Tafkid"), QStringLiteral("מנהלת 'פרויקט'"));
    QCOMPARE(db.value(QStringLiteral("SELECT OnlyUpdated FROM dbkbl.users WHERE UserName='dana'")).toInt(), 0);
    QCOMPARE(db.value(QStringLiteral("SELECT OnlyUpdatedTkufa FROM dbkbl.users WHERE UserName='dana'")).toInt(), 24);
    QCOMPARE(SecurityForm->GetUserTafkid(d, QStringLiteral("dana")), QStringLiteral("מנהלת 'פרויקט'"));
    // For a user who is not in the table, the name itself serves as the full name.
    QCOMPARE(SecurityForm->GetUserFullName(d, QStringLiteral("ghost")), QStringLiteral("ghost"));

    // Without all projects the filter lists the user's own.
    QVERIFY(!SecurityForm->AllPr);
    QVERIFY(SecurityForm->ProjectFilter.contains(QStringLiteral("UsersPr")));
    QVERIFY(SecurityForm->ProjectFilter.contains(QStringLiteral("'dana'")));
}

void tst_SecurityForm::savedLoginGoesToKeyring()
{
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    db.exec(QStringLiteral("UPDATE nuk.setup_ext1 SET CodAvtaha='4711'"));
    ModalDriver driver;
    driver.expectLogin(saveAndOk(QStringLiteral("dana"), QStringLiteral("pw")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    // The user name goes to the ordinary settings and the password to the secret store. The check
    // after the next shows that the settings hold no password.
    QCOMPARE(NukSettings::value(QStringLiteral("Sorvek"), QStringLiteral("UserName")).toString(), QStringLiteral("dana"));
    QCOMPARE(SecretStore::instance().read(QStringLiteral("Sorvek/Pass")).value_or(QString()), QStringLiteral("pw"));
    QVERIFY(!NukSettings::value(QStringLiteral("Sorvek"), QStringLiteral("Pass")).isValid());

    // The next dialog offers the saved login; unticking wipes the password.
    DestroySecurityForm();
    CreateSecurityForm();
    ModalDriver again;
    again.expectLogin([](QDialog *dlg) {
        auto *f = static_cast<TSecurityForm *>(dlg);
        QCOMPARE(f->Edit1->text(), QStringLiteral("dana"));
        QCOMPARE(f->Edit2->text(), QStringLiteral("pw"));
        // With the name already filled in, the cursor starts in the password field.
        QVERIFY(f->Edit2->hasFocus());
        // The kept password keeps its box ticked.
        QVERIFY(f->CheckBox1->isChecked());
        // Unticking works at once and not only on OK: the field and the stored secret are already
        // empty in the next two checks, before any button is clicked.
        f->CheckBox1->setChecked(false);
        QVERIFY(f->Edit2->text().isEmpty());
        QVERIFY(!SecretStore::instance().read(QStringLiteral("Sorvek/Pass")).has_value());
        QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
    });
    QVERIFY(!SecurityForm->Login(db.descriptor()));
    QVERIFY(again.allDone());
}

// A session without a keyring cannot keep the password: the login still
// succeeds, the user is told once and the box no longer claims it.
void tst_SecurityForm::keyringRefusingThePasswordIsTold()
{
    // Refuses only the saved password and passes other keys on to the memory store, so the refusal
    // is the one thing that differs from a normal session.
    struct RefusingStore : MemorySecretStore {
        bool write(const QString &key, const QString &secret) override
        {
            return key == QLatin1String("Sorvek/Pass") ? false : MemorySecretStore::write(key, secret);
        }
    };
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    SecretStore::install(std::make_unique<RefusingStore>());
    // Puts a plain memory store back on every way out, including the early return of a failed
    // check; the installed store is shared by the whole process.
    auto restore = qScopeGuard([] { SecretStore::install(std::make_unique<MemorySecretStore>()); });
    ModalDriver driver;
    driver.expectLogin(saveAndOk(QStringLiteral("dana"), QStringLiteral("pw")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QCOMPARE(driver.messages, QStringList{QStringLiteral("לא ניתן לשמור את הסיסמה במאגר הסיסמאות של המערכת.")});
    QVERIFY(!SecurityForm->CheckBox1->isChecked());
    // The refusal concerns keeping the password only. The form still holds it for the running
    // session.
    QCOMPARE(SecurityForm->Password, QStringLiteral("pw"));
    QVERIFY(!SecretStore::instance().read(QStringLiteral("Sorvek/Pass")).has_value());

    // The next start's login begins with the box unticked and is not told
    // again.
    DestroySecurityForm();
    CreateSecurityForm();
    ModalDriver next;
    next.expectLogin(typeAndOk(QStringLiteral("dana"), QStringLiteral("pw")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QVERIFY(next.messages.isEmpty());
    // The first driver is still alive, and its timer runs during the second login too, so either
    // driver could have read a box. Both counts are needed to show that no second message
    // appeared.
    QCOMPARE(driver.messages.size(), 1);
    QVERIFY(!SecurityForm->CheckBox1->isChecked());
}

// A desktop without a keyring: the box is unticked and disabled, saying
// why, and the login warns of nothing.
void tst_SecurityForm::withoutKeyringTheBoxSaysWhy()
{
    // Reports that no store is available and also refuses each write, so nothing can be kept even
    // if the box were ignored.
    struct NoKeyring : MemorySecretStore {
        bool available() override { return false; }
        bool write(const QString &, const QString &) override { return false; }
    };
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    // The form was already created in init, so it has to ask for the store when the dialog is
    // opened and not just when it is built.
    SecretStore::install(std::make_unique<NoKeyring>());
    auto restore = qScopeGuard([] { SecretStore::install(std::make_unique<MemorySecretStore>()); });
    ModalDriver driver;
    driver.expectLogin([](QDialog *d) {
        auto *f = static_cast<TSecurityForm *>(d);
        QVERIFY(!f->CheckBox1->isChecked());
        QVERIFY(!f->CheckBox1->isEnabled());
        QCOMPARE(f->CheckBox1->text(), QStringLiteral("שמור סיסמה (אין מאגר סיסמאות)"));
        QCOMPARE(f->CheckBox1->toolTip(), QStringLiteral("אין במחשב זה מאגר סיסמאות לשמירתה"));
        // The whole text shows.
        QVERIFY(f->CheckBox1->width() >= f->CheckBox1->sizeHint().width());
        typeAndOk(QStringLiteral("dana"), QStringLiteral("pw"))(d);
    });
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QVERIFY(driver.allDone());
    QVERIFY(driver.messages.isEmpty());
}

void tst_SecurityForm::autoLoginTakesPasswordFromKeyringOrDialog()
{
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    // A user name and a second parameter, as a start-up script passes them;
    // the second parameter is never taken for a password.
    SetParamOverride(1, QStringLiteral("dana"));
    // This is even the right password. The empty password field in the step below therefore shows
    // that the parameter was not used.
    SetParamOverride(2, QStringLiteral("pw"));
    {
        // The block ends this driver before the second login, so only the new one is watching when
        // no dialog is expected.
        ModalDriver driver;
        driver.expectLogin([](QDialog *d) {
            auto *f = static_cast<TSecurityForm *>(d);
            QCOMPARE(f->Edit1->text(), QStringLiteral("dana"));
            QVERIFY(f->Edit2->text().isEmpty());
            // Runs inside the same step and fills both fields again, then saves the login that the
            // second half of the case depends on.
            saveAndOk(QStringLiteral("dana"), QStringLiteral("pw"))(d);
        });
        QVERIFY(SecurityForm->Login(db.descriptor()));
        QVERIFY(driver.allDone());
    }
    // With the saved login of that user the start needs no dialog.
    DestroySecurityForm();
    CreateSecurityForm();
    ModalDriver driver;
    // The name still comes from parameter 1 and the password now from the secret store. A dialog
    // would be closed after about a second and make the login fail.
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QVERIFY(driver.unexpected.isEmpty());
    QCOMPARE(SecurityForm->UserName, QStringLiteral("dana"));
}

void tst_SecurityForm::restartLogsInWithoutDialog()
{
    TestDatabase db;
    prepareDatabase(db);
    // The blank in the name shows below that it travels as one argument and is not split in two.
    addUser(db, QStringLiteral("dana levi"), PasswordHash::Hash(QStringLiteral("pw")));
    ModalDriver driver;
    driver.expectLogin([](QDialog *d) {
        // Nothing is saved, so a kept password cannot be the reason why the restarted login
        // succeeds.
        static_cast<TSecurityForm *>(d)->CheckBox1->setChecked(false); // nothing saved
        typeAndOk(QStringLiteral("dana levi"), QStringLiteral("pw"))(d);
    });
    QVERIFY(SecurityForm->Login(db.descriptor()));

    QStringList started;
    // Takes the place of starting a new process and keeps the arguments that process would have
    // been given.
    TErrorMsg::SetRestarter([&](const QString &, const QStringList &arguments, const QString &) { started = arguments; });
    {
        TErrorMsg window;
        QTest::mouseClick(window.SpeedButton3, Qt::LeftButton);
    }
    // The function above refers to a local variable, so it must not stay installed after this
    // case.
    TErrorMsg::SetRestarter({});
    // The arguments carry the user name and a marker, but not the password. That one travels
    // through the secret store under the key checked at the end.
    QCOMPARE(started, (QStringList{QStringLiteral("dana levi"), QStringLiteral("RESTART")}));

    // The new instance sees those parameters and logs in without a dialog.
    DestroySecurityForm();
    CreateSecurityForm();
    ClearParamOverrides();
    // Here value gives an empty string for a missing argument, so a short list leads to a failed
    // check instead of an access outside the list.
    SetParamOverride(1, started.value(0));
    SetParamOverride(2, started.value(1));
    ModalDriver next;
    QVERIFY(SecurityForm->Login(db.descriptor()));
    QVERIFY(next.unexpected.isEmpty());
    QCOMPARE(SecurityForm->UserName, QStringLiteral("dana levi"));
    // The one-time secret is gone.
    QVERIFY(!SecretStore::instance().read(QStringLiteral("Sorvek/Restart")).has_value());
}

// Checks that the login leaves the user's name in the database session, where the schema's
// triggers can read it.
void tst_SecurityForm::sessionStampsUser()
{
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    ModalDriver driver;
    driver.expectLogin(typeAndOk(QStringLiteral("dana"), QStringLiteral("pw")));
    QVERIFY(SecurityForm->Login(db.descriptor()));
    DbConnection &c = RequireConnection(db.descriptor());
    auto setting = [&](const char *name) {
        // The second argument makes PostgreSQL return NULL for a setting that was never made,
        // instead of failing the statement.
        QSqlQuery q = c.exec(QStringLiteral("SELECT current_setting('%1', true)").arg(QLatin1String(name)));
        return q.next() ? q.value(0).toString() : QString();
    };
    QCOMPARE(setting("nuk.user_name"), QStringLiteral("dana"));
    QCOMPARE(setting("nuk.do_trigger"), QStringLiteral("1"));
    // A new connection is a new database session without the earlier settings, so the connection
    // has to stamp the user again by itself.
    c.reconnect();
    QCOMPARE(setting("nuk.user_name"), QStringLiteral("dana"));

    // A price-stamp trigger of the schema writes the acting user.
    if (db.value(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname ILIKE 'itemsspk_onupdatenew'")).toInt() == 0)
        QSKIP("the schema has no price-stamp trigger");
    // Inserted over the application's connection, because the trigger reads the user from the
    // session that runs the statement.
    c.exec(QStringLiteral("INSERT INTO ItemsSpk (Spk, Item, Prc) VALUES (1, 'X1', 10)"));
    QCOMPARE(db.value(QStringLiteral("SELECT UserUpdated FROM nuk.itemsspk WHERE Item='X1'")).toString(),
             QStringLiteral("dana"));
}

void tst_SecurityForm::userSettingsGrantNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Any user may write his own settings file: what it says about the
    // superuser or the skip machine is ignored.
    QTest::newRow("own machine as the skip machine") << "NoLoginComputer" << ComputerName() << "" << "";
    QTest::newRow("own superuser name, clear password")
        << "SuperUserName" << "dana" << "dana" << "mine";
    QTest::newRow("own superuser hash") << "SuperUserPasswordHash" << PasswordHash::Hash(QStringLiteral("mine"))
                                        << "sysmastr" << "mine";
}

// Writes one key into the user's own settings and expects the login to behave as if it were not
// there.
void tst_SecurityForm::userSettingsGrantNothing()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, user);
    QFETCH(QString, password);
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    const QString security = QStringLiteral("Security");
    NukSettings::setValue(security, key, value);
    // The clear-text form an older file would hold, beside the hash.
    NukSettings::setValue(security, QStringLiteral("SuperUserPassword"), QStringLiteral("mine"));
    ModalDriver driver;
    // An empty user marks the skip-machine row. Nothing is typed there: the proof is that the
    // dialog opens at all, which allDone confirms below.
    if (user.isEmpty()) {
        driver.expectLogin(cancel());
    } else {
        driver.expectLogin(typeAndOk(user, password));
        // The refused entry leaves the dialog open, so a second step has to close it.
        driver.expectLogin(cancel());
    }
    QVERIFY(!SecurityForm->Login(db.descriptor()));
    QVERIFY2(driver.allDone(), "the login dialog was not shown");
    QVERIFY(!SecurityForm->SuperUserMode);
    QVERIFY(!SecurityForm->IsSuperUser());
    if (!user.isEmpty())
        QCOMPARE(driver.messages.size(), 1);
}

// Goes through four administrator settings, or rather their effects, one after another: an own
// superuser, the loss of the built-in one, a clear text in place of the hash, and the skip
// machine. Each part gets a new form, since a form remembers its first login.
void tst_SecurityForm::systemSettingsSetTheSuperUser()
{
    TestDatabase db;
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    // The administrator names his own superuser with his own password.
    writeSystemSecurity({{QStringLiteral("SuperUserName"), QStringLiteral("Boss")},
                         {QStringLiteral("SuperUserPasswordHash"), PasswordHash::Hash(QStringLiteral("B0ss pw"))}});
    {
        ModalDriver driver;
        // The name is configured as "Boss" and typed in lower case, so case is ignored for this
        // superuser as well.
        driver.expectLogin(typeAndOk(QStringLiteral("boss"), QStringLiteral("B0ss pw")));
        QVERIFY(SecurityForm->Login(db.descriptor()));
        QVERIFY(SecurityForm->SuperUserMode);
        QVERIFY(SecurityForm->IsSuperUser());
    }
    // The shipped superuser is gone with it.
    DestroySecurityForm();
    CreateSecurityForm();
    {
        ModalDriver driver;
        // The system file still names Boss at this point, and that setting replaces the built-in
        // superuser instead of adding a second one.
        driver.expectLogin(typeAndOk(QStringLiteral("sysmastr"), QStringLiteral("qm407958")));
        driver.expectLogin(cancel());
        QVERIFY(!SecurityForm->Login(db.descriptor()));
        QCOMPARE(driver.messages, QStringList{QStringLiteral("משתמש לא רשום!")});
    }
    // A password kept in clear, where the hash belongs, grants nothing.
    writeSystemSecurity({{QStringLiteral("SuperUserName"), QStringLiteral("Boss")},
                         {QStringLiteral("SuperUserPasswordHash"), QStringLiteral("B0ss pw")}});
    DestroySecurityForm();
    CreateSecurityForm();
    {
        ModalDriver driver;
        driver.expectLogin(typeAndOk(QStringLiteral("boss"), QStringLiteral("B0ss pw")));
        driver.expectLogin(cancel());
        QVERIFY(!SecurityForm->Login(db.descriptor()));
        QVERIFY(!SecurityForm->SuperUserMode);
    }
    // The administrator's skip machine logs in without a dialog.
    writeSystemSecurity({{QStringLiteral("NoLoginComputer"), ComputerName()}});
    // The write above has also removed Boss, so only the computer name can be what lets the next
    // login through.
    DestroySecurityForm();
    CreateSecurityForm();
    {
        ModalDriver driver;
        QVERIFY(SecurityForm->Login(db.descriptor()));
        QVERIFY(driver.unexpected.isEmpty());
        // The login without a dialog runs in superuser mode, even though no name was typed.
        QVERIFY(SecurityForm->SuperUserMode);
    }
}

void tst_SecurityForm::schemaNameIsChecked()
{
    // The project schema's name comes from the settings (or a user's own
    // database from the users table) and is written into SQL as a name.
    TestDatabase db;
    // Runs before the schema name is changed, so the tables and the user are set up under the
    // usual name.
    prepareDatabase(db);
    addUser(db, QStringLiteral("dana"), PasswordHash::Hash(QStringLiteral("pw")));
    DbConnection &c = RequireConnection(db.descriptor());
    // Without blanks the name even passes as a search path.
    c.setPart(QStringLiteral("initial catalog"),
              QStringLiteral("nuk.pr/**/OWNER/**/TO/**/CURRENT_USER;CREATE/**/TABLE/**/nuk.injected(a/**/integer);--"));
    ModalDriver driver;
    // Used only if the login gets as far as its dialog. Without it the dialog would stay open for
    // about a second before the driver closed it.
    driver.expectLogin(cancel());
    try {
        SecurityForm->Login(db.descriptor());
        // Reached only if nothing was thrown; it fails the case and returns at once.
        QFAIL("the login ran with a schema name that is no plain name");
    } catch (const NukError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("Invalid schema name")), e.what());
    }
    // For a table that does not exist, to_regclass gives NULL instead of an error. A table here
    // would mean that the text of the name had been run as SQL.
    QVERIFY(db.value(QStringLiteral("SELECT to_regclass('nuk.injected')")).isNull());
    // The additions can be called without a login, so they have to refuse such a name on their
    // own.
    QVERIFY_THROWS_EXCEPTION(NukError, AddRightsColumnsOn(c));
    QVERIFY(db.value(QStringLiteral("SELECT to_regclass('nuk.injected')")).isNull());
    // A plain name in capitals is the same schema.
    c.setPart(QStringLiteral("initial catalog"), QStringLiteral("NUK"));
    // There is no check after this call because an exception from it would already fail the case.
    AddRightsColumnsOn(c);
}

void tst_SecurityForm::screenshots()
{
    const QString dir = outFolder();
    for (const bool hebrew : {true, false}) {
        // Set before the form is built, since its captions and its direction are expected to
        // follow the language.
        HebrewInterface = hebrew;
        // A local form, separate from the shared one that init made, so each language gets a newly
        // built window.
        TSecurityForm form;
        form.show();
        // Waits until the window is really on screen, so that the layout is done before positions
        // are compared and the picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Edit1->setText(hebrew ? QStringLiteral("דנה") : QStringLiteral("dana"));
        form.Edit2->setText(QStringLiteral("secret"));
        QCOMPARE(form.layoutDirection(), hebrew ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(form.Label1->text(), hebrew ? QStringLiteral("שם משתמש") : QStringLiteral("User Name"));
        // Read from right to left, the label stands to the right of its field and has the larger
        // x; in English it has the smaller one.
        QCOMPARE(form.Label1->x() > form.Edit1->x(), hebrew);
        const QString file = dir + (hebrew ? QStringLiteral("/login_he.png") : QStringLiteral("/login_en.png"));
        QVERIFY(form.grab().save(file));
        form.hide();
    }
}

// These cases show widgets and therefore need a full QApplication, unlike tests that get by with a
// core application.
QTEST_MAIN(tst_SecurityForm)
#include "tst_SecurityForm.moc"
