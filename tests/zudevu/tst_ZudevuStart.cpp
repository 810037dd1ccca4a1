// The orders program's start as a user meets it: the login, the second
// schema run on the logged-in connection, the program right.
#include "zudevu/DM.h"
#include "zudevu/ZudevuDialogs.h"
#include "zudevu/ZudevuStart.h"

#include "business/CustomerNumber.h"
#include "core/data/AppNuk.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/SecurityForm.h"

#include <QTest>

namespace {

// The real dialogs, with the window slot recorded.
class WindowSlotDialogs : public Zudevu::TZudevuDialogs
{
public:
    // Counts the calls, so a row can check that the window was opened once or not at all.
    int windows = 0;
    // Returns at once instead of running a window, so control comes back to start() without anyone
    // closing it.
    int RunMainWindow() override
    {
        ++windows;
        return 0;
    }
};

} // namespace

class tst_ZudevuStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all the rows, so what is installed here stays in place for each of them.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Zudevu"));
        InstallMessageBoxes();
        InstallErrorMsg();
    }

    // The passwords are what the driver has to answer the login with, and an empty list stands for
    // a cancelled login. The right, 0 or 1, is written to the user's record.
    void start_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("windows");

        const QString forbidden = QString::fromUtf8(AccessForbiddenText());
        QTest::newRow("with the right: the window") << QStringList{QStringLiteral("secret")} << 1 << 0 << QStringList() << 1;
        // The login itself succeeds here, so exit code 1 comes from the missing right alone.
        QTest::newRow("without the right: told once") << QStringList{QStringLiteral("secret")} << 0 << 1
                                                       << QStringList{forbidden} << 0;
        // The user does have the right, so only the cancelled login can explain exit code 1, and
        // no message may appear.
        QTest::newRow("login cancelled: silent") << QStringList() << 1 << 1 << QStringList() << 0;
    }
    void start()
    {
        QFETCH(QStringList, passwords);
        QFETCH(int, right);
        QFETCH(int, exitCode);
        QFETCH(QStringList, messages);
        QFETCH(int, windows);

        // The rows share one process while each makes its own database, so the language, the
        // overrides and the cached values are reset first.
        HebrewInterface = true;
        ClearParamOverrides();
        ResetSchemaVersionCache();
        ResetCustomerNumberCache();
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Pass, FullName, AllPr, Zudevu) "
                               "VALUES ('dana','secret','Dana',1,%1)")
                    .arg(right));
        // An older database: the first run (before the login) adds the column.
        db.exec(QStringLiteral("ALTER TABLE nuk.Zudevu DROP COLUMN SpkPrc"));

        WindowSlotDialogs ui;
        {
            // Made before the start is called, because a modal dialog holds that call until it is
            // answered.
            ModalDriver driver(passwords);
            QCOMPARE(Zudevu::RunZudevuStart(ui), exitCode);
            // The whole list is compared, so a message shown twice fails as surely as a missing
            // one.
            QCOMPARE(driver.messages, messages);
            QVERIFY(driver.errors.isEmpty());
        }
        QCOMPARE(ui.windows, windows);
        QCOMPARE(AppObject()->StartAborted, exitCode == 1);
        // Unquoted names are stored in lower case by PostgreSQL, hence 'spkprc'. The cancelled row
        // expects the column too, which shows it was added without a login.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='nuk' "
                                         "AND table_name='zudevu' AND column_name='spkprc'"))
                     .toInt(),
                 1);
        // The run after the login found nothing left to add.
        if (!passwords.isEmpty())
            QCOMPARE(Zudevu::DM->LastUpgradeChanges, 0);
        // The data module, the login form and the abort flag outlive this function, so they are
        // cleared for the next row, the module while db still exists.
        delete Zudevu::DM;
        DestroySecurityForm();
        AppObject()->StartAborted = false;
    }
};

QTEST_MAIN(tst_ZudevuStart)
#include "tst_ZudevuStart.moc"
