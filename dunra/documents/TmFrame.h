#pragma once

#include <QWidget>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QTabWidget;
class TNukGrid;
class TSpeedButton;

namespace Dunra {

class TDM;
class TMain;
class THmForTm;

// The delivery-notes view of the main window: the notes the window's
// filters and the frame's own coverage and status choices select (Tb_Tm,
// newest first), the lines and the approval log of the current one, and
// the approval of notes suppliers entered in the portal.
class TTmFrame : public QWidget
{
    Q_OBJECT
public:
    TTmFrame(TDM &dm, TMain &main, QWidget *parent = nullptr);

    // Coverage choices (RadioGroup1) and status choices (RadioGroup2).
    enum TCoverage { AllCoverage, Full, Partial, None };
    enum TStatus { AllStatus, Pending, Approved, Rejected, WaitingInApp };

    // The list's WHERE text from the window's filters and the status
    // choice ("WHERE 1=2" while the window blocks a listing that is too
    // wide).
    QString FilterCondition() const;
    // Reopens the notes, their lines and their log with the filters.
    void RefreshList();
    // The lower pages' height: shown (149) or hidden (0).
    void ShowDetails(bool on);
    // The fifth status choice of customers 1000 and 1070.
    void AddWaitingInAppStatus();

    int Coverage() const;
    void SetCoverage(int item);
    int Status() const;
    void SetStatus(int item);

    // Approves, rejects or cancels the decision on the current note, with
    // the remark asked of the user; the log row and the note's change are
    // one transaction. Refusals say why and change nothing. True when
    // written.
    bool ApproveOrRejectNote(bool reject);
    // Reopens the list and stands again on the note it stood on.
    void ReloadAndLocate();
    // The note import from Excel, installed by the program (its window
    // belongs to the interfaces); the button is offered only with it.
    static std::function<void(TDM &, QWidget *parent)> ShowNoteImport;

    QGroupBox *RadioGroup1; // coverage
    QGroupBox *RadioGroup2; // status
    TSpeedButton *SpeedButton9;  // invoices of the note
    TSpeedButton *SpeedButton26; // note import
    TSpeedButton *SpeedButton1;  // approve
    TSpeedButton *SpeedButton3;  // reject
    TNukGrid *NukGrid1; // notes
    QTabWidget *Pages;
    TNukGrid *NukGrid2; // lines of the current note
    TNukGrid *NukGrid3; // approval log of the current note

private:
    TDM &m_dm;
    TMain &m_main;
    QButtonGroup *m_coverage;
    QButtonGroup *m_status;
    bool m_refreshing = false;
    THmForTm *m_hmForTm = nullptr;
};

} // namespace Dunra
