/*
 * Builds the contract page of the sub-project window and answers its controls. The constructor
 * creates the inner tabs and their controls, most of them bound to the current contract row
 * through DM->Ds_Tpr, and the lists to data sources of their own. One event filter ties them
 * together: focus entering a control binds the shared record toolbar to that control's data, focus
 * leaving releases it, and a press on another tab is refused while the contract has unsaved
 * changes. Activate opens the tables and must run before the page shows data. File attaching,
 * advance approval and budget linking are handed to other classes, with the selected rows or paths
 * collected here.
 */
#include "ContractPage.h"

#include "AdvanceApproval.h"
#include "BudgetLinkActions.h"
#include "Main.h"
#include "ui/controls/HlpKablanim.h"
#include "dizidu/tools/SelectKbl.h"
#include "SubprojectPage.h"

#include "business/BoundSelect.h"
#include "business/MainProgramLookups.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/BudgetPagesService.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/DBRadioGroup.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/ScanForm.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/BillPrints.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/RecordToolbarBinding.h"

#include <QCheckBox>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The tooltip of what waits for the budget data module and the bills'
// reports.
TNukListBox *fieldBox(QWidget *parent, const char *name, const char *field)
{
    // The object name matters beyond styling: errors caught in the event filter are reported under
    // the watched control's name.
    auto *box = new TNukListBox(parent);
    box->setObjectName(QLatin1String(name));
    box->SetDataSource(DM->Ds_Tpr);
    box->SetDataField(QLatin1String(field));
    return box;
}

// Without a focus policy, a click leaves the focus in the grid or box the user was in. The toolbar
// therefore stays bound during the click, and SpeedButton17Click can still ask which grid has the
// focus.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Sets no columns and does not watch the grid; a caller that wants the toolbar to follow it must
// call watchToolbar as well.
TNukGrid *grid(QWidget *parent, const char *name, TDataSource *source)
{
    auto *g = new TNukGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->SetDataSource(source);
    return g;
}

// A form row: label and control(s) in a grid layout.
void addRow(QGridLayout *layout, int row, const QString &label, QWidget *control, QWidget *extra = nullptr,
            const char *labelName = nullptr)
{
    // The label is made without a parent and gets one from the layout. As the control's buddy it
    // passes its shortcut focus on to the control.
    auto *l = new QLabel(label);
    if (labelName)
        l->setObjectName(QLatin1String(labelName));
    l->setBuddy(control);
    layout->addWidget(l, row, 0);
    layout->addWidget(control, row, 1);
    if (extra)
        layout->addWidget(extra, row, 2);
}

} // namespace

// The order inside matters: the tabs are added first, then the builders fill them, and the signals
// are connected last, when the controls that the handlers touch all exist.
TContractPage::TContractPage(TMain &main, TSubprojectPage &page)
    : QObject(&main), m_main(main), m_page(page)
{
    setObjectName(QStringLiteral("ContractPage"));
    // The frame marked every page as not built yet: this one is.
    if (auto *note = page.findChild<QLabel *>(page.objectName() + QStringLiteral("_Note")))
        delete note;
    page.Content->setEnabled(true);
    page.Content->setToolTip(QString());
    // A page of a QTabWidget sits in an inner stacked widget, so the tab widget is the parent's
    // parent. The cast gives null for any other nesting, and the tooltip is then left alone.
    if (auto *tabs = qobject_cast<QTabWidget *>(page.parentWidget() ? page.parentWidget()->parentWidget() : nullptr))
        tabs->setTabToolTip(tabs->indexOf(&page), QString());

    PageControl2 = new QTabWidget(page.Content);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // Button-style tabs.
    PageControl2->setDocumentMode(true);
    PageControl2->tabBar()->setDrawBase(false);
    PageControl2->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid palette(mid); border-radius: 3px; padding: 3px 10px; margin: 2px; }"
        "QTabBar::tab:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    page.ContentLayout->addWidget(PageControl2, 1);
    // Takes the member by reference and fills it, so each call both creates the page and sets its
    // pointer. The order of the calls is the order of the tabs.
    auto addPage = [this](QWidget *&member, const char *name, const char *english, const char *hebrew) {
        member = new QWidget(PageControl2);
        member->setObjectName(QLatin1String(name));
        PageControl2->addTab(member, LangText(english, hebrew));
    };
    addPage(TabHoz_Klali, "TabHoz_Klali", "General", "כללי");
    addPage(TabSheet1, "TabSheet1", "Advanced Payments", "מקדמות");
    addPage(TabSheet2, "TabSheet2", "Reductions", "הפחתות");
    addPage(TabHozHan, "TabHozHan", "Discounts", "הנחות");
    addPage(Tab_HozFiles, "Tab_HozFiles", "Files", "קבצים");
    addPage(Tab_tkz, "Tab_tkz", "Dizidu Framework", "מסגרת תקציב");
    addPage(Tab_tkz2, "Tab_tkz2", "Dizidu Link", "קישור לתקציב");
    addPage(TabMore, "TabMore", "Info", "פרטים");
    addPage(TabArvut, "TabArvut", "Guarantees", "ערבויות");
    // DBCheckBox13Click needs the check box and group from buildGeneral and the grid from
    // buildAdvances, so both must have run before the connections to Ds_Tpr below.
    buildGeneral();
    buildAdvances();
    buildLists();
    buildBudget();

    // The tab bar refuses a switch while the bound record cannot be posted.
    PageControl2->tabBar()->installEventFilter(this);
    // Connected after the pages were added, because the first addTab already changes the current
    // index, and that would run the handler over half-built pages.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
        GuardedCall([this] { PageControl2Change(); }, QStringLiteral("PageControl2"));
    });
    // Moving to another contract, or a change of its data, can alter the escalation mark without a
    // click on the box, so the dependent controls are refreshed from here too.
    connect(DM->Ds_Tpr, &TDataSource::dataChanged, this, [this] { DBCheckBox13Click(); });
    connect(DM->Ds_Tpr, &TDataSource::dataSetChanged, this, [this] { DBCheckBox13Click(); });
}

// The property does two jobs. Its value says whether the toolbar may also add rows, and its mere
// presence tells the event filter to release the toolbar when the focus leaves, so a control
// marked false still counts as watched.
void TContractPage::watchToolbar(QWidget *control, bool gridControl)
{
    control->setProperty("contractToolbarGrid", gridControl);
    control->installEventFilter(this);
}

