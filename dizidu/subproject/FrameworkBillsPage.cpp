/*
 * Lays out the framework bills tab around a bills grid it is given, and connects its grids and
 * buttons to the data module's services. Activate asks the service to open the bills, and the
 * module's FrameworkBillsShown signal then leads to ShowTotals, which copies totals, formats and
 * column visibility to the controls. The button actions call a service; payment order, approval
 * and transfer refresh the totals afterwards. The page also wraps the AfterInsert handlers of the
 * two shared tables, so its destructor has to put the former ones back.
 */
#include "FrameworkBillsPage.h"

#include "Main.h"
#include "SubprojectPage.h"
#include "BillsPage.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/BillPrints.h"
#include "dizidu/contracts/BillTabActions.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/FrameworkBillServices.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QCursor>
#include <QMenu>
#include "ui/controls/Hlp.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// An exception must not leave a Qt slot, so the click handlers of this page run their work through
// here. The owner's object name goes along with the call.
void guarded(QObject *owner, const std::function<void()> &fn)
{
    GuardedCall(fn, owner->objectName());
}

// Gives an empty text for a missing, closed or empty data set and for a null field, so "no value"
// stays different from an amount of 0, which is formatted like other numbers.
QString amountText(TDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return QString();
    const TField &f = ds->FieldByName(QLatin1String(field));
    return f.IsNull() ? QString() : FormatFloatPattern(DM->AmountFormat(), f.AsFloat());
}

} // namespace

