#include "HmFrame.h"
#include "BillFrame.h"
#include "CopyOrder.h"

#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceRules.h"
#include "InvoiceLineRules.h"
#include "InvoiceViews.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "Main.h"
#include "MainWindowServices.h"
#include "RowValues.h"
#include "UpdateHatimotForm.h"
#include "GuardedAction.h"
#include "InvoicePrintHook.h"
#include "InvoiceFormServices.h"
#include "TashForm.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/InvoiceJson.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/Settings.h"
#include "ui/controls/Hlp.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/BakaraForTpr.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Dunra {

using RowValues::I;
using RowValues::IsNull;
using RowValues::S;
using RowValues::Scalar;

namespace {

// The columns the list computes; never written back to the invoice.
const char *const kComputed[] = {"TotMeushar", "MeusharWithMam", "TotMugash", "LastHatima", "HatimaDays",
                                 "Kishur", "HP", "SpkSugTash", "TarRishumHH"};
const char *const kNotUpdatable = "TotMeushar;MeusharWithMam;TotMugash;LastHatima;HatimaDays;Kishur;LookSpk;HP;"
                                  "SpkSugTash;TarRishumHH;ExpensePr;ExpenseGrp;ExpenseSaif;ExpenseorderNum";

// A text searched inside invoice numbers: its own %, _ and \ are
// characters, not wildcards.
QString likeText(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('\t'));
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return t;
}

QGroupBox *choiceGroup(const QString &title, const QStringList &items, int columns, QButtonGroup *&group,
                       QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setVerticalSpacing(0);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items.at(i), box);
        group->addButton(item, i);
        grid->addWidget(item, i / columns, i % columns);
    }
    group->button(0)->setChecked(true);
    return box;
}

QCheckBox *check(const char *name, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

TSpeedButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new TSpeedButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The work-month bounds as the list compares them.
QString at(const QDate &d) { return SqlDateTime(QDateTime(d, QTime(0, 0))); }

} // namespace

