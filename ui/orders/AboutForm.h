#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace OrdersProgram {

// The orders program's about box: "מערכת רכש", its version, and the maker's
// name and phone (shipped settings, group About).
class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Comments = nullptr;
    QLabel *Maker = nullptr;
    QPushButton *OKButton = nullptr; // "אישור"
};

} // namespace OrdersProgram
