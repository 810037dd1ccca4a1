#pragma once

#include "ItemPageBar.h"
#include "platform/db/DataSet.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSplitter;
class QTabWidget;
class QWidget;
class TMain;
class TNukGrid;
class TNukListBox;
class TNukListBoxNoDb;
class TNukListBtn;
class TnukColumn;

// The bill-of-quantities page of the sub-project window: the filter panel
// (levels, kinds, spaces, search, totals), the items grid with its
// per-space grid, the item detail panel with its sub-tabs, the matrix view
// with its page bar of spaces, the levels summary and the print menu. The
// controls live on the window's pages (Qt parents own them) and keep the
// design's names as objectName; the page holds no data of its own, only
// the window's and the data module's.
class TBoqPage : public QObject
{
    Q_OBJECT
public:
    explicit TBoqPage(TMain &main);

    // --- the filter panel (Panel3) and the totals
    QFrame *Panel3 = nullptr;
    QFrame *Panel7 = nullptr; // space filters
    QFrame *Panel55 = nullptr;
    QFrame *Panel70 = nullptr;
    QLabel *Label43 = nullptr, *Label43B = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit2B = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr, *NukListBoxNoDb4 = nullptr, *NukListBoxNoDb5 = nullptr,
                    *NukListBoxNoDb6 = nullptr, *NukListBoxNoDb7 = nullptr, *NukListBoxNoDb12 = nullptr,
                    *NukListBoxNoDb10 = nullptr;
    QLineEdit *FilterText = nullptr;
    QPushButton *FilterBtn = nullptr;
    QPushButton *SpeedButton7 = nullptr;  // "פרטים >>"
    QPushButton *SpeedButton10 = nullptr; // "הצג בטבלה"

    // --- regular view
    TNukGrid *NukGrid1 = nullptr;
    TNukGrid *NukGrid2 = nullptr;
    QFrame *Panel13 = nullptr, *Panel27 = nullptr, *Panel17 = nullptr;
    QTabWidget *PageControl3 = nullptr;
    QWidget *Tab_Sa_Properties = nullptr, *Tab_Sa_Bakara = nullptr, *Tab_Sa_Div = nullptr, *Tab_Sa_Rem = nullptr,
            *Tab_Sa_MoreInfo = nullptr, *TabHiyuvKbl = nullptr, *Tab_Sa_tkz = nullptr;
    QLineEdit *MivneTeurEdit = nullptr, *PrkTeurEdit = nullptr, *TatPrkTeurEdit = nullptr;
    QLineEdit *InsertedByEdit = nullptr, *ApprovedByEdit = nullptr, *UpdatedByEdit = nullptr,
              *InsertedOnEdit = nullptr;
    // The "תקציב" tab: the budget clause the item is linked to, and the
    // button of the item-to-budget link dialog.
    QLineEdit *EditTeurSaTkz = nullptr;
    QPushButton *NukListBtn19 = nullptr;
    // The item's resource with its "..." button and quantity factor
    // ("בקרה"), and the contract the item is charged to ("חיוב").
    TNukListBox *NukListBox7 = nullptr;
    TNukListBtn *NukListBtn7 = nullptr;
    TNukListBox *DBEditMashFac = nullptr;
    // The item's control quantity ("בקרה"): silver on a space contract,
    // whose control quantities are entered per space, else the colour of
    // the other edits.
    QLineEdit *DBEditKamM = nullptr;
    TNukListBox *NukListBox16 = nullptr;

    // --- matrix view
    TNukGrid *NukGrid4 = nullptr;
    QFrame *Panel52 = nullptr; // header captions over the matrix columns
    QSlider *TrackBar2 = nullptr;
    // The page bar of items and what it shows: the page's items and the
    // count of all.
    TItemPageBar *TrackBar4 = nullptr;
    QLabel *Label121 = nullptr;
    QPushButton *SpeedButton33 = nullptr, *SpeedButton34 = nullptr;

    // --- levels summary
    QFrame *PanelSikumimAll = nullptr;
    QFrame *SikumimTopPanel = nullptr;
    QFrame *PanelSikumim = nullptr;
    QSplitter *SplitterSikumim = nullptr;
    QPushButton *SpeedButton49 = nullptr, *SpeedButton50 = nullptr;
    TNukGrid *NukGrid32 = nullptr;
    QLineEdit *SikumimAll = nullptr;
    QPushButton *SpeedButton51 = nullptr, *SpeedButton52 = nullptr, *SpeedButton55 = nullptr;
    QRadioButton *PanelSikumim_Opt0 = nullptr, *PanelSikumim_Opt1 = nullptr;

    // --- print menu
    QMenu *Print_KK = nullptr;
    QAction *N102 = nullptr, *N103 = nullptr, *N104 = nullptr, *N174 = nullptr;
    // The BoQ report's mode (0 plain, 1 by items, 2 by spaces, 3
    // consolidated by items) and its no-prices mark, read by the report.
    int ReportMode = 0;

