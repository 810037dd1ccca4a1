/*
 * Shows one project's apartments in an editable grid with the sum of their prices beneath. The
 * constructor builds the datasets before the window, because the navigator and the grid bind to
 * Ds_Dirot; OpenTables later puts Pr into the queries and opens them. The handlers on Tb_Dirot
 * number new rows, refuse a number already taken and refresh the total after a save or a delete.
 * Both buttons work through run, which ends a failed action without letting its exception out into
 * Qt's event loop.
 */
#include "HahnasotForm.h"

#include "DM_tkz.h"
#include "UpdateDirotPrice.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"

#include "business/BoundSelect.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// One column of the apartments, read twice: buildDatasets makes a dataset field from it and
// buildWindow a grid column. An entry added to kFields therefore appears in both.
struct TDiraField
{
    // A name starting with "Look" becomes a lookup field and needs a row of the same name in the
    // lookups array of buildDatasets. Any other name becomes a data field of the apartments table.
    const char *name;
    TFieldType type;
    // Length of the string fields; the other types pass 0.
    int size;
    const char *hebrew, *english;
    int width;
};
// Grid order.
const TDiraField kFields[] = {
    {"Dira", TFieldType::ftInteger, 0, "דירה", "apartment", 45},
    {"Koma", TFieldType::ftInteger, 0, "קומה", "floor", 40},
    {"LookTipus", TFieldType::ftString, 50, "טיפוס", "type", 80},
    {"LookSug", TFieldType::ftString, 50, "סוג", "class", 80},
    {"Hazit", TFieldType::ftBoolean, 0, "חזית", "fore", 40},
    {"LookKivun", TFieldType::ftString, 50, "כיוון", "direction", 70},
    {"Hadarim", TFieldType::ftFloat, 0, "חדרים", "rooms", 45},
    {"mrPladelet", TFieldType::ftFloat, 0, "מ\"ר פלדלת", "pladelet sqm", 60},
    {"mrMahsan", TFieldType::ftFloat, 0, "מ\"ר מחסן", "storage sqm", 60},
    {"Hanayot", TFieldType::ftInteger, 0, "חניות", "parking", 45},
    {"mrMirpeset", TFieldType::ftFloat, 0, "מ\"ר מרפסת", "balcony sqm", 60},
    {"Prc", TFieldType::ftFloat, 0, "מחיר", "price", 90},
    {"DiratYehus", TFieldType::ftInteger, 0, "דירת ייחוס", "reference apartment", 60},
    {"Rem", TFieldType::ftString, 50, "הערות", "remarks", 140},
    {"LookStatus", TFieldType::ftString, 50, "סטטוס", "status", 80},
    {"ShemRohesh", TFieldType::ftString, 50, "שם רוכש", "buyer name", 110},
    {"TarRehisha", TFieldType::ftDateTime, 0, "תאריך רכישה", "purchase date", 80},
};

// Prepares a table without opening it, for the four lookups and for the apartments alike. The SQL
// says what is read, while the table name and the semicolon-separated keys say which stored row a
// save goes to.
TNukTable *lookupTable(QObject *owner, DbConnection *c, const char *name, const QString &sql, const QString &table,
                       const QString &keys)
{
    auto *t = new TNukTable(owner);
    t->setObjectName(QLatin1String(name));
    t->CachedConnection = c;
    t->ConstSQL = true;
    t->SQL.Assign({sql});
    t->SetTableName(table);
    t->UpdateKeyFields = keys;
    // Two users may keep the apartments of one project open: a save matches
    // the row as read, and an edit starts from the row as stored (the price
    // update rewrites prices outside the dataset).
    t->UpdateWhereReadValues = true;
    t->ReadRowAgain = true;
    t->SetManualUpdateObj(false);
    return t;
}

} // namespace

THahnasotForm::THahnasotForm(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("HahnasotForm"));
    setWindowFlag(Qt::FramelessWindowHint);
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    buildDatasets();
    buildWindow();
    ExecPriceDialog = [](TUpdateDirotPrice &dialog) { return dialog.exec() == QDialog::Accepted; };
}

