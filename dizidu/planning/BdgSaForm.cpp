/*
 * Shows one budget clause as a modal card whose tabs edit the clause, its estimation, changes,
 * contract links and files, and list its bills. The controls are bound to the data module's shared
 * datasets, so the current row of those datasets is the card's state. Run loads the datasets, then
 * executes the dialog; every way of closing passes through closeChecked, which posts the clause
 * and refreshes the budget window if something changed. Contracts and files are handled by methods
 * that the buttons and grids call under an exception guard.
 */
#include "BdgSaForm.h"

#include "DM_tkz.h"
#include "DiziduMain.h"
#include "HaavaraForm.h"
#include "business/ServerServices.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BillsPage.h"
#include "dizidu/subproject/HkpTpr.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// When set, this replaces the help list in AttachContract. It is called with the link row already
// inserted and has to fill that row's Tpr itself; returning true with Tpr blank still cancels the
// row.
std::function<bool(TbdgSaForm &, bool)> TbdgSaForm::PickContract;
// When set, this replaces the system's file dialog in ChooseFile; an empty result means that
// nothing was chosen.
std::function<QString(QWidget *)> TbdgSaForm::ChooseFileDialog;

namespace {

TNukListBox *boundEdit(QWidget *parent, const QString &name, TDataSource *source, const QString &field,
                       bool readOnly = false)
{
    auto *edit = new TNukListBox(parent);
    edit->setObjectName(name);
    edit->SetDataSource(source);
    edit->SetDataField(field);
    edit->setReadOnly(readOnly);
    return edit;
}

// The card's column titles (English, Hebrew) by field; other fields keep
// their labels.
QString columnTitle(const QString &field)
{
    // The table is built once and holds both languages; the choice between them is made at each
    // call, so a card built after a language switch gets the new titles. An unlisted field yields
    // an empty title.
    static const QHash<QString, QPair<const char *, const char *>> titles = {
        {QStringLiteral("LookSp"), {"Space", "חלל"}},
        {QStringLiteral("Teur"), {"Description", "תאור"}},
        {QStringLiteral("LookYm"), {"Unit", "י\"מ"}},
        {QStringLiteral("Kam"), {"Quantity", "כמות"}},
        {QStringLiteral("Prc"), {"Price", "מחיר"}},
        {QStringLiteral("Fac"), {"Factor (%)", "מקדם (%)"}},
        {QStringLiteral("Tot"), {"Total", "סה\"כ"}},
        {QStringLiteral("LeloKisuy"), {"Not Signed", "ללא כיסוי"}},
        {QStringLiteral("Tar"), {"Date", "תאריך"}},
        {QStringLiteral("Rem"), {"Remarks", "הערות"}},
        {QStringLiteral("Tpr"), {"Contract", "חוזה"}},
        {QStringLiteral("Hoz_KblName"), {"Contractor", "קבלן"}},
        {QStringLiteral("Adish"), {"Indifferent", "אדיש"}},
        {QStringLiteral("TkzSa_ShiyuhHelki"), {"Partial", "שיוך חלקי"}},
        {QStringLiteral("Tkz"), {"Budget", "תקציב"}},
        {QStringLiteral("Notar"), {"Left", "יתרה"}},
        {QStringLiteral("LookMash"), {"Item", "סעיף"}},
        {QStringLiteral("Nihlal"), {"Managed", "נחלל"}},
        {QStringLiteral("Mis"), {"No.", "מספר"}},
        {QStringLiteral("FileName"), {"File", "קובץ"}},
        {QStringLiteral("Num"), {"No.", "מספר"}},
        {QStringLiteral("WorkMon"), {"Month", "חודש"}},
        {QStringLiteral("MonHazmada"), {"Month", "חודש"}},
        {QStringLiteral("MddVal"), {"Index", "מדד"}},
        {QStringLiteral("Nuk_BtzBasis"), {"Aggregate", "מצטבר"}},
        {QStringLiteral("BtzBasis_Mon"), {"Monthly", "חודשי"}},
        {QStringLiteral("BtzBasisHarigWithHit_Mon"), {"W Increase", "התיקרות"}},
        {QStringLiteral("ForHit_Mon"), {"Increase", "התיקרות"}},
        {QStringLiteral("AhuzHit_Mon"), {"Percent", "התיקרות"}},
        {QStringLiteral("Hit_Mon"), {"Increase", "התיקרות"}},
        {QStringLiteral("BtzBasisHarigSofi_Mon"), {"Exceptional", "סופי"}},
        {QStringLiteral("Mik_Mon"), {"Payment", "מקדמה"}},
        {QStringLiteral("Eikavon_Mon"), {"Payment", "עכבון"}},
        {QStringLiteral("Haf_Mon"), {"Reductions", "נוספות"}},
        {QStringLiteral("TotMiztaber_Mon"), {"Payment", "תשלום"}},
        {QStringLiteral("Sofi"), {"Final", "סופי"}},
        {QStringLiteral("MovedToHH"), {"Transferred", "הועבר"}},
        {QStringLiteral("Heshbonit"), {"Invoice", "חשבונית"}},
        {QStringLiteral("TashBafoal"), {"Payment", "תשלום"}},
    };
    const auto it = titles.find(field);
    return it == titles.end() ? QString() : LangText(it->first, it->second);
}

TNukGrid *grid(QWidget *parent, const QString &name, TDataSource *source, const QStringList &fields)
{
    auto *g = new TNukGrid(parent);
    g->setObjectName(name);
    g->SetDataSource(source);
    // The batch object must outlive the loop below, so it is a named local that ends with the
    // function.
    TNukGrid::ColumnBatch batch(*g);
    for (const QString &f : fields)
        g->AddColumn(f, columnTitle(f), f == QLatin1String("Teur") ? 200 : 80);
    return g;
}

TNukNavigator *navigator(QWidget *parent, const QString &name, TDataSource *source)
{
    auto *n = new TNukNavigator(parent);
    n->setObjectName(name);
    n->setFixedHeight(27);
    n->SetDataSource(source);
    return n;
}

// Returns an empty array when the file can't be opened. Two unreadable files would therefore
// compare equal, so a caller has to test for emptiness besides comparing.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

} // namespace

