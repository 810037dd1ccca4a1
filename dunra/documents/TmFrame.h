#pragma once

#include <QWidget>

class TNukGrid;

namespace Dunra {

class TDM;
class TMain;

// The delivery-notes view of the main window: the notes the window's
// filters select (Tb_Tm, newest first) and the lines of the current one
// (Tb_TmDet). The list's own tools (approval, coverage filters, exports)
// belong to the notes-list window; this frame only lists.
class TTmFrame : public QWidget
{
    Q_OBJECT
public:
    TTmFrame(TDM &dm, TMain &main, QWidget *parent = nullptr);

    // The list's condition from the window's filters ("1=2" while the
    // window blocks a listing that is too wide).
    QString FilterCondition() const;
    // Reopens the notes with the window's filters.
    void RefreshList();
    // The lines' grid height: shown (149) or hidden (0).
    void ShowDetails(bool on);

    TNukGrid *NukGrid1; // notes
    TNukGrid *NukGrid2; // lines of the current note

private:
    TDM &m_dm;
    TMain &m_main;
};

} // namespace Dunra
