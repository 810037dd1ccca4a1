/*
 * Builds the bills tab of the subproject window around an existing grid: a button row above it, a
 * totals strip below it, the print menu, and grids on the sub-tabs for files, payments and the
 * approval log. Buttons and menu entries pass through run(), which requires an open contract and
 * hands the work to the data module's bill services. Activate() loads a contract's bills, then
 * applies the view boxes and fills the sub-tab in front. The global DM's datasets are the shared
 * state: the handlers read the current contract from Tb_Tpr and the current bill from Tb_HH.
 */
#include "BillsPage.h"

#include "Main.h"
#include "SubprojectPage.h"
#include "ContractFileAttach.h"
#include "PageControl.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/BillPrints.h"
#include "dizidu/contracts/BillTabActions.h"
#include "dizidu/contracts/DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "business/CustomerNumber.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukColumn.h"
#include "business/ServerServices.h"
#include "core/lib/MultiLanguage.h"
#include "ui/controls/ScanForm.h"
#include "platform/base/Settings.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QFileDialog>
#include <array>
#include <QMenu>
#include <QVBoxLayout>
#include <QPushButton>

namespace {

// One way of printing the current bill, as offered in the print menu and again in its Default
// submenu.
struct TPrintItem
{
    // The name has three uses: object name of the menu action, value stored as the user's default,
    // and key RunPrintItem looks up. Renaming an entry makes a default saved under the old name
    // match nothing.
    const char *name, *english, *hebrew;
    // Handed unchanged to PrintCurrentBill.
    int mode;
};
// Both the print entries and the Default submenu are built from this table, so a row added here
// appears in both and is found by RunPrintItem without further code.
const TPrintItem kPrintItems[] = {
    {"N50", "Bill Printing", "הדפסת חשבון", 0},
    {"N51", "Bill Printing With All Contract Items", "הדפסת חשבון הכולל סעיפים ללא ביצוע", 1},
    {"N95", "By Spaces Group By Spaces", "חשבון חללי מקובץ לחללים", 2},
    {"N96", "By Spaces Without Spaces Quantities", "חשבון חללי ללא פרוט חללים", 3},
};

// The tab's view box n (4 to 7), among the window's many check boxes.
QCheckBox *viewBox(TMain &main, int n)
{
    // The search starts from the group box because the window has other check boxes. Null comes
    // back when the group or the box is missing, so callers test the result.
    auto *group = main.findChild<QWidget *>(QStringLiteral("GroupBox22"));
    return group ? group->findChild<QCheckBox *>(QStringLiteral("CheckBox") + QString::number(n)) : nullptr;
}

} // namespace