// Builds the contract's terms in two scrolling columns. Boxes are not watched one by one: the
// sweep at the end of the method catches them, so a new TNukListBox belongs above it, while check
// boxes, memos and radio groups need their own watchToolbar call.
void TContractPage::buildGeneral()
{
    // The terms keep their natural heights and scroll on a small screen.
    auto *pageLayout = new QVBoxLayout(TabHoz_Klali);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(TabHoz_Klali);
    scroll->setObjectName(QStringLiteral("ScrollBoxKlali"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pageLayout->addWidget(scroll);
    auto *inner = new QWidget(scroll);
    scroll->setWidget(inner);
    auto *outer = new QHBoxLayout(inner);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    // A horizontal layout starts at the leading side, so the column added first stands on the
    // right in a right-to-left interface and on the left otherwise.
    outer->addLayout(right, 1);
    outer->addLayout(left, 1);

    auto *main = new QGroupBox(TabHoz_Klali);
    auto *form = new QGridLayout(main);
    DBEdit12 = fieldBox(main, "DBEdit12", "Hoz_KblName");
    NukListBtn11 = new TNukListBtn(main);
    NukListBtn11->setObjectName(QStringLiteral("NukListBtn11"));
    NukListBtn11->setText(QStringLiteral("..."));
    NukListBtn11->setFixedWidth(28);
    NukListBtn11->OnClick = [this](TNukListBtn &) { NukListBtn11Click(); };
    addRow(form, 0, LangText("Contractor", "שם הקבלן"), DBEdit12, NukListBtn11, "Label20");
    NukListBox4 = fieldBox(main, "NukListBox4", "LookStatus");
    addRow(form, 1, LangText("Status", "סטטוס"), NukListBox4, nullptr, "Label27");
    addRow(form, 2, LangText("Signing Date", "תאריך חתימה"), fieldBox(main, "DBEditHoz_TarHatima", "Hoz_TarHatima"), nullptr,
           "Label57");
    NukListBox13 = fieldBox(main, "NukListBox13", "LookMash");
    // Opening the list runs the resource picker first, with this box handed over to it.
    NukListBox13->BeforeDropDown = [this](TNukListBox &) { NukListBox13BeforeDropDown(); };
    addRow(form, 3, LangText("Resource", "משאב"), NukListBox13, nullptr, "Label80");
    addRow(form, 4, LangText("Days To Approve Client Bill", "שוטף+ לאישור חשבון יזם"), fieldBox(main, "DBEditDaysToApprove", "DaysToApprove"));
    right->addWidget(main);

    // Escalation: its group is enabled only while the box is checked.
    DBCheckBox13 = new TDBCheckBox(LangText("Price Increase", "התיקרות"), TabHoz_Klali);
    DBCheckBox13->setObjectName(QStringLiteral("DBCheckBox13"));
    DBCheckBox13->SetDataSource(DM->Ds_Tpr);
    DBCheckBox13->SetDataField(QStringLiteral("Hoz_Hit"));
    DBCheckBox13->OnClick = [this](TDBCheckBox &, bool) { DBCheckBox13Click(); };
    right->addWidget(DBCheckBox13);
    GroupBoxHit = new QGroupBox(TabHoz_Klali);
    GroupBoxHit->setObjectName(QStringLiteral("GroupBoxHit"));
    auto *hit = new QGridLayout(GroupBoxHit);
    addRow(hit, 0, LangText("Index", "מדד"), fieldBox(GroupBoxHit, "NukListBox5", "LookMdd"), nullptr, "Label21");
    auto *tarBasis = fieldBox(GroupBoxHit, "DBEdit14", "Hoz_MddTarBasis");
    hit->addWidget(LabelMddTarBasis = new QLabel(LangText("Base", "בסיס")), 1, 0);
    LabelMddTarBasis->setObjectName(QStringLiteral("Label22"));
    hit->addWidget(tarBasis, 1, 1);
    DBEdit15 = fieldBox(GroupBoxHit, "DBEdit15", "Hoz_MddValBasis");
    addRow(hit, 2, LangText("Value", "ערך בסיס"), DBEdit15, nullptr, "Label23");
    addRow(hit, 3, LangText("Linkage %", "אחוז הצמדה"), fieldBox(GroupBoxHit, "DBEdit16", "Hoz_AhuzHazmada"), nullptr,
           "Label29");
    addRow(hit, 4, LangText("Absorption %", "אחוז ספיגה"), fieldBox(GroupBoxHit, "DBEdit17", "Hoz_AhuzSfiga"), nullptr,
           "Label30");
    // The two boxes continue the grid after its five labelled rows, 0 to 4, and span the label and
    // control columns because they carry their own text.
    int hitRow = 5;
    for (const auto &[name, field, text] :
         {std::tuple{"DBCheckBox14", "Hoz_HitShlilit", LangText("Price Reduction", "התיקרות שלילית")},
          std::tuple{"DBCheckBox22", "Hoz_IgnoreAhuzSfigaInHitShlilit",
                     LangText("Ignore absorption for Reduction", "התעלם מאחוז ספיגה בהתיקרות שלילית")}}) {
        auto *box = new TDBCheckBox(text, GroupBoxHit);
        box->setObjectName(QLatin1String(name));
        box->SetDataSource(DM->Ds_Tpr);
        box->SetDataField(QLatin1String(field));
        hit->addWidget(box, hitRow++, 0, 1, 2);
        watchToolbar(box, false);
    }
    right->addWidget(GroupBoxHit);

    auto *vat = new QGroupBox(LangText("VAT", "מע\"מ"), TabHoz_Klali);
    vat->setObjectName(QStringLiteral("GroupBox6"));
    auto *vatRow = new QGridLayout(vat);
    addRow(vatRow, 0, LangText("Type", "סוג"), fieldBox(vat, "NukListBox6", "LookSugMam"), nullptr, "Label24");
    addRow(vatRow, 1, LangText("Factor", "מקדם"), fieldBox(vat, "DBEdit18", "Hoz_MamFac"), nullptr, "Label31");
    right->addWidget(vat);

    auto *terms = new QGroupBox(LangText("Payment Terms (Current+)", "תנאי תשלום (שוטף+)"), TabHoz_Klali);
    terms->setObjectName(QStringLiteral("GroupBox7"));
    auto *termsGrid = new QGridLayout(terms);
    const QString heads[] = {LangText("Days", "ימים"), LangText("First Bill", "ראשון"), LangText("Last Bill", "אחרון"),
                             LangText("Percent", "%"), LangText("Description", "תאור")};
    for (int c = 0; c < 5; ++c)
        termsGrid->addWidget(new QLabel(heads[c]), 0, c);
    // Field names are put together from a prefix and an ending: row 1, column 2 gives
    // "Hoz_TTS2_Last", and its box is named "DBEditHoz_TTS2_Last". The first column uses the bare
    // prefix. The headings above follow the same column order, so both arrays change together.
    const char *prefixes[] = {"Hoz_TTS", "Hoz_TTS2", "Hoz_TTS3"};
    for (int r = 0; r < 3; ++r) {
        const QString p = QLatin1String(prefixes[r]);
        const QString fields[] = {p, p + QStringLiteral("_First"), p + QStringLiteral("_Last"),
                                  p + QStringLiteral("_Ahuz"), p + QStringLiteral("_Teur")};
        for (int c = 0; c < 5; ++c) {
            auto *box = new TNukListBox(terms);
            box->setObjectName(QStringLiteral("DBEdit") + fields[c]);
            box->SetDataSource(DM->Ds_Tpr);
            box->SetDataField(fields[c]);
            termsGrid->addWidget(box, r + 1, c);
            watchToolbar(box, false);
        }
    }
    right->addWidget(terms);
    right->addStretch(1);

    auto *money = new QGroupBox(LangText("Currency", "מטבע"), TabHoz_Klali);
    money->setObjectName(QStringLiteral("GroupBox12"));
    auto *moneyGrid = new QGridLayout(money);
    addRow(moneyGrid, 0, LangText("Contract", "חוזה"), fieldBox(money, "NukListBox14", "LookHoz_Matbea"), nullptr, "Label70");
    addRow(moneyGrid, 1, LangText("Payment", "תשלום"),
           fieldBox(money, "NukListBoxHoz_Matbea_Tashlum", "LookHoz_Matbea_Tashlum"), nullptr, "Label71");
    left->addWidget(money);

    GroupBox15 = new QGroupBox(LangText("Engagement", "התקשרות"), TabHoz_Klali);
    GroupBox15->setObjectName(QStringLiteral("GroupBox15"));
    auto *engagement = new QGridLayout(GroupBox15);
    DBEdit50 = fieldBox(GroupBox15, "DBEdit50", "Pelgar_Hitkashrut");
    // The number is not typed: it comes from the list behind NukListBtn24 or is cleared with the
    // Delete key, both handled in this class.
    DBEdit50->setReadOnly(true);
    NukListBtn24 = new TNukListBtn(GroupBox15);
    NukListBtn24->setObjectName(QStringLiteral("NukListBtn24"));
    NukListBtn24->setText(QStringLiteral("..."));
    NukListBtn24->setFixedWidth(28);
    NukListBtn24->OnClick = [this](TNukListBtn &) { NukListBtn24Click(); };
    addRow(engagement, 0, LangText("Number", "מספר"), DBEdit50, NukListBtn24);
    // Not bound to data. ShowEngagementDescription fills it from a query, so code that changes the
    // engagement number has to call that method to keep the text in step.
    EditHitkashrutTeur = new QLineEdit(GroupBox15);
    EditHitkashrutTeur->setObjectName(QStringLiteral("EditHitkashrutTeur"));
    EditHitkashrutTeur->setReadOnly(true);
    EditHitkashrutTeur->setFocusPolicy(Qt::NoFocus);
    addRow(engagement, 1, LangText("Description", "תאור"), EditHitkashrutTeur);
    left->addWidget(GroupBox15);

    auto *remarks = new QGroupBox(LangText("Remarks", "הערות"), TabHoz_Klali);
    remarks->setObjectName(QStringLiteral("GroupBox18"));
    auto *remarksGrid = new QGridLayout(remarks);
    auto *memo = new TDBMemo(remarks);
    memo->setObjectName(QStringLiteral("DBMemo4"));
    memo->setMaximumHeight(60);
    memo->SetDataSource(DM->Ds_Tpr);
    memo->SetDataField(QStringLiteral("Hoz_Rem"));
    addRow(remarksGrid, 0, LangText("Contracts Remarks", "פנימי לא להדפסה"), memo, nullptr, "Label89");
    auto *billRemark = new TDBMemo(remarks);
    billRemark->setObjectName(QStringLiteral("DBMemo5"));
    billRemark->setMaximumHeight(60);
    billRemark->SetDataSource(DM->Ds_Tpr);
    billRemark->SetDataField(QStringLiteral("DfltRemForHH"));
    addRow(remarksGrid, 1, LangText("Default Remark For Bill", "ברירת מחדל להדפסה בחשבון"), billRemark, nullptr,
           "Label91");
    watchToolbar(memo, true);
    watchToolbar(billRemark, true);
    left->addWidget(remarks);

    auto *deductions = new QGroupBox(LangText("Reductions", "הפחתות"), TabHoz_Klali);
    deductions->setObjectName(QStringLiteral("GroupBox19"));
    auto *dedGrid = new QGridLayout(deductions);
    addRow(dedGrid, 0, LangText("Delay %", "% עכבון"), fieldBox(deductions, "DBEdit20", "Hoz_Eikavon"), nullptr, "Label25");
    addRow(dedGrid, 1, LangText("Insur %", "% ביטוח"), fieldBox(deductions, "DBEdit21", "AhuzBit"), nullptr, "Label96");
    addRow(dedGrid, 2, LangText("Site Services %", "% שירותי אתר"), fieldBox(deductions, "DBEdit22", "AhuzSherut"), nullptr,
           "Label97");
    left->addWidget(deductions);

    auto *negative = new TDBCheckBox(LangText("Allow Negative Bill", "אפשר חשבון שלילי"), TabHoz_Klali);
    negative->setObjectName(QStringLiteral("DBCheckBox10"));
    negative->SetDataSource(DM->Ds_Tpr);
    negative->SetDataField(QStringLiteral("NegativeBill"));
    watchToolbar(negative, false);
    left->addWidget(negative);

    auto *schedule = new QGroupBox(LangText("Schedule", "לו\"ז"), TabHoz_Klali);
    schedule->setObjectName(QStringLiteral("GroupBox21"));
    auto *scheduleGrid = new QGridLayout(schedule);
    DBEditLuzStart = fieldBox(schedule, "DBEditLuzStart", "LuzStart");
    NukListBtn27 = button(schedule, "NukListBtn27", QStringLiteral("..."));
    DBEditLuzFinish = fieldBox(schedule, "DBEditLuzFinish", "LuzFinish");
    NukListBtn28 = button(schedule, "NukListBtn28", QStringLiteral("..."));
    addRow(scheduleGrid, 0, LangText("Start", "התחלה"), DBEditLuzStart, NukListBtn27, "Label98");
    addRow(scheduleGrid, 1, LangText("Finish", "סיום"), DBEditLuzFinish, NukListBtn28, "Label99");
    // The field name is given as text and looked up at the time of the click, so the date goes to
    // whatever contract is current then.
    connect(NukListBtn27, &QPushButton::clicked, this, Guarded([this] {
                PickScheduleDate("LuzStart", NukListBtn27, DBEditLuzStart);
            }));
    connect(NukListBtn28, &QPushButton::clicked, this, Guarded([this] {
                PickScheduleDate("LuzFinish", NukListBtn28, DBEditLuzFinish);
            }));
    left->addWidget(schedule);

    DBRadioGroup2 = new TDBRadioGroup(LangText("Completion Report Limitations", " הגבלת דיווח כמויות ביצוע "),
                                      {LangText("Without", "ללא"), LangText("Contract", "חוזה"), LangText("Dizidu", "בקרה")},
                                      TabHoz_Klali);
    DBRadioGroup2->setObjectName(QStringLiteral("DBRadioGroup2"));
    // The values stand in the order of the captions: choosing the second caption stores "1" in
    // DivOver100Int.
    DBRadioGroup2->Values = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    DBRadioGroup2->SetColumns(3);
    left->addWidget(DBRadioGroup2);
    auto *round = new QGroupBox(TabHoz_Klali);
    auto *roundGrid = new QGridLayout(round);
    addRow(roundGrid, 0, LangText("Approval route type", "סוג סבב חתימות"), fieldBox(round, "NukListBoxSugSevev", "LookSevev"),
           nullptr, "Label108");
    left->addWidget(round);
    DBRadioGroupHithashbenot = new TDBRadioGroup(LangText("Reckoning", "התחשבנות"),
                                                 {LangText("Fixed", "פאושלי"), LangText("Quantity", "כמותי")},
                                                 TabHoz_Klali);
    DBRadioGroupHithashbenot->setObjectName(QStringLiteral("DBRadioGroup5"));
    DBRadioGroupHithashbenot->SetColumns(2);
    left->addWidget(DBRadioGroupHithashbenot);

    auto *payments = new QGroupBox(LangText("Payments", "תשלומים"), TabHoz_Klali);
    payments->setObjectName(QStringLiteral("GroupBox24"));
    auto *payGrid = new QGridLayout(payments);
    addRow(payGrid, 0, LangText("Contact", "איש קשר"), fieldBox(payments, "DBEdit23", "TashContact"), nullptr, "Label118");
    DBRadioGroupOfenTash = new TDBRadioGroup(LangText("Payment Method", "אופן התשלום"),
                                             {LangText("Cash", "מזומן"), LangText("Check", "צ'ק"), LangText("Credit Card", "אשראי"),
                                              LangText("Bank Transfer", "העברה")},
                                             payments);
    DBRadioGroupOfenTash->setObjectName(QStringLiteral("DBRadioGroup6"));
    DBRadioGroupOfenTash->SetColumns(4);
    payGrid->addWidget(DBRadioGroupOfenTash, 1, 0, 1, 3);
    auto *noCollect = new TDBCheckBox(LangText("Do not pay", "חוזה לא לגבייה"), payments);
    noCollect->setObjectName(QStringLiteral("DBCheckBox24"));
    noCollect->SetDataSource(DM->Ds_Tpr);
    noCollect->SetDataField(QStringLiteral("NoMaakavPay"));
    watchToolbar(noCollect, false);
    payGrid->addWidget(noCollect, 2, 0, 1, 3);
    left->addWidget(payments);
    left->addStretch(1);

    // The three groups share one handler, which checks that the contract may be edited before the
    // choice changes. It is attached before the groups are bound to their fields below.
    for (TDBRadioGroup *g : {DBRadioGroup2, DBRadioGroupHithashbenot, DBRadioGroupOfenTash}) {
        g->BeforeChange = [this] { DBRadioGroup2Click(); };
        watchToolbar(g, false);
    }
    DBRadioGroup2->SetDataSource(DM->Ds_Tpr);
    DBRadioGroup2->SetDataField(QStringLiteral("DivOver100Int"));
    DBRadioGroupHithashbenot->SetDataSource(DM->Ds_Tpr);
    DBRadioGroupHithashbenot->SetDataField(QStringLiteral("Hithashbenot"));
    DBRadioGroupOfenTash->SetDataSource(DM->Ds_Tpr);
    DBRadioGroupOfenTash->SetDataField(QStringLiteral("OfenTash"));
    DBCheckBox13->installEventFilter(this);
    watchToolbar(DBCheckBox13, false);

    // Runs last so that it finds the boxes of all the groups above, including DBEdit12 and
    // DBEdit50, whose key handling depends on the filter installed here. The payment term boxes
    // were watched already; Qt keeps one entry per filter object, so their events still arrive
    // once.
    for (TNukListBox *box : TabHoz_Klali->findChildren<TNukListBox *>())
        watchToolbar(box, false);
}

// Builds the advance payments tab. The refund percentage is a field of the contract itself, while
// the grid below shows the rows of Ds_Mikdamot, so moving between the two switches the toolbar
// from one record to the other.
void TContractPage::buildAdvances()
{
    auto *layout = new QVBoxLayout(TabSheet1);
    auto *top = new QHBoxLayout;
    auto *refund = new QLabel(LangText("% Refund", "% החזר מקדמה"));
    refund->setObjectName(QStringLiteral("Label19"));
    top->addWidget(refund);
    auto *returnPct = fieldBox(TabSheet1, "DBEdit24", "Hoz_Mik");
    returnPct->setFixedWidth(80);
    watchToolbar(returnPct, false);
    top->addWidget(returnPct);
    top->addStretch(1);
    SpeedButton15 = button(TabSheet1, "SpeedButton15", LangText("Payment", "הוראת") + QLatin1Char('\r') + LangText("Order", "תשלום"));
    // The payment order is a report of the bills facet, which the program
    // always installs: without it the button refuses, naming it.
    SpeedButton35 = button(TabSheet1, "SpeedButton35", LangText("Confirm", "אשר"));
    SpeedButton35->setToolTip(LangText("Confirm", "אשר") + QLatin1Char('\r') + LangText("payment", "מקדמה"));
    SpeedButton45 = button(TabSheet1, "SpeedButton45", LangText("Cancel Confirmation", "בטל אישור"));
    for (QPushButton *b : {SpeedButton15, SpeedButton35, SpeedButton45})
        top->addWidget(b);
    layout->addLayout(top);
    NukGrid7 = grid(TabSheet1, "NukGrid7", DM->Ds_Mikdamot);
    NukGrid7->ClearColumns();
    // Each entry is a field name, an English caption and a Hebrew one. Positions count: the band
    // of captions below refers to these columns by index.
    const char *columns[][3] = {{"Mik", "No.", "מספר"},           {"Tot", "Total", "סכום"},
                                {"TarBasis", "Date", "תאריך"},     {"MddVal", "Value", "ערך"},
                                {"TotBasis", "Base Value", "בערכי בסיס"}, {"Meushar0", "P. Mgr", "מ\"פ"},
                                {"Meushar", "CEO", "מנכ\"ל"},      {"MovedToHH", "Transferred", "הועבר"},
                                {"Heshbonit", "Invoice", "חשבונית"}, {"MoedTash", "Payment Date", "מועד תשלום"}};
    for (const auto &c : columns) {
        TnukColumn &column = NukGrid7->AddColumn(QLatin1String(c[0]), LangText(c[1], c[2]), 90);
        // qstrcmp gives 0 for equal text, so TotBasis alone becomes read-only and the other
        // columns are left open to editing.
        column.ReadOnly = qstrcmp(c[0], "TotBasis") == 0;
    }
    NukGrid7->ApplyColumns();
    // The band of captions over the column groups.
    auto *band = new QWidget(TabSheet1);
    band->setObjectName(QStringLiteral("Panel63"));
    layout->addWidget(band);
    const QStringList captions = HebrewInterface
                                     ? QStringList{QStringLiteral("מקדמה"), QStringLiteral("הצמדה"), QStringLiteral("ערך מקדמה"),
                                                   QStringLiteral("אישור"), QStringLiteral("הנהח\"ש"), QStringLiteral(" ")}
                                     : QStringList{QStringLiteral("Advance Payment"), QStringLiteral("Linkage"),
                                                   QStringLiteral("Total In"), QStringLiteral("Confirmation"),
                                                   QStringLiteral("Accounting"), QStringLiteral(" ")};
    // Six captions need seven bounds, each caption running from its bound up to the next. The
    // first covers columns 0 and 1 (Mik, Tot), the second 2 and 3 (TarBasis, MddVal), the third
    // column 4 alone, and the last column 9. Adding or moving a column means adjusting these
    // numbers as well.
    NukGrid7->BuildSummaryPanels(band, captions.join(QLatin1Char(';')), QStringLiteral("0;2;4;5;7;9;10"));
    layout->addWidget(NukGrid7, 1);
    watchToolbar(NukGrid7, true);
    connect(SpeedButton15, &QPushButton::clicked, this, Guarded([] { DM->BillPrintService().PrintAdvancePaymentOrder(); }));
    connect(SpeedButton35, &QPushButton::clicked, this, Guarded([this] { SpeedButton35Click(); }));
    connect(SpeedButton45, &QPushButton::clicked, this, Guarded([this] { SpeedButton45Click(); }));
}

// Fills five tabs, each in its own block so that the layout variables do not mix: reductions,
// discounts, files, client details and guarantees. The grids are bound here, but their tables are
// opened by Activate or when a tab is shown.
void TContractPage::buildLists()
{
    {
        auto *layout = new QVBoxLayout(TabSheet2);
        NukGrid8 = grid(TabSheet2, "NukGrid8", DM->Ds_Hafhatot);
        layout->addWidget(NukGrid8);
        watchToolbar(NukGrid8, true);
    }
    {
        auto *layout = new QVBoxLayout(TabHozHan);
        auto *top = new QHBoxLayout;
        auto *discount = new QLabel(LangText("General Discount", "הנחה כללית"));
        discount->setObjectName(QStringLiteral("Label39"));
        top->addWidget(discount);
        // A field of the contract on a tab of lists, so it is watched as a plain box while the
        // three grids below are watched as grids.
        auto *han = fieldBox(TabHozHan, "DBEdit25Han", "Hoz_Han");
        han->setFixedWidth(80);
        watchToolbar(han, false);
        top->addWidget(han);
        top->addStretch(1);
        layout->addLayout(top);
        auto *grids = new QHBoxLayout;
        NukGrid12 = grid(TabHozHan, "NukGrid12", DM->Ds_Mivnim2);
        NukGrid14 = grid(TabHozHan, "NukGrid14", DM->Ds_Prk2);
        NukGrid13 = grid(TabHozHan, "NukGrid13", DM->Ds_TatPrk2);
        for (TNukGrid *g : {NukGrid12, NukGrid14, NukGrid13}) {
            grids->addWidget(g);
            watchToolbar(g, true);
        }
        layout->addLayout(grids, 1);
    }
    {
        auto *layout = new QVBoxLayout(Tab_HozFiles);
        auto *top = new QHBoxLayout;
        SpeedButton17 = button(Tab_HozFiles, "SpeedButton17", LangText("Open", "פתח") + QLatin1Char('\r') + LangText("File", "קובץ"));
        top->addWidget(SpeedButton17);
        top->addStretch(1);
        layout->addLayout(top);
        NukGrid15 = grid(Tab_HozFiles, "NukGrid15", DM->Ds_HozFiles);
        NukGrid15->OnEditButtonClick = [this](TNukGrid &) { NukGrid15EditButtonClick(); };
        // This second list is read-only and is not watched, so entering it binds no toolbar. Its
        // focus still matters, because the Open button looks at it to decide which list's file to
        // show.
        NukGrid35 = grid(Tab_HozFiles, "NukGrid35", DM->Ds_HHFiles);
        NukGrid35->ReadOnly = true;
        layout->addWidget(NukGrid15, 2);
        layout->addWidget(NukGrid35, 1);
        watchToolbar(NukGrid15, true);
        connect(SpeedButton17, &QPushButton::clicked, this, Guarded([this] { SpeedButton17Click(); }));
        // The menu is only prepared here; NukGrid15EditButtonClick pops it up at the cursor when
        // the grid's edit button is pressed.
        GetFilePopupMenu = new QMenu(Tab_HozFiles);
        GetFilePopupMenu->setObjectName(QStringLiteral("GetFilePopupMenu"));
        QAction *n188 = GetFilePopupMenu->addAction(LangText("Local File", "קובץ מקומי"));
        n188->setObjectName(QStringLiteral("N188"));
        QAction *n189 = GetFilePopupMenu->addAction(LangText("Camera/Scanner", "מצלמה/סורק"));
        n189->setObjectName(QStringLiteral("N189"));
        connect(n188, &QAction::triggered, this, Guarded([this] { N188Click(); }));
        connect(n189, &QAction::triggered, this, Guarded([this] { N189Click(); }));
    }
    {
        auto *layout = new QVBoxLayout(TabMore);
        auto *box = new QGroupBox(LangText("Client Info", "פרטי המזמין"), TabMore);
        box->setObjectName(QStringLiteral("GroupBox17"));
        auto *form = new QGridLayout(box);
        DBEdit36 = fieldBox(box, "DBEdit36", "Mazmin_Name");
        addRow(form, 0, LangText("Name", "שם"), DBEdit36, nullptr, "Label92");
        addRow(form, 1, LangText("Street", "כתובת"), fieldBox(box, "DBEdit37", "Mazmin_Addr"), nullptr, "Label93");
        addRow(form, 2, LangText("City", "עיר"), fieldBox(box, "DBEdit38", "Mazmin_City"), nullptr, "Label94");
        addRow(form, 3, LangText("Contact person", "איש קשר"), fieldBox(box, "DBEdit39", "Mazmin_Contact"), nullptr,
               "Label95");
        // Covers the boxes inside this group only. A box placed elsewhere on the tab would need
        // its own call.
        for (TNukListBox *b : box->findChildren<TNukListBox *>())
            watchToolbar(b, false);
        layout->addWidget(box);
        DBRadioGroupB2B = new TDBRadioGroup(LangText("Bill Comparison - Back to back", "Back To Back - השוואה לחשבון"),
                                            {LangText("Executed", "ביצוע"), LangText("Approved", "מאושרות")}, TabMore);
        DBRadioGroupB2B->setObjectName(QStringLiteral("DBRadioGroup4"));
        DBRadioGroupB2B->Values = {QStringLiteral("0"), QStringLiteral("1")};
        DBRadioGroupB2B->SetColumns(2);
        DBRadioGroupB2B->SetDataSource(DM->Ds_Tpr);
        DBRadioGroupB2B->SetDataField(QStringLiteral("KamMeusharot"));
        // The same handler as the radio groups of the general tab, so this choice is also refused
        // or allowed by CheckContractEditable before it changes.
        DBRadioGroupB2B->BeforeChange = [this] { DBRadioGroup2Click(); };
        watchToolbar(DBRadioGroupB2B, false);
        layout->addWidget(DBRadioGroupB2B);
        layout->addStretch(1);
    }
    {
        auto *layout = new QVBoxLayout(TabArvut);
        NukGrid34 = grid(TabArvut, "NukGrid34", DM->Ds_Arvut);
        NukGrid34->OnEditButtonClick = [this](TNukGrid &) { NukGrid34EditButtonClick(); };
        NukGrid34->OnDblClick = [this](TNukGrid &) { NukGrid34DblClick(); };
        layout->addWidget(NukGrid34);
        watchToolbar(NukGrid34, true);
        // A separate menu from the one for contract files, because its actions attach to the
        // guarantee row instead.
        GetArvutFilePopupMenu = new QMenu(TabArvut);
        GetArvutFilePopupMenu->setObjectName(QStringLiteral("GetArvutFilePopupMenu"));
        QAction *n195 = GetArvutFilePopupMenu->addAction(LangText("Local File", "קובץ מקומי"));
        n195->setObjectName(QStringLiteral("N195"));
        QAction *n196 = GetArvutFilePopupMenu->addAction(LangText("Camera/Scanner", "מצלמה/סורק"));
        n196->setObjectName(QStringLiteral("N196"));
        connect(n195, &QAction::triggered, this, Guarded([this] { N195Click(); }));
        connect(n196, &QAction::triggered, this, Guarded([this] { N196Click(); }));
    }
}

// Builds the budget framework and budget link tabs. The grids and buttons are made in any case,
// and the data sources are attached at the end if the budget service is present; otherwise the
// grids stay unbound, and SelectedLinkRows allows for that.
void TContractPage::buildBudget()
{
    // The budget frame and the link list come from the budget module.
    {
        auto *layout = new QVBoxLayout(Tab_tkz);
        auto *top = new QHBoxLayout;
        SpeedButton18 = button(Tab_tkz, "SpeedButton18", LangText("Dizidu", "סעיפי") + QLatin1Char('\r') + LangText("Items", "תקציב"));
        top->addWidget(SpeedButton18);
        auto *total = new QLineEdit(Tab_tkz);
        total->setObjectName(QStringLiteral("Edit6"));
        total->setReadOnly(true);
        top->addWidget(total);
        top->addStretch(1);
        layout->addLayout(top);
        NukGrid16 = new TNukGrid(Tab_tkz);
        NukGrid16->setObjectName(QStringLiteral("NukGrid16"));
        NukGrid17 = new TNukGrid(Tab_tkz);
        NukGrid17->setObjectName(QStringLiteral("NukGrid17"));
        NukGrid17->ReadOnly = true;
        layout->addWidget(NukGrid16, 1);
        layout->addWidget(NukGrid17, 1);
    }
    {
        auto *layout = new QVBoxLayout(Tab_tkz2);
        auto *top = new QHBoxLayout;
        SpeedButton19 = button(Tab_tkz2, "SpeedButton19", LangText("Create", "צור") + QLatin1Char('\r') + LangText("Link", "קישור"));
        SpeedButton20 = button(Tab_tkz2, "SpeedButton20", LangText("Cancel", "בטל") + QLatin1Char('\r') + LangText("Link", "קישור"));
        SpeedButton31 = button(Tab_tkz2, "SpeedButton31", LangText("No", "לא") + QLatin1Char('\r') + LangText("Link", "לקישור"));
        for (QPushButton *b : {SpeedButton19, SpeedButton20, SpeedButton31})
            top->addWidget(b);
        auto *show = new QGroupBox(LangText("Show", "הצג"), Tab_tkz2);
        show->setObjectName(QStringLiteral("RadioGroup5"));
        auto *showRow = new QHBoxLayout(show);
        // The position in this list is the filter value: RadioGroup5Index returns it and
        // OpenTkzToKK receives it. The third entry, for example, is passed as 2, so the order may
        // not change alone.
        for (const char *text : {"הכל", "לא מקושרים", "מקושרים", "לא לקישור", "כיסוי יתר"}) {
            auto *radio = new QRadioButton(QString::fromUtf8(text), show);
            showRow->addWidget(radio);
            RadioGroup5Items << radio;
        }
        // Checked before the signals are connected, so that building the page does not start a
        // query.
        RadioGroup5Items.first()->setChecked(true);
        for (QRadioButton *radio : RadioGroup5Items) {
            connect(radio, &QRadioButton::toggled, this, [this](bool on) {
                // Changing the choice fires toggled twice, once for the button going off and once
                // for the one going on; only the second reloads. While another tab is shown
                // nothing is loaded, since PageControl2Change loads the list when this tab opens.
                if (!on || PageControl2->currentWidget() != Tab_tkz2)
                    return;
                GuardedCall(
                    [this] {
                        BudgetPagesRequired(*DM).OpenTkzToKK(RadioGroup5Index());
                    },
                    QStringLiteral("RadioGroup5"));
            });
        }
        top->addWidget(show);
        auto *box = new QCheckBox(LangText("Contract not for linking", "חוזה לא לקישור"), Tab_tkz2);
        box->setObjectName(QStringLiteral("CheckBox3"));
        CheckBox3 = box;
        // clicked comes from the user alone, while toggled would also fire when the program sets
        // the box, and the stored mark would then be written back while merely being shown.
        connect(box, &QCheckBox::clicked, this, [this](bool checked) {
            GuardedCall([this, checked] { CheckBox3Click(checked); }, QStringLiteral("CheckBox3"));
        });
        connect(SpeedButton19, &QPushButton::clicked, this, Guarded([this] { SpeedButton19Click(); }));
        connect(SpeedButton20, &QPushButton::clicked, this, Guarded([this] { SpeedButton20Click(); }));
        connect(SpeedButton31, &QPushButton::clicked, this, Guarded([this] { SpeedButton31Click(); }));
        top->addWidget(box);
        top->addStretch(1);
        layout->addLayout(top);
        NukGrid18 = new TNukGrid(Tab_tkz2);
        NukGrid18->setObjectName(QStringLiteral("NukGrid18"));
        NukGrid18->ReadOnly = true;
        layout->addWidget(NukGrid18, 1);
    }
    // Without the budget part the two pages say so when they are opened.
    if (TBudgetPagesService *budget = BudgetPagesOf(*DM)) {
        // The shares are edited; the resources and the items are read.
        NukGrid16->SetDataSource(budget->FrameworkSharesSource());
        NukGrid17->SetDataSource(budget->FrameworkResourcesSource());
        NukGrid18->SetDataSource(budget->ItemLinksSource());
    }
}

int TContractPage::RadioGroup5Index() const
{
    // Falls back to 0, the choice that shows everything, when no button is checked.
    for (int i = 0; i < RadioGroup5Items.size(); ++i) {
        if (RadioGroup5Items[i]->isChecked())
            return i;
    }
    return 0;
}

// ------------------------------------------------------------------ pages

void TContractPage::Activate()
{
    // Opens the lists that the tabs show and then brings the visible tab up to date.
    // PageControl2Change is called directly because the tab widget signals only a change of index,
    // and returning to the page leaves the same inner tab current.
    DM->Terms->OpenMikdamot();
    DM->Terms->OpenHafhatot();
    DM->Projects->OpenMivnim2();
    DM->Terms->OpenHozFiles();
    PageControl2Change();
    DBCheckBox13Click();
    ShowEngagementDescription();
}

void TContractPage::ShowEngagementDescription()
{
    // The text starts empty and is set in every case, so the description of the previous contract
    // does not linger when the new one has no engagement, when there is no contract, or for other
    // customers.
    QString text;
    if (DM->IsCustomer1000Or1070() && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()) {
        const TField &code = DM->Tb_Tpr->FieldByName(QStringLiteral("Pelgar_Hitkashrut"));
        // The number is passed as a bound parameter, not built into the SQL. If no engagement has
        // it, the empty result turns into an empty text.
        if (!code.IsNull())
            text = SelectBound(DM->DB, QStringLiteral("SELECT Teur FROM companydb.KblHitkashrut WHERE Hitkashrut=:H"),
                               QStringLiteral("Teur"), {{QStringLiteral("H"), code.AsInteger()}})
                       .toString();
    }
    EditHitkashrutTeur->setText(text);
}

// Decides whether the current tab may be left, and returns false to refuse. Pending contract terms
// block the switch, while a pending row of another table bound to the toolbar is posted on the way
// out. A failed Post throws, and eventFilter then treats the switch as refused.
bool TContractPage::PageControl2Changing()
{
    // The contract's terms are written by Save only, all in one: an inner
    // page is not left with them pending, as the window's pages are not.
    if (DM->Tb_Tpr->IsEditing()) {
        ShowMsg(LangText("approve or decline changes", "אשר או בטל עדכונים"));
        return false;
    }
    // The toolbar may be bound to nothing, or to a source without a dataset, so both are tested
    // before the state is read.
    if (DM->Toolbar->ToolbarSource && DM->Toolbar->ToolbarSource->DataSet()) {
        TDataSet *bound = DM->Toolbar->ToolbarSource->DataSet();
        if (bound->State() == TDataSetState::dsEdit || bound->State() == TDataSetState::dsInsert)
            bound->Post();
    }
    return true;
}

void TContractPage::PageControl2Change()
{
    // Focus goes to the main window's list first and then to the tab's own control. A control that
    // already has the focus gets no new FocusIn event, and binding the toolbar depends on that
    // event.
    m_main.FocusIfShown(m_main.NukListBoxNoDb1);
    QWidget *page = PageControl2->currentWidget();
    // The guarantees tab is missing from this chain on purpose of order: its table is closed and
    // reopened below, and its grid takes the focus after that.
    QWidget *first = page == TabHoz_Klali   ? static_cast<QWidget *>(DBEdit12)
                     : page == TabSheet1    ? static_cast<QWidget *>(NukGrid7)
                     : page == TabSheet2    ? static_cast<QWidget *>(NukGrid8)
                     : page == TabHozHan    ? static_cast<QWidget *>(NukGrid14)
                     : page == Tab_HozFiles ? static_cast<QWidget *>(NukGrid15)
                     : page == TabMore      ? static_cast<QWidget *>(DBEdit36)
                     : page == Tab_tkz      ? static_cast<QWidget *>(NukGrid17)
                     : page == Tab_tkz2     ? static_cast<QWidget *>(NukGrid18)
                                            : nullptr;
    if (first)
        m_main.FocusIfShown(first);
    if (page == Tab_tkz)
        BudgetPagesRequired(*DM).OpenFrameworkTables();
    if (page == Tab_tkz2) {
        // Loaded on each visit with the filter chosen at the moment, since changes of the filter
        // are ignored while the tab is hidden.
        BudgetPagesRequired(*DM).OpenTkzToKK(RadioGroup5Index());
        // Disabled for the user's missing rights; not enabled again here.
        TContractsUi &ui = DM->Ui();
        if (!ui.HasRight(DM->DB, QStringLiteral("tkzUpdateLinkedTpr")))
            CheckBox3->setEnabled(false);
        if (!ui.HasRight(DM->DB, QStringLiteral("tkzUpdateLinkedSa")))
            SpeedButton31->setEnabled(false);
        // One right covers both making and cancelling a link, so the two buttons go together.
        if (!ui.HasRight(DM->DB, QStringLiteral("tkzUpdtLink"))) {
            SpeedButton19->setEnabled(false);
            SpeedButton20->setEnabled(false);
        }
        // Keeps the box silent while the stored mark is put into it. The blocker works until the
        // end of this branch.
        const QSignalBlocker block(CheckBox3);
        // The mark is read straight from the database rather than from the open contract row. A
        // null or a missing row converts to 0 and leaves the box unchecked.
        const QVariant mark = SelectBound(DM->DB, QStringLiteral("SELECT tkz_LoLekishur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
                                          QStringLiteral("tkz_LoLekishur"),
                                          {{QStringLiteral("Pr"), CurrentText(DM->Tb_Tpr, "Pr")},
                                           {QStringLiteral("Tpr"), CurrentText(DM->Tb_Tpr, "Tpr")}});
        static_cast<QCheckBox *>(CheckBox3)->setChecked(mark.toInt() != 0);
    } else if (page == Tab_HozFiles) {
        DM->Terms->OpenHozFiles();
    } else if (page == TabArvut) {
        // Closing and reopening reads the guarantees afresh on each visit to the tab. Activate
        // does not open this table, so this is where it gets its data.
        DM->Tb_Arvut->Close();
        DM->Tb_Arvut->Open();
        m_main.FocusIfShown(NukGrid34);
    }
}

// Receives the events of the tab bar and of each watched control before they do. Returning true
// swallows the event; otherwise it goes on to the control, so binding the toolbar does not disturb
// normal focus handling.
bool TContractPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PageControl2->tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is caught before the tab bar acts on it, so a refused switch never becomes
        // visible. A press beside the tabs gives index -1, and one on the current tab changes
        // nothing, so neither is checked.
        const int index = PageControl2->tabBar()->tabAt(mouse->position().toPoint());
        if (index >= 0 && index != PageControl2->currentIndex()) {
            // Starts as false, so that an error raised while posting leaves the tab where it is.
            bool allowed = false;
            GuardedCall([&] { allowed = PageControl2Changing(); }, QStringLiteral("PageControl2"));
            if (!allowed)
                return true;
        }
        return false;
    }
    // A key that the handler used is swallowed. Without that, Delete would clear the field and
    // then also act on the text in the box.
    if (watched == DBEdit12 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool used = false;
        GuardedCall([&] { used = DBEdit12KeyDown(key->key(), key->modifiers()); }, QStringLiteral("DBEdit12"));
        if (used)
            return true;
    }
    if (watched == DBEdit50 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool used = false;
        GuardedCall([&] { used = DBEdit50KeyDown(key->key(), key->modifiers()); }, QStringLiteral("DBEdit50"));
        if (used)
            return true;
    }
    if (event->type() == QEvent::FocusIn) {
        auto *w = qobject_cast<QWidget *>(watched);
        const bool isGrid = w && w->property("contractToolbarGrid").toBool();
        GuardedCall([&] {
            // Plain controls edit the contract row, so its source is the default; a grid replaces
            // it with its own, which may be null when no budget service supplied one, and then
            // nothing is bound.
            TDataSource *source = DM->Ds_Tpr;
            if (auto *g = qobject_cast<TNukGrid *>(watched))
                source = g->DataSource();
            // Runs before the binding, so if the contract may not be edited and the check throws,
            // the toolbar is not bound for the radio group.
            if (qobject_cast<TDBRadioGroup *>(watched))
                DM->CheckContractEditable();
            // Edits, boxes and groups: update and delete; grids and memos
            // also new rows.
            if (source)
                DM->Toolbar->BindToolbar(source, true, isGrid, true);
        }, watched->objectName());
    } else if (event->type() == QEvent::FocusOut) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Tests that the property exists, not its value, because a box is marked with false and
        // still has to release the toolbar.
        if (w && w->property("contractToolbarGrid").isValid()) {
            // The status box goes to its own exit handler, which releases the toolbar itself and
            // may then save the row.
            if (watched == NukListBox4)
                GuardedCall([this] { NukListBox4Exit(); }, QStringLiteral("NukListBox4"));
            else
                GuardedCall([] { DM->Toolbar->BindToolbar(nullptr, true, true, true); }, watched->objectName());
        }
    }
    return QObject::eventFilter(watched, event);
}

