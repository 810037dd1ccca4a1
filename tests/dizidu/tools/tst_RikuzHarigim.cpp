// The new-items summary: which items a range of months and the filters
// list, the approval (by spaces: the spaces' totals first) and the refusal
// written with the triggers held off for that write only, their mails
// queued after the commit, and the bulk approval by the defaults in the
// approver's projects only.
#include "dizidu/tools/RikuzHarigim.h"

#include "ToolsTestModule.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "tests/support/OtherUserTransaction.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QAction>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QScrollBar>
#include <QToolButton>

class tst_RikuzHarigim : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;
    QList<TRikuzHarigim::TMail> mails;
    bool mailedInTransaction = false;

    static TRikuzHarigimFilter year2025()
    {
        TRikuzHarigimFilter f;
        f.fromMonth = QDate(2025, 1, 1);
        f.toMonth = QDate(2025, 12, 1);
        return f;
    }
    // The rows read so far, without moving (so without reading on).
    static QStringList readSoFar(TRikuzHarigim &w)
    {
        QStringList out;
        TDataSet &q = *w.Query;
        const int pr = q.FieldByName(QStringLiteral("Pr")).Index(), tpr = q.FieldByName(QStringLiteral("Tpr")).Index(),
                  sa = q.FieldByName(QStringLiteral("Sa")).Index();
        for (int row = 0; row < q.RecordCount(); ++row)
            out << q.RowValue(row, pr).toString() + q.RowValue(row, tpr).toString() + QLatin1Char('/')
                       + q.RowValue(row, sa).toString();
        return out;
    }
    static QString current(TRikuzHarigim &w)
    {
        return w.Query->FieldByName(QStringLiteral("Pr")).AsString() + w.Query->FieldByName(QStringLiteral("Tpr")).AsString()
               + QLatin1Char('/') + w.Query->FieldByName(QStringLiteral("Sa")).AsString();
    }
    static QString listed(TRikuzHarigim &w)
    {
        QStringList out;
        TDataSet &q = *w.Query;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Pr")).AsString() + q.FieldByName(QStringLiteral("Tpr")).AsString()
                       + QLatin1Char('/') + q.FieldByName(QStringLiteral("Sa")).AsString();
        return out.join(QLatin1Char(','));
    }
    std::unique_ptr<TRikuzHarigim> window()
    {
        auto w = std::make_unique<TRikuzHarigim>(*m->dm);
        w->MailQueue = [this](const TRikuzHarigim::TMail &mail) {
            mails << mail;
            mailedInTransaction = RequireConnection(m->dm->DB).inTransaction();
        };
        return w;
    }
    QString item(const QString &tpr, const QString &sa, const QString &columns)
    {
        return m->db->value(QStringLiteral("SELECT concat_ws('|',%1) FROM nuk.ctKK WHERE Pr='P1' AND Tpr='%2' AND Sa='%3' "
                                           "AND Num=0").arg(columns, tpr, sa))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        mails.clear();
        m = std::make_unique<ToolsTestModule>();
        m->db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower'),('P2','Other')"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Hoz_KblName) VALUES "
                                   "('P1','T1',0,'Frame',2,0,'Kbl A'),('P1','T2',0,'Spaces',2,1,'Kbl B'),"
                                   "('P2','T1',0,'Far',2,0,'Kbl C')"));
        m->db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName,Email) VALUES ('dana','Dana Levi','dana@x.com'),"
                                   "('avi','Avi Cohen','avi@x.com')"));
        m->db->exec(QStringLiteral("INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('dana','P1')"));
        // Kind 2 in an expenses contract: every property on, approved.
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctSaDflts (SugSa,SugTpr,DoHit,DoEikavon,DoMik,DoHaf,DoHan,DoSikum,"
                                   "IsMeushar) VALUES (2,2,1,1,1,1,1,1,1)"));
        const auto add = [this](const QString &pr, const QString &tpr, const QString &sa, int sug, const QString &ins,
                                const QString &upd, int meushar, int rejected, int doHit) {
            m->db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,TimeInserted,TimeUpdated,"
                                       "UserUpdated,IsMeushar,IsRejected,DoHit,DoEikavon,DoMik,DoHaf,DoHan,DoSikum) "
                                       "VALUES ('%1','%2',0,'%3','item %3','M',%4,0,50,%5,%6,'avi',%7,%8,%9,1,1,1,1,1)")
                            .arg(pr, tpr, sa)
                            .arg(sug)
                            .arg(ins.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + ins + QLatin1Char('\''),
                                 upd.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + upd + QLatin1Char('\''))
                            .arg(meushar)
                            .arg(rejected)
                            .arg(doHit));
        };
        add("P1", "T1", "001", 2, "2025-05-10", "", 0, 0, 1);
        add("P1", "T1", "002", 1, "2025-05-10", "", 0, 0, 1);             // regular
        add("P1", "T1", "003", 2, "2024-06-01", "2024-07-01", 0, 0, 1);   // before the range
        add("P1", "T1", "004", 2, "2024-06-01", "2025-03-01", 0, 0, 0);   // updated in range, unlike
        add("P1", "T1", "005", 2, "2025-05-10", "", 1, 0, 1);             // approved
        add("P1", "T1", "006", 3, "2025-05-10", "", 0, 1, 1);             // refused
        add("P1", "T1", "007", 2, "2025-12-31 23:59:00", "", 0, 0, 1);    // last minute of the range
        add("P1", "T1", "008", 2, "2026-01-01 00:00:00", "", 0, 0, 1);    // after it
        add("P1", "T2", "001", 2, "2025-05-10", "2025-05-11", 0, 0, 1);   // by spaces
        add("P2", "T1", "001", 2, "2025-05-10", "", 0, 0, 1);             // another project
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T2',0,'001','S1',5),"
                                   "('P1','T2',0,'001','S2',7)"));
        m->ui.rights << QStringLiteral("MeasherSa");
        m->stand(QStringLiteral("P1"), QStringLiteral("T1"));
    }
    void cleanup() { m.reset(); }

    void listsByFilter_data()
    {
        QTest::addColumn<int>("kind"); // 0: all kinds
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("differing");
        QTest::addColumn<bool>("ownProjects");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pending, not regular, in range; updated in range; to the last minute")
            << -1 << 2 << QString() << false << false << QStringLiteral("P1T1/001,P1T1/004,P1T1/007,P1T2/001,P2T1/001");
        QTest::newRow("all kinds") << 0 << 2 << QStringLiteral("P1") << false << false
                                   << QStringLiteral("P1T1/001,P1T1/002,P1T1/004,P1T1/007,P1T2/001");
        QTest::newRow("approved") << 0 << 0 << QString() << false << false << QStringLiteral("P1T1/005");
        QTest::newRow("refused") << 0 << 1 << QString() << false << false << QStringLiteral("P1T1/006");
        QTest::newRow("unlike the defaults") << -1 << 3 << QString() << true << false << QStringLiteral("P1T1/004");
        QTest::newRow("the user's projects only") << -1 << 2 << QString() << false << true
                                                  << QStringLiteral("P1T1/001,P1T1/004,P1T1/007,P1T2/001");
    }
    void listsByFilter()
    {
        QFETCH(int, kind);
        QFETCH(int, state);
        QFETCH(QString, project);
        QFETCH(bool, differing);
        QFETCH(bool, ownProjects);
        QFETCH(QString, expected);
        m->ui.allProjects = !ownProjects;
        TRikuzHarigimFilter f = year2025();
        f.sugSa = kind == 0 ? std::nullopt : std::optional<int>(kind);
        f.state = state;
        f.pr = project;
        f.differing = differing;
        // Read at once and two rows a page at a time: the same rows.
        for (const int page : {0, 2}) {
            auto w = window();
            w->Query->PageRows = page;
            w->OpenItems(f);
            QCOMPARE(listed(*w), expected);
        }
    }

    // The window's own defaults: the last twelve months, regular items out,
    // pending only; the unlike property is red in the grid's workbook too.
    void defaultsAndRedCells()
    {
        auto w = window();
        w->Prepare();
        const TRikuzHarigimFilter f = w->Filter();
        QCOMPARE(f.fromMonth.addMonths(12).month(), QDate::currentDate().month());
        QCOMPARE(f.toMonth.month(), QDate::currentDate().month());
        QCOMPARE(f.sugSa, std::optional<int>(-1));
        QCOMPARE(f.state, 2);
        QVERIFY(w->SpeedButton1->isVisibleTo(w.get()) && w->SpeedButton3->isVisibleTo(w.get()));
        w->OpenItems(year2025());
        QVERIFY(w->Query->Locate(QStringLiteral("Sa"), QStringLiteral("004")));
        QVERIFY(w->DiffersFromDefault(QStringLiteral("DoHit")));
        QVERIFY(!w->DiffersFromDefault(QStringLiteral("DoHan")));
        int color = 0;
        TnukColumn *hit = nullptr, *han = nullptr;
        for (int i = 0; i < w->NukGrid1->ColumnCount(); ++i) {
            if (w->NukGrid1->Columns(i).FieldName.compare(QLatin1String("DoHit"), Qt::CaseInsensitive) == 0)
                hit = &w->NukGrid1->Columns(i);
            if (w->NukGrid1->Columns(i).FieldName.compare(QLatin1String("DoHan"), Qt::CaseInsensitive) == 0)
                han = &w->NukGrid1->Columns(i);
        }
        QVERIFY(hit && han);
        w->NukGrid1->OnGridToExcelDrawCell(*w->NukGrid1, color, *hit);
        QCOMPARE(color, 0x0000FF);
        w->NukGrid1->OnGridToExcelDrawCell(*w->NukGrid1, color, *han);
        QCOMPARE(color, 0xFFFFFF);
        QVERIFY(w->NukGrid1->ReadOnly);
        m->ui.rights.clear();
        w->Prepare();
        QVERIFY(!w->SpeedButton1->isVisibleTo(w.get()) && !w->SpeedButton3->isVisibleTo(w.get()));
    }

    // Approval of an item by spaces: 5 + 7 = 12 at 50 → 600; the stamps
    // stay, the triggers are on again after; the mail goes after the commit.
    void approvalBySpaces()
    {
        auto w = window();
        w->OpenItems(year2025());
        QVERIFY(w->Query->Locate(QStringLiteral("Tpr;Sa"), QVariantList{QStringLiteral("T2"), QStringLiteral("001")}));
        ExecSql(m->dm->DB, QStringLiteral("SELECT set_config('nuk.user_name','dana',false),"
                                          "set_config('nuk.do_trigger','1',false)"));
        w->Approve();
        QCOMPARE(item("T2", "001", "Kam,KamM,AlutMeusheret,IsMeushar,IsRejected,IsMeusharBy,EmailEishurWasSent,"
                                   "TimeUpdated,UserUpdated"),
                 QStringLiteral("12|12|600|1|0|dana|0|2025-05-11 00:00:00|avi"));
        QCOMPARE(SelectString(m->dm->DB, QStringLiteral("SELECT current_setting('nuk.do_trigger') AS Result")),
                 QStringLiteral("1"));
        QVERIFY(w->Query->FieldByName(QStringLiteral("IsMeushar")).AsBoolean());
        QCOMPARE(mails.size(), 1);
        QVERIFY(!mailedInTransaction);
        const TRikuzHarigim::TMail &mail = mails.first();
        QCOMPARE(mail.to, QStringLiteral("avi@x.com"));
        QCOMPARE(mail.replyTo, QStringLiteral("dana@x.com"));
        QCOMPARE(mail.subject, QStringLiteral("הודעה על אישור סעיף Tower, Kbl B"));
        QCOMPARE(mail.body, QStringLiteral("שלום,\r\rפרויקט: Tower\r\rתת פרויקט: Spaces\r\rקבלן: Kbl B\r\r"
                                           "הסעיף החדש: 001\ritem 001\r\rאושר ע\"י dana"));
    }

    // A failing write leaves everything: not the spaces' totals, not the row,
    // no mail.
    void failedApprovalWritesNothing()
    {
        m->db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.no_approval() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.IsMeushar=1 THEN "
            "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;"
            "CREATE TRIGGER no_approval BEFORE UPDATE ON nuk.ctKK FOR EACH ROW EXECUTE FUNCTION nuk.no_approval()"));
        auto w = window();
        w->OpenItems(year2025());
        QVERIFY(w->Query->Locate(QStringLiteral("Tpr;Sa"), QVariantList{QStringLiteral("T2"), QStringLiteral("001")}));
        QVERIFY_THROWS_EXCEPTION(NukError, w->Approve());
        QCOMPARE(item("T2", "001", "Kam,IsMeushar,IsMeusharBy"), QStringLiteral("0|0"));
        QVERIFY(!w->Query->FieldByName(QStringLiteral("IsMeushar")).AsBoolean());
        QVERIFY(mails.isEmpty());
    }

    void refusal()
    {
        auto w = window();
        w->OpenItems(year2025());
        QVERIFY(w->Query->Locate(QStringLiteral("Tpr;Sa"), QVariantList{QStringLiteral("T1"), QStringLiteral("001")}));
        w->AskReason = [](QString &) { return false; };
        w->Refuse();
        QCOMPARE(item("T1", "001", "IsMeushar,IsRejected,IsMeusharBy"), QStringLiteral("0|0"));
        QVERIFY(mails.isEmpty());
        w->AskReason = [](QString &reason) {
            reason = QStringLiteral("too dear\nno budget");
            return true;
        };
        w->Refuse();
        QCOMPARE(item("T1", "001", "IsMeushar,IsRejected,IsMeusharBy,AlutMeusheret"), QStringLiteral("0|1|dana"));
        QVERIFY(w->Query->FieldByName(QStringLiteral("IsRejected")).AsBoolean());
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.first().subject, QStringLiteral("** הודעת סרוב הוספת סעיף ** Tower, Kbl A"));
        // A mail that cannot go: the decision stays, the user is told so.
        w->MailQueue = [](const TRikuzHarigim::TMail &) { throw NukError(QStringLiteral("Timeout 30000")); };
        QVERIFY(w->Query->Locate(QStringLiteral("Sa"), QStringLiteral("004")));
        w->Refuse();
        QCOMPARE(item("T1", "004", "IsRejected"), QStringLiteral("1"));
        QCOMPARE(m->ui.messages.value(0), QStringLiteral("ההחלטה נשמרה, אך לא ניתן היה לשלוח עליה דואר."));
        QVERIFY2(mails.first().body.endsWith(QStringLiteral("item 001\r\rלא אושר מהסיבות הבאות: \rtoo dear\rno budget"
                                                            "\r\rסורב ע\"י dana")),
                 qPrintable(mails.first().body));
    }

    // The list reads the spaces' quantities the database keeps per item and
    // the level discounts by the codes the item keeps: every row and column
    // is what summing the space rows and cutting the codes at each open gave.
    void listsAsSummedFromSpaces()
    {
        m->db->exec(QStringLiteral("UPDATE nuk.Tpr SET MivneLen=1,WithMivne=1,SaLen=2,WithSa=1 WHERE Pr='P1'"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) VALUES ('P1','T1',0,'0',10),"
                                   "('P1','T2',0,'0',4)"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T2',0,'001','S3',0.1)"));
        auto w = window();
        TRikuzHarigimFilter all = year2025();
        all.state = 3;
        all.sugSa = std::nullopt;
        QString listSql;
        DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &) {
            if (sql.contains(QLatin1String("ctKKTot")))
                listSql = sql;
        };
        w->OpenItems(all);
        DbConnection::StatementObserver = nullptr;
        QVERIFY(!listSql.isEmpty());
        QString summed = listSql;
        const QString kept = QStringLiteral("LEFT OUTER JOIN ctKKTot k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)");
        QVERIFY(summed.contains(kept));
        summed.replace(kept, QStringLiteral("LEFT OUTER JOIN (SELECT Pr,Tpr,Num,Sa,SUM(Kam) as Kam FROM ctKam GROUP BY "
                                            "Pr,Tpr,Num,Sa) k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)"));
        QStringList stored, cut;
        AddDiscountJoins(stored, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        AddDiscountJoins(cut, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::CutFromSa);
        QVERIFY(summed.contains(stored.join(QLatin1Char('\n'))));
        summed.replace(stored.join(QLatin1Char('\n')), cut.join(QLatin1Char('\n')));
        const auto rows = [this](const QString &sql) {
            m->db->exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
            QSqlQuery q = m->db->exec(sql);
            QList<QVariantList> out;
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i);
                out << row;
            }
            return out;
        };
        const QList<QVariantList> now = rows(listSql), before = rows(summed);
        QCOMPARE(now.size(), 8);
        QCOMPARE(now, before);
        // Not a list of empty figures: the spaces' sum and the discount show.
        QVERIFY(w->Query->Locate(QStringLiteral("Tpr;Sa"), QVariantList{QStringLiteral("T2"), QStringLiteral("001")}));
        QCOMPARE(w->Query->FieldByName(QStringLiteral("Kam")).AsFloat(), 12.1);
        QCOMPARE(w->Query->FieldByName(QStringLiteral("PrcAfterHan")).AsFloat(), 48.0);
    }

    // The grid asks for the shown code of every row it measures and paints:
    // each contract's code layout is read once for the list.
    void codeLayoutReadOncePerContract()
    {
        m->db->exec(QStringLiteral("UPDATE nuk.Tpr SET MivneLen=1,WithMivne=1,SaLen=2,WithSa=1 WHERE Pr='P1' AND Tpr='T1'"));
        auto w = window();
        TRikuzHarigimFilter all = year2025();
        all.state = 3;
        all.sugSa = std::nullopt;
        int layouts = 0;
        DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &) {
            if (sql.contains(QLatin1String("MivneLen,PrkLen")))
                ++layouts;
        };
        w->OpenItems(all);
        QStringList shown;
        TDataSet &q = *w->Query;
        for (q.First(); !q.Eof(); q.Next())
            shown << q.FieldByName(QStringLiteral("Sa")).DisplayText();
        DbConnection::StatementObserver = nullptr;
        QCOMPARE(shown.size(), 8);
        QCOMPARE(shown.first(), QStringLiteral("0.01"));
        QVERIFY2(layouts <= 3, qPrintable(QString::number(layouts)));
    }

    // Bulk approval by the defaults: the approver's projects only, the count
    // reported, the list read again (the pending items approved leave it).
    void bulkApproval()
    {
        m->ui.allProjects = false;
        // A refused item of the same kind keeps its refusal.
        m->db->exec(QStringLiteral("UPDATE nuk.ctKK SET IsRejected=1 WHERE Tpr='T1' AND Sa='003'"));
        auto w = window();
        w->OpenItems(year2025());
        const QString before = listed(*w);
        auto *n2 = w->findChild<QAction *>(QStringLiteral("N2"));
        QVERIFY(n2);
        n2->trigger();
        // P1's pending kind-2 items: T1 001, 004, 007, 008 and T2 001.
        QCOMPARE(m->ui.messages.value(0), QStringLiteral("5 רשומות עודכנו"));
        QCOMPARE(m->db->value(QStringLiteral("SELECT string_agg(Tpr||'/'||Sa,',' ORDER BY Tpr,Sa) FROM nuk.ctKK WHERE "
                                             "Pr='P1' AND IsMeushar=0")).toString(),
                 QStringLiteral("T1/002,T1/003,T1/006"));
        QCOMPARE(m->db->value(QStringLiteral("SELECT IsMeushar FROM nuk.ctKK WHERE Pr='P2'")).toInt(), 0);
        QCOMPARE(before, QStringLiteral("P1T1/001,P1T1/004,P1T1/007,P1T2/001"));
        QCOMPARE(listed(*w), QString());
        // Without the right nothing is touched.
        m->ui.rights.clear();
        m->db->exec(QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=0 WHERE Sa='001'"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, w->ApproveByDefaults());
        QCOMPARE(m->db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Sa='001' AND IsMeushar=0")).toInt(), 3);
    }

    // The bulk approval leaves every item, its stamps and the kept figures
    // just as the approval's statement with the stamps left to the trigger
    // did, both run in one transaction (one time of day) on the same items.
    void bulkApprovalWritesAsBefore_data()
    {
        QTest::addColumn<QString>("doTrigger");
        QTest::addColumn<bool>("allProjects");
        QTest::addColumn<int>("approved");
        QTest::addColumn<QString>("stampedNow"); // user:items
        // P1 T1 001, 003, 004, 007, 008 and T2 001, P2 T1 001.
        QTest::newRow("stamped") << "1" << true << 7 << "dana:7";
        QTest::newRow("no stamp asked") << "0" << true << 7 << "";
        // The approver's projects only: P1's six.
        QTest::newRow("the approver's projects") << "1" << false << 6 << "dana:6";
    }
    void bulkApprovalWritesAsBefore()
    {
        QFETCH(QString, doTrigger);
        QFETCH(bool, allProjects);
        QFETCH(int, approved);
        QFETCH(QString, stampedNow);
        m->ui.allProjects = allProjects;
        DbConnection &c = RequireConnection(m->dm->DB);
        c.exec(QStringLiteral("SELECT set_config('nuk.user_name','dana',false),set_config('nuk.do_trigger','%1',false)")
                   .arg(doTrigger));
        const auto stored = [&c] {
            QStringList rows;
            for (const char *table : {"ctKK", "ctKKTot", "ctDivTot"}) {
                QSqlQuery q = c.exec(QStringLiteral("SELECT CAST(row_to_json(t) AS text) FROM nuk.%1 t ORDER BY 1")
                                         .arg(QLatin1String(table)));
                while (q.next())
                    rows << q.value(0).toString();
            }
            return rows;
        };
        auto w = window();
        DbTransaction t(c);
        c.exec(QStringLiteral("SAVEPOINT before"));
        c.exec(QStringLiteral("UPDATE ctKK SET IsMeushar=1 FROM (SELECT Pr,Tpr,b.SugSa FROM Tpr a INNER JOIN ctSaDflts b "
                              "ON (a.Sug=b.SugTpr AND b.IsMeushar=1 AND a.Num=0)) x WHERE ctKK.IsMeushar=0 AND "
                              "ctKK.Num=0 AND ctKK.Pr=x.Pr AND ctKK.Tpr=x.Tpr AND ctKK.Sug=x.SugSa AND ctKK.IsRejected=0")
               + (allProjects ? QString()
                              : QStringLiteral(" AND ctKK.Pr IN (SELECT up.Pr FROM dbkbl.UsersPr up WHERE "
                                               "up.UserName='dana')")));
        const QStringList before = stored();
        c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT before"));
        QCOMPARE(w->ApproveByDefaults(), approved);
        QCOMPARE(stored(), before);
        // Not vacuous: the approved items carry this transaction's stamps
        // when stamps are asked, and none of them otherwise.
        QSqlQuery q = c.exec(QStringLiteral("SELECT COALESCE(string_agg(DISTINCT UserUpdated,',')||':'||COUNT(*),'') "
                                            "FROM nuk.ctKK WHERE TimeUpdated=CAST(LOCALTIMESTAMP AS timestamp(3))"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), stampedNow);
    }

    // Two approvers at once: the other one's approval of an item holds it
    // while this bulk approval runs; the item stays theirs (not approved
    // twice, their stamps), every other pending item of the project is
    // approved and stamped by this approver.
    void bulkApprovalBesideAnotherApprover()
    {
        m->ui.allProjects = false;
        RequireConnection(m->dm->DB).exec(
            QStringLiteral("SELECT set_config('nuk.user_name','dana',false),set_config('nuk.do_trigger','1',false)"));
        auto w = window();
        int approved = 0;
        {
            OtherUserTransaction other(*m->db, {QStringLiteral("SELECT set_config('nuk.user_name','avi',true),"
                                                               "set_config('nuk.do_trigger','1',true)"),
                                                QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1 WHERE Pr='P1' AND "
                                                               "Tpr='T1' AND Sa='001'")});
            approved = w->ApproveByDefaults();
            QCOMPARE(other.Finish(), QString());
            QVERIFY(other.Waited());
        }
        // T1 003, 004, 007, 008 and T2 001.
        QCOMPARE(approved, 5);
        QCOMPARE(m->db->value(QStringLiteral("SELECT string_agg(Tpr||'/'||Sa||':'||UserUpdated,',' ORDER BY Tpr,Sa) FROM "
                                             "nuk.ctKK WHERE Pr='P1' AND IsMeushar=1 AND Sa<>'005'")).toString(),
                 QStringLiteral("T1/001:avi,T1/003:dana,T1/004:dana,T1/007:dana,T1/008:dana,T2/001:dana"));
    }

    // Listing every state, the grid's rows after the bulk approval are the
    // stored ones, and the user stays on the same item.
    void bulkApprovalShowsTheStoredItems()
    {
        m->ui.allProjects = false;
        auto w = window();
        TRikuzHarigimFilter all = year2025();
        all.state = 3;
        w->OpenItems(all);
        QVERIFY(w->Query->Locate(QStringLiteral("Tpr;Sa"), QVariantList{QStringLiteral("T1"), QStringLiteral("004")}));
        QVERIFY(!w->Query->FieldByName(QStringLiteral("IsMeushar")).AsBoolean());
        w->findChild<QAction *>(QStringLiteral("N2"))->trigger();
        // T1 001, 003, 004, 007, 008 and T2 001.
        QCOMPARE(m->ui.messages.value(0), QStringLiteral("6 רשומות עודכנו"));
        QCOMPARE(w->Query->FieldByName(QStringLiteral("Tpr")).AsString() + QLatin1Char('/')
                     + w->Query->FieldByName(QStringLiteral("Sa")).AsString(),
                 QStringLiteral("T1/004"));
        QVERIFY(w->Query->FieldByName(QStringLiteral("IsMeushar")).AsBoolean());
        QStringList shown, stored;
        TDataSet &q = *w->Query;
        for (q.First(); !q.Eof(); q.Next()) {
            const QString tpr = q.FieldByName(QStringLiteral("Tpr")).AsString(),
                          sa = q.FieldByName(QStringLiteral("Sa")).AsString();
            shown << tpr + QLatin1Char('/') + sa + QLatin1Char('|')
                         + QString::number(int(q.FieldByName(QStringLiteral("IsMeushar")).AsBoolean()));
            stored << tpr + QLatin1Char('/') + sa + QLatin1Char('|') + item(tpr, sa, QStringLiteral("IsMeushar"));
        }
        QCOMPARE(shown.size(), 6);
        QCOMPARE(shown, stored);
    }

    // The list reads a page at a time. An item of a later page is found by
    // reading on to it, approved and refused there: the database holds the
    // decision, the row shows it.
    void decisionOnALaterPage()
    {
        auto w = window();
        w->Query->PageRows = 2;
        TRikuzHarigimFilter all = year2025();
        all.state = 3;
        all.sugSa = std::nullopt;
        w->OpenItems(all);
        QCOMPARE(readSoFar(*w), QStringList({"P1T1/001", "P1T1/002"}));
        QVERIFY(w->Query->Locate(QStringLiteral("Pr;Tpr;Sa"),
                                 QVariantList{QStringLiteral("P1"), QStringLiteral("T2"), QStringLiteral("001")}));
        QCOMPARE(current(*w), QStringLiteral("P1T2/001"));
        w->Approve();
        QCOMPARE(item("T2", "001", "Kam,AlutMeusheret,IsMeushar,IsRejected"), QStringLiteral("12|600|1|0"));
        QVERIFY(w->Query->FieldByName(QStringLiteral("IsMeushar")).AsBoolean());
        w->Query->Next();
        QCOMPARE(current(*w), QStringLiteral("P2T1/001"));
        w->AskReason = [](QString &reason) {
            reason = QStringLiteral("no budget");
            return true;
        };
        w->Refuse();
        QCOMPARE(m->db->value(QStringLiteral("SELECT concat_ws('|',IsMeushar,IsRejected,IsMeusharBy) FROM nuk.ctKK "
                                             "WHERE Pr='P2'")).toString(),
                 QStringLiteral("0|1|dana"));
        QVERIFY(w->Query->FieldByName(QStringLiteral("IsRejected")).AsBoolean());
        QCOMPARE(mails.size(), 2);
        // Kept on its item when the list is read again, on a later page.
        w->OpenItems(all);
        QCOMPARE(current(*w), QStringLiteral("P2T1/001"));
        QVERIFY(w->Query->FieldByName(QStringLiteral("IsRejected")).AsBoolean());
    }

    // Another user writes between two page reads: an item added before the
    // last row read, the first item of the next page approved, a later one
    // described anew. The next page starts after the last row read: no row
    // twice, none left out that is still pending, each as stored when read.
    void anotherUsersWriteBetweenPages()
    {
        auto w = window();
        w->Query->PageRows = 2;
        w->OpenItems(year2025());
        QCOMPARE(readSoFar(*w), QStringList({"P1T1/001", "P1T1/004"}));
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,TimeInserted,UserUpdated,"
                                   "IsMeushar,IsRejected,DoHit,DoEikavon,DoMik,DoHaf,DoHan,DoSikum) VALUES ('P1','T1',0,"
                                   "'000','new','M',2,0,50,'2025-05-10','avi',0,0,1,1,1,1,1,1)"));
        m->db->exec(QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1 WHERE Pr='P1' AND Tpr='T1' AND Sa='007'"));
        m->db->exec(QStringLiteral("UPDATE nuk.ctKK SET Teur='walls' WHERE Pr='P1' AND Tpr='T2' AND Sa='001'"));
        QCOMPARE(listed(*w), QStringLiteral("P1T1/001,P1T1/004,P1T2/001,P2T1/001"));
        QVERIFY(w->Query->Locate(QStringLiteral("Tpr;Sa"), QVariantList{QStringLiteral("T2"), QStringLiteral("001")}));
        QCOMPARE(w->Query->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("walls"));
        // Read again, the list shows the items as they are now.
        w->OpenItems(year2025());
        QCOMPARE(listed(*w), QStringLiteral("P1T1/000,P1T1/001,P1T1/004,P1T2/001,P2T1/001"));
    }

    // On the screen: the grid reads what it has room to show, more as the
    // user scrolls to the end or moves past the last row read (Down), the
    // rest at Ctrl+End; always the rows and the order of the whole list.
    void gridReadsOnAsTheUserMoves()
    {
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,TimeInserted,UserUpdated,"
                                   "IsMeushar,IsRejected,DoHit,DoEikavon,DoMik,DoHaf,DoHan,DoSikum) SELECT 'P1','T1',0,"
                                   "'1'||lpad(CAST(i AS text),3,'0'),'item','M',2,0,50,'2025-05-10','avi',0,0,1,1,1,1,1,1 "
                                   "FROM generate_series(1,200) i"));
        QStringList whole;
        {
            auto w = window();
            w->Query->PageRows = 0;
            w->OpenItems(year2025());
            whole = listed(*w).split(QLatin1Char(','));
        }
        QCOMPARE(whole.size(), 205);
        auto w = window();
        w->Query->PageRows = 3;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->OpenItems(year2025());
        TNukGrid *grid = w->NukGrid1;
        grid->setFocus();
        // Room for some rows, not for all.
        QTRY_VERIFY(w->Query->RecordCount() > 3);
        QTest::qWait(50);
        int read = w->Query->RecordCount();
        QVERIFY2(read < 100, qPrintable(QString::number(read)));
        QCOMPARE(readSoFar(*w), whole.mid(0, read));
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QTRY_VERIFY(w->Query->RecordCount() > read);
        // On the last row read: shown at the bottom, the grid reads on, and
        // Down goes on to the next item of the list.
        read = w->Query->RecordCount();
        w->Query->SetRecNo(read);
        QCOMPARE(current(*w), whole.value(read - 1));
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(w->Query->CurrentRow(), read);
        QCOMPARE(current(*w), whole.value(read));
        QVERIFY(w->Query->RecordCount() > read);
        QCOMPARE(readSoFar(*w), whole.mid(0, w->Query->RecordCount()));
        QTest::keyPress(grid, Qt::Key_Control);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTest::keyRelease(grid, Qt::Key_Control);
        QCOMPARE(current(*w), whole.last());
        QCOMPARE(readSoFar(*w), whole);
        QCOMPARE(grid->model()->rowCount(), 205);
        QVERIFY(!grid->model()->canFetchMore({}));
        // What goes over every row (the workbook, the copy, the printout)
        // has every row to go over.
        w->Query->Close();
        w->OpenItems(year2025());
        QCOMPARE(w->Query->RecordCount(), 3);
        grid->RunOverAllRows([] {});
        QCOMPARE(readSoFar(*w), whole);
    }
};

QTEST_MAIN(tst_RikuzHarigim)
#include "tst_RikuzHarigim.moc"
