#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class TDataSource;
class TNukGrid;
class TNukTable;

// "בחירת חללים להצגה במבט מטריצה": which of the project's spaces the
// current contract's matrix view shows. A hidden space is a row of
// ctDispSp (project, contract, space); every other space of the project
// shows. Each arrow moves the selected rows (the current row when none is
// selected) in one transaction; a failure leaves both lists as they were.
class TSelectSpToDisp : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectSpToDisp(QWidget *parent = nullptr);

    // The program's dialog, made on first use.
    static TSelectSpToDisp *Instance();

    TNukTable *Tb_OutSp = nullptr; // hidden spaces
    TNukTable *Tb_AllSp = nullptr; // shown spaces
    TDataSource *Ds_OutSp = nullptr;
    TDataSource *Ds_AllSp = nullptr;
    TNukGrid *NukGrid1 = nullptr; // hidden
    TNukGrid *NukGrid2 = nullptr; // shown
    QPushButton *SpeedButton1 = nullptr; // show the selected hidden spaces
    QPushButton *SpeedButton2 = nullptr; // hide the selected shown spaces
    QPushButton *SpeedButton3 = nullptr; // the project's space table

    // Shows the project's space table modally (the window lends its space
    // filter to it meanwhile); none: the button is disabled.
    std::function<void()> ShowSpaceTable;

    void OpenLists();
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openList(TNukTable *list, bool hidden, const QString &locateSp);
    // The selected rows' spaces of a grid, the current row when none is.
    QStringList chosenSpaces(TNukGrid *grid, TNukTable *list) const;
    // The space of the row after the current one (the last row's own when
    // it is the last).
    static QString nextSpace(TNukTable *list);
};