TbdgSaForm::TbdgSaForm(TDM &dm, TDiziduMain &window, QWidget *parent) : QDialog(parent), m_dm(dm), m_window(window)
{
    setObjectName(QStringLiteral("bdgSaForm"));
    setWindowTitle(LangText("Dizidu Item", "סעיף תקציב"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("Panel1"));
    buildHeader(header);
    layout->addWidget(header);
    MonthLabel = new QLabel(this);
    MonthLabel->setObjectName(QStringLiteral("MonthLabel"));
    layout->addWidget(MonthLabel);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    // The tabs are added to PageControl1, which must exist by now, and the grid colours are set
    // afterwards, when the grids are there to be found under the form.
    buildTabs();
    SetFormGridColors(this);
    resize(1000, 600);
}

void TbdgSaForm::buildHeader(QWidget *parent)
{
    auto *row = new QHBoxLayout(parent);
    TDataSource *sa = m_dm.Ds_bdgSa;
    struct TH
    {
        const char *english, *hebrew, *name, *field;
        bool readOnly;
        // A pointer to the form's member lets the loop below both create an edit and store it in
        // its own field of the class.
        TNukListBox *TbdgSaForm::*member;
    };
    // The first two edits are bound to the same fields as DBEdit1 and DBEdit2 of the details tab,
    // so a change in either place is a change of the same clause row. The three amounts are for
    // display only.
    const TH items[] = {{"Item", "סעיף", "DBEdit7", "SaDisp", false, &TbdgSaForm::DBEdit7},
                        {"Description", "תאור", "DBEdit8", "Teur", false, &TbdgSaForm::DBEdit8},
                        {"Base", "בסיס", "DBEdit3", "Basis", true, &TbdgSaForm::DBEdit3},
                        {"Changes", "שינויים", "DBEdit4", "Shinuyim", true, &TbdgSaForm::DBEdit4},
                        {"Updated", "מעודכן", "DBEdit5", "Meudkan", true, &TbdgSaForm::DBEdit5}};
    for (const TH &h : items) {
        row->addWidget(new QLabel(LangText(h.english, h.hebrew), parent));
        TNukListBox *edit = boundEdit(parent, QLatin1String(h.name), sa, QLatin1String(h.field), h.readOnly);
        this->*h.member = edit;
        // The description takes three parts of the spare width against one for each other edit.
        row->addWidget(edit, QLatin1String(h.field) == QLatin1String("Teur") ? 3 : 1);
    }
}

void TbdgSaForm::buildTabs()
{
    TDM &dm = m_dm;
    // Tabs appear in the order of these calls, since each one appends its page.
    auto tab = [this](const QString &name, const QString &english, const QString &hebrew) {
        auto *page = new QWidget(PageControl1);
        page->setObjectName(name);
        PageControl1->addTab(page, LangText(english, hebrew));
        return page;
    };
    // details
    TabSheet1 = tab(QStringLiteral("TabSheet1"), QStringLiteral("Properties"), QStringLiteral("פרטים"));
    auto *details = new QFormLayout(TabSheet1);
    NukNavigator5 = navigator(TabSheet1, QStringLiteral("NukNavigator5"), dm.Ds_bdgSa);
    auto *navigatorRow = new QHBoxLayout;
    navigatorRow->addWidget(NukNavigator5);
    navigatorRow->addStretch(1);
    details->addRow(navigatorRow);
    DBEdit1 = boundEdit(TabSheet1, QStringLiteral("DBEdit1"), dm.Ds_bdgSa, QStringLiteral("SaDisp"));
    DBEdit2 = boundEdit(TabSheet1, QStringLiteral("DBEdit2"), dm.Ds_bdgSa, QStringLiteral("Teur"));
    NukListBox1 = boundEdit(TabSheet1, QStringLiteral("NukListBox1"), dm.Ds_bdgSa, QStringLiteral("LookGrp"));
    DBMemo1 = new TDBMemo(TabSheet1);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->SetDataSource(dm.Ds_bdgSa);
    DBMemo1->SetDataField(QStringLiteral("Rem"));
    DBMemo1->setMaximumHeight(80);
    NukListBox2 = boundEdit(TabSheet1, QStringLiteral("NukListBox2"), dm.Ds_bdgSa, QStringLiteral("LookSevev"));
    NukListBox3 = boundEdit(TabSheet1, QStringLiteral("NukListBox3"), dm.Ds_bdgSa, QStringLiteral("LookMashHH"));
    NukListBox3->DisplayFields = QStringLiteral("Cod;Teur;LookYm");
    NukListBox3->DisplayFieldsWidth = QStringLiteral("50;200;50");
    details->addRow(LangText("Item", "סעיף"), DBEdit1);
    details->addRow(LangText("Description", "תאור"), DBEdit2);
    details->addRow(LangText("Group", "קבוצה"), NukListBox1);
    details->addRow(LangText("Remarks", "הערות"), DBMemo1);
    details->addRow(LangText("GL Code", "סוג סבב"), NukListBox2);
    details->addRow(LangText("Accounting resource", "משאב הנהח\"ש"), NukListBox3);

    // estimation: one navigator for the lines and their updates
    TabSheet2 = tab(QStringLiteral("TabSheet2"), QStringLiteral("Estimation"), QStringLiteral("תחשיב"));
    auto *estimation = new QVBoxLayout(TabSheet2);
    NukNavigator1 = navigator(TabSheet2, QStringLiteral("NukNavigator1"), dm.Ds_bdgTahshiv);
    estimation->addWidget(NukNavigator1, 0, Qt::AlignLeading);
    NukGrid1 = grid(TabSheet2, QStringLiteral("NukGrid1"), dm.Ds_bdgTahshiv,
                    {"LookSp", "Teur", "LookYm", "Kam", "Prc", "Fac", "Tot", "LeloKisuy"});
    NukGrid7 = grid(TabSheet2, QStringLiteral("NukGrid7"), dm.Ds_bdgUpdatedTahshiv, {"Tar", "Kam", "Prc", "Fac", "Tot", "Rem"});
    estimation->addWidget(NukGrid1, 2);
    estimation->addWidget(NukGrid7, 1);
    // Both grids share the navigator, which starts on the estimation lines and moves to the
    // updates when their grid is entered.
    bindNavigatorOnEnter(NukGrid1, NukNavigator1);
    bindNavigatorOnEnter(NukGrid7, NukNavigator1);

    // changes and transfers
    TabSheet5 = tab(QStringLiteral("TabSheet5"), QStringLiteral("Changes"), QStringLiteral("שינויים"));
    auto *changes = new QVBoxLayout(TabSheet5);
    auto *changesBar = new QHBoxLayout;
    NukNavigator2 = navigator(TabSheet5, QStringLiteral("NukNavigator2"), dm.Ds_bdgShinuyim);
    changesBar->addWidget(NukNavigator2);
    SpeedButton1 = new QToolButton(TabSheet5);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(LangText("Transfer", "העברה"));
    SpeedButton1->setToolTip(LangText("Transference Between Items", "העברה מסעיף לסעיף"));
    changesBar->addWidget(SpeedButton1);
    changesBar->addStretch(1);
    changes->addLayout(changesBar);
    NukGrid2 = grid(TabSheet5, QStringLiteral("NukGrid2"), dm.Ds_bdgShinuyim,
                    {"Haavara", "Tar", "LookSp", "Teur", "LookYm", "Kam", "Prc", "Fac", "Tot", "LeloKisuy"});
    changes->addWidget(NukGrid2, 1);
    // A transfer row's delete asks the transfer's own question only.
    auto transferRow = [this] {
        TDataSet &ch = *m_dm.Tb_bdgShinuyim;
        // A closed or empty dataset has no current row to ask about and counts as no transfer, as
        // does a Haavara that is null or 0.
        const TField *h = ch.Active() && !ch.IsEmpty() ? ch.FindField(QStringLiteral("Haavara")) : nullptr;
        return h && !h->IsNull() && h->AsInteger() != 0;
    };
    // The question is settled at the moment of the press, for the row current then. A row with
    // Haavara 7 turns the navigator's own question off; one with 0 or null turns it on again,
    // which matters because the setting stays from one press to the next.
    NukNavigator2->BeforeAction = [transferRow](TNukNavigator &n, TNukNavigator::TNavigateBtn button) {
        if (button == TNukNavigator::nbDelete)
            n.ConfirmDelete = !transferRow();
    };
    // The grid has its own delete path, so it gets the same rule, renewed whenever the data source
    // reports a change and thus following the current row.
    connect(dm.Ds_bdgShinuyim, &TDataSource::dataChanged, NukGrid2,
            [this, transferRow] { NukGrid2->DataSetConfirmsDelete = transferRow(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        GuardedCall([this] { DM_tkz->NewTransfer(); }, QStringLiteral("SpeedButton1"));
    });
    NukGrid2->OnDblClick = [this](TNukGrid &) { changesDblClick(); };

    // contracts
    TabSheet3 = tab(QStringLiteral("TabSheet3"), QStringLiteral("Contracts"), QStringLiteral("חוזים"));
    auto *contracts = new QVBoxLayout(TabSheet3);
    auto *contractsBar = new QHBoxLayout;
    NukNavigator3 = navigator(TabSheet3, QStringLiteral("NukNavigator3"), dm.Ds_bdgHozim);
    contractsBar->addWidget(NukNavigator3);
    SpeedButton2 = new QPushButton(LangText("Add exist\nContract", "שיוך חוזה\nקיים"), TabSheet3);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton3 = new QPushButton(LangText("Create new\nContract", "הגדרת\nחוזה חדש"), TabSheet3);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    contractsBar->addWidget(SpeedButton2);
    contractsBar->addWidget(SpeedButton3);
    contractsBar->addStretch(1);
    contracts->addLayout(contractsBar);
    NukGrid3 = grid(TabSheet3, QStringLiteral("NukGrid3"), dm.Ds_bdgHozim,
                    {"Tpr", "Teur", "Hoz_KblName", "Adish", "TkzSa_ShiyuhHelki", "Tkz", "Notar"});
    // These amounts are not typed here: OpenContract copies them into the link row from Tpr_Mash
    // after the contract was shown. Making the columns read-only leaves the dataset fields
    // writable for that.
    for (const char *f : {"Tkz", "Notar"})
        if (TnukColumn *c = NukGrid3->ColumnByField(QLatin1String(f)))
            c->ReadOnly = true;
    NukGrid6 = grid(TabSheet3, QStringLiteral("NukGrid6"), dm.Ds_ShiyuhHelki, {"LookMash", "Tkz", "Notar", "Nihlal"});
    contracts->addWidget(NukGrid3, 2);
    contracts->addWidget(NukGrid6, 1);
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { AttachContract(false); }, QStringLiteral("SpeedButton2")); });
    connect(SpeedButton3, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { AttachContract(true); }, QStringLiteral("SpeedButton3")); });
    NukGrid3->OnDblClick = [this](TNukGrid &) { GuardedCall([this] { OpenContract(); }, QStringLiteral("NukGrid3")); };

    // bills
    TabSheet4 = tab(QStringLiteral("TabSheet4"), QStringLiteral("Bills"), QStringLiteral("חשבונות"));
    auto *bills = new QVBoxLayout(TabSheet4);
    // This grid reads the same source as the contracts tab, so both tabs stand on the same
    // contract link, and OpenContract works from either.
    NukGrid4 = grid(TabSheet4, QStringLiteral("NukGrid4"), dm.Ds_bdgHozim, {"Tpr", "Teur", "Hoz_KblName", "Tkz", "Notar"});
    NukGrid4->ReadOnly = true;
    NukGrid5 = grid(TabSheet4, QStringLiteral("NukGrid5"), dm.Ds_HH,
                    {"Num", "WorkMon", "MonHazmada", "MddVal", "Nuk_BtzBasis", "BtzBasis_Mon", "BtzBasisHarigWithHit_Mon",
                     "ForHit_Mon", "AhuzHit_Mon", "Hit_Mon", "BtzBasisHarigSofi_Mon", "Mik_Mon", "Eikavon_Mon",
                     "Haf_Mon", "TotMiztaber_Mon", "Sofi", "MovedToHH", "Heshbonit", "Rem", "TashBafoal"});
    NukGrid5->ReadOnly = true;
    auto *band = new QFrame(TabSheet4);
    band->setObjectName(QStringLiteral("Panel12"));
    band->setFixedHeight(22);
    bills->addWidget(NukGrid4, 1);
    bills->addWidget(band);
    bills->addWidget(NukGrid5, 2);
    HHTotalsPanel = new TTotalsStrip(TabSheet4);
    HHTotalsPanel->setObjectName(QStringLiteral("HHTotalsPanel"));
    bills->addWidget(HHTotalsPanel);
    // The second list gives, for each of the 16 captions, the grid column it starts at. The first
    // caption starts at column 0 and the next at 2, so it spans Num and WorkMon; the one at 16
    // spans MovedToHH and Heshbonit. Adding or moving a column in NukGrid5 means renumbering this
    // list.
    NukGrid5->BuildSummaryPanels(
        band,
        QStringList{LangText("Bill", "חשבון"), LangText("Price Increase", "הצמדה"), LangText("Completion", "ביצוע"),
                    LangText("Exceptional", "חריג עם"), LangText("Total For", "סה\"כ לחישוב"),
                    LangText("Increase", "אחוז"), QStringLiteral(" "), LangText("Final", "חריג"),
                    LangText("Advance", " "), LangText("Delay", " "), LangText("Other", "הפחתות"),
                    LangText("Total", "סה\"כ"), QStringLiteral(" "), LangText("Accounting", "הנהח\"ש"),
                    QStringLiteral(" "), LangText("Forced", "אילוץ")}
            .join(QLatin1Char(';')),
        QStringLiteral("0;2;4;6;7;8;9;10;11;12;13;14;15;16;18;19"));
    // The totals boxes follow their columns.
    HHTotalsPanel->SetGrid(NukGrid5);
    NukGrid4->OnDblClick = [this](TNukGrid &) { GuardedCall([this] { OpenContract(); }, QStringLiteral("NukGrid4")); };
    NukGrid5->OnDrawColumnCell = [this](TNukGrid &g, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        TDataSet *ds = g.DataSet();
        // Selected cells are left alone, so that the selection colour isn't replaced by the row's
        // colour.
        if (ds && !(state & gdSelected)) {
            const TField *hefresh = ds->FindField(QStringLiteral("Hefresh"));
            if (hefresh) {
                // The kind comes from the current contract link, not from the bill row, because
                // the bills are opened for that link.
                const int kind = m_dm.ContractKindOf(0, CurrentText(m_dm.Tb_bdgHozim, "Pr"),
                                                     CurrentText(m_dm.Tb_bdgHozim, "Tpr"));
                const int rgb = BillRowColour(hefresh->AsFloat(), kind,
                                              GetSetupValue(m_dm.DB, QStringLiteral("ctRedForDiffHHSug1")).toBool(),
                                              GetSetupValue(m_dm.DB, QStringLiteral("ctRedForDiffHHSug2")).toBool());
                // A negative result means no special colour, and the brush keeps what the grid
                // gave it.
                if (rgb >= 0)
                    g.Canvas().Brush = QColor::fromRgb(QRgb(rgb));
            }
            if (column.FieldName == QLatin1String("HatimaDays") || column.FieldName.startsWith(QLatin1String("htm")))
                g.Canvas().Brush = QColor(0xFF, 0xEB, 0xE1);
        }
        // The brush has to be set before this call, which paints the cell with it.
        g.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };

    // files
    TabFiles = tab(QStringLiteral("TabFiles"), QStringLiteral("Files"), QStringLiteral("קבצים"));
    auto *files = new QVBoxLayout(TabFiles);
    NukNavigator6 = navigator(TabFiles, QStringLiteral("NukNavigator6"), dm.Ds_bdgSaFiles);
    files->addWidget(NukNavigator6, 0, Qt::AlignLeading);
    NukGrid8 = grid(TabFiles, QStringLiteral("NukGrid8"), dm.Ds_bdgSaFiles, {"Mis", "Teur", "FileName"});
    // Every column gets the button, so the file can be chosen from whichever cell of the row is
    // being edited.
    for (int i = 0; i < NukGrid8->ColumnCount(); ++i)
        NukGrid8->Columns(i).ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    files->addWidget(NukGrid8, 1);
    NukGrid8->OnEditButtonClick = [this](TNukGrid &) { GuardedCall([this] { ChooseFile(); }, QStringLiteral("NukGrid8")); };
    NukGrid8->OnDblClick = [this](TNukGrid &) { GuardedCall([this] { OpenFile(); }, QStringLiteral("NukGrid8")); };
    // This stands last because findChildren returns only the grids that exist at the time of the
    // call.
    EscapeClosesDialog(*this, findChildren<TNukGrid *>());
}

