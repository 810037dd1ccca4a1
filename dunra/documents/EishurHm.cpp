/*
 * Shows invoice lines whose Failed bits are not zero and lets a user correct, mark as handled or
 * approve them. The choices at the top become a condition in the query (OpenExceptionLines), while
 * the nine kinds filter the rows already read (ApplyKindFilter). Every save of a line passes
 * through beforePost, where the flag m_approving, raised by Approve for the length of one save,
 * separates an approval from a plain edit. Afterwards ReturnToLine reads the rows again and finds
 * the place in the list. The lines are opened when the window is shown and closed when it is
 * hidden.
 */
#include "EishurHm.h"

#include "DM.h"
#include "DunraUi.h"
#include "GuardedAction.h"
#include "HmFrame.h"
#include "InvoiceLineRules.h"
#include "RowValues.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "core/data/DatasetDecl.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/PrcHistory.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace Dunra {

using namespace RowValues;
using enum TFieldType;

namespace {

// The lines with their invoice's date, project and supplier; line 11 holds
// the condition, line 12 the order.
const TDatasetDecl &linesDecl()
{
    static const TDatasetDecl decl{
        .name = "Tb_HmDet", .sql = TSqlKind::Const, .table = "HmDet",
        .lines = {"SELECT a.*,d.Tar,b.Teur as TeurPr,c.Name as SpkName,", "  CAST(m.Teur AS varchar(50)) AS LookMash,",
                  "  CAST(y.Teur AS varchar(10)) AS LookMashYm FROM", "  HmDet a", "LEFT OUTER JOIN Pr b ON (a.Pr=b.Pr)",
                  "LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)",
                  "LEFT OUTER JOIN Hm d ON (a.Pr=d.Pr AND a.Spk=d.Spk AND a.Hm=d.Hm)",
                  "LEFT OUTER JOIN MashMasad m ON (a.Mash=m.Mash)", "LEFT OUTER JOIN YmMasad y ON (m.Ym=y.Ym)", "", "",
                  "WHERE 1=2", "", " ", " "},
        .orderByLine = 12, .indexFieldNames = "Pr;Spk;Hm;Ln", .updateKeyFields = "Pr;Spk;Hm;Ln",
        .updateWhereReadValues = true,
        .unUpdatebleFields = "TeurPr;SpkName;Tar;LookMash;LookMashYm", .tableNameForOrderBy = "a",
        .excFieldsForOrderBy = "TeurPr;SpkName;Tar;LookMash;LookMashYm",
        .fields = {{.name = "Pr", .type = ftString, .size = 10, .label = "פרויקט", .readOnly = true},
                   {.name = "Spk", .type = ftInteger, .label = "ספק", .readOnly = true},
                   {.name = "Hm", .type = ftString, .size = 36, .label = "חשבונית", .readOnly = true},
                   {.name = "Ln", .type = ftInteger, .label = "שורה", .readOnly = true},
                   {.name = "Tm", .type = ftString, .size = 20, .label = "תעודת משלוח"},
                   {.name = "TmLn", .type = ftInteger, .label = "שורה"},
                   {.name = "Item", .type = ftString, .size = 15, .label = "פריט"},
                   {.name = "Teur", .type = ftString, .size = 60, .label = "תאור"},
                   {.name = "TeurYm", .type = ftString, .size = 10, .label = "י\"מ"},
                   {.name = "Kam", .type = ftFloat, .label = "כמות ת.מ", .format = "#,##0.000"},
                   {.name = "Mash", .type = ftString, .size = 6, .label = "משאב"},
                   {.name = "Fac", .type = ftFloat, .label = "מקדם כמות"},
                   {.name = "LookMash", .type = ftString, .size = 50, .label = "תאור"},
                   {.name = "LookMashYm", .type = ftString, .size = 10, .label = "י\"מ"},
                   {.name = "Prc", .type = ftFloat, .label = "מחיר", .format = "#,##0.000"},
                   {.name = "KamMugash", .type = ftFloat, .label = "כמות מוגשת", .format = "#,##0.000"},
                   {.name = "PrcMugash", .type = ftFloat, .label = "מחיר מוגש", .format = "#,##0.000"},
                   {.name = "ForcedPrc", .type = ftFloat, .label = "מחיר מאולץ", .format = "#,##0.000"},
                   {.name = "ForcedKam", .type = ftFloat, .label = "כמות מאולצת", .format = "#,##0.000"},
                   {.name = "Failed", .type = ftInteger, .label = "חריג"},
                   {.name = "FailedAll", .type = ftInteger},
                   {.name = "KamHuzman", .type = ftFloat, .label = "כמות הזמנה", .format = "#,##0.000"},
                   {.name = "TeurPr", .type = ftString, .size = 50, .label = "פרויקט"},
                   {.name = "SpkName", .type = ftString, .size = 50, .label = "ספק"},
                   {.name = "ShkMeushar", .type = ftFloat, .label = "סה\"כ מאושר", .format = "#,##0.00",
                    .kind = TFieldKind::fkCalculated},
                   {.name = "ShkMugash", .type = ftFloat, .label = "סה\"כ מוגש", .format = "#,##0.00",
                    .kind = TFieldKind::fkCalculated},
                   {.name = "PrcMeushar", .type = ftFloat, .label = "מחיר מאושר", .format = "#,##0.000",
                    .kind = TFieldKind::fkCalculated},
                   {.name = "KamMeushar", .type = ftFloat, .label = "כמות מאושרת", .format = "#,##0.000",
                    .kind = TFieldKind::fkCalculated},
                   {.name = "Tar", .type = ftDateTime, .label = "תאריך", .format = "dd/mm/yy"},
                   {.name = "MisEiska", .type = ftString, .size = 20},
                   {.name = "FailedUpdatedBy", .type = ftString, .size = 50},
                   {.name = "ItemNuk", .type = ftString, .size = 10},
                   {.name = "Nivdak", .type = ftBoolean},
                   {.name = "Failed_Rem", .type = ftString, .size = 250, .label = "הערות"},
                   {.name = "Failed_Tupal", .type = ftBoolean, .label = "טופל"}}};
    return decl;
}

// One bit for each kind of exception, in the same order as the check boxes in the constructor and
// in kind(), which are matched by position. A new kind has to be added at the same place in all of
// them, the texts included, and in the loop limits of 9.
const int kBits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};

} // namespace

