/*
 * Shows and checks one firm's card, a tabbed dialog over two field maps: Kbl for the firm's row
 * and Spk for its supplier, both keyed by lower-case column names. PrepareEdit or PrepareNew fills
 * the maps, showBuffers copies them to the widgets, and ValidateCard first has takeBuffers read
 * the widgets back and then applies the checks. While m_loading is set, the change handlers ignore
 * what the code itself puts in the widgets. KblMgrForm hands out one shared card, so the Prepare
 * methods must reset whatever the previous firm left behind.
 */
#include "KblMgrForm.h"

#include "HlpKblWorker.h"
#include "KblRules.h"
#include "business/BoundSelect.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Null and invalid dates both show as an empty box, and the time of day is dropped.
QString dateText(const QVariant &v)
{
    const QDateTime d = v.toDateTime();
    return v.isNull() || !d.isValid() ? QString() : d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Reads a typed date back as midnight of that day. An empty box gives a null that still has the
// date type, and text that fits none of the formats raises NukError with the text in the message.
QVariant dateValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::QDateTime));
    // The formats are tried in order and the first that fits wins: "05/03/2024" is taken by the
    // first, "05/03/24" falls through to the two-digit year, and "2024-03-05" reaches the last.
    for (const char *format : {"dd/MM/yyyy", "d/M/yyyy", "dd/MM/yy", "yyyy-MM-dd"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(format));
        if (d.isValid()) {
            // Qt reads a two-digit year as 19yy, so years up to 1950 move a century on: "24" is
            // read as 1924 and becomes 2024, while "51" stays 1951.
            if (d.year() < 1951)
                d = d.addYears(d.year() <= 1950 ? 100 : 0);
            return QDateTime(d, QTime(0, 0));
        }
    }
    throw NukError(LangText("Wrong date: ", "תאריך שגוי: ") + t);
}

// An empty box gives a typed null rather than 0, so "not filled" stays distinct from zero. Text
// that is not a whole number, such as "12.5", raises NukError.
QVariant intValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::Int));
    bool ok = false;
    // The commas go first because moneyText shows grouped numbers: "12,500" is read as 12500. The
    // C locale keeps the reading independent of the computer's regional settings.
    const int v = QLocale::c().toInt(QString(t).remove(QLatin1Char(',')), &ok);
    if (!ok)
        throw NukError(LangText("Wrong number: ", "מספר שגוי: ") + t);
    return v;
}

// The decimal counterpart of intValue, with the same null for an empty box and the same error for
// bad text. The point is the decimal sign and commas are dropped, so "1,234.5" gives 1234.5.
QVariant floatValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::Double));
    bool ok = false;
    const double v = QLocale::c().toDouble(QString(t).remove(QLatin1Char(',')), &ok);
    if (!ok)
        throw NukError(LangText("Wrong number: ", "מספר שגוי: ") + t);
    return v;
}

QString numberText(const QVariant &v, bool grouped = false)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (grouped)
        return QLocale::c().toString(v.toDouble(), 'f', 0);
    // Up to 15 significant digits without trailing zeros: 30.0 shows as "30" and 17.5 as "17.5".
    // Both are forms that floatValue reads back.
    return QLocale::c().toString(v.toDouble(), 'g', 15);
}

// Null counts as not set, so a column missing from a map reads as an unticked box.
bool flag(const QVariant &v) { return !v.isNull() && v.toInt() != 0; }

// The card's counts and money volumes: "#,###" (thousands grouped, no
// decimals, nothing for 0).
QString moneyText(const QVariant &v)
{
    // With no '0' in the pattern a zero shows nothing.
    if (v.isNull() || !v.isValid() || qRound64(v.toDouble()) == 0)
        return {};
    return FormatFloatPattern(QStringLiteral("#,###"), v.toDouble());
}

// The combo's item with that data (the empty first item for null).
void selectData(QComboBox *box, const QVariant &value)
{
    // A code that is not among the items gives -1 from findData and also lands on the empty item.
    // The combos therefore need their empty item at index 0 and must be filled before this runs.
    const int i = value.isNull() ? 0 : box->findData(value.toInt());
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// The empty first item carries no data. It is turned into a null of integer type, so choosing
// nothing gives null and not 0.
QVariant comboValue(const QComboBox *box)
{
    const QVariant d = box->currentData();
    return d.isValid() ? d : QVariant(QMetaType(QMetaType::Int));
}

// A maxLength of 0 leaves Qt's own limit in place; EditSpkHH uses this and checks its length in a
// handler.
QLineEdit *lineEdit(QWidget *parent, int maxLength)
{
    auto *e = new QLineEdit(parent);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QCheckBox *checkBox(QWidget *parent, const char *english, const char *hebrew)
{
    return new QCheckBox(LangText(english, hebrew), parent);
}

QLabel *label(const char *english, const char *hebrew) { return new QLabel(LangText(english, hebrew)); }

// Every widget inside the container, the container included.
void setEnabledDeep(QWidget *w, bool on)
{
    // Setting the container alone is not enough when switching on: Qt keeps a child disabled if it
    // was disabled explicitly. A caller that wants single widgets off must therefore disable them
    // after this call.
    w->setEnabled(on);
    for (QWidget *child : w->findChildren<QWidget *>())
        child->setEnabled(on);
}

// The QPointer turns null by itself if the card is destroyed, and KblMgrForm then makes a new one.
QPointer<TKblMgrForm> theCard;

} // namespace

// Only the widgets are built here. The database comes with bindToDatabase, so the card can exist
// before any firm is opened. The direction is set last, when the widgets it applies to are in
// place.
TKblMgrForm::TKblMgrForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KblMgrForm"));
    setWindowTitle(LangText("Contacts", "פרטי גורם חוץ"));
    buildWidgets();
    PageControl1->setCurrentIndex(0);
    if (!HebrewInterface) {
        setLayoutDirection(Qt::LeftToRight);
        ApplyLeftToRightLayout(this);
    } else {
        setLayoutDirection(Qt::RightToLeft);
    }
}

TKblMgrForm::~TKblMgrForm() = default;

