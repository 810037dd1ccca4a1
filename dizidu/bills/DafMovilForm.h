#pragma once

#include <QDialog>
#include <array>

class TDM;
class TDBCheckBox;
class TDBMemo;
class QPushButton;

// "הגדרות לדף מוביל": the remarks and attachments of customer 1270's
// expense cover, ticked on the bill row being produced (the data module's
// bills, through Ds_HH). Showing it clears the attachments chosen before
// and offers only those that fit the bill: the signed contract for bill 1,
// the three final-bill documents for a final bill, none otherwise.
class TDafMovilForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDafMovilForm(TDM &dm, QWidget *parent = nullptr);

    std::array<TDBCheckBox *, 3> Rem{};
    TDBMemo *Memo = nullptr;
    std::array<TDBCheckBox *, 4> Mezuraf{};
    QPushButton *SpeedButton1 = nullptr;

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};
