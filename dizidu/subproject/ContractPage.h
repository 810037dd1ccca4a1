#pragma once

#include <QObject>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TDBCheckBox;
class TDBRadioGroup;
class TMain;
class TNukGrid;
class TNukListBox;
class TNukListBtn;
class TSubprojectPage;

// The contract tab ("חוזה") of the sub-project window: the contract row's
// terms on its general page and the lists that hang from the contract
// (advances, reductions, discounts, files, budget frame and links, the
// customer's details, guarantees) on inner pages shown as button-style
// tabs. The rules of the fields are the data module's; the page holds the
// pick lists, the advance approval, the file attachment and the link
// actions. Controls keep the design's object names.
//
// The budget pages ("מסגרת תקציב", "קישור לתקציב") show their controls
// disabled with a tooltip: their lists belong to the budget data module,
// which does not exist yet; their actions (BudgetLinkActions) are built.
class TContractPage : public QObject
{
    Q_OBJECT
public:
    TContractPage(TMain &main, TSubprojectPage &page);

    QTabWidget *PageControl2 = nullptr;
    QWidget *TabHoz_Klali = nullptr, *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabHozHan = nullptr,
            *Tab_HozFiles = nullptr, *Tab_tkz = nullptr, *Tab_tkz2 = nullptr, *TabMore = nullptr,
            *TabArvut = nullptr;

    // --- general page
    TNukListBox *DBEdit12 = nullptr; // contractor name
    TNukListBtn *NukListBtn11 = nullptr;
    TNukListBox *NukListBox4 = nullptr; // status
    TNukListBox *NukListBox13 = nullptr; // resource
    TNukListBox *DBEdit15 = nullptr; // base index value
    TNukListBox *DBEdit50 = nullptr; // engagement
    TNukListBtn *NukListBtn24 = nullptr;
    QLineEdit *EditHitkashrutTeur = nullptr; // the engagement's description
    TNukListBox *DBEditLuzStart = nullptr, *DBEditLuzFinish = nullptr;
    QPushButton *NukListBtn27 = nullptr, *NukListBtn28 = nullptr;
    TDBCheckBox *DBCheckBox13 = nullptr; // escalation
    QGroupBox *GroupBoxHit = nullptr; // the escalation group
    QLabel *LabelMddTarBasis = nullptr;
    QGroupBox *GroupBox15 = nullptr; // engagement
    TDBRadioGroup *DBRadioGroup2 = nullptr; // limit of executed quantities
    TDBRadioGroup *DBRadioGroupHithashbenot = nullptr, *DBRadioGroupOfenTash = nullptr,
                  *DBRadioGroupB2B = nullptr;

    // --- advances
    TNukGrid *NukGrid7 = nullptr;
    QPushButton *SpeedButton15 = nullptr, *SpeedButton35 = nullptr, *SpeedButton45 = nullptr;
    // --- reductions and discounts
    TNukGrid *NukGrid8 = nullptr, *NukGrid12 = nullptr, *NukGrid13 = nullptr, *NukGrid14 = nullptr;
    // --- files and guarantees
    TNukGrid *NukGrid15 = nullptr, *NukGrid35 = nullptr, *NukGrid34 = nullptr;
    QPushButton *SpeedButton17 = nullptr;
    QMenu *GetFilePopupMenu = nullptr, *GetArvutFilePopupMenu = nullptr;
    // --- budget
    TNukGrid *NukGrid16 = nullptr, *NukGrid17 = nullptr, *NukGrid18 = nullptr;
    QPushButton *SpeedButton18 = nullptr, *SpeedButton19 = nullptr, *SpeedButton20 = nullptr, *SpeedButton31 = nullptr;
    QWidget *CheckBox3 = nullptr;
    // "הצג" of the budget-link page: all, not linked, linked, not for
    // linking, over-covered.
    QList<QRadioButton *> RadioGroup5Items;
    int RadioGroup5Index() const;
    // --- customer's details
    TNukListBox *DBEdit36 = nullptr;

    // The page's share of the window's page activation: advances,
    // reductions, discounts and files reopened, then the inner page.
    void Activate();
    // Posts the toolbar's data source when it is being edited.
    bool PageControl2Changing();
    void PageControl2Change();

    void DBCheckBox13Click();
    void NukListBtn11Click();
    // Delete clears the contractor's name; Alt+Down opens the list.
    bool DBEdit12KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void NukListBtn24Click();
    // The engagement's description from the company database (customers
    // 1000 and 1070); empty without an engagement.
    void ShowEngagementDescription();
    bool DBEdit50KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void NukListBox13BeforeDropDown();
    void PickScheduleDate(const char *field, QPushButton *button, TNukListBox *box);
    void NukListBox4Exit();
    void DBRadioGroup2Click();

    void SpeedButton35Click();
    void SpeedButton45Click();

    void NukGrid15EditButtonClick();
    void NukGrid34EditButtonClick();
    // Attach a local file / a scanned page to the current contract file.
    void N188Click();
    void N189Click();
    void N195Click();
    void N196Click();
    void SpeedButton17Click();
    void NukGrid34DblClick();

    // The budget-link page's actions on the rows selected in NukGrid18 (the
    // current row when none is selected).
    QList<struct TBudgetLinkRow> SelectedLinkRows() const;
    void SpeedButton19Click();
    void SpeedButton20Click();
    void SpeedButton31Click();
    void CheckBox3Click(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGeneral();
    void buildAdvances();
    void buildLists();
    void buildBudget();
    void watchToolbar(QWidget *control, bool grid);
    QString chooseLocalFile();

    TMain &m_main;
    TSubprojectPage &m_page;
    bool m_wasCheckingStatus = false;
};
