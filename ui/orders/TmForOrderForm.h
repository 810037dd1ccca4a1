#pragma once

#include <QDialog>

class QPushButton;
class TDataSource;
class TNukGrid;
class TQuery;

namespace OrdersProgram {

// "כמויות שהיתקבלו": the delivery notes that received quantity for one
// site-order line, one row each (date, note number, quantity), by date.
// Read-only; the caller sets LineOrd and LinePr before showing it.
class TTmForOrderForm : public QDialog
{
    Q_OBJECT
public:
    // The dataset reads the connection registered under databaseName.
    explicit TTmForOrderForm(const QString &databaseName, QWidget *parent = nullptr);

    int LineOrd = 0;
    QString LinePr;
    TQuery *Tb_Tm = nullptr; // owned (child)
    TDataSource *Ds_Tm = nullptr;
    TNukGrid *Grid = nullptr;
    QPushButton *BitBtn1 = nullptr; // "סגור"

    // Opens Tb_Tm for the line (the show does it).
    void OpenLine();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace OrdersProgram
