#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class TDM;
class TSelectSaFrame;

// A dialog that lets the user choose the items a contract tool works on:
// the item frame in GroupBox1, and OK and Cancel. A caller sets the caption,
// may add its own controls under the group box, and reads the frame after
// OK. On showing, the frame's picked list is emptied and the buttons are
// placed 10 pixels under the lowest control.
class TGeneralSelectSaForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGeneralSelectSaForm(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    TSelectSaFrame *SaFrame = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    void LayoutButtons();

protected:
    void showEvent(QShowEvent *event) override;
};
