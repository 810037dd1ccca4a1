#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class TApprovalEngine;
class TBillReportPage;
class TDM;
class TDataSet;
class TQRCompositeReport;
class TQuickRep;
class THHRep_Eishurim;
class THHRep_Eishurim2;
class THHRep_Hatimot;
class THHRep_Perut;
class THoraatTashlumEishurim;

// The print controller of partial and framework bills: it chooses the pages
// of the printout and their order, runs the bill's print calculation once,
// and sends the pages to the preview, the printer or a PDF file. The bill is
// the current row of the data module's bills (Tb_HH) of its current contract.
// Pages that other parts of the program build register by their names; a
// page not registered is left out. Created once per program, it owns its
// composites and the pages it builds.
class THHctrl : public QObject
{
    Q_OBJECT
public:
    explicit THHctrl(TDM &dm, QObject *owner = nullptr);
    ~THHctrl() override;

    TDM &DM() const { return m_dm; }
    // The approval engine (station count, signatures); none: no stations.
    TApprovalEngine *Engine = nullptr;

    TQRCompositeReport *HHRep = nullptr;
    TQRCompositeReport *HHFWRep = nullptr;
    THHRep_Perut *HHRep_Perut = nullptr;
    THHRep_Hatimot *HHRep_Hatimot = nullptr;
    THHRep_Eishurim *HHRep_Eishurim = nullptr;
    THHRep_Eishurim *HHRep_EishurimFW = nullptr;
    THHRep_Eishurim2 *HHRep_Eishurim2 = nullptr;
    THoraatTashlumEishurim *HoraatTashlumEishurim = nullptr;

    bool SummaryOnly = false;
    bool HasPdfFile = false;
    bool SavePdfAfterProduction = false;

    // A page of the printout built elsewhere, by its class name without
    // the leading T ("HHRep_Sikum", "HHRep_Mash", "HHRep_MashFW",
    // "HHFW_Rep", "DiziduControlReport" …); null removes it.
    void RegisterPage(const QString &name, TQuickRep *page);
    TQuickRep *Page(const QString &name) const;
    // The names of the pages of the last preparation, in order.
    QStringList PageNames() const { return m_pageNames; }
    // Preparations of the last printout (dry runs included).
    int Preparations() const { return m_preparations; }

    // --- the detail page's print mode
    void SetModeRegular();
    void SetModeWithUnreportedItems();
    void SetModeGroupedBySpaces();
    void SetModeSpacesWithoutDetail();

    // --- printing the current bill. With a PDF file name the pages go to
    // that file (print is ignored); else to the printer when print is on,
    // else to the preview (returns when it closes). signatures: the row
    // whose approval columns the approvals page prints (none: the bill's).
    // A file that cannot be written raises an error and leaves no file.
    void PrintBill(bool print, const QString &pdfFile, TDataSet *signatures = nullptr);
    void PrintBillEx(bool print, const QString &pdfFile, TDataSet *signatures, bool summaryOnly);
    void PrintFrameworkBill(int num, const QString &pdfFile, bool locate, bool print, TDataSet *signatures = nullptr);
    void LocateBill(const QString &pr, const QString &tpr, int num);
    void PrintBillOfRow(const QString &pdfFile, TDataSet &row, bool print);
    bool IsAutoPdfSave() const;

    // The page lists of the two printouts (run at every preparation).
    void HHRepAddReports(TQRCompositeReport &composite);
    void HHFWRepAddReports(TQRCompositeReport &composite);

    // Runs once per printout after its last preparation, in one
    // transaction, and never for a read-only user: the pages' export values.
    std::vector<std::function<void()>> ExportWriters;
    // Builds the budget-control page for the bill (none: not printed).
    std::function<TQuickRep *(const QString &pr, const QString &tpr, int num)> CreateDiziduControlReport;

private:
    void addMainPages(QStringList &names);
    void output(TQRCompositeReport &composite, bool print, const QString &pdfFile);
    void savePages();
    void writeExportValues();
    // The stations as they stand now: a station added or removed since a
    // window read them decides the approvals page of this printout.
    int stationCount();
    TDM &m_dm;
    QMap<QString, QPointer<TQuickRep>> m_pages;
    QStringList m_pageNames;
    int m_preparations = 0;
    QPointer<TDataSet> m_signatures;
};
