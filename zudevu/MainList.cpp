// The site-orders window's list: the filter bar read into the list's
// condition, the list opened again, and the timer's refresh.
#include "Main.h"
#include "DM.h"
#include "SpkZudevu.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace Zudevu {

// Reads the filter bar into a plain value without touching the list. A group with no button
// checked falls back: the status to LastStatusIndex, the other two to 0.
TSiteOrderFilter TMain::Filter() const
{
    TSiteOrderFilter f;
    f.Project = PrBox->currentData().toString();
    f.Status = StatusGroup->checkedId() < 0 ? LastStatusIndex : StatusGroup->checkedId();
    f.Linked = LinkedGroup->checkedId() < 0 ? 0 : LinkedGroup->checkedId();
    f.ReceivedKam = ReceivedGroup->checkedId() < 0 ? 0 : ReceivedGroup->checkedId();
    f.Month = MonthBox->currentData().toDateTime();
    f.Mine = MineBox->isChecked();
    f.UserName = m_dm.Ui().UserName();
    TSpkOrderKey order;
    // The chosen order counts only once the browser exists and stands on an order; otherwise
    // OrderChoice keeps its initial value.
    if (OrderChosen->isChecked() && m_spkBrowser && m_spkBrowser->CurrentOrder(order)) {
        f.OrderChoice = TSiteOrderFilter::ChosenOrder;
        f.OrderPr = order.Pr;
        f.OrderSpk = order.Spk;
        f.OrderNum = order.Num;
    }
    // Tested last, so a date choice replaces a chosen order if both are set.
    if (OrderFromDate->isChecked()) {
        f.OrderChoice = TSiteOrderFilter::FromDate;
        f.OrderDate = QDate::fromString(OrderDateEdit->text(), QStringLiteral("dd/MM/yyyy"));
    }
    return f;
}

void TMain::RefreshZudevu()
{
    if (Busy)
        return;
    const TSiteOrderFilter f = Filter();
    LinkedBox->setVisible(f.Status == TSiteOrderFilter::Approved);
    ReceivedBox->setVisible(f.Status == TSiteOrderFilter::Received);
    TZudevuQuery &list = *m_dm.Tb_Zudevu;
    f.Apply(m_dm, list);
    // The project column is shown only when the list is not narrowed to one project.
    if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("LookPr"))) {
        c->Visible = f.Project.isEmpty();
        NukGrid1->ApplyColumns();
    }
    // Filter() falls back on this index, and statusClicked() returns to it after a refusal.
    LastStatusIndex = f.Status;
    list.DisableControls();
    // The destructor turns the controls on again even when Open() throws.
    struct Enable
    {
        TZudevuQuery &q;
        ~Enable() { q.EnableControls(); }
    } enable{list};
    list.Open();
    // The interval counts from the last opening.
    RefreshTimer->start();
}

void TMain::RefreshTick()
{
    TZudevuQuery &list = *m_dm.Tb_Zudevu;
    // Reopening would disturb a line being edited, so the tick acts only in browse state and in
    // the active window, and not for role 1.
    if (m_role.Role == 1 || !list.Active() || list.State() != TDataSetState::dsBrowse || !IsActive())
        return;
    const int ord = list.IsEmpty() ? 0 : int(list.FieldByName(QStringLiteral("Ord")).AsInteger());
    list.DisableControls();
    struct Enable
    {
        TZudevuQuery &q;
        ~Enable() { q.EnableControls(); }
    } enable{list};
    list.Close();
    list.Open();
    ++RefreshCount;
    RefreshTimer->start();
    // The reopened list loses its place, so the line is found again by Ord; 0 means the list was
    // empty.
    if (ord != 0)
        list.Locate(QStringLiteral("Ord"), ord);
}

void TMain::statusClicked(int index)
{
    if (m_dm.Ui().UserFlag(QStringLiteral("SlowNet")) && (index == 0 || index == 4)
        && PrBox->currentData().toString().isEmpty()) {
        // The previous choice again, without running the filter.
        StatusGroup->blockSignals(true);
        // RefreshZudevu() has not run yet, so LastStatusIndex still holds the choice before this
        // click.
        StatusButtons[LastStatusIndex]->setChecked(true);
        StatusGroup->blockSignals(false);
        m_dm.Ui().ShowMessage(QStringLiteral("ניתן לבחור בסטטוס זה רק בבחירת פרויקט מסוים."));
        // Leaves before filterChanged(), so the refused status does not reach the list.
        throw NukAbort();
    }
    filterChanged();
}

void TMain::filterChanged()
{
    // An order choice makes the condition ignore the other filters, so it is dropped before they
    // are applied.
    OrderAll->setChecked(true);
    RefreshZudevu();
}

} // namespace Zudevu
