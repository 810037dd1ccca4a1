// The delivery-notes program's start as a user meets it: the schema runs
// around the login, the program right, a cancelled login.
#include "dunra/documents/DM.h"
#include "dunra/documents/DunraDialogs.h"
#include "dunra/documents/DunraStart.h"

#include "business/CustomerNumber.h"
#include "core/data/AppNuk.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "tests/support/ModalDriver.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/SecurityForm.h"

#include <QTest>

namespace {

// The real dialogs, with the window slot recorded.
class WindowSlotDialogs : public Dunra::TDunraDialogs
{
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    ScriptedSupplierItemSearch m_search;

public:
    WindowSlotDialogs() : Dunra::TDunraDialogs(m_services, m_formServices, m_search) {}
    int windows = 0;
    // Stays -1 when the window never opens, so a window that opened after an upgrade run with no
    // changes (0) can be told apart from no window at all.
    int changesAtWindow = -1;
    // Stands in for the real main window and returns at once. It reads the data module's change
    // count at this moment, so it sees the result of the run made after the login; the 0 it
    // returns is the exit code the first row expects.
    int RunMainWindow() override
    {
        ++windows;
        changesAtWindow = Dunra::DM->LastUpgradeChanges;
        return 0;
    }
};

} // namespace

class tst_DunraStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dunra"));
        InstallMessageBoxes();
        InstallErrorMsg();
    }

    void start_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("runs");

        const QString forbidden = QString::fromUtf8(AccessForbiddenText());
        // The value for "right" goes into the user's Dunra column. The third run is expected only
        // here, where the window opens.
        QTest::newRow("with the right: the window, three runs")
            << QStringList{QStringLiteral("secret")} << 1 << 0 << QStringList() << 1 << 3;
        QTest::newRow("without the right: told once, two runs")
            << QStringList{QStringLiteral("secret")} << 0 << 1 << QStringList{forbidden} << 0 << 2;
        // No password is scripted. The right is 1, so exit code 1 here comes from the login and
        // not from a missing right.
        QTest::newRow("login cancelled: silent") << QStringList() << 1 << 1 << QStringList() << 0 << 2;
    }
    void start()
    {
        QFETCH(QStringList, passwords);
        QFETCH(int, right);
        QFETCH(int, exitCode);
        QFETCH(QStringList, messages);
        QFETCH(int, windows);
        QFETCH(int, runs);

        HebrewInterface = true;
        // These values live in the process and would outlast a row. They are cleared before the
        // new database is created so that nothing from the previous row's database is reused.
        ClearParamOverrides();
        ResetSchemaVersionCache();
        ResetCustomerNumberCache();
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Pass, FullName, AllPr, Dunra) "
                               "VALUES ('dana','secret','Dana',1,%1)")
                    .arg(right));
        // An older database: the first run (before the login) adds the column.
        db.exec(QStringLiteral("ALTER TABLE nuk.Hm DROP COLUMN Hakzaa"));

        WindowSlotDialogs ui;
        {
            // The driver lives only around the start, so its messages and errors have to be
            // checked inside this block.
            ModalDriver driver(passwords);
            QCOMPARE(Dunra::RunDunraStart(ui), exitCode);
            QCOMPARE(driver.messages, messages);
            QVERIFY(driver.errors.isEmpty());
        }
        QCOMPARE(ui.windows, windows);
        // The data module is still there after the start returns, in the failing rows too, and is
        // deleted only after these checks.
        QCOMPARE(Dunra::DM->UpgradeRuns, runs);
        QCOMPARE(AppObject()->StartAborted, exitCode == 1);
        // Checked in every row: the column must be back even when the login was cancelled. The
        // names are in lower case because PostgreSQL folds unquoted names.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='nuk' "
                                         "AND table_name='hm' AND column_name='hakzaa'"))
                     .toInt(),
                 1);
        // The run after the login found nothing left to add.
        if (windows)
            QCOMPARE(ui.changesAtWindow, 0);
        // The data module, the login form and the abort flag are global. Without this the next row
        // would begin with this row's objects, and with StartAborted still true after an exit code
        // of 1.
        delete Dunra::DM;
        DestroySecurityForm();
        AppObject()->StartAborted = false;
    }
};

QTEST_MAIN(tst_DunraStart)
#include "tst_DunraStart.moc"
