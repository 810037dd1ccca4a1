#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QSplitter;
class QToolButton;
class TDataSource;
class TNukGrid;

// The base form of the simple master/detail table editors: a button bar
// (Close; New, Edit, Delete, Save, Cancel) over a master grid on DS and a
// detail grid on DS2. The edit buttons act on the data source of the grid
// that has the focus and follow its state. Descendants add their datasets,
// columns and further data sources (register them with AddDataSource).
class TGeneralMasterDetailForm : public QWidget
{
    Q_OBJECT
public:
    explicit TGeneralMasterDetailForm(QWidget *parent = nullptr);
    ~TGeneralMasterDetailForm() override;

    QFrame *Panel1;
    QFrame *Panel2;
    QToolButton *SpeedButton1; // new
    QToolButton *SpeedButton2; // cancel
    QToolButton *SpeedButton3; // edit
    QToolButton *SpeedButton4; // delete
    QToolButton *SpeedButton5; // save
    QToolButton *SpeedButton6; // close
    TNukGrid *Grid;
    QSplitter *Splitter;
    TNukGrid *Grid2;
    TDataSource *DS;
    TDataSource *DS2;

    // The data source of the grid that has the focus (nullptr: none).
    TDataSource *ActiveDataSource() const { return m_active; }
    void SetActiveDataSource(TDataSource *source);
    // A grid of a descendant that takes part in the focus following.
    void AddGrid(TNukGrid *grid);
    void GridEnter(TNukGrid *grid);
    void GridExit();
    void DSStateChange(TDataSource *source);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);
    TNukGrid *gridOf(QWidget *w) const;
    void act(const std::function<void(class TDataSet &)> &fn);

    QPointer<TDataSource> m_active;
    QMetaObject::Connection m_activeLink;
    QList<QPointer<TNukGrid>> m_grids;
};