// Builds the controls and connects them; the lines themselves are read in showEvent. The frame may
// be null, in which case ShowInvoice does nothing.
TEishurHm::TEishurHm(TDM &dm, THmFrame *frame, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_frame(frame)
{
    setObjectName(QStringLiteral("EishurHm"));
    setWindowTitle(QStringLiteral("אישור פריטים חריגים בחשבונית"));
    setLayoutDirection(Qt::RightToLeft);

    Tb_HmDet = new TNukTable(this);
    Tb_HmDet->setObjectName(QStringLiteral("Tb_HmDet"));
    Tb_HmDet->DatabaseName = dm.DB->DatabaseName;
    Tb_HmDet->SessionName = dm.DB->SessionName;
    Tb_HmDet->SetCachedUpdates(true);
    ApplyDatasetDecl(*Tb_HmDet, linesDecl(), linesDecl().fields);
    Ds_HmDet = new TDataSource(this, Tb_HmDet);
    Ds_HmDet->setObjectName(QStringLiteral("Ds_HmDet"));

    // With Kam 10, KamMugash 12, Prc 5 and PrcMugash 4.5 the approved values are 10 and 4.5,
    // giving 45 approved against 54 submitted. A forced value replaces the smaller one even if it
    // is higher: ForcedKam 11 gives 49.5. A forced 0 is a value too; the fallback applies to Null
    // alone.
    Tb_HmDet->OnCalcFields = [](TDataSet &ds) {
        // This window's approved values are the plain smaller ones.
        const double kamM = IsNull(ds, "ForcedKam") ? std::min(D(ds, "Kam"), D(ds, "KamMugash")) : D(ds, "ForcedKam");
        const double prcM = IsNull(ds, "ForcedPrc") ? (D(ds, "PrcMugash") > D(ds, "Prc") ? D(ds, "Prc") : D(ds, "PrcMugash"))
                                                    : D(ds, "ForcedPrc");
        F(ds, "ShkMugash").SetAsFloat(D(ds, "KamMugash") * D(ds, "PrcMugash"));
        F(ds, "KamMeushar").SetAsFloat(kamM);
        F(ds, "PrcMeushar").SetAsFloat(prcM);
        F(ds, "ShkMeushar").SetAsFloat(kamM * prcM);
    };
    Tb_HmDet->AfterOpen = [](TDataSet &ds) {
        for (const char *name : {"Failed", "FailedAll"})
            F(ds, name).OnGetText = [](TField &f, QString &text, bool) {
                text = f.IsNull() ? QString() : TInvoiceLineRules::FailedText(int(f.AsInteger()));
            };
        // An empty forced value shows the approved one; clearing the text
        // returns to it.
        const std::pair<const char *, const char *> forced[] = {{"ForcedKam", "KamMeushar"}, {"ForcedPrc", "PrcMeushar"}};
        for (const auto &[name, calc] : forced) {
            // The handler runs long after this loop has ended, so it keeps its own copy of the
            // field name.
            const QString c = QLatin1String(calc);
            F(ds, name).OnGetText = [c](TField &f, QString &text, bool) {
                // This changes the display and not the data: an empty ForcedKam with an approved
                // quantity of 10 reads 10.000, while the field stays Null and keeps following the
                // calculated value.
                const double v = f.IsNull() ? f.DataSet()->FieldByName(c).AsFloat() : f.AsFloat();
                text = FormatFloatPattern(QStringLiteral("#,##0.000"), v);
            };
            // The display pattern writes commas between thousands, so they are taken out before
            // the number is read: "1,250.500" becomes 1250.5. The English locale fixes the point
            // as decimal sign, whatever the workstation's settings.
            F(ds, name).OnSetText = [](TField &f, const QString &text) {
                if (text.trimmed().isEmpty())
                    f.Clear();
                else
                    f.SetAsFloat(QLocale(QLocale::English).toDouble(QString(text).remove(QLatin1Char(','))));
            };
        }
    };
    // Refused at the dataset and not just in the grid, so that it holds for whichever control or
    // key asks for a new row.
    Tb_HmDet->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Tb_HmDet->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    // Covers the saves made by this window's own code as well, for example before the list is read
    // again.
    Tb_HmDet->BeforePost = [this](TDataSet &ds) { beforePost(ds); };

    auto *root = new QVBoxLayout(this);
    // --- top: project, supplier, kinds, the two list options, buttons
    auto *top = new QHBoxLayout;
    auto *choice = new QGridLayout;
    // The lists stand on the data module's project and supplier tables. The choice is not stored
    // in this window: it is the current row of those tables, which OpenExceptionLines reads.
    auto listBox = [this](const char *name, TNukTable *list, const char *code, const char *teur, const char *fields) {
        auto *b = new TNukListBoxNoDb(this);
        b->setObjectName(QLatin1String(name));
        b->SetLookupDataset(list);
        // Shows the chosen row's name; the code stands in the pick list.
        b->SetLookupField(QLatin1String(teur));
        b->LookupCod = QLatin1String(code);
        b->LookupTeur = QLatin1String(teur);
        b->DisplayFields = QLatin1String(fields);
        b->ShowDisplayText = true;
        b->setMinimumWidth(200);
        return b;
    };
    NukListBoxNoDb1 = listBox("NukListBoxNoDb1", dm.Tb_Pr, "Pr", "Teur", "Pr;Teur");
    NukListBoxNoDb2 = listBox("NukListBoxNoDb2", dm.Tb_Spk, "Spk", "Name", "Spk;Name");
    choice->addWidget(new QLabel(QStringLiteral("פרויקט"), this), 0, 0);
    choice->addWidget(NukListBoxNoDb1, 0, 1);
    choice->addWidget(new QLabel(QStringLiteral("ספק"), this), 1, 0);
    choice->addWidget(NukListBoxNoDb2, 1, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("הצג גם שורות בבדיקה"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("הצג \"טופל\""), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    choice->addWidget(CheckBox1, 2, 0, 1, 2);
    choice->addWidget(CheckBox2, 3, 0, 1, 2);
    top->addLayout(choice);

    auto *kinds = new QGroupBox(QStringLiteral("סינון לפי סוג חריגה"), this);
    kinds->setObjectName(QStringLiteral("GroupBox1"));
    auto *kg = new QGridLayout(kinds);
    kg->setVerticalSpacing(0);
    const char *const texts[] = {"אין הזמנה",       "אין ת.מ",        "לא מהזמנה או חוזה",
                                 "הגדלת מחיר",      "הגדלת כמות הזמנה", "הגדלת כמות ת.מ",
                                 "שיוך משאב",       "קיים חשבון",     "קיזוז"};
    // Pointers to the members, so the loop can fill E1 to E256; the order has to follow the texts
    // above and kBits.
    QCheckBox **boxes[] = {&E1, &E2, &E4, &E8, &E16, &E32, &E64, &E128, &E256};
    for (int i = 0; i < 9; ++i) {
        auto *c = new QCheckBox(QString::fromUtf8(texts[i]), kinds);
        c->setObjectName(QStringLiteral("E%1").arg(kBits[i]));
        // Fills column by column, three to a column: i = 5 lands in row 2, column 1.
        kg->addWidget(c, i % 3, i / 3);
        *boxes[i] = c;
        // A kind changes which of the loaded rows are visible, so no new query is needed. The
        // signal clicked comes from the user's action and not from setChecked in code.
        connect(c, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ApplyKindFilter(); }); });
    }
    top->addWidget(kinds, 1);

    auto *buttons = new QHBoxLayout;
    SpeedButton1 = new TSpeedButton(QStringLiteral("אשר"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new TSpeedButton(QStringLiteral("הצג\nחשבונית"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton4 = new TSpeedButton(QStringLiteral("הסטורית\nמחיר"), this);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton3 = new TSpeedButton(QStringLiteral("סגור"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    for (TSpeedButton *b : {SpeedButton1, SpeedButton2, SpeedButton4, SpeedButton3}) {
        b->setMinimumSize(70, 44);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    root->addLayout(top);

    // --- the lines, the open bits beside them, the remark under them
    auto *splitter = new QSplitter(Qt::Vertical, this);
    auto *upper = new QWidget(splitter);
    auto *ul = new QHBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    NukGrid1 = new TNukGrid(upper);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(Ds_HmDet);
    // Lines are neither added nor deleted here.
    NukGrid1->Options &= ~TGridOptions(dgConfirmDelete);
    struct Col
    {
        const char *field, *title;
        int width;
        bool editable;
    };
    // The forced fields stand under the titles for approved quantity and price, because their text
    // falls back to the calculated approved value when they are empty. What is typed there goes
    // into the forced field.
    const Col cols[] = {{"SpkName", "ספק", 100, false},       {"TeurPr", "פרויקט", 100, false},
                        {"Hm", "חשבונית", 80, false},          {"Tar", "תאריך", 65, false},
                        {"Item", "פריט", 70, false},           {"Teur", "תאור", 150, false},
                        {"TeurYm", "י\"מ", 40, false},         {"Failed_Tupal", "טופל", 40, true},
                        {"Failed_Rem", "הערות", 120, true},    {"KamHuzman", "כמות הזמנה", 70, false},
                        {"Kam", "כמות ת.מ", 70, false},        {"KamMugash", "כמות מוגשת", 70, false},
                        {"ForcedKam", "כמות מאושרת", 75, true}, {"Prc", "מחיר", 65, false},
                        {"PrcMugash", "מחיר מוגש", 65, false},  {"ForcedPrc", "מחיר מאושר", 70, true},
                        {"ShkMugash", "סה\"כ מוגש", 80, false}, {"ShkMeushar", "סה\"כ מאושר", 80, false},
                        {"Mash", "משאב", 55, true},            {"LookMash", "תאור", 110, false},
                        {"LookMashYm", "י\"מ", 40, false},     {"Fac", "מקדם כמות", 60, true}};
    for (const Col &c : cols) {
        TnukColumn &col = NukGrid1->AddColumn(QLatin1String(c.field), QString::fromUtf8(c.title), c.width);
        col.ReadOnly = !c.editable;
        // Both the code and its description offer the button that leads to PickResource, although
        // the description itself is read-only.
        if (QLatin1String(c.field) == QLatin1String("Mash") || QLatin1String(c.field) == QLatin1String("LookMash"))
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    }
    NukGrid1->ApplyColumns();
    ul->addWidget(NukGrid1, 1);
    // Not bound to a field, despite its name: showBits below writes its text.
    DBMemo1 = new QPlainTextEdit(upper);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setReadOnly(true);
    DBMemo1->setFixedWidth(150);
    ul->addWidget(DBMemo1);
    auto *lower = new QWidget(splitter);
    auto *ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto *panel4 = new QLabel(QStringLiteral("הערות טופל"), lower);
    panel4->setObjectName(QStringLiteral("Panel4"));
    ll->addWidget(panel4);
    DBMemo2 = new TDBMemo(lower);
    DBMemo2->setObjectName(QStringLiteral("DBMemo2"));
    DBMemo2->SetDataSource(Ds_HmDet);
    DBMemo2->SetDataField(QStringLiteral("Failed_Rem"));
    ll->addWidget(DBMemo2);
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    root->addWidget(splitter, 1);

    // Puts each open exception on a line of its own by turning the commas of FailedText into line
    // breaks. The state of the dataset is tested first, because there may be no row to read from.
    const auto showBits = [this](TDataSet &ds) {
        DBMemo1->setPlainText(ds.Active() && !ds.IsEmpty() && !IsNull(ds, "Failed")
                                  ? TInvoiceLineRules::FailedText(I(ds, "Failed")).replace(QLatin1Char(','), QLatin1Char('\n'))
                                  : QString());
    };
    Tb_HmDet->AfterScroll = showBits;
    // An approval can change the bits while the cursor stays on the same row, so scrolling alone
    // would leave the old text standing.
    Tb_HmDet->AfterPost = showBits;

    // --- events
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) { guarded(m_dm, [&] { OpenExceptionLines(); }); };
    NukListBoxNoDb2->OnChange = [this](TNukListBoxNoDb &) { guarded(m_dm, [&] { OpenExceptionLines(); }); };
    // These two options are part of the query's condition, so they read the lines again, unlike
    // the kinds.
    for (QCheckBox *c : {CheckBox1, CheckBox2})
        connect(c, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { OpenExceptionLines(); }); });
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { Approve(); }); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ShowInvoice(); }); });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [&] { ShowPriceHistory(); }); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, [this] {
        // A row still being edited is saved first; a refusal keeps the window.
        bool saved = true;
        guarded(m_dm, [&] {
            // Lowered before the save and raised after it, so a Post that throws leaves it false
            // and the window stays open with the edit in it.
            saved = false;
            if (Tb_HmDet->IsEditing())
                Tb_HmDet->Post();
            saved = true;
        });
        if (saved)
            accept();
    });
    NukGrid1->OnDblClick = [this](TNukGrid &) { guarded(m_dm, [&] { ShowInvoice(); }); };
    NukGrid1->OnEditButtonClick = [this](TNukGrid &) { guarded(m_dm, [&] { PickResource(); }); };

    // Looked up once; showEvent uses it for the last two kinds and beforePost for the rule about
    // plain edits.
    m_customer1000 = IsCustomer1000Or1070(dm.DB);
    resize(1100, 600);
}

