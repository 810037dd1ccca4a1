#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class TDM;
class TDataSet;
class TField;
class TQuery;

// The planning facet of the contracts data module: the project's budget
// (clauses, estimate lines, their updates and changes, groups and transfers),
// the resource budget of contracts and the budget checks of bills, cash flow
// and the payments follow-up. It works on the module's connection and
// datasets; windows are reached only through the module's TContractsUi.
//
// Made by the module's construction once InstallPlanningFacet ran, as the
// module's child; DM_tkz points at it while it lives. A refusal shows its
// message and aborts silently (NukAbort); database errors propagate.
class TDM_tkz : public QObject
{
    Q_OBJECT
public:
    explicit TDM_tkz(TDM &dm);
    ~TDM_tkz() override;

    TDM &Module() const { return m_dm; }

    // --- payments follow-up: bills, invoices and receipts side by side, the
    // received total of a bill, payment kinds, the company code of a
    // supplier, the difference e-mail, document paths and the transfer of
    // invoices to accounting
    // What the follow-up window's filters chose.
    struct TMaakavFilter
    {
        int contractClass = 0; // 0 developer income, 1 income from changes, 2 expenses
        bool activeOnly = false;
        QString pr, tpr;       // empty: all
        QDate mon1, mon2;      // work months (15th), inclusive
        enum class Due { All, Month, Chosen } due = Due::All;
        QDate dueMonth;        // Due::Month
        QDateTime dueDate;     // Due::Chosen: a due date of the receipts
        enum class Status { All, Open, Difference } status = Status::All;
        double difference = 0; // Status::Difference
        // Project kinds chosen in the kind picker; none: every kind.
        std::optional<QList<int>> projectKinds;
    };
    // The bills query: one row per bill of the followed contracts, its
    // order line last and empty (the dataset fills it).
    static QStringList MaakavBillsSql(const TMaakavFilter &filter);
    // The totals row of the bills read: the sums of the submitted, expected
    // reduction, invoiced and received columns (by field name, in that
    // order), then the expected total and the difference, which the totals
    // row always measures against the receipts. Summed from the rows already
    // read rather than by a second run of the bills query over the server.
    static QList<QPair<QString, double>> MaakavTotals(const TDataSet &bills);
    // Gives the query the filter's parameters.
    static void SetMaakavParams(TQuery &query, const TMaakavFilter &filter);
    // The row's calculated differences: against receipts when the received
    // principal is not 0, else against invoices; expected = submitted less
    // the expected reduction.
    static void MaakavCalcFields(TDataSet &bills);
    // The bills dataset's fields: the query's columns (read-only but the
    // expected reduction, the expected payment date and the remarks), the
    // calculated differences, and their texts.
    static void DeclareMaakavFields(TDataSet &bills);

    // The bill's received principal: principal receipts whole, principal
    // with VAT without the bill's VAT, VAT receipts not at all (0 when none).
    double HitkabelTotal(const QString &pr, const QString &tpr, int num) const;
    struct TReceiptSums { double principal = 0, vat = 0; };
    // Every receipt of the bill (future ones too) split by kind.
    TReceiptSums ReceiptSums(const QString &pr, const QString &tpr, int num) const;
    struct TInvoiceSums { double principal = 0, vat = 0, total = 0; };
    // The bill's invoice documents, each split by the VAT rate in force at
    // its date for the contract's VAT kind.
    TInvoiceSums InvoiceSums(const QString &pr, const QString &tpr, int num) const;
    // A new invoice document of the bill: its next number and, for
    // customers 1000 and 1070, the customer's card, name, company number
    // and the remark naming the bill.
    void InvoiceNewRecord(TDataSet &invoice, const QString &pr, const QString &tpr, int num,
                          const QDateTime &workMonth, const QString &teurTpr, const QString &teurPr);
    // Edit and delete of a moved document: "moved to bookkeeping", abandoned.
    static void CheckInvoiceNotMoved(TDataSet &invoice);
    // The data module's receipts: the received total shown with the bill
    // after every save and delete; an empty due date takes the receipt date.
    void Tb_HitkabelAfterPost(TDataSet &dataSet);
    void Tb_HitkabelTarKabalaChange(TField &sender);
    void Tb_SugimBeforeOpen(TDataSet &dataSet);
    // A new contract file (while the files are the contract's) takes the
    // contract's next file number.
    void Tb_HozFilesNewRecord(TDataSet &dataSet);
    // The company-wide contractor code of a supplier ('' when none).
    QString CompanyKblOfSpk(int spk) const;
    QString CurrencyName(int code) const;

    // The payments-difference e-mail of a bill row (subject, HTML body).
    static QString DifferenceMailSubject(const QString &teurTpr, const QString &teurPr, const QVariant &workMonth);
    static QString DifferenceMailBody(double difference);
    // The full path of a bill file (kind 1) or contract file (kind 2).
    QString BillDocumentPath(int kind, const QString &path, const QString &pr, const QString &tpr, int num) const;

    // Copies every document marked for transfer (of every project) into
    // the accounting interface tables of its company's database and marks
    // it moved; the accounting side commits first, then ours. Returns the
    // number of documents. A failure rolls back whatever has not committed
    // and, when the accounting side committed, says which entries it holds.
    int TransferInvoicesToAccounting();
    // The accounting interface account of a project and contract.
    static QString AccountingAccount(const QString &pr, const QString &tpr, bool yazami);
    // Runs between the two commits of the transfer (tests inject a failure).
    std::function<void()> BetweenTransferCommits;

private:
    TDM &m_dm;
    // --- payments follow-up
    void hookPayments();
};

// The facet of the program's data module; nullptr while none exists.
extern TDM_tkz *DM_tkz;

// Makes every data module built from now on carry its planning facet.
void InstallPlanningFacet();
