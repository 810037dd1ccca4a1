// The daily index update over HTTP against a local fake of the bureau's
// service: the two months before today, an error answer logged, the day
// marked done.
#include "core/data/BugsLog.h"
#include "core/data/NukDatabase.h"
#include "core/lib/IndexServiceHttp.h"
#include "platform/base/Settings.h"
#include "platform/net/HttpClient.h"
#include "tests/support/FakeDocServer.h"
#include "tests/support/TestDatabase.h"

#include <QPlainTextEdit>
#include <QTest>

namespace {

QByteArray answer(double value)
{
    return QStringLiteral("{\"month\":[{\"code\":1,\"date\":[{\"year\":2026,\"month\":1,"
                          "\"currBase\":{\"baseDesc\":\"2024 ממוצע\",\"value\":%1},\"prevBase\":[]}]}]}")
        .arg(value)
        .toUtf8();
}

const QString kPath = QStringLiteral("/index/data/price");

} // namespace

class tst_IndexServiceHttp : public QObject
{
    Q_OBJECT
private:
    void fill(TestDatabase &db)
    {
        db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,Cbs_Code) VALUES (7,'Building',1,'120010'),"
                               "(8,'Consumer',1,'120020')"));
        if (db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.Setup")).toInt() == 0)
            db.exec(QStringLiteral("INSERT INTO nuk.Setup (Num) VALUES (1)"));
        db.exec(QStringLiteral("UPDATE nuk.Setup SET AutoMdd=1,AutoMdd_LastUpdate=NULL"));
    }

private Q_SLOTS:
    void twoMonthsOnceADay()
    {
        TestDatabase db;
        fill(db);
        FakeDocServer server;
        NukSettings::setValue(QStringLiteral("Contracts"), QStringLiteral("PriceIndexService"),
                              QString(QStringLiteral("http://") + server.address()));
        // In the order asked: index 7 and 8 for April, then for March.
        server.script(kPath, 200, answer(101.5));
        server.script(kPath, 404, "no such series");
        server.script(kPath, 200, answer(100.25));
        server.script(kPath, 200, answer(99));
        HttpClient http;
        TIndexServiceHttp service(http);
        QStringList log;
        StartupIndexUpdate(db.descriptor(), service, &log, QDate(2026, 5, 20));

        QStringList targets;
        for (const auto &r : server.requests())
            targets << r.target.section(QLatin1Char('&'), 0, 0) + QLatin1Char(' ')
                           + r.target.section(QStringLiteral("endPeriod="), 1);
        QCOMPARE(targets, (QStringList{"/index/data/price?id=120010 04-2026", "/index/data/price?id=120020 04-2026",
                                       "/index/data/price?id=120010 03-2026", "/index/data/price?id=120020 03-2026"}));
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Mdd||' '||to_char(Tar,'YYYY-MM-DD')||' '||Val,'; ' "
                                         "ORDER BY Tar,Mdd) FROM nuk.MddVal"))
                     .toString(),
                 QStringLiteral("7 2026-03-15 100.25; 8 2026-03-15 99; 7 2026-04-15 101.5"));
        QVERIFY2(log.contains(QStringLiteral("Http Error 404")), qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(log.filter(QStringLiteral("- עודכן")).size(), 3);
        QCOMPARE(db.value(QStringLiteral("SELECT AutoMdd_LastUpdate FROM nuk.Setup")).toDate(), QDate::currentDate());

        // Later the same day: nothing is asked again.
        server.clearRequests();
        StartupIndexUpdate(db.descriptor(), service, &log, QDate(2026, 5, 20));
        QVERIFY(server.requests().isEmpty());
    }

    // The program's call: no answer from the service is logged in the
    // error-tracking window, and the day still counts as done.
    void startupCallLogsFailures()
    {
        TestDatabase db;
        fill(db);
        NukSettings::setValue(QStringLiteral("Contracts"), QStringLiteral("PriceIndexService"),
                              QStringLiteral("http://127.0.0.1:9"));
        RunStartupIndexUpdate(db.descriptor());
        const QString text = BugsLog()->Memo1()->toPlainText();
        // Two indexes, two months: time, error and (empty) answer each.
        QCOMPARE(text.split(QLatin1Char('\n')).size(), 12);
        QVERIFY(!text.contains(QStringLiteral("- עודכן")));
        QVERIFY(!db.value(QStringLiteral("SELECT AutoMdd_LastUpdate FROM nuk.Setup")).isNull());
    }
};

QTEST_MAIN(tst_IndexServiceHttp)
#include "tst_IndexServiceHttp.moc"
