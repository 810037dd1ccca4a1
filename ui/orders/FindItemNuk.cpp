/*
 * Runs a dialog that searches catalogue items, aliases, contract items, favourites and supplier
 * items in one list and hands back the chosen row. The controls are copied into plain members by
 * readControls; SearchStatement turns those members into SQL text with parameters, and
 * openStatement runs it when it differs from the one already open. LookupItem uses the same
 * dataset for a single code. The Sug number of a row (1, 2, 3, 4 or 6) says which source it came
 * from and steers colour, text and editing. m_loading must be on while boxes are filled in code,
 * or their signals would start searches.
 */
#include "FindItemNuk.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "business/SearchConditions.h"
#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/WebFileStore.h"
#include "platform/db/DataSource.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "ui/controls/HelpWindow.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/SecurityForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace OrdersProgram {

namespace {

// The label of the entry that sets no limit, in the three code boxes and in the supplier box.
const char *const kAll = "<כולם>";

// The price of a contract row: its latest price dated no later than now,
// raised by the item's price index (latest value over the base value). A
// base value of 0 gives no price instead of a division error.
QString indexFactor(const QString &alias)
{
    // With a latest value of 200 over a base of 100 the factor is 2, so a price of 50 comes out as
    // 100. A row without an index keeps its price. An index without any value gives NULL, and so
    // no price. The alias fills every %1, so it must name a table with Mdd and MddVal.
    return QStringLiteral("(CASE WHEN %1.Mdd IS NULL THEN 1 ELSE (SELECT v.Val FROM MddVal v WHERE v.Mdd=%1.Mdd "
                          "ORDER BY v.Tar DESC LIMIT 1)/NULLIF(%1.MddVal,0) END)")
        .arg(alias);
}

QString sugText(int sug)
{
    // A number without a case shows as an empty cell.
    switch (sug) {
    case 1: return QStringLiteral("חוזה");
    case 2: return QStringLiteral("מועדף");
    case 3: return QStringLiteral("כינוי");
    case 4: return QStringLiteral("נוק");
    case 6: return QStringLiteral("ספק");
    default: return {};
    }
}

} // namespace

