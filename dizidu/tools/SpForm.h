#pragma once

#include "ui/grid/GeneralTableForm.h"

class QFrame;
class TDM;

// The spaces of the project ("חללים בפרויקט") over the data module's
// spaces. Panel2 holds the controls its opener lends it while it shows (the
// space-kind and model filters) and stays empty otherwise.
class TSpForm : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TSpForm(TDM &dm, QWidget *parent = nullptr);
    ~TSpForm() override;

    QFrame *Panel2;

private:
    TDM &m_dm;
};
