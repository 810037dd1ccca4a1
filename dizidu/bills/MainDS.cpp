/*
 * Runs the window in which bills and contracts pass through their signature round: filters on top,
 * the list below them, and tabs that follow the current row. A filter change goes through
 * readFilters into Lists->Filter, RefreshLists reads the list again, and rowChanged brings the
 * figures and tabs to the current row. Two flags hold refreshes back: m_firstShow until the first
 * showEvent has filled the pickers, and m_adjusting while the code itself changes a control.
 * Printing goes through THHctrl, which moves the data module's own lists, so PrintRow puts them
 * back. The free functions at the end keep one window and one set of services for the whole
 * program.
 */
#include "MainDS.h"

#include "BillPrintPages.h"

#include "ApprovalActions.h"
#include "ApprovalLists.h"
#include "ApprovalTabs.h"
#include "BillControl.h"
#include "HHctrl.h"

#include "ui/controls/ApprovalDialogs.h"
#include "business/ApprovalEngine.h"
#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "Bills.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/GetUserStr.h"
#include "ui/expenses/ExpenseInfoForm.h"
#include "ui/controls/HlpWithFind.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/SecurityForm.h"

#include <array>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &hint = {})
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    // A click leaves the keyboard focus where it was. The file open button relies on this: it asks
    // which grid has the focus to know which file is meant.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QRadioButton *radio(QWidget *parent, QLayout *layout, const QString &caption)
{
    auto *r = new QRadioButton(caption, parent);
    layout->addWidget(r);
    return r;
}

// Builds a two-line button caption. The Hebrew literals are UTF-8 bytes, so they are converted
// explicitly.
QString two(const char *en1, const char *en2, const char *he1, const char *he2)
{
    return LangText(QString::fromUtf8(en1) + QLatin1Char('\n') + QString::fromUtf8(en2),
                    QString::fromUtf8(he1) + QLatin1Char('\n') + QString::fromUtf8(he2));
}

} // namespace

// Event handlers do their work through this, because an exception must not travel out through Qt's
// event loop. The window's object name goes along to the guard.
template <typename F> void TMainDS::guarded(F action)
{
    GuardedCall([&] { action(); }, objectName());
}

