#pragma once

#include "business/OldSystemConnection.h"

#include <QDate>
#include <QDialog>
#include <QVariant>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class TNukListBoxNoDb;
class TQRCompositeReport;
class TNukMonth;

namespace Dunra {

class TDM;
struct TMaavarFilter;
class TMaavarPreRep;

// The control transfer ("מעבר בקרה"): the material costs of one project,
// or of every project that is not closed, up to a work month, into the
// cost-control tables: Rm (per project, supplier, work month and
// resource), Rm_Sp (the same per space, invoices and delivery notes of one
// key added together) and Rm2 (the lines behind them). Billed invoice lines
// and delivery-note lines of the chosen kind are taken; resources marked
// "Adish" never.
//
// The local part runs as one transaction under the transfer lock of its
// scope: a second transfer of the same project (or of all projects) waits
// for the first, and a failure leaves the tables as they were.
class TMaavarBakara : public QDialog
{
    Q_OBJECT
public:
    explicit TMaavarBakara(TDM &dm, QWidget *parent = nullptr);

    void FormShow();
    // "אישור": the checks, the transfer, then the completion notice. True
    // when the transfer ran.
    bool Transfer();
    // The deletions and inserts of the scope (no checks, no messages).
    void RunTransfer();
    // The lines of the chosen sources that have no resource.
    int MissingCount();
    // "דו\"ח ביצוע": the print settings, then the invoice report and the
    // delivery-note report of the chosen sources in one preview. False when
    // the settings were cancelled.
    bool ExecutionReport();

    // The choices, as the controls hold them.
    QString ChosenProject() const;
    void SetProject(const QString &pr);
    // The last moment of the last work month taken.
    QDateTime MonLimit() const;
    // The earliest delivery-note date taken (1 January 1900 for all).
    QDateTime TmMonLimit() const;
    // The conditions every statement of the transfer shares.
    TMaavarFilter Filter() const;

    // True when the completions window was shown after a transfer (the
    // callers refresh their lists then).
    bool HashlamotShown = false;
    // The completions window (installed by its own unit; nullptr offers
    // none).
    std::function<void(TMaavarBakara &)> ShowCompletions;
    // Sends the totals to the older cost-control system after the local
    // commit (installed by its unit; nullptr when it is not available).
    // Throws on failure.
    std::function<void(TMaavarBakara &)> SendToOldSystem;
    // The print settings, shown modally (true on OK), and the preview of
    // the execution report; tests replace them.
    std::function<bool(TMaavarPreRep &)> AskReportSettings;
    std::function<void(TQRCompositeReport &)> ShowReport;
    TMaavarPreRep *ReportSettings();

    // --- the older cost-control system (after the local commit)
    // The totals the last transfer wrote to Rm, kept for sending.
    struct TTotal
    {
        QString Pr;
        int Spk = 0;
        QDate Mon;
        QString Mash;
        QVariant Kam, Alut;
    };
    QList<TTotal> SentTotals;
    // Opens the older system, clears the sub-project's previous transfer
    // when "מחק מעבר בקרה קודם במערכת נוק" is checked, sends the totals and
    // then the supplier list. Throws on the first failure.
    void SendToNuk();
    // The six arguments of one total, each quoted; an empty one stays "".
    static QString BuildMaavarArgs(const QString &tprNuk, const QString &spkNuk, const QDate &mon, const QString &mash,
                                   const QVariant &kam, const QVariant &alut);
    // The calls in statements of at most 51 calls each.
    static QStringList CallStatements(const QStringList &calls);
    // A supplier's call: its code (without quotes) and its name in the
    // older system's DOS Hebrew, visual order, quotes doubled.
    static QString SupplierCall(const QString &spkNuk, const QString &name);
    // The seams to the older system (tests install recorders).
    static TOldSystemStatementRunner OldSystemRunner;
    static TOldSystemEvaluator OldSystemEvaluator;

    TNukListBoxNoDb *NukListBoxNoDb1;
    TNukMonth *NukMonth1, *NukMonth2;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox4, *CheckBox5;
    QGroupBox *RadioGroup1, *RadioGroup2;
    QButtonGroup *Kind, *From;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4;

private:
    void checkBox2Click();
    void checkBox5Click();
    void lockScope();

    TDM &m_dm;
    TMaavarPreRep *m_reportSettings = nullptr;
    bool m_keepTotals = false;
};

// Shows the control transfer modally for the main window or the reports
// dialog; true when the caller should refresh its lists.
bool ShowMaavarBakara(TDM &dm, QWidget *parent);

} // namespace Dunra
