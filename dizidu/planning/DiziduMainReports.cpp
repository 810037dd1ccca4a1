// The budget main window's reports: the reports buttons by view, the clause
// reports menu and the estimation workbook.
#include "DiziduMain.h"

#include "DM_tkz.h"
#include "TahshivRep.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/report/ReportItems.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/GridToExcel.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukQuickRep.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QToolButton>

namespace {

// Keeps the clause list's position (and its order) over a report.
class TKeepPosition
{
public:
    // Takes the order and row at construction, so the object must be made before anything re-sorts
    // or moves the dataset. On a closed or empty dataset no bookmark is taken and only the order
    // is put back.
    explicit TKeepPosition(TQuery &ds) : m_ds(ds), m_index(ds.IndexFieldNames())
    {
        if (ds.Active() && !ds.IsEmpty())
            m_bookmark = ds.GetBookmark();
    }
    ~TKeepPosition()
    {
        // The order goes back before the row, so the bookmark is applied in the order it was taken
        // in. Errors are swallowed because an exception leaving a destructor ends the program, and
        // this one may already run while a report's own error unwinds.
        try {
            if (m_ds.IndexFieldNames() != m_index)
                m_ds.SetIndexFieldNames(m_index);
            if (m_bookmark >= 0 && m_ds.Active() && m_ds.BookmarkValid(m_bookmark))
                m_ds.GotoBookmark(m_bookmark);
        } catch (...) {
        }
    }

private:
    // Held by reference and not owned: the dataset must outlive this object.
    TQuery &m_ds;
    QString m_index;
    // -1 means no row was remembered; the destructor goes back only for 0 and above.
    TBookmark m_bookmark = -1;
};

// The execution percent of a group and of the whole listing is what was
// executed over what the contracts and the uncovered estimates hold, as the
// totals row under the grid has it: adding up the rows' percents means
// nothing (nor does dividing them by 1000 in thousands). A group with no
// percent (nothing executed or nothing covered) prints empty, as a zero
// amount does. The grid keeps showing each row's percent as it is.
void executionPercentTotals(TNukQuickRep &report, const TDataSet &ds)
{
    const QString name = ds.Name();
    // Rows carrying SumFac count by that weight in both sums; without the field the weight is
    // empty and each row counts fully.
    const QString weight = ds.FindField(QStringLiteral("SumFac")) ? QStringLiteral("*%1.SumFac").arg(name) : QString();
    // Divides sum by sum. With unweighted rows of 50 executed out of 100 and 30 out of 300, the
    // result is 80/400*100 = 20.0, where adding the row percents 50 and 10 would give 60.
    const QString expression = QStringLiteral("FORMATNUMERIC('#,##0.0', SUM(%1.BtzBasis%2)/SUM((%1.Hoz+%1.LeloKisuy)%2)*100)")
                                   .arg(name, weight);
    // Every band is searched, so a group footer's percent gets the same expression as the one for
    // the whole listing.
    for (int b = 0; b < report.BandCount(); ++b) {
        TQRBand &band = report.Bands(b);
        for (int i = 0; i < band.ItemCount(); ++i) {
            // The kind is tested first because the static_cast below is valid only for expression
            // items.
            if (band.Items(i).ItemKind() != TQRPrintable::Expr)
                continue;
            auto &total = static_cast<TQRExpr &>(band.Items(i));
            if (total.Hint != QLatin1String("AhuzBtz"))
                continue;
            total.SetExpression(expression);
            // Compares with zero put through the same pattern, so the test works on the printed
            // text: a percent too small to show in one decimal is cleared too.
            total.OnPrint = [](TQRCustomLabel &, QString &value) {
                if (value == FormatFloatPattern(QStringLiteral("#,##0.0"), 0))
                    value.clear();
            };
        }
    }
}

} // namespace

void TDiziduMain::previewBudgetListing(TNukGrid *grid)
{
    const QCursor old = grid->cursor();
    grid->setCursor(Qt::WaitCursor);
    // Puts the grid's cursor back on every way out, including an exception while the report is
    // built; on the normal path that is after the modal preview has closed.
    struct Restore
    {
        TNukGrid *grid;
        QCursor cursor;
        ~Restore() { grid->setCursor(cursor); }
    } restore{grid, old};
    // A grid without a data source leaves this null; the totals list then falls back to the
    // clauses' and the percent step is skipped.
    TDataSet *ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    auto report = GridReport(grid, ReportTitleWithMonth(), ReportSubtitle(), TotalsColumnList(ds), QString(), true);
    if (ds)
        executionPercentTotals(*report, *ds);
    InstallNukPreview();
    report->PreviewModal();
}

