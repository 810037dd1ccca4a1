/*
 * Runs a set of reports as one printout. The parts live as long as the printout object, except the
 * chapters summary, which Prepare builds anew. Prepare must run before the composite is shown,
 * since it sets the title, the mode and the summary that the composite's callback then picks up.
 */
#include "ContractPrintout.h"

#include "EishurimRep.h"
#include "HozRep.h"
#include "KKRep.h"
#include "RikuzPrakimRep.h"

#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "core/data/NukTable.h"
#include "platform/report/QRCompositeReport.h"
#include "ui/reports/NukQuickRep.h"

#include <QPointer>

TContractPrintout::TContractPrintout(TDM &dm, QObject *owner) : QObject(owner), m_dm(dm)
{
    KKRep = new TKKRep(dm, this);
    HozRep = new THozRep(dm, this);
    EishurimRep = new TEishurimRep(this);
    Composite = new TQRCompositeReport(this);
    // The callback tests the tab and the summary when the composite asks for its parts, so one
    // composite serves both tabs.
    Composite->OnAddReports = [this](TQRCompositeReport &c) {
        if (m_contractTab)
            c.Add(HozRep);
        c.Add(KKRep);
        if (m_contractTab)
            c.Add(EishurimRep);
        if (Summary && Summary->Report)
            c.Add(Summary->Report.get());
    };
}

TContractPrintout::~TContractPrintout() = default;

TContractPrintout &TContractPrintout::Instance(TDM &dm)
{
    // The instance is a child of the first dm and dies with it; the QPointer then turns null and
    // the next call creates a new one.
    static QPointer<TContractPrintout> instance;
    if (!instance)
        instance = new TContractPrintout(dm, &dm);
    return *instance;
}

void TContractPrintout::Prepare(bool contractTab, int mode, bool withoutPrices)
{
    m_contractTab = contractTab;
    // The printout's name (its PDF's name too).
    Composite->ReportTitle = (contractTab ? LangText("Contract ", "חוזה ") : LangText("Quantities List ", "כתב כמויות "))
                             + CurrentText(m_dm.Tb_Tpr, "Tpr") + QLatin1Char(' ') + CurrentText(m_dm.Tb_Tpr, "Teur");
    KKRep->PrintMode = mode;
    KKRep->WithoutPricesCheck = withoutPrices;
    // A table that is already open is left as it stands.
    if (!m_dm.Tb_KK->Active())
        m_dm.OpenKK(true);
    FreeChaptersSummaryReport(Summary);
    Summary = CreateChaptersSummaryReport(m_dm, mode == 3, withoutPrices);
}

void TContractPrintout::Preview(bool contractTab, int mode, bool withoutPrices)
{
    Prepare(contractTab, mode, withoutPrices);
    Composite->PreviewModal();
}