TFrameworkBillsPage::TFrameworkBillsPage(TMain &main, TSubprojectPage &page, TNukGrid &bills)
    : QObject(&page), m_main(main), m_page(page)
{
    setObjectName(QStringLiteral("FrameworkBillsPage"));
    NukGrid20 = &bills;
    // The grid arrives already placed in the content layout. It is taken out first because it goes
    // into the splitter below, under the header.
    m_page.ContentLayout->removeWidget(NukGrid20);

    // The header: the framework and what its bills came to; the buttons.
    auto *header = new QWidget(page.Content);
    header->setObjectName(QStringLiteral("Panel_HHFW"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(2, 2, 2, 2);
    // The edit is passed as a reference to the member pointer, so the call both creates the
    // control and fills the member. The boxes are read-only and get their text in ShowTotals.
    const auto box = [&](QLineEdit *&edit, const char *name, const char *labelName, const char *english,
                         const char *hebrew) {
        auto *label = new QLabel(LangText(english, hebrew), header);
        label->setObjectName(QLatin1String(labelName));
        edit = new QLineEdit(header);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setFixedWidth(120);
        edit->setAlignment(Qt::AlignRight);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit);
        row->addSpacing(12);
    };
    box(DBEditTotalMisgeret, "DBEditTotalMisgeret", "Label76", "Total Framework", "סה\"כ מסגרת עבודה");
    box(EditTotalHeshbonot, "EditTotalHeshbonot", "Label75", "Total Bills", "סה\"כ חשבונות");
    const auto button = [&](QPushButton *&b, const char *name, const char *english, const char *hebrew) {
        b = new QPushButton(LangText(english, hebrew), header);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
    };
    button(SpeedButton21, "SpeedButton21", "Payment Order", "הוראת תשלום");
    button(SpeedButton36, "SpeedButton36", "Approve", "אישור");
    button(SpeedButton46, "SpeedButton46", "Cancel Approval", "ביטול אישור");
    button(SpeedButton37, "SpeedButton37", "Transferred To Accounting", "הועבר להנהח\"ש");
    button(SpeedButton38, "SpeedButton38", "Contractors Summary", "רכוז לקבלנים");
    // The contractors summary is a report of the contract tools, which are
    // not built yet.
    SpeedButton38->setEnabled(false);
    SpeedButton38->setToolTip(LangText("This report is not available yet", "דוח זה אינו זמין עדיין"));
    row->addStretch(1);
    m_page.ContentLayout->addWidget(header);

    // The three grids share one vertical splitter, so the user can trade height between bills,
    // lines and files.
    auto *split = new QSplitter(Qt::Vertical, page.Content);
    split->setObjectName(QStringLiteral("Splitter_HHFW"));
    NukGrid20->setParent(split);
    split->addWidget(NukGrid20);
    NukGrid19 = new TNukGrid(split);
    NukGrid19->setObjectName(QStringLiteral("NukGrid19"));
    if (DM)
        NukGrid19->SetDataSource(DM->Ds_HHFWDet);
    split->addWidget(NukGrid19);
    // The files of the current framework bill: the bills tab's files grid
    // and handlers, on the same bill number.
    NukGridFilesFW = new TNukGrid(split);
    NukGridFilesFW->setObjectName(QStringLiteral("NukGridFilesFW"));
    if (DM)
        NukGridFilesFW->SetDataSource(DM->Ds_Files);
    NukGridFilesFW->AddColumn(QStringLiteral("Mis"), LangText("No.", "מס'"), 40);
    NukGridFilesFW->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 260);
    NukGridFilesFW->AddColumn(QStringLiteral("LookSug"), LangText("Type", "סוג"), 120);
    NukGridFilesFW->AddColumn(QStringLiteral("FileName"), LangText("File", "קובץ"), 120).ReadOnly = true;
    NukGridFilesFW->ApplyColumns();
    split->addWidget(NukGridFilesFW);
    // Extra height is divided 3:2:1 between bills, lines and files: of 600 spare pixels they get
    // about 300, 200 and 100.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 1);
    m_page.ContentLayout->addWidget(split, 1);

    setupBillColumns();
    setupLineColumns();
    // The window's New/Edit/Delete buttons act on the lines while they have
    // the focus, as on the bills.
    if (DM) {
        m_main.BindToolbarOnFocus(NukGrid19, DM->Ds_HHFWDet, TToolbarBinding::Grid);
        // Activate does not fill the totals itself. They are refreshed here, once the data module
        // reports that the bills are shown.
        connect(DM, &TDM::FrameworkBillsShown, this, [this] { ShowTotals(); });
        // A new bill is typed from its date, a new line from its description.
        m_billsAfterInsert = DM->Tb_HHFW->AfterInsert;
        // The earlier handler is captured by value and runs first, so the row is prepared before
        // the focus moves. The member keeps a second copy for the destructor to restore.
        DM->Tb_HHFW->AfterInsert = [this, previous = m_billsAfterInsert](TDataSet &ds) {
            if (previous)
                previous(ds);
            focusColumn(*NukGrid20, QStringLiteral("Tar"));
        };
        m_linesAfterInsert = DM->Tb_HHFWDet->AfterInsert;
        // Same chaining for the lines: the former handler first, then the cursor on the
        // description.
        DM->Tb_HHFWDet->AfterInsert = [this, previous = m_linesAfterInsert](TDataSet &ds) {
            if (previous)
                previous(ds);
            focusColumn(*NukGrid19, QStringLiteral("Teur"));
        };
    }
    // The handlers are reached from the ellipsis buttons that setupBillColumns and
    // setupLineColumns put on one column of each grid.
    NukGrid20->OnEditButtonClick = [this](TNukGrid &g) { guarded(this, [&] { NukGrid20EditButtonClick(g); }); };
    NukGrid19->OnEditButtonClick = [this](TNukGrid &g) { guarded(this, [&] { NukGrid19EditButtonClick(g); }); };
    connect(SpeedButton21, &QPushButton::clicked, this, [this] { guarded(this, [this] { SpeedButton21Click(); }); });
    connect(SpeedButton36, &QPushButton::clicked, this, [this] { guarded(this, [this] { SpeedButton36Click(); }); });
    connect(SpeedButton46, &QPushButton::clicked, this, [this] { guarded(this, [this] { SpeedButton46Click(); }); });
    connect(SpeedButton37, &QPushButton::clicked, this, [this] { guarded(this, [this] { SpeedButton37Click(); }); });
    if (DM)
        m_main.BindToolbarOnFocus(NukGridFilesFW, DM->Ds_Files, TToolbarBinding::Grid);
    // The same menu and opening as the bills tab's files.
    NukGridFilesFW->OnEditButtonClick = [this](TNukGrid &) {
        // BillsPage and its menu are looked up at the click, not when this page is built, so the
        // two pages need no fixed order of creation. Without them the click does nothing.
        guarded(this, [this] {
            if (m_main.BillsPage && m_main.BillsPage->FilesMenu)
                m_main.BillsPage->FilesMenu->popup(QCursor::pos());
        });
    };
    NukGridFilesFW->OnDblClick = [this](TNukGrid &) {
        guarded(this, [this] {
            if (m_main.BillsPage)
                m_main.BillsPage->NukGrid27DblClick();
        });
    };
    if (DM && DM->BillPrints) {
        // With BillPrints present, the disabled state and the tooltip set above are undone. This
        // is decided once, while the page is built.
        SpeedButton38->setEnabled(true);
        SpeedButton38->setToolTip(QString());
    }
    connect(SpeedButton38, &QPushButton::clicked, this, [this] {
        guarded(this, [] { DM->BillPrintService().PrintFrameworkContractorsSummary(); });
    });
    // Without the bills part the page says so, instead of showing no bills.
    const QString refusal = DM->FrameworkBillRefusal();
    // An empty refusal means the tab can be used. Activate later relies on this through
    // m_page.Available().
    if (refusal.isEmpty())
        page.SetAvailable();
    else
        page.SetNotAvailable(refusal);
}

