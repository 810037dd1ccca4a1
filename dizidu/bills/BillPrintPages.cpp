#include "BillPrintPages.h"

#include "HHRep_DafMovil.h"
#include "HHRep_DafMovil2.h"
#include "HHRep_MoedTash.h"
#include "HHRep_Sikum.h"
#include "HHctrl.h"

void AttachBillPrintPages(THHctrl &ctrl)
{
    (new THHRep_Sikum(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_MoedTash(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_DafMovil(ctrl.DM(), &ctrl))->Attach(ctrl);
    (new THHRep_DafMovil2(ctrl.DM(), &ctrl))->Attach(ctrl);
}
