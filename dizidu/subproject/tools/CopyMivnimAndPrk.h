#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class TDM;
class TSelectToTprFrame;

// "העתקת מבנים ופרקים": every building, chapter and sub-chapter of the
// current contract into a target contract, rows of the same codes replaced
// (TContractCopy::CopyStructure). The level boxes keep their state.
class TCopyMivnimAndPrk : public QDialog
{
    Q_OBJECT
public:
    // dm must outlive the dialog.
    explicit TCopyMivnimAndPrk(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    TSelectToTprFrame *ToFrame = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    void SetEnglishCaptions();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};