TFindItemNuk::TFindItemNuk(const QString &databaseName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FindItemNuk"));
    setWindowTitle(QStringLiteral("חיפוש פריט קבלן (פריטי נוק, כינויים, מועדפים, ופריטי חוזה לבחירה ישירה)"));
    setLayoutDirection(Qt::RightToLeft);
    resize(900, 560);

    // The dialog owns each query as its parent. Queries start read-only; only Tb_ItemsNuk is
    // opened for writing further down.
    auto query = [&](const char *name, const QStringList &sql) {
        auto *q = new TQuery(this);
        q->setObjectName(QLatin1String(name));
        q->DatabaseName = databaseName;
        q->SetReadOnlySet(true);
        q->ConstSQL = true;
        q->SetSQL(sql);
        return q;
    };
    const QString all = QString::fromUtf8(kAll);
    auto codeList = [&](const char *name, const char *table) {
        // The statement has three lines, and the empty middle one is a slot: refreshNose and
        // refreshKvuza put their WHERE clause there by its index 1. Adding a line ahead of it
        // would break them. The last line adds the entry with code -1, which SearchStatement reads
        // as no choice.
        return query(name, {QStringLiteral("SELECT %1 as Code,Teur FROM %1").arg(QLatin1String(table)), QString(),
                            QStringLiteral("UNION ALL SELECT -1,'%1' ORDER BY Teur").arg(all)});
    };
    Tb_Perek = codeList("Tb_Perek", "Perek");
    Tb_Nose = codeList("Tb_Nose", "Nose");
    Tb_Kvuza = codeList("Tb_Kvuza", "Kvuza");
    // The first row has no supplier number and carries the label bound as :Kulam; NULLS FIRST
    // keeps it on top. Both parameters are set in showEvent, just before the query is opened.
    Tb_Spk = query("Tb_Spk", {QStringLiteral("SELECT CAST(NULL AS integer) as Spk,:Kulam as Name"),
                              QStringLiteral("UNION ALL"), QStringLiteral("SELECT Spk,Name FROM Spk"),
                              QStringLiteral("WHERE Spk IN (SELECT Spk FROM HozPr WHERE Pr=:Pr AND InKblList=1)"),
                              QStringLiteral("ORDER BY Spk NULLS FIRST,Name")});
    // Every part of the list gives its unit text the same type (the widest
    // unit column's), so the list's unit is a text an edited row can take.
    Tb_ItemsNuk = query("Tb_ItemsNuk", {QString()});
    // Back-office users add and edit catalogue rows in place: only the code,
    // description and unit of a catalogue item are ever written.
    Tb_ItemsNuk->SetReadOnlySet(false);
    // The list is a union over several tables, so the one table that edits go to has to be named.
    Tb_ItemsNuk->SetTableName(QStringLiteral("ItemsNuk"));
    // These columns are worked out by the search and are not part of an update. Ym is not among
    // them: the unit's code is saved, while its text TeurYm is for display.
    Tb_ItemsNuk->UnUpdatebleFields =
        QStringLiteral("TeurYm;Sug;Spk;Prc;ItemNuk;SpkName;Fac;FileName;TarUpdated;TeurItemNuk");
    Tb_ItemsNuk->UpdateKeyFields = QStringLiteral("Item");
    // Back-office users share one catalogue: another's change of an item
    // meanwhile is refused, not overwritten.
    Tb_ItemsNuk->UpdateWhereReadValues = true;
    Tb_ItemsNuk->SetManualUpdateObj(false);
    Tb_ItemsNuk->SaveUpdates = false;
    Ds_ItemsNuk = new TDataSource(this, Tb_ItemsNuk);
    Tb_Ym = query("Tb_Ym", {QStringLiteral("SELECT Ym,Teur FROM YmNuk ORDER BY Teur")});
    // Kept as a replaceable function and asked anew each time the window is shown. Without a
    // security form nobody may edit.
    CanEditCatalogue = [] { return SecurityForm && SecurityForm->CanEditBackOffice(); };

    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    PerekBox = new QComboBox(this);
    PerekBox->setObjectName(QStringLiteral("Perek"));
    NoseBox = new QComboBox(this);
    NoseBox->setObjectName(QStringLiteral("Nose"));
    KvuzaBox = new QComboBox(this);
    KvuzaBox->setObjectName(QStringLiteral("Kvuza"));
    for (auto [label, box] : {std::pair{"פרק", PerekBox}, std::pair{"נושא", NoseBox}, std::pair{"קבוצה", KvuzaBox}}) {
        lists->addWidget(new QLabel(QString::fromUtf8(label), this));
        lists->addWidget(box, 1);
    }
    layout->addLayout(lists);

    auto *search = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The filter sees keys before the dialog does; without it Enter and Escape in the search box
    // would close the window.
    Edit1->installEventFilter(this);
    FilterBtn = new QToolButton(this);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setText(QStringLiteral("חפש"));
    // The button stays down while the text filter is on; readControls takes its state as SearchOn.
    FilterBtn->setCheckable(true);
    search->addWidget(Edit1, 1);
    search->addWidget(FilterBtn);
    search->addWidget(new QLabel(QStringLiteral("מיון"), this));
    SortCode = new QRadioButton(QStringLiteral("קוד"), this);
    SortTeur = new QRadioButton(QStringLiteral("תאור"), this);
    SortTeur->setChecked(true);
    search->addWidget(SortCode);
    search->addWidget(SortTeur);
    CheckBox1 = new QCheckBox(QStringLiteral("הצג את כל כינויי הפריט"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    search->addWidget(CheckBox1);
    CheckBox1B = new QCheckBox(QStringLiteral("הצג פריטי חוזה שעודכנו ב-"), this);
    CheckBox1B->setObjectName(QStringLiteral("CheckBox1B"));
    Edit5B = new QLineEdit(this);
    Edit5B->setObjectName(QStringLiteral("Edit5B"));
    Edit5B->setMaximumWidth(40);
    search->addWidget(CheckBox1B);
    search->addWidget(Edit5B);
    search->addWidget(new QLabel(QStringLiteral("חודשים אחרונים"), this));
    layout->addLayout(search);

    auto *spk = new QHBoxLayout;
    spk->addWidget(new QLabel(QStringLiteral("מספק"), this));
    SpkBox = new QComboBox(this);
    SpkBox->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    spk->addWidget(SpkBox, 1);
    Edit2 = new QLabel(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    spk->addWidget(Edit2, 2);
    SpeedButton1 = new QPushButton(QStringLiteral("מפרט"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setToolTip(QStringLiteral("פתיחת קובץ המפרט של הפריט"));
    SpeedButton1->hide();
    spk->addWidget(SpeedButton1);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { OpenItemSheet(); });
    // A local file, never a command: the desktop picks the program.
    OpenFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    layout->addLayout(spk);

    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(Ds_ItemsNuk);
    NukGrid1->AddColumn(QStringLiteral("Item"), QStringLiteral("פריט"), 110);
    NukGrid1->AddColumn(QStringLiteral("Teur"), QStringLiteral("תאור"), 360);
    TnukColumn &unit = NukGrid1->AddColumn(QStringLiteral("TeurYm"), QStringLiteral("יחידה"), 70);
    // The unit is chosen from the catalogue's units: its code is written,
    // its text shown.
    unit.LookupDataset = Tb_Ym;
    unit.LookupKeyFields = QStringLiteral("Ym;Teur");
    unit.KeyFields = QStringLiteral("Ym;TeurYm");
    unit.LookupResultField = QStringLiteral("Teur");
    unit.DisplayFields = QStringLiteral("Ym;Teur");
    unit.DisplayFieldsWidth = QStringLiteral("50;100");
    unit.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    NukGrid1->AddColumn(QStringLiteral("Sug"), QStringLiteral("סוג"), 60).ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("TarUpdated"), QStringLiteral("עודכן"), 90).ReadOnly = true;
    NukGrid1->ApplyColumns();
    // beginRowEdit takes this option away while a row is typed and endRowEdit puts it back.
    NukGrid1->Options |= dgRowSelect;
    NukGrid1->OnDblClick = [this](TNukGrid &) { accept(); };
    // Contract, favourite and supplier rows in their colours; the current
    // row keeps the grid's own look.
    NukGrid1->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                    TGridDrawState state) {
        TDataSet *ds = grid.DataSet();
        // The grid may paint while the list is closed, or before the column exists, so both are
        // checked before the type is read.
        const TField *sug = ds && ds->Active() ? ds->FindField(QStringLiteral("Sug")) : nullptr;
        const QColor color = sug ? RowColor(int(sug->AsInteger())) : QColor();
        if (color.isValid() && !grid.CurrentRec && !(state & (gdSelected | gdFocused))) {
            grid.Canvas().Brush = color;
            grid.Canvas().Painter->fillRect(rect, color);
        }
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    NukGrid1->installEventFilter(this);
    layout->addWidget(NukGrid1, 1);

    auto *buttons = new QHBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("אישור"), this);
    CancelBtn = new QPushButton(QStringLiteral("ביטול"), this);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The display hooks are set after each opening, on the fields of the statement just opened.
    // FindField gives null for a missing column, which is then skipped.
    Tb_ItemsNuk->AfterOpen = [this](TDataSet &ds) {
        if (TField *sug = ds.FindField(QStringLiteral("Sug")))
            sug->OnGetText = [](TField &f, QString &text, bool) { text = sugText(int(f.AsInteger())); };
        // Contract, favourite and supplier rows name their supplier.
        if (TField *teur = ds.FindField(QStringLiteral("Teur")))
            teur->OnGetText = [](TField &f, QString &text, bool) {
                // Changes just the shown text: "Pipe" from supplier "North" appears as "Pipe
                // (North)", while GetResult still returns "Pipe" from the field's value.
                TDataSet &d = *f.DataSet();
                const int sug = int(d.FieldByName(QStringLiteral("Sug")).AsInteger());
                text = f.AsString();
                if (sug == 1 || sug == 2 || sug == 6)
                    text += QStringLiteral(" (") + d.FieldByName(QStringLiteral("SpkName")).AsString()
                            + QLatin1Char(')');
            };
        if (TField *tar = ds.FindField(QStringLiteral("TarUpdated")))
            tar->OnGetText = [](TField &f, QString &text, bool) {
                // A missing date shows as an empty cell; only contract rows of the search have
                // one.
                text = f.IsNull() ? QString() : f.AsDateTime().toString(QStringLiteral("dd/MM/yyyy"));
            };
    };
    // Keeps the supplier line and the sheet button in step with the current row, however the row
    // was reached.
    Tb_ItemsNuk->AfterScroll = [this](TDataSet &) { showCurrentRow(); };

    // Catalogue editing (back-office users only).
    Tb_ItemsNuk->BeforeInsert = [this](TDataSet &) {
        // NukAbort stops the insert without a message; eventFilter swallows it.
        if (!m_canEdit)
            throw NukAbort();
    };
    Tb_ItemsNuk->OnNewRecord = [this](TDataSet &ds) {
        // Marks the new row as a catalogue item, so that BeforeEdit accepts it later, and proposes
        // the next numeric code, which the user can still overtype.
        ds.FieldByName(QStringLiteral("Sug")).SetAsInteger(4);
        ds.FieldByName(QStringLiteral("Item")).SetAsString(NextNumericItemCode(Tb_ItemsNuk->Database()));
    };
    Tb_ItemsNuk->BeforeEdit = [this](TDataSet &ds) {
        if (!m_canEdit)
            throw NukAbort();
        // Alias rows carry the code of the item they stand for. As Item is the update key, saving
        // an edited alias row would aim at the catalogue item itself; the other types come from
        // other tables altogether.
        if (ds.FieldByName(QStringLiteral("Sug")).AsInteger() != 4) {
            ShowMsg(QStringLiteral("ניתן לעדכן פרטי נוק בלבד"));
            throw NukAbort();
        }
    };
    // A row without a description is dropped, not written.
    Tb_ItemsNuk->BeforePost = [](TDataSet &ds) {
        // Cancels before aborting, so the dataset is out of editing when the exception arrives.
        // done() relies on this to tell a dropped row from one that is still open.
        if (ds.FieldByName(QStringLiteral("Teur")).AsString().trimmed().isEmpty()) {
            ds.Cancel();
            throw NukAbort();
        }
    };
    // Catalogue rows are never deleted here.
    Tb_ItemsNuk->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    // Insert and edit both open the cell editor, post and cancel both close it, so the grid
    // returns to row selection whichever way the edit ends.
    Tb_ItemsNuk->AfterInsert = [this](TDataSet &) { beginRowEdit(); };
    Tb_ItemsNuk->AfterEdit = [this](TDataSet &) { beginRowEdit(); };
    Tb_ItemsNuk->AfterPost = [this](TDataSet &) { endRowEdit(); };
    Tb_ItemsNuk->AfterCancel = [this](TDataSet &) { endRowEdit(); };

    // The members are read first, because SearchStatement looks at them and not at the controls.
    // While m_loading is on nothing runs, since filling a box sends the same signals as a user's
    // choice.
    auto rerun = [this] {
        if (!m_loading) {
            readControls();
            RunSearch();
        }
    };
    connect(FilterBtn, &QToolButton::toggled, this, rerun);
    // One of the two sort buttons is enough: they exclude each other, so SortCode toggles on a
    // change in either direction.
    connect(SortCode, &QRadioButton::toggled, this, rerun);
    connect(CheckBox1, &QCheckBox::toggled, this, rerun);
    connect(CheckBox1B, &QCheckBox::toggled, this, rerun);
    // Runs on each keystroke, but with the months box unticked the statement stays the same and
    // openStatement does not query again.
    connect(Edit5B, &QLineEdit::textChanged, this, rerun);
    connect(SpkBox, &QComboBox::currentIndexChanged, this, rerun);
    connect(KvuzaBox, &QComboBox::currentIndexChanged, this, rerun);
    // Does not search directly: the new chapter narrows the subjects, these narrow the groups, and
    // the search runs once at the end of that chain.
    connect(PerekBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) {
            readControls();
            refreshNose();
        }
    });
    connect(NoseBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) {
            readControls();
            refreshKvuza();
        }
    });
}