// Builds the tabs in the order the user sees them and connects the signals at the end, so filling
// the fixed combos here triggers no handler. The lists that come from tables stay empty until
// loadLookups.
void TKblMgrForm::buildWidgets()
{
    auto *main = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    main->addWidget(PageControl1);

    // --- General
    auto *general = new QWidget;
    auto *g = new QGridLayout(general);
    EditKblCode = lineEdit(general, 8);
    EditName = lineEdit(general, 50);
    EditOwner = lineEdit(general, 50);
    ComboSug = new QComboBox(general);
    EditAdd = lineEdit(general, 50);
    EditCity = lineEdit(general, 50);
    EditTD = lineEdit(general, 10);
    EditMikud = lineEdit(general, 8);
    ComboEzor = new QComboBox(general);
    EditTel = lineEdit(general, 15);
    EditTelNosaf = lineEdit(general, 50);
    EditFax = lineEdit(general, 15);
    EditFaxNosaf = lineEdit(general, 50);
    EditPele = lineEdit(general, 15);
    EditEmail = lineEdit(general, 100);
    EditWww = lineEdit(general, 100);
    EditHp = lineEdit(general, 10);
    EditRem = lineEdit(general, 200);
    ComboSivug = new QComboBox(general);
    // The first item has no data and stands for "no status". The numbers are what goes into the
    // sivug column, and 3 is the one tied to the frozen supplier flag by onSivugChanged and
    // onMukpeToggled.
    ComboSivug->addItem(QString());
    ComboSivug->addItem(LangText("approved", "מאושר"), 1);
    ComboSivug->addItem(LangText("checked", "בבדיקה"), 2);
    ComboSivug->addItem(LangText("cancelled", "נפסל"), 3);
    CheckMumlaz = checkBox(general, "Recommended", "מומלץ");
    CheckBox2 = checkBox(general, "Checked", "נבדק");
    EditTarBdika = lineEdit(general, 10);
    // The user cannot type this date: onCheckedToggled sets it when the box beside it changes.
    EditTarBdika->setReadOnly(true);
    CheckIsSpkSorvek = checkBox(general, "Include in purchasing system", "נכלל במערכות רכש");
    CheckBox1 = checkBox(general, "Vehicle", "רכב");
    Edit1 = lineEdit(general, 9);
    int r = 0;
    // Lays two label and field pairs on one grid row and moves on to the next. The second pair may
    // be null, as for the notes. The counter r is shared with the rows added by hand below.
    auto row = [&](QLabel *l1, QWidget *w1, QLabel *l2, QWidget *w2) {
        g->addWidget(l1, r, 0);
        g->addWidget(w1, r, 1);
        if (l2)
            g->addWidget(l2, r, 2);
        if (w2)
            g->addWidget(w2, r, 3);
        ++r;
    };
    row(label("Code", "קוד"), EditKblCode, label("Type", "סוג"), ComboSug);
    row(label("Name", "שם"), EditName, label("Owner", "בעלים"), EditOwner);
    row(label("Address", "כתובת"), EditAdd, label("City", "עיר"), EditCity);
    row(label("P.O.Box", "ת.ד."), EditTD, label("ZIP", "מיקוד"), EditMikud);
    row(label("Region", "אזור"), ComboEzor, label("Status", "סטטוס"), ComboSivug);
    row(label("Phone1", "טלפון 1"), EditTel, label("Phone2", "טלפון 2"), EditTelNosaf);
    row(label("Fax1", "פקס 1"), EditFax, label("Fax2", "פקס 2"), EditFaxNosaf);
    row(label("Cell", "נייד"), EditPele, label("Email", "Email"), EditEmail);
    row(label("Internet addr.", "אתר אינטרנט"), EditWww, label("Registered business No.", "ח.פ/ע.מ"), EditHp);
    row(label("Notes", "הערות"), EditRem, nullptr, nullptr);
    auto *flags = new QHBoxLayout;
    flags->addWidget(CheckMumlaz);
    flags->addWidget(CheckBox2);
    flags->addWidget(EditTarBdika);
    flags->addStretch();
    g->addLayout(flags, r++, 0, 1, 4);
    auto *systems = new QHBoxLayout;
    systems->addWidget(CheckIsSpkSorvek);
    systems->addWidget(CheckBox1);
    systems->addWidget(Edit1);
    systems->addStretch();
    g->addLayout(systems, r++, 0, 1, 4);
    // The empty row after the last one takes the spare height, which keeps the fields together at
    // the top.
    g->setRowStretch(r, 1);
    PageControl1->addTab(general, LangText("General", "כללי"));

    // --- Purchasing
    TabSorvek = new QWidget;
    auto *p = new QGridLayout(TabSorvek);
    auto *codeRow = new QHBoxLayout;
    EditSpk = lineEdit(TabSorvek, 11);
    codeRow->addWidget(label("Supplier", "ספק"));
    codeRow->addWidget(EditSpk);
    codeRow->addStretch();
    p->addLayout(codeRow, 0, 0, 1, 2);

    GroupCodes = new QGroupBox(LangText("Codes in other systems", "קוד במערכת"), TabSorvek);
    auto *gc = new QFormLayout(GroupCodes);
    EditSpkNuk = lineEdit(GroupCodes, 20);
    // Built without a length limit because the textEdited handler below refuses longer codes with
    // a message, where a limit would cut them silently.
    EditSpkHH = lineEdit(GroupCodes, 0);
    LabelSpkHH = new QLabel(LangText("Accounting", "הנהח\"ש"));
    gc->addRow(LangText("Nuk", "נוק"), EditSpkNuk);
    gc->addRow(LabelSpkHH, EditSpkHH);
    p->addWidget(GroupCodes, 1, 0);

    GroupPayment = new QGroupBox(LangText("Payment terms", "תשלום"), TabSorvek);
    auto *gp = new QFormLayout(GroupPayment);
    EditTTS = lineEdit(GroupPayment, 5);
    ComboSugTash = new QComboBox(GroupPayment);
    // The empty item stands for null; PrepareNew proposes 1, a transfer.
    ComboSugTash->addItem(QString());
    ComboSugTash->addItem(LangText("Transfer", "העברה"), 1);
    ComboSugTash->addItem(LangText("Check", "צ'ק"), 2);
    EditMasBamakor = lineEdit(GroupPayment, 12);
    EditAhuzMam = lineEdit(GroupPayment, 12);
    CheckPnimi = checkBox(GroupPayment, "Inner debit", "חיוב פנימי");
    gp->addRow(LangText("Current+", "שוטף+"), EditTTS);
    gp->addRow(LangText("Payment method", "אופן תשלום"), ComboSugTash);
    gp->addRow(LangText("Tax at source", "מס במקור"), EditMasBamakor);
    gp->addRow(LangText("Exeptional vat", "מע\"מ חריג"), EditAhuzMam);
    gp->addRow(CheckPnimi);
    p->addWidget(GroupPayment, 1, 1);

    GroupType = new QGroupBox(LangText("Type", "סוג"), TabSorvek);
    auto *gt = new QVBoxLayout(GroupType);
    CheckSugIsSpk = checkBox(GroupType, "Supplier", "ספק");
    CheckSugIsKbl = checkBox(GroupType, "Contractor", "קבלן");
    gt->addWidget(CheckSugIsSpk);
    gt->addWidget(CheckSugIsKbl);
    p->addWidget(GroupType, 2, 0);

    GroupContact = new QGroupBox(LangText("Contact person", "איש קשר"), TabSorvek);
    auto *gk = new QFormLayout(GroupContact);
    auto *contactRow = new QHBoxLayout;
    EditContact = lineEdit(GroupContact, 50);
    NukListBtn3 = new QToolButton(GroupContact);
    NukListBtn3->setText(QStringLiteral("..."));
    contactRow->addWidget(EditContact);
    contactRow->addWidget(NukListBtn3);
    EditContactTel = lineEdit(GroupContact, 20);
    EditContactFax = lineEdit(GroupContact, 20);
    EditContactPele = lineEdit(GroupContact, 20);
    EditSpkEmail = lineEdit(GroupContact, 100);
    gk->addRow(LangText("Name", "שם"), contactRow);
    gk->addRow(LangText("Phone", "טלפון"), EditContactTel);
    gk->addRow(LangText("Fax", "פקס"), EditContactFax);
    gk->addRow(LangText("Cell", "נייד"), EditContactPele);
    gk->addRow(LangText("Email", "Email"), EditSpkEmail);
    p->addWidget(GroupContact, 2, 1);

    auto *defs = new QGroupBox(LangText("Definitions to accounting", "הגדרות"), TabSorvek);
    auto *gd = new QGridLayout(defs);
    CheckMoadaf = checkBox(defs, "Preferred", "מועדף");
    CheckMukpe = checkBox(defs, "Frozen", "מוקפא");
    CheckBaayati = checkBox(defs, "Problematic/payment withheld", "בעייתי/מעוכב תשלום");
    CheckLogisti = checkBox(defs, "Logistic", "לוגיסטי");
    CheckMisradi = checkBox(defs, "Office", "משרדי");
    CheckIsPortal = checkBox(defs, "Portal", "פורטל");
    CheckPortalOnlyHm = checkBox(defs, "Portal invoices only", "פורטל חן בלבד");
    CheckAllowTmWithoutOrder = checkBox(defs, "Delivery note without order", "ת.מ. ללא הזמנה");
    CheckAllowHmWithoutTm = checkBox(defs, "Invoice without delivery note", "חשבונית ללא ת.מ.");
    const QList<QCheckBox *> defBoxes = {CheckMoadaf, CheckMukpe, CheckBaayati, CheckLogisti, CheckMisradi,
                                         CheckIsPortal, CheckPortalOnlyHm, CheckAllowTmWithoutOrder,
                                         CheckAllowHmWithoutTm};
    // Three boxes to a row: the fifth, with i = 4, lands in row 1, column 1. The order of the list
    // is therefore the order on the tab.
    for (int i = 0; i < defBoxes.size(); ++i)
        gd->addWidget(defBoxes[i], i / 3, i % 3);
    p->addWidget(defs, 3, 0, 1, 2);
    MemoRemSorvek = new QPlainTextEdit(TabSorvek);
    MemoRemSorvek->setMaximumHeight(60);
    p->addWidget(label("Purchasing notes", "הערות רכש"), 4, 0, 1, 2);
    p->addWidget(MemoRemSorvek, 5, 0, 1, 2);
    p->setRowStretch(6, 1);
    PageControl1->addTab(TabSorvek, LangText("Purchasing", "רכש"));

    // --- Contracts (engagements)
    TabHitkashrut = new QWidget;
    auto *h = new QGridLayout(TabHitkashrut);
    EditMisKbl = lineEdit(TabHitkashrut, 10);
    // Also creates the class query, which openClassList later opens, so this has to run before
    // loadLookups.
    QWidget *classBox = buildClassBox(TabHitkashrut);
    EditSivugRashamTokef = lineEdit(TabHitkashrut, 10);
    EditSivugRashamEishurFile = lineEdit(TabHitkashrut, 150);
    EditMaxCount = lineEdit(TabHitkashrut, 9);
    EditMaxMoney = lineEdit(TabHitkashrut, 18);
    EditBituahMikzoeiFrom = lineEdit(TabHitkashrut, 10);
    EditBituahMikzoeiTo = lineEdit(TabHitkashrut, 10);
    EditBituahMuzarFrom = lineEdit(TabHitkashrut, 10);
    EditBituahMuzarTo = lineEdit(TabHitkashrut, 10);
    EditHitkashrutContact = lineEdit(TabHitkashrut, 8);
    // Holds the contact's worker code, not a name. It changes only through pickEngagementContact,
    // and the label beside it shows who the code stands for.
    EditHitkashrutContact->setReadOnly(true);
    NukListBtn7 = new QToolButton(TabHitkashrut);
    NukListBtn7->setText(QStringLiteral("..."));
    LabelHitkashrutContactName = new QLabel(TabHitkashrut);
    int hr = 0;
    // Unlike the row helper of the general tab, this one needs both pairs, as it does not test for
    // null.
    auto hrow = [&](QLabel *l1, QWidget *w1, QLabel *l2, QWidget *w2) {
        h->addWidget(l1, hr, 0);
        h->addWidget(w1, hr, 1);
        h->addWidget(l2, hr, 2);
        h->addWidget(w2, hr, 3);
        ++hr;
    };
    hrow(label("Contractor No.", "מס' קבלן"), EditMisKbl, label("Class", "סיווג"), classBox);
    auto *approval = new QWidget(TabHitkashrut);
    auto *approvalRow = new QHBoxLayout(approval);
    approvalRow->setContentsMargins(0, 0, 0, 0);
    NukListBtn4 = new QToolButton(approval);
    NukListBtn4->setText(QStringLiteral("..."));
    approvalRow->addWidget(EditSivugRashamEishurFile);
    approvalRow->addWidget(NukListBtn4);
    // The path comes from the file dialog and is not typed; double-clicking the box opens the
    // file.
    EditSivugRashamEishurFile->setReadOnly(true);
    hrow(label("Valid until", "בתוקף עד"), EditSivugRashamTokef, label("License file", "אישור סיווג"), approval);
    hrow(label("Max No.of contracts", "מקסימום חוזים"), EditMaxCount, label("Max cash volume", "נפח כספי מקסימלי"),
         EditMaxMoney);
    auto *ins1 = new QGroupBox(LangText("Insurance product company", "ביטוח אחריות מקצועית"), TabHitkashrut);
    auto *i1 = new QFormLayout(ins1);
    i1->addRow(LangText("From date", "מתאריך"), EditBituahMikzoeiFrom);
    i1->addRow(LangText("To date", "עד תאריך"), EditBituahMikzoeiTo);
    auto *ins2 = new QGroupBox(LangText("Insurance profes.warranty", "ביטוח אחריות מוצר"), TabHitkashrut);
    auto *i2 = new QFormLayout(ins2);
    i2->addRow(LangText("From date", "מתאריך"), EditBituahMuzarFrom);
    i2->addRow(LangText("To date", "עד תאריך"), EditBituahMuzarTo);
    // The two insurance groups share one grid row, so hr moves on only with the second.
    h->addWidget(ins1, hr, 0, 1, 2);
    h->addWidget(ins2, hr++, 2, 1, 2);
    auto *contact = new QHBoxLayout;
    contact->addWidget(label("Contact person", "איש קשר"));
    contact->addWidget(EditHitkashrutContact);
    contact->addWidget(NukListBtn7);
    contact->addWidget(LabelHitkashrutContactName, 1);
    h->addLayout(contact, hr++, 0, 1, 4);
    // The handlers below, showBuffers and takeBuffers address the columns by number: 0 is the
    // name, 1 the date, 2 the file's path and 3 the tick that shows whether there is a file.
    GridHotmim = new QTableWidget(0, 4, TabHitkashrut);
    GridHotmim->setHorizontalHeaderLabels({LangText("Name", "שם"), LangText("Date", "תאריך"),
                                           LangText("Approval", "אישור"), LangText("File", "קובץ")});
    // The file's path takes the room; its box stays narrow.
    GridHotmim->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    GridHotmim->horizontalHeader()->resizeSection(3, 50);
    auto *signatories = new QHBoxLayout;
    signatories->addWidget(label("Authorized signatories", "מורשי חתימה"));
    BtnHotemFile = new QToolButton(TabHitkashrut);
    BtnHotemFile->setText(LangText("Approval file...", "קובץ אישור..."));
    signatories->addStretch();
    signatories->addWidget(BtnHotemFile);
    h->addLayout(signatories, hr++, 0, 1, 4);
    h->addWidget(GridHotmim, hr++, 0, 1, 4);
    PageControl1->addTab(TabHitkashrut, LangText("Contracts", "התקשרויות"));
    // Comes after the contracts tab because each tab is appended to PageControl1, and the order of
    // the calls is the order on screen.
    buildAssignmentsTab();

    // --- OK and Cancel
    Panel2 = new QWidget(this);
    auto *buttons = new QHBoxLayout(Panel2);
    BitBtn2 = new QPushButton(LangText("O.K.", "אישור"), Panel2);
    BitBtn1 = new QPushButton(LangText("Cancel", "ביטול"), Panel2);
    // Enter presses OK.
    BitBtn2->setDefault(true);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Panel2);
    bottom->addStretch();
    main->addLayout(bottom);

    // EditKbl and NewKbl pass this 2 on to their callers. It differs from the 0 that EditKbl
    // returns when the firm does not exist.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(2); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot and enter Qt's event loop. NukAbort passes quietly,
        // since whoever threw it has already spoken to the user; other errors are shown and the
        // handler ends.
        try {
            BitBtn2Click();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()));
        }
    });
    connect(ComboSivug, &QComboBox::currentIndexChanged, this, [this] { onSivugChanged(); });
    connect(CheckMukpe, &QCheckBox::toggled, this, [this](bool on) { onMukpeToggled(on); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { onCheckedToggled(on); });
    connect(CheckSugIsSpk, &QCheckBox::toggled, this, [this](bool on) { supplierFlagMakesSpkSorvek(on); });
    connect(CheckSugIsKbl, &QCheckBox::toggled, this, [this](bool on) { supplierFlagMakesSpkSorvek(on); });
    // A vehicle supplier is also a purchasing supplier. Clearing the vehicle box leaves the
    // purchasing box as it is.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !m_loading)
            CheckIsSpkSorvek->setChecked(true);
    });
    // The two portal flags exclude each other.
    connect(CheckIsPortal, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !m_loading)
            CheckPortalOnlyHm->setChecked(false);
    });
    // The m_loading test matters here too: while a firm is loaded, both flags appear as they are
    // stored and neither clears the other.
    connect(CheckPortalOnlyHm, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !m_loading)
            CheckIsPortal->setChecked(false);
    });
    // textEdited fires for typing only, so the setText below does not call this handler again. At
    // the 16th character the box goes back to the code held in Spk, not to the first 15 characters
    // typed.
    connect(EditSpkHH, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.size() > 15) {
            ShowMsg(QStringLiteral("חייב להכיל עד 15 תוים בלבד"));
            EditSpkHH->setText(Spk.value(QStringLiteral("spkhh")).toString());
        }
    });
    connect(NukListBtn3, &QToolButton::clicked, this, [this] { pickPurchasingContact(); });
    connect(NukListBtn7, &QToolButton::clicked, this, [this] { pickEngagementContact(); });
    connect(NukListBtn4, &QToolButton::clicked, this, [this] {
        const QString file = chooseFile(QStringLiteral("ClassApprovalFolder"), EditSivugRashamEishurFile->text());
        // A cancelled dialog returns an empty path and must not wipe the file already chosen.
        if (!file.isEmpty())
            EditSivugRashamEishurFile->setText(file);
    });
    connect(BtnHotemFile, &QToolButton::clicked, this, [this] {
        // Works on the current row, so the tick handler below selects its row before it clicks
        // this button.
        const int row = GridHotmim->currentRow();
        if (row < 0)
            return;
        QTableWidgetItem *item = GridHotmim->item(row, 2);
        const QString file = chooseFile(QStringLiteral("SignatureApprovalFolder"), item ? item->text() : QString());
        if (!file.isEmpty()) {
            // The path and the tick are kept in step: a new path also ticks the box. Without a
            // choice the box is cleared only if the row has no path, which also takes back a tick
            // that the user has just made.
            GridHotmim->setItem(row, 2, new QTableWidgetItem(file));
            setHotemHasFile(row, true);
        } else if (!item || item->text().trimmed().isEmpty()) {
            // Cancelled with no file: the row has none.
            setHotemHasFile(row, false);
        }
    });
    // The file box of a signatory: unticking drops the file, ticking asks
    // for one.
    connect(GridHotmim, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only a user's change of the tick is handled. Path changes come through here as well and
        // are left out by the column test.
        if (m_loading || !item || item->column() != 3)
            return;
        const int row = item->row();
        if (item->checkState() == Qt::Unchecked) {
            // Replacing the path cell is itself an item change, so m_loading is raised to keep
            // this handler from reacting to it.
            m_loading = true;
            GridHotmim->setItem(row, 2, new QTableWidgetItem(QString()));
            m_loading = false;
        } else {
            // The button's handler reads the current row, which need not be the row whose box was
            // ticked.
            GridHotmim->setCurrentCell(row, 2);
            BtnHotemFile->click();
        }
    });
    // Double-clicking an approval opens its file.
    EditSivugRashamEishurFile->installEventFilter(this);
    // A double click on either the path or the tick opens the file, and the path is read from
    // column 2 in both cases.
    connect(GridHotmim, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 2 || column == 3) {
            QTableWidgetItem *item = GridHotmim->item(row, 2);
            openFile(item ? item->text() : QString());
        }
    });
}