TMainDS::TMainDS(TDM &dm, TApprovalEngine &engine, THHctrl *printer, QWidget *parent)
    : QWidget(parent, Qt::Window), m_dm(dm), m_engine(engine), m_printer(printer)
{
    setObjectName(QStringLiteral("MainDS"));
    setWindowTitle(LangText("Bills Approval", "אישור חשבונות"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    Lists = new TApprovalLists(dm, engine, this);
    // Actions is given no parent, unlike Lists and Tabs, so the destructor has to delete it.
    Actions = new TApprovalActions(*Lists);
    Tabs = new TApprovalTabs(*Lists, this);
    Actions->OpenDocument = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The text is handed back in either case; only the return value, true for modal result 1, says
    // whether the transfer should go on.
    Actions->AskTransferReason = [this](QString &reason) {
        TGetUserStrResult r;
        GetUserStrForm()->Execute(LangText("Transfer to accounting", "העברה להנהח\"ש"),
                                  LangText("Reason", "סיבה"), r, QString(), false, QString(), true);
        reason = r.Text;
        return r.ModalResult == 1;
    };

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    // The order of building matters: the grids and the tabs are children of Splitter, and they
    // attach to the data sources of Lists and Tabs, so all of these exist first.
    buildTopPanel();
    root->addWidget(Panel2);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ButtonsBar"));
    buildButtons(bar);
    root->addWidget(bar);
    Splitter = new QSplitter(Qt::Vertical, this);
    root->addWidget(Splitter, 1);
    buildGrids();
    buildTabs();
}

TMainDS::~TMainDS()
{
    // The destructor's body runs before Qt deletes the child objects, so Lists, to which Actions
    // holds a reference, is still there.
    delete Actions;
}

void TMainDS::buildTopPanel()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *rows = new QVBoxLayout(Panel2);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);

    // Row 1: mode and the three pickers.
    auto *row1 = new QHBoxLayout;
    RadioGroup3 = new QGroupBox(Panel2);
    RadioGroup3->setObjectName(QStringLiteral("RadioGroup3"));
    auto *modes = new QHBoxLayout(RadioGroup3);
    modes->setContentsMargins(4, 2, 4, 2);
    ModeBills = radio(RadioGroup3, modes, LangText("Bills", "חשבונות"));
    ModeContracts = radio(RadioGroup3, modes, LangText("Contracts", "חוזים"));
    ModeBills->setChecked(true);
    row1->addWidget(RadioGroup3);
    // Makes a label, a box and its drop-down button in one go and returns the box; the button is
    // tied to the box and needs no member of its own.
    auto picker = [&](const char *name, const QString &caption, int width) {
        row1->addWidget(new QLabel(caption, Panel2));
        auto *box = new TNukListBoxNoDb(Panel2);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(width);
        box->setMaximumWidth(width + 80);
        row1->addWidget(box);
        auto *btn = new TNukListBtn(Panel2);
        btn->SetNukboxNoDb(box);
        btn->setFixedWidth(24);
        row1->addWidget(btn);
        return box;
    };
    NukListBoxNoDb1 = picker("NukListBoxNoDb1", LangText("Project", "פרויקט"), 150);
    NukListBoxNoDb2 = picker("NukListBoxNoDb2", LangText("Contract", "תת פרויקט"), 150);
    NukListBoxNoDb4 = picker("NukListBoxNoDb4", LangText("Contractor", "קבלן"), 150);
    row1->addStretch(1);
    rows->addLayout(row1);

    // Row 2: the date ranges, the signature and kind choices, the boxes.
    auto *row2 = new QHBoxLayout;
    // The pointers are passed by reference, so the one helper fills the members of both date
    // ranges. Radio buttons exclude each other within their parent, and the group box of each
    // range keeps the two choices apart.
    auto monthGroup = [&](QGroupBox *&group, const char *name, const QString &caption, TNukMonth *&from, TNukMonth *&to,
                          QRadioButton *&range, QRadioButton *&all, const QString &allCaption) {
        group = new QGroupBox(caption, Panel2);
        group->setObjectName(QLatin1String(name));
        auto *g = new QGridLayout(group);
        g->setContentsMargins(4, 2, 4, 2);
        g->setVerticalSpacing(1);
        range = new QRadioButton(group);
        from = new TNukMonth(group);
        to = new TNukMonth(group);
        all = new QRadioButton(allCaption, group);
        g->addWidget(range, 0, 0);
        g->addWidget(from, 0, 1);
        g->addWidget(new QLabel(LangText("To", "עד"), group), 0, 2);
        g->addWidget(to, 0, 3);
        g->addWidget(all, 1, 0, 1, 4);
        row2->addWidget(group);
    };
    monthGroup(GroupBox1, "GroupBox1", LangText("Work month", "חודש עבודה"), NukMonth1, NukMonth2, RadioButton1, RadioButton2,
               LangText("All work months", "כל חודשי העבודה"));
    monthGroup(GroupBox5, "GroupBox5", LangText("Payment date", "מועד תשלום"), NukMonth3, NukMonth4, RadioButton3,
               RadioButton4, LangText("All", "הכל"));
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    NukMonth2->setObjectName(QStringLiteral("NukMonth2"));
    NukMonth3->setObjectName(QStringLiteral("NukMonth3"));
    NukMonth4->setObjectName(QStringLiteral("NukMonth4"));
    // Both ranges start on "all". This is set before the handlers are connected, so it starts no
    // refresh and does not yet disable the month boxes; the first showEvent does that.
    RadioButton2->setChecked(true);
    RadioButton4->setChecked(true);

    RadioGroup2 = new QGroupBox(LangText("Signatures", "חתימות"), Panel2);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup2->setToolTip(LangText("Mine - bills whose signature round I take part in.\n"
                                     "Waiting for me - bills waiting for my signature\n"
                                     "To transfer - bills whose signature round ended",
                                     "באחריותי - חשבונות בהם אני שותף לסבב החתימות.\n"
                                     "לטיפולי - חשבונות שממתינים לחתימה שלי\n"
                                     "להעברה - חשבונות שסיימו סבב חתימות"));
    auto *sig = new QGridLayout(RadioGroup2);
    sig->setContentsMargins(4, 2, 4, 2);
    sig->setVerticalSpacing(1);
    const QStringList sigCaptions{LangText("All", "הכל"), LangText("Mine", "באחריותי"),
                                  LangText("Waiting for me", "לטיפולי"), LangText("To transfer", "להעברה")};
    // Laid out two to a row: items 0 and 1 on top, 2 and 3 below. The index is what readFilters
    // stores as the signature filter, and index 3 is the choice that contracts do not have, so the
    // order of the captions is fixed.
    for (int i = 0; i < sigCaptions.size(); ++i) {
        auto *r = new QRadioButton(sigCaptions[i], RadioGroup2);
        sig->addWidget(r, i / 2, i % 2);
        SignatureItems << r;
    }
    SignatureItems[0]->setChecked(true);
    row2->addWidget(RadioGroup2);

    RadioGroup1 = new QGroupBox(LangText("Kind", "סוג"), Panel2);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *kinds = new QVBoxLayout(RadioGroup1);
    kinds->setContentsMargins(4, 2, 4, 2);
    kinds->setSpacing(1);
    // Here too the position is the filter value: 0 all, 1 income, 2 expenses.
    for (const QString &c : {LangText("All", "הכל"), LangText("Income", "הכנסות"), LangText("Expenses", "הוצאות")})
        KindItems << radio(RadioGroup1, kinds, c);
    KindItems[0]->setChecked(true);
    row2->addWidget(RadioGroup1);

    auto *boxes = new QVBoxLayout;
    boxes->setSpacing(1);
    CheckBox2 = new QCheckBox(LangText("Hide indifferent", "הסתר אדישים"), Panel2);
    CheckBox1 = new QCheckBox(LangText("Show all contracts", "הצג את כל תתי הפרויקט"), Panel2);
    CheckBox1->setToolTip(LangText("Including contracts without a bill in the range and without a final bill",
                                   "כולל תתי פרויקטים ללא חשבון בטווח הנ\"ל וללא חשבון סופי"));
    CheckBox9 = new QCheckBox(LangText("Ignore responsible 4-10 in \"Waiting for me\"", "התעלם מאחראי 4-10 ב\"לטיפולי\""),
                              Panel2);
    CheckBox9->setChecked(true);
    for (QCheckBox *c : {CheckBox2, CheckBox1, CheckBox9}) {
        c->setObjectName(c == CheckBox1 ? QStringLiteral("CheckBox1")
                                        : c == CheckBox2 ? QStringLiteral("CheckBox2") : QStringLiteral("CheckBox9"));
        boxes->addWidget(c);
    }
    row2->addLayout(boxes);
    row2->addStretch(1);
    rows->addLayout(row2);

    // Every filter rebuilds the list at once.
    auto refresh = [this] {
        // Without the m_firstShow test, a control that changes while the window is being built
        // would query lists that are not set up yet.
        if (!m_adjusting && !m_firstShow)
            guarded([this] { RefreshLists(); });
    };
    for (QRadioButton *r : SignatureItems + KindItems)
        connect(r, &QRadioButton::toggled, this, [refresh](bool on) {
            // Choosing another radio button fires toggled twice, once for the button going off and
            // once for the one going on. Only the second refreshes, so the list is read once.
            if (on)
                refresh();
        });
    for (QCheckBox *c : {CheckBox1, CheckBox2, CheckBox9})
        connect(c, &QCheckBox::toggled, this, refresh);
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(r, &QRadioButton::toggled, this, [this, refresh](bool on) {
            if (!on)
                return;
            // Both ranges are set whichever button was pressed: the month boxes accept input only
            // while their own range is chosen. This comes before the refresh, which reads the
            // months.
            RadioButton1->isChecked() ? (NukMonth1->EnableInput(), NukMonth2->EnableInput())
                                      : (NukMonth1->DisableInput(), NukMonth2->DisableInput());
            RadioButton3->isChecked() ? (NukMonth3->EnableInput(), NukMonth4->EnableInput())
                                      : (NukMonth3->DisableInput(), NukMonth4->DisableInput());
            refresh();
        });
    for (TNukMonth *m : {NukMonth1, NukMonth2, NukMonth3, NukMonth4})
        m->OnChange = [this](TNukMonth &sender) { monthChanged(sender); };
    // One connection covers both directions, since the two modes exclude each other: going off
    // means that bills were chosen.
    connect(ModeContracts, &QRadioButton::toggled, this, [this](bool on) { guarded([&] { SetMode(on ? 1 : 0); }); });

    // The pickers over their own lists, each with a find box.
    m_prList = NewNukTable(m_dm.DB);
    m_prList->setParent(this);
    m_tprList = NewNukTable(m_dm.DB);
    m_tprList->setParent(this);
    m_kblList = NewNukTable(m_dm.DB);
    m_kblList->setParent(this);
    // Each tuple ties a box to its table, its code column, its text column and the columns of its
    // drop-down list. The find form made in the loop is also kept in a member, because the fill
    // methods read its filter text.
    for (auto [box, list, cod, teur, fields] :
         {std::tuple{NukListBoxNoDb1, m_prList, "Pr", "Teur", "Pr;Teur"},
          std::tuple{NukListBoxNoDb2, m_tprList, "Tpr", "Teur", "Tpr;Teur;Hoz_KblName"},
          std::tuple{NukListBoxNoDb4, m_kblList, "Spk", "Name", "Spk;Name;SpkHH;Hp"}}) {
        box->LookupCod = QLatin1String(cod);
        box->LookupTeur = QLatin1String(teur);
        box->DisplayFields = QLatin1String(fields);
        box->SetLookupField(QLatin1String(teur));
        box->SetLookupDataset(list);
        box->ReadOnlyHelpList = true;
        auto *help = new THlpWithFind(this);
        box->HelpForm = help;
        (box == NukListBoxNoDb1 ? m_prHelp : box == NukListBoxNoDb2 ? m_tprHelp : m_kblHelp) = help;
    }
    // The find button of a picker does not search the rows already loaded; it builds that picker's
    // query again with the text as a condition.
    m_prHelp->OnFilter = [this] { guarded([this] { fillProjectList(); }); };
    m_tprHelp->OnFilter = [this] { guarded([this] { fillContractList(); }); };
    m_kblHelp->OnFilter = [this] { guarded([this] { fillContractorList(); }); };
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) {
        if (m_adjusting)
            return;
        guarded([this] {
            // A new project changes the contracts on offer. Filling that list may change the
            // contract box, whose handler would refresh on its own, so it is silenced and a single
            // refresh follows.
            m_adjusting = true;
            try {
                fillContractList();
            } catch (...) {
                // The flag must be cleared on failure too; left on, it would keep every later
                // filter change from refreshing the list.
                m_adjusting = false;
                throw;
            }
            m_adjusting = false;
            RefreshLists();
        });
    };
    NukListBoxNoDb2->OnChange = [this](TNukListBoxNoDb &) {
        if (!m_adjusting)
            guarded([this] { RefreshLists(); });
    };
    NukListBoxNoDb4->OnChange = NukListBoxNoDb2->OnChange;
}