// This body runs while the child objects still exist; the base destructor then deletes them one
// after another. Unlinking the source first keeps the controls bound to it from reaching for a
// table that is already gone.
THahnasotForm::~THahnasotForm() { Ds_Dirot->SetDataSet(nullptr); }

void THahnasotForm::buildDatasets()
{
    DbConnection *c = &RequireConnection(m_dm.DB);
    Tb_Tipusim = lookupTable(this, c, "Tb_Tipusim", QStringLiteral("SELECT * FROM bdgTipusimDirot WHERE Pr=:Pr ORDER BY Tipus"),
                             QStringLiteral("bdgTipusimDirot"), QStringLiteral("Pr;Tipus"));
    Tb_Sugim = lookupTable(this, c, "Tb_Sugim", QStringLiteral("SELECT * FROM bdgSugimDirot ORDER BY Sug"),
                           QStringLiteral("bdgSugimDirot"), QStringLiteral("Sug"));
    Tb_Kivunim = lookupTable(this, c, "Tb_Kivunim", QStringLiteral("SELECT * FROM bdgKivunimDirot ORDER BY Kivun"),
                             QStringLiteral("bdgKivunimDirot"), QStringLiteral("Kivun"));
    Tb_Statusim = lookupTable(this, c, "Tb_Statusim", QStringLiteral("SELECT * FROM bdgStatusimDirot ORDER BY Status"),
                              QStringLiteral("bdgStatusimDirot"), QStringLiteral("Status"));
    // A new type is the project's next; a new kind, direction or status the
    // next of its whole table.
    Tb_Tipusim->OnNewRecord = [this](TDataSet &ds) {
        // Pr is read through the captured form when the row is created, so a later change of
        // project is picked up without setting the handler again.
        ds.FieldByName(QStringLiteral("Pr")).SetAsString(Pr);
        ds.FieldByName(QStringLiteral("Tipus")).SetAsInteger(NextFieldNumber(*Tb_Tipusim, QStringLiteral("Tipus"), QStringLiteral("Pr")));
    };
    for (auto [table, key] : {std::pair{Tb_Sugim, "Sug"}, {Tb_Kivunim, "Kivun"}, {Tb_Statusim, "Status"}}) {
        // The handler outlives this loop, so it captures its own copies of the pointer and the
        // key. Plain variables are used because C++17 does not let a lambda capture structured
        // bindings.
        TNukTable *t = table;
        const QString k = QLatin1String(key);
        t->OnNewRecord = [t, k](TDataSet &ds) { ds.FieldByName(k).SetAsInteger(NextFieldNumber(*t, k, QString())); };
    }

    Tb_Dirot = lookupTable(this, c, "Tb_Dirot", QStringLiteral("SELECT * FROM bdgDirot WHERE Pr=:Pr ORDER BY Dira"),
                           QStringLiteral("bdgDirot"), QStringLiteral("Pr;Dira"));
    Tb_Dirot->AddField(QStringLiteral("Pr"), TFieldType::ftString, 10);
    // The lookup fields below use these codes as their KeyFields, so the codes must be dataset
    // fields too, although the grid has columns only for the looked-up texts.
    for (const char *data : {"Tipus", "Sug", "Kivun", "Status"})
        Tb_Dirot->AddField(QLatin1String(data), TFieldType::ftInteger);
    // LookTipus, for example, takes the apartment's Tipus, finds the row with the same Tipus in
    // Tb_Tipusim and shows its Teur. Tipus alone is enough there, because Tb_Tipusim is opened for
    // a single project.
    const struct { const char *field, *key, *result; TNukTable *table; } lookups[] = {
        {"LookTipus", "Tipus", "Teur", Tb_Tipusim}, {"LookSug", "Sug", "Teur", Tb_Sugim},
        {"LookKivun", "Kivun", "Teur", Tb_Kivunim}, {"LookStatus", "Status", "Teur", Tb_Statusim}};
    for (const TDiraField &f : kFields) {
        const bool lookup = QByteArray(f.name).startsWith("Look");
        TField &field = Tb_Dirot->AddField(QLatin1String(f.name), f.type, f.size,
                                           lookup ? TFieldKind::fkLookup : TFieldKind::fkData);
        field.DisplayLabel = HebrewInterface ? QString::fromUtf8(f.hebrew) : QString::fromUtf8(f.english);
        if (lookup)
            for (const auto &l : lookups)
                if (qstrcmp(l.field, f.name) == 0) {
                    field.LookupDataSet = l.table;
                    field.KeyFields = QLatin1String(l.key);
                    field.LookupKeyFields = QLatin1String(l.key);
                    field.LookupResultField = QLatin1String(l.result);
                }
    }
    Tb_Dirot->FieldByName(QStringLiteral("Prc")).DisplayFormat = QStringLiteral("#,###");
    Tb_Dirot->FieldByName(QStringLiteral("TarRehisha")).DisplayFormat = QStringLiteral("dd/mm/yy");
    Tb_Dirot->FieldByName(QStringLiteral("Pr")).Visible = false;
    Tb_Dirot->OnNewRecord = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Pr")).SetAsString(Pr);
        ds.FieldByName(QStringLiteral("Dira")).SetAsInteger(NextFieldNumber(*Tb_Dirot, QStringLiteral("Dira"), QStringLiteral("Pr")));
        ds.FieldByName(QStringLiteral("Hazit")).SetAsBoolean(false);
    };
    // An apartment's number is unique in its project: a number typed over
    // another apartment's is refused naming that apartment (the database's
    // key stays the guard against two users at once).
    Tb_Dirot->BeforePost = [this](TDataSet &ds) {
        const TField &dira = ds.FieldByName(QStringLiteral("Dira"));
        // An empty number is not compared with anything here and goes on to the post.
        if (dira.IsNull())
            return;
        // A row saved under its old number would find itself in the query below and be refused.
        // Editing the rooms of apartment 7 compares 7 with 7 and returns; changing 7 to 9 goes on
        // to look for a 9. A new row has no such exit and is looked up.
        const QVariant old = dira.OldValue();
        if (ds.State() == TDataSetState::dsEdit && !old.isNull() && old.toLongLong() == dira.AsInteger())
            return;
        const qint64 number = dira.AsInteger();
        // Asks the database rather than the open dataset, so an apartment another user has saved
        // since the tables were opened is found as well.
        if (SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Dira FROM bdgDirot WHERE Pr=:Pr AND Dira=:Dira"),
                           {{QStringLiteral("Pr"), ds.FieldByName(QStringLiteral("Pr")).AsString()},
                            {QStringLiteral("Dira"), number}}))
            ThrowShownRefusal(LangText(QStringLiteral("Apartment %1 already exists in this project.").arg(number),
                                       QStringLiteral("דירה %1 קיימת כבר בפרויקט.").arg(number)));
    };
    // ShowTotal sums the stored rows, so it is called after the save or delete and not before.
    Tb_Dirot->AfterPost = [this](TDataSet &) { ShowTotal(); };
    Tb_Dirot->AfterDelete = [this](TDataSet &) { ShowTotal(); };
    Ds_Dirot = new TDataSource(this, Tb_Dirot);
}

