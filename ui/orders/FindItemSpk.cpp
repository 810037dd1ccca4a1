/*
 * Shows a modal list of supplier items and hands the chosen row back to the caller. BindDatabase
 * has to come first, because Refresh does nothing until m_offers exists. A call stores its query,
 * sets the controls from it and from the user's settings while m_hold keeps searches back, then
 * runs one search. From then on a change of a control leads to Refresh, which gathers the controls
 * into an options record and lets m_offers fill Tb_Items; currentRowChanged keeps the lower panel
 * in step with the row. Row actions write through the business functions first and then patch the
 * shown row, so the list is not queried again.
 */
#include "FindItemSpk.h"

#include "FindItemNuk.h"
#include "PrcHistory.h"
#include "business/BoundSelect.h"
#include "business/CustomerNumber.h"
#include "business/SupplierData.h"
#include "core/data/Database.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/GetUserRem.h"
#include "ui/controls/GetUserStr.h"
#include "ui/controls/HelpWindow.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/SecurityForm.h"
#include "platform/forms/ExceptionGuard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace OrdersProgram {

namespace {

// The grid's draw handler tests these in the order contract, favourite, ordered, and the first
// match wins: a favourite that is also a contract item is drawn in the contract colour.
const QColor kContract(202, 255, 202);
const QColor kFavourite(202, 255, 255);
const QColor kOrdered(255, 226, 213);

// A width of 0 leaves Qt's very large default maximum in place. The constructor relies on that to
// tell the boxes that may stretch from those of fixed width.
QLineEdit *readOnlyBox(QWidget *parent, const char *name, int width = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    if (width)
        e->setMaximumWidth(width);
    return e;
}

QPushButton *smallButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Reads a months box. Blanks around the number are dropped, and text that is not a whole number
// gives 0: " 12 " gives 12, while "", "abc" and "1.5" give 0.
int wholeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// A check that fails shows its message and leaves the window as it was.
void refuse(const QString &text)
{
    // The throw that follows leaves the calling action at that point, so a caller needs no return
    // after refuse, and statements placed after the call may rely on the check having passed.
    ShowMsg(text);
    throw NukAbort();
}

} // namespace

