// The export coding and contractor charges of a supplier invoice on a real
// database, the outside budget tables in stand-in schemas: the project's
// defaults, the vendor lists, the export row written only when complete and
// refreshed keeping its export mark, the outside names mapped and refused,
// the blocked invoice, and the charges' totals and refusals.
#include "dunra/interfaces/ExportHiuvim.h"
#include "dunra/interfaces/ExportHm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "business/ExportBudgetSource.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Builds a small project, supplier and invoice in a new database for each test, then drives the
// export coding and the contractor charges through their classes and checks the outcome with plain
// SQL. The data module holds the opened invoice, the export object works on that invoice, and the
// charges use both. Outside budget names go through a map to schemas created in the same test
// database, so no other server is needed. A coding has to be saved before charges can be loaded,
// and a complete one also writes the export row.
class tst_ExportHm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Collects the messages shown to the user; blocked() reads the refusal text from here.
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::TExportHm> m_export;

    void exec(const QString &sql) { m_db->exec(sql); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    // Two outside names lead to the same schema, so a result of tavin0 for x3 can only come from
    // the map and not from the name itself. The vendor table sits in the schema named shared.
    static QHash<QString, QString> map()
    {
        return {{QStringLiteral("tavin0"), QStringLiteral("tavin0")},
                {QStringLiteral("x3"), QStringLiteral("tavin0")},
                {QStringLiteral("MegabudgetSharedTables"), QStringLiteral("shared")}};
    }
    Dunra::TExportCoding complete(const QString &description = QStringLiteral("Cement"))
    {
        Dunra::TExportCoding c;
        const char *codes[] = {"C1", "P01", "S1", "A", "B"};
        for (int i = 0; i < 5; ++i)
            c.Level[i] = QLatin1String(codes[i]);
        c.VendorTypeCode = QStringLiteral("T1");
        c.VendorCode = QStringLiteral("V1");
        c.Description = description;
        return c;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so changes made by
    // one test don't reach the next.
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        // The customer number is cached outside the database. Without this reset, the 1310 set in
        // vendorLists() could carry over into the next test's new database.
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // S2 is inserted before S1, so proposing S1 depends on the order of the codes and not on
        // that of the rows. S0 would sort first of all but belongs to project P02, so it shows up
        // if the project is left out of the search.
        exec(QStringLiteral("CREATE SCHEMA tavin0; CREATE SCHEMA shared;"
                            "CREATE TABLE tavin0.tblLevel1 (Level1Code varchar(3), Level1Description varchar(50));"
                            "CREATE TABLE tavin0.tblLevel2 (Level1Code varchar(3), Level2Code varchar(5), Level2Description varchar(50));"
                            "CREATE TABLE tavin0.tblLevel3 (Level1Code varchar(3), Level2Code varchar(5), Level3Code varchar(10), "
                            "Level3Description varchar(50));"
                            "CREATE TABLE shared.tblVendor (VendorTypeCode varchar(5), VendorCode varchar(10), VendorName varchar(50));"
                            "INSERT INTO tavin0.tblLevel1 VALUES ('C1','Company');"
                            "INSERT INTO tavin0.tblLevel2 VALUES ('C1','P01','Project');"
                            "INSERT INTO tavin0.tblLevel3 VALUES ('C1','P01','S2','Second'),('C1','P01','S1','First'),"
                            "('C1','P02','S0','Other');"
                            "INSERT INTO shared.tblVendor VALUES ('T1','V1','Cement Ltd'),('T1','V2','Pumps'),('T2','V3','Steel')"));
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,RamdorLevel1Code,RamdorLevel2Code) VALUES ('P1','Tower',1,'C1','P01')"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,AhuzMam,UserMazin,TotMugashWithMam) "
                            "VALUES ('P1',7,'H1','2026-03-01','2026-03-15','2026-04-01',1,17,'dana',2574)"));
        // Approved is 20 x 100 = 2,000 and submitted is 22 x 100 = 2,200; with 17% VAT the
        // submitted total is the 2,574 stored in the invoice header.
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,Prc,KamMugash,PrcMugash) VALUES "
                            "('P1',7,'H1',1,20,100,22,100)"));
        // The export object works on the invoice opened here, so the rows above must already
        // exist.
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"));
        m_export = std::make_unique<Dunra::TExportHm>(*m_dm);
        m_export->SetBudgetSource(std::make_unique<TSchemaBudgetSource>(m_dm->DB, QStringLiteral("P1"), map()));
    }
    // Released in reverse order of creation: the export object refers to the data module, which
    // works on the database.
    void cleanup()
    {
        m_export.reset();
        m_dm.reset();
        m_db.reset();
    }

    // The project's defaults fill and lock company, project and the first
    // clause; a coded invoice keeps its codes.
    void defaults()
    {
        // Nothing is coded yet, so the first two codes come from the project's row and the third
        // from the first clause under C1 and P01. The fourth level has no default and stays open.
        Dunra::TExportCoding c = m_export->ProposeCoding();
        QCOMPARE(c.Level[0], QStringLiteral("C1"));
        QCOMPARE(c.Level[1], QStringLiteral("P01"));
        QCOMPARE(c.Level[2], QStringLiteral("S1"));
        QVERIFY(c.Locked[0] && c.Locked[1] && c.Locked[2] && !c.Locked[3]);
        Dunra::TExportCoding own = complete();
        // C9 differs from the project's C1, so getting it back proves that the saved code wins
        // over the default.
        own.Level[0] = QStringLiteral("C9");
        m_export->SaveCoding(own);
        c = m_export->ProposeCoding();
        QCOMPARE(c.Level[0], QStringLiteral("C9"));
        QVERIFY(!c.Locked[0] && !c.Locked[2]);
    }

    // The vendor list follows the level-1 code's vendor type: none without
    // one, every vendor at customer 1310.
    void vendorLists()
    {
        QCOMPARE(m_export->VendorCount(QStringLiteral("C1")), 0);
        exec(QStringLiteral("INSERT INTO nuk.ExportLevel1ToVendor (Level1Code,VendorTypeCode) VALUES ('C1','T1')"));
        QCOMPARE(m_export->VendorCount(QStringLiteral("C1")), 2);
        // The new number takes effect only once the cache is dropped.
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1310"));
        ResetCustomerNumberCache();
        // C9 has no vendor type linked to it, so the count of 3 is the whole vendor table, T1 and
        // T2 together.
        QCOMPARE(m_export->VendorCount(QStringLiteral("C9")), 3);
    }

    // Incomplete: no export row, "חסר" in red, no charges. Complete: the
    // row with blanks for control characters; a second save keeps the
    // export mark and the first time, and stamps the update.
    void exportRow()
    {
        QList<Dunra::TExportStatus> shown;
        // Statuses are appended as they are reported, so shown.last() is the one left by the
        // latest call.
        m_export->StatusView = [&shown](const Dunra::TExportStatus &s) { shown << s; };
        Dunra::TExportCoding c = complete();
        // One missing level is enough to make the coding incomplete.
        c.Level[4].clear();
        m_export->SaveCoding(c);
        QVERIFY(!m_export->SaveExportData());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ExportHmData")).toInt(), 0);
        QCOMPARE(shown.last().Text, QStringLiteral("חסר"));
        QCOMPARE(shown.last().Color, QColor(Qt::red));
        QVERIFY(!shown.last().ChargesEnabled);

        // Saving a complete coding writes the export row by itself; SaveExportData() isn't called
        // before the checks below. Tab, CR and LF are replaced one for one, which is why two
        // blanks stand before "March".
        m_export->SaveCoding(complete(QStringLiteral("Cement\tbags\r\nMarch")));
        QCOMPARE(shown.last().Text, QStringLiteral("מעודכן"));
        QVERIFY(shown.last().ChargesEnabled);
        const QString row = QStringLiteral("SELECT %1 FROM nuk.ExportHmData WHERE Pr='P1' AND Spk=7 AND Hm='H1'");
        QCOMPARE(value(row.arg(QStringLiteral("Description"))).toString(), QStringLiteral("Cement bags  March"));
        QCOMPARE(value(row.arg(QStringLiteral("TotalMugash"))).toDouble(), 2200.0);
        QCOMPARE(value(row.arg(QStringLiteral("TotalMeushar"))).toDouble(), 2000.0);
        QCOMPARE(value(row.arg(QStringLiteral("IsMass"))).toInt(), 1);
        QCOMPARE(value(row.arg(QStringLiteral("DbName"))).toString(), QStringLiteral("tavin0"));
        QVERIFY(value(row.arg(QStringLiteral("TimeUpdated"))).isNull());
        // The mark and an old time are set by hand, so the second save can be seen to leave both
        // alone while the total is worked out again: 30 x 100 = 3,000.
        exec(QStringLiteral("UPDATE nuk.ExportHmData SET IsExported=1, TimeInserted='2026-01-01'"));
        exec(QStringLiteral("UPDATE nuk.HmDet SET KamMugash=30"));
        QVERIFY(m_export->SaveExportData());
        QCOMPARE(value(row.arg(QStringLiteral("IsExported"))).toInt(), 1);
        QCOMPARE(value(row.arg(QStringLiteral("TimeInserted"))).toDateTime(), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        QVERIFY(!value(row.arg(QStringLiteral("TimeUpdated"))).isNull());
        QCOMPARE(value(row.arg(QStringLiteral("TotalMugash"))).toDouble(), 3000.0);
    }

    // An invoice number of 36 characters is exported whole.
    void longInvoiceNumber()
    {
        const QString number = QStringLiteral("INV-2026-03-000000000000000000000036");
        QCOMPARE(number.size(), 36);
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,SugSevev) VALUES ('P1',7,'%1','2026-03-01',"
                            "'2026-03-15',1)").arg(number));
        // This invoice becomes the current one, and the coding below is saved to it. It has no
        // lines, yet its export row is still written.
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, number);
        m_export->SaveCoding(complete());
        QCOMPARE(value(QStringLiteral("SELECT MisHesh FROM nuk.ExportHmData")).toString(), number);
    }

    // Outside names reach SQL only through the configured map.
    void outsideNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("schema");
        // An empty schema means that the name must be refused. In "SRV.[x3]" the server part and
        // the brackets are dropped, and the remaining x3 is looked up in the map.
        QTest::newRow("plain") << "tavin0" << "tavin0";
        QTest::newRow("server and brackets") << "SRV.[x3]" << "tavin0";
        QTest::newRow("not mapped") << "tavin1" << "";
        QTest::newRow("statement in the name") << "x3;DROP TABLE Hm" << "";
    }
    void outsideNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, schema);
        TSchemaBudgetSource source(m_dm->DB, QStringLiteral("P1"), map());
        if (schema.isEmpty())
            QVERIFY_THROWS_EXCEPTION(NukError, source.SchemaOf(name));
        else
            QCOMPARE(source.SchemaOf(name), schema);
        // A mapped schema that doesn't exist is noticed only when the levels are read, not on
        // construction, and is reported as a NukError.
        TSchemaBudgetSource wrong(m_dm->DB, QStringLiteral("P1"), {{QStringLiteral("tavin0"), QStringLiteral("no_schema")}});
        QVERIFY_THROWS_EXCEPTION(NukError, wrong.Levels(1, {}));
    }

    // A blocked invoice stops the action with NukAbort, after a message that carries the stored
    // reason.
    void blocked()
    {
        m_export->CheckNotBlocked();
        // The block is set by SQL while the invoice is already open and isn't reopened, so the
        // check has to see the database's present state.
        exec(QStringLiteral("UPDATE nuk.Hm SET HasumLeEishur=1, HasumLeEishurRem='price dispute'"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_export->CheckNotBlocked());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("חשבונית זו חסומה לאישור. הסיבה לחסימה:\nprice dispute"));
    }

    // 1,000 + 10 % of a 2,200 invoice: 1,100 and 50 %; a vendor charged
    // twice, or an uncoded invoice, is refused.
    void charges()
    {
        QCOMPARE(Dunra::TExportHiuvim::TotalHiuv(1000.0, 10.0), 1100.0);
        // A null amount counts as zero, and a percentage of a zero invoice total is null instead
        // of a division by zero.
        QCOMPARE(Dunra::TExportHiuvim::TotalHiuv(QVariant(), 10.0), 0.0);
        QVERIFY(Dunra::TExportHiuvim::Ahuz(1100, 0).isNull());
        Dunra::TExportHiuvim charges(*m_dm, *m_export);
        // No coding has been saved yet, so loading is refused and leaves no charge rows behind.
        QVERIFY_THROWS_EXCEPTION(NukAbort, charges.LoadCharges());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmExportHiuvim")).toInt(), 0);

        m_export->SaveCoding(complete());
        charges.LoadCharges();
        charges.AddCharge(QStringLiteral("V2"), 1000, 10, QStringLiteral("pump"));
        const QString row = QStringLiteral("SELECT %1 FROM nuk.HmExportHiuvim WHERE ToVendorCode='V2'");
        QCOMPARE(value(row.arg(QStringLiteral("TotalHiuv"))).toDouble(), 1100.0);
        // The base is the submitted total without VAT: 1,100 / 2,200 = 50%. The approved 2,000
        // would give 55%.
        QCOMPARE(value(row.arg(QStringLiteral("Ahuz"))).toDouble(), 50.0);
        // The charge stores names as well as codes, looked up in the outside tables: V2 is the
        // vendor charged, V1 the one from the coding.
        QCOMPARE(value(row.arg(QStringLiteral("ToVendorDescription"))).toString(), QStringLiteral("Pumps"));
        QCOMPARE(value(row.arg(QStringLiteral("FromVendorDescription"))).toString(), QStringLiteral("Cement Ltd"));
        QCOMPARE(value(row.arg(QStringLiteral("Level2Description"))).toString(), QStringLiteral("Project"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, charges.AddCharge(QStringLiteral("V2"), 5, 0, QString()));
        // V3 is listed only under vendor type T2, while the coding carries T1. Neither refused
        // charge leaves a row, so the count below stays at 1.
        QVERIFY_THROWS_EXCEPTION(NukAbort, charges.AddCharge(QStringLiteral("V3"), 5, 0, QString()));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmExportHiuvim")).toInt(), 1);
    }
};

QTEST_MAIN(tst_ExportHm)
#include "tst_ExportHm.moc"
