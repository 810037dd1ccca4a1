#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class TDM;
class TDataSet;
class TDataSource;
class TNukGrid;
class TNukNavigator;
class TQuery;

// The base budget's quick entry, docked in the budget window's work area:
// one grid of the project's budget groups as header rows, each followed by
// its clauses with a single estimation line (quantity x price x factor).
// The page keeps the shown order by renumbering groups and clauses while
// automatic numbering is on, moves rows up and down, and shows the
// project's expenses, its income before VAT from the apartments and the
// profit under the total column.
//
// The rows live in the session table TmpTahshivForm; a posted or deleted
// row is written to bdgGrp / bdgSa / bdgTahshiv by the page and the table
// is rebuilt. Without the right UpdateDiziduTkz nothing can be changed.
// Refusals show their message and abandon the action; database errors go
// to the error window and the grid keeps what it showed.
class TTahshivForm : public QWidget
{
    Q_OBJECT
public:
    explicit TTahshivForm(TDM &dm, QWidget *parent = nullptr);
    ~TTahshivForm() override;

    // The project shown; set before showing (FormShow shows it again).
    QString Pr;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QCheckBox *CheckBox1 = nullptr; // automatic numbering
    QLineEdit *Edit1 = nullptr;     // search text
    QToolButton *SearchBtn = nullptr;
    TNukNavigator *NukNavigator1 = nullptr;
    QToolButton *SpeedButton1 = nullptr; // down
    QToolButton *SpeedButton2 = nullptr; // up
    TNukGrid *NukGrid1 = nullptr;
    QFrame *TotalsPanel = nullptr;
    QLineEdit *TotOutcome = nullptr, *TotIncome = nullptr, *TotProfit = nullptr;
    QLabel *LabelOutcome = nullptr, *LabelIncome = nullptr, *LabelProfit = nullptr;
    TQuery *Tb = nullptr;
    TDataSource *Ds = nullptr;

    // Reads the numbering choice, rebuilds the rows, applies the right.
    void FormShow();
    bool ReadAutoNumbering();
    void BuildWorkTable();
    void OpenWorkTable();
    // Renumbers (while automatic numbering is on) and stands on the same
    // row again.
    void Renumber();
    void SaveRow();
    void ShiftRow(int step);
    // Rebuilds and stands on the group code or clause number.
    void Reload(bool isGrp, qint64 grp, qint64 sa);
    // The move buttons: automatic numbering required.
    void MoveDown();
    void MoveUp();
    void PlaceTotals();
    bool SearchActive() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDM &m_dm;
    bool m_readOnly = false;
    // Where an insert began: at the last row, and that row's codes.
    bool m_insertAtEnd = false;
    QVariant m_insertGrp, m_insertSaDisp;
    bool m_reloading = false;
    // Opens the rows (read again from the budget when rebuild) and stands
    // on the group code or clause number.
    void standOn(bool isGrp, qint64 grp, qint64 sa, bool rebuild);
    void buildWindow();
    void buildDataset();
    void applyEnglishCaptions();
    void beforeInsert(TDataSet &ds);
    void newRecord(TDataSet &ds);
    void beforeEdit(TDataSet &ds);
    void beforePost(TDataSet &ds);
    void afterPost(TDataSet &ds);
    void beforeDelete(TDataSet &ds);
    void afterDelete(TDataSet &ds);
    void lineChange();
    void showTotals();
    void searchToggled();
    bool requireAutoNumbering();
    void run(const std::function<void()> &fn);
};
