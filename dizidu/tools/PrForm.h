#pragma once

#include "ui/grid/GeneralTableForm.h"

class TDM;

// The projects table ("רשימת פרויקטים") over the data module's projects,
// under the user's project filter; its rules are the data module's. The
// opener refreshes its project box afterwards.
class TPrForm : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TPrForm(TDM &dm, QWidget *parent = nullptr);
    ~TPrForm() override;

private:
    TDM &m_dm;
};
