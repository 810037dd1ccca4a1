// The resource summaries and the utilisation report of the reports dialog
// on a real database: empty before any control transfer, lines without a
// resource (Null or '') first under their own caption, an empty average for
// a month whose quantity sums to 0, and the project type applied.
#include "dunra/interfaces/NizulRep.h"
#include "dunra/interfaces/RikuzMashRep.h"
#include "dunra/interfaces/RikuzMashRep2.h"

#include "DialogReportFixture.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"

using namespace Dunra;

class tst_RikuzMashRep : public QObject
{
    Q_OBJECT
    DialogReportFixture f;

    void transfer()
    {
        f.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M1','Concrete','m3')"));
        f.exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('m3','cubic')"));
        f.exec(QStringLiteral("INSERT INTO nuk.Rm (Pr,Spk,Mon,Mash,Kam,Alut) VALUES "
                              "('1',23,'2024-03-15','M1',4,40),('1',23,'2024-03-15','',2,20),"
                              "('1',23,'2024-05-15','M1',1,10),('1',3,'2024-05-15','M1',-1,-4),"
                              "('12',3,'2024-03-15','M1',1,7)"));
        f.exec(QStringLiteral("INSERT INTO nuk.Rm2 (Pr,Spk,Hm,Tm,Ln,WorkMom,Item,Teur,TeurYm,Mash,Kam,Prc,Fac) VALUES "
                              "('1',23,'H1','T1',1,'2024-03-15','A','Sand','u','M1',4,5,1),"
                              "('1',23,'H1','T1',2,'2024-03-15','B','Lime','u','',2,7,1)"));
    }
    template <class Rep>
    int count(Rep &rep)
    {
        bool print = true;
        rep.BeforePrint(rep, print);
        return rep.Query->RecordCount();
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void emptyBeforeTransfer()
    {
        f.dlg->SetReportIndex(3);
        TRikuzMashRep a(*f.dm, *f.dlg);
        TRikuzMashRep2 b(*f.dm, *f.dlg);
        TNizulRep c(*f.dm, *f.dlg);
        QCOMPARE(count(a), 0);
        QCOMPARE(count(b), 0);
        QCOMPARE(count(c), 0);
        QVERIFY(DialogReportFixture::texts(a).contains(QStringLiteral("סה\"כ:")));
    }

    // No resource, Null or '', comes first in its project under its own
    // caption and total, in all three reports.
    void noResourceFirst()
    {
        transfer();
        f.dlg->SetReportIndex(3);
        TRikuzMashRep a(*f.dm, *f.dlg);
        QStringList all = DialogReportFixture::texts(a);
        const int none = all.indexOf(QStringLiteral("פריטים ללא שיוך למשאב!"));
        const int m1 = all.indexOf(QStringLiteral("M1 Concrete cubic"));
        QVERIFY(none >= 0 && m1 > none);
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ פריטים ללא שיוך למשאב!"), 2), QStringLiteral("20.000"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לפרויקט : 1-One"), 2), QStringLiteral("66.000"));
        // The quantity opens the row: footer captions keep clear of its sum.
        const TReportPage &page = a.QRPrinter()->Document().pages.front();
        for (const char *caption : {"MonGroupFooterCaption", "SummaryCaption"}) {
            const TReportPrimitive *cap = page.FindByName(QLatin1String(caption));
            const TReportPrimitive *sum = page.FindByName(QStringLiteral("Sum_Kam"));
            if (!cap) // the summary may sit on the last page
                cap = a.QRPrinter()->Document().pages.back().FindByName(QLatin1String(caption));
            QVERIFY2(cap && sum, caption);
            QVERIFY2(cap->rect.left() >= sum->rect.right() - 0.5 || cap->rect.right() <= sum->rect.left() + 0.5, caption);
        }

        TRikuzMashRep2 b(*f.dm, *f.dlg);
        all = DialogReportFixture::texts(b);
        QVERIFY(all.contains(QStringLiteral("פריטים ללא שיוך למשאב!")));

        TNizulRep c(*f.dm, *f.dlg);
        all = DialogReportFixture::texts(c);
        QVERIFY(all.indexOf(QStringLiteral("פריטים ללא שיוך למשאב!")) < all.indexOf(QStringLiteral("M1 Concrete cubic")));
        QVERIFY(all.indexOf(QStringLiteral("פריטים ללא שיוך למשאב!")) >= 0);
    }

    // A month whose quantity sums to 0 has no average price.
    void zeroMonthEmptyAverage()
    {
        transfer();
        f.exec(QStringLiteral("UPDATE nuk.Rm SET Spk=23 WHERE Spk=3 AND Pr='1'"));
        f.dlg->SetReportIndex(3);
        TRikuzMashRep a(*f.dm, *f.dlg);
        bool print = true;
        a.BeforePrint(a, print);
        int seen = 0;
        for (a.Query->First(); !a.Query->Eof(); a.Query->Next()) {
            if (a.Query->FieldByName(QStringLiteral("Mon")).AsDateTime().date() != QDate(2024, 5, 15))
                continue;
            ++seen;
            QCOMPARE(a.Query->FieldByName(QStringLiteral("Kam")).AsFloat(), 0.0);
            QVERIFY(a.Query->FieldByName(QStringLiteral("Prc")).IsNull());
        }
        QCOMPARE(seen, 1);
    }

    // The project type's current row always limits the resources summary.
    void projectType()
    {
        transfer();
        f.exec(QStringLiteral("INSERT INTO nuk.SugPr (Sug,Teur) VALUES (1,'Housing'),(2,'Roads')"));
        f.exec(QStringLiteral("UPDATE nuk.Pr SET Sug=1 WHERE Pr='1'"));
        f.exec(QStringLiteral("UPDATE nuk.Pr SET Sug=2 WHERE Pr='12'"));
        f.dm->Tb_SugPr->Close();
        f.dm->Tb_SugPr->Open();
        f.dlg->SetReportIndex(3);
        QVERIFY(f.dm->Tb_SugPr->Locate(QStringLiteral("Sug"), 2));
        TRikuzMashRep a(*f.dm, *f.dlg);
        QCOMPARE(count(a), 1);
        QVERIFY(f.dm->Tb_SugPr->Locate(QStringLiteral("Sug"), 1));
        QCOMPARE(count(a), 4);
        // The supplier summary takes no project type.
        TRikuzMashRep2 b(*f.dm, *f.dlg);
        QCOMPARE(count(b), 5);
    }
};

QTEST_MAIN(tst_RikuzMashRep)
#include "tst_RikuzMashRep.moc"