TFrameworkBillsPage::~TFrameworkBillsPage()
{
    // The data module may outlive the window.
    if (DM) {
        // The installed handlers capture this page, so an insert after its end would call into a
        // destroyed object. The saved handlers are put back as they were; a handler wrapped around
        // these later has to be removed before the page goes.
        DM->Tb_HHFW->AfterInsert = m_billsAfterInsert;
        DM->Tb_HHFWDet->AfterInsert = m_linesAfterInsert;
    }
}

// Field names are compared without regard to case and the first match wins. If no column matches,
// the selected column stays as it is, but the grid still gets the focus.
void TFrameworkBillsPage::focusColumn(TNukGrid &grid, const QString &field)
{
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        if (grid.Columns(i).FieldName.compare(field, Qt::CaseInsensitive) == 0) {
            grid.SetSelectedIndex(i);
            break;
        }
    }
    grid.setFocus();
}

void TFrameworkBillsPage::setupBillColumns()
{
    struct Col
    {
        const char *field, *english, *hebrew;
        int width;
    };
    // The order here is the order in which the columns are added. The first text is the English
    // caption, the second the Hebrew one, and the number is the width.
    const Col cols[] = {{"Num", "No.", "מספר", 60},          {"Tar", "Date", "תאריך", 85},
                        {"WorkMon", "Work Month", "חודש עבודה", 95}, {"MoedTash", "Payment Date", "מועד תשלום", 95},
                        {"KblName", "Contractor", "שם קבלן", 150},  {"Shk", "Total", "סה\"כ", 100},
                        {"AhuzMam", "VAT %", "% מע\"מ", 70},       {"TashlumRate", "Currency Rate", "שער לתשלום", 95},
                        {"MisHeshbonit", "Invoice", "חשבונית", 80}, {"Hakzaa", "Allocation", "הקצאה", 90},
                        {"Meushar0", "P. Mgr", "אישור מ\"פ", 85},   {"Meushar", "G. Mgr", "אישור מנכ\"ל", 95},
                        {"MovedToHH", "Trans to Acc", "הועבר", 95},  {"Rem", "Remarks", "הערות", 200}};
    NukGrid20->ClearColumns();
    for (const Col &c : cols) {
        TnukColumn &col = NukGrid20->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
        const QString f = QLatin1String(c.field);
        // Only the contractor has a pick list, and NukGrid20EditButtonClick tests for this same
        // field name. The two must be changed together.
        if (f == QLatin1String("KblName"))
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        // The total and the accounting mark are not typed in the grid; the move to accounting has
        // its own button.
        if (f == QLatin1String("Shk") || f == QLatin1String("MovedToHH"))
            col.ReadOnly = true;
    }
    NukGrid20->ApplyColumns();
}

void TFrameworkBillsPage::setupLineColumns()
{
    struct Col
    {
        const char *field, *english, *hebrew;
        int width;
    };
    const Col cols[] = {{"Ln", "Item", "פריט", 45},         {"Teur", "Description", "תאור", 320},
                        {"LookYm", "Unit", "י\"מ", 60},     {"Kam", "Quantity", "כמות", 90},
                        {"Prc", "Price", "מחיר", 90},       {"Shk", "Total", "סה\"כ", 110},
                        {"LookSp", "Space", "חלל", 120}};
    NukGrid19->ClearColumns();
    for (const Col &c : cols) {
        TnukColumn &col = NukGrid19->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
        const QString f = QLatin1String(c.field);
        // The description can be typed or picked from earlier lines; NukGrid19EditButtonClick
        // checks for the same name.
        if (f == QLatin1String("Teur"))
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        if (f == QLatin1String("Shk") || f == QLatin1String("Ln"))
            col.ReadOnly = true;
    }
    NukGrid19->ApplyColumns();
}