void TbdgSaForm::bindNavigatorOnEnter(TNukGrid *g, TNukNavigator *n)
{
    // The navigator takes the source the grid has on entry, not the one it had when this was
    // bound.
    g->OnEnter = [n](TNukGrid &entered) { n->SetDataSource(entered.DataSource()); };
}

// ------------------------------------------------------------------ showing

void TbdgSaForm::Run()
{
    // The form can be run more than once. Without clearing the flag, formClose would return at
    // once on a second run and neither save the clause nor refresh the window.
    m_closed = false;
    formShow();
    m_showing = true;
    try {
        exec();
    } catch (...) {
        // The flag is lowered on this path too, so an exception doesn't leave the card marked as
        // showing.
        m_showing = false;
        throw;
    }
    m_showing = false;
}

void TbdgSaForm::formShow()
{
    TDM &dm = m_dm;
    // Cleared before anything is loaded, so that at closing the flag speaks of this showing alone.
    DM_tkz->DiziduChanged = false;
    MonthLabel->setText(LangText("Work month %1: the items list counts changes dated up to its end",
                                 "חודש עבודה %1: ברשימת הסעיפים נספרים שינויים עד סוף חודש זה")
                            .arg(MonthYearShortStr(m_window.WorkMonth())));
    // The read-only state is taken anew at each showing and covers the estimation, its updates and
    // the changes. The links, the files and the clause's own fields are not governed by it here.
    const bool readOnly = m_window.BudgetReadOnly();
    NukGrid1->ReadOnly = readOnly;
    NukGrid7->ReadOnly = readOnly;
    NukGrid2->ReadOnly = readOnly;
    for (TDataSet *ds : {static_cast<TDataSet *>(dm.Tb_bdgTahshiv), static_cast<TDataSet *>(dm.Tb_bdgUpdatedTahshiv),
                         static_cast<TDataSet *>(dm.Tb_bdgShinuyim)})
        if (!ds->Active())
            ds->Open();
    // The contract links are opened first, as the bills are then opened from their data source.
    dm.OpenDiziduClauseContracts();
    DM_tkz->Bills().OpenBillsDataset(dm.Ds_bdgHozim);
    DM_tkz->OpenShiyuhHelki();
    if (!dm.Tb_bdgSaFiles->Active())
        dm.Tb_bdgSaFiles->Open();
    if (dm.Tb_bdgSa->State() == TDataSetState::dsInsert) {
        // A new clause starts on its details, at its code.
        PageControl1->setCurrentWidget(TabSheet1);
        // The widget can't usefully take the focus before the dialog is shown, so the wish is only
        // noted here and carried out in showEvent.
        m_focusCode = true;
    }
}

void TbdgSaForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag is dropped at once, so a later show event doesn't pull the focus back to the code.
    if (m_focusCode) {
        m_focusCode = false;
        DBEdit1->setFocus();
    }
}

void TbdgSaForm::closeEvent(QCloseEvent *event)
{
    // An accepted close goes on to QDialog, whose handler rejects the dialog and so arrives at
    // done, which asks closeChecked again. By then m_closed is set and the second pass neither
    // posts nor refreshes.
    if (!closeChecked()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TbdgSaForm::done(int result)
{
    // Accepting, rejecting and the Escape key end up here, not in closeEvent, so the same check is
    // needed. When it fails the dialog simply stays open.
    if (closeChecked())
        QDialog::done(result);
}

bool TbdgSaForm::closeChecked()
{
    // The clause is saved while the card is open: a refused save keeps the
    // card, and what was typed in it, for the user to mend or cancel.
    bool passed = false;
    GuardedCall(
        [this, &passed] {
            formClose();
            passed = true;
        },
        objectName());
    // formClose raises m_closed before it posts. After a refused post the flag must come down
    // again, or the next attempt would skip the save and close the card with the row still being
    // edited.
    if (!passed)
        m_closed = false;
    return passed;
}

void TbdgSaForm::formClose()
{
    if (m_closed)
        return;
    m_closed = true;
    TDataSet &sa = *m_dm.Tb_bdgSa;
    // Post is called only in the edit and insert states; a clause that was merely looked at is not
    // written.
    if (sa.State() == TDataSetState::dsEdit || sa.State() == TDataSetState::dsInsert)
        sa.Post();
    // The flag is read after the post, so a change noted while posting still leads to a refresh,
    // and the refreshed window reads the saved clause.
    if (DM_tkz->DiziduChanged)
        m_window.RefreshProjectDizidu();
}

// ------------------------------------------------------------------ changes

void TbdgSaForm::changesDblClick()
{
    GuardedCall(
        [this] {
            TDataSet &ch = *m_dm.Tb_bdgShinuyim;
            if (!ch.Active() || ch.IsEmpty())
                return;
            // Only a row with a non-zero Haavara opens the transfer; an ordinary change is edited
            // in the grid itself and a double click on it does nothing here.
            const TField *h = ch.FindField(QStringLiteral("Haavara"));
            if (h && !h->IsNull() && h->AsInteger() != 0)
                DM_tkz->EditTransfer();
        },
        QStringLiteral("NukGrid2"));
}

// ------------------------------------------------------------------ contracts

void TbdgSaForm::AttachContract(bool newContract)
{
    TDataSet &links = *m_dm.Tb_bdgHozim;
    PageControl1->setCurrentWidget(TabSheet3);
    // The Tpr cell is made current before the row is inserted, because the help list is placed
    // under the grid's current cell.
    if (TnukColumn *c = NukGrid3->ColumnByField(QStringLiteral("Tpr")))
        NukGrid3->SetSelectedIndex(c->Index());
    NukGrid3->viewport()->update();
    // The link row is inserted before the contract is known. From here on, each way out has to
    // post or cancel it, or it would stay pending in the grid.
    links.Insert();
    bool chosen = false;
    try {
        if (PickContract) {
            chosen = PickContract(*this, newContract);
        } else if (TNukGrid::ShowHelpList) {
            // The list needs the contracts dataset open; one that is already open is used with the
            // rows it has.
            if (!m_dm.Tb_Tpr->Active())
                m_dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
            // For a new contract an empty row is appended to the contracts, so the list opens on a
            // row to be filled in.
            if (newContract)
                m_dm.Tb_Tpr->Append();
            const QPoint at = NukGrid3->mapToGlobal(NukGrid3->visualRect(NukGrid3->currentIndex()).bottomLeft());
            chosen = TNukGrid::ShowHelpList(*NukGrid3, *m_dm.Tb_Tpr, QStringLiteral("Tpr;Teur;LookMash"),
                                            QStringLiteral("75;150;150"), at, false);
            // The link stores only the contract's code, taken from the row the list was left on.
            if (chosen)
                links.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
        }
    } catch (...) {
        // The error is passed on, but not before the half-made link is withdrawn. The state is
        // tested because the row may already have been posted or cancelled.
        if (links.State() == TDataSetState::dsInsert)
            links.Cancel();
        throw;
    }
    // When the choosing step has already ended the insert, there is nothing left to decide.
    if (links.State() != TDataSetState::dsInsert)
        return;
    // A confirmed choice without a code, or with blanks only, is treated like no choice, so no
    // link without a contract is posted.
    if (!chosen || links.FieldByName(QStringLiteral("Tpr")).IsNull()
        || links.FieldByName(QStringLiteral("Tpr")).AsString().trimmed().isEmpty())
        links.Cancel();
    else
        links.Post();
}

void TbdgSaForm::OpenContract()
{
    TDM &dm = m_dm;
    TDataSet &links = *dm.Tb_bdgHozim;
    if (!links.Active() || links.IsEmpty())
        return;
    // A link being edited is posted first, so that the code read next is the stored one and the
    // row is free to be edited again below.
    if (links.State() == TDataSetState::dsEdit || links.State() == TDataSetState::dsInsert)
        links.Post();
    // Kept as a copy, since the datasets are reopened and moved before the link is looked up again
    // by this code.
    const QString tpr = CurrentText(&links, "Tpr");
    dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    // A contract that is not among those opened ends the call before the other window is shown.
    if (!dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr))
        return;
    dm.Projects->OpenProjectSpaceTables();
    m_window.ShowSubprojectWindow();
    // The comparison is by the text shown in the project box against the current project's name.
    if (m_window.NukListBoxNoDb1->text() != m_window.CurrentProjectName()) {
        // The user moved to another project there: this clause is gone.
        close();
        return;
    }
    // The bills may have been changed in the other window, so they are read again for the link
    // row.
    DM_tkz->Bills().OpenBillsDataset(dm.Ds_bdgHozim);
    // The link row's amounts as the contract now has them.
    std::unique_ptr<TNukTable> q(NewNukTable(dm.DB));
    q->SetReadOnlySet(true);
    // Mash holds the clause's code as text, hence the cast of the parameter. Notar is renamed in
    // the result, so it is read below as TkzNotar while the link row's own field is Notar.
    q->SQL.Assign({QStringLiteral("SELECT Tkz,Notar as TkzNotar,RegilimOnly FROM Tpr_Mash WHERE Pr=:Pr AND Tpr=:Tpr "
                                  "AND Mash=CAST( :Sa as varchar(10))")});
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(dm.Tb_bdgSa, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Sa")).SetAsString(CurrentText(dm.Tb_bdgSa, "Sa"));
    q->Open();
    // Nothing is written when the contract no longer has a row for this clause or the link can't
    // be found.
    if (!q->IsEmpty() && links.Locate(QStringLiteral("Tpr"), tpr)) {
        // The controls are switched off while the row is edited, so they don't follow each step.
        // The switch must be undone on the error path as well, or the grids bound to the links
        // would stop updating.
        links.DisableControls();
        try {
            links.Edit();
            links.FieldByName(QStringLiteral("Tkz")).SetValue(q->FieldByName(QStringLiteral("Tkz")).Value());
            links.FieldByName(QStringLiteral("Notar")).SetValue(q->FieldByName(QStringLiteral("TkzNotar")).Value());
            links.Post();
        } catch (...) {
            links.EnableControls();
            throw;
        }
        links.EnableControls();
    }
}

// ------------------------------------------------------------------ bills

int TbdgSaForm::BillRowColour(double hefresh, int contractKind, bool redKind1, bool redKind2)
{
    // The sign that counts depends on the kind. A difference of -5 colours a contract of kind 2
    // when redKind2 is set, and +5 one of kind 1 when redKind1 is set; -5 with kind 1, or a
    // difference of 0, gives -1.
    if ((hefresh < 0 && redKind2 && contractKind == 2) || (hefresh > 0 && redKind1 && contractKind == 1))
        return 0xFFD9C6;
    return -1;
}

// ------------------------------------------------------------------ files

QString TbdgSaForm::CheckedFilesFolder()
{
    const QString root = GetSetupValue(m_dm.DB, QStringLiteral("bdgSa_FilesDir")).toString().trimmed();
    // The user has been told by the message, so the abort ends the action without a second one.
    if (root.isEmpty()) {
        ShowMsg(QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי סעף תקציבי."));
        throw NukAbort();
    }
    QString folder = root;
    // The folder is root, then project, then clause. The levels are made one at a time, so the
    // message can name the one that failed; an existing folder counts as made.
    for (const QString &level : {SafeFileName(CurrentText(m_dm.Tb_bdgSa, "Pr")), SafeFileName(CurrentText(m_dm.Tb_bdgSa, "Sa"))}) {
        folder = QDir(folder).filePath(level);
        if (!QDir().mkpath(folder)) {
            ShowMsg(QStringLiteral("לא ניתן להגדיר תיקיה ") + IsolatePath(QDir::toNativeSeparators(folder)));
            throw NukAbort();
        }
    }
    return folder;
}

void TbdgSaForm::ChooseFile()
{
    TDM &dm = m_dm;
    TDataSet &files = *dm.Tb_bdgSaFiles;
    const bool linked = dm.Terms->FilesKeptAsLinks();
    // The folder is checked before the dialog opens, so a missing setting shows up before the user
    // has picked a file. With links no folder is needed.
    const QString folder = linked ? QString() : CheckedFilesFolder();
    const QString chosen = ChooseFileDialog ? ChooseFileDialog(this) : QFileDialog::getOpenFileName(this);
    if (chosen.isEmpty())
        return;
    // Only a browsing dataset is put into edit; a row just being inserted stays an insert. The row
    // is not posted here.
    if (files.State() == TDataSetState::dsBrowse)
        files.Edit();
    // In this mode the full path is stored and the file stays where it is.
    if (linked) {
        files.FieldByName(QStringLiteral("FileName")).SetAsString(chosen);
        return;
    }
    const QString suffix = QFileInfo(chosen).suffix();
    // The copy is named after the row's number and keeps only the last suffix: row 3 with
    // "plan.final.pdf" becomes "3.pdf", and a file without a suffix becomes "3".
    const QString name = files.FieldByName(QStringLiteral("Mis")).AsString()
                         + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const QString target = QDir(folder).filePath(name);
    // When the user picks the stored copy itself, the copying is skipped: removing the target
    // first would delete the very file to be copied.
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(chosen).absoluteFilePath()) {
        // QFile::copy refuses to overwrite, so the row's earlier copy has to go first.
        QFile::remove(target);
        if (!QFile::copy(chosen, target))
            throw NukError(LangText("The file could not be copied: ", "לא ניתן להעתיק את הקובץ: ")
                           + IsolatePath(QDir::toNativeSeparators(chosen)));
    }
    // Only the bare name is stored; SaFilePath puts the folder back in front when the file is
    // opened.
    files.FieldByName(QStringLiteral("FileName")).SetAsString(name);
    // The chosen file goes only when its copy is whole: same size, same
    // content.
    if (GetSetupValue(dm.DB, QStringLiteral("DelbdgSa_FilesAfterCopy")).toBool() && target != chosen
        && QFileInfo(target).size() == QFileInfo(chosen).size() && fileHash(target) == fileHash(chosen)
        && !fileHash(target).isEmpty())
        QFile::remove(chosen);
}

QString TbdgSaForm::SaFilePath(const QString &fileName) const
{
    const bool withFolder = fileName.contains(QLatin1Char('\\')) || fileName.contains(QLatin1Char('/'));
    // A stored path is used as it stands only while files are kept as links. A bare name such as
    // "3.pdf" goes on to the clause's folder in either mode, so copies made earlier can still be
    // opened.
    if (withFolder && m_dm.Terms->FilesKeptAsLinks())
        return fileName;
    // A copied file's name is a file inside the clause's folder, never a way
    // out of it.
    if (withFolder || fileName.isEmpty() || fileName == QLatin1String(".") || fileName.contains(QLatin1String(".."))
        || QDir::isAbsolutePath(fileName))
        throw NukError(LangText("Invalid file name: ", "שם קובץ לא תקין: ") + IsolatePath(fileName));
    // The path is put together from the same setting that CheckedFilesFolder uses, but no folder
    // is created here.
    const QString root = GetSetupValue(m_dm.DB, QStringLiteral("bdgSa_FilesDir")).toString().trimmed();
    return QDir(QDir(QDir(root).filePath(SafeFileName(CurrentText(m_dm.Tb_bdgSa, "Pr"))))
                    .filePath(CurrentText(m_dm.Tb_bdgSa, "Sa")))
        .filePath(fileName);
}

void TbdgSaForm::OpenFile()
{
    TDataSet &files = *m_dm.Tb_bdgSaFiles;
    if (!files.Active() || files.IsEmpty())
        return;
    const QString name = CurrentText(&files, "FileName");
    // A row without a file is passed over quietly, where SaFilePath would raise an error for the
    // empty name.
    if (name.isEmpty())
        return;
    OpenDocumentFile(m_dm.DB, this, SaFilePath(name), QString(), QString());
}

void TbdgSaForm::ShowBillTotals(const QList<QPair<QString, QString>> &totals)
{
    HHTotalsPanel->SetTotals(totals);
}