// Builds the controls, the two queries and the handlers without opening a query. Signals are
// connected near the end, after the first states are set, and Refresh returns early as long as no
// database is bound.
TFindItemSpk::TFindItemSpk(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindItemSpk"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    resize(1180, 680);
    // The user settings go through replaceable functions. Without a login the reader gives an
    // invalid QVariant, which prepareSearch turns into an unchecked period and an empty months
    // box, and the writer below does nothing.
    ReadUserValue = [](const QString &column) {
        return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->GetUserValue(column) : QVariant();
    };
    WriteUserValue = [](const QString &column, const QVariant &value) {
        if (SecurityForm && SecurityForm->LoggedIn)
            SecurityForm->SetUserValue(column, value);
    };
    // 0 is also the answer without a login; prepareSearch then starts on all suppliers.
    SpkListKind = [] { return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->SpkListKind : 0; };
    CanEditBackOffice = [] { return !SecurityForm || !SecurityForm->LoggedIn || SecurityForm->CanEditBackOffice(); };
    // A local file, never a command: the desktop picks the program.
    OpenFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    Tb_Spk = new TQuery(this);
    Tb_Spk->setObjectName(QStringLiteral("Tb_Spk"));
    Tb_Spk->SetReadOnlySet(true);
    Tb_Items = new TQuery(this);
    Tb_Items->setObjectName(QStringLiteral("Tb_Items"));
    // Changes stay in the list: a deleted row leaves the list only, and the
    // row actions mark the shown row without querying again.
    Tb_Items->SetCachedUpdates(true);
    Ds_Items = new TDataSource(this, Tb_Items);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(4);

    // --- the caller's line
    Panel15 = new QWidget(this);
    Panel15->setObjectName(QStringLiteral("Panel15"));
    auto *line = new QHBoxLayout(Panel15);
    line->setContentsMargins(0, 0, 0, 0);
    Edit1 = readOnlyBox(Panel15, "Edit1", 110);
    Edit2 = readOnlyBox(Panel15, "Edit2");
    Edit3 = readOnlyBox(Panel15, "Edit3", 70);
    Edit4 = readOnlyBox(Panel15, "Edit4");
    Edit6 = readOnlyBox(Panel15, "Edit6", 80);
    const std::pair<QString, QLineEdit *> boxes[] = {{LangText("Site item", "פריט אתר"), Edit1},
                                                     {LangText("Description", "תאור"), Edit2},
                                                     {LangText("Unit", "י\"מ"), Edit3},
                                                     {LangText("Remarks", "הערות"), Edit4},
                                                     {LangText("Quantity", "כמות"), Edit6}};
    for (const auto &[label, box] : boxes) {
        line->addWidget(new QLabel(label, Panel15));
        // Edit1, Edit3 and Edit6 have maximum widths of 110, 70 and 80 and get no stretch. Edit2
        // and Edit4 kept Qt's large default, so they share the remaining width.
        line->addWidget(box, box->maximumWidth() < 200 ? 0 : 1);
    }
    SpeedButton4 = smallButton(Panel15, "SpeedButton4", LangText("Link\nsite item\nto supplier", "שייך\nלפריט\nספק"));
    line->addWidget(SpeedButton4);
    layout->addWidget(Panel15);

    // --- search text and choices
    auto *choices = new QHBoxLayout;
    FilterText = new QLineEdit(this);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    FilterText->installEventFilter(this);
    FilterBtn = new QToolButton(this);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setText(LangText("Search", "חפש"));
    // The pressed state is part of the search: Options passes the text on when the button is down
    // and an empty string when it is up.
    FilterBtn->setCheckable(true);
    auto *searchBox = new QVBoxLayout;
    auto *searchLine = new QHBoxLayout;
    searchLine->addWidget(FilterText, 1);
    searchLine->addWidget(FilterBtn);
    searchBox->addLayout(searchLine);
    choices->addLayout(searchBox, 2);

    // Creates a titled row of radio buttons and stores them in the caller's array, which must have
    // room for as many buttons as there are texts. The position is the meaning: Options,
    // prepareSearch and the apply methods test the buttons by index, so a new text must not shift
    // the existing ones.
    auto group = [&](const char *name, const QString &title, QRadioButton **buttons, const QStringList &texts) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(QLatin1String(name));
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(4, 2, 4, 2);
        auto *g = new QButtonGroup(box);
        for (int i = 0; i < texts.size(); ++i) {
            buttons[i] = new QRadioButton(texts[i], box);
            g->addButton(buttons[i], i);
            l->addWidget(buttons[i]);
        }
        buttons[0]->setChecked(true);
        return box;
    };
    choices->addWidget(group("ItemsRadioGroup", LangText("Items", "פריטים"), Items,
                             {LangText("All", "כולם"), LangText("Contracts", "חוזים"), LangText("Ordered", "הוזמנו")}));
    QGroupBox *spkBox = group("SpkRadioGroup", LangText("Suppliers", "ספקים"), Spk,
                              {LangText("All", "כולם"), LangText("Favourites", "מועדפים"), LangText("Choice", "בחירה")});
    SpkListBox = new QComboBox(spkBox);
    SpkListBox->setObjectName(QStringLiteral("SpkListBox"));
    SpkListBox->setMinimumWidth(200);
    spkBox->layout()->addWidget(SpkListBox);
    choices->addWidget(spkBox, 1);
    QGroupBox *nukBox = group("ItemNukRadioGroup", LangText("Nuk item", "פריט נוק"), ItemNuk,
                              {LangText("All", "כולם"), LangText("Choice", "בחירה")});
    // Holds the display text. The code itself is kept in m_nukItem, which is what the search and
    // the alias actions use.
    ItemNukText = readOnlyBox(nukBox, "ItemNukText");
    ItemNukText->setMinimumWidth(180);
    ItemNukText->installEventFilter(this);
    NukListBtn1 = smallButton(nukBox, "NukListBtn1", QStringLiteral("..."));
    NukListBtn1->setMaximumWidth(28);
    nukBox->layout()->addWidget(ItemNukText);
    nukBox->layout()->addWidget(NukListBtn1);
    choices->addWidget(nukBox, 1);
    layout->addLayout(choices);

    // --- update periods
    auto *periods = new QHBoxLayout;
    // Builds one period box. The check and edit parameters are references to the member pointers,
    // so the call assigns the members themselves and must come before they are connected below.
    auto period = [&](const char *checkName, const char *editName, const QString &title, QCheckBox *&check,
                      QLineEdit *&edit) {
        auto *box = new QGroupBox(title, this);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(4, 2, 4, 2);
        check = new QCheckBox(LangText("Show only items updated ", "הצג רק פריטים שעודכנו "), box);
        check->setObjectName(QLatin1String(checkName));
        edit = new QLineEdit(box);
        edit->setObjectName(QLatin1String(editName));
        edit->setMaximumWidth(40);
        l->addWidget(check);
        l->addWidget(new QLabel(LangText("in the last", "ב-"), box));
        l->addWidget(edit);
        l->addWidget(new QLabel(LangText("months", "חודשים אחרונים"), box));
        l->addStretch();
        periods->addWidget(box, 1);
    };
    period("CheckBox1", "Edit5", LangText("Web price lists", "מחירוני אינטרנט"), CheckBox1, Edit5);
    period("CheckBox1B", "Edit5B", LangText("Local price lists and contracts", "מחירונים וחוזים מקומיים"), CheckBox1B,
           Edit5B);
    layout->addLayout(periods);

    // --- the rows
    Grid = new TNukGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(Ds_Items);
    struct Col { const char *field; const char *en; const char *he; int width; };
    const Col cols[] = {{"SpkName", "Supplier", "ספק", 150},
                        {"Item", "Item", "פריט", 90},
                        {"Teur", "Description", "תאור", 260},
                        {"Rem", "Remarks", "הערות", 110},
                        {"TeurYm", "Unit", "י\"מ", 55},
                        {"PrcAfterHan", "Price", "מחיר", 80},
                        {"PrcNukAfterHan", "Price per Nuk unit", "מחיר ליח' נוק", 90},
                        {"IsMoadaf", "Favourite", "מועדף", 50},
                        {"TarUpdated", "Updated", "תאריך עדכון", 80},
                        {"UserUpdated", "Updated by", "עודכן ע\"י", 80},
                        {"makor", "Source", "מקור", 90},
                        {"PaturOrder", "No order", "פטור הזמנה", 60},
                        {"PaturTm", "No delivery note", "פטור ת.מ", 60},
                        {"RemHoz", "Contract remarks", "הערות חוזה", 150}};
    // Cells are not typed into; values of a row change through the row actions, which write to the
    // database and then call setRowValues.
    for (const Col &c : cols)
        Grid->AddColumn(QLatin1String(c.field), LangText(c.en, c.he), c.width).ReadOnly = true;
    Grid->ApplyColumns();
    // Selecting several rows serves LinkToCatalogueItem, which links the whole selection to one
    // catalogue item.
    Grid->Options |= dgRowSelect | dgMultiSelect;
    Grid->installEventFilter(this);
    Grid->OnDblClick = [this](TNukGrid &) { done(QDialog::Accepted); };
    // Sorting is part of the search options, so a title click goes through Refresh. The first
    // click on "Item" sorts ascending by Item, a second one turns it to descending, and a click on
    // another title starts ascending again.
    Grid->OnTitleClick = [this](TnukColumn &column) {
        if (column.FieldName.compare(m_sortField, Qt::CaseInsensitive) == 0) {
            m_sortDesc = !m_sortDesc;
        } else {
            m_sortField = column.FieldName;
            m_sortDesc = false;
        }
        Refresh();
    };
    Grid->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                TGridDrawState state) {
        TDataSet *ds = grid.DataSet();
        QColor color;
        if (ds && ds->Active() && !ds->IsEmpty()) {
            // The contract mark is the presence of a value in IsHoz, not its size, whereas the
            // next two marks are read as booleans.
            if (!ds->FieldByName(QStringLiteral("IsHoz")).IsNull())
                color = kContract;
            else if (ds->FieldByName(QStringLiteral("IsMoadaf")).AsBoolean())
                color = kFavourite;
            else if (ds->FieldByName(QStringLiteral("Huzman")).AsBoolean())
                color = kOrdered;
        }
        // The row colour gives way when the grid's CurrentRec is set or the cell is selected or
        // focused, so that the grid's own highlight stays visible.
        if (color.isValid() && !grid.CurrentRec && !(state & (gdSelected | gdFocused))) {
            grid.Canvas().Brush = color;
            grid.Canvas().Painter->fillRect(rect, color);
        }
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    layout->addWidget(Grid, 1);

    // --- offers, last price, link
    auto *bottom = new QHBoxLayout;
    Label6 = new QLabel(this);
    Label6->setObjectName(QStringLiteral("Label6"));
    SpeedButton2 = smallButton(this, "SpeedButton2", LangText("Download more offers", "הורד הצעות נוספות"));
    SpeedButton2->setToolTip(LangText("Download more offers", "הורד הצעות נוספות"));
    // The enabled state is more than looks: DownloadMore and the Down key in the grid both read it
    // to learn whether another page can be fetched.
    SpeedButton2->setEnabled(false);
    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    bottom->addWidget(Label6);
    bottom->addWidget(SpeedButton2);
    bottom->addWidget(Label7);
    bottom->addSpacing(12);
    auto *lastLabel = new QLabel(LangText("Last price", "מחיר אחרון"), this);
    lastLabel->setObjectName(QStringLiteral("LastPriceLabel"));
    // A QLabel has no clicked signal, so the event filter watches this label and the one beside
    // the linked item; releasing the mouse on either starts a search.
    lastLabel->installEventFilter(this);
    bottom->addWidget(lastLabel);
    DBEdit4 = readOnlyBox(this, "DBEdit4", 90);
    bottom->addWidget(DBEdit4);
    NukListBtn5 = smallButton(this, "NukListBtn5", QStringLiteral("i"));
    NukListBtn3 = smallButton(this, "NukListBtn3", QStringLiteral("H"));
    SpeedButton3 = smallButton(this, "SpeedButton3", LangText("Data Sheet", "מפרט"));
    for (QPushButton *b : {NukListBtn5, NukListBtn3})
        b->setMaximumWidth(28);
    bottom->addWidget(NukListBtn5);
    bottom->addWidget(NukListBtn3);
    bottom->addWidget(SpeedButton3);
    bottom->addStretch();
    layout->addLayout(bottom);
    // The catalogue item of the row on a line of its own.
    auto *link = new QHBoxLayout;
    auto *linkLabel = new QLabel(LangText("Linked to Nuk item", "מקושר לפריט נוק"), this);
    linkLabel->setObjectName(QStringLiteral("LinkedLabel"));
    linkLabel->installEventFilter(this);
    link->addWidget(linkLabel);
    ItemNukConnected = readOnlyBox(this, "ItemNukConnected", 320);
    link->addWidget(ItemNukConnected, 1);
    SpeedButton1 = smallButton(this, "SpeedButton1",
                               LangText("Show the suppliers' items linked to this Nuk item",
                                        "הצג פריטי ספקים המקושרים לפריט נוק הנ\"ל"));
    link->addWidget(SpeedButton1);
    Label9 = new QLabel(this);
    Label9->setObjectName(QStringLiteral("Label9"));
    link->addWidget(Label9);
    link->addStretch();
    layout->addLayout(link);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = smallButton(this, "BitBtn1", LangText("OK", "אישור"));
    BitBtn2 = smallButton(this, "BitBtn2", LangText("Cancel", "ביטול"));
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Adds a menu entry that runs a member function inside GuardedCall. The object name matters
    // for CreateAlias: showEvent looks that action up by name to enable or disable it.
    auto action = [&](const char *name, const QString &text, void (TFindItemSpk::*slot)()) {
        QAction *a = PopupMenu1->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, slot] { GuardedCall([this, slot] { (this->*slot)(); }); });
        return a;
    };
    action("CreateAlias", LangText("Create alias", "צור כינוי"), &TFindItemSpk::CreateAlias);
    action("CancelAlias", LangText("Cancel alias", "בטל כינוי"), &TFindItemSpk::CancelAlias);
    action("UpdateRemark", LangText("Update remarks", "עדכן הערות"), &TFindItemSpk::UpdateRemark);
    action("AddFavourite", LangText("Add to favourites", "הוסף למועדפים"), &TFindItemSpk::AddFavourite);
    action("RemoveFavourite", LangText("Remove from favourites", "הסר ממועדפים"), &TFindItemSpk::RemoveFavourite);
    action("LinkToNuk", LangText("Link to Nuk item", "שייך לפריט נוק"), &TFindItemSpk::LinkToCatalogueItem);
    // The row actions head the grid's own menu at the cursor.
    Grid->FormPopupMenu = PopupMenu1;

    // Wraps a member function for use as a slot. The actions throw NukAbort and other errors, and
    // an exception must not travel through Qt's event loop, so GuardedCall stands between them.
    auto guarded = [this](void (TFindItemSpk::*slot)()) {
        return [this, slot] { GuardedCall([this, slot] { (this->*slot)(); }); };
    };
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(FilterBtn, &QToolButton::clicked, this, guarded(&TFindItemSpk::SearchClick));
    connect(SpeedButton4, &QPushButton::clicked, this, guarded(&TFindItemSpk::LinkSiteItem));
    connect(SpeedButton2, &QPushButton::clicked, this, guarded(&TFindItemSpk::DownloadMore));
    connect(NukListBtn5, &QPushButton::clicked, this, guarded(&TFindItemSpk::ShowLastPriceDetails));
    connect(NukListBtn3, &QPushButton::clicked, this, guarded(&TFindItemSpk::ShowPriceHistory));
    connect(SpeedButton3, &QPushButton::clicked, this, guarded(&TFindItemSpk::OpenDataSheet));
    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            if (!hasRow() || rowText("ItemNuk").isEmpty())
                return;
            m_nukItem = rowText("ItemNuk");
            // Holds back the search that applyCatalogueChoice would start, so SearchClick runs a
            // single one. With an item chosen the search button is released too, and the list
            // shows the linked items without the text filter.
            ++m_hold;
            ItemNuk[1]->setChecked(true);
            applyCatalogueChoice();
            --m_hold;
            SearchClick();
        });
    });
    connect(NukListBtn1, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            TFindItemNuk &find = FindItemNuk();
            // The picker starts at the item chosen so far, limited to the catalogue, with the
            // current search text. Cancelling it or returning without a row leaves the present
            // choice untouched.
            if (find.Execute(m_query.Pr, m_nukItem, true, FilterText->text()) != QDialog::Accepted)
                return;
            const TItemKbl item = find.GetResult();
            if (item.IsEmpty)
                return;
            m_nukItem = item.Item;
            ItemNuk[1]->setChecked(true);
            applyCatalogueChoice();
        });
    });
    // The radio buttons are connected to clicked, which setChecked does not emit. Code can
    // therefore change a choice without starting a search and must call Refresh or an apply method
    // itself.
    for (QRadioButton *b : Items)
        connect(b, &QRadioButton::clicked, this, [this] { GuardedCall([this] { Refresh(); }); });
    for (QRadioButton *b : Spk)
        connect(b, &QRadioButton::clicked, this, [this] { GuardedCall([this] { applySupplierChoice(); Refresh(); }); });
    for (QRadioButton *b : ItemNuk)
        connect(b, &QRadioButton::clicked, this, [this] { GuardedCall([this] { applyCatalogueChoice(); }); });
    // Unlike clicked, this signal also comes from changes made in code, which is why
    // fillSupplierList and finishCall block it while they refill or clear the box.
    connect(SpkListBox, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { Refresh(); }); });
    for (QCheckBox *c : {CheckBox1, CheckBox1B})
        connect(c, &QCheckBox::toggled, this, [this] { GuardedCall([this] { Refresh(); }); });
    for (QLineEdit *e : {Edit5, Edit5B})
        connect(e, &QLineEdit::textChanged, this, [this] { GuardedCall([this] { Refresh(); }); });

    // Rows come from the search alone; aborting here keeps the grid from opening an empty row of
    // its own.
    Tb_Items->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Tb_Items->AfterScroll = [this](TDataSet &) { GuardedCall([this] { currentRowChanged(); }); };
    // The formats belong to the fields of the opened list, so they are set at opening. FindField
    // is tested for null, so a list that lacks one of these columns opens as well.
    Tb_Items->AfterOpen = [](TDataSet &ds) {
        for (const char *name : {"PrcAfterHan", "PrcNukAfterHan"})
            if (TField *f = ds.FindField(QLatin1String(name)))
                f->DisplayFormat = QStringLiteral("#,##0.000");
        if (TField *f = ds.FindField(QStringLiteral("TarUpdated")))
            f->DisplayFormat = QStringLiteral("dd/mm/yyyy");
        for (const char *name : {"IsMoadaf", "PaturOrder", "PaturTm"})
            if (TField *f = ds.FindField(QLatin1String(name)))
                f->OnGetText = [](TField &field, QString &text, bool) {
                    text = field.AsBoolean() ? QStringLiteral("✓") : QString();
                };
        if (TField *f = ds.FindField(QStringLiteral("makor")))
            f->OnGetText = [](TField &field, QString &text, bool) {
                // 2 is a project contract and 1 a company contract; other values are shown as a
                // price list.
                const int source = int(field.AsInteger());
                text = source == 2   ? LangText("Project contract", "חוזה לפרויקט")
                       : source == 1 ? LangText("Company contract", "חוזה חברה")
                                     : LangText("Price list", "מחירון");
            };
    };
}

