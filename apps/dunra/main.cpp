// Dunra: the program block. The start-up lives in the delivery-notes
// subsystem (RunDunraStart); here the application object and the windows'
// services are made, and everything is ended in order: the data module,
// then the login and the application object.
#include "business/ItemPrices.h"
#include "business/ServerServices.h"
#include "core/data/AppNuk.h"
#include "core/dms/NukHttp.h"
#include "core/dms/DmsConnectionTextSource.h"
#include "core/dms/DmsLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/DunraDialogs.h"
#include "dunra/documents/DunraStart.h"
#include "dunra/documents/TmFrame.h"
#include "dunra/interfaces/ImporTm.h"
#include "dunra/interfaces/InvoicePrintout.h"
#include "dunra/interfaces/InvoiceWindowServices.h"
#include "dunra/interfaces/MainWindowProgramServices.h"
#include "dunra/interfaces/PreRep.h"
#include "dunra/documents/Main.h"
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
#include "dunra/documents/BillForm.h"
#include "dunra/interfaces/BillRep2.h"
#include "dunra/documents/TmForm.h"
#include "dunra/interfaces/TmReport.h"
#include "dunra/documents/Main.h"
#include "dunra/interfaces/MaavarBakara.h"
#include "dunra/documents/HmForm.h"
#include "dunra/interfaces/RepShag.h"
#include "dunra/interfaces/ChangeMash.h"
#include "core/data/NukTable.h"
#include "dunra/documents/HmFrame.h"

int main(int argc, char **argv)
{
    TNukApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dunra"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("ת.מ/חשבוניות"));
    // A program asked to run from a local copy hands over to it at once,
    // before any window is made.
    if (RunSetupIniLauncher())
        return 0;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The suite's interface language (the setting Dizidu switches).
    LoadInterfaceLanguage(QStringLiteral("Contracts"));
    TDmsConnectionTextSource connectionTexts;
    SetConnectionTextSource(&connectionTexts);
    InstallMessageBoxes();
    // The supplier-item search, with the catalogue's offers through the
    // maker's service; each caller binds it to its database.
    InstallOfferFetch(&FetchCatalogueOffers);
    auto search = std::make_unique<OrdersProgram::TFindItemSpk>();
    InstallErrorMsg();
    THlp::InstallGridHook();
    InstallNukPreview();
    InstallReportSending();
    InstallMailService();
    InstallContractorChooser(ChooseContractorFromList);
    InstallGridOptions();
    // Catalogue items' names and prices come from the maker's server.
    InstallMakerServerQuery(&MakerServerSqlQuery);
    Dunra::TTmFrame::ShowNoteImport = [](Dunra::TDM &dm, QWidget *parent) {
        Dunra::TImporTm form(dm, parent);
        form.FormShow();
        form.exec();
    };
    // The supplier bill's printout.
    Dunra::TBillForm::PrintBill = [](Dunra::TDM &dm, QWidget *) { Dunra::PreviewBill(dm); };
    // The delivery note's printout.
    Dunra::TTmForm::PrintNote = [](Dunra::TDM &dm) { Dunra::PreviewNote(dm); };
    // The reports dialog opens the control transfer too.
    Dunra::TPreRep::InstallControlTransfer = [](Dunra::TDM &dm, QWidget *parent) {
        return Dunra::ShowMaavarBakara(dm, parent);
    };
    // The main window's and the invoice window's routines of the interfaces
    // (reports, control transfer, old invoice files, printouts, a line's
    // resource replaced).
    Dunra::TMainWindowProgramServices mainServices(*search);
    // The invoice window's files, key change, export coding and contractor
    // charges.
    Dunra::TInvoiceWindowServices formServices;
    Dunra::TDunraDialogs ui(mainServices, formServices, *search);
    const int code = Dunra::RunDunraStart(ui);
    delete Dunra::DM;
    search.reset();
    DestroySecurityForm();
    DestroyAppObject();
    return code;
}