// The members are set before exec(), because showEvent reads them to fill the boxes and place the
// list. The result is the dialog code; after Accepted the caller takes the chosen row from
// GetResult().
int TFindItemNuk::Execute(const QString &project, const QString &item, bool catalogueOnly, const QString &text)
{
    Project = project;
    StartItem = item;
    CatalogueOnly = catalogueOnly;
    StartText = text;
    return exec();
}

void TFindItemNuk::UseDatabase(TDatabase *database)
{
    // Each query is closed before it is pointed at the other database. Because the list is closed
    // too, openStatement opens it again even for a statement equal to the last one.
    for (TQuery *q : {Tb_Perek, Tb_Nose, Tb_Kvuza, Tb_ItemsNuk, Tb_Spk, Tb_Ym}) {
        q->Close();
        q->SessionName = database->SessionName;
        q->DatabaseName = database->DatabaseName;
    }
    if (TnukColumn *sug = NukGrid1->ColumnByField(QStringLiteral("Sug"))) {
        sug->Visible = false;
        NukGrid1->ApplyColumns();
    }
    setWindowTitle(QStringLiteral("חיפוש פריט נוק"));
}

// ---------------------------------------------------------------- statements

TFindItemNuk::TStatement TFindItemNuk::SearchStatement() const
{
    // Writes the SQL line by line into p and adds a parameter to s.Params beside the text that
    // uses it. Keep the two together: a name bound without its text, or the reverse, breaks the
    // opening. It reads the members alone and runs nothing. The shape is a union of sources inside
    // an outer select that adds the supplier's name and file, followed by the filters and the
    // order.
    TStatement s;
    QStringList p;
    bool monthsOk = false;
    const int months = MonthsText.trimmed().toInt(&monthsOk);
    // The period counts only when the box is ticked and the text is a whole number above 0: "6"
    // limits the list to six months, while an empty text, "6a" or "0" leaves it unlimited.
    const bool recentOnly = OnlyUpdated && monthsOk && months > 0;
    // Refers to alias x, so it fits only into a part where x is the price table, and after an
    // existing WHERE. It may appear twice in a statement; :Months is still bound once.
    const QString recent = QStringLiteral(" AND x.TimeUpdated+make_interval(months => :Months)>LOCALTIMESTAMP");
    if (recentOnly)
        s.Params << qMakePair(QStringLiteral("Months"), QVariant(months));

    p << (CatalogueOnly ? QStringLiteral("SELECT DISTINCT a.*,CAST('' AS varchar(50)) as SpkName,COALESCE(f1.FileName,"
                                         "f2.FileName) as FileName FROM")
                        : QStringLiteral("SELECT DISTINCT a.*,s.Name as SpkName,COALESCE(f1.FileName,f2.FileName) as "
                                         "FileName FROM"));
    // Catalogue items; those marked hidden are left out.
    p << QStringLiteral("  (SELECT a.Item,a.Teur,CAST(a.Ym AS varchar(10)) as Ym,CAST(b.Teur AS varchar(50)) as TeurYm,4 as Sug,"
                        "CAST(NULL AS double precision) as Prc,CAST(NULL AS integer) as Spk,a.Item as ItemNuk,"
                        "CAST(0 AS double precision) as Fac,CAST(NULL AS timestamp(3)) as TarUpdated,a.Teur as "
                        "TeurItemNuk FROM ItemsNuk a LEFT OUTER JOIN YmNuk b ON (a.Ym=b.Ym) LEFT OUTER JOIN "
                        "ItemsNukFile f ON (a.Item=f.Item) WHERE COALESCE(f.Haster,0)=0");
    // A union matches columns by position, not by name. Each part must therefore give the same
    // eleven columns in the same order, from Item to TeurItemNuk; the casts on NULL give an empty
    // column the type of its neighbours.
    p << QStringLiteral("  UNION ALL");
    // An alias row has its own description but the code and unit of its catalogue item, and
    // disappears together with an item marked hidden.
    p << QStringLiteral("  SELECT a.Item,a.Teur,CAST(b.Ym AS varchar(10)),CAST(c.Teur AS varchar(50)) as TeurYm,3 as Sug,"
                        "CAST(NULL AS double precision) as Prc,CAST(NULL AS integer) as Spk,a.Item as ItemNuk,"
                        "CAST(0 AS double precision) as Fac,CAST(NULL AS timestamp(3)) as TarUpdated,a.Teur as "
                        "TeurItemNuk FROM Kinuyim a INNER JOIN ItemsNuk b ON (a.Item=b.Item) LEFT OUTER JOIN YmNuk c "
                        "ON (b.Ym=c.Ym) LEFT OUTER JOIN ItemsNukFile f ON (a.Item=f.Item) WHERE COALESCE(f.Haster,0)=0");
    if (!CatalogueOnly) {
        p << QStringLiteral("  UNION ALL");
        // x0 finds the latest price date up to now for each supplier and item, and x fetches the
        // price of that date. With a price of 10 from last month and one of 12 dated next month,
        // 10 is used. The inner joins drop contract items that have no price in force. The text
        // ends inside a WHERE, so the period condition can be appended.
        const QString companyHead =
            QStringLiteral("FROM HozComp a INNER JOIN (SELECT Spk,Item,MAX(Tar) as Tar FROM HozCompPrc WHERE "
                           "Tar<=LOCALTIMESTAMP GROUP BY Spk,Item) x0 ON (x0.Spk=a.Spk AND x0.Item=a.Item) INNER JOIN "
                           "HozCompPrc x ON (x.Spk=a.Spk AND x.Item=a.Item AND x0.Tar=x.Tar) LEFT OUTER JOIN ItemsNuk z "
                           "ON (a.ItemNuk=z.Item) WHERE a.InKblList=1")
            + (recentOnly ? recent : QString());
        if (Project.isEmpty()) {
            p << QStringLiteral("  SELECT a.Item,a.Teur,CAST(NULL AS varchar(10)) as Ym,CAST(a.TeurYm AS varchar(50)) as TeurYm,1 as Sug,")
                     + indexFactor(QStringLiteral("a"))
                     + QStringLiteral("*x.Prc as Prc,a.Spk,a.ItemNuk as ItemNuk,a.Fac,")
                     + SqlDateOnly(QStringLiteral("x.TimeUpdated"))
                     + QStringLiteral(" as TarUpdated,z.Teur as TeurItemNuk ") + companyHead;
        } else {
            // Bound in this branch alone, as the text for an empty project has no :Pr. The name
            // stands twice in the project part and is bound once.
            s.Params << qMakePair(QStringLiteral("Pr"), QVariant(Project));
            // The project's own contract row wins, column by column.
            p << QStringLiteral("  SELECT COALESCE(b.Item,a.Item) as Item,COALESCE(b.Teur,a.Teur) as Teur,"
                                "CAST(NULL AS varchar(10)) as Ym,CAST(COALESCE(b.TeurYm,a.TeurYm) AS varchar(50)) as TeurYm,1 as Sug,"
                                "COALESCE(b.Prc,a.Prc) as Prc,COALESCE(b.Spk,a.Spk) as Spk,COALESCE(b.ItemNuk,"
                                "a.ItemNuk) as ItemNuk,COALESCE(b.Fac,a.Fac) as Fac,")
                     + SqlDateOnly(QStringLiteral("COALESCE(b.TarUpdated,a.TarUpdated)"))
                     + QStringLiteral(" as TarUpdated,COALESCE(b.TeurItemNuk,a.TeurItemNuk) as TeurItemNuk FROM");
            // Side a holds the company-wide contract rows, side b below those of the project.
            p << QStringLiteral("  (SELECT a.Spk,a.Item,a.Teur,a.TeurYm,a.ItemNuk,a.Fac,") + indexFactor(QStringLiteral("a"))
                     + QStringLiteral("*x.Prc as Prc,x.TimeUpdated as TarUpdated,z.Teur as TeurItemNuk ")
                     + companyHead + QStringLiteral(") a");
            // A full join keeps rows found on one side only. If the company price is 50 and the
            // project's is 45 for the same supplier and item, COALESCE gives 45; an item known to
            // just one side comes through with that side's values. A NULL in a project column is
            // filled from the company row.
            p << QStringLiteral("  FULL JOIN");
            p << QStringLiteral("  (SELECT a.Spk,a.Item,a.Teur,a.TeurYm,a.ItemNuk,a.Fac,") + indexFactor(QStringLiteral("a"))
                     + QStringLiteral("*x.Prc as Prc,x.TimeUpdated as TarUpdated,z.Teur as TeurItemNuk FROM HozPr a "
                                      "INNER JOIN (SELECT Spk,Pr,Item,MAX(Tar) as Tar FROM HozPrPrc WHERE "
                                      "Tar<=LOCALTIMESTAMP AND Pr=:Pr GROUP BY Spk,Pr,Item) x0 ON (x0.Spk=a.Spk AND "
                                      "x0.Pr=a.Pr AND x0.Item=a.Item) INNER JOIN HozPrPrc x ON (x.Spk=a.Spk AND "
                                      "x.Pr=a.Pr AND x.Item=a.Item AND x0.Tar=x.Tar) LEFT OUTER JOIN ItemsNuk z ON "
                                      "(a.ItemNuk=z.Item) WHERE a.InKblList=1")
                     + (recentOnly ? recent : QString()) + QStringLiteral(" AND a.Pr=:Pr) b");
            p << QStringLiteral("  ON (a.Spk=b.Spk AND a.Item=b.Item)");
        }
        // Favourites that are not contract items.
        p << QStringLiteral("  UNION ALL");
        // The two left joins with IS NULL keep favourites that have no contract row. HozPr is
        // joined without the project, so a contract in any project takes the item out of this
        // part.
        p << QStringLiteral("  SELECT a.Item,a.Teur,CAST(NULL AS varchar(10)) as Ym,CAST(a.TeurYm AS varchar(50)) as TeurYm,2 as Sug,"
                            "CAST(NULL AS double precision) as Prc,a.Spk,a.ItemNuk as ItemNuk,a.Fac,"
                            "CAST(NULL AS timestamp(3)) as TarUpdated,z.Teur as TeurItemNuk FROM Moadafim a LEFT OUTER "
                            "JOIN HozComp b ON (a.Spk=b.Spk AND a.Item=b.Item) LEFT OUTER JOIN HozPr c ON "
                            "(a.Spk=c.Spk AND a.Item=c.Item) LEFT OUTER JOIN ItemsNuk z ON (a.ItemNuk=z.Item) "
                            "WHERE a.InKblList=1 AND b.Spk IS NULL AND c.Spk IS NULL");
        // Published supplier price-list items that are not contract items.
        p << QStringLiteral("  UNION ALL");
        // InKblList and the project are tested in the ON clauses, so a contract row that is off
        // the list, or belongs to another project, does not push the supplier's item out. In the
        // WHERE clause the same tests would contradict b.Spk IS NULL and c.Spk IS NULL and leave
        // this part empty.
        p << QStringLiteral("  SELECT a.Item,a.Teur,a.Ym as Ym,CAST(y.Teur AS varchar(50)) as TeurYm,6 as Sug,CAST(a.Prc AS double "
                            "precision) as Prc,a.Spk,a.ItemNuk as ItemNuk,a.Fac,CAST(NULL AS timestamp(3)) as "
                            "TarUpdated,z.Teur as TeurItemNuk FROM ItemsSpk a INNER JOIN ItemsSpkFile x ON "
                            "(a.Spk=x.Spk AND a.Item=x.Item) LEFT OUTER JOIN YmSpk y ON (a.Spk=y.Spk AND a.Ym=y.Ym) "
                            "LEFT OUTER JOIN HozComp b ON (a.Spk=b.Spk AND a.Item=b.Item AND b.InKblList=1) LEFT "
                            "OUTER JOIN HozPr c ON (a.Spk=c.Spk AND a.Item=c.Item AND c.InKblList=1 AND c.Pr=:PrSpk) "
                            "LEFT OUTER JOIN ItemsNuk z ON (a.ItemNuk=z.Item) WHERE x.InKblList=1 AND b.Spk IS NULL "
                            "AND c.Spk IS NULL");
        // Has a name of its own because it is needed even without a project, when :Pr is not
        // bound; an empty project is bound as it is.
        s.Params << qMakePair(QStringLiteral("PrSpk"), QVariant(Project));
    }
    // A file belongs to a catalogue code for types 4 and 3, and to supplier and code for types 1,
    // 2 and 6. At most one of the two joins applies to a row, and the COALESCE in the outer select
    // picks it.
    p << QStringLiteral(") a LEFT OUTER JOIN ItemsNukFile f1 ON (a.Item=f1.Item AND a.Sug IN (4,3)) LEFT OUTER JOIN "
                        "ItemsSpkFile f2 ON (a.Spk=f2.Spk AND a.Item=f2.Item AND a.Sug IN (1,2,6))");
    // Aliases s and c2 exist only in the full search, so each later condition on them needs the
    // same CatalogueOnly test.
    if (!CatalogueOnly)
        p << QStringLiteral("LEFT OUTER JOIN Spk s ON (a.Spk=s.Spk) LEFT OUTER JOIN SpkToSpkHH c2 ON (s.Spk=c2.Spk)");
    // -1 means no choice in that box. WHERE 1=1 lets each later condition start with AND, whether
    // or not another one came before.
    if (Perek == -1 && Nose == -1 && Kvuza == -1) {
        p << QStringLiteral("WHERE 1=1");
    } else {
        // The group tables are joined only when a box is set. The conditions on them then drop
        // items that belong to no group, despite the left joins. An item found through several
        // groups would appear several times; SELECT DISTINCT folds these rows into one.
        p << QStringLiteral("LEFT OUTER JOIN KvuzaItems c ON (a.Item=c.Item) LEFT OUTER JOIN PerekNoseKvuza d ON "
                            "(c.Kvuza=d.Kvuza) WHERE 1=1");
        if (Perek != -1) {
            p << QStringLiteral("AND d.Perek=:Perek");
            s.Params << qMakePair(QStringLiteral("Perek"), QVariant(Perek));
        }
        if (Nose != -1) {
            p << QStringLiteral("AND d.Nose=:Nose");
            s.Params << qMakePair(QStringLiteral("Nose"), QVariant(Nose));
        }
        if (Kvuza != -1) {
            // Without chapter and subject the group's own item list decides.
            p << (Perek == -1 && Nose == -1 ? QStringLiteral("AND c.Kvuza=:Kvuza") : QStringLiteral("AND d.Kvuza=:Kvuza"));
            s.Params << qMakePair(QStringLiteral("Kvuza"), QVariant(Kvuza));
        }
    }
    if (SearchOn) {
        QList<QPair<QString, QString>> words;
        // Each call gets its own prefix (T, I, N, K), which keeps the parameter names of the
        // columns apart, and collects its search words in the shared list. A row fits when its
        // description, its code or the description of its catalogue item matches.
        QString cond = QStringLiteral("AND (") + BuildSearchConditionBound(QStringLiteral("a.Teur"), SearchText, QStringLiteral("T"), words)
                       + QStringLiteral(" OR ") + BuildSearchConditionBound(QStringLiteral("a.Item"), SearchText, QStringLiteral("I"), words)
                       + QStringLiteral(" OR ")
                       + BuildSearchConditionBound(QStringLiteral("a.TeurItemNuk"), SearchText, QStringLiteral("N"), words);
        // Also takes every row whose catalogue item has some matching alias: a hit on one alias
        // brings in the item, its other aliases and the contract rows tied to it.
        if (AllAliases)
            cond += QStringLiteral(" OR a.ItemNuk IN (SELECT Item FROM Kinuyim WHERE ")
                    + BuildSearchConditionBound(QStringLiteral("Teur"), SearchText, QStringLiteral("K"), words)
                    + QLatin1Char(')');
        // Closes the bracket opened after AND, without which the OR parts would escape the other
        // filters.
        p << cond + QLatin1Char(')');
        for (const auto &[name, value] : words)
            s.Params << qMakePair(name, QVariant(value));
    }
    if (!CatalogueOnly) {
        // Rows without a supplier, and suppliers without an entry in SpkToSpkHH, have NULL here
        // and stay in the list; only a value other than 0 hides a row.
        p << QStringLiteral("AND COALESCE(c2.Mukpe,0)=0");
        // 0 stands for all suppliers. Choosing one also removes catalogue and alias rows, since
        // they have no supplier.
        if (ChosenSpk != 0) {
            p << QStringLiteral("AND s.Spk=:Spk");
            s.Params << qMakePair(QStringLiteral("Spk"), QVariant(ChosenSpk));
        }
    }
    // Grouped by type (1, 2, 3, 4, 6), then by description or code.
    p << (SortByCode ? QStringLiteral("ORDER BY Sug,Item,Teur,Spk") : QStringLiteral("ORDER BY Sug,Teur,Item,Spk"));
    s.Text = p.join(QLatin1Char('\n'));
    return s;
}

