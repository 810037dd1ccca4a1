#pragma once

#include "ui/controls/Hlp.h"

class QPushButton;

// The list of the current contract's chapters (the data module's Tb_Prk)
// or sub-chapters (Tb_TatPrk), opened by the chapter and sub-chapter boxes;
// the chosen row is the box's value. Its button copies the standard chapters
// (or the standard sub-chapters of the current chapter) the user picks into
// the current building (chapter), each code fitted to the contract's length;
// codes the level already has are skipped.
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

    void CopyStandardChapters();
    void CopyStandardSubChapters();

protected:
    void showEvent(QShowEvent *event) override;
};
