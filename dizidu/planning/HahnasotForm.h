#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QFrame;
class QLineEdit;
class QPushButton;
class TDM;
class TDataSet;
class TDataSource;
class TNukGrid;
class TNukNavigator;
class TNukTable;
class TUpdateDirotPrice;

// The project's apartments, docked in the budget window's work area: one
// grid of bdgDirot with looked-up type, kind, direction and status, the
// total of the prices under the price column, copying an apartment and the
// price update from reference apartments (TUpdateDirotPrice). The total is
// also the income of the base-budget page.
//
// Refusals show their message and abandon the action; database errors go
// to the error window.
class THahnasotForm : public QWidget
{
    Q_OBJECT
public:
    explicit THahnasotForm(TDM &dm, QWidget *parent = nullptr);
    ~THahnasotForm() override;

    // The project shown; set before showing (FormShow shows it again).
    QString Pr;

    TNukGrid *NukGrid1 = nullptr;
    TNukNavigator *NukNavigator1 = nullptr;
    QPushButton *BtnUpdatePrices = nullptr, *BtnCopyDira = nullptr;
    QFrame *TotalsPanel = nullptr;
    QLineEdit *TotPrc = nullptr;
    // Apartments and the lookups (types per project, the others shared).
    TNukTable *Tb_Dirot = nullptr, *Tb_Tipusim = nullptr, *Tb_Sugim = nullptr, *Tb_Kivunim = nullptr,
              *Tb_Statusim = nullptr;
    TDataSource *Ds_Dirot = nullptr;

    void FormShow();
    void OpenTables();
    void ShowTotal();
    // The current apartment as a new one with the next number.
    void CopyDira();
    // The steps dialog, then the update (OK) and the apartments again.
    void UpdatePrices();
    // Shows the dialog modally; tests replace it (true: OK).
    std::function<bool(TUpdateDirotPrice &)> ExecPriceDialog;
    void PlaceTotal();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TDM &m_dm;
    void buildDatasets();
    void buildWindow();
    void run(const std::function<void()> &fn);
};
