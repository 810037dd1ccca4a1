#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TNukListBoxNoDb;
class TNukListBtn;

// "קליטת מחירי קבלן": the bidder of the current bid comparison (the data
// module's Tb_pcKblList, whose current row is the choice) and the file with
// his prices. It checks nothing itself: the caller refuses a missing bidder
// or file after OK. The file name is cleared only when the dialog is made,
// so a second opening offers the first one's file again.
class TImportPrc : public QDialog
{
    Q_OBJECT
public:
    explicit TImportPrc(QWidget *parent = nullptr);

    QLabel *Label79 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb8 = nullptr;
    TNukListBtn *NukListBtn22 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr; // the file, filled only through NukListBtn1
    TNukListBtn *NukListBtn1 = nullptr;
    QPushButton *BitBtn4 = nullptr; // אישור
    QPushButton *BitBtn3 = nullptr; // ביטול

    void NukListBtn1Click();
    // The open dialog ("Excel or Skn"); tests replace it.
    static std::function<QString(QWidget *parent)> ChooseFile;

protected:
    void showEvent(QShowEvent *event) override;
};