void THahnasotForm::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 4, 2);
    NukNavigator1 = new TNukNavigator(this);
    NukNavigator1->setObjectName(QStringLiteral("NukNavigator1"));
    NukNavigator1->SetDataSource(Ds_Dirot);
    NukNavigator1->SetVisibleButtons({TNukNavigator::nbInsert, TNukNavigator::nbDelete, TNukNavigator::nbEdit,
                                      TNukNavigator::nbPost, TNukNavigator::nbCancel});
    // Two-line captions.
    BtnUpdatePrices = new QPushButton(LangText("Prices\nUpdate", "עדכן\nמחירים"), this);
    BtnUpdatePrices->setObjectName(QStringLiteral("BtnUpdatePrices"));
    BtnCopyDira = new QPushButton(LangText("Copy\nApartment", "שכפל\nדירה"), this);
    BtnCopyDira->setObjectName(QStringLiteral("BtnCopyDira"));
    for (QPushButton *b : {BtnUpdatePrices, BtnCopyDira}) {
        b->setAutoDefault(false);
        // Clicking a button leaves the focus in the grid, and an edit in progress is not ended by
        // a focus change. CopyDira and UpdatePrices therefore post a pending edit themselves.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(40);
    }
    connect(BtnUpdatePrices, &QPushButton::clicked, this, [this] { run([this] { UpdatePrices(); }); });
    connect(BtnCopyDira, &QPushButton::clicked, this, [this] { run([this] { CopyDira(); }); });
    NukNavigator1->setFixedWidth(160);
    top->addWidget(NukNavigator1);
    top->addSpacing(12);
    top->addWidget(BtnUpdatePrices);
    top->addWidget(BtnCopyDira);
    top->addStretch();
    layout->addLayout(top);

    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    {
        // The inner block ends the batch before the data source is attached below.
        TNukGrid::ColumnBatch batch(*NukGrid1);
        for (const TDiraField &f : kFields) {
            TnukColumn &col = NukGrid1->AddColumn(QLatin1String(f.name),
                                                  HebrewInterface ? QString::fromUtf8(f.hebrew) : QString::fromUtf8(f.english),
                                                  f.width);
            if (f.type == TFieldType::ftBoolean)
                col.BooleanDisp = true;
        }
    }
    NukGrid1->SetDataSource(Ds_Dirot);
    NukGrid1->ShowTitleFilter = false;
    layout->addWidget(NukGrid1, 1);
    TotalsPanel = new QFrame(this);
    TotalsPanel->setObjectName(QStringLiteral("TotalsPanel"));
    TotalsPanel->setFixedHeight(28);
    // Has no layout inside the panel; PlaceTotal sets its position and width by hand.
    TotPrc = new QLineEdit(TotalsPanel);
    TotPrc->setObjectName(QStringLiteral("TotPrc"));
    TotPrc->setReadOnly(true);
    TotPrc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Qt mirrors AlignRight in a right-to-left widget. Fixing the direction keeps the total
    // against the right edge in both languages.
    TotPrc->setLayoutDirection(Qt::LeftToRight);
    layout->addWidget(TotalsPanel);
    // The column can shift under the total in several ways: a section resized, the header's
    // geometry changed or the grid scrolled sideways. Each of them places the total again.
    connect(NukGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceTotal(); });
    connect(NukGrid1->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { PlaceTotal(); });
    connect(NukGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceTotal(); });
    SetFormGridColors(this);
}

