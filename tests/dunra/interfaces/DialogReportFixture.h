#pragma once

// One small set of delivery notes and invoices for the summaries of the
// reports dialog: projects "1" and "12" with suppliers 23 and 3 (so that
// glued keys "1"+"23" and "12"+"3" would meet), a note line billed in part,
// one not billed, one billed in full, a forced quantity, a submitted
// quantity above the matched one, a null quantity, an item whose
// quantities cancel out, and one site order.
#include "dunra/documents/DM.h"
#include "dunra/interfaces/PreRep.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

struct DialogReportFixture {
    std::unique_ptr<TestDatabase> db;
    ScriptedDunraUi ui;
    ScriptedSupplierItemSearch search;
    std::unique_ptr<Dunra::TDM> dm;
    std::unique_ptr<Dunra::TPreRep> dlg;

    void exec(const QString &sql) { db->exec(sql); }

    void setUp()
    {
        HebrewInterface = true;
        db = std::make_unique<TestDatabase>();
        ui = ScriptedDunraUi();
        dm = std::make_unique<Dunra::TDM>(ui);
        dm->DataModuleCreate();
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('1','One',1,0),('12','Twelve',1,0)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (23,'TwentyThree'),(3,'Three')"));
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('1',23,'T1','2024-03-05'),"
                            "('12',3,'T2','2024-03-06'),('1',23,'T3','2024-03-07')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,Kam,Prc,Ord) VALUES "
                            "('1',23,'T1',1,'A','Sand',10,5,501),('1',23,'T1',2,'B','Lime',2,7,NULL),"
                            "('1',23,'T1',3,'C','Clay',3,1,NULL),('12',3,'T2',1,'D','Rods',1,100,NULL),"
                            "('1',23,'T3',1,'E','Mesh',5,2,NULL)"));
        exec(QStringLiteral("UPDATE nuk.TmDet SET TeurYm='u'"));
        exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam) VALUES (501,'1',23,9)"));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,Rem) VALUES "
                            "('1',23,'H1','2024-03-10','2024-03-15','Short delivery'),"
                            "('12',3,'H2','2024-03-11','2024-03-15',NULL)"));
        exec(QStringLiteral(
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Item,Teur,Kam,Prc,KamMugash,PrcMugash,ForcedKam) VALUES "
            "('1',23,'H1',1,'T1',1,'A','Sand',4,5,5,5,NULL),"
            "('1',23,'H1',2,'T1',3,'C','Clay',1,1,3,1,3),"
            "('1',23,'H1',3,'T3',1,'E','Mesh',5,2,5,2,NULL),"
            "('1',23,'H1',4,NULL,NULL,'Z','Fee',1,10,1,10,NULL),"
            "('1',23,'H1',5,NULL,NULL,'Z','Fee',-1,4,-1,4,NULL),"
            "('1',23,'H1',6,NULL,NULL,'N','Misc',NULL,3,2,3,NULL),"
            "('12',3,'H2',1,NULL,NULL,'D2','Rods',1,50,1,50,NULL)"));
        exec(QStringLiteral("UPDATE nuk.HmDet SET TeurYm='u'"));
        dlg = std::make_unique<Dunra::TPreRep>(*dm, search);
        dm->Tb_Pr->Close();
        dm->Tb_Pr->Open();
        dm->Tb_Spk->Close();
        dm->Tb_Spk->Open();
        dlg->FormShow();
        dm->Tb_Pr->Locate(QStringLiteral("Pr"), QString());
        for (dm->Tb_Spk->First(); !dm->Tb_Spk->Eof(); dm->Tb_Spk->Next())
            if (dm->Tb_Spk->FieldByName(QStringLiteral("Spk")).IsNull())
                break;
    }
    void tearDown()
    {
        dlg.reset();
        dm.reset();
        db.reset();
    }
    // Every text of every page.
    static QStringList texts(TQuickRep &rep)
    {
        rep.Prepare();
        QStringList all;
        for (const TReportPage &page : rep.QRPrinter()->Document().pages)
            all << page.Texts();
        return all;
    }
    // The text that follows a caption among the printed texts (the next
    // one), '' when the caption is not printed.
    static QString after(const QStringList &all, const QString &caption, int skip = 1)
    {
        const int i = all.indexOf(caption);
        return i < 0 ? QString() : all.value(i + skip);
    }
};