TEishurHm::~TEishurHm() = default;

// If the right cannot be read because of a NukError, the answer is no, so a failed lookup does not
// open the approval.
bool TEishurHm::right(const char *name) const
{
    try {
        return m_dm.Ui().HasRight(m_dm.DB, QLatin1String(name));
    } catch (const NukError &) {
        return false;
    }
}

// Asked again at each use instead of being kept in a member, so the button, Approve and beforePost
// each get a current answer from right().
bool TEishurHm::MayApprove() const
{
    return right("DunraEishurHm");
}

// Gives null for a number that is not in kBits. ApplyKindFilter uses the result unchecked, which
// holds because it passes values from kBits alone.
QCheckBox *TEishurHm::kind(int bit) const
{
    QCheckBox *const boxes[] = {E1, E2, E4, E8, E16, E32, E64, E128, E256};
    for (int i = 0; i < 9; ++i)
        if (kBits[i] == bit)
            return boxes[i];
    return nullptr;
}

void TEishurHm::showEvent(QShowEvent *event)
{
    E128->setVisible(m_customer1000);
    E256->setVisible(m_customer1000);
    SpeedButton1->setEnabled(MayApprove());
    // The resource table feeds the pick list of PickResource.
    if (!m_dm.Tb_Mash->Active())
        m_dm.Tb_Mash->Open();
    // The current row of the shared project and supplier tables can have moved since the window
    // was last shown, so the displayed names are refreshed before the lines are read by those
    // rows.
    NukListBoxNoDb1->RefreshText();
    NukListBoxNoDb2->RefreshText();
    guarded(m_dm, [&] { OpenExceptionLines(); });
    QDialog::showEvent(event);
}

