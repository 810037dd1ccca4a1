#pragma once

#include <QObject>

class QMenu;
class QPushButton;
class TMain;
class TNukGrid;
class TTotalsStrip;
class TSubprojectPage;

// The bills tab ("חשבונות") of the sub-project window: the row of buttons
// above the bills grid (NukGrid5, made with the window) — new bill,
// produce, delete; approve, hold, cancel the approval, release the hold;
// moved to accounting, the export to the accounting interface and the print
// menu. The rules and actions are the data module's (the bills facet's
// services); the page holds the buttons, their state from the bills
// dataset's after-scroll rule, and the default print. Controls keep the
// design's names.
class TBillsPage : public QObject
{
    Q_OBJECT
public:
    TBillsPage(TMain &main, TSubprojectPage &page, TNukGrid &bills);

    QPushButton *SpeedButton12 = nullptr; // new
    QPushButton *SpeedButton8 = nullptr;  // produce / produce again
    QPushButton *SpeedButton13 = nullptr; // delete
    QPushButton *SpeedButton40 = nullptr; // approve
    QPushButton *SpeedButton41 = nullptr; // hold (named SpeedButton44: the cost-analysis tools button has its name)
    QPushButton *SpeedButton23 = nullptr; // cancel approval
    QPushButton *SpeedButton42 = nullptr; // release hold
    QPushButton *SpeedButton14 = nullptr; // moved to accounting
    QPushButton *SpeedButton47 = nullptr; // ExportHM
    QPushButton *SpeedButton7 = nullptr;  // print menu (named PrintButtonHH: the BoQ page has SpeedButton7)
    QMenu *PrintMenu = nullptr;

    // The tab became active: the bills of the current contract are opened.
    void Activate();
    // The buttons by the current bill (the after-scroll rule's state).
    void ApplyState(bool printItems, const QString &produceCaption, bool produce, bool remove, bool create);
    // The registry's default print item ("N50", "N51", "N95" or "N96"),
    // written as "N50" when missing; the grid's double-click runs it.
    static QString DefaultPrintItem();
    static void SetDefaultPrintItem(const QString &name);
    void NukGrid5DblClick();
    // The print items by name (the four bill prints).
    void RunPrintItem(const QString &name);
    // The four "הצג" boxes: their column groups shown or hidden, their
    // states kept per user (HHGridView4..7).
    void CheckBox4Click();
    // The totals strip under the grid: one read-only box per totalled
    // column ("TotalDBEdit_" + field), kept under its column.
    void ShowTotals(const QList<QPair<QString, QString>> &totals);
    void PlaceTotals();
    // The same strip for any bills grid (the budget clause card shows the
    // bills of its clause's contracts too).
    static void ShowTotalsUnder(TTotalsStrip *panel, const QList<QPair<QString, QString>> &totals);
    TTotalsStrip *TotalsPanel = nullptr;
    // The files of the current bill (the "קבצים" sub-tab): the grid, its
    // menu of where a new file comes from, opening a file.
    TNukGrid *NukGrid27 = nullptr;
    QMenu *FilesMenu = nullptr;
    void NukGrid27EditButtonClick();
    void NukGrid27DblClick();
    // A file for the new or current row: a local file or a scan, copied
    // (or linked) by the attach rules.
    void AttachLocalFile();
    void AttachScannedFile();
    // The payments received (Ds_Hitkabel) and the approval log of the
    // contract's bills (DS_Log), on their sub-tabs.
    TNukGrid *NukGridHitkabel = nullptr, *NukGridLog = nullptr;
    // The sub-tab shown (PageControl5Change): the approval log opened for
    // the contract when it is the one.
    void PageControl5Change();
    // The file choice of "קובץ מקומי"; tests answer it.
    static std::function<QString(QWidget *parent)> ChooseLocalFile;

    // "פרטי חשבון" (SpeedButton29) and "שייך קובץ לחשבון" (SpeedButton22)
    // with the file-link menu (PopupMenu1: N43 open, N44 link).
    QPushButton *SpeedButton29 = nullptr, *SpeedButton22 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N43 = nullptr, *N44 = nullptr;
    // The link menu prepared for the current bill ("Select bill" without
    // one): its captions, the open item's state; false when there is no bill.
    bool PrepareLinkMenu();
    void SpeedButton22Click();
    void N43Click();
    void N44Click();
    // The document chosen for the link (starting at the present link); tests
    // answer it.
    static std::function<QString(QWidget *parent, const QString &current)> ChooseLinkedFile;
    // The print menu's further items by name: PrintHH_Rikuz bills summary,
    // PrintHH_Cols column chooser, PrintHH_Titles titles, PrintHH_Direct
    // straight to the printer.
    void RunOtherPrintItem(const QString &name);

private:
    bool m_redExpense = false, m_redIncome = false;
    void run(QPushButton *button, const std::function<void()> &action);
    TMain &m_main;
    TSubprojectPage &m_page;
    QList<QAction *> m_printItems;
    QString m_link;
    // The contract and bill the control sub-tab was loaded for; null while
    // that sub-tab is not shown.
    QString m_controlKey;
    QString controlKey() const;
};
