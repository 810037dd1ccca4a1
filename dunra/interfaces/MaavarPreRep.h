#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QPushButton;
class TNukListBoxNoDb;
class TNukMonth;

namespace Dunra {

class TDM;

// The print settings of the control transfer's execution report ("הגדרות
// הדפסה"): a supplier (the list's "<כולם>" row for all), a resource unless
// "כולם" is checked, and a work month unless "הכל" is checked. The choices
// stay for the whole run of the program: the supplier and the resource are
// the current rows of the data module's lists, the check boxes and the
// month are kept here.
class TMaavarPreRep : public QDialog
{
    Q_OBJECT
public:
    explicit TMaavarPreRep(TDM &dm, QWidget *parent = nullptr);
    ~TMaavarPreRep() override;

    void FormShow();
    // The controls as the two check boxes say.
    void Refresh();

    // The chosen supplier; 0 for all.
    int SupplierNumber() const;
    // The chosen resource's code ('' when none is picked); meaningful only
    // while "כולם" is unchecked.
    QString MashCode() const;
    // The first day of the chosen month and the first day of the next one.
    QDate MonthStart() const;
    QDate MonthEnd() const;

    TNukListBoxNoDb *Spk, *Mash;
    QPushButton *SpkBtn, *MashBtn;
    QCheckBox *AllMash, *AllMon;
    TNukMonth *Mon;
    QPushButton *BitBtn1, *BitBtn2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void remember();
    TDM &m_dm;
    // The month shown again when "הכל" is unchecked.
    QDate m_lastMon;
};

} // namespace Dunra