void TMainDS::buildButtons(QWidget *bar)
{
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = button(bar, "SpeedButton1", LangText("Approve", "אשר"));
    SpeedButton16 = button(bar, "SpeedButton16", LangText("Hold", "עכב"),
                           LangText("Holding a bill - a bill may be held for payment; whoever holds it must tell the "
                                    "supplier about the hold and its reason",
                                    "עיכוב חשבונית - ניתן לעכב חשבונית לתשלום, על מעכב החשבונית להתריע לספק על העיכוב "
                                    "והסיבה"));
    SpeedButton3 = button(bar, "SpeedButton3", LangText("Refuse", "סרב"));
    SpeedButton13 = button(bar, "SpeedButton13", two("Cancel", "All", "ביטול סבב", "חתימות"));
    SpeedButton42 = button(bar, "SpeedButton42", two("Cancel", "hold-up", "בטל", "עיכוב"));
    SpeedButton15 = button(bar, "SpeedButton15", two("Transferred", "To Accounting", "הועבר", "להנהח\"ש"));
    SpeedButton17 = button(bar, "SpeedButton17", LangText("Mail", "מייל"),
                           LangText("Send the approved bill by mail", "שלח חשבון מאושר במייל"));
    SpeedButton4 = button(bar, "SpeedButton4", two("Open", "Contract", "פתח", "תת פרויקט"));
    SpeedButton29 = button(bar, "SpeedButton29", LangText("Details", "פרטים"), LangText("Bill details", "פרטי חשבון"));
    SpeedButton14 = button(bar, "SpeedButton14", two("QA", "", "בקרת", "איכות"));
    SpeedButton12 = button(bar, "SpeedButton12", LangText("Tools", "כלים"), LangText("Tools", "כלים"));
    SpeedButton2 = button(bar, "SpeedButton2", two("Print", "Bill", "הדפס", "חשבון"));
    SpeedButton6 = button(bar, "SpeedButton6", LangText("Close", "סגור"));
    for (QPushButton *b : {SpeedButton1, SpeedButton16, SpeedButton3, SpeedButton13, SpeedButton42, SpeedButton15,
                           SpeedButton17, SpeedButton4, SpeedButton29, SpeedButton14, SpeedButton12, SpeedButton2})
        l->addWidget(b);
    l->addStretch(1);
    l->addWidget(SpeedButton6);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { guarded([&] {
            // Signing several rows can fail after some were already signed, so the round is read
            // again on both ways out and the tab shows what was really stored. The hold button
            // does the same.
            try {
                Actions->SignSelectedRows(SelectedKeys(), false);
            } catch (...) {
                Tabs->ReopenRound();
                throw;
            }
            Tabs->ReopenRound();
        }); });
    connect(SpeedButton16, &QPushButton::clicked, this, [this] { guarded([&] {
            try {
                Actions->SignSelectedRows(SelectedKeys(), true);
            } catch (...) {
                Tabs->ReopenRound();
                throw;
            }
            Tabs->ReopenRound();
        }); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { guarded([&] { Actions->Refuse(); }); });
    connect(SpeedButton13, &QPushButton::clicked, this, [this] { guarded([&] { Actions->CancelRound(); Tabs->ReopenRound(); }); });
    connect(SpeedButton42, &QPushButton::clicked, this, [this] { guarded([&] {
            Actions->CancelHold();
            // The row is still the same one, and rowChanged would therefore leave the tabs alone.
            // Clearing the remembered key makes it reopen them with the new state.
            m_lastKey.clear();
            rowChanged();
        }); });
    connect(SpeedButton15, &QPushButton::clicked, this, [this] { guarded([&] {
            Actions->TransferToAccounting();
            m_lastKey.clear();
            rowChanged();
        }); });
    connect(SpeedButton17, &QPushButton::clicked, this, [this] { guarded([&] { Actions->MailApprovedBills(SelectedKeys()); }); });
    connect(SpeedButton14, &QPushButton::clicked, this, [this] { guarded([&] { Actions->OpenQualityControlFile(); }); });
    connect(SpeedButton6, &QPushButton::clicked, this, &QWidget::close);
    connect(SpeedButton4, &QPushButton::clicked, this, [this] {
        guarded([&] {
            // Brings the data module to the contract of the current row: first the project, and
            // its contracts only if the project was found.
            m_dm.Projects->OpenProjects();
            if (!m_dm.Tb_Pr->Locate(QStringLiteral("Pr"), Lists->CurrentPr()))
                return;
            m_dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
            m_dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), Lists->CurrentTpr());
        });
    });
    connect(SpeedButton29, &QPushButton::clicked, this, [this] {
        guarded([&] {
            // Needs the printer only for its LocateBill, which makes the chosen bill current in
            // the data module; EditBillDetails then works on that bill.
            if (!m_printer || !Lists->IsBillsMode())
                return;
            // The bill's details as on the bills tab, on the data module's
            // bill; the list then shows what was stored.
            m_printer->LocateBill(Lists->CurrentPr(), Lists->CurrentTpr(), Lists->CurrentNum());
            m_dm.Bills->EditBillDetails();
            RefreshLists();
        });
    });

    PopupMenu1 = new QMenu(this);
    N2 = PopupMenu1->addAction(QStringLiteral("איפוס חתימות של חשבונות מאושרים בפורמט קודם"));
    N5 = PopupMenu1->addAction(QStringLiteral("איפוס חתימות והועבר להנהח\"ש בכל החשבונות"));
    N11 = PopupMenu1->addAction(QStringLiteral("עדכן סוג סבב 1"));
    N6 = PopupMenu1->addAction(QStringLiteral("חתימה אוטומטית של כל החוזים עם חשבונות"));
    // These four tools change signatures of many rows at once, so the whole list is read again.
    // The first showEvent enables them for a super user only.
    connect(N2, &QAction::triggered, this, [this] { guarded([&] { Actions->ResetOldFormatSignatures(); RefreshLists(); }); });
    connect(N5, &QAction::triggered, this, [this] { guarded([&] { Actions->ResetAllSignaturesAndTransfer(); RefreshLists(); }); });
    connect(N11, &QAction::triggered, this, [this] { guarded([&] { Actions->SetRoundType1(); RefreshLists(); }); });
    connect(N6, &QAction::triggered, this, [this] { guarded([&] { Actions->SignContractsWithBills(); RefreshLists(); }); });
    connect(SpeedButton12, &QPushButton::clicked, this, [this] {
        PopupMenu1->popup(SpeedButton12->mapToGlobal(QPoint(SpeedButton12->height(), SpeedButton12->height())));
    });

    PopupMenu2 = new QMenu(this);
    N1 = PopupMenu2->addAction(LangText("Print bill", "הדפסת חשבון"));
    MenuItem1 = PopupMenu2->addAction(LangText("Print bill with unreported items", "הדפסת חשבון הכולל סעיפים ללא ביצוע"));
    N3 = PopupMenu2->addAction(LangText("Space bill grouped by spaces", "חשבון חללי מקובץ לחללים"));
    N4 = PopupMenu2->addAction(LangText("Space bill without space detail", "חשבון חללי ללא פרוט חללים"));
    N10 = PopupMenu2->addAction(LangText("Summary page only", "דף סיכום בלבד"));
    N8 = PopupMenu2->addAction(LangText("Print directly to the printer", "הדפסה ישירות למדפסת"));
    N9 = PopupMenu2->addAction(LangText("Print directly to the printer, summary page only",
                                        "הדפסה ישירות למדפסת דף סיכום בלבד"));
    // The position in this list is the value of m_printMode that PrintRow switches on: 0 regular,
    // 1 with unreported items, 2 grouped by spaces, 3 without space detail.
    const QList<QAction *> modes{N1, MenuItem1, N3, N4};
    for (int i = 0; i < modes.size(); ++i)
        connect(modes[i], &QAction::triggered, this, [this, i] {
            guarded([&] {
                // The choice outlasts this printout: the summary-only and direct-to-printer
                // entries below print in the mode chosen last.
                m_printMode = i;
                PrintRow(false, false);
            });
        });
    connect(N10, &QAction::triggered, this, [this] { guarded([&] { PrintRow(false, true); }); });
    // The two direct entries take all the selected rows, while the preview entries above show the
    // current row alone.
    connect(N8, &QAction::triggered, this, [this] { guarded([&] { PrintSelectedRows(false); }); });
    connect(N9, &QAction::triggered, this, [this] { guarded([&] { PrintSelectedRows(true); }); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] {
        PopupMenu2->popup(SpeedButton2->mapToGlobal(QPoint(0, SpeedButton2->height())));
    });
}

void TMainDS::setupStationColumns(TNukGrid &grid)
{
    // One column for each station, bound to a field named after its number, for example htm3 for
    // station 3. The cell drawing recognises these columns by the same prefix.
    for (const auto &[n, teur] : m_stations)
        grid.AddColumn(QStringLiteral("htm%1").arg(n), teur, 70);
}

