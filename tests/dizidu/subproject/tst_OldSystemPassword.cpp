// The older system's password as an administrator enters it from the
// sub-project window's menu: stored in the keyring where the export reads
// it, out of reach of other users, and never echoed, shown or logged.
#include "dizidu/contracts/OldSystemLink.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/MainRights.h"
#include "dizidu/subproject/OldSystemPasswordForm.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/lib/MddLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/SecretStore.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// The checks below search for the pieces "Kx7" and "pa_ss", so a password shown only in part is
// caught as well. Whoever changes this value must change those pieces too, or the checks will pass
// without testing anything.
const QString kPassword = QStringLiteral("Kx7!pa_ss");

// Grants every right asked for by name, so superUser is the only thing that differs between the
// two tests. A refusal can then come only from the administrator check.
class Rights : public TRightsContext
{
public:
    bool superUser = false;
    bool HasRight(const QString &) override { return true; }
    bool IsSuperUser() override { return superUser; }
    int Customer() override { return 0; }
    bool SetupFlag(const QString &) override { return false; }
};

// Everything the program logs while a test runs.
QStringList g_log;
// The handler that was active before: log lines are passed on to it, and it is put back once the
// tests are over.
QtMessageHandler g_previous = nullptr;
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_log << text;
    if (g_previous)
        g_previous(type, context, text);
}

// Answers the modal windows: the password form by the script's steps,
// message boxes read and closed.
class FormDriver : public QObject
{
public:
    // Taken from the front, one for each turn the form gets, whether that is the same form still
    // open or a new one. When none are left the form is rejected, so an unexpected extra turn ends
    // the modal loop and doesn't hang the test.
    std::vector<std::function<void(TOldSystemPasswordForm *)>> steps;
    QStringList messages;
    int formsSeen = 0;
    FormDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, &FormDriver::poll);
        m_timer.start(10);
    }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || m_busy)
            return;
        if (auto *msg = qobject_cast<TMsg *>(w)) {
            messages << msg->Text();
            msg->done(1);
        } else if (auto *form = qobject_cast<TOldSystemPasswordForm *>(w)) {
            // Counts windows and not turns: a form that stays open after a refused entry is the
            // same pointer and isn't counted again. The pointer is cleared when the form finishes,
            // because a later form may get the same address.
            if (form != m_lastForm) {
                m_lastForm = form;
                ++formsSeen;
                connect(form, &QDialog::finished, this, [this] { m_lastForm = nullptr; });
            }
            if (steps.empty()) {
                form->reject();
                return;
            }
            // Set until the queued step starts, so a poll in between can't take the next step for
            // the same form.
            m_busy = true;
            // Copied before the erase, which destroys the stored function.
            auto step = steps.front();
            steps.erase(steps.begin());
            // The step runs from an event of its own after poll has returned, with m_busy already
            // cleared. Its last key may open a message box that blocks inside the step, and the
            // polling has to go on there to close it.
            QTimer::singleShot(0, form, [this, form, step] {
                // A message the step's last key brings up is answered too.
                m_busy = false;
                step(form);
            });
        }
    }
    QTimer m_timer;
    QWidget *m_lastForm = nullptr;
    bool m_busy = false;
};

// Types into a box as the keyboard does, the box focused first.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

} // namespace

