// The site-orders window set up for the user and shown: the role's boxes
// and buttons, the project and month lists, the command line, and offline
// work kept per user.
#include "Main.h"
#include "DM.h"
#include "LineEntry.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/Settings.h"
#include "platform/db/Field.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace Zudevu {

// Works out the role's permissions once into m_role and copies them to the controls. RefreshTick()
// reads m_role later, so this has to run before the window is in use.
void TMain::setupForRole()
{
    TZudevuUi &ui = m_dm.Ui();
    TDatabase *db = m_dm.DB;
    m_role = TRoleSetup::For(
        ui.ZudevuSug(), [&ui](const QString &f) { return ui.UserFlag(f); },
        [&ui, db](const QString &r) { return ui.HasRight(db, r); });
    // The synchronisation is the buyer's.
    SyncAction->setEnabled(ui.ZudevuSug() == 3);
    DetailsBtn->setChecked(m_role.DetailsShown);
    DetailsPanel->setVisible(m_role.DetailsShown);
    // The remembered index and the checked button are set together, so that Filter() and a refused
    // status click agree on the starting status.
    LastStatusIndex = m_role.StatusIndex;
    StatusButtons[m_role.StatusIndex]->setChecked(true);
    // SupplierItemEditable is set for role 3 alone, so it serves here as the test for a buyer.
    const bool buyer = m_role.SupplierItemEditable;
    ItemSpkEdit->setReadOnly(!buyer);
    ItemSpkTeurEdit->setReadOnly(!buyer);
    ItemSpkYmEdit->setReadOnly(!buyer);
    SpkPickBtn->setEnabled(buyer);
    KamEdit->setReadOnly(!m_role.OrderQuantityEditable);
    CalcBtn->setEnabled(m_role.CalculatorEnabled);
    PrcEdit->setReadOnly(!m_role.PriceEditable);
    RemEdit->setReadOnly(!m_role.RemarksEditable);
    TarHaspakaEdit->setReadOnly(!m_role.RemarksEditable);
    SearchSpkItemBtn->setVisible(m_role.SupplierItemSearchVisible);
    ProduceBtn->setVisible(m_role.ProduceVisible);
    PrcEdit->setVisible(m_role.PricesShown);
    LastPrcEdit->setVisible(m_role.PricesShown);
    // The price labels are found by their text, so a change of either caption has to be made here
    // too or the label stays visible beside a hidden box.
    for (QLabel *l : DetailsPanel->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("מחיר") || l->text() == QStringLiteral("מחיר אחרון"))
            l->setVisible(m_role.PricesShown);
    MashEdit->setReadOnly(!m_role.ResourceEditable);
    MashBtn->setEnabled(m_role.ResourceEditable);
    if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("LookMash")))
        c->ReadOnly = !m_role.ResourceEditable;
    NukGrid1->ApplyColumns();
}

