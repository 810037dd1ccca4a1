#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QRadioButton;
class TDM;
class TDataSource;
class TDatabase;
class TNukGrid;
class TNukMonth;
class TNukTable;
class TTotalsStrip;

// The indexation summary ("ריכוז היתיקרויות") of a project: per expense
// sub-project and resource the index-linked contract amount, the
// escalation paid by the bills up to a work month and the escalation still
// expected on the rest at the latest index value.
class THitForm : public QDialog
{
    Q_OBJECT
public:
    explicit THitForm(TDM &dm, QWidget *parent = nullptr);

    // --- the calculation, without the window
    // Rebuilds the session tables TempHit (and its helpers) for the
    // project and work month; onlyHit counts only index-linked items of
    // index-linked contracts. Returns the sub-projects ("project/contract")
    // whose basis index value is 0: their expected escalation stays empty.
    static QStringList Calculate(TDatabase *database, const QString &pr, const QDate &workMonth, bool onlyHit);
    // The grid's statement: per sub-project and resource (grouping 0) or
    // per sub-project (1).
    static QStringList GridSql(const QString &pr, int grouping);
    // The totals of the escalation columns, over every row whatever the
    // grouping.
    static QStringList TotalsSql();

    TNukMonth *NukMonth1 = nullptr;
    QRadioButton *RadioGroup1[2] = {};
    QCheckBox *CheckBox1 = nullptr;
    TNukGrid *NukGrid1 = nullptr;
    QWidget *Panel3 = nullptr;
    TTotalsStrip *TotalsPanel = nullptr;
    QLabel *MarkedLabel = nullptr;
    TNukTable *Query = nullptr;

    void RecalculateAndOpen();
    void OpenGrid();
    void ShowTotals();
    int exec() override;

private:
    TDM &m_dm;
    QStringList m_marked;
};