// Builds the statement that resolves one code to at most one row. It uses the same sources as
// SearchStatement, but the hidden mark, the period and the boxes' choices play no part, so a code
// can be found here that the list does not show.
TFindItemNuk::TStatement TFindItemNuk::LookupStatement(const QString &item, const QString &project)
{
    TStatement s;
    QStringList p;
    // The price is fetched by a subselect, not by a join. A contract item without a price in force
    // therefore still gives a row, with a NULL price, where the search would leave it out.
    const QString companyPrice = indexFactor(QStringLiteral("a"))
                                 + QStringLiteral("*(SELECT x.Prc FROM HozCompPrc x WHERE x.Spk=a.Spk AND x.Item=a.Item "
                                                  "AND x.Tar<=LOCALTIMESTAMP ORDER BY x.Tar DESC LIMIT 1)");
    // SpkName, FileName and TarUpdated are supplied empty, because showCurrentRow, the display
    // hooks and GetResult look these columns up by name.
    p << QStringLiteral("SELECT a.*,CAST('' AS varchar(50)) as SpkName,CAST(NULL AS varchar(250)) as FileName,"
                        "CAST(NULL AS timestamp(3)) as TarUpdated FROM");
    p << QStringLiteral("  (SELECT a.Item,a.Teur,CAST(a.Ym AS varchar(10)) as Ym,b.Teur as TeurYm,4 as Sug,"
                        "CAST(NULL AS double precision) as Prc,CAST(NULL AS integer) as Spk,a.Item as ItemNuk,"
                        "CAST(0 AS double precision) as Fac FROM ItemsNuk a LEFT OUTER JOIN YmNuk b ON (a.Ym=b.Ym)");
    p << QStringLiteral("  UNION ALL");
    p << QStringLiteral("  SELECT a.Item,a.Teur,CAST(b.Ym AS varchar(10)),c.Teur as TeurYm,3 as Sug,CAST(NULL AS double "
                        "precision) as Prc,CAST(NULL AS integer) as Spk,a.Item as ItemNuk,CAST(0 AS double precision) "
                        "as Fac FROM Kinuyim a INNER JOIN ItemsNuk b ON (a.Item=b.Item) LEFT OUTER JOIN YmNuk c ON "
                        "(b.Ym=c.Ym)");
    p << QStringLiteral("  UNION ALL");
    if (!project.isEmpty()) {
        // With a project the contract part is a full join in which the project's values win;
        // without one, only the company's contracts are asked.
        s.Params << qMakePair(QStringLiteral("Pr"), QVariant(project));
        p << QStringLiteral("  SELECT COALESCE(b.Item,a.Item) as Item,COALESCE(b.Teur,a.Teur) as Teur,CAST(NULL AS "
                            "varchar(10)) as Ym,COALESCE(b.TeurYm,a.TeurYm) as TeurYm,1 as Sug,COALESCE(b.Prc,a.Prc) "
                            "as Prc,COALESCE(b.Spk,a.Spk) as Spk,COALESCE(b.ItemNuk,a.ItemNuk) as ItemNuk,"
                            "COALESCE(b.Fac,a.Fac) as Fac FROM");
        p << QStringLiteral("  (SELECT a.Spk,a.Item,a.Teur,a.TeurYm,a.ItemNuk,a.Fac,") + companyPrice
                 + QStringLiteral(" as Prc FROM HozComp a WHERE a.InKblList=1) a FULL JOIN");
        p << QStringLiteral("  (SELECT a.Spk,a.Item,a.Teur,a.TeurYm,a.ItemNuk,a.Fac,") + indexFactor(QStringLiteral("a"))
                 + QStringLiteral("*(SELECT x.Prc FROM HozPrPrc x WHERE x.Spk=a.Spk AND x.Item=a.Item AND x.Pr=a.Pr "
                                  "AND x.Tar<=LOCALTIMESTAMP ORDER BY x.Tar DESC LIMIT 1) as Prc FROM HozPr a WHERE "
                                  "a.Pr=:Pr) b ON (a.Spk=b.Spk AND a.Item=b.Item)");
    } else {
        p << QStringLiteral("  SELECT a.Item,a.Teur,CAST(NULL AS varchar(10)) as Ym,a.TeurYm,1 as Sug,") + companyPrice
                 + QStringLiteral(" as Prc,a.Spk,a.ItemNuk as ItemNuk,a.Fac FROM HozComp a");
    }
    p << QStringLiteral("  UNION ALL");
    p << QStringLiteral("  SELECT a.Item,a.Teur,CAST(NULL AS varchar(10)) as Ym,a.TeurYm,2 as Sug,CAST(NULL AS double "
                        "precision) as Prc,a.Spk,a.ItemNuk as ItemNuk,a.Fac FROM Moadafim a LEFT OUTER JOIN HozComp b "
                        "ON (a.Spk=b.Spk AND a.Item=b.Item) LEFT OUTER JOIN HozPr c ON (a.Spk=c.Spk AND a.Item=c.Item) "
                        "WHERE b.Spk IS NULL AND c.Spk IS NULL");
    p << QStringLiteral("  UNION ALL");
    p << QStringLiteral("  SELECT a.Item,a.Teur,a.Ym as Ym,y.Teur as TeurYm,6 as Sug,CAST(a.Prc AS double precision) as "
                        "Prc,a.Spk,a.ItemNuk as ItemNuk,a.Fac FROM ItemsSpk a INNER JOIN ItemsSpkFile x ON "
                        "(a.Spk=x.Spk AND a.Item=x.Item) LEFT OUTER JOIN YmSpk y ON (a.Spk=y.Spk AND a.Ym=y.Ym) LEFT "
                        "OUTER JOIN HozComp b ON (a.Spk=b.Spk AND a.Item=b.Item) LEFT OUTER JOIN HozPr c ON "
                        "(a.Spk=c.Spk AND a.Item=c.Item) WHERE x.InKblList=1 AND b.Spk IS NULL AND c.Spk IS NULL");
    // Several rows may share the code: the contract row first, then by type
    // and supplier, so the same code always resolves the same way.
    p << QStringLiteral(") a WHERE a.Item=:Item ORDER BY a.Sug,a.Item,a.Spk NULLS FIRST LIMIT 1");
    s.Params << qMakePair(QStringLiteral("Item"), QVariant(item));
    s.Text = p.join(QLatin1Char('\n'));
    return s;
}

