/*
 * Decides which pages a printed bill consists of and sends them to a PDF file, the printer or the
 * preview. PrintBillOfRow finds the bill and chooses between the regular and the framework
 * printout. PrintBillEx first stores the choices of this printout in members, has the figures
 * calculated, lets savePages settle the sheet breaks, and then calls output. Each preparation of a
 * composite calls back into HHRepAddReports or HHFWRepAddReports, which read those members, so
 * they must be set before anything is prepared. The page lists are built as names and resolved
 * through m_pages at the end, where a name without a live page drops out.
 */
#include "HHctrl.h"

#include "Bills.h"
#include "HHRep_Eishurim.h"
#include "HHRep_Eishurim2.h"
#include "HHRep_Perut.h"
#include "HoraatTashlumEishurim.h"

#include "business/ApprovalEngine.h"
#include "business/BoundSelect.h"
#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportLogo.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "ui/reports/HHRep_Hatimot.h"
#include "ui/reports/NukPrev.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool setupFlag(TDatabase *db, const char *column)
{
    return GetSetupValue(db, QLatin1String(column)).toBool();
}

// The price-index routines read the old system's tables while a restored
// bill prints; never after the printout, whatever happened.
class TOldSystemScope
{
public:
    // The flag is a global and is assigned in both cases, so printing an ordinary bill also
    // switches it off. The destructor sets false and not the earlier value, therefore two of these
    // scopes must not be nested.
    explicit TOldSystemScope(bool on) { OldSystemIndexMode = on; }
    ~TOldSystemScope() { OldSystemIndexMode = false; }
    TOldSystemScope(const TOldSystemScope &) = delete;
    TOldSystemScope &operator=(const TOldSystemScope &) = delete;
};

} // namespace