// Ticking the supplier or the contractor type also ticks the purchasing flag; unticking leaves
// that flag alone. The value is returned unchanged, and the two connected handlers ignore it.
bool TKblMgrForm::supplierFlagMakesSpkSorvek(bool on)
{
    if (on && !m_loading)
        CheckIsSpkSorvek->setChecked(true);
    return on;
}

void TKblMgrForm::onSivugChanged()
{
    // A rejected firm is a frozen supplier.
    if (!m_loading && comboValue(ComboSivug).toInt() == 3 && !CheckMukpe->isChecked())
        CheckMukpe->setChecked(true);
}

// The counterpart of onSivugChanged: freezing a supplier sets the firm's status to 3. The two call
// each other, and the test on each side ends the round. Choosing 3 ticks the box, this handler
// then finds 3 already chosen and stops. The link works one way only: unfreezing leaves the
// status, and leaving status 3 does not unfreeze.
void TKblMgrForm::onMukpeToggled(bool on)
{
    if (!m_loading && on && comboValue(ComboSivug).toInt() != 3)
        selectData(ComboSivug, 3);
}

// Writes the flag and its date straight into Kbl because takeBuffers does not read these two
// fields. Ticking dates the check today, and unticking sets the date back to null.
void TKblMgrForm::onCheckedToggled(bool on)
{
    if (m_loading)
        return;
    Kbl.insert(QStringLiteral("nivdak"), on ? 1 : 0);
    const QVariant when = on ? QVariant(QDateTime(QDate::currentDate(), QTime(0, 0)))
                             : QVariant(QMetaType(QMetaType::QDateTime));
    Kbl.insert(QStringLiteral("tarbdika"), when);
    EditTarBdika->setText(dateText(when));
}

