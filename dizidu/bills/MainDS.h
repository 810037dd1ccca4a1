#pragma once

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QWidget;
class TApprovalActions;
class TApprovalEngine;
class TApprovalLists;
class TApprovalTabs;
class TDatabase;
class TDM;
class TExpenseInfoForm;
class THHctrl;
class THlpWithFind;
class TNukGrid;
class TNukListBoxNoDb;
class TNukMonth;
class TNukTable;

// The bill-approval window ("אישור חשבונות"): signers find the bills (or
// contracts) of every visible project that concern them, see the round's
// stations, log and files, act on one or several rows, and print. The
// filters of the top panel rebuild the list at once; the month pickers'
// starting points are kept between runs. The rules live in TApprovalLists,
// TApprovalActions and TApprovalTabs; this class lays them out and routes
// the user's clicks. A refused action shows its message and changes
// nothing further; other errors go to the error dialog.
class TMainDS : public QWidget
{
    Q_OBJECT
public:
    // printer may be null (printing then does nothing); none is owned.
    TMainDS(TDM &dm, TApprovalEngine &engine, THHctrl *printer, QWidget *parent = nullptr);
    ~TMainDS() override;

    TApprovalLists *Lists = nullptr;
    TApprovalActions *Actions = nullptr;
    TApprovalTabs *Tabs = nullptr;
    // The project and contract the pickers open on at the next fill (set
    // by the sub-project window's second menu entry; cleared when used).
    QString RememberedPr, RememberedTpr;
    // The pickers on that project and contract: at the first show, or at
    // once when the window has shown already.
    void PreselectContract(const QString &pr, const QString &tpr);

    // --- top panel
    QWidget *Panel2 = nullptr;
    QGroupBox *RadioGroup3 = nullptr; // mode
    QRadioButton *ModeBills = nullptr, *ModeContracts = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr, *NukListBoxNoDb2 = nullptr, *NukListBoxNoDb4 = nullptr;
    QGroupBox *GroupBox1 = nullptr, *GroupBox5 = nullptr;
    TNukMonth *NukMonth1 = nullptr, *NukMonth2 = nullptr, *NukMonth3 = nullptr, *NukMonth4 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr, *RadioButton4 = nullptr;
    QGroupBox *RadioGroup2 = nullptr; // signatures
    QList<QRadioButton *> SignatureItems;
    QGroupBox *RadioGroup1 = nullptr; // kind
    QList<QRadioButton *> KindItems;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox9 = nullptr;
    QPushButton *SpeedButton1 = nullptr, *SpeedButton16 = nullptr, *SpeedButton3 = nullptr, *SpeedButton13 = nullptr,
                *SpeedButton42 = nullptr, *SpeedButton15 = nullptr, *SpeedButton17 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton29 = nullptr, *SpeedButton14 = nullptr, *SpeedButton12 = nullptr, *SpeedButton2 = nullptr,
                *SpeedButton6 = nullptr;
    QMenu *PopupMenu1 = nullptr; // tools
    QMenu *PopupMenu2 = nullptr; // print
    QAction *N2 = nullptr, *N5 = nullptr, *N11 = nullptr, *N6 = nullptr;
    QAction *N1 = nullptr, *MenuItem1 = nullptr, *N3 = nullptr, *N4 = nullptr, *N10 = nullptr, *N8 = nullptr,
            *N9 = nullptr;

    // --- lists and tabs
    QSplitter *Splitter = nullptr;
    TNukGrid *NukGrid1 = nullptr, *GridHoz = nullptr;
    TNukGrid *NukGrid4 = nullptr; // new items of the bill
    // The expenses tab of customers 1000 and 1070: the shared expenses
    // panel docked in TabSheet3, showing the expense order of the bill's
    // contract (its ExpensePr, ExpenseOrderNum, ExpenseSaif, ExpenseGrp);
    // nullptr for other customers.
    QPointer<TExpenseInfoForm> ExpensePanel;
    void ShowExpenseOrder();
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet5 = nullptr;
    QList<QPair<QString, QLabel *>> Figures; // bill figures of the details tab
    TNukGrid *NukGrid2 = nullptr, *NukGrid3 = nullptr, *NukGrid5 = nullptr, *NukGrid6 = nullptr,
             *GuaranteesGrid = nullptr;
    QPushButton *SpeedButton5 = nullptr, *SpeedButton8 = nullptr, *SpeedButton11 = nullptr;

    // Rebuilds the list of the current mode from the filters.
    void RefreshLists();
    // The keys (Pr, Tpr, Num) of the rows the user selected (empty: the
    // current row alone).
    QList<QVariantList> SelectedKeys() const;
    // Prints the current row (summary only when asked) in the last mode set.
    void PrintRow(bool print, bool summaryOnly);
    void PrintSelectedRows(bool summaryOnly);
    // A double-click's print, by the user's default choice.
    void PrintDefault();
    void SetMode(int mode);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTopPanel();
    void buildButtons(QWidget *bar);
    void buildGrids();
    void buildTabs();
    void fillProjectList();
    void fillContractList();
    void fillContractorList();
    void readFilters();
    void applyModeVisibility();
    void rowChanged();
    void showFigures();
    void monthChanged(TNukMonth &sender);
    void setupStationColumns(TNukGrid &grid);
    // The lists' columns, with one per approval station as read now.
    void setupListColumns();
    template <typename F> void guarded(F action);
    TDM &m_dm;
    TApprovalEngine &m_engine;
    THHctrl *m_printer;
    TNukTable *m_prList = nullptr, *m_tprList = nullptr, *m_kblList = nullptr;
    THlpWithFind *m_prHelp = nullptr, *m_tprHelp = nullptr, *m_kblHelp = nullptr;
    bool m_firstShow = true;
    QList<QPair<int, QString>> m_stations; // the stations the columns show
    bool m_adjusting = false;
    int m_printMode = 0;
    QString m_lastKey;
    // The control tab: the resource control grid of the current row, loaded
    // while that tab is the one shown.
    void PageControl1Change();
};

// The program's bill-approval window, made on first use with the program's
// approval engine (the message form and reject dialog as its questions) and
// print controller, then kept and shown maximised again each time.
TMainDS *ShowBillApprovalWindow(TDM &dm);
// Ends the window, its engine and controller (before the data module goes).
void DestroyBillApprovalWindow();
// The program's approval engine and bill printer (the approval window's)
// handed to the data module's bills facet for the sub-project window's
// bills tabs: approval rounds and the bill's PDF work there too. Ended by
// DestroyBillApprovalWindow.
void InstallBillProgramServices(TDM &dm);
// The window with its pickers on the sub-project window's project and
// contract (its second menu entry).
TMainDS *ShowBillApprovalWindowFor(TDM &dm, const QString &pr, const QString &tpr);
