#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Dunra {

class TDM;
class TExportHiuvim;

// The contractor charges window ("חיוב קבלנים") of the current invoice: its
// charges listed (vendor charged, amount, percentage added, total charge,
// remarks); a charge added for a vendor of the list, the selected one
// changed or deleted. The invoice must be coded (refused before it shows).
class TExportHiuvimForm : public QDialog
{
    Q_OBJECT
public:
    TExportHiuvimForm(TDM &dm, TExportHiuvim &charges, QWidget *parent = nullptr);

    // Loads the invoice's coding (refused when uncoded), the vendors and the
    // charges.
    void FormShow();
    void AddCharge();
    void UpdateCharge();
    void DeleteCharge();

    QTableWidget *NukGrid1;
    QComboBox *LookToVendor;
    QLineEdit *HiuvShikly, *TosefetAhuzim, *Description;
    QPushButton *AddButton, *UpdateButton, *DeleteButton, *SpeedButton1;

private:
    void refresh();
    void rowChosen();
    QString selectedVendor() const;
    bool readNumbers(double &amount, double &percent);

    TDM &m_dm;
    TExportHiuvim &m_charges;
};

} // namespace Dunra
