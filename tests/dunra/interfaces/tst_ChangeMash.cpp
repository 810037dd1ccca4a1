// Resource replacement of invoice lines on a real database, with a
// stand-in ERP schema in the same database: one line or the whole invoice,
// a log row per line with its own old resource, two journal rows per line
// (LineID 1..2n, minus then plus the approved total), the entry text cut to
// 50, a zero amount still journalled, other customers without a journal, a
// null period date sent as NULL, and a failing journal leaving the lines.
#include "dunra/interfaces/ChangeMash.h"
#include "dunra/interfaces/ErpJournal.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using Dunra::TChangeMash;

class tst_ChangeMash : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    void exec(const QString &sql) { m_db->exec(sql); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    QStringList rows(const QString &sql)
    {
        QSqlQuery q = m_db->exec(sql);
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    void open(int ln)
    {
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"));
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        QVERIFY(m_dm->Tb_HmDet2->Locate(QStringLiteral("Ln"), ln));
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
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement and Concrete Supplies of the North Ltd')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
        exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,MashHH) VALUES ('M1','Sand','B1'),('M2','Lime','B2'),"
                            "('M3','Steel','B3')"));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P1',7,'H1','2024-03-20','2024-03-15')"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Kam,Prc,KamMugash,PrcMugash,Mash) VALUES "
                            "('P1',7,'H1',1,'A',2,10,2,10,'M1'),('P1',7,'H1',2,'B',0,5,0,5,'M2')"));
        // The ERP stand-in: the company database names it.
        exec(QStringLiteral("CREATE SCHEMA erp1"));
        exec(QStringLiteral("CREATE TABLE erp1.M4U_NS_JournalEntries (EntryID integer PRIMARY KEY,Memo text,"
                            "ProjectCode varchar(20),RefDate timestamp,DueDate timestamp,TaxDate timestamp,"
                            "AutoLookupAccounts integer,ResultObjectNumber integer,TransferStatus integer,"
                            "U_PMonth varchar(6),U_Project varchar(20),Reference2 varchar(40))"));
        exec(QStringLiteral("CREATE TABLE erp1.M4U_NS_JournalEntryLines (EntryID integer,LineID integer,"
                            "AccountCode varchar(40),Debit double precision,LineMemo text,ProjectCode varchar(20),"
                            "RefDate timestamp,DueDate timestamp,TaxDate timestamp,Reference2 varchar(40),"
                            "PRIMARY KEY (EntryID,LineID))"));
        exec(QStringLiteral("INSERT INTO erp1.M4U_NS_JournalEntries (EntryID) VALUES (41)"));
        exec(QStringLiteral("INSERT INTO companydb.Comp (Comp,SAP_DB) VALUES (5,'erp1')"));
        exec(QStringLiteral("INSERT INTO companydb.Pr (Pr,Comp) VALUES ('P1',5)"));
        exec(QStringLiteral("ALTER TABLE dbkbl.Setup ADD COLUMN IF NOT EXISTS sapTkufatDivuah timestamp"));
        exec(QStringLiteral("UPDATE dbkbl.Setup SET sapTkufatDivuah=NULL"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void entryText()
    {
        QCOMPARE(TChangeMash::EntryText(QDate(2024, 3, 15), QStringLiteral("Cement")),
                 QStringLiteral("ח/ז תיקון משאב 3/24 Cement"));
        QCOMPARE(TChangeMash::EntryText(QDate(2024, 3, 15), QString(60, QLatin1Char('x'))).size(), 50);
    }

    // One line or all: a log row per changed line with its own old
    // resource; two journal rows per line, numbered across the entry.
    void replace_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QStringList>("mash");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("current line") << false << QStringList{"1|M3", "2|M2"} << QStringList{"1|M1|M3|20|dana"}
                                      << QStringList{"42|1|500P1-0B-B1-1|-20", "42|2|500P1-0B-B3-1|20"};
        QTest::newRow("whole invoice") << true << QStringList{"1|M3", "2|M3"}
                                       << QStringList{"1|M1|M3|20|dana", "2|M2|M3|0|dana"}
                                       << QStringList{"42|1|500P1-0B-B1-1|-20", "42|2|500P1-0B-B3-1|20",
                                                      "42|3|500P1-0B-B2-1|0", "42|4|500P1-0B-B3-1|0"};
    }
    void replace()
    {
        QFETCH(bool, whole);
        QFETCH(QStringList, mash);
        QFETCH(QStringList, log);
        QFETCH(QStringList, journal);
        open(1);
        TChangeMash form(*m_dm);
        form.Replace(QStringLiteral("M3"), whole);
        QCOMPARE(rows(QStringLiteral("SELECT Ln,Mash FROM nuk.HmDet ORDER BY Ln")), mash);
        QCOMPARE(rows(QStringLiteral("SELECT Ln,MashFrom,MashTo,Alut,UserName FROM nuk.HmDetLog ORDER BY Ln")), log);
        QCOMPARE(rows(QStringLiteral("SELECT EntryID,LineID,AccountCode,Debit FROM erp1.M4U_NS_JournalEntryLines "
                                     "ORDER BY LineID")),
                 journal);
        QCOMPARE(rows(QStringLiteral("SELECT Memo,ProjectCode,RefDate IS NULL,DueDate,U_PMonth,U_Project,Reference2,"
                                     "TransferStatus FROM erp1.M4U_NS_JournalEntries WHERE EntryID=42")),
                 QStringList{QStringLiteral("ח/ז תיקון משאב 3/24 Cement and Concrete Supplies o|P1|true|"
                                            "2024-03-20T00:00:00.000|202403|P1|H1|-1")});
        // The lines table is reopened on the line it stood on.
        QCOMPARE(m_dm->Tb_HmDet2->FieldByName(QStringLiteral("Ln")).AsInteger(), 1);
        QCOMPARE(m_dm->Tb_HmDet2->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("M3"));
    }

    // Other customers change the lines and the log only.
    void otherCustomerNoJournal()
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1200"));
        ResetCustomerNumberCache();
        open(1);
        TChangeMash form(*m_dm);
        form.Replace(QStringLiteral("M3"), true);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDetLog")).toInt(), 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM erp1.M4U_NS_JournalEntryLines")).toInt(), 0);
    }

    // A failing journal insert leaves the lines and the log unchanged.
    void failingJournalKeepsLines()
    {
        exec(QStringLiteral("INSERT INTO erp1.M4U_NS_JournalEntryLines (EntryID,LineID) VALUES (42,2)"));
        open(1);
        TChangeMash form(*m_dm);
        QVERIFY_THROWS_EXCEPTION(std::exception, form.Replace(QStringLiteral("M3"), false));
        QCOMPARE(rows(QStringLiteral("SELECT Ln,Mash FROM nuk.HmDet ORDER BY Ln")), (QStringList{"1|M1", "2|M2"}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDetLog")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM erp1.M4U_NS_JournalEntries")).toInt(), 1);
    }

    // The resource box shows the chosen resource's name, as the pick list
    // leaves it; the code is what the replacement takes.
    void resourceBoxShowsTheName()
    {
        open(2);
        TChangeMash form(*m_dm);
        form.FormShow();
        QVERIFY(m_dm->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("M3")));
        form.NukListBoxNoDb1->RefreshText();
        QCOMPARE(form.NukListBoxNoDb1->text(), QStringLiteral("Steel"));
    }

    // The form as a user drives it: the whole invoice to the chosen
    // resource.
    void formOk()
    {
        open(2);
        TChangeMash form(*m_dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Edit1->text(), QStringLiteral("Lime"));
        QVERIFY(m_dm->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("M1")));
        // Right to left: the box and its text start at the right edge.
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton, {}, QPoint(form.CheckBox1->width() - 8, form.CheckBox1->height() / 2));
        QVERIFY(form.CheckBox1->isChecked());
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(rows(QStringLiteral("SELECT Ln,Mash FROM nuk.HmDet ORDER BY Ln")), (QStringList{"1|M1", "2|M1"}));
    }
};

QTEST_MAIN(tst_ChangeMash)
#include "tst_ChangeMash.moc"
