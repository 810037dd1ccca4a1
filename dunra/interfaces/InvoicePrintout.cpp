#include "InvoicePrintout.h"

#include "HmHHRep.h"
#include "HmHHRep2.h"
#include "HmHHRepEiskaot.h"
#include "HmRep.h"
#include "HatimotRep2.h"
#include "MeashrimRep.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/InvoicePrintRequest.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/RowValues.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportRender.h"
#include "ui/reports/HHRep_Hatimot.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/ReportSending.h"
#include "ui/reports/TkzForHozaot.h"
#include "ui/expenses/ExpenseInfoForm.h"

namespace Dunra {

using namespace RowValues;

namespace {

bool setupFlag(TDM &dm, const char *column)
{
    return GetSetupValue(dm.DB, QLatin1String(column)).toBool();
}

// The bookkeeping page of each installation: one row per variant.
enum class TPageVariant { Base, Deals, Approval };
TPageVariant PageVariant(int customer)
{
    static const std::pair<int, TPageVariant> variants[] = {
        {1010, TPageVariant::Approval}, {1000, TPageVariant::Deals}, {1070, TPageVariant::Deals}};
    for (const auto &[number, variant] : variants)
        if (number == customer)
            return variant;
    return TPageVariant::Base;
}

} // namespace

TInvoicePrintout::TInvoicePrintout(TDM &dm, QObject *owner)
    : QObject(owner), m_dm(dm), m_composite(new TQRCompositeReport(this))
{
    m_composite->ReportTitle = QStringLiteral("אישור תשלום לחשבונית");
    m_composite->OnAddReports = [this](TQRCompositeReport &c) {
        for (TQuickRep *r : ComposeReports())
            c.Add(r);
    };
}

TInvoicePrintout::~TInvoicePrintout()
{
    if (m_control)
        FreeDiziduControlReport(m_control);
}

THmRep &TInvoicePrintout::Sheet()
{
    const bool wide = setupFlag(m_dm, "LongHmRep");
    if (!m_sheet || m_sheet->Wide() != wide) {
        delete m_sheet;
        m_sheet = new THmRep(m_dm, wide, this);
    }
    return *m_sheet;
}

TQuickRep &TInvoicePrintout::BookkeepingPage()
{
    const TPageVariant variant = PageVariant(GetCustomerNumber(m_dm.DB));
    const bool fits = m_page
                      && ((variant == TPageVariant::Approval && qobject_cast<THmHHRep2 *>(m_page))
                          || (variant == TPageVariant::Deals && qobject_cast<THmHHRepEiskaot *>(m_page))
                          || (variant == TPageVariant::Base && !qobject_cast<THmHHRep2 *>(m_page)
                              && !qobject_cast<THmHHRepEiskaot *>(m_page)));
    if (!fits) {
        delete m_page;
        switch (variant) {
        case TPageVariant::Approval: m_page = new THmHHRep2(m_dm, this); break;
        case TPageVariant::Deals: m_page = new THmHHRepEiskaot(m_dm, this); break;
        case TPageVariant::Base: m_page = new THmHHRep(m_dm, this); break;
        }
    }
    if (auto *page = qobject_cast<THmHHRep *>(m_page))
        page->ExpenseProjectCode = ExpenseProjectCode;
    return *m_page;
}

THHRep_Hatimot &TInvoicePrintout::SignaturesPage()
{
    if (!m_signatures)
        m_signatures = new THHRep_Hatimot(m_dm.DB, this);
    // The stations are the invoices' own (the engine was set to them by
    // SetupApprovalStations); the signed row is the current invoice.
    m_signatures->Engine = m_dm.Approval.get();
    m_signatures->Signatures = m_dm.Tb_Hm2;
    // The page continues the sheet of the approval sheet: its columns are
    // placed for that sheet's orientation (portrait unless LongHmRep).
    m_signatures->Orientation = Sheet().Orientation;
    return *m_signatures;
}

QList<TQuickRep *> TInvoicePrintout::ComposeReports()
{
    QList<TQuickRep *> list;
    THmRep &sheet = Sheet();
    sheet.ShowQuantitySums = ShowQuantitySums;
    list << &sheet;
    if (setupFlag(m_dm, "IncludeHmHHRep")
        && (!sheet.HasExceptionalLines() || setupFlag(m_dm, "IncludeHmHHRepIfNotForTashlum")))
        list << &BookkeepingPage();
    if (setupFlag(m_dm, "AddTkzMashToHm")) {
        if (m_control) {
            FreeDiziduControlReport(m_control);
            m_control = nullptr;
        }
        TDataSet &hm = *m_dm.Tb_Hm2;
        QStringList resources;
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT DISTINCT Mash FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND Mash IS NOT NULL");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
        q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
        q->Open();
        for (bool row = !q->Eof(); row; row = q->Next())
            resources << q->FieldByName(QStringLiteral("Mash")).AsString();
        m_control = CreateDiziduControlReport(m_dm.DB, S(hm, "Pr"), resources, setupFlag(m_dm, "LongHmRep"),
                                              F(hm, "WorkMom").AsDateTime());
        if (m_control)
            list << m_control;
    }
    m_dm.Invoices->SetupApprovalStations();
    if (m_dm.Invoices->ApprovalStations < 1) {
        if (setupFlag(m_dm, "TakeMeashrimList")) {
            auto *page = findChild<TMeashrimRep *>(QString(), Qt::FindDirectChildrenOnly);
            list << (page ? page : new TMeashrimRep(m_dm, this));
        } else {
            auto *page = findChild<THatimotRep2 *>(QString(), Qt::FindDirectChildrenOnly);
            list << (page ? page : new THatimotRep2(this));
        }
    } else {
        list << &SignaturesPage();
    }
    if (PaymentsPage)
        if (TQuickRep *page = PaymentsPage())
            list << page;
    return list;
}

void TInvoicePrintout::Prepare()
{
    m_composite->Prepare();
}

void TInvoicePrintout::hookPreview(Tnukrep &preview)
{
    QPointer<TInvoicePrintout> self(this);
    // Only a print on paper or a mail gives the invoice away: a PDF kept
    // from the preview leaves the next print the original.
    preview.OnOutputProduced = [self](Tnukrep &, TReportOutput output, int, int) {
        if (!self || output == TReportOutput::Saved)
            return;
        self->m_produced = true;
        self->Sheet().MarkPrinted();
    };
}

bool TInvoicePrintout::PrintInvoice(const QString &pr, int spk, const QString &hm, TInvoiceOutput mode,
                                    const QString &pdfFile)
{
    TNukTable &head = *m_dm.Tb_Hm2;
    const bool current = head.Active() && !head.IsEmpty() && S(head, "Pr") == pr && I(head, "Spk") == spk
                         && S(head, "Hm") == hm;
    if (!current) {
        m_dm.Invoices->OpenSingleInvoice(pr, spk, hm);
        m_dm.Tb_HmDet2->Close();
    }
    if (!m_dm.Tb_HmDet2->Active())
        m_dm.Tb_HmDet2->Open();
    // A PDF kept from the preview is named after the invoice.
    m_composite->ReportTitle = QStringLiteral("אישור תשלום לחשבונית ") + hm;
    m_produced = false;
    switch (mode) {
    case TInvoiceOutput::Print:
        // Without a printer nothing prints: the user reads why in the
        // program's language and may keep the pages as a PDF instead, as
        // the preview offers (no print: nothing marked). A "no" stops the
        // list's "print all" at the first.
        if (!m_composite->QRPrinter()->CanPrint()) {
            if (!m_dm.Ui().AskYesNoDefNo(Tnukrep::NoPrinterPdfQuestion()))
                throw NukAbort();
            Prepare();
            OpenExportedFile(WritePdfWhereChosen(m_composite->QRPrinter()->Document(), m_composite->ReportTitle));
            return false;
        }
        // Print throws when no printer takes the job: nothing is marked.
        m_composite->Print();
        m_produced = true;
        break;
    case TInvoiceOutput::Pdf:
        // The file kept at approval (or asked for) is no print: the first
        // print on paper is still the original.
        Prepare();
        return WriteReportPdf(m_composite->QRPrinter()->Document(), pdfFile);
    case TInvoiceOutput::Preview: {
        Prepare();
        m_composite->QRPrinter()->UsePrintedPages = true;
        QPointer<Tnukrep> preview = new Tnukrep(m_composite->QRPrinter());
        preview->setAttribute(Qt::WA_DeleteOnClose);
        hookPreview(*preview);
        // The page is read in the whole window, as every other preview.
        FillAvailableScreen(preview);
        preview->setWindowState(Qt::WindowMaximized);
        preview->exec();
        return m_produced;
    }
    }
    if (m_produced)
        Sheet().MarkPrinted();
    return m_produced;
}

bool PrintInvoiceRequest(TDM &dm, const TInvoicePrintRequest &request)
{
    TInvoicePrintout printout(dm);
    printout.ShowQuantitySums = request.QuantitySums;
    printout.PaymentsPage = request.PaymentsPage;
    // A project that is not a contractor's is known to accounting by its
    // expense project's code.
    printout.ExpenseProjectCode = [&dm](const QString &pr) {
        return TExpenseInfoForm::IsNotContractorProject(dm.DB, pr) ? TExpenseInfoForm::ExpenseProjectCode(dm.DB, pr)
                                                                   : pr;
    };
    TInvoiceOutput mode = TInvoiceOutput::Preview;
    switch (request.Mode) {
    case TInvoicePrintMode::Preview: mode = TInvoiceOutput::Preview; break;
    case TInvoicePrintMode::Print: mode = TInvoiceOutput::Print; break;
    case TInvoicePrintMode::Pdf: mode = TInvoiceOutput::Pdf; break;
    }
    return printout.PrintInvoice(request.Pr, request.Spk, request.Hm, mode, request.PdfFile);
}

} // namespace Dunra