void TFindItemNuk::openStatement(const TStatement &statement)
{
    // An equal statement on an open list is not run again, so the current row stays where it is.
    // Rows changed meanwhile by others are not reread either.
    if (Tb_ItemsNuk->Active() && statement == m_applied)
        return;
    // Drops a row still being typed; it is not saved on the way to another list.
    Tb_ItemsNuk->Cancel();
    Tb_ItemsNuk->Close();
    Tb_ItemsNuk->SQL.Put(0, statement.Text);
    for (const auto &[name, value] : statement.Params)
        Tb_ItemsNuk->ParamByName(name).SetValue(value);
    Tb_ItemsNuk->Open();
    // Recorded only after Open() has succeeded, so that a failed statement is not taken for the
    // one being shown.
    m_applied = statement;
    ++m_openCount;
}

void TFindItemNuk::RunSearch()
{
    const TStatement statement = SearchStatement();
    // On a slow connection the full list is not fetched: without a text search the list is closed
    // and stays empty until the user searches.
    if (SlowNet && !SearchOn) {
        Tb_ItemsNuk->Close();
        Edit2->hide();
        return;
    }
    openStatement(statement);
    showCurrentRow();
}

TItemKbl TFindItemNuk::LookupItem(const QString &item, const QString &project)
{
    // Replaces the list's statement. The next RunSearch() sees a different one in m_applied and
    // opens the list again.
    openStatement(LookupStatement(item, project));
    return GetResult();
}