TFindItemSpk::~TFindItemSpk() = default;

// Points the window at a database, which must not be null. Binding the same one again returns at
// once; a different one closes both lists, rebuilds m_offers and reads the settings that depend on
// the database. It must be called before ExecuteQuery.
void TFindItemSpk::BindDatabase(TDatabase *database)
{
    if (database == m_db && m_offers)
        return;
    for (TQuery *q : {Tb_Spk, Tb_Items}) {
        // The query is closed before its session and database name change, so rows of the former
        // database do not stay open under the new name.
        q->Close();
        q->SessionName = database->SessionName;
        q->DatabaseName = database->DatabaseName;
    }
    m_db = database;
    ReadOnlyDatabase = database->ReadOnly;
    m_offers = std::make_unique<TSupplierOffers>(database);
    // A hosted database keeps the central settings in its own schema.
    DirectCatalogue = SelectBoolean(database, TableExists(database, QStringLiteral("dbkbl.setup"))
                                                  ? QStringLiteral("SELECT NoIIS as Result FROM dbkbl.setup")
                                                  : QStringLiteral("SELECT NoIIS as Result FROM Setup"));
    // Windows that already exist are moved along. One that has not been needed yet takes m_db when
    // its accessor creates it.
    if (m_findItemNuk)
        m_findItemNuk->UseDatabase(database);
    if (m_prcHistory)
        m_prcHistory->BindDatabase(database);
}

