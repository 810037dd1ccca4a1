// Dizidu: the program block. The start-up lives in the contracts subsystem
// (RunDiziduStart); here the application object and the windows' services
// are made, and everything is ended in order: the window before the data
// module it shows.
#include "core/data/AppNuk.h"
#include "core/dms/DmsConnectionTextSource.h"
#include "core/dms/DmsLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/MainDS.h"
#include "dizidu/bills/PrintHahanaForAll.h"
#include "dizidu/bills/RikuzHiyuvim.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DiziduStart.h"
#include "dizidu/planning/CashFlowView.h"
#include "dizidu/planning/BaseBudgetForms.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/DiziduMain.h"
#include "dizidu/planning/MaakavHahnasot.h"
#include "dizidu/planning/SelectSpForm.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/tools/SelectSpFrame.h"
#include "platform/forms/NukApplication.h"
#include "business/HttpCatalogueServer.h"
#include "business/SupplierOffers.h"
#include "ui/orders/FindItemSpk.h"
#include "business/SupplierRecords.h"
#include "ui/controls/ContractorPickList.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/Gridopt.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/SecurityForm.h"
#include "ui/office/OutlookMail.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/ReportSending.h"

int main(int argc, char **argv)
{
    TNukApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
    // A program asked to run from a local copy hands over to it at once.
    if (RunSetupIniLauncher())
        return 0;
    TDmsConnectionTextSource connectionTexts;
    SetConnectionTextSource(&connectionTexts);
    LoadInterfaceLanguage(QStringLiteral("Contracts"));
    InstallMessageBoxes();
    // The supplier-item search, with the catalogue's offers through the
    // maker's service; each caller binds it to its database.
    InstallOfferFetch(&FetchCatalogueOffers);
    auto supplierSearch = std::make_unique<OrdersProgram::TFindItemSpk>();
    InstallErrorMsg();
    THlp::InstallGridHook();
    InstallNukPreview();
    InstallReportSending();
    InstallMailService();
    InstallContractorChooser(ChooseContractorFromList);
    InstallGridOptions();
    InstallBillsFacet();
    InstallPlanningFacet();
    // The copy dialogs pick their source spaces in the program's spaces
    // picker, with its kind and model filters.
    TSelectSpFrame::PickSpaces = [](TDM &dm, QWidget *parent, QStringList &codes, QString &shown) {
        TSelectSpForm picker(dm, parent);
        if (!picker.Execute(QStringLiteral("Sp"), true))
            return false;
        codes = picker.Result;
        shown = picker.ResultList;
        return true;
    };
    // The bill-approval window opens from the system menu.
    TMain::ShowBillApproval = [] { ShowBillApprovalWindow(*DM); };
    // The bills tabs approve with rounds and save PDFs through the same
    // engine and printer.
    TMain::InstallBillServices = [] { InstallBillProgramServices(*DM); };
    TMain::ShowChargesSummary = [](bool contractMode) { ShowChargesSummary(*DM, contractMode); };
    TMain::ShowBillApprovalFor = [](const QString &pr, const QString &tpr) { ShowBillApprovalWindowFor(*DM, pr, tpr); };
    // The program starts in the budget window, which opens the sub-project
    // window on a contract.
    InstallDiziduMainWindow();
    // The cash-flow and company views on the budget window's buttons.
    InstallCashFlowViews();
    // The estimation and income pages and the project tools menu.
    InstallBaseBudgetForms();
    // The preparation forms of the execution-report tab and the project menu.
    TMain::PreviewRegularPreparationForm = [](const QString &bill) {
        if (DM && DM->Bills)
            DM->Bills->PrintRegularPreparationForm(bill);
    };
    TMain::PrintPreparationFormsForAll = [](TMain &main) {
        ShowPreparationFormsBatch(*DM, [&main] { main.RefreshFilterLists(); }, &main);
    };
    // The sub-project window is the data module's window services; the
    // start-up opens the budget window maximised after the login, and
    // closing that ends the program.
    auto *window = new TMain(*supplierSearch);
    const int code = RunDiziduStart(*window);
    DestroyBillApprovalWindow();
    DestroyDiziduMainWindow();
    delete window;
    delete DM;
    supplierSearch.reset();
    DestroySecurityForm();
    DestroyAppObject();
    return code;
}