void TMainDS::setupListColumns()
{
    const bool client = m_dm.IsCustomer1000Or1070();
    // Kept for comparison: showEvent rebuilds the columns when the stations no longer match this
    // list.
    m_stations = Lists->Stations();
    for (TNukGrid *g : {NukGrid1, GridHoz}) {
        TNukGrid::ColumnBatch batch(*g);
        g->ClearColumns();
        g->AddColumn(QStringLiteral("TeurPr"), LangText("Project", "פרויקט"), 110);
        g->AddColumn(QStringLiteral("TeurTpr"), LangText("Contract", "תת פרויקט"), 120);
        g->AddColumn(QStringLiteral("Hoz_KblName"), LangText("Contractor", "קבלן"), 110);
        // Columns that describe a bill exist only in the bills grid; the project, the contract,
        // the contractor, the stations and the round are common to both.
        if (g == NukGrid1) {
            g->AddColumn(QStringLiteral("Num"), LangText("Bill", "חש'"), 42);
            g->AddColumn(QStringLiteral("SofiStr"), LangText("Final", "סופי"), 42);
            g->AddColumn(QStringLiteral("WorkMon"), LangText("Month", "חודש"), 50);
            g->AddColumn(QStringLiteral("MoedTash"), LangText("Payment date", "מועד תשלום"), 80);
            g->AddColumn(QStringLiteral("Tkz"), LangText("Contract", "חוזה"), 85).TitleCaption =
                LangText("Contract", "חוזה");
            g->AddColumn(QStringLiteral("TotMiztaber"), LangText("Cumulative", "מצטבר"), 85);
            g->AddColumn(QStringLiteral("AhuzBtz"), LangText("% done", "% ביצוע"), 55);
            g->AddColumn(QStringLiteral("ThisMonTash"), LangText("To pay", "לתשלום"), 85);
        }
        setupStationColumns(*g);
        g->AddColumn(QStringLiteral("HatimaDays"), LangText("Signature delay", "עכוב בחתימה"), 60);
        g->AddColumn(QStringLiteral("TeurSugSevev"), LangText("Round type", "סוג סבב"), 80);
        if (g == NukGrid1) {
            g->AddColumn(QStringLiteral("Eikuv"), LangText("Held", "מעוכב"), 45);
            g->AddColumn(QStringLiteral("MovedToHH"), LangText("Transferred", "הועבר להנה\"ח"), 55);
            if (client) {
                g->AddColumn(QStringLiteral("Remarks"), LangText("Engagement remarks", "הערות התקשרות"), 120);
                g->AddColumn(QStringLiteral("Mihtav1"), LangText("Letter 1 sent", "שליחת מכתב 1"), 70);
                g->AddColumn(QStringLiteral("Mihtav2"), LangText("Letter 2 sent", "שליחת מכתב 2"), 70);
            }
        }
    }
}

void TMainDS::buildGrids()
{
    NukGrid1 = new TNukGrid(Splitter);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(Lists->DS);
    GridHoz = new TNukGrid(Splitter);
    GridHoz->setObjectName(QStringLiteral("GridHoz"));
    GridHoz->SetDataSource(Lists->DS_HOZ);
    for (TNukGrid *g : {NukGrid1, GridHoz}) {
        g->ReadOnly = true;
        // The selection is what SelectedKeys reads for signing, mailing and printing several rows.
        g->Options |= dgMultiSelect;
        g->ShowColHint = true;
        g->CustomDrawing = true;
        // Signature columns and the days since the last signature stand
        // out; the other cells of a held bill are tinted.
        g->OnDrawColumnCell = [this](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                     TGridDrawState state) {
            // The current and the selected rows keep the grid's own colours.
            if (!grid.CurrentRec && !(state & (gdSelected | gdFocused))) {
                // Lower case, so the spelling of the field name does not matter. Station cells and
                // the delay column are tested first and keep their colour on a held bill as well.
                const QString f = column.FieldName.toLower();
                if (f.startsWith(QLatin1String("htm")) || f == QLatin1String("hatimadays"))
                    grid.Canvas().Brush = QColor(0xFF, 0xEB, 0xE1);
                else if (&grid == NukGrid1 && Lists->Query->Active() && !Lists->Query->IsEmpty()
                         && Lists->Query->FieldByName(QStringLiteral("Eikuv")).AsInteger() == 1)
                    grid.Canvas().Brush = QColor(0xFF, 0xE9, 0xD2);
            }
            // The drawing itself stays with the grid; the handler only changes the brush
            // beforehand.
            grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
        };
    }
    // Each list reports to the tabs only in its own mode, so a change in the hidden list cannot
    // move them to a row that nobody sees.
    connect(Lists->DS, &TDataSource::dataChanged, this, [this] {
        if (Lists->IsBillsMode())
            guarded([this] { rowChanged(); });
    });
    connect(Lists->DS_HOZ, &TDataSource::dataChanged, this, [this] {
        if (Lists->IsContractsMode())
            guarded([this] { rowChanged(); });
    });
    NukGrid1->OnDblClick = [this](TNukGrid &) { guarded([this] { PrintDefault(); }); };
    GridHoz->OnDblClick = NukGrid1->OnDblClick;
    GridHoz->hide();
}

