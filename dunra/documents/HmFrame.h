#pragma once

#include "ExpensePanelView.h"
#include "InvoiceApprovalSteps.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QRadioButton;
class QTabWidget;
class TBakaraForTpr;
class TExpenseInfoForm;
class TQuery;
class TNukGrid;
class TSpeedButton;

namespace Dunra {

class TDM;
class TMain;
class TTashForm;

// The invoices view of the main window: the invoices the window's filters
// and the frame's own choices select (Tb_Hm2, staged in a session table
// keyed by invoice), the optional columns the user keeps, the current
// invoice's lines, approvals, files, resources, payments and control data,
// and the list's actions. It runs the steps after an invoice's last
// signature and docks the expense panel for the data module while it exists.
class THmFrame : public QWidget, public TInvoiceApprovalSteps, public TExpensePanelView
{
    Q_OBJECT
public:
    THmFrame(TDM &dm, TMain &main, QWidget *parent = nullptr);
    ~THmFrame() override;

    // Approval (RadioGroup1), signatures (RadioGroup2), accounting
    // (RadioGroup3) choices.
    enum TApproval { Approved, NotApproved, AllApproval };
    enum TRole { RoleAll, RoleMine, RoleToHandle, RoleToTransfer, RoleSubordinates, RoleRejected };
    enum TAccounting { InHandling, Registered, Paid, AllAccounting };

    int Approval() const;
    void SetApproval(int item);
    int Role() const;
    void SetRole(int item);
    int Accounting() const;
    void SetAccounting(int item);

    // The list's SQL lines from the filters; false (with the user told, or
    // nothing to tell) when the listing is abandoned.
    bool BuildListSql(QStringList &lines);
    // Stages the listed invoices, reopens the list and its lines and shows
    // the count. False when the listing was abandoned (the list is then
    // closed).
    bool RefreshList();
    // Tb_Hm2 on exactly that invoice, without the filters (empty when it
    // does not exist); the next RefreshList lists again.
    void OpenSingleInvoice(const QString &pr, int spk, const QString &hm);
    // The column choices of the "show" group, per user (QSettings).
    void SaveColumnChoices();
    void LoadColumnChoices();
    // Shows or hides the optional columns by the boxes.
    void ApplyColumnChoices();
    // Adds the station columns (round type, days waiting, hold, one per
    // station) when invoices have approval stations.
    void AddStationColumns();
    // True when the user is responsible for a station of some round.
    bool UserIsResponsible() const;
    // "סה"כ n חשבוניות".
    QString CountText() const;

    // The current line's delivery note in the note form (not for users
    // without access to notes, nor while the note form shows).
    void ShowLineNote();
    // The preview of the supplier order the current line's note came from.
    void ShowLineOrder();
    // Opens the file of the current line's delivery note (double-click on
    // the lines).
    void OpenLineNoteFile();
    // Opens the current file of the files tab by its kind's folder.
    void OpenListedFile();

    QGroupBox *RadioGroup1, *RadioGroup2, *RadioGroup3, *GroupBox3, *GroupBox1;
    QCheckBox *CheckBox9, *CheckBox11;
    QRadioButton *RadioButton1, *RadioButton2;
    QCheckBox *E1, *E2, *E4;
    // Optional columns: cost, remarks, entry date, deal, bill, approval
    // date, payment data, entered by, supplier portal.
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7, *CheckBox8,
        *CheckBox10;
    QLineEdit *FilterText;
    TSpeedButton *FilterBtn;
    TSpeedButton *SpeedButton1, *SpeedButton3, *SpeedButton8, *SpeedButton13; // sign, refuse, hold, cancel round
    TSpeedButton *SpeedButton2, *SpeedButton4, *SpeedButton5, *SpeedButton9;
    // Under the lines: the line's delivery note, its supplier order; under
    // the files: open the file.
    TSpeedButton *SpeedButton6, *SpeedButton7, *SpeedButton11;
    QLabel *Label7;
    QLabel *LabelNoStations; // where the sign buttons would be, while no station is defined
    TNukGrid *NukGrid2; // invoices
    QTabWidget *PageControl3;
    TNukGrid *NukGrid1, *NukGrid9, *NukGrid10, *NukGrid11, *NukGrid3, *NukGrid4;
    QWidget *TabSheet5, *TabSheet7;
    TBakaraForTpr *Bakara = nullptr;
    QMenu *PopupMenu1;
    QAction *N8; // several rows

