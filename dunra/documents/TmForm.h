#pragma once

#include "NoteRules.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class TDBMemo;
class TNukGrid;
class TNukListBox;
class TSpeedButton;

namespace OrdersProgram {
class TSupplierItemSearch;
}

namespace Dunra {

class TAddKamForm;
class TCopyOrder;

class TDM;
class THmForTm;

// The delivery-note window ("תעודת משלוח"): the note's header (project,
// supplier, number, date, remarks, entered by, linked document, portal
// sources), its signed file, and its lines in a grid. It edits the data
// module's Tb_Tm2 and Tb_TmDet2, whose rules drive its buttons and locks
// through TNoteFormView while it shows. Closing saves what is in progress,
// drops a new note that is still empty and removes a note left without
// lines.
class TTmForm : public QDialog, public TNoteFormView
{
    Q_OBJECT
public:
    // The search picks a line's supplier item (it must outlive the window).
    TTmForm(TDM &dm, OrdersProgram::TSupplierItemSearch &search, QWidget *parent = nullptr);
    ~TTmForm() override;

    // Shows the form modally on the note of Tb_Tm2; true when it reported a
    // change ("Yes").
    bool Execute();

    // --- closing rules, also for tests
    // Saves or drops what is in progress and removes a note left without
    // lines; false when the save was refused (the form stays).
    bool FinishNote();

    // --- header
    TNukListBox *PrBox, *SpkBox, *TmEdit, *TarEdit, *UserEdit, *TarInsertEdit, *FileNameEdit;
    TNukListBox *MakorTm, *MakorTk;
    TSpeedButton *NukListBtn8; // the linked document's pick
    TSpeedButton *NukListBtn3; // the date picker of Tar
    TDBMemo *RemMemo;
    TSpeedButton *SpeedButton1, *SpeedButton4, *SpeedButton6, *SpeedButton5, *SpeedButton9, *SpeedButton12;
    QGroupBox *FilePanel;
    QLabel *FileLabel;
    QLineEdit *Edit1;          // the signed file: "כן" / "לא"
    TSpeedButton *NukListBtn4; // "..."
    QMenu *FileMenu;
    QWidget *PortalPanel;
    // --- lines
    QGroupBox *LinesPanel;
    TSpeedButton *SpeedButton2, *SpeedButton7, *SpeedButton8, *LineSave, *LineCancel, *SpeedButton10, *SpeedButton14;
    TNukGrid *NukGrid1;
    // --- bottom
    TSpeedButton *SpeedButton3, *SpeedButton11, *SpeedButton13;

    // The scanner (tests replace it): true with a file written to the path.
    std::function<bool(QString &path)> Scan;
    // The file dialog (tests replace it): the chosen file, '' when none.
    std::function<QString()> PickFile;

    // --- TNoteFormView
    void CloseForNoteGone() override;
    void ShowFileIndicator() override;
    void SetHeaderLocked(bool hasLines) override;
    void SetItemColumnsReadOnly(bool itemReadOnly, bool teurReadOnly) override;
    void FocusNumber() override;
    void LineInserted() override;
    void ShowSpaces(bool show) override;

    void AttachLocalFile();
    void AttachScan();
    void DeleteNote();
    void SaveAll();
    void CancelAll();
    void MoveBaseData();
    // Pulls the order lines the user picks (TCopyOrder) into note lines:
    // one pick stays in edit for the user to complete, more are posted one
    // by one (a refused post stops there, the earlier lines stay).
    void PullOrderLines();
    // The linked document (FileName), chosen inside the folder DocDir.
    void PickLinkedDocument();
    // The document dialog (tests replace it): the chosen file, '' when none.
    std::function<QString(const QString &folder)> PickDocument;
    // The supplier-item search for the current line (locked to the note's
    // supplier); the chosen item fills the line without the item rule.
    bool PickSupplierItem();
    // The date picker at its button: the chosen day goes into Tar (the
    // note's edit rules apply).
    bool PickNoteDate();
    // Before a line's pick list opens: the resources of the note's project
    // or all of them (as the resource list shows), the note's project's
    // spaces.
    void BeforeLineHelpList(TDataSet *list);
    // The concrete bulk entry on the note's project and supplier.
    void OpenBulkEntry();
    // The equipment stock of the current line (right Ziud_Enabled).
    void UpdateEquipmentStock();
    // Shows the stock dialog (tests replace it); true for OK.
    std::function<bool(TAddKamForm &)> ShowAddKam;
    // Shows the pick dialog (tests replace it); true for OK.
    std::function<bool(TCopyOrder &)> ShowCopyOrder;
    // The note's printout (the reports install it); "הדפס" is offered only
    // with it and while the note has lines.
    static std::function<void(TDM &)> PrintNote;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateButtons();
    void editButton(TNukGrid &grid);
    int column(const QString &field) const;
    void dropFiles(const QList<QUrl> &urls, bool onGrid);

    TDM &m_dm;
    OrdersProgram::TSupplierItemSearch &m_search;
    THmForTm *m_hmForTm = nullptr;
    bool m_changed = false;
    bool m_closingGone = false;
};

} // namespace Dunra