// Creates the catalogue picker at first use and keeps it for later calls. The dialog is its
// parent, so Qt deletes it together with this window.
TFindItemNuk &TFindItemSpk::FindItemNuk()
{
    if (!m_findItemNuk) {
        m_findItemNuk = new TFindItemNuk(m_db ? m_db->DatabaseName : QString(), this);
        if (m_db)
            m_findItemNuk->UseDatabase(m_db);
    }
    return *m_findItemNuk;
}

TPrcHistory &TFindItemSpk::PrcHistory()
{
    if (!m_prcHistory) {
        m_prcHistory = new TPrcHistory(this);
        if (m_db)
            m_prcHistory->BindDatabase(m_db);
    }
    return *m_prcHistory;
}

// Runs the window and copies the current row into chosen. This works because Tb_Items stays open
// after the window closes and finishCall leaves its row alone. A cancel or an empty list returns
// false before chosen is touched; a row without an item code or supplier also returns false, but
// chosen has been filled by then.
bool TFindItemSpk::Execute(const TSupplierItemQuery &query, TSupplierItemRow &chosen)
{
    if (ExecuteQuery(query) != 1 || !hasRow())
        return false;
    chosen.Item = rowText("Item");
    chosen.Teur = rowText("Teur");
    chosen.TeurYm = rowText("TeurYm");
    chosen.Spk = rowSpk();
    chosen.PrcAfterHan = Tb_Items->FieldByName(QStringLiteral("PrcAfterHan")).AsFloat();
    chosen.PrcNukAfterHan = Tb_Items->FieldByName(QStringLiteral("PrcNukAfterHan")).AsFloat();
    chosen.Fac = Tb_Items->FieldByName(QStringLiteral("Fac")).AsFloat();
    chosen.ItemNuk = rowText("ItemNuk");
    chosen.Rem = rowText("Rem");
    chosen.TarUpdated = Tb_Items->FieldByName(QStringLiteral("TarUpdated")).AsDateTime();
    // LastPrice belongs to the current row, as currentRowChanged left it. 0 stands for no earlier
    // price found.
    chosen.LastPrc = LastPrice.Found ? LastPrice.Prc : 0;
    return !chosen.Item.isEmpty() && chosen.Spk != 0;
}

// Returns 1 when the user accepted and 2 otherwise, including on a read-only database, where a
// message appears instead of the window. The query is copied to m_query first, since the
// preparation, the options and the row actions read it from there.
int TFindItemSpk::ExecuteQuery(const TSupplierItemQuery &query)
{
    if (ReadOnlyDatabase) {
        ShowMsg(LangText("Read-only system", "מערכת לקריאה בלבד"));
        return 2;
    }
    m_query = query;
    // The flags are joined with "or", so one set on the object before the call holds just like one
    // set in the query. finishCall clears them when the window is done.
    ShowZeroPrices = ShowZeroPrices || query.WithoutPrice;
    Offline = Offline || query.Offline;
    FixedSpk = FixedSpk || query.LockSupplier;
    ContractsOnly = ContractsOnly || query.ContractOnly;
    if (query.PriceDate.isValid())
        PriceDate = query.PriceDate;
    Edit1->setText(query.ItemKbl);
    Edit2->setText(query.Teur);
    Edit3->setText(query.Ym);
    Edit4->setText(query.Rem);
    Edit6->setText(query.KamText);
    // The caller's line is hidden when there is no site item, description, unit or remark; a
    // quantity alone does not bring it up.
    Panel15->setVisible(!query.ItemKbl.isEmpty() || !query.Teur.isEmpty() || !query.Ym.isEmpty()
                        || !query.Rem.isEmpty());
    int result = 2;
    try {
        prepareSearch();
        result = finishCall(exec());
    } catch (...) {
        // The per-call flags and the locks on the supplier choice are undone on failure as well,
        // so they do not reach the next call. The error then goes on to the caller.
        finishCall(2);
        throw;
    }
    return result;
}

int TFindItemSpk::finishCall(int result)
{
    // What a call set lives for that call only.
    ShowZeroPrices = false;
    ContractsOnly = false;
    FixedSpk = false;
    Offline = false;
    PriceDate = QDate();
    // Undoes the lock that prepareSearch sets for a fixed supplier.
    for (QRadioButton *b : Spk)
        b->setEnabled(true);
    SpkListBox->setEnabled(true);
    {
        // Clearing the box changes its index, which would start a search. That could replace the
        // rows while Execute still has to read the chosen one.
        QSignalBlocker block(SpkListBox);
        SpkListBox->clear();
    }
    return result == QDialog::Accepted ? 1 : 2;
}

// Puts the controls into their starting state from m_query, the per-call flags and the user's
// settings. The supplier list has to be filled before applySupplierChoice, which remembers its
// current supplier, and m_nukItem has to be set before applyCatalogueChoice, which reads it.
void TFindItemSpk::prepareSearch()
{
    // Refreshes are held back until all is set: one search at the end.
    ++m_hold;
    try {
        {
            const QSignalBlocker b1(CheckBox1), b2(CheckBox1B), b3(Edit5), b4(Edit5B);
            // For these customers the window opens with 12 months for web price lists and 24 for
            // local ones, whatever the user's settings hold.
            if (IsCustomer1000Or1070(m_db)) {
                CheckBox1->setChecked(true);
                Edit5->setText(QStringLiteral("12"));
                CheckBox1B->setChecked(true);
                Edit5B->setText(QStringLiteral("24"));
            } else {
                CheckBox1->setChecked(ReadUserValue(QStringLiteral("OnlyUpdated")).toInt() != 0);
                Edit5->setText(ReadUserValue(QStringLiteral("OnlyUpdatedTkufa")).toString());
                CheckBox1B->setChecked(ReadUserValue(QStringLiteral("OnlyUpdatedLocal")).toInt() != 0);
                Edit5B->setText(ReadUserValue(QStringLiteral("OnlyUpdatedTkufaLocal")).toString());
            }
        }
        // A contracts-only call selects the second choice and locks the three buttons. A later
        // ordinary call goes back to the first choice and unlocks them here, since finishCall does
        // not do that.
        Items[ContractsOnly ? 1 : 0]->setChecked(true);
        for (QRadioButton *b : Items)
            b->setEnabled(!ContractsOnly);
        fillSupplierList();
        const int kind = SpkListKind();
        // A fixed supplier comes before the user's list kind. Kind 1 starts on favourites. Kind 2
        // replaces "All" by favourites but keeps another choice from the previous call, kind 3
        // keeps whatever was chosen, and the remaining kinds start on "All".
        if (FixedSpk) {
            Spk[2]->setChecked(true);
            for (QRadioButton *b : Spk)
                b->setEnabled(false);
        } else if (kind == 1 || (kind == 2 && Spk[0]->isChecked())) {
            Spk[1]->setChecked(true);
        } else if (kind != 2 && kind != 3) {
            Spk[0]->setChecked(true);
        }
        // The description becomes a search of joined words: "pipe 20 mm" turns into "pipe+20+mm".
        FilterText->setText(QString(m_query.Teur).replace(QLatin1Char(' '), QLatin1Char('+')));
        FilterBtn->setChecked(false);
        m_nukItem = m_query.ItemNuk;
        ItemNuk[m_nukItem.isEmpty() ? 0 : 1]->setChecked(true);
        applySupplierChoice();
        applyCatalogueChoice();
        // Asks the first search that opens the list to go to the supplier item the caller already
        // had.
        m_locateOnOpen = !m_query.ItemSpk.isEmpty();
    } catch (...) {
        // The hold has to be released on this path too; a count left above 0 would make later
        // calls of Refresh return without searching.
        --m_hold;
        throw;
    }
    --m_hold;
    Refresh();
}

