#include "ChaptersForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QSplitter>

TChaptersForm::TChaptersForm(TDM &dm, QWidget *parent) : TGeneralMasterDetailForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ChaptersForm"));
    setWindowTitle(LangText("Buildings, Chapter & Sub Chapters", "מבנים, פרקים ותתי פרק"));
    DS3 = new TDataSource(this);
    DS3->setObjectName(QStringLiteral("DS3"));
    NukGrid12 = new TNukGrid(Splitter);
    NukGrid12->setObjectName(QStringLiteral("NukGrid12"));
    NukGrid12->SetDataSource(DS3);
    // Buildings over their chapters over the chapter's sub-chapters.
    Splitter->insertWidget(0, NukGrid12);
    Splitter->setSizes({150, 250, 250});
    AddGrid(NukGrid12);
    DS3->SetDataSet(m_dm.Tb_Mivnim2);
    DS->SetDataSet(m_dm.Tb_Prk2);
    DS2->SetDataSet(m_dm.Tb_TatPrk2);
    // The grids follow their datasets' notices (an open cell is written by
    // a post) only when bound after the sources have their datasets.
    Grid->SetDataSource(DS);
    Grid2->SetDataSource(DS2);
}

TChaptersForm::~TChaptersForm() = default;

void TChaptersForm::showEvent(QShowEvent *event)
{
    // The tree of the current contract first: the base opens what is not
    // open yet.
    GuardedCall([this] { m_dm.Projects->OpenMivnim2(); }, objectName());
    TGeneralMasterDetailForm::showEvent(event);
}

void TChaptersForm::closeEvent(QCloseEvent *event)
{
    TGeneralMasterDetailForm::closeEvent(event);
    if (m_loop)
        m_loop->quit();
}

void TChaptersForm::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}
