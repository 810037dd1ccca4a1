// The delivery-notes program's data module on a real database: the work
// months and project lists a user sees, the suppliers list, the refusals of
// a project's deletion, a supplier's first save, the coverage of delivery
// notes and the values its reports print.
#include "dunra/documents/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/MashHelpListView.h"

#include <QTest>
#include <algorithm>
#include <memory>

namespace {

QStringList column(TDataSet &ds, const QString &field)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(field).AsString();
    return out;
}

QStringList months(TDataSet &ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(QStringLiteral("Mon")).AsDateTime().date().toString(Qt::ISODate);
    return out;
}

// The resource pick list as the user left it.
struct MashList : TMashHelpListView
{
    bool all = false, down = false;
    QString text;
    int focused = 0;
    bool ShowsAll() const override { return all; }
    bool SearchDown() const override { return down; }
    QString SearchText() const override { return text; }
    void FocusGrid() override { ++focused; }
};

} // namespace

class tst_DunraDM : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void datasets()
    {
        QCOMPARE(m_dm->DatasetCount(), 37);
        // The settings never carry the stored server password.
        QVERIFY(m_dm->Tb_Setup->Active());
        QVERIFY(!m_dm->Tb_Setup->FindField(QStringLiteral("NukPassword")));
        QVERIFY(!m_dm->Tb_Setup->SQL.Text().contains(QLatin1String("NukPassword"), Qt::CaseInsensitive));
        QVERIFY(m_dm->Tb_Setup_Ext1->Active());
        // The spaces and the document kinds keep the persistent fields the
        // contracts program declares for datasets of the same names.
        QCOMPARE(m_dm->Tb_Sp->FieldCount(), 8);
        QVERIFY(m_dm->Tb_Sp->FindField(QStringLiteral("LookDegem")));
        QCOMPARE(m_dm->Tb_Sp->FieldByName(QStringLiteral("Sp")).DisplayLabel, QStringLiteral("חלל"));
        QCOMPARE(m_dm->Tb_SugSevev->FieldCount(), 3);
        QVERIFY(m_dm->Tb_SugSevev->FindField(QStringLiteral("Dflt")));
    }

    // The months of the documents, "all" first, and with a default period
    // the first days of its first month and of this month.
    void workMonths_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("3 months on 20 May") << "3" << QStringList{"9999-01-01", "2026-05-01", "2026-03-01", "2026-01-01"};
        QTest::newRow("0: document months only") << "0" << QStringList{"9999-01-01", "2026-01-01"};
        QTest::newRow("none: document months only") << "NULL" << QStringList{"9999-01-01", "2026-01-01"};
    }
    void workMonths()
    {
        QFETCH(QString, period);
        QFETCH(QStringList, expected);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=%1").arg(period));
        // Two invoices of one month at different times: one month.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P',1,'A','2026-01-03','2026-01-15'),"
                                  "('P',1,'B','2026-01-04','2026-01-15 10:30')"));
        m_dm->Tb_Setup->Close();
        m_dm->Tb_Setup->Open();
        m_dm->FillWorkMonths(true, false, QDate(2026, 5, 20));
        QCOMPARE(months(*m_dm->Tb_Mon), expected);
        QCOMPARE(Dunra::TDM::MonthText(QDate(9999, 1, 1)), QStringLiteral("<כולם>"));
        QCOMPARE(Dunra::TDM::MonthText(QDate(2026, 3, 1)), QStringLiteral("03/26"));
    }

    // Which projects a user sees: every active one with AllPr, else only
    // those of the user's list (the name bound, an apostrophe is only a
    // letter), always behind the "all" row.
    void projects_data()
    {
        QTest::addColumn<bool>("allProjects");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("activeOnly");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("AllPr: active projects") << true << "dana" << true << QStringList{"", "P1", "P2"};
        QTest::newRow("AllPr, inactive shown") << true << "dana" << false << QStringList{"", "P1", "P2", "P3"};
        QTest::newRow("no AllPr, no list: only all") << false << "dana" << true << QStringList{""};
        QTest::newRow("no AllPr, own list") << false << "o'hara" << true << QStringList{"", "P2"};
        QTest::newRow("a name that is SQL") << false << "x' OR '1'='1" << true << QStringList{""};
    }
    void projects()
    {
        QFETCH(bool, allProjects);
        QFETCH(QString, user);
        QFETCH(bool, activeOnly);
        QFETCH(QStringList, expected);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','One',1),('P2','Two',1),('P3','Three',0)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('o''hara','P2'),('x','P1')"));
        m_ui.allProjects = allProjects;
        m_ui.user = user;
        m_ui.activeOnly = activeOnly;
        m_dm->Tb_Pr->Open();
        QCOMPARE(column(*m_dm->Tb_Pr, QStringLiteral("Pr")), expected);
        m_dm->Tb_Pr2->Open();
        QCOMPARE(column(*m_dm->Tb_Pr2, QStringLiteral("Pr")), expected.mid(1));
    }

    // Frozen suppliers are left out; the "all" row comes first.
    // The lists the pick lists show title every shown column in the
    // program's language, never with the database's field names.
    void pickListTitles_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("list");
        for (const bool hebrew : {true, false})
            for (const char *list : {"Tb_Pr", "Tb_Pr2", "Tb_Spk", "Tb_Spk2", "Tb_Mash", "Tb_Ym", "Tb_Sp", "Tb_Misgeret",
                                     "Tb_Havarot", "Tb_Tash_Sugim"})
                QTest::addRow("%s, %s", list, hebrew ? "Hebrew" : "English") << hebrew << QString::fromLatin1(list);
    }
    void pickListTitles()
    {
        QFETCH(bool, hebrew);
        QFETCH(QString, list);
        // The program starts in its language: the data module too.
        HebrewInterface = hebrew;
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        TNukTable *ds = m_dm->Dataset(list);
        QVERIFY(ds);
        ds->Close();
        for (int i = 0; i < ds->ParamCount(); ++i)
            ds->Params().Items(i).SetAsString(QStringLiteral("1"));
        ds->Open();
        QStringList wrong;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TField *f = &ds->Fields(i);
            if (!f->Visible)
                continue;
            const QString title = f->DisplayName();
            const bool hebrewTitle = std::any_of(title.begin(), title.end(), [](QChar c) {
                return c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA;
            });
            if (title.compare(f->FieldName(), Qt::CaseInsensitive) == 0 || hebrewTitle != hebrew)
                wrong << f->FieldName() + QLatin1Char('=') + title;
        }
        HebrewInterface = true;
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    void suppliers()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (5,'Five'),(6,'Frozen'),(7,'Not a supplier'),(8,'Unlinked')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe) VALUES (5,1,0),(6,1,1),(7,0,0)"));
        m_dm->Tb_Spk->Open();
        QCOMPARE(column(*m_dm->Tb_Spk, QStringLiteral("Name")),
                 (QStringList{QStringLiteral("<כולם>"), QStringLiteral("Five"), QStringLiteral("Unlinked")}));
        QVERIFY(m_dm->Tb_Spk2->Active());
    }

    // A project's deletion is refused by the first of its dependants, in a
    // fixed order; one without any is deleted after Yes.
    void projectDelete_data()
    {
        QTest::addColumn<QString>("dependants");
        QTest::addColumn<QString>("message");
        QTest::newRow("contract and order: contracts told")
            << "INSERT INTO nuk.Tpr (Pr,Tpr,Num) VALUES ('P1','T1',1); INSERT INTO nuk.Zudevu (Ord,Pr) VALUES (1,'P1')"
            << "מוגדרים תתי פרויקט לא ניתן למחוק.";
        QTest::newRow("order and invoice: orders told")
            << "INSERT INTO nuk.Zudevu (Ord,Pr) VALUES (1,'P1'); INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',1,'H')"
            << "קימות הזמנות לא ניתן למחוק.";
        QTest::newRow("invoice and note: invoices told")
            << "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',1,'H'); INSERT INTO nuk.Tm (Pr,Spk,Tm) VALUES ('P1',1,'T')"
            << "קימות חשבוניות לא ניתן למחוק.";
        QTest::newRow("note only") << "INSERT INTO nuk.Tm (Pr,Spk,Tm) VALUES ('P1',1,'T')"
                                   << "קימות תעודות משלוח לא ניתן למחוק.";
        QTest::newRow("budget only") << "INSERT INTO nuk.tkzKK (Pr,Pakal,Num,Sp) VALUES ('P1',1,1,'1')" << "מוגדר תקציב לא ניתן למחוק.";
        QTest::newRow("none: deleted") << "" << "";
    }
    void projectDelete()
    {
        QFETCH(QString, dependants);
        QFETCH(QString, message);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','One',1)"));
        if (!dependants.isEmpty())
            m_db->exec(dependants);
        m_dm->Tb_Pr2->Open();
        QVERIFY(m_dm->Tb_Pr2->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        if (message.isEmpty()) {
            m_dm->Tb_Pr2->Delete();
            QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם ברצונך למחוק את הפרויקט?")});
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Pr2->Delete());
            QCOMPARE(m_ui.messages, QStringList{message});
            QVERIFY(m_ui.questions.isEmpty());
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Pr WHERE Pr='P1'")).toInt(), message.isEmpty() ? 0 : 1);
    }

    // A supplier saved here is a purchasing supplier: its link row is made
    // on the first save and marked again on a later one.
    void supplierSave()
    {
        m_dm->Tb_Spk2->Open();
        m_dm->Tb_Spk2->Append();
        const int spk = m_dm->Tb_Spk2->FieldByName(QStringLiteral("Spk")).AsInteger();
        QVERIFY(spk < 0);
        m_dm->Tb_Spk2->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Local"));
        m_dm->Tb_Spk2->Post();
        const QString link = QStringLiteral("SELECT count(*) || '/' || min(Sug_IsSpk) FROM dbkbl.SpkToSpkHH WHERE Spk=%1").arg(spk);
        QCOMPARE(m_db->value(link).toString(), QStringLiteral("1/1"));
        m_db->exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET Sug_IsSpk=0 WHERE Spk=%1").arg(spk));
        m_dm->Tb_Spk2->Edit();
        m_dm->Tb_Spk2->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Local 2"));
        m_dm->Tb_Spk2->Post();
        QCOMPARE(m_db->value(link).toString(), QStringLiteral("1/1"));
    }

    // A supplier added in the suppliers' pick list names the documents at
    // once: the second list (lookups, boxes, printouts) reads it. Its tax
    // number and accounting code are shown, not typed.
    void supplierAddedNamesDocuments()
    {
        m_dm->Tb_Spk->Open();
        QVERIFY(m_dm->Tb_Spk2->Active());
        QVERIFY(m_dm->Tb_Spk->FieldByName(QStringLiteral("HP")).ReadOnly);
        QVERIFY(m_dm->Tb_Spk->FieldByName(QStringLiteral("SpkHH")).ReadOnly);
        QVERIFY(m_dm->Tb_Spk2->FieldByName(QStringLiteral("HP")).ReadOnly);
        QCOMPARE(m_dm->Tb_Spk->FieldByName(QStringLiteral("SpkHH")).DisplayName(), QStringLiteral("קוד בהנהח\"ש"));
        m_dm->Tb_Spk->Append();
        const int spk = int(m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger());
        m_dm->Tb_Spk->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("New Blocks"));
        m_dm->Tb_Spk->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Name FROM dbkbl.Spk WHERE Spk=%1").arg(spk)).toString(),
                 QStringLiteral("New Blocks"));
        QVERIFY(m_dm->Tb_Spk2->Locate(QStringLiteral("Spk"), spk));
        QCOMPARE(m_dm->Tb_Spk2->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("New Blocks"));
        QCOMPARE(m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger(), spk);

        // Renamed in the second list: the first reads it too.
        m_dm->Tb_Spk2->Edit();
        m_dm->Tb_Spk2->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Blocks Ltd"));
        m_dm->Tb_Spk2->Post();
        QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), spk));
        QCOMPARE(m_dm->Tb_Spk->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Blocks Ltd"));
        QCOMPARE(m_dm->Tb_Spk2->FieldByName(QStringLiteral("Spk")).AsInteger(), spk);
    }

    // A note's coverage by invoice lines: none without invoice lines (also
    // without lines of its own), full when each line is billed up to its
    // quantity (beyond counts), else partial.
    void coverage()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P',1,'EMPTY','2026-01-01'),"
                                  "('P',1,'FULL','2026-01-02'),('P',1,'PART','2026-01-03')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) VALUES ('P',1,'FULL',1,10),('P',1,'FULL',2,5),"
                                  "('P',1,'PART',1,10),('P',1,'PART',2,5)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P',1,'H')"));
        // FULL: line 1 by two invoice lines (6 + forced 4), line 2 beyond;
        // PART: line 2 billed the smaller of 10 and 3.
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,ForcedKam) VALUES "
                                  "('P',1,'H',1,'FULL',1,6,6,NULL),('P',1,'H',2,'FULL',1,9,9,4),('P',1,'H',3,'FULL',2,7,7,NULL),"
                                  "('P',1,'H',4,'PART',2,10,3,NULL)"));
        m_dm->Tb_Tm->Open();
        QMap<QString, QString> kisuy;
        for (m_dm->Tb_Tm->First(); !m_dm->Tb_Tm->Eof(); m_dm->Tb_Tm->Next())
            kisuy.insert(m_dm->Tb_Tm->FieldByName(QStringLiteral("Tm")).AsString(),
                         m_dm->Tb_Tm->FieldByName(QStringLiteral("Kisuy")).AsString());
        QCOMPARE(kisuy.value(QStringLiteral("EMPTY")), QStringLiteral("ללא"));
        QCOMPARE(kisuy.value(QStringLiteral("FULL")), QStringLiteral("מלא"));
        QCOMPARE(kisuy.value(QStringLiteral("PART")), QStringLiteral("חלקי"));
        QVERIFY(m_dm->Tb_Tm->Locate(QStringLiteral("Tm"), QStringLiteral("PART")));
        m_dm->Tb_TmDet->Open();
        QCOMPARE(column(*m_dm->Tb_TmDet, QStringLiteral("Kisuy")), (QStringList{QStringLiteral("ללא"), QStringLiteral("חלקי")}));
    }

    // The resources the pick list offers: those of the project's analyses
    // (the invoice's project, else the current project), all, or found by
    // description; the resource it stood on stays current.
    void mashHelpFilter_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the invoice's project") << false << "" << "P1" << QStringList{"M1", "M2"};
        QTest::newRow("the current project") << false << "" << "" << QStringList{"M3"};
        QTest::newRow("all") << true << "" << "P1" << QStringList{"M1", "M2", "M3", "M4"};
        QTest::newRow("found in the project") << false << "pump" << "P1" << QStringList{"M2"};
        QTest::newRow("a project code that is SQL") << false << "" << "x' OR '1'='1" << QStringList();
    }
    void mashHelpFilter()
    {
        QFETCH(bool, all);
        QFETCH(QString, search);
        QFETCH(QString, bound);
        QFETCH(QStringList, expected);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P0','Zero',1),('P2','Two',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Ready mix'),('M2','Pump'),"
                                  "('M3','Rebar'),('M4','Crane')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash) VALUES ('P1','T','1','M1'),('P0','T','1','M3');"
                                  "INSERT INTO nuk.tkzBpraz (Pr,Pakal,Num,Mash) VALUES ('P1',1,1,'M2')"));
        MashList list;
        list.all = all;
        list.down = !search.isEmpty();
        list.text = search;
        m_dm->MashHelpList = &list;
        m_dm->Tb_Pr2->Open(); // stands on P0
        m_dm->FilterMash(QString());
        QVERIFY(m_dm->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("M2")));
        m_dm->MashHelpFilterAndFocus(bound);
        if (expected.contains(QStringLiteral("M2")))
            QCOMPARE(m_dm->Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("M2"));
        QCOMPARE(column(*m_dm->Tb_Mash, QStringLiteral("Mash")), expected);
        QCOMPARE(list.focused, 1);
        m_dm->MashHelpList = nullptr;
    }

    // How an invoice's lines are linked, as its printout says it: every line
    // to an ordered note line, none, every line to a note only, or a mix.
    void invoiceLinkText_data()
    {
        QTest::addColumn<QString>("lines"); // (Ln,Tm,TmLn)
        QTest::addColumn<QString>("text");
        QTest::newRow("ordered note lines") << "(1,'T1',1),(2,'T1',2)" << "מלא";
        QTest::newRow("no links") << "(1,NULL,NULL),(2,NULL,NULL)" << "ללא";
        QTest::newRow("note lines without order") << "(1,'T1',3)" << "תעודת משלוח";
        QTest::newRow("a mix") << "(1,'T1',1),(2,NULL,NULL)" << "חלקי";
    }
    void invoiceLinkText()
    {
        QFETCH(QString, lines);
        QFETCH(QString, text);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm) VALUES ('P',7,'T1');"
                                  "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord) VALUES ('P',7,'T1',1,11),('P',7,'T1',2,12),"
                                  "('P',7,'T1',3,NULL);"
                                  "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P',7,'H''1')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) SELECT 'P',7,'H''1',v.a,CAST(v.b AS varchar(20)),CAST(v.c AS integer) "
                                  "FROM (VALUES %1) v(a,b,c)")
                       .arg(lines));
        QCOMPARE(m_dm->InvoiceLinkText(QStringLiteral("P"), 7, QStringLiteral("H'1")), text);
    }

    void frameworkDate()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.HozMisgeret (Spk,Num,Tar) VALUES (7,12,'2026-02-03')"));
        QCOMPARE(m_dm->GetFrameworkDate(7, QStringLiteral("12")), QDate(2026, 2, 3));
        QCOMPARE(m_dm->GetFrameworkDate(8, QStringLiteral("12")), QDate());
        QCOMPARE(m_dm->GetFrameworkDate(7, QStringLiteral("*")), QDate());
    }

    void formatQuantity_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("a million") << 1000000.0 << "1,000,000";
        QTest::newRow("a hundred thousand") << 100000.0 << "100,000.0";
        QTest::newRow("ten thousand and a half") << 10000.5 << "10,000.50";
        QTest::newRow("9,999") << 9999.0 << "9,999.000";
    }
    void formatQuantity()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Dunra::TDM::FormatQuantity(value), text);
    }
};

QTEST_MAIN(tst_DunraDM)
#include "tst_DunraDM.moc"
