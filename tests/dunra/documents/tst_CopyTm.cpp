// The pull dialog of an invoice on a real database: what is left to bill
// on each delivery-note line, which notes and lines each status offers,
// portal notes, and the notes made or corrected from it; then the pulled
// lines as the invoice window writes them.
#include "dunra/documents/CopyTm.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/HmForm.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QTest>
#include <memory>

class tst_CopyTm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedClock m_clock;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    ScriptedSupplierItemSearch m_search;
    std::unique_ptr<Dunra::TDM> m_dm;

    void exec(const QString &sql) { m_db->exec(sql); }
    // Note T1: line 1 of 10 (billed 4 by H-A and 3 by H-B), line 2 of 5
    // (billed 5); note T2: one line of 2, not billed; note T3: line of 8
    // billed 8.
    void seed()
    {
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2026-02-01'),('P1',7,'T2','2026-02-02'),"
                            "('P1',7,'T3','2026-02-03')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,Kam,Prc) VALUES "
                            "('P1',7,'T1',1,'A','Cement',10,100),('P1',7,'T1',2,'B','Sand',5,20),"
                            "('P1',7,'T2',1,'C','Gravel',2,50),('P1',7,'T3',1,'D','Steel',8,10)"));
        for (const char *hm : {"H-A", "H-B"})
            exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,AhuzMam) VALUES ('P1',7,'%1',"
                                "'2026-02-10','2026-02-15','2026-04-01',17)")
                     .arg(QLatin1String(hm)));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,ForcedKam) VALUES "
                            "('P1',7,'H-A',1,'T1',1,4,4,NULL),('P1',7,'H-B',1,'T1',1,3,9,NULL),"
                            "('P1',7,'H-A',2,'T1',2,5,5,NULL),('P1',7,'H-B',2,'T3',1,1,1,8)"));
    }
    std::unique_ptr<Dunra::TCopyTm> dialog()
    {
        auto d = std::make_unique<Dunra::TCopyTm>(*m_dm);
        d->Pr = QStringLiteral("P1");
        d->Spk = 7;
        d->FormShow();
        return d;
    }
    static QString column(TNukTable &t, const char *field)
    {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName(QLatin1String(field)).AsString();
        return out.join(QLatin1Char(';'));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_clock = ScriptedClock();
        m_dm = std::make_unique<Dunra::TDM>(m_ui, m_clock);
        m_dm->DataModuleCreate();
        m_clock.day = QDate(2026, 3, 10);
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Billed 4 + 3 of 10: 7 billed, 3 left, partly covered; billed 10 only
    // under "all"; a note leaves "open" once any line of it is billed.
    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("allLines"); // note/line of the "all notes" mode
        QTest::newRow("open") << int(Dunra::TCopyTm::Open) << QStringLiteral("T2") << QStringLiteral("T2/1");
        QTest::newRow("open + partly") << int(Dunra::TCopyTm::OpenOrPartly) << QStringLiteral("T1;T2")
                                       << QStringLiteral("T1/1;T2/1");
        QTest::newRow("all") << int(Dunra::TCopyTm::All) << QStringLiteral("T1;T2;T3")
                             << QStringLiteral("T1/1;T1/2;T2/1;T3/1");
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QString, notes);
        QFETCH(QString, allLines);
        seed();
        auto d = dialog();
        d->SetStatus(status);
        d->RefreshNotes();
        QCOMPARE(column(*d->Tm, "Tm"), notes);
        d->SetMode(Dunra::TCopyTm::AllLines);
        d->RefreshNotes();
        QStringList lines;
        for (d->TmDet->First(); !d->TmDet->Eof(); d->TmDet->Next())
            lines << d->TmDet->FieldByName(QStringLiteral("Tm")).AsString() + QLatin1Char('/') +
                         d->TmDet->FieldByName(QStringLiteral("Ln")).AsString();
        QCOMPARE(lines.join(QLatin1Char(';')), allLines);
        QVERIFY(d->TmDet->Locate(QStringLiteral("Tm;Ln"), QVariantList{QStringLiteral("T2"), 1}));
        if (status != Dunra::TCopyTm::Open) {
            QVERIFY(d->TmDet->Locate(QStringLiteral("Tm;Ln"), QVariantList{QStringLiteral("T1"), 1}));
            QCOMPARE(d->TmDet->FieldByName(QStringLiteral("KamIn")).AsFloat(), 7.0);
            QCOMPARE(d->TmDet->FieldByName(QStringLiteral("KamNotar")).AsFloat(), 3.0);
        }
    }

    // A portal note not yet approved is offered neither as a note nor, in
    // the "all notes" mode, by its lines; once approved it is.
    void portalNotes()
    {
        exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET TmFromPortal=1"));
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,tk_HuzanBaPortal,tk_Eishur_Status) VALUES "
                            "('P1',7,'P-1','2026-02-01',1,0),('P1',7,'T9','2026-02-02',0,NULL)"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,Kam) VALUES ('P1',7,'P-1',1,'A','x',1),"
                            "('P1',7,'T9',1,'A','y',1)"));
        auto d = dialog();
        QCOMPARE(column(*d->Tm, "Tm"), QStringLiteral("T9"));
        d->SetMode(Dunra::TCopyTm::AllLines);
        d->RefreshNotes();
        QCOMPARE(column(*d->TmDet, "Tm"), QStringLiteral("T9"));
        exec(QStringLiteral("UPDATE nuk.Tm SET tk_Eishur_Status=1 WHERE Tm='P-1'"));
        d->RefreshNotes();
        QCOMPARE(column(*d->TmDet, "Tm"), QStringLiteral("P-1;T9"));
    }

    // "Update" on a billed note shows the note rule's message and opens no
    // form; a user without access to notes gets nothing.
    void correctNote()
    {
        seed();
        auto d = dialog();
        int forms = 0;
        d->ShowNoteForm = [&] {
            ++forms;
            return false;
        };
        d->SetStatus(Dunra::TCopyTm::All);
        d->RefreshNotes();
        QVERIFY(d->Tm->Locate(QStringLiteral("Tm"), QStringLiteral("T1")));
        QTest::mouseClick(d->SpeedButton4, Qt::LeftButton);
        QCOMPARE(forms, 0);
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY(m_ui.messages[0].contains(QStringLiteral("חשבונית")));
        // A note not billed yet opens for correction.
        QVERIFY(d->Tm->Locate(QStringLiteral("Tm"), QStringLiteral("T2")));
        QTest::mouseClick(d->SpeedButton4, Qt::LeftButton);
        QCOMPARE(forms, 1);
        QCOMPARE(m_dm->Tb_Tm2->State(), TDataSetState::dsEdit);
        m_dm->Tb_Tm2->Cancel();
        m_ui.levels.insert(QStringLiteral("DunraSugTm"), 3);
        QTest::mouseClick(d->SpeedButton5, Qt::LeftButton);
        QCOMPARE(forms, 1);
    }

    // The invoice window's pull: one picked line stays open with the open
    // quantity; several are saved through the line rules (with the
    // submitted values from the note under HmHagashaFromTm); two whole
    // notes give all their lines in note order.
    void pullIntoInvoice_data()
    {
        QTest::addColumn<QString>("pick"); // "lines:T1/1,T2/1" or "notes:T2,T1"
        QTest::addColumn<bool>("fromNote");
        QTest::addColumn<QString>("stored"); // Tm/TmLn:Kam:KamMugash of the stored lines
        QTest::addColumn<QString>("open");   // the line left open: Tm/TmLn:Kam
        QTest::newRow("one line") << QStringLiteral("lines:T1/1") << false << QString() << QStringLiteral("T1/1:3");
        QTest::newRow("three lines") << QStringLiteral("lines:T1/1,T1/2,T2/1") << true
                                     << QStringLiteral("T1/1:3:3;T1/2:0:0;T2/1:2:2") << QString();
        QTest::newRow("two notes") << QStringLiteral("notes:T2,T1") << false
                                   << QStringLiteral("T2/1:2:;T1/1:3:;T1/2:0:") << QString();
    }
    void pullIntoInvoice()
    {
        QFETCH(QString, pick);
        QFETCH(bool, fromNote);
        QFETCH(QString, stored);
        QFETCH(QString, open);
        seed();
        exec(QStringLiteral("UPDATE nuk.Setup SET HmHagashaFromTm=%1").arg(fromNote ? 1 : 0));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,AhuzMam) VALUES ('P1',7,'H-C',"
                            "'2026-03-01','2026-03-15','2026-05-01',17)"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-C"));
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        Dunra::THmForm form(*m_dm, m_services, m_formServices, m_search);
        m_dm->Invoices->View = &form;
        form.ShowCopyTm = [&](Dunra::TCopyTm &d) {
            d.FormShow();
            const bool notes = pick.startsWith(QLatin1String("notes:"));
            d.SetStatus(notes ? Dunra::TCopyTm::OpenOrPartly : Dunra::TCopyTm::All);
            d.SetMode(notes ? Dunra::TCopyTm::ByNote : Dunra::TCopyTm::AllLines);
            d.RefreshNotes();
            for (const QString &p : pick.section(QLatin1Char(':'), 1).split(QLatin1Char(','))) {
                if (notes) {
                    d.Tm->Locate(QStringLiteral("Tm"), p);
                    d.NukGrid1->SelectCurrentRow();
                } else {
                    d.TmDet->Locate(QStringLiteral("Tm;Ln"), QVariantList{p.section(QLatin1Char('/'), 0, 0),
                                                                          p.section(QLatin1Char('/'), 1).toInt()});
                    d.NukGrid2->SelectCurrentRow();
                }
            }
            return true;
        };
        form.PullDeliveryNoteLines();
        QStringList rows;
        const QString sql = QStringLiteral("SELECT string_agg(Tm||'/'||TmLn||':'||COALESCE(Kam,0)||':'||COALESCE(CAST("
                                           "KamMugash AS text),''),';' ORDER BY Ln) FROM nuk.HmDet WHERE Hm='H-C'");
        QCOMPARE(m_db->value(sql).toString(), stored);
        TNukTable &det = *m_dm->Tb_HmDet2;
        if (open.isEmpty()) {
            QCOMPARE(det.State(), TDataSetState::dsBrowse);
            // Lines saved in a row tell no notice each.
            QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        } else {
            QCOMPARE(det.State(), TDataSetState::dsInsert);
            QCOMPARE(det.FieldByName(QStringLiteral("Tm")).AsString() + QLatin1Char('/') +
                         det.FieldByName(QStringLiteral("TmLn")).AsString() + QLatin1Char(':') +
                         det.FieldByName(QStringLiteral("Kam")).AsString(),
                     open);
            det.Cancel();
        }
        m_dm->Invoices->View = nullptr;
    }
};

QTEST_MAIN(tst_CopyTm)
#include "tst_CopyTm.moc"
