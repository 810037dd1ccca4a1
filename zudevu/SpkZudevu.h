#pragma once

#include "SpkZudevuOrders.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TDataSource;
class TDataSet;
class TNukGrid;
class TNukTable;
class TOrderRep;
class TQuery;

namespace Zudevu {

class TDM;

// "הדפסת הזמנות ספק": print the current order ("בחירה", the default) or
// every order of the browser's filter ("כולם").
class TSpkZudevuPreRep : public QDialog
{
    Q_OBJECT
public:
    explicit TSpkZudevuPreRep(QWidget *parent = nullptr);
    QRadioButton *Chosen = nullptr, *All = nullptr;
    QPushButton *OkBtn = nullptr, *CancelBtn = nullptr;
};

// "הזמנות ספק", the supplier-orders browser: the produced supplier orders
// by day, project, supplier and producing user, with the lines of the
// current order below. An order's remark, delivery address (and its date,
// for users allowed) are edited in place unless it went to the supplier
// portal; it is printed (Hebrew or English), deleted, cancelled or
// restored, reduced by lines, or its lines copied into a new order; a
// line's received quantities are looked up. The rules are
// TSpkZudevuOrders'; the window asks, shows and reloads.
class TSpkZudevu : public QDialog
{
    Q_OBJECT
public:
    explicit TSpkZudevu(TDM &dm, QWidget *parent = nullptr);
    ~TSpkZudevu() override;

    // --- set by the main window
    int Role = 0;              // the user's order role
    bool SlowNet = false;      // the user's flag
    bool DateEditable = false; // UpdateSpkOrderDate
    bool DeleteHidden = false; // customers 1000 and 1070

    // --- the show step and the lists
    void PrepareShow();
    TSpkZudevuOrders::TFilter Filter() const;
    void ReloadZudevu();
    void ShowOrderLines();
    void UpdateButtons();
    // True (and key set) when there is a current order.
    bool CurrentOrder(TSpkOrderKey &key) const;
    bool CurrentCancelled() const;
    // The Ord of the current line, or of every selected line when two or
    // more are selected.
    QList<int> ChosenLineOrds() const;

    // --- the buttons and menus
    void DeleteOrderClick();
    void RemoveLinesClick();
    void CancelRestoreClick();
    void CopyClick();
    void ReceivedClick();
    void PrintZudevu(bool byOrd);
    void PrintEnglishClick();
    // The printout of the current order (chosen) or of every order of the
    // filter, sorted by site-order number or by item.
    std::unique_ptr<TOrderRep> MakeReport(bool all, bool byOrd, bool english) const;

    // Hooks for what opens a window (tests replace them): the print choice
    // (-1 cancelled, 0 the current order, 1 all), the preview, the received
    // quantities of a line.
    std::function<int()> AskPrintChoice;
    std::function<void(TOrderRep &)> PreviewReport;
    std::function<void(int ord, const QString &pr)> ShowReceived;

    // --- controls and datasets
    QButtonGroup *RadioGroup1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QComboBox *NukListBoxNoDb1 = nullptr, *NukListBoxNoDb2 = nullptr, *NukListBoxNoDb3 = nullptr;
    QPushButton *SpeedButton6 = nullptr, *SpeedButton7 = nullptr, *SpeedButton1 = nullptr, *SpeedButton3 = nullptr,
                *SpeedButton2 = nullptr;
    TNukGrid *NukGrid1 = nullptr, *NukGrid2 = nullptr;
    TNukTable *Tb_SpkZudevu = nullptr; // owned (child)
    TQuery *Tb_Zudevu = nullptr;       // owned (child)
    TDataSource *Ds_SpkZudevu = nullptr, *Ds_Zudevu = nullptr;
    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr;
    QAction *N1 = nullptr, *N4 = nullptr, *N3 = nullptr, *N2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fillLists();
    void choiceChanged(bool withMessage);
    bool moveOffAllProjects();
    void guarded(const std::function<void()> &fn);
    void reopenAt(const TSpkOrderKey &key);
    TDM &m_dm;
    TSpkZudevuOrders m_orders;
    bool m_loading = false;
};

} // namespace Zudevu