// Both Prepare methods call this before anything else touches the database, because the reads that
// follow use m_database and showBuffers needs the combos filled.
void TKblMgrForm::bindToDatabase(TDatabase *database)
{
    m_database = database;
    loadLookups();
}

// Refills the combos each time the card is opened, so changed lists are picked up. Clearing and
// filling a combo changes its index, which is why m_loading is raised around it.
void TKblMgrForm::loadLookups()
{
    m_loading = true;
    auto fill = [this](QComboBox *box, const QString &sql, const QString &key) {
        box->clear();
        // The empty item has to be first: selectData uses index 0 for null and for unknown codes.
        box->addItem(QString());
        for (const QVariantMap &row : ReadRows(m_database, sql))
            box->addItem(row.value(QStringLiteral("teur")).toString(), row.value(key).toInt());
    };
    fill(ComboSug, QStringLiteral("SELECT Sug, Teur FROM companydb.SugKbl ORDER BY Sug"), QStringLiteral("sug"));
    fill(ComboEzor, QStringLiteral("SELECT Ezor, Teur FROM companydb.Ezorim ORDER BY Ezor"), QStringLiteral("ezor"));
    openClassList();
    m_loading = false;
}

// Leaves Kbl empty when no firm has this code, which PrepareEdit takes as "not found".
void TKblMgrForm::readFirm(const QString &code)
{
    Kbl = ReadFirstRow(m_database, QStringLiteral("SELECT * FROM companydb.Kbl WHERE Kbl=?"), {code});
}

// Leaves Spk empty when the firm has no supplier code or the supplier is not found, and
// PrepareEdit then proposes a new supplier.
void TKblMgrForm::readSupplier(const QVariant &spk)
{
    Spk.clear();
    // The outer join returns a supplier even without a settings row, and COALESCE fills the gaps.
    // With no contact of its own, Contact and Contact_WWW both hold the central name; with its
    // own, they differ. HasOwnSupplierSettings compares these pairs. IsSpkSorvek is a constant 1,
    // so a supplier found here counts as a purchasing supplier.
    if (!spk.isNull() && spk.isValid()) {
        // The supplier as the card edits it: its own settings where it has
        // a SpkToSpkHH row, the central list's values beside them.
        Spk = ReadFirstRow(m_database, QStringLiteral(
            "SELECT a.Spk, a.Name, a.Addr, a.City, a.TD, a.Mikud, a.Tel1, a.Tel2, a.Tel3, a.Fax1, a.Fax2, a.Pele,"
            " a.WWW, b.SpkHH, b.SpkNuk, b.TTS, COALESCE(b.Pnimi,0) AS Pnimi, b.HP, b.SugTash, b.MasBamakor,"
            " b.AhuzMam, COALESCE(b.IsPortal,0) AS IsPortal, b.DateModifiedIsPortal,"
            " COALESCE(b.portal_only_hm,0) AS portal_only_hm, COALESCE(b.Sug_IsSpk,1) AS Sug_IsSpk,"
            " COALESCE(b.Sug_IsKbl,0) AS Sug_IsKbl, COALESCE(b.Mukpe,0) AS Mukpe, COALESCE(b.Baayati,0) AS Baayati,"
            " COALESCE(b.Logisti,0) AS Logisti, COALESCE(b.Misradi,0) AS Misradi,"
            " COALESCE(b.AllowTmWithoutOrder,0) AS AllowTmWithoutOrder,"
            " COALESCE(b.AllowHmWithoutTm,0) AS AllowHmWithoutTm,"
            " CASE WHEN EXISTS (SELECT 1 FROM dbkbl.SpkMoadaf m WHERE m.Spk=a.Spk) THEN 1 ELSE 0 END AS Moadaf,"
            " 1 AS IsSpkSorvek,"
            " COALESCE(b.Contact,a.Contact) AS Contact, COALESCE(b.ContactTel,a.ContactTel) AS ContactTel,"
            " COALESCE(b.ContactFax,a.ContactFax) AS ContactFax, COALESCE(b.ContactPele,a.ContactPele) AS ContactPele,"
            " COALESCE(b.Email,a.Email) AS Email, a.Contact AS Contact_WWW, a.ContactTel AS ContactTel_WWW,"
            " a.ContactFax AS ContactFax_WWW, a.ContactPele AS ContactPele_WWW, a.Email AS Email_WWW,"
            " 1 AS Sug_IsSpk_WWW, 0 AS Sug_IsKbl_WWW, 0 AS Moadaf_WWW"
            " FROM dbkbl.Spk a LEFT OUTER JOIN dbkbl.SpkToSpkHH b ON (b.Spk=a.Spk) WHERE a.Spk=?"),
            {spk.toInt()});
    }
}

// Reads the signatories newest first, with undated ones last and the higher Hotem first on equal
// dates. The number itself is not kept: from here on a signatory's place in the list is its only
// order.
void TKblMgrForm::readHotmim()
{
    Hotmim.clear();
    for (const QVariantMap &row : ReadRows(m_database,
             QStringLiteral("SELECT Kbl,Hotem,Name,Tar,EishurFile FROM companydb.Kbl_Hotmim WHERE Kbl=? "
                            "ORDER BY Tar DESC NULLS LAST, Hotem DESC"),
             {KblCode}))
        Hotmim << THotem{row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("tar")).toDateTime(),
                         row.value(QStringLiteral("eishurfile")).toString()};
}