// ------------------------------------------------------------------ general page

void TContractPage::DBCheckBox13Click()
{
    // Puts the page in step with the price increase mark: the terms in the group and two columns
    // of the advances grid. It is called on a click, on each change of the contract's data and
    // from Activate, so it only sets states and may run any number of times.
    const bool on = DBCheckBox13->isChecked();
    for (QWidget *w : GroupBoxHit->findChildren<QWidget *>())
        w->setEnabled(on);
    // The columns are found by field name, not by index, so reordering the grid does not break
    // this.
    for (const char *field : {"TarBasis", "MddVal"}) {
        for (int i = 0; i < NukGrid7->ColumnCount(); ++i) {
            if (NukGrid7->Columns(i).FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                NukGrid7->SetColumnVisible(i, on);
        }
    }
}

// Lets the user pick the contractor for the current contract. The row is put into edit before the
// picker opens, and nothing is posted here: the choice waits for the user's Save like the other
// terms.
void TContractPage::NukListBtn11Click()
{
    DBEdit12->setFocus();
    DBEdit12->selectAll();
    // A row already in edit or insert is left as it is, so the changes made so far are kept.
    if (DM->Tb_Tpr->State() == TDataSetState::dsBrowse)
        DM->Tb_Tpr->Edit();
    if (DM->IsCustomer1270()) {
        // This customer gets a chooser form of its own, placed so that its right edge meets the
        // left edge of the button. The others get the common picker, anchored under the box.
        TSelectKbl *chooser = TSelectKbl::Instance();
        const QPoint at = NukListBtn11->mapToGlobal(QPoint(0, 0));
        chooser->move(at.x() - chooser->width(), at.y());
        chooser->exec();
    } else {
        // The anchor is the corner where the text begins: the right end of the box in a
        // right-to-left layout, the left end otherwise.
        const QPoint under = DBEdit12->mapToGlobal(QPoint(DBEdit12->layoutDirection() == Qt::RightToLeft ? DBEdit12->width() : 0,
                                                          DBEdit12->height()));
        m_main.PickContractor(under.x(), under.y());
    }
    // Reads the field back into the box, so it shows what the row holds whether or not a
    // contractor was chosen.
    DBEdit12->ResetToField();
    DBEdit12->selectAll();
}

// Returns true when the key was used, which stops it from reaching the box. Alt+Down opens the
// picker and a plain Delete clears the whole field; the modifiers are compared exactly, so
// Shift+Delete, for one, goes on to the box as usual.
bool TContractPage::DBEdit12KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Down && modifiers == Qt::AltModifier) {
        NukListBtn11Click();
        return true;
    }
    if (key == Qt::Key_Delete && modifiers == Qt::NoModifier && !DBEdit12->isReadOnly()) {
        if (!DM->Tb_Tpr->IsEditing())
            DM->Tb_Tpr->Edit();
        DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblName")).Clear();
        return true;
    }
    return false;
}

