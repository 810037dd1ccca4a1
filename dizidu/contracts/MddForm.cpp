/*
 * Shows the index table with three detail grids below it: values by date, member indexes with
 * their percent, and factors, the last visible only while AverageButton is checked. The tables
 * live in the TDM and outlast the form, so they are borrowed: attach, run on show, gives the
 * details this form's master, order and new-row handlers, and detach, run on close and on
 * destruction, takes these off again. m_attached pairs the two, so a repeated show or a close
 * followed by destruction does the work once.
 */
#include "MddForm.h"

#include "DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>

namespace {

// New rows of a detail belong to the current index.
void fromMaster(TDataSet &detail, TDataSet *master, const char *field)
{
    if (master && master->Active())
        detail.FieldByName(QLatin1String(field)).SetValue(master->FieldByName(QStringLiteral("Mdd")).Value());
}

} // namespace

// Builds only the widgets and columns; the grids stay without data until attach. dm must outlive
// the form, because the destructor still reaches its tables.
TMddForm::TMddForm(TDM &dm, QWidget *parent)
    : TGeneralMasterDetailForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MddForm"));
    setWindowTitle(LangText("Indexes", "מדדים וסלים"));

    AverageButton = new QToolButton(Panel1);
    AverageButton->setObjectName(QStringLiteral("AverageButton"));
    AverageButton->setCheckable(true);
    // A click on the button leaves the keyboard focus in the grid the user was working in.
    AverageButton->setFocusPolicy(Qt::NoFocus);
    AverageButton->setMinimumSize(80, 40);
    AverageButton->setText(LangText("Average\nManagement", "ניהול ממוצעים"));
    if (auto *bar = qobject_cast<QHBoxLayout *>(Panel1->layout()))
        bar->insertWidget(1, AverageButton);
    connect(AverageButton, &QToolButton::toggled, this, [this] { ApplyAverageToggle(); });

    DS3 = new TDataSource(this);
    DS3->setObjectName(QStringLiteral("DS3"));
    DS4 = new TDataSource(this);
    DS4->setObjectName(QStringLiteral("DS4"));
    // Passed on only while the members are the active source, so a change of their state does not
    // act on the form while another grid is in use.
    connect(DS3, &TDataSource::stateChanged, this, [this] {
        if (ActiveDataSource() == DS3)
            DSStateChange(DS3);
    });

    // The values grid moves into a row of its own below the indexes.
    DetailSplitter = new QSplitter(Qt::Horizontal);
    DetailSplitter->setObjectName(QStringLiteral("DetailSplitter"));
    // Adding Grid2 to the new splitter reparents it, which takes it out of its former place.
    Splitter->insertWidget(1, DetailSplitter);
    DetailSplitter->addWidget(Grid2);
    GridSal = new TNukGrid(DetailSplitter);
    GridSal->setObjectName(QStringLiteral("GridSal"));
    GridSal->SetDataSource(DS3);
    DetailSplitter->addWidget(GridSal);
    Grid3 = new TNukGrid(DetailSplitter);
    Grid3->setObjectName(QStringLiteral("Grid3"));
    Grid3->SetDataSource(DS4);
    DetailSplitter->addWidget(Grid3);
    Splitter->setStretchFactor(1, 0);
    // Equal numbers share the space evenly; QSplitter scales them to the size it really has.
    Splitter->setSizes({300, 300});
    AddGrid(GridSal);
    AddGrid(Grid3);

    Grid->AddColumn(QStringLiteral("Mdd"), {}, 60);
    Grid->AddColumn(QStringLiteral("Teur"), {}, 300);
    Grid->AddColumn(QStringLiteral("IsHodshi"), {}, 60);
    Grid->AddColumn(QStringLiteral("IsSal"), {}, 60);
    Grid2->AddColumn(QStringLiteral("Tar"), {}, 90);
    Grid2->AddColumn(QStringLiteral("Val"), {}, 90);
    GridSal->AddColumn(QStringLiteral("Mdd"), LangText("Index", "מדד"), 60);
    TnukColumn &member = GridSal->AddColumn(QStringLiteral("LookMdd"), LangText("Description", "תאור"), 150);
    // The lists pair by position: the chosen row's Mdd goes with the member's Mdd, and its Teur
    // with LookMdd.
    member.LookupDataset = m_dm.Tb_MddNotSal;
    member.LookupKeyFields = QStringLiteral("Mdd;Teur");
    member.KeyFields = QStringLiteral("Mdd;LookMdd");
    member.LookupResultField = QStringLiteral("Teur");
    member.DisplayFields = QStringLiteral("Mdd;Teur");
    member.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    GridSal->AddColumn(QStringLiteral("Ahuz"), LangText("Percent", "אחוז"), 70);
    GridSal->BeforeHelpList = [this](TDataSet *) { reopenMemberList(); };
    // Its title follows the index's frequency (the field's label).
    Grid3->AddColumn(QStringLiteral("FromTar"), {}, 80);
    Grid3->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 100);
    Grid3->AddColumn(QStringLiteral("Fac"), LangText("Factor", "מקדם"), 70);
    ApplyAverageToggle();
}

