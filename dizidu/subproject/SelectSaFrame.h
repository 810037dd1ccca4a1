#pragma once

#include <QGroupBox>
#include <QStringList>

class QLineEdit;
class QRadioButton;
class TDM;
class TNukListBtn;

// "סעיפים": the items a contract tool works on, either the ones picked in
// the item picker ("בחירה") or all the contract's items ("כולם"). Neither is
// chosen when the frame is made. The picked codes are handed on as a list
// (the tools bind them), never as SQL text.
class TSelectSaFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit TSelectSaFrame(TDM &dm, QWidget *parent = nullptr);

    QRadioButton *Choose = nullptr; // "בחירה"
    QRadioButton *All = nullptr;    // "כולם"
    QLineEdit *Edit2 = nullptr;     // the picked list as text
    TNukListBtn *NukListBtn5 = nullptr;
    QStringList ChosenList;

    // Empties the picked list; the radio choice stays.
    void Reset();
    void RadioGroup1Click();
    void NukListBtn5Click();
    bool AllSelected() const;
    bool NothingChosen() const;
    void SetEnglishCaptions();

private:
    TDM &m_dm;
};
