// The reports dialog on a real database: which controls each report
// enables, the access levels, the filters as bound conditions (resource
// list, company, months, searched text with a quote), the deal list of the
// chosen supplier, the remembered work month, the filter description, and
// the outputs window's users.
#include "dunra/interfaces/PreRep.h"
#include "dunra/interfaces/ReportConditions.h"
#include "dunra/interfaces/RikuzPritimRep.h"
#include "dunra/interfaces/TfukotForm.h"

#include "dunra/documents/DM.h"

#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukMonth.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

using Dunra::TPreRep;

class tst_PreRep : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedSupplierItemSearch m_search;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<TPreRep> m_dlg;

    void exec(const QString &sql) { m_db->exec(sql); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    // The rows the items summary lists for the dialog as it stands.
    int pritimRows()
    {
        Dunra::TRikuzPritimRep rep(*m_dm, *m_dlg);
        bool print = true;
        rep.BeforePrint(rep, print);
        return rep.Query->RecordCount();
    }
    void chooseProject(const QString &pr) { QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), pr)); }
    void chooseSupplier(const QVariant &spk)
    {
        if (spk.isValid()) {
            QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), spk));
            return;
        }
        for (m_dm->Tb_Spk->First(); !m_dm->Tb_Spk->Eof(); m_dm->Tb_Spk->Next())
            if (m_dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).IsNull())
                return;
        QFAIL("no all row");
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_ui = ScriptedDunraUi();
        m_search = ScriptedSupplierItemSearch();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,Hevra) VALUES ('P1','Tower',1,0,1),"
                            "('P2','Mall',1,0,2),('P3','Old',0,0,1),('P4','Tender',1,1,1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement'),(8,'Steel')"));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,TarInsert) VALUES "
                            "('P1',7,'H1','2024-03-01','2024-03-15','2024-03-02'),"
                            "('P2',7,'H2','2024-03-01','2024-03-15','2024-03-02'),"
                            "('P3',8,'H3','2024-03-01','2024-03-15','2024-03-02'),"
                            "('P4',8,'H4','2024-03-01','2024-03-15','2024-03-02')"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Teur,Kam,Prc,KamMugash,PrcMugash,Mash) VALUES "
                            "('P1',7,'H1',1,'I1','Sand O''Neil',2,10,2,10,'M1'),"
                            "('P2',7,'H2',1,'I2','Gravel',3,10,3,10,'M2'),"
                            "('P3',8,'H3',1,'I3','Rods',1,10,1,10,'M1'),"
                            "('P4',8,'H4',1,'I4','Mesh',1,10,1,10,'M1')"));
        m_dlg = std::make_unique<TPreRep>(*m_dm, m_search);
        m_dm->Tb_Pr->Close();
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Spk->Close();
        m_dm->Tb_Spk->Open();
        m_dlg->FormShow();
        chooseProject(QString());
        chooseSupplier(QVariant());
    }
    // The item box: the program's supplier-item search, locked to the
    // chosen supplier, items without a price too; its row's item, supplier
    // and description are kept.
    void supplierItemSearch()
    {
        m_search.choose = true;
        m_search.row = {.Item = QStringLiteral("I2"), .Teur = QStringLiteral("Gravel"), .Spk = 8};
        m_dlg = std::make_unique<TPreRep>(*m_dm, m_search);
        m_dlg->SetReportIndex(0);
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        QTest::mouseClick(m_dlg->AllItemSpk, Qt::LeftButton);
        QVERIFY(m_dlg->ItemSpkBtn->isEnabled());
        chooseSupplier(8);
        QTest::mouseClick(m_dlg->ItemSpkBtn, Qt::LeftButton);
        QCOMPARE(m_search.asked.size(), 1);
        QCOMPARE(m_search.bound, 1);
        QCOMPARE(m_search.asked.first().Spk, 8);
        QVERIFY(m_search.asked.first().LockSupplier && m_search.asked.first().WithoutPrice);
        QCOMPARE(m_dlg->ItemSpk->text(), QStringLiteral("Gravel"));
        QCOMPARE(m_dlg->ItemCode, QStringLiteral("I2"));
        QCOMPARE(m_dlg->ItemSupplier, 8);
        // Any supplier: not locked. Cancelled: the box stays cleared.
        chooseSupplier(QVariant());
        m_search.choose = false;
        QTest::mouseClick(m_dlg->ItemSpkBtn, Qt::LeftButton);
        QCOMPARE(m_search.asked.size(), 2);
        QCOMPARE(m_search.asked.last().Spk, 0);
        QVERIFY(!m_search.asked.last().LockSupplier);
        QVERIFY(m_dlg->ItemSpk->text().isEmpty() && m_dlg->ItemCode.isEmpty());
        QVERIFY(m_ui.messages.isEmpty());
    }

    void cleanup()
    {
        m_dlg.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Each report enables its own options and filters, and nothing else.
    void enabling_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QString>("enabled"); // the controls on; the rest off
        QTest::newRow("0 items") << 0 << "RadioGroup2 RadioGroup3 ItemSpkTextFilter MoedHakladaGroup AllItemSpk";
        QTest::newRow("1 notes") << 1 << "PerutHm RadioGroup4 ItemSpkTextFilter MoedHakladaGroup AllItemSpk";
        QTest::newRow("2 invoices") << 2
                                    << "CheckBox4 ItemSpkTextFilter MoedHakladaGroup AllItemSpk RadioGroup5 NukListBoxNoDb2 CheckBox2";
        QTest::newRow("3 resources") << 3 << "NukListBoxNoDb1";
        QTest::newRow("4 supplier costs") << 4 << "";
        QTest::newRow("5 utilisation") << 5 << "ItemSpkTextFilter AllItemSpk";
        QTest::newRow("6 uncovered") << 6 << "ItemSpkTextFilter AllItemSpk";
        QTest::newRow("7 bookkeeping by resource")
            << 7 << "MoedTashGroup AllMoedTash CheckBox3 NukListBoxNoDb3 MoedHakladaGroup CheckBox1 NukListBoxNoDb1";
        QTest::newRow("8 bookkeeping by date") << 8
                                               << "MoedTashGroup AllMoedTash CheckBox3 NukListBoxNoDb3 MoedHakladaGroup "
                                                  "RadioGroup5 NukListBoxNoDb2 CheckBox2";
    }
    void enabling()
    {
        QFETCH(int, report);
        QFETCH(QString, enabled);
        const QStringList on = enabled.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Start from another report so that every control is set by the
        // switch, not left from the start.
        m_dlg->SetReportIndex(report == 8 ? 0 : 8);
        m_dlg->PerutHm->setChecked(true);
        m_dlg->SetReportIndex(report);
        const QStringList all{"RadioGroup2", "RadioGroup3", "PerutHm", "RadioGroup4", "CheckBox4", "ItemSpkTextFilter",
                              "MoedTashGroup", "AllMoedTash", "CheckBox3", "NukListBoxNoDb3", "MoedHakladaGroup",
                              "AllItemSpk", "CheckBox1", "RadioGroup5", "NukListBoxNoDb2", "CheckBox2",
                              "NukListBoxNoDb1"};
        for (const QString &name : all) {
            auto *w = m_dlg->findChild<QWidget *>(name);
            QVERIFY2(w, qPrintable(name));
            QCOMPARE_EQ(w->isEnabled(), on.contains(name));
        }
        // Outside report 1 the invoice detail is unchecked; outside 7 and 8
        // the payment and invoice-month "all" boxes are checked.
        QCOMPARE(m_dlg->PerutHm->isChecked(), report == 1);
        if (report != 7 && report != 8)
            QVERIFY(m_dlg->AllMoedTash->isChecked() && m_dlg->CheckBox3->isChecked());
    }

    // Level 3 of the notes view refuses every report but the invoices
    // summary; level 3 of the invoices view every report but the notes
    // summary.
    void access_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("tm");
        QTest::addColumn<int>("hm");
        QTest::addColumn<bool>("runs");
        QTest::newRow("notes 3, report 1") << 1 << 3 << 1 << false;
        QTest::newRow("notes 3, report 2") << 2 << 3 << 1 << true;
        QTest::newRow("notes 3, report 7") << 7 << 3 << 1 << false;
        QTest::newRow("invoices 3, report 1") << 1 << 1 << 3 << true;
        QTest::newRow("invoices 3, report 2") << 2 << 1 << 3 << false;
        QTest::newRow("both 3, report 2") << 2 << 3 << 3 << false;
        QTest::newRow("notes 2, report 0") << 0 << 2 << 2 << true;
    }
    void access()
    {
        QFETCH(int, report);
        QFETCH(int, tm);
        QFETCH(int, hm);
        QFETCH(bool, runs);
        m_ui.levels[QStringLiteral("DunraSugTm")] = tm;
        m_ui.levels[QStringLiteral("DunraSugHm")] = hm;
        QList<int> made;
        m_dlg->MakeReport = [&made](TPreRep &, int i) -> std::unique_ptr<TQuickRep> {
            made << i;
            return nullptr;
        };
        m_dlg->SetReportIndex(report);
        QTest::mouseClick(m_dlg->BitBtn1, Qt::LeftButton);
        QCOMPARE(made, runs ? QList<int>{report} : QList<int>{});
        QCOMPARE(m_ui.messages, runs ? QStringList{}
                                     : QStringList{QStringLiteral("הגישה אסורה. פנה למנהל המערכת לקבלת אישור כניסה.")});
        QVERIFY(m_dlg->BitBtn1->isEnabled() && m_dlg->BitBtn2->isEnabled());
    }

    // The projects of a run: the chosen one; else the company's (when the
    // report takes a company); else the active projects that are not
    // tenders. An unchecked resource "כולם" with nothing picked lists
    // nothing.
    void projectsAndResources()
    {
        m_dlg->SetReportIndex(0);
        QCOMPARE(pritimRows(), 2); // P1 and P2: P3 is closed, P4 a tender
        m_ui.activeOnly = false;
        QCOMPARE(pritimRows(), 3);
        m_ui.activeOnly = true;
        chooseProject(QStringLiteral("P2"));
        QCOMPARE(pritimRows(), 1);
        chooseProject(QString());

        exec(QStringLiteral("INSERT INTO Havarot (Hevra,Name) VALUES (1,'North'),(2,'South')"));
        m_dm->Tb_Havarot->Close();
        m_dm->Tb_Havarot->Open();
        QVERIFY(m_dm->Tb_Havarot->Locate(QStringLiteral("Hevra"), 1));
        TReportConditions withCompany, noCompany;
        m_dlg->AddProjectCondition(withCompany, QStringLiteral("a.Pr"), true);
        m_dlg->AddProjectCondition(noCompany, QStringLiteral("a.Pr"), false);
        QCOMPARE(withCompany.Conditions(), QStringList{QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE Hevra=:Hevra)")});
        QCOMPARE(withCompany.Binds().value(0).second.toInt(), 1);
        QVERIFY(noCompany.Conditions().value(0).contains(QStringLiteral("IsMihraz=0")));
        chooseProject(QStringLiteral("P2"));
        TReportConditions both;
        m_dlg->AddProjectCondition(both, QStringLiteral("a.Pr"), true);
        QCOMPARE(both.Conditions(), QStringList{QStringLiteral("a.Pr=:Pr")});
        chooseProject(QString());

        m_dlg->AllMash->setChecked(false);
        m_dlg->SyncFilterControls();
        QCOMPARE(m_dlg->Mash->text(), QStringLiteral("('')"));
        QCOMPARE(pritimRows(), 0);
        m_dlg->PickMash = [](const QString &, QStringList &codes, bool &single, QString &desc) {
            codes = {QStringLiteral("M1"), QStringLiteral("x') OR ('1'='1")};
            single = false;
            desc.clear();
            return true;
        };
        m_dlg->MashBtnClick();
        QCOMPARE(pritimRows(), 1); // P1's M1 line; the odd code is only a value
    }

    // A searched text with a quote is a value, and the dates bound whole
    // days.
    void textAndDates()
    {
        m_dlg->SetReportIndex(0);
        m_dlg->ItemSpkTextFilter->setText(QStringLiteral("O'Neil"));
        QCOMPARE(pritimRows(), 1);
        m_dlg->ItemSpkTextFilter->setText(QStringLiteral("I2"));
        QCOMPARE(pritimRows(), 1);
        m_dlg->ItemSpkTextFilter->clear();
        m_dlg->AllMoedHaklada->setChecked(false);
        m_dlg->SyncFilterControls();
        m_dlg->MoedHaklada->setDate(QDate(2024, 3, 2));
        m_dlg->MoedHaklada2->setDate(QDate(2024, 3, 2));
        QCOMPARE(pritimRows(), 2);
        m_dlg->MoedHaklada->setDate(QDate(2024, 3, 3));
        m_dlg->MoedHaklada2->setDate(QDate(2024, 3, 3));
        QCOMPARE(pritimRows(), 0);
    }

    // Invoice months run to the end of the last day of the last month.
    void invoiceMonths()
    {
        m_dlg->SetReportIndex(8);
        m_dlg->CheckBox3->setChecked(false);
        m_dlg->SyncFilterControls();
        m_dlg->NukMonth1->SetAsDateTime(QDate(2024, 2, 15));
        m_dlg->NukMonth2->SetAsDateTime(QDate(2024, 3, 15));
        TReportConditions c;
        m_dlg->AddInvoiceMonthCondition(c, QStringLiteral("b.Tar"));
        QCOMPARE(c.Binds().value(0).second.toDateTime(), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
        QCOMPARE(c.Conditions().value(1), QStringLiteral("b.Tar<:FirstDayAfterToMon"));
        QCOMPARE(c.Binds().value(1).second.toDateTime(), QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    }

    // The deal list shows the chosen supplier's deals, every deal for
    // "all".
    void dealsOfSupplier()
    {
        exec(QStringLiteral("INSERT INTO HozMisgeret (Spk,Num,Closed) VALUES (7,11,0),(7,12,1),(8,21,0)"));
        m_dlg->SetReportIndex(2);
        chooseSupplier(7);
        m_dlg->NukListBoxNoDb2->BeforeHelpListOpen(*m_dlg->NukListBoxNoDb2);
        QCOMPARE(m_dlg->Tb_Misgeret->RecordCount(), 2);
        chooseSupplier(QVariant());
        m_dlg->NukListBoxNoDb2->BeforeHelpListOpen(*m_dlg->NukListBoxNoDb2);
        QCOMPARE(m_dlg->Tb_Misgeret->RecordCount(), 3);
    }

    // Checking "הכל" clears the months; unchecking it brings back the month
    // shown before.
    void workMonthRemembered()
    {
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        QVERIFY(m_dlg->AllMon->isChecked());
        QTest::mouseClick(m_dlg->AllMon, Qt::LeftButton);
        QVERIFY(m_dlg->Mon->MonthEdit()->isEnabled());
        m_dlg->Mon->SetAsDateTime(QDate(2024, 2, 15));
        QTest::mouseClick(m_dlg->AllMon, Qt::LeftButton);
        QVERIFY(!m_dlg->Mon->MonthEdit()->isEnabled());
        QCOMPARE(m_dlg->Mon->MonthEdit()->text(), QString());
        QTest::mouseClick(m_dlg->AllMon, Qt::LeftButton);
        QCOMPARE(m_dlg->Mon->asDateTime(), QDate(2024, 2, 15));
        QCOMPARE(m_dlg->Mon->MonthEdit()->text(), QStringLiteral("02"));
    }

    // The project and supplier boxes show the chosen names, not codes.
    void boxesShowNames()
    {
        m_dlg->SetReportIndex(0);
        chooseProject(QStringLiteral("P1"));
        chooseSupplier(7);
        m_dlg->SyncFilterControls();
        QCOMPARE(m_dlg->Pr->text(), QStringLiteral("Tower"));
        QCOMPARE(m_dlg->Spk->text(), QStringLiteral("Cement"));
    }

    void filterDescription()
    {
        m_dlg->SetReportIndex(0);
        chooseProject(QStringLiteral("P1"));
        chooseSupplier(7);
        m_dlg->AllMon->setChecked(false);
        m_dlg->SyncFilterControls();
        m_dlg->Mon->SetAsDateTime(QDate(2024, 2, 15));
        m_dlg->Mon2->SetAsDateTime(QDate(2024, 3, 15));
        m_dlg->ItemSpkTextFilter->setText(QStringLiteral("Sand"));
        QCOMPARE(m_dlg->FilterDescription(),
                 QStringLiteral("פרויקט:Tower, ספק:Cement, מחודש:2/24, עד חודש:3/24, פריט ספק מכיל:Sand, "
                                "עפ\"י:חשבוניות, הקבצה:פרויקט,חודש"));
        m_dlg->SetReportIndex(3);
        QCOMPARE(m_dlg->FilterDescription(), QStringLiteral("פרויקט:Tower, ספק:Cement, מחודש:2/24, עד חודש:3/24, "
                                                            "פריט ספק מכיל:Sand"));
    }

    // Three users: one typed invoices, one only typed notes, one only
    // signed at a station. Each is named from the users table.
    void outputsNameEveryUser()
    {
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('ann','Ann A'),('ben','Ben B'),"
                            "('dov','Dov D')"));
        exec(QStringLiteral("UPDATE nuk.Hm SET TarInsert='2024-01-01'"));
        exec(QStringLiteral("UPDATE nuk.Hm SET UserMazin='ann',TarInsert='2024-03-02 10:00' WHERE Hm='H1'"));
        exec(QStringLiteral("UPDATE nuk.Hm SET User_htm2='dov',Tar_htm2='2024-03-02 23:30' WHERE Hm='H2'"));
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,UserMazin,TarInsert) VALUES "
                            "('P1',7,'T1','2024-03-02','ben','2024-03-02 12:00')"));
        Dunra::TTfukotForm form(*m_dm);
        form.Tar1->setDate(QDate(2024, 3, 2));
        form.Tar2->setDate(QDate(2024, 3, 2));
        form.BuildQuery();
        QStringList rows;
        for (form.Query->First(); !form.Query->Eof(); form.Query->Next())
            rows << form.Query->FieldByName(QStringLiteral("UserName")).AsString() + QLatin1Char('|') +
                        form.Query->FieldByName(QStringLiteral("FullName")).AsString() + QLatin1Char('|') +
                        form.Query->FieldByName(QStringLiteral("CntMazin")).AsString() + QLatin1Char('|') +
                        form.Query->FieldByName(QStringLiteral("CntMazin2")).AsString() + QLatin1Char('|') +
                        form.Query->FieldByName(QStringLiteral("CntHatimot")).AsString();
        QCOMPARE(rows, (QStringList{QStringLiteral("ann|Ann A|1||0"), QStringLiteral("ben|Ben B||1|0"),
                                    QStringLiteral("dov|Dov D|||1")}));
        // The window fills the screen, also without a window manager.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY(screen.contains(form.frameGeometry()));
        QVERIFY(form.width() >= screen.width() - 10 && form.height() >= screen.height() - 40);
    }

    // Every report of the dialog (each of its report choices, produced by
    // its OK) and each grouping, on deliveries and invoices of 7- and
    // 9-digit and negative amounts: each amount, date and code prints
    // whole, on one line inside its cell and read back from the PDF.
    void everyReportPrintsValuesWhole_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::newRow("project") << 0;
        QTest::newRow("month") << 1;
        QTest::newRow("project, month") << 2;
        QTest::newRow("month, project") << 3;
    }
    void everyReportPrintsValuesWhole()
    {
        QFETCH(int, grouping);
        exec(QStringLiteral("UPDATE nuk.HmDet SET Kam=250,KamMugash=250,Prc=1250000.5,PrcMugash=1250000.5 WHERE Hm='H1'"));
        exec(QStringLiteral("UPDATE nuk.HmDet SET Kam=-3,KamMugash=-3,Prc=3000000,PrcMugash=3000000 WHERE Hm='H2'"));
        exec(QStringLiteral("UPDATE nuk.HmDet SET Item='01.01.01.0020'"));
        // Notes and the resource summary's rows, for the reports that read
        // them: 9-digit and negative amounts under the longest codes.
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'TM-2024-0001234','2024-03-01'),"
                            "('P2',7,'TM-2024-0001235','2024-03-01'),('P1',7,'TM-2024-0001236','2024-04-01')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,Kam,Prc,Mash) VALUES "
                            "('P1',7,'TM-2024-0001234',1,'01.01.01.0020','Ready-mix concrete B-30 pumped',250,1250000.5,'M1'),"
                            "('P1',7,'TM-2024-0001234',2,'01.01.01.0007','Rebar returned',-3,3000000,'M1'),"
                            "('P2',7,'TM-2024-0001235',1,'01.01.01.0020','Gravel',7,12.25,'M2'),"
                            "('P1',7,'TM-2024-0001236',1,'01.01.01.0021','Sand',1,-987654.32,'M2')"));
        exec(QStringLiteral("INSERT INTO nuk.Rm (Pr,Spk,Mon,Mash,Kam,Alut) VALUES "
                            "('P1',7,'2024-03-01','M1',247,303500125),('P1',7,'2024-04-01','M2',1,-987654.32),"
                            "('P2',7,'2024-03-01','M2',7,85.75),('P2',8,'2024-03-01','',-2,-123456789.5)"));
        m_dlg->show();
        m_dlg->RadioGroup2Items->button(grouping)->click();
        PrintEntryWalk walk;
        for (QAbstractButton *report : m_dlg->RadioGroup1Items->buttons()) {
            if (!report->isVisible() || !report->isEnabled())
                continue;
            report->click();
            walk.Run(report->text(), [this] { m_dlg->BitBtn1->click(); }, m_dlg->BitBtn1);
        }
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        QVERIFY2(walk.Printouts() >= 3, qPrintable(walk.entries.join(QStringLiteral(", "))));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        // Every print entry of the dialog was walked.
        const QStringList unwalked = walk.Unwalked(m_dlg.get(), {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(tst_PreRep)
#include "tst_PreRep.moc"
