#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDM;
class TDBMemo;
class TDataSet;
class TDiziduMain;
class TNukGrid;
class TTotalsStrip;
class TNukListBox;
class TNukNavigator;

// The budget clause card: one clause of Tb_bdgSa edited modally with its
// details, estimate lines and their updates, changes and transfers, the
// contracts charged to it and their bills, and its files. Every control is
// bound to the data module's datasets; the card lays them out, starts
// transfers and contract links, opens a contract in the sub-project window,
// colours the bills and handles the files.
class TbdgSaForm : public QDialog
{
    Q_OBJECT
public:
    // dm and window must outlive the card.
    TbdgSaForm(TDM &dm, TDiziduMain &window, QWidget *parent = nullptr);

    // header
    TNukListBox *DBEdit7 = nullptr, *DBEdit8 = nullptr, *DBEdit3 = nullptr, *DBEdit4 = nullptr, *DBEdit5 = nullptr;
    // The budget window's work month, up to whose end the clause list
    // counts changes (a change dated later shows there from its month on).
    QLabel *MonthLabel = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet5 = nullptr, *TabSheet3 = nullptr,
            *TabSheet4 = nullptr, *TabFiles = nullptr;
    // details
    TNukListBox *DBEdit1 = nullptr, *DBEdit2 = nullptr, *NukListBox1 = nullptr, *NukListBox2 = nullptr,
                *NukListBox3 = nullptr;
    TDBMemo *DBMemo1 = nullptr;
    TNukNavigator *NukNavigator5 = nullptr;
    // estimation, changes, contracts, bills, files
    TNukGrid *NukGrid1 = nullptr, *NukGrid7 = nullptr, *NukGrid2 = nullptr, *NukGrid3 = nullptr,
             *NukGrid6 = nullptr, *NukGrid4 = nullptr, *NukGrid5 = nullptr, *NukGrid8 = nullptr;
    TNukNavigator *NukNavigator1 = nullptr, *NukNavigator2 = nullptr, *NukNavigator3 = nullptr,
                  *NukNavigator6 = nullptr;
    QToolButton *SpeedButton1 = nullptr; // new transfer
    QPushButton *SpeedButton2 = nullptr, *SpeedButton3 = nullptr; // attach, new contract
    TTotalsStrip *HHTotalsPanel = nullptr;

    // Shows the card modally over the current clause; a change made in it
    // refreshes the budget window when it closes.
    void Run();
    bool Showing() const { return m_showing; }
    // The totals of the bill in focus, each under its column of the bills
    // grid ("TotalDBEdit_" + column), as the bills tab shows them.
    void ShowBillTotals(const QList<QPair<QString, QString>> &totals);

    // --- contracts
    // Attaches an existing contract (newContract: defines a new one) through
    // the contract pick list; an empty choice leaves no row.
    void AttachContract(bool newContract);
    // Opens the link row's contract in the sub-project window.
    void OpenContract();
    // The pick list of contracts for the new link row: true when a contract
    // was chosen into it. Tests answer here; none: the pick list.
    static std::function<bool(TbdgSaForm &, bool newContract)> PickContract;

    // --- bills: the tint of a bill row (0xRRGGBB; -1 none): C6D9FF where
    // the difference's sign matches a red-for-difference setting of the
    // contract's kind.
    static int BillRowColour(double hefresh, int contractKind, bool redKind1, bool redKind2);

    // --- files
    // The folder of the clause's copied files (created when missing; throws
    // after a message when it cannot be).
    QString CheckedFilesFolder();
    // Chooses a file for the current file row: copied into the clause's
    // folder as "<file number>.<extension>", or linked where it is.
    void ChooseFile();
    // The full path of a stored file name (names with a folder stay); throws
    // for a name that would leave the clause's folder.
    QString SaFilePath(const QString &fileName) const;
    void OpenFile();
    // The file dialog; tests answer here.
    static std::function<QString(QWidget *parent)> ChooseFileDialog;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void buildHeader(QWidget *parent);
    void buildTabs();
    void formShow();
    void formClose();
    // formClose under a guard; false (the card stays) when it was refused.
    bool closeChecked();
    void bindNavigatorOnEnter(TNukGrid *grid, TNukNavigator *navigator);
    void changesDblClick();

    TDM &m_dm;
    TDiziduMain &m_window;
    bool m_showing = false;
    bool m_closed = false;
    bool m_focusCode = false;
};
