#pragma once

#include <QWidget>

class QFrame;
class QToolButton;
class TDataSource;
class TNukGrid;

// The one-grid table editor that the small table windows derive from: a
// full-screen window with a grid on DS and the buttons Close, New, Update,
// Delete, Save and Cancel. In browse state New, Update and Delete show and
// Save and Cancel hide; while a row is inserted or edited the reverse. On
// show the dataset of DS opens.
class TGeneralTableForm : public QWidget
{
    Q_OBJECT
public:
    explicit TGeneralTableForm(QWidget *parent = nullptr);
    ~TGeneralTableForm() override;

    QFrame *Panel1;
    QToolButton *SpeedButton6; // close
    QFrame *PanelRight;
    QToolButton *SpeedButton1; // new
    QToolButton *SpeedButton3; // update
    QToolButton *SpeedButton4; // delete
    QToolButton *SpeedButton2; // cancel
    QToolButton *SpeedButton5; // save
    TNukGrid *Grid;
    TDataSource *DS;

    void DSStateChange();
    // Left to right, "Close" and the English hints.
    void SetEnglishCaptions();
    // Shows the window modally; returns when it closes.
    void ShowModal();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The dataset the buttons act on (DS's; descendants with more grids may
    // choose another).
    virtual TDataSource *ButtonSource() const { return DS; }

private:
    void act(void (*fn)(class TDataSet &));
    class QEventLoop *m_loop = nullptr;
};
