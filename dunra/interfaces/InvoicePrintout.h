#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TQRCompositeReport;
class TQuickRep;
class THHRep_Hatimot;
class Tnukrep;

namespace Dunra {

class TDM;
struct TInvoicePrintRequest;
class THmRep;
class THmHHRep;

// Where an invoice printout goes: the preview (its print and accepted mail
// count as output), straight to the printer, or to a PDF file.
enum class TInvoiceOutput { Preview, Print, Pdf };

// The printout of one supplier invoice, composed as the invoice form
// prints it: the payment-approval sheet (wide when LongHmRep), the page by
// bookkeeping resources (IncludeHmHHRep; with exceptional lines only under
// IncludeHmHHRepIfNotForTashlum; its variant chosen by customer), the
// budget-control page of the invoice's resources (AddTkzMashToHm), one
// signatures page and the payments listing when asked.
//
// The invoice is marked printed (WasPrinted) only after real output: an
// accepted printer job, a written PDF, or the preview's own print or
// accepted mail; never by a preview alone nor while the invoice awaits its
// last signature. The pages are owned by the printout and reused.
class TInvoicePrintout : public QObject
{
    Q_OBJECT
public:
    explicit TInvoicePrintout(TDM &dm, QObject *owner = nullptr);
    ~TInvoicePrintout() override;

    // The form's "סיכום כמויות בהדפסה".
    bool ShowQuantitySums = false;
    // The form's "פירוט תשלומים בהדפסה": the payments listing built from the
    // form's payments grid (none: no listing). The caller owns the report.
    std::function<TQuickRep *()> PaymentsPage;
    // For the bookkeeping page at customers 1000 and 1070 (see THmHHRep).
    std::function<QString(const QString &pr)> ExpenseProjectCode;

    // Makes the invoice current in the data module (Tb_Hm2 and its lines)
    // when it is not, composes the printout and sends it out. True when
    // output was produced (for a preview: when it printed or mailed).
    bool PrintInvoice(const QString &pr, int spk, const QString &hm, TInvoiceOutput mode,
                      const QString &pdfFile = {});

    // The reports of the current invoice in print order (owned by the
    // printout, except the callers' pages).
    QList<TQuickRep *> ComposeReports();
    // Lays out every page without output.
    void Prepare();
    TQRCompositeReport &Composite() const { return *m_composite; }
    THmRep &Sheet();
    // The bookkeeping page of the installation's variant.
    TQuickRep &BookkeepingPage();
    // The signatures page over the current invoice, printed when invoices
    // have approval stations.
    THHRep_Hatimot &SignaturesPage();

private:
    void hookPreview(Tnukrep &preview);

    TDM &m_dm;
    TQRCompositeReport *m_composite; // child
    THmRep *m_sheet = nullptr;       // child, remade when the variant changes
    TQuickRep *m_page = nullptr;     // child
    TQuickRep *m_control = nullptr;  // the budget-control page of the last run
    THHRep_Hatimot *m_signatures = nullptr; // child
    bool m_produced = false;
};

// One printout as the invoice window and the invoices list ask for it (see
// TMainWindowServices::PrintInvoice).
bool PrintInvoiceRequest(TDM &dm, const TInvoicePrintRequest &request);

} // namespace Dunra
