#pragma once

#include "ContractCopy.h"

#include <QFrame>
#include <functional>

class QGroupBox;
class QLineEdit;
class QRadioButton;
class TDM;
class TNukListBoxNoDb;
class TNukListBtn;
class TNukTable;

// A set of spaces of the current project: by space model, by space kind,
// picked in the spaces picker, or all. GetSpInList hands the choice on as a
// bound list (TSpaceChoice); SingleSpaceChosen says whether exactly one
// space was picked. Enabled only while the current contract is handled by
// spaces.
class TSelectSpFrame : public QFrame
{
    Q_OBJECT
public:
    // dm must outlive the frame.
    explicit TSelectSpFrame(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *RadioGroup2 = nullptr;
    QRadioButton *Items[4] = {}; // by model, by kind, picked, all
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // model
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr; // kind
    QLineEdit *Edit1 = nullptr;                 // the picked spaces as read
    TNukListBtn *NukListBtn2 = nullptr, *NukListBtn3 = nullptr, *NukListBtn4 = nullptr;
    TNukTable *Tb_Dgamim = nullptr, *Tb_Sugim = nullptr;

    // The picked spaces as the picker shows them ("()" before any pick,
    // "('')" when it closed with none) and as codes.
    QString ChosenSpaces = QStringLiteral("()");
    QStringList ChosenList;
    bool SingleSpaceChosen = false;
    std::function<void()> OnUserAction;

    // The program's spaces picker: fills the picked codes and their shown
    // list. Without one the frame lists the project's spaces itself.
    static std::function<bool(TDM &, QWidget *, QStringList &, QString &)> PickSpaces;

    int ItemIndex() const;
    void SetItemIndex(int index);
    void Prepare();
    TSpaceChoice GetSpInList() const;
    // Refuses an incomplete choice (message, silent abort).
    void CheckChoice() const;
    void SetEnglishCaptions();
    void RadioGroup2Click();
    void NukListBtn4Click();

private:
    TDM &m_dm;
};
