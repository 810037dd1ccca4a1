#pragma once

#include "ItemPageBar.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class TField;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class QWidget;
class TDataSet;
class TMain;
class TNukGrid;
class TnukColumn;

// The execution-report page of the sub-project window: the regular view
// (the items of the bill being reported, with the current item's lines per
// space) and the matrix view (items by spaces, one completion per cell),
// the bill number boxes, the display modes and the totals panel. The report
// rows, their rules and their writing are the data module's; the page only
// shows them, picks the bill and passes the user's shortcuts on. Controls
// live on the window's pages (Qt parents own them) and keep the design's
// names as objectName.
class TDivPage : public QObject
{
    Q_OBJECT
public:
    explicit TDivPage(TMain &main);

    // --- regular view
    QFrame *Panel6 = nullptr; // the view's bar
    QLineEdit *Edit1 = nullptr;
    QToolButton *UpDown1Up = nullptr, *UpDown1Down = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QRadioButton *RadioGroup1Items[3] = {};
    QCheckBox *CheckBox11 = nullptr;
    QFrame *NukGrid6Head = nullptr, *NukGrid9Head = nullptr;
    TNukGrid *NukGrid6 = nullptr;
    TNukGrid *NukGrid9 = nullptr;

    // --- matrix view
    QFrame *Panel14 = nullptr; // the view's bar
    QLineEdit *Edit3 = nullptr;
    QToolButton *UpDown2Up = nullptr, *UpDown2Down = nullptr;
    QLineEdit *Edit4 = nullptr;
    QGroupBox *RadioGroup8 = nullptr;
    QRadioButton *RadioGroup8Items[2] = {};
    QCheckBox *CheckBox10 = nullptr;
    QSlider *TrackBar1 = nullptr;
    // The page bar of items (pages of MatrixItemsPerPage items) and what
    // it shows: the page's items and the count of all.
    TItemPageBar *TrackBar3 = nullptr;
    QLabel *Label120 = nullptr;
    static constexpr int MatrixItemsPerPage = 100;
    void ShowMatrixItemPages(int itemCount, int position);
    // A page bar of items of MatrixItemsPerPage and its text, as the pages
    // of either matrix show them: hidden with a single page.
    static void ShowItemPages(QSlider &bar, QLabel &label, int itemCount, int position);
    QFrame *NukGrid3Head = nullptr;
    TNukGrid *NukGrid3 = nullptr;

    // --- the totals of the bill (moves between the two bars)
    QFrame *Panel46 = nullptr;
    QFrame *Panel78 = nullptr;
    QLineEdit *Edit11 = nullptr; // this month
    QLineEdit *Edit12 = nullptr; // cumulative
    QPushButton *NukListBtn36 = nullptr;

    // The page activation of the regular (matrix false) or matrix view.
    void Activate(bool matrix);
    // The regular view stands on the main pages (ordinary contract) or in
    // the page's own page control next to the matrix (space contract).
    void ShowExecutionReportLayout(bool matrix);

    // --- the bill number
    // Only digits pass; every other character, Backspace included, is
    // dropped. True when the key was dropped.
    static bool BillNumberKeyPress(int key, const QString &text);
    void Edit1Change();
    void Edit3Change();
    // Both boxes at the contract's last bill + 1, their change events left
    // out; that number becomes the selected bill. Nothing is reopened.
    void SyncBillNumberEdits();

    // --- display modes and totals
    int ReportMode() const; // 0 cumulative, 1 monthly, 2 cumulative percent
    void RadioGroup1Click();
    void RadioGroup8Click();
    void CheckBox11Click();
    void CheckBox10Click();
    void NukListBtn36Click();
    bool TotalsShowing() const;

    // --- grids
    void NukGrid6Enter();
    void NukGrid9Enter();
    void NukGrid3Enter();
    void NukGrid6KeyDown(int &key, Qt::KeyboardModifiers modifiers);
    void NukGrid9KeyDown(int &key, Qt::KeyboardModifiers modifiers);
    void NukGrid6AfterExitLastColumn();
    void NukGrid9AfterExitLastColumn();
    void TrackBar1Change();
    void TrackBar3Change();

    // --- matrix cells
    // The space number of a matrix column ("Sp_12" → 12); 0 for others.
    static int SpaceColumnNumber(const QString &fieldName);
    // The fill of a space cell that is not selected: light green with this
    // bill's report, white where the item has a quantity in the space,
    // grey elsewhere.
    static QColor SpaceCellColor(double reported, double applies);
    void NukGrid3KeyPress(QChar &key);
    void NukGrid3CellClick(TnukColumn &column);
    void NukGrid3KeyDown(int &key, Qt::KeyboardModifiers modifiers);
    // The completion written (or cleared) in the column on every row; the
    // rows the data module refused are counted and the user told how many.
    // Returns that count.
    int FillMatrixColumn(const QString &fieldName, bool clear);
    // The same, once the grid's click or key is handled, with the totals.
    void fillMatrixColumnLater(const QString &fieldName, bool clear);
    void SetUpReportMatrix(TDataSet &matrix, const QStringList &captions, const QString &positions, bool rebuildPanels);

private:
    void buildRegularView();
    void buildMatrixView();
    void buildTotals();
    void applyReportColumns();
    void dockTotals(bool matrix);
    void billNumberChanged(QLineEdit *box, bool matrix);
    void stepBill(QLineEdit *box, int step);
    // The matrix's code column wide enough for the whole code.
    int codeColumnWidth(const TField &code) const;

    TMain &m_main;
    bool m_syncing = false;
    QStringList m_matrixCaptions;
    QString m_matrixPositions;
};
