#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

class QPushButton;
class QRadioButton;
class TDM;
class TDataSource;
class TDatabase;
class TNukGrid;
class TNukMonth;
class TNukTable;
class TSelectPrkPakalim;
class TSelectTatPrkPakalim;
class TSelectTpr;
class TTotalsStrip;

// A standard chapter present in the summary, with its sub-chapters.
struct TDayarimChapter
{
    QString prk, name;
    QStringList tatPrk;
};

// The tenant-change bills by chapter ("ריכוז חשבונות שינויי דיירים לפי
// פרקים"): the executed amounts of the project's tenant-change
// sub-projects up to a work month, one row per sub-project and one column
// per chapter and sub-chapter present, with chapter totals, the
// sub-project's total, its last bill's escalation and the total with it.
class TDayarimHH : public QDialog
{
    Q_OBJECT
public:
    explicit TDayarimHH(TDM &dm, QWidget *parent = nullptr);
    ~TDayarimHH() override;

    // --- the calculation, without the window
    // Rebuilds the session tables for the project and month; a chosen list
    // (present) keeps only its codes (an empty one keeps nothing).
    static void Calculate(TDatabase *database, const QString &pr, const QDate &workMonth,
                          const std::optional<QStringList> &tpr, const std::optional<QStringList> &prk,
                          const std::optional<QStringList> &tatPrk);
    // The chapters and sub-chapters present, in code order.
    static QList<TDayarimChapter> Chapters(TDatabase *database);
    // The pivot over the staged rows.
    static QStringList PivotSql(const QList<TDayarimChapter> &chapters);
    // The field names of the pivot's columns.
    static QString TatPrkField(const QString &prk, const QString &tatPrk);
    static QString PrkField(const QString &prk);

    TNukMonth *NukMonth1 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr; // sub-projects: all / chosen
    QRadioButton *RadioButton3 = nullptr, *RadioButton4 = nullptr; // chapters
    QRadioButton *RadioButton5 = nullptr, *RadioButton6 = nullptr; // sub-chapters
    QPushButton *NukListBtn1 = nullptr, *NukListBtn2 = nullptr, *NukListBtn3 = nullptr;
    QPushButton *SpeedButton34 = nullptr; // Excel
    QPushButton *SpeedButton1 = nullptr;  // close and go to the marked sub-project
    QPushButton *SpeedButton6 = nullptr;  // close
    TNukGrid *NukGrid1 = nullptr;
    QWidget *Panel3 = nullptr;
    TTotalsStrip *TotalsPanel = nullptr;
    TNukTable *Query = nullptr;
    TSelectTpr *SelectTpr = nullptr;
    TSelectPrkPakalim *SelectPrk = nullptr;
    TSelectTatPrkPakalim *SelectTatPrk = nullptr;
    // Moves the sub-project window to a sub-project (the program sets it).
    std::function<void(const QString &pr, const QString &tpr)> GoToContract;

    void CalculateAndShow();
    // Sums every amount column over the rows shown.
    void ShowTotals();
    int exec() override;

private:
    void pick(int which);
    void goToMarked();

    TDM &m_dm;
    QList<TDayarimChapter> m_chapters;
};