THmFrame::THmFrame(TDM &dm, TMain &main, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("HmFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // --- filters
    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    RadioGroup1 = choiceGroup(LangText("Approval", "אישור"),
                              {LangText("With", "עם"), LangText("Without", "ללא"), LangText("All", "הכל")}, 1,
                              m_approval, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    SetApproval(AllApproval);
    RadioGroup2 = choiceGroup(LangText("Signatures", "חתימות"),
                              {LangText("All", "הכל"), LangText("Mine", "באחריותי"), LangText("To handle", "לטיפולי"),
                               LangText("To transfer", "להעברה"), LangText("Subordinates", "כפיפים"),
                               LangText("Rejected", "נדחה")},
                              3, m_role, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    CheckBox9 = check("CheckBox9", QStringLiteral("התעלם מאחראי 4 ו-5 ב\"לטיפולי\""), RadioGroup2);
    CheckBox9->setChecked(true);
    static_cast<QGridLayout *>(RadioGroup2->layout())->addWidget(CheckBox9, 2, 0, 1, 3);
    RadioGroup3 = choiceGroup(LangText("Accounting", "הנהח\"ש"),
                              {LangText("In handling", "בטיפול"), LangText("Registered", "נרשם"),
                               LangText("Paid", "שולם"), LangText("All", "הכל")},
                              2, m_accounting, this);
    RadioGroup3->setObjectName(QStringLiteral("RadioGroup3"));

    GroupBox3 = new QGroupBox(LangText("Exceptions", "חריגים"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    {
        auto *g = new QGridLayout(GroupBox3);
        g->setContentsMargins(4, 0, 4, 0);
        g->setVerticalSpacing(0);
        RadioButton1 = new QRadioButton(LangText("Show all", "הצג הכל"), GroupBox3);
        RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
        RadioButton2 = new QRadioButton(LangText("Only exceptions of kind:", "הצג רק חריגים מסוג:"), GroupBox3);
        RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
        RadioButton1->setChecked(true);
        E1 = check("E1", LangText("No order", "אין הזמנה"), GroupBox3);
        E2 = check("E2", LangText("No note", "אין ת.מ"), GroupBox3);
        E4 = check("E4", LangText("Not from order or contract", "לא מהזמנה או חוזה"), GroupBox3);
        g->addWidget(RadioButton1, 0, 0);
        g->addWidget(RadioButton2, 1, 0);
        g->addWidget(E1, 0, 1);
        g->addWidget(E2, 1, 1);
        g->addWidget(E4, 2, 1);
    }
    CheckBox11 = check("CheckBox11", LangText("Not linked to a contract", "לא משויכים לחוזה"), this);

    GroupBox1 = new QGroupBox(LangText("Show", "הצג"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    {
        auto *g = new QGridLayout(GroupBox1);
        g->setContentsMargins(4, 0, 4, 0);
        g->setVerticalSpacing(0);
        CheckBox1 = check("CheckBox1", LangText("Total cost", "סה\"כ עלות"), GroupBox1);
        CheckBox2 = check("CheckBox2", LangText("Remarks", "הערות"), GroupBox1);
        CheckBox3 = check("CheckBox3", LangText("Entry date", "תאריך הקלדה"), GroupBox1);
        CheckBox4 = check("CheckBox4", LangText("Deal number", "מספר עסקה"), GroupBox1);
        CheckBox5 = check("CheckBox5", LangText("Supplier bill", "חשבון ספק"), GroupBox1);
        CheckBox6 = check("CheckBox6", LangText("Approval date", "תאריך אישור"), GroupBox1);
        CheckBox8 = check("CheckBox8", LangText("Payment data", "נתוני תשלום"), GroupBox1);
        CheckBox7 = check("CheckBox7", LangText("Entered by", "הוזן ע\"י"), GroupBox1);
        CheckBox10 = check("CheckBox10", LangText("Supplier portal", "פורטל ספקים"), GroupBox1);
        const QList<QCheckBox *> boxes{CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5,
                                       CheckBox6, CheckBox8, CheckBox7, CheckBox10};
        for (int i = 0; i < boxes.size(); ++i)
            g->addWidget(boxes[i], i % 3, i / 3);
    }

    // The search sits with the actions, under the filters it overrides.
    auto *search = new QWidget(this);
    search->setObjectName(QStringLiteral("SearchBox"));
    {
        auto *g = new QHBoxLayout(search);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(new QLabel(LangText("Invoice search", "חיפוש חשבונית"), search));
        FilterText = new QLineEdit(search);
        FilterText->setObjectName(QStringLiteral("FilterText"));
        FilterText->setFixedWidth(110);
        FilterText->installEventFilter(this);
        FilterBtn = button("FilterBtn", LangText("Search", "חפש"), search);
        FilterBtn->setCheckable(true);
        search->setToolTip(QStringLiteral("* בחיפוש חשבונית המערכת מתעלמת מהסינונים המוגדרים מעלה.\n"
                                          "ניתן לבצע חיפוש עפ\"י חלק ממספר החשבונית."));
        g->addWidget(FilterText);
        g->addWidget(FilterBtn);
    }
    for (QWidget *w : {static_cast<QWidget *>(RadioGroup1), static_cast<QWidget *>(RadioGroup2),
                       static_cast<QWidget *>(RadioGroup3), static_cast<QWidget *>(GroupBox3),
                       static_cast<QWidget *>(GroupBox1)})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addLayout(bar);

    // --- actions
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    SpeedButton1 = button("SpeedButton1", LangText("Sign", "חתימה"), this);
    SpeedButton3 = button("SpeedButton3", LangText("Refuse", "סירוב"), this);
    SpeedButton8 = button("SpeedButton8", LangText("Hold", "עיכוב"), this);
    SpeedButton8->setToolTip(QStringLiteral("עיכוב חשבונית - ניתן לעכב חשבונית לתשלום, על מעכב החשבונית להתריע לספק "
                                            "על העיכוב והסיבה"));
    SpeedButton13 = button("SpeedButton13", LangText("Cancel all signatures", "ביטול כל החתימות"), this);
    SpeedButton2 = button("SpeedButton2", QStringLiteral("הועבר להנהח\"ש"), this);
    SpeedButton4 = button("SpeedButton4", QStringLiteral("הועבר לתשלום"), this);
    SpeedButton5 = button("SpeedButton5", QStringLiteral("איפוס חתימות"), this);
    SpeedButton9 = button("SpeedButton9", QStringLiteral("הצג חשבון"), this);
    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    for (TSpeedButton *b : {SpeedButton1, SpeedButton3, SpeedButton8, SpeedButton13, SpeedButton2, SpeedButton4,
                            SpeedButton5, SpeedButton9})
        actions->addWidget(b);
    connect(SpeedButton9, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { SpeedButton9Click(); }); });
    connect(SpeedButton5, &QAbstractButton::clicked, this, [this] { ShowBulkSignatures(); });
    const QList<QPair<TSpeedButton *, int>> signing{
        {SpeedButton1, SignButton}, {SpeedButton3, RefuseButton}, {SpeedButton8, HoldButton},
        {SpeedButton13, CancelRoundButton}};
    for (const auto &[b, kind] : signing)
        connect(b, &QAbstractButton::clicked, this, [this, kind = kind] { SignatureButtonClick(kind); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { ToggleTransferMark(false); });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { ToggleTransferMark(true); });
    // Sign, refuse and hold only where invoices have stations.
    for (TSpeedButton *b : {SpeedButton1, SpeedButton3, SpeedButton8})
        b->setVisible(false);
    LabelNoStations = new QLabel(this);
    LabelNoStations->setObjectName(QStringLiteral("LabelNoStations"));
    LabelNoStations->setVisible(false);
    actions->insertWidget(0, LabelNoStations);
    actions->addStretch(1);
    actions->addWidget(search);
    actions->addWidget(CheckBox11);
    actions->addWidget(Label7);
    layout->addLayout(actions);

    // --- the list
    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Hm2")));
    NukGrid2->ReadOnly = true;
    struct TCol
    {
        const char *field;
        QString title;
        int width;
    };
    const TCol listColumns[] = {
        {"LookPr", LangText("Project", "פרויקט"), 110},
        {"LookSpk", LangText("Supplier", "ספק"), 110},
        {"HP", LangText("Company no.", "ח.פ"), 70},
        {"Hm", LangText("Invoice", "חשבונית"), 80},
        {"HeshEiska", QStringLiteral("ח-ן עסקה"), 45},
        {"TarInsert", LangText("Entered on", "תאריך הקלדה"), 75},
        {"HitkabelDate", LangText("Received on", "תאריך קבלה"), 75},
        {"Tar", LangText("Date", "תאריך"), 75},
        {"WorkMom", LangText("Work month", "חודש עבודה"), 55},
        {"MisEiska", LangText("Deal", "מספר עסקה"), 60},
        {"Rem", LangText("Remarks", "הערות"), 150},
        {"Bill", LangText("Bill", "חשבון"), 50},
        {"TarEishur", LangText("Approved on", "תאריך אישור"), 75},
        {"WasMovedToHH", QStringLiteral("הועבר להנהח\"ש"), 50},
        {"TarRishumHH", LangText("Registered on", "תאריך רישום"), 75},
        {"WasMovedToHHKizuz", QStringLiteral("הועבר לתשלום"), 50},
        {"UserMazin", LangText("Entered by", "הוזן ע\"י"), 80},
        {"TotMugash", LangText("Submitted", "סה\"כ מוגש"), 80},
        {"TotMeushar", LangText("Approved", "סה\"כ מאושר"), 80},
        {"AhuzMam", QStringLiteral("% מע\"מ"), 45},
        {"MeusharWithMam", LangText("Approved with VAT", "מאושר כולל מע\"מ"), 90},
        {"Kishur", LangText("Link", "קישור"), 70},
        {"Tash_Check", LangText("Cheque", "צ'ק"), 60},
        {"Tash_Tot", LangText("Paid", "שולם"), 70},
        {"LookTashSug", LangText("Payment kind", "סוג תשלום"), 70},
        {"LookTashStatus", LangText("Payment status", "סטטוס תשלום"), 70},
        {"MoedTash", LangText("Payment date", "מועד תשלום"), 75},
        {"SpkSugTash", LangText("Supplier pays by", "אופן תשלום"), 60},
        {"Archive", LangText("Archive", "ארכיון"), 70},
        {"tk_NiklatBaPortal", LangText("Received in portal", "נקלטה בפורטל"), 50},
        {"tk_Nidha", LangText("Rejected", "נדחתה"), 45},
        {"b2b_rem", LangText("Portal remark", "הערת פורטל"), 120},
        {"tk_NidhaTar", LangText("Rejected on", "תאריך דחייה"), 75},
        {"tk_NidhaBy", LangText("Rejected by", "נדחתה ע\"י"), 80},
    };
    for (const TCol &c : listColumns) {
        TnukColumn &col = NukGrid2->AddColumn(QLatin1String(c.field), c.title, c.width);
        const QLatin1String f(c.field);
        if (f == QLatin1String("HeshEiska") || f == QLatin1String("WasMovedToHH") ||
            f == QLatin1String("WasMovedToHHKizuz") || f == QLatin1String("tk_NiklatBaPortal") ||
            f == QLatin1String("tk_Nidha"))
            col.BooleanDisp = true;
    }
    NukGrid2->ApplyColumns();
    NukGrid2->OnDblClick = [this](TNukGrid &) { m_main.OpenCurrentDocument(); };
    layout->addWidget(NukGrid2, 1);

    // --- details of the current invoice
    PageControl3 = new QTabWidget(this);
    PageControl3->setObjectName(QStringLiteral("PageControl3"));
    auto grid = [this](const char *name, const char *source) {
        auto *g = new TNukGrid(PageControl3);
        g->setObjectName(QLatin1String(name));
        g->SetDataSource(m_dm.DataSource(QLatin1String(source)));
        g->ReadOnly = true;
        return g;
    };
    NukGrid1 = grid("NukGrid1", "Ds_HmDet2");
    const TCol lineColumns[] = {
        {"TmDisp", LangText("Note", "ת.מ"), 70},
        {"Item", LangText("Item", "פריט"), 70},
        {"Teur", LangText("Description", "תאור"), 160},
        {"Rem", LangText("Remarks", "הערות"), 100},
        {"TeurYm", LangText("Unit", "יח'"), 40},
        {"KamHuzman", LangText("Ordered", "כמות הוזמנה"), 60},
        {"Kam", LangText("Quantity", "כמות"), 60},
        {"KamMugash", LangText("Submitted qty", "כמות מוגשת"), 60},
        {"KamMeushar", LangText("Approved qty", "כמות מאושרת"), 60},
        {"Prc", LangText("Order price", "מחיר הזמנה"), 60},
        {"PrcMugash", LangText("Submitted price", "מחיר מוגש"), 60},
        {"PrcMeushar", LangText("Approved price", "מחיר מאושר"), 60},
        {"ShkMugash", LangText("Submitted total", "סה\"כ מוגש"), 70},
        {"ShkMeushar", LangText("Approved total", "סה\"כ מאושר"), 70},
        {"Failed_Rem", QStringLiteral("הערות מאשר חשבוניות"), 100},
        {"LookMash", QStringLiteral("משאב"), 80},
        {"FailedStatus", QStringLiteral("סטטוס חריגים"), 70},
        {"FailedAll", QStringLiteral("תאור חריגים"), 120},
        {"FailedUpdatedBy", LangText("Approved by", "אושר ע\"י"), 70},
        {"MisEiska", LangText("Deal", "מספר עסקה"), 50},
    };
    for (const TCol &c : lineColumns)
        if (m_dm.Tb_HmDet2->FindField(QLatin1String(c.field)))
            NukGrid1->AddColumn(QLatin1String(c.field), c.title, c.width);
    NukGrid1->ApplyColumns();
    NukGrid1->OnDblClick = [this](TNukGrid &) { guarded(m_dm, [this] { OpenLineNoteFile(); }); };
    SpeedButton6 = button("SpeedButton6", LangText("Show note", "הצג ת.מ"), PageControl3);
    SpeedButton7 = button("SpeedButton7", LangText("Show order", "הצג הזמנה"), PageControl3);
    connect(SpeedButton6, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { ShowLineNote(); }); });
    connect(SpeedButton7, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { ShowLineOrder(); }); });
    QWidget *linesPage = gridPage(NukGrid1, {SpeedButton6, SpeedButton7});
    PageControl3->addTab(linesPage, LangText("Details", "פירוט"));

    auto *log = new QWidget(PageControl3);
    {
        auto *row = new QHBoxLayout(log);
        row->setContentsMargins(0, 0, 0, 0);
        NukGrid9 = grid("NukGrid9", "DS_HotmimList");
        NukGrid9->AddColumn(QStringLiteral("Tahana"), LangText("Station", "תחנה"), 40);
        NukGrid9->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 100);
        NukGrid9->AddColumn(QStringLiteral("UserName"), LangText("Signer", "חותם"), 100);
        NukGrid9->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 110);
        NukGrid9->AddColumn(QStringLiteral("Ahrai"), LangText("Responsible", "אחראי"), 120);
        NukGrid9->ApplyColumns();
        NukGrid10 = grid("NukGrid10", "DS_Log");
        NukGrid10->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 110);
        NukGrid10->AddColumn(QStringLiteral("IsReject"), LangText("Refused", "סירוב"), 40).BooleanDisp = true;
        NukGrid10->AddColumn(QStringLiteral("EikuvHatima"), LangText("Hold", "עיכוב"), 40).BooleanDisp = true;
        NukGrid10->AddColumn(QStringLiteral("IsNidha"), LangText("Rejected", "נדחה"), 40).BooleanDisp = true;
        NukGrid10->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 200);
        NukGrid10->AddColumn(QStringLiteral("UserName"), LangText("User", "משתמש"), 100);
        NukGrid10->AddColumn(QStringLiteral("IsBitulSevev"), LangText("Round cancelled", "ביטול סבב"), 50).BooleanDisp =
            true;
        NukGrid10->ApplyColumns();
        row->addWidget(NukGrid9);
        row->addWidget(NukGrid10);
    }
    PageControl3->addTab(log, LangText("Approval log", "לוג אישורים"));
    NukGrid11 = grid("NukGrid11", "Ds_Files");
    NukGrid11->AddColumn(QStringLiteral("Sug"), LangText("Kind", "סוג"), 120);
    NukGrid11->AddColumn(QStringLiteral("FileName2"), LangText("File", "קובץ"), 300);
    NukGrid11->ApplyColumns();
    NukGrid11->OnDblClick = [this](TNukGrid &) { guarded(m_dm, [this] { OpenListedFile(); }); };
    SpeedButton11 = button("SpeedButton11", LangText("Open file", "פתח קובץ"), PageControl3);
    connect(SpeedButton11, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { OpenListedFile(); }); });
    QWidget *filesPage = gridPage(NukGrid11, {SpeedButton11});
    PageControl3->addTab(filesPage, LangText("Files", "קבצים"));
    NukGrid3 = grid("NukGrid3", "Ds_HmMash");
    NukGrid3->AddColumn(QStringLiteral("Mash"), LangText("Resource", "משאב"), 60);
    NukGrid3->AddColumn(QStringLiteral("TeurMash"), LangText("Description", "תאור"), 150);
    NukGrid3->AddColumn(QStringLiteral("TeurYm"), LangText("Unit", "יח'"), 40);
    NukGrid3->AddColumn(QStringLiteral("Kam"), LangText("Quantity", "כמות"), 70);
    NukGrid3->AddColumn(QStringLiteral("AlutMugash"), LangText("Submitted", "עלות מוגשת"), 80);
    NukGrid3->AddColumn(QStringLiteral("Kizuz"), LangText("Deduction", "קיזוז"), 70);
    NukGrid3->AddColumn(QStringLiteral("Alut"), LangText("Cost", "עלות"), 80);
    NukGrid3->AddColumn(QStringLiteral("AlutTashlum"), LangText("To pay", "עלות לתשלום"), 80);
    NukGrid3->ApplyColumns();
    PageControl3->addTab(NukGrid3, LangText("Resources", "משאבים"));
    // The expense panel of customers 1000/1070 (EmbedExpensePanel).
    TabSheet5 = new QWidget(PageControl3);
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    PageControl3->addTab(TabSheet5, QString());
    PageControl3->setTabEnabled(PageControl3->indexOf(TabSheet5), false);
    PageControl3->setTabVisible(PageControl3->indexOf(TabSheet5), false);
    NukGrid4 = grid("NukGrid4", "Ds_Hm_Hitkabel");
    NukGrid4->AddColumn(QStringLiteral("TashNum"), LangText("Receipt", "מס' תשלום"), 80);
    NukGrid4->AddColumn(QStringLiteral("TarKabala"), LangText("Received", "תאריך קבלה"), 80);
    NukGrid4->AddColumn(QStringLiteral("TarPiraon"), LangText("Due", "תאריך פרעון"), 80);
    NukGrid4->AddColumn(QStringLiteral("LookSug"), LangText("Kind", "סוג"), 80);
    NukGrid4->AddColumn(QStringLiteral("Total"), LangText("Total", "סה\"כ"), 80);
    NukGrid4->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 200);
    NukGrid4->ApplyColumns();
    PageControl3->addTab(NukGrid4, LangText("Payments", "תשלומים"));
    TabSheet7 = new QWidget(PageControl3);
    TabSheet7->setObjectName(QStringLiteral("TabSheet7"));
    new QVBoxLayout(TabSheet7);
    TabSheet7->layout()->setContentsMargins(0, 0, 0, 0);
    PageControl3->addTab(TabSheet7, LangText("Control", "בקרה"));
    PageControl3->setFixedHeight(170);
    layout->addWidget(PageControl3);
    connect(PageControl3, &QTabWidget::currentChanged, this, [this](int i) { pageChanged(i); });

    // --- the list's menu
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char *name, const char *text, auto &&action) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, action] { guarded(m_dm, action); });
        return a;
    };
    N1 = item("N1", "פרוט חתימות", [this] { ShowSignatureDetails(); });
    N2 = item("N2", "עדכן נתוני תשלום", [this] { EditPaymentData(); });
    N5 = item("N5", "לוג ביטול העברות להנהח\"ש", [this] { ShowTransferCancelLog(); });
    N7 = item("N7", "לוג מחיקת חשבוניות", [this] { ShowDeletedInvoicesLog(); });
    PopupMenu1->addSeparator();
    N8 = PopupMenu1->addAction(QStringLiteral("בחירה מרובה"));
    N8->setObjectName(QStringLiteral("N8"));
    N8->setCheckable(true);
    connect(N8, &QAction::toggled, this, [this](bool on) {
        if (on)
            NukGrid2->Options |= dgMultiSelect;
        else {
            NukGrid2->Options &= ~TGridOptions(dgMultiSelect);
            NukGrid2->ClearSelectedRows();
        }
    });
    PopupMenu1->addSeparator();
    // The superuser's; the main window shows it to him.
    N9 = item("N9", "העברה חשבוניות לקבצים נוספים", [this] { MoveOldInvoiceFiles(); });
    N9->setVisible(false);
    N11 = item("N11", "הדפס את כל החשבוניות", [this] { PrintAll(); });
    N13 = item("N13", "העבר לסט קונטרול", [this] { PostToPlatform(false); });
    PopupMenu1->setToolTipsVisible(true);
    NukGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NukGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(NukGrid2->mapToGlobal(p)); });

    // The steps after an invoice's last signature (unless the program
    // installed its own).
    if (!m_dm.Invoices->InvoiceFullyApproved) {
        m_dm.Invoices->InvoiceFullyApproved = [this](TQuery &) { OnInvoiceFullyApproved(); };
        m_ownApprovedSteps = true;
    }

    // --- events
    connect(m_approval, &QButtonGroup::idClicked, this, [this](int) { RefreshList(); });
    connect(m_role, &QButtonGroup::idClicked, this, [this](int id) {
        // "To handle" lists every month.
        if (id == RoleToHandle) {
            m_main.FromMonth = MaxDate();
            m_main.ToMonth = MaxDate();
            m_main.SwitchView(m_main.View());
            return;
        }
        filterChanged();
    });
    connect(m_accounting, &QButtonGroup::idClicked, this, [this](int) { filterChanged(); });
    connect(CheckBox9, &QCheckBox::clicked, this, [this] { filterChanged(); });
    connect(CheckBox11, &QCheckBox::clicked, this, [this] { filterChanged(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RefreshList(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RefreshList(); });
    for (QCheckBox *e : {E1, E2, E4})
        connect(e, &QCheckBox::clicked, this, [this] {
            RadioButton2->setChecked(true);
            RefreshList();
        });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] {
        RefreshList();
        ApplyColumnChoices();
        SaveColumnChoices();
    });
    for (QCheckBox *b : {CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox10})
        connect(b, &QCheckBox::clicked, this, [this] {
            ApplyColumnChoices();
            SaveColumnChoices();
        });
    connect(FilterBtn, &QAbstractButton::clicked, this, [this] {
        FilterText->setStyleSheet(FilterBtn->isChecked() ? QStringLiteral("background-color: #FFC5A8")
                                                         : QString());
        RefreshList();
    });
    ApplyColumnChoices();
}