// The first half of the union gives one row per clause, the second its detail lines. FULL JOIN on
// 1=2 matches nothing, so each bdgTahshiv and bdgShinuyim row comes out once with the other side
// null: COALESCE picks the filled side, and a null a.Pr marks a change (Sug 3). An estimate of 500
// thus shows 500 under Basis and null under Shinuyim. Sorting by Sa, then Sug puts each clause
// above its estimates, and those above its changes.
std::unique_ptr<TQuery> TDiziduMain::EstimationQuery()
{
    std::unique_ptr<TQuery> q(NewNukTable(DM->DB));
    q->SetReadOnlySet(true);
    q->SQL.Assign(
        {QStringLiteral("SELECT x.Sa as Sa,1 as Sug,COALESCE(x.SaDisp,CAST(x.Sa AS varchar(10))) as SaDisp,x.Teur as Teur,"
                        "CAST(Null as varchar(10)) as LookYm"),
         QStringLiteral("   ,CAST(Null as float) as Kam,CAST(Null as float) as Prc,x.Basis as Basis,x.Shinuyim as "
                        "Shinuyim,x.Meudkan as Meudkan"),
         QStringLiteral("FROM"), QStringLiteral("    TmpTkzTable x"), QStringLiteral("WHERE x.Pr=:Pr"),
         QStringLiteral("UNION ALL"),
         QStringLiteral("SELECT COALESCE(a.Sa,b.Sa) as Sa,CASE WHEN a.Pr IS NULL THEN 3 ELSE 2 END as Sug,"
                        "CAST(Null as varchar(10)) as SaDisp,COALESCE(a.Teur,b.Teur) as Teur,c.Teur as LookYm"),
         QStringLiteral("   ,COALESCE(a.Kam,b.Kam) as Kam,COALESCE(a.Prc,b.Prc) as Prc,a.Tot as Basis,b.Tot as "
                        "Shinuyim,CAST(Null as float) as Meudkan"),
         QStringLiteral("FROM"), QStringLiteral("    bdgTahshiv a"), QStringLiteral("FULL JOIN"),
         QStringLiteral("    bdgShinuyim b"), QStringLiteral("ON (1=2)"), QStringLiteral("LEFT OUTER JOIN"),
         QStringLiteral("  YmMasad c"), QStringLiteral("ON (COALESCE(a.Ym,b.Ym)=c.Ym)"),
         QStringLiteral("WHERE COALESCE(a.Pr,b.Pr)=:Pr"), QStringLiteral("ORDER BY Sa,Sug")});
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentProject());
    q->Open();
    struct TLabel
    {
        const char *field, *hebrew, *english;
    };
    static const TLabel labels[] = {{"SaDisp", "סעיף", "Item"},       {"Teur", "תאור", "Description"},
                                    {"LookYm", "י\"מ", "Unit"},       {"Kam", "כמות", "Quantity"},
                                    {"Prc", "מחיר", "Price"},         {"Basis", "בסיס", "Base"},
                                    {"Shinuyim", "שינויים", "Changes"}, {"Meudkan", "מעודכן", "Updated"}};
    for (const TLabel &l : labels)
        if (TField *f = q->FindField(QLatin1String(l.field)))
            f->DisplayLabel = QString::fromUtf8(l.hebrew);
    // Sa and Sug are there for the sort and the row kind, not for the reader.
    for (const char *hidden : {"Sa", "Sug"})
        if (TField *f = q->FindField(QLatin1String(hidden)))
            f->Visible = false;
    return q;
}

QString TDiziduMain::EstimationToExcel()
{
    std::unique_ptr<TQuery> q = EstimationQuery();
    // Declared after the query, so the grid is destroyed before the dataset it shows.
    std::unique_ptr<TNukGrid> grid = NewGridFor(*q);
    grid->GridPrintTitle = LangText("Estimation", "תחשיב סעיפים");
    return GridToExcel(grid.get());
}

void TDiziduMain::buildClauseReportsMenu()
{
    ClauseReportsMenu = new QMenu(this);
    ClauseReportsMenu->setObjectName(QStringLiteral("Popup_Rep_Tkz"));
    auto add = [this](const QString &name, const QString &text, std::function<void()> action) {
        QAction *a = ClauseReportsMenu->addAction(text);
        a->setObjectName(name);
        // Name and action are captured by value because the slot runs long after this function has
        // returned.
        connect(a, &QAction::triggered, this, [name, action] { GuardedCall(action, name); });
        return a;
    };
    // The position is kept here because the listing runs over the same dataset the clause view
    // shows; the subtotals action does this inside its own method.
    add(QStringLiteral("Rep_Bakara"), LangText("Dizidu Control", "בקרת סעיפים"), [this] {
        TKeepPosition keep(*DM->Tb_bdgSa);
        previewBudgetListing(NukGrid2);
    });
    add(QStringLiteral("Rep_BakaraSubtotals"),
        LangText("Dizidu Control with subtotals", "בקרת סעיפים עם סיכומי ביניים"), [this] { clauseReportWithSubtotals(); });
    add(QStringLiteral("Rep_Tahshiv"), LangText("Estimation", "תחשיב סעיפים"), [this] { PreviewTahshivRep(Data()); });
    add(QStringLiteral("Rep_TahshivExcel"), QStringLiteral("תחשיב סעיפים לאקסל"), [this] {
        TKeepPosition keep(*DM->Tb_bdgSa);
        EstimationToExcel();
    });
    ClauseReportsMenu->addSeparator();
    // Needs no action of its own: choosing any entry closes a QMenu.
    add(QStringLiteral("Rep_Close"), LangText("Close", "סגור"), [] {});
}

