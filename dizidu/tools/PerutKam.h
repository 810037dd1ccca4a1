#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QFrame;
class QToolButton;
class TDM;
class TNukGrid;
class TNukMonth;
class TNukTable;
class TTotalsStrip;

// The quantity detail of the current sub-project ("פרוט כמויות לתת
// פרויקט"): per item of the contract version the contract, control,
// executed (to a work month) and budget quantities and their amounts at the
// price after discounts. A user with "UpdateKamM" edits the control
// quantity and its final flag (per space in a sub-project by spaces, with
// one space chosen); the change and the item's approval check are written
// in one transaction, and a refusal or failure shows the stored value again.
// The building, chapter, sub-chapter, item kind, search text and space
// choices are the sub-project window's (the data module's lists).
class TPerutKam : public QDialog
{
    Q_OBJECT
public:
    explicit TPerutKam(TDM &dm, QWidget *parent = nullptr);
    ~TPerutKam() override;

    TNukMonth *NukMonth1;
    QCheckBox *CheckBox1;
    QToolButton *SpeedButton9;
    QFrame *Panel4;  // receives the sub-project window's filter panel
    QWidget *Panel10;
    TNukGrid *NukGrid1;
    TTotalsStrip *TotalsPanel;
    TNukTable *Query;
    // Set by a posted change: the next open first rebuilds the quantities.
    bool RefillMark = false;
    // Run after the window is shown / before it closes (the sub-project
    // window lends and takes back its panels).
    std::function<void()> OnShown, OnClosed;

    // Both session tables for the work month and the space choices.
    void FillTempPerutKam();
    // The item filter and the SQL rebuilt, Query opened, the totals shown.
    void OpenQuery();
    void ShowTotals();
    // The single space chosen in the space list (empty: none).
    QString ChosenSpace() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildWindow();
    QStringList fromAndWhere() const;
    void beforeEdit();
    void beforePost();
    void afterPost();
    void readBack();
    void print();
    TDM &m_dm;
};