// The page is the QObject parent and so frees this object. The grid must already be in the page's
// ContentLayout, since the button row and the totals strip are placed relative to its index there.
TBillsPage::TBillsPage(TMain &main, TSubprojectPage &page, TNukGrid &bills)
    : QObject(&page), m_main(main), m_page(page)
{
    setObjectName(QStringLiteral("BillsPage"));
    auto *header = new QWidget(page.Content);
    header->setObjectName(QStringLiteral("Panel_HH"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(2, 2, 2, 2);
    // Takes the member by reference, so the pointer is filled in here and ready for the
    // connections below. With autoDefault off, Enter pressed elsewhere in a dialog does not click
    // one of these buttons.
    const auto button = [&](QPushButton *&b, const char *name, const char *english, const char *hebrew) {
        b = new QPushButton(LangText(english, hebrew), header);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        row->addWidget(b);
    };
    button(SpeedButton12, "SpeedButton12", "New", "חדש");
    button(SpeedButton8, "SpeedButton8", "Calculate", "הפקה");
    button(SpeedButton13, "SpeedButton13", "Delete", "מחק");
    row->addSpacing(16);
    button(SpeedButton40, "SpeedButton40", "Approve", "אישור");
    // The object name differs from the member name here, as it does for SpeedButton7
    // (PrintButtonHH); a findChild lookup has to use the object name.
    button(SpeedButton41, "SpeedButton44", "Hold", "עיכוב");
    SpeedButton41->setToolTip(QStringLiteral("עיכוב חשבונית - ניתן לעכב חשבונית לתשלום, על מעכב החשבונית להתריע לספק על "
                                             "העיכוב והסיבה"));
    button(SpeedButton23, "SpeedButton23", "Cancel Approval", "ביטול אישור");
    button(SpeedButton42, "SpeedButton42", "Release Hold", "בטל עיכוב");
    row->addSpacing(16);
    button(SpeedButton14, "SpeedButton14", "Transferred To Accounting", "הועבר להנהח\"ש");
    button(SpeedButton29, "SpeedButton29", "Bill Details", "פרטי חשבון");
    button(SpeedButton22, "SpeedButton22", "Link File", "שייך קובץ לחשבון");
    button(SpeedButton47, "SpeedButton47", "ExportHM", "ExportHM");
    button(SpeedButton7, "PrintButtonHH", "Print", "הדפסה");
    row->addStretch(1);
    // A produced bill's caption takes two lines.
    SpeedButton8->setMinimumHeight(SpeedButton8->sizeHint().height() * 2 - 6);
    // Inserting at the grid's own index pushes the grid down one place, which puts the buttons
    // directly above it.
    page.ContentLayout->insertWidget(page.ContentLayout->indexOf(&bills), header);

    PrintMenu = new QMenu(SpeedButton7);
    PrintMenu->setObjectName(QStringLiteral("PopupMenuPrintHH"));
    for (const TPrintItem &item : kPrintItems) {
        QAction *a = PrintMenu->addAction(LangText(item.english, item.hebrew));
        a->setObjectName(QLatin1String(item.name));
        // The handler captures this QString by value, as it runs long after the loop variable is
        // gone.
        const QString name = QLatin1String(item.name);
        connect(a, &QAction::triggered, this, [this, name] { run(SpeedButton7, [&] { RunPrintItem(name); }); });
        // Collected so that ApplyState can enable or disable the entries that need a produced bill
        // in one pass.
        m_printItems << a;
    }
    QMenu *defaults = PrintMenu->addMenu(LangText("Default", "ברירת מחדל"));
    defaults->setObjectName(QStringLiteral("N97"));
    for (const TPrintItem &item : kPrintItems) {
        QAction *a = defaults->addAction(LangText(item.english, item.hebrew));
        a->setCheckable(true);
        // The tooltip carries the plain item name because the object name has the "_Dflt" suffix.
        // The aboutToShow handler compares it with the saved default, so changing the tooltip text
        // breaks the tick mark.
        a->setToolTip(QLatin1String(item.name));
        a->setObjectName(QLatin1String(item.name) + QStringLiteral("_Dflt"));
        const QString name = QLatin1String(item.name);
        // The submenu behaves like a radio group kept by hand. Calling setChecked on the others
        // does not emit triggered, so this handler is not entered again. Clicking the entry
        // already ticked unticks it but still saves its name, and the tick is back the next time
        // the submenu opens.
        connect(a, &QAction::triggered, this, [defaults, a, name](bool checked) {
            if (checked) {
                for (QAction *other : defaults->actions())
                    if (other != a)
                        other->setChecked(false);
            }
            SetDefaultPrintItem(name);
        });
    }
    // Ticks are worked out afresh from the setting at each opening, so they also follow a default
    // that DefaultPrintItem has just stored.
    connect(defaults, &QMenu::aboutToShow, this, [defaults] {
        const QString current = DefaultPrintItem();
        for (QAction *a : defaults->actions())
            a->setChecked(a->toolTip() == current);
    });
    struct TOtherItem
    {
        const char *name, *english, *hebrew;
        // True puts the entry in m_printItems, so it is greyed together with the bill prints; the
        // summary and the column choice stay usable without a produced bill.
        bool needsProducedBill;
    };
    const TOtherItem others[] = {
        {"PrintHH_Rikuz", "Bills Summary", "רכוז חשבונות", false},
        {"PrintHH_Cols", "Select Columns To Print", "בחירת עמודות להדפסה", false},
        {"PrintHH_Titles", "Update Title", "עדכון כותרת", true},
        {"PrintHH_Direct", "Print Bill Directly To Printer", "הדפסת חשבון ישירות למדפסת", true},
    };
    for (const TOtherItem &item : others) {
        QAction *a = PrintMenu->addAction(LangText(item.english, item.hebrew));
        a->setObjectName(QLatin1String(item.name));
        const QString name = QLatin1String(item.name);
        // The name is resolved by RunOtherPrintItem, so a new row in this table also needs a
        // branch there.
        connect(a, &QAction::triggered, this, [this, name] { run(SpeedButton7, [&] { RunOtherPrintItem(name); }); });
        if (item.needsProducedBill)
            m_printItems << a;
    }
    // With a menu attached, a press on the button opens the menu, which is why SpeedButton7 has no
    // clicked handler of its own.
    SpeedButton7->setMenu(PrintMenu);

    connect(SpeedButton12, &QPushButton::clicked, this, [this] {
        run(SpeedButton12, [] { DM->BillTabService().OpenNewBill(); });
    });
    connect(SpeedButton8, &QPushButton::clicked, this, [this] {
        run(SpeedButton8, [] { DM->BillTabService().ReproduceCurrentBill(); });
    });
    connect(SpeedButton13, &QPushButton::clicked, this, [this] {
        run(SpeedButton13, [] { DM->BillTabService().DeleteCurrentBill(); });
    });
    // Approve and Hold share one service call; the flag is false for an approval and true for a
    // hold.
    connect(SpeedButton40, &QPushButton::clicked, this, [this] {
        run(SpeedButton40, [] { DM->BillTabService().ApproveBill(false); });
    });
    connect(SpeedButton41, &QPushButton::clicked, this, [this] {
        run(SpeedButton41, [] { DM->BillTabService().ApproveBill(true); });
    });
    connect(SpeedButton23, &QPushButton::clicked, this, [this] {
        run(SpeedButton23, [] { DM->BillTabService().CancelBillApproval(); });
    });
    connect(SpeedButton42, &QPushButton::clicked, this, [this] {
        run(SpeedButton42, [] { DM->BillTabService().ReleaseCurrentBillHold(); });
    });
    connect(SpeedButton14, &QPushButton::clicked, this, [this] {
        run(SpeedButton14, [] { DM->BillTabService().ToggleCurrentBillTransfer(); });
    });
    connect(SpeedButton29, &QPushButton::clicked, this, [this] {
        run(SpeedButton29, [] { DM->BillTabService().EditBillDetails(); });
    });
    PopupMenu1 = new QMenu(SpeedButton22);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N43 = PopupMenu1->addAction(LangText("Open File", "פתח קובץ"));
    N43->setObjectName(QStringLiteral("N43"));
    N44 = PopupMenu1->addAction(LangText("Create Link", "צור קישור"));
    N44->setObjectName(QStringLiteral("N44"));
    // No button is passed, so nothing is disabled meanwhile, but the contract check and the return
    // of focus to the bills grid still apply.
    connect(N43, &QAction::triggered, this, [this] { run(nullptr, [this] { N43Click(); }); });
    connect(N44, &QAction::triggered, this, [this] { run(nullptr, [this] { N44Click(); }); });
    connect(SpeedButton22, &QPushButton::clicked, this, [this] { run(nullptr, [this] { SpeedButton22Click(); }); });
    connect(SpeedButton47, &QPushButton::clicked, this, [this] {
        run(SpeedButton47, [] { DM->BillTabService().ExportCurrentBill(); });
    });
    bills.OnDblClick = [this](TNukGrid &) { run(nullptr, [this] { NukGrid5DblClick(); }); };

    // A bill whose difference goes the wrong way for its contract kind is
    // red when the setup asks; the signature columns stand out.
    bills.CustomDrawing = true;
    // Runs for each cell drawn. The tints are skipped for selected or focused cells and while
    // grid.CurrentRec is set, so the grid's own highlight stays visible there.
    bills.OnDrawColumnCell = [this](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column, TGridDrawState state) {
        if (!grid.CurrentRec && !(state & (gdSelected | gdFocused)) && DM && DM->Tb_HH->Active() && !DM->Tb_HH->IsEmpty()) {
            const QString f = column.FieldName.toLower();
            // FindField allows for a query without this column; a missing or null difference
            // counts as 0, which matches neither colour condition below.
            const TField *diff = DM->Tb_HH->FindField(QStringLiteral("Hefresh"));
            const double hefresh = diff && !diff->IsNull() ? diff->AsFloat() : 0;
            const int kind = DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()
                                 ? int(DM->Tb_Tpr->FieldByName(QStringLiteral("Sug")).AsInteger())
                                 : 0;
            // Signature columns are tested first, so they keep their own tint even on a red bill.
            // For the other columns, kind 2 with a Hefresh of -150 turns red when m_redExpense is
            // set, and kind 1 does so for +150 when m_redIncome is set; kind 2 with +150 stays
            // plain.
            if (f.startsWith(QLatin1String("htm")) || f == QLatin1String("hatimadays"))
                grid.Canvas().Brush = QColor(255, 235, 225);
            else if ((kind == 2 && hefresh < 0 && m_redExpense) || (kind == 1 && hefresh > 0 && m_redIncome))
                grid.Canvas().Brush = QColor(255, 217, 198);
        }
        // Has to come after the brush is chosen, because this call does the painting.
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };

    // The totals strip, its boxes following their columns.
    TotalsPanel = new TTotalsStrip(page.Content);
    TotalsPanel->setObjectName(QStringLiteral("PanelTotalsHH"));
    // The grid's index is looked up again because the button row inserted above has shifted it;
    // one further is the place directly below the grid.
    page.ContentLayout->insertWidget(page.ContentLayout->indexOf(&bills) + 1, TotalsPanel);
    TotalsPanel->SetGrid(&bills);

    // The files of the current bill, on their sub-tab.
    if (auto *filesTab = main.findChild<QWidget *>(QStringLiteral("TabSheet4"))) {
        auto *l = new QVBoxLayout(filesTab);
        l->setContentsMargins(0, 0, 0, 0);
        NukGrid27 = new TNukGrid(filesTab);
        NukGrid27->setObjectName(QStringLiteral("NukGrid27"));
        if (DM)
            NukGrid27->SetDataSource(DM->Ds_Files);
        NukGrid27->AddColumn(QStringLiteral("Mis"), LangText("No.", "מס'"), 40);
        NukGrid27->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 260);
        NukGrid27->AddColumn(QStringLiteral("LookSug"), LangText("Type", "סוג"), 120);
        // The file name is not typed by hand: it comes from the attach actions in the menu below.
        NukGrid27->AddColumn(QStringLiteral("FileName"), LangText("File", "קובץ"), 120).ReadOnly = true;
        NukGrid27->ApplyColumns();
        l->addWidget(NukGrid27);
        // GuardedCall is used directly instead of run(), which would move the focus to the bills
        // grid and away from the files being edited.
        NukGrid27->OnEditButtonClick = [this](TNukGrid &) { GuardedCall([this] { NukGrid27EditButtonClick(); }, objectName()); };
        NukGrid27->OnDblClick = [this](TNukGrid &) { GuardedCall([this] { NukGrid27DblClick(); }, objectName()); };
        main.BindToolbarOnFocus(NukGrid27, DM ? DM->Ds_Files : nullptr, TToolbarBinding::Grid);
        FilesMenu = new QMenu(NukGrid27);
        FilesMenu->setObjectName(QStringLiteral("PopupMenuFiles"));
        QAction *local = FilesMenu->addAction(LangText("Local file", "קובץ מקומי"));
        local->setObjectName(QStringLiteral("MenuItem1"));
        QAction *scan = FilesMenu->addAction(LangText("Camera / scanner", "מצלמה/סורק"));
        scan->setObjectName(QStringLiteral("MenuItem2"));
        connect(local, &QAction::triggered, this, [this] { GuardedCall([this] { AttachLocalFile(); }, objectName()); });
        connect(scan, &QAction::triggered, this, [this] { GuardedCall([this] { AttachScannedFile(); }, objectName()); });
    }

    // Payments received and the approval log, each on its sub-tab.
    const auto subGrid = [&](const char *tab, const char *name, TDataSource *source,
                             std::initializer_list<std::array<const char *, 3>> columns) -> TNukGrid * {
        auto *sheet = main.findChild<QWidget *>(QLatin1String(tab));
        if (!sheet)
            return nullptr;
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        auto *grid = new TNukGrid(sheet);
        grid->setObjectName(QLatin1String(name));
        grid->ReadOnly = true;
        grid->SetDataSource(source);
        for (const auto &c : columns)
            grid->AddColumn(QLatin1String(c[0]), LangText(c[1], c[2]), 110);
        grid->ApplyColumns();
        l->addWidget(grid);
        return grid;
    };
    NukGridHitkabel = subGrid("TabSheet3", "NukGridHitkabel", DM ? DM->Ds_Hitkabel : nullptr,
                              {{{"TashNum", "Receipt", "מס' קבלה"}},
                               {{"TarKabala", "Date", "תאריך"}},
                               {{"TarPiraon", "Due", "תאריך פרעון"}},
                               {{"Total", "Total", "סכום"}},
                               {{"LookSug", "Type", "סוג"}},
                               {{"Rem", "Remarks", "הערות"}}});
    NukGridLog = subGrid("TabSheet6", "NukGridLog", DM ? DM->DS_Log : nullptr,
                         {{{"Tar", "Date", "תאריך"}},
                          {{"Num", "Bill", "חשבון"}},
                          {{"IsReject", "Refused", "סירוב"}},
                          {{"EikuvHatima", "Held", "עיכוב"}},
                          {{"Rem", "Remarks", "הערות"}},
                          {{"UserName", "User", "משתמש"}},
                          {{"IsBitulSevev", "Round cancelled", "ביטול סבב"}}});
    if (auto *subPages = main.findChild<TPageControl *>(QStringLiteral("PageControl5"))) {
        subPages->OnChange = [this] { GuardedCall([this] { PageControl5Change(); }, objectName()); };
        // The sub-tabs keep room for a few rows under the bills.
        subPages->setMinimumHeight(150);
    }
    // The control sub-tab follows the bill in focus.
    if (DM) {
        // Reloads the control sub-tab when the bill in focus is another one. A null m_controlKey
        // means that tab is not the one shown, so nothing happens; an equal key means the dataset
        // was merely refreshed on the same bill, and the reload is spared.
        const auto followBill = [this] {
            if (!m_controlKey.isNull() && m_controlKey != controlKey())
                GuardedCall([this] { PageControl5Change(); }, objectName());
        };
        // A null field stands for a change of the record as a whole; edits of a single field
        // cannot move to another bill and are ignored.
        connect(DM->Ds_HH, &TDataSource::dataChanged, this, [followBill](TField *field) {
            if (!field)
                followBill();
        });
        connect(DM->Ds_HH, &TDataSource::dataSetChanged, this, followBill);
    }

    for (int n = 4; n <= 7; ++n) {
        // The clicked signal comes from the user's click and not from setChecked, so code that
        // restores the boxes does not start the handler once per box.
        if (auto *box = viewBox(main, n))
            connect(box, &QCheckBox::clicked, this, [this] { GuardedCall([this] { CheckBox4Click(); }, objectName()); });
    }
    // Without the bills part the page says so, instead of showing no bills.
    const QString refusal = DM->BillTabRefusal();
    if (refusal.isEmpty())
        page.SetAvailable();
    else
        page.SetNotAvailable(refusal);
}

// Serves all four view boxes, and Activate too. It recomputes column visibility from the boxes'
// present state instead of from the one clicked, so it can be called at any time the bills grid
// exists.
void TBillsPage::CheckBox4Click()
{
    TNukGrid *grid = m_main.NukGrid5;
    // A box missing from the window counts as unticked.
    const auto box = [this](int n) {
        QCheckBox *b = viewBox(m_main, n);
        return b && b->isChecked();
    };
    // Compares field names without regard to case and passes over names the grid has no column
    // for, so the lists below may name fields that a given grid lacks.
    const auto show = [grid](std::initializer_list<const char *> fields, bool visible) {
        for (int i = 0; i < grid->ColumnCount(); ++i)
            for (const char *f : fields)
                if (grid->Columns(i).FieldName.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                    grid->SetColumnVisible(i, visible);
    };
    const bool accounting = box(4);
    // Without an open contract the kind is 0, which leaves the column for kind 1 hidden.
    const int kind = DM && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()
                         ? int(DM->Tb_Tpr->FieldByName(QStringLiteral("Sug")).AsInteger())
                         : 0;
    const int customer = DM ? GetCustomerNumber(DM->DB) : 0;
    show({"HitkabelTotal", "Hefresh", "MovedToHH", "Heshbonit", "TashlumRate", "NiklatBaPortal", "MaslulPortal"},
         accounting);
    // Must follow the accounting group, as it narrows it: with box 4 ticked, a contract of kind 2
    // shows the accounting columns but not this one.
    show({"AmountToReduce"}, accounting && kind == 1);
    // Needs both the accounting box and one of these two customer numbers.
    show({"Archive"}, accounting && (customer == 1000 || customer == 1070));
    show({"MonHazmada", "MddVal"}, box(6));
    const bool details = box(7);
    show({"NotHarig", "NotHarig_Mon", "BtzBasisHarigWithHit_Mon", "ForHit_Mon", "AhuzHit_Mon", "Hit_Mon",
          "BtzBasisHarigSofi_Mon", "Mik_Mon", "Eikavon_Mon", "Haf_Mon", "TotMiztaber_Mon", "Sofi"},
         details);
    // Unticking the details leaves the hold column as it was.
    if (details)
        show({"Eikuv"}, true);
    show({"Rem", "RemForPrint"}, box(5));
    // Stored under HHGridView4 to HHGridView7. As Activate comes through here as well, the values
    // are written on each activation and not just after a click.
    for (int n = 4; n <= 7; ++n)
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("HHGridView") + QString::number(n), box(n));
    // Hiding or showing columns shifts the others, so the totals boxes have to be placed again
    // under their columns.
    PlaceTotals();
}

// The pairs are passed to the strip as they are; the caller supplies the figures, and nothing is
// summed here.
void TBillsPage::ShowTotals(const QList<QPair<QString, QString>> &totals)
{
    ShowTotalsUnder(TotalsPanel, totals);
}

// To be called after a change in the columns' layout; it moves the boxes and leaves their figures
// alone.
void TBillsPage::PlaceTotals()
{
    if (TotalsPanel)
        TotalsPanel->Place();
}

// Takes the strip as a parameter, and a null strip is simply skipped.
void TBillsPage::ShowTotalsUnder(TTotalsStrip *panel, const QList<QPair<QString, QString>> &totals)
{
    if (panel)
        panel->SetTotals(totals);
}

// Common path of the tab's commands. Without an open, non-empty contract it returns silently, so
// the actions may use Tb_Tpr's current row unchecked. A null button means there is none to lock.
void TBillsPage::run(QPushButton *button, const std::function<void()> &action)
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The window stays still while the action runs; the grid has the focus
    // again afterwards.
    if (button)
        button->setEnabled(false);
    // The action runs within GuardedCall, with this object's name as the context, and the lines
    // after it put the button and the focus back.
    GuardedCall(action, objectName());
    if (button)
        button->setEnabled(true);
    if (m_main.NukGrid5)
        m_main.NukGrid5->setFocus();
}

