#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TApprovalMails;
class TDataSet;
class TDatabase;
class TField;
class TQuery;

// What the approval rounds ask of the user; the program installs the
// windows (TApprovalDialogs), tests a script. None of it may be called
// outside the engine's own steps.
class TApprovalUi
{
public:
    virtual ~TApprovalUi() = default;

    // The remark dialog of one action.
    struct TRemarkRequest
    {
        enum class TAction { Approve, Refuse, CancelRound, Hold };
        TAction action = TAction::Approve;
        QString caption;
        QString prompt;
        bool reasonRequired = false;
        // Refusals only: the descriptions of stations 1..current, with the
        // return station's preselected (-1: none).
        QStringList stations;
        int preselected = -1;
    };
    struct TRemarkAnswer
    {
        QString remark;
        // The description chosen in the station list ('' when none).
        QString station;
    };

    virtual void ShowMessage(const QString &text) = 0;
    // OK (true) or Cancel.
    virtual bool AskOkCancel(const QString &text) = 0;
    // False when the user cancels the dialog.
    virtual bool AskRemark(const TRemarkRequest &request, TRemarkAnswer &answer) = 0;
};

// The approval round ("סבב חתימות") of bills and framework bills (kind 1),
// contracts (kind 2) and supplier invoices (kind 0): stations 1..N signed in
// order, skipped when not needed, signed on behalf by later stations,
// refused back to an earlier station, held, or cancelled; every action
// logged, mailed after it is saved, and reflected in the object's status
// columns. One object per program holds the program-wide state: the current
// kind (which chooses the station, signer, log and object tables), the
// station count and the full-approval handlers. It is not re-entrant and
// runs on the user-interface thread.
//
// An action runs in two halves. First the checks and the remark dialog,
// on the row as the user sees it. Then one transaction locks the object's
// row, reads its codes again and compares them with the ones the user acted
// on: when another user changed them meanwhile the action is refused
// ("changed by another user") and nothing is written. Otherwise the log
// row, the object row, its status, the expense write-back, the
// full-approval handler's own writes and the exported approval flag commit
// together, or none of them. Mails are queued after the commit; a mail that
// cannot be queued is reported without undoing the action.
//
// A refusal of an action shows its message through the interface and
// aborts silently (NukAbort), leaving the row unchanged. Database errors
// propagate after the dataset's edit was cancelled.
class TApprovalEngine
{
public:
    enum { kInvoice = 0, kBill = 1, kContract = 2 };
    using TApprovedHandler = std::function<void(TQuery &)>;

    // The ui is not owned and must outlive the engine.
    TApprovalEngine(TDatabase *database, TApprovalUi &ui);
    ~TApprovalEngine();

    TDatabase *Database() const { return m_database; }
    TApprovalMails &Mails() { return *m_mails; }
    TApprovalUi &Ui() const { return m_ui; }

    // --- program-wide state
    int CurrentObjectKind() const { return m_kind; }
    void SetCurrentObjectKind(int kind) { m_kind = kind; }
    // N; 0 means approval rounds are not in use.
    int BillStationCount() const { return m_stationCount; }
    void SetBillStationCount(int n) { m_stationCount = n; }
    // MAX(Tahana) of the current kind's station table (null as 0), kept as N.
    int ReadStationCount();
    int MaxStationNumber() const;
    // Shown where a signature would be while the current kind has no
    // stations: the rounds are off until an administrator defines them.
    QString NoStationsText() const;
    // Run with the object dataset when its last station is signed, before
    // the row is written and inside the action's transaction.
    void SetBillApprovedHandler(TApprovedHandler handler) { m_billApproved = std::move(handler); }
    void SetInvoiceApprovedHandler(TApprovedHandler handler) { m_invoiceApproved = std::move(handler); }

    QString ObjectTableName() const;
    QString StationTableName() const;
    QString SignerTableName() const;
    QString LogTableName() const;
    // When the station of the object's row (of the engine's current kind)
    // was signed: the day the row keeps, with the time of day of the
    // signer's latest approval that day in the log; timeKnown false when
    // only the day is known; null when the station is unsigned.
    QDateTime SignatureTime(const TDataSet &row, int station, bool &timeKnown) const;
    QString ObjectWord() const;
    QString HeldObjectWord() const;
    // MovedToHH for bills and contracts; for invoices WasMovedToHHKizuz at
    // customers 1140 and 1750, else WasMovedToHH.
    QString MovedToAccountingFieldName() const;

    // --- actions on the dataset's current row
    // forcedStation 1 without hold cancels the round; hold toggles the hold
    // of the user's own current station. Silent: no dialog, an empty remark.
    void PerformSignatureAction(TQuery &row, int kind, bool refuse, int forcedStation, bool hold, bool silent);
    void PerformSignature(TQuery &row, int kind, bool refuse, bool silent)
    {
        PerformSignatureAction(row, kind, refuse, -1, false, silent);
    }
    void Hold(TQuery &row, int kind, bool silent = false) { PerformSignatureAction(row, kind, false, -1, true, silent); }
    void CancelRound(TQuery &row, int kind, bool silent = false)
    {
        PerformSignatureAction(row, kind, true, 1, false, silent);
    }
    // Signs station with code on the row (station 0 signs nothing), then
    // marks the following stations whose skip rules hold as skipped, and
    // refreshes the row's approval status; the row is posted without its
    // after-post handler. The documents call it with station 0 after their
    // own save, so a round starts past the stations that need no signer.
    void ApproveStation(TQuery &row, int kind, int station, int code) { approveStation(row, kind, station, code); }
    // Approves the live contract row (Num 0) of pr/tpr as kind 2, after the
    // contractor's expiry warnings (which may abort).
    void SignContract(const QString &pr, const QString &tpr);