// An edit still open at this point is dropped. The close button has saved it before it gets here,
// while leaving the window another way, such as with Esc, gives it up. Cancelling comes first so
// that the dataset is closed without a pending row.
void TEishurHm::hideEvent(QHideEvent *event)
{
    if (Tb_HmDet->IsEditing())
        Tb_HmDet->Cancel();
    Tb_HmDet->Close();
    QDialog::hideEvent(event);
}

// The condition as last put in by OpenExceptionLines, or WHERE 1=2 before its first run.
QString TEishurHm::ConditionLine() const
{
    return Tb_HmDet->SQL[11];
}

// Turns the choices into the query's condition and reads the lines. It is called on showing the
// window and whenever the project, the supplier or one of the two list options changes.
void TEishurHm::OpenExceptionLines()
{
    // Lines without exceptions hold 0 as well as Null: the open bits are
    // what counts.
    QStringList where{QStringLiteral("COALESCE(a.Failed,0)<>0")};
    // Each option left unticked narrows the list. Null counts as 0 in both columns, so lines from
    // before the columns were filled are still listed.
    if (!CheckBox1->isChecked())
        where << QStringLiteral("COALESCE(a.Nivdak,0)=0");
    if (!CheckBox2->isChecked())
        where << QStringLiteral("COALESCE(a.Failed_Tupal,0)=0");
    TNukTable &pr = *m_dm.Tb_Pr, &spk = *m_dm.Tb_Spk;
    const QString project = pr.Active() && !pr.IsEmpty() ? S(pr, "Pr").trimmed() : QString();
    if (!project.isEmpty())
        where << QStringLiteral("a.Pr=") + SqlQuoted(QString(project).remove(QLatin1Char('\t')));
    else {
        // With no project chosen, the list covers the active projects whose IsMihraz is 0, and for
        // a user who does not see all projects it is cut down to those assigned in UsersPr. A
        // chosen project is taken as it is, without these conditions.
        QString projects = QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.ActiveProjectsWhere() +
                           QStringLiteral(" AND IsMihraz=0)");
        if (!m_dm.Ui().SeesAllProjects())
            projects += QStringLiteral(" AND a.Pr IN (SELECT Pr FROM dbkbl.UsersPr WHERE UserName=") +
                        SqlQuoted(m_dm.Ui().UserName().remove(QLatin1Char('\t'))) + QLatin1Char(')');
        where << projects;
    }
    // No open table, no row or an empty number means lines of all suppliers.
    if (spk.Active() && !spk.IsEmpty() && !F(spk, "Spk").IsNull())
        where << QStringLiteral("a.Spk=") + QString::number(I(spk, "Spk"));
    // With project P1, supplier 7 and both options off, the line asks for Failed not 0, Nivdak 0,
    // Failed_Tupal 0, a.Pr equal to P1 and a.Spk=7, all joined by AND.
    const QString line = QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "));
    // A row being edited is saved before the query is closed or read again. If beforePost refuses
    // it, the exception leaves this method here and the old list and condition stay.
    if (Tb_HmDet->IsEditing())
        Tb_HmDet->Post();
    // The query is closed only when the condition really differs; with the same condition the rows
    // are read again further down and the position is kept.
    if (Tb_HmDet->SQL[11] != line) {
        Tb_HmDet->Close();
        Tb_HmDet->SQL.Put(11, line);
    }
    // Set before opening, so the rows come up already filtered.
    ApplyKindFilter();
    if (!Tb_HmDet->Active())
        Tb_HmDet->Open();
    else
        Tb_HmDet->ReopenKeepPosition();
}