THHctrl::THHctrl(TDM &dm, QObject *owner)
    : QObject(owner), m_dm(dm), HHRep(new TQRCompositeReport(this)), HHFWRep(new TQRCompositeReport(this))
{
    HHRep_Perut = new THHRep_Perut(dm, this);
    HHRep_Hatimot = new THHRep_Hatimot(dm.DB, this);
    HHRep_Eishurim = new THHRep_Eishurim(dm, this);
    HHRep_EishurimFW = new THHRep_Eishurim(dm, this);
    HHRep_Eishurim2 = new THHRep_Eishurim2(dm, this);
    HoraatTashlumEishurim = new THoraatTashlumEishurim(dm, this);
    HHRep_Perut->IsAutoPdfSave = [this] { return IsAutoPdfSave(); };
    // Engine is assigned after construction, so it is tested each time the page asks. With no
    // stations the answer is false: a bill without a signature round does not count as fully
    // signed.
    HHRep_Perut->IsFullySigned = [this] {
        return Engine && Engine->BillStationCount() > 0 && m_dm.Tb_HH && Engine->IsFullySigned(*m_dm.Tb_HH);
    };
    // The four approval pages borrow their title lines from the detail page, so they show the same
    // titles as it does.
    auto titles = [this](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { HHRep_Perut->FillPageTitles(a, b, c, d); };
    for (TBillReportPage *p : std::initializer_list<TBillReportPage *>{HHRep_Eishurim, HHRep_EishurimFW, HHRep_Eishurim2,
                                                                       HoraatTashlumEishurim})
        p->FillTitles = titles;
    m_pages.insert(QStringLiteral("HHRep_Perut"), HHRep_Perut);
    // The lists are not built here but at each preparation, because they depend on the current
    // bill, the setup and the choices made for that printout.
    HHRep->OnAddReports = [this](TQRCompositeReport &c) { HHRepAddReports(c); };
    HHFWRep->OnAddReports = [this](TQRCompositeReport &c) { HHFWRepAddReports(c); };
    SetModeRegular();
}

THHctrl::~THHctrl() = default;

void THHctrl::RegisterPage(const QString &name, TQuickRep *page)
{
    if (page)
        m_pages.insert(name, page);
    else
        m_pages.remove(name);
}

TQuickRep *THHctrl::Page(const QString &name) const
{
    // An unknown name gives null, and so does a page that has been destroyed since it was
    // registered, because the map holds QPointers. Callers need only the one null test.
    return m_pages.value(name);
}

void THHctrl::SetModeRegular()
{
    // Each of the four mode methods sets all three flags, so nothing is left over from the mode
    // before. The mode stays on the page until another one is set; PrintBill does not reset it, so
    // a caller chooses it before printing.
    HHRep_Perut->WithUnreportedItems = false;
    HHRep_Perut->GroupedBySpaces = false;
    HHRep_Perut->ShowSpaceRows = true;
}

void THHctrl::SetModeWithUnreportedItems()
{
    HHRep_Perut->WithUnreportedItems = true;
    HHRep_Perut->GroupedBySpaces = false;
    HHRep_Perut->ShowSpaceRows = true;
}

void THHctrl::SetModeGroupedBySpaces()
{
    HHRep_Perut->WithUnreportedItems = false;
    HHRep_Perut->GroupedBySpaces = true;
    HHRep_Perut->ShowSpaceRows = false;
}

void THHctrl::SetModeSpacesWithoutDetail()
{
    HHRep_Perut->WithUnreportedItems = false;
    HHRep_Perut->GroupedBySpaces = false;
    HHRep_Perut->ShowSpaceRows = false;
}

bool THHctrl::IsAutoPdfSave() const
{
    // PrintBillEx sets both halves before the first preparation. When this is true,
    // HHRepAddReports leaves out the signatures page of a bill that has stations.
    return HasPdfFile && SavePdfAfterProduction;
}

int THHctrl::stationCount()
{
    return Engine ? Engine->ReadStationCount() : 0;
}

void THHctrl::addMainPages(QStringList &names)
{
    // These pages stand either before or after the summary page; HHRepAddReports calls this at one
    // of two places. The order here is also the order in which savePages examines them.
    const int num = CurrentText(m_dm.Tb_HH, "Num").toInt();
    names << QStringLiteral("HHRep_Perut") << QStringLiteral("HHRep_Prakim");
    if (m_dm.IsSpaceContract(num))
        names << QStringLiteral("HHRep_RikuzSp");
    names << QStringLiteral("HHRep_HiyuvKbl") << QStringLiteral("HHRep_HiyuvKbl_2") << QStringLiteral("HHRep_Rikuz")
          << QStringLiteral("HHRep_Hit");
}

void THHctrl::HHRepAddReports(TQRCompositeReport &composite)
{
    // Runs again for each dry run as well as for the real output, so everything here has to be
    // repeatable.
    ++m_preparations;
    TDatabase *db = m_dm.DB;
    const QString pr = CurrentText(m_dm.Tb_HH, "Pr"), tpr = CurrentText(m_dm.Tb_HH, "Tpr");
    const int num = CurrentText(m_dm.Tb_HH, "Num").toInt();
    const bool c1270 = IsCustomer1270(db);
    const bool sikumFirst = setupFlag(db, "SikumOnFirstPage");
    const bool mash = setupFlag(db, "DispDafSikumMash");
    const bool mashAfter = setupFlag(db, "DispDafSikumMashAfterHatimot");
    QStringList names;
    if (c1270) {
        const int kind = m_dm.ContractKind(num);
        if (kind == 1)
            names << QStringLiteral("HHRep_DafMovil");
        else if (kind == 2) {
            // The cover of an expense bill shows this bill's quantity only.
            HHRep_Perut->Columns = {false, false, false, false, false, true};
            names << QStringLiteral("HHRep_DafMovil2");
        }
    }
    // This condition and the one further down (not customer 1270, and summary first) are exact
    // opposites, so the main pages cannot appear twice. Customer 1270 gets them before the summary
    // whatever the setup says.
    if (c1270 || !sikumFirst)
        addMainPages(names);
    names << QStringLiteral("HHRep_Sikum");
    // The page has two possible places, before or after the approvals, and mashAfter chooses
    // between them. Without DispDafSikumMash it is in neither, even if the other flag is on.
    if (mash && !mashAfter)
        names << QStringLiteral("HHRep_Mash");
    // The same binds also serve the queries below that name only :Pr and :Tpr and fix Num=0 in
    // their text, the row that holds the contract itself.
    const TBinds key{{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}};
    // One filled column of the three is enough for the payment-date page; with all three null the
    // page is not listed.
    if (SelectFindsRow(db, QStringLiteral("SELECT 1 FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND "
                                          "(TTS IS NOT NULL OR TTS2 IS NOT NULL OR TTS3 IS NOT NULL)"),
                       key))
        names << QStringLiteral("HHRep_MoedTash");
    // At most one approvals page is chosen, and the order of the tests matters. Stations come
    // first: the signatures page, or none at all when the PDF is saved automatically. Without
    // stations, an expense link at customer 1000 or 1070 gives the expense form. Otherwise a final
    // income bill (Sug 1) gets HHRep_Eishurim2, while an income bill that is not final, or an
    // expense bill, gets HHRep_Eishurim. Customer 1270 has no approvals page here.
    if (!c1270) {
        const QVariant expensePr = SelectBound(db, QStringLiteral("SELECT ExpensePr FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
                                               QStringLiteral("ExpensePr"), key);
        if (stationCount() > 0) {
            if (!IsAutoPdfSave())
                names << QStringLiteral("HHRep_Hatimot");
        } else if (expensePr.isValid() && IsCustomer1000Or1070(db)) {
            HoraatTashlumEishurim->LeftMargin = 95;
            // The three link values are the keys of the form's own queries, which run when the
            // page is prepared, so they are set before the page joins the composite.
            HoraatTashlumEishurim->ExpensePr = expensePr.toString();
            HoraatTashlumEishurim->ExpenseGrp = SelectBound(
                db, QStringLiteral("SELECT ExpenseGrp FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"), QStringLiteral("ExpenseGrp"), key);
            HoraatTashlumEishurim->ExpenseSaif = SelectBound(
                db, QStringLiteral("SELECT ExpenseSaif FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"), QStringLiteral("ExpenseSaif"), key);
            names << QStringLiteral("HoraatTashlumEishurim");
        } else {
            const bool income = SelectBound(db, QStringLiteral("SELECT Sug FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
                                            QStringLiteral("Sug"), key)
                                    .toInt()
                                == 1;
            const bool final = m_dm.Bills->BillIsFinal(num);
            names << (income && final ? QStringLiteral("HHRep_Eishurim2") : QStringLiteral("HHRep_Eishurim"));
        }
    }
    // Summary-only drops what is listed from here on. Pages already listed above, the approvals
    // page among them, stay.
    if (!SummaryOnly) {
        if (!c1270 && sikumFirst)
            addMainPages(names);
        if (setupFlag(db, "AddRikuzHHToHH") && !c1270)
            names << QStringLiteral("HHRep_RikuzHeshbonot") << QStringLiteral("HHRep_RikuzHm");
        if (setupFlag(db, "HH_PrintRikuzNewSa"))
            names << QStringLiteral("HHRep_NewSa");
        if (mash && mashAfter)
            names << QStringLiteral("HHRep_Mash");
        // The builder is called at each preparation, dry runs included, and its newest page
        // replaces the one registered before. If it returns null, the name is not listed.
        if (setupFlag(db, "AddTkzMashToBill") && CreateDiziduControlReport) {
            // The keys go to the budget page as values, never as SQL text.
            if (TQuickRep *control = CreateDiziduControlReport(pr, tpr, num)) {
                RegisterPage(QStringLiteral("DiziduControlReport"), control);
                names << QStringLiteral("DiziduControlReport");
            }
        }
    }
    m_pageNames.clear();
    // The built-in approval pages are put back under their names each time, so a page registered
    // elsewhere under one of these names does not replace them. HHRep_Perut is entered only in the
    // constructor and can be replaced.
    m_pages.insert(QStringLiteral("HHRep_Hatimot"), HHRep_Hatimot);
    m_pages.insert(QStringLiteral("HHRep_Eishurim"), HHRep_Eishurim);
    m_pages.insert(QStringLiteral("HHRep_Eishurim2"), HHRep_Eishurim2);
    m_pages.insert(QStringLiteral("HoraatTashlumEishurim"), HoraatTashlumEishurim);
    // m_pageNames receives just the names that had a page, so PageNames reports what was really
    // added and not what was wished for.
    for (const QString &name : names) {
        if (TQuickRep *page = m_pages.value(name)) {
            composite.Add(page);
            m_pageNames << name;
        }
    }
    // An export from the preview window takes its rows from the detail page's query, whichever
    // page is on the screen.
    if (nukrep)
        nukrep->ExportDataSet = &HHRep_Perut->Query();
}

void THHctrl::HHFWRepAddReports(TQRCompositeReport &composite)
{
    ++m_preparations;
    TDatabase *db = m_dm.DB;
    const bool mash = setupFlag(db, "DispDafSikumMash");
    const bool mashAfter = setupFlag(db, "DispDafSikumMashAfterHatimot");
    QStringList names{QStringLiteral("HHFW_Rep")};
    if (mash && !mashAfter)
        names << QStringLiteral("HHRep_MashFW");
    // Unlike the regular bill, automatic PDF saving is not considered here: with one station or
    // more the signatures page is printed, with none the framework's own approvals form.
    names << (stationCount() < 1 ? QStringLiteral("HHRep_EishurimFW") : QStringLiteral("HHRep_Hatimot"));
    if (mash && mashAfter)
        names << QStringLiteral("HHRep_MashFW");
    m_pages.insert(QStringLiteral("HHRep_EishurimFW"), HHRep_EishurimFW);
    m_pages.insert(QStringLiteral("HHRep_Hatimot"), HHRep_Hatimot);
    m_pageNames.clear();
    for (const QString &name : names)
        if (TQuickRep *page = m_pages.value(name)) {
            composite.Add(page);
            m_pageNames << name;
        }
}

void THHctrl::savePages()
{
    TDatabase *db = m_dm.DB;
    // Without this setup flag the pages keep the title break they already have and no dry run is
    // made.
    const bool zimzum = setupFlag(db, "ZimzumDapim");
    if (!zimzum)
        return;
    const bool avoidPizul = setupFlag(db, "AvoidPizul");
    const int num = CurrentText(m_dm.Tb_HH, "Num").toInt();
    // The pages are settled in print order, because a page moved to a new sheet shifts all that
    // follow. A later page can be judged only after the earlier ones are fixed.
    QStringList order{QStringLiteral("HHRep_Prakim")};
    if (avoidPizul) {
        if (HHRep_Perut->GroupedBySpaces)
            order << QStringLiteral("HHRep_RikuzSp");
    } else {
        order << QStringLiteral("HHRep_RikuzSp");
    }
    order << QStringLiteral("HHRep_HiyuvKbl") << QStringLiteral("HHRep_HiyuvKbl_2");
    // When splits are avoided, each page examined costs one full preparation. The two index pages
    // are therefore looked at only for an index-linked contract.
    if (!avoidPizul || m_dm.IsIndexLinked(num))
        order << QStringLiteral("HHRep_Rikuz") << QStringLiteral("HHRep_Hit");
    for (const QString &name : order) {
        // A name that is not registered, or whose page is not a bill page, has no title break to
        // set and is passed over.
        auto *page = qobject_cast<TBillReportPage *>(m_pages.value(name).data());
        if (!page)
            continue;
        if (!avoidPizul) {
            page->TitleBreak = TBillReportPage::TTitleBreak::NewSheetIfNoRoom;
            continue;
        }
        // A dry run with the page continuing the sheet: a page split
        // between two sheets starts on a sheet of its own.
        page->TitleBreak = TBillReportPage::TTitleBreak::Continue;
        HHRep->Prepare();
        // The two counts are compared after the dry run. Title and summary both on page 3 leave
        // the page where it is; title on 3 and summary on 4 means that it was split, and it gets a
        // new sheet.
        if (page->TitlePageCount != page->SummaryPageCount)
            page->TitleBreak = TBillReportPage::TTitleBreak::NewSheet;
    }
}

void THHctrl::output(TQRCompositeReport &composite, bool print, const QString &pdfFile)
{
    // A file name wins over print. The composite must be prepared first, since ReportToPdf writes
    // the pages that the preparation left in its QRPrinter.
    if (!pdfFile.isEmpty()) {
        composite.Prepare();
        if (!ReportToPdf(composite.QRPrinter(), pdfFile)) {
            // Nothing half-written stays behind a failure.
            QFile::remove(pdfFile);
            throw NukError(LangText(QStringLiteral("Cannot write the PDF file ") + pdfFile,
                                    QStringLiteral("לא ניתן לכתוב את קובץ ה-PDF ") + pdfFile));
        }
    } else if (print) {
        composite.Print();
    } else {
        composite.PreviewModal();
    }
}

void THHctrl::writeExportValues()
{
    if (ExportWriters.empty() || m_dm.Ui().ReadOnlySystem())
        return;
    // The commit is reached only when all writers have returned. A writer that throws leaves the
    // function before it.
    DbTransaction t(RequireConnection(m_dm.DB));
    for (const auto &write : ExportWriters)
        write();
    t.commit();
}

void THHctrl::PrintBill(bool print, const QString &pdfFile, TDataSet *signatures)
{
    PrintBillEx(print, pdfFile, signatures, false);
}

void THHctrl::PrintBillEx(bool print, const QString &pdfFile, TDataSet *signatures, bool summaryOnly)
{
    const QString numText = CurrentText(m_dm.Tb_HH, "Num");
    // Tested as text, because toInt would turn a missing number into 0 and the printout would go
    // on with bill 0.
    if (numText.trimmed().isEmpty())
        throw NukAbort();
    const int num = numText.toInt();
    if (IsSupplierFrozen(m_dm.DB, CurrentText(m_dm.Tb_Tpr, "Hoz_KblCode").toInt())) {
        m_dm.Ui().ShowMessage(QStringLiteral("קבלן מוקפא."));
        throw NukAbort();
    }
    // From here on the members describe this printout. The page lists read them in savePages and
    // again in output, so they are set before either runs.
    SummaryOnly = summaryOnly;
    HasPdfFile = !pdfFile.isEmpty();
    SavePdfAfterProduction = GetSetupValue(m_dm.DB, QStringLiteral("SavePdfAfterHafaka")).toBool();
    HHRep_Hatimot->Engine = Engine;
    HHRep_Hatimot->Signatures = signatures ? signatures : static_cast<TDataSet *>(m_dm.Tb_HH);
    // With a signatures row from outside, the filler is an empty function; otherwise the page
    // takes its titles from the detail page as the other approval pages do.
    HHRep_Hatimot->FillTitles = signatures ? decltype(HHRep_Hatimot->FillTitles)()
                                           : [this](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) {
                                                 HHRep_Perut->FillPageTitles(a, b, c, d);
                                             };
    // A null or missing value converts to 0 and counts as not restored.
    const bool restored = SelectBound(m_dm.DB,
                                      QStringLiteral("SELECT OldNuk_Restored FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                                      QStringLiteral("OldNuk_Restored"),
                                      {{QStringLiteral("Pr"), CurrentText(m_dm.Tb_HH, "Pr")},
                                       {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_HH, "Tpr")},
                                       {QStringLiteral("Num"), num}})
                              .toInt()
                          != 0;
    // Lives to the end of the method, so the calculation, the dry runs, the output and the export
    // writers all run in the same mode, and an exception resets it too.
    const TOldSystemScope oldSystem(restored);
    m_preparations = 0;
    // The bill's figures are calculated once; every pass reads them.
    m_dm.CalculateBillForPrint(num, HHRep_Perut->WithUnreportedItems);
    // Must come after the calculation, since its dry runs already print the figures, and before
    // the output, which uses the breaks it sets.
    savePages();
    // A saved or sent printout is named after the bill, not a generic name.
    HHRep->ReportTitle = LangText(QStringLiteral("Bill %1-%2").arg(CurrentText(m_dm.Tb_HH, "Tpr")).arg(num),
                                  QStringLiteral("חשבון %1-%2").arg(CurrentText(m_dm.Tb_HH, "Tpr")).arg(num));
    output(*HHRep, print, pdfFile);
    writeExportValues();
    // Titles typed for one printout end with it. A printout that throws does not get here, so they
    // are still in force for the next attempt.
    HHRep_Perut->TitlesOverridden = false;
}

void THHctrl::PrintFrameworkBill(int num, const QString &pdfFile, bool locate, bool print, TDataSet *signatures)
{
    if (IsSupplierFrozen(m_dm.DB, CurrentText(m_dm.Tb_Tpr, "Hoz_KblCode").toInt())) {
        m_dm.Ui().ShowMessage(QStringLiteral("קבלן מוקפא."));
        throw NukAbort();
    }
    HasPdfFile = !pdfFile.isEmpty();
    HHRep_Hatimot->Engine = Engine;
    HHRep_Hatimot->Signatures = signatures ? signatures : static_cast<TDataSet *>(m_dm.Tb_HHFW);
    // Closing and opening reads the framework bills afresh before the search. Without locate, the
    // row that is current now is printed and num serves only in the report title.
    if (locate && m_dm.Tb_HHFW) {
        m_dm.Tb_HHFW->Close();
        m_dm.Tb_HHFW->Open();
        if (!m_dm.Tb_HHFW->Locate(QStringLiteral("Num"), num))
            throw NukError(LangText("Bill not found", "חשבון לא נמצא"));
    }
    m_preparations = 0;
    HHFWRep->ReportTitle = LangText(QStringLiteral("Framework bill %1-%2").arg(CurrentText(m_dm.Tb_Tpr, "Tpr")).arg(num),
                                    QStringLiteral("חשבון מסגרת %1-%2").arg(CurrentText(m_dm.Tb_Tpr, "Tpr")).arg(num));
    output(*HHFWRep, print, pdfFile);
}

void THHctrl::LocateBill(const QString &pr, const QString &tpr, int num)
{
    m_dm.Ui().WriteConnectionInfo(m_dm.DB);
    m_dm.Projects->OpenProjects(QStringLiteral("Pr=") + SqlQuoted(pr));
    // A project or contract that is not found is reported at once, but only the check at the end
    // stops the printout. Spaces are shown as ~ so that they can be seen in the message: "A 1"
    // appears as "A~1".
    if (CurrentText(m_dm.Tb_Pr, "Pr") != pr)
        m_dm.Ui().ShowMessage(QStringLiteral("פרויקט לא נמצא") + QString(pr).replace(QLatin1Char(' '), QLatin1Char('~')));
    m_dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    if (!m_dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr))
        m_dm.Ui().ShowMessage(QStringLiteral("תת פרויקט לא נמצא ") + QString(tpr).replace(QLatin1Char(' '), QLatin1Char('~')));
    m_dm.Bills->OpenBillsDataset(m_dm.Ds_Tpr);
    m_dm.Tb_HH->Locate(QStringLiteral("Num"), num);
    // All three keys are compared with the current row instead of trusting Locate, because a
    // failed search can leave another bill current, and that one would then be printed.
    if (CurrentText(m_dm.Tb_HH, "Pr") == pr && CurrentText(m_dm.Tb_HH, "Tpr") == tpr
        && CurrentText(m_dm.Tb_HH, "Num").toInt() == num && !m_dm.Tb_HH->IsEmpty())
        return;
    m_dm.Ui().ShowMessage(QStringLiteral("חשבון לא נמצא"));
    throw NukAbort();
}

void THHctrl::PrintBillOfRow(const QString &pdfFile, TDataSet &row, bool print)
{
    // The keys are copied out before LocateBill reopens the data module's lists, so that moving
    // those lists cannot change them.
    const QString pr = row.FieldByName(QStringLiteral("Pr")).AsString();
    const QString tpr = row.FieldByName(QStringLiteral("Tpr")).AsString();
    const int num = row.FieldByName(QStringLiteral("Num")).AsInteger();
    LocateBill(pr, tpr, num);
    if (m_dm.IsFrameworkContract(pr, tpr))
        PrintFrameworkBill(num, pdfFile, true, print, &row);
    else
        PrintBill(print, pdfFile, &row);
}