// Sets the vehicle box and code from the firm's rehev column, so Kbl must be filled first. The box
// and the lock are reset at the start because the card may still show the previous firm, and
// m_loading keeps the tick from switching on the purchasing flag.
void TKblMgrForm::proposeVehicleCode()
{
    m_loading = true;
    CheckBox1->setChecked(false);
    Edit1->setReadOnly(false);
    const QString schema = VehicleSchema();
    // PostgreSQL's to_regclass gives null for a table that does not exist, where a plain query
    // would raise an error. Without a schema or its table, no code is proposed and the box stays
    // clear.
    const bool hasTable = !schema.isEmpty()
        && SelectBound(m_database, QStringLiteral("SELECT to_regclass(:T) IS NOT NULL AS Result"),
                       QStringLiteral("Result"), {{QStringLiteral("T"), QString(schema + QStringLiteral(".sapak"))}})
               .toBool();
    const QVariant rehev = Kbl.value(QStringLiteral("rehev"));
    if (rehev.isNull() || !rehev.isValid()) {
        Edit1->clear();
        if (hasTable) {
            // Proposes the next code after the highest one below 99: after 41 comes 42, and an
            // empty table gives 1. The box is not ticked, so the number is only an offer.
            const QVariant top = SelectBound(m_database,
                QStringLiteral("SELECT Max(Kod_sapak) AS Result FROM ") + schema + QStringLiteral(".Sapak WHERE Kod_sapak<99"),
                QStringLiteral("Result"));
            Edit1->setText(QString::number((top.isValid() ? top.toInt() : 0) + 1));
        }
    } else {
        // The firm already has a code, so it is shown as stored. Only when the vehicle table holds
        // that code is the box ticked and the code locked against change.
        Edit1->setText(QString::number(rehev.toInt()));
        if (hasTable && SelectBound(m_database,
                            QStringLiteral("SELECT Count(*) AS Result FROM ") + schema
                                + QStringLiteral(".Sapak WHERE Kod_sapak=:K"),
                            QStringLiteral("Result"), {{QStringLiteral("K"), rehev.toInt()}})
                                .toInt() > 0) {
            CheckBox1->setChecked(true);
            Edit1->setReadOnly(true);
        }
    }
    m_loading = false;
}

// Loads an existing firm without showing the dialog, and returns false if the code is unknown.
// KblCode is set first because readHotmim and openAssignments select by it; the maps must be full
// before showBuffers; the user's rights come last, on the loaded card.
bool TKblMgrForm::PrepareEdit(TDatabase *database, const QString &code, TQuery *spkList, TQuery *kblList)
{
    m_spkList = spkList;
    m_kblList = kblList;
    IsNewKbl = false;
    KblCode = code.trimmed();
    bindToDatabase(database);
    readFirm(KblCode);
    if (Kbl.isEmpty())
        return false;
    readSupplier(Kbl.value(QStringLiteral("spk")));
    readHotmim();
    EditKblCode->setReadOnly(true);
    // The firm has no supplier yet: one is proposed from the firm's code, and its number stays
    // open to change. With isspksorvek at 0 the purchasing box starts unticked.
    if (Spk.isEmpty()) {
        IsNewSpk = true;
        Spk.insert(QStringLiteral("spk"), ProposedSpkCode(KblCode));
        Spk.insert(QStringLiteral("spknuk"), KblCode);
        Spk.insert(QStringLiteral("isspksorvek"), 0);
        EditSpk->setReadOnly(false);
    } else {
        IsNewSpk = false;
        EditSpk->setReadOnly(true);
        // A supplier without a code in this field is offered the firm's own code.
        if (Spk.value(QStringLiteral("spknuk")).toString().isEmpty())
            Spk.insert(QStringLiteral("spknuk"), KblCode);
    }
    IsExistingKbl = true;
    showBuffers();
    openAssignments();
    proposeVehicleCode();
    ApplyUserRights();
    return true;
}