// Offers the engagements of the contract's project and contractor, and puts the chosen number into
// the contract. Without a contractor the list would have nothing to select by, so the user is told
// and the row is not put into edit.
void TContractPage::NukListBtn24Click()
{
    const TField &code = DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode"));
    if (code.IsNull()) {
        DM->Ui().ShowMessage(LangText("Please Select Contractor For This Contract", "לא הוזן קבלן לחוזה"));
        return;
    }
    DBEdit50->setFocus();
    if (DM->Tb_Tpr->State() == TDataSetState::dsBrowse)
        DM->Tb_Tpr->Edit();
    auto list = NewQueryOnConnection(&RequireConnection(DM->DB));
    // Project and contractor are bound as parameters. The contractor's code in the contract is not
    // used directly but first translated by GetSpkKblCode, because the engagement table is
    // searched by that other code.
    list->SetSQL({QStringLiteral("SELECT a.Hitkashrut as Hitkashrut,a.Teur as TeurSa FROM"),
                  QStringLiteral("   companydb.KblHitkashrut a"), QStringLiteral("WHERE a.Pr=:Pr AND a.Kbl=:Kbl"),
                  QStringLiteral("ORDER BY Hitkashrut")});
    list->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Tpr, "Pr"));
    list->ParamByName(QStringLiteral("Kbl")).SetAsString(GetSpkKblCode(DM->DB, int(code.AsInteger())));
    list->SetReadOnlySet(true);
    list->Open();
    // The labels are set after Open, on the fields of the result, and before the list is shown.
    list->FieldByName(QStringLiteral("Hitkashrut")).DisplayLabel = LangText("Collaboration", "התקשרות");
    list->FieldByName(QStringLiteral("TeurSa")).DisplayLabel = LangText("Item", "סעיף");
    const QPoint under = NukListBtn24->mapToGlobal(QPoint(0, NukListBtn24->height()));
    THlp *form = THlp::GetFreeHelpForm();
    // The number is called Pelgar_Hitkashrut in the contract and Hitkashrut in the list, so both
    // names are given. The two semicolon lists run in parallel: Hitkashrut goes with 100 and
    // TeurSa with 200.
    form->ShowHelpList(DM->Tb_Tpr, *list, QStringLiteral("Pelgar_Hitkashrut"), QStringLiteral("Hitkashrut"),
                       QStringLiteral("Hitkashrut;TeurSa"), QStringLiteral("100;200"), under.x(), under.y(), true);
    // The box and the description are two separate displays of the same choice, so each is
    // refreshed.
    DBEdit50->ResetToField();
    ShowEngagementDescription();
}

