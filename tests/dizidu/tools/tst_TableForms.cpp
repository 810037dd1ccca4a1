// The table windows of the menus: the contractors' search over name, code,
// accounting code and company number (Enter searches, Esc shows all again),
// the contractor's contracts also through framework bills and only in the
// projects the user sees; the VAT rates of a kind newest first; New in an
// instance shows only Save and Cancel; the spaces window's panel for the
// lent filters.
#include "ToolsTestModule.h"

#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/tools/KablanimForm.h"
#include "dizidu/tools/MamForm.h"
#include "dizidu/tools/PrForm.h"
#include "dizidu/tools/SpForm.h"
#include "dizidu/tools/TprFW_Sp.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukColumn.h"
#include "tests/support/CountedFrameworkRebuilds.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class tst_TableForms : public QObject
{
    Q_OBJECT
private:
    static void contractors(ToolsTestModule &m)
    {
        // 7 "Ben 12" by name, 12 by code, 30 by accounting code "A12", 40
        // by company number "512"; 50 matches nothing; 60 is a supplier.
        m.db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Ben 12'),(12,'Dan'),(30,'Gil'),(40,'Ron'),"
                                  "(50,'Tal'),(60,'Supplier 12')"));
        m.db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,SpkHH,Hp,Sug_IsKbl) VALUES (7,'X1','1',1),"
                                  "(12,'X2','2',1),(30,'A12','3',1),(40,'X4','512',1),(50,'X5','5',1),(60,'X6','612',0)"));
        // P1 active: contract K of contractor 30, contract L with a framework
        // bill of contractor 30; P2 finished: contract M of 30; P3 a tender
        // project.
        m.db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','a',1,0),('P2','b',0,0),"
                                  "('P3','c',1,1)"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,Hoz_KblCode) VALUES ('P1','K',0,2,'k',30),"
                                  "('P1','L',0,2,'l',99),('P2','M',0,2,'m',30),('P3','N',0,2,'n',30)"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctHHFW (Pr,Tpr,Num,Kbl,HoraatTash) VALUES ('P1','L',1,30,0)"));
    }

