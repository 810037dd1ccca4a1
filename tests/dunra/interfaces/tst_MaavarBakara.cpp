// The control transfer on one real database fixture: the refusals, the
// delivery-note kinds, "Adish" resources, invoice and note rows of one key,
// lines charged to a contractor, the chosen project's scope, a failure half
// way and a second transfer of the same project.
#include "dunra/interfaces/MaavarBakara.h"
#include "dunra/interfaces/MaavarSql.h"
#include "dunra/interfaces/MaavarBakaraHashlamot.h"
#include "dunra/interfaces/MaavarHmRep.h"
#include "dunra/interfaces/MaavarPreRep.h"
#include "dunra/interfaces/MaavarTmRep.h"

#include "dunra/documents/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"
#include "platform/db/Field.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukMonth.h"
#include "ui/controls/SpeedButton.h"

#include "core/lib/CodePages.h"
#include "core/lib/NukLib.h"
#include "platform/base/NukError.h"

#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

using Dunra::TMaavarBakara;

namespace {
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}
} // namespace

class tst_MaavarBakara : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<TMaavarBakara> m_form;
    // The older system: a stand-in data source on a database of its own,
    // and what was sent to it.
    QTemporaryDir m_odbc;
    std::unique_ptr<TestDatabase> m_peer;
    QStringList m_statements, m_evaluated;
    QString m_failOn;

    QVariant value(const QString &sql) { return m_db->value(sql); }
    // Every row of a table as "col/col/..." sorted.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = m_db->exec(sql);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << q.value(i).toString();
            out << cols.join(QLatin1Char('/'));
        }
        out.sort();
        return out;
    }
    QStringList rm() { return rows(QStringLiteral("SELECT Pr,Mash,Kam,Alut FROM nuk.Rm")); }
    void choose(const QString &pr, int kind)
    {
        m_form->SetProject(pr);
        m_form->Kind->button(kind)->setChecked(true);
        m_form->NukMonth1->SetAsDateTime(QDate(2026, 1, 1));
        m_form->From->button(0)->setChecked(true);
    }

    // The calls of the recorded statements, in order.
    QStringList sentCalls(const QString &function) const
    {
        QStringList out;
        for (const QString &st : m_statements)
            for (const QString &line : st.split(QLatin1Char('\n')))
                if (line.startsWith(function))
                    out << line;
        return out;
    }
    void linkOldSystem()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET NukOdbcDsn='OldNuk', NukDataBaseName='NUK', NukUserName='%1'")
                       .arg(LocalServer::superUser()));
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET TprNuk='A\"1' WHERE Pr='P'"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,SpkNuk) VALUES (7,'S7')"));
        m_form->FormShow();
        choose(QStringLiteral("P"), 2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/etc/odbcinst.ini")))
            QSKIP("unixODBC's driver list is missing");
        QVERIFY(QFile::copy(QStringLiteral("/etc/odbcinst.ini"), m_odbc.filePath(QStringLiteral("odbcinst.ini"))));
        QVERIFY(writeFile(m_odbc.filePath(QStringLiteral("odbc.ini")), QByteArray()));
        qputenv("ODBCSYSINI", QFile::encodeName(m_odbc.path()));
        qputenv("ODBCINI", QFile::encodeName(m_odbc.filePath(QStringLiteral("user-odbc.ini"))));
        m_peer = std::make_unique<TestDatabase>();
        QVERIFY(writeFile(m_odbc.filePath(QStringLiteral("user-odbc.ini")),
                          QStringLiteral("[OldNuk]\nDriver = PostgreSQL Unicode\nServername = %1\nPort = %2\n"
                                         "Database = %3\nUsername = %4\n")
                              .arg(m_peer->server().socketDir)
                              .arg(m_peer->server().port)
                              .arg(m_peer->name(), LocalServer::superUser())
                              .toUtf8()));
        // Statements and calls are recorded on the open connection.
        TMaavarBakara::OldSystemRunner = [this](QSqlDatabase &db, const QString &statement) {
            if (!db.isOpen())
                throw NukError(QStringLiteral("not connected"));
            m_statements << statement;
            if (!m_failOn.isEmpty() && statement.contains(m_failOn))
                throw NukError(QStringLiteral("<ERROR> refused"));
        };
        TMaavarBakara::OldSystemEvaluator = [this](QSqlDatabase &db, const QString &call) {
            if (!db.isOpen())
                throw NukError(QStringLiteral("not connected"));
            m_evaluated << call;
            return QStringLiteral("1");
        };
    }
    void cleanupTestCase()
    {
        TMaavarBakara::OldSystemRunner = nullptr;
        TMaavarBakara::OldSystemEvaluator = nullptr;
        m_peer.reset();
    }

    void init()
    {
        m_statements.clear();
        m_evaluated.clear();
        m_failOn.clear();
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P','Tower',1,0),('Q','Mall',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Adish) VALUES ('M1','Concrete',0),('M2','Steel',0),"
                                  "('MA','Old',1)"));
        // Invoice H1 of January bills 4 of note T1's line and all of T2's.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P',7,'H1','2026-01-20','2026-01-15'),"
                                  "('Q',7,'HQ','2026-01-20','2026-01-15')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Mash,Sp,Kam,KamMugash,Prc,PrcMugash,Fac,Tm,TmLn,TprLeHiyuv) VALUES "
            "('P',7,'H1',1,'M1','S1',4,4,5,5,1,'T1',1,NULL),('P',7,'H1',2,'M1','S1',10,10,5,5,1,'T2',1,NULL),"
            "('P',7,'H1',3,'MA',NULL,3,3,1,1,1,NULL,NULL,NULL),('P',7,'H1',4,'M2',NULL,1,1,100,100,1,NULL,NULL,'C1'),"
            "('Q',7,'HQ',1,'M1',NULL,1,1,1,1,1,NULL,NULL,NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P',7,'T1','2026-01-10'),('P',7,'T2','2026-01-11')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Mash,Sp,Kam,Prc,Fac) VALUES "
                                  "('P',7,'T1',1,'M1','S1',10,5,1),('P',7,'T2',1,'M1','S1',10,5,1)"));
        // What the last transfer left: one row of each project.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Rm (Pr,Spk,Mon,Mash,Kam,Alut) VALUES ('P',7,'2025-01-15','OLD',1,1),"
                                  "('Q',7,'2025-01-15','OLD',1,1)"));
        m_form = std::make_unique<TMaavarBakara>(*m_dm);
        m_form->FormShow();
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
    }

    // The project box shows the chosen project's name, the code going to
    // the transfer; the print settings' supplier and resource boxes show
    // names too.
    void boxesShowNames()
    {
        m_form->SetProject(QStringLiteral("Q"));
        QCOMPARE(m_form->NukListBoxNoDb1->text(), QStringLiteral("Mall"));
        QCOMPARE(m_form->Filter().Pr, QStringLiteral("Q"));
        Dunra::TMaavarPreRep &settings = *m_form->ReportSettings();
        settings.FormShow();
        QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), 7));
        settings.AllMash->setChecked(false);
        QVERIFY(m_dm->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("M2")));
        settings.Spk->RefreshText();
        settings.Mash->RefreshText();
        QCOMPARE(settings.Spk->text(), QStringLiteral("Cement"));
        QCOMPARE(settings.Mash->text(), QStringLiteral("Steel"));
    }

    // Neither source chosen: told, nothing changes. The older system's box
    // on, for a project not linked to it: refused, nothing changes; off:
    // transferred, and only the chosen project's rows are replaced.
    void refusalsAndScope()
    {
        const QStringList before = rm();
        choose(QStringLiteral("P"), 2);
        m_form->CheckBox1->setChecked(false);
        m_form->CheckBox2->setChecked(false);
        QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("לא נבחרו חשבוניות ו/או תעודות משלוח."));
        QCOMPARE(rm(), before);

        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET NukOdbcDsn='cache'"));
        m_form->FormShow();
        QVERIFY(m_form->CheckBox5->isEnabled() && m_form->CheckBox5->isChecked());
        choose(QStringLiteral("P"), 2);
        m_form->CheckBox1->setChecked(true);
        m_form->CheckBox2->setChecked(true);
        QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("לא מקושר לתת פרויקט במערכת נוק."));
        QCOMPARE(rm(), before);

        QTest::mouseClick(m_form->CheckBox5, Qt::LeftButton);
        QVERIFY(!m_form->CheckBox4->isEnabled());
        QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("בוצע!"));
        QCOMPARE(rm(), (QStringList{"P/M1/14/70", "P/M1/6/30", "P/M2/1/100", "Q/OLD/1/1"}));
    }

    // The delivery-note kinds: unlinked notes, unlinked lines, and every
    // line with its unbilled remainder (10 billed 4 gives 6; billed 10
    // gives nothing). An invoice and a note of one key: one Rm_Sp row, two
    // Rm rows. "Adish" never; a charged line only without the setting.
    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("skipCharged");
        QTest::addColumn<QStringList>("rmSp");
        QTest::addColumn<QStringList>("rm2");
        QTest::newRow("unlinked notes") << 0 << true << QStringList{"P/M1/S1/14/70"}
                                        << QStringList{"H1//M1/10", "H1//M1/4"};
        QTest::newRow("unlinked lines") << 1 << true << QStringList{"P/M1/S1/14/70"}
                                        << QStringList{"H1//M1/10", "H1//M1/4"};
        QTest::newRow("remainders") << 2 << true << QStringList{"P/M1/S1/20/100"}
                                    << QStringList{"/T1/M1/6", "H1//M1/10", "H1//M1/4"};
        QTest::newRow("charged lines kept") << 2 << false << QStringList{"P/M1/S1/20/100", "P/M2/*/1/100"}
                                            << QStringList{"/T1/M1/6", "H1//M1/10", "H1//M1/4", "H1//M2/1"};
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(bool, skipCharged);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HiyuvKbl_MashBafoal=%1").arg(skipCharged ? 1 : 0));
        choose(QStringLiteral("P"), kind);
        m_form->RunTransfer();
        QTEST(rows(QStringLiteral("SELECT Pr,Mash,Sp,Kam,Alut FROM nuk.Rm_Sp")), "rmSp");
        QTEST(rows(QStringLiteral("SELECT COALESCE(Hm,''),COALESCE(Tm,''),Mash,Kam FROM nuk.Rm2")), "rm2");
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Rm WHERE Mash='MA'")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT MIN(Mon) FROM nuk.Rm WHERE Pr='P'")).toDate(), QDate(2026, 1, 15));
    }

    // A failure half way leaves the tables as they were; a second transfer
    // of the same project waits for the first.
    void failureAndLock()
    {
        const QStringList before = rm();
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.refuse_rm2() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'disk full'; END $$;"
            "CREATE TRIGGER refuse_rm2 BEFORE INSERT ON nuk.Rm2 FOR EACH ROW EXECUTE FUNCTION nuk.refuse_rm2()"));
        choose(QStringLiteral("P"), 2);
        QVERIFY_THROWS_EXCEPTION(std::exception, m_form->RunTransfer());
        QCOMPARE(rm(), before);
        m_db->exec(QStringLiteral("DROP TRIGGER refuse_rm2 ON nuk.Rm2"));

        // Another user's transfer of P holds the lock: ours waits (here
        // until the wait limit), writing nothing.
        DbConnection other(QStringLiteral("OtherUser"));
        other.setConnectionString(
            QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
                .arg(m_db->server().socketDir)
                .arg(m_db->server().port)
                .arg(m_db->name(), LocalServer::superUser()));
        other.open();
        other.beginTransaction();
        other.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(current_schema() || '|MaavarBakara|' || 'P|P'))"));
        auto limit = NewSpeedQuery(m_dm->DB);
        limit->SQL << QStringLiteral("SET lock_timeout='300ms'");
        limit->ExecSQL();
        QVERIFY_THROWS_EXCEPTION(std::exception, m_form->RunTransfer());
        QCOMPARE(rm(), before);
        // Another project is not held up.
        choose(QStringLiteral("Q"), 2);
        m_form->RunTransfer();
        other.commit();
        choose(QStringLiteral("P"), 2);
        m_form->RunTransfer();
        QCOMPARE(rm(), (QStringList{"P/M1/14/70", "P/M1/6/30", "P/M2/1/100", "Q/M1/1/1"}));
    }

    // The completions: a resource given to a note row is written to its
    // TmDet line; identical items follow by supplier, or all of them with
    // "התעלם מספק"; clearing writes '' and factor 0; a refused write is
    // told and the row shows what is stored.
    void completions()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (8,'Steel')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P',8,'H8','2026-01-20','2026-01-15')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Kam,KamMugash,Prc,PrcMugash,Fac) VALUES "
                                  "('P',7,'H1',5,'X1',1,1,1,1,1),('P',8,'H8',1,'X1',1,1,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Kam,Prc,Fac) VALUES ('P',7,'T1',2,'X1',2,1,1)"));
        choose(QStringLiteral("P"), 2);
        Dunra::TMaavarBakaraHashlamot w(*m_dm, *m_form);
        QVERIFY(w.LoadItems());
        QCOMPARE(w.Query->RecordCount(), 3);
        QVERIFY(w.Query->Locate(QStringLiteral("Tm;Ln"), QVariantList{QStringLiteral("T1"), 2}));
        w.AssignMash(QStringLiteral("M2"));
        QCOMPARE(w.Query->FieldByName(QStringLiteral("TeurMash")).AsString(), QStringLiteral("Steel"));
        QCOMPARE(rows(QStringLiteral("SELECT Tm,Ln,Mash,Fac FROM nuk.TmDet WHERE Item='X1'")), QStringList{"T1/2/M2/1"});

        QCOMPARE(w.LinkSameItems(), 2);
        QCOMPARE(rows(QStringLiteral("SELECT Hm,COALESCE(Mash,'-') FROM nuk.HmDet WHERE Item='X1'")),
                 (QStringList{"H1/M2", "H8/-"}));
        w.CheckBox1->setChecked(true);
        QCOMPARE(w.LinkSameItems(), 3);
        QCOMPARE(rows(QStringLiteral("SELECT Hm,Mash FROM nuk.HmDet WHERE Item='X1'")), (QStringList{"H1/M2", "H8/M2"}));

        QVERIFY(w.Query->Locate(QStringLiteral("Hm"), QStringLiteral("H8")));
        QTest::mouseClick(w.SpeedButton4, Qt::LeftButton);
        QCOMPARE(rows(QStringLiteral("SELECT Mash,Fac FROM nuk.HmDet WHERE Hm='H8'")), QStringList{"/0"});

        m_db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.refuse_hmdet() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'locked'; END $$;"
            "CREATE TRIGGER refuse_hmdet BEFORE UPDATE ON nuk.HmDet FOR EACH ROW EXECUTE FUNCTION nuk.refuse_hmdet()"));
        QVERIFY(w.Query->Locate(QStringLiteral("Hm"), QStringLiteral("H8")));
        w.AssignMash(QStringLiteral("M1"));
        QCOMPARE(rows(QStringLiteral("SELECT Mash,Fac FROM nuk.HmDet WHERE Hm='H8'")), QStringList{"/0"});
        QVERIFY(w.Query->Locate(QStringLiteral("Hm"), QStringLiteral("H8")));
        QCOMPARE(w.Query->FieldByName(QStringLiteral("Mash")).AsString(), QString());
    }

    // Down on the last row of the completions stays there: no blank row is
    // added to the list and nothing is written.
    void completionsDownOnLastRow()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Kam,Prc,Fac) VALUES ('P',7,'T1',2,'X1',2,1,1)"));
        choose(QStringLiteral("P"), 2);
        Dunra::TMaavarBakaraHashlamot w(*m_dm, *m_form);
        QVERIFY(w.LoadItems());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int count = w.Query->RecordCount();
        const int stored = m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt();
        QVERIFY(count > 0);
        QApplication::setActiveWindow(&w);
        w.NukGrid1->setFocus();
        w.Query->Last();
        QTest::keyClick(w.NukGrid1, Qt::Key_Down);
        QCOMPARE(w.Query->State(), TDataSetState::dsBrowse);
        QCOMPARE(w.Query->RecordCount(), count);
        QTest::keyClick(w.NukGrid1, Qt::Key_Down);
        QCOMPARE(w.Query->RecordCount(), count);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), stored);
    }

    // The rows of an execution report as "Pr/Mash/document/Kam" in print
    // order ("-" for no resource).
    static QStringList reportRows(Dunra::TMaavarRep &rep)
    {
        bool print = true;
        rep.BeforePrint(rep, print);
        QStringList out;
        for (rep.Query->First(); !rep.Query->Eof(); rep.Query->Next()) {
            TField &mash = rep.Query->FieldByName(QStringLiteral("Mash"));
            const QString doc = rep.Query->FieldByName(QStringLiteral("Hm")).AsString() +
                                rep.Query->FieldByName(QStringLiteral("Tm")).AsString();
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(rep.Query->FieldByName(QStringLiteral("Pr")).AsString(), mash.IsNull() ? QStringLiteral("-") : mash.AsString(),
                            doc)
                       .arg(rep.Query->FieldByName(QStringLiteral("Kam")).AsFloat());
        }
        return out;
    }
    static QStringList printed(TQuickRep &rep)
    {
        rep.Prepare();
        QStringList all;
        for (const TReportPage &page : rep.QRPrinter()->Document().pages)
            all << page.Texts();
        return all;
    }

    // The execution report takes the transfer's own lines: no resource
    // ('' or none) first under its caption, "Adish" never, a note's
    // unbilled remainder; the print settings' supplier, resource (a code
    // with a quote is only a value) and month narrow it; the button
    // previews the chosen sources' reports in one.
    void executionReport()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (8,'Steel')"));
        m_dm->Tb_Spk->Close();
        m_dm->Tb_Spk->Open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Adish) VALUES ('Q''1','Quoted',0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P',8,'H8','2025-12-20','2025-12-15')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Mash,Kam,KamMugash,Prc,PrcMugash,Fac) VALUES "
                                  "('P',7,'H1',5,NULL,2,2,1,1,1),('P',7,'H1',6,'',3,3,1,1,1),('P',8,'H8',1,'Q''1',7,7,1,1,1)"));
        choose(QStringLiteral("P"), 2);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HiyuvKbl_MashBafoal=1"));
        Dunra::TMaavarPreRep &settings = *m_form->ReportSettings();
        settings.FormShow();
        for (m_dm->Tb_Spk->First(); !m_dm->Tb_Spk->Eof(); m_dm->Tb_Spk->Next())
            if (m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).IsNull())
                break;
        settings.AllMash->setChecked(true);
        settings.AllMon->setChecked(true);
        settings.Refresh();
        Dunra::TMaavarHmRep hm(*m_dm, *m_form, settings);
        Dunra::TMaavarTmRep tm(*m_dm, *m_form, settings);
        QCOMPARE(reportRows(hm), (QStringList{"P/-/H1/2", "P/-/H1/3", "P/M1/H1/4", "P/M1/H1/10", "P/Q'1/H8/7"}));
        QCOMPARE(reportRows(tm), QStringList{"P/M1/T1/6"});
        const QStringList texts = printed(hm);
        QVERIFY(texts.contains(QStringLiteral("דו\"ח ביצוע - חשבוניות")));
        const int none = texts.indexOf(QStringLiteral("פריטים ללא שיוך למשאב!"));
        const auto m1 = std::find_if(texts.cbegin(), texts.cend(), [](const QString &t) { return t.startsWith(QLatin1String("M1 Concrete")); });
        QVERIFY(none >= 0 && m1 != texts.cend() && none < int(m1 - texts.cbegin()));
        QVERIFY(texts.contains(QStringLiteral("Tower")) && texts.contains(QStringLiteral("12/25")));

        // Supplier 8, the quoted resource, December: only its line.
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), 8));
        QTest::mouseClick(settings.AllMash, Qt::LeftButton);
        QVERIFY(settings.Mash->isEnabled() && settings.MashBtn->isEnabled());
        QVERIFY(m_dm->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("Q'1")));
        settings.Mash->RefreshText();
        QTest::mouseClick(settings.AllMon, Qt::LeftButton);
        settings.Mon->SetAsDateTime(QDate(2025, 12, 1));
        QCOMPARE(reportRows(hm), QStringList{"P/Q'1/H8/7"});
        settings.Mon->SetAsDateTime(QDate(2026, 1, 1));
        QCOMPARE(reportRows(hm), QStringList());
        // "כולם" off with no resource picked lists nothing.
        settings.Mash->ClearSilently();
        settings.AllMon->setChecked(true);
        settings.Refresh();
        QCOMPARE(reportRows(hm), QStringList());
        settings.hide();

        // The button: the settings, then one preview of the chosen sources.
        for (m_dm->Tb_Spk->First(); !m_dm->Tb_Spk->Eof(); m_dm->Tb_Spk->Next())
            if (m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).IsNull())
                break;
        settings.AllMash->setChecked(true);
        settings.Refresh();
        QStringList titles;
        m_form->AskReportSettings = [](Dunra::TMaavarPreRep &) { return true; };
        int notesPages = 0;
        m_form->ShowReport = [&](TQRCompositeReport &c) {
            c.Prepare();
            for (TQuickRep *r : c.Reports())
                titles << r->ReportTitle;
            // The delivery-note report's column titles stand only on sheets
            // under its own title, never at the foot of the invoices' sheet.
            for (const TReportPage &page : c.QRPrinter()->Document().pages) {
                const QStringList t = page.Texts();
                if (t.contains(QStringLiteral("תעודת משלוח"))) {
                    ++notesPages;
                    QVERIFY(t.contains(QStringLiteral("דו\"ח ביצוע - תעודות משלוח")));
                    QVERIFY(!t.contains(QStringLiteral("חשבונית")));
                }
            }
        };
        QVERIFY(m_form->BitBtn1->isEnabled());
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QCOMPARE(titles, (QStringList{"דו\"ח ביצוע - חשבוניות", "דו\"ח ביצוע - תעודות משלוח"}));
        QCOMPARE(notesPages, 1);
        // The main window's supplier is its own again.
        QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), 7));
        m_form->AskReportSettings = [&](Dunra::TMaavarPreRep &) {
            return m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), 8);
        };
        titles.clear();
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QCOMPARE(m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger(), 7);
        titles.clear();
        m_form->CheckBox1->setChecked(false);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QCOMPARE(titles, QStringList{"דו\"ח ביצוע - תעודות משלוח"});
        QVERIFY(m_form->isEnabled());
    }

    // The window's report entries, found from its buttons ("דו\"ח ביצוע",
    // "דו\"ח חוסרים"), each walked or skipped with its reason: the
    // execution report of invoice and delivery-note lines of 9-digit and
    // negative quantities and prices, codes as long as their columns hold
    // and long names prints every value whole.
    void everyPrintoutPrintsValuesWhole()
    {
        const auto longest = [this](const char *table, const char *column) {
            return value(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns WHERE "
                                        "table_schema='nuk' AND table_name='%1' AND column_name='%2'")
                             .arg(QLatin1String(table), QLatin1String(column)))
                .toInt();
        };
        const auto code = [](int length) {
            QString out;
            while (out.size() < length)
                out += QStringLiteral("1234567890");
            return out.left(length);
        };
        const QString item = code(longest("hmdet", "item")), hm = code(longest("hm", "hm")), tm = code(longest("tm", "tm"));
        QVERIFY(item.size() >= 10 && hm.size() >= 10 && tm.size() >= 10);
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (9,'חברת הברזל והפלדה לבניין ולתשתיות בע\"מ')"));
        m_dm->Tb_Spk->Close();
        m_dm->Tb_Spk->Open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Adish) VALUES "
                                  "('100001','בטון מובא ב-30 עם תוספת איטום ושאיבה לקומות עליונ',0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P',9,'%1','2026-01-20','2026-01-15')").arg(hm));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Teur,Mash,Kam,KamMugash,Prc,PrcMugash,Fac) VALUES "
            "('P',9,'%1',1,'%2','ברזל מצולע בקוטר 12 מ\"מ כולל כיפוף וקשירה באתר','100001',123456789.125,123456789.125,"
            "987654321.5,987654321.5,1),"
            "('P',9,'%1',2,'%2','זיכוי על ברזל שהוחזר לספק','100001',-1250000.5,-1250000.5,-1250000.75,-1250000.75,1)")
                       .arg(hm, item));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P',9,'%1','2026-01-12')").arg(tm));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,Mash,Kam,Prc,Fac) VALUES "
                                  "('P',9,'%1',1,'%2','ברזל מצולע בקוטר 12 מ\"מ כולל כיפוף וקשירה באתר','100001',"
                                  "-123456789.125,987654321.5,1)")
                       .arg(tm, item));
        choose(QStringLiteral("P"), 2);
        // Every supplier, every resource, every month.
        Dunra::TMaavarPreRep &settings = *m_form->ReportSettings();
        settings.FormShow();
        for (m_dm->Tb_Spk->First(); !m_dm->Tb_Spk->Eof(); m_dm->Tb_Spk->Next())
            if (m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).IsNull())
                break;
        settings.AllMash->setChecked(true);
        settings.AllMon->setChecked(true);
        settings.Refresh();
        m_form->AskReportSettings = [](Dunra::TMaavarPreRep &) { return true; };
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        PrintEntryWalk walk;
        const QStringList found = PrintEntryWalk::PrintEntriesOf(m_form.get());
        QVERIFY2(found.contains(QStringLiteral("BitBtn1")) && found.contains(QStringLiteral("BitBtn4")),
                 qPrintable(found.join(QStringLiteral(", "))));
        walk.Run(QStringLiteral("BitBtn1"), [this] { QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton); }, m_form->BitBtn1);
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        const QStringList unwalked = walk.Unwalked(
            m_form.get(), {{QStringLiteral("BitBtn4"),
                            QStringLiteral("shortages: the completions window on screen, without a print")}});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        QCOMPARE(int(walk.Printouts()), 1);
        // Named after the report (its print job and the PDF kept from it).
        QCOMPARE(walk.Kept().front().title, QStringLiteral("דו\"ח ביצוע"));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        QVERIFY2(walk.otherTotals.isEmpty(), qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        // The values were printed at all (a whole value is only checked
        // where it prints).
        QStringList texts;
        for (const TReportPage &page : walk.Kept().front().pages.pages)
            texts << page.Texts();
        for (const QString &v : {QStringLiteral("123,456,789.125"), QStringLiteral("-123,456,789.125"),
                                 QStringLiteral("987,654,321.50"), QStringLiteral("-1,250,000.500"),
                                 QStringLiteral("-1,250,000.75"), item, hm, tm})
            QVERIFY2(texts.contains(v), qPrintable(v));
        m_form->hide();
    }

    // A transfer with "עדכן מערכת נוק": after the local commit the
    // sub-project's previous transfer is cleared, the totals are sent (the
    // code's quote removed, the month as yymm) and then the suppliers;
    // only then "בוצע!". A refused statement, a refused supplier list and
    // a data source that cannot be reached are told, never followed by
    // "בוצע!", and the local tables keep the transfer.
    void oldSystem()
    {
        linkOldSystem();
        QVERIFY(m_form->CheckBox5->isChecked() && m_form->CheckBox4->isChecked());
        QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("בוצע!"));
        QCOMPARE(m_evaluated, QStringList{"$$MAAVAR0^CACHE7(\"A1\")"});
        QCOMPARE(m_statements.size(), 2);
        QVERIFY(m_statements.first().startsWith(QLatin1String("SELECT \n$$MAAVAR^CACHE7(")));
        QVERIFY(m_statements.first().endsWith(QLatin1String("\nFROM NUK.Dumy")));
        QStringList totals = sentCalls(QStringLiteral("$$MAAVAR^"));
        totals.sort();
        QCOMPARE(totals, (QStringList{"$$MAAVAR^CACHE7(\"A1\",\"S7\",\"2601\",\"M1\",\"14\",\"70.0\")",
                                      "$$MAAVAR^CACHE7(\"A1\",\"S7\",\"2601\",\"M1\",\"6\",\"30.0\")",
                                      "$$MAAVAR^CACHE7(\"A1\",\"S7\",\"2601\",\"M2\",\"1\",\"100.0\")"}));
        QVERIFY(sentCalls(QStringLiteral("$$MVRSPK^")).contains(QStringLiteral("$$MVRSPK^CACHE7(\"S7\",\"Cement\")")));
        QCOMPARE(rm(), (QStringList{"P/M1/14/70", "P/M1/6/30", "P/M2/1/100", "Q/OLD/1/1"}));

        // Without the clearing box nothing is cleared.
        m_evaluated.clear();
        m_form->CheckBox4->setChecked(false);
        QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_evaluated, QStringList());

        struct TCase
        {
            const char *name;
            const char *failOn; // '' with a data source that is not there
        };
        for (const TCase &c : {TCase{"totals refused", "$$MAAVAR^"}, TCase{"suppliers refused", "$$MVRSPK^"},
                               TCase{"no data source", ""}}) {
            m_db->exec(QStringLiteral("DELETE FROM nuk.Rm"));
            m_failOn = QLatin1String(c.failOn);
            if (m_failOn.isEmpty())
                m_db->exec(QStringLiteral("UPDATE nuk.Setup SET NukOdbcDsn='Nowhere'"));
            m_ui.messages.clear();
            m_ui.errors.clear();
            QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
            QVERIFY2(m_ui.errors.size() == 1 && m_ui.errors.first().contains(QStringLiteral("העדכון במערכת נוק נכשל")),
                     c.name);
            QVERIFY2(!m_ui.messages.contains(QStringLiteral("בוצע!")), c.name);
            QVERIFY2(rm().contains(QStringLiteral("P/M1/14/70")), c.name);
        }
    }

    // The texts of the calls: statements of at most 51 calls, the month
    // as yymm, amounts "0.0#####", an empty quantity as NULL, no resource
    // under the default one or not at all, a supplier without its own
    // code under its number, its name in DOS Hebrew, visual order, with
    // its quotes doubled.
    void oldSystemTexts()
    {
        for (int n : {0, 1, 51, 52, 103}) {
            const QStringList calls(n, QStringLiteral("c()"));
            const QStringList st = TMaavarBakara::CallStatements(calls);
            QCOMPARE(st.size(), (n + 50) / 51);
            int sent = 0;
            for (const QString &s : st) {
                const int inOne = int(s.split(QLatin1Char('\n')).count(QStringLiteral("c()")));
                QVERIFY(inOne >= 1 && inOne <= 51);
                sent += inOne;
            }
            QCOMPARE(sent, n);
        }
        QCOMPARE(TMaavarBakara::BuildMaavarArgs(QStringLiteral("T"), QStringLiteral("9"), QDate(2024, 3, 15),
                                                QStringLiteral("M1"), 2.5, 1234.1234567),
                 QStringLiteral("\"T\",\"9\",\"2403\",\"M1\",\"2.5\",\"1234.123457\""));
        QCOMPARE(EmptyArgumentsToNull(QStringLiteral("$$MAAVAR^CACHE7(") +
                                      TMaavarBakara::BuildMaavarArgs(QStringLiteral("T"), QStringLiteral("9"),
                                                                     QDate(2024, 12, 1), QStringLiteral("M1"), QVariant(), 0.5) +
                                      QStringLiteral(")")),
                 QStringLiteral("$$MAAVAR^CACHE7(\"T\",\"9\",\"2412\",\"M1\",NULL,\"0.5\")"));
        // Hebrew alef = 0x80, bet = 0x81 in the DOS code page.
        QCOMPARE(TMaavarBakara::SupplierCall(QStringLiteral("8"), QStringLiteral("אב \"ג")),
                 QStringLiteral("$$MVRSPK^CACHE7(\"8\",\"") + QString::fromLatin1(AnsiHebToOem(QStringLiteral("אב \"ג")))
                                                                .replace(QLatin1String("\""), QLatin1String("\"\"")) +
                     QStringLiteral("\")"));
        QCOMPARE(QString::fromLatin1(AnsiHebToOem(QStringLiteral("אב"))), QString::fromLatin1("\x81\x80"));
        // A supplier's empty name stays an empty text.
        QCOMPARE(TMaavarBakara::SupplierCall(QStringLiteral("A\"1"), QString()), QStringLiteral("$$MVRSPK^CACHE7(\"A1\",\"\")"));

        // Totals without a resource: under DfltMash, or left out.
        linkOldSystem();
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (9,'Nine')"));
        m_form->SentTotals = {{QStringLiteral("P"), 9, QDate(2024, 3, 15), QString(), 1.0, 2.0}};
        m_form->CheckBox4->setChecked(false);
        m_form->SendToNuk();
        QCOMPARE(sentCalls(QStringLiteral("$$MAAVAR^")), QStringList());
        QVERIFY(sentCalls(QStringLiteral("$$MVRSPK^")).contains(QStringLiteral("$$MVRSPK^CACHE7(\"9\",\"Nine\")")));
        m_statements.clear();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DfltMash='DF'"));
        m_form->SendToNuk();
        QCOMPARE(sentCalls(QStringLiteral("$$MAAVAR^")),
                 QStringList{"$$MAAVAR^CACHE7(\"A1\",\"9\",\"2403\",\"DF\",\"1\",\"2.0\")"});
    }

    // Every statement comes from the one builder: the project condition,
    // the month bounds and the resource test are in each shape.
    void oneBuilder()
    {
        Dunra::TMaavarFilter all;
        all.ActiveProjectsWhere = QStringLiteral("Active=1");
        for (auto source : {Dunra::TMaavarSource::Invoices, Dunra::TMaavarSource::NotesUnlinked,
                            Dunra::TMaavarSource::LinesUnlinked, Dunra::TMaavarSource::NotesRemainder})
            for (auto shape : {Dunra::TMaavarShape::Totals, Dunra::TMaavarShape::SpaceTotals, Dunra::TMaavarShape::Lines,
                               Dunra::TMaavarShape::Missing, Dunra::TMaavarShape::Report}) {
                const QString sql = Dunra::MaavarSelect(source, shape, all);
                QVERIFY(sql.contains(QLatin1String("a.Pr IN (SELECT Pr FROM Pr WHERE Active=1 AND IsMihraz=0)")));
                QVERIFY(sql.contains(QLatin1String(":Mon")));
                QCOMPARE(sql.contains(QLatin1String(":TmMonLimit")), source != Dunra::TMaavarSource::Invoices);
                QCOMPARE(sql.contains(QLatin1String("COALESCE(m.Adish,0)=0")), shape != Dunra::TMaavarShape::Missing);
            }
    }
};

QTEST_MAIN(tst_MaavarBakara)
#include "tst_MaavarBakara.moc"
