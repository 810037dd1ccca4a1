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

namespace {

// Answers the modal windows of a start: the login dialog by the script,
// message boxes and the error window read and closed.
class ModalDriver : public QObject
{
public:
    explicit ModalDriver(QStringList passwords) : m_passwords(std::move(passwords))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
        m_timer.start(10);
    }
    QStringList messages;
    QStringList errors;

private:
    void poll()
    {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || m_busy)
            return;
        if (auto *msg = qobject_cast<TMsg *>(w)) {
            messages << msg->Text();
            saveShot(msg);
            msg->done(1);
        } else if (auto *err = qobject_cast<TErrorMsg *>(w)) {
            errors << err->Memo1->toPlainText();
            err->done(1);
        } else if (auto *login = qobject_cast<TSecurityForm *>(w)) {
            m_busy = true;
            QTimer::singleShot(0, login, [this, login] {
                m_busy = false;
                if (m_passwords.isEmpty()) {
                    QTest::mouseClick(login->BitBtn2, Qt::LeftButton);
                    return;
                }
                login->Edit1->setText(QStringLiteral("dana"));
                login->Edit2->setText(m_passwords.takeFirst());
                QTest::mouseClick(login->BitBtn1, Qt::LeftButton);
            });
        } else {
            w->reject();
        }
    }
    static void saveShot(QWidget *w)
    {
        const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu");
        QDir().mkpath(dir);
        QString tag = QString::fromLatin1(QTest::currentDataTag());
        tag.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
        w->grab().save(dir + QLatin1Char('/') + tag + QStringLiteral(".png"));
    }
    QTimer m_timer;
    QStringList m_passwords;
    bool m_busy = false;
};

} // namespace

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
    InstallMessageBoxes();
    InstallErrorMsg();
}

void tst_DiziduStart::start_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("userRights");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password") << QStringLiteral("wrong") << false << QString() << QString() << 1 << QString();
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
    ResetSchemaVersionCache();
    ResetCustomerNumberCache();
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Pass, FullName, AllPr) VALUES ('dana','secret','Dana',1)"));
    if (!userRights.isEmpty())
        db.exec(QStringLiteral("UPDATE dbkbl.Users SET %1").arg(userRights));
    if (!damage.isEmpty())
        db.exec(damage);

    TContractsDialogs ui;
    int code = -1;
    {
        ModalDriver driver({password});
        code = RunDiziduStart(ui);
        QCOMPARE(code, exitCode);
        QCOMPARE(driver.messages.contains(message), !message.isEmpty());
        QCOMPARE(driver.errors.isEmpty(), exitCode != 2);
    }
    QVERIFY(DM);
    QCOMPARE(AppObject()->StartAborted, exitCode == 1);
    QVERIFY(!SplashWindow() || !SplashWindow()->isVisible());

    if (QByteArray(QTest::currentDataTag()) == "read-only user") {
        // The module opens; its datasets refuse edits; session tables work.
        QVERIFY(DM->DB->ReadOnly);
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr, Teur) VALUES ('P1', 'x')"));
        DM->Tb_Pr->Open();
        QCOMPARE(DM->Tb_Pr->RecordCount(), 1);
        QVERIFY_THROWS_EXCEPTION(NukAbort, DM->Tb_Pr->Edit());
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
        const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu");
        QDir().mkpath(dir);
        SplashWindow()->grab().save(dir + QStringLiteral("/splash.png"));
        ui.CloseSplash();
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ctSugSa")).toInt(), 12);
    }
    delete DM;
    DestroySecurityForm();
}

QTEST_MAIN(tst_DiziduStart)
#include "tst_DiziduStart.moc"