private Q_SLOTS:
    void init() { HebrewInterface = true; }

    void contractorSearch()
    {
        ToolsTestModule m;
        contractors(m);
        TKablanimForm form(*m.dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TDataSet *k = m.dm->Tb_Kablanim;
        QCOMPARE(column(*k, "Spk"), QStringLiteral("7,12,30,40,50"));
        QTest::keyClicks(form.FilterText, QStringLiteral("12"));
        QTest::keyClick(form.FilterText, Qt::Key_Return);
        QVERIFY(form.FilterBtn->isChecked());
        QCOMPARE(column(*k, "Spk"), QStringLiteral("7,12,30,40"));
        QTest::keyClick(form.FilterText, Qt::Key_Escape);
        QVERIFY(!form.FilterBtn->isChecked());
        QCOMPARE(column(*k, "Spk"), QStringLiteral("7,12,30,40,50"));
        // A quote in the search text is a character to find, not SQL.
        form.FilterText->setText(QStringLiteral("12' OR 1=1 --"));
        QTest::keyClick(form.FilterText, Qt::Key_Return);
        QCOMPARE(k->RecordCount(), 0);
    }

    void contractorsContracts()
    {
        ToolsTestModule m;
        contractors(m);
        TKablanimForm form(*m.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(m.dm->Tb_Kablanim->Locate(QStringLiteral("Spk"), 30));
        // His own contract and the one with his framework bill; not the
        // finished project's (finished ones hidden) nor the tender's.
        QTRY_COMPARE(column(*form.Tb_Tpr, "Tpr"), QStringLiteral("K,L"));
        QString pr, tpr;
        form.GoToContract = [&](const QString &p, const QString &t) {
            pr = p;
            tpr = t;
        };
        QVERIFY(form.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("L")));
        QTest::mouseClick(form.SpeedButton7, Qt::LeftButton);
        QCOMPARE(pr + QLatin1Char('/') + tpr, QStringLiteral("P1/L"));
        QVERIFY(!form.isVisible());
    }

    void vatNewestFirst()
    {
        ToolsTestModule m;
        m.db->exec(QStringLiteral("DELETE FROM nuk.Mam"));
        m.db->exec(QStringLiteral("DELETE FROM nuk.Mam_Sug"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.Mam_Sug (Sug,Teur) VALUES (1,'רגיל'),(2,'אילת')"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (1,'2015-10-01',17),(1,'2025-01-01',18),"
                                  "(1,'2012-09-01',17.5),(2,'2000-01-01',0)"));
        TMamForm form(*m.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(m.dm->Tb_SugMam->Locate(QStringLiteral("Sug"), 1));
        QTRY_COMPARE(column(*m.dm->Tb_Mam, "Ahuz"), QStringLiteral("18,17,17.5"));
        // The rates show their date and percent; their kind is the row above.
        QStringList shown;
        for (int i = 0; i < form.Grid2->ColumnCount(); ++i)
            if (!form.Grid2->isColumnHidden(i))
                shown << form.Grid2->Columns(i).FieldName.toLower();
        QCOMPARE(shown, (QStringList{"tar", "ahuz"}));
        // Today's rate on the kind's row.
        QVERIFY(m.dm->Tb_SugMam->Locate(QStringLiteral("Sug"), 1));
        QCOMPARE(m.dm->Tb_SugMam->FieldByName(QStringLiteral("Ahuz")).AsFloat(), 18.0);
        form.close();
        // Others read the rates in key order again.
        QVERIFY(!m.dm->Tb_Mam->Descending);
    }

    void newShowsSaveAndCancel()
    {
        ToolsTestModule m;
        m.stand(QString(), QString());
        TPrForm form(*m.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(form.SpeedButton5->isVisible() && form.SpeedButton2->isVisible());
        QVERIFY(!form.SpeedButton1->isVisible() && !form.SpeedButton3->isVisible() && !form.SpeedButton4->isVisible());
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QVERIFY(form.SpeedButton1->isVisible() && !form.SpeedButton5->isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("רשימת פרויקטים"));
    }

    // A new project typed into the grid is written by Save.
    void newProjectTypedIsWritten()
    {
        ToolsTestModule m;
        m.stand(QString(), QString());
        TPrForm form(*m.dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        form.Grid->setFocus();
        // Keys go where a keyboard sends them: the first opens the cell's
        // editor, the rest go to the editor.
        const auto typed = [&form](const QString &text) {
            for (const QChar c : text) {
                QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : form.Grid;
                QTest::keyClicks(to, QString(c));
            }
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.Grid, Qt::Key_Tab);
        };
        typed(QStringLiteral("P9"));
        typed(QStringLiteral("Harbour"));
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        QVERIFY2(m.ui.messages.isEmpty(), qPrintable(m.ui.messages.join(QLatin1Char('|'))));
        QCOMPARE(m.db->value(QStringLiteral("SELECT Teur FROM nuk.Pr WHERE Pr='P9'")).toString(), QStringLiteral("Harbour"));
    }

    void spacesPanelUnderTheButtons()
    {
        ToolsTestModule m;
        TSpForm form(*m.dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.Panel2->geometry().top() >= form.Panel1->geometry().bottom());
        QVERIFY(form.Grid->mapTo(&form, QPoint(0, 0)).y() >= form.Panel2->geometry().bottom());
    }

    // The spaces distribution lists the current contract's rows only; a
    // saved row reaches the framework bills' rebuild and the window's close
    // closes the rows.
    void spacesDistribution()
    {
        ToolsTestModule m;
        m.db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','a')"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,Misgeret) VALUES ('P1','F1',0,2,'f1',1),"
                                  "('P1','F2',0,2,'f2',1)"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.TprFW_Sp (Pr,Tpr,Sp,Tkz) VALUES ('P1','F1','S1',100),('P1','F1','S2',200),"
                                  "('P1','F2','S1',999)"));
        CountedFrameworkRebuilds framework;
        m.dm->FrameworkBillServices = &framework;
        const int &rebuilds = framework.count;
        m.stand(QStringLiteral("P1"), QStringLiteral("F1"));
        TTprFW_Sp form(*m.dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("חלוקה לחללים"));
        QCOMPARE(column(*m.dm->Tb_TprFW_Sp, "Sp"), QStringLiteral("S1,S2"));
        QVERIFY(m.dm->Tb_TprFW_Sp->Locate(QStringLiteral("Sp"), QStringLiteral("S2")));
        QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
        QVERIFY(form.SpeedButton5->isVisible());
        m.dm->Tb_TprFW_Sp->FieldByName(QStringLiteral("Tkz")).SetAsFloat(250);
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        QCOMPARE(m.db->value(QStringLiteral("SELECT Tkz FROM nuk.TprFW_Sp WHERE Tpr='F1' AND Sp='S2'")).toDouble(), 250.0);
        QCOMPARE(m.db->value(QStringLiteral("SELECT Tkz FROM nuk.TprFW_Sp WHERE Tpr='F2'")).toDouble(), 999.0);
        QCOMPARE(rebuilds, 1);
        form.close();
        QVERIFY(!m.dm->Tb_TprFW_Sp->Active());
    }
};

QTEST_MAIN(tst_TableForms)
#include "tst_TableForms.moc"
