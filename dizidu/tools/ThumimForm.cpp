/*
 * Edits two tables of the current contract in one window. Each showing reopens both on the Pr and
 * Tpr of the data module's current contract and then fills the pick lists of the lower grid; a
 * post or delete in the upper table fills them again, so the lower grid offers the numbers as they
 * now stand. m_active follows the focus between the two grids and tells the inherited buttons
 * which source to work on.
 */
#include "ThumimForm.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "core/data/SpeedQuery.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// A field the dataset lacks is passed over without an error.
void label(TDataSet &ds, const char *field, const char *english, const char *hebrew)
{
    if (TField *f = ds.FindField(QLatin1String(field)))
        f->DisplayLabel = LangText(english, hebrew);
}

// Both keys hold the same value in each row the filter lets through.
void hideKeys(TDataSet &ds)
{
    for (const char *field : {"Pr", "Tpr"})
        if (TField *f = ds.FindField(QLatin1String(field)))
            f->Visible = false;
}

} // namespace

TThumimForm::TThumimForm(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ThumimForm"));
    setWindowTitle(LangText("Disciplines", "תחומים"));
    Tb_Thumim = new TNukTable(this);
    Tb_Thumim->setObjectName(QStringLiteral("Tb_Thumim"));
    Tb_ThumPrk = new TNukTable(this);
    Tb_ThumPrk->setObjectName(QStringLiteral("Tb_ThumPrk"));
    for (auto [table, name, order] : {std::tuple{Tb_Thumim, "ctThumim", "Pr;Tpr;Thum"},
                                      std::tuple{Tb_ThumPrk, "ctThumPrk", "Pr;Tpr;Prk"}}) {
        table->SetTableName(QLatin1String(name));
        table->SetWhereFilter(QStringLiteral("Pr=:Pr AND Tpr=:Tpr"));
        table->SetIndexFieldNames(QLatin1String(order));
        // Rows are written through the generated statements.
        table->SetManualUpdateObj(false);
        // The keys are hidden in the grids, so a new row takes them from the contract that is
        // current at that moment. Without them the row would fall outside the table's own filter.
        table->OnNewRecord = [this](TDataSet &ds) {
            ds.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
            ds.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
        };
    }
    // The capture copies the shared handler before this one replaces it. It runs first because the
    // next number is asked for by Pr and Tpr, which must be filled by then.
    Tb_Thumim->OnNewRecord = [this, base = Tb_Thumim->OnNewRecord](TDataSet &ds) {
        base(ds);
        ds.FieldByName(QStringLiteral("Thum")).SetAsInteger(int(NextFieldNumber(*Tb_Thumim, QStringLiteral("Thum"),
                                                                               QStringLiteral("Pr,Tpr"))));
    };
    Tb_Thumim->AfterPost = [this](TDataSet &) { refreshPickLists(); };
    Tb_Thumim->AfterDelete = [this](TDataSet &) { refreshPickLists(); };
    Tb_Thumim->AfterOpen = [](TDataSet &ds) {
        hideKeys(ds);
        label(ds, "Thum", "No.", "מספר");
        label(ds, "Teur", "Description", "תאור");
    };
    Tb_ThumPrk->AfterOpen = [](TDataSet &ds) {
        hideKeys(ds);
        label(ds, "Prk", "Chapter", "פרק");
        label(ds, "Thum", "Discipline", "תחום");
    };
    DS->SetDataSet(Tb_Thumim);
    // The grid follows the dataset's notices (its open cell is written by a
    // post) only when bound after the source has its dataset.
    Grid->SetDataSource(DS);
    DS2 = new TDataSource(this);
    DS2->setObjectName(QStringLiteral("DS2"));
    DS2->SetDataSet(Tb_ThumPrk);
    // The chapters' disciplines under the disciplines.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    // The grid leaves the form's layout before it moves into the splitter, which then takes the
    // stretching place at the end of that layout.
    layout()->removeWidget(Grid);
    splitter->addWidget(Grid);
    Grid2 = new TNukGrid(splitter);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->SetDataSource(DS2);
    splitter->addWidget(Grid2);
    static_cast<QVBoxLayout *>(layout())->addWidget(splitter, 1);
    // The codes of the contract are the window's own; the user sees the
    // discipline and the chapter.
    Grid->AddColumn(QStringLiteral("Thum"), LangText("No.", "מספר"), 80);
    Grid->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 320);
    Grid2->AddColumn(QStringLiteral("Prk"), LangText("Chapter", "פרק"), 100);
    Grid2->AddColumn(QStringLiteral("Thum"), LangText("Discipline", "תחום"), 100);
    // A new discipline: its number is given, the description is typed.
    Tb_Thumim->AfterInsert = [this](TDataSet &) { Grid->SetSelectedIndex(1); };
    // The upper grid's source serves the buttons until the focus first enters a grid.
    m_active = DS;
    connect(DS2, &TDataSource::stateChanged, this, [this] { DSStateChange(); });
    // The focus may land on a cell editor inside a grid, so the walk climbs the parents until it
    // meets one of the grids. Focus anywhere else, on a button for instance, leaves m_active as it
    // was.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (QWidget *w = now; w; w = w->parentWidget()) {
            if (w == Grid || w == Grid2) {
                m_active = w == Grid ? DS : DS2;
                DSStateChange();
                return;
            }
        }
    });
}

