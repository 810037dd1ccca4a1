#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class TApprovalEngine;
class TDM;
class TDataSource;
class TNukTable;
class TSpeedQuery;

// The filters of the bill-approval window as the user set them. Empty
// texts and an invalid contractor mean "all".
struct TApprovalFilter
{
    enum TSignatures { All = 0, Mine = 1, Waiting = 2, ToTransfer = 3 };
    QString pr;
    QString tpr;
    QVariant spk;
    bool allWorkMonths = true;
    QDate workMonthFrom, workMonthTo;
    bool allPaymentDates = true;
    QDate paymentFrom, paymentTo;
    int signatures = All;
    // 0 all, 1 income, 2 expenses (Tpr.Sug).
    int sug = 0;
    bool hideAdish = false;
    // Contracts without a bill in the work-month range are listed too.
    bool allContracts = false;
    // "Waiting for me" looks at the first three responsible users only.
    bool ignoreResponsible4to10 = true;
};

// The lists of the bill-approval window without the window: the bills of
// the visible projects (Query) or their contracts (QueryHoz), filtered as
// TApprovalFilter says, with one signature column per station. Each list is
// staged in a session table of the module's connection (query / queryhoz,
// keyed by Pr, Tpr, Num), rebuilt from scratch on every filter change, and
// the dataset reads that table. Every value of a filter and the login user
// reach the SQL as literals written by the command object, never as text.
//
// A user named in more than one station, or a held bill whose responsible
// people list the user on several rows, is still listed once: the
// responsibility test is an EXISTS, not a join that would repeat the bill.
// Database errors propagate; the datasets then stay closed.
class TApprovalLists : public QObject
{
    Q_OBJECT
public:
    enum TMode { Bills = 0, Contracts = 1 };

    // The engine gives the station count and the signature texts; neither
    // is owned.
    TApprovalLists(TDM &dm, TApprovalEngine &engine, QObject *owner = nullptr);
    ~TApprovalLists() override;

    TDM &DM() const { return m_dm; }
    TApprovalEngine &Engine() const { return m_engine; }
    TApprovalFilter Filter;

    TNukTable *Query = nullptr;    // bills list (update table ctHH)
    TNukTable *QueryHoz = nullptr; // contracts list (update table Tpr)
    TDataSource *DS = nullptr;
    TDataSource *DS_HOZ = nullptr;

    TMode Mode() const { return m_mode; }
    // Sets the engine's object kind (1 bills, 2 contracts) too; a stored
    // "to transfer" choice falls back to "all" in contracts mode, which has
    // no such item.
    void SetMode(TMode mode);
    bool IsBillsMode() const { return m_mode == Bills; }
    bool IsContractsMode() const { return m_mode == Contracts; }
    TNukTable *CurrentDataset() const;
    QString CurrentPr() const;
    QString CurrentTpr() const;
    // The bill number in bills mode (0 on a contract row without bill), 0
    // in contracts mode.
    int CurrentNum() const;
    bool IsPortalReceived() const;
    bool IsHeld() const;

    // The SELECT of each list for the filter (parameters :Mon1, :Mon2,
    // :MoedTash1, :MoedTash2, :UserName, :Pr, :Tpr, :Spk and the project
    // filter's), set on the command by BindFilter.
    QStringList BillsSql() const;
    QStringList ContractsSql() const;
    void BindFilter(TSpeedQuery &command) const;

    // Rebuilds the list of the current mode and returns to the row it was
    // on when that row still passes the filters (else the first row).
    void RefreshLists();
    void BuildBillsQuery();
    void BuildContractsQuery();
    // Reads MAX(Tahana) into the engine and hooks the station texts on both
    // lists.
    void AddStationColumns();
    // The stations' numbers and descriptions, by number.
    QList<QPair<int, QString>> Stations() const;

private:
    void build(TNukTable &list, const QStringList &sql, const QString &table);
    QString signatureCondition(bool bills) const;
    // The part of the signature filter that concerns the bill row alone
    // ('' for "all").
    QString billCondition() const;
    TDM &m_dm;
    TApprovalEngine &m_engine;
    TMode m_mode = Bills;
};