    // --- layout by contract kind
    void ArrangeBoQTabs();
    // The page activation of the regular (matrix false) or matrix view.
    void Activate(bool matrix);

    // --- filters
    void NukListBoxNoDb3Change();
    void NukListBoxNoDb4Change();
    void NukListBoxNoDb5Change();
    void NukListBoxNoDb7Change();
    void NukListBoxNoDb10Change();
    void FilterBtnClick();
    // Enter sets the search down, Escape up; true when the key was taken.
    bool FilterTextKeyPress(int key);
    void NukListBoxNoDb4BeforeHelpListOpen();
    void NukListBoxNoDb10BeforeHelpListOpen();
    // The search text while the search button is down.
    bool SearchActive() const;

    // --- item grid and detail panel
    void SpeedButton7Click();
    void ShowDetailColumns();
    void NukGrid1EditButtonClick(TNukGrid &grid);
    void NukGrid1KeyDown(int &key, Qt::KeyboardModifiers modifiers);
    void NukGrid2KeyDown(int &key, Qt::KeyboardModifiers modifiers);
    void NukGrid1InPlaceMemoKeyDown(TNukGrid &grid, int key, const QString &text);
    void NukGrid1BeforeHelpList();
    // The resource list for the item last shown in the side panels, at the
    // box's button; ends in a silent abort (the box's own list stays shut).
    void NukListBox7BeforeDropDown();
    // The charged-contract list holds the item's project's expense
    // contracts that are not framework contracts.
    void NukListBox16BeforeDropDown();
    // The side panels for the dataset's current item; remembers the
    // dataset as the one last shown.
    void ShowItemMoreInfo(TDataSet &items);
    TDataSet *LastItemDataset() const { return m_lastItems; }
    void PageControl3Change();
    // The link dialog for the item last shown (nothing without a code or a
    // budget module); the tab's text follows a new link.
    void NukListBtn19Click();

    // --- matrix
    void ShowSpacePages(bool visible, int maximum);
    void TrackBar2Change();
    void ShowMatrixItemPages(int itemCount, int position);
    void TrackBar4Change();
    void SpeedButton33Click();
    // Whole-matrix export; returns the workbook's path.
    QString SpeedButton34Click();
    // The grid export the matrix button runs (GridToExcel; tests swap it).
    static std::function<QString(TNukGrid *)> ExportGrid;
    void NukGrid4KeyDown(int &key, Qt::KeyboardModifiers modifiers);
    // The group captions over the matrix: the positions count the matrix's
    // shown fields; the grid, which also holds the detail columns, gets them
    // at its own column numbers once its columns are made.
    void BuildMatrixHeader(const QStringList &captions, const QString &positions);
    void SetUpMatrixGrid(TDataSet &matrix);
    // The item code column of the grid at least as wide as the contract's
    // codes; a wider column keeps its width.
    void FitItemCodeColumn(TNukGrid &grid);
    // The header's groups in the grid's column numbers: each run of detail
    // columns (hidden unless "הצג בטבלה" is down) a group of its own without
    // a caption, so no caption stretches over them or leaves its columns.
    static void MatrixHeaderGroups(const QStringList &captions, const QString &positions,
                                   const QList<bool> &shownField, QStringList &groupCaptions, QString &groupStarts);

    // --- levels summary
    void SetSummaryPanel(bool hidden);
    bool SummaryShowing() const;
    int SummaryMode() const; // 0 filter, 1 indication
    void RebuildSummary(bool force);
    void ExpandSummaryRows(int mode, const QString &mivne, const QString &prk, const QString &tatPrk);
    void ExpandCurrentSummaryRow(int mode);
    void ReopenSummaryAt(const QString &mivne, const QString &prk, const QString &tatPrk);
    void NukGrid32CellClick(TnukColumn &column);
    void SpeedButton51Click();
    void SpeedButton52Click();
    void PanelSikumim_OptClick();

    // --- print menu
    void Print_KKPopup();
    void N102Click();
    void N103Click();
    void N104Click();
    void N174Click();

private:
    void buildFilterPanel();
    void buildRegularView();
    void buildDetailPanel();
    void buildMatrixView();
    void buildSummary();
    void buildPrintMenu();
    void refreshTab();
    void levelChanged(int level);
    void spaceFilterChanged(bool kindOrModel);
    void dockPanels(QWidget *view);
    void drawSummaryCell(TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column, int state);
    void print(int mode);

    TMain &m_main;
    QPointer<TDataSet> m_lastItems;
    QStringList m_matrixCaptions;
    QString m_matrixPositions;
    int m_lastMatrixPage = 0;
    bool m_summaryHidden = true;
};