void TMainDS::buildTabs()
{
    PageControl1 = new QTabWidget(Splitter);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages get no parent here because addTab takes them over. Their order on screen differs
    // from the numbers in their names, so other methods find a tab by its widget and not by a
    // fixed position.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet4 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet5 = new QWidget;
    PageControl1->addTab(TabSheet1, LangText("Bill details", "פרטי חשבון"));
    PageControl1->addTab(TabSheet2, LangText("Approval log", "לוג אישורים"));
    PageControl1->addTab(TabSheet4, LangText("Files", "קבצים"));
    PageControl1->addTab(TabSheet3, LangText("Development expenses", "הוצאות יזמות"));
    PageControl1->addTab(TabSheet5, LangText("Control", "בקרה"));
    ExpensePanel = TExpenseInfoForm::EmbedInTab(m_dm.DB, TabSheet3);
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged, at a time when the lists have no row.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { guarded([this] { PageControl1Change(); }); });

    // Details: the bill's figures.
    auto *fig = new QGridLayout(TabSheet1);
    // The first text of each pair is the field of the bills query, the second its caption.
    // showFigures looks the fields up by these names, and one that the query lacks stays blank.
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("Tkz"), LangText("Contract total", "חוזה סה\"כ")},
        {QStringLiteral("Ragil"), LangText("Regular", "רגיל")},
        {QStringLiteral("Harig"), LangText("Deviation", "חריג")},
        {QStringLiteral("Tosefet"), LangText("Addition", "תוספת")},
        {QStringLiteral("Dayar"), LangText("Tenant", "דייר")},
        {QStringLiteral("Kizuz"), LangText("Offset", "קיזוז")},
        {QStringLiteral("Ragil_Mon"), LangText("Regular this bill", "רגיל בחשבון זה")},
        {QStringLiteral("Harig_Mon"), LangText("Deviation this bill", "חריג בחשבון זה")},
        {QStringLiteral("Tosefet_Mon"), LangText("Addition this bill", "תוספת בחשבון זה")},
        {QStringLiteral("Dayar_Mon"), LangText("Tenant this bill", "דייר בחשבון זה")},
        {QStringLiteral("Kizuz_Mon"), LangText("Offset this bill", "קיזוז בחשבון זה")},
        {QStringLiteral("Hit_Mon"), LangText("Escalation", "היתיקרות")},
        {QStringLiteral("Mik_Mon"), LangText("Advance", "מקדמה")},
        {QStringLiteral("Eikavon_Mon"), LangText("Retention", "עכבון")},
        {QStringLiteral("Haf_Mon"), LangText("Deductions", "הפחתות")},
        {QStringLiteral("Rem"), LangText("Remarks", "הערות")},
        {QStringLiteral("RemForPrint"), LangText("Remarks for print", "הערות להדפסה")}};
    // Six figures to a column pair. Item 7 lands in row 1, with its label in column 2 and its
    // value in column 3. The 17 items fill columns 0 to 5 and rows 0 to 5, which leaves column 6
    // to stretch and rows 6 and 7 to the new items; a nineteenth item would run into column 6.
    for (int i = 0; i < items.size(); ++i) {
        fig->addWidget(new QLabel(items[i].second, TabSheet1), i % 6, (i / 6) * 2);
        auto *value = new QLabel(TabSheet1);
        value->setObjectName(QStringLiteral("Fig_") + items[i].first);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(110);
        fig->addWidget(value, i % 6, (i / 6) * 2 + 1);
        Figures << qMakePair(items[i].first, value);
    }
    fig->setColumnStretch(6, 1);
    // The contract's new items of the bill under its figures.
    auto *newItemsLabel = new QLabel(LangText("New items - items created this month, not necessarily reported this month",
                                              "סעיפים חדשים - סעיפים שהוקמו החודש אך לא בהכרח דווחו החודש"),
                                     TabSheet1);
    newItemsLabel->setObjectName(QStringLiteral("LabelHarigim"));
    fig->addWidget(newItemsLabel, 6, 0, 1, 7);
    NukGrid4 = new TNukGrid(TabSheet1);
    NukGrid4->setObjectName(QStringLiteral("NukGrid4"));
    NukGrid4->ReadOnly = true;
    NukGrid4->SetDataSource(Tabs->DS_Harigim);
    const std::array<std::array<const char *, 3>, 16> newItemColumns{{
        {"Sa", "Item", "סעיף"},
        {"Teur", "Description", "תאור"},
        {"LookYm", "Unit", "י\"מ"},
        {"Kam", "Quantity", "כמות"},
        {"KamM", "Control Quantity", "כמות לבקרה"},
        {"Prc", "Price", "מחיר"},
        {"Shk", "Cost", "עלות"},
        {"LookSug", "Type", "סוג"},
        {"DoSikum", "Summed", "לסיכום"},
        {"TeurMash", "Resource", "משאב"},
        {"AhuzHan", "Discount %", "% הנחה"},
        {"IsMeushar", "Approved", "מאושר"},
        {"IsRejected", "Refused", "מסורב"},
        {"UserNameInserted", "Entered By", "הוזן ע\"י"},
        {"UserNameUpdated", "Updated By", "עודכן ע\"י"},
        {"TimeInserted", "Created", "ת. הקמה"},
    }};
    // Fields that begin with "Te" hold descriptions and get 220 pixels, the rest 80: Teur and
    // TeurMash are wide, TimeInserted is not.
    for (const auto &c : newItemColumns)
        NukGrid4->AddColumn(QLatin1String(c[0]), LangText(c[1], c[2]), c[0][0] == 'T' && c[0][1] == 'e' ? 220 : 80);
    NukGrid4->ApplyColumns();
    fig->addWidget(NukGrid4, 7, 0, 1, 7);
    fig->setRowStretch(7, 1);

    // Log: stations with their responsible people, and the round's log.
    auto *log = new QHBoxLayout(TabSheet2);
    NukGrid2 = new TNukGrid(TabSheet2);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->ReadOnly = true;
    NukGrid2->SetDataSource(Tabs->DS_HotmimList);
    NukGrid2->AddColumn(QStringLiteral("Tahana"), LangText("Station", "תחנה"), 45);
    NukGrid2->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 110);
    NukGrid2->AddColumn(QStringLiteral("UserName"), LangText("Approver", "מאשר"), 110);
    NukGrid2->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 80);
    NukGrid2->AddColumn(QStringLiteral("Ahrai"), LangText("Responsible", "אחראי"), 200);
    NukGrid3 = new TNukGrid(TabSheet2);
    NukGrid3->setObjectName(QStringLiteral("NukGrid3"));
    NukGrid3->ReadOnly = true;
    NukGrid3->ShowColHint = true;
    NukGrid3->SetDataSource(Tabs->DS_Log);
    NukGrid3->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 145);
    NukGrid3->AddColumn(QStringLiteral("UserName"), LangText("User", "משתמש"), 110);
    NukGrid3->AddColumn(QStringLiteral("IsReject"), LangText("Refusal", "סרוב"), 45);
    NukGrid3->AddColumn(QStringLiteral("IsBitulSevev"), LangText("Round cancelled", "ביטול סבב"), 60);
    NukGrid3->AddColumn(QStringLiteral("EikuvHatima"), LangText("Hold", "עכוב"), 45);
    NukGrid3->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 260);
    log->addWidget(NukGrid2, 2);
    log->addWidget(NukGrid3, 3);

    // Files: the bill's, the contract's and (client edition) guarantees.
    auto *files = new QHBoxLayout(TabSheet4);
    auto *billSide = new QVBoxLayout;
    auto *fileButtons = new QHBoxLayout;
    SpeedButton5 = button(TabSheet4, "SpeedButton5", LangText("New", "חדש"));
    SpeedButton8 = button(TabSheet4, "SpeedButton8", LangText("Delete", "מחק"));
    SpeedButton11 = button(TabSheet4, "SpeedButton11", two("File", "Open", "פתח", "קובץ"));
    for (QPushButton *b : {SpeedButton5, SpeedButton8, SpeedButton11})
        fileButtons->addWidget(b);
    fileButtons->addStretch(1);
    billSide->addLayout(fileButtons);
    NukGrid5 = new TNukGrid(TabSheet4);
    NukGrid5->setObjectName(QStringLiteral("NukGrid5"));
    NukGrid5->ReadOnly = true;
    NukGrid5->SetDataSource(Tabs->DS_Files);
    NukGrid5->AddColumn(QStringLiteral("Mis"), LangText("No.", "מספר"), 45);
    NukGrid5->AddColumn(QStringLiteral("Teur"), LangText("Bill file", "קובץ חשבון"), 170);
    NukGrid5->AddColumn(QStringLiteral("FileName"), LangText("File", "קובץ"), 120);
    billSide->addWidget(NukGrid5);
    files->addLayout(billSide, 1);
    NukGrid6 = new TNukGrid(TabSheet4);
    NukGrid6->setObjectName(QStringLiteral("NukGrid6"));
    NukGrid6->ReadOnly = true;
    NukGrid6->SetDataSource(Tabs->DS_HozFiles);
    NukGrid6->AddColumn(QStringLiteral("FileNum"), LangText("No.", "מספר"), 45);
    NukGrid6->AddColumn(QStringLiteral("Teur"), LangText("Contract file", "קובץ חוזה"), 170);
    NukGrid6->AddColumn(QStringLiteral("Path"), LangText("Path", "נתיב"), 150);
    files->addWidget(NukGrid6, 1);
    GuaranteesGrid = new TNukGrid(TabSheet4);
    GuaranteesGrid->setObjectName(QStringLiteral("GuaranteesGrid"));
    GuaranteesGrid->ReadOnly = true;
    GuaranteesGrid->SetDataSource(Tabs->DS_Arvuyot);
    for (const auto &[f, t, w] : {std::tuple{"Number", "מספר ערבות", 80}, std::tuple{"TeurType", "סוג", 80},
                                  std::tuple{"Sum", "סכום", 80}, std::tuple{"ExpirationDate", "ת.פ מקורי", 80},
                                  std::tuple{"ExpirationDate1", "ת.פ מוארך", 80}, std::tuple{"BankName", "בנק", 80},
                                  std::tuple{"file", "קובץ מצורף", 100}})
        GuaranteesGrid->AddColumn(QLatin1String(f), QString::fromUtf8(t), w);
    files->addWidget(GuaranteesGrid, 2);
    // Hidden until the first showEvent, which shows it for customers 1000 and 1070.
    GuaranteesGrid->hide();

    connect(SpeedButton5, &QPushButton::clicked, this, [this] {
        guarded([&] {
            // A file is attached to a bill by its number. The list can also hold contracts without
            // a bill, whose Num is null, and nothing can be attached to those.
            if (!Lists->IsBillsMode() || Lists->Query->IsEmpty() || Lists->Query->FieldByName(QStringLiteral("Num")).IsNull())
                return;
            const QString file = QFileDialog::getOpenFileName(this, LangText("Attach a file", "צרף קובץ"));
            if (!file.isEmpty())
                Tabs->AddBillFile(file);
        });
    });
    connect(SpeedButton8, &QPushButton::clicked, this, [this] { guarded([&] { Tabs->DeleteBillFile(); }); });
    connect(SpeedButton11, &QPushButton::clicked, this, [this] {
        guarded([&] {
            QString path;
            // Decides which of the two file lists is meant: the bill's when its grid has the focus
            // or when there is no contract file, otherwise the contract's current row.
            if (NukGrid5->hasFocus() || !Tabs->Tb_HozFiles->Active() || Tabs->Tb_HozFiles->IsEmpty())
                path = Tabs->BillFilePath();
            else {
                path = Tabs->Tb_HozFiles->FieldByName(QStringLiteral("Path")).AsString();
                // A bare name such as plan.pdf is completed to a full path by the contract terms;
                // a path with a slash of either kind is used as it stands.
                if (!path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char('/')))
                    path = m_dm.Terms->GetFullHozFileName(path);
            }
            // The file is opened as a document, never run.
            if (!path.isEmpty())
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
    });
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);
}

void TMainDS::fillProjectList()
{
    m_prList->Close();
    QString extra;
    // The find text counts only while the filter button is pressed, so releasing the button brings
    // back the full list.
    if (m_prHelp && m_prHelp->FilterBtn && m_prHelp->FilterBtn->isChecked())
        extra = QStringLiteral(" AND ") + BuildSearchCondition(QStringLiteral("Teur"), m_prHelp->FilterText->text());
    // The first half of the union makes the "all" row. Its code is null, NULLS FIRST keeps it on
    // top, and readFilters turns the null code into "no filter".
    m_prList->SetSQL({QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(:All AS varchar(50)) AS Teur UNION ALL "
                                     "SELECT Pr,Teur FROM Pr WHERE ")
                          + m_dm.Projects->ProjectFilter() + extra,
                      QStringLiteral("ORDER BY 1 NULLS FIRST")});
    // The position of the ORDER BY line within the SQL lines, counted from 0. It has to be changed
    // together with the list above.
    m_prList->OrederByLineNum = 1;
    m_prList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    // ProjectFilter put its own parameters into the text, and they must get their values before
    // the query opens.
    m_dm.Projects->BindProjectFilter(m_prList->Params());
    m_prList->Open();
    // A project asked for by PreselectContract is picked once and then forgotten, so a later
    // refill leaves the user's own choice alone.
    if (!RememberedPr.isEmpty()) {
        m_prList->Locate(QStringLiteral("Pr"), RememberedPr);
        RememberedPr.clear();
    }
    NukListBoxNoDb1->RefreshText();
}