// Works like DBEdit12KeyDown, but without the read-only test: this box is set read-only when it is
// built, and Delete is the way to empty it.
bool TContractPage::DBEdit50KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Down && modifiers == Qt::AltModifier) {
        NukListBtn24Click();
        return true;
    }
    if (key == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        if (!DM->Tb_Tpr->IsEditing())
            DM->Tb_Tpr->Edit();
        DM->Tb_Tpr->FieldByName(QStringLiteral("Pelgar_Hitkashrut")).Clear();
        return true;
    }
    return false;
}

void TContractPage::NukListBox13BeforeDropDown()
{
    // The picker gets the point just below the box, in screen coordinates, and the contract table
    // as the place of the row to change.
    const QPoint at = NukListBox13->mapToGlobal(QPoint(0, NukListBox13->height()));
    m_main.PickResource(DM->Tb_Tpr, at.x(), at.y(), NukListBox13);
}

void TContractPage::PickScheduleDate(const char *field, QPushButton *button, TNukListBox *box)
{
    // The date form is opened at the button, but the focus goes back to the date box afterwards,
    // and that entry binds the toolbar to the contract again.
    GetDateForm()->PickDate(DM->Tb_Tpr->FieldByName(QLatin1String(field)), button);
    box->setFocus();
}

void TContractPage::NukListBox4Exit()
{
    // The toolbar is released first, in every case, since eventFilter leaves that to this method
    // for the status box.
    DM->Toolbar->BindToolbar(nullptr, true, true, true);
    TNukTable &tpr = *DM->Tb_Tpr;
    // Users with the right to edit contracts save through the toolbar like any other change, so
    // the immediate save below is for the others only.
    if (!tpr.IsEditing() || DM->Ui().HasRight(DM->DB, QStringLiteral("Contracts_EditHoz")))
        return;
    // A user who may not edit an approved or signed contract may still
    // raise its status: that change alone is saved at once.
    const TField &status = tpr.FieldByName(QStringLiteral("Status"));
    // A contract whose status was 2 going to 3 is posted here. From 2 to 1 it is not, and neither
    // is 1 to 2, because the status before the edit must have been at least 2.
    if (DM->Contracts->StatusBeforeEdit >= 2 && status.AsInteger() != 1) {
        try {
            // If the post fails, the edit is cancelled so that the row is not left pending for a
            // user who cannot save it, and the error travels on to the guard in eventFilter.
            tpr.Post();
        } catch (...) {
            tpr.Cancel();
            throw;
        }
    }
}