bool THmFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // The click toggles it into the state the key asks for.
            FilterBtn->setChecked(key == Qt::Key_Escape);
            FilterBtn->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int THmFrame::Approval() const { return m_approval->checkedId(); }
int THmFrame::Role() const { return m_role->checkedId(); }
int THmFrame::Accounting() const { return m_accounting->checkedId(); }

void THmFrame::SetApproval(int item)
{
    if (auto *b = m_approval->button(item))
        b->setChecked(true);
}

void THmFrame::SetRole(int item)
{
    if (auto *b = m_role->button(item))
        b->setChecked(true);
}

void THmFrame::SetAccounting(int item)
{
    if (auto *b = m_accounting->button(item))
        b->setChecked(true);
}

void THmFrame::filterChanged() { m_main.RefreshView(); }

QString THmFrame::CountText() const
{
    return QStringLiteral("סה\"כ ") + QString::number(m_count) + QStringLiteral(" חשבוניות");
}

bool THmFrame::UserIsResponsible() const
{
    QStringList any;
    for (int i = 1; i <= 10; ++i)
        any << QStringLiteral("UserName%1=:UserName").arg(i == 1 ? QString() : QString::number(i));
    return Scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM htmAhrai WHERE ") + any.join(QStringLiteral(" OR ")),
                  [this](TSpeedQuery &q) { q.ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName()); })
               .toInt() > 0;
}

QStringList THmFrame::hmColumns()
{
    if (!m_hmColumns.isEmpty())
        return m_hmColumns;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT column_name AS c FROM information_schema.columns "
                             "WHERE table_schema=current_schema() AND table_name='hm' ORDER BY ordinal_position");
    q->Open();
    QStringList computed;
    for (const char *c : kComputed)
        computed << QString::fromLatin1(c).toLower();
    for (; !q->Eof(); q->Next()) {
        const QString c = q->FieldByName(QStringLiteral("c")).AsString();
        if (!computed.contains(c.toLower()))
            m_hmColumns << c;
    }
    return m_hmColumns;
}

QString THmFrame::projectCondition() const
{
    QString projects = QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.ActiveProjectsWhere() +
                       QStringLiteral(" AND IsMihraz=0)");
    if (!m_dm.Ui().SeesAllProjects())
        projects += QStringLiteral(" AND a.Pr IN (SELECT Pr FROM dbkbl.UsersPr WHERE UserName=") +
                    SqlQuoted(m_dm.Ui().UserName().remove(QLatin1Char('\t'))) + QLatin1Char(')');
    return projects;
}

