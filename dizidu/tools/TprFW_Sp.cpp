/*
 * Shows the data module's Tb_TprFW_Sp in the general form's grid and closes that table together
 * with the window.
 */
#include "TprFW_Sp.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

#include <QCloseEvent>

TTprFW_Sp::TTprFW_Sp(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TprFW_Sp"));
    setWindowTitle(LangText("Spaces distribution", "חלוקה לחללים"));
    DS->SetDataSet(m_dm.Tb_TprFW_Sp);
    Grid->SetDataSource(DS);
}

TTprFW_Sp::~TTprFW_Sp()
{
    DS->SetDataSet(nullptr);
}

void TTprFW_Sp::closeEvent(QCloseEvent *event)
{
    TGeneralTableForm::closeEvent(event);
    // When the close is refused the window stays up, and its table must stay open with it.
    if (event->isAccepted())
        m_dm.Tb_TprFW_Sp->Close();
}
