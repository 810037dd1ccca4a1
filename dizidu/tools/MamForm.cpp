/*
 * Shows two datasets of the data module as a master and its detail, and sets the detail up for
 * this window only. Showing opens the kinds and links the rates to them in descending order;
 * closing unlinks the rates and puts back ascending order. ShowModal holds its caller in a local
 * event loop that closeEvent ends.
 */
#include "MamForm.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QCloseEvent>
#include <QEventLoop>

TMamForm::TMamForm(TDM &dm, QWidget *parent) : TGeneralMasterDetailForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MamForm"));
    setWindowTitle(LangText("VAT", "מע\"מ"));
    DS->SetDataSet(m_dm.Tb_SugMam);
    DS2->SetDataSet(m_dm.Tb_Mam);
    Grid->SetDataSource(DS);
    Grid2->SetDataSource(DS2);
}

// The datasets belong to the data module, so both sources let go of them before the window's parts
// are destroyed.
TMamForm::~TMamForm()
{
    DS->SetDataSet(nullptr);
    DS2->SetDataSet(nullptr);
}

void TMamForm::showEvent(QShowEvent *event)
{
    GuardedCall([this] {
        m_dm.Tb_SugMam->Open();
        // The rates of the current kind, newest first.
        m_dm.Tb_Mam->Close();
        m_dm.Tb_Mam->Descending = true;
        m_dm.Tb_Mam->SetIndexFieldNames(m_dm.Tb_Mam->IndexFieldNames());
        m_dm.Tb_Mam->SetMasterSource(DS);
        m_dm.Tb_Mam->Open();
        if (TField *tar = m_dm.Tb_Mam->FindField(QStringLiteral("Tar")))
            tar->DisplayLabel = QStringLiteral("מתאריך");
        if (TField *ahuz = m_dm.Tb_Mam->FindField(QStringLiteral("Ahuz")))
            ahuz->DisplayLabel = QStringLiteral("אחוז");
    }, objectName());
    TGeneralMasterDetailForm::showEvent(event);
    // The rates' kind is the kind chosen above.
    for (int i = 0; i < Grid2->ColumnCount(); ++i)
        if (Grid2->Columns(i).FieldName.compare(QLatin1String("Sug"), Qt::CaseInsensitive) == 0)
            Grid2->SetColumnVisible(i, false);
}

void TMamForm::closeEvent(QCloseEvent *event)
{
    TGeneralMasterDetailForm::closeEvent(event);
    GuardedCall([this] {
        m_dm.Tb_Mam->Close();
        m_dm.Tb_Mam->SetMasterSource(nullptr);
        // Others read the rates in their own order.
        m_dm.Tb_Mam->Descending = false;
        m_dm.Tb_Mam->SetIndexFieldNames(m_dm.Tb_Mam->IndexFieldNames());
    }, objectName());
    // Null when the window was opened with plain show(), where no caller is waiting.
    if (m_loop)
        m_loop->quit();
}

void TMamForm::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    // The loop lives on this stack frame, so a later close must not find its address.
    m_loop = nullptr;
}