TMddForm::~TMddForm()
{
    // A form destroyed without being closed would otherwise leave the tables with a master source
    // that dies with it.
    detach();
}

void TMddForm::ApplyAverageToggle()
{
    // Hiding a splitter's widget hides its handle with it.
    Grid3->setVisible(AverageButton->isChecked());
}

void TMddForm::attach()
{
    // Show events also come again for a form already attached; a second run would save this form's
    // own handlers as the module's, and detach could no longer restore those.
    if (m_attached)
        return;
    m_attached = true;
    DS->SetDataSet(m_dm.Tb_Mdd);
    DS2->SetDataSet(m_dm.Tb_MddVal);
    DS3->SetDataSet(m_dm.Tb_MddSalDet);
    DS4->SetDataSet(m_dm.Tb_MddAverage);
    // The master opens before its details, so that they have a current index to follow.
    m_dm.Tb_Mdd->Open();
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_MddVal), static_cast<TQuery *>(m_dm.Tb_MddSalDet),
                      static_cast<TQuery *>(m_dm.Tb_MddNotSal), static_cast<TQuery *>(m_dm.Tb_MddAverage)}) {
        // The details may still be open from another use; they are closed before their master
        // changes and opened again only at the end, once order and handlers are set.
        q->Close();
        q->SetMasterSource(DS);
    }
    // Values and factors newest first: the order line is rebuilt descending.
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_MddVal), static_cast<TQuery *>(m_dm.Tb_MddAverage)}) {
        q->Descending = true;
        q->SetIndexFieldNames(q->IndexFieldNames());
    }
    // The handlers capture the table, not the form, so they hold no pointer to the form itself.
    TDataSet *master = m_dm.Tb_Mdd;
    // The slots 0, 1 and 2 must match the order in which detach puts the handlers back.
    m_moduleNewRecord[0] = m_dm.Tb_MddVal->OnNewRecord;
    m_moduleNewRecord[1] = m_dm.Tb_MddSalDet->OnNewRecord;
    m_moduleNewRecord[2] = m_dm.Tb_MddAverage->OnNewRecord;
    m_dm.Tb_MddVal->OnNewRecord = [master](TDataSet &d) { fromMaster(d, master, "Mdd"); };
    // In a member row Mdd names the member itself, so the current index goes into Sal.
    m_dm.Tb_MddSalDet->OnNewRecord = [master](TDataSet &d) { fromMaster(d, master, "Sal"); };
    m_dm.Tb_MddAverage->OnNewRecord = [master](TDataSet &d) { fromMaster(d, master, "Mdd"); };
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_MddVal), static_cast<TQuery *>(m_dm.Tb_MddSalDet),
                      static_cast<TQuery *>(m_dm.Tb_MddNotSal), static_cast<TQuery *>(m_dm.Tb_MddAverage)})
        q->Open();
    ApplyAverageToggle();
}

void TMddForm::detach()
{
    if (!m_attached)
        return;
    m_attached = false;
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_MddVal), static_cast<TQuery *>(m_dm.Tb_MddSalDet),
                      static_cast<TQuery *>(m_dm.Tb_MddNotSal), static_cast<TQuery *>(m_dm.Tb_MddAverage)}) {
        q->Close();
        q->SetMasterSource(nullptr);
    }
    // Moving empties the saved slots, which attach fills again before the next detach.
    m_dm.Tb_MddVal->OnNewRecord = std::move(m_moduleNewRecord[0]);
    m_dm.Tb_MddSalDet->OnNewRecord = std::move(m_moduleNewRecord[1]);
    m_dm.Tb_MddAverage->OnNewRecord = std::move(m_moduleNewRecord[2]);
    // The ascending order is rebuilt in the same way, since the tables stay in the module after
    // this form lets go.
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_MddVal), static_cast<TQuery *>(m_dm.Tb_MddAverage)}) {
        q->Descending = false;
        q->SetIndexFieldNames(q->IndexFieldNames());
    }
    // DS keeps the index table, which stays open; only the details are released.
    DS2->SetDataSet(nullptr);
    DS3->SetDataSet(nullptr);
    DS4->SetDataSet(nullptr);
}

void TMddForm::reopenMemberList()
{
    // Attached to the indexes, the list takes IsHodshi from the current one.
    TQuery *list = m_dm.Tb_MddNotSal;
    // Closing first makes the query run again for the index now current, not the one at the last
    // opening.
    list->Close();
    list->Open();
}

void TMddForm::showEvent(QShowEvent *event)
{
    // Attached before the base handles the event, so its code finds the sources connected. The
    // guard keeps an exception from a table from passing through Qt's event delivery, which does
    // not support it.
    GuardedCall([this] { attach(); }, objectName());
    TGeneralMasterDetailForm::showEvent(event);
}

void TMddForm::closeEvent(QCloseEvent *event)
{
    // Closing a widget by default only hides it, so the tables are released here without waiting
    // for the destructor; the next show attaches them again.
    GuardedCall([this] { detach(); }, objectName());
    TGeneralMasterDetailForm::closeEvent(event);
}
