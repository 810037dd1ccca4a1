#pragma once

#include "ExpenseHandOver.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class TNukListBoxNoDb;
class TSpeedButton;

namespace Dunra {

class TDM;
class TEishurHm;
class TTmFrame;
class TBillFrame;
class TMainWindowServices;
class TInvoiceFormServices;
class THmFrame;
struct TLaunchRequest;

// The working window of the delivery-notes program: the common filters
// (project, active projects only, supplier, work months, payment dates), the
// three views in one stacked area (delivery notes, invoices and supplier
// bills), and New,
// Update, Delete and double-click routed to the current view's document
// form. The user's access levels and rights are applied at every show; a
// right that only hides a control is checked again when its action runs.
class TMain : public QWidget, public TExpenseHandOver
{
    Q_OBJECT
public:
    enum class TView { Notes, Invoices, Bills };

    TMain(TDM &dm, TMainWindowServices &services, TInvoiceFormServices &formServices, QWidget *parent = nullptr);
    ~TMain() override;

    // --- rules of the window, without widgets
    // The whole months from one month to another (0 for the same month).
    static int MonthsBetween(const QDate &from, const QDate &to);
    // A user with SlowNet may not list every project and every supplier
    // over more than 3 work months (or all months) in the notes or invoices
    // view ("mine" invoices excepted).
    static bool ListingNeedsNarrowing(bool slowNet, TView view, bool invoicesMine, bool allProjects,
                                      bool allSuppliers, const QDate &from, const QDate &to);
    // The first show's months: with a default period P > 0 from the first of
    // the month P-1 months back to the first of this month; else all
    // (MaxDate) to all.
    static void DefaultMonthRange(int period, const QDate &today, QDate &from, QDate &to);
    // What an invoice number box keeps of typed text under
    // HmCodeDisgitsOnly: digits only, and for customers 1140 and 1750 also
    // "*", "+" and the characters "-" to "9".
    static QString InvoiceNumberAccepted(const QString &text, bool digitsOnly, bool customer1140Or1750);
    // The run's slowest statement into "<program>_SlowQuery.txt" in the
    // folder; the file's path, '' when there was none.
    static QString WriteSlowQueryLog(const QString &folder);
    // Writes the Nuk2 link handler for this program (at every start).
    static bool RegisterNuk2Protocol(const QString &programPath);

    // --- state the frames and forms read
    TView View() const { return m_view; }
    QDate FromMonth, ToMonth; // first of a month; MaxDate = all; null = not chosen yet
    // The payment-date range of the invoices view (MaxDate = all).
    QDate PayFromDate, PayToDate;
    // Fills the payment-date boxes from the invoices' dates (once).
    void FillPaymentDateBoxes();
    bool Blocked = false;
    bool FirstActivation = false;

    // --- operations
    void FormShow();
    void SwitchView(TView view);
    void RefreshView();
    void RefreshLists();
    void NewDocument();
    void UpdateDocument();
    void DeleteDocument();
    void OpenCurrentDocument();
    // The project and supplier boxes' codes ('' / null for all).
    QString CurrentProject() const;
    bool AllSuppliers() const;
    int CurrentSupplier() const;

    // The invoice launch modes of the first activation: a new invoice of an
    // expense ("2"), the invoice of an expense ("3") — both then show the
    // invoice form and return true — and a link to one invoice ("9": the
    // list searched for its number, standing on its project and supplier).
    bool RunInvoiceLaunch(const TLaunchRequest &request);
    // The invoice of an expense (project, group, clause, order number and
    // invoice number); false, and the key cleared, when none matches.
    bool FindExpenseInvoiceKey(int expensePr, const QString &grp, const QString &saif, const QString &orderNum,
                               const QString &hm, QString &pr, int &spk, QString &foundHm) const;
    // The new invoice of launch mode "2": its link, when it is still the one
    // handed over (parameters 6-9 as text), is written for the invoice's key.
    // The window answers it from the hand-over to its end.
    void StoreExpenseLink() override;

    // The note form for the current note (editing or only showing); returns
    // true when the form reported a change. Tests replace it.
    std::function<bool(bool edit)> ShowNoteForm;
    // The invoice form for the invoice of Tb_Hm2; true when it reported a
    // change. Tests replace it.
    std::function<bool()> ShowInvoiceForm;

    // --- controls (names as the other windows know them)
    TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton8; // views
    TSpeedButton *SpeedButton5, *SpeedButton4, *SpeedButton10, *SpeedButton11;
    TSpeedButton *SpeedButton9, *SpeedButton7, *SpeedButton6, *SpeedButton3;
    TNukListBoxNoDb *NukListBoxNoDb1, *NukListBoxNoDb2;
    QComboBox *MonthFrom, *MonthTo, *PayFrom, *PayTo;
    QCheckBox *CheckBox1;
    QWidget *Panel3;
    QStackedWidget *Frames;
    TTmFrame *TmFrame;
    THmFrame *HmFrame;
    QWidget *BillFrame;
    QLabel *HeaderLabel;
    // The supplier-bills view (the same widget as BillFrame).
    TBillFrame *Bills = nullptr;
    // The reports, the control transfer and the old invoice files' copy,
    // given at construction.
    TMainWindowServices &Services() const { return m_services; }
    // The invoice files and export coding the invoices list uses, given at
    // construction.
    TInvoiceFormServices &FormServices() const { return m_formServices; }

    // --- reports dialog. After it closes the supplier chosen before comes
    // back (unless it was "all") and the lists are refreshed.
    void SpeedButton6Click();

    // --- exceptional-lines approval ("אישור חשבוניות")
    void SpeedButton9Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fillMonthBoxes();
    void monthFromChanged();
    void monthToChanged();
    void applyRights();
    int level(const char *name) const;
    void done(bool changed);
    void billAction(int what);

    TDM &m_dm;
    TMainWindowServices &m_services;
    TInvoiceFormServices &m_formServices;
    TView m_view = TView::Notes;
    bool m_monthsDetached = false;
    // The invoices view: the key to stand on again after a refresh, and
    // whether its stored choices were loaded.
    void invoiceKey(QString &pr, int &spk, QString &hm) const;
    // The invoice of the list's current row opened alone for the form
    // (edited when asked); false when there is none.
    bool openCurrentInvoice(bool edit);
    void doneAt(bool changed, const QString &pr, int spk, const QString &hm);
    bool m_invoicesPrepared = false;
    // The exceptional-lines approval window (made at its first use).
    TEishurHm *m_eishurHm = nullptr;
    bool m_eishurHmWired = false;
    // The link the expenses application handed over in launch mode "2"
    // (project, group, clause, order number as given).
    QStringList m_handedOverLink;
};

} // namespace Dunra
