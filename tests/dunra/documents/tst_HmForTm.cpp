// The invoices a delivery note is billed in, offscreen on a real database:
// each invoice once, only the note's own project and supplier, "הצג"
// offered only with a row, and the invoice opened in the invoice form.
#include "dunra/documents/DM.h"
#include "dunra/documents/HmForTm.h"
#include "dunra/documents/DialogParts.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QTest>
#include <memory>

class tst_HmForTm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<TNukTable> m_note;
    std::unique_ptr<TDataSource> m_source;

    // The list of the note, as the window shows it.
    QStringList listFor(const QString &pr, const QString &tm, Dunra::THmForTm &w)
    {
        // The caller's note, as the notes list or the note form holds it.
        m_note.reset(Dunra::DialogParts::table(
            m_dm->DB, nullptr, "Note",
            {QStringLiteral("SELECT * FROM Tm WHERE Pr='%1' AND Spk=7 AND Tm='%2'").arg(pr, tm), QString()}, 1));
        m_note->Open();
        m_source = std::make_unique<TDataSource>(nullptr, m_note.get());
        w.OpenFor(m_source.get());
        QStringList out;
        for (w.Tb_Hm->First(); !w.Tb_Hm->Eof(); w.Tb_Hm->Next())
            out << w.Tb_Hm->FieldByName(QStringLiteral("Hm")).AsString() + QLatin1Char(' ') +
                       w.Tb_Hm->FieldByName(QStringLiteral("WorkMom")).DisplayText();
        w.Tb_Hm->First();
        return out;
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
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2026-01-05'),('P1',7,'T2','2026-01-05'),"
            "('P2',7,'T1','2026-01-05');"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P1',7,'H1','2026-01-10','2026-01-15'),"
            "('P1',7,'H2','2026-01-11',NULL),('P2',7,'H9','2026-01-12','2026-01-15');"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam) VALUES ('P1',7,'H1',1,'T1',1,1),('P1',7,'H1',2,'T1',2,1),"
            "('P1',7,'H1',3,'T1',3,1),('P1',7,'H2',1,'T1',4,1),('P2',7,'H9',1,'T1',1,1)"));
    }
    void cleanup()
    {
        Dunra::THmForTm::ShowInvoiceForm = nullptr;
        Dunra::THmForTm::InvoiceFormShowing = nullptr;
        m_source.reset();
        m_note.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Several lines of one invoice list it once; the same note number in
    // another project brings nothing of it; an unbilled note lists nothing
    // and offers no "הצג".
    void listing()
    {
        Dunra::THmForTm w(*m_dm);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(listFor(QStringLiteral("P1"), QStringLiteral("T1"), w), (QStringList{"H1 1/26", "H2 "}));
        QVERIFY(w.SpeedButton2->isEnabled());
        QCOMPARE(listFor(QStringLiteral("P2"), QStringLiteral("T1"), w), (QStringList{"H9 1/26"}));
        QCOMPARE(listFor(QStringLiteral("P1"), QStringLiteral("T2"), w), QStringList());
        QVERIFY(!w.SpeedButton2->isEnabled());
        // The list and its buttons are inside the window, the buttons below.
        QVERIFY(w.NukGrid1->geometry().bottom() < w.SpeedButton2->geometry().top());
        QVERIFY(w.rect().contains(w.SpeedButton1->geometry()));
    }

    // "הצג" opens the row's invoice in the invoice form; not for a user
    // without access to invoices, nor while the form shows.
    void showInvoice()
    {
        Dunra::THmForTm w(*m_dm);
        QStringList shown;
        bool showing = false;
        Dunra::THmForTm::ShowInvoiceForm = [&] {
            shown << m_dm->Tb_Hm2->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('/') +
                         m_dm->Tb_Hm2->FieldByName(QStringLiteral("Hm")).AsString();
            return false;
        };
        Dunra::THmForTm::InvoiceFormShowing = [&] { return showing; };
        w.show();
        listFor(QStringLiteral("P1"), QStringLiteral("T1"), w);
        QVERIFY(w.Tb_Hm->Locate(QStringLiteral("Hm"), QStringLiteral("H2")));
        QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
        QCOMPARE(shown, QStringList{"P1/H2"});
        showing = true;
        QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
        showing = false;
        m_ui.levels.insert(QStringLiteral("DunraSugHm"), 3);
        QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
    }
};

QTEST_MAIN(tst_HmForTm)
#include "tst_HmForTm.moc"
