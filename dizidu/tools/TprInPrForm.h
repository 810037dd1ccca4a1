#pragma once

#include "ui/grid/GeneralTableForm.h"

class TDM;

// The contracts of the current project ("רשימת תתי פרויקט"), version 0,
// over the data module's contracts; the opener refreshes its contract box
// afterwards. The keys the window fills itself (project, version) are not
// shown.
class TTprInPrForm : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TTprInPrForm(TDM &dm, QWidget *parent = nullptr);
    ~TTprInPrForm() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};
