/*
 * Ties the data module's Tb_SknYm to the general table form's grid, and lets go of the table on
 * destruction, as the table is the module's.
 */
#include "SknYmForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

TSknYmForm::TSknYmForm(TDM &dm, QWidget *parent) : TGeneralTableForm(parent)
{
    setObjectName(QStringLiteral("SknYmForm"));
    setWindowTitle(LangText("MOSH Units", "י\"מ - משהב\"ש"));
    if (!HebrewInterface)
        SetEnglishCaptions();
    DS->SetDataSet(dm.Tb_SknYm);
    Grid->SetDataSource(DS);
}

TSknYmForm::~TSknYmForm() { DS->SetDataSet(nullptr); }
