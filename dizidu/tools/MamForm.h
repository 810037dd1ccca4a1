#pragma once

#include "ui/controls/GeneralMasterDetailForm.h"

class QEventLoop;
class TDM;

// The VAT window ("מע"מ"): the VAT kinds with today's rate (DS) over the
// rates of the current kind by date, newest first (DS2), edited through
// the data module's datasets and rules.
class TMamForm : public TGeneralMasterDetailForm
{
    Q_OBJECT
public:
    explicit TMamForm(TDM &dm, QWidget *parent = nullptr);
    ~TMamForm() override;
    void ShowModal();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TDM &m_dm;
    QEventLoop *m_loop = nullptr;
};