// Fills the project box from the projects the user may see and keeps the earlier choice where it
// is still listed.
void TMain::fillProjects()
{
    TNukTable &pr = *m_dm.Tb_Pr;
    pr.Close();
    pr.ConstSQL = true;
    QStringList lines{QStringLiteral("SELECT Pr,Teur FROM Pr"), QStringLiteral("WHERE ") + m_dm.ProjectCondition()};
    // The extra row has an empty code, which Filter() passes on as no single project. Ordered by
    // Pr, it comes first and so is the default.
    if (m_dm.Ui().UserFlag(QStringLiteral("AllPr")) || m_dm.Ui().ManyActiveProjects())
        lines << QStringLiteral("UNION ALL") << QStringLiteral("SELECT '' as Pr, '<כולם>' as Teur");
    lines << QStringLiteral("ORDER BY Pr");
    pr.SetSQL(lines);
    pr.SetReadOnlySet(!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateTablePr")) || m_dm.IsCustomer1000Or1070());
    pr.Open();
    const QString kept = PrBox->currentData().toString();
    PrBox->clear();
    for (pr.First(); !pr.Eof(); pr.Next()) {
        const QString code = pr.FieldByName(QStringLiteral("Pr")).AsString();
        const QString teur = pr.FieldByName(QStringLiteral("Teur")).AsString();
        // Code 12 with the title North shows as "12 - North"; the row without a code shows its
        // title alone. The code itself is kept as the item's data.
        PrBox->addItem(code.isEmpty() ? teur : code + QStringLiteral(" - ") + teur, code);
    }
    // A project no longer listed gives -1, and the first row is taken instead.
    const int at = PrBox->findData(kept);
    PrBox->setCurrentIndex(at >= 0 ? at : 0);
}

void TMain::fillMonths()
{
    m_dm.OpenMonthList();
    TNukTable &mon = *m_dm.Tb_Mon;
    MonthBox->clear();
    int current = 0;
    for (mon.First(); !mon.Eof(); mon.Next()) {
        const QDateTime m = mon.FieldByName(QStringLiteral("Mon")).AsDateTime();
        // The row is not added yet, so the count is the index it is about to get. If no row
        // matches, the first one stays chosen.
        if (m.date() == TSiteOrderFilter::LastThreeMonths().date())
            current = MonthBox->count();
        MonthBox->addItem(TDM::MonthText(m), m);
    }
    MonthBox->setCurrentIndex(current);
}

// Prepares the role, the lists and the grid, then puts the focus on the first entry field. Returns
// false, after a message, when the user has no project to work on.
bool TMain::ShowWindow()
{
    TZudevuUi &ui = m_dm.Ui();
    // RefreshZudevu() does nothing while this is set, so filling the boxes cannot open the list
    // with a half-built filter. The guard below clears it on an early return or an exception.
    Busy = true;
    struct NotBusy
    {
        bool &b;
        ~NotBusy() { b = false; }
    } notBusy{Busy};
    setupForRole();
    if (!ui.HasRight(m_dm.DB, QStringLiteral("UpdateTableMash")))
        m_dm.Tb_Mash->SetReadOnlySet(true);
    m_dm.Tb_Setup->Close();
    m_dm.Tb_Setup->Open();
    fillProjects();
    if (PrBox->count() == 0 && !ui.UserFlag(QStringLiteral("AllPr"))) {
        ui.ShowMessage(QStringLiteral("פנה למנהל המערכת לקבלת הרשאה לפרויקט."));
        return false;
    }
    m_dm.Tb_Pr2->Close();
    m_dm.Tb_Pr2->SetWhereFilter(m_dm.ProjectCondition());
    m_dm.Tb_Pr2->Open();
    m_dm.OpenUsersList();
    // These tables are opened only if closed, so showing the window again does not reload them.
    if (!m_dm.Tb_Spk->Active())
        m_dm.Tb_Spk->Open();
    if (!m_dm.Tb_Mash->Active())
        m_dm.Tb_Mash->Open();
    fillMonths();
    // Has to be cleared before the refresh, which would otherwise return at once and leave the
    // list unopened.
    notBusy.b = false;
    Busy = false;
    RefreshZudevu();
    if (!m_dm.Tb_OrderFiles->Active())
        m_dm.Tb_OrderFiles->Open();
    m_dm.OpenOrderUsers();
    if (GetSetupValue(m_dm.DB, QStringLiteral("ForceDrishaWithItemNuk")).toInt() != 0)
        if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("ItemKblTeur")))
            c->ReadOnly = true;
    if (m_dm.IsCustomer1000Or1070()) {
        auto moveAfter = [this](const char *field, const char *after) {
            TnukColumn *c = NukGrid1->ColumnByField(QLatin1String(field));
            TnukColumn *a = NukGrid1->ColumnByField(QLatin1String(after));
            // Taking a column out from the left shifts the anchor one place down. Moving column 5
            // after column 2 targets 3; moving column 1 after column 4 targets 4. A column missing
            // from the grid is skipped.
            if (c && a)
                NukGrid1->MoveColumn(c->Index(), a->Index() + (c->Index() > a->Index() ? 1 : 0));
        };
        moveAfter("RemAtar", "ItemKblTeur");
        moveAfter("LookNidrashBy", "KamAtar");
        for (const char *f : {"ExpPr", "ExpGrp", "ExpSaif", "ExpHoz", "ExpUpdatedBy", "ExpUpdatedTar"})
            if (TnukColumn *c = NukGrid1->ColumnByField(QLatin1String(f)))
                c->Visible = true;
    }
    NukGrid1->ApplyColumns();
    // Whole titles and dates in the program's font.
    for (TNukGrid *grid : {NukGrid1, FilesGrid, ContactsGrid})
        WidenGridColumnsToFit(*grid);
    auto users = CreateSpeedQuery(m_dm.DB);
    users->SQL << QStringLiteral("SELECT COUNT(*) as Result FROM dbkbl.Users");
    users->Open();
    // The field is required only when the users table has rows to choose from.
    lineField("NidrashBy").Required = users->FieldByName(QStringLiteral("Result")).AsInteger() > 0;
    // Set directly and not through SetOffline(), which would write the value just read back to the
    // settings.
    m_offline = LoadOfflineFlag();
    OfflineAction->setChecked(m_offline);
    showOfflineState();
    if (!ui.HasRight(m_dm.DB, QStringLiteral("UpdateSp")))
        m_dm.Tb_Sp->SetReadOnlySet(true);
    // The refresh above decided whether the project column shows, so the focus is chosen after it.
    const bool projectShown = NukGrid1->ColumnByField(QStringLiteral("LookPr"))->Visible;
    FocusField(projectShown ? QStringLiteral("LookPr") : QStringLiteral("ItemKbl"));
    return true;
}

// Customers 1000 and 1070 get a new line filled from the values. For others, "1" followed by an
// item code prints that item's company-wide summary, and anything else is ignored.
void TMain::RunCommandLine(const QStringList &values)
{
    if (values.isEmpty())
        return;
    if (m_dm.IsCustomer1000Or1070()) {
        if (m_entry->NewLineFromCommandLine(values))
            FocusField(QStringLiteral("ItemKbl"));
    } else if (values[0] == QLatin1String("1") && values.size() > 1) {
        PrintItemSummaryFor(true, values[1]);
    }
}

bool TMain::LoadOfflineFlag()
{
    return NukSettings::value(QStringLiteral("Sorvek"), QStringLiteral("OffLine"), false).toBool();
}

void TMain::SaveOfflineFlag(bool on)
{
    NukSettings::setValue(QStringLiteral("Sorvek"), QStringLiteral("OffLine"), on);
}

// Changes the flag, the menu action, the search button and the saved setting together, so that the
// next ShowWindow() finds the same state.
void TMain::SetOffline(bool on)
{
    m_offline = on;
    OfflineAction->setChecked(on);
    showOfflineState();
    SaveOfflineFlag(on);
}

// The supplier-item search button doubles as the sign of offline work, so its caption follows
// m_offline.
void TMain::showOfflineState()
{
    if (m_offline) {
        SearchSpkItemBtn->setText(QStringLiteral("Off\nLine"));
        SearchSpkItemBtn->setStyleSheet(QStringLiteral("color: #800000;"));
        SearchSpkItemBtn->setMinimumWidth(70);
    } else {
        SearchSpkItemBtn->setText(QStringLiteral("חיפוש פריט ספק"));
        SearchSpkItemBtn->setStyleSheet(QString());
    }
}

} // namespace Zudevu