bool THmFrame::BuildListSql(QStringList &lines)
{
    TDunraUi &ui = m_dm.Ui();
    const bool searching = FilterBtn->isChecked();
    const QString text = FilterText->text().trimmed();
    const int role = Role();
    const int stations = m_dm.Invoices->ApprovalStations;
    const bool cost = CheckBox1->isChecked();
    QStringList where;

    if (searching) {
        if (text.isEmpty()) {
            ui.ShowMessage(QStringLiteral("לא הוזנה חשבונית לחיפוש"));
            FilterBtn->setChecked(false);
            FilterText->setStyleSheet(QString());
            return false;
        }
        if (TMain::ListingNeedsNarrowing(ui.SlowNet(), TMain::TView::Invoices, false, m_main.CurrentProject().isEmpty(),
                                         m_main.AllSuppliers(), m_main.FromMonth, m_main.ToMonth)) {
            const int count = Scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM Hm WHERE Hm LIKE ") +
                                                  SqlQuoted(QString(QLatin1Char('%') + likeText(text) + QLatin1Char('%'))))
                                  .toInt();
            if (count > 100) {
                ui.ShowMessage(QStringLiteral("יש ") + QLocale(QLocale::English).toString(count) +
                               QStringLiteral(" מספרי חשבוניות הכוללות את הספרות: \"") + text + QStringLiteral("\"\n") +
                               QStringLiteral("נא הוסף ספרות נוספות לחיפוש"));
                return false;
            }
        }
        where << projectCondition();
        where << QStringLiteral("(a.Hm LIKE ") + SqlQuoted(QString(likeText(text) + QLatin1Char('%'))) +
                     QStringLiteral(" OR a.Hm LIKE ") + SqlQuoted(QString(QLatin1Char('%') + likeText(text))) +
                     QLatin1Char(')');
    } else {
        const QString pr = m_main.CurrentProject();
        where << (pr.isEmpty() ? projectCondition() : QStringLiteral("a.Pr=") + SqlQuoted(pr));
        if (!m_main.AllSuppliers())
            where << QStringLiteral("a.Spk=") + QString::number(m_main.CurrentSupplier());
        const QDate from = m_main.FromMonth, to = m_main.ToMonth;
        if (from.isValid() && from != MaxDate() && to.isValid() && to != MaxDate())
            where << QStringLiteral("a.WorkMom>") + at(QDate(from.year(), from.month(), 1)) +
                         QStringLiteral(" AND a.WorkMom<") + at(QDate(to.year(), to.month(), 1).addMonths(1));
        switch (Approval()) {
        case Approved:
            where << QStringLiteral("a.TarEishur IS NOT NULL");
            break;
        case NotApproved:
            where << QStringLiteral("a.TarEishur IS NULL");
            break;
        default:
            break;
        }
        switch (Accounting()) {
        case InHandling:
            where << QStringLiteral("(a.WasMovedToHH=0 OR a.WasMovedToHHKizuz=0)");
            break;
        case Registered:
            where << QStringLiteral("a.WasMovedToHH=1");
            break;
        case Paid:
            where << QStringLiteral("a.WasMovedToHHKizuz=1");
            break;
        default:
            break;
        }
        if (m_main.PayFromDate.isValid() && m_main.PayFromDate < MaxDate())
            where << QStringLiteral("a.MoedTash>=") + at(m_main.PayFromDate);
        if (m_main.PayToDate.isValid() && m_main.PayToDate < MaxDate())
            where << QStringLiteral("a.MoedTash<=") + at(m_main.PayToDate);
    }

    // The computed columns.
    const QString approvedSum =
        QStringLiteral("SUM(COALESCE(b.ForcedKam,CASE WHEN COALESCE(b.Kam,0)<COALESCE(b.KamMugash,0) THEN "
                       "COALESCE(b.Kam,0) ELSE COALESCE(b.KamMugash,0) END)*COALESCE(b.ForcedPrc,CASE WHEN "
                       "COALESCE(b.Prc,0)<COALESCE(b.PrcMugash,0) THEN COALESCE(b.Prc,0) ELSE COALESCE(b.PrcMugash,0) "
                       "END))");
    QStringList computed;
    if (cost)
        computed << approvedSum + QStringLiteral(" AS TotMeushar")
                 << approvedSum + QStringLiteral("*(100+COALESCE(a.AhuzMam,0))/100 AS MeusharWithMam")
                 << QStringLiteral("SUM(b.KamMugash*b.PrcMugash) AS TotMugash")
                 << QStringLiteral("CAST(CASE WHEN COUNT(y.Ord)=COUNT(b.Pr) AND COUNT(y.Tm)=COUNT(b.Pr) THEN %1 "
                                   "WHEN COUNT(y.Ord)=0 AND COUNT(y.Tm)=0 THEN %2 WHEN COUNT(y.Tm)=COUNT(b.Pr) THEN %3 "
                                   "ELSE %4 END AS varchar(20)) AS Kishur")
                        .arg(SqlQuoted(QStringLiteral("מלא")), SqlQuoted(QStringLiteral("ללא")),
                             SqlQuoted(QStringLiteral("תעודת משלוח")), SqlQuoted(QStringLiteral("חלקי")));
    else
        computed << QStringLiteral("CAST(NULL AS double precision) AS TotMeushar")
                 << QStringLiteral("CAST(NULL AS double precision) AS MeusharWithMam")
                 << QStringLiteral("CAST(NULL AS double precision) AS TotMugash")
                 << QStringLiteral("CAST(NULL AS varchar(20)) AS Kishur");
    const QString last = QStringLiteral("COALESCE(a.Tar_htm9,a.Tar_htm8,a.Tar_htm7,a.Tar_htm6,a.Tar_htm5,a.Tar_htm4,"
                                        "a.Tar_htm3,a.Tar_htm2,a.Tar_htm1,a.TarInsert)");
    computed << last + QStringLiteral(" AS LastHatima");
    if (stations > 0)
        computed << QStringLiteral("CAST(LOCALTIMESTAMP AS date)-CAST(CASE WHEN a.htm%1>0 THEN NULL WHEN %2<a.LastSeruv "
                                   "THEN a.LastSeruv ELSE %2 END AS date) AS HatimaDays")
                        .arg(stations)
                        .arg(last);
    else
        computed << QStringLiteral("CAST(NULL AS integer) AS HatimaDays");
    computed << QStringLiteral("COALESCE(a.MovedToHHTar,a.TarMaavirToHH) AS TarRishumHH");

    QStringList columns;
    for (const QString &c : hmColumns())
        columns << QStringLiteral("a.") + c;
    lines.clear();
    lines << QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                 QStringLiteral(", s2.HP AS HP, s2.SugTash AS SpkSugTash, ") + computed.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM")
          << QStringLiteral("  Hm a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  Spk s")
          << QStringLiteral("ON (a.Spk=s.Spk)") << QStringLiteral("LEFT OUTER JOIN")
          << QStringLiteral("  SpkToSpkHH s2") << QStringLiteral("ON (a.Spk=s2.Spk)");

    // The signature choice.
    const QString user = SqlQuoted(ui.UserName().remove(QLatin1Char('\t')));
    if (!searching && (role == RoleMine || role == RoleToHandle || role == RoleSubordinates)) {
        // Asked as "has a responsibility row", not joined: a user
        // responsible at two stations of the round still lists the invoice
        // once.
        QStringList signers;
        if (role == RoleSubordinates) {
            const QString under =
                IsCustomer1000Or1070(m_dm.DB)
                    ? QStringLiteral("(SELECT c.UserName FROM companydb.Ovdim b INNER JOIN companydb.Ovdim c ON "
                                     "(b.Oved=c.MenahelYashir) WHERE b.UserName=%1)")
                          .arg(user)
                    : QStringLiteral("(SELECT UserName FROM dbkbl.Users WHERE MenahelYashir=%1)").arg(user);
            for (int i = 1; i <= 10; ++i)
                signers << QStringLiteral("h.UserName%1 IN ").arg(i == 1 ? QString() : QString::number(i)) + under;
        } else {
            const int upTo = role == RoleToHandle && CheckBox9->isChecked() ? 3 : 10;
            for (int i = 1; i <= upTo; ++i)
                signers << QStringLiteral("h.UserName%1=").arg(i == 1 ? QString() : QString::number(i)) + user;
        }
        QStringList responsible{QStringLiteral("a.Pr=h.Pr AND a.SugSevev=h.Sug AND (") +
                                signers.join(QStringLiteral(" OR ")) + QLatin1Char(')')};
        if (role == RoleToHandle || role == RoleSubordinates) {
            const bool beforeSignatures =
                Scalar(m_dm.DB, QStringLiteral("SELECT RishumHmBeforeHatimot AS v FROM Setup_Ext1 LIMIT 1")).toInt() != 0;
            if (!beforeSignatures)
                where << QStringLiteral("a.") + m_dm.Approval->MovedToAccountingFieldName() + QStringLiteral("=0");
            QStringList own, before;
            for (int i = 1; i <= 9; ++i) {
                own << QStringLiteral("WHEN h.Tahana=%1 THEN a.htm%1").arg(i);
                before << (i == 1 ? QStringLiteral("WHEN h.Tahana=1 THEN 1")
                                  : QStringLiteral("WHEN h.Tahana=%1 THEN a.htm%2").arg(i).arg(i - 1));
            }
            // The user's station has not signed, the one before it has.
            responsible << QStringLiteral("COALESCE(CASE ") + own.join(QLatin1Char(' ')) + QStringLiteral(" END,0)=0");
            responsible << QStringLiteral("COALESCE(CASE ") + before.join(QLatin1Char(' ')) +
                               QStringLiteral(" END,0)<>0");
        }
        where << QStringLiteral("EXISTS (SELECT 1 FROM htmAhrai h WHERE ") + responsible.join(QStringLiteral(" AND ")) +
                     QLatin1Char(')');
        if (role == RoleMine || role == RoleToHandle)
            where << QStringLiteral("a.tk_Nidha=0");
    } else if (role == RoleToTransfer) {
        where << (stations > 0 ? QStringLiteral("a.htm%1>0 AND a.WasMovedToHH=0").arg(stations)
                               : QStringLiteral("a.WasMovedToHH=0"));
    } else if (role == RoleRejected) {
        where << QStringLiteral("a.tk_Nidha=1");
    }
    if (CheckBox11->isChecked())
        where << QStringLiteral("a.ExpenseSaif IS NULL");
    if (m_main.Blocked && !searching)
        where = QStringList{QStringLiteral("1=2")};
    // The exceptions choice asks whether the invoice has such a line: the
    // invoice is listed once, and its totals stay those of every line.
    if (RadioButton2->isChecked()) {
        QString lineCondition;
        if (IsCustomer1000Or1070(m_dm.DB))
            lineCondition = QStringLiteral("e.Failed<>0");
        else {
            lineCondition = QStringLiteral("(1=2");
            if (E1->isChecked())
                lineCondition += QStringLiteral(" OR (e.Failed & 1 = 1)");
            if (E2->isChecked())
                lineCondition += QStringLiteral(" OR (e.Failed & 2 = 2)");
            if (E4->isChecked())
                lineCondition += QStringLiteral(" OR (e.Failed & 4 = 4)");
            lineCondition += QLatin1Char(')');
        }
        where << QStringLiteral("EXISTS (SELECT 1 FROM HmDet e WHERE e.Pr=a.Pr AND e.Spk=a.Spk AND e.Hm=a.Hm AND ") +
                     lineCondition + QLatin1Char(')');
    }
    if (cost) {
        lines << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   HmDet b")
              << QStringLiteral("ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)") << QStringLiteral("LEFT OUTER JOIN")
              << QStringLiteral("   Tm x") << QStringLiteral("ON x.Pr=b.Pr AND x.Spk=b.Spk AND x.Tm=b.Tm")
              << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   TmDet y")
              << QStringLiteral("ON (x.Pr=y.Pr AND x.Spk=y.Spk AND x.Tm=y.Tm AND y.Ln=b.TmLn)");
        lines << QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "));
        lines << QStringLiteral("GROUP BY ") + columns.join(QLatin1Char(',')) + QStringLiteral(",s2.HP,s.Name,s2.SugTash");
    } else {
        lines << QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "));
    }
    return true;
}

