/*
 * Lists an item's prices in a modal dialog whose query is rebuilt at each showing and at each
 * change of the company or project choice. BindDatabase has to run first; Execute then stores the
 * key fields and starts the dialog, and the show event leads to Reopen, which picks the SQL, binds
 * the stored key and opens the query for the grid.
 */
#include "PrcHistory.h"

#include "business/SupplierOffers.h"
#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace OrdersProgram {

TPrcHistory::TPrcHistory(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrcHistory"));
    setWindowTitle(LangText("Price history", "היסטוריה של מחירים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    resize(380, 420);
    Tb_History = new TQuery(this);
    Tb_History->setObjectName(QStringLiteral("Tb_History"));
    Tb_History->SetReadOnlySet(true);
    Ds_History = new TDataSource(this, Tb_History);
    // The formats are applied after each open, since Reopen closes the query and sets its text
    // anew. A column the result lacks is skipped.
    Tb_History->AfterOpen = [](TDataSet &ds) {
        for (const char *name : {"Prc", "PrcHm"})
            if (TField *f = ds.FindField(QLatin1String(name)))
                f->DisplayFormat = QStringLiteral("#,##0.00");
        if (TField *tar = ds.FindField(QStringLiteral("Tar")))
            tar->DisplayFormat = QStringLiteral("dd/mm/yyyy");
    };

    auto *layout = new QVBoxLayout(this);
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *choice = new QHBoxLayout(RadioGroup1);
    Company = new QRadioButton(LangText("Company", "חברה"), RadioGroup1);
    ProjectOnly = new QRadioButton(LangText("Project", "פרויקט"), RadioGroup1);
    Company->setChecked(true);
    choice->addWidget(Company);
    choice->addWidget(ProjectOnly);
    choice->addStretch();
    layout->addWidget(RadioGroup1);
    Grid = new TNukGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(Ds_History);
    Grid->AddColumn(QStringLiteral("Prc"), LangText("Price", "מחיר"), 100).ReadOnly = true;
    Grid->AddColumn(QStringLiteral("PrcHm"), QStringLiteral(" "), 100).ReadOnly = true;
    Grid->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 100).ReadOnly = true;
    Grid->ApplyColumns();
    layout->addWidget(Grid, 1);
    CloseBtn = new QPushButton(LangText("Close", "סגור"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Only this button closes the query; after another way out it stays open until Reopen or
    // BindDatabase closes it.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        Tb_History->Close();
        accept();
    });
    // One connection serves both radio buttons: they exclude each other, so choosing either one
    // toggles ProjectOnly. Before the window is visible the change is ignored, because showEvent
    // opens the query anyway.
    connect(ProjectOnly, &QRadioButton::toggled, this, [this] {
        if (isVisible())
            Reopen();
    });
}

void TPrcHistory::BindDatabase(TDatabase *database)
{
    // Only the session and database names are taken over, with the query closed while they change.
    // The pointer is read at once and must not be null.
    Tb_History->Close();
    Tb_History->SessionName = database->SessionName;
    Tb_History->DatabaseName = database->DatabaseName;
}

int TPrcHistory::Execute(const QString &project, int spk, const QString &item)
{
    Project = project;
    Spk = spk;
    Item = item;
    return exec();
}

void TPrcHistory::Reopen()
{
    RadioGroup1->setVisible(!Project.isEmpty());
    Tb_History->Close();
    // A project choice left from an earlier showing does not count when Project is empty: the
    // choice is then hidden and the list covers the whole company.
    const bool projectOnly = !Project.isEmpty() && ProjectOnly->isChecked();
    Tb_History->SQL.SetText(PriceHistorySql(projectOnly));
    Tb_History->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    Tb_History->ParamByName(QStringLiteral("Item")).SetAsString(Item);
    // Pr is bound only for the form of the SQL that was asked to filter by project.
    if (projectOnly)
        Tb_History->ParamByName(QStringLiteral("Pr")).SetAsString(Project);
    Tb_History->Open();
}

void TPrcHistory::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Reopen();
}

} // namespace OrdersProgram
