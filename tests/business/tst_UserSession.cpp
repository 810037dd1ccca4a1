// The program run's session without any window: the rights read at login,
// the questions asked of them, superuser mode.
#include "business/UserSession.h"

#include "core/data/NukDatabase.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QTest>

class tst_UserSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rightsReadAtLogin();
};

void tst_UserSession::rightsReadAtLogin()
{
    TestDatabase db;
    TUserSession session;
    session.LoginDatabase = db.descriptor();
    // The login's schema additions give the users table its rights columns.
    session.AddRightsColumns(db.descriptor());
    db.exec(QStringLiteral("INSERT INTO dbkbl.users (UserName, Pass, FullName, AllPr, UpdateSpk, ZudevuSug, Dunra) "
                           "VALUES ('dana', 'x', 'Dana Levi', 0, 1, 2, 1)"));
    session.UserName = QStringLiteral("dana");
    session.LoadRights();
    QCOMPARE(session.FullName, QStringLiteral("Dana Levi"));
    QCOMPARE(session.GetDisplayUserName(), QStringLiteral("Dana Levi"));
    QCOMPARE(session.ZudevuSug, 2);
    QVERIFY(session.Dunra);
    QVERIFY(!session.Zudevu);
    QVERIFY(session.ProjectFilter.contains(QLatin1String("UsersPr")));
    QVERIFY(session.HasRight(db.descriptor(), QStringLiteral("UpdateSpk")));
    QVERIFY(!session.HasRight(db.descriptor(), QStringLiteral("CanExportHH")));
    QVERIFY_THROWS_EXCEPTION(NukError, session.HasRight(db.descriptor(), QStringLiteral("UpdateSpk; DROP TABLE x")));

    // Superuser mode grants what a right allows, never what it takes away.
    session.SetSuperUserRights();
    QVERIFY(session.SuperUserMode);
    QVERIFY(session.Zudevu);
    QVERIFY(session.HasRight(db.descriptor(), QStringLiteral("CanExportHH")));
    QVERIFY(!session.HasRight(db.descriptor(), QStringLiteral("CannotDoNewHH_1")));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tst_UserSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UserSession.moc"