void TMainDS::fillContractList()
{
    m_tprList->Close();
    // With no project chosen the list consists of the "all" row alone, since a contract's code has
    // a meaning only within its project.
    const QString pr = NukListBoxNoDb1->CodeIsNull ? QString() : NukListBoxNoDb1->CodeText;
    QStringList sql{QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Tpr,CAST(:All AS varchar(50)) AS Teur,"
                                   "CAST(NULL AS varchar(50)) AS Hoz_KblName")};
    if (!pr.isEmpty()) {
        // Num=0 picks the row of the contract itself.
        QString where = QStringLiteral("WHERE Pr=:Pr AND Num=0");
        if (m_tprHelp && m_tprHelp->FilterBtn && m_tprHelp->FilterBtn->isChecked() && !m_tprHelp->FilterText->text().isEmpty())
            where += QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("Teur"), m_tprHelp->FilterText->text())
                + QStringLiteral(" OR ") + BuildSearchCondition(QStringLiteral("Hoz_KblName"), m_tprHelp->FilterText->text())
                + QLatin1Char(')');
        sql << QStringLiteral("UNION ALL SELECT Tpr,Teur,Hoz_KblName FROM Tpr ") + where;
    }
    sql << QStringLiteral("ORDER BY 1 NULLS FIRST");
    m_tprList->SetSQL(sql);
    m_tprList->OrederByLineNum = int(sql.size()) - 1;
    m_tprList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    // The parameter exists in the text only when a project was chosen, so it is bound under the
    // same condition.
    if (!pr.isEmpty())
        m_tprList->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    m_tprList->Open();
    if (!RememberedTpr.isEmpty()) {
        m_tprList->Locate(QStringLiteral("Tpr"), RememberedTpr);
        RememberedTpr.clear();
    }
    NukListBoxNoDb2->RefreshText();
}

void TMainDS::fillContractorList()
{
    m_kblList->Close();
    QString where = QStringLiteral("WHERE b.Sug_IsKbl=1");
    // One search text is tried on the name, the code, SpkHH and Hp. The number is cast to text so
    // that it can be searched like the others, and the brackets keep the ORs from undoing the
    // Sug_IsKbl condition.
    if (m_kblHelp && m_kblHelp->FilterBtn && m_kblHelp->FilterBtn->isChecked()) {
        const QString t = m_kblHelp->FilterText->text();
        where += QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("a.Name"), t) + QStringLiteral(" OR ")
            + BuildSearchCondition(QStringLiteral("CAST(a.Spk AS varchar(20))"), t) + QStringLiteral(" OR ")
            + BuildSearchCondition(QStringLiteral("b.SpkHH"), t) + QStringLiteral(" OR ")
            + BuildSearchCondition(QStringLiteral("b.Hp"), t) + QLatin1Char(')');
    }
    m_kblList->SetSQL({QStringLiteral("SELECT CAST(NULL AS integer) AS Spk,CAST(:All AS varchar(50)) AS Name,"
                                      "CAST(NULL AS varchar(20)) AS SpkHH,CAST(NULL AS varchar(20)) AS Hp UNION ALL "
                                      "SELECT a.Spk,a.Name,b.SpkHH,b.Hp FROM Spk a INNER JOIN SpkToSpkHH b ON (a.Spk=b.Spk) ")
                           + where,
                       QStringLiteral("ORDER BY 1 NULLS FIRST")});
    m_kblList->OrederByLineNum = 1;
    m_kblList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    m_kblList->Open();
    NukListBoxNoDb4->RefreshText();
}

void TMainDS::readFilters()
{
    // Writes straight into the filter that Lists uses, through a reference; nothing happens until
    // Lists reads its rows again.
    TApprovalFilter &f = Lists->Filter;
    f.pr = NukListBoxNoDb1->CodeIsNull ? QString() : NukListBoxNoDb1->CodeText;
    f.tpr = NukListBoxNoDb2->CodeIsNull ? QString() : NukListBoxNoDb2->CodeText;
    // No contractor is an invalid QVariant and not 0, because 0 would be a code to search for.
    f.spk = NukListBoxNoDb4->CodeIsNull || NukListBoxNoDb4->CodeText.isEmpty() ? QVariant()
                                                                                 : QVariant(NukListBoxNoDb4->CodeText.toLongLong());
    // The months are copied even when they do not count; these flags tell the query whether to
    // look at them.
    f.allWorkMonths = !RadioButton1->isChecked();
    f.workMonthFrom = NukMonth1->asDateTime();
    f.workMonthTo = NukMonth2->asDateTime();
    f.allPaymentDates = !RadioButton3->isChecked();
    f.paymentFrom = NukMonth3->asDateTime();
    f.paymentTo = NukMonth4->asDateTime();
    // The index of the checked button is the filter value, so the order in which buildTopPanel
    // adds the buttons has a meaning.
    for (int i = 0; i < SignatureItems.size(); ++i)
        if (SignatureItems[i]->isChecked())
            f.signatures = i;
    for (int i = 0; i < KindItems.size(); ++i)
        if (KindItems[i]->isChecked())
            f.sug = i;
    f.hideAdish = CheckBox2->isChecked();
    f.allContracts = CheckBox1->isChecked();
    f.ignoreResponsible4to10 = CheckBox9->isChecked();
}

void TMainDS::RefreshLists()
{
    // The order is fixed: the filter first, then the lists that use it, and the tabs last, once
    // there is a current row to follow.
    readFilters();
    Lists->RefreshLists();
    // Reading the list reports row changes, which may already have stored a key. Clearing it
    // afterwards makes the last call reopen the tabs even if the same row is current again, since
    // its data may be new.
    m_lastKey.clear();
    // Every title whole once the list's fields are known.
    for (TNukGrid *g : {NukGrid1, GridHoz, NukGrid4})
        WidenGridColumnsToFit(*g);
    rowChanged();
}

void TMainDS::monthChanged(TNukMonth &sender)
{
    if (m_adjusting)
        return;
    // Moving the other end raises this event once more; the flag stops it from coming back in
    // here.
    m_adjusting = true;
    // Each range stays ordered: a "from" later than its "to" moves the
    // other end along, and the other way round.
    if (NukMonth2->asDateTime() < NukMonth1->asDateTime())
        (&sender == NukMonth1 ? NukMonth2 : NukMonth1)
            ->SetAsDateTime((&sender == NukMonth1 ? NukMonth1 : NukMonth2)->asDateTime());
    // The end the user touched is kept and the other one follows. With a range from March to June,
    // setting the end to January moves the start to January, and setting the start to August moves
    // the end to August.
    if (NukMonth4->asDateTime() < NukMonth3->asDateTime())
        (&sender == NukMonth3 ? NukMonth4 : NukMonth3)
            ->SetAsDateTime((&sender == NukMonth3 ? NukMonth3 : NukMonth4)->asDateTime());
    m_adjusting = false;
    if (!m_firstShow)
        guarded([this] { RefreshLists(); });
}

void TMainDS::SetMode(int mode)
{
    // The mode is stored in Lists first, because the visibility rules and the readers of the
    // current row all ask Lists for it.
    Lists->SetMode(mode == 1 ? TApprovalLists::Contracts : TApprovalLists::Bills);
    m_adjusting = true;
    // The transfer filter does not exist for contracts and its button is about to be hidden, so
    // the choice falls back to "all". The flag keeps this from refreshing by itself, as a refresh
    // follows below.
    if (Lists->IsContractsMode() && SignatureItems[3]->isChecked())
        SignatureItems[0]->setChecked(true);
    m_adjusting = false;
    applyModeVisibility();
    if (!m_firstShow)
        RefreshLists();
}

