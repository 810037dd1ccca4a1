#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "tests/support/TestDatabase.h"

#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Which logins a connection falls back to when its own login is refused.
class tst_ConnectionSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void builtInLoginsComeOnlyFromTheAdministrator();
};

void tst_ConnectionSetup::builtInLoginsComeOnlyFromTheAdministrator()
{
    QTemporaryDir system;
    QVERIFY(system.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
    TestDatabase db;
    // A login the user has the password of (the test cluster trusts its
    // socket, so any existing role gets in).
    const QString rogue = QStringLiteral("t_rogue_%1").arg(getpid());
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER").arg(rogue));
    auto connectAsNobody = [] {
        auto d = std::make_unique<TNukDatabase>();
        d->setObjectName(QStringLiteral("Database1"));
        d->DatabaseName = QStringLiteral("DB");
        d->Params << QStringLiteral("DATABASE NAME=nuk") << QStringLiteral("USER NAME=t_no_such_role");
        InitDatabaseParams(d.get());
        return d;
    };

    // The user's own settings name the fallback login: ignored.
    // (The shipped logins may get in or not; the user's never does.)
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("BuiltInLogins"), QString(rogue + QLatin1Char('/')));
    QString connectedAs;
    try {
        auto d = connectAsNobody();
        connectedAs = AppObject()->UserName;
    } catch (const NukError &) {
    }
    DestroyAppObject();
    NukSettings::remove(QStringLiteral("Database"), QStringLiteral("BuiltInLogins"));
    QVERIFY(connectedAs != rogue);

    // The administrator's configuration may name it.
    {
        QSettings admin(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Nuk Systems"),
                        QStringLiteral("Database"));
        admin.setValue(QStringLiteral("BuiltInLogins"), QString(rogue + QLatin1Char('/')));
    }
    {
        auto d = connectAsNobody();
        QCOMPARE(AppObject()->UserName, rogue);
    }
    DestroyAppObject();
    QSqlQuery(db.admin()).exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(rogue));
}

QTEST_GUILESS_MAIN(tst_ConnectionSetup)
#include "tst_ConnectionSetup.moc"
