/*
 * Runs the start of the contracts module once per data row, with the login answered by a script,
 * and checks the exit code, the messages and the state left behind. Each row gives a password, an
 * interface language, a change to the user's rights, a statement that damages the database, and
 * the expected outcome. The test applies these to a new database, calls RunDiziduStart under a
 * ModalDriver, and then examines the global DM. Language, caches, DM and the security form outlive
 * a single run, so they are reset before it or destroyed after it.
 */
#include "dizidu/contracts/ContractsDialogs.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DiziduStart.h"

#include "business/CustomerNumber.h"
#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>


class tst_DiziduStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void start_data();
    void start();
};

void tst_DiziduStart::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
    // Installed once for the rows that follow, before any start can show a message or an error.
    InstallMessageBoxes();
    InstallErrorMsg();
}

void tst_DiziduStart::start_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("userRights");
    QTest::addColumn<QString>("damage");
    // 0 is a start that goes through, 1 a start refused for the password or the user's rights, 2 a
    // failed schema upgrade.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password") << QStringLiteral("wrong") << false << QString() << QString() << 1 << QString();
    // The rights text is the SET part of an UPDATE on the users table, so it has to be a valid
    // column assignment.
    QTest::newRow("no program right, English") << QStringLiteral("secret") << true
                                               << QStringLiteral("Dizidu_Enabled=0") << QString() << 1
                                               << QString::fromUtf8(AccessForbiddenText());
    QTest::newRow("read-only user") << QStringLiteral("secret") << false
                                    << QStringLiteral("Contracts_ReadOnlySystem=1") << QString() << 0 << QString();
    QTest::newRow("normal user") << QStringLiteral("secret") << false << QString() << QString() << 0 << QString();
    QTest::newRow("upgrade fails") << QStringLiteral("secret") << false << QString()
                                   << QStringLiteral("DROP TABLE nuk.bdgTazrim") << 2 << QString();
}

void tst_DiziduStart::start()
{
    QFETCH(QString, password);
    QFETCH(bool, english);
    QFETCH(QString, userRights);
    QFETCH(QString, damage);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    HebrewInterface = !english;
    ClearParamOverrides();
    // These caches would otherwise carry values read from the previous row's database into this
    // one.
    ResetSchemaVersionCache();
    ResetCustomerNumberCache();
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Pass, FullName, AllPr) VALUES ('dana','secret','Dana',1)"));
    // The update has no WHERE and so applies to whoever logs in.
    if (!userRights.isEmpty())
        db.exec(QStringLiteral("UPDATE dbkbl.Users SET %1").arg(userRights));
    if (!damage.isEmpty())
        db.exec(damage);

    TContractsDialogs ui;
    int code = -1;
    {
        // The driver lives only in this block, so it is gone before the read-only branch creates
        // its own. It has one text to enter, the password.
        ModalDriver driver({password}, true);
        code = RunDiziduStart(ui);
        QCOMPARE(code, exitCode);
        // With no expected message this only demands that no blank message was shown; other
        // messages are not ruled out.
        QCOMPARE(driver.messages.contains(message), !message.isEmpty());
        // An error is expected for the failed upgrade alone; a refused login or right must not be
        // reported as one.
        QCOMPARE(driver.errors.isEmpty(), exitCode != 2);
    }
    // The data module must exist whatever the exit code, and only code 1 counts as an aborted
    // start; a failed upgrade (2) does not set the flag.
    QVERIFY(DM);
    QCOMPARE(AppObject()->StartAborted, exitCode == 1);
    QVERIFY(!SplashWindow() || !SplashWindow()->isVisible());

    if (QByteArray(QTest::currentDataTag()) == "read-only user") {
        // The module opens; its datasets refuse edits; session tables work.
        QVERIFY(DM->DB->ReadOnly);
        // The row is inserted through the test database, because the module's own datasets refuse
        // edits here.
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr, Teur) VALUES ('P1', 'x')"));
        DM->Tb_Pr->Open();
        QCOMPARE(DM->Tb_Pr->RecordCount(), 1);
        {
            // The refusal is told to the user, not only logged.
            ModalDriver answers;
            QVERIFY_THROWS_EXCEPTION(NukAbort, DM->Tb_Pr->Edit());
            QCOMPARE(answers.messages, QStringList{QStringLiteral("לקריאה בלבד")});
        }
        // Read-only must not extend to temporary tables: creating, filling and reading one has to
        // work on the same connection.
        CreateTempTable(DM->DB, QStringLiteral("TmpReadOnly"), QStringLiteral("Pr varchar(10)"), QString());
        ExecSql(DM->DB, QStringLiteral("INSERT INTO TmpReadOnly VALUES ('P1')"));
        QCOMPARE(SelectInteger(DM->DB, QStringLiteral("SELECT count(*) AS Result FROM TmpReadOnly")), 1);
        // Any dataset of the module's database name reads on that one
        // connection, so it sees the session table.
        TQuery reader;
        reader.DatabaseName = QStringLiteral("ContractsDB");
        reader.SQL.Add(QStringLiteral("SELECT Pr FROM TmpReadOnly"));
        reader.Open();
        QCOMPARE(reader.RecordCount(), 1);
    } else if (exitCode == 0) {
        QVERIFY(!DM->DB->ReadOnly);
        // The splash the creation shows, as a user sees it.
        ui.ShowSplash(QStringLiteral("Dizidu"));
        SplashWindow()->Gauge1()->setValue(40);
        // The picture is not compared with anything; it is saved for a person to look at, under
        // NUK_TEST_OUT or else the temporary directory.
        const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu");
        QDir().mkpath(dir);
        SplashWindow()->grab().save(dir + QStringLiteral("/splash.png"));
        ui.CloseSplash();
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ctSugSa")).toInt(), 12);
    }
    // DM is deleted while db still exists, since db is only destroyed when the function returns.
    // The next row then starts without a module or a login form.
    delete DM;
    DestroySecurityForm();
}

QTEST_MAIN(tst_DiziduStart)
#include "tst_DiziduStart.moc"