void TContractPage::DBRadioGroup2Click()
{
    // Serves the three radio groups of the general tab and the one on the client details tab,
    // despite its name. The check comes first: if it throws, the toolbar is not bound for the
    // change.
    DM->CheckContractEditable();
    DM->Toolbar->BindToolbar(DM->Ds_Tpr, true, false, true);
}

// ------------------------------------------------------------------ advances

void TContractPage::SpeedButton35Click()
{
    // The same class confirms and cancels; false here confirms the advance, true in
    // SpeedButton45Click cancels the confirmation.
    TAdvanceApproval(*DM).Run(false);
}

void TContractPage::SpeedButton45Click()
{
    TAdvanceApproval(*DM).Run(true);
}

// ------------------------------------------------------------------ files

QString TContractPage::chooseLocalFile()
{
    // Gives an empty string when the user cancels, which each caller tests before going on.
    return QFileDialog::getOpenFileName(&m_main, LangText("Open", "פתח"));
}

void TContractPage::NukGrid15EditButtonClick()
{
    // For these customers a contract with an engagement takes the chosen path itself into the
    // grid's second column. Nothing is copied or numbered, and the row stays in edit until it is
    // posted. In other cases the menu offers a local file or the scanner, and both lead through
    // AttachContractFile.
    if (DM->IsCustomer1000Or1070() && !CurrentText(DM->Tb_Tpr, "Pelgar_Hitkashrut").isEmpty()) {
        const QString path = chooseLocalFile();
        // The target is the column at index 1, so at least two columns must exist.
        if (path.isEmpty() || NukGrid15->ColumnCount() < 2)
            return;
        TDataSet &files = *DM->Tb_HozFiles;
        if (!files.IsEditing())
            files.Edit();
        files.FieldByName(NukGrid15->Columns(1).FieldName).SetAsString(path);
        return;
    }
    GetFilePopupMenu->popup(QCursor::pos());
}

