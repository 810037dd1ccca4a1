// The site-orders window's printouts of the list: the site-orders report
// ("הדפס", its choices asked first) and a catalogue item's summary; both
// narrow the window's list for the printout and bring it back after.
#include "Main.h"
#include "DM.h"
#include "ZudevuPreRep.h"
#include "ZudevuQuery.h"
#include "ZudevuRep.h"
#include "ZudevuRepFilter.h"
#include "ZudevuUi.h"
#include "platform/db/Field.h"

namespace Zudevu {

namespace {

// Whatever happens, the window's own list comes back after a printout
// narrowed it.
struct TListBack
{
    TMain &w;
    TZudevuQuery &list;
    // Runs on every exit from the printout. The controls come back first, then RefreshZudevu()
    // rebuilds the condition from the filter bar. Errors are shown here because an exception
    // leaving a destructor would end the program.
    ~TListBack()
    {
        list.EnableControls();
        try {
            w.RefreshZudevu();
        } catch (const std::exception &e) {
            w.Dm().Ui().ShowError(e);
        }
    }
};

} // namespace

void TMain::PrintReportClick()
{
    if (lineEditing())
        m_dm.Tb_Zudevu->Post();
    TZudevuPreRep dialog(m_dm, this);
    // A cancelled dialog leaves before the list is touched, so nothing has to be brought back.
    if (!ExecPreRep(dialog))
        return;
    TZudevuQuery &list = *m_dm.Tb_Zudevu;
    // Made before the report, so it is destroyed after it: the list is not reopened while the
    // report still uses it.
    const TListBack back{*this, list};
    list.DisableControls();
    const TZudevuRepFilter f = dialog.Choices();
    f.Apply(list);
    list.Open();
    TZudevuRep rep(list);
    rep.GroupByProject = f.Project.isEmpty();
    rep.Kot->Caption = f.Project.isEmpty() ? QStringLiteral("רכוז הזמנות")
                                           : QStringLiteral("דוח הזמנות לאתר ") + dialog.ProjectTeur();
    rep.ShowTotals = dialog.ShowTotals();
    rep.SummaryOnly = dialog.SummaryOnly();
    rep.ShowSpkPrc = f.ChangedPrice;
    PreviewZudevuRep(rep);
}

// Prints one item's orders, either for all projects over the last year or for the current line's
// project with no date limit.
void TMain::PrintItemSummaryFor(bool companyWide, const QString &item)
{
    TZudevuQuery &list = *m_dm.Tb_Zudevu;
    // Taken from the current line now, since the list is closed and narrowed below.
    const QString project = companyWide || list.IsEmpty() ? QString() : lineField("Pr").AsString();
    const QString projectTeur = companyWide || list.IsEmpty() ? QString() : lineField("LookPr").AsString();
    const TListBack back{*this, list};
    list.DisableControls();
    list.Close();
    list.Descending = true;
    list.SetIndexFieldNames(QStringLiteral("Pr;Ord"));
    list.SetReceipts(TZudevuQuery::TReceipts::Full);
    list.SetCondition((companyWide ? QStringLiteral("a.TarOrderAtar>=:SFrom") : QStringLiteral("a.Pr=:SPr"))
                      + QStringLiteral(" AND a.ItemNuk=:SItem"));
    // Only the parameter named in the condition is set. On 10 March 2025 the start is 10 March
    // 2024 at midnight.
    if (companyWide)
        list.ParamByName(QStringLiteral("SFrom")).SetAsDateTime(QDateTime(QDate::currentDate().addDays(-365), QTime(0, 0)));
    else
        list.ParamByName(QStringLiteral("SPr")).SetAsString(project);
    list.ParamByName(QStringLiteral("SItem")).SetAsString(item);
    list.Open();
    TZudevuRep rep(list);
    rep.GroupByProject = companyWide;
    rep.Kot->Caption = companyWide ? QStringLiteral("דוח הזמנות לחברה בשנה אחרונה")
                                   : QStringLiteral("דוח הזמנות לאתר ") + projectTeur;
    rep.ShowTotals = true;
    PreviewZudevuRep(rep);
}

} // namespace Zudevu