TItemKbl TFindItemNuk::GetResult() const
{
    // Without an open list or a row the result goes back as constructed; IsEmpty is cleared only
    // further down, once there is a row to read.
    TItemKbl r;
    if (!Tb_ItemsNuk->Active() || Tb_ItemsNuk->RecordCount() == 0)
        return r;
    auto f = [this](const char *name) -> TField & { return Tb_ItemsNuk->FieldByName(QLatin1String(name)); };
    r.IsEmpty = false;
    r.Item = f("Item").AsString();
    r.Teur = f("Teur").AsString();
    r.TeurYm = f("TeurYm").AsString();
    r.Sug = int(f("Sug").AsInteger());
    // HasSpk and HasPrc keep "none" apart from 0: a catalogue row has a NULL price and gives
    // HasPrc false with Prc 0.
    r.HasSpk = !f("Spk").IsNull();
    r.Spk = r.HasSpk ? int(f("Spk").AsInteger()) : 0;
    r.HasPrc = !f("Prc").IsNull();
    r.Prc = r.HasPrc ? f("Prc").AsFloat() : 0;
    r.ItemNuk = f("ItemNuk").AsString();
    r.Fac = f("Fac").IsNull() ? 0 : f("Fac").AsFloat();
    if (!f("TarUpdated").IsNull())
        r.TarUpdated = f("TarUpdated").AsDateTime();
    return r;
}

// ---------------------------------------------------------------- window

void TFindItemNuk::fillCodeBox(QComboBox *box, TQuery *list, int current)
{
    // Call this with m_loading on, since clearing and adding entries changes the current index and
    // sends its signal. Closing and opening again makes a changed WHERE line take effect.
    box->clear();
    list->Close();
    list->Open();
    for (list->First(); !list->Eof(); list->Next()) {
        const int code = int(list->FieldByName(QStringLiteral("Code")).AsInteger());
        box->addItem(list->FieldByName(QStringLiteral("Teur")).AsString(), code);
    }
    // Keeps the former choice if the narrowed list still has it; otherwise the box falls back to
    // the entry for all, code -1.
    const int at = box->findData(current);
    box->setCurrentIndex(at < 0 ? box->findData(-1) : at);
}

