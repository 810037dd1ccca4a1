#pragma once

#include "ui/reports/DocumentReportPage.h"

class TDM;

// A page of the printed bill: the shared document page over the data
// module's database, with the logo of the current contract's project.
class TBillReportPage : public TDocumentReportPage
{
    Q_OBJECT
public:
    TBillReportPage(TDM &dm, const QString &name, QObject *owner = nullptr);
    TDM &DM() const { return m_dm; }

protected:
    QString LogoProject() const override;

private:
    TDM &m_dm;
};
