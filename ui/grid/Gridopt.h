#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDataSet;
class TField;
class TNukGrid;

// The grid options window: a small stay-on-top window over the grid that
// opened it, with tabs to show the records containing a text, add filter
// conditions on the current column (by the current value, by values picked
// from the column's distinct values, by comparisons; new, and, or), sort by
// the column, print chosen columns with sums, save the grid's sort, filter
// and print choices under a name (table "customrep" of the grid's database)
// and restore them, and count the records shown against those the grid
// could show. One window at a time; it frees itself when closed.
class Tgridopt : public QDialog
{
    Q_OBJECT
public:
    explicit Tgridopt(QWidget *parent = nullptr);
    ~Tgridopt() override;

    void SetGrid(TNukGrid *grid);
    TNukGrid *Grid() const;

    // Takes the grid's dataset and fills the print lists from its columns.
    void Resetstate();
    // Takes the grid's current field.
    void ResetCol();
    // Hands the condition to the grid; mode 0 new (keeping the grid's
    // starting filter), 1 and, 2 or.
    void FilterGrid(const QString &condition, int mode);
    int Mode() const;
    void SetMode(int mode);
    void BitBtn4Click(); // by selection
    void BitBtn5Click(); // except selection
    void FilterByComparisons();
    void SortBySelection();
    void RefreshStatistics();
    void PrintGrid();
    // Saves under NameEdit's text; false after "קיים כבר" or a failure.
    bool SaveState();
    // Restores the state of that name; false when there is none.
    bool RestoreState(const QString &name);
    QStringList SavedStateNames();
    void DeleteState(const QString &name);
    // Opens the values list of the current column (advanced filter).
    void ShowValues(bool on);

    QTabWidget *PageControl;
    // find
    QLineEdit *ContainsEdit;
    QCheckBox *ContainsCheck;
    // filter
    QPushButton *BitBtn4;
    QPushButton *BitBtn5;
    QPushButton *CancelFilterBtn;
    QPushButton *AdvancedBtn;
    QRadioButton *NewRadio;
    QRadioButton *AndRadio;
    QRadioButton *OrRadio;
    QListWidget *ValuesList;
    QCheckBox *BiggerCheck;
    QCheckBox *SmallerCheck;
    QCheckBox *EqualCheck;
    QCheckBox *StartCheck;
    QLineEdit *BiggerEdit;
    QLineEdit *SmallerEdit;
    QLineEdit *EqualEdit;
    QLineEdit *StartEdit;
    QPushButton *FilterBtn;
    // sort
    QPushButton *SortBtn;
    // print
    QListWidget *all;
    QListWidget *selected;
    QListWidget *all2;
    QListWidget *sikum;
    QPushButton *ToSelectedBtn;
    QPushButton *FromSelectedBtn;
    QPushButton *ToSikumBtn;
    QPushButton *FromSikumBtn;
    QPushButton *PrintAdvancedBtn;
    QCheckBox *LandscapeCheck;
    QLineEdit *TitleEdit;
    QPushButton *PrintBtn;
    // save and restore
    QLineEdit *NameEdit;
    QPushButton *SaveBtn;
    QListWidget *StatesList;
    QPushButton *RestoreBtn;
    QPushButton *DeleteStateBtn;
    // statistics
    QLineEdit *RecordsEdit;
    QLineEdit *TotalEdit;

    TDataSet *CurrentDataSet() const;
    TField *CurrentField() const { return m_field; }
    TField *CurrentKeyField() const { return m_keyField; }
    bool GridPrinting() const { return m_printing; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The print itself, over the rows the grid holds at the time.
    void PrintGridRows();
    void tabChanged();
    void place();
    void setHeight(int height);
    void containsToggled(bool on);
    bool openStates();
    QString ownerName() const;
    void moveItem(QListWidget *from, QListWidget *to);
    QString distinctValuesSql() const;

    QPointer<TNukGrid> m_grid;
    QPointer<TDataSet> m_dataSet;
    TField *m_field = nullptr;
    TField *m_keyField = nullptr;
    QString m_containsText;
    bool m_printing = false;
    bool m_statesReady = false;
    std::vector<QVariant> m_values;
};

// The open window, or nullptr.
Tgridopt *GridOptionsWindow();
// The window for the grid, created when missing (not shown), bound to it
// with its state and column taken (the grid menu's filter items).
Tgridopt &GridOptionsFor(TNukGrid &grid);
// Closes the window when it is showing, else opens it for the grid.
void ShowGridOptions(TNukGrid &grid);
// Makes the grid's Options item and F12 open the window.
void InstallGridOptions();

// Column k of a grid print: the widths scaled to fill 90 % of the page and
// the left edges placed from the right (the first printed column at the
// right).
struct TPrintColumn
{
    double Left;
    double Width;
};
std::vector<TPrintColumn> GridPrintColumns(const std::vector<int> &gridWidths, double pageWidth);