// Fills the supplier box and picks the starting supplier. Signals are blocked, so neither the
// refill nor the selection starts a search.
void TFindItemSpk::fillSupplierList()
{
    const QSignalBlocker block(SpkListBox);
    Tb_Spk->Close();
    QString where = QStringLiteral("Spk Not In (SELECT Spk FROM SpkToSpkHH WHERE Sug_IsSpk=0 OR Mukpe=1)");
    // A fixed supplier replaces the whole condition, so it is listed even if the exclusion above
    // would drop it. List kind 2 narrows the list to the suppliers in SpkMoadaf and keeps the
    // exclusion.
    if (FixedSpk)
        where = QStringLiteral("Spk=") + QString::number(m_query.Spk);
    else if (SpkListKind() == 2)
        where = QStringLiteral("Spk IN (SELECT Spk FROM SpkMoadaf) AND ") + where;
    Tb_Spk->SQL.SetText(QStringLiteral("SELECT Spk,Name FROM Spk WHERE ") + where + QStringLiteral(" ORDER BY Name"));
    Tb_Spk->Open();
    SpkListBox->clear();
    for (Tb_Spk->First(); !Tb_Spk->Eof(); Tb_Spk->Next())
        // The code set apart left to right: in a right-to-left list a local
        // supplier's "-7" would read "7-", the code of another supplier.
        SpkListBox->addItem(QStringLiteral("\u2066%1\u2069 %2")
                                .arg(Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger())
                                .arg(Tb_Spk->FieldByName(QStringLiteral("Name")).AsString()),
                            int(Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger()));
    // The caller's supplier comes first, then the one remembered from the last use. If the wanted
    // code is not in the list, findData gives -1 and the first entry is taken.
    const int want = m_query.Spk != 0 ? m_query.Spk : m_lastSpk;
    const int at = SpkListBox->findData(want);
    SpkListBox->setCurrentIndex(at >= 0 ? at : 0);
}

// Brings the supplier box in line with the radio buttons. It does not search; its callers do that
// afterwards.
void TFindItemSpk::applySupplierChoice()
{
    if (SpkListKind() == 2 && Spk[0]->isChecked()) {
        // This user's list holds favourites and one supplier only.
        const QSignalBlocker block(Spk[1]);
        Spk[1]->setChecked(true);
    }
    const bool one = Spk[2]->isChecked();
    SpkListBox->setEnabled(one && !FixedSpk);
    SpkListBox->setVisible(true);
    // Remembers the supplier shown in the box while it is not in use. finishCall empties the box,
    // so fillSupplierList needs this value to offer the same supplier next time.
    if (!one) {
        const QSignalBlocker block(SpkListBox);
        m_lastSpk = SpkListBox->currentData().toInt();
    }
}

// Switches the list between all items and the suppliers' items of one catalogue item, adjusting
// sort order, price column and search button, and then searches unless m_hold is raised. It
// overwrites the state of the search button, so a caller that wants another state must set it
// afterwards, as SearchClick does.
void TFindItemSpk::applyCatalogueChoice()
{
    // "Choice" without an item would mean nothing, so the choice falls back to "All".
    if (ItemNuk[1]->isChecked() && m_nukItem.isEmpty())
        ItemNuk[0]->setChecked(true);
    const bool chosen = ItemNuk[1]->isChecked();
    ItemNukText->setEnabled(chosen);
    TnukColumn *perUnit = Grid->ColumnByField(QStringLiteral("PrcNukAfterHan"));
    if (chosen) {
        QString unit;
        ItemNukText->setText(catalogueItemText(m_nukItem, &unit));
        if (perUnit)
            perUnit->TitleCaption = LangText("Price per ", "מחיר ל") + unit;
        // Suppliers may sell in different units, so offers for one catalogue item are sorted by
        // the price per catalogue unit, lowest first. Without a chosen item the plain price is
        // used and the per-unit column is hidden.
        m_sortField = QStringLiteral("PrcNukAfterHan");
        FilterBtn->setChecked(false);
    } else {
        ItemNukText->clear();
        m_sortField = QStringLiteral("PrcAfterHan");
        // Without a catalogue item the text narrows the list, so the button goes down when there
        // is text, and a blank box leaves it up.
        FilterBtn->setChecked(!FilterText->text().trimmed().isEmpty());
    }
    m_sortDesc = false;
    if (perUnit)
        perUnit->Visible = chosen;
    Grid->ApplyColumns();
    Refresh();
}

// Builds the display text "code name (unit)", for example "100 Pipe (m)", and passes the unit back
// through unit when that is not null. Without an item code or a database it returns an empty text
// and leaves *unit as it was.
QString TFindItemSpk::catalogueItemText(const QString &item, QString *unit)
{
    if (item.isEmpty() || !m_db)
        return QString();
    auto q = CreateSpeedQuery(m_db);
    // The outer join keeps an item whose unit code has no entry in YmNuk; a plain join would lose
    // its name as well.
    q->SQL << QStringLiteral("SELECT a.Teur, b.Teur as TeurYm FROM ItemsNuk a LEFT OUTER JOIN YmNuk b ON (a.Ym=b.Ym) "
                             "WHERE Item=:ItemNuk");
    q->ParamByName(QStringLiteral("ItemNuk")).SetAsString(item);
    q->Open();
    const QString ym = q->FieldByName(QStringLiteral("TeurYm")).AsString();
    if (unit)
        *unit = ym;
    return item + QLatin1Char(' ') + q->FieldByName(QStringLiteral("Teur")).AsString() + QStringLiteral(" (") + ym
           + QLatin1Char(')');
}