// The application object outlives the window, so its focus signal is cut off before the grids and
// sources it would reach are taken down.
TThumimForm::~TThumimForm()
{
    // The tables go after this body: their closing tells no button.
    disconnect(qApp, nullptr, this, nullptr);
    DS->SetDataSet(nullptr);
    DS2->SetDataSet(nullptr);
}

// Needs Tb_Thumim open: open() calls it after both tables are opened, and the other calls come
// from that table's own post and delete. Deleting discipline 2 of 1, 2 and 3 leaves 1 and 3 to
// choose from; lower rows that already hold 2 are not changed here.
void TThumimForm::refreshPickLists()
{
    // The chapters of the contract and its disciplines, to choose from.
    QStringList chapters, disciplines;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT DISTINCT Prk FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 ORDER BY Prk");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->Open();
    for (bool row = !q->Eof(); row; row = q->Next())
        chapters << q->FieldByName(QStringLiteral("Prk")).AsString();
    // The rows are read by number, not by moving through the dataset, so the user's place in the
    // upper grid is kept.
    const int thum = Tb_Thumim->FieldByName(QStringLiteral("Thum")).Index();
    for (int row = 0; row < Tb_Thumim->RecordCount(); ++row)
        disciplines << Tb_Thumim->RowValue(row, thum).toString();
    if (TnukColumn *c = Grid2->ColumnByField(QStringLiteral("Prk")))
        c->PickList = chapters;
    if (TnukColumn *c = Grid2->ColumnByField(QStringLiteral("Thum")))
        c->PickList = disciplines;
}

void TThumimForm::open()
{
    for (TNukTable *table : {Tb_Thumim, Tb_ThumPrk}) {
        // Closed first, so that Open runs with the contract current now and not with that of the
        // last showing.
        table->Close();
        table->DatabaseName = m_dm.DB->DatabaseName;
        table->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
        table->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
        table->Open();
    }
    refreshPickLists();
}

void TThumimForm::showEvent(QShowEvent *event)
{
    // An exception must not escape through Qt's event delivery, so the opening runs inside
    // GuardedCall.
    GuardedCall([this] { open(); }, objectName());
    TGeneralTableForm::showEvent(event);
}

void TThumimForm::closeEvent(QCloseEvent *event)
{
    // The base class goes first and still finds both tables open.
    TGeneralTableForm::closeEvent(event);
    Tb_Thumim->Close();
    Tb_ThumPrk->Close();
}