void TFindItemNuk::refreshNose()
{
    m_loading = true;
    // Fills the slot in the middle of the statement. For chapter 3 it becomes "WHERE Nose IN (...
    // WHERE Perek=3)"; for -1 it is emptied, which lists all subjects again.
    Tb_Nose->SQL.Put(1, Perek == -1 ? QString()
                                    : QStringLiteral("WHERE Nose IN (SELECT DISTINCT Nose FROM PerekNoseKvuza WHERE Perek=%1)")
                                          .arg(Perek));
    fillCodeBox(NoseBox, Tb_Nose, Nose);
    m_loading = false;
    // The box may have fallen back to -1, so Nose is read again before the groups are narrowed by
    // it.
    readControls();
    refreshKvuza();
}

void TFindItemNuk::refreshKvuza()
{
    m_loading = true;
    QString where;
    // Chapter and subject together must match in the same row of PerekNoseKvuza; with one of them,
    // that one decides; with neither, the line stays empty and all groups are listed.
    if (Perek != -1 && Nose != -1)
        where = QStringLiteral("WHERE Kvuza IN (SELECT DISTINCT Kvuza FROM PerekNoseKvuza WHERE Perek=%1 AND Nose=%2)")
                    .arg(Perek)
                    .arg(Nose);
    else if (Nose != -1)
        where = QStringLiteral("WHERE Kvuza IN (SELECT DISTINCT Kvuza FROM PerekNoseKvuza WHERE Nose=%1)").arg(Nose);
    else if (Perek != -1)
        where = QStringLiteral("WHERE Kvuza IN (SELECT DISTINCT Kvuza FROM PerekNoseKvuza WHERE Perek=%1)").arg(Perek);
    Tb_Kvuza->SQL.Put(1, where);
    fillCodeBox(KvuzaBox, Tb_Kvuza, Kvuza);
    m_loading = false;
    readControls();
    // The end of the chain from chapter over subject to group. The boxes were filled silently, so
    // this one search covers all of their changes.
    RunSearch();
}

void TFindItemNuk::readControls()
{
    // An empty box has no data, and toInt() would turn that into 0, which counts as a real code;
    // -1 is the value for no choice.
    auto code = [](QComboBox *box) { return box->currentIndex() < 0 ? -1 : box->currentData().toInt(); };
    Perek = code(PerekBox);
    Nose = code(NoseBox);
    Kvuza = code(KvuzaBox);
    SearchText = Edit1->text();
    SearchOn = FilterBtn->isChecked();
    SortByCode = SortCode->isChecked();
    AllAliases = CheckBox1->isChecked();
    OnlyUpdated = CheckBox1B->isChecked();
    MonthsText = Edit5B->text();
    // Here 0, not -1, means no choice, in line with the test in SearchStatement.
    ChosenSpk = SpkBox->currentIndex() < 0 ? 0 : SpkBox->currentData().toInt();
}

QColor TFindItemNuk::RowColor(int sug)
{
    switch (sug) {
    case 1:
        return QColor(0xCA, 0xFF, 0xCA); // light green
    case 2:
        return QColor(0xCA, 0xFF, 0xFF);
    case 6:
        return QColor(0xCC, 0xFF, 0xFF);
    default:
        // The default colour is invalid, which the drawing code takes as "leave the background
        // alone".
        return {};
    }
}

void TFindItemNuk::OpenItemSheet()
{
    if (!Tb_ItemsNuk->Active() || Tb_ItemsNuk->RecordCount() == 0)
        return;
    const QString file = Tb_ItemsNuk->FieldByName(QStringLiteral("FileName")).AsString().trimmed();
    if (file.isEmpty())
        return;
    // With the web store on, the file is fetched first and the path that returns is opened;
    // otherwise the stored name is used as the path.
    OpenFile(WebFileStoreOn() ? FetchStoreFile(file) : file);
}

// Runs from showEvent while m_loading is on, so setting the box and the months starts no search;
// the readControls() that follows picks the values up. Without a database, a user name or a row
// for the user, the controls stay as they are.
void TFindItemNuk::readUserSettings()
{
    TDatabase *db = Tb_ItemsNuk->Database();
    if (!db)
        return;
    // The maker's own customers see two years of contract prices.
    if (IsCustomer1000Or1070(db)) {
        CheckBox1B->setChecked(true);
        Edit5B->setText(QStringLiteral("24"));
        return;
    }
    if (UserName.isEmpty())
        return;
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT OnlyUpdatedLocal,OnlyUpdatedTkufaLocal FROM dbkbl.Users WHERE UserName=:UserName");
    q->ParamByName(QStringLiteral("UserName")).SetAsString(UserName);
    q->Open();
    if (q->Eof())
        return;
    CheckBox1B->setChecked(q->FieldByName(QStringLiteral("OnlyUpdatedLocal")).AsInteger() != 0);
    // No stored period gives an empty text, not "0"; either way SearchStatement sets no limit.
    Edit5B->setText(q->FieldByName(QStringLiteral("OnlyUpdatedTkufaLocal")).IsNull()
                        ? QString()
                        : QString::number(q->FieldByName(QStringLiteral("OnlyUpdatedTkufaLocal")).AsInteger()));
}

void TFindItemNuk::writeUserSettings()
{
    TDatabase *db = Tb_ItemsNuk->Database();
    if (!db || UserName.isEmpty())
        return;
    bool ok = false;
    // "6" saves the tick and the months; "6a" saves only the tick and leaves the stored months as
    // they were.
    const int months = Edit5B->text().trimmed().toInt(&ok);
    auto q = NewSpeedQuery(db);
    // A months text that is not a whole number is not kept.
    q->SQL << (ok ? QStringLiteral("UPDATE dbkbl.Users SET OnlyUpdatedLocal=:Only,OnlyUpdatedTkufaLocal=:Months "
                                   "WHERE UserName=:UserName")
                  : QStringLiteral("UPDATE dbkbl.Users SET OnlyUpdatedLocal=:Only WHERE UserName=:UserName"));
    q->ParamByName(QStringLiteral("Only")).SetAsInteger(CheckBox1B->isChecked() ? 1 : 0);
    // The shorter statement has no :Months, so the parameter may be set only with the longer one.
    if (ok)
        q->ParamByName(QStringLiteral("Months")).SetAsInteger(months);
    q->ParamByName(QStringLiteral("UserName")).SetAsString(UserName);
    q->ExecSQL();
}

