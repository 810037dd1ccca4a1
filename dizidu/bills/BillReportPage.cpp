/*
 * Builds a printed bill's page on the data module's database and takes the logo's project from the
 * current contract row.
 */
#include "BillReportPage.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

TBillReportPage::TBillReportPage(TDM &dm, const QString &name, QObject *owner)
    : TDocumentReportPage(dm.DB, name, owner), m_dm(dm)
{
}

QString TBillReportPage::LogoProject() const
{
    return CurrentText(m_dm.Tb_Tpr, "Pr");
}