// Returns before calling any service when the page is unavailable or no contract is current, that
// is, when Tb_Tpr is closed or empty.
void TFrameworkBillsPage::Activate()
{
    // Without the bills part the page shows why instead (the constructor).
    if (!DM || !m_page.Available() || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    DM->FrameworkBillService().OpenFrameworkBills();
    // The files follow the framework bill while this tab shows.
    DM->BillTabService().ShowBillFiles(true);
}

// Reads what the data module already holds and computes nothing, so it has to run after the
// service call whose result it should show.
void TFrameworkBillsPage::ShowTotals()
{
    DBEditTotalMisgeret->setText(amountText(DM->Tb_Tpr, "TotalMisgeret"));
    EditTotalHeshbonot->setText(DM->FrameworkTotalText);
    // Changing Visible alone is not enough: the columns are applied again so that the grid takes
    // it over.
    if (TnukColumn *sp = NukGrid19->ColumnByField(QStringLiteral("LookSp"))) {
        sp->Visible = DM->FrameworkSpacesShown;
        NukGrid19->ApplyColumns();
    }
    // Formats follow the contract's rounding digits.
    if (TField *f = DM->Tb_HHFWDet->FindField(QStringLiteral("Prc")))
        f->DisplayFormat = DM->PriceFormat();
    // The Shk field of both tables gets the amount format, while the line price above has its own.
    // FindField gives null for a field the table lacks, and that field is then skipped.
    for (const char *name : {"Shk"}) {
        if (TField *f = DM->Tb_HHFWDet->FindField(QLatin1String(name)))
            f->DisplayFormat = DM->AmountFormat();
        if (TField *f = DM->Tb_HHFW->FindField(QLatin1String(name)))
            f->DisplayFormat = DM->AmountFormat();
    }
    // The formats were set on the fields, not on the grids, so both viewports are repainted to
    // draw the visible cells with them.
    NukGrid19->viewport()->update();
    NukGrid20->viewport()->update();
}

// Acts only when the contractor column is selected; with another column, or none, the click is
// ignored.
void TFrameworkBillsPage::NukGrid20EditButtonClick(TNukGrid &grid)
{
    TnukColumn *col = grid.SelectedColumn();
    if (!col || col->FieldName.compare(QLatin1String("KblName"), Qt::CaseInsensitive) != 0)
        return;
    TNukTable &list = *DM->Tb_Kablanim;
    // The contractors list takes no parameters here, so it is opened on first use and reused. The
    // description list below is reopened for each pick.
    if (!list.Active())
        list.Open();
    const QPoint at = grid.mapToGlobal(grid.visualRect(grid.currentIndex()).bottomLeft());
    THlp *form = THlp::GetFreeHelpForm();
    // The last two lists pair up by position: Spk 80, Name 150, Hp 80, SpkHH 80. A column added to
    // one needs its width in the other.
    form->ShowHelpList(DM->Tb_HHFW, list, QStringLiteral("Kbl"), QStringLiteral("Spk"),
                       QStringLiteral("Spk;Name;Hp;SpkHH"), QStringLiteral("80;150;80;80"), at.x(), at.y(), true);
}

void TFrameworkBillsPage::NukGrid19EditButtonClick(TNukGrid &grid)
{
    TnukColumn *col = grid.SelectedColumn();
    if (!col || col->FieldName.compare(QLatin1String("Teur"), Qt::CaseInsensitive) != 0)
        return;
    // Any earlier line of the contract may give the description.
    TNukTable &help = *DM->Tb_HHFWHelp;
    // Closed first because the parameters take effect at the next Open. An already open query
    // would keep the rows of the contract it was opened for.
    help.Close();
    help.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Tpr, "Pr"));
    help.ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(DM->Tb_Tpr, "Tpr"));
    help.Open();
    const QPoint at = grid.mapToGlobal(grid.visualRect(grid.currentIndex()).bottomLeft());
    THlp *form = THlp::GetFreeHelpForm();
    form->ShowHelpList(DM->Tb_HHFWDet, help, QStringLiteral("Teur"), QStringLiteral("Teur"), QStringLiteral("Teur;LookYm"),
                       QStringLiteral("200;50"), at.x(), at.y(), true);
}

void TFrameworkBillsPage::SpeedButton21Click()
{
    DM->FrameworkBillService().PrintFrameworkPaymentOrder();
    ShowTotals();
}

// Shared by SpeedButton36 (cancel false) and SpeedButton46 (cancel true). The button is passed in
// so that the one clicked is the one switched off.
void TFrameworkBillsPage::approve(QPushButton *button, bool cancel)
{
    TFrameworkBillServices &framework = DM->FrameworkBillService();
    // The button is off while the action runs, and back on whatever happens.
    button->setEnabled(false);
    struct Enable
    {
        QPushButton *b;
        ~Enable() { b->setEnabled(true); }
    } enable{button};
    // If this throws, the destructor of enable still turns the button on, and the exception goes
    // on to the guarded call of the click. The focus and the totals are then left alone.
    framework.ApproveFrameworkBill(cancel);
    // Disabling the clicked button took the focus from it, so it is given to the bills grid
    // explicitly.
    NukGrid20->setFocus();
    ShowTotals();
}

void TFrameworkBillsPage::SpeedButton36Click()
{
    approve(SpeedButton36, false);
}

void TFrameworkBillsPage::SpeedButton46Click()
{
    approve(SpeedButton46, true);
}

void TFrameworkBillsPage::SpeedButton37Click()
{
    DM->FrameworkBillService().ToggleFrameworkBillTransfer();
    // The totals box is a plain text copy, so it has to be refreshed after the action.
    ShowTotals();
}
