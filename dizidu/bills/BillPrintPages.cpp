/*
 * Builds the page objects of the printed bill against one controller and its data module, and
 * hands each to that controller. Most pages hook themselves up through their own Attach; the
 * framework resources page is configured by hand and registered under its own name. Two callbacks
 * are left behind that run later, one filling titles and one building the control report, and both
 * hold the controller by reference, so it must outlive them.
 */
#include "BillPrintPages.h"

#include "HHRep_DafMovil.h"
#include "HHRep_DafMovil2.h"
#include "HHRep_MoedTash.h"
#include "HHRep_HiyuvKbl.h"
#include "HHRep_HiyuvKbl_2.h"
#include "HHRep_Hit.h"
#include "HHFW_Rep.h"
#include "HHRep_Mash.h"
#include "HHRep_NewSa.h"
#include "HHRep_Prakim.h"
#include "HHRep_RikuzHeshbonot.h"
#include "HHRep_RikuzHm.h"
#include "HHRep_Rikuz.h"
#include "HHRep_RikuzSp.h"
#include "HHRep_Sikum.h"
#include "Bills.h"
#include "HHctrl.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "ui/reports/TkzForHozaot.h"

void AttachBillPrintPages(THHctrl &ctrl)
{
    (new THHRep_Sikum(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_MoedTash(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_DafMovil(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_DafMovil2(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_Prakim(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_RikuzSp(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_Rikuz(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_Hit(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_Mash(ctrl.DM(), &ctrl))->Attach(ctrl);
    {
        // The framework bill's resources page: the same page on the framework
        // bill, upright, titled like the payment order it follows.
        auto *fw = new THHRep_Mash(ctrl.DM(), &ctrl);
        // Set before RegisterPage below, which takes the object name as the page's key; this
        // second THHRep_Mash needs a key of its own.
        fw->setObjectName(QStringLiteral("HHRep_MashFW"));
        fw->FrameworkBill = true;
        fw->Orientation = QPageLayout::Portrait;
        // The order page is looked up each time titles are filled, not now, so it need not be
        // registered yet. If the lookup gives no THHFW_Rep, the four labels stay as they are.
        fw->FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) {
            if (auto *order = qobject_cast<THHFW_Rep *>(ctrl.Page(QStringLiteral("HHFW_Rep"))))
                order->FillTitles(a, b, c, d);
        };
        ctrl.RegisterPage(fw->objectName(), fw);
    }
    (new THHRep_RikuzHeshbonot(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_RikuzHm(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_NewSa(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_HiyuvKbl(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_HiyuvKbl_2(ctrl.DM(), &ctrl))->Attach(ctrl);
    // A callback already set on the controller is kept.
    if (!ctrl.CreateDiziduControlReport)
        ctrl.CreateDiziduControlReport = [&ctrl](const QString &pr, const QString &tpr, int num) {
            // The bill's resources, read with its keys bound.
            TDM &dm = ctrl.DM();
            auto q = NewQueryOnConnection(&RequireConnection(dm.DB));
            q->SQL.Assign({QStringLiteral("SELECT Mash FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num ORDER BY Mash")});
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
            q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
            q->Open();
            QStringList resources;
            // A bill without resource rows gives an empty list, and the report is still requested.
            for (q->First(); !q->Eof(); q->Next())
                resources << q->FieldByName(QStringLiteral("Mash")).AsString();
            // Inside the lambda this name means the free function, not the controller's callback,
            // so the call does not recurse.
            return CreateDiziduControlReport(dm.DB, pr, resources, true, dm.Bills->BillWorkMon(num));
        };
}