// A NukAbort ends the action silently; other standard exceptions go to the error window. Either
// way the rest of the action is skipped, so a refused Post in UpdatePrices also keeps the price
// dialog from opening.
void THahnasotForm::run(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
}

void THahnasotForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The layout may not have its final geometry before the form is shown, so the total is placed
    // again here.
    PlaceTotal();
}

void THahnasotForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceTotal();
}

void THahnasotForm::PlaceTotal()
{
    TnukColumn *prc = NukGrid1->ColumnByField(QStringLiteral("Prc"));
    QHeaderView *header = NukGrid1->horizontalHeader();
    // Without a visible price column there is nothing to align with, and the total stays where it
    // was last put.
    if (!prc || header->isSectionHidden(prc->Index()))
        return;
    // Both origins are mapped to the form, so their difference is the left edge of the grid's
    // viewport in panel coordinates. With the viewport at 30, the panel at 0 and the column at 200
    // in the viewport, the total starts at 230; scrolling that moves the column to 150 puts it at
    // 180.
    const int offset = NukGrid1->viewport()->mapTo(this, QPoint()).x() - TotalsPanel->mapTo(this, QPoint()).x();
    TotPrc->setGeometry(offset + header->sectionViewportPosition(prc->Index()), 3, header->sectionSize(prc->Index()), 22);
}

void THahnasotForm::FormShow()
{
    OpenTables();
    NukGrid1->setFocus();
}