bool THmFrame::RefreshList()
{
    TNukTable &list = *m_dm.Tb_Hm2;
    m_dm.Tb_HmDet2->Close();
    list.Close();
    m_count = 0;
    QStringList lines;
    if (!BuildListSql(lines)) {
        Label7->setText(CountText());
        return false;
    }
    // The lists the project, supplier and round-type columns show; the
    // rows take their names as they are read, so the names of projects and
    // suppliers added since are read first.
    m_dm.ReadNameListsAgain();
    if (m_dm.Tb_SugSevev && !m_dm.Tb_SugSevev->Active())
        m_dm.Tb_SugSevev->Open();
    list.ConstSQL = true;
    lines << QString();
    list.SetSQL(lines);
    list.OrederByLineNum = int(lines.size()) - 1;
    list.SetTableNameForOrderBy(QStringLiteral("-1"));
    // Staged in the session table named after the list, one row per invoice.
    QueryToTempTable(m_dm.DB, list, QStringLiteral("Pr,Spk,Hm"));
    list.UnUpdatebleFields = QLatin1String(kNotUpdatable);
    list.Open();
    m_count = list.RecordCount();
    Label7->setText(CountText());
    m_dm.Tb_HmDet2->Open();
    // Every title reads whole beside its filter mark once the fields are
    // known.
    for (TNukGrid *grid : {NukGrid2, NukGrid1})
        WidenGridColumnsToFit(*grid);
    if (PageControl3->currentWidget() == TabSheet7)
        loadControlTab();
    return true;
}

void THmFrame::OpenSingleInvoice(const QString &pr, int spk, const QString &hm)
{
    m_dm.Tb_HmDet2->Close();
    if (m_dm.Tb_SugSevev && !m_dm.Tb_SugSevev->Active())
        m_dm.Tb_SugSevev->Open();
    m_dm.Invoices->OpenSingleInvoice(pr, spk, hm);
    m_count = m_dm.Tb_Hm2->RecordCount();
    Label7->setText(CountText());
    m_dm.Tb_HmDet2->Open();
}

// ---------------------------------------------------------------- actions

void THmFrame::SignatureButtonClick(int button, bool formShowing)
{
    TNukTable &list = *m_dm.Tb_Hm2;
    if (!list.Active() || list.IsEmpty())
        return;
    const QList<TBookmark> rows = NukGrid2->SelectedRows();
    struct TEnable
    {
        QWidget *w;
        ~TEnable() { w->setEnabled(true); }
    };
    const auto runOnce = [&](bool several) {
        TEnable enable{this};
        setEnabled(false);
        try {
            SignatureAction(button, several);
        } catch (...) {
            if (list.IsEditing())
                list.Cancel();
            throw;
        }
        if (list.IsEditing())
            list.Cancel();
    };
    if (formShowing || rows.size() < 2) {
        runOnce(false);
        return;
    }
    struct TBatch
    {
        bool &mark;
        ~TBatch() { mark = false; }
    } batch{BatchMark};
    BatchMark = true;
    for (TBookmark row : rows) {
        if (!list.BookmarkValid(row))
            continue;
        list.GotoBookmark(row);
        runOnce(button == SignButton);
    }
}

void THmFrame::SignatureAction(int button, bool severalRows)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TDunraUi &ui = m_dm.Ui();
    const QString pr = hm.FieldByName(QStringLiteral("Pr")).AsString();
    const int spk = int(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    if (button == SignButton) {
        const QString notice = m_dm.Invoices->SupplierContractNotice(spk, pr);
        if (!notice.isEmpty())
            ui.ShowMessage(notice);
        if (IsCustomer1000Or1070(m_dm.DB))
            m_dm.Expenses->PostExpenseActual(true, false, true);
    }
    if (!Scalar(m_dm.DB, QStringLiteral("SELECT RishumHmBeforeHatimot AS v FROM Setup_Ext1 LIMIT 1")).toInt())
        m_dm.Invoices->CheckInvoiceEditable(false);
    // An invoice blocked in its export coding is not approved.
    if ((IsCustomer1140Or1750(m_dm.DB) || IsCustomer1310(m_dm.DB)) && InvoiceFormServices)
        InvoiceFormServices->CheckNotBlocked(m_dm);
    if (button == SignButton)
        CheckBeforeApprove();
    if (CheckLines && !CheckLines())
        throw NukAbort();
    if (button != HoldButton && CheckTotals && !CheckTotals(false))
        throw NukAbort();
    m_dm.Invoices->FullyApprovedPending = false;
    {
        TInvoiceRules::TRulesOff off(*m_dm.Invoices);
        TApprovalEngine &engine = *m_dm.Approval;
        const int kind = TApprovalEngine::kInvoice;
        engine.SetCurrentObjectKind(kind);
        switch (button) {
        case CancelRoundButton:
            engine.PerformSignatureAction(hm, kind, true, 1, false, severalRows);
            break;
        case HoldButton:
            engine.PerformSignatureAction(hm, kind, false, -1, true, severalRows);
            break;
        default:
            engine.PerformSignature(hm, kind, button == RefuseButton, severalRows);
            break;
        }
    }
    if (m_dm.InvoiceViews)
        m_dm.InvoiceViews->RefreshInvoiceDetails();
    // The signature is stored: the PDF and the platform's post of an
    // invoice whose last station signed now.
    m_dm.Invoices->RunFullyApprovedSteps(hm);
}

void THmFrame::CheckBeforeApprove()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    const auto bindKey = [&hm](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(hm.FieldByName(QStringLiteral("Pr")).AsString());
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
        q.ParamByName(QStringLiteral("Hm")).SetAsString(hm.FieldByName(QStringLiteral("Hm")).AsString());
    };
    if (Scalar(m_dm.DB,
               QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE (Failed>0) AND Pr=:Pr AND Spk=:Spk AND Hm=:Hm"),
               bindKey)
            .toInt() > 0) {
        m_dm.Ui().ShowMessage(QStringLiteral("קיימים חריגים לא מאושרים - אנא פנה למאשר/ת החשבונות לאישורם. לאחר מכן, "
                                             "יהיה אפשרי לאשר את החשבונית."));
        throw NukAbort();
    }
    const TInvoiceTotals totals = m_dm.InvoiceViews ? m_dm.InvoiceViews->InvoiceTotals() : TInvoiceTotals();
    const double withVat = hm.FieldByName(QStringLiteral("TotMugashWithMam")).IsNull()
                               ? totals.SubmittedWithVat
                               : hm.FieldByName(QStringLiteral("TotMugashWithMam")).AsFloat();
    const double vat = hm.FieldByName(QStringLiteral("MamMugash")).IsNull()
                           ? totals.VatSubmitted
                           : hm.FieldByName(QStringLiteral("MamMugash")).AsFloat();
    const QString hakzaa =
        Scalar(m_dm.DB, QStringLiteral("SELECT Hakzaa AS v FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm"), bindKey)
            .toString();
    CheckHakzaaNumber(m_dm.DB, hakzaa, hm.FieldByName(QStringLiteral("Tar")).AsDateTime(), withVat - vat,
                      hm.FieldByName(QStringLiteral("AhuzMam")).AsFloat());
}

void THmFrame::ToggleTransferMark(bool payment)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // The rights that show the buttons are checked again here.
    if (!m_dm.Ui().IsSuperUser() &&
        !m_dm.Ui().HasRight(m_dm.DB, payment ? QStringLiteral("UpdateFieldMovedToHHKizuz")
                                             : QStringLiteral("UpdateFieldMovedToHH")))
        return;
    const bool set = hm.FieldByName(payment ? QStringLiteral("WasMovedToHHKizuz") : QStringLiteral("WasMovedToHH"))
                         .AsBoolean();
    if (!set && hm.FieldByName(QStringLiteral("TarEishur")).IsNull()) {
        m_dm.Ui().ShowMessage(QStringLiteral("החשבונית לא מאושרת"));
        return;
    }
    const QString invoice = hm.FieldByName(QStringLiteral("Hm")).AsString();
    const QVariantList key{hm.FieldByName(QStringLiteral("Pr")).AsString(), hm.FieldByName(QStringLiteral("Spk")).AsInteger(),
                           invoice};
    if (!SetTransferMark(payment, !set))
        return;
    // The bookkeeper sees at once what the click did: the list as its
    // filters now choose (a marked invoice leaves "in handling"), standing
    // on the invoice when it is still listed, and in words.
    RefreshList();
    hm.Locate(QStringLiteral("Pr;Spk;Hm"), key);
    const QString mark = payment ? LangText("Moved to payment", "הועבר לתשלום")
                                 : LangText("Moved to accounting", "הועבר להנהח\"ש");
    m_dm.Ui().ShowMessage((set ? LangText("Mark \"%2\" removed from invoice %1.", "הסימון \"%2\" הוסר מחשבונית %1.")
                               : LangText("Invoice %1 marked \"%2\".", "חשבונית %1 סומנה \"%2\"."))
                              .arg(invoice, mark));
}

