#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class TDM;
class TDataSource;
class TNukGrid;
class TNukNavigator;
class TQuery;

// "עדכון מחירים": the price step between each room count of the project's
// apartments and the next larger one (the smaller's price less the
// larger's). Showing it brings the project's room counts up to date; only
// editing is possible, and an edited step is written to the bdgUpdatePrc row
// of the smaller room count. OK lets the caller run the update.
class TUpdateDirotPrice : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateDirotPrice(TDM &dm, QWidget *parent = nullptr);
    ~TUpdateDirotPrice() override;

    QString Pr;
    TNukGrid *NukGrid1 = nullptr;
    TNukNavigator *NukNavigator1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    TQuery *Tb_Steps = nullptr;
    TDataSource *Ds_Steps = nullptr;

    void SyncRoomCounts();
    void OpenSteps();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};
