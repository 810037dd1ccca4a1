#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <QList>
#include <memory>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TDataSource;
class TNukGrid;
class TNukTable;
class TOrderRep;

namespace Zudevu {

class TDM;
class THafakaForm2;

// "הפקת הזמנות ספק": turns approved site-order lines into numbered supplier
// orders. The list is the data module's Tb_Zudevu narrowed (through its
// condition slot, values bound) to new, twice-approved lines with a price
// and a supplier and no model, by the chosen project and supplier.
//
// A run is one transaction: it locks its lines and checks again that each is
// still new, approved and priced (a line that another run produced stops the
// run, named in the message), then writes one run row, one supplier order
// per (project, supplier) and the stamps of every line. Any failure rolls it
// all back and is shown; nothing is half-written.
class THafakaForm : public QDialog
{
    Q_OBJECT
public:
    explicit THafakaForm(TDM &dm, QWidget *parent = nullptr);
    ~THafakaForm() override;

    // --- the selection
    QString ChosenPr;  // '' "<כולם>"
    int ChosenSpk = 0; // 0 "<כולם>"
    void BuildSelection();
    // The Ord of the lines selected in the grid.
    QList<int> SelectedOrds() const;
    // Quantity × price of the lines, "#,###"; '' for fewer than two lines.
    QString SelectionTotalText(const QList<int> &ords) const;

    // --- the run
    // 1: one running number; any other value: numbers per (project,
    // supplier). A setting that cannot be read counts as 0.
    int GetSpkOrderFormat() const;
    // Produces the lines' supplier orders; returns the run number, 0 when
    // nothing was selected or the run failed (its message shown).
    int Produce(const QList<int> &ords);
    int LastHafaka = 0;

    TNukTable *tb_SpkZudevu = nullptr; // owned (child)
    TNukTable *Tb_Hafaka = nullptr;
    TDataSource *Ds_SpkZudevu = nullptr;
    TNukGrid *NukGrid2 = nullptr;
    QComboBox *NukListBoxNoDb1 = nullptr, *NukListBoxNoDb2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn5 = nullptr;
    THafakaForm2 *Review = nullptr; // owned (child)

    // "עדכון הערה": the line's remark, written at once (at most 50).
    void UpdateLineRemark(int ord, const QString &remark);
    // The pop-up menu's "עדכון הערה": asks for the current line's remark
    // (its present one offered) and writes it; Cancel writes nothing.
    void AskLineRemark();
    // The question (tests replace it): false for Cancel.
    std::function<bool(QString &remark)> AskRemark;
    QMenu *PopupMenu1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillChoices();
    void runClicked();
    TDM &m_dm;
    bool m_loading = false;
};

// "הזמנות ספק": the supplier orders of the last run with their lines; the
// remark and delivery address of an order are edited in place, an order may
// be deleted again (its lines unlinked unless one was received), and the
// run's orders are printed.
class THafakaForm2 : public QDialog
{
    Q_OBJECT
public:
    THafakaForm2(TDM &dm, THafakaForm &owner);
    void OpenRun(int hafaka);
    void CloseRun();
    TNukGrid *NukGrid1 = nullptr, *NukGrid2 = nullptr;
    QPushButton *SpeedButton7 = nullptr, *SpeedButton1 = nullptr, *SpeedButton6 = nullptr;
    // "הדפס": the run's supplier orders in the printout's preview.
    void PrintRun();
    std::unique_ptr<TOrderRep> MakeRunReport(int hafaka) const;

    // Leaving the window in any way writes a typed remark or address first;
    // a refused write keeps the window open.
    void done(int result) override;

private:
    // Writes the order being edited (the grid's open cell included); false
    // when the write was refused (the reason shown).
    bool postOrder();
    TDM &m_dm;
    THafakaForm &m_owner;
};

} // namespace Zudevu
