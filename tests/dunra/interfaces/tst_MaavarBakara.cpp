// The control transfer on one real database fixture: the refusals, the
// delivery-note kinds, "Adish" resources, invoice and note rows of one key,
// lines charged to a contractor, the chosen project's scope, a failure half
// way and a second transfer of the same project.
#include "dunra/interfaces/MaavarBakara.h"
#include "dunra/interfaces/MaavarSql.h"
#include "dunra/interfaces/MaavarBakaraHashlamot.h"

#include "dunra/documents/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukMonth.h"
#include "ui/controls/SpeedButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

using Dunra::TMaavarBakara;

class tst_MaavarBakara : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<TMaavarBakara> m_form;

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

private Q_SLOTS:
    void init()
    {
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

    // Every statement comes from the one builder: the project condition,
    // the month bounds and the resource test are in each shape.
    void oneBuilder()
    {
        Dunra::TMaavarFilter all;
        all.ActiveProjectsWhere = QStringLiteral("Active=1");
        for (auto source : {Dunra::TMaavarSource::Invoices, Dunra::TMaavarSource::NotesUnlinked,
                            Dunra::TMaavarSource::LinesUnlinked, Dunra::TMaavarSource::NotesRemainder})
            for (auto shape : {Dunra::TMaavarShape::Totals, Dunra::TMaavarShape::SpaceTotals, Dunra::TMaavarShape::Lines,
                               Dunra::TMaavarShape::Missing}) {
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
