#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class TDM;
class TDataSource;
class TDatabase;
class THlpWithFind;
class TNukGrid;
class TNukListBoxNoDb;
class TNukMonth;
class TNukTable;
class TTotalsStrip;

// What the reconciliation report sums.
struct THatamotFilter
{
    QString pr, sp, mash; // empty: all
    QDate fromMonth, toMonth; // work months (the 15th)
    int status = 2;           // 0 new, 1 moved to bookkeeping, 2 all
    int kind = 0;             // 0 expenses, 1 income, 2 all (expenses negative)
    int grouping = 0;         // 0 supplier or contractor, 1 project, 2 project and space
    bool byMonth = false;     // payment dates grouped by month
};

// The reconciliation report of supplier and contractor expenses ("דו"ח
// התאמות"): for a range of work months the supplier invoices and the
// contractors' bills and advances, per supplier or contractor, per project
// or per project and space, the amount of the last month and the
// accumulated amount, spread over their payment dates.
class THatamotForm : public QDialog
{
    Q_OBJECT
public:
    explicit THatamotForm(TDM &dm, QWidget *parent = nullptr);
    ~THatamotForm() override;

    // --- the calculation, without the window
    // Fills the session tables Tmp1_A (invoices) and Tmp2_A (bills and
    // advances) for the filter; the contracts whose total is 0 (so their
    // advances cannot be split over resources and spaces) are left out of
    // the advances and returned as "project/contract".
    static QStringList Stage(TDatabase *database, const THatamotFilter &filter);
    // The distinct payment dates of the staged rows, ascending (each the
    // 15th of its month when grouping by months).
    static QList<QDate> PaymentDates(TDatabase *database, bool byMonth);
    // The grouped result over the staged rows, one column "D_yyyymmdd" per
    // date; with totals, one row of the same sums over everything.
    static QStringList ResultSql(const THatamotFilter &filter, const QList<QDate> &dates, bool totals);
    // The label of a payment-date column.
    static QString DateLabel(const QDate &date, bool byMonth);

    // --- the window
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // project
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // space
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr; // resource
    TNukMonth *NukMonth0 = nullptr;
    TNukMonth *NukMonth1 = nullptr;
    QRadioButton *Status[3] = {};
    QRadioButton *Kind[3] = {};
    QRadioButton *Grouping[3] = {};
    QCheckBox *CheckBox1 = nullptr; // spread
    QCheckBox *CheckBox2 = nullptr; // by month
    TNukGrid *NukGrid1 = nullptr;
    QWidget *Panel3 = nullptr; // group captions
    TTotalsStrip *TotalsPanel = nullptr;
    QLabel *LeftOutLabel = nullptr;
    QPushButton *PrintBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    TNukTable *Query = nullptr;
    TNukTable *TotalsQuery = nullptr;
    QString TotalColumns;

    THatamotFilter Filter() const;
    // Every showing: the lists, the months reset to January of this year
    // up to this month, the report.
    void FormShow();
    // Runs the report for the controls as they stand.
    void RunReport();
    void PrintReport();
    int exec() override;

private:
    void buildWindow();
    void fillProjects();
    void fillSpaces();
    void fillResources();
    void spreadChanged();
    void present(const THatamotFilter &filter, const QList<QDate> &dates);

    TDM &m_dm;
    TNukTable *m_prList = nullptr;
    TNukTable *m_spList = nullptr;
    TNukTable *m_mashList = nullptr;
    THlpWithFind *m_prHelp = nullptr;
    bool m_filling = false;
    int m_dateCount = 0;
};
