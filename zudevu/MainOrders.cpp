// The site-orders window's supplier orders: the supplier-orders browser
// (made on first use, also the "..." of the order choice), the production
// of orders and the printout of the line's supplier order.
#include "Main.h"
#include "DM.h"
#include "HafakaForm.h"
#include "SpkZudevu.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"
#include "core/data/NukDatabase.h"
#include "platform/db/Field.h"
#include "ui/reports/OrderRep.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

namespace Zudevu {

// The browser is kept after its dialog closes, because Filter() asks it for the current order. The
// window is its parent and so deletes it. Role, flags and rights are read once, when it is made.
TSpkZudevu *TMain::SpkBrowser()
{
    if (!m_spkBrowser) {
        m_spkBrowser = new TSpkZudevu(m_dm, this);
        TZudevuUi &ui = m_dm.Ui();
        m_spkBrowser->Role = ui.ZudevuSug();
        m_spkBrowser->SlowNet = ui.UserFlag(QStringLiteral("SlowNet"));
        m_spkBrowser->DateEditable = ui.HasRight(m_dm.DB, QStringLiteral("UpdateSpkOrderDate"));
        m_spkBrowser->DeleteHidden = m_dm.IsCustomer1000Or1070();
    }
    return m_spkBrowser;
}

void TMain::SpkOrdersClick()
{
    // The refresh below closes the list, so a line being edited is posted first.
    if (lineEditing())
        m_dm.Tb_Zudevu->Post();
    SpkBrowser()->exec();
    RefreshZudevu();
}

void TMain::ChooseSpkOrderClick()
{
    if (lineEditing())
        m_dm.Tb_Zudevu->Post();
    // Checked before the refresh, so that Filter() takes the order the browser was left on.
    OrderChosen->setChecked(true);
    SpkBrowser()->exec();
    RefreshZudevu();
}

void TMain::ProduceOrdersClick()
{
    if (lineEditing())
        m_dm.Tb_Zudevu->Post();
    THafakaForm form(m_dm, this);
    // It opens on the project the window stands on.
    form.ChosenPr = PrBox->currentData().toString();
    form.exec();
    RefreshZudevu();
}

void TMain::PrintSpkOrderClick()
{
    // A line not yet on a supplier order has nothing to print.
    if (lineField("SpkOrder").IsNull())
        return;
    PrintOrderBtn->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Gives back the cursor and the button on every way out, exceptions included; each override
    // cursor needs its own restore.
    struct Restore
    {
        QToolButton *b;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            b->setEnabled(true);
        }
    } restore{PrintOrderBtn};
    TOrderRep rep(m_dm.DB);
    // The order is matched by number, project and supplier together, the same three values the
    // list's chosen-order filter uses.
    rep.SetCondition(QStringLiteral("a.SpkOrder=:Num AND a.Pr=:Pr AND a.Spk=:Spk"));
    rep.Query->ParamByName(QStringLiteral("Num")).SetAsInteger(lineField("SpkOrder").AsInteger());
    rep.Query->ParamByName(QStringLiteral("Pr")).SetAsString(lineField("Pr").AsString());
    rep.Query->ParamByName(QStringLiteral("Spk")).SetAsInteger(lineField("Spk").AsInteger());
    m_dm.SetUpOrderRep(rep);
    rep.PreviewOrders();
}

} // namespace Zudevu
