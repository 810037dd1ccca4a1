#pragma once

#include "InvoiceRules.h"
#include "InvoiceViews.h"

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class TDBCheckBox;
class TDBMemo;
class TNukGrid;
class TNukListBox;
class TNukQuickRep;
class TSpeedButton;

namespace OrdersProgram {
class TSupplierItemSearch;
}

namespace Dunra {

class TInvoiceFormServices;
class TMainWindowServices;
class TDM;
class TUpdateMainInfo;
class TCopyTm;
class TCopyOrder;
class THmFrame;
class TPizulHm;

// The invoice window ("חשבונית"): one supplier invoice of the data module's
// Tb_Hm2 with its lines (Tb_HmDet2), its totals, approval state and
// receipts. The window holds no invoice data of its own: every box is bound
// to the datasets, whose rules (TInvoiceRules, TInvoiceLineRules) drive its
// locks through TInvoiceFormView while it shows. Closing saves what is in
// progress, checks the lines and the typed totals of an open invoice and
// logs a change of its sums; a refusal keeps the window open.
class THmForm : public QDialog, public TInvoiceFormView
{
    Q_OBJECT
public:
    // The services print the invoice and its payment order and replace a
    // line's resource; the form services keep its files, key change and
    // export coding; the search picks a line's supplier item (all must
    // outlive the window).
    THmForm(TDM &dm, TMainWindowServices &services, TInvoiceFormServices &formServices,
            OrdersProgram::TSupplierItemSearch &search, QWidget *parent = nullptr);
    ~THmForm() override;

    // Shows the form modally on the invoice of Tb_Hm2 (inserted or
    // current); true when it reported a change ("Yes": the invoice was
    // deleted).
    bool Execute();

