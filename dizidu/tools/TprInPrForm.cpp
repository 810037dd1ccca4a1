#include "TprInPrForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

TTprInPrForm::TTprInPrForm(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TprInPrForm"));
    setWindowTitle(LangText("Contracts List", "רשימת תתי פרויקט"));
    DS->SetDataSet(m_dm.Tb_Tpr);
    // Bound after the source has its dataset, so an open cell is written
    // by Save.
    Grid->SetDataSource(DS);
}

TTprInPrForm::~TTprInPrForm()
{
    // The data module's dataset outlives the window.
    DS->SetDataSet(nullptr);
}