void TContractPage::NukGrid34EditButtonClick()
{
    // The button does something in the file name column only; with no column selected, or another
    // one, the press has no effect.
    TnukColumn *column = NukGrid34->SelectedColumn();
    if (column && column->FieldName.compare(QStringLiteral("FileName"), Qt::CaseInsensitive) == 0)
        GetArvutFilePopupMenu->popup(QCursor::pos());
}

void TContractPage::N188Click()
{
    // The local file and the scanned page below end in the same call, so both are stored by the
    // same rules once there is a path.
    const QString path = chooseLocalFile();
    if (!path.isEmpty())
        m_main.AttachContractFile(path);
}

void TContractPage::N189Click()
{
    QString path;
    // The path is used only when the scan reports success.
    if (ScanToFile(path))
        m_main.AttachContractFile(path);
}

void TContractPage::N195Click()
{
    // As for the contract's files, but the document goes to the current guarantee.
    const QString path = chooseLocalFile();
    if (!path.isEmpty())
        m_main.AttachGuaranteeFile(path);
}

void TContractPage::N196Click()
{
    QString path;
    if (ScanToFile(path))
        m_main.AttachGuaranteeFile(path);
}

void TContractPage::SpeedButton17Click()
{
    QString path;
    // The button takes no focus, so the list the user was in still has it. The contract's own
    // files are the default when neither list is focused.
    if (NukGrid35->hasFocus()) {
        path = CurrentText(DM->Tb_HHFiles, "Link_HH");
    } else {
        path = CurrentText(DM->Tb_HozFiles, "Path");
        // A bare stored name lies under the contract's folder.
        if (!path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char('/')))
            path = DM->Terms->GetFullHozFileName(path);
    }
    if (!path.isEmpty())
        OpenDocumentFile(DM->DB, &m_main, path, QString(), QString());
}