class tst_OldSystemPassword : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    Rights m_rights;
    OfflineIndexService m_index;

    // Builds the database, the main window and the global DM for one user. The window comes first
    // because TDM is built on it, and the user's rights are set before FormCreate, so they are in
    // place when the window is set up. cleanup frees both raw pointers.
    void open(bool administrator)
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug) VALUES "
                                  "('12','0001',0,'שלד','קבלן',3)"));
        // Connection details of the older system. The password is not among them; the tests expect
        // it from the keyring only.
        m_db->exec(QStringLiteral("UPDATE dbkbl.Setup SET NukDataBaseName='NUK', NukOdbcDsn='OldNuk', "
                                  "NukUserName='kbl'"));
        ResetCustomerNumberCache();
        m_rights.superUser = administrator;
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->resize(1000, 700);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
    }
    QAction *item() const { return m_main->MenuItem(QStringLiteral("OldSystemPasswordItem")); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        g_previous = qInstallMessageHandler(keepLog);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
        g_log.clear();
    }
    void cleanup()
    {
        // The pointers are set to null after deletion, so if the next test fails early in open,
        // its cleanup deletes nothing twice.
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        DestroySecurityForm();
        m_db.reset();
        ResetCustomerNumberCache();
    }

    // The administrator opens the window from the system menu's special
    // functions, mistypes the second entry once, then stores the password;
    // the export's login reads it. No entry is echoed, and neither the
    // messages nor the log carry it.
    void administratorStoresIt()
    {
        open(true);
        QAction *a = item();
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        QVERIFY(a->isVisible());
        // Follows the path a user takes, menu bar to N1 to N106 to the item. A submenu is listed
        // in its parent by its menuAction, so that is what is looked for.
        auto *special = m_main->MainMenu1->findChild<QMenu *>(QStringLiteral("N106"));
        QVERIFY(special && special->actions().contains(a));
        auto *system = m_main->MainMenu1->findChild<QMenu *>(QStringLiteral("N1"));
        QVERIFY(system && system->actions().contains(special->menuAction()));
        QVERIFY(m_main->MainMenu1->actions().contains(system->menuAction()));
        // The store must start out empty, or the read after the form would not prove that the form
        // wrote it.
        QVERIFY(!SecretStore::instance().read(QStringLiteral("OldSystem/NukPassword")).has_value());

        FormDriver driver;
        QStringList shown;
        // The steps are queued before the trigger, since the trigger returns only when the form is
        // closed. The added x makes the two entries differ, which brings up the message and leaves
        // the form open.
        driver.steps.push_back([&](TOldSystemPasswordForm *f) {
            QCOMPARE(f->Edit1->echoMode(), QLineEdit::Password);
            QCOMPARE(f->Edit2->echoMode(), QLineEdit::Password);
            type(f->Edit1, kPassword);
            type(f->Edit2, kPassword + QLatin1Char('x'));
            // displayText is what the box paints, unlike text, which returns the real entry. It is
            // kept here and searched for the password after the form has closed.
            shown << f->Edit1->displayText() << f->Edit2->displayText();
            const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/subproject");
            QDir().mkpath(dir);
            f->grab().save(dir + QStringLiteral("/OldSystemPasswordForm.png"));
            QTest::keyClick(f->Edit2, Qt::Key_Return);
        });
        driver.steps.push_back([&](TOldSystemPasswordForm *f) {
            // The second entry was cleared for typing again.
            QCOMPARE(f->Edit2->text(), QString());
            // Only the second box is typed again, so the password can be stored only if the first
            // box kept its entry.
            type(f->Edit2, kPassword);
            QTest::keyClick(f->Edit2, Qt::Key_Return);
        });
        a->trigger();
        // One form for two steps: the mismatch did not close it and open another.
        QCOMPARE(driver.formsSeen, 1);
        QCOMPARE(driver.messages, QStringList{QStringLiteral("הסיסמאות אינן זהות.")});
        QCOMPARE(SecretStore::instance().read(QStringLiteral("OldSystem/NukPassword")).value_or(QString()), kPassword);
        QCOMPARE(DM->OldSystem->OldSystemLogin().password, kPassword);
        for (const QString &s : shown)
            QVERIFY2(!s.contains(QLatin1String("Kx7")) && !s.contains(QLatin1String("pa_ss")), qPrintable(s));
        for (const QString &line : g_log + driver.messages)
            QVERIFY2(!line.contains(QLatin1String("Kx7")) && !line.contains(QLatin1String("pa_ss")), qPrintable(line));
        // The login's lines the failure window shows leave it out too.
        QVERIFY(!DM->OldSystem->OldSystemLogin().shownLines().join(QLatin1Char('\n')).contains(QLatin1String("Kx7")));

        // Cancel keeps the stored password.
        driver.steps.push_back([](TOldSystemPasswordForm *f) {
            type(f->Edit1, QStringLiteral("other"));
            QTest::keyClick(f->Edit1, Qt::Key_Escape);
        });
        // Escape after typing "other" must leave both the store and the login as they were. The
        // count of 2 shows that the form really opened again.
        a->trigger();
        QCOMPARE(driver.formsSeen, 2);
        QCOMPARE(DM->OldSystem->OldSystemLogin().password, kPassword);
    }

    // Another user finds the item disabled, and the command itself refuses
    // even when something enables the item.
    void othersCannotReachIt()
    {
        // The keyring outlives a test, and the test before this one leaves its password there. It
        // is removed so that the last check speaks for this test alone.
        SecretStore::instance().remove(QStringLiteral("OldSystem/NukPassword"));
        open(false);
        QAction *a = item();
        QVERIFY(a);
        QVERIFY(!a->isEnabled());
        FormDriver driver;
        // If a form did open, this step would enter a valid password, so the check of the store
        // would fail along with the count of forms.
        driver.steps.push_back([](TOldSystemPasswordForm *f) {
            type(f->Edit1, kPassword);
            type(f->Edit2, kPassword);
            QTest::keyClick(f->Edit2, Qt::Key_Return);
        });
        // Triggering a disabled action does nothing, so this tests the menu item. After
        // setEnabled(true) the second trigger reaches the command, which has to refuse by itself.
        a->trigger();
        a->setEnabled(true);
        a->trigger();
        // 50 ms covers several of the driver's 10 ms polls, so a form that opened late would still
        // be counted.
        QTest::qWait(50);
        QCOMPARE(driver.formsSeen, 0);
        QVERIFY(!SecretStore::instance().read(QStringLiteral("OldSystem/NukPassword")).has_value());
    }
};

QTEST_MAIN(tst_OldSystemPassword)
#include "tst_OldSystemPassword.moc"
