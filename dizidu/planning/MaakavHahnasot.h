#pragma once

#include "DM_tkz.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDataSource;
class TDM;
class TMailCompose;
class TNukGrid;
class TNukMonth;
class TNukTable;
class TQuery;

// "מעקב תשלומים בפרויקטים": for every bill of the chosen contracts what it
// submitted, what was invoiced for it (invoice documents) and what was
// received (receipts), each split into principal and VAT, the difference,
// a totals strip under the grid and the bill's files. Invoice documents and
// receipts are entered here; the bill row itself takes only the expected
// reduction, the expected payment date and the remarks.
//
// Refusals show their message and abandon the action; database errors go
// to the error window. The datasets are the window's own, on the data
// module's connection.
class TMaakavHahnasot : public QDialog
{
    Q_OBJECT
public:
    explicit TMaakavHahnasot(TDM &dm, QWidget *parent = nullptr);
    ~TMaakavHahnasot() override;

    // --- filters
    QComboBox *NukListBoxNoDb1 = nullptr, *NukListBoxNoDb2 = nullptr, *NukListBoxNoDb3 = nullptr;
    QGroupBox *RadioGroup1 = nullptr, *RadioGroup2 = nullptr;
    QRadioButton *Class[3] = {};
    QRadioButton *KindAll = nullptr, *KindChosen = nullptr;
    QPushButton *Button1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    TNukMonth *NukMonth1 = nullptr, *NukMonth2 = nullptr, *NukMonth3 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QRadioButton *RadioButton4 = nullptr, *RadioButton5 = nullptr, *RadioButton6 = nullptr;
    QLineEdit *Edit1 = nullptr;
    // --- grids and buttons
    TNukGrid *NukGrid1 = nullptr, *NukGrid2 = nullptr, *NukGrid3 = nullptr, *NukGrid6 = nullptr;
    QFrame *Panel3 = nullptr, *TotalsPanel = nullptr;
    QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr, *SpeedButton8 = nullptr,
                *SpeedButton9 = nullptr, *SpeedButton10 = nullptr, *SpeedButton11 = nullptr, *SpeedButton12 = nullptr,
                *SpeedButton13 = nullptr, *SpeedButton14 = nullptr, *BitBtn4 = nullptr, *BitBtnClose = nullptr;
    QLabel *ReceivedLabel = nullptr;
    // --- datasets (owned)
    TQuery *Tb_HH = nullptr, *Tb_HozFiles = nullptr, *Tb_Sugim = nullptr;
    TNukTable *Tb_Meushar = nullptr, *Tb_Hitkabel = nullptr;
    TDataSource *Ds_HH = nullptr, *Ds_Meushar = nullptr, *Ds_Hitkabel = nullptr, *DS_HozFiles = nullptr;

    // The filters as chosen now.
    TDM_tkz::TMaakavFilter Filter() const;
    // Rebuilds and opens the bills, totals, invoices, receipts and files.
    void Refresh();
    // The project and contract lists (the "<All>" row first).
    void FillProjects();
    void FillContracts();
    void FillDueDates();
    // The listing of the bills grid, with the filters in its heading.
    void PrintListing();
    QString ListingHeading() const;
    // The payment-date choice in words, for the heading.
    QString DueDateChoiceText() const;
    // The difference e-mail of the current bill, in a compose window.
    TMailCompose *SendDifferenceMail();
    // The current file of the files grid, opened by the desktop.
    void OpenCurrentFile();
    QString CurrentFilePath() const;
    // Moves the marked invoice documents to accounting, then shows them again.
    void TransferToAccounting();
    // The project kinds the user picks (multi-select over the kinds in Pr);
    // nullopt when the picker was closed without a choice.
    std::function<std::optional<QList<int>>(QWidget *parent)> PickProjectKinds;
    // The data source the edit buttons act on (the grid last entered).
    TDataSource *Target() const { return m_target; }
    // The source of the row in edit: the target's, else any grid's; none
    // in edit: the target.
    TDataSource *EditedSource() const;
    void SetTarget(TDataSource *source);
    void ButtonsState();
    void PlaceTotals();

    // Saves a row left in edit, then closes; a refused save keeps it open.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TDM &m_dm;
    TDataSource *m_target = nullptr;
    std::optional<QList<int>> m_kinds;
    bool m_filling = false;
    bool m_shown = false;
    bool m_noRedirect = false;
    bool m_inTotal = false;
    bool m_incomes = true;
    QString m_lastSql;
    void buildWindow();
    void buildDatasets();
    void setupBillColumns();
    void openFiles();
    void openTotals();
    void showTotals();
    void billBeforeEdit(TDataSet &ds);
    void billAfterPost(TDataSet &ds);
    void invoiceAfterChange();
    void receiptAfterChange();
    void putIntoBill(const std::function<void(TDataSet &)> &set);
    void run(const std::function<void()> &fn);
};

// The window, maximised and modal, on the data module's connection.
void ShowMaakavHahnasot(TDM &dm, QWidget *parent = nullptr);
