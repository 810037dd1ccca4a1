#pragma once

#include <QObject>
#include <functional>

class QLineEdit;
class QPushButton;
class QSplitter;
class TDataSet;
class TMain;
class TNukGrid;
class TSubprojectPage;

// The framework bills tab ("חשבונות מסגרת") of the sub-project window: the
// contract's framework total and the total of its bills, the framework
// bills (NukGrid20, made with the window) and the lines of the current
// bill (NukGrid19), and the buttons of the payment order, approval,
// cancelled approval, move to accounting and contractors summary. The rules
// and actions are the data module's (the bills facet's services); the page
// holds the pick lists and the layout. Controls keep the design's names.
class TFrameworkBillsPage : public QObject
{
    Q_OBJECT
public:
    TFrameworkBillsPage(TMain &main, TSubprojectPage &page, TNukGrid &bills);
    ~TFrameworkBillsPage() override;

    TNukGrid *NukGrid20 = nullptr; // framework bills
    TNukGrid *NukGrid19 = nullptr; // lines
    TNukGrid *NukGridFilesFW = nullptr; // files of the current bill
    QLineEdit *DBEditTotalMisgeret = nullptr, *EditTotalHeshbonot = nullptr;
    QPushButton *SpeedButton21 = nullptr; // payment order
    QPushButton *SpeedButton36 = nullptr; // approve
    QPushButton *SpeedButton46 = nullptr; // cancel approval
    QPushButton *SpeedButton37 = nullptr; // moved to accounting
    QPushButton *SpeedButton38 = nullptr; // contractors summary

    // The tab became active: the bills of the current contract are opened
    // and the totals shown.
    void Activate();
    // The totals boxes and the space column from the last opening.
    void ShowTotals();

    void NukGrid20EditButtonClick(TNukGrid &grid);
    void NukGrid19EditButtonClick(TNukGrid &grid);
    void SpeedButton21Click();
    void SpeedButton36Click();
    void SpeedButton46Click();
    void SpeedButton37Click();

private:
    void setupBillColumns();
    void setupLineColumns();
    void approve(QPushButton *button, bool cancel);
    // The grid's selected column set to field's, and the focus given to it.
    static void focusColumn(TNukGrid &grid, const QString &field);
    std::function<void(TDataSet &)> m_billsAfterInsert, m_linesAfterInsert;
    TMain &m_main;
    TSubprojectPage &m_page;
};