bool THmFrame::AskTransferCancelReason(bool payment)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    QString reason;
    const QString caption = payment ? LangText("Cancel payment confirmation", "ביטול הועבר לתשלום")
                                    : LangText("Cancel accounting confirmation", "ביטול הועבר להנהח\"ש");
    const QString prompt = payment ? LangText("Rem", "הזן סיבה לביטול הועבר לתשלום:")
                                   : LangText("Rem", "הזן סיבה לביטול הועבר להנהח\"ש:");
    if (!m_dm.Ui().AskRemark(caption, prompt, 250, true, reason) || reason.trimmed().isEmpty())
        return false;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO WasMovedToHH_Log (Pr,Spk,Hm,Tar,IsKizuz,Rem,UserName)")
           << QStringLiteral("VALUES (:Pr,:Spk,:Hm,LOCALTIMESTAMP,:IsKizuz,:Rem,:UserName)");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(hm.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm.FieldByName(QStringLiteral("Hm")).AsString());
    q->ParamByName(QStringLiteral("IsKizuz")).SetAsInteger(payment ? 1 : 0);
    q->ParamByName(QStringLiteral("Rem")).SetAsString(reason.trimmed());
    q->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
    q->ExecSQL();
    return true;
}

bool THmFrame::SetTransferMark(bool payment, bool on)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    // The reason and the mark are one change: a mark that fails to go
    // leaves no reason behind.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    if (!on && !AskTransferCancelReason(payment))
        return false;
    {
        TInvoiceRules::TRulesOff off(*m_dm.Invoices);
        hm.Edit();
        const QString suffix = payment ? QStringLiteral("Kizuz") : QString();
        hm.FieldByName(QStringLiteral("WasMovedToHH") + suffix).SetAsBoolean(on);
        TField &user = hm.FieldByName(QStringLiteral("UserMaavirToHH") + suffix);
        TField &date = hm.FieldByName(QStringLiteral("TarMaavirToHH") + suffix);
        if (on) {
            user.SetAsString(m_dm.Ui().UserName());
            date.SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        } else {
            user.Clear();
            date.Clear();
        }
        hm.Post();
    }
    if (!payment && IsCustomer1000Or1070(m_dm.DB)) {
        m_dm.Invoices->SetMoveToHH(hm, on);
        m_dm.Expenses->PostExpenseActual(false, false, false);
    }
    transaction.commit();
    return true;
}

int THmFrame::BulkSignatures(int action, const QDate &before)
{
    TDunraUi &ui = m_dm.Ui();
    // Whoever sees the button, the tool is the superuser's.
    if (!ui.IsSuperUser())
        return -1;
    QStringList codes, anyCode, noDates;
    for (int i = 1; i <= 9; ++i) {
        codes << QStringLiteral("htm%1=%2").arg(i).arg(action == 1 ? 0 : 1);
        anyCode << QStringLiteral("COALESCE(htm%1,0)<>0").arg(i);
        noDates << QStringLiteral("Tar_htm%1 IS NULL").arg(i);
    }
    const QString user = SqlQuoted(ui.UserName());
    const QString today = at(QDate::currentDate());
    auto q = NewSpeedQuery(m_dm.DB);
    decltype(q) log;
    switch (action) {
    case 0: {
        // The invoices the list shows, as staged for it.
        if (!m_dm.Tb_Hm2->Active() || !m_dm.Tb_Hm2->ConstSQL)
            return -1;
        q->SQL << QStringLiteral("UPDATE Hm SET ") + codes.join(QLatin1Char(',')) + QStringLiteral(",TarEishur=") +
                      today + QStringLiteral(",UserMeasher=") + user
               << QStringLiteral("FROM pg_temp.tb_hm2 x")
               << QStringLiteral("WHERE Hm.Pr=x.Pr AND Hm.Spk=x.Spk AND Hm.Hm=x.Hm");
        if (before.isValid())
            q->SQL << QStringLiteral("AND Hm.Tar<") + at(before);
        break;
    }
    case 1:
        // Codes without any signature date came from a bulk signature; an
        // invoice approved by its approved box has no codes and stays.
        q->SQL << QStringLiteral("UPDATE Hm SET ") + codes.join(QLatin1Char(',')) +
                      QStringLiteral(",TarEishur=NULL,UserMeasher=NULL")
               << QStringLiteral("WHERE ") + noDates.join(QStringLiteral(" AND ")) + QStringLiteral(" AND (") +
                      anyCode.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        break;
    case 2: {
        const QString ask = QStringLiteral("כל החשבוניות במערכת יסומנו כחתומות וכהועברו להנהח\"ש. האם להמשיך?");
        if (!ui.AskOkCancel(ask, true) || !ui.AskOkCancel(QStringLiteral("האם את/ה בטוח/ה?"), true))
            return -1;
        log = NewSpeedQuery(m_dm.DB);
        log->SQL << QStringLiteral("INSERT INTO htmLog (Pr,Spk,Hm,Tar,IsReject,EikuvHatima,Rem,UserName,IsBitulSevev)")
                 << QStringLiteral("SELECT Pr,Spk,Hm,LOCALTIMESTAMP(3),0,0,") +
                        SqlQuoted(QStringLiteral("חתימה גורפת לכל החשבוניות במערכת")) + QLatin1Char(',') + user +
                        QStringLiteral(",0 FROM Hm");
        q->SQL << QStringLiteral("UPDATE Hm SET ") + codes.join(QLatin1Char(',')) +
                      QStringLiteral(",WasMovedToHH=1,MovedToHHTar=%1,WasMovedToHHKizuz=1,MovedToHHKizuzTar=%1,"
                                     "TarEishur=%1,UserMeasher=%2")
                          .arg(today, user);
        break;
    }
    default:
        return -1;
    }
    int changed = 0;
    {
        DbTransaction transaction(RequireConnection(m_dm.DB));
        if (log)
            log->ExecSQL();
        q->ExecSQL();
        changed = q->RowsAffected;
        transaction.commit();
    }
    ui.ShowMessage(QString::number(changed) + QStringLiteral(" רשומות עודכנו"));
    return changed;
}

void THmFrame::ShowBulkSignatures()
{
    if (!m_dm.Ui().IsSuperUser())
        return;
    TUpdateHatimotForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    const QDate before = QDate::fromString(form.DateText().trimmed(), QStringLiteral("dd/MM/yyyy"));
    BulkSignatures(form.ActionIndex(), before);
    RefreshList();
}

// ---------------------------------------------------------------- columns

namespace {

struct TChoice
{
    QCheckBox *THmFrame::*box;
    QStringList fields;
};

} // namespace

void THmFrame::ApplyColumnChoices()
{
    const bool customer1000 = IsCustomer1000Or1070(m_dm.DB);
    const TChoice choices[] = {
        {&THmFrame::CheckBox1, {"TotMeushar", "MeusharWithMam", "AhuzMam", "TotMugash", "Kishur"}},
        {&THmFrame::CheckBox2, customer1000 ? QStringList{"Rem", "Archive"} : QStringList{"Rem"}},
        {&THmFrame::CheckBox3, {"TarInsert", "HitkabelDate"}},
        {&THmFrame::CheckBox4, {"MisEiska"}},
        {&THmFrame::CheckBox5, {"Bill"}},
        {&THmFrame::CheckBox6, {"TarEishur"}},
        {&THmFrame::CheckBox7, {"UserMazin"}},
        {&THmFrame::CheckBox8,
         {"HP", "Tash_Check", "Tash_Tot", "LookTashSug", "LookTashStatus", "WasMovedToHH", "TarRishumHH",
          "WasMovedToHHKizuz", "MoedTash", "SpkSugTash"}},
        {&THmFrame::CheckBox10, {"tk_NiklatBaPortal", "b2b_rem", "tk_Nidha", "tk_NidhaBy", "tk_NidhaTar"}},
    };
    for (int i = 0; i < NukGrid2->ColumnCount(); ++i) {
        const QString field = NukGrid2->Columns(i).FieldName;
        for (const TChoice &c : choices)
            if (c.fields.contains(field, Qt::CaseInsensitive))
                NukGrid2->SetColumnVisible(i, (this->*c.box)->isChecked());
        // Archive is a column of customers 1000/1070 only.
        if (!customer1000 && field == QLatin1String("Archive"))
            NukGrid2->SetColumnVisible(i, false);
    }
    NukGrid2->ApplyColumns();
    // The columns a choice shows read whole too.
    if (m_dm.Tb_Hm2->Active())
        WidenGridColumnsToFit(*NukGrid2);
}

void THmFrame::SaveColumnChoices()
{
    if (m_loadingChoices)
        return;
    QSettings s(QStringLiteral("Nuk Systems"), QStringLiteral("Sorvek"));
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8,
                         CheckBox10})
        s.setValue(b->objectName(), b->isChecked());
}

void THmFrame::LoadColumnChoices()
{
    QSettings s(QStringLiteral("Nuk Systems"), QStringLiteral("Sorvek"));
    if (!s.contains(QStringLiteral("CheckBox1")))
        return;
    m_loadingChoices = true;
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8,
                         CheckBox10})
        b->setChecked(s.value(b->objectName(), false).toBool());
    m_loadingChoices = false;
    ApplyColumnChoices();
}