// OK, Cancel, double click, Enter and Escape all end here through accept() or reject(), which
// makes it the one place to finish an open edit and save the settings. Returning without calling
// QDialog::done keeps the window open.
void TFindItemNuk::done(int result)
{
    if (Tb_ItemsNuk->IsEditing()) {
        // OK keeps the row being typed (and chooses it); Cancel drops it.
        if (result != QDialog::Accepted) {
            Tb_ItemsNuk->Cancel();
        } else {
            try {
                Tb_ItemsNuk->Post();
            } catch (const NukAbort &) {
                // After a blank description BeforePost has already cancelled the row and closing
                // goes on. If the row is still being edited, the save was refused and the window
                // stays for the user to correct it.
                if (Tb_ItemsNuk->IsEditing())
                    return;
            } catch (const std::exception &e) {
                // Any other failed save is shown, and the typed row stays in the window.
                ShowMsg(QString::fromUtf8(e.what()));
                return;
            }
        }
    }
    try {
        writeUserSettings();
    } catch (const std::exception &) {
        // The choice stands even when the setting could not be kept.
    }
    HideFindSyntaxHint();
    QDialog::done(result);
}

void TFindItemNuk::showCurrentRow()
{
    // The row count is tested before the field is read, because an empty list has no current row.
    // The sheet button appears only for a row with a file name.
    const bool hasFile = Tb_ItemsNuk->Active() && Tb_ItemsNuk->RecordCount() > 0
                         && !Tb_ItemsNuk->FieldByName(QStringLiteral("FileName")).AsString().trimmed().isEmpty();
    SpeedButton1->setVisible(hasFile);
    // Catalogue and alias rows have no supplier, so the line is hidden for them.
    if (!Tb_ItemsNuk->Active() || Tb_ItemsNuk->RecordCount() == 0
        || Tb_ItemsNuk->FieldByName(QStringLiteral("Spk")).IsNull()) {
        Edit2->hide();
        return;
    }
    // Supplier 17 named "North" shows as "(17) North".
    Edit2->setText(QStringLiteral("(") + Tb_ItemsNuk->FieldByName(QStringLiteral("Spk")).AsString()
                   + QStringLiteral(") ") + Tb_ItemsNuk->FieldByName(QStringLiteral("SpkName")).AsString());
    Edit2->show();
}

void TFindItemNuk::showEvent(QShowEvent *event)
{
    // Held on until the settings, the suppliers and the chapters are in their boxes, so that none
    // of these steps starts a search of its own.
    m_loading = true;
    // The right is taken once per showing; the insert and edit hooks test this stored answer.
    m_canEdit = CanEditCatalogue && CanEditCatalogue();
    NukGrid1->ReadOnly = !m_canEdit;
    readUserSettings();
    SpkBox->parentWidget()->setVisible(true);
    SpkBox->setVisible(!CatalogueOnly);
    if (!CatalogueOnly) {
        SpkBox->clear();
        Tb_Spk->Close();
        // The supplier list depends on the project, so it is bound and read anew each time the
        // window is shown.
        Tb_Spk->ParamByName(QStringLiteral("Pr")).SetAsString(Project);
        Tb_Spk->ParamByName(QStringLiteral("Kulam")).SetAsString(QString::fromUtf8(kAll));
        Tb_Spk->Open();
        for (Tb_Spk->First(); !Tb_Spk->Eof(); Tb_Spk->Next())
            SpkBox->addItem(Tb_Spk->FieldByName(QStringLiteral("Name")).AsString(),
                            int(Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger()));
    }
    fillCodeBox(PerekBox, Tb_Perek, Perek);
    m_loading = false;
    readControls();
    Edit1->setFocus();
    // Fills subjects and groups and runs the first search, so the list is in place for the
    // positioning below.
    refreshNose();
    // Code and description are both needed to find the row, since an alias has the same code as
    // its catalogue item. If no such row is found, the search's own position stands.
    if (!StartItem.isEmpty() && !StartText.isEmpty() && Tb_ItemsNuk->Active())
        Tb_ItemsNuk->Locate(QStringLiteral("Item;Teur"), QVariantList{StartItem, StartText});
    QDialog::showEvent(event);
}

// Returning true ends the handling of a key here; anything else goes on to the watched control as
// usual.
bool TFindItemNuk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
                // Enter searches, Escape drops the text filter; neither
                // closes the window.
                const bool on = key->key() != Qt::Key_Escape;
                // The button's signal is held back and the search is called directly. This gives
                // one search in either case: without the hold a changed button would search twice,
                // and an unchanged one sends no signal at all.
                m_loading = true;
                FilterBtn->setChecked(on);
                m_loading = false;
                readControls();
                RunSearch();
                return true;
            }
            if (key->key() == Qt::Key_F1) {
                ShowFindSyntaxHint(Edit1, GetFindSyntaxHint());
                return true;
            }
            if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
                // A new catalogue row, typed in the list.
                HideFindSyntaxHint();
                // Without the right to edit, or with the list closed, the key is still consumed
                // but does nothing.
                if (m_canEdit && Tb_ItemsNuk->Active()) {
                    NukGrid1->setFocus();
                    try {
                        // Starts the row through the dataset, whose hooks fill in type and code
                        // and open the cell editor.
                        Tb_ItemsNuk->Insert();
                    } catch (const NukAbort &) {
                    } catch (const std::exception &e) {
                        ShowMsg(QString::fromUtf8(e.what()));
                    }
                }
                return true;
            }
            // Any other key means the user is typing again, so the hint goes away.
            HideFindSyntaxHint();
        } else if (event->type() == QEvent::FocusOut) {
            HideFindSyntaxHint();
        }
    }
    // While a row is being typed, Enter and Escape are left to the grid and its editor, so they do
    // not close the window in the middle of an edit.
    if (watched == NukGrid1 && event->type() == QEvent::KeyPress
        && Tb_ItemsNuk->State() != TDataSetState::dsEdit && Tb_ItemsNuk->State() != TDataSetState::dsInsert) {
        // Outside the search box Enter chooses the row and Escape cancels.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFindItemNuk::beginRowEdit()
{
    // The row is typed cell by cell: the grid leaves row selection and
    // shows its editor on the description; the units are read for the pick.
    NukGrid1->Options &= ~dgRowSelect;
    // Opened at the first edit and then kept, so later edits use the units already read.
    if (!Tb_Ym->Active())
        Tb_Ym->Open();
    // The selected column is set before the editor is shown, as the editor opens on the selected
    // cell.
    if (TnukColumn *teur = NukGrid1->ColumnByField(QStringLiteral("Teur")))
        NukGrid1->SetSelectedIndex(teur->Index());
    NukGrid1->ShowEditor();
}

void TFindItemNuk::endRowEdit()
{
    // Undoes beginRowEdit once a row is saved or dropped: the editor goes first, then whole rows
    // are selected again and the view is repainted in that look.
    NukGrid1->HideEditor();
    NukGrid1->Options |= dgRowSelect;
    NukGrid1->viewport()->update();
}

void TFindItemNuk::keyPressEvent(QKeyEvent *event)
{
    // The arrows move the list even while the focus is elsewhere, for example in the search box,
    // which does not use them itself. Shift is left out, and a closed list has nothing to move in.
    if (!NukGrid1->hasFocus() && !(event->modifiers() & Qt::ShiftModifier)
        && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && Tb_ItemsNuk->Active()) {
        if (event->key() == Qt::Key_Down)
            Tb_ItemsNuk->Next();
        else
            Tb_ItemsNuk->Prior();
        // With the focus in the grid, the next arrow key goes straight to it, and Enter chooses
        // the row.
        NukGrid1->setFocus();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace OrdersProgram