    // --- the round's state on a row
    int CurrentStation(const TDataSet &row) const;
    bool StationSigned(const TDataSet &row, int n) const;
    bool FirstStationSigned(const TDataSet &row) const { return StationSigned(row, 1); }
    bool IsFullySigned(const TDataSet &row) const { return StationSigned(row, m_stationCount); }
    bool FirstStationSignedByKey(const QString &pr, const QString &tpr, int num) const;
    bool IsFullySignedByKey(const QString &pr, const QString &tpr, int num) const;
    bool ContractFirstStationSigned(const QString &pr, const QString &tpr, int num) const;
    QString StationDescription(int n) const;
    bool StationDontPrint(const TDataSet &row, int n) const;
    // Display texts of htm1..htm9: 1 "כן", 2 "אוט'", 11 and above "מורשה".
    static void HookSignatureColumnsText(TDataSet &row);
    static void UnhookSignatureColumnsText(TDataSet &row);
    // Whether station k may be left to an automatic signature for this
    // object and amount (submitted: the invoice's submitted total).
    bool StationCanBeSkipped(const TDataSet &row, int kind, int k, double amount, double submitted) const;
    bool IsSupplierHeld(const TDataSet &row, int kind) const;
    int ObjectSupplierCode(const TDataSet &row, int kind) const;

    // --- round types and signers
    int DefaultSugSevev(const QString &mash, int spk) const;
    bool IsSugSevevBySupplier() const;
    void SetDefaultSugSevev(TField &field, const QString &mash, int spk) const;
    // A signer row of the project and round type with no user at all:
    // "לא מוגדר חותם בסבב אישורים זה" and abort.
    void CheckRoundSigners(const QString &pr, int sug) const;
    // The first station (lowest number) of the project and round type that
    // lists the user (names compared without case); 0 when none.
    int UserStation(const QString &pr, const QVariant &sug, const QString &userName) const;

    // Sets Meushar of the bill's export row from IsFullySignedByKey.
    void ExportBillApprovalFlag(const QString &pr, const QString &tpr, int num) const;

    // --- signature details
    // Who signed station n of the row: "אוטומטי" for an automatic
    // signature, "לא חתום" while unsigned, the signer's full name when
    // recorded, else the signer defined for the station (for a signature
    // by another station's right, that station's) in the row's project and
    // round type.
    QString StationSignerText(const TDataSet &row, int n) const;
    // Hm_PDF_FilesDir/Pr/Spk/Hm.pdf, each part file-safe, the folders made
    // when missing; '' when the setting is empty.
    QString InvoicePdfPath(const QString &pr, int spk, const QString &hm) const;

private:
    struct TPlan;
    void refuseWith(const QString &text) const;
    QString keyCondition(int kind) const;
    QVariantList keyValues(const TDataSet &row, int kind) const;
    std::vector<int> codes(const TDataSet &row) const;
    int lastManual(const std::vector<int> &codes) const;
    bool signerFlag(const QString &column, const QString &pr, const QVariant &sug, const QString &userName) const;
    QVariantMap signerRow(const QString &pr, int station, const QVariant &sug) const;
    QVariantMap stationRow(int station) const;
    bool billIsFinal(const QString &pr, const QString &tpr, int num) const;
    double billDeviation(const QString &pr, const QString &tpr, int num) const;
    bool contractFilesMissing(const TDataSet &row) const;
    void objectAmount(const TDataSet &row, int kind, double &amount, double &submitted) const;
    bool askRemark(TPlan &plan, int kind, int cur, int returnStation, bool silent);
    bool rowUnchanged(TQuery &row, int kind);
    void writeLog(const TDataSet &row, int kind, const TPlan &plan);
    void approveStation(TQuery &row, int kind, int station, int code);
    void returnToStation(TQuery &row, int kind, int cur, int target);
    void toggleHold(TQuery &row);
    void updateApprovalStatus(TQuery &row, int kind);
    void updateApprovalStatusAndPost(TQuery &row, int kind);
    void postDetached(TQuery &row);
    void fireFullApprovalCallback(TQuery &row, int kind);
    void sendMails(TQuery &row, int kind, const TPlan &plan, int cur, const std::vector<int> &before);

    TDatabase *m_database;
    TApprovalUi &m_ui;
    std::unique_ptr<TApprovalMails> m_mails;
    int m_kind = kBill;
    int m_stationCount = 0;
    TApprovedHandler m_billApproved;
    TApprovedHandler m_invoiceApproved;
};
