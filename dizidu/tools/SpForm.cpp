/*
 * Shows the data module's Tb_Sp in the general form's grid, with the strip Panel2 between the
 * buttons and the grid.
 */
#include "SpForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

TSpForm::TSpForm(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SpForm"));
    setWindowTitle(LangText("Spaces List", "חללים בפרויקט"));
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(Panel2);
    row->setContentsMargins(6, 2, 6, 2);
    row->addStretch(1);
    // Under the buttons, over the grid.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, Panel2);
    DS->SetDataSet(m_dm.Tb_Sp);
    Grid->SetDataSource(DS);
}

TSpForm::~TSpForm()
{
    // The dataset belongs to the data module, so the source lets go of it before the window is
    // gone.
    DS->SetDataSet(nullptr);
}