void TMainDS::applyModeVisibility()
{
    const bool bills = Lists->IsBillsMode();
    const bool client = m_dm.IsCustomer1000Or1070();
    NukGrid1->setVisible(bills);
    GridHoz->setVisible(!bills);
    GroupBox1->setVisible(bills);
    GroupBox5->setVisible(bills);
    // A hidden choice must not stay checked, which SetMode sees to before it calls this.
    SignatureItems[3]->setVisible(bills);
    SpeedButton2->setVisible(bills);
    SpeedButton15->setVisible(bills);
    SpeedButton12->setVisible(bills);
    SpeedButton29->setVisible(bills);
    // Depends on a right as well as on the mode, so it is decided here on every switch. Buttons
    // that depend on a right alone are set once in showEvent.
    SpeedButton42->setVisible(bills && m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateEikuv")));
    SpeedButton14->setVisible(bills && client);
    NukGrid5->setVisible(bills);
    SpeedButton5->setVisible(bills);
    SpeedButton8->setVisible(bills);
    // Tabs are hidden and not removed, so their pages and the order stay. rowChanged asks the same
    // visibility before it fills the expense tab.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet1), bills);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), bills && client);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet5), bills && BillControlTabShown(m_dm));
}

void TMainDS::PageControl1Change()
{
    // The control page is built only while its tab is in front. rowChanged calls this for a new
    // row and the tab signal calls it on opening, so the page catches up when it comes into view.
    if (PageControl1->currentWidget() != TabSheet5 || !PageControl1->isTabVisible(PageControl1->indexOf(TabSheet5)))
        return;
    TNukTable &list = *Lists->CurrentDataset();
    if (!list.Active() || list.IsEmpty())
        return;
    ShowBillControl(m_dm, TabSheet5, Lists->CurrentPr(), Lists->CurrentTpr(),
                    Lists->IsBillsMode() ? Lists->CurrentNum() : 0);
}

void TMainDS::rowChanged()
{
    // Field changes of the row (an approval's writes) report too: the tabs
    // follow the row only when it is another one.
    const QString key = Lists->CurrentPr() + QLatin1Char('\x1f') + Lists->CurrentTpr() + QLatin1Char('\x1f')
        + QString::number(Lists->CurrentNum()) + QLatin1Char('\x1f') + QString::number(int(Lists->Mode()));
    // Done before the key is compared, because a change in the same row, such as a signature just
    // written, can alter the figures.
    showFigures();
    // The key joins the project, contract, number and mode with a separator character, so project
    // 1 with contract 23 cannot look like project 12 with contract 3.
    if (key == m_lastKey)
        return;
    // Stored before the tabs reopen: a further change reported meanwhile for the same row finds
    // its key already here and stops.
    m_lastKey = key;
    Tabs->Reopen();
    PageControl1Change();
    if (PageControl1->isTabVisible(PageControl1->indexOf(TabSheet3)))
        ShowExpenseOrder();
}

void TMainDS::ShowExpenseOrder()
{
    if (!ExpensePanel)
        return;
    // The bills list carries the contract's link: no further read.
    TNukTable &list = *Lists->CurrentDataset();
    QStringList link;
    // The four values are collected in the order in which ShowExpenseOrder takes them. The loop
    // ends at the first one that is missing or null, so fewer than four means that there is no
    // complete link and the panel is cleared.
    if (list.Active() && !list.IsEmpty())
        for (const char *name : {"ExpensePr", "ExpenseOrderNum", "ExpenseSaif", "ExpenseGrp"}) {
            TField *f = list.FindField(QLatin1String(name));
            if (!f || f->IsNull())
                break;
            link << f->AsString().trimmed();
        }
    if (link.size() < 4)
        ExpensePanel->ClearInfo();
    else
        ExpensePanel->ShowExpenseOrder(m_dm.DB, link[0].toInt(), link[1], link[2], link[3]);
}

void TMainDS::showFigures()
{
    TNukTable &q = *Lists->Query;
    // Without a row the labels are emptied, so that the figures of the last bill do not remain on
    // the screen.
    const bool row = q.Active() && !q.IsEmpty();
    for (const auto &[field, label] : Figures) {
        const TField *f = row ? q.FindField(field) : nullptr;
        label->setText(f ? f->DisplayText() : QString());
    }
}

QList<QVariantList> TMainDS::SelectedKeys() const
{
    TNukGrid *grid = Lists->IsBillsMode() ? NukGrid1 : GridHoz;
    TNukTable &list = *Lists->CurrentDataset();
    QList<QVariantList> keys;
    // One selected row is treated like none: the list comes back empty, and PrintSelectedRows then
    // falls back to the current row.
    if (grid->SelectedRows().size() < 2 || !list.Active())
        return keys;
    // Reading the keys moves the list itself from row to row, so the place is remembered here and
    // restored at the end.
    const TBookmark here = list.GetBookmark();
    for (TBookmark b : grid->SelectedRows()) {
        // A selection can outlive its row when the list is read again; such a bookmark is skipped.
        if (!list.BookmarkValid(b))
            continue;
        list.GotoBookmark(b);
        keys << QVariantList{list.FieldByName(QStringLiteral("Pr")).Value(), list.FieldByName(QStringLiteral("Tpr")).Value(),
                             list.FieldByName(QStringLiteral("Num")).Value()};
    }
    if (list.BookmarkValid(here))
        list.GotoBookmark(here);
    return keys;
}

void TMainDS::PrintRow(bool print, bool summaryOnly)
{
    // A row without a bill number is a contract shown without a bill, so there is nothing to
    // print.
    if (!m_printer || !Lists->IsBillsMode() || Lists->Query->IsEmpty()
        || Lists->Query->FieldByName(QStringLiteral("Num")).IsNull())
        return;
    const QString pr = Lists->CurrentPr(), tpr = Lists->CurrentTpr();
    const int num = Lists->CurrentNum();
    // The data module's project and contract lists are put back however
    // the printing ends.
    const QString keepPr = m_dm.Tb_Pr->Active() && !m_dm.Tb_Pr->IsEmpty()
        ? m_dm.Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString()
        : QString();
    const QString keepTpr = m_dm.Tb_Tpr->Active() && !m_dm.Tb_Tpr->IsEmpty()
        ? m_dm.Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString()
        : QString();
    // A destructor does the restoring, so it runs after a normal end, after the user's abort and
    // after an error alike.
    struct TRestore
    {
        TDM &dm;
        QString pr, tpr;
        ~TRestore()
        {
            // It may run while another exception is on its way, and an exception leaving it then
            // would end the program. A failed restore is therefore swallowed.
            try {
                // Opened without a condition, since LocateBill left the list holding the printed
                // bill's project alone. If no project was current before, the rest is left out.
                dm.Projects->OpenProjects();
                if (!pr.isEmpty() && dm.Tb_Pr->Locate(QStringLiteral("Pr"), pr)) {
                    dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
                    dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
                }
            } catch (...) {
            }
        }
    } restore{m_dm, keepPr, keepTpr};
    m_printer->LocateBill(pr, tpr, num);
    // A bill grouped by spaces is a contract by spaces' print: any other
    // contract prints its regular bill then (as from the bills tab), not
    // a failure over the spaces it has not.
    int mode = m_printMode;
    // Only the local copy changes. m_printMode keeps the user's choice, so the next contract with
    // spaces is grouped again.
    if (mode == 2 && !m_dm.IsSpaceContract(num))
        mode = 0;
    // The printer is shared with other windows and keeps its mode between printouts, so one of the
    // four is set explicitly each time.
    switch (mode) {
    case 1: m_printer->SetModeWithUnreportedItems(); break;
    case 2: m_printer->SetModeGroupedBySpaces(); break;
    case 3: m_printer->SetModeSpacesWithoutDetail(); break;
    default: m_printer->SetModeRegular(); break;
    }
    // A framework contract prints its framework bill; the summary-only
    // choice does not apply to it.
    if (m_dm.IsFrameworkContract(pr, tpr))
        m_printer->PrintFrameworkBill(num, QString(), true, print, Lists->Query);
    else
        m_printer->PrintBillEx(print, QString(), Lists->Query, summaryOnly);
}

void TMainDS::PrintSelectedRows(bool summaryOnly)
{
    // The keys are gathered before the first bill is printed, so the loop does not depend on the
    // grid's selection staying as it was.
    const QList<QVariantList> keys = SelectedKeys();
    if (keys.size() < 2) {
        PrintRow(true, summaryOnly);
        return;
    }
    for (const QVariantList &key : keys) {
        // Each bill is made current in the list first, because PrintRow prints the current row;
        // one that has left the list meanwhile is skipped. An exception from one bill ends the
        // loop, and those after it are not printed.
        if (Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"), QVariant(key)))
            PrintRow(true, summaryOnly);
    }
}

void TMainDS::PrintDefault()
{
    const int mode = TApprovalTabs::DefaultPrintMode();
    // A negative answer means that nothing is to be printed; the other values are numbers of
    // m_printMode.
    if (mode < 0)
        return;
    m_printMode = mode;
    PrintRow(false, false);
}

void TMainDS::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A later opening keeps the filters as the user left them and only brings the stations and the
    // rows up to date.
    if (!m_firstShow) {
        guarded([this] {
            // Stations an administrator added or renamed since the last
            // opening get their columns now, without a restart.
            Lists->AddStationColumns();
            // The comparison covers both numbers and names, so renaming a station rebuilds the
            // columns as well.
            if (Lists->Stations() != m_stations)
                setupListColumns();
            RefreshLists();
        });
        return;
    }
    guarded([this] {
        const bool client = m_dm.IsCustomer1000Or1070();
        const bool super = CurrentUserIsSuperUser();
        for (QAction *a : {N2, N5, N11, N6})
            a->setEnabled(super);
        SpeedButton13->setVisible(m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("CancelAllHatimot")));
        SpeedButton29->setEnabled(m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdatePirteyHeshbon")));
        SpeedButton15->setEnabled(m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("Contracts_HH_MoveToHH_Enabled")));
        GuaranteesGrid->setVisible(client);
        // The month pickers: the start 12 months back unless it was left
        // open, the ends today.
        NukMonth1->LoadFromRegistry();
        // A start left open is recognised by its year and stays open. Any other saved value is
        // replaced: a window first opened in May starts its work range in May of the year before.
        if (NukMonth1->Year() > TNukMonth::NoStartYear)
            NukMonth1->SetAsDateTime(QDate::currentDate().addMonths(-12));
        NukMonth2->SetAsDateTime(QDate::currentDate());
        NukMonth3->LoadFromRegistry();
        if (NukMonth3->Year() > TNukMonth::NoStartYear)
            NukMonth3->SetAsDateTime(QDate::currentDate());
        NukMonth4->SetAsDateTime(QDate::currentDate());
        // The month boxes begin disabled to match the "all" choices made in buildTopPanel.
        NukMonth1->DisableInput();
        NukMonth2->DisableInput();
        NukMonth3->DisableInput();
        NukMonth4->DisableInput();
        // The lists must know the stations before the grids get columns for them. The project list
        // is filled before the contract list, which reads the chosen project.
        Lists->AddStationColumns();
        setupListColumns();
        fillProjectList();
        fillContractList();
        fillContractorList();
        applyModeVisibility();
        // Cleared only after the pickers are filled, so their change events start no refresh. If a
        // step above throws, the flag stays on and the next opening goes through the whole
        // preparation again.
        m_firstShow = false;
        Lists->SetMode(ModeContracts->isChecked() ? TApprovalLists::Contracts : TApprovalLists::Bills);
        RefreshLists();
    });
}