void THahnasotForm::OpenTables()
{
    // The shared lists take no project parameter. They are closed first so that reopening reads
    // their rows afresh.
    for (TNukTable *t : {Tb_Sugim, Tb_Kivunim, Tb_Statusim}) {
        t->Close();
        t->Open();
    }
    // The types come before the apartments, so all four lookup tables are open by the time the
    // apartment rows need their texts. The parameter is set between Close and Open because the
    // query uses it on opening.
    for (TNukTable *t : {Tb_Tipusim, Tb_Dirot}) {
        t->Close();
        t->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
        t->Open();
    }
    // Every title reads whole beside its filter mark.
    WidenGridColumnsToFit(*NukGrid1);
    ShowTotal();
}

void THahnasotForm::ShowTotal()
{
    // The sum comes from the database, so a price still being typed in the grid is not counted
    // until it is posted.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = {QStringLiteral("SELECT SUM(Prc) as Prc FROM bdgDirot WHERE Pr=:Pr")};
    q->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    q->Open();
    const double total = q->FieldByName(QStringLiteral("Prc")).AsFloat();
    // Rounds to whole units and groups the digits the English way: 1250000.4 becomes 1,250,000. A
    // sum that rounds to zero, such as 0.4, leaves the box empty.
    TotPrc->setText(qRound64(total) == 0 ? QString() : QLocale(QLocale::English).toString(double(qRound64(total)), 'f', 0));
}

void THahnasotForm::CopyDira()
{
    if (!Tb_Dirot->Active() || Tb_Dirot->IsEmpty())
        return;
    // Saves a pending edit first, so the copy starts from a stored apartment and a refused save
    // stops the copying.
    if (Tb_Dirot->IsEditing())
        Tb_Dirot->Post();
    // The values are taken before Insert, which moves the dataset to a new row.
    SaveRecordValues(*Tb_Dirot);
    Tb_Dirot->Insert();
    RestoreRecordValues(*Tb_Dirot);
    // Set after the restore, so that a number brought over from the source apartment cannot
    // remain; BeforePost would refuse it as taken.
    Tb_Dirot->FieldByName(QStringLiteral("Dira")).SetAsInteger(DM_tkz->NextDira(Pr));
    // Runs the same handlers as a save from the grid, so the number is checked and the total
    // refreshed.
    Tb_Dirot->Post();
}

void THahnasotForm::UpdatePrices()
{
    // The price update works on the stored rows, so what is being typed has to be saved before it.
    // This save stands even if the dialog is then cancelled.
    if (Tb_Dirot->IsEditing())
        Tb_Dirot->Post();
    TUpdateDirotPrice dialog(m_dm, this);
    dialog.Pr = Pr;
    if (!ExecPriceDialog(dialog))
        return;
    const QList<qint64> kept = DM_tkz->UpdateDirotPrices(Pr);
    // Remembers the apartment by number, because reopening the tables loses the current row. With
    // no apartments the value stays invalid and the Locate below is skipped.
    const QVariant dira = Tb_Dirot->IsEmpty() ? QVariant() : Tb_Dirot->FieldByName(QStringLiteral("Dira")).Value();
    // The new prices were written outside the dataset, so the open rows still hold the old ones.
    // Reopening brings them into the grid and also renews the total.
    OpenTables();
    if (dira.isValid())
        Tb_Dirot->Locate(QStringLiteral("Dira"), dira);
    // The list holds the apartments whose price was left alone; numbers 3 and 8 are shown as "3,
    // 8". When it is empty the update ends without a message.
    if (!kept.isEmpty()) {
        QStringList numbers;
        for (qint64 n : kept)
            numbers << QString::number(n);
        const QString list = numbers.join(QStringLiteral(", "));
        m_dm.Ui().ShowMessage(
            LangText("Apartments %1 kept their price: no price step is filled in between their room count and "
                     "their reference apartment's.",
                     "הדירות %1 שמרו על מחירן: לא הוזנה תוספת מחיר בין מספר החדרים שלהן למספר החדרים של דירת "
                     "הייחוס.")
                .arg(list));
    }
}