// Combines the ticked kinds into one number and shows the lines that have at least one of them.
// With 1 and 8 ticked the number is 9: a line with Failed 10 (2 and 8) passes because 10 & 9 is 8,
// and a line with 6 (2 and 4) is left out because 6 & 9 is 0.
void TEishurHm::ApplyKindFilter()
{
    int bits = 0;
    for (int bit : kBits)
        if (kind(bit)->isChecked())
            bits |= bit;
    // The new filter may hide the row being edited, so it is saved first.
    if (Tb_HmDet->IsEditing())
        Tb_HmDet->Post();
    // No kind ticked means no filter, not an empty list.
    if (bits == 0) {
        Tb_HmDet->SetFiltered(false);
        Tb_HmDet->OnFilterRecord = nullptr;
        return;
    }
    // The open bits only, not the full set.
    Tb_HmDet->OnFilterRecord = [bits](TDataSet &ds) { return (I(ds, "Failed") & bits) != 0; };
    // Switched off and on again, so that the rows are tested against the new bits even when a
    // filter was already active.
    if (Tb_HmDet->Filtered())
        Tb_HmDet->SetFiltered(false);
    Tb_HmDet->SetFiltered(true);
}

void TEishurHm::beforePost(TDataSet &ds)
{
    // The right is read at the save, not only when the window opened.
    if (!MayApprove() && !(m_customer1000 && !m_approving)) {
        m_dm.Ui().ShowMessage(LangText("You have no right to approve exceptions", "אין לך הרשאה לאשר חריגים"));
        throw NukAbort();
    }
    // A handled line keeps its bits; an edit without "אשר" saves the edit
    // alone.
    if (B(ds, "Failed_Tupal") || !m_approving)
        return;
    // Works on the row before it is written, so the approval and the user's edits go out in one
    // save.
    m_dm.InvoiceLines->ApproveExceptions(ds);
}