void TDiziduMain::clauseReportWithSubtotals()
{
    TQuery &sa = *DM->Tb_bdgSa;
    TKeepPosition keep(sa);
    // A group breaks whenever Grp changes from one row to the next, so the rows must be sorted by
    // it: groups in the order 1, 2, 1 would print three headings. The keeper above has already
    // noted the user's order and restores it on return.
    sa.SetIndexFieldNames(QStringLiteral("Grp;SaDisp"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared outside the try block because the preview runs after it, and after the keeper, so
    // the report is gone before the clause order changes back.
    std::unique_ptr<TNukQuickRep> report;
    try {
        // One group per budget group: its name in bold over its clauses,
        // its totals under them.
        auto footer = std::make_unique<TQRBand>(nullptr, TQRBandType::rbGroupFooter);
        footer->Name = QStringLiteral("GroupFooter1");
        // The footer is handed over to the report here; from then on it is reached through
        // FooterBand1.
        report = GridReport(NukGrid2, ReportTitleWithMonth(), ReportSubtitle(), TotalsColumnList(), QString(), true,
                            std::move(footer));
        // Runs once the group footer is part of the report, so the percent of each group is
        // replaced as well.
        executionPercentTotals(*report, sa);
        TQRBand &header = report->AddBand(TQRBandType::rbGroupHeader, QStringLiteral("GroupHeader1"));
        header.Expression = QStringLiteral("Tb_bdgSa.Grp");
        header.Height = 14;
        // Ties the footer to this header, so that the totals close the same group the header
        // opens.
        header.FooterBand = report->FooterBand1;
        auto &name = header.Add<TQRDBText>(QStringLiteral("QRDBTextGrp"));
        name.DataField = QStringLiteral("LookGrp");
        QFont bold = name.EffectiveFont();
        bold.setBold(true);
        name.SetFont(bold);
        name.Width = 300;
        if (HebrewInterface) {
            name.AlignToBand = true;
            name.Alignment = Qt::AlignRight;
        } else {
            name.Left = 0;
        }
    } catch (...) {
        // Override cursors stack, so the one pushed before the try block is popped once on either
        // path; on success that happens before the preview, which would otherwise sit under the
        // wait cursor.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    report->PreviewModal();
}

// Views without a case here do nothing; the project list is served by companyReportsClick.
void TDiziduMain::reportsClick()
{
    switch (m_viewNumber) {
    case ViewClauses:
        // popup returns at once; the chosen report runs later from its action's triggered signal.
        ClauseReportsMenu->popup(QCursor::pos());
        break;
    case ViewGroups:
        previewBudgetListing(NukGrid5);
        break;
    case ViewCashFlow:
        // The listing comes from whatever handler is installed under this name; with none, the
        // click does nothing.
        if (const auto handler = buttonHandler(QStringLiteral("Rep_Tazrim")))
            handler(*this);
        break;
    case ViewContracts:
        PreviewGridReport(NukGridHozim, LangText(m_titleEnglish, m_titleHebrew), ReportSubtitle(), QString(), QString(),
                          false, false);
        break;
    default:
        break;
    }
}

void TDiziduMain::companyReportsClick()
{
    if (m_viewNumber == ViewProjects)
        PreviewGridReport(NukGridPrList, windowTitle(), QString(), QString(), QString(), false, false);
}

// Takes the month from the project row's NukMonth1, not the company's: March 2024 gives the view
// title followed by " For Month 3/24".
QString TDiziduMain::ReportTitleWithMonth() const
{
    return LangText(m_titleEnglish, m_titleHebrew) + LangText(" For Month ", " לחודש ")
           + MonthYearShortStr(QVariant(NukMonth1->asDateTime()));
}

// Builds one to three lines: the project, then the group and the space. Either of the last two is
// left out when its list is closed, empty or on a row with a null code; the open and empty tests
// come first so that the field is read only from a real row.
QString TDiziduMain::ReportSubtitle() const
{
    QString text = LangText("Project ", "פרויקט ") + CurrentProject() + QStringLiteral("- ") + CurrentProjectName();
    if (DM) {
        TDataSet *grp = DM->Tb_bdgGrpWA;
        if (grp->Active() && !grp->IsEmpty() && !grp->FieldByName(QStringLiteral("Grp")).IsNull())
            text += QLatin1Char('\n') + LangText("Group- ", "קבוצה- ") + CurrentText(grp, "Teur");
        TDataSet *sp = DM->Tb_SpWA2;
        if (sp->Active() && !sp->IsEmpty() && !sp->FieldByName(QStringLiteral("Sp")).IsNull())
            text += QLatin1Char('\n') + LangText("Space- ", "חלל- ") + CurrentText(sp, "Teur");
    }
    return text;
}