    // --- operations other windows and tests use
    // The close sequence; false when the close is abandoned (a refusal was
    // told, or the user kept the form after a failed save).
    bool SaveOnClose();
    // The typed totals against the computed ones (settings
    // EnterTotMugashWithMam/EnterMamMugash with their tolerances); false
    // aborts. formShowing picks the question's ending.
    bool CheckEnteredTotals(bool formShowing = true);
    // A row of HmLog when the invoice's sums differ from its last row.
    void LogTotalsChange();
    void ShowStatusControls();
    void ShowMoveToHHBox();
    // The work month one step up or down (an empty one starts at the 15th
    // of the month before the invoice date, or of this month).
    void StepWorkMonth(bool up);
    // The base-data change (project, supplier, number, date).
    void ChangeBaseData();
    // Lines with an exception bit.
    bool HasExceptionalLines() const;
    void UpdateInvoiceDate(const QDateTime &date);
    // The receipts of the invoice under its lines, or hidden.
    void ShowPaymentsPanel(bool show);
    // The printout of the current invoice (pending changes saved first):
    // to the PDF file when one is given, straight to the printer when
    // printDirectly, else the preview. The typed totals are checked first
    // unless skipCheck (never at customers 1000 and 1070). True when output
    // was produced; the invoice is marked printed only then.
    bool PrintInvoice(const QString &pdfFile = {}, bool skipCheck = false, bool printDirectly = false);
    // --- files (through the program's invoice routines)
    // Edit7: "כן" on lime with an invoice file, "לא" on red without.
    void ShowFileIndicator();
    // "קובץ מקומי": the file chosen in the open dialog attached.
    void AttachFileFromDialog();
    // "מצלמה/סורק": a scanned page attached, then its temporary file deleted.
    void AttachScannedFile();
    // Files dropped on the window (each in turn) or on the lines grid (the
    // last one).
    void AttachDroppedFiles(const QStringList &files, bool onGrid);
    // The open dialog and the scanner (tests replace them): the chosen file
    // ('' for none); true when the page was scanned into the file.
    std::function<QString()> ChooseInvoiceFile;
    std::function<bool(const QString &file)> ScanToFile;
    // --- export coding (customers 1140, 1750, 1310)
    // The coding status box and the charges button.
    void ShowCodingStatus();
    void ShowExportCoding();
    void ShowContractorCharges();
    // The invoice's totals log as a read-only list under the "H" button.
    void ShowChangeLog();
    // --- the payment order (customers 1200, 2250): the button previews the
    // current invoice's through the services.
    // --- lines
    // Every line has a resource when the settings force one and block the
    // save (ForceMash with ForceMashStopInsert), and a space when the
    // project forces spaces; otherwise told, false, and the grid stands on
    // the line. The grid returns to its line when all pass.
    bool CheckLineMandatoryFields();
    // The current line's value of the field (PrcMugash, ForcedPrc) given to
    // every line of the same item, each through the line rules.
    void SetValueForSameItem(const QString &field);
    // The current line's charged contract (TprLeHiyuv) or space (Sp) given
    // to every line of the invoice.
    void CopyToAllLines(const QString &field);
    // The exception approval of the current line: its bits cleared (a line
    // without a resource keeps bit 64 while resources are forced); the
    // approver recorded only when the bits changed.
    void ApproveExceptionalLine();
    // The delivery-note road: the lines picked in TCopyTm become invoice
    // lines. One picked line stays open for the user to complete; more
    // (or whole notes, in note order) are saved one by one through the
    // line rules, so each gets its exception bits.
    void PullDeliveryNoteLines();
    // One invoice line from the dialog's current note line.
    void AddLineFromDeliveryNote(TCopyTm &dialog, bool postAtOnce);
    // The order road: the open lines picked in TCopyOrder become lines of a
    // delivery note numbered like the invoice (made by the system when
    // missing, refused when a user entered a note of that number) and
    // invoice lines billing them, all in one transaction; each invoice line
    // gets the line rules and its exception bits: written together where the
    // rules' set form covers the invoice, else saved one by one.
    void PullOrderLines();
    // Shows the order dialog (tests replace it); true for OK.
    std::function<bool(TCopyOrder &)> ShowCopyOrder;
    // Hand entry: the supplier-item search for the current line; true when
    // an item was chosen.
    bool PickSupplierItem();
    // Shows the pull dialog (tests replace it); true for OK.
    std::function<bool(TCopyTm &)> ShowCopyTm;
    // The note form for the pull dialog's new and corrected notes (the
    // program installs it).
    std::function<bool()> ShowNoteForm = [] { return false; };
    // "הצג ת.מ": the current line's delivery note in the note form (not
    // for users without access to notes, nor while the note form shows).
    void ShowLineNote();
    // Links a document chosen inside the documents folder (DocDir) into
    // FileName or FileNameNosaf.
    void PickLinkedDocument(const QString &field);
    // Attaches a file to the additional files with the description typed in
    // the row being entered (a new row when none is).
    void AttachAdditionalFile(const QString &file);
    // Opens the current additional file, or tells that there is none.
    void OpenAdditionalFile();
    // The document chosen for a linked-document box (tests replace it).
    std::function<QString()> ChooseDocument;
    // Shows the base-data dialog (tests replace it); true for OK.
    std::function<bool(TUpdateMainInfo &)> ShowUpdateMainInfo;
    // Today (tests move it).
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // The totals last computed (with VAT, VAT), kept for the totals check.
    TInvoiceTotals Totals;