// Approves the current line alone. The approval itself happens in beforePost; this method raises
// the flag that tells it so and starts the save.
void TEishurHm::Approve()
{
    if (!Tb_HmDet->Active() || Tb_HmDet->IsEmpty())
        return;
    // beforePost asks for the right as well, but asking here stops the action before the row is
    // put into edit.
    if (!MayApprove()) {
        m_dm.Ui().ShowMessage(LangText("You have no right to approve exceptions", "אין לך הרשאה לאשר חריגים"));
        throw NukAbort();
    }
    m_approving = true;
    // The flag has to fall on failure too. Left standing, it would turn the next plain edit into
    // an approval.
    try {
        // A line in which nothing was typed is put into edit as well, so that the save takes place
        // and reaches beforePost.
        if (!Tb_HmDet->IsEditing())
            Tb_HmDet->Edit();
        Tb_HmDet->Post();
    } catch (...) {
        m_approving = false;
        throw;
    }
    m_approving = false;
    ReturnToLine();
}

void TEishurHm::ReturnToLine()
{
    TNukTable &ds = *Tb_HmDet;
    if (!ds.Active())
        return;
    const auto key = [&ds] {
        return QVariantList{F(ds, "Pr").Value(), F(ds, "Spk").Value(), F(ds, "Hm").Value(), F(ds, "Ln").Value()};
    };
    // Without a row there is no key to remember, so the lines are simply read again.
    if (ds.IsEmpty()) {
        ds.ReopenKeepPosition();
        return;
    }
    // Both keys have to be taken before the reopening, since afterwards the current line may be
    // gone and its neighbour could not be found. The values are copied into the lists, so moving
    // on does not change them.
    const QVariantList current = key();
    ds.Next();
    const QVariantList following = key();
    ds.ReopenKeepPosition();
    const QString fields = QStringLiteral("Pr;Spk;Hm;Ln");
    if (!ds.Locate(fields, current))
        ds.Locate(fields, following);
}

