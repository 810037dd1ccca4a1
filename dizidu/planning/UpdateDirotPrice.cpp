/*
 * Sets up a dialog that lists the price steps between neighbouring room counts of one project and
 * lets the user edit them in a grid. The constructor prepares the query, its editing rules and the
 * controls but opens no data; showing the dialog syncs the room counts, refills the steps table
 * and opens the query. Pr therefore has to be set before the dialog is shown. Rows are read from a
 * temporary table, while edited steps are written to bdgUpdatePrc.
 */
#include "UpdateDirotPrice.h"

#include "DM_tkz.h"

#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TUpdateDirotPrice::TUpdateDirotPrice(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("UpdateDirotPrice"));
    setWindowTitle(LangText("Prices Update", "עדכון מחירים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);

    Tb_Steps = new TQuery(this);
    Tb_Steps->setObjectName(QStringLiteral("Tb_Steps"));
    Tb_Steps->CachedConnection = &RequireConnection(dm.DB);
    // One row per pair of consecutive room counts; the step is written to
    // the row of the smaller one.
    Tb_Steps->SQL.Assign({QStringLiteral("SELECT a.Pr,a.Hadarim,a.TosefetPrc,b.Hadarim as ToHadarim, "
                                         "CAST(:Hefresh AS varchar(30))||CAST(a.Hadarim as varchar(10))||"
                                         "CAST(:Le AS varchar(10))||CAST(b.Hadarim as varchar(10)) as Teur FROM"),
                          QStringLiteral("  TmpDirotPriceSteps a"), QStringLiteral("INNER JOIN"),
                          QStringLiteral("  TmpDirotPriceSteps b"), QStringLiteral("ON (a.Num=b.Num-1) "),
                          QStringLiteral("ORDER BY a.Num")});
    // The SELECT joins the temporary table to itself, so the table to write is named here, and its
    // row is found by Pr and Hadarim.
    Tb_Steps->SetTableName(QStringLiteral("bdgUpdatePrc"));
    Tb_Steps->UpdateKeyFields = QStringLiteral("Pr;Hadarim");
    // These two columns come from the joined row and the built text, so they must stay out of the
    // update.
    Tb_Steps->UnUpdatebleFields = QStringLiteral("Teur;ToHadarim");
    // The steps are read from their copy made as the dialog opened: another
    // user's step saved meanwhile is refused, not overwritten.
    Tb_Steps->UpdateWhereReadValues = true;
    Tb_Steps->SetManualUpdateObj(false);
    // Steps are only edited: the room counts come from the apartments.
    Tb_Steps->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Tb_Steps->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    // Runs again at each reopening by OpenSteps. Pr and Hadarim are the key of the written row, so
    // an edit there would aim the step at another row; TosefetPrc is the one column left editable.
    Tb_Steps->AfterOpen = [](TDataSet &ds) {
        for (const char *f : {"Pr", "Hadarim", "ToHadarim", "Teur"})
            ds.FieldByName(QLatin1String(f)).ReadOnly = true;
        ds.FieldByName(QStringLiteral("TosefetPrc")).DisplayFormat = QStringLiteral("#,###");
    };
    Ds_Steps = new TDataSource(this, Tb_Steps);

    auto *layout = new QVBoxLayout(this);
    NukNavigator1 = new TNukNavigator(this);
    NukNavigator1->setObjectName(QStringLiteral("NukNavigator1"));
    NukNavigator1->SetDataSource(Ds_Steps);
    NukNavigator1->SetVisibleButtons({TNukNavigator::nbEdit, TNukNavigator::nbPost, TNukNavigator::nbCancel});
    layout->addWidget(NukNavigator1, 0, Qt::AlignLeading);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    {
        // The batch lives only in this block, so both columns are in place before the data source
        // is attached.
        TNukGrid::ColumnBatch batch(*NukGrid1);
        NukGrid1->AddColumn(QStringLiteral("Teur"), QStringLiteral("מאפיין"), 200);
        NukGrid1->AddColumn(QStringLiteral("TosefetPrc"), QStringLiteral("תוספת מחיר"), 110);
    }
    NukGrid1->SetDataSource(Ds_Steps);
    layout->addWidget(NukGrid1, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press one while a step is being typed.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // A step being typed is kept before the update reads the steps; a
        // refused one keeps the dialog open with the step as typed.
        const bool saved = GuardedCall(
            [this] {
                if (Tb_Steps->IsEditing())
                    Tb_Steps->Post();
            },
            objectName());
        if (saved)
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        // Drops only the edit still open; steps already posted are not taken back by Cancel.
        if (Tb_Steps->IsEditing())
            Tb_Steps->Cancel();
        reject();
    });
    SetFormGridColors(this);
    resize(380, 320);
}

// Detaches the source from the query while both still exist. The dialog's children are destroyed
// after this body, and the source could otherwise point to a query that is already gone.
TUpdateDirotPrice::~TUpdateDirotPrice() { Ds_Steps->SetDataSet(nullptr); }

void TUpdateDirotPrice::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SyncRoomCounts();
    OpenSteps();
}

void TUpdateDirotPrice::SyncRoomCounts() { DM_tkz->SyncRoomCounts(Pr); }

// Fills the table before opening, as the query reads its rows from there. Room counts 3, 4 and 5
// numbered 1 to 3 give two rows, 3 with 4 and 4 with 5; a single room count gives none.
void TUpdateDirotPrice::OpenSteps()
{
    DM_tkz->FillPriceStepsTable(Pr);
    Tb_Steps->Close();
    // The blank at the end separates the words from the room count, since the SQL joins the parts
    // with nothing between them.
    Tb_Steps->ParamByName(QStringLiteral("Hefresh")).SetAsString(LangText("difference between ", "הפרש בין "));
    Tb_Steps->ParamByName(QStringLiteral("Le")).SetAsString(LangText("to ", "ל- "));
    Tb_Steps->Open();
}