void THmFrame::AddStationColumns()
{
    // Where the sign buttons would be, the list says why there are none.
    LabelNoStations->setText(m_dm.Approval->NoStationsText());
    LabelNoStations->setVisible(m_dm.Invoices->ApprovalStations <= 0);
    if (m_dm.Invoices->ApprovalStations <= 0)
        return;
    for (TSpeedButton *b : {SpeedButton1, SpeedButton3, SpeedButton8})
        b->setVisible(true);
    // The station columns read "כן", "אוט'" or "מורשה", not the signature codes.
    TApprovalEngine::HookSignatureColumnsText(*m_dm.Tb_Hm2);
    if (NukGrid2->ColumnByField(QStringLiteral("HatimaDays")))
        return;
    NukGrid2->AddColumn(QStringLiteral("LookSevev"), QStringLiteral("סוג סבב"), 70);
    NukGrid2->AddColumn(QStringLiteral("HatimaDays"), QStringLiteral("עכוב בחתימה"), 90);
    NukGrid2->AddColumn(QStringLiteral("EikuvHatima"), QStringLiteral("עכוב"), 60).BooleanDisp = true;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Tahana,Teur FROM htmTahanot ORDER BY Tahana");
    q->Open();
    for (; !q->Eof(); q->Next())
        NukGrid2->AddColumn(QStringLiteral("htm") + q->FieldByName(QStringLiteral("Tahana")).AsString(),
                            q->FieldByName(QStringLiteral("Teur")).AsString(), 70);
    NukGrid2->ApplyColumns();
}

// ---------------------------------------------------------------- the lines' and files' tabs

void THmFrame::ShowLineNote()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    m_dm.Notes->ShowInvoiceLineNote(S(hm, "Pr"), I(hm, "Spk"), *m_dm.Tb_HmDet2,
                                    [this] { return m_main.ShowNoteForm && m_main.ShowNoteForm(false); });
}

void THmFrame::ShowLineOrder()
{
    TNukTable &line = *m_dm.Tb_HmDet2;
    if (!line.Active() || line.IsEmpty())
        return;
    const int order = m_dm.InvoiceLines->LineSupplierOrderNumber();
    if (order == 0) {
        m_dm.Ui().ShowMessage(LangText("The line's delivery note comes from no supplier order.",
                                       "שורה זו אינה משויכת להזמנת ספק."));
        return;
    }
    TCopyOrder::PreviewSupplierOrder(m_dm, S(line, "Pr"), I(line, "Spk"), order, SpeedButton7);
}

void THmFrame::OpenLineNoteFile()
{
    TNukTable &line = *m_dm.Tb_HmDet2;
    if (!line.Active() || line.IsEmpty())
        return;
    const QString name = IsNull(line, "Tm") ? QString()
                                            : m_dm.InvoiceViews->DeliveryNoteFileName(S(line, "Pr"), I(line, "Spk"),
                                                                                    S(line, "Tm"));
    if (name.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
        return;
    }
    openFile(hasFolder(name) ? name : m_dm.NoteFiles->NoteFilesFolder(line) + name);
}

QWidget *THmFrame::gridPage(TNukGrid *grid, std::initializer_list<TSpeedButton *> buttons)
{
    auto *page = new QWidget(PageControl3);
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    grid->setParent(page);
    box->addWidget(grid, 1);
    auto *row = new QHBoxLayout;
    for (TSpeedButton *b : buttons) {
        b->setParent(page);
        row->addWidget(b);
    }
    row->addStretch(1);
    box->addLayout(row);
    return page;
}

bool THmFrame::hasFolder(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

void THmFrame::openFile(const QString &path)
{
    if (m_dm.NoteFiles->OpenDocument)
        m_dm.NoteFiles->OpenDocument(path);
}

void THmFrame::OpenListedFile()
{
    TNukTable &files = *m_dm.Tb_Files;
    if (!files.Active() || files.IsEmpty())
        return;
    const QString name = S(files, "FileName2").trimmed();
    if (name.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
        return;
    }
    const int kind = I(files, "Sug");
    // Linked documents and the suppliers' contract files hold whole paths.
    if (kind == 3 || kind == 12 || kind == 13 || hasFolder(name)) {
        openFile(name);
        return;
    }
    QString folder;
    if (kind == 2)
        folder = m_dm.NoteFiles->NoteFilesFolder(files);
    else if (InvoiceFormServices)
        folder = InvoiceFormServices->ListedFileFolder(m_dm, files);
    if (folder.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("No folder is set for files of this kind.", "לא מוגדרת תיקיה לקבצים מסוג זה."));
        return;
    }
    openFile(folder + name);
}

// ---------------------------------------------------------------- tabs

void THmFrame::pageChanged(int)
{
    QWidget *page = PageControl3->currentWidget();
    if (page == NukGrid4) {
        if (m_dm.Tb_Sugim && !m_dm.Tb_Sugim->Active())
            m_dm.Tb_Sugim->Open();
        if (m_dm.Tb_Hm2->Active())
            m_dm.Tb_Hm_Hitkabel->Open();
    } else if (m_dm.Tb_Hm_Hitkabel->Active()) {
        m_dm.Tb_Hm_Hitkabel->Close();
    }
    if (page == TabSheet7)
        loadControlTab();
}

void THmFrame::loadControlTab()
{
    if (!Bakara) {
        Bakara = new TBakaraForTpr(m_dm.DB, TabSheet7);
        TabSheet7->layout()->addWidget(Bakara);
    }
    Bakara->setVisible(true);
    TNukTable &list = *m_dm.Tb_Hm2;
    if (!list.Active() || list.IsEmpty())
        return;
    Bakara->LoadControlData(list.FieldByName(QStringLiteral("Pr")).AsString(), QString(),
                            list.FieldByName(QStringLiteral("Hm")).AsString(),
                            int(list.FieldByName(QStringLiteral("Spk")).AsInteger()),
                            list.FieldByName(QStringLiteral("WorkMom")).AsDateTime(), 0);
}

THmFrame::~THmFrame()
{
    if (m_ownApprovedSteps)
        m_dm.Invoices->InvoiceFullyApproved = nullptr;
}

// ---------------------------------------------------------------- the list's menu

QStringList THmFrame::SignatureDetails()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    QStringList lines;
    if (!hm.Active() || hm.IsEmpty())
        return lines;
    TApprovalEngine &engine = *m_dm.Approval;
    const int stations = m_dm.Invoices->ApprovalStations;
    for (int n = 1; n <= stations && n <= 9; ++n) {
        TField *date = hm.FindField(QStringLiteral("Tar_htm%1").arg(n));
        const QString when = date && !date->IsNull() ? date->AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                                     : QString();
        lines << engine.StationDescription(n) + QLatin1Char('\t') + engine.StationSignerText(hm, n) +
                     QStringLiteral("\t (") + when + QLatin1Char(')');
    }
    return lines;
}

void THmFrame::ShowSignatureDetails()
{
    if (!m_dm.Tb_Hm2->Active() || m_dm.Tb_Hm2->IsEmpty())
        return;
    m_dm.Ui().ShowMemo(QStringLiteral("פרוט חתימות"), SignatureDetails());
}

void THmFrame::EditPaymentData()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        throw NukAbort();
    // The dialog changes the payment columns alone: the invoice's edit and
    // save rules stay out of it, and come back on every path.
    struct Off
    {
        TNukTable &ds;
        TDataSet::Event be, ae, bp, ap;
        explicit Off(TNukTable &d) : ds(d), be(d.BeforeEdit), ae(d.AfterEdit), bp(d.BeforePost), ap(d.AfterPost)
        {
            d.BeforeEdit = d.AfterEdit = d.BeforePost = d.AfterPost = nullptr;
        }
        ~Off()
        {
            ds.BeforeEdit = be;
            ds.AfterEdit = ae;
            ds.BeforePost = bp;
            ds.AfterPost = ap;
        }
    } off(hm);
    TTashForm dialog(m_dm.DataSource(QStringLiteral("Ds_Hm2")), this);
    const bool ok = ShowTashForm ? ShowTashForm(dialog) : dialog.exec() == QDialog::Accepted;
    if (ok && hm.IsEditing())
        hm.Post();
    else if (hm.IsEditing())
        hm.Cancel();
}

