#pragma once

#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TDM;
class TSelectSaFrame;
struct TItemChoice;

// The shape the tools inside a contract share: an items frame, the tool's
// own controls, OK and Cancel. OK runs the tool (TInContractTools checks
// and writes in one transaction), says "בוצע.", refreshes the contract's
// datasets and the window's page, and closes; a refusal or an error keeps
// the dialog open.
class TInContractDialog : public QDialog
{
    Q_OBJECT
public:
    // dm must outlive the dialog.
    TInContractDialog(TDM &dm, const QString &objectName, const QString &caption, QWidget *parent);

    TSelectSaFrame *SaFrame = nullptr; // the items (created by AddItemsFrame)
    QPushButton *BitBtn1 = nullptr;    // OK
    QPushButton *BitBtn2 = nullptr;    // Cancel
    // Run after a tool that changed the contract (the window reopens its
    // page).
    std::function<void()> AfterRun;

    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
    // The items frame: in the dialog's body, or owned by the given group
    // that places it itself.
    void AddItemsFrame(QWidget *into = nullptr);
    // A group of options.
    QGroupBox *AddGroup(const QString &title, const char *name);
    // A row "label [box]" in a group's grid; returns the box.
    QLineEdit *AddEdit(QGroupBox *group, int row, int column, const QString &label, const char *name, QLabel **labelOut = nullptr);
    // The items frame's choice; nothing chosen gives an empty choice, which
    // the tools refuse.
    TItemChoice ItemChoice() const;
    virtual void FormShow();
    // The tool itself; throws to keep the dialog open.
    virtual void Run() = 0;
    // After "Done." and before the refresh.
    virtual void AfterDone() {}
    // False for a tool whose change the open datasets need not see.
    virtual bool RefreshesContract() const { return true; }

    TDM &m_dm;
    QVBoxLayout *Body = nullptr;
};
