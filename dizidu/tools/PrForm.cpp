#include "PrForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

TPrForm::TPrForm(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PrForm"));
    setWindowTitle(LangText("Projects List", "רשימת פרויקטים"));
    DS->SetDataSet(m_dm.Tb_Pr);
    // Bound after the source has its dataset, so an open cell is written
    // by Save.
    Grid->SetDataSource(DS);
}

TPrForm::~TPrForm()
{
    // The data module's dataset outlives the window.
    DS->SetDataSet(nullptr);
}
