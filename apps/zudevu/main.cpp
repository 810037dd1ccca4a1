// Zudevu: the program block. The start-up lives in the orders subsystem
// (RunZudevuStart); here the application object and the windows' services
// are made, and everything is ended in order: the data module, then the
// login and the application object.
#include "business/ItemPrices.h"
#include "business/ServerServices.h"
#include "core/data/AppNuk.h"
#include "core/dms/NukHttp.h"
#include "core/dms/DmsConnectionTextSource.h"
#include "core/dms/DmsLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/forms/NukApplication.h"
#include "business/HttpCatalogueServer.h"
#include "business/SupplierOffers.h"
#include "business/SupplierRecords.h"
#include "ui/controls/ContractorPickList.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/Gridopt.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/SecurityForm.h"
#include "ui/office/OutlookMail.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/ReportSending.h"
#include "zudevu/DM.h"
#include "zudevu/ZudevuDialogs.h"
#include "zudevu/ZudevuStart.h"

int main(int argc, char **argv)
{
    TNukApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zudevu"));
    // A program asked to run from a local copy hands over to it at once,
    // before any window is made.
    if (RunSetupIniLauncher())
        return 0;
    // The orders program speaks Hebrew only.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    InstallQtTranslations();
    TDmsConnectionTextSource connectionTexts;
    SetConnectionTextSource(&connectionTexts);
    InstallMessageBoxes();
    // The supplier-item search (the windows' TZudevuDialogs holds it) lists
    // the catalogue's offers through the maker's service.
    InstallOfferFetch(&FetchCatalogueOffers);
    InstallErrorMsg();
    THlp::InstallGridHook();
    InstallNukPreview();
    InstallReportSending();
    InstallMailService();
    InstallContractorChooser(ChooseContractorFromList);
    InstallGridOptions();
    // Catalogue items' names and prices come from the maker's server.
    InstallMakerServerQuery(&MakerServerSqlQuery);
    Zudevu::TZudevuDialogs ui;
    const int code = Zudevu::RunZudevuStart(ui);
    delete Zudevu::DM;
    DestroySecurityForm();
    DestroyAppObject();
    return code;
}
