#pragma once

#include "dizidu/contracts/ItemCodes.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDM;
class TDataSet;
class TNukGrid;
class TNukListBoxNoDb;
class TNukMonth;
class TNukTable;

// What the new-items summary lists.
struct TRikuzHarigimFilter
{
    QString pr, tpr, mash;          // empty: all
    std::optional<int> sugSa = -1;  // nullopt: all kinds; -1: all but regular (1)
    QDate fromMonth, toMonth;       // months: the first day of each counts
    bool differing = false;         // only items with a property unlike its default
    int state = 2;                  // 0 approved, 1 refused, 2 pending, 3 all
};

// The new-items summary ("רכוז סעיפים חדשים"): items of contract version 0
// created or updated in a range of months, in the projects the user sees,
// each property unlike the default of its sub-project kind and item kind
// (ctSaDflts) marked red. A user with "MeasherSa" approves or refuses the
// current item: the decision is written with the triggers held off (the
// item keeps the stamps of its last change) and mailed, after the commit,
// to whoever last changed the item.
class TRikuzHarigim : public QDialog
{
    Q_OBJECT
public:
    explicit TRikuzHarigim(TDM &dm, QWidget *parent = nullptr);
    ~TRikuzHarigim() override;

    struct TMail
    {
        QString to, subject, body, replyTo;
    };

    TNukListBoxNoDb *NukListBoxNoDb1, *NukListBoxNoDb2, *NukListBoxNoDb3, *NukListBoxNoDb4;
    TNukMonth *NukMonth1, *NukMonth2;
    QCheckBox *CheckBox1;
    QRadioButton *RadioGroup1[4];
    QToolButton *SpeedButton1, *SpeedButton3, *SpeedButton4;
    QPushButton *SpeedButton6;
    TNukGrid *NukGrid1;
    TNukTable *Query;
    TNukTable *Tb_Pr, *Tb_Tpr, *Tb_Mash, *Tb_SugSa;
    QString StartPr, StartTpr;

    // Mails go through this (the document server's queue by default).
    std::function<void(const TMail &)> MailQueue;
    // The refusal's reason; false when the user cancels (TRejectForm by
    // default).
    std::function<bool(QString &reason)> AskReason;
    // Double click: the window opens the item's contract.
    std::function<void(const QString &pr, const QString &tpr)> GoToContract;
    // The tools menu's defaults window.
    std::function<void()> OpenDefaults;

    // The window's current choices.
    TRikuzHarigimFilter Filter() const;
    // Builds and opens Query for the filter, staying on the same item.
    void OpenItems(const TRikuzHarigimFilter &filter);
    void OpenItems() { OpenItems(Filter()); }
    // Approves or refuses the current item: written in one transaction with
    // the triggers held off (approval of a contract by spaces first takes
    // the spaces' totals); the row then shows the decision and the mail is
    // queued once the write committed. A cancelled reason writes nothing.
    void Approve();
    void Refuse();
    // Every pending item of the user's projects whose defaults say
    // "approved" is approved; returns the number of items. Needs "MeasherSa".
    // The tools menu's action then reads the list again (same filter, same
    // item where still listed) and reports the number.
    int ApproveByDefaults();
    // The current row's property unlike its default (the red cells).
    bool DiffersFromDefault(const QString &field) const;
    TMail ApprovalMail() const;
    TMail RefusalMail(const QString &reason) const;
    // The lists rebuilt (StartPr/StartTpr consumed), the default months,
    // the items opened.
    void Prepare();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    void openProjects();
    void openSubProjects();
    void openResources();
    void openItemKinds();
    void setDefaultMonths();
    void writeDecision(bool approve);
    void rowDecided(bool approve);
    TMail mailBody(const QString &subjectHead, const QString &tail) const;
    void queueMail(const TMail &mail);
    void doubleClick();
    TDM &m_dm;
    bool m_filling = false;
    // The filter the list was last opened with.
    TRikuzHarigimFilter m_filter;
    // The code layout of each listed contract (key: project, NUL, contract).
    QHash<QString, TItemCodeLayout> m_codeLayouts;
};