void THmFrame::ShowTransferCancelLog()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    auto q = NewDbQuery(m_dm.DB);
    q->SetSQL({QStringLiteral("SELECT a.Tar AS Tar,a.IsKizuz AS IsKizuz,CAST(COALESCE(b.FullName,a.UserName) AS "
                              "varchar(50)) AS FullName,a.Rem AS Rem"),
               QStringLiteral("FROM WasMovedToHH_Log a LEFT OUTER JOIN Users b ON (a.UserName=b.UserName)"),
               QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm"), QStringLiteral("ORDER BY a.Tar DESC")});
    q->OrederByLineNum = 3;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(hm.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm.FieldByName(QStringLiteral("Hm")).AsString());
    q->Open();
    const std::pair<const char *, const char *> labels[] = {
        {"Tar", "תאריך"}, {"IsKizuz", "לתשלום"}, {"FullName", "שם משתמש"}, {"Rem", "סיבה"}};
    for (const auto &[name, label] : labels)
        q->FieldByName(QLatin1String(name)).DisplayLabel = QString::fromUtf8(label);
    q->FieldByName(QStringLiteral("IsKizuz")).OnGetText = [](TField &f, QString &text, bool) {
        text = f.AsInteger() != 0 ? QStringLiteral("כן") : QStringLiteral("לא");
    };
    showList(QStringLiteral("לוג ביטול העברות להנהח\"ש"), *q, QStringLiteral("Tar;FullName;IsKizuz;Rem"),
             QStringLiteral("120;100;60;400"));
}

void THmFrame::ShowDeletedInvoicesLog()
{
    auto q = NewDbQuery(m_dm.DB);
    q->SetSQL({QStringLiteral("SELECT a.Tar AS Tar,c.Teur AS TeurPr,d.Name AS SpkName,a.Hm AS Hm,"
                              "CAST(COALESCE(b.FullName,a.UserName) AS varchar(50)) AS DeletedBy,a.Rem AS Rem"),
               QStringLiteral("FROM HmDeleted a LEFT OUTER JOIN Users b ON (a.UserName=b.UserName)"),
               QStringLiteral("LEFT OUTER JOIN Pr c ON (a.Pr=c.Pr) LEFT OUTER JOIN Spk d ON (a.Spk=d.Spk)"),
               QStringLiteral("ORDER BY a.Tar DESC")});
    q->OrederByLineNum = 3;
    q->Open();
    const std::pair<const char *, const char *> labels[] = {{"Tar", "תאריך"},      {"TeurPr", "פרויקט"},
                                                            {"SpkName", "ספק"},    {"Hm", "חשבונית"},
                                                            {"DeletedBy", "נמחק ע\"י"}, {"Rem", "סיבה"}};
    for (const auto &[name, label] : labels)
        q->FieldByName(QLatin1String(name)).DisplayLabel = QString::fromUtf8(label);
    showList(QStringLiteral("לוג מחיקת חשבוניות"), *q, QStringLiteral("Tar;TeurPr;SpkName;Hm;DeletedBy;Rem"),
             QStringLiteral("130;150;150;90;110;400"));
}

void THmFrame::showList(const QString &caption, TQuery &list, const QString &fields, const QString &widths)
{
    if (ShowList) {
        ShowList(caption, list, fields, widths);
        return;
    }
    const QPoint at = NukGrid2->mapToGlobal(NukGrid2->rect().center());
    THlp *hlp = THlp::GetFreeHelpForm();
    hlp->setWindowTitle(caption);
    hlp->ShowHelpList(nullptr, list, {}, {}, fields, widths, at.x(), at.y(), true);
}

int THmFrame::PrintAll()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return 0;
    if (!InvoicePrintAvailable()) {
        PrintInvoiceByHook(m_dm, {});
        return 0;
    }
    // The printout stands on each invoice itself; the list is walked by its
    // keys so it ends on its first row whatever happens.
    QList<std::tuple<QString, int, QString>> keys;
    for (hm.First(); !hm.Eof(); hm.Next())
        keys.append({hm.FieldByName(QStringLiteral("Pr")).AsString(), int(hm.FieldByName(QStringLiteral("Spk")).AsInteger()),
                     hm.FieldByName(QStringLiteral("Hm")).AsString()});
    int printed = 0;
    struct First
    {
        TNukTable &ds;
        ~First()
        {
            if (ds.Active())
                ds.First();
        }
    } first{hm};
    for (const auto &[pr, spk, no] : keys) {
        TInvoicePrintRequest request;
        request.Pr = pr;
        request.Spk = spk;
        request.Hm = no;
        request.Mode = TInvoicePrintMode::Print;
        if (PrintInvoiceByHook(m_dm, request))
            ++printed;
    }
    return printed;
}

// ---------------------------------------------------------------- old invoice files

bool THmFrame::MoveOldInvoiceFiles()
{
    TDunraUi &ui = m_dm.Ui();
    // Whoever reaches the item, the copy is the superuser's.
    if (!ui.IsSuperUser()) {
        ui.ShowMessage(LangText("Only the system administrator may move invoice files.",
                                "רק מנהל המערכת רשאי להעביר קבצי חשבוניות."));
        return false;
    }
    const bool only999 = ui.AskOkCancel(QStringLiteral("האם רק את פרויקט 999 ?"), false);
    ShowSplashMessage(QStringLiteral("מעתיק קבצי חשבוניות..."));
    QStringList lines;
    {
        const struct TSplashClose
        {
            ~TSplashClose() { CloseSplash(); }
        } close;
        lines = m_main.Services().MoveOldInvoiceFiles(
            m_dm, only999, [](const QString &row) { ShowSplashMessage(QStringLiteral("בוצע - ") + row); });
    }
    lines << QStringLiteral("הסתיים");
    ui.ShowMemo(QStringLiteral("דו\"ח שגויים"), lines);
    return true;
}

// ---------------------------------------------------------------- the invoice platform

std::function<QString(TDM &)> THmFrame::InvoiceFilePath;

QString THmFrame::PlatformUrl()
{
    // Where invoices go is the installation's choice, never a user's: the
    // host comes from the shipped defaults or the administrator's
    // configuration, and the scheme is always https.
    QString host = NukSettings::systemValue(QStringLiteral("InvoicePlatform"), QStringLiteral("Host")).toString().trimmed();
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')) ||
        host.contains(QLatin1Char(' ')))
        return {};
    return QStringLiteral("https://") + host + QStringLiteral("/api/from_nuk_to_setcontrol");
}

bool THmFrame::PostToPlatform(bool automatic)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TDunraUi &ui = m_dm.Ui();
    if (!hm.Active() || hm.IsEmpty())
        return false;
    const QString failed = LangText("The invoice was not sent to the invoice platform: ",
                                    "החשבונית לא הועברה לפלטפורמת החשבוניות: ");
    const QString url = PlatformUrl();
    if (url.isEmpty()) {
        ui.ShowMessage(failed + LangText("no platform is configured", "לא הוגדרה כתובת הפלטפורמה"));
        return false;
    }
    if (hm.IsEditing())
        hm.Post();
    const QString file = InvoiceFilePath ? InvoiceFilePath(m_dm) : QString();
    QString answer;
    try {
        answer = PostHmJsonWithFile(m_dm.DB, hm.FieldByName(QStringLiteral("Pr")).AsString(),
                                    hm.FieldByName(QStringLiteral("Spk")).AsString(),
                                    hm.FieldByName(QStringLiteral("Hm")).AsString(), file, url)
                     .trimmed();
    } catch (const NukAbort &) {
        throw;
    } catch (const std::exception &e) {
        ui.ShowMessage(failed + QString::fromUtf8(e.what()));
        return false;
    }
    if (automatic)
        ui.ShowMessage(answer);
    // Only an answer that is JSON and says so counts: a page of the wrong
    // server, an error text or a missing member leave the invoice unmarked.
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
    const QJsonValue status = doc.isObject() ? doc.object().value(QStringLiteral("status")) : QJsonValue();
    const bool ok = status.isBool() ? status.toBool()
                                    : status.isString() && status.toString().trimmed().compare(QLatin1String("true"),
                                                                                                Qt::CaseInsensitive) == 0;
    if (!ok) {
        if (!automatic)
            ui.ShowMessage(failed + (answer.isEmpty() ? LangText("no answer", "אין תשובה") : answer.left(500)));
        return false;
    }
    if (!hm.FieldByName(QStringLiteral("WasMovedToHH")).AsBoolean())
        SetTransferMark(false, true);
    ui.ShowMessage(QStringLiteral("נרשם בהנהח\"ש"));
    return true;
}

void THmFrame::OnInvoiceFullyApproved()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    const QString pr = hm.FieldByName(QStringLiteral("Pr")).AsString();
    const int spk = int(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    const QString no = hm.FieldByName(QStringLiteral("Hm")).AsString();
    const QString pdf = m_dm.Approval->InvoicePdfPath(pr, spk, no);
    if (!pdf.isEmpty()) {
        TInvoicePrintRequest request;
        request.Pr = pr;
        request.Spk = spk;
        request.Hm = no;
        request.Mode = TInvoicePrintMode::Pdf;
        request.PdfFile = StoreLocalPath(pdf);
        if (PrintInvoiceByHook(m_dm, request))
            UploadToFileStore(request.PdfFile, pdf);
    }
    if (Scalar(m_dm.DB, QStringLiteral("SELECT COALESCE(SendHmToSetControl,0) AS v FROM Setup_Ext1 LIMIT 1")).toInt())
        PostToPlatform(true);
}

void THmFrame::SpeedButton9Click()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!m_main.Bills || !hm.Active() || hm.IsEmpty() || hm.FieldByName(QStringLiteral("Bill")).IsNull())
        return;
    m_main.Bills->ShowBillOf(hm.FieldByName(QStringLiteral("Pr")).AsString(),
                             int(hm.FieldByName(QStringLiteral("Spk")).AsInteger()),
                             int(hm.FieldByName(QStringLiteral("Bill")).AsInteger()));
}

// ---------------------------------------------------------------- expenses

void THmFrame::EmbedExpensePanel()
{
    TExpenseInfoForm *panel = TExpenseInfoForm::Embed(m_dm.DB, TabSheet5);
    if (!panel) {
        m_dm.InvoiceViews->ShowExpensePanel = nullptr;
        return;
    }
    TDM &dm = m_dm;
    panel->SaveLink = [&dm](int pr, const QString &grp, const QString &saif, const QString &orderNum) {
        dm.Expenses->SavePanelLink(pr, grp, saif, orderNum);
    };
    panel->RemoveLink = [&dm] { dm.Expenses->ClearExpenseLink(); };
    QPointer<TExpenseInfoForm> shown(panel);
    m_dm.InvoiceViews->ShowExpensePanel = [&dm, shown] {
        if (shown)
            shown->ShowForInvoice(*dm.Tb_Hm2);
    };
    panel->ShowForInvoice(*m_dm.Tb_Hm2);
}

} // namespace Dunra