// Starts a card for a firm that is not stored yet; nothing is written here. Beware of the
// parameters: kblList comes before spkList, the reverse of PrepareEdit, and as both are TQuery
// pointers the compiler does not notice a swap.
void TKblMgrForm::PrepareNew(TDatabase *database, TQuery *kblList, TQuery *spkList)
{
    m_spkList = spkList;
    m_kblList = kblList;
    IsNewKbl = true;
    IsNewSpk = true;
    bindToDatabase(database);
    KblCode = NextKblCode(database);
    // The maps and the signatories still hold the previous firm, so they are emptied before the
    // defaults go in.
    Kbl.clear();
    Kbl.insert(QStringLiteral("kbl"), KblCode);
    Kbl.insert(QStringLiteral("sug"), 0);
    Kbl.insert(QStringLiteral("mumlaz"), 0);
    Kbl.insert(QStringLiteral("nivdak"), 0);
    Kbl.insert(QStringLiteral("tarhakama"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    Hotmim.clear();
    Spk.clear();
    Spk.insert(QStringLiteral("spk"), ProposedSpkCode(KblCode));
    Spk.insert(QStringLiteral("spknuk"), KblCode);
    // The defaults are payment by transfer and a firm that is a supplier but no contractor. The
    // _www entries below repeat the two type flags, so the flags alone do not count as settings of
    // its own in HasOwnSupplierSettings.
    Spk.insert(QStringLiteral("sugtash"), 1);
    Spk.insert(QStringLiteral("sug_isspk"), 1);
    Spk.insert(QStringLiteral("sug_iskbl"), 0);
    Spk.insert(QStringLiteral("isspksorvek"), 0);
    Spk.insert(QStringLiteral("sug_isspk_www"), 1);
    Spk.insert(QStringLiteral("sug_iskbl_www"), 0);
    // The firm's code comes from NextKblCode and is fixed, while the proposed supplier code may be
    // changed.
    EditKblCode->setReadOnly(true);
    EditSpk->setReadOnly(false);
    showBuffers();
    openAssignments();
    proposeVehicleCode();
    IsExistingKbl = false;
    ApplyUserRights();
}

// Returns 0 without showing anything when the firm does not exist, otherwise the dialog's result,
// which is 2 for the Cancel button.
int TKblMgrForm::EditKbl(TDatabase *database, const QString &code, TQuery *spkList, TQuery *kblList)
{
    if (!PrepareEdit(database, code, spkList, kblList))
        return 0;
    return exec();
}

// Takes the lists in the same order as PrepareNew, which is not the order of EditKbl.
int TKblMgrForm::NewKbl(TDatabase *database, TQuery *kblList, TQuery *spkList)
{
    PrepareNew(database, kblList, spkList);
    return exec();
}

// Copies the maps to the widgets. A key missing from a map gives a null value, which shows as an
// empty box, an empty combo item or a cleared tick, so the short maps of a new firm need no
// special care. m_loading stays raised throughout, or ticking one box would change others.
void TKblMgrForm::showBuffers()
{
    m_loading = true;
    const auto k = [this](const char *c) { return Kbl.value(QString::fromLatin1(c)); };
    const auto s = [this](const char *c) { return Spk.value(QString::fromLatin1(c)); };
    EditKblCode->setText(k("kbl").toString());
    EditName->setText(k("name").toString());
    EditOwner->setText(k("owner").toString());
    selectData(ComboSug, k("sug"));
    EditAdd->setText(k("add").toString());
    EditCity->setText(k("city").toString());
    EditTD->setText(k("td").toString());
    EditMikud->setText(k("mikud").toString());
    selectData(ComboEzor, k("ezor"));
    EditTel->setText(k("tel").toString());
    EditTelNosaf->setText(k("telnosaf").toString());
    EditFax->setText(k("fax").toString());
    EditFaxNosaf->setText(k("faxnosaf").toString());
    EditPele->setText(k("pele").toString());
    EditEmail->setText(k("email").toString());
    EditWww->setText(k("www").toString());
    EditHp->setText(k("hp").toString());
    EditRem->setText(k("rem").toString());
    selectData(ComboSivug, k("sivug"));
    CheckMumlaz->setChecked(flag(k("mumlaz")));
    CheckBox2->setChecked(flag(k("nivdak")));
    EditTarBdika->setText(dateText(k("tarbdika")));
    EditMisKbl->setText(k("miskbl").toString());
    EditSivugRasham->setText(k("sivugrasham").toString());
    EditSivugRashamTokef->setText(dateText(k("sivugrashamtokef")));
    EditSivugRashamEishurFile->setText(k("sivugrashameishurfile").toString());
    EditMaxCount->setText(moneyText(k("maxcount")));
    EditMaxMoney->setText(moneyText(k("maxmoney")));
    EditBituahMikzoeiFrom->setText(dateText(k("bituahmikzoeifromtar")));
    EditBituahMikzoeiTo->setText(dateText(k("bituahmikzoeitotar")));
    EditBituahMuzarFrom->setText(dateText(k("bituahmuzarfromtar")));
    EditBituahMuzarTo->setText(dateText(k("bituahmuzartotar")));
    EditHitkashrutContact->setText(k("hitkashrutcontact").toString());
    // Reads the worker code from the box, so it has to follow the line that fills it.
    updateEngagementContactName();

    CheckIsSpkSorvek->setChecked(flag(s("isspksorvek")));
    // A null code must show as an empty box; toInt would turn it into 0.
    EditSpk->setText(s("spk").isNull() ? QString() : QString::number(s("spk").toInt()));
    EditSpkNuk->setText(s("spknuk").toString());
    EditSpkHH->setText(s("spkhh").toString());
    EditTTS->setText(numberText(s("tts")));
    selectData(ComboSugTash, s("sugtash"));
    EditMasBamakor->setText(numberText(s("masbamakor")));
    EditAhuzMam->setText(numberText(s("ahuzmam")));
    CheckPnimi->setChecked(flag(s("pnimi")));
    // The one flag that is on when it is missing, matching the default of 1 in readSupplier. It
    // matters for a supplier proposed by PrepareEdit, whose map has no type flags.
    CheckSugIsSpk->setChecked(s("sug_isspk").isNull() ? true : flag(s("sug_isspk")));
    CheckSugIsKbl->setChecked(flag(s("sug_iskbl")));
    CheckMoadaf->setChecked(flag(s("moadaf")));
    CheckMukpe->setChecked(flag(s("mukpe")));
    CheckBaayati->setChecked(flag(s("baayati")));
    CheckLogisti->setChecked(flag(s("logisti")));
    CheckMisradi->setChecked(flag(s("misradi")));
    CheckIsPortal->setChecked(flag(s("isportal")));
    CheckPortalOnlyHm->setChecked(flag(s("portal_only_hm")));
    CheckAllowTmWithoutOrder->setChecked(flag(s("allowtmwithoutorder")));
    CheckAllowHmWithoutTm->setChecked(flag(s("allowhmwithouttm")));
    EditContact->setText(s("contact").toString());
    EditContactTel->setText(s("contacttel").toString());
    EditContactFax->setText(s("contactfax").toString());
    EditContactPele->setText(s("contactpele").toString());
    EditSpkEmail->setText(s("email").toString());
    // The purchasing notes stand on the supplier's tab but belong to the firm's row, hence Kbl and
    // not Spk.
    MemoRemSorvek->setPlainText(k("remsorvek").toString());

    // Setting the row count also drops the previous firm's extra rows. The tick is not stored: it
    // is worked out from the path.
    GridHotmim->setRowCount(int(Hotmim.size()));
    for (int i = 0; i < Hotmim.size(); ++i) {
        GridHotmim->setItem(i, 0, new QTableWidgetItem(Hotmim[i].Name));
        GridHotmim->setItem(i, 1, new QTableWidgetItem(dateText(Hotmim[i].Tar)));
        GridHotmim->setItem(i, 2, new QTableWidgetItem(Hotmim[i].EishurFile));
        setHotemHasFile(i, !Hotmim[i].EishurFile.isEmpty());
    }
    m_loading = false;
}

// The reverse of showBuffers. A date or number that cannot be read raises NukError, with the
// fields before it already in the maps. The check flag, its date and the purchasing contact's code
// are not read here, since their handlers write them into Kbl directly.
void TKblMgrForm::takeBuffers()
{
    const auto setK = [this](const char *c, const QVariant &v) { Kbl.insert(QString::fromLatin1(c), v); };
    const auto setS = [this](const char *c, const QVariant &v) { Spk.insert(QString::fromLatin1(c), v); };
    const auto text = [](const QLineEdit *e) { return e->text().trimmed(); };
    setK("name", text(EditName));
    setK("owner", text(EditOwner));
    setK("sug", comboValue(ComboSug));
    setK("add", text(EditAdd));
    setK("city", text(EditCity));
    setK("td", text(EditTD));
    setK("mikud", text(EditMikud));
    setK("ezor", comboValue(ComboEzor));
    setK("tel", text(EditTel));
    setK("telnosaf", text(EditTelNosaf));
    setK("fax", text(EditFax));
    setK("faxnosaf", text(EditFaxNosaf));
    setK("pele", text(EditPele));
    setK("email", text(EditEmail));
    setK("www", text(EditWww));
    setK("hp", text(EditHp));
    setK("rem", text(EditRem));
    setK("sivug", comboValue(ComboSivug));
    setK("mumlaz", CheckMumlaz->isChecked() ? 1 : 0);
    setK("miskbl", text(EditMisKbl));
    setK("sivugrasham", text(EditSivugRasham));
    setK("sivugrashamtokef", dateValue(EditSivugRashamTokef->text()));
    setK("sivugrashameishurfile", text(EditSivugRashamEishurFile));
    // The boxes show whole thousands-grouped numbers: an untouched box keeps
    // the stored value (fractions included).
    if (EditMaxCount->text() != moneyText(Kbl.value(QStringLiteral("maxcount"))))
        setK("maxcount", intValue(EditMaxCount->text()));
    // The comparison needs the old value, so it runs before Kbl is overwritten. A stored 1500.4
    // shows as "1,500"; left alone, the texts match and 1500.4 stays, while a box changed to
    // "2,000" gives 2000.
    if (EditMaxMoney->text() != moneyText(Kbl.value(QStringLiteral("maxmoney"))))
        setK("maxmoney", floatValue(EditMaxMoney->text()));
    setK("bituahmikzoeifromtar", dateValue(EditBituahMikzoeiFrom->text()));
    setK("bituahmikzoeitotar", dateValue(EditBituahMikzoeiTo->text()));
    setK("bituahmuzarfromtar", dateValue(EditBituahMuzarFrom->text()));
    setK("bituahmuzartotar", dateValue(EditBituahMuzarTo->text()));
    setK("hitkashrutcontact", text(EditHitkashrutContact));
    // Taken untrimmed, unlike the single-line boxes.
    setK("remsorvek", MemoRemSorvek->toPlainText());

    setS("isspksorvek", CheckIsSpkSorvek->isChecked() ? 1 : 0);
    setS("spk", intValue(EditSpk->text()));
    setS("spknuk", text(EditSpkNuk));
    setS("spkhh", text(EditSpkHH));
    setS("tts", intValue(EditTTS->text()));
    setS("sugtash", comboValue(ComboSugTash));
    setS("masbamakor", floatValue(EditMasBamakor->text()));
    setS("ahuzmam", floatValue(EditAhuzMam->text()));
    setS("pnimi", CheckPnimi->isChecked() ? 1 : 0);
    setS("sug_isspk", CheckSugIsSpk->isChecked() ? 1 : 0);
    setS("sug_iskbl", CheckSugIsKbl->isChecked() ? 1 : 0);
    setS("moadaf", CheckMoadaf->isChecked() ? 1 : 0);
    setS("mukpe", CheckMukpe->isChecked() ? 1 : 0);
    setS("baayati", CheckBaayati->isChecked() ? 1 : 0);
    setS("logisti", CheckLogisti->isChecked() ? 1 : 0);
    setS("misradi", CheckMisradi->isChecked() ? 1 : 0);
    setS("isportal", CheckIsPortal->isChecked() ? 1 : 0);
    setS("portal_only_hm", CheckPortalOnlyHm->isChecked() ? 1 : 0);
    setS("allowtmwithoutorder", CheckAllowTmWithoutOrder->isChecked() ? 1 : 0);
    setS("allowhmwithouttm", CheckAllowHmWithoutTm->isChecked() ? 1 : 0);
    // An emptied contact field becomes null and not an empty text, because the COALESCE in
    // readSupplier falls back to the central list's value only on null.
    const auto nullable = [](const QString &t) { return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t); };
    setS("contact", nullable(text(EditContact)));
    setS("contacttel", nullable(text(EditContactTel)));
    setS("contactfax", nullable(text(EditContactFax)));
    setS("contactpele", nullable(text(EditContactPele)));
    setS("email", nullable(text(EditSpkEmail)));

    // Rebuilds the signatories from the grid. Rows with no name, date or path are dropped, and the
    // tick is not read because the path already tells it. The sort puts undated rows last and
    // keeps the grid's order for equal dates.
    Hotmim.clear();
    for (int i = 0; i < GridHotmim->rowCount(); ++i) {
        const auto cell = [&](int c) { return GridHotmim->item(i, c) ? GridHotmim->item(i, c)->text().trimmed() : QString(); };
        if (cell(0).isEmpty() && cell(1).isEmpty() && cell(2).isEmpty())
            continue;
        Hotmim << THotem{cell(0), dateValue(cell(1)).toDateTime(), cell(2)};
    }
    // Newest first, as the signatories are numbered.
    std::stable_sort(Hotmim.begin(), Hotmim.end(),
                     [](const THotem &a, const THotem &b) { return a.Tar.isValid() && (!b.Tar.isValid() || a.Tar > b.Tar); });
}

void TKblMgrForm::ApplyUserRights()
{
    // One key: the employee whose user name is the card's user. Matching
    // the employee number as well would hand a user named like another
    // employee's number that employee's rights.
    const auto right = [this](const char *column) {
        // The column name is joined into the statement, so pass only fixed names from the code;
        // the user name is bound as a parameter. A user without an employee row, or a null in the
        // column, counts as not having the right.
        return SelectBound(m_database,
                           QStringLiteral("SELECT ") + QString::fromLatin1(column)
                               + QStringLiteral(" AS Result FROM companydb.Ovdim WHERE UserName=:User"),
                           QStringLiteral("Result"), {{QStringLiteral("User"), CardUser}})
                   .toInt() != 0;
    };
    const bool sorvek = right("EditTabSorvek");
    // First the whole tab is switched, then single fields are taken away. The other way round,
    // setEnabledDeep would switch those fields on again. Because it also enables, a right missing
    // for the last user does not linger on the shared card.
    setEnabledDeep(TabSorvek, sorvek);
    if (sorvek && !right("EditCodHH")) {
        EditSpkHH->setEnabled(false);
        LabelSpkHH->setEnabled(false);
    }
    if (!right("EditBaayati"))
        CheckBaayati->setEnabled(false);
    setEnabledDeep(TabHitkashrut, right("EditTabHitkashrut"));
    // The assignments tab is treated more gently than the other two: its grid becomes read-only
    // and stays enabled.
    applyAssignmentRights(right("EditTabShiyuh"));
}

// Replaces the tick cell without waking the itemChanged handler. The old m_loading is put back
// rather than cleared, since showBuffers calls this in the middle of loading and still needs it
// raised.
void TKblMgrForm::setHotemHasFile(int row, bool on)
{
    const bool loading = m_loading;
    m_loading = true;
    auto *box = new QTableWidgetItem;
    box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    GridHotmim->setItem(row, 3, box);
    m_loading = loading;
}

// Returns normally only if the card may be saved; otherwise it leaves by an exception. The widgets
// are read first, so the checks and whatever follows see the same values. Checks needing only the
// card come first, ahead of those that query the database.
void TKblMgrForm::ValidateCard()
{
    takeBuffers();
    const auto k = [this](const char *c) { return Kbl.value(QString::fromLatin1(c)); };
    AbortWithMsg(CheckBox1->isChecked() && Edit1->text().trimmed().isEmpty(),
                 LangText("Insert supplier's code in vehicle system", "חובה להזין קוד ספק במערכת רכב"));
    AbortWithMsg(k("name").toString().isEmpty(), LangText("Insert the name", "חובה להזין שם"));
    AbortWithMsg(k("tel").toString().isEmpty(), LangText("Insert the phone number", "חובה להזין טלפון"));
    // A vehicle supplier needs valid payment terms too, even if the purchasing box has been
    // cleared.
    const bool spkSorvek = CheckIsSpkSorvek->isChecked() || CheckBox1->isChecked();
    AbortWithMsg(spkSorvek && !IsValidPaymentTerms(Spk.value(QStringLiteral("tts"))),
                 LangText("Error in payment date.You have to insert the payments for 2th and 17th of the month. ",
                          "תנאי תשלום שגויים. ניתן להזין מועדי תשלום ב-2 או ב-17 לחודש."));
    const QString sivugRasham = k("sivugrasham").toString();
    if (!sivugRasham.isEmpty()) {
        // The firm's cash volume may not exceed the cap of its class: with a cap of 500,000 that
        // amount passes and 500,001 is refused. A class without a cap counts as 0, so any positive
        // volume is refused, while an empty volume passes.
        const double max = SelectBound(m_database,
                                       QStringLiteral("SELECT MaxMoney AS Result FROM companydb.KblSivugRasham WHERE Sivug=:S"),
                                       QStringLiteral("Result"), {{QStringLiteral("S"), sivugRasham}})
                               .toDouble();
        const QString maxText = FormatFloatPattern(QStringLiteral("#,##0"), max);
        AbortWithMsg(k("maxmoney").toDouble() > max,
                     LangText("Maximal value of money must be less or equal to ", "נפח כספי מקסימלי חייב להיות קטן או שווה ל- ")
                         + maxText);
    }
    // The business number may belong to one firm only. The card's own code is left out of the
    // search, or a stored firm would clash with itself.
    if (!k("hp").toString().isEmpty()) {
        const QVariantMap other = ReadFirstRow(m_database,
            QStringLiteral("SELECT Kbl,Name FROM companydb.Kbl WHERE Hp=? AND Kbl<>?"), {k("hp"), KblCode});
        AbortWithMsg(!other.isEmpty(),
                     LangText("Exist supllier with the same business licenses: ", "קיים גורם חוץ עם ח.פ/ע.מ זהה: ")
                         + other.value(QStringLiteral("kbl")).toString() + QStringLiteral("-")
                         + other.value(QStringLiteral("name")).toString());
    }
    // The fax goes to IsValidFax even when empty, whereas an empty email skips its test.
    AbortWithMsg(!IsValidFax(k("fax").toString()), LangText("Wrong Fax", "פקס שגוי"));
    AbortWithMsg(!k("email").toString().isEmpty() && !IsValidEmail(k("email").toString()),
                 LangText("Wrong Email", "Emial שגוי"));
    // The phone check runs only for a new firm, and it asks where the other checks refuse.
    if (IsNewKbl) {
        // An empty value stands as a tab, which no stored number holds.
        const auto orTab = [](const QVariant &v) {
            return v.toString().isEmpty() ? QStringLiteral("\t") : v.toString();
        };
        // The first and second phone are each compared with both phone columns, the fax with the
        // fax column only. The five values must stay in the order of the five placeholders.
        const QList<QVariantMap> same = ReadRows(m_database,
            QStringLiteral("SELECT Name FROM companydb.Kbl WHERE Tel=? OR TelNosaf=? OR Tel=? OR TelNosaf=? OR Fax=?"),
            {orTab(k("tel")), orTab(k("tel")), orTab(k("telnosaf")), orTab(k("telnosaf")), orTab(k("fax"))});
        if (!same.isEmpty()) {
            QStringList names;
            for (const QVariantMap &row : same)
                names << row.value(QStringLiteral("name")).toString();
            // Only an answer of 1 goes on. Cancel is the default, and stopping needs no further
            // message, hence NukAbort.
            if (AskOkCancelDefCancel(LangText("In the list there is already company - ", "שים לב, קיימת חברה - ")
                                     + names.join(QLatin1Char(','))
                                     + LangText(",with the same phone or fax #. Do you want nevertheless to add this company?",
                                                ", עם מספר טלפון ופקס זהה. האם להוסיף את החברה למרות זאת?"))
                != 1)
                throw NukAbort();
        }
    }
    // An accounting code may belong to one supplier only, and the supplier being edited is
    // excluded by its own number. The second query serves the message alone: it finds the firm
    // behind the other supplier, and the texts stay blank if there is none.
    const QString spkHH = Spk.value(QStringLiteral("spkhh")).toString();
    if (!spkHH.isEmpty()) {
        const QVariantMap other = ReadFirstRow(m_database,
            QStringLiteral("SELECT SpkHH, Spk FROM dbkbl.SpkToSpkHH WHERE SpkHH=? AND Spk<>?"),
            {spkHH, Spk.value(QStringLiteral("spk")).toInt()});
        if (!other.isEmpty()) {
            const QVariantMap firm = ReadFirstRow(m_database, QStringLiteral("SELECT Kbl,Name FROM companydb.Kbl WHERE Spk=?"),
                                                  {other.value(QStringLiteral("spk")).toInt()});
            AbortWithMsg(true, LangText("This accounting already exists in company cod: ", "קוד הנהח\"ש זה כבר קיים בחברה קוד: ")
                                   + firm.value(QStringLiteral("kbl")).toString()
                                   + LangText(" ,name: ", " שם: ") + firm.value(QStringLiteral("name")).toString());
        }
    }
}

// Tells whether the supplier differs from the central list or from the defaults, stopping at the
// first difference. It reads the maps and not the widgets, so takeBuffers must have run for recent
// typing to count.
bool TKblMgrForm::HasOwnSupplierSettings() const
{
    const auto s = [this](const char *c) { return Spk.value(QString::fromLatin1(c)); };
    const auto text = [&](const char *c) { return s(c).toString(); };
    // Compared as text, so null and an empty field count as equal.
    for (const char *c : {"contact", "contacttel", "contactfax", "contactpele", "email"})
        if (text(c) != Spk.value(QString::fromLatin1(c) + QStringLiteral("_www")).toString())
            return true;
    // Without a central value the supplier type is taken as 1 and the contractor type as 0, the
    // same defaults that readSupplier uses.
    if (flag(s("sug_isspk")) != flag(s("sug_isspk_www").isValid() ? s("sug_isspk_www") : QVariant(1))
        || flag(s("sug_iskbl")) != flag(s("sug_iskbl_www")))
        return true;
    if (!text("spkhh").isEmpty() || !text("spknuk").isEmpty() || !Kbl.value(QStringLiteral("hp")).toString().isEmpty())
        return true;
    // For these numbers any value counts, a 0 included, and only null means "not set". For the
    // flags below a 0 is the default and does not count.
    for (const char *c : {"tts", "sugtash", "masbamakor", "ahuzmam"})
        if (s(c).isValid() && !s(c).isNull())
            return true;
    for (const char *c : {"pnimi", "mukpe", "isportal", "portal_only_hm", "baayati", "logisti", "misradi",
                          "allowtmwithoutorder", "allowhmwithouttm"})
        if (flag(s(c)))
            return true;
    return false;
}

// Shows who the worker code stands for, within this firm. An empty box clears the label, and so
// does a code that is not found, because the row is then empty and no parts are collected.
void TKblMgrForm::updateEngagementContactName()
{
    if (!m_database || EditHitkashrutContact->text().isEmpty()) {
        LabelHitkashrutContactName->clear();
        return;
    }
    const QVariantMap person = ReadFirstRow(m_database,
        QStringLiteral("SELECT name, tel, fax, pele, email FROM companydb.KblWorkers WHERE kbl=? AND worker=?"),
        {KblCode, EditHitkashrutContact->text()});
    // Only filled fields are joined, so a person without a fax leaves no gap in the text.
    QStringList parts;
    for (const char *c : {"name", "tel", "fax", "pele", "email"})
        if (!person.value(QString::fromLatin1(c)).toString().isEmpty())
            parts << person.value(QString::fromLatin1(c)).toString();
    LabelHitkashrutContactName->setText(parts.join(QStringLiteral("  ")));
}

// Opens in the folder of the current file, or in the folder from the settings if there is none.
// Returns an empty text on cancel, which callers must test. With the web file store on, the file
// is uploaded at once, before the card is saved.
QString TKblMgrForm::chooseFile(const QString &folderSetting, const QString &current)
{
    QString folder = NukSettings::value(QStringLiteral("Contacts"), folderSetting).toString();
    if (!current.isEmpty())
        folder = QFileInfo(current).absolutePath();
    const QString file = QFileDialog::getOpenFileName(this, LangText("Approval file", "קובץ אישור"), folder);
    if (!file.isEmpty() && WebFileStoreOn())
        StoreUploadFile(file);
    return file;
}

void TKblMgrForm::openFile(const QString &path)
{
    AbortWithMsg(path.trimmed().isEmpty(), LangText("There is no connections file", "לא קיים קובץ מקושר"));
    // With the web store on, the path names a stored file, so a local copy is fetched for the
    // desktop to open.
    const QString local = WebFileStoreOn() ? FetchStoreFile(path) : path;
    QDesktopServices::openUrl(QUrl::fromLocalFile(local));
}

// QLineEdit has no double-click signal, so the approval box is watched here. As in the OK handler,
// exceptions are caught so that none reaches Qt's event loop. Returning true keeps the double
// click from also selecting text in the box.
bool TKblMgrForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditSivugRashamEishurFile && event->type() == QEvent::MouseButtonDblClick) {
        try {
            openFile(EditSivugRashamEishurFile->text());
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()));
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TKblMgrForm::centrePanel()
{
    // The layout's stretches keep the OK and Cancel panel centred.
}