void TMainDS::closeEvent(QCloseEvent *event)
{
    // Only the starts of the ranges are saved; the ends are set to today when the window is first
    // shown in a new session.
    NukMonth1->SaveToRegistry();
    NukMonth3->SaveToRegistry();
    QWidget::closeEvent(event);
}

namespace {
// The order of the members is the order of dependence. Members are destroyed in reverse, so the
// window goes first, then the printer and the engine, and last the dialogs that the engine refers
// to.
struct TBillApprovalProgram
{
    std::unique_ptr<TApprovalDialogs> dialogs;
    std::unique_ptr<TApprovalEngine> engine;
    std::unique_ptr<THHctrl> printer;
    std::unique_ptr<TMainDS> window;
};
TBillApprovalProgram &billApprovalProgram()
{
    // Created on the first call and alive until the program ends. DestroyBillApprovalWindow
    // empties it earlier, after which it can be filled again.
    static TBillApprovalProgram program;
    return program;
}
} // namespace

namespace {
// The program's approval engine and bill printer, made once and shared by
// the approval window and the sub-project window's bills tabs.
void makeBillProgramServices(TDM &dm)
{
    TBillApprovalProgram &p = billApprovalProgram();
    // The engine stands for the whole set: if it is there, the dialogs and the printer were made
    // along with it, and calling this again changes nothing.
    if (p.engine)
        return;
    p.dialogs = std::make_unique<TApprovalDialogs>();
    p.engine = std::make_unique<TApprovalEngine>(dm.DB, *p.dialogs);
    // The count is the highest station number and not the number of rows: stations 1, 2 and 5 give
    // 5. An empty table gives 0 through COALESCE.
    p.engine->SetBillStationCount(
        int(SelectInteger(dm.DB, QStringLiteral("SELECT COALESCE(MAX(Tahana),0) AS Result FROM htmTahanotHH"))));
    p.printer = std::make_unique<THHctrl>(dm);
    // The printer needs the engine to choose the approvals page, so it is set before anything can
    // be printed. The printer only points to it; the program structure owns both.
    p.printer->Engine = p.engine.get();
    AttachBillPrintPages(*p.printer);
}
} // namespace

void InstallBillProgramServices(TDM &dm)
{
    makeBillProgramServices(dm);
    TBillApprovalProgram &p = billApprovalProgram();
    // Bills only borrows the two pointers, which is why DestroyBillApprovalWindow clears them
    // before the objects go.
    if (dm.Bills) {
        dm.Bills->Approvals = p.engine.get();
        dm.Bills->Printer = p.printer.get();
    }
}

TMainDS *ShowBillApprovalWindow(TDM &dm)
{
    TBillApprovalProgram &p = billApprovalProgram();
    // Closing the window merely hides it, so later calls find it here and show it again with its
    // filters.
    if (!p.window) {
        makeBillProgramServices(dm);
        p.window = std::make_unique<TMainDS>(dm, *p.engine, p.printer.get());
    }
    // Opened from a window shown modally (the sub-project window), a plain
    // window would sit behind it, blocked until it closes: it joins the
    // modal windows then, in front of the one it was opened from.
    if (!(p.window->isVisible() && p.window->windowModality() == Qt::ApplicationModal)) {
        // This is skipped for a window that is already visible and modal, as it could then be the
        // active modal window itself and would be taken for its own opener.
        QWidget *opener = QApplication::activeModalWidget();
        const Qt::WindowModality wanted = opener ? Qt::ApplicationModal : Qt::NonModal;
        if (p.window->windowModality() != wanted) {
            // Qt applies a new modality only to a window that is not visible, so it is hidden
            // first and shown again below.
            p.window->hide();
            p.window->setWindowModality(wanted);
        }
        // Asking for the id makes Qt create the native window. Before its first showing there
        // would otherwise be no window handle to attach to the opener.
        p.window->winId();
        if (QWindow *handle = p.window->windowHandle())
            handle->setTransientParent(opener ? opener->window()->windowHandle() : nullptr);
    }
    // Maximised, also where no window manager does it for the program.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        p.window->setGeometry(screen->availableGeometry());
    p.window->showMaximized();
    p.window->raise();
    p.window->activateWindow();
    return p.window.get();
}

void DestroyBillApprovalWindow()
{
    TBillApprovalProgram &p = billApprovalProgram();
    // The window goes first because it holds references to the engine and the printer. The printer
    // follows, since it points to the engine, and the dialogs come last.
    p.window.reset();
    // The pointers in Bills are cleared only if they lead to this engine, so services that someone
    // else installed there stay.
    if (DM && DM->Bills && DM->Bills->Approvals == p.engine.get()) {
        DM->Bills->Approvals = nullptr;
        DM->Bills->Printer = nullptr;
    }
    p.printer.reset();
    p.engine.reset();
    p.dialogs.reset();
}

void TMainDS::PreselectContract(const QString &pr, const QString &tpr)
{
    RememberedPr = pr;
    RememberedTpr = tpr;
    // Before the first showing the pickers have no lists yet. The remembered values wait for
    // showEvent, whose fill methods pick them up.
    if (m_firstShow)
        return;
    guarded([this] {
        // The project comes first, since the contract list is built for whichever project is
        // chosen at that moment.
        fillProjectList();
        fillContractList();
        RefreshLists();
    });
}

TMainDS *ShowBillApprovalWindowFor(TDM &dm, const QString &pr, const QString &tpr)
{
    TBillApprovalProgram &p = billApprovalProgram();
    if (!p.window) {
        makeBillProgramServices(dm);
        p.window = std::make_unique<TMainDS>(dm, *p.engine, p.printer.get());
    }
    // Comes before the window is shown, so a first opening already fills its pickers with this
    // contract and its list starts out filtered.
    p.window->PreselectContract(pr, tpr);
    return ShowBillApprovalWindow(dm);
}