void TContractPage::NukGrid34DblClick()
{
    QString path;
    // The full name comes back through the second argument, and an empty one means there is
    // nothing to open.
    DM->Terms->GetFullArvutFileName(*DM->Tb_Arvut, path);
    if (!path.isEmpty())
        OpenDocumentFile(DM->DB, &m_main, path, QString(), QString());
}

// ------------------------------------------------------------------ budget links

QList<TBudgetLinkRow> TContractPage::SelectedLinkRows() const
{
    // Collects the rows that the link buttons work on: the marked rows, or the current one when
    // none is marked. The values are copied out, so the caller may reopen the list and still use
    // them. The result is empty when the grid has no source or its list is closed or empty.
    QList<TBudgetLinkRow> rows;
    TDataSet *list = NukGrid18->DataSource() ? NukGrid18->DataSource()->DataSet() : nullptr;
    if (!list || !list->Active() || list->IsEmpty())
        return rows;
    // Reads whatever row the dataset stands on, so the loop below moves the cursor before each
    // call.
    auto read = [list] {
        TBudgetLinkRow row;
        row.pr = CurrentText(list, "Pr");
        row.tpr = CurrentText(list, "Tpr");
        row.sa = CurrentText(list, "Sa");
        row.mash = CurrentText(list, "Mash");
        row.notForLinking = CurrentText(list, "LoLekishur").toInt() != 0;
        return row;
    };
    if (NukGrid18->SelectedRows().isEmpty())
        return {read()};
    // The loop moves the real cursor of the list, so the user's place is remembered here and
    // restored at the end. Bookmarks that no longer lead to a row are skipped, so fewer rows than
    // were marked may come back.
    const TBookmark current = list->GetBookmark();
    for (TBookmark mark : NukGrid18->SelectedRows()) {
        if (list->BookmarkValid(mark)) {
            list->GotoBookmark(mark);
            rows << read();
        }
    }
    if (list->BookmarkValid(current))
        list->GotoBookmark(current);
    return rows;
}

void TContractPage::SpeedButton19Click()
{
    // Links the selected items to the budget. The rows are gathered and checked for a common
    // resource first, so nothing is asked or written for an empty or mixed selection.
    TBudgetPagesService &budget = BudgetPagesRequired(*DM);
    const QList<TBudgetLinkRow> rows = SelectedLinkRows();
    if (rows.isEmpty() || !BudgetLinkActions::CheckSameResource(*DM, rows))
        return;
    TDataSet *list = NukGrid18->DataSource() ? NukGrid18->DataSource()->DataSet() : nullptr;
    if (!list)
        return;
    QList<QString> items;
    for (const TBudgetLinkRow &row : rows)
        items << row.sa;
    // Remembered before the linking, because reopening the list below loses the cursor; Locate
    // then returns to the same item if the current filter still shows it.
    const QString current = CurrentText(list, "Sa");
    // Any result other than 1 ends here, and the list is neither reopened nor moved.
    if (budget.ConnectItemToTkz(*list, items) != 1)
        return;
    budget.OpenTkzToKK(RadioGroup5Index());
    list->Locate(QStringLiteral("Sa"), current);
}

void TContractPage::SpeedButton20Click()
{
    // The rows are passed as copies, so the action does not depend on the grid's selection while
    // it runs.
    BudgetLinkActions::UnlinkItems(*DM, SelectedLinkRows());
}

void TContractPage::SpeedButton31Click()
{
    // Each row carries its present mark in notForLinking, which SelectedLinkRows reads along with
    // the keys.
    BudgetLinkActions::ToggleItemsNotForLinking(*DM, SelectedLinkRows());
}

void TContractPage::CheckBox3Click(bool checked)
{
    // Applies to the whole contract, so it is named by its two codes and the selected items play
    // no part.
    BudgetLinkActions::SetContractNotForLinking(*DM, CurrentText(DM->Tb_Tpr, "Pr"), CurrentText(DM->Tb_Tpr, "Tpr"),
                                                checked);
    // Repaints the rows already loaded; the list is not queried again here.
    NukGrid18->viewport()->update();
}