    // --- approval and transfer actions
    enum TSignButton { SignButton, RefuseButton, HoldButton, CancelRoundButton };
    // The approval buttons: the current invoice, or each selected row in
    // turn while several are selected (the several-rows flag on for a
    // signature). formShowing: called from the invoice form. A refusal
    // stops the remaining rows (NukAbort).
    void SignatureButtonClick(int button, bool formShowing = false);
    // One action on the current invoice, its checks first.
    void SignatureAction(int button, bool severalRows);
    // Refused while the invoice has a line with an exception not approved,
    // or lacks an allocation number it needs.
    void CheckBeforeApprove();
    // Toggles the accounting (or payment) mark of the current row.
    void ToggleTransferMark(bool payment);
    // Sets or removes the mark of the current invoice; a removal asks for
    // the reason and logs it; false when cancelled.
    bool SetTransferMark(bool payment, bool on);
    bool AskTransferCancelReason(bool payment);
    // The bulk signature tool: 0 signs every listed invoice (dated before
    // `before` when given), 1 undoes bulk signatures (station codes without
    // any signature date), 2 signs and marks moved every invoice of the
    // database. Superusers only; action 2 asks twice and logs each invoice.
    // Returns the rows changed (-1 when refused or cancelled).
    int BulkSignatures(int action, const QDate &before = {});
    void ShowBulkSignatures();

    // The form's checks the actions run (the program installs them from the
    // invoice form: the lines' required values, the typed totals); unset,
    // they pass.
    std::function<bool()> CheckLines;
    std::function<bool(bool formShowing)> CheckTotals;
    // True while several rows are processed.
    bool BatchMark = false;

    // --- the list's menu
    QAction *N1, *N2, *N5, *N7, *N9, *N11, *N13;
    // "פרוט חתימות": per station its description, signer and date.
    QStringList SignatureDetails();
    void ShowSignatureDetails();
    // "עדכן נתוני תשלום": the payment data of the current invoice in its
    // dialog with the invoice's edit and save rules detached; OK posts,
    // anything else cancels.
    void EditPaymentData();
    // Shows the payment-data dialog (tests replace it); true for OK.
    std::function<bool(TTashForm &)> ShowTashForm;
    // "לוג ביטול העברות להנהח"ש" of the current invoice and "לוג מחיקת
    // חשבוניות", each as a read-only list.
    void ShowTransferCancelLog();
    void ShowDeletedInvoicesLog();
    // Shows a read-only list over the opened query (tests replace it).
    std::function<void(const QString &caption, TQuery &list, const QString &fields, const QString &widths)> ShowList;
    // "הדפס את כל החשבוניות": every listed invoice straight to the printer,
    // without the totals check; back on the first row. How many printed.
    int PrintAll();

    // --- old invoice files ("העברה חשבוניות לקבצים נוספים", the superuser's)
    // Asks whether to move project 999's only, copies the old invoice files
    // of invoices whose number cannot be a file name into their invoices'
    // folders with the splash telling each row, and shows the failures and
    // "הסתיים" in the errors memo. Refused for anyone but the superuser, who
    // is checked at the run (false). The copy is the main window's services'.
    bool MoveOldInvoiceFiles();

    // --- the outside invoice platform
    // Posts the current invoice with its invoice file; when the platform's
    // answer is JSON whose "status" is true (or "true") the invoice is
    // marked moved to accounting and "נרשם בהנהח"ש" is told. Any failure (no
    // platform configured, the connection, the certificate, the answer) is
    // told and leaves the invoice unmarked. automatic: the post after the
    // last signature, which also shows the platform's answer.
    bool PostToPlatform(bool automatic);
    // https://<host>/api/from_nuk_to_setcontrol, the host read only from the
    // shipped defaults and the system-wide configuration; '' when none.
    static QString PlatformUrl();
    // After the last station of the current invoice signed and the
    // signature was stored: its PDF (setting Hm_PDF_FilesDir) written and
    // stored, then the post when SendHmToSetControl is on.
    void OnInvoiceFullyApproved();
    void InvoiceFullyApproved(TQuery &row) override;

    // --- the invoice's supplier bill ("הצג חשבון")
    void SpeedButton9Click();

    // --- the expense panel (customers 1000 and 1070)
    // Docks the panel in TabSheet5 (hidden for other customers) and has it
    // follow the current invoice and write its link.
    void EmbedExpensePanel();
    void ShowExpensePanel() override;

protected:
    // Enter in the search box searches, Escape ends the search.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool hasFolder(const QString &name);
    // A tab page: the grid over its row of buttons.
    QWidget *gridPage(TNukGrid *grid, std::initializer_list<TSpeedButton *> buttons);
    void openFile(const QString &path);
    QString projectCondition() const;
    void pageChanged(int index);
    void loadControlTab();
    void filterChanged();
    QStringList hmColumns();
    void showList(const QString &caption, TQuery &list, const QString &fields, const QString &widths);

    TDM &m_dm;
    TMain &m_main;
    QButtonGroup *m_approval, *m_role, *m_accounting;
    QStringList m_hmColumns;
    int m_count = 0;
    bool m_loadingChoices = false;
    QPointer<TExpenseInfoForm> m_expensePanel;
};

} // namespace Dunra
