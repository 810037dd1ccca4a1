#pragma once

#include <QObject>

class QEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class TDBCheckBox;
class TDBRadioGroup;
class TMain;
class TNukListBox;
class TNukListBtn;
class TSubprojectPage;

// The settings page (TabPratim) of the working window: how the contract's
// item codes are built and shown, its kind and classification, spaces,
// display precision and rounding, approval-round kind and, for a framework
// contract, its total, default contractor and currencies. Every control is
// bound to the data module's Ds_Tpr; the contract's own rules are the data
// module's. The controls keep their design names as object names.
class TSettingsPage : public QObject
{
    Q_OBJECT
public:
    TSettingsPage(TMain &window, TSubprojectPage &page);

    // --- code format
    QGroupBox *GroupBoxCodeFormat = nullptr;
    TNukListBox *DBEdit5 = nullptr; // DfltSa
    TDBCheckBox *DBCheckBox21 = nullptr;
    QFrame *Panel57 = nullptr; // the code levels
    TDBCheckBox *DBCheckBox1 = nullptr, *DBCheckBox2 = nullptr, *DBCheckBox3 = nullptr, *DBCheckBox4 = nullptr;
    TNukListBox *DBEdit1 = nullptr, *DBEdit2 = nullptr, *DBEdit3 = nullptr, *DBEdit4 = nullptr;
    // --- advanced
    QFrame *Panel59 = nullptr;
    TNukListBox *NukListBox3 = nullptr; // resource
    TNukListBtn *NukListBtn8 = nullptr;
    TDBCheckBox *DBCheckBox5 = nullptr; // by spaces
    TDBCheckBox *DBCheckBox6 = nullptr;
    TDBRadioGroup *DBRadioGroup1 = nullptr; // kind
    TDBCheckBox *DBCheckBox12 = nullptr;
    TDBRadioGroup *DBRadioGroup3 = nullptr; // classification
    QGroupBox *GroupBox23 = nullptr;        // back to back
    TDBCheckBox *DBCheckBox23 = nullptr;
    TNukListBox *DBEdit60 = nullptr;
    QFrame *Panel62 = nullptr;
    TNukListBox *NukListBox15 = nullptr;
    TNukListBtn *NukListBtn32 = nullptr;
    // --- display and rounding
    TNukListBox *DBEdit9 = nullptr, *DBEdit10 = nullptr, *DBEdit13 = nullptr, *DBEdit47 = nullptr,
                *DBEdit58 = nullptr, *DBEdit40 = nullptr, *DBEdit46 = nullptr;
    // --- framework and currencies
    QGroupBox *GroupBox13 = nullptr;
    TNukListBox *DBEdit48 = nullptr; // TotalMisgeret
    TNukListBtn *NukListBtn30 = nullptr;
    TNukListBox *DBEdit59 = nullptr; // Hoz_KblName
    TNukListBtn *NukListBtn29 = nullptr;
    QGroupBox *GroupBox14 = nullptr;
    TNukListBox *NukListBox11 = nullptr, *NukListBox12 = nullptr;
    TNukListBtn *NukListBtn20 = nullptr, *NukListBtn21 = nullptr;
    TDBCheckBox *DBCheckBox9 = nullptr; // framework contract
    QFrame *LogoPanel = nullptr;

    // --- reactions
    void DBCheckBox1Click();
    void DBRadioGroup1Click(bool byUser);
    void DBCheckBox9Click();
    void DBCheckBox23Click();
    void NukListBtn29Click();
    void NukListBtn30Click();
    // Alt+Down and Delete of the contractor's name; true when used.
    bool DBEdit59KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void NukListBox3BeforeDropDown();
    // Enables or disables the code-level panel's controls.
    void SetCodeLevelsEnabled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TNukListBox *edit(QWidget *parent, const char *name, const char *field);
    TDBCheckBox *check(QWidget *parent, const char *name, const QString &caption, const char *field);
    TNukListBtn *listButton(QWidget *parent, const char *name, TNukListBox *box);
    void enterControl(QWidget *control);
    void setEnabledWithColour(QWidget *control, bool enabled);

    TMain &m_window;
    TSubprojectPage &m_page;
};
