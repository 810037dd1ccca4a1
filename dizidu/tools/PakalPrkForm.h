#pragma once

#include "ui/controls/GeneralMasterDetailForm.h"

class QEventLoop;
class TDM;

// The system's chapters and sub-chapters ("פרקים ותתי פרק - מערכת"): the
// standard chapters (DS) over the sub-chapters of the current chapter (DS2).
class TPakalPrkForm : public TGeneralMasterDetailForm
{
    Q_OBJECT
public:
    explicit TPakalPrkForm(TDM &dm, QWidget *parent = nullptr);
    ~TPakalPrkForm() override;
    void ShowModal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TDM &m_dm;
    QEventLoop *m_loop = nullptr;
};