    // --- header
    TNukListBox *NukListBox1, *NukListBox2, *PrName, *SpkName; // project, supplier
    TNukListBox *DBEdit1, *DBEdit2, *DBEdit3;                  // number, date, work month
    TSpeedButton *NukListBtn3, *UpDownUp, *UpDownDown;
    TDBMemo *DBMemo1;
    TNukListBox *DBEdit4, *DBEdit5, *DBEdit6, *DBEdit9, *DBEdit10, *DBEdit15, *DBEdit17;
    TSpeedButton *NukListBtn5;
    QLabel *LabelMam, *LabelTotWithMam;
    TNukListBox *NukListBox3, *NukListBox5; // deal number, round type
    TSpeedButton *SpeedButton1, *SpeedButton4, *SpeedButton6B, *SpeedButton5B, *SpeedButton11;
    QCheckBox *CheckBox3, *CheckBox5, *CheckBox3B, *CheckBox4;
    TDBCheckBox *DBCheckBox3;
    // --- files
    QGroupBox *Panel13;
    QLineEdit *Edit7;
    // The linked documents (FileName, FileNameNosaf) and their pick buttons.
    QLineEdit *DBEdit12, *DBEdit16;
    TSpeedButton *NukListBtn8, *NukListBtn11;
    // The additional files (Hm_Files) and the file column's menu.
    TNukGrid *NukGrid2;
    QMenu *PopupMenu2;
    QAction *MenuItem1, *MenuItem2;
    TSpeedButton *NukListBtn10;
    QMenu *GetFilePopupMenu;
    QAction *N188, *N189;
    // --- export coding
    QGroupBox *Panel2;
    TSpeedButton *NukListBtn7, *SpeedButton15;
    QLineEdit *DBEdit11;
    // --- totals
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
    TNukListBox *DBEdit7, *DBEdit8, *DBEdit13;
    TSpeedButton *SpeedButton13, *NukListBtn9;
    QCheckBox *CheckBox1;
    QLabel *LabelNoStations; // instead of the station's box while no station is defined
    // --- lines
    QGroupBox *Panel4;
    TSpeedButton *SpeedButton2, *SpeedButton7, *SpeedButton8, *SpeedButton10, *SpeedButton6, *SpeedButton5,
        *SpeedButton16, *SpeedButton12, *SpeedButton14;
    TNukGrid *NukGrid1;
    QMenu *PopupMenu1;
    QAction *N1, *N2, *N3, *N5, *N6;
    // --- payments
    QGroupBox *PaymentsPanel;
    TNukGrid *NukGrid4;
    // --- bottom
    QLabel *Label19;
    TSpeedButton *SpeedButton3, *SpeedButton9, *SpeedButton17, *SpeedButton18, *SpeedButton19;
    QCheckBox *CheckBox2, *CheckBox6;
    TDBCheckBox *DBCheckBox1, *DBCheckBox2;

    // --- TInvoiceFormView
    void CloseForInvoiceGone() override;
    void FocusNumber() override;
    void ShowTotals() override;
    void RefreshTransferBoxes() override;
    void SetKeyControls(bool keysOpen, bool baseDataButton) override;
    void ShowPriceBeforeDiscount(bool show) override;
    void ShowDealColumn(bool show) override;

    void SaveAll();
    void CancelAll();
    void DeleteInvoice();
    void NewInvoice();

    // --- approval, rejection, transfer and copy (through the invoices list)
    // The list's frame whose actions the boxes run (the program sets it).
    THmFrame *Frame = nullptr;
    // "מאושר": the approval date and approver set (today, the user) or
    // cleared; refused while the export coding blocks the invoice.
    void SetApproved(bool on);
    // "נדחה": asks the reason; the rejection with its time and user, and the
    // lines released from their delivery notes, in one transaction. Off
    // clears the rejection.
    void SetRejected(bool on);
    // "הועבר להנהח"ש" / "הועבר לתשלום": a pending change posted first; an
    // unapproved invoice is refused ("החשבונית לא מאושרת").
    void TransferBoxClick(bool payment, bool on);
    // The station box: the list's signature (on) or refusal (off) of the
    // current invoice; the lines and totals refreshed after.
    void StationBoxClick(bool on);
    // "העתקת חשבונית": the copy dialog; the window then shows again from
    // the start (on the copy when the dialog moved to it).
    void CopyInvoice();
    std::function<bool(TPizulHm &)> ShowPizulHm;
    // "החלפת משאב": the resource replacement of the current line runs
    // through the services (ReplaceLineResource).
    void ReplaceLineResource();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    template <typename F>
    void statusBoxClick(F &&apply);
    // The status boxes' edit of the invoice row (its edit rules detached
    // for the Edit; posted unless the number is still empty).
    template <typename F>
    void editHeader(F &&apply);
    void checkExportBlock();
    void formShow();
    // After a save of the invoice or of a line while the window shows.
    void afterSaveForExport();
    void updateButtons();
    int column(const QString &field) const;
    void pickDate(const char *field, QWidget *button);
    void makeLinesMenu();
    bool right(const char *name) const;
    // Walks the lines with the grid not following; back on the line of that
    // number afterwards (also when f throws).
    template <typename F>
    void forEachLine(F &&f);

    TDM &m_dm;
    TMainWindowServices &m_services;
    TInvoiceFormServices &m_formServices;
    OrdersProgram::TSupplierItemSearch &m_search;
    // The payments listing of the last printout (freed before the next).
    std::unique_ptr<TNukQuickRep> m_paymentsPage;
    bool m_openedForChange = false;
    bool m_changed = false;
    bool m_closingGone = false;
    bool m_ownStationAction = false;
};

} // namespace Dunra