// A new firm starts in the name box, as its code is already given. For an existing firm the focus
// goes to the tabs, so a stray key does not change a field.
void TKblMgrForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (IsNewKbl)
        EditName->setFocus();
    else
        PageControl1->setFocus();
}

void TKblMgrForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    centrePanel();
}

// Makes the card on first use and returns the same one afterwards. Whatever is not reset by the
// Prepare methods therefore carries over from firm to firm.
TKblMgrForm *KblMgrForm()
{
    if (!theCard)
        theCard = new TKblMgrForm;
    return theCard;
}

// Call it before opening a firm: ApplyUserRights looks up the rights by CardUser. It also creates
// the card if there is none yet.
void CreateKblMgrForms(const QString &userName)
{
    KblMgrForm()->CardUser = userName;
}

// Offers the typed details to the contact list as a proposal and copies the chosen person back
// over them. A result other than 1 leaves the boxes as they were.
void TKblMgrForm::pickPurchasingContact()
{
    THlpKblWorker *list = HlpKblWorker();
    list->ProposedName = EditContact->text().trimmed();
    list->ProposedTel = EditContactTel->text().trimmed();
    list->ProposedFax = EditContactFax->text().trimmed();
    list->ProposedPele = EditContactPele->text().trimmed();
    // The list opens at the button's lower right corner, in screen coordinates.
    const QPoint at = NukListBtn3->mapToGlobal(QPoint(NukListBtn3->width(), NukListBtn3->height()));
    if (list->ShowContactList(m_database, KblCode, nullptr, at.x(), at.y(), QString(), nullptr) != 1)
        return;
    // The chosen person is the row on which the list's query was left, so it is read before the
    // list is used again.
    const TQuery &person = *list->tb_KblWorkers;
    const auto f = [&](const char *c) { return person.FieldByName(QString::fromLatin1(c)).AsString(); };
    EditContact->setText(f("name"));
    EditContactTel->setText(f("tel"));
    EditContactFax->setText(f("fax"));
    EditContactPele->setText(f("pele"));
    EditSpkEmail->setText(f("email"));
    // The worker code has no box on the card, so it goes straight into the map, where takeBuffers
    // leaves it alone.
    Kbl.insert(QStringLiteral("contactsorvek"), f("worker"));
}

// Differs from the purchasing contact in what is kept: only the worker code goes into the box, and
// the details are read from the table for the label. The proposal comes from the firm's map
// instead of the boxes.
void TKblMgrForm::pickEngagementContact()
{
    EditHitkashrutContact->setFocus();
    THlpKblWorker *list = HlpKblWorker();
    list->ProposedName = Kbl.value(QStringLiteral("contact")).toString();
    list->ProposedTel = Kbl.value(QStringLiteral("contacttel")).toString();
    list->ProposedFax = Kbl.value(QStringLiteral("contactfax")).toString();
    list->ProposedPele = Kbl.value(QStringLiteral("contactpele")).toString();
    const QPoint at = NukListBtn7->mapToGlobal(QPoint(NukListBtn7->width(), NukListBtn7->height()));
    if (list->ShowContactList(m_database, KblCode, nullptr, at.x(), at.y(), QString(), nullptr) == 1)
        EditHitkashrutContact->setText(list->tb_KblWorkers->FieldByName(QStringLiteral("worker")).AsString());
    // Runs after a cancel too, so the label also follows details of the same person that changed
    // meanwhile.
    updateEngagementContactName();
}
