#pragma once

#include "ui/controls/Hlp.h"

class QPushButton;

// The list of the current contract's chapters (the data module's Tb_Prk)
// or sub-chapters (Tb_TatPrk), opened by the chapter and sub-chapter boxes;
// the chosen row is the box's value. Its button copies standard chapters
// into the contract once the standard chapter pickers exist; until then it
// is disabled and says so.
class THlpPrakim : public THlp
{
    Q_OBJECT
public:
    explicit THlpPrakim(QWidget *parent = nullptr);

    // The program's list, made on first use.
    static THlpPrakim *Instance();

    QFrame *Panel1 = nullptr;
    QFrame *Shape2 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // "העתק"

protected:
    void showEvent(QShowEvent *event) override;
};
