/*
 * Shows two of the data module's tables in the base form's master and detail grids, and can run
 * modally on a local event loop that closing the window ends.
 */
#include "PakalPrkForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

#include <QCloseEvent>
#include <QEventLoop>

TPakalPrkForm::TPakalPrkForm(TDM &dm, QWidget *parent) : TGeneralMasterDetailForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PakalPrkForm"));
    setWindowTitle(LangText("Chapter & Sub Chapters (System)", "פרקים ותתי פרק - מערכת"));
    DS->SetDataSet(m_dm.Tb_PakalPrk);
    DS2->SetDataSet(m_dm.Tb_PakalTatPrk);
    Grid->SetDataSource(DS);
    Grid2->SetDataSource(DS2);
}

TPakalPrkForm::~TPakalPrkForm()
{
    // The tables are the data module's, so they are only detached here.
    DS->SetDataSet(nullptr);
    DS2->SetDataSet(nullptr);
}

void TPakalPrkForm::closeEvent(QCloseEvent *event)
{
    TGeneralMasterDetailForm::closeEvent(event);
    // Null unless ShowModal is waiting.
    if (m_loop)
        m_loop->quit();
}

void TPakalPrkForm::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}