// Opens the invoice of the current line. It does nothing without a frame or without the
// ShowInvoiceForm callback, and at access level 3 for DunraSugHm it also returns without a
// message.
void TEishurHm::ShowInvoice()
{
    TNukTable &ds = *Tb_HmDet;
    if (!ds.Active() || ds.IsEmpty() || !m_frame || !ShowInvoiceForm)
        return;
    if (m_dm.Ui().AccessLevel(QStringLiteral("DunraSugHm")) == 3)
        return;
    // Saved first, so that the invoice is loaded with the line as the user just left it.
    if (ds.IsEditing())
        ds.Post();
    // The frame is given its invoice before the form is brought up. The invoice can be changed
    // there, which is why the lines are read again afterwards.
    m_frame->OpenSingleInvoice(S(ds, "Pr"), I(ds, "Spk"), S(ds, "Hm"));
    ShowInvoiceForm();
    ReturnToLine();
}

void TEishurHm::PickResource()
{
    TNukTable &ds = *Tb_HmDet;
    if (!ds.Active() || ds.IsEmpty())
        return;
    TNukTable &mash = *m_dm.Tb_Mash;
    if (!mash.Active())
        mash.Open();
    const QRect cell = NukGrid1->geometry();
    // Half way across the grid and a third of the way down, in screen coordinates, as the starting
    // point for the pick list.
    const QPoint at = NukGrid1->mapToGlobal(QPoint(cell.width() / 2, cell.height() / 3));
    THlp *hlp = THlp::GetFreeHelpForm();
    hlp->ShowHelpList(&ds, mash, QStringLiteral("Mash"), QStringLiteral("Mash"), QStringLiteral("Mash;Teur"),
                      QStringLiteral("50;200"), at.x(), at.y(), true);
    // The description and unit come from joins and would show the old resource until the next
    // reading, so they are filled in by hand. They are among the columns not written back, so this
    // affects the display. A cancelled choice, or a row not in edit, is left alone.
    if (hlp->LastResult == 1 && ds.IsEditing()) {
        F(ds, "LookMash").SetAsString(S(mash, "Teur"));
        // The resource row holds just the unit's code; its text is fetched from YmMasad, the same
        // table the query joins for this column.
        F(ds, "LookMashYm").SetAsString(Scalar(m_dm.DB, QStringLiteral("SELECT Teur AS v FROM YmMasad WHERE Ym=:Ym"),
                                               [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Ym")).SetAsString(S(mash, "Ym")); })
                                            .toString());
    }
}

// The history is asked for by project, supplier and item, so a line without an item has nothing to
// show.
void TEishurHm::ShowPriceHistory()
{
    if (!Tb_HmDet->Active() || Tb_HmDet->IsEmpty() || Tb_HmDet->FieldByName(QStringLiteral("Item")).IsNull())
        return;
    // Made on first use and kept for the next call; as a child of this window it is destroyed with
    // it.
    if (!m_prcHistory)
        m_prcHistory = new OrdersProgram::TPrcHistory(this);
    m_prcHistory->BindDatabase(m_dm.DB);
    m_prcHistory->Execute(Tb_HmDet->FieldByName(QStringLiteral("Pr")).AsString(),
                          int(Tb_HmDet->FieldByName(QStringLiteral("Spk")).AsInteger()),
                          Tb_HmDet->FieldByName(QStringLiteral("Item")).AsString());
}

} // namespace Dunra
