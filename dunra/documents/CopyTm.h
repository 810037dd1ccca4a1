#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "platform/db/DataSet.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class TDataSource;
class TNukGrid;
class TNukTable;
class TSpeedButton;

namespace Dunra {

class TDM;

// Picks the delivery notes or note lines that an invoice bills ("משיכת
// פריטים מתעודת משלוח"). The notes of the invoice's project and supplier
// are listed by how much of them invoices already billed (the one billed
// quantity rule, summed per note line in the session table HmTmpTable);
// their lines show what is left to bill. A note may be made or corrected
// on the spot through the note form. Nothing is written here: the invoice
// form turns the picked lines into invoice lines.
class TCopyTm : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyTm(TDM &dm, QWidget *parent = nullptr);

    enum TStatus { Open, OpenOrPartly, All };
    enum TMode { ByNote, AllLines };

    // The invoice's project and supplier (set by the caller).
    QString Pr;
    int Spk = 0;

    void FormShow();
    void FillBilledQuantities();
    void RefreshNotes();
    int Execute();

    int Status() const;
    void SetStatus(int item);
    int Mode() const;
    void SetMode(int item);
    void SelectAll();
    // The notes marked in the notes grid (their bookmarks, in marking order).
    QList<TBookmark> PickedNotes() const;
    // The lines marked in the lines grid; the current line when none is.
    QList<TBookmark> PickedLines() const;
    // "חדש" / "עדכן": a note made or corrected in the note form; refused
    // for a user without access to delivery notes.
    void NewNote();
    void UpdateNote();
    // Shows the note form on the data module's Tb_Tm2 (the invoice form
    // installs it; tests replace it); true when it reported a change.
    std::function<bool()> ShowNoteForm;

    TNukTable *Tm, *TmDet;
    QGroupBox *RadioGroup1, *RadioGroup2;
    TNukGrid *NukGrid1; // notes (multiple selection)
    TNukGrid *NukGrid2; // lines (multiple selection)
    TSpeedButton *SpeedButton1, *SpeedButton4, *SpeedButton5; // select all, update, new
    QPushButton *BitBtn1, *BitBtn2;                           // OK, Cancel

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openLines();
    void openNoteForm(bool insert);

    TDM &m_dm;
    TDataSource *m_dsNotes, *m_dsLines;
    QButtonGroup *m_status, *m_mode;
    bool m_refreshing = false;
};

} // namespace Dunra