// Call when the tab is shown or the contract changes. The order matters: the colour flags are read
// before the bills are opened, because the draw handler uses them, and the sub-tab is filled last,
// because its key depends on the current bill.
void TBillsPage::Activate()
{
    // Without the bills part the page shows why instead (the constructor).
    if (!DM || !m_page.Available() || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    m_redIncome = GetSetupValue(DM->DB, QStringLiteral("ctRedForDiffHHSug1")).toBool();
    m_redExpense = GetSetupValue(DM->DB, QStringLiteral("ctRedForDiffHHSug2")).toBool();
    DM->BillTabActions->ShowBillFiles(false);
    DM->BillTabActions->OpenContractBills();
    CheckBox4Click();
    PageControl5Change();
}

// Sets what the commands may do for the current bill; the decision is the caller's. The flags are
// independent of one another, and printItems covers just the entries gathered in m_printItems.
void TBillsPage::ApplyState(bool printItems, const QString &produceCaption, bool produce, bool remove, bool create)
{
    QString caption = produceCaption;
    // The caption marks its line break with a carriage return, which a button does not break on.
    // "Calculate\r12" becomes two lines, while a trailing "\r" turns into a newline that trimmed()
    // removes.
    caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    SpeedButton8->setText(caption.trimmed());
    SpeedButton8->setEnabled(produce);
    SpeedButton13->setEnabled(remove);
    SpeedButton12->setEnabled(create);
    for (QAction *a : m_printItems)
        a->setEnabled(printItems);
}

// When nothing is stored yet, N50 is chosen and saved at once, so the Default submenu and a double
// click on a bill agree from the first use.
QString TBillsPage::DefaultPrintItem()
{
    QString name = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt")).toString();
    if (name.isEmpty()) {
        name = QStringLiteral("N50");
        SetDefaultPrintItem(name);
    }
    return name;
}

// The name is stored without being checked against kPrintItems; an unknown one makes RunPrintItem
// do nothing.
void TBillsPage::SetDefaultPrintItem(const QString &name)
{
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt"), name);
}

// A double click on a bill prints it the way ticked in the Default submenu.
void TBillsPage::NukGrid5DblClick()
{
    RunPrintItem(DefaultPrintItem());
}

// Turns the name into its print mode by searching the table: "N95", for example, calls
// PrintCurrentBill(2).
void TBillsPage::RunPrintItem(const QString &name)
{
    for (const TPrintItem &item : kPrintItems) {
        if (name == QLatin1String(item.name)) {
            DM->BillPrintService().PrintCurrentBill(item.mode);
            return;
        }
    }
    // Any other value: nothing.
}

// Held in a replaceable std::function so that the file dialog can be swapped for another source of
// the path. An empty result means the user cancelled.
std::function<QString(QWidget *parent)> TBillsPage::ChooseLocalFile = [](QWidget *parent) {
    return QFileDialog::getOpenFileName(parent, LangText("Attach a file", "שיוך קובץ"));
};

void TBillsPage::NukGrid27EditButtonClick()
{
    // The comparison uses the field name of the current cell's column, so it still holds after
    // columns are moved.
    TnukColumn *column = NukGrid27->ColumnByField(QStringLiteral("LookSug"));
    // The document type has its own pick list.
    if (column && NukGrid27->currentIndex().isValid()
        && NukGrid27->Columns(NukGrid27->currentIndex().column()).FieldName == column->FieldName)
        return;
    FilesMenu->popup(QCursor::pos());
}

// Opens the document of the current file row. Three cases end quietly: no row, a row without a
// file name, and a path the service returns empty.
void TBillsPage::NukGrid27DblClick()
{
    if (!DM || !DM->Tb_Files->Active() || DM->Tb_Files->IsEmpty())
        return;
    if (DM->Tb_Files->FieldByName(QStringLiteral("FileName")).AsString().isEmpty())
        return;
    const QString path = DM->BillTabService().BillFileFullPath(*DM->Tb_Files);
    if (!path.isEmpty())
        OpenDocumentFile(DM->DB, &m_main, path, QString(), QString());
}

// Tb_Files must be open but may be empty, since attaching the first file of a bill is an ordinary
// case. Cancelling the dialog changes nothing.
void TBillsPage::AttachLocalFile()
{
    if (!DM || !DM->Tb_Files->Active())
        return;
    const QString source = ChooseLocalFile ? ChooseLocalFile(&m_main) : QString();
    if (!source.isEmpty())
        TContractFileAttach::Attach(*DM, TContractFileAttach::Target::BillFile, source);
}

void TBillsPage::AttachScannedFile()
{
    if (!DM || !DM->Tb_Files->Active())
        return;
    QString path;
    // Both conditions are needed: the scan has to succeed and also deliver a path.
    if (ScanToFile(path) && !path.isEmpty())
        TContractFileAttach::Attach(*DM, TContractFileAttach::Target::BillFile, path);
}

// Identifies the bill in focus by project, contract and bill number, with "0" when there is no
// bill. The separator keeps the parts apart: without it, project 1 with contract 23 and project 12
// with contract 3 would give the same text. The separators also make the result non-null, so it
// can't be mistaken for the null "not shown" value. DM must be set.
QString TBillsPage::controlKey() const
{
    TNukTable &hh = *DM->Tb_HH;
    const bool bill = hh.Active() && !hh.IsEmpty();
    return CurrentText(DM->Tb_Tpr, "Pr") + QLatin1Char('\x1f') + CurrentText(DM->Tb_Tpr, "Tpr") + QLatin1Char('\x1f')
        + (bill ? hh.FieldByName(QStringLiteral("Num")).AsString() : QStringLiteral("0"));
}

// Fills the sub-tab in front. Just the control tab and the approval log need work here; for the
// others it returns without touching them.
void TBillsPage::PageControl5Change()
{
    auto *subPages = m_main.findChild<TPageControl *>(QStringLiteral("PageControl5"));
    if (!DM || !subPages || !m_page.Available() || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The control sub-tab: the resource control grid of the current bill.
    QWidget *control = m_main.findChild<QWidget *>(QStringLiteral("TabSheet5"));
    // Cleared first, so that once another sub-tab is in front, moving between bills no longer
    // reloads the control grid.
    m_controlKey = QString();
    if (control && subPages->ActivePage() == control) {
        // Remembered before the tab is filled, so that dataset signals raised during the filling
        // compare equal and do not start it again.
        m_controlKey = controlKey();
        DM->BillTabService().ShowBillControlTab(control);
        return;
    }
    if (subPages->ActivePage() != m_main.findChild<QWidget *>(QStringLiteral("TabSheet6")))
        return;
    // Every bill's approvals of the contract, newest first.
    TNukTable &log = *DM->Tb_Log;
    log.Close();
    // The outer join keeps log entries whose user is not in the users table, and COALESCE then
    // shows the stored user name in place of the full one. The empty last string keeps a line free
    // for the sort order.
    log.SetSQL({QStringLiteral("SELECT a.Pr AS Pr,a.Tpr AS Tpr,a.Num AS Num,a.Tar AS Tar,a.IsReject AS IsReject,"
                               "a.EikuvHatima AS EikuvHatima,a.IsBitulSevev AS IsBitulSevev,a.Rem AS Rem"),
                QStringLiteral(",COALESCE(c.FullName,a.UserName) AS UserName"),
                QStringLiteral("FROM htmLogHH a LEFT OUTER JOIN dbkbl.Users c ON (a.UserName=c.UserName)"),
                QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr"), QString()});
    log.OrederByLineNum = 4;
    // The order line follows the dataset's index fields (descending).
    log.SetIndexFieldNames(QStringLiteral("Pr;Tpr;Num;Tar"));
    // Parameters can be set once the SQL naming them is in place, and must be set before Open.
    log.ParamByName(QStringLiteral("Pr")).SetAsString(DM->Tb_Tpr->FieldByName(QStringLiteral("Pr")).AsString());
    log.ParamByName(QStringLiteral("Tpr")).SetAsString(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString());
    log.Open();
}

std::function<QString(QWidget *parent, const QString &current)> TBillsPage::ChooseLinkedFile =
    [](QWidget *parent, const QString &current) {
        return QFileDialog::getOpenFileName(parent, LangText("Link a file", "קישור קובץ"), current);
    };

// Brings the link menu into line with the current bill and reports whether it may be shown. Bill
// number 0 counts as no bill, and the user is then asked to select one.
bool TBillsPage::PrepareLinkMenu()
{
    if (!DM || !DM->Tb_HH->Active() || DM->Tb_HH->IsEmpty()
        || DM->Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger() == 0) {
        DM->Ui().ShowMessage(LangText("Select bill", "בחר חשבון"));
        return false;
    }
    const QString link = DM->BillTabService().CurrentBillFileLink();
    N43->setText(LangText("Open File", "פתח קובץ"));
    N43->setEnabled(!link.isEmpty());
    N44->setText(link.isEmpty() ? LangText("Create Link", "צור קישור") : LangText("Update Link", "עדכן קישור"));
    // Kept for N44Click, which offers it to the file dialog as the starting path.
    m_link = link;
    return true;
}

void TBillsPage::SpeedButton22Click()
{
    if (PrepareLinkMenu())
        PopupMenu1->popup(QCursor::pos());
}

// Asks for the link again instead of using m_link, so it also works when the menu was not prepared
// for the bill now in focus.
void TBillsPage::N43Click()
{
    const QString link = DM->BillTabService().CurrentBillFileLink();
    if (!link.isEmpty())
        OpenDocumentFile(DM->DB, &m_main, link, QString(), QString());
}

// Creates the link or replaces the existing one; a cancelled dialog leaves it as it was.
void TBillsPage::N44Click()
{
    const QString path = ChooseLinkedFile ? ChooseLinkedFile(&m_main, m_link) : QString();
    if (path.isEmpty())
        return;
    DM->BillTabService().LinkCurrentBillFile(path);
    // The grid shows the new link.
    DM->Tb_HH->ReopenKeepPosition();
}

// Handles the print entries that are not modes of PrintCurrentBill. The names must match the
// constructor's second table exactly, and an unknown one does nothing.
void TBillsPage::RunOtherPrintItem(const QString &name)
{
    if (name == QLatin1String("PrintHH_Rikuz"))
        DM->BillPrintService().PrintBillsSummary();
    else if (name == QLatin1String("PrintHH_Cols"))
        DM->BillPrintService().ChooseBillPrintColumns();
    else if (name == QLatin1String("PrintHH_Titles"))
        DM->BillPrintService().EditBillTitles();
    else if (name == QLatin1String("PrintHH_Direct"))
        DM->BillPrintService().PrintCurrentBillDirect();
}
