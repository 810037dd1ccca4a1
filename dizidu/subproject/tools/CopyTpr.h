#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDM;
class TNukListBoxNoDb;
class TNukListBtn;
class TNukTable;
class TSelectSaFrame;
class TSelectSpFrame;
class TSelectToTprFrame;
struct TCopyItemsOptions;

// The source boxes of a copy dialog: the data module's project and
// contract (the source is always the module's current contract), in a
// group box of the dialog.
struct TCopySourceBoxes
{
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // project
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // contract
    TNukListBtn *NukListBtn1 = nullptr, *NukListBtn2 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    // Builds them into the group's layout row; changed runs after the
    // contract changed through them.
    void Build(TDM &dm, QGroupBox *group, const std::function<void()> &changed);
    // Both boxes show the module's current project and contract.
    void Refresh();
};

// "העתקת סעיפים כמויות ומחירים לתת פרויקט": items of the current contract,
// with their quantities, prices, analyses, bids and structure, into a
// target contract (TContractCopy::CopyItems). The check boxes keep their
// state from one showing to the next.
class TCopyTpr : public QDialog
{
    Q_OBJECT
public:
    // dm must outlive the dialog.
    explicit TCopyTpr(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *GroupBox4 = nullptr,
              *GroupBox5 = nullptr;
    TCopySourceBoxes Source;
    TSelectSaFrame *SaFrame = nullptr;
    TSelectSpFrame *SpFrame = nullptr;
    TSelectToTprFrame *ToFrame = nullptr;
    QGroupBox *RadioGroup2 = nullptr; // "מחירי"
    QRadioButton *PricesFromBoq = nullptr, *PricesFromBidder = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr; // the bidder
    TNukListBtn *NukListBtn3 = nullptr;
    TNukTable *Tb_pcKblList = nullptr;
    QCheckBox *CheckBox9 = nullptr, *CheckBox8 = nullptr, *CheckBox10 = nullptr, *CheckBox12 = nullptr;
    QCheckBox *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr; // forced chapter, sub-chapter, building
    QCheckBox *CheckBox11 = nullptr, *CheckBox1 = nullptr, *CheckBox6 = nullptr, *CheckBox5 = nullptr,
              *CheckBox7 = nullptr, *CheckBox13 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit3 = nullptr; // quantity factor and rounding
    QLineEdit *Edit2 = nullptr, *Edit4 = nullptr; // price factor and rounding
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // The window's own work when the source contract changed (its filter
    // lists and building controls), and after a copy (its active page).
    std::function<void()> SourceChanged, AfterCopy;

    void FormShow();
    void SetEnglishCaptions();
    void SelectSpUserAction();
    void UpdateTargetSpace();
    void OpenContractorList();
    void RadioGroup2Click();
    void SourceContractChange();
    // The options as the controls hold them.
    TCopyItemsOptions Options() const;
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};
