#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDM;
class TNukListBoxNoDb;
class TNukListBtn;
class TSelectSaFrame;

// "עדכון מאפיני סעיפים": the attributes, quantities, prices and control
// quantities of some or all items of the current contract's live version
// changed in one transaction (the quantities of a contract by spaces in
// each of its spaces too), with the over-100 list rebuilt in the same
// transaction. Factors and values are read as numbers in the user's
// notation and reach the statements only as numeric parameters; a text that
// is not a number is refused before anything is written.
class TUpdateSaInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateSaInfo(TDM &dm, QWidget *parent = nullptr);

    TSelectSaFrame *SaFrame = nullptr;
    // "התיקרות", "עכבון", "מקדמות", "הפחתות", "לסיכום", "הנחות": "ללא שינוי",
    // "כן", "לא".
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr,
              *ComboBox5 = nullptr, *ComboBox6 = nullptr;
    QComboBox *ComboBox7 = nullptr; // resource: "ללא שינוי", "בחירה"
    QComboBox *ComboBox8 = nullptr; // final control quantity
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr;
    TNukListBtn *NukListBtn1 = nullptr;
    // Quantity, price and control quantity: "ללא שינוי", "הכפל ב-",
    // "אלץ ערך-", "מחק אפסים", "מחק" (and "הכפל חוזה ב-" for the control).
    QGroupBox *RadioGroup1 = nullptr, *RadioGroup3 = nullptr, *RadioGroup2 = nullptr;
    QButtonGroup *RadioGroup1Items = nullptr, *RadioGroup3Items = nullptr, *RadioGroup2Items = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr; // quantity factor and value
    QLineEdit *Edit6 = nullptr, *Edit7 = nullptr; // price factor and value
    QLineEdit *Edit4 = nullptr, *Edit3 = nullptr, *Edit5 = nullptr; // control factor, value, contract factor
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    // The resource pick list at a screen point, writing its choice's
    // description into the box (the sub-project window's).
    std::function<void(int x, int y, QLineEdit *box)> PickResourceAt;
    // After a committed update: the window refreshes its active page.
    std::function<void()> AfterUpdate;

    // Every choice back to "ללא שינוי", the edits emptied, the frame reset.
    void ResetChoices();
    void SetEnglishCaptions();
    void BitBtn1Click();
    // The statements for the chosen items (the checks of the typed numbers
    // first), run on the module's connection; the caller holds the
    // transaction.
    void ApplyUpdate();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
    QList<QComboBox *> m_flagBoxes;
    void ComboBox7Change();
};