// Takes a snapshot of the controls, the per-call flags and the sort order as one record. m_offers
// works from this record, so a new control has no effect on the search until it is carried over
// here.
TSupplierOfferOptions TFindItemSpk::Options() const
{
    TSupplierOfferOptions o;
    o.Items = Items[1]->isChecked() ? 1 : Items[2]->isChecked() ? 2 : 0;
    o.Suppliers = Spk[1]->isChecked() ? 1 : Spk[2]->isChecked() ? 2 : 0;
    // A fixed supplier is taken from the query rather than from the box, so it holds even if the
    // box has no matching entry. 0 is passed when the choice is not a single supplier.
    o.Spk = o.Suppliers == 2 ? (FixedSpk ? m_query.Spk : SpkListBox->currentData().toInt()) : 0;
    o.NukItem = ItemNuk[1]->isChecked() ? m_nukItem : QString();
    o.SearchText = FilterBtn->isChecked() ? FilterText->text().trimmed() : QString();
    o.WebPeriod = CheckBox1->isChecked();
    // The months are passed on even when the check is off; WebPeriod tells whether they count. The
    // local pair below works the same way.
    o.WebMonths = wholeNumber(Edit5->text());
    o.LocalPeriod = CheckBox1B->isChecked();
    o.LocalMonths = wholeNumber(Edit5B->text());
    o.SortField = m_sortField;
    o.SortDesc = m_sortDesc;
    o.Project = m_query.Pr;
    o.ShowZeroPrices = ShowZeroPrices;
    o.Offline = Offline;
    o.PriceDate = PriceDate;
    o.DirectCatalogue = DirectCatalogue;
    return o;
}

