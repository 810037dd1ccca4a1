#pragma once

#include <QDialog>
#include <QMap>

class QLineEdit;
class QPushButton;
class TQuery;

namespace OrdersProgram {

// "פרטי ספק": one supplier's card, read-only. The contact details (name,
// phone, fax, mobile, e-mail) are the company's own for that supplier
// (SpkToSpkHH) when it keeps a row for it, else the supplier's. The caller
// sets the parameter Spk of Tb_Spk and opens it (ShowSupplier does both).
class TSpkForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSpkForm(const QString &databaseName, QWidget *parent = nullptr);

    TQuery *Tb_Spk = nullptr; // owned (child)
    QPushButton *BitBtn1 = nullptr; // "סגור"
    // The boxes by the column they show.
    QMap<QString, QLineEdit *> Boxes;

    // Opens Tb_Spk for the supplier and fills the boxes.
    void OpenSupplier(int spk);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace OrdersProgram
