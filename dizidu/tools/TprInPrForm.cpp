#include "TprInPrForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukColumn.h"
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

void TTprInPrForm::showEvent(QShowEvent *event)
{
    TGeneralTableForm::showEvent(event);
    // The project is the window's own and version 0 the only one listed.
    for (int i = 0; i < Grid->ColumnCount(); ++i) {
        const QString field = Grid->Columns(i).FieldName;
        if (field.compare(QLatin1String("Pr"), Qt::CaseInsensitive) == 0
            || field.compare(QLatin1String("Num"), Qt::CaseInsensitive) == 0)
            Grid->SetColumnVisible(i, false);
    }
}