// Runs the search for the present state of the controls and updates the labels and the row panel.
// It does nothing while m_hold is raised or before a database is bound, so code that changes
// several controls can raise the hold and call this once at the end.
void TFindItemSpk::Refresh()
{
    if (m_hold > 0 || !m_offers)
        return;
    const TSupplierOfferOptions options = Options();
    const bool wasOpen = Tb_Items->Active();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ran = false;
    try {
        ran = m_offers->Refresh(options, *Tb_Items);
    } catch (...) {
        // Qt keeps override cursors on a stack, so the wait cursor must be taken off once on the
        // failing path as well, or it would stay.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Every title reads whole beside its filter mark once the fields are
    // known (the price-per-unit title changes with the catalogue item).
    if (Tb_Items->Active())
        WidenGridColumnsToFit(*Grid);
    if (ran) {
        // An error from the catalogue is shown without leaving the method, so the rows the list
        // does hold are still presented.
        if (!m_offers->CatalogueError.isEmpty())
            ShowErrorWithDetails(m_offers->CatalogueError, m_offers->CatalogueErrorDetail);
        Label6->setText(QString::number(m_offers->OfferCount) + LangText(" offers from the Nuk server", " הצעות משרת נוק"));
        SpeedButton2->setEnabled(m_offers->MoreOffers);
        // Milliseconds are shown as seconds with two digits: 1530 gives "1.53".
        Label7->setText(QString::number(m_offers->StageMilliseconds / 1000.0, 'f', 2) + LangText(" sec", " שנ'"));
    }
    if (m_locateOnOpen && Tb_Items->Active()) {
        // Cleared before the move, so the jump to the caller's item happens once per call and
        // later searches do not pull the user back to it.
        m_locateOnOpen = false;
        Tb_Items->Locate(QStringLiteral("Spk;Item"), QVariantList{m_query.Spk, m_query.ItemSpk});
    }
    // Covers the cases where scrolling may not report the row, such as an empty result whose panel
    // must be cleared. If nothing ran and the list was already open, the row is the same and the
    // price lookup is spared.
    if (ran || !wasOpen)
        currentRowChanged();
}

// Runs when the search button is clicked or Enter or Escape is pressed in the text box. The button
// is checkable, so by the time its click arrives here it already has its new state.
void TFindItemSpk::SearchClick()
{
    if (Tb_Items->Active() && Tb_Items->IsEmpty() && FilterBtn->isChecked() && ItemNuk[1]->isChecked()) {
        // Nothing for the chosen item: look for the text among all items.
        ++m_hold;
        ItemNuk[0]->setChecked(true);
        applyCatalogueChoice();
        // Must follow applyCatalogueChoice, which sets the button by its own rule. The hold around
        // both steps prevents a search with the state half changed.
        FilterBtn->setChecked(true);
        --m_hold;
        Refresh();
        return;
    }
    Refresh();
    FilterText->setFocus();
}

bool TFindItemSpk::hasRow() const
{
    return Tb_Items->Active() && !Tb_Items->IsEmpty();
}

// Gives an empty text when there is no current row, so an action that tests the result for
// emptiness covers a missing row and a blank field together.
QString TFindItemSpk::rowText(const char *field) const
{
    return hasRow() ? Tb_Items->FieldByName(QLatin1String(field)).AsString() : QString();
}

int TFindItemSpk::rowSpk() const
{
    return hasRow() ? int(Tb_Items->FieldByName(QStringLiteral("Spk")).AsInteger()) : 0;
}

// Updates everything that describes the current row: data-sheet button, last price, linked
// catalogue item and unit conversion. It runs after a scroll, after a search and after linking.
void TFindItemSpk::currentRowChanged()
{
    // Reset before the early returns, so a row without an item code does not keep the previous
    // row's price, which Execute and ShowLastPriceDetails read later.
    LastPrice = {};
    SpeedButton3->setVisible(hasRow() && !rowText("FileName").trimmed().isEmpty());
    if (!hasRow() || rowText("Item").isEmpty()) {
        DBEdit4->clear();
        ItemNukConnected->clear();
        Label9->clear();
        SpeedButton1->setEnabled(false);
        return;
    }
    LastPrice = GetLastSupplierPrice(m_db, rowSpk(), rowText("Item"));
    DBEdit4->setText(LastPrice.Found ? QString::number(LastPrice.Prc, 'f', 3) : QString());
    // The box turns red when the offer costs more than was last paid: 10.5 against a last price of
    // 10 is red, while an equal or lower price stays grey.
    const bool dearer = LastPrice.Found && Tb_Items->FieldByName(QStringLiteral("PrcAfterHan")).AsFloat() > LastPrice.Prc;
    DBEdit4->setStyleSheet(dearer ? QStringLiteral("background: rgb(255,0,0);") : QStringLiteral("background: rgb(230,230,230);"));
    const QString itemNuk = rowText("ItemNuk");
    if (itemNuk.isEmpty()) {
        ItemNukConnected->clear();
        Label9->clear();
        SpeedButton1->setEnabled(false);
        return;
    }
    QString unit;
    ItemNukConnected->setText(catalogueItemText(itemNuk, &unit));
    SpeedButton1->setEnabled(true);
    const double fac = Tb_Items->FieldByName(QStringLiteral("Fac")).AsFloat();
    // Shows how many catalogue units one supplier unit holds, as 1 / Fac. A Fac of 0.5 gives
    // 2.000, shown as "2"; 0.4 gives 2.500, shown as "2.5"; 3 gives "0.333". A Fac of 0 leaves the
    // label blank and avoids the division.
    Label9->setText(fac != 0 ? LangText("In ", "ב") + rowText("TeurYm") + QLatin1Char(' ')
                                   + QLocale(QLocale::C).toString(1.0 / fac, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")))
                                   + QLatin1Char(' ') + unit
                             : QString());
}

// Explains where the last price came from, using what currentRowChanged stored. The project named
// is the one of that earlier invoice or order, not the project of the current search.
void TFindItemSpk::ShowLastPriceDetails()
{
    if (!LastPrice.Found)
        return;
    const QString project = SelectBound(m_db, QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr"), QStringLiteral("Teur"),
                                        {{QStringLiteral("Pr"), LastPrice.Pr}})
                                .toString();
    ShowMsg((LastPrice.FromInvoice ? LangText("Invoice no. ", "חשבונית מס' ")
                                   : LangText("Supplier order no. ", "הזמנת ספק מס' "))
            + LastPrice.Number + LangText(" of ", " מתאריך- ") + LastPrice.Tar.toString(QStringLiteral("dd/MM/yyyy"))
            + LangText(" in project ", " בפרויקט- ") + project + LangText(" from supplier ", " מספק- ")
            + GetSpkName(m_db, rowSpk()));
}

void TFindItemSpk::ShowPriceHistory()
{
    if (!hasRow() || rowText("Item").isEmpty())
        return;
    TPrcHistory &history = PrcHistory();
    history.BindDatabase(m_db);
    history.Execute(m_query.Pr, rowSpk(), rowText("Item"));
}

void TFindItemSpk::OpenDataSheet()
{
    const QString file = rowText("FileName").trimmed();
    if (file.isEmpty())
        return;
    // The file kind is checked before anything is fetched or handed to the desktop, so a name that
    // is not a document stops here with a message.
    if (!IsDataSheetDocument(file))
        refuse(LangText("The data-sheet file is not a document and is not opened: ",
                        "קובץ המפרט אינו מסמך ולא ייפתח: ")
               + file);
    // With the file store on, the path opened is the one FetchStoreFile returns; otherwise the
    // name in the row is used as the path.
    OpenFile(WebFileStoreOn() ? FetchStoreFile(file) : file);
}

// Changes fields of the current row in the list. Tb_Items caches its updates, so Post does not
// write to the database; callers save first and come here afterwards, and a failed save leaves the
// shown row unchanged.
void TFindItemSpk::setRowValues(const QList<QPair<QString, QVariant>> &values)
{
    // The list stays as it is: only the shown row changes.
    Tb_Items->Edit();
    for (const auto &[field, value] : values)
        Tb_Items->FieldByName(field).SetValue(value);
    Tb_Items->Post();
}

// Links the caller's site item to the current supplier row with a price factor the user types,
// offered as 1. The site item must itself exist in ItemsNuk.
void TFindItemSpk::LinkSiteItem()
{
    if (!hasRow())
        return;
    const QString site = m_query.ItemKbl;
    if (!SelectFindsRow(m_db, QStringLiteral("SELECT Item,Teur FROM ItemsNuk WHERE Item=:Item"),
                        {{QStringLiteral("Item"), site}}))
        refuse(LangText("Only a Nuk item can be linked. This site item is not a Nuk item.",
                        "ניתן לשייך רק לפריט נוק. פריט אתר זה אינו פריט נוק."));
    TGetUserStr prompt(this);
    TGetUserStrResult answer;
    prompt.Execute(LangText("Price factor", "מקדם מחיר"),
                   LangText("Enter the price factor between the supplier item and the Nuk item",
                            "הזן את מקדם המחיר בין פריט הספק לפריט נוק"),
                   answer, QStringLiteral("1"), true, LangText("Enter a factor", "חובה להזין מקדם"), true);
    if (answer.ModalResult != 1)
        throw NukAbort();
    try {
        LinkSiteItemToSupplierItem(m_db, site, rowSpk(), rowText("Item"), rowText("Teur"), rowText("TeurYm"),
                                   answer.Text);
    } catch (const NukAbort &) {
        // An abort is passed on unchanged, ahead of the handler for NukError, so that no further
        // message is made of it.
        throw;
    } catch (const NukError &e) {
        // An error with an SQL state came from the database and goes on as it is. One without a
        // state is a rule that was broken, and its text is shown to the user. The alias and
        // favourite actions use the same split.
        if (!e.sqlState().isEmpty())
            throw;
        refuse(e.message());
    }
}

// Makes the description of the current supplier row an alias of the chosen catalogue item. That
// item is m_nukItem from the choice above the list, not the item the row is linked to, so the
// "Choice" button must be on.
void TFindItemSpk::CreateAlias()
{
    if (m_nukItem.isEmpty() || !ItemNuk[1]->isChecked())
        refuse(LangText("Not linked to a Nuk item", "לא מקושר לפריט נוק"));
    if (rowText("Teur").isEmpty())
        refuse(LangText("Choose a supplier item", "נא לבחור פריט ספק"));
    try {
        AddItemAlias(m_db, m_nukItem, rowText("Teur"));
    } catch (const NukError &e) {
        if (!e.sqlState().isEmpty())
            throw;
        refuse(e.message());
    }
}

void TFindItemSpk::CancelAlias()
{
    if (m_nukItem.isEmpty() || !ItemNuk[1]->isChecked())
        refuse(LangText("Not linked to a Nuk item", "לא מקושר לפריט נוק"));
    if (rowText("Teur").isEmpty())
        refuse(LangText("Choose a supplier item", "נא לבחור פריט ספק"));
    RemoveItemAlias(m_db, m_nukItem, rowText("Teur"));
}

void TFindItemSpk::UpdateRemark()
{
    if (!hasRow())
        return;
    TGetUserRem prompt(this);
    TUserRemRequest request;
    request.Caption = LangText("Update remarks", "עדכון הערות");
    request.Prompt = LangText("Enter remarks for the item - ", "הזן הערות לפריט - ") + rowText("Teur");
    request.Required = true;
    request.MaxLength = 20;
    request.EnterCloses = true;
    const TUserRemAnswer answer = prompt.Execute(request);
    if (answer.Result != 1)
        throw NukAbort();
    // Trimmed once, so the database and the shown row receive the same text.
    const QString remark = answer.Text.trimmed();
    // The saving function takes link and remark together, so the row's present catalogue item is
    // passed along with the new remark.
    SaveSupplierItemLink(m_db, rowSpk(), rowText("Item"), rowText("Teur"), rowText("TeurYm"), rowText("ItemNuk"), remark);
    setRowValues({{QStringLiteral("Rem"), remark}});
}

void TFindItemSpk::AddFavourite()
{
    if (rowText("Teur").isEmpty())
        refuse(LangText("Choose a supplier item", "נא לבחור פריט ספק"));
    const TField &fac = Tb_Items->FieldByName(QStringLiteral("Fac"));
    try {
        // A missing factor is passed as an invalid QVariant, which keeps "no factor" apart from a
        // factor of 0.
        AddFavouriteItem(m_db, rowSpk(), rowText("Item"), rowText("Teur"), rowText("TeurYm"), rowText("ItemNuk"),
                         fac.IsNull() ? QVariant() : QVariant(fac.AsFloat()), rowText("Rem"));
    } catch (const NukError &e) {
        if (!e.sqlState().isEmpty())
            throw;
        refuse(e.message());
    }
    // Sets the tick in the favourites column and, unless the row is a contract item, its favourite
    // colour.
    setRowValues({{QStringLiteral("IsMoadaf"), 1}});
}

void TFindItemSpk::RemoveFavourite()
{
    if (rowText("Teur").isEmpty())
        refuse(LangText("Choose a supplier item", "נא לבחור פריט ספק"));
    try {
        RemoveFavouriteItem(m_db, rowSpk(), rowText("Item"));
    } catch (const NukError &e) {
        if (!e.sqlState().isEmpty())
            throw;
        refuse(e.message());
    }
    setRowValues({{QStringLiteral("IsMoadaf"), 0}});
}

// Lets the user pick a catalogue item and links the selected supplier rows to it. Cancelling the
// picker changes nothing.
void TFindItemSpk::LinkToCatalogueItem()
{
    if (!hasRow())
        return;
    TFindItemNuk &find = FindItemNuk();
    if (find.Execute(m_query.Pr, rowText("ItemNuk"), true, QString()) != QDialog::Accepted)
        return;
    const TItemKbl item = find.GetResult();
    if (item.IsEmpty)
        return;
    QList<TBookmark> rows = Grid->SelectedRows();
    // With fewer than two rows selected, the current row is the one that is linked.
    if (rows.size() < 2)
        rows = {Tb_Items->GetBookmark()};
    for (const TBookmark &row : rows) {
        // rowText, rowSpk and setRowValues work on the current row, so the list has to stand on a
        // row before that row is saved and marked.
        Tb_Items->GotoBookmark(row);
        SaveSupplierItemLink(m_db, rowSpk(), rowText("Item"), rowText("Teur"), rowText("TeurYm"), item.Item,
                             rowText("Rem"));
        setRowValues({{QStringLiteral("ItemNuk"), item.Item}});
    }
    // Changing field values is not a scroll, so the linked item's text and the unit conversion are
    // brought up to date here, for the last row handled.
    currentRowChanged();
}

// Adds the next page of offers to the open list. It is reached from the button and from the Down
// key on the last row; the enabled test keeps it from asking when no further offers were reported.
void TFindItemSpk::DownloadMore()
{
    if (!m_offers || !SpeedButton2->isEnabled())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_offers->DownloadMore(*Tb_Items);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    Label6->setText(QString::number(m_offers->OfferCount) + LangText(" offers", " הצעות "));
    SpeedButton2->setEnabled(m_offers->MoreOffers);
}

void TFindItemSpk::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setWindowTitle(LangText("Supplier item search", "חיפוש פריט ספק")
                   + (Offline ? LangText(" (offline) ", " (לא מקוון) ") : QString()));
    // The right is asked at each showing, so a change of login between two calls is taken into
    // account.
    const bool edit = CanEditBackOffice();
    SpeedButton4->setEnabled(edit);
    if (QAction *alias = PopupMenu1->findChild<QAction *>(QStringLiteral("CreateAlias")))
        alias->setEnabled(edit);
    // With a catalogue item the rows are already the ones wanted, so the keyboard goes to the
    // grid; otherwise the user is expected to type a search.
    if (m_nukItem.isEmpty())
        FilterText->setFocus();
    else
        Grid->setFocus();
    if (TnukColumn *teur = Grid->ColumnByField(QStringLiteral("Teur")))
        Grid->SetSelectedIndex(teur->Index());
}

// Closing with OK, Cancel or the window frame passes through here, so the period settings are
// saved after a cancel too. When the window is not visible nothing is written.
void TFindItemSpk::done(int result)
{
    if (!isVisible()) {
        QDialog::done(result);
        return;
    }
    try {
        // The user's periods are kept whatever the customer's defaults.
        WriteUserValue(QStringLiteral("OnlyUpdated"), CheckBox1->isChecked() ? 1 : 0);
        WriteUserValue(QStringLiteral("OnlyUpdatedTkufa"), wholeNumber(Edit5->text()));
        WriteUserValue(QStringLiteral("OnlyUpdatedLocal"), CheckBox1B->isChecked() ? 1 : 0);
        WriteUserValue(QStringLiteral("OnlyUpdatedTkufaLocal"), wholeNumber(Edit5B->text()));
    } catch (const std::exception &) {
        // The choice stands even when the settings could not be kept.
    }
    Offline = false;
    HideFindSyntaxHint();
    QDialog::done(result);
}

// Handles keys and clicks before the watched control sees them. Returning true ends the event
// there; anything not handled goes on to QDialog.
bool TFindItemSpk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText) {
        if (event->type() == QEvent::FocusIn)
            ShowFindSyntaxHint(FilterText, GetFindSyntaxHint());
        else if (event->type() == QEvent::FocusOut)
            HideFindSyntaxHint();
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // Enter switches the text filter on and Escape switches it off, and both search
                // again. The key is consumed, so it does not close the window while the user is in
                // the text box.
                FilterBtn->setChecked(key != Qt::Key_Escape);
                GuardedCall([this] { SearchClick(); });
                return true;
            }
            if (key == Qt::Key_F1) {
                ShowFindSyntaxHint(FilterText, GetFindSyntaxHint());
                return true;
            }
            // Another key just closes the hint and then goes on to the box as normal typing.
            HideFindSyntaxHint();
        }
    } else if (watched == ItemNukText && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Alt+Down opens the catalogue picker, the way it opens the list of a combo box.
        if (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier)) {
            NukListBtn1->click();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QLabel *>(watched)) {
        GuardedCall([this] { SearchClick(); });
        return true;
    } else if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Delete && hasRow() && !(k->modifiers() & Qt::ControlModifier)) {
            // Out of the list only: nothing is written.
            GuardedCall([this] { Tb_Items->Delete(); });
            return true;
        }
        // Down on the last row, while more offers are reported, fetches the next page instead of
        // stopping.
        if (k->key() == Qt::Key_Down && k->modifiers() == Qt::NoModifier && hasRow() && SpeedButton2->isEnabled()
            && Tb_Items->RecNo() == Tb_Items->RecordCount()) {
            // Past the last offer: the next page, then one row on from the
            // row that was current (and back when that stays the end).
            GuardedCall([this] {
                // The key of the row is taken before the download, which may move the current row.
                // If 50 rows grow to 100, the list goes back to row 50 and on to 51; if nothing
                // was added, Next reaches the end and the second Locate restores row 50.
                const QVariantList row{Tb_Items->FieldByName(QStringLiteral("Spk")).Value(),
                                       Tb_Items->FieldByName(QStringLiteral("Item")).Value()};
                DownloadMore();
                if (Tb_Items->Locate(QStringLiteral("Spk;Item"), row)) {
                    Tb_Items->Next();
                    if (Tb_Items->Eof())
                        Tb_Items->Locate(QStringLiteral("Spk;Item"), row);
                }
            });
            return true;
        }
        // Swallowed so that the grid does not try to add a row.
        if (k->key() == Qt::Key_Insert)
            return true;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            done(QDialog::Accepted);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Receives keys the focused control did not use. Up and Down move the current row from another
// control and hand the focus to the grid, so the next arrow key works there directly.
void TFindItemSpk::keyPressEvent(QKeyEvent *event)
{
    const bool inSearch = FilterText->hasFocus();
    const int key = event->key();
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && !Grid->hasFocus() && !(event->modifiers() & Qt::ShiftModifier)
        && hasRow()) {
        GuardedCall([&] {
            if (key == Qt::Key_Down && !Tb_Items->Eof())
                Tb_Items->Next();
            else if (key == Qt::Key_Up && !Tb_Items->Bof())
                Tb_Items->Prior();
        });
        Grid->setFocus();
        return;
    }
    // Enter accepts and Escape cancels, except while the search box has the focus, where the event
    // filter gives both keys their search meaning.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !inSearch) {
        done(QDialog::Accepted);
        return;
    }
    if (key == Qt::Key_Escape && !inSearch) {
        done(QDialog::Rejected);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace OrdersProgram
